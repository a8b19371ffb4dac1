// Bounds of turned rectangles and the angle and side helpers.
#include "imaging/filters/RotatedGeometry.h"

#include <algorithm>
#include <cmath>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZVector2.h"

namespace {

// Works out where a rectangle lands when turned about a centre, and the whole-number length of a
// diagonal. TransformedBoundingRect takes the floating-point bounds from RotatedRectBounds, which
// gets its angle from AngleToRadians, and widens them to integers. CeilHypot stands apart and uses
// integers to correct a floating-point guess.
constexpr double kRadiansPerDegree = 0.017453292519943295;

int32_t Saturate(double v) {
  if (!(v >= -2147483648.0)) return INT32_MIN;  // NaN as well
  if (v > 2147483647.0) return INT32_MAX;
  return int32_t(v);
}

}  // namespace

double AngleToRadians(double angle) {
  const double sign = angle > 0 ? 1.0 : -1.0;
  double m = std::fmod(std::fabs(angle), 360.0);
  while (m > 180.0) m -= 360.0;
  return m * sign * kRadiansPerDegree;
}

int32_t CeilHypot(int32_t x, int32_t y) {
  // Widened before negating, since -INT32_MIN does not fit in 32 bits.
  const uint64_t ax = uint64_t(x < 0 ? -int64_t(x) : int64_t(x));
  const uint64_t ay = uint64_t(y < 0 ? -int64_t(y) : int64_t(y));
  const uint64_t n = ax * ax + ay * ay;  // at most 2^63
  // The double root may be off by rounding, so the loops settle it: for (1, 1), n is 2, the guess
  // 1 and the result 2.
  uint64_t r = uint64_t(std::sqrt(double(n)));
  while (r > 0 && (r - 1) * (r - 1) >= n) --r;
  while (r * r < n) ++r;
  return int32_t(std::min<uint64_t>(r, INT32_MAX));
}

void RotatedRectBounds(double* out, const QonZRect& rect, double centreX, double centreY, double angle) {
  const double theta = AngleToRadians(angle);
  const double c = std::cos(theta), s = std::sin(theta);
  const QonZMatrix3 toCentre(1, 0, 0, 0, 1, 0, -centreX, -centreY, 1);
  const QonZMatrix3 turn(c, -s, 0, s, c, 0, centreX, centreY, 1);
  QonZMatrix3 m = QonZMatrix3::Identity;
  toCentre.Multiply(m, m);
  turn.Multiply(m, m);
  // right and bottom are exclusive, so the last pixel lies one before them.
  const double xs[4] = {double(rect.left), double(rect.right) - 1, double(rect.right) - 1, double(rect.left)};
  const double ys[4] = {double(rect.top), double(rect.top), double(rect.bottom) - 1, double(rect.bottom) - 1};
  for (int i = 0; i < 4; ++i) {
    const QonZVector2 p = m.Transform(QonZVector2(xs[i], ys[i]));
    if (i == 0 || p.x < out[0]) out[0] = p.x;
    if (i == 0 || p.y < out[1]) out[1] = p.y;
    if (i == 0 || p.x > out[2]) out[2] = p.x;
    if (i == 0 || p.y > out[3]) out[3] = p.y;
  }
}

QonZRect TransformedBoundingRect(const QonZRect& rect, double centreX, double centreY, double angle) {
  double b[4];
  RotatedRectBounds(b, rect, centreX, centreY, angle);
  // The 1e-10 absorbs rounding noise and the 1 makes the edge exclusive again: a maximum of
  // 9.000000000000002 gives 10, not 11.
  const double right = std::ceil(b[2] - 1e-10) + 1, bottom = std::ceil(b[3] - 1e-10) + 1;
  return QonZRect(Saturate(std::floor(b[0] + 1e-10)), Saturate(std::floor(b[1] + 1e-10)), Saturate(right),
                  Saturate(bottom));
}
