// Projective solve from two quads, its mappings and its integer form.
#include "codecs/raw/geometry/QonZQuadTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "QonBasicLibs/core/QonZDoubleMath.h"

namespace {

// Solves the 3 x 3 projective matrix that carries one quad onto another and maps points through it
// in doubles or in 16.16 integers. Two solves with the quads swapped give a matrix for each
// direction. The integer coefficients derive from the output-to-source matrix and the scale, so a
// change of either has to pass through Prepare before the integer mapping agrees with the double
// one.
constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

double Det3(const double m[9]) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Inverse through the adjugate; false for a zero determinant.
bool Invert3(const double m[9], double out[9]) {
  // For rows (x, y, 1) the determinant is twice the signed area of the triangle, so three points
  // on one line give 0.
  const double d = Det3(m);
  if (d == 0) return false;
  const double r = 1.0 / d;
  out[0] = (m[4] * m[8] - m[5] * m[7]) * r;
  out[1] = (m[2] * m[7] - m[1] * m[8]) * r;
  out[2] = (m[1] * m[5] - m[2] * m[4]) * r;
  out[3] = (m[5] * m[6] - m[3] * m[8]) * r;
  out[4] = (m[0] * m[8] - m[2] * m[6]) * r;
  out[5] = (m[2] * m[3] - m[0] * m[5]) * r;
  out[6] = (m[3] * m[7] - m[4] * m[6]) * r;
  out[7] = (m[1] * m[6] - m[0] * m[7]) * r;
  out[8] = (m[0] * m[4] - m[1] * m[3]) * r;
  return true;
}

// The row (v0, v1, v2) times m.
void RowTimes(const double v[3], const double m[9], double out[3]) {
  for (int j = 0; j < 3; ++j) out[j] = v[0] * m[j] + v[1] * m[3 + j] + v[2] * m[6 + j];
}

// The result must not share storage with a factor, because entries are written while the factors
// are still being read.
void Multiply3(const double x[9], const double y[9], double out[9]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[3 * i + j] = x[3 * i] * y[j] + x[3 * i + 1] * y[3 + j] + x[3 * i + 2] * y[6 + j];
}

void RowsOf(const QonZVector2 p[4], double m[9]) {
  for (int i = 0; i < 3; ++i) {
    m[3 * i] = p[i].x;
    m[3 * i + 1] = p[i].y;
    m[3 * i + 2] = 1;
  }
}

// Rounds to the nearest 1/65536, halves upwards (1.5 gives 98304), and limits before the cast,
// which is undefined for a double outside the int32_t range.
int32_t SaturateFixed(double v) {
  const double r = std::floor(v * 65536.0 + 0.5);
  if (r < -2147483648.0) return INT32_MIN;
  if (r > 2147483647.0) return INT32_MAX;
  return int32_t(r);
}

}  // namespace

int32_t QuadToQuadMatrix(const QonZVector2 p[4], const QonZVector2 q[4], double out[9]) {
  double t[9], ti[9], s[9], si[9];
  RowsOf(q, t);
  if (!Invert3(t, ti)) return QON_PERSPECTIVE_ERR_SINGULAR;
  RowsOf(p, s);
  if (!Invert3(s, si)) return QON_PERSPECTIVE_ERR_SINGULAR;
  // The fourth points become weights of the first three. With both triples (0,0), (1,0), (0,1), p3
  // = (1,1) and q3 = (2,2), lp is (-1, 1, 1), l is (-3, 2, 2) and the row factors are (3, 2, 2);
  // p3 then lands on -3 q0 + 2 q1 + 2 q2 = (2,2) with W = 1.
  const double p3[3] = {p[3].x, p[3].y, 1}, q3[3] = {q[3].x, q[3].y, 1};
  double lp[3], l[3];
  RowTimes(p3, si, lp);
  // A zero weight means p3 lies on the line through two of the other points, and the division
  // below needs all three.
  for (double v : lp)
    if (v == 0) return QON_PERSPECTIVE_ERR_SINGULAR;
  RowTimes(q3, ti, l);
  double d[9];
  for (int i = 0; i < 3; ++i) {
    const double k = l[i] / lp[i];
    for (int j = 0; j < 3; ++j) d[3 * i + j] = k * t[3 * i + j];
  }
  // si turns p0..p2 into unit rows, which d turns into multiples of q0..q2; the perspective
  // division removes the multiple.
  Multiply3(si, d, out);
  return 0;
}

QonZPerspectiveTransform::QonZPerspectiveTransform() {
  std::memcpy(a_, kIdentity, sizeof a_);
  std::memcpy(b_, kIdentity, sizeof b_);
}

int32_t QonZPerspectiveTransform::SetFromQuads(const QonZVector2 quad1[4], const QonZVector2 quad2[4]) {
  // Cleared first so that a failed solve, which may already have overwritten a matrix, leaves the
  // mappings passing points through.
  enabled_ = false;
  int32_t st = QuadToQuadMatrix(quad1, quad2, a_);
  if (st != 0) return st;
  // The swapped solve also refuses a quad2 whose fourth point gives a zero weight, which the first
  // solve doesn't test.
  if ((st = QuadToQuadMatrix(quad2, quad1, b_)) != 0) return st;
  for (int i = 0; i < 9 && !enabled_; ++i) enabled_ = a_[i] != kIdentity[i];
  Prepare();
  return 0;
}

// s must not be 0. It is kept across SetFromQuads, so the two setters may be called in either
// order.
void QonZPerspectiveTransform::SetScale(double s) {
  s_ = s;
  inverseS_ = 1.0 / s;
  Prepare();
}

QonZVector2 QonZPerspectiveTransform::MapForward(const QonZVector2& p) const {
  // The scale is not applied either while disabled.
  if (!enabled_) return p;
  const double v[3] = {p.x * inverseS_, p.y * inverseS_, 1};
  double r[3];
  RowTimes(v, b_, r);
  return {r[0] / r[2], r[1] / r[2]};
}

QonZVector2 QonZPerspectiveTransform::MapInverse(const QonZVector2& p) const {
  if (!enabled_) return p;
  const double v[3] = {p.x, p.y, 1};
  double r[3];
  RowTimes(v, a_, r);
  return {r[0] * s_ / r[2], r[1] * s_ / r[2]};
}

int16_t QonZPerspectiveTransform::Prepare() {
  double m[9];
  // Rows 0 and 1 multiply x and y, so dividing them by s equals dividing the point first.
  for (int i = 0; i < 9; ++i) m[i] = b_[i] * (i < 6 ? inverseS_ : 1.0);
  const double inf = std::numeric_limits<double>::infinity();
  double top = 0, bottom = 0;
  for (int i = 0; i < 6; ++i) top = std::max(top, std::fabs(m[i]));
  for (int i = 6; i < 9; ++i) bottom = std::max(bottom, std::fabs(m[i]));
  const double wBound = 32768.0 * (std::fabs(m[2]) + std::fabs(m[5])) + std::fabs(m[8]);
  const double f1 = top > 0 ? 32000.0 / top : inf;
  const double f2 = bottom > 0 ? 2097152000.0 / bottom : inf;
  const double f3 = wBound > 0 ? 32000.0 / wBound : inf;
  // A common factor cancels in X / W, so the largest one within the three limits keeps the most
  // precision. For an identity matrix with s = 2 it is 32000: the x coefficient becomes
  // 1048576000, W 2097152000, and x = 65536 maps to 32768.
  double f = std::min({f1, f2, f3});
  if (!(f < inf)) f = 1.0;  // an all-zero matrix has nothing to scale
  for (double& v : m) v *= f;
  for (int i = 0; i < 6; ++i) fixed_[i] = SaturateFixed(m[i]);
  // Only the low 32 bits of r20 and r21 are kept, in the upper half.
  fixedRow2_[0] = int64_t(uint64_t(uint32_t(QonZRoundToInt64(m[6]))) << 32);
  fixedRow2_[1] = int64_t(uint64_t(uint32_t(QonZRoundToInt64(m[7]))) << 32);
  const int64_t r22 = QonZRoundToInt64(m[8]);
  fixedRow2_[2] = (r22 > (INT64_MAX >> 16) || r22 < (INT64_MIN >> 16)) ? (r22 < 0 ? INT64_MIN : INT64_MAX)
                                                                       : int64_t(uint64_t(r22) << 16);
  return 0;
}

void QonZPerspectiveTransform::MapForwardFixed(int32_t x, int32_t y, int32_t* outX, int32_t* outY) const {
  *outX = x;
  *outY = y;
  // The outputs already hold the input, so this return and the one for W = 0 leave the point
  // unchanged.
  if (!enabled_) return;
  // Each product fits 63 bits; their sums may not, so they take 128.
  const __int128 X = __int128(fixed_[0]) * x + __int128(fixed_[3]) * y + fixedRow2_[0];
  const __int128 Y = __int128(fixed_[1]) * x + __int128(fixed_[4]) * y + fixedRow2_[1];
  // W in 16.16 (of the scaled matrix, within 32000 for |x|, |y| <= 32768).
  const int64_t W = ((int64_t(fixed_[2]) * x + int64_t(fixed_[5]) * y) >> 16) + fixedRow2_[2];
  if (W == 0) return;
  // The numerators carry 32 fraction bits and W 16, which leaves 16.16; the division truncates
  // towards zero.
  const __int128 rx = X / W, ry = Y / W;
  *outX = int32_t(std::clamp<__int128>(rx, INT32_MIN, INT32_MAX));
  *outY = int32_t(std::clamp<__int128>(ry, INT32_MIN, INT32_MAX));
}
