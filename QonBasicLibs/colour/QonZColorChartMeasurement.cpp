// Measuring a chart on an image: patch windows through the projective
// mapping of the chart's corners, line-by-line accumulation of converted
// pixels, and dropping of patches that lost too many pixels.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "QonBasicLibs/colour/QonZColorChart.h"
#include "QonBasicLibs/colour/QonZPlaneMapping.h"
#include "QonBasicLibs/core/QonZDoubleMath.h"

namespace {
constexpr int16_t kFail = int16_t(0xFFFF);

// A window side: the rounded mapped size, at least 3.
int64_t WindowSide(double size) { return std::max<int64_t>(QonZRoundToInt(size), 3); }

// Handles pixels start to end - 1 of one line, so a window clipped to nothing adds nothing. P
// selects the 8-bit or 16-bit conversion.
template <class P>
void Accumulate(QonZColorConversionBlock& block, const P* line, int64_t start, int64_t end, int32_t threshold,
                QonZColorChartMeasurement& m) {
  for (int64_t x = start; x < end; ++x) {
    // Conversion works in place, so it gets a copy and the caller's line stays unchanged.
    P px[4];
    std::memcpy(px, line + 4 * x, sizeof px);
    if constexpr (sizeof(P) == 1)
      block.ConvertPixels8(px, 1, 0, block.inputMatrixFlag, block.curveSet1Enabled);
    else
      block.ConvertPixels16(px, 1, 0, block.inputMatrixFlag, block.curveSet1Enabled);
    // One channel at the threshold rejects the whole pixel: with 255, a converted value of 254
    // still counts and 255 does not. Clipped values would pull the mean down.
    if (px[0] < threshold && px[1] < threshold && px[2] < threshold) {
      for (int k = 0; k < 3; ++k) m.sums[k] += px[k];
      ++m.accepted;
    } else {
      ++m.rejected;
    }
  }
}
}  // namespace

// Must run before AccumulateLine, which relies on the pixel size, line counter and windows set
// here. corners holds four points in the order top left, top right, bottom right, bottom left,
// matching chartCorners.
int16_t QonZColorChart::BeginMeasurement(const QonZRect& scanned, const QonZVector2* corners, int32_t bits,
                                         const QonZColorConversionBlock* source) {
  const int32_t n = patches.GetCount();
  if ((bits != 32 && bits != 64) || n == 0 || corners == nullptr) return kFail;
  pixelSize = bits;
  if (source)
    block = *source;
  else
    block.InitColorConversionBlock();
  scannedRect = scanned;
  currentLine = scanned.top;
  if (!measurements.Alloc(n, true)) return kFail;

  const QonZRect& c = chartRect;
  const QonZVector2 chartCorners[4] = {{double(c.left), double(c.top)},
                                       {double(c.right), double(c.top)},
                                       {double(c.right), double(c.bottom)},
                                       {double(c.left), double(c.bottom)}};
  QonZPlaneMapping mapping;
  const int16_t st = mapping.SetFourPoints(chartCorners, corners);
  if (st != 0) return st;

  for (int32_t i = 0; i < n; ++i) {
    QonZColorChartMeasurement& m = *measurements.At(i);
    // Clears sums and counts, so a repeated measurement does not add to the last one.
    m = QonZColorChartMeasurement();
    m.patch = *patches.At(i);
    const QonZRect& r = patches.At(i)->rect;
    QonZVector2 a, b, centre;
    mapping.MapPoint(a, {double(r.left), double(r.top)});
    mapping.MapPoint(b, {double(r.right), double(r.bottom)});
    const double w = r.Width(), h = r.Height();
    // Ratio of the mapped diagonal to the chart diagonal: a 30 x 40 patch (diagonal 50) mapped to
    // a diagonal of 100 gives s = 2 and a 60 x 80 window. The window stays parallel to the axes
    // even if the chart is rotated.
    const double s = (b - a).GetLength() / std::hypot(w, h);
    const int64_t sw = WindowSide(w * s), sh = WindowSide(h * s);
    const QonZPoint pc = r.GetCenter();
    mapping.MapPoint(centre, {double(pc.x), double(pc.y)});
    // For centre 100 and side 7 the window runs from 97 up to but not including 104. The 64-bit
    // sums are limited to the int range only when stored.
    const int64_t left = int64_t(QonZRoundToInt(centre.x)) - sw / 2;
    const int64_t top = int64_t(QonZRoundToInt(centre.y)) - sh / 2;
    // From here the measurement's rectangle is in image coordinates, while the one in patches
    // stays in chart coordinates.
    m.patch.rect = {QonZSaturateToInt(double(left)), QonZSaturateToInt(double(top)), QonZSaturateToInt(double(left + sw)),
                    QonZSaturateToInt(double(top + sh))};
  }
  return 0;
}

int16_t QonZColorChart::AccumulateLine(const void* pixels) {
  const int32_t n = measurements.GetCount();
  if (n == 0 || pixels == nullptr) return kFail;
  const int32_t threshold = ToIntWithEpsilon(block.valueLimit);
  const int32_t y = currentLine;
  const int64_t width = int64_t(scannedRect.right) - scannedRect.left;
  for (int32_t i = 0; i < n; ++i) {
    QonZColorChartMeasurement& m = *measurements.At(i);
    const QonZRect& r = m.patch.rect;
    if (y < r.top || y >= r.bottom) continue;
    // Pixel 0 of the line lies at scannedRect.left. Window parts outside the scan are cut off and
    // count as neither accepted nor rejected.
    const int64_t start = std::max<int64_t>(int64_t(r.left) - scannedRect.left, 0);
    const int64_t end = std::min<int64_t>(int64_t(r.right) - scannedRect.left, width);
    if (pixelSize == 32)
      Accumulate(block, static_cast<const uint8_t*>(pixels), start, end, threshold, m);
    else
      Accumulate(block, static_cast<const uint16_t*>(pixels), start, end, threshold, m);
  }
  ++currentLine;
  return 0;
}

// Belongs after the last line, because the counts are compared with the full window area.
int16_t QonZColorChart::DropSparsePatches() {
  for (int32_t i = 0; i < measurements.GetCount(); ++i) {
    QonZColorChartMeasurement& m = *measurements.At(i);
    const int64_t area = int64_t(m.patch.rect.Width()) * m.patch.rect.Height();
    // A 10 x 10 window needs 90 accepted pixels: 90 stays, 89 is dropped. The area includes parts
    // cut off by the scan edge, so a patch largely outside goes too.
    if (m.accepted < area * 9 / 10) m.accepted = 0;
  }
  return 0;
}
