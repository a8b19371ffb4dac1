// The Panasonic and LEICA metadata: header test, IFD0 sensor tags, white
// balance and the defect table.
#include "QonBasicLibs/metadata/QonZTiffExifPanasonic.h"

#include <cstring>
#include <new>

#include "QonBasicLibs/metadata/QonZMakerNoteValues.h"

using namespace qon_makernote;

namespace {
// Decodes the maker-note header and the IFD0 sensor tags on request; the only state added here is
// headerFound_. ReadFrom clears that flag, lets the base class read, and succeeds only if
// TestMakerNoteHeader has set it meanwhile. The getters for one value go through SingleShort,
// which insists on exactly one SHORT. White balance and defects combine such values with tables
// whose stored entry count must match the tag's byte size exactly.
constexpr int16_t kFail = -1;
// As a signed 16-bit value 65535 is -1, equal to kFail, so a caller cannot tell the two apart.
constexpr int16_t kBadShape = int16_t(65535);
}  // namespace

QonZTiffExif* QonZTiffExifPanasonic::Clone() const { return new (std::nothrow) QonZTiffExifPanasonic(*this); }

int16_t QonZTiffExifPanasonic::Assign(const QonZTiffExifPanasonic& other) {
  if (&other == this) return 0;
  int16_t st = AssignMakerNote(other);
  // The flag is copied even when AssignMakerNote reports a failure, which is passed on.
  headerFound_ = other.headerFound_;
  return st;
}

int32_t QonZTiffExifPanasonic::TestMakerNoteHeader(const uint8_t* bytes, int32_t size) {
  if (bytes == nullptr || size < kHeaderSize) return -1;
  // The lengths 10 and 6 include the closing zero byte, so a longer word starting the same way
  // does not match.
  if (std::memcmp(bytes, "Panasonic", 10) != 0 && std::memcmp(bytes, "LEICA", 6) != 0) return -1;
  headerFound_ = 1;
  return kHeaderSize;
}

int16_t QonZTiffExifPanasonic::WriteMakerNoteHeader(uint8_t* buffer) {
  if (buffer == nullptr) return kFail;
  std::memcpy(buffer, "Panasonic\0\0\0", kHeaderSize);
  return 0;
}

int16_t QonZTiffExifPanasonic::ReadFrom(QonZStorage* storage) {
  // Cleared first, or the flag of an earlier read would let a file without the note pass.
  headerFound_ = 0;
  int16_t st = QonZTiffExifWithMakerNote::ReadFrom(storage);
  if (st != 0) return st;
  return headerFound_ ? 0 : kFail;
}

bool QonZTiffExifPanasonic::SingleShort(uint16_t id, uint16_t* out) {
  QonZTiffExifTag t;
  // On failure out stays untouched; a null out just tests the tag.
  if (GetIfdTag(&t, 0, id, nullptr) != 0 || t.GetCount() != 1 || ValueCount(t, QON_TIFF_SHORT, 1) != 1) return false;
  if (out) *out = ShortAt(t, 0);
  return true;
}

int32_t QonZTiffExifPanasonic::GetSensorWidth() {
  uint16_t v = 0;
  return SingleShort(2, &v) ? v : -1;
}

int32_t QonZTiffExifPanasonic::GetSensorHeight() {
  uint16_t v = 0;
  return SingleShort(3, &v) ? v : -1;
}

int16_t QonZTiffExifPanasonic::GetSensorRect(QonZRect* out) {
  uint16_t top, left, bottom, right;
  if (!SingleShort(4, &top) || !SingleShort(5, &left) || !SingleShort(6, &bottom) || !SingleShort(7, &right))
    return kFail;
  // The tags name the last column and row, the rectangle ends one past them: left 16 and right
  // 4015 give 16..4016, a width of 4000. Widening to 32 bits first keeps 65535 + 1 from wrapping.
  if (out) *out = QonZRect(left, top, int32_t{right} + 1, int32_t{bottom} + 1);
  return 0;
}

int16_t QonZTiffExifPanasonic::GetCFAPattern(int32_t* out) {
  uint16_t v = 0;
  if (!SingleShort(9, &v) || v < 1 || v > 4) return kFail;
  if (out) *out = v - 1;
  return 0;
}

uint32_t QonZTiffExifPanasonic::GetRawDataOffset() {
  QonZBuffer<uint32_t> v;
  // Several strips also give 0, since one offset could not describe them.
  return GetStripOffsets(&v, 0) == 0 && v.GetCount() == 1 ? *v.At(0) : 0;
}

uint32_t QonZTiffExifPanasonic::GetRawDataSize() {
  QonZBuffer<uint32_t> v;
  return GetStripByteCounts(&v, 0) == 0 && v.GetCount() == 1 ? *v.At(0) : 0;
}

int16_t QonZTiffExifPanasonic::GetWBGains(double* red, double* blue) {
  QonZTiffExifTag mode;
  int16_t st = GetMakerNoteTag(&mode, 3);
  if (st != 0) return st;
  if (mode.GetCount() != 1 || ValueCount(mode, QON_TIFF_SHORT, 1) != 1) return kBadShape;
  int32_t preset = -1;
  switch (ShortAt(mode, 0)) {
    case 2: preset = 9; break;
    case 3: preset = 10; break;
    case 4: preset = 3; break;
    case 8: preset = 4; break;
    default: break;
  }
  // Presets take their gains from table 19: a 16-bit count, then 6-byte entries of preset, red and
  // blue. Three entries need 3 * 6 + 2 = 20 bytes.
  if (preset >= 0) {
    QonZTiffExifTag table;
    if ((st = GetIfdTag(&table, 0, 19, nullptr)) != 0) return st;
    if (table.GetType() != QON_TIFF_UNDEFINED || !table.HasData() || table.GetDataSize() < 2) return kBadShape;
    const uint8_t* p = table.GetData();
    const bool big = IsBigEndian();
    const int64_t n = ReadUInt16(p, big);
    if (n * 6 + 2 != table.GetDataSize()) return kBadShape;
    for (int64_t i = 0; i < n; ++i) {
      const uint8_t* e = p + 2 + 6 * i;
      if (ReadUInt16(e, big) != preset) continue;
      // Gains are in units of 256, so 512 becomes 2.0.
      if (red) *red = ReadUInt16(e + 2, big) / 256.0;
      if (blue) *blue = ReadUInt16(e + 4, big) / 256.0;
      return 0;
    }
    return kBadShape;
  }
  QonZTiffExifTag r, b;
  if ((st = GetIfdTag(&r, 0, 17, nullptr)) != 0) return st;
  uint16_t v = 0;
  if (SingleShort(17, &v) && red) *red = v / 256.0;
  if ((st = GetIfdTag(&b, 0, 18, nullptr)) != 0) return st;
  if (!SingleShort(18, &v)) return kBadShape;
  if (blue) *blue = v / 256.0;
  return 0;
}

int16_t QonZTiffExifPanasonic::GetPixelDefects(PixelPointList* list) {
  if (list == nullptr) return kFail;
  QonZTiffExifTag t;
  int16_t st = GetIfdTag(&t, 0, 31, nullptr);
  if (st != 0) return st;
  if (t.GetType() != QON_TIFF_UNDEFINED) return kFail;
  if (!t.HasData() || t.GetDataSize() < 3) return 0;
  const uint8_t* p = t.GetData();
  const bool big = IsBigEndian();
  const int64_t n = ReadUInt16(p, big);
  const int32_t w = GetSensorWidth(), h = GetSensorHeight();
  // Each defect is a 16-bit x and y, so two need 10 bytes. An empty table has 2 bytes and has
  // already left above, so n is at least 1 from here on.
  if (n * 4 + 2 != t.GetDataSize() || w < 1 || h < 1) return 0;
  // A defect on the last column or row is the largest one the list takes:
  // the raw rows hold width samples.
  if (list->Init(w - 1, h - 1, int32_t(n)) != 0) return 0;
  for (int64_t i = 0; i < n; ++i) list->AddPoint(ReadUInt16(p + 2 + 4 * i, big), ReadUInt16(p + 4 + 4 * i, big));
  // Sorting waits until all points are in.
  list->SortAndIndex();
  return 0;
}
