// Pentax PEF line reader and its camera develop defaults.
#include "codecs/raw/readers/QonBRawReadPentaxPEF.h"

#include "codecs/raw/readers/QonBRawReaderSupport.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/colour/QonZSplineCurveSet3.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZVector2.h"
#include "QonBasicLibs/metadata/QonZTiffExifPentax.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "codecs/raw/param/QonFDevelopParam.h"
#include "codecs/raw/readers/QonBRawLinePacking.h"

namespace {

// Reads Pentax PEF rows and turns the camera's settings into develop defaults. Open checks the
// strip layout, gathers white balance, matrices, tone data and picture modes into members, then
// fixes the crop and allocates the buffers. ReadNextLine works out the current row's position from
// those members and unpacks it into line_, which the next call overwrites. PrepareDevelop replaces
// camera-relative choices in a copy of the parameters by absolute ones and fills the record from
// them. Its steps depend on their order: the gain may need the white balance's green, and the
// filter levels use both.
constexpr int16_t kFail = -1;
constexpr int32_t kTop = QonFDevelopParam::kToneEntries - 1;  // 4087
// Compression value that Open refuses, as the line reads handle just unpacked 16-bit words and
// packed 12-bit pairs.
constexpr int32_t kCompressedLayout = 65535;

// Bytes of x samples in the stored layout.
int64_t BytesOf(int64_t x, int32_t compression) { return compression == 1 ? 2 * x : (x * 12 + 7) / 8; }

// Scales 0 .. 1 to 0 .. 4087 and rounds halves up: 0.5 gives 2043.5, stored as 2044. Values above
// 1 pass 4087 and are held at the uint16_t limit.
uint16_t ToTableValue(double v) {
  v = std::floor(v * kTop + 0.5);
  return uint16_t(std::clamp(v, 0.0, 65535.0));
}

// The adjustment of a picture-mode step index, when the index is one of the
// table's and its step lies in low .. high; else 0.
int32_t Adjustment(int32_t index, int32_t low, int32_t high) {
  if (index < 0 || index > 6) return 0;
  // The index is a position in the table, not the step itself: index 3 means -1. Index 6 means 3,
  // which a range of -2 .. 2 turns into 0.
  const int32_t a = kPentaxAdjustSteps[index];
  return a >= low && a <= high ? a : 0;
}

// Saturation of step index k (0 .. 10), else 100.
int32_t SaturationOfStep(int64_t k) {
  // The neutral level 100 is at k = 5, so callers add 5 to a signed step before the lookup.
  static const int32_t kLevels[11] = {75, 80, 85, 90, 95, 100, 109, 118, 127, 136, 145};
  return k >= 0 && k <= 10 ? kLevels[k] : 100;
}

int32_t FileSaturation(int32_t setting) {
  switch (setting) {
    case 0: return 50;
    case 2: return 256;
    default: return 100;
  }
}

// Preset number (1 .. 8) of the white-balance modes 10 .. 25.
int32_t PresetOfMode(int32_t m) {
  // Two neighbouring modes share a preset: 12 and 13 both give (m - 10) / 2 = 1, hence preset 3.
  // PrepareDevelop treats the odd one of the two as the preset times the parameters' gains.
  static const int32_t kPresets[8] = {1, 3, 2, 5, 7, 6, 4, 8};
  return m >= 10 && m <= 25 ? kPresets[(m - 10) / 2] : 0;
}

}  // namespace

// The order is that of the stored indices, so sorting the steps would change what a file's index
// means.
const int32_t kPentaxAdjustSteps[7] = {-2, 0, 2, -1, 1, -3, 3};

double PentaxContrastFactor(int64_t k) {
  // The 0.0 in the middle marks the neutral step. Like an index outside the table, it tells
  // PrepareDevelop to build no contrast table.
  static const double kFactors[11] = {0.5, 0.6, 0.7, 0.8, 0.9, 0.0, 1.125, 1.25, 1.5, 1.7, 1.9};
  return k >= 0 && k <= 10 ? kFactors[k] : 0.0;
}

int16_t MakePentaxContrastTable(double factor, uint16_t* table) {
  if (!table) return kFail;
  // One point per table entry, so that entry i is the curve at i / 4087.
  QonZSplineCurve curve;
  // The count is checked because the loop below reads exactly kTop + 1 points.
  if (curve.SetContrastCurve(kTop + 1, factor, 0.461, 1.0) != 0 || curve.GetCount() != kTop + 1) return kFail;
  const QonZVector2* p = curve.GetPoints();
  for (int32_t i = 0; i <= kTop; ++i) table[i] = ToTableValue(p[i].y);
  return 0;
}

// Picks a row of the tables by q1 and interpolates along the ISO speed between the two ends of its
// range. ISO 1200 with q1 = 128 uses row 1 and t = 0.5: level (115 + 85) / 2 = 100, second (96 +
// 64) / 2 = 80, third 150. Each output pointer may be null.
void PentaxIsoFilterLevels(int32_t iso, int32_t q1, int32_t* level, int32_t* second, int32_t* third) {
  static const int32_t kBandTops[9] = {32, 128, 224, 320, 416, 512, 608, 704, 800};
  // Row 9 is for q1 above the last limit, 800.
  int32_t band = 9;
  for (int32_t i = 0; i < 9; ++i)
    if (q1 <= kBandTops[i]) {
      band = i;
      break;
    }
  // Neighbouring tables agree where their ISO ranges meet, so the level does not jump there: row 0
  // is 130 at 3200, 125 at 1600 and 90 at 800 from both sides. A change to one table needs the
  // same change in its neighbour.
  static const int32_t kTop3200[10] = {130, 120, 110, 100, 90, 80, 70, 60, 50, 40};
  static const int32_t kTop1600[10][2] = {{130, 125}, {120, 115}, {110, 105}, {100, 95}, {90, 85},
                                          {80, 75},   {70, 65},   {60, 55},   {50, 50},  {40, 40}};
  static const int32_t kTop800[10][2] = {{125, 90}, {115, 85}, {105, 80}, {95, 75}, {85, 70},
                                         {75, 65},  {65, 60},  {55, 55},  {50, 50}, {40, 40}};
  static const int32_t kTop400[10] = {90, 85, 80, 75, 70, 65, 60, 55, 50, 40};
  const double e = iso;
  // t runs from 0 at the upper ISO limit to 1 at the lower one, so a belongs to the higher speed.
  // The result is truncated, not rounded.
  auto mix = [](double t, double a, double b) { return int32_t((1.0 - t) * a + t * b); };
  // Values below ISO 200; from 200 to 399 the level rises from 40 towards 51 and the second value
  // stays 25.
  int32_t l = 40, s = 25;
  if (iso >= 3200) {
    l = kTop3200[band];
    s = 128;
  } else if (iso >= 1600) {
    const double t = (3200.0 - e) / 1600.0;
    l = mix(t, kTop1600[band][0], kTop1600[band][1]);
    s = mix(t, 128, 96);
  } else if (iso >= 800) {
    const double t = (1600.0 - e) / 800.0;
    l = mix(t, kTop800[band][0], kTop800[band][1]);
    s = mix(t, 96, 64);
  } else if (iso >= 400) {
    const double t = (800.0 - e) / 400.0;
    l = mix(t, kTop400[band], 51);
    s = mix(t, 64, 25);
  } else if (iso >= 200) {
    const double t = (400.0 - e) / 200.0;
    l = mix(t, 51, 40);
  }
  if (level) *level = l;
  if (second) *second = s;
  // Unlike the other two, this value changes in steps.
  if (third) *third = iso >= 3200 ? 101 : iso >= 1600 ? 125 : iso >= 800 ? 150 : 181;
}

QonBRawReadBase* CreateQonBRawReadPentaxPEF() { return new (std::nothrow) QonBRawReadPentaxPEF(); }

QonBRawReadPentaxPEF::~QonBRawReadPentaxPEF() {
  // Close is needed here to detach the storage; the frees below then see null pointers.
  if (IsOpen()) Close();
  std::free(line_);
  std::free(packed_);
}

int16_t QonBRawReadPentaxPEF::Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area,
                                   int32_t* left, int32_t* top) {
  if (IsOpen()) Close();
  AttachStorage(storage);
  if (!storage) {
    Close();
    return kFail;
  }
  // Failures from here on free the buffers and detach the storage; settings already read stay in
  // the members.
  auto fail = [&](int16_t st) {
    Close();
    return st;
  };
  QonZTiffExifPentax exif;
  int16_t st = exif.ReadFrom(storage);
  if (st != 0) return fail(st);

  // The sensor layout: every requirement the line reads rely on.
  fullWidth_ = exif.GetImageWidth(0);
  fullHeight_ = exif.GetImageLength(0);
  rowsPerStrip_ = exif.GetRowsPerStrip(0);
  compression_ = exif.GetCompression(0);
  const int32_t samples = exif.GetSamplesPerPixel(0);
  if (!QonBRawFrameSizeFits(fullWidth_, fullHeight_)) return fail(kFail);
  QonZBuffer<uint32_t> offsets, counts;
  if (fullWidth_ <= 0 || fullHeight_ <= 0 || fullWidth_ > INT32_MAX / 16) return fail(kFail);
  // Without the tag every row lies in the one strip.
  if (rowsPerStrip_ == INT32_MIN || rowsPerStrip_ > fullHeight_) rowsPerStrip_ = fullHeight_;
  // INT32_MIN stands for a missing tag, which is accepted as one sample per pixel.
  if (rowsPerStrip_ <= 0 || (samples != 1 && samples != INT32_MIN)) return fail(kFail);
  if (exif.GetStripOffsets(&offsets, 0) != 0 || offsets.GetCount() < 1 || offsets.GetCount() > kMaxStrips)
    return fail(kFail);
  stripCount_ = offsets.GetCount();
  // Ensures that the strip found by dividing a row number by rowsPerStrip_ exists.
  if (int64_t(stripCount_) * rowsPerStrip_ < fullHeight_) return fail(kFail);
  if (compression_ == kCompressedLayout) return fail(kFail);
  // Packed rows must start on whole groups.
  if (compression_ != 1 && (fullWidth_ & 1) != 0) return fail(kFail);
  // Each strip must hold its rows as stored: compressed data are smaller.
  if (exif.GetStripByteCounts(&counts, 0) != 0 || counts.GetCount() < stripCount_) return fail(kFail);
  for (int32_t i = 0; i < stripCount_; ++i) {
    // The last strip may be shorter: 2000 rows in strips of 768 leave 464 for the third. Strips
    // beyond the image get zero or fewer rows, and their byte count is not checked.
    const int64_t rows = std::min<int64_t>(rowsPerStrip_, int64_t(fullHeight_) - int64_t(i) * rowsPerStrip_);
    if (rows > 0 && *counts.At(i) < BytesOf(rows * fullWidth_, compression_)) return fail(kFail);
    stripOffsets_[i] = *offsets.At(i);
    // ReadNextLine seeks with a signed 32-bit position.
    if (stripOffsets_[i] > uint32_t(INT32_MAX)) return fail(kFail);
  }

  // The camera's settings, each read on its own: what is missing keeps the
  // value it held.
  exif.GetWBGain(&asShot_[0], &asShot_[1], &asShot_[2]);
  exif.GetOBCorrect(blackLevels_);
  const int32_t selector = exif.GetColorSpaceUserSelect();
  // -1 means that the file names no choice, so the former one stays.
  if (selector != -1) matrixSelector_ = selector;
  for (int32_t n = 0; n < 8; ++n) {
    // Read into a copy, so that a failed call cannot leave a preset half replaced.
    QonBRawPentaxPreset p = presets_[n];
    if (exif.GetWBPreset(QonZTiffExifPentax::Preset(n), &p.red, &p.blue, &p.green, &p.kelvin, &p.deviation) == 0)
      presets_[n] = p;
  }
  exif.GetSaturation(&saturationSetting_);
  exif.GetSharpness(&filterSetting_);
  const int32_t iso = exif.GetIsoSpeedRatings();
  if (iso >= 0) isoSpeed_ = iso;
  exif.GetAnalogWBGains(&correction_[0], &correction_[1], &correction_[2]);

  exif.GetCompletionPortrait(&pictureTone_);
  exif.GetTag51Bytes(&pictureModeBytes_[0], &pictureModeBytes_[1], &pictureModeBytes_[2]);
  if (pictureModeBytes_[0] < 0) return fail(kFail);
  exif.GetColorMatrices(&matrix1_, &matrix2_);
  hasToneTable_ = exif.GetToneTable(toneTable_) == 0;
  // The develop gain goes into the green values, as shot and preset, because PrepareDevelop
  // derives the overall gain from green.
  const double scale = exif.GetDevelopGain();
  asShot_[2] *= scale;
  for (QonBRawPentaxPreset& p : presets_) p.green *= scale;
  exif.GetModelIndex(&modelClass_);
  // Cleared before the model test, so that a reader opened again does not keep the lists of an
  // earlier file.
  pictureMatrices_.clear();
  pictureCurves_.clear();
  pictureModes_.clear();
  // FindPictureMode tests the same range; both must change together.
  if (modelClass_ >= 2 && modelClass_ <= 5) {
    int32_t count = 0;
    // An empty list makes the index tests in PrepareDevelop fall back to the file's general
    // matrices and curve.
    if (exif.GetColorMatrixList(&count, &pictureMatrices_) != 0) pictureMatrices_.clear();
    exif.GetSRGBToAdobeRGBMatrix(&secondaryMatrix_);
    if (exif.GetVividToneTables(&count, &pictureCurves_) != 0) pictureCurves_.clear();
    std::vector<PentaxModeParameterRecord> rows;
    if (exif.GetModeParameters(&rows) == 0) {
      for (const PentaxModeParameterRecord& r : rows)
        pictureModes_.push_back({int16_t(r.key), int16_t(r.kind1), int16_t(r.kind2), int16_t(r.kind3),
                                 int16_t(r.kind128), int16_t(r.kind129)});
    }
  }
  // Prepares the converter that PrepareDevelop uses for white balance given as a colour
  // temperature.
  exif.SetupWBCalc(&wbCalc_);

  // Unlike the optional settings above, a failure here ends the Open.
  if ((st = exif.GetPixelDefects(&pixelPoints_)) != 0) return fail(st);
  if ((st = SeekData(int32_t(stripOffsets_[0]), QON_SEEK_BEGIN)) != 0) return fail(st);

  QonZRect crop(0, 0, fullWidth_, fullHeight_);
  if (area) crop.Intersect(QonZRect(area[0], area[1], area[2], area[3]));
  if (crop.IsEmpty()) return fail(kFail);
  // Two packed samples share three bytes, so an odd left edge would begin inside a byte.
  if (compression_ != 1 && (crop.left & 1) != 0) return fail(kFail);
  crop_[0] = crop.left;
  crop_[1] = crop.top;
  crop_[2] = crop.right;
  crop_[3] = crop.bottom;
  const int32_t w = crop.Width(), h = crop.Height();
  if (left) *left = crop.left;
  if (top) *top = crop.top;
  if (width) *width = w;
  if (height) *height = h;
  std::free(line_);
  std::free(packed_);
  line_ = static_cast<uint16_t*>(std::malloc(size_t(w) * 2));
  // Two bytes per sample are enough for both layouts, as the packed one needs just one and a half.
  packed_ = static_cast<uint8_t*>(std::malloc(size_t(w) * 2));
  if (!line_ || !packed_) return fail(kFail);
  packedLength_ = 2 * w;
  currentRow_ = crop.top;
  return 0;
}

int16_t QonBRawReadPentaxPEF::Close() {
  std::free(line_);
  std::free(packed_);
  line_ = nullptr;
  packed_ = nullptr;
  packedLength_ = 0;
  DetachStorage();
  return 0;
}

uint16_t* QonBRawReadPentaxPEF::ReadNextLine() {
  if (!IsOpen() || !line_ || !packed_) return nullptr;
  const int32_t r = currentRow_;
  if (r >= crop_[3] || r >= fullHeight_) return nullptr;
  const int32_t strip = r / rowsPerStrip_, row = r % rowsPerStrip_;
  if (strip >= stripCount_) return nullptr;
  const int32_t w = crop_[2] - crop_[0];
  // Sample position within the strip; rows follow each other without padding. For width 3000, row
  // 2 and left edge 100 it is 6100, which is 9150 bytes when packed. Even widths and left edges
  // keep that division exact.
  const int64_t x = int64_t(row) * fullWidth_ + crop_[0];
  const int64_t at = int64_t(stripOffsets_[strip]) + BytesOf(x, compression_);
  const int32_t length = int32_t(BytesOf(w, compression_));
  if (at > INT32_MAX || length > packedLength_) return nullptr;
  int32_t n = 0;
  // On failure currentRow_ is not advanced, so another call repeats the row.
  if (SeekData(int32_t(at), QON_SEEK_BEGIN) != 0 || ReadData(packed_, length, &n) != 0 || n != length)
    return nullptr;
  if (compression_ == 1) {
    // The high byte comes first here: 12 34 (hex) gives 0x1234.
    for (int32_t i = 0; i < w; ++i) line_[i] = uint16_t(packed_[2 * i] << 8 | packed_[2 * i + 1]);
  } else {
    UnpackBigEndian12(packed_, length, line_, 0, w);
  }
  ++currentRow_;
  return line_;
}

int16_t QonBRawReadPentaxPEF::GetSize(int32_t* width, int32_t* height) {
  if (!IsOpen()) return kFail;
  if (width) *width = crop_[2] - crop_[0];
  if (height) *height = crop_[3] - crop_[1];
  return 0;
}

int16_t QonBRawReadPentaxPEF::GetFullSize(int32_t* width, int32_t* height) {
  if (!IsOpen()) return kFail;
  if (width) *width = fullWidth_;
  if (height) *height = fullHeight_;
  return 0;
}

// Returns a pointer into pictureModes_, valid until the next Open clears that list. Null means no
// matching mode, and the caller then makes no adjustments and uses the file's general data.
const QonBRawPentaxPictureMode* QonBRawReadPentaxPEF::FindPictureMode(const QonBRawReadParam&) const {
  if (modelClass_ < 2 || modelClass_ > 5) return nullptr;
  // The parameter block has no picture-mode choice: the file's mode is used.
  int32_t id = 0;
  // Without a picture tone the id stays 0. Otherwise the second mode byte decides: 5 .. 9 become 2
  // .. 6 and other values 1.
  if (pictureTone_ != 0) {
    switch (pictureModeBytes_[1]) {
      case 5: id = 2; break;
      case 6: id = 3; break;
      case 7: id = 4; break;
      case 8: id = 5; break;
      case 9: id = 6; break;
      default: id = 1; break;
    }
  }
  for (const QonBRawPentaxPictureMode& m : pictureModes_)
    if (m.id == id) return &m;
  return nullptr;
}

int16_t QonBRawReadPentaxPEF::PrepareDevelop(QonFDevelopParam* record, const QonBRawReadParam* param, int32_t* flag) {
  // Works on a copy, so the caller's parameters keep their relative modes and can be used again
  // with another file.
  QonBRawReadParam p = param ? *param : QonBRawReadParam();
  const QonBRawPentaxPictureMode* mode = FindPictureMode(p);

  // 1. White balance.
  double g1 = 1.0, g2 = 1.0, kelvin = 5500.0, deviation = 0.0;
  const int32_t wbMode = p.GetWBParam(&g1, &g2, &kelvin, &deviation);
  // Green starts as shot, and just the preset modes replace it. It counts even in modes that
  // ignore the camera's red and blue, since the gain and the filter levels use it later.
  double red = 1.0, blue = 1.0, green = asShot_[2];
  if (wbMode == 0) {
    red = blue = 1.0;
  } else if (wbMode == 1 || wbMode == 4 || wbMode == 5 || wbMode == 7) {
    red = asShot_[0];
    blue = asShot_[1];
  } else if (wbMode == 2) {
    red = g1;
    blue = g2;
  } else if (wbMode == 3) {
    red = g1 * asShot_[0];
    blue = g2 * asShot_[1];
  } else if (PresetOfMode(wbMode) > 0) {
    const QonBRawPentaxPreset& preset = presets_[PresetOfMode(wbMode) - 1];
    red = preset.red;
    blue = preset.blue;
    green = preset.green;
    // Mode 13 is preset 3 times the parameters' gains, mode 12 the preset alone.
    if (wbMode & 1) {
      red *= g1;
      blue *= g2;
    }
  } else {
    // The remaining modes compute gains from the colour temperature and divide out the camera's
    // correction. A correction of 0 is skipped to avoid dividing by it, and a failed conversion
    // gives neutral gains.
    double r = 1.0, b = 1.0;
    if (wbCalc_.KelvinToGains(&r, &b, kelvin, deviation) == 0) {
      if (correction_[0] != 0.0) r /= correction_[0];
      if (correction_[1] != 0.0) b /= correction_[1];
    } else {
      r = b = 1.0;
    }
    red = r;
    blue = b;
  }
  // Written back as mode 2, explicit gains, so that the final conversion does not apply the
  // camera's values a second time.
  p.SetWBParam(2, &red, &blue, nullptr, nullptr);

  // 2. Gain level.
  double level = 1.0;
  const int32_t gainMode = p.GetBrightnessParam(&level);
  // Mode 3 is relative to the camera: level 1.5 with green 1.2 gives 1.8. Modes not listed take
  // green itself.
  double gain = gainMode == 0 ? 1.0 : gainMode == 2 ? level : gainMode == 3 ? level * green : green;
  p.SetBrightnessParam(2, &gain);

  // 3. Saturation.
  {
    int32_t value = 100, step = 0;
    const int32_t satMode = p.GetSatParam(&value, nullptr, &step);
    // Mode 101 scales the file's percentage: a value of 120 with setting 2 gives 120 * 256 / 100 =
    // 307. Mode 40 goes by steps instead, and step 0 without an adjustment lands on k = 5, which
    // is 100.
    const int32_t file = FileSaturation(saturationSetting_);
    int32_t result = file;
    if (satMode == 0)
      result = 100;
    else if (satMode == 2)
      result = value;
    else if (satMode == 101)
      result = int32_t(int64_t(value) * file / 100);
    else if (satMode == 40)
      result = SaturationOfStep(int64_t(step) + 3 + (mode ? Adjustment(mode->saturationIndex, -2, 2) : 0) + 2);
    p.SetSatParam(2, result < 0 ? 0 : result, nullptr, 0);
  }

  // 4. Colour matrix.
  int32_t space = -1;
  QonZMatrix3 m1 = matrix1_, m2 = matrix2_;
  const int32_t matrixCount = int32_t(pictureMatrices_.size());
  double gamma = 2.2;
  QonZMatrix3 w = QonZMatrix3::Identity;
  const int32_t cmMode = p.GetCMParam(w.m, &gamma, nullptr);
  // A picture mode's matrix takes the place of the first one in this call, leaving the member as
  // it is. The index comes from the file, hence the range test.
  if (mode && mode->matrixIndex >= 0 && mode->matrixIndex < matrixCount) {
    m1 = pictureMatrices_[size_t(mode->matrixIndex)];
    if (cmMode == 11) secondaryMatrix_.Multiply(m2, m1);
  }
  const QonZMatrix3& chosen = matrixSelector_ == 0 ? m1 : m2;
  // Mode 2 keeps the parameters' matrix, and 100 to 102 multiply it with a camera matrix. Modes
  // not listed use the camera matrix that the file selects.
  switch (cmMode) {
    case 0: w = QonZMatrix3::Identity; break;
    case 2: break;
    case 10: space = 0; w = m1; break;
    case 11: space = 1; w = m2; break;
    case 100: w.Multiply(w, chosen); break;
    case 101: w.Multiply(w, m1); break;
    case 102: w.Multiply(w, m2); break;
    default: space = matrixSelector_ != 0 ? 1 : 0; w = chosen; break;
  }
  // Outside those table modes gamma is made relative to 2.2, so the default 2.2 becomes 1.
  if (p.toneTableMode < 20000 || p.toneTableMode > 20002) gamma *= 1.0 / 2.2;
  p.SetCMParam(2, w.m, &gamma, nullptr);
  if (flag) *flag = space;

  // 5. Filter levels by step (mode 20) become mode 11 levels.
  int32_t q[9] = {};
  uint8_t automatic = 0;
  int32_t step20 = 0;
  int32_t filterMode = p.GetSharpParam(&q[0], &q[1], &q[2], &q[3], &q[4], &q[5], &q[6], &automatic, &q[7], &q[8],
                                       &step20);
  if (filterMode == 20) {
    // Steps beyond the rows take the nearest row.
    const int32_t l = int32_t(
        std::clamp<int64_t>(int64_t(step20) + 3 + (mode ? Adjustment(mode->sharpnessIndex, -2, 3) : 0), -2, 9));
    // The first level matches the band limits in PentaxIsoFilterLevels: l = 3 gives 320, the limit
    // of row 3, and l = 9 gives 896, beyond the last limit. The two steps below 0 halve 32 to 16
    // and 8 and stay in row 0.
    int32_t v[9] = {l >= 0 ? 32 + 96 * l : (l == -1 ? 16 : 8), 3, 0, 80, 25, 64, 1, -1, 0};
    uint8_t off = 0;
    p.SetSharpParam(11, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &off, &v[7], &v[8], nullptr);
    // Read back so that step 6 handles these levels like ones set directly as mode 11.
    filterMode = p.GetSharpParam(&q[0], &q[1], &q[2], &q[3], &q[4], &q[5], &q[6], &automatic, &q[7], &q[8],
                                 &step20);
  }
  // 6. Filter levels from the camera's setting or the ISO speed.
  if (filterMode == 10 || filterMode == 11 || filterMode == 101) {
    if (automatic) {
      // The factor from the camera's setting is used by mode 101 alone, as a multiplier of the
      // first level.
      const int32_t f = filterSetting_ == 0 ? 256 : filterSetting_ == 1 ? 512 : filterSetting_ == 2 ? 1024 : 0;
      // Must come before q[2] is cleared, as it needs the distance between the two: 80 and 0 give
      // 160.
      q[3] = 2 * (q[3] - q[2]);
      q[2] = 0;
      if (filterMode == 101) q[0] = int32_t(std::clamp<int64_t>(int64_t(f) * q[0], INT32_MIN, INT32_MAX));
      q[7] = -1;
      q[8] = 0;
    } else {
      // A green level of 0 leaves the ISO speed as it is.
      const double ratio = green != 0.0 ? std::trunc(isoSpeed_ * gain / green) : double(isoSpeed_);
      // Limited before the cast, because converting a double outside the int32_t range is
      // undefined.
      const int32_t e = std::isfinite(ratio) ? int32_t(std::clamp(ratio, -2e9, 2e9)) : isoSpeed_;
      // Saved first, since the next call overwrites q[2] and the distance to q[3] needs the old
      // value.
      const int32_t q3 = q[2];
      PentaxIsoFilterLevels(e, q[0], &q[2], &q[4], &q[6]);
      q[3] = 2 * (q[3] - q3);
      q[7] = -1;
      q[8] = 128;
    }
    automatic = 0;
    p.SetSharpParam(filterMode, &q[0], &q[1], &q[2], &q[3], &q[4], &q[5], &q[6], &automatic, &q[7], &q[8],
                    &step20);
  }

  // 7. Contrast by step: a tone table of the contrast curve.
  int32_t contrastStep = 0;
  if (p.GetContrastParam(nullptr, nullptr, nullptr, &contrastStep) == 10) {
    // The step mode is switched off because the table below carries the contrast.
    p.SetContrastParam(0, nullptr, nullptr, nullptr, nullptr);
    // Step 0 without an adjustment gives k = 5 and factor 0.0, so no table is made; step 1 gives
    // 1.125.
    const double c =
        PentaxContrastFactor(int64_t(contrastStep) + 3 + (mode ? Adjustment(mode->contrastIndex, -2, 2) : 0) + 2);
    std::unique_ptr<uint16_t[]> tables(new (std::nothrow) uint16_t[3 * QonFDevelopParam::kToneEntries]);
    if (c > 0.0 && tables && MakePentaxContrastTable(c, tables.get()) == 0) {
      uint16_t* t[3] = {tables.get(), tables.get() + QonFDevelopParam::kToneEntries,
                        tables.get() + 2 * QonFDevelopParam::kToneEntries};
      for (int32_t i = 0; i <= kTop; ++i) {
        // Read before the inner loop, which overwrites this same entry when ch is 0.
        const uint16_t v = t[0][i];
        // Tables already present are applied after the contrast curve, by using its result as
        // their index; the limit keeps that index inside the table.
        for (int32_t ch = 0; ch < 3; ++ch)
          t[ch][i] = p.toneTableMode == 11999 ? p.toneTables[ch][std::min<int32_t>(v, kTop)] : v;
      }
      p.SetToneTable(11999, t[0], t[1], t[2], uint16_t(kTop), kTop);
    }
  }

  // 8. The record's own fields.
  if (record) {
    QonFDevelopParam& rec = *record;
    int32_t a = 0, b = 0;
    rec.highlightScaled = p.GetSpareValues(&a, &b);
    if (rec.highlightScaled) {
      rec.highlightGain = a;
      rec.highlightCompress = b;
    }
    for (int32_t& s : rec.saturation) s = 4095;
    QonZSplineCurveSet3 set;
    set.scale = 100.0;
    set.range = 4095.0;
    // Each curve holds 0 up to the channel's black level and then rises to 4095. The black levels
    // are taken in the order 3, 1, 0.
    const QonZVector2 c0[3] = {{0, 0}, {double(blackLevels_[3]), 0}, {4095, 4095}};
    const QonZVector2 c1[3] = {{0, 0}, {double(blackLevels_[1]), 0}, {4095, 4095}};
    const QonZVector2 c2[3] = {{0, 0}, {double(blackLevels_[0]), 0}, {4095, 4095}};
    SetCurveSetPoints(set, c0, 3, c1, 3, c2, 3);
    for (int32_t i = 0; i < 3; ++i) {
      rec.toneCurve[i].SetPoints(set.curves[i].GetPoints(), set.curves[i].GetCount(), false);
      rec.curveGain[i] = 1.0;
    }
    rec.curvePercent = 100.0;
    rec.curveRange = 4095.0;
    rec.pixelPoints = pixelPoints_;
    // Runs after the assignment, so that the index belongs to the points now in the record.
    rec.pixelPoints.SetPixelRowIndex();
    rec.hotPixels.count = pixelPoints_.GetCount();
    rec.hotPixels.capacity = pixelPoints_.GetCapacity();
    rec.hotPixels.largestX = pixelPoints_.GetLargestX();
    rec.hotPixels.largestY = pixelPoints_.GetLargestY();
    // Results of steps 1 and 2, stored in the record as well as in the parameters.
    rec.gainRed = red;
    rec.gainBlue = blue;
    rec.gainAll = gain;
    rec.black[0] = 0;
    rec.sharpRawStrength = 0;
    rec.demosaicMethod = 0;
    rec.demosaicParam = 100;
    rec.rdFlag = 0;
    rec.refineCount = 0;
    rec.nrStrength = 3;
    rec.matrixCount = 1;
    rec.colourMatrix[0] = w;
    rec.sharpOutStrength = 384;
    rec.sharpOutParam1 = 3;
    rec.sharpOutMode = 32;
    rec.smartSharpParam[0] = 112;
    rec.smartSharpParam[1] = 0;
    rec.smartSharpParam[2] = 64;
    rec.smartSharpParam[3] = 200;
    rec.lumaSharpenOn = 0;
    rec.smartSharpParam[4] = 0;
    rec.smartSharpParam[5] = 0;

    // The tone curve: the picture mode's own curve, else the file's table
    // (a straight line without one).
    std::vector<QonZVector2> points;
    const int32_t curveCount = int32_t(pictureCurves_.size());
    const QonZBuffer<uint8_t>* own = nullptr;
    // At least two points are required, since the spacing below divides by n - 1.
    if (mode && mode->curveIndex >= 0 && mode->curveIndex < curveCount &&
        pictureCurves_[size_t(mode->curveIndex)].GetCount() > 1)
      own = &pictureCurves_[size_t(mode->curveIndex)];
    if (own) {
      const int32_t n = own->GetCount();
      for (int32_t i = 0; i < n; ++i) points.push_back({double(i) / (n - 1), *own->At(i) / 255.0});
    } else if (hasToneTable_) {
      // Both axes are brought to 0 .. 1, so curves of different lengths go through the same
      // resampling below.
      for (int32_t i = 0; i < 4096; ++i) points.push_back({i / 4095.0, toneTable_[i] / 255.0});
    } else {
      points = {{0.0, 0.0}, {1.0, 1.0}};
    }
    QonZSplineCurve curve;
    curve.SetPoints(points.data(), int32_t(points.size()), false);
    // Resamples the curve at the table's 4088 positions and gives the channels the same values.
    for (int32_t i = 0; i <= kTop; ++i) {
      const uint16_t v = ToTableValue(curve.EvaluateLinear(double(i) / kTop, false));
      for (auto& t : rec.outCurveTable) t[i] = v;
    }
    rec.outCurveOn = 1;
    // gamma comes from step 4, already divided by 2.2 where that applies.
    for (double& g : rec.outGammaValue) g = gamma;
  }
  // 9. The parameters' own conversion.
  return p.SetToDevelopRecord(record);
}
