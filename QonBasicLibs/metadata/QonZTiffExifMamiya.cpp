// The Mamiya maker note: two chained IFDs, the readers of the MEF develop
// data and the white-balance table look-up.
#include "QonBasicLibs/metadata/QonZTiffExifMamiya.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZMakerNoteValues.h"
#include "QonBasicLibs/metadata/QonZTiffIfdChainGuard.h"

using namespace qon_makernote;

namespace {

// Reads the Exif data, then follows the first UNDEFINED MakerNote to two chained IFDs: the first
// goes into profile_, the second into the base's maker-note IFD. The develop-data readers look up
// their tags in that second IFD through Block or FirstShort, which check type and size before a
// value is used. White balance takes several calls: GetWhiteBalanceKelvin and GetWhiteBalanceFine
// give the setting, GetWBCalcTable gives the table, and CalcWhiteBalanceFromTable turns them into
// factors. BuildMakerNote joins the two lists again in the order in which they are read.
constexpr int16_t kFail = -1;
// As a 16-bit signed value this is -1 as well, so a caller cannot tell it from kFail.
constexpr int16_t kRefused = int16_t(0xFFFF);

// The ids are not in ascending order (157 stands before 151), so a look-up has to scan the table
// up to the entry with the null name.
const MakerNoteTagNameTable kMamiyaTagNames[] = {
    {129, "ProfileDescription"}, {130, "RedColorant"},     {131, "GreenColorant"},  {132, "BlueColorant"},
    {133, "RedTRC"},             {134, "GreenTRC"},        {135, "BlueTRC"},        {136, "MediaWhitePoint"},
    {137, "Copyright"},          {144, "ExposureMode"},    {145, "RereaseMode"},    {146, "FocusMode"},
    {147, "Bracket"},            {148, "MirrorUp"},        {149, "ISO"},            {152, "QualityImage"},
    {153, "ColorSpace"},         {157, "OptLowpass"},      {151, "LenzData"},       {155, "BKLevelLinear"},
    {156, "WTLevelLinear"},      {158, "ImageTrans"},      {159, "PowerClass"},     {160, "ContinuNumber"},
    {161, "NoiseReduction"},     {162, "WhiteBalanceSet"}, {163, "WhiteBalanceFine"}, {164, "ColorSet"},
    {165, "ToneSet"},            {167, "Sharpness"},       {175, "OmissionPixel"},  {168, "ThumbOrientation"},
    {169, "IndexNumber"},        {170, "CCDNumber"},       {171, "SerialNumber"},   {172, "CameraFirmwareNo"},
    {173, "FirmwareNo"},         {174, "Reserved"},        {176, "ExtColorSet"},    {177, "ExtToneSet"},
    {178, "WBCalcData"},         {0, nullptr}};

// Stands in for both matrices when tag 153 is missing. Each column sums to 1 within rounding, as
// in 1.2976 - 0.1976 - 0.0999 = 1.0001.
constexpr double kBuiltInMatrix[9] = {1.2976, -0.1125, -0.0202, -0.1976, 1.2135, -0.7581, -0.0999, -0.101, 1.7783};
constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

constexpr int32_t kToneCurveEntries = 4096;
// Nine curves of 4096 two-byte entries, 73728 bytes in all; a shorter tag 177 counts as missing.
constexpr int64_t kToneSetBytes = 9 * kToneCurveEntries * 2;
// Entries 0 to 62 serve nine preset codes with seven fine steps each, entries 63 to 135 the kelvin
// values 2800 to 10000 in steps of 100. The look-up in CalcWhiteBalanceFromTable depends on this
// split.
constexpr int32_t kWBCalcEntries = 136;

// The 10-bit factor of a big-endian word.
uint32_t Factor10(const uint8_t* p) { return BigEndian32(p) & 0x3FF; }

}  // namespace

double ReadFixed16_16(const uint8_t* bytes, int32_t size, int32_t offset) {
  // The sum is taken in 64 bits, so an offset near INT32_MAX cannot wrap round and pass the test.
  if (bytes == nullptr || offset < 0 || int64_t{offset} + 4 > size) return 0.0;
  const uint8_t* p = bytes + offset;
  // Just the integer part is signed and the fraction is added to it, so FF FF 80 00 gives -1 + 0.5
  // = -0.5.
  return static_cast<int16_t>(BigEndian16(p)) + BigEndian16(p + 2) / 65536.0;
}

int16_t CalcWhiteBalanceFromTable(const MamiyaWBCalcTable& table, int32_t whiteBalance, int32_t fine, double* red,
                                  double* blue, double* green) {
  // -1 is refused before the formulas, since with a large enough fine value it would reach a valid
  // entry.
  if (red == nullptr || blue == nullptr || green == nullptr || whiteBalance == -1) return kRefused;
  int64_t entry;
  // 5500 kelvin gives entry 55 + 35 = 90, and kelvin values between the hundreds are rounded down.
  // Preset 2 with fine -1 gives 14 - 1 + 3 = 16; the 3 moves the fine range -3..3 to 0..6.
  if (whiteBalance >= 2800 && whiteBalance <= 10000)
    entry = whiteBalance / 100 + 35;
  else
    entry = int64_t{whiteBalance} * 7 + fine + 3;
  // The table holds four numbers per entry, so its count is divided by 4. This also refuses an
  // empty table, and the outputs are still untouched here.
  if (entry < 0 || entry >= table.GetCount() / 4) return kRefused;
  const double* e = table.GetData() + 4 * entry;
  // Columns 1 and 2 are both green. With the entry 2.0, 0.9, 1.1, 1.5 the level is 1.0, red is 2.0
  // and blue 1.5.
  const double g = (e[1] + e[2]) / 2;
  // A table without green in the entry gives no factors.
  if (g == 0.0) return kRefused;
  *red = e[0] / g;
  *blue = e[3] / g;
  *green = g;
  return 0;
}

// The caller owns the copy; null means there was no memory for it.
QonZTiffExif* QonZTiffExifMamiya::Clone() const { return new (std::nothrow) QonZTiffExifMamiya(*this); }

int16_t QonZTiffExifMamiya::Assign(const QonZTiffExifMamiya& other) {
  if (&other == this) return 0;
  // The profile IFD is copied even when the base part fails, and the base's status is what the
  // caller gets.
  int16_t st = AssignMakerNote(other);
  profile_ = other.profile_;
  return st;
}

int16_t QonZTiffExifMamiya::SetMakerNoteTagNames(const MakerNoteTagNameTable* names) {
  return QonZTiffExifWithMakerNote::SetMakerNoteTagNames(names ? names : kMamiyaTagNames);
}

// ---- reading ------------------------------------------------------------------------

int16_t QonZTiffExifMamiya::ReadFrom(QonZStorage* storage) {
  // Calls the Exif reader directly and passes over the reading of QonZTiffExifWithMakerNote,
  // because ReadNote fills the maker-note IFD itself.
  int16_t st = QonZTiffExif::ReadFrom(storage);
  if (st != 0) return st;
  // The note shares the byte order of the Exif data; BuildMakerNote later writes with the order
  // kept here.
  SetMakerNoteByteOrderFlag(IsBigEndian() ? 1 : 0);
  // ReadNote has no status: a damaged note must not make the whole file unreadable.
  ReadNote(storage);
  return 0;
}

void QonZTiffExifMamiya::ReadNote(QonZStorage* storage) {
  QonZTiffExifIFD* second = GetMakerNoteIfd();
  // Both lists are emptied before the search, so a file without a note does not keep the tags of
  // the one read before.
  profile_.DeleteAllTags();
  second->DeleteAllTags();
  QonZTiffExifTag note;
  bool found = false;
  // Takes the first Exif IFD whose note is UNDEFINED and has data; a note of another type is
  // passed over and the search goes on.
  for (int32_t i = 0; i < GetExifIfdCount() && !found; ++i)
    found = GetExifTag(&note, i, kMakerNoteTag, nullptr) == 0 && note.GetType() == QON_TIFF_UNDEFINED &&
            note.HasData();
  if (!found) return;

  const int32_t hp = static_cast<int32_t>(GetTiffHeaderOffset());
  const bool be = IsBigEndian();
  // Both offsets come from the file: each IFD is admitted once and only
  // inside the data.
  QonZTiffIfdChainGuard guard(storage, hp);
  auto readAt = [&](uint32_t offset, QonZTiffExifIFD* ifd) -> int16_t {
    // Offsets count from the TIFF header, so its file position is added, in 64 bits because the
    // offset can be any 32-bit number.
    const int64_t at = int64_t{hp} + offset;
    if (guard.Admit(offset) != 0 || at > INT32_MAX) return kFail;
    int16_t st = QonZStorageSeek(storage, static_cast<int32_t>(at), QON_SEEK_BEGIN);
    if (st == 0) st = ifd->ReadFrom(storage, be, hp, false);
    return st;
  };
  int16_t st = readAt(note.GetValueOffset(), &profile_);
  uint8_t word[4];
  // The next-IFD offset is taken from where reading the first IFD left the storage, so nothing may
  // move the position between the two steps.
  if (st == 0) st = QonZStorageReadExact(storage, word, 4);
  if (st == 0) {
    const uint32_t next = be ? BigEndian32(word) : (uint32_t{word[0]} | uint32_t{word[1]} << 8 |
                                                     uint32_t{word[2]} << 16 | uint32_t{word[3]} << 24);
    if (next == 0)
      *second = profile_;
    else
      st = readAt(next, second);
  }
  // It is both lists or neither: when the second IFD fails, the profile tags already read are
  // dropped too.
  if (st != 0) {
    profile_.DeleteAllTags();
    second->DeleteAllTags();
  }
}

// ---- writing --------------------------------------------------------------------------

int16_t QonZTiffExifMamiya::BuildMakerNote(QonZBuffer<uint8_t>* out, int64_t baseDelta) {
  if (out == nullptr) return kFail;
  QonZTiffExifIFD* second = GetMakerNoteIfd();
  // A chain needs two lists with tags; otherwise the base writes the maker-note IFD alone.
  if (profile_.GetTagCount() == 0 || second->GetTagCount() == 0)
    return QonZTiffExifWithMakerNote::BuildMakerNote(out, baseDelta);
  if (baseDelta < INT32_MIN || baseDelta > INT32_MAX) return kFail;
  const bool be = GetMakerNoteByteOrder() != 0;
  // The second IFD follows the first's value areas; the first's next-IFD
  // offset points there.
  QonZBuffer<uint8_t> a, b;
  int16_t st = profile_.WriteToBuffer(&a, be, static_cast<int32_t>(baseDelta), false, 0);
  if (st != 0) return st;
  // The first IFD must be built before this, as its length is needed here: with 200 bytes in a,
  // the second IFD's offsets are worked out from baseDelta - 200.
  st = second->WriteToBuffer(&b, be, static_cast<int32_t>(baseDelta - a.GetCount()), true, 0);
  if (st != 0) return st;
  const int64_t total = int64_t{a.GetCount()} + b.GetCount();
  if (total > INT32_MAX) return kFail;
  uint8_t* p = out->Alloc(static_cast<int32_t>(total), true);
  if (p == nullptr) return kFail;
  std::memcpy(p, a.GetData(), size_t(a.GetCount()));
  std::memcpy(p + a.GetCount(), b.GetData(), size_t(b.GetCount()));
  return 0;
}

// ---- dump and profile IFD ------------------------------------------------------------

int16_t QonZTiffExifMamiya::Dump(DumpTextCallback callback, void* context) {
  // The profile IFD is listed after the base's output and is left out when that fails or no tag
  // names are set.
  int16_t st = QonZTiffExifWithMakerNote::Dump(callback, context);
  const MakerNoteTagNameTable* names = GetMakerNoteTagNames();
  if (st != 0 || names == nullptr) return st;
  char head[128];
  std::snprintf(head, sizeof head, "MakerNote ICC IFD [%s] (Tag Count = %d)\n", GetTypeName(),
                int{profile_.GetTagCount()});
  EmitDumpText(head, callback, context);
  QonZTiffExifTag t;
  QonZStringEx2 line;
  for (int32_t j = 0; j < profile_.GetTagCount(); ++j) {
    // A tag that cannot be fetched is listed as an empty one, so the number of lines still agrees
    // with the count in the heading.
    if (profile_.GetTagAt(&t, j) != 0) t = QonZTiffExifTag();
    t.Dump(&line, names);
    EmitDumpText(line.GetString(), callback, context);
  }
  return 0;
}

int16_t QonZTiffExifMamiya::GetProfileTagAt(QonZTiffExifTag* out, int32_t index) {
  if (index < 0 || index >= profile_.GetTagCount()) return kFail;
  return profile_.GetTagAt(out, index);
}

int16_t QonZTiffExifMamiya::GetProfileTag(QonZTiffExifTag* out, uint16_t id) {
  return profile_.FindTag(out, id, nullptr);
}

int16_t QonZTiffExifMamiya::GetProfileIntegerTag(int32_t* out, int32_t ifdIndex, uint16_t id) {
  // There is one profile IFD, so 0 is the sole valid index.
  if (ifdIndex != 0 || out == nullptr) return kFail;
  return profile_.GetIntegerTag(out, id);
}

// ---- fixed answers ------------------------------------------------------------------------

int16_t QonZTiffExifMamiya::GetWhiteBalanceMultipliers(double* red, double* blue) {
  if (red) *red = 1.0;
  if (blue) *blue = 1.0;
  return 0;
}

int16_t QonZTiffExifMamiya::GetColorMatrix(double m[9]) {
  // A null output is allowed here and in the neighbouring fixed answers; the status is 0 all the
  // same.
  if (m) std::memcpy(m, kBuiltInMatrix, sizeof kBuiltInMatrix);
  return 0;
}

int16_t QonZTiffExifMamiya::GetBlackLevels(uint16_t levels[4]) {
  if (levels) std::memset(levels, 0, 4 * sizeof(uint16_t));
  return 0;
}

int16_t QonZTiffExifMamiya::GetRawOption(uint16_t* out) {
  if (out) *out = 1;
  return 0;
}

int16_t QonZTiffExifMamiya::GetRawImageSize(uint16_t* width, uint16_t* height) {
  QonZTiffExifTag w, h;
  // Tags 256 and 257 are the TIFF ImageWidth and ImageLength. Both are fetched and checked before
  // either output is written, so a failure leaves width and height as they were.
  if (GetSubIfdTag(&w, 0, 256, nullptr) != 0 || GetSubIfdTag(&h, 0, 257, nullptr) != 0) return kFail;
  if (ValueCount(w, QON_TIFF_SHORT, 1) < 0 || ValueCount(h, QON_TIFF_SHORT, 1) < 0) return kFail;
  if (width) *width = ShortAt(w, 0);
  if (height) *height = ShortAt(h, 0);
  return 0;
}

// ---- readers of the maker-note IFD -----------------------------------------------------------

bool QonZTiffExifMamiya::Block(uint16_t id, int64_t minSize, QonZTiffExifTag* t) {
  // The size test lets the callers index the data up to minSize without further checks.
  return GetMakerNoteTag(t, id) == 0 && ValueCount(*t, QON_TIFF_UNDEFINED, minSize) >= 0;
}

int16_t QonZTiffExifMamiya::FirstShort(uint16_t id, uint16_t* out) {
  QonZTiffExifTag t;
  if (out == nullptr || GetMakerNoteTag(&t, id) != 0 || ValueCount(t, QON_TIFF_SHORT, 1) < 0) return kFail;
  *out = ShortAt(t, 0);
  return 0;
}

int16_t QonZTiffExifMamiya::GetColorSpaceMatrices(double first[9], double second[9], int32_t index) {
  QonZTiffExifTag t;
  // 72 bytes are enough to be accepted, while index 3 of the second group reaches byte 288. Values
  // past the end of the data come out as 0.0 through ReadFixed16_16.
  if (!Block(153, 72, &t)) {
    GetColorMatrix(first);
    GetColorMatrix(second);
    return 0;
  }
  if (index < 1 || index > 3) index = 0;
  // The stored order of the nine values, as row-major positions.
  static constexpr int kPlace[9] = {8, 5, 2, 7, 4, 1, 6, 3, 0};
  // The values are stored by columns, last column first and from the bottom up: value 0 goes to
  // row 2, column 2 and value 1 to row 1, column 2. For index 1 the first matrix starts at byte
  // 36, the second at 144 + 36 = 180.
  for (int k = 0; k < 9; ++k) {
    if (first) first[kPlace[k]] = ReadFixed16_16(t.GetData(), t.GetDataSize(), 36 * index + 4 * k);
    if (second) second[kPlace[k]] = ReadFixed16_16(t.GetData(), t.GetDataSize(), 144 + 36 * index + 4 * k);
  }
  return 0;
}

int16_t QonZTiffExifMamiya::GetExtColorSet(double m1[9], double m2[9], double m3[9]) {
  double* m[3] = {m1, m2, m3};
  QonZTiffExifTag t;
  const bool have = Block(176, 108, &t);
  static constexpr int kPlace[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};
  for (int j = 0; j < 3; ++j) {
    if (m[j] == nullptr) continue;
    // Here the columns run from the left and from the top down, so value 1 goes to position 3,
    // which is row 1, column 0.
    for (int k = 0; k < 9; ++k)
      m[j][kPlace[k]] = have ? ReadFixed16_16(t.GetData(), t.GetDataSize(), 36 * j + 4 * k) : kIdentity[kPlace[k]];
  }
  return 0;
}

int16_t QonZTiffExifMamiya::GetExtToneSet(QonZBuffer<uint16_t> curves[9]) {
  if (curves == nullptr) return kFail;
  QonZTiffExifTag t;
  const bool have = Block(177, kToneSetBytes, &t);
  // Stored curve k goes to curve kTarget[k] (c4 c5 c6 c1 c2 c3 c7 c8 c9).
  static constexpr int kTarget[9] = {3, 4, 5, 0, 1, 2, 6, 7, 8};
  // On a failed allocation the curves filled so far keep their new contents, so the caller must
  // not use the set after -1.
  for (int k = 0; k < 9; ++k) {
    uint16_t* c = curves[kTarget[k]].Alloc(kToneCurveEntries, true);
    if (c == nullptr) return kFail;
    const uint8_t* p = have ? t.GetData() + int64_t{k} * kToneCurveEntries * 2 : nullptr;
    // Without the tag the entry is its own index, a curve that changes nothing.
    for (int32_t i = 0; i < kToneCurveEntries; ++i) c[i] = p ? BigEndian16(p + 2 * i) : static_cast<uint16_t>(i);
  }
  return 0;
}

int16_t QonZTiffExifMamiya::GetLenzData(QonZBuffer<uint8_t>* out) {
  QonZTiffExifTag t;
  if (out == nullptr || !Block(151, 20, &t)) return kFail;
  return t.GetUndefinedBytes(out) == 0 ? 0 : kFail;
}

int16_t QonZTiffExifMamiya::GetOmissionPixel(QonZBuffer<uint8_t>* out) {
  QonZTiffExifTag t;
  if (out == nullptr || !Block(175, 4, &t)) return kFail;
  return t.GetUndefinedBytes(out) == 0 ? 0 : kFail;
}

int16_t QonZTiffExifMamiya::GetWTLevelLinear(uint16_t* out) { return FirstShort(156, out); }

int16_t QonZTiffExifMamiya::GetWhiteBalanceSet(int32_t* out) {
  uint16_t v = 0;
  if (out == nullptr || FirstShort(162, &v) != 0) return kFail;
  *out = v;
  return 0;
}

int16_t QonZTiffExifMamiya::GetWhiteBalanceKelvin(int32_t* out) {
  int32_t v = 0;
  // A setting of 55 becomes 5500, which CalcWhiteBalanceFromTable takes as kelvin; a preset code
  // below 28 passes unchanged and is taken there as a code.
  if (out == nullptr || GetWhiteBalanceSet(&v) != 0) return kFail;
  *out = v >= 28 && v <= 100 ? v * 100 : v;
  return 0;
}

int16_t QonZTiffExifMamiya::GetWhiteBalanceFine(int16_t* out) {
  uint16_t v = 0;
  if (out == nullptr || FirstShort(163, &v) != 0) return kFail;
  // The value is sign and size, not two's complement: 6 has size 2 and the sign bit, so it gives
  // -2. Higher bits are ignored.
  const int16_t size = static_cast<int16_t>(v & 3);
  *out = (v & 4) ? static_cast<int16_t>(-size) : size;
  return 0;
}

int16_t QonZTiffExifMamiya::GetWBCalcScale(double scale[4]) {
  QonZTiffExifTag t;
  if (scale == nullptr || !Block(179, 16, &t)) return kFail;
  // 256 stands for 1.0, so a scale runs from 0 to 1023 / 256, just under 4.
  for (int k = 0; k < 4; ++k) scale[k] = Factor10(t.GetData() + 4 * k) / 256.0;
  return 0;
}

int16_t QonZTiffExifMamiya::GetWBCalcTable(MamiyaWBCalcTable* out) {
  QonZTiffExifTag t;
  if (out == nullptr || !Block(178, 16 * kWBCalcEntries, &t)) return kFail;
  double scale[4] = {1.0, 1.0, 1.0, 1.0};
  // The status is ignored on purpose: without tag 179 the call leaves the scales at the 1.0 set
  // above.
  GetWBCalcScale(scale);
  double* e = out->Alloc(4 * kWBCalcEntries, true);
  if (e == nullptr) return kFail;
  // i % 4 is the column, so every entry uses the same four scales. A stored 512 in a column with
  // scale 0.5 gives 2.0 x 0.5 = 1.0.
  for (int32_t i = 0; i < 4 * kWBCalcEntries; ++i) e[i] = Factor10(t.GetData() + 4 * i) / 256.0 * scale[i % 4];
  return 0;
}

int16_t QonZTiffExifMamiya::GetMakerNoteTag180Value(int32_t* out) {
  uint16_t v = 0;
  if (out == nullptr || FirstShort(180, &v) != 0) return kFail;
  *out = v;
  return 0;
}

int16_t QonZTiffExifMamiya::GetMakerNoteTag181Value(uint16_t* out) { return FirstShort(181, out); }
