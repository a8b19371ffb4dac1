// The metadata of Fujifilm raw files (RAF) and images. A RAF file begins
// with a 108-byte header of its own (big-endian numbers) that names the
// embedded JPEG and the raw data; reading takes the Exif data and the maker
// note from that JPEG. The maker note is always little-endian: "FUJIFILM",
// the IFD's offset (12 as written), then the IFD, whose offsets count from
// the note's first byte.
#pragma once

#include <cstdint>

#include "QonBasicLibs/metadata/QonZTiffExifWithMakerNote.h"

class QonZTiffExifFuji : public QonZTiffExifWithMakerNote {
public:
  static constexpr int32_t kRafHeaderSize = 108;
  static constexpr int32_t kHeaderSize = 12;

  QonZTiffExifFuji();
  QonZTiffExifFuji(const QonZTiffExifFuji&) = default;
  QonZTiffExifFuji& operator=(const QonZTiffExifFuji&) = default;
  ~QonZTiffExifFuji() override = default;

  QonZTiffExif* Clone() const override;
  int32_t GetMakerCode() const override { return 70; }
  // The RAF header's fields when one was read, then the base's ranges.
  int16_t AddLayoutRegions(QonZMapAnalizeList* map) override;
  // Reads 108 bytes; a RAF header leads to the embedded JPEG, which is read
  // by the base; anything else is read by the base from where it began.
  int16_t ReadFrom(QonZStorage* storage) override;
  // The little-endian IFD offset at byte 8 of a note of 12 bytes or more
  // beginning "FUJIFILM"; -1 otherwise or when the offset lies outside the
  // note's bytes.
  int32_t TestMakerNoteHeader(const uint8_t* bytes, int32_t size) override;
  // Notes are written with the IFD at byte 12, whatever offset was read.
  int32_t GetMakerNoteHeaderSize() override { return kHeaderSize; }
  // "FUJIFILM" and 12 as a little-endian 32-bit number.
  int16_t WriteMakerNoteHeader(uint8_t* buffer) override;
  // The note's first byte.
  int64_t GetMakerNoteOffsetBase(int64_t tiffHeaderPos, uint32_t makerNoteOffset) override {
    return tiffHeaderPos + makerNoteOffset;
  }
  uint8_t GetMakerNoteByteOrder() override { return 0; }
  // Null selects the Fujifilm names.
  int16_t SetMakerNoteTagNames(const MakerNoteTagNameTable* names) override;

  using QonZTiffExif::Assign;
  virtual int16_t Assign(const QonZTiffExifFuji& other);
  // JpegImageOffset and RawOffset of the RAF header; -1 without one.
  virtual int32_t GetJpegImageOffset();
  virtual int32_t GetRawOffset();

  bool IsRaf() const { return rafFlag_ != 0; }
  const uint8_t* GetRafHeader() const { return rafHeader_; }
  // Where the last header test found the IFD inside the note.
  int32_t GetReadHeaderSize() const { return headerSize_; }

private:
  uint32_t HeaderWord(int32_t at) const;

  uint8_t rafFlag_ = 0;
  uint8_t rafHeader_[kRafHeaderSize] = {};
  int32_t headerSize_ = kHeaderSize;
};
