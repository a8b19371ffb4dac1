// Parametric natural cubic spline, checked against a textbook solver here.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "QonBasicLibs/colour/QonZSpline.h"

namespace {
// Textbook natural cubic spline of values v over knots t: second derivatives
// from the full tridiagonal system (dense Gaussian elimination), then the
// usual piecewise cubic.
struct RefSpline {
  // Knots, the values at them, and the second derivative at each knot, which the constructor
  // solves for. The knots must be strictly increasing because the code divides by their
  // differences.
  std::vector<double> t, v, m2;
  RefSpline(std::vector<double> knots, std::vector<double> values) : t(knots), v(values), m2(knots.size()) {
    const size_t n = t.size();
    std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
    // The first and last rows read m2 = 0, the natural end condition, because their right-hand
    // sides stay zero.
    a[0][0] = a[n - 1][n - 1] = 1;
    for (size_t i = 1; i + 1 < n; ++i) {
      const double h0 = t[i] - t[i - 1], h1 = t[i + 1] - t[i];
      a[i][i - 1] = h0;
      a[i][i] = 2 * (h0 + h1);
      a[i][i + 1] = h1;
      // Column n holds the right-hand side: six times the change of slope at the knot.
      a[i][n] = 6 * ((v[i + 1] - v[i]) / h1 - (v[i] - v[i - 1]) / h0);
    }
    // No row exchange is needed: in the inner rows the diagonal 2 * (h0 + h1) outweighs the other
    // two entries, whose sum is h0 + h1.
    for (size_t c = 0; c < n; ++c)
      for (size_t r = c + 1; r < n; ++r) {
        const double f = a[r][c] / a[c][c];
        for (size_t k = c; k <= n; ++k) a[r][k] -= f * a[c][k];
      }
    // The unsigned index is tested before it is decremented, so row 0 is handled and the loop ends
    // without wrapping around. Working upwards, the m2 values to the right are already known.
    for (size_t r = n; r-- > 0;) {
      double s = a[r][n];
      for (size_t k = r + 1; k < n; ++k) s -= a[r][k] * m2[k];
      m2[r] = s / a[r][r];
    }
  }
  // Parameters outside the knots use the first or last cubic. The derivative check relies on this
  // when it steps to u - e below 0 and u + e above 1.
  double operator()(double u) const {
    size_t k = 0;
    while (k + 2 < t.size() && u > t[k + 1]) ++k;
    // A and B are the weights of the left and right knot and sum to 1; at a knot the cubic terms
    // vanish and the stored value comes back.
    const double h = t[k + 1] - t[k], A = (t[k + 1] - u) / h, B = (u - t[k]) / h;
    return A * v[k] + B * v[k + 1] + ((A * A * A - A) * m2[k] + (B * B * B - B) * m2[k + 1]) * h * h / 6;
  }
};

// Knots follow the summed chord lengths, scaled to run from 0 to 1. The points must not all
// coincide, as the total would be zero.
std::vector<double> ChordKnots(const std::vector<double>& x, const std::vector<double>& y) {
  std::vector<double> t(x.size(), 0.0);
  for (size_t i = 1; i < x.size(); ++i) t[i] = t[i - 1] + std::hypot(x[i] - x[i - 1], y[i] - y[i - 1]);
  // t.back() is read anew for each element, which works because the last element, the total
  // itself, is divided last.
  for (double& k : t) k /= t.back();
  return t;
}
}  // namespace

TEST(Spline, MatchesTextbookNaturalSplineAndDerivatives) {
  const std::vector<double> x = {0, 0.2, 0.45, 0.7, 1.0}, y = {0, 0.35, 0.5, 0.8, 1.0};
  QonZSpline s;
  ASSERT_GT(s.SetPoints(5, x.data(), y.data(), 0.01, 0), 0);
  const auto t = ChordKnots(x, y);
  const RefSpline rx(t, x), ry(t, y);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(s.GetParameter(i), t[i], 1e-15);
  // The step is 1/32, exact in binary, so the end u = 1 is included.
  for (double u = 0; u <= 1.0; u += 0.03125) {
    double px, py, dx, dy;
    ASSERT_TRUE(s.GetPointAt(u, &px, &py, &dx, &dy));
    EXPECT_NEAR(px, rx(u), 1e-12) << u;
    EXPECT_NEAR(py, ry(u), 1e-12) << u;
    // Central differences of the reference stand in for its derivative, which is why the tolerance
    // is much wider than for the positions.
    const double e = 1e-6;
    EXPECT_NEAR(dx, (rx(u + e) - rx(u - e)) / (2 * e), 1e-5) << u;
    EXPECT_NEAR(dy, (ry(u + e) - ry(u - e)) / (2 * e), 1e-5) << u;
    // The abscissa search finds the same curve point.
    double yy = -1;
    ASSERT_TRUE(s.EvaluateAtX(px, &yy, nullptr, nullptr, nullptr, nullptr)) << u;
    EXPECT_NEAR(yy, py, 1e-8) << u;
  }
  // Five points have the indices 0 to 4; an index outside them gives -1.
  EXPECT_EQ(s.GetParameter(5), -1.0);
  EXPECT_EQ(s.GetParameter(-1), -1.0);
}

TEST(Spline, StraightLineKnotsAndEnds) {
  const double x[3] = {0, 1, 2}, y[3] = {0, 2, 4};
  QonZSpline s;
  ASSERT_GT(s.SetPoints(3, x, y, 0.01, 0), 0);
  EXPECT_EQ(s.GetParameter(1), 0.5);
  for (double X : {0.0, 0.3, 1.0, 1.7, 2.0}) {
    double v;
    ASSERT_TRUE(s.EvaluateAtX(X, &v, nullptr, nullptr, nullptr, nullptr));
    EXPECT_NEAR(v, 2 * X, 1e-9);
  }
  QonZVector2 a, b;
  double v = 99;
  // An x outside the curve fails and leaves v alone, but the two points next to the missed end are
  // still delivered: t = 0 and 0.01 here, t = 0.99 and 1 beyond the far end. Since x = 2t, these
  // lie at 0.02 and 1.98.
  EXPECT_FALSE(s.EvaluateAtX(-0.001, &v, nullptr, nullptr, &a, &b));
  EXPECT_EQ(v, 99);
  EXPECT_EQ(a.x, 0);
  EXPECT_NEAR(b.x, 0.02, 1e-12);  // the curve point at t = 0.01
  EXPECT_FALSE(s.EvaluateAtX(2.001, &v, nullptr, nullptr, &a, &b));
  EXPECT_NEAR(a.x, 1.98, 1e-12);
  EXPECT_EQ(b.y, 4);
}

TEST(Spline, RefusedSetUps) {
  struct Case {
    std::vector<double> x, y;
    double step;
    int32_t count;
  };
  const Case cases[] = {
      {{0, 1}, {0, 1}, 0.01, 0},              // two points
      {{1, 1, 1}, {2, 2, 2}, 0.01, 0},        // all coincide
      {{0, 0, 1}, {0, 0, 1}, 0.01, 0},        // only one segment moves
      {{0, 1, 1, 2}, {0, 1, 1, 2}, 0.01, 0},  // a zero-length segment inside
      {{0, 1, 2}, {0, 1, 2}, 0, 2},           // no step length and too few steps
      {{0, 1, 2}, {0, 1, 2}, -1, 5},
      {{0, 1, 2}, {0, 1, 2}, 0.1, -1},
      {{0, 1e300, 2e300}, {0, 1, 2}, 0.01, 0},  // a curve read from a damaged file
      {{0, NAN, 2}, {0, 1, 2}, 0.01, 0},
      {{0, 1, 2}, {0, 1, 2}, 1e-300, 0},        // more steps than 32 bits count
  };
  for (const auto& c : cases) {
    QonZSpline s;
    EXPECT_EQ(s.SetPoints(int32_t(c.x.size()), c.x.data(), c.y.data(), c.step, c.count), 0);
    QonZVector2 p;
    // After a refused set-up, both walking and searching must fail rather than work on half-built
    // data.
    EXPECT_FALSE(s.GetNextPoint(p, nullptr, nullptr));
    double v;
    EXPECT_FALSE(s.EvaluateAtX(0.5, &v, nullptr, nullptr, nullptr, nullptr));
  }
  // A failed set-up after a good one leaves no usable spline.
  QonZSpline s;
  const double x[3] = {0, 1, 2}, bad[3] = {5, 5, 5};
  ASSERT_GT(s.SetPoints(3, x, x, 0.01, 0), 0);
  // The earlier good spline must not remain usable after the refusal, unlike a curve's SetPoints,
  // which keeps its old points.
  EXPECT_EQ(s.SetPoints(3, bad, bad, 0.01, 0), 0);
  double v;
  EXPECT_FALSE(s.EvaluateAtX(0.5, &v, nullptr, nullptr, nullptr, nullptr));
  const double huge[3] = {0, 1e300, 2e300};
  ASSERT_GT(s.SetPoints(3, x, x, 0.01, 0), 0);
  EXPECT_EQ(s.SetPoints(3, huge, x, 0.01, 0), 0);
  EXPECT_FALSE(s.EvaluateAtX(0.5, &v, nullptr, nullptr, nullptr, nullptr));
}

TEST(Spline, WalkingPositions) {
  const double x[3] = {0, 1, 2}, y[3] = {0, 0, 0};
  struct Case {
    double step;
    int32_t count;
    std::vector<double> ts;
  };
  // A count of 3 without a step length gives three even positions. A step of 5 is longer than the
  // curve, so the two ends remain. A step of 0.5 on a curve of length 2 advances t by 0.25.
  const Case cases[] = {{0, 3, {0, 0.5, 1}}, {5, 0, {0, 1}}, {0.5, 0, {0, 0.25, 0.5, 0.75, 1}}};
  for (const auto& c : cases) {
    QonZSpline s;
    ASSERT_EQ(s.SetPoints(3, x, y, c.step, c.count), int32_t(c.ts.size()));
    std::vector<double> got;
    double px, py;
    while (s.GetNextPoint(&px, &py, nullptr, nullptr)) got.push_back(px / 2);
    ASSERT_EQ(got.size(), c.ts.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.ts[i], 1e-12);
    QonZVector2 p;
    // The walk has run out at this point. GetFirstPoint starts it again and delivers position 0,
    // so the following GetNextPoint gives the second position.
    ASSERT_TRUE(s.GetFirstPoint(p, nullptr, nullptr));
    EXPECT_EQ(p.x, 0);
    ASSERT_TRUE(s.GetNextPoint(p, nullptr, nullptr));
    EXPECT_NEAR(p.x / 2, c.ts[1], 1e-12);
  }
  // A spline that was never set up yields the origin for a parameter between 0 and 1, while 1.5 is
  // refused.
  QonZSpline empty;
  double px = 1, py = 1;
  EXPECT_TRUE(empty.GetPointAt(0.5, &px, &py, nullptr, nullptr));
  EXPECT_EQ(px, 0);
  EXPECT_FALSE(empty.GetPointAt(1.5, &px, &py, nullptr, nullptr));
}

TEST(Spline, PolygonFormTakesListOrder) {
  QonZPolygon2 poly;
  const double x[4] = {0, 1, 3, 4}, y[4] = {1, 0, 2, 1};
  for (int i = 0; i < 4; ++i) poly.AddPoint({x[i], y[i]});
  QonZSpline a, b;
  // Equal return values mean equal numbers of positions, so the loop below, driven by a, also
  // covers b completely. Equality is exact because both forms should do the same arithmetic on the
  // same points.
  ASSERT_EQ(a.SetPoints(poly, 0, 9), b.SetPoints(4, x, y, 0, 9));
  double ax, ay, bx, by;
  while (a.GetNextPoint(&ax, &ay, nullptr, nullptr)) {
    ASSERT_TRUE(b.GetNextPoint(&bx, &by, nullptr, nullptr));
    EXPECT_EQ(ax, bx);
    EXPECT_EQ(ay, by);
  }
  QonZPolygon2 two;
  two.AddPoint({0, 0});
  two.AddPoint({1, 1});
  // The polygon form has the same minimum of three points as the array form.
  EXPECT_EQ(a.SetPoints(two, 0.1, 0), 0);
}
