// Rendering of tone curves into tiled images.
#include "QonBasicLibs/drawing/TccbCurvePlot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonBasicLibs/drawing/TccbPaint.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccb.h"

namespace {
// Truncation goes towards zero, so 2.9 gives 2 and -0.5 gives 0.
int32_t TruncToInt(double v) { return QonZSaturateToInt(std::trunc(v)); }
}  // namespace

TccbCurvePlot::TccbCurvePlot() {
  const QonZVector2 ends[2] = {{0.0, 0.0}, {1.0, 1.0}};
  SetPoints(ends, 2, true);
}

int16_t TccbCurvePlot::SetCurve(const QonZSplineCurve& curve) {
  return SetPoints(curve.GetPoints(), curve.GetCount(), false);
}

QonZPoint TccbCurvePlot::MapPoint(const QonZVector2& p) const {
  const double w = double(frame_.right) - frame_.left, h = double(frame_.bottom) - frame_.top;
  return {QonZSaturateToInt(double(frame_.left) + TruncToInt(w * p.x)),
          QonZSaturateToInt(double(frame_.top) + TruncToInt(h - h * p.y))};
}

// TccbDrawLine leaves its end pixel out, so each call draws the joint that the call before stopped
// at; the pen must move even when nothing was drawn.
void TccbCurvePlot::LineTo(QonZTccb* t, const QonZPoint& to, const uint8_t* pixel) {
  TccbDrawLine(t, pen_, to, pixel);
  pen_ = to;
}

QonZTccb* TccbCurvePlot::MakeUpCurveOnTccb(bool smooth, const QonZRect& r, uint32_t value) {
  QonYTccbSection* section = QonXTccbHost::GetDefaultSection();
  if (!section) return nullptr;
  QonZTccb* t = section->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  if (!t || GetCount() < 1) return t;
  uint8_t pixel[4];
  std::memcpy(pixel, &value, 4);

  // MapPoint reads frame_, so it has to be set before the end points are mapped.
  frame_ = r;
  const QonZVector2* pts = GetPoints();
  const QonZPoint p0 = MapPoint(pts[0]), pn = MapPoint(pts[GetCount() - 1]);
  pen_ = QonZPoint(r.left, p0.y);
  LineTo(t, p0, pixel);
  if (GetCount() == 2) {
    LineTo(t, pn, pixel);
    LineTo(t, QonZPoint(r.right, pn.y), pixel);
    return t;
  }

  const double w = double(r.right) - r.left, h = double(r.bottom) - r.top;
  QonZPoint last(r.left, r.bottom);
  for (int64_t x = p0.x; x < pn.x; ++x) {
    // w cannot be 0 here: a frame without width maps both ends to the same column and the loop
    // does not run.
    const double at = (double(x) - frame_.left) / w;
    const double v = smooth ? EvaluateSmooth(at, false) : EvaluateLinear(at, false);
    // Value 0 would land on r.bottom, one row below the frame. With top 0 and bottom 100, value 0
    // gives 100 and is pulled to 99, while value 1 gives 0.
    const int64_t y = std::clamp<int64_t>(int64_t{r.bottom} - TruncToInt(h * v), r.top, int64_t{r.bottom} - 1);
    last = QonZPoint(int32_t(std::clamp<int64_t>(x, r.left, r.right)), int32_t(y));
    LineTo(t, last, pixel);
  }
  // A vertical run from the last column to the row next to the last point.
  const int32_t step = last.y < pn.y ? 1 : -1;
  // From row 40 to pn.y 37 this visits 40, 39 and 38; the line after it covers the rest.
  for (int64_t y = last.y; y != pn.y; y += step) LineTo(t, QonZPoint(last.x, int32_t(y)), pixel);
  LineTo(t, QonZPoint(r.right, pn.y), pixel);
  return t;
}
