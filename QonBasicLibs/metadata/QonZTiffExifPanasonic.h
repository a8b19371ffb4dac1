// The metadata of Panasonic and LEICA raw files: the maker note (header
// "Panasonic" or "LEICA" with a zero byte, 12 bytes; the IFD at byte 12,
// offsets from the TIFF header, the Exif byte order) and the raw file's own
// IFD0 tags: sensor size and area, colour filter layout, white-balance gains
// and table, the sensor's defect pixels and the raw data's place.
//
// Reading fails when no Panasonic or LEICA maker note is found: that is how
// a Panasonic raw file is told from another ".raw" file.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/metadata/PixelPointList.h"
#include "QonBasicLibs/metadata/QonZTiffExifWithMakerNote.h"

class QonZTiffExifPanasonic : public QonZTiffExifWithMakerNote {
public:
  static constexpr int32_t kHeaderSize = 12;

  QonZTiffExifPanasonic() = default;
  explicit QonZTiffExifPanasonic(const QonZTiffExif& source) : QonZTiffExifWithMakerNote(source) {}
  QonZTiffExifPanasonic(const QonZTiffExifPanasonic&) = default;
  QonZTiffExifPanasonic& operator=(const QonZTiffExifPanasonic&) = default;
  ~QonZTiffExifPanasonic() override = default;

  QonZTiffExif* Clone() const override;
  int32_t GetMakerCode() const override { return 110; }
  // The maker-note reading; -1 when it found no Panasonic or LEICA header.
  int16_t ReadFrom(QonZStorage* storage) override;
  // 12 for "Panasonic" or "LEICA" and a zero byte in 12 bytes or more.
  int32_t TestMakerNoteHeader(const uint8_t* bytes, int32_t size) override;
  int32_t GetMakerNoteHeaderSize() override { return kHeaderSize; }
  // "Panasonic" and three zero bytes, whichever header was read.
  int16_t WriteMakerNoteHeader(uint8_t* buffer) override;

  using QonZTiffExif::Assign;
  virtual int16_t Assign(const QonZTiffExifPanasonic& other);
  // Whether the last header test recognised the note.
  bool HasMakerNoteHeader() const { return headerFound_ != 0; }

  // IFD0 tags 2 and 3 (one SHORT each); -1 otherwise.
  int32_t GetSensorWidth();
  int32_t GetSensorHeight();
  // Red and blue gains of the shot (maker-note tag 3 chooses a preset of
  // IFD0 tag 19, or tags 17 and 18): 0; the failure of a missing tag;
  // 65535 for another shape or a preset not in the table.
  int16_t GetWBGains(double* red, double* blue);
  // Left 5, top 4, right 7 + 1, bottom 6 + 1 (IFD0, one SHORT each); -1
  // with the rectangle unchanged.
  int16_t GetSensorRect(QonZRect* out);
  // IFD0 tag 31 into the list for the sensor size, sorted and indexed: 0, or
  // the failure of a missing tag. A table that does not fit its tag leaves
  // the list alone.
  int16_t GetPixelDefects(PixelPointList* list);
  // The single StripOffsets / StripByteCounts value of IFD0, else 0.
  uint32_t GetRawDataOffset();
  uint32_t GetRawDataSize();
  // IFD0 tag 9: 1..4 give 0..3; -1 otherwise.
  int16_t GetCFAPattern(int32_t* out);
  int16_t UnsupportedQuery(int32_t, int32_t) { return -1; }

private:
  // IFD0 tag id holding exactly one SHORT.
  bool SingleShort(uint16_t id, uint16_t* out);

  uint8_t headerFound_ = 0;
};
