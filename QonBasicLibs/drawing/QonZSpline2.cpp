// Two-point-aware spline.
#include "QonBasicLibs/drawing/QonZSpline2.h"

#include <cmath>

// Switches to segment mode, where first_ and second_ hold the whole curve. kind_ stays 0 because
// no spline is set up, so IsBuilt relies on segment_. The base is cleared first, which lets the
// chord length set at the end stand.
void QonZSpline2::MakeSegment(const QonZVector2& a, const QonZVector2& b) {
  QonZSpline::Clear();
  kind_ = 0;
  segment_ = 1;
  samplePending_ = 0;
  first_ = a;
  second_ = b;
  totalLength_ = std::hypot(b.x - a.x, b.y - a.y);
}

// A count of exactly two never reaches SetPoints. For any other count segment_ is dropped first,
// or the later queries would still answer for the old segment.
int32_t QonZSpline2::BuildFromList(QonZPolygon2& points, double spacing, int32_t count) {
  if (points.GetCount() == 2) {
    MakeSegment(points.GetPoint(0), points.GetPoint(1));
    return 2;
  }
  segment_ = 0;
  kind_ = 0;  // a refused set-up must not leave an older curve in use
  return QonZSpline::SetPoints(points, spacing, count);
}

int32_t QonZSpline2::BuildFromArrays(int32_t n, const double* xs, const double* ys, double spacing, int32_t count) {
  // Two points with a null array are not made into a segment but passed on to SetPoints.
  if (n == 2 && xs && ys) {
    MakeSegment(QonZVector2(xs[0], ys[0]), QonZVector2(xs[1], ys[1]));
    return 2;
  }
  segment_ = 0;
  kind_ = 0;
  return QonZSpline::SetPoints(n, xs, ys, spacing, count);
}

double QonZSpline2::KnotParam(int32_t i) const {
  if (segment_) return i == 0 ? 0.0 : i == 1 ? 1.0 : -1.0;
  return QonZSpline::GetParameter(i);
}

bool QonZSpline2::Evaluate(double t, QonZVector2* point, double* dx, double* dy) const {
  if (segment_) {
    // Written as a negated range test so that a NaN parameter is refused too.
    if (!(t >= 0 && t <= 1)) return false;
    if (point) *point = QonZVector2(first_.x + t * (second_.x - first_.x), first_.y + t * (second_.y - first_.y));
    // The derivative is the same at each t. From (0,0) to (3,4), t = 0.5 gives the point (1.5, 2)
    // and the derivative (3, 4).
    if (dx) *dx = second_.x - first_.x;
    if (dy) *dy = second_.y - first_.y;
    return true;
  }
  double x = 0, y = 0;
  const bool ok = QonZSpline::GetPointAt(t, &x, &y, dx, dy);
  // In spline mode the point is written even when the result is false, so callers must check the
  // result first.
  if (point) *point = QonZVector2(x, y);
  return ok;
}

bool QonZSpline2::FirstSample(QonZVector2* point, double* dx, double* dy) {
  if (segment_) {
    // Arms the one remaining sample. NextSample gives the end point once and then false until
    // FirstSample is called again.
    samplePending_ = 1;
    return Evaluate(0.0, point, dx, dy);
  }
  QonZVector2 p;
  const bool ok = QonZSpline::GetFirstPoint(p, dx, dy);
  if (point) *point = p;
  return ok;
}

bool QonZSpline2::NextSample(QonZVector2* point, double* dx, double* dy) {
  if (segment_) {
    if (!samplePending_) return false;
    samplePending_ = 0;
    return Evaluate(1.0, point, dx, dy);
  }
  QonZVector2 p;
  const bool ok = QonZSpline::GetNextPoint(p, dx, dy);
  if (point) *point = p;
  return ok;
}

bool QonZSpline2::NextSampleXY(double* x, double* y, double* dx, double* dy) {
  QonZVector2 p;
  if (!NextSample(&p, dx, dy)) return false;
  if (x) *x = p.x;
  if (y) *y = p.y;
  return true;
}

int32_t QonZSpline2::SampleCount() const {
  if (segment_) return 2;
  // The negated test also turns away a NaN step. A step of 0.3 gives 1 / 0.3 = 3.33, hence 4.
  if (kind_ == 0 || !(dt_ > 0)) return 0;
  return static_cast<int32_t>(std::ceil(1.0 / dt_));
}

void QonZSpline2::Clear() {
  segment_ = 0;
  samplePending_ = 0;
  first_ = second_ = QonZVector2();
  QonZSpline::Clear();
  kind_ = 0;
  totalLength_ = 0;
}
