// The maker note of Epson raw files (ERF) and images: "EPSON", three bytes
// not examined, then the IFD at byte 8 in the Exif byte order with offsets
// from the TIFF header. It gives the ERF input the main image size, the
// embedded VGA preview JPEG and the reference black levels.
#pragma once

#include <cstdint>

#include "QonBasicLibs/metadata/QonZTiffExifWithMakerNote.h"

class QonZTiffExifEpson : public QonZTiffExifWithMakerNote {
public:
  static constexpr int32_t kHeaderSize = 8;

  QonZTiffExifEpson();
  QonZTiffExifEpson(const QonZTiffExifEpson&) = default;
  QonZTiffExifEpson& operator=(const QonZTiffExifEpson&) = default;
  ~QonZTiffExifEpson() override = default;

  QonZTiffExif* Clone() const override;
  int32_t GetMakerCode() const override { return 90; }
  // The base's listing, then hex dumps of tags 1152 (develop parameters)
  // and 3712 (diagnosis data) when they are present and UNDEFINED.
  int16_t Dump(DumpTextCallback callback, void* context) override;
  // 8 for at least 8 bytes beginning "EPSON", else -1.
  int32_t TestMakerNoteHeader(const uint8_t* bytes, int32_t size) override;
  int32_t GetMakerNoteHeaderSize() override { return kHeaderSize; }
  // "EPSON" and three zero bytes.
  int16_t WriteMakerNoteHeader(uint8_t* buffer) override;
  // Null selects the Epson names.
  int16_t SetMakerNoteTagNames(const MakerNoteTagNameTable* names) override;

  using QonZTiffExif::Assign;
  virtual int16_t Assign(const QonZTiffExifEpson& other) { return AssignMakerNote(other); }
  // Tags 523 and 524 as integers; -1 when absent.
  virtual int32_t GetMainImageXDimension();
  virtual int32_t GetMainImageYDimension();
  // The BYTE data of tag 640 with the first byte set to 0xFF (a JPEG's SOI):
  // 0; -1 when absent; 0xFFFF for another type or no data (buffer untouched).
  virtual int16_t GetVGAImage(QonZBuffer<uint8_t>* out);
  // The low 16 bits of the first four LONG (or IFD) values of tag 1025:
  // 0, or -1 with the output untouched when fewer or absent.
  virtual int16_t GetReferenceBlack(uint16_t levels[4]);

private:
  void HexDump(uint16_t id, const char* title, DumpTextCallback callback, void* context);
};
