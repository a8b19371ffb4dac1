// The line reader of single-channel raw TIFF files of one camera family:
// 16-bit or 12-bit packed samples read by path through the codec layer's
// TIFF decoder. Only files whose Exif maker note is a "PENTAX" note of
// version 1 are taken. Base of the camera's own reader.
#pragma once

#include <cstdint>

#include "codecs/raw/host/QonBRawReadBase.h"

class QonBGDtiffv34;

// Checks one maker note: "PENTAX", then at byte 6 the 16-bit version 1 in
// the byte order (0x4949 or 0x4D4D). 0, else -1 (also for fewer than 8 bytes).
int16_t ParsePentaxMakerNote(const uint8_t* bytes, int32_t size, uint16_t byteOrder);

class QonBTiffMono16BitRead : public QonBRawReadBase {
public:
  QonBTiffMono16BitRead() = default;
  ~QonBTiffMono16BitRead() override;

  // Reads the file by the storage's path (the storage's own file is
  // closed). A crop area, an open reader, a path-less storage, a file the
  // decoder refuses or one of another sample layout fail; -1 unless a
  // status of its own comes.
  int16_t Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area, int32_t* left,
               int32_t* top) override;
  // -1 when not open; frees the decoder and the buffers.
  int16_t Close() override;
  // The next line; null after the last (the decoding then ends), when not
  // open or when the decoder fails.
  uint16_t* ReadNextLine() override;
  int16_t GetSize(int32_t* width, int32_t* height) override;

  // Opens the file and checks every MakerNote entry of its Exif directory;
  // the last check's status, -1 when none was read whole.
  int16_t ReadPentaxMakerNote(const char* path);

private:
  QonBGDtiffv34* decoder_ = nullptr;
  uint16_t* line_ = nullptr;
  uint8_t* packed_ = nullptr;
  int32_t width_ = -1;
  int32_t height_ = -1;
  int32_t currentLine_ = 0;
  int32_t bits_ = 0;
  int32_t packedBytes_ = 0;
  bool open_ = false;
};
