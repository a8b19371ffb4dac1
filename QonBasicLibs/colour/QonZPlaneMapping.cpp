// Four-point projective mapping.
#include "QonBasicLibs/colour/QonZPlaneMapping.h"

#include <cmath>
#include <utility>

namespace {
constexpr int16_t kSingular = -10101;

// Solves the 8x8 system a x = b in place by elimination with partial
// pivoting; false when a pivot vanishes against the system's scale.
bool Solve8(double a[8][8], double b[8], double* x) {
  double scale = 0;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) scale = std::max(scale, std::fabs(a[r][c]));
  if (!(scale > 0) || !std::isfinite(scale)) return false;
  for (int c = 0; c < 8; ++c) {
    int p = c;
    for (int r = c + 1; r < 8; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    if (!(std::fabs(a[p][c]) > 1e-12 * scale)) return false;
    std::swap(a[p], a[c]);
    std::swap(b[p], b[c]);
    for (int r = c + 1; r < 8; ++r) {
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < 8; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  for (int r = 7; r >= 0; --r) {
    double s = b[r];
    for (int k = r + 1; k < 8; ++k) s -= a[r][k] * x[k];
    x[r] = s / a[r][r];
  }
  return true;
}
}  // namespace

int16_t QonZPlaneMapping::SetFourPoints(const QonZVector2* src, const QonZVector2* dst) {
  // u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1), v = (h3 x + h4 y + h5) / (same).
  double a[8][8] = {}, b[8], h[8];
  for (int i = 0; i < 4; ++i) {
    const double x = src[i].x, y = src[i].y, u = dst[i].x, v = dst[i].y;
    double* ru = a[2 * i];
    double* rv = a[2 * i + 1];
    ru[0] = x, ru[1] = y, ru[2] = 1, ru[6] = -x * u, ru[7] = -y * u;
    rv[3] = x, rv[4] = y, rv[5] = 1, rv[6] = -x * v, rv[7] = -y * v;
    b[2 * i] = u;
    b[2 * i + 1] = v;
  }
  if (!Solve8(a, b, h)) return kSingular;
  // Row-vector form: the columns of the homography become rows.
  const QonZMatrix3 f(h[0], h[3], h[6], h[1], h[4], h[7], h[2], h[5], 1.0);
  QonZMatrix3 inv;
  if (f.Invert(inv) != 0) return kSingular;
  forward = f;
  inverse = inv;
  mapped = 0;
  for (int e = 0; e < 9; ++e)
    if (std::fabs(f.m[e] - QonZMatrix3::Identity.m[e]) > 1e-10) mapped = 1;
  return 0;
}

QonZVector2& QonZPlaneMapping::MapPoint(QonZVector2& out, const QonZVector2& p) const {
  if (!mapped) {
    out = p;
    return out;
  }
  const double v[3] = {p.x, p.y, 1.0};
  double w[3];
  forward.MultiplyVector(w, v);
  out = {w[0] / w[2], w[1] / w[2]};
  return out;
}
