// MEF correction curves.
#include "QonE/bayer/QonEISInputBayerMEFCurves.h"

#include <algorithm>
#include <cmath>

namespace QonEMEFCurves {

namespace {

struct V {
  double x, y;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
V operator*(double k, V a) { return {k * a.x, k * a.y}; }

// The scaled fields: (byte, start bit) in block order.
struct FieldPlace {
  int32_t k, s;
};
// Together with the two 3-bit stops the fields follow each other without a gap: 3 + 4 x 9 + 4 x 6
// + 3 + 4 x 7 + 6 x 11 = 160 bits, or 20 bytes. Changing the width of one field moves the start of
// every later one.
const FieldPlace kF[4] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}};
const FieldPlace kI[4] = {{4, 8}, {5, 6}, {6, 4}, {7, 2}};
const FieldPlace kU[4] = {{8, 3}, {9, 2}, {10, 1}, {10, 8}};
const FieldPlace kC[6] = {{11, 7}, {13, 2}, {14, 5}, {15, 8}, {17, 3}, {18, 6}};

std::vector<QonZVector2> Scaled(const std::vector<QonZVector2>& points, double xScale, double yScale) {
  std::vector<QonZVector2> out(points.size());
  for (size_t j = 0; j < points.size(); ++j) out[j] = QonZVector2(points[j].x / xScale, points[j].y / yScale);
  return out;
}

std::vector<QonZVector2> Curve(const std::vector<QonZVector2>& control, bool clampStart, double yScale) {
  const std::vector<QonZVector2> s = Spline(control, clampStart, QonZVector2(1.0, 0.0));
  // The 256 points run from x = 0 to 30 in steps of 30 / 255. The control points reach on to kK,
  // past 30, so the last point still finds a sample beyond it to interpolate with.
  return Scaled(Resample(s, kN, kX / (kN - 1), QonZVector2(0.0, 0.0)), kX, yScale);
}

// The limit of the shading curve at one end: u unless the quadratic at g
// lies below it; past the quadratic's turn its vertex value.
double Limit(double u, double a, double b, double c, double g) {
  const double at = a * g * g + b * g + c;
  if (!(at < u)) return u;
  // A quadratic that is not falling at g gives its value there; a == 0 is caught here because the
  // vertex formula divides by a. With a = -1, b = 4, c = 0, g = 3 and u = 5 the value is 3 but the
  // slope is -2, so the vertex at t = 2 gives 4.
  if (2 * a * g + b >= 0 || a == 0) return at;
  const double t = -b / (2 * a);
  return a * t * t + b * t + c;
}

}  // namespace

int32_t Field(const uint8_t* bytes, int32_t size, int32_t k, int32_t s, int32_t n, bool isSigned) {
  // Checks each byte index, so an empty block is never touched and gives zeros.
  auto at = [&](int32_t i) -> uint32_t { return i >= 0 && i < size ? bytes[i] : 0; };
  // The field is cut from a window of three bytes, so s - 1 + n must not pass 24. The longest case
  // here, s = 8 with n = 11, needs 18 bits.
  const uint32_t w = at(k) << 16 | at(k + 1) << 8 | at(k + 2);
  const uint32_t v = w >> (25 - s - n);
  if (!isSigned) return int32_t(v & ((1u << n) - 1));
  // The top bit of the field is the sign and the rest the size: the nine bits 1 0000 0101 give -5,
  // not a two's complement value.
  const int32_t magnitude = int32_t(v & ((1u << (n - 1)) - 1));
  return (w >> (24 - s)) & 1 ? -magnitude : magnitude;
}

Calibration ReadCalibration(const uint8_t* b, int32_t size) {
  Calibration c;
  c.stop0 = Field(b, size, 0, 1, 3, false);
  c.stop1 = Field(b, size, 7, 8, 3, false);
  for (int j = 0; j < 4; ++j) {
    c.f[j] = Field(b, size, kF[j].k, kF[j].s, 9, true) * 0.02;
    c.i[j] = Field(b, size, kI[j].k, kI[j].s, 6, true) * 2.0;
    c.u[j] = Field(b, size, kU[j].k, kU[j].s, 7, false) * 0.01;
  }
  for (int j = 0; j < 6; ++j) c.c[j] = Field(b, size, kC[j].k, kC[j].s, 11, true) * 0.005;
  return c;
}

std::vector<QonZVector2> Spline(std::vector<QonZVector2> input, bool clampStart, QonZVector2 startTangent) {
  std::vector<V> p;
  // Equal neighbours would give a segment of length 0, and the lengths are divisors below.
  for (const QonZVector2& q : input)
    if (p.empty() || q.x != p.back().x || q.y != p.back().y) p.push_back({q.x, q.y});
  std::vector<QonZVector2> samples;
  if (p.empty()) return samples;
  samples.emplace_back(p[0].x, p[0].y);
  const size_t m = p.size();
  if (m < 2) return samples;
  std::vector<double> t(m, 0.0);
  // t[i] is the straight distance from point i - 1 to point i, and serves as the parameter length
  // of that segment.
  for (size_t i = 1; i < m; ++i) t[i] = std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
  // The tridiagonal system a T[i-1] + b T[i] + c T[i+1] = d, row by row.
  std::vector<double> a(m, 0.0), b(m, 0.0), c(m, 0.0);
  std::vector<V> d(m, V{0, 0});
  if (clampStart) {
    b[0] = 1.0;
    d[0] = {startTangent.x, startTangent.y};
  } else {
    b[0] = 1.0;
    // Row 0 makes the second derivative zero at the start: T[0] + T[1] / 2 = 1.5 x (p[1] - p[0]) /
    // t[1].
    c[0] = 0.5;
    d[0] = (3.0 / (2.0 * t[1])) * (p[1] - p[0]);
  }
  // The inner rows make the second derivative agree on both sides of each inner point. With two
  // points there are none.
  for (size_t i = 1; i + 1 < m; ++i) {
    a[i] = t[i + 1];
    b[i] = 2.0 * (t[i] + t[i + 1]);
    c[i] = t[i];
    d[i] = (3.0 / (t[i] * t[i + 1])) * (t[i] * t[i] * (p[i + 1] - p[i]) + t[i + 1] * t[i + 1] * (p[i] - p[i - 1]));
  }
  a[m - 1] = 2.0;
  b[m - 1] = 4.0;
  d[m - 1] = (6.0 / t[m - 1]) * (p[m - 1] - p[m - 2]);
  // Forward elimination and back substitution.
  for (size_t i = 1; i < m; ++i) {
    // No row exchange is needed: in every row the diagonal outweighs the other entries, so b[i -
    // 1] does not become 0.
    const double k = a[i] / b[i - 1];
    b[i] -= k * c[i - 1];
    d[i] = d[i] - k * d[i - 1];
  }
  std::vector<V> tan(m);
  tan[m - 1] = (1.0 / b[m - 1]) * d[m - 1];
  for (size_t i = m - 1; i-- > 0;) tan[i] = (1.0 / b[i]) * (d[i] - c[i] * tan[i + 1]);
  for (size_t i = 1; i < m; ++i) {
    const double ti = t[i];
    const V dp = p[i] - p[i - 1];
    // c2 and c3 are chosen so that the cubic arrives at p[i] with tangent tan[i] when u = ti.
    const V c2 = (3.0 / (ti * ti)) * dp - (1.0 / ti) * (2.0 * tan[i - 1] + tan[i]);
    const V c3 = (1.0 / (ti * ti)) * (tan[i - 1] + tan[i]) - (2.0 / (ti * ti * ti)) * dp;
    // j starts at 1 because the segment before has already stored the shared point. Three points
    // give 1 + 2 x 11 = 23 samples.
    for (int j = 1; j <= 11; ++j) {
      const double u = ti * j / 11.0;
      const V q = p[i - 1] + u * tan[i - 1] + (u * u) * c2 + (u * u * u) * c3;
      samples.emplace_back(q.x, q.y);
    }
  }
  return samples;
}

std::vector<QonZVector2> Resample(const std::vector<QonZVector2>& s, int32_t count, double step, QonZVector2 first) {
  std::vector<QonZVector2> out(size_t(std::max(count, 1)), QonZVector2(0.0, 0.0));
  out[0] = first;
  for (int32_t j = 1; j < count; ++j) {
    const double x = j * step;
    for (size_t k = 1; k < s.size(); ++k) {
      // The comparison is strict: a position equal to the last sample's x finds nothing and stays
      // (0, 0). Callers therefore pass samples that reach beyond the last position.
      if (!(s[k].x > x)) continue;
      const QonZVector2 a = s[k - 1], b = s[k];
      const double w = b.x != a.x ? (x - a.x) / (b.x - a.x) : 0.0;
      out[size_t(j)] = QonZVector2(x, a.y + (b.y - a.y) * w);
      break;
    }
  }
  return out;
}

Curves BuildCurves(const Calibration& cal, double g) {
  Curves out;
  // Four stops halve the radius: stop0 = 4 gives 17.4253. At stop0 = 0 the middle point falls on
  // the same x as the end point.
  const double x0 = kK / std::pow(2.0, cal.stop0 / 4.0);
  out.curve0 = Curve({{0, 0}, {x0, cal.f[0]}, {kK, cal.f[1]}}, true, 100.0);
  out.curve3 = Curve({{0, 0}, {x0, cal.f[2]}, {kK, cal.f[3]}}, true, 100.0);
  const double x1 = kK / std::pow(2.0, cal.stop1 / 4.0);
  auto lateral = [&](double e1, double e2) {
    // Two helper points shape the curve: two thirds of e1 at half of x1, and a third of the way
    // from e1 to e2 midway between x1 and kK.
    return Curve({{0, 0}, {x1 / 2, 2 * e1 / 3}, {x1, e1}, {x1 + (kK - x1) / 2, e1 + (e2 - e1) / 3}, {kK, e2}}, false,
                 1.0);
  };
  out.curve5 = lateral(-cal.i[0] * 0.001 / x1, -cal.i[1] * 0.001 / kK);
  out.curve6 = lateral((cal.i[2] - cal.i[0]) * 0.001 / x1, (cal.i[3] - cal.i[1]) * 0.001 / kK);

  // Shading: the lower of two limits, U from the calibration and V from
  // the aperture, joined where V first falls below U.
  const int32_t m = int32_t(std::trunc(kK)) + 1;
  const QonZVector2 one(1.0, 0.0);
  auto working = [&](const std::vector<QonZVector2>& control) {
    const std::vector<QonZVector2> s = Spline(control, true, one);
    return Resample(s, m, 1.0, s.empty() ? QonZVector2(0.0, 0.0) : s[0]);
  };
  const double u2 = cal.u[2], u3 = cal.u[3];
  const double qa = Limit(u2, cal.c[0], cal.c[1], cal.c[2], g), qb = Limit(u3, cal.c[3], cal.c[4], cal.c[5], g);
  const std::vector<QonZVector2> U = working({{0, 1.0}, {x0, u2}, {kK, u3}});
  const std::vector<QonZVector2> Vw = working({{0, 1.0}, {x0, qa}, {kK, qb}});
  // e is the first position where the aperture limit is the lower one; 0 means there is none.
  int32_t e = 0;
  for (int32_t k = 1; k <= m - 2; ++k) {
    if (Vw[size_t(k)].y < U[size_t(k)].y) {
      e = k;
      break;
    }
  }
  std::vector<QonZVector2> r(static_cast<size_t>(m));
  auto lower = [&](size_t k) { return Vw[k].y < U[k].y ? Vw[k] : U[k]; };
  if (e >= 2 && e <= m - 3) {
    const double end = std::min(cal.c[3] * g * g + cal.c[4] * g + cal.c[5], u3);
    // The joining spline leaves out the crossing itself. With e = 10 it passes through U at 9 and
    // Vw at 11, and the result takes U up to 9 and the spline from 10 on.
    const std::vector<QonZVector2> J = working({{0, 1.0}, U[size_t(e - 1)], Vw[size_t(e + 1)], {kK, end}});
    for (int32_t k = 0; k < m; ++k) r[size_t(k)] = k < e ? U[size_t(k)] : J[size_t(k)];
  } else if (e == m - 2) {
    for (int32_t k = 0; k < m; ++k) r[size_t(k)] = k <= e ? U[size_t(k)] : lower(size_t(k));
  } else {
    // Reached when e is 0 or 1. At e = 1 the point U[0] would repeat the first control point, so
    // the lower limit is taken point by point and the last point comes from Vw.
    for (int32_t k = 0; k < m; ++k) r[size_t(k)] = k + 1 < m ? lower(size_t(k)) : Vw[size_t(k)];
  }
  out.curve7 = Scaled(Resample(r, kN, kX / (kN - 1), QonZVector2(0.0, 1.0)), kX, 1.0);
  out.curve7[0] = QonZVector2(0.0, 1.0);
  return out;
}

}  // namespace QonEMEFCurves
