// The Pentax maker note: header, getters, defect tables, the white-balance
// calculator set-up, the preview written after the IFD and the output
// builders.
#include "QonBasicLibs/metadata/QonZTiffExifPentax.h"

#include <cstring>
#include <memory>
#include <new>

#include "QonBasicLibs/colour/QonZColorSpace.h"
#include "QonBasicLibs/colour/QonZWBCalc.h"
#include "QonBasicLibs/metadata/QonZMakerNoteValues.h"

using namespace qon_makernote;

namespace {

// Decodes the Pentax maker note into numbers, matrices, tables and defect lists, and writes it
// back with an optional preview behind its IFD. ReadFrom hands the tone table and colour matrix to
// the develop state; the other getters decode their tag when called. ModelIsNew decides whether
// several colour values come from tags or from the built-in constants. Blocks of type UNDEFINED
// are read as big-endian whatever the file's order, except the defect tables, which follow
// IsBigEndian. SetEmbeddedImage has to run before BuildMakerNote for a preview to be written.
constexpr int16_t kFail = -1;

// The entry with the null name ends the table. The ids are not in ascending order, so a lookup
// cannot rely on sorting.
const MakerNoteTagNameTable kPentaxTagNames[] = {
    {2, "EmbeddingImageXYSize"},
    {3, "EmbeddingImageCodeSize"},
    {4, "EmbeddingImageOffset"},
    {8, "ImagQuality"},
    {9, "ImageResolution"},
    {10, "ColorMode"},
    {25, "UserSet Light"},
    {31, "Saturation"},
    {32, "Contrast"},
    {33, "Sharpness"},
    {53, "SensorSize"},
    {55, "ColorSpaceUserSelect"},
    {56, "RawValidImageTopLeft"},
    {57, "RawValidImageXYSize"},
    {61, "DevelopGain"},
    {62, "EmbeddingImagePadding"},
    {512, "OB Correct"},
    {513, "WB Gain"},
    {514, "NoiseLevel"},
    {515, "ColorMatrix for sRGB"},
    {516, "ColorMatrix for adobeRGB"},
    {64, "DevelopedGain SoftWare"},
    {79, "Completion Portrait"},
    {80, "Setting ColorTemp"},
    {81, "WB Shift"},
    {82, "CC Shift"},
    {83, "WBTARGET(Fine)"},
    {84, "WBTARGET(Shady)"},
    {85, "WBTARGET(Cloudy)"},
    {86, "WBTARGET(Tungsten)"},
    {87, "WBTARGET(FluorescentDayLight)"},
    {88, "WBTARGET(FluorescentDayTimeWhite)"},
    {89, "WBTARGET(FluorescentWhite)"},
    {90, "WBTARGET(Flash)"},
    {91, "SoftwareImageQualityMode"},
    {525, "WB(Fine)"},
    {526, "WB(Shady)"},
    {527, "WB(Cloudy)"},
    {528, "WB(Tungsten)"},
    {529, "WB(FluorescentDayLight)"},
    {530, "WB(FluorescentDayTimeWhite)"},
    {531, "WB(FluorescentWhite)"},
    {532, "WB(Flash)"},
    {538, "Mode Parameter"},
    {542, "WB(Analog)"},
    {539, "Color Matrix List"},
    {540, "sRGB to adobeRGB Factor"},
    {541, "Sensor to sRGB Factor"},
    {1024, "PixelDefects(White)"},
    {1025, "PixelDefects(Black)"},
    {1026, "ToneTbl"},
    {1027, "ToneTbl(Vivid)"},
    {0, nullptr}};

// Used when tags 515 or 516 are missing.
constexpr QonZMatrix3 kBuiltInColorMatrix{1.2976, -0.1125, -0.0202, -0.1976, 1.2135,
                                          -0.7581, -0.0999, -0.101, 1.7783};
// Used for the older models and when tag 541 is missing.
constexpr QonZMatrix3 kBuiltInSensorToSRGB{1.38218706927127,   -0.104423588313069, -0.0116847760395819,
                                           -0.385887024745702, 1.30709443120072,   -0.216960226261646,
                                           0.003699955474433,  -0.202670842887647, 1.22864500230123};

// Colour temperature and shift of one white-balance preset, for models whose note is not asked for
// them.
struct PresetDefault {
  double kelvin;
  double shift;
};
// Indexed by Preset, in the same order as tags 525 onwards (gains) and 83 onwards (targets).
// Reordering one of the three would pair gains with the wrong temperature.
constexpr PresetDefault kPresetDefaults[QonZTiffExifPentax::kPresetCount] = {
    {5295, -0.0023}, {7593, -0.004}, {6188, -0.0034}, {2785, 0.0047},
    {5988, 0.0568},  {4913, 0.0097}, {4201, 0.0105},  {5402, 0.0}};

// Element k of the matrix from the nine values in the note's order.
template <class Get>
QonZMatrix3 MatrixFrom(Get value) {
  QonZMatrix3 m;
  // The note holds the nine values reversed and transposed: k = 0, 1, 2 take values 8, 5, 2, and k
  // = 3 takes value 7. The unit is 8192, so a stored 8192 becomes 1.0 and -4096 becomes -0.5.
  for (int k = 0; k < 9; ++k) m.m[k] = value(8 - k / 3 - 3 * (k % 3)) / 8192.0;
  return m;
}

// R, G, G, B in units of 8192 into R and B relative to the mean green.
void GainsFrom(double g0, double g1, double g2, double g3, double* r, double* b, double* g) {
  // Dividing the sum by 16384 both averages the two greens and removes the unit of 8192. For
  // 16384, 8192, 8192, 12288 the green is 1.0, red 2.0 and blue 1.5. Each output may be null.
  const double green = (g1 + g2) / 16384.0;
  if (r) *r = g0 / 8192.0 / green;
  if (b) *b = g3 / 8192.0 / green;
  if (g) *g = green;
}

// Fills in the neutral gain where a tag gives none; null outputs are skipped.
void SetAll(double v, double* r, double* b, double* g) {
  if (r) *r = v;
  if (b) *b = v;
  if (g) *g = v;
}

}  // namespace

int32_t TestPentaxMakerNoteHeader(const uint8_t* bytes, int32_t size) {
  // Four bytes are compared, so the zero after "AOC" counts. The two bytes after it, where the
  // writer puts the byte order, are accepted whatever they hold.
  if (bytes == nullptr || size < 6 || std::memcmp(bytes, "AOC", 4) != 0) return -1;
  return 6;
}

QonZTiffExifPentax::QonZTiffExifPentax() { QonZTiffExifWithMakerNote::SetMakerNoteTagNames(kPentaxTagNames); }

QonZTiffExifPentax::QonZTiffExifPentax(const QonZTiffExif& source) : QonZTiffExifWithMakerNote(source) {
  // Set after the base has been built from the source, so this object uses the Pentax names
  // whatever table the source had.
  QonZTiffExifWithMakerNote::SetMakerNoteTagNames(kPentaxTagNames);
}

QonZTiffExif* QonZTiffExifPentax::Clone() const { return new (std::nothrow) QonZTiffExifPentax(*this); }

int16_t QonZTiffExifPentax::Assign(const QonZTiffExifPentax& other) {
  if (&other == this) return 0;
  int16_t st = AssignMakerNote(other);
  // The preview and its two rectangles travel together, because BuildMakerNote derives the size
  // and padding tags from them. They are taken over even if AssignMakerNote failed.
  embedded_ = other.embedded_;
  imageRect_ = other.imageRect_;
  validRect_ = other.validRect_;
  return st;
}

int32_t QonZTiffExifPentax::TestMakerNoteHeader(const uint8_t* bytes, int32_t size) {
  return TestPentaxMakerNoteHeader(bytes, size);
}

int16_t QonZTiffExifPentax::WriteMakerNoteHeader(uint8_t* buffer) {
  if (buffer == nullptr) return kFail;
  std::memcpy(buffer, "AOC", 4);
  // The order mark is doubled, "MM" or "II", and follows this object's byte order. The buffer must
  // hold 6 bytes.
  buffer[4] = buffer[5] = IsBigEndian() ? 'M' : 'I';
  return 0;
}

int16_t QonZTiffExifPentax::SetMakerNoteTagNames(const MakerNoteTagNameTable* names) {
  // Null does not clear the names but brings the built-in table back.
  return QonZTiffExifWithMakerNote::SetMakerNoteTagNames(names ? names : kPentaxTagNames);
}

// ---- reading ------------------------------------------------------------------------

int16_t QonZTiffExifPentax::ReadFrom(QonZStorage* storage) {
  int16_t st = QonZTiffExifWithMakerNote::ReadFrom(storage);
  if (st != 0) return st;
  QonZColorConversionBlock* state = GetDevelopState();
  std::unique_ptr<uint8_t[]> table(new (std::nothrow) uint8_t[4096]);
  // The tone curve is optional: without the tag, or without memory for the buffers, the reading
  // still succeeds and the base curve is left as it was.
  if (table && GetToneTable(table.get()) == 0) {
    std::unique_ptr<QonZVector2[]> points(new (std::nothrow) QonZVector2[4096]);
    if (points) {
      // Both axes are scaled to 0..1: entry 4095 with the value 255 becomes the point (1, 1).
      for (int32_t i = 0; i < 4096; ++i) points[size_t(i)] = QonZVector2(i / 4095.0, table[size_t(i)] / 255.0);
      state->SetBaseCurve(4096, points.get());
      state->SetExponent(1.0);
    }
  }
  // Starts as identity because GetColorMatrixForColorSpace can return 0 without writing to m, when
  // the tag exists but does not hold nine signed shorts.
  QonZMatrix3 m = QonZMatrix3::Identity;
  if (GetColorMatrixForColorSpace(&m) == 0) state->SetInputOutputMatrices(nullptr, &m);
  return 0;
}

int32_t QonZTiffExifPentax::GetColorSpace() {
  // The note's choice wins over the general Exif value. Its numbers are one lower: 0 (sRGB)
  // becomes 1 and 1 (Adobe RGB) becomes 2. A missing tag gives -1 and so falls through to the base
  // class.
  switch (GetColorSpaceUserSelect()) {
    case 0: return 1;
    case 1: return 2;
    default: return QonZTiffExif::GetColorSpace();
  }
}

// ---- single values --------------------------------------------------------------------

int32_t QonZTiffExifPentax::GetEmbeddedImageOffset() {
  int32_t v = 0;
  return GetMakerNoteIntegerTag(&v, 0, 4) == 0 ? v : -1;
}

int32_t QonZTiffExifPentax::GetEmbeddedImageSize() {
  int32_t v = 0;
  return GetMakerNoteIntegerTag(&v, 0, 3) == 0 ? v : -1;
}

// The status is 0 even when the tag is missing; the caller has to look for -1 in out, which no
// SHORT can produce.
int16_t QonZTiffExifPentax::FirstShort(uint16_t id, int32_t* out) {
  QonZTiffExifTag t;
  int32_t v = -1;
  if (GetMakerNoteTag(&t, id) == 0 && ValueCount(t, QON_TIFF_SHORT, 1) > 0) v = ShortAt(t, 0);
  if (out) *out = v;
  return 0;
}

int16_t QonZTiffExifPentax::GetTag51Bytes(int32_t* a, int32_t* b, int32_t* c) {
  QonZTiffExifTag t;
  // Either all three bytes are delivered or all three stay -1, again with status 0.
  int32_t v[3] = {-1, -1, -1};
  if (GetMakerNoteTag(&t, 51) == 0 && ValueCount(t, QON_TIFF_BYTE, 3) > 0)
    for (int k = 0; k < 3; ++k) v[k] = t.GetData()[k];
  if (a) *a = v[0];
  if (b) *b = v[1];
  if (c) *c = v[2];
  return 0;
}

int32_t QonZTiffExifPentax::GetColorSpaceUserSelect() {
  int32_t v = 0;
  return GetMakerNoteIntegerTag(&v, 0, 55) == 0 ? v : -1;
}

double QonZTiffExifPentax::GetDevelopGain() {
  int32_t v = 0;
  // Units of 8192: 12288 gives a gain of 1.5. A missing tag means no gain, 1.0.
  return GetMakerNoteIntegerTag(&v, 0, 61) == 0 ? v / 8192.0 : 1.0;
}

int16_t QonZTiffExifPentax::GetRawValidTopLeft(uint16_t* x, uint16_t* y) {
  QonZTiffExifTag t;
  // Both values are checked before either is written, so a failure leaves x and y as they were.
  if (GetMakerNoteTag(&t, 56) != 0 || ValueCount(t, QON_TIFF_SHORT, 2) < 0) return kFail;
  if (x) *x = ShortAt(t, 0);
  if (y) *y = ShortAt(t, 1);
  return 0;
}

int16_t QonZTiffExifPentax::GetRawImageSize(uint16_t* width, uint16_t* height) {
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, 57) != 0 || ValueCount(t, QON_TIFF_SHORT, 2) < 0) return kFail;
  if (width) *width = ShortAt(t, 0);
  if (height) *height = ShortAt(t, 1);
  return 0;
}

int16_t QonZTiffExifPentax::GetOBCorrect(uint16_t levels[4]) {
  if (levels == nullptr) return 0;
  QonZTiffExifTag t;
  const bool have = GetMakerNoteTag(&t, 512) == 0 && ValueCount(t, QON_TIFF_SHORT, 4) > 0;
  // Without a usable tag the levels are set to zero rather than left unset, so the caller may use
  // them without testing the status.
  for (int k = 0; k < 4; ++k) levels[k] = have ? ShortAt(t, k) : 0;
  return 0;
}

int16_t QonZTiffExifPentax::GetToneTable(uint8_t table[4096]) {
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, 1026) != 0 || ValueCount(t, QON_TIFF_BYTE, 4096) < 0) return kFail;
  // A null table only asks whether the tag is there in the right shape; otherwise room for 4096
  // bytes is needed.
  if (table) std::memcpy(table, t.GetData(), 4096);
  return 0;
}

int16_t QonZTiffExifPentax::GetModelId(uint32_t* id) {
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, 5) != 0 || ValueCount(t, QON_TIFF_LONG, 1) < 0) return kFail;
  if (id) *id = LongAt(t, 0);
  return 0;
}

int16_t QonZTiffExifPentax::GetModelIndex(int32_t* index) {
  uint32_t id = 0;
  int32_t v = -1;
  if (GetModelId(&id) == 0) {
    // Drops the last decimal digit, so variants of a model share an index: 76187 becomes 76180 and
    // gives 1. An id outside the list gives 0, and no id at all gives -1.
    switch (id / 10 * 10) {
      case 76180: v = 1; break;
      case 76450: v = 2; break;
      case 76570: v = 3; break;
      case 76640: v = 4; break;
      case 76670: v = 5; break;
      default: v = 0; break;
    }
  }
  if (index) *index = v;
  return 0;
}

bool QonZTiffExifPentax::ModelIsNew() {
  int32_t m = -1;
  GetModelIndex(&m);
  // Model 1, unknown models and notes without an id all count as old and get the built-in values.
  return m >= 2 && m <= 5;
}

int16_t QonZTiffExifPentax::GetCompletionPortrait(int32_t* out) {
  int32_t model = -1;
  GetModelIndex(&model);
  // Model 1 is answered with 0 without looking for the tag. An unlisted model fails and leaves out
  // alone, while a listed newer one without the tag fails with -1 in out.
  if (model == 1) {
    if (out) *out = 0;
    return 0;
  }
  if (model < 2 || model > 5) return kFail;
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, 79) != 0 || ValueCount(t, QON_TIFF_SHORT, 1) < 0) {
    if (out) *out = -1;
    return kFail;
  }
  if (out) *out = ShortAt(t, 0);
  return 0;
}

bool QonZTiffExifPentax::SShortMatrix(uint16_t id, QonZMatrix3* out) {
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, id) != 0 || ValueCount(t, QON_TIFF_SSHORT, 9) < 0) return false;
  // SShortAt supplies the values here, while BigEndianMatrix picks them out of raw bytes; both
  // share the reordering in MatrixFrom.
  if (out) *out = MatrixFrom([&](int i) { return double(SShortAt(t, i)); });
  return true;
}

bool QonZTiffExifPentax::BigEndianMatrix(uint16_t id, QonZMatrix3* out) {
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, id) != 0 || ValueCount(t, QON_TIFF_UNDEFINED, 18) < 0) return false;
  const uint8_t* p = t.GetData();
  // The cast to int16_t restores the sign: the bytes E0 00 are -8192 and so -1.0. Without it they
  // would read as 57344, or 7.0.
  if (out) *out = MatrixFrom([&](int i) { return double(int16_t(BigEndian16(p + 2 * i))); });
  return true;
}

int16_t QonZTiffExifPentax::GetSRGBToAdobeRGBMatrix(QonZMatrix3* out) { return BigEndianMatrix(540, out) ? 0 : kFail; }

int16_t QonZTiffExifPentax::GetSensorToSRGBMatrix(QonZMatrix3* out) {
  // A newer model must bring a usable tag 541; the constant is not a fallback for it, and
  // SetupWBCalc then fails as well. For the other models this cannot fail.
  if (ModelIsNew()) return BigEndianMatrix(541, out) ? 0 : kFail;
  if (out) *out = kBuiltInSensorToSRGB;
  return 0;
}

// ---- white balance ----------------------------------------------------------------------

int16_t QonZTiffExifPentax::GainsOf(uint16_t id, double* r, double* b, double* g) {
  QonZTiffExifTag t;
  // A missing tag gives gains of 1.0 and status 0, so the caller cannot tell it from a neutral
  // setting.
  if (GetMakerNoteTag(&t, id) == 0 && ValueCount(t, QON_TIFF_SHORT, 4) > 0)
    GainsFrom(ShortAt(t, 0), ShortAt(t, 1), ShortAt(t, 2), ShortAt(t, 3), r, b, g);
  else
    SetAll(1.0, r, b, g);
  return 0;
}

int16_t QonZTiffExifPentax::GetPresetWBGains(Preset preset, double* r, double* b, double* g) {
  // The range check keeps 525 + preset within the preset gain tags and, in GetWBPreset, the index
  // within kPresetDefaults.
  if (preset < 0 || preset >= kPresetCount) return kFail;
  return GainsOf(uint16_t(525 + preset), r, b, g);
}

int16_t QonZTiffExifPentax::GetAnalogWBGains(double* r, double* b, double* g) {
  QonZTiffExifTag t;
  // Tag 542 is looked at for the newer models alone. It holds four big-endian 16-bit values in the
  // order of the preset gains; otherwise the gains are 1.0, which leaves a product unchanged.
  if (ModelIsNew() && GetMakerNoteTag(&t, 542) == 0 && ValueCount(t, QON_TIFF_UNDEFINED, 8) > 0) {
    const uint8_t* p = t.GetData();
    GainsFrom(BigEndian16(p), BigEndian16(p + 2), BigEndian16(p + 4), BigEndian16(p + 6), r, b, g);
  } else {
    SetAll(1.0, r, b, g);
  }
  return 0;
}

int16_t QonZTiffExifPentax::GetWBTarget(uint16_t id, double* kelvin, double* shift) {
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, id) != 0 || ValueCount(t, QON_TIFF_UNDEFINED, 4) < 0) return kFail;
  const uint8_t* p = t.GetData();
  // The temperature is stored inverted with 12345 added: 0xBB76 inverts to 17545, which is 5200 K.
  // The cast cuts the complement back to 16 bits, since ~ works on a promoted int and would give a
  // negative number.
  if (kelvin) *kelvin = double(uint16_t(~BigEndian16(p))) - 12345.0;
  // A signed value in units of 0.0001: 30 gives 0.003.
  if (shift) *shift = int16_t(BigEndian16(p + 2)) * 0.0001;
  return 0;
}

int16_t QonZTiffExifPentax::GetWBPreset(Preset preset, double* r, double* b, double* g, double* kelvin,
                                        double* shift) {
  if (preset < 0 || preset >= kPresetCount) return kFail;
  GetPresetWBGains(preset, r, b, g);
  // Temperature and shift are delivered as a pair: if either pointer is null, neither is written.
  // The gains have been set by then.
  if (kelvin == nullptr || shift == nullptr) return 0;
  // Here the call can fail after the gains were written, leaving kelvin and shift as the caller
  // set them. SetupWBCalc relies on that for its defaults.
  if (ModelIsNew()) return GetWBTarget(uint16_t(83 + preset), kelvin, shift);
  *kelvin = kPresetDefaults[preset].kelvin;
  *shift = kPresetDefaults[preset].shift;
  return 0;
}

// ---- matrices and tables -------------------------------------------------------------------

int16_t QonZTiffExifPentax::GetColorMatrices(QonZMatrix3* srgb, QonZMatrix3* adobeRgb) {
  QonZMatrix3 a, b;
  // Both tags or neither: one missing matrix replaces the pair, so that a measured matrix is never
  // returned beside the built-in one.
  if (SShortMatrix(515, &a) && SShortMatrix(516, &b)) {
    if (srgb) *srgb = a;
    if (adobeRgb) *adobeRgb = b;
  } else {
    if (srgb) *srgb = kBuiltInColorMatrix;
    if (adobeRgb) *adobeRgb = kBuiltInColorMatrix;
  }
  return 0;
}

int16_t QonZTiffExifPentax::GetColorMatrixForColorSpace(QonZMatrix3* out) {
  const int32_t select = GetColorSpaceUserSelect();
  if (select != 0 && select != 1) return kFail;
  const uint16_t id = select == 0 ? 515 : 516;
  // Passing null asks for the presence of the tag alone.
  if (GetMakerNoteTag(nullptr, id) != 0) return kFail;
  // The result is not passed on: a tag of another shape leaves out unchanged under status 0, so
  // callers should initialise it.
  SShortMatrix(id, out);
  return 0;
}

int16_t QonZTiffExifPentax::GetColorMatrixList(int32_t* count, std::vector<QonZMatrix3>* out) {
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, 539) != 0) return kFail;
  // 22 bytes are the smallest list, a 32-bit count and one matrix of nine 16-bit values.
  const int64_t size = ValueCount(t, QON_TIFF_UNDEFINED, 22);
  if (size < 0) return kFail;
  const uint8_t* p = t.GetData();
  const int32_t n = int32_t(BigEndian32(p));
  if (count) *count = n;
  // A count with the top bit set turns negative here and is treated as an empty list; out is then
  // not touched.
  if (n < 1) return 0;
  // The count comes from the file: its matrices must lie inside the tag.
  if (4 + 18 * int64_t{n} > size) return kFail;
  if (out == nullptr) return 0;
  try {
    out->assign(size_t(n), QonZMatrix3());
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (int32_t i = 0; i < n; ++i) {
    // Matrix i starts at 4 + 18 * i, so the second one lies at byte 22.
    const uint8_t* q = p + 4 + 18 * int64_t{i};
    (*out)[size_t(i)] = MatrixFrom([&](int j) { return double(int16_t(BigEndian16(q + 2 * j))); });
  }
  return 0;
}

int16_t QonZTiffExifPentax::GetVividToneTables(int32_t* count, std::vector<QonZBuffer<uint8_t>>* out) {
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, 1027) != 0) return kFail;
  const int64_t size = ValueCount(t, QON_TIFF_UNDEFINED, 8);
  if (size < 0) return kFail;
  const uint8_t* p = t.GetData();
  const int32_t length = int32_t(BigEndian32(p));
  const int32_t n = int32_t(BigEndian32(p + 4));
  if (count) *count = n;
  // Emptied before the size checks, so a failure after this point does not leave tables of an
  // earlier call behind.
  if (out) out->clear();
  if (length < 1 || n < 1) return 0;
  // The 64-bit product of two positive 32-bit numbers cannot overflow. Two tables of 4096 bytes
  // need exactly 8200 bytes with the two leading numbers.
  if (int64_t{n} * length + 8 != size) return kFail;
  if (out == nullptr) return 0;
  try {
    out->resize(size_t(n));
  } catch (const std::bad_alloc&) {
    return kFail;
  }
  for (int32_t i = 0; i < n; ++i) {
    uint8_t* d = (*out)[size_t(i)].Alloc(length, true);
    // The earlier tables are already filled at this point, so the contents of out count only when
    // the status is 0.
    if (d == nullptr) return kFail;
    std::memcpy(d, p + 8 + int64_t{i} * length, size_t(length));
  }
  return 0;
}

int16_t QonZTiffExifPentax::GetModeParameters(std::vector<PentaxModeParameterRecord>* out) {
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, 538) != 0) return kFail;
  const int64_t size = ValueCount(t, QON_TIFF_UNDEFINED, 2);
  if (size < 0) return kFail;
  const uint8_t* p = t.GetData();
  // The block is a kind count, that many kind codes, a row count, then rows of a key and one value
  // per kind. Negative counts are caught by the tests for less than 1.
  const int64_t kinds = int16_t(BigEndian16(p));
  // The counts come from the file: the kinds, the row count and every row
  // must lie inside the tag.
  if (kinds < 1 || 4 + 2 * kinds > size) return kFail;
  const int64_t rows = int16_t(BigEndian16(p + 2 + 2 * kinds));
  // Three kinds make rows of 8 bytes starting at byte 10, so two rows need 26 bytes.
  const int64_t rowBytes = 2 * kinds + 2;
  if (rows < 1 || 2 * kinds + 4 + rows * rowBytes > size) return kFail;
  if (out == nullptr) return 0;
  try {
    // Fresh records, so a kind that the block does not list keeps the record's initial value.
    out->assign(size_t(rows), PentaxModeParameterRecord());
  } catch (const std::bad_alloc&) {
    return kFail;
  }
  for (int64_t r = 0; r < rows; ++r) {
    const uint8_t* row = p + 2 * kinds + 4 + r * rowBytes;
    PentaxModeParameterRecord& rec = (*out)[size_t(r)];
    rec.key = BigEndian16(row);
    for (int64_t j = 0; j < kinds; ++j) {
      const uint16_t v = BigEndian16(row + 2 * (j + 1));
      // The code at position j says which field column j fills. Unknown codes are skipped, and if
      // a code appears twice the later column wins.
      switch (BigEndian16(p + 2 + 2 * j)) {
        case 1: rec.kind1 = v; break;
        case 2: rec.kind2 = v; break;
        case 3: rec.kind3 = v; break;
        case 128: rec.kind128 = v; break;
        case 129: rec.kind129 = v; break;
        default: break;
      }
    }
  }
  return 0;
}

// ---- defects ----------------------------------------------------------------------------

int16_t ParsePentaxPixelDefects(const uint8_t* bytes, int32_t size, bool bigEndian, int32_t width, int32_t height,
                                PixelPointList* list) {
  if (list == nullptr || bytes == nullptr) return kFail;
  if (size < 4) return 0;
  int64_t n = ReadUInt32(bytes, bigEndian);
  // A count larger than the block is cut to the entries that fit: 20 bytes hold at most (20 - 4) /
  // 4 = 4.
  if (4 * n + 4 > size) n = (int64_t{size} - 4) / 4;
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t e = ReadUInt32(bytes + 4 + 4 * i, bigEndian);
    // One entry packs x in bits 0-11, y in 12-23, the run length in 24-27 and the mode in 29-31.
    // 0x2300A010 is x 16, y 10, length 3, mode 1: the points (16, 10), (17, 10) and (18, 10).
    const int32_t x = int32_t(e & 0xFFF), y = int32_t(e >> 12 & 0xFFF), length = int32_t(e >> 24 & 0xF);
    const uint32_t mode = e >> 29;
    // Skips the single entry and goes on with the next; the test covers the start of the run.
    if (length == 0 || x >= width || y >= height) continue;
    for (int32_t k = 0; k < length; ++k) {
      int32_t px = x, py = y;
      switch (mode) {
        // Mode 0 is a single pixel whatever its length says. Modes 1 and 2 run along x and y,
        // modes 3 and 4 do so in steps of two, and higher modes add nothing.
        case 0: if (k > 0) continue; break;
        case 1: px = x + k; break;
        case 2: py = y + k; break;
        case 3: px = x + 2 * k; break;
        case 4: py = y + 2 * k; break;
        default: continue;
      }
      // A point the list refuses ends the whole parse; the points added before it stay in the
      // list.
      if (list->AddPoint(px, py) != 0) return kFail;
    }
  }
  return 0;
}

int16_t QonZTiffExifPentax::GetPixelDefects(PixelPointList* list) {
  if (list == nullptr) return kFail;
  QonZTiffExifTag white, black;
  // Both tables have to be present; these early failures leave the caller's list untouched.
  if (GetMakerNoteTag(&white, 1024) != 0 || white.GetType() != QON_TIFF_UNDEFINED) return kFail;
  if (GetMakerNoteTag(&black, 1025) != 0 || black.GetType() != QON_TIFF_UNDEFINED) return kFail;
  const int32_t w = GetImageWidth(0), h = GetImageLength(0);
  if (w < 1 || h < 1) return kFail;
  // A defect on the last column or row is the largest one the list takes.
  PixelPointList found;
  if (found.Init(w - 1, h - 1, 65536) != 0) return kFail;
  const bool big = IsBigEndian();
  int16_t st = ParsePentaxPixelDefects(white.GetData(), white.GetDataSize(), big, w, h, &found);
  if (st == 0) st = ParsePentaxPixelDefects(black.GetData(), black.GetDataSize(), big, w, h, &found);
  // Runs after a parse failure too: the caller then receives the points read so far together with
  // the failure status. One sort covers both tables.
  found.SortAndIndex();
  *list = found;
  return st;
}

// ---- white-balance calculator ----------------------------------------------------------------

int16_t QonZTiffExifPentax::SetupWBCalc(QonZWBCalc* calc) {
  if (calc == nullptr) return kFail;
  const bool isNew = ModelIsNew();
  QonZMatrix3 sensor;
  if (GetSensorToSRGBMatrix(&sensor) != 0) return kFail;
  QonZVector2 primaries[3];
  // The calculator wants the sensor's primaries as chromaticities, not as a matrix.
  if (SRGBTriplesToChromaticities(primaries, sensor.m) != 0) return kFail;

  // The reference point for the older models; the newer ones replace it below with their own Fine
  // preset.
  QonZVector2 refGains(1.432129, 1.044434);
  double refKelvin = 5200.0, refShift = 0.003;
  constexpr int32_t kPlaces = 7;
  QonZVector2 gains[kPlaces];
  double kelvins[kPlaces], shifts[kPlaces];
  // Newer models use the first seven presets, older ones the first four; the last preset, Flash,
  // takes part in neither.
  const int32_t count = isNew ? 7 : 4;
  // Defaults go in first because the status of GetWBPreset is ignored below: a preset without a
  // target tag keeps its built-in temperature and shift.
  for (int32_t i = 0; i < kPlaces; ++i) {
    kelvins[i] = kPresetDefaults[i].kelvin;
    shifts[i] = kPresetDefaults[i].shift;
    gains[i] = QonZVector2(1.0, 1.0);
  }
  for (int32_t i = 0; i < count; ++i)
    GetWBPreset(Preset(i), &gains[i].x, &gains[i].y, nullptr, &kelvins[i], &shifts[i]);
  double analogR = 1.0, analogB = 1.0;
  GetAnalogWBGains(&analogR, &analogB, nullptr);
  // Has to come before the reference gains are taken from this array, so that they include the
  // analog gains too.
  for (int32_t i = 0; i < kPlaces; ++i) {
    gains[i].x *= analogR;
    gains[i].y *= analogB;
  }
  // Selection order by ascending temperature, following where Fine goes.
  int32_t fine = kFine;
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t j = i + 1; j < count; ++j) {
      // Gains, temperatures and shifts are swapped together, and fine moves with its entry. With
      // the defaults 5295, 7593, 6188, 2785 the entry at index 0 goes to 3 and then to 1, giving
      // 2785, 5295, 6188, 7593.
      if (kelvins[j] < kelvins[i]) {
        std::swap(kelvins[i], kelvins[j]);
        std::swap(shifts[i], shifts[j]);
        std::swap(gains[i], gains[j]);
        if (fine == i)
          fine = j;
        else if (fine == j)
          fine = i;
      }
    }
  }
  if (isNew) {
    refGains = gains[fine];
    refKelvin = kelvins[fine];
    refShift = shifts[fine];
  }
  // Passes count rather than the array size, so the unsorted defaults beyond it are not offered
  // for older models.
  return calc->Setup(&refGains, &refKelvin, &refShift, primaries, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, count, gains, kelvins, shifts);
}

// ---- the preview and writing -------------------------------------------------------------

int16_t QonZTiffExifPentax::SetEmbeddedImage(const uint8_t* bytes, int32_t size, int32_t width, int32_t height,
                                             const QonZRect* valid) {
  // No bytes means no preview: the next BuildMakerNote then removes the four preview tags.
  if (bytes == nullptr || size < 1) {
    embedded_.Alloc(0, true);
    imageRect_ = validRect_ = QonZRect();
    return 0;
  }
  uint8_t* d = embedded_.Alloc(size, true);
  if (d == nullptr) {
    // The rectangles are cleared with the buffer, so that they never describe an image that is not
    // held.
    imageRect_ = validRect_ = QonZRect();
    return kFail;
  }
  std::memcpy(d, bytes, size_t(size));
  imageRect_ = QonZRect(0, 0, width, height);
  // Without a valid area the whole image counts, and all four paddings become 0.
  validRect_ = valid ? *valid : imageRect_;
  return 0;
}

int16_t QonZTiffExifPentax::BuildMakerNote(QonZBuffer<uint8_t>* out, int64_t baseDelta) {
  if (out == nullptr) return kFail;
  const int32_t s = embedded_.GetCount();
  if (s < 1) {
    // Left in place, these tags would announce a preview that is not written.
    for (uint16_t id : {2, 3, 62, 4}) DeleteMakerNoteTag(0, id);
    return QonZTiffExifWithMakerNote::BuildMakerNote(out, baseDelta);
  }
  QonZTiffExifTag t;
  const uint16_t xy[2] = {uint16_t(imageRect_.right - imageRect_.left), uint16_t(imageRect_.bottom - imageRect_.top)};
  // Margins in the order top, bottom, left, right. An image of 640 x 480 with the valid rows
  // 16..464 gives 16, 16, 0, 0. Each margin has to fit a byte.
  const uint8_t pad[4] = {uint8_t(validRect_.top - imageRect_.top), uint8_t(imageRect_.bottom - validRect_.bottom),
                          uint8_t(validRect_.left - imageRect_.left), uint8_t(imageRect_.right - validRect_.right)};
  if (t.SetShortArray(2, xy, 2) != 0 || SetMakerNoteTag(t, 0) != 0) return kFail;
  if (t.SetLong(3, uint32_t(s)) != 0 || SetMakerNoteTag(t, 0) != 0) return kFail;
  if (t.SetByteArray(62, pad, 4) != 0 || SetMakerNoteTag(t, 0) != 0) return kFail;
  // Tag 4 goes in with 0 so that the write size below already includes its entry. Setting the real
  // offset later changes the value but not the size.
  if (t.SetLong(4, 0) != 0 || SetMakerNoteTag(t, 0) != 0) return kFail;
  // The image follows the IFD: its place seen from the offset base.
  const int64_t l = GetMakerNoteIfd()->GetWriteSize();
  // With a 6-byte header, an IFD of 500 bytes and a baseDelta of 0 the image starts at 506.
  const int64_t at = kHeaderSize + l - baseDelta;
  if (at < 0 || at > UINT32_MAX) return kFail;
  if (t.SetLong(4, uint32_t(at)) != 0 || SetMakerNoteTag(t, 0) != 0) return kFail;

  QonZBuffer<uint8_t> note;
  int16_t st = QonZTiffExifWithMakerNote::BuildMakerNote(&note, baseDelta);
  if (st != 0) return st;
  // The offset in tag 4 was computed from l, so a note of any other length would make it point
  // beside the image. The sum is also kept within the 32-bit size that Alloc takes.
  if (note.GetCount() != kHeaderSize + l || int64_t{note.GetCount()} + s > INT32_MAX) return kFail;
  uint8_t* p = out->Alloc(note.GetCount() + s, true);
  if (p == nullptr) return kFail;
  std::memcpy(p, note.GetData(), size_t(note.GetCount()));
  std::memcpy(p + note.GetCount(), embedded_.GetData(), size_t(s));
  return 0;
}

// ---- output builders ------------------------------------------------------------------------

namespace {

void RecordColorSpace(QonZTiffExif* out, bool adobeRgb) {
  // The maker code is what justifies the cast below; outputs of another maker and a null pointer
  // are left alone.
  if (out == nullptr || out->GetMakerCode() != 30) return;
  QonZTiffExifTag t;
  if (t.SetShort(55, adobeRgb ? 1 : 0) == 0) static_cast<QonZTiffExifWithMakerNote*>(out)->SetMakerNoteTag(t, 0);
}

}  // namespace

QonZTiffExif* QonZTiffExifPentax::CreateTiffOutputExif(
    int32_t width, int32_t height, int32_t bitsPerSample, int32_t samplesPerPixel, const uint16_t* black,
    const uint16_t* white, int32_t xResolution, int32_t yResolution, int32_t thumbnailWidth, int32_t thumbnailHeight,
    const QonZBuffer<uint8_t>* thumbnail, bool thumbnailIsJpeg, bool exifConformant, bool adobeRgb,
    int32_t exifVersion) const {
  // Held in a unique_ptr so that each failing return below frees the half-finished structure.
  std::unique_ptr<QonZTiffExif> out(QonZTiffExif::CreateTiffOutputExif(
      width, height, bitsPerSample, samplesPerPixel, black, white, xResolution, yResolution, thumbnailWidth,
      thumbnailHeight, thumbnail, thumbnailIsJpeg, exifConformant, adobeRgb, exifVersion));
  if (!out || out->GetMakerCode() != 30) return out.release();
  RecordColorSpace(out.get(), adobeRgb);
  // The note may have grown: the strips follow the structure again, each
  // after the one before.
  QonZBuffer<uint32_t> counts;
  // Without strip byte counts there is nothing to place, and the structure is returned with the
  // colour space recorded.
  if (out->GetStripByteCounts(&counts, 0) != 0) return out.release();
  int64_t at = out->PrepareIFDs();
  if (at < 0) return nullptr;
  QonZBuffer<uint32_t> offsets(counts.GetCount(), true);
  if (counts.GetCount() > 0 && offsets.GetData() == nullptr) return nullptr;
  // The strips are laid end to end: if the structure ends at 1000 and the counts are 300 and 200,
  // the offsets are 1000 and 1300. The sum is 64-bit, so a start beyond 32 bits is noticed instead
  // of wrapping.
  for (int32_t i = 0; i < counts.GetCount(); ++i) {
    if (at > UINT32_MAX) return nullptr;
    *offsets.At(i) = uint32_t(at);
    at += *counts.At(i);
  }
  QonZTiffExifTag t;
  if (offsets.GetCount() > 0 && t.SetLongArray(273, offsets) == 0) out->SetIfdTag(t, 0);
  return out.release();
}

QonZTiffExif* QonZTiffExifPentax::CreateJpegOutputExif(int32_t width, int32_t height, int32_t xResolution,
                                                       int32_t yResolution, int32_t thumbnailWidth,
                                                       int32_t thumbnailHeight, const QonZBuffer<uint8_t>* thumbnail,
                                                       bool thumbnailIsJpeg, bool exifConformant, bool adobeRgb,
                                                       int32_t ycbcrPositioning, int32_t exifVersion) const {
  QonZTiffExif* out = QonZTiffExif::CreateJpegOutputExif(width, height, xResolution, yResolution, thumbnailWidth,
                                                         thumbnailHeight, thumbnail, thumbnailIsJpeg, exifConformant,
                                                         adobeRgb, ycbcrPositioning, exifVersion);
  // Accepts a failed build too, as RecordColorSpace returns at once on null. Unlike the TIFF
  // builder, no strip offsets are recomputed here.
  RecordColorSpace(out, adobeRgb);
  return out;
}
