// The Nikon maker note in both forms, the sub-image IFD, the ISO repair,
// white balance by model, the linearisation table and the model table.
#include "QonBasicLibs/metadata/QonZTiffExifNikon.h"

#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZMakerNoteValues.h"

using namespace qon_makernote;

namespace {

// Reads the metadata of NEF files and images and turns maker-note tags into values for the raw
// decoder. ReadFrom drives the order: the inherited reading finds the note, TestMakerNoteHeader
// records its form in headerSize_, and only then can tag 17 lead to the sub-image IFD and the ISO
// repair run. GetMakerNoteOffsetBase and the header writer both depend on that headerSize_. The
// white-balance getter combines the note's version, the model code and, for two models, the
// process-wide tables in g_wbTables, which belong to no object.
constexpr int16_t kFail = -1;
// As an int16_t this is -1, the same number as kFail, so callers cannot tell the two apart.
constexpr int16_t kRefused = int16_t(0xFFFF);

// The entry with the null name ends the list; new rows go before it.
const MakerNoteTagNameTable kNikonTagNames[] = {
    {1, "Version"},
    {2, "ISO"},
    {4, "FileFormat"},
    {5, "WhiteBalance"},
    {6, "EdgeEnhance"},
    {7, "FocusMode"},
    {8, "FlashSyncMode"},
    {9, "FlashAutoMode"},
    {11, "WhiteBalanceCompensation"},
    {12, "WhiteBalanceGain"},
    {13, "FlexibleProgram"},
    {14, "ExposureDeviation"},
    {15, "SensitibityMode"},
    {17, "SubImageIFD Pointer"},
    {18, "FlashCompensation"},
    {19, "ISO Vol.2"},
    {29, "SerialNumber"},
    {128, "BRTCNTCompensation"},
    {129, "GammaTable"},
    {130, "ConverterLens"},
    {131, "LensType"},
    {132, "LensInfo"},
    {133, "ManualFocusDistance"},
    {134, "ElectricZoom"},
    {135, "Flash"},
    {136, "AF-FocusPosition"},
    {137, "Bracketing"},
    {138, "AF-AreaMode"},
    {139, "AF-PreferedArea"},
    {140, "UserDefinedCurve"},
    {141, "ColorRecurrence"},
    {142, "ColorMatrixModulus"},
    {144, "LightType"},
    {146, "ColorAdjustment"},
    {148, "ChromaAdjustment"},
    {149, "NoiseReduction"},
    {150, "DecodeTable"},
    {151, "WB Table"},
    {154, "PixelInterval"},
    {157, "DateTimePrint"},
    {165, "RecordCount"},
    {166, "DeleteCount"},
    {167, "ShotCount"},
    {3585, "NC4 Parameter"},
    {0, nullptr}};

// The codes are also the case labels in GetWhiteBalance, so renumbering a row changes which tag
// 151 layout is read for that model.
struct ModelRow {
  const char* text;
  int32_t code;
};
constexpr ModelRow kModels[] = {{"NIKON D1 ", 0},   {"NIKON D1X", 1}, {"NIKON D1H", 2}, {"NIKON D2X", 3},
                                {"NIKON D2H", 4},   {"NIKON D100 ", 5}, {"NIKON D70", 6}, {"NIKON D2Hs", 7},
                                {"NIKON D50", 8},   {"NIKON D70s", 9}, {"E5000", 100},  {"E5700", 101},
                                {"E8700", 102},     {"E5400", 103},   {"E8400", 104},  {"E8800", 105}};

// Not owned: the tables must outlive their use by every Nikon object. Nothing here locks the
// pointer.
const NikonWhiteBalanceTables* g_wbTables = nullptr;

// Each byte is widened to unsigned before the shift, so a top byte of 128 or more does not shift
// into the sign bit of an int.
uint32_t Read32(const uint8_t* p, bool be) {
  return be ? BigEndian32(p) : uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Read16(const uint8_t* p, bool be) { return be ? BigEndian16(p) : static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// Handing back the old pointer lets a caller restore it later.
const NikonWhiteBalanceTables* SetNikonWhiteBalanceTables(const NikonWhiteBalanceTables* tables) {
  const NikonWhiteBalanceTables* old = g_wbTables;
  g_wbTables = tables;
  return old;
}

// A virtual call from the base constructor could not reach this class's override, so the Nikon
// names are put in place here.
QonZTiffExifNikon::QonZTiffExifNikon() { QonZTiffExifWithMakerNote::SetMakerNoteTagNames(kNikonTagNames); }

// The caller owns the copy; null means memory ran out.
QonZTiffExif* QonZTiffExifNikon::Clone() const { return new (std::nothrow) QonZTiffExifNikon(*this); }

// The Nikon fields are copied even when the base part reports a failure; the returned status is
// that of the base part.
int16_t QonZTiffExifNikon::Assign(const QonZTiffExifNikon& other) {
  if (&other == this) return 0;
  int16_t st = AssignMakerNote(other);
  headerSize_ = other.headerSize_;
  std::memcpy(headerBytes_, other.headerBytes_, sizeof headerBytes_);
  subImage_ = other.subImage_;
  return st;
}

int16_t QonZTiffExifNikon::SetMakerNoteTagNames(const MakerNoteTagNameTable* names) {
  return QonZTiffExifWithMakerNote::SetMakerNoteTagNames(names ? names : kNikonTagNames);
}

// ---- header ---------------------------------------------------------------------------

int32_t QonZTiffExifNikon::TestMakerNoteHeader(const uint8_t* bytes, int32_t size) {
  // Any note not starting with "Nikon" counts as headerless, which is a valid form and not an
  // error.
  if (bytes == nullptr || size < 5 || std::memcmp(bytes, "Nikon", 5) != 0) return headerSize_ = 0;
  // Set before the checks, so each early return below leaves the header marked as rejected.
  headerSize_ = -1;
  if (size < kHeadedMinSize) return -1;
  const bool be = bytes[10] == 'M' && bytes[11] == 'M';
  if (!be && !(bytes[10] == 'I' && bytes[11] == 'I')) return -1;
  // Only one byte order is kept for writing: WriteMakerNoteHeader uses the Exif order, so a
  // differing note is refused.
  if (be != IsBigEndian()) return -1;
  // The offset comes from the file: the IFD's entry count must lie inside
  // the note.
  const int64_t at = 10 + int64_t{Read32(bytes + 14, be)};
  // The sum is 64-bit, so a huge file offset cannot wrap past the test. With offset 8 the IFD
  // starts at 18 and the note needs at least 20 bytes.
  if (at + 2 > size) return -1;
  std::memcpy(headerBytes_, bytes, sizeof headerBytes_);
  return headerSize_ = static_cast<int32_t>(at);
}

// The buffer must hold 18 bytes for a headed note; for a headerless one nothing is written.
int16_t QonZTiffExifNikon::WriteMakerNoteHeader(uint8_t* buffer) {
  if (buffer == nullptr) return kFail;
  if (GetMakerNoteHeaderSize() == 0) return 0;
  const bool be = IsBigEndian();
  std::memcpy(buffer, headerBytes_, sizeof headerBytes_);
  // Big-endian gives M M 0 42 0 0 0 8, little-endian I I 42 0 8 0 0 0. The IFD offset 8 counts
  // from byte 10, hence the written size of 18.
  const uint8_t tiff[8] = {uint8_t(be ? 'M' : 'I'), uint8_t(be ? 'M' : 'I'), uint8_t(be ? 0 : 42),
                           uint8_t(be ? 42 : 0),    uint8_t(be ? 0 : 8),     0,
                           0,                       uint8_t(be ? 8 : 0)};
  std::memcpy(buffer + 10, tiff, sizeof tiff);
  return 0;
}

// Needs the header test to have run first. With the TIFF header at 12 and a headed note at offset
// 500 the base is 522; without a header it stays 12.
int64_t QonZTiffExifNikon::GetMakerNoteOffsetBase(int64_t tiffHeaderPos, uint32_t makerNoteOffset) {
  return headerSize_ > 0 ? tiffHeaderPos + makerNoteOffset + 10 : tiffHeaderPos;
}

// ---- reading ------------------------------------------------------------------------------

int16_t QonZTiffExifNikon::ReadFrom(QonZStorage* storage) {
  // Cleared first so that an object read a second time, or a reading that fails, does not keep the
  // previous file's sub-image.
  subImage_.DeleteAllTags();
  headerSize_ = -1;
  int16_t st = QonZTiffExifWithMakerNote::ReadFrom(storage);
  if (st != 0) return st;
  // The ISO speed of the note does not depend on a sub-image IFD: the
  // oldest bodies write none.
  int32_t offset = 0;
  if (GetMakerNoteIntegerTag(&offset, 0, 17) == 0) ReadSubImageIfd(storage);
  return NikonFixIsoSpeed();
}

void QonZTiffExifNikon::ReadSubImageIfd(QonZStorage* storage) {
  int32_t offset = 0;
  GetMakerNoteIntegerTag(&offset, 0, 17);
  const int64_t base = GetOffsetBase();
  // The tag value is taken as unsigned: an offset of 2^31 or more would otherwise count backwards
  // from the base.
  const int64_t at = base + uint32_t(offset);
  // Seek and IFD reading take 32-bit positions, so the range is checked before the narrowing
  // casts.
  if (base < 0 || base > INT32_MAX || at > INT32_MAX) return;
  if ((storage->GetCapabilities() & QON_STORAGE_KNOWS_SIZE) && at > storage->GetSize()) return;
  if (QonZStorageSeek(storage, static_cast<int32_t>(at), QON_SEEK_BEGIN) != 0) return;
  // Tags gathered before a failure are dropped, because the getters take a non-empty IFD as a
  // usable one.
  if (subImage_.ReadFrom(storage, GetMakerNoteByteOrder() != 0, static_cast<int32_t>(base), true) != 0)
    subImage_.DeleteAllTags();
}

int16_t QonZTiffExifNikon::NikonFixIsoSpeed() {
  // INT32_MIN stands for a missing speed; a speed already present is left alone.
  if (GetIsoSpeedRatings() != INT32_MIN) return 0;
  QonZTiffExifTag t;
  // Tag 19 is looked up only when tag 2 is missing. A tag 2 of the wrong type or count ends the
  // repair without trying tag 19.
  if (GetMakerNoteTag(&t, 2) != 0 && GetMakerNoteTag(&t, 19) != 0) return 0;
  if (t.GetType() != QON_TIFF_SHORT || t.GetCount() != 2 || ValueCount(t, QON_TIFF_SHORT, 2) < 0) return 0;
  QonZTiffExifTag iso;
  // The second value is the speed: a tag 2 holding 0 and 400 stores 400.
  if (iso.SetShort(34855, ShortAt(t, 1)) != 0) return kFail;
  return SetExifTag(iso, 0);
}

// ---- sub-image IFD ---------------------------------------------------------------------------

QonZTiffExifIFD* QonZTiffExifNikon::GetSubImageIfd(int64_t* offsetBase, int32_t ifdIndex) {
  if (ifdIndex != 0 || subImage_.GetTagCount() == 0) return nullptr;
  if (offsetBase) *offsetBase = GetOffsetBase();
  return &subImage_;
}

int16_t QonZTiffExifNikon::GetSubImageTag(QonZTiffExifTag* out, int32_t ifdIndex, uint16_t id, int32_t* position) {
  if (ifdIndex != 0) return kFail;
  int32_t index = -1;
  int16_t st = subImage_.FindTag(out, id, &index);
  // After a failed look-up the position is -1, whatever FindTag left in the index.
  if (position) *position = st == 0 ? index : -1;
  return st;
}

int16_t QonZTiffExifNikon::GetSubImageIntegerTag(int32_t* out, int32_t ifdIndex, uint16_t id) {
  if (ifdIndex != 0 || out == nullptr) return kFail;
  return subImage_.GetIntegerTag(out, id);
}

int16_t QonZTiffExifNikon::AddLayoutRegions(QonZMapAnalizeList* map) {
  int16_t st = QonZTiffExifWithMakerNote::AddLayoutRegions(map);
  if (st != 0 || subImage_.GetTagCount() == 0) return st;
  return AddIfdLayoutRegions(map, &subImage_, "SubImageIFD", GetOffsetBase(), GetTagNameTable());
}

// ---- values --------------------------------------------------------------------------------

int32_t QonZTiffExifNikon::GetMakerNoteVersionNumber() {
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, 1) != 0 || t.GetType() != QON_TIFF_UNDEFINED || t.GetCount() != 4 ||
      t.GetDataSize() < 4)
    return -1;
  uint8_t c[4];
  std::memcpy(c, t.GetData(), 4);
  // The first byte decides for all four: the bytes 0, 2, 1, 0 become the text "0210" and give 210,
  // as that text itself would.
  if (c[0] < '0')
    for (uint8_t& b : c) b = static_cast<uint8_t>(b + '0');
  int32_t v = 0;
  for (uint8_t b : c) {
    if (b < '0' || b > '9') return -1;
    v = v * 10 + (b - '0');
  }
  return v;
}

int16_t QonZTiffExifNikon::GetBlackLevels(uint16_t levels[4]) {
  if (levels) std::memset(levels, 0, 4 * sizeof(uint16_t));
  return 0;
}

int16_t QonZTiffExifNikon::GetColorMatrix(double m[9]) {
  static constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (m) std::memcpy(m, kIdentity, sizeof kIdentity);
  return 0;
}

int32_t QonZTiffExifNikon::GetSerialNumberValue() {
  QonZTiffExifTag t;
  QonZStringEx2 text;
  if (GetMakerNoteTag(&t, 29) != 0 || t.GetAscii(&text) != 0) return -1;
  uint32_t v = 0;
  // Unsigned arithmetic wraps at 2^32 instead of overflowing; an empty text gives 0.
  for (const char* p = text.GetString(); *p; ++p) v = v * 10 + uint32_t(uint8_t(*p)) - 48u;
  return static_cast<int32_t>(v);
}

int32_t QonZTiffExifNikon::GetShotCount() {
  int32_t v = 0;
  return GetMakerNoteIntegerTag(&v, 0, 167) == 0 ? v : -1;
}

QonZTiffExifNikon::LevelPair QonZTiffExifNikon::DecodeWhiteBalanceLevels(uint32_t a, uint32_t b, uint8_t count,
                                                                         uint32_t shotCount) {
  uint32_t x = 0, y = 0;
  if (const NikonWhiteBalanceTables* t = g_wbTables) {
    // XOR of the four bytes of the shot count: 0x1234 gives 0x34 ^ 0x12 = 0x26. The 8-bit result
    // cannot leave a 256-entry table.
    const uint8_t k = static_cast<uint8_t>(shotCount ^ shotCount >> 8 ^ shotCount >> 16 ^ shotCount >> 24);
    x = t->t1[k];
    y = t->t2[k];
    auto step = [](uint32_t& v, uint16_t add) {
      v += add;
      // The low byte is at least the added one only when it did not carry; then 256 is added by
      // hand. From 0x010, adding 0x120 gives 0x130 and then 0x230; from 0x0F0 the sum 0x210 has
      // carried and stays.
      if ((add & 0xFF) != 0 && (v & 0xFF) >= (add & 0xFFu)) v += 256;
      if (v > 2048) v -= 2048;
    };
    // The 8-bit count keeps the index at 254 or below, inside the tables.
    for (uint32_t i = 0; i < count; ++i) {
      step(x, t->t3[i]);
      step(y, t->t4[i]);
    }
  }
  // Without tables x and y are 0, so 2500 simply comes out as 452.
  return {(a % 2048) ^ x, (b % 2048) ^ y};
}

int16_t QonZTiffExifNikon::GetWhiteBalance(double* red, double* blue, double* green) {
  auto set = [&](double r, double b, double g) {
    if (red) *red = r;
    if (blue) *blue = b;
    if (green) *green = g;
  };
  const int32_t model = GetNikonModelCode();
  // A missing or unreadable version is -1 and also takes this branch.
  if (GetMakerNoteVersionNumber() < 101) {
    if (model == 0) {
      set(0.838, 1.095, 1.0);
      return 0;
    }
    set(1.0, 1.0, 1.0);
    return 1;
  }
  QonZTiffExifTag t;
  // Tag 12 goes before the per-model layouts. Rational i occupies longs 2i and 2i + 1, red first,
  // then blue; a zero denominator yields 0.0 instead of a division by zero.
  if (GetMakerNoteTag(&t, 12) == 0 && ValueCount(t, QON_TIFF_RATIONAL, 2) >= 0) {
    auto ratio = [&](int i) {
      const uint32_t d = LongAt(t, 2 * i + 1);
      return d == 0 ? 0.0 : double(LongAt(t, 2 * i)) / d;
    };
    set(ratio(0), ratio(1), 1.0);
    return 0;
  }
  if (GetMakerNoteTag(&t, 151) != 0) {
    set(1.0, 1.0, 1.0);
    return 1;
  }
  if (t.GetType() != QON_TIFF_UNDEFINED) return 0;
  const bool be = GetMakerNoteByteOrder() != 0;
  const int64_t size = ValueCount(t, QON_TIFF_UNDEFINED, 0);
  // The 16-bit number at the position; the rows check first that the data
  // reach past the last number they read.
  auto at = [&](int32_t p) { return double(Read16(t.GetData() + p, be)); };
  // The argument is the position of the last number read, so reaches(74) asks for 76 bytes. A
  // negative size fails as well.
  auto reaches = [&](int32_t last) { return size >= last + 2; };
  switch (model) {
    case 3:
    case 7: {
      // The null output makes this a pure presence test for tag 3585.
      if (GetMakerNoteTag(nullptr, 3585) == 0 || g_wbTables == nullptr) {
        set(1.0, 1.0, 1.0);
        return 1;
      }
      if (!reaches(540)) return kFail;
      // Only the low byte of the serial number counts as the number of steps: 2000123 gives 251.
      const LevelPair p = DecodeWhiteBalanceLevels(uint32_t(at(534)), uint32_t(at(540)),
                                                   static_cast<uint8_t>(GetSerialNumberValue()),
                                                   static_cast<uint32_t>(GetShotCount()));
      set(p.first / 256.0, p.second / 256.0, 1.0);
      return 0;
    }
    // The two divisors lie in the middle, at 12 and 14, so blue is 16 over 14, not 14 over 16.
    case 4:
      if (!reaches(16) || at(12) == 0 || at(14) == 0) return kFail;
      set(at(10) / at(12), at(16) / at(14), 1.0);
      return 0;
    case 5:
      if (!reaches(74)) return kFail;
      set(at(72) / 256, at(74) / 256, 1.0);
      return 0;
    case 6:
    case 9:
      if (!reaches(26) || at(22) == 0 || at(26) == 0) return kFail;
      set(at(20) / at(22), at(24) / at(26), 1.0);
      return 0;
    case 8:
      set(1.0, 1.0, 1.0);
      return 0;
    case -1:
      return kFail;
    default:
      return 0;
  }
}

int16_t QonZTiffExifNikon::GetLinearizationTable(NikonLinearizationTable* out) {
  QonZTiffExifTag t;
  // Start of the four 16-bit values; the curve's count follows 8 bytes later and the curve 10
  // bytes later. In tag 150 the count is thus at 10 and the curve at 12, in tag 140 at 2120 and
  // 2122.
  int32_t start = 2;
  int64_t longer = 12;
  if (GetMakerNoteTag(&t, 150) != 0) {
    int16_t st = GetMakerNoteTag(&t, 140);
    if (st != 0) return st;
    start = 2112;
    longer = 2122;
  }
  const int64_t size = ValueCount(t, QON_TIFF_UNDEFINED, longer + 1);
  if (out == nullptr || size < 0) return kRefused;
  const bool be = GetMakerNoteByteOrder() != 0;
  const uint8_t* p = t.GetData() + start;
  const int32_t n = Read16(p + 8, be);
  // The count comes from the file and must be checked before any entry is read. In tag 150, 4096
  // entries need 2 + 10 + 8192 = 8204 bytes.
  if (start + 10 + 2 * int64_t{n} > size) return kRefused;
  // A curve ending below 4095 gets one more entry; an empty curve has no last entry to look at and
  // stays empty.
  const bool extend = n > 0 && Read16(p + 10 + 2 * (n - 1), be) < 4095;
  // Allocated before the four values are stored, so a failure here leaves those unchanged.
  if (out->curve.Alloc(n + (extend ? 1 : 0), true) == nullptr && n > 0) return kFail;
  for (int k = 0; k < 4; ++k) out->values[k] = Read16(p + 2 * k, be);
  for (int32_t i = 0; i < n; ++i) *out->curve.At(i) = Read16(p + 10 + 2 * i, be);
  if (extend) *out->curve.At(n) = 4095;
  return 0;
}

// strcmp makes the trailing spaces count: "NIKON D1" without its space matches no row and gives
// -1.
int32_t QonZTiffExifNikon::GetNikonModelCode() {
  QonZStringEx2 model;
  if (GetModelText(&model, 0) != 0) return -1;
  for (const ModelRow& r : kModels)
    if (std::strcmp(model.GetString(), r.text) == 0) return r.code;
  return -1;
}
