// The metadata of Kodak raw files (DCR): a maker note beginning "Kodak"
// (IFD at byte 8, Exif byte order, offsets from the TIFF header), and the
// Kodak IFD at byte 12 of the file, which reading puts in place of the
// note's tags. DCR files keep their exposure values in IFD0; reading copies
// them into the Exif IFD with the standard types, where the rest of the
// system looks for them. The three supported camera models get codes.
#pragma once

#include <cstdint>

#include "QonBasicLibs/metadata/QonZTiffExifWithMakerNote.h"

class QonZTiffExifKodak : public QonZTiffExifWithMakerNote {
public:
  static constexpr int32_t kHeaderSize = 8;
  // The file position of the Kodak IFD.
  static constexpr int32_t kKodakIfdPosition = 12;

  QonZTiffExifKodak();
  QonZTiffExifKodak(const QonZTiffExifKodak&) = default;
  QonZTiffExifKodak& operator=(const QonZTiffExifKodak&) = default;
  ~QonZTiffExifKodak() override = default;

  QonZTiffExif* Clone() const override;
  int32_t GetMakerCode() const override { return 100; }
  // The base's reading, the Kodak IFD at byte 12 (offsets from the file's
  // first byte) as the maker-note tags, then the exposure tags of IFD0 into
  // Exif IFD 0. The status of the first step that fails; 0xFFFF when a
  // required exposure tag is missing (the tags before it are copied).
  int16_t ReadFrom(QonZStorage* storage) override;
  // 8 for at least 8 bytes beginning "Kodak", else -1.
  int32_t TestMakerNoteHeader(const uint8_t* bytes, int32_t size) override;
  int32_t GetMakerNoteHeaderSize() override { return kHeaderSize; }
  // "Kodak" and three zero bytes.
  int16_t WriteMakerNoteHeader(uint8_t* buffer) override;
  // Null selects the Kodak names.
  int16_t SetMakerNoteTagNames(const MakerNoteTagNameTable* names) override;

  using QonZTiffExif::Assign;
  virtual int16_t Assign(const QonZTiffExifKodak& other);
  // Width and length of the second sub-IFD, which holds the raw image.
  virtual int32_t GetRawImageWidth() { return GetSubIfdImageWidth(1); }
  virtual int32_t GetRawImageLength() { return GetSubIfdImageLength(1); }

  // 0 "DCS Pro 14N", 1 "DCS Pro SLR/n" (both exact), 2 "DCS Pro 14nx" in any
  // case, -2 another model, -3 no Model tag; worked out once and kept.
  int32_t GetKodakModelCode();

private:
  // Copies the exposure tags of IFD0 into Exif IFD 0 (and DateTime into IFD0).
  int16_t FixExifTags();

  int32_t modelCode_ = -1;
};
