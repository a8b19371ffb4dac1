// Three-curve sets: channel factors, point scaling, filling and composing.
#include <gtest/gtest.h>

#include <vector>

#include "QonBasicLibs/colour/QonZSplineCurveSet3.h"

namespace {
// EXPECT is used because gtest's ASSERT macros return without a value and do not compile in a
// function that returns one.
QonZSplineCurve Curve(const std::vector<QonZVector2>& p) {
  QonZSplineCurve c;
  EXPECT_EQ(c.SetPoints(p.data(), int32_t(p.size()), true), 0);
  return c;
}
}  // namespace

TEST(SplineCurveSet3, EmptySetPassesColoursWhateverItsNumbers) {
  struct Case {
    double scale, range, g0, g1, g2;
  };
  // Without curves the scale and gains must cancel out, even when the gains differ between
  // channels. The tolerance grows with the value because the scaling rounds.
  for (const Case& k : {Case{100, 65535, 1, 1, 1}, Case{100, 65535, 1, 1, 2}, Case{37, 255, 0.5, 3, 1.7}}) {
    QonZSplineCurveSet3 s;
    SetCurveRangeAndGains(s, k.range, k.scale, k.g0, k.g1, k.g2);
    EXPECT_FALSE(s.HasCurves());
    const double c[3] = {0, 1234.5, 65535};
    double out[3];
    EvaluateCurveSet(s, out, c);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c[i], 1e-9 * (1 + c[i])) << k.g2;
  }
}

TEST(SplineCurveSet3, DefaultsAndRangeSetter) {
  QonZSplineCurveSet3 s;
  EXPECT_EQ(s.scale, 100.0);
  EXPECT_EQ(s.range, 65535.0);
  EXPECT_EQ(s.gains[0] + s.gains[1] + s.gains[2], 3.0);
  EXPECT_EQ(SetCurveRangeAndGains(s, 255, 50, 2, 3, 4), 0);
  EXPECT_EQ(s.range, 255);
  EXPECT_EQ(s.scale, 50);
  EXPECT_EQ(s.gains[2], 4);

  // Curves and numbers set, then the set made new again.
  const QonZVector2 pts[2] = {{0, 0}, {1, 0.5}};
  ASSERT_EQ(SetCurveSetCurves(s, pts, 2, pts, 2, pts, 2), 0);
  ASSERT_TRUE(s.HasCurves());
  InitCurveSet(s);
  EXPECT_FALSE(s.HasCurves());
  EXPECT_TRUE(IsCurveSetEqual(s, QonZSplineCurveSet3()));
}

TEST(SplineCurveSet3, ScalePutsTheReferencePointOnTheDiagonal) {
  const QonZVector2 p[3] = {{1000, 500}, {2000, 1200}, {4000, 2000}};
  QonZVector2 out[3];
  // The point with the largest x, (4000, 2000), is the reference. x is divided by the range, and y
  // is multiplied by r / 2000, which brings the reference to (r, r).
  ScaleCurvePoints(out, p, 65535, 3, 1.0);
  const double r = 4000 / 65535.0;
  EXPECT_DOUBLE_EQ(out[2].x, r);
  EXPECT_DOUBLE_EQ(out[2].y, r);
  EXPECT_DOUBLE_EQ(out[0].x, 1000 / 65535.0);
  EXPECT_DOUBLE_EQ(out[0].y, 500 / 2000.0 * r);
  EXPECT_DOUBLE_EQ(out[1].y, 1200 / 2000.0 * r);
  // The first of equal largest x is the reference; a factor scales both axes.
  const QonZVector2 q[3] = {{10, 4}, {10, 8}, {5, 1}};
  // With (10, 4) as reference the y values become 4 / 4 * 2 = 2 and 8 / 4 * 2 = 4. Taking (10, 8)
  // instead would give 1 and 2.
  ScaleCurvePoints(out, q, 10, 3, 2.0);
  EXPECT_DOUBLE_EQ(out[0].y, 2.0);
  EXPECT_DOUBLE_EQ(out[1].y, 4.0);
  EXPECT_DOUBLE_EQ(out[2].x, 1.0);
}

// Points given in channel units come back at their x through EvaluateCurveSet
// (rescaled so the reference lies on the diagonal), whatever scale and gains.
TEST(SplineCurveSet3, PointsRoundTripThroughEvaluation) {
  QonZSplineCurveSet3 s;
  SetCurveRangeAndGains(s, 4095, 50, 1.5, 0.8, 2.0);
  const std::vector<QonZVector2> p[3] = {{{100, 80}, {3000, 2500}, {400, 500}},
                                         {{0, 0}, {1000, 2000}},
                                         {{200, 100}, {4000, 3000}, {2000, 1000}, {50, 10}}};
  ASSERT_EQ(SetCurveSetPoints(s, p[0].data(), 3, p[1].data(), 2, p[2].data(), 4), 0);
  EXPECT_TRUE(s.HasCurves());
  for (int k = 0; k < 3; ++k) {
    // The search repeats the reference rule of ScaleCurvePoints on unsorted lists; the strict
    // comparison keeps the first of equal x.
    const QonZVector2* ref = &p[k][0];
    for (const QonZVector2& q : p[k])
      if (q.x > ref->x) ref = &q;
    for (const QonZVector2& q : p[k]) {
      double c[3] = {0, 0, 0}, out[3];
      c[k] = q.x;
      EvaluateCurveSet(s, out, c);
      // For the first list the reference is (3000, 2500), so the point (100, 80) is expected to
      // give 80 * 3000 / 2500 = 96.
      EXPECT_NEAR(out[k], q.y * ref->x / ref->y, 1e-9) << k << " " << q.x;
    }
  }
}

TEST(SplineCurveSet3, EmptyListFailsWithoutChange) {
  QonZSplineCurveSet3 s;
  s.curves[1] = Curve({{0, 0}, {0.5, 0.7}, {1, 1}});
  const QonZVector2 p[2] = {{0, 0}, {100, 50}};
  // The first list is good, yet curves[0] must stay empty: the lists have to be checked together
  // before one curve is replaced.
  EXPECT_EQ(SetCurveSetPoints(s, p, 2, p, 0, p, 2), -1);
  EXPECT_EQ(SetCurveSetPoints(s, p, 2, p, 2, nullptr, 2), -1);
  EXPECT_EQ(s.curves[0].GetCount(), 0);
  EXPECT_EQ(s.curves[1].GetCount(), 3);
  // A one-point list is refused by the curve itself.
  EXPECT_EQ(SetCurveSetPoints(s, p, 1, p, 2, p, 2), -1);
}

TEST(SplineCurveSet3, ComposeAppliesOtherFirstAndKeepsThisSetsNumbers) {
  QonZSplineCurveSet3 a, b;
  SetCurveRangeAndGains(a, 1.0, 100, 1, 1, 1);
  SetCurveRangeAndGains(b, 9.0, 7, 2, 2, 2);
  a.curves[0] = Curve({{0, 0}, {0.5, 0.8}, {1, 1}});
  b.curves[0] = Curve({{0, 0}, {1, 0.5}});
  // This curve is 1 - x and has no partner in a, so the composed third curve must be this one
  // alone.
  b.curves[2] = Curve({{0, 1}, {1, 0}});
  // Writing to a while reading it means that a's curves must be used before they are overwritten,
  // and a's range, scale and gains must survive b's.
  ComposeCurveSets(a, a, b);  // out may alias this set
  EXPECT_EQ(a.range, 1.0);
  EXPECT_EQ(a.scale, 100);
  // b's first curve halves x, so x = 0.6 reaches a's curve at 0.3 and gives 0.3 * 1.6 = 0.48.
  for (double x : {0.0, 0.2, 0.6, 1.0}) {
    EXPECT_NEAR(a.curves[0].EvaluateLinear(x, false),
                Curve({{0, 0}, {0.5, 0.8}, {1, 1}}).EvaluateLinear(0.5 * x, false), 1e-12);
    EXPECT_NEAR(a.curves[2].EvaluateLinear(x, false), 1 - x, 1e-12);
  }
  EXPECT_EQ(a.curves[1].GetCount(), 0);
  QonZSplineCurveSet3 c = a;
  EXPECT_TRUE(IsCurveSetEqual(a, c));
  // The comparison covers the numbers too, and a gain that is off by 1e-7 already makes the sets
  // unequal.
  c.gains[1] = 1.0000001;
  EXPECT_FALSE(IsCurveSetEqual(a, c));
}
