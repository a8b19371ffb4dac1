// Generated test sources: the colour chart.
#include "QonE/bayer/QonEISInputBayerChart.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>

#include "QonBasicLibs/colour/QonZColorSpace.h"
#include "QonE/bayer/QonEISInputBayerFilter.h"

namespace {
constexpr int16_t kFail = static_cast<int16_t>(0xFFFF);

// The built-in patches (XYZ, each taken times 3), row by row.
constexpr double kPatches[24][3] = {
    {0.03269, 0.028912, 0.018042},   {0.113628, 0.10603, 0.077293},  {0.053211, 0.056855, 0.102928},
    {0.03012, 0.038692, 0.019944},   {0.076972, 0.072651, 0.135081}, {0.093203, 0.127325, 0.13323},
    {0.108656, 0.087386, 0.017602},  {0.03998, 0.035034, 0.110963},  {0.084801, 0.057292, 0.040979},
    {0.025867, 0.019437, 0.043778},  {0.098924, 0.130096, 0.033353}, {0.137619, 0.128515, 0.025103},
    {0.025066, 0.018565, 0.08941},   {0.04321, 0.070235, 0.028367},  {0.060119, 0.035237, 0.015493},
    {0.167007, 0.177707, 0.028466},  {0.087656, 0.057416, 0.090246}, {0.043136, 0.059199, 0.117801},
    {0.25071, 0.264376, 0.284367},   {0.165519, 0.173975, 0.188969}, {0.101476, 0.106727, 0.116378},
    {0.05754, 0.060505, 0.066021},   {0.026156, 0.027589, 0.030514}, {0.009495, 0.009997, 0.011371}};

constexpr double kD65x = 0.3127, kD65y = 0.3290;

// The negated comparison sends NaN to 0 as well as negatives. The ceiling is tested before the
// cast, since converting a double outside the target's range is undefined.
uint16_t Round16(double v) {
  if (!(v > 0.0)) return 0;
  const double r = std::floor(v + 0.5);
  return r >= 65535.0 ? 65535 : static_cast<uint16_t>(r);
}
}  // namespace

// --- QonEISGenerate -----------------------------------------------------------

int16_t QonEISGenerate::GetMinPixel(uint16_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = 0;
  return 0;
}

int16_t QonEISGenerate::GetMaxPixel(uint16_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = levels_[i];
  return 0;
}

int16_t QonEISGenerate::SetLevels(const uint16_t* levels) {
  for (int i = 0; i < 4; ++i) levels_[i] = levels ? levels[i] : 4095;
  return 0;
}

// A null rect means the source's own rectangle. PrepareRect runs before rect_ and line_ change, so
// a failure there leaves the read position as it was.
int16_t QonEISGenerate::BeginRect(const QonZRect* rect, QonZProgress*) {
  QonZRect r;
  if (rect) {
    r = *rect;
  } else if (GetRect(&r) != 0) {
    return kFail;
  }
  if (r.Width() < 1 || r.Height() < 1) return kFail;
  const int16_t st = PrepareRect();
  if (st != 0) return st;
  rect_ = r;
  line_ = r.top;
  return 0;
}

int16_t QonEISGenerate::ReadLine(void* line) {
  if (line) {
    const int16_t st = GenerateLine(static_cast<uint16_t*>(line), rect_.left, line_, rect_.Width());
    if (st != 0) return st;
  }
  ++line_;
  return 0;
}

int16_t QonEISGenerate::EndRect() { return FinishRect(); }

// --- QonEISGenerateColorBar -----------------------------------------------------

QonEISGenerateColorBar::QonEISGenerateColorBar() {
  SetColorMatrix(nullptr, nullptr);
  SetWhitePoint(nullptr, 0.05);
  SetPatches(nullptr, kBuiltInPatches);
}

int16_t QonEISGenerateColorBar::GetBounds(QonZRect* out) {
  if (!out) return kFail;
  const int32_t n = GetPatchCount(), perRow = std::max(layout_[7], 1);
  const int32_t rows = (n + perRow - 1) / perRow;
  // Gaps lie only between patches, so one is taken off again. With side margins of 44, top and
  // bottom of 72, a gap of 40 and 19 patches of 512 x 128, three to a row, the width is 552 x 3 +
  // 88 - 40 = 1704 and the height 168 x 7 + 144 - 40 = 1280.
  const int64_t w = int64_t{layout_[5] + layout_[4]} * perRow + layout_[0] + layout_[2] - layout_[4];
  const int64_t h = int64_t{layout_[6] + layout_[4]} * rows + layout_[1] + layout_[3] - layout_[4];
  *out = QonZRect(0, 0, static_cast<int32_t>(std::clamp<int64_t>(w, 0, INT32_MAX)),
                  static_cast<int32_t>(std::clamp<int64_t>(h, 0, INT32_MAX)));
  return 0;
}

const double (*QonEISGenerateColorBar::GetPatchColours() const)[3] {
  static_assert(sizeof(Patch) == 3 * sizeof(double));
  return patches_.empty() ? nullptr : &patches_.front().xyz;
}

int16_t QonEISGenerateColorBar::SetPatches(const double (*colours)[3], int32_t count) {
  // Our own list: nothing to copy, and clearing it first would lose it.
  if (colours && colours == GetPatchColours()) return count == GetPatchCount() ? 0 : kFail;
  patches_.clear();
  if (count < 1) return kFail;
  if (!colours) count = std::min(count, kBuiltInPatches);
  try {
    patches_.resize(static_cast<size_t>(count));
  } catch (const std::exception&) {
    return kFail;
  }
  for (int32_t i = 0; i < count; ++i)
    for (int c = 0; c < 3; ++c) patches_[i].xyz[c] = colours ? colours[i][c] : kPatches[i][c] * 3.0;
  return 0;
}

// Sets the background colour, not white_, which SetColorMatrix sets. The level counts only without
// xyz: 0.18 gives a Y of 0.329 x 3 x 0.18, about 0.178.
int16_t QonEISGenerateColorBar::SetWhitePoint(const double* xyz, double level) {
  if (xyz) {
    std::copy(xyz, xyz + 3, background_);
  } else {
    const double w[3] = {kD65x, kD65y, 1.0 - kD65x - kD65y};
    for (int c = 0; c < 3; ++c) background_[c] = w[c] * 3.0 * level;
  }
  return 0;
}

int16_t QonEISGenerateColorBar::SetLayout(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t gap,
                                          int32_t width, int32_t height, int32_t perRow) {
  // The other methods address these by number, so the order must hold. Nothing is checked here;
  // GetPatchRect and GenerateLine deal with a perRow below 1 themselves.
  const int32_t v[8] = {left, top, right, bottom, gap, width, height, perRow};
  std::copy(v, v + 8, layout_);
  return 0;
}

int16_t QonEISGenerateColorBar::SetColorSpaceMode(int32_t mode) {
  // Must be set before BeginRect: PrepareRect scales the patch pixels for mode 1, and PatchPixel
  // reads the mode again for each pixel.
  mode_ = mode;
  return 0;
}

int16_t QonEISGenerateColorBar::SetLightnessScale(double scale) {
  lightnessScale_ = scale;
  return 0;
}

// Either argument may be null. Without a white, D65 times 3 is used; without a matrix, one is
// built from the sRGB primaries for the white in force. That white also serves the Luv and Lab
// modes.
int16_t QonEISGenerateColorBar::SetColorMatrix(const QonZMatrix3* matrix, const double* white) {
  if (matrix && white) {
    matrix_ = *matrix;
    std::copy(white, white + 3, white_);
    return 0;
  }
  const double w[3] = {kD65x * 3.0, kD65y * 3.0, (1.0 - kD65x - kD65y) * 3.0};
  if (white) {
    std::copy(white, white + 3, white_);
  } else {
    std::copy(w, w + 3, white_);
  }
  if (matrix) {
    matrix_ = *matrix;
    return 0;
  }
  QonZVector2 primaries[3];
  GetSRGBChromaticities(primaries, nullptr);
  const double s = white_[0] + white_[1] + white_[2];
  if (!(s != 0.0)) return kFail;
  QonZMatrix3 m;
  const int16_t st = BuildXYZToRGBMatrix(m, primaries, QonZVector2(white_[0] / s, white_[1] / s));
  if (st != 0) return st;
  matrix_ = m;
  return 0;
}

QonZRect QonEISGenerateColorBar::GetPatchRect(int32_t i) const {
  if (i < 0 || i >= GetPatchCount() || layout_[7] < 1) return QonZRect();
  const int32_t col = i % layout_[7], row = i / layout_[7];
  const int32_t x = layout_[0] + col * (layout_[5] + layout_[4]);
  const int32_t y = layout_[1] + row * (layout_[6] + layout_[4]);
  return QonZRect(x, y, x + layout_[5], y + layout_[6]);
}

void QonEISGenerateColorBar::ToPixel(uint16_t* out, const double* xyz) const {
  double rgb[3];
  matrix_.MultiplyVector(rgb, xyz);
  // Components are stored in reverse, blue first, so levels_[0] scales blue and levels_[2] red.
  out[0] = Round16(levels_[0] * rgb[2]);
  out[1] = Round16(levels_[1] * rgb[1]);
  out[2] = Round16(levels_[2] * rgb[0]);
}

int16_t QonEISGenerateColorBar::PrepareRect() {
  if (patches_.empty()) return kFail;
  try {
    patchPixels_.assign(patches_.size() * 3, 0);
  } catch (const std::exception&) {
    return kFail;
  }
  ToPixel(backgroundPixel_, background_);
  for (size_t i = 0; i < patches_.size(); ++i) {
    double rgb[3];
    matrix_.MultiplyVector(rgb, patches_[i].xyz);
    if (mode_ == 1) {
      // Mode 1 scales each patch until its largest component is 2.0: 0.2, 0.4, 0.1 become 1.0,
      // 2.0, 0.5. A patch with no positive component stays as it is, which avoids a division by
      // zero.
      const double top = std::max({rgb[0], rgb[1], rgb[2]});
      if (top > 0.0)
        for (double& v : rgb) v *= 2.0 / top;
    }
    uint16_t* p = &patchPixels_[i * 3];
    p[0] = Round16(levels_[0] * rgb[2]);
    p[1] = Round16(levels_[1] * rgb[1]);
    p[2] = Round16(levels_[2] * rgb[0]);
  }
  return 0;
}

int16_t QonEISGenerateColorBar::FinishRect() {
  patchPixels_.clear();
  patchPixels_.shrink_to_fit();
  return 0;
}

void QonEISGenerateColorBar::PatchPixel(uint16_t* out, int32_t patch, int32_t p) const {
  const uint16_t* c = &patchPixels_[static_cast<size_t>(patch) * 3];
  const double w = layout_[5];
  switch (mode_) {
    case 1: {
      // The column becomes a CIE lightness from 0 to just under 100, and f its relative luminance,
      // linear near black and cubic above. Halfway across, t = 50 gives (66 / 116) cubed, about
      // 0.184 of the patch pixel.
      const double t = p / w * 100.0;
      const double f = t <= 7.9995919930638095 ? t * 0.001107056460839347
                                               : std::pow((t + 16.0) * 0.008620689655172414, 3.0);
      for (int k = 0; k < 3; ++k) out[k] = Round16(c[k] * f);
      return;
    }
    case 2: {
      const double g = (static_cast<double>(c[0]) + c[1] + c[2]) / 3.0;
      // At the left edge a is 0 and the pixel is the mean of the patch's components; at five
      // sixths of the width a is 1 and the pixel is the patch itself. Beyond that a component can
      // drop below zero, and Round16 holds it at 0.
      const double a = p * 1.2 / w;
      for (int k = 0; k < 3; ++k) out[k] = Round16(c[k] * a + (1.0 - a) * g);
      return;
    }
    case 3:
    case 4:
    case 5:
    case 6: {
      const bool luv = mode_ == 3 || mode_ == 4;
      double v[3], xyz[3];
      // Modes 3 and 5 replace the lightness and keep the two colour coordinates; 4 and 6 scale
      // both coordinates alike, which keeps the hue. A failed conversion breaks out to the flat
      // patch pixel at the end.
      const double* colour = patches_[static_cast<size_t>(patch)].xyz;
      if ((luv ? XYZToLuv(v, colour, white_) : XYZToLab(v, colour, white_)) != 0) break;
      if (mode_ == 3 || mode_ == 5) {
        v[0] = p * lightnessScale_ / w;
      } else {
        v[1] *= p * 1.2 / w;
        v[2] *= p * 1.2 / w;
      }
      if ((luv ? LuvToXYZ(xyz, v, white_) : LabToXYZ(xyz, v, white_)) != 0) break;
      ToPixel(out, xyz);
      return;
    }
    default:
      break;
  }
  std::copy(c, c + 3, out);
}

int16_t QonEISGenerateColorBar::GenerateLine(uint16_t* line, int32_t x, int32_t y, int32_t count) {
  if (GetPixelFormat() != 48 || patchPixels_.empty()) return kFail;
  const int32_t left = layout_[0], top = layout_[1], gap = layout_[4], pw = layout_[5] + gap,
                ph = layout_[6] + gap, perRow = layout_[7], n = GetPatchCount();
  auto background = [&](int32_t k) {
    for (int32_t i = 0; i < k; ++i) std::copy(backgroundPixel_, backgroundPixel_ + 3, line + 3 * i);
  };
  // The test of y comes first because integer division rounds toward zero: a line just above the
  // first patch would otherwise land in row 0.
  const int32_t row = y >= top && ph > 0 ? (y - top) / ph : -1;
  // Rows in a margin, in a gap or past the last patch are background throughout. Leaving here also
  // guarantees that pw is above 0 for the division and remainder in the loop.
  if (row < 0 || (y - top) % ph >= layout_[6] || perRow < 1 || int64_t{row} * perRow >= n || pw <= 0) {
    background(count);
    return 0;
  }
  int32_t done = 0;
  while (done < count) {
    const int32_t cx = x + done;
    if (cx < left) {
      const int32_t k = std::min(left - cx, count - done);
      background(k);
      line += 3 * k;
      done += k;
      continue;
    }
    const int32_t col = (cx - left) / pw, p = (cx - left) % pw;
    const int32_t patch = row * perRow + col;
    // The column test keeps the right margin from showing the next row's first patch: with left
    // 44, a pitch of 552 and three to a row, x = 1700 is already column 3. The patch test turns
    // the unused cells of a short last row into background.
    if (p < layout_[5] && patch < n && col < perRow) {
      const int32_t k = std::min(layout_[5] - p, count - done);
      for (int32_t i = 0; i < k; ++i) PatchPixel(line + 3 * i, patch, p + i);
      line += 3 * k;
      done += k;
    } else {
      const int32_t k = std::min(pw - p, count - done);
      background(k);
      line += 3 * k;
      done += k;
    }
  }
  return 0;
}

// --- the chart test's source ------------------------------------------------------

namespace {
bool EqualsIgnoringCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
bool StartsIgnoringCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  return a.size() >= n && EqualsIgnoringCase(a.substr(0, n), b);
}
}  // namespace

// Returns -1 for a path that names no chart, -2 for the plain chart, 0 for a gradient name with
// another ending and 1 to 6 for the modes of PatchPixel. The name @macbeth-grad-LUV-S.dng gives 4.
int32_t ChartModeForPath(const char* path) {
  if (!path) return -1;
  const std::filesystem::path p(path);
  const std::string base = p.stem().string(), ext = p.extension().string();
  if (!EqualsIgnoringCase(ext, ".dng") || !StartsIgnoringCase(base, "@macbeth")) return -1;
  const std::string rest = base.substr(8);
  if (!StartsIgnoringCase(rest, "-grad")) return -2;
  // The order is tied to the mode numbers in PatchPixel; moving a name changes the gradient it
  // selects.
  static const char* const kModes[6] = {"-RGB-L", "-RGB-S", "-LUV-L", "-LUV-S", "-LAB-L", "-LAB-S"};
  const std::string mode = rest.substr(5);
  for (int32_t i = 0; i < 6; ++i)
    if (EqualsIgnoringCase(mode, kModes[i])) return i + 1;
  return 0;
}

bool ReplaceByChartSource(QonZObjRef* holder, const char* path) {
  if (!holder || !TestChartsEnabled()) return false;
  const int32_t mode = ChartModeForPath(path);
  if (mode == -1) return false;
  QonZObjRef chartRef(new (std::nothrow) QonEISGenerateColorBar());
  QonZObjRef filterRef(new (std::nothrow) QonEISInputBayerFilter());
  auto* chart = static_cast<QonEISGenerateColorBar*>(chartRef.object);
  auto* filter = static_cast<QonEISInputBayerFilter*>(filterRef.object);
  if (!chart || !filter) return false;
  // At 2047 the largest component of mode 1, 2.0, becomes 4094 and stays within the filter's level
  // of 4095.
  const uint16_t chartLevels[4] = {2047, 2047, 2047, 4095};
  const uint16_t filterLevels[4] = {4095, 4095, 4095, 4095};
  chart->SetLevels(chartLevels);
  filter->SetLevels(filterLevels);
  // Mode 0 comes here too and gets the gradient layout with flat patches. The plain chart keeps
  // the constructor's patches and background.
  if (mode != -2) {
    chart->SetPatches(nullptr, 19);
    chart->SetWhitePoint(nullptr, 0.18);
    chart->SetLayout(44, 72, 44, 72, 40, 512, 128, 3);
    chart->SetColorSpaceMode(mode);
  }
  filter->SetSource(chartRef);
  *holder = filterRef;
  return true;
}
