// The decoder front end of the codec layer and its process-wide registry.
// The registry holds one entry per file extension a decoder declares, in
// the order of the factory table; it is built once, on the first open.
// The front end picks a decoder by id, or for id 0 by the path's extension
// and then by content, creates it over the right input, opens it and
// forwards the decoder interface to it.
#pragma once

#include <cstdint>
#include <string>

#include "codecs/formats/codec/QonBGCodecBase.h"

// Makes the decoder of one factory row over its input (path, stream, or
// the whole file in memory with the path); null when it cannot.
using QonBGDecoderMaker = QonBGDecodeBase* (*)(const char* path, QonBGFioBase* stream, const uint8_t* data,
                                               int32_t size);

// One row of the factory table: a format id and its maker (null while the
// format has not been built: the id then makes nothing).
struct QonBGDecoderFactoryRow {
  uint32_t id;
  QonBGDecoderMaker make;
};

struct QonBGDecoderEntry {
  uint32_t id = 0;
  std::string extension;
  std::string filterText;
  bool usesStream = false;
  bool usesMemoryImage = false;
  bool enabled = true;
};

constexpr int32_t QON_DECODER_REGISTRY_CAPACITY = 105;

// Builds the registry once per process.
void BuildDecoderRegistry();
bool IsDecoderRegistryBuilt();
// Appends one entry per extension of the decoder; false when it declares
// none or the table is full.
bool RegisterDecoder(QonBGDecodeBase* decoder, uint32_t id);
void FreeDecoderRegistry();
int32_t GetDecoderRegistryCount();
const QonBGDecoderEntry* GetDecoderRegistryEntry(int32_t index);
// Index of the first enabled entry whose extension ends the path (ASCII
// case-insensitive; the character before it is not examined); -1.
int32_t FindFormatIndexByExtension(const char* path);
// Index of the first entry whose decoder recognises the file; -1.
int32_t FindFormatIndexByContent(const char* path);
int32_t FindFormatIndex(uint32_t id);
QonBGDecodeBase* CreateDecoder(uint32_t id, const char* path, QonBGFioBase* stream, const uint8_t* data, int32_t size);

// Tests only: replaces the factory table (null restores the built-in one)
// and builds the registry again from it.
void SetDecoderFactoryForTesting(const QonBGDecoderFactoryRow* rows, int32_t count);

class QonBGDecodeNoExifDLL : public QonBGCodecBase {
public:
  QonBGDecodeNoExifDLL() = default;
  ~QonBGDecodeNoExifDLL() override;

  // Opens the decoder of id over the caller's stream (not owned).
  virtual int32_t OpenStream(QonBGFioBase* stream, uint32_t id);
  // Opens the file; id 0 picks the decoder by extension, then by content.
  virtual int32_t OpenFile(const char* path, uint32_t id);
  virtual int32_t Close();
  virtual bool IsOpen();
  virtual bool CheckSignature();
  virtual int32_t GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                               int32_t* compression, int32_t image, int32_t resolution);
  virtual int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution);
  virtual int32_t BeginDecode(int32_t image, int32_t resolution);
  virtual int32_t EndDecode();
  virtual bool IsDecoding();
  virtual int32_t ReadLine(uint8_t* out);
  virtual int32_t GetLinePosition();
  virtual int32_t GetImageCount();
  virtual int32_t GetResolutionCount(int32_t image);
  virtual uint32_t GetBitmapInfoSize(int32_t image, int32_t resolution);
  virtual int32_t GetBitmapInfo(plat::BitmapInfoHeader* out, int32_t image, int32_t resolution);
  virtual int32_t GetPaletteCount(int32_t image, int32_t resolution);
  virtual int32_t GetPalette(uint8_t* out, int32_t image, int32_t resolution);
  virtual bool HasPalette(int32_t image, int32_t resolution);
  virtual int32_t SetLinePosition(int32_t line);

  QonBGDecodeBase* GetDecoder() { return decoder_; }

private:
  void Release();
  int32_t OpenEntry(const QonBGDecoderEntry& entry, const char* path);

  QonBGDecodeBase* decoder_ = nullptr;
  QonBGFioMemMap* stream_ = nullptr;
};
