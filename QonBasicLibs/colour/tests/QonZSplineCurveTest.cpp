// Function curves: setting rules, evaluation, derived and generated curves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/colour/QonZSplineCurveSet3.h"
#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"

namespace {
// Sorting is the default; passing false keeps the given order. A refused list is reported as a
// test failure, but an empty curve still comes back.
QonZSplineCurve Make(const std::vector<QonZVector2>& pts, bool sort = true) {
  QonZSplineCurve c;
  EXPECT_EQ(c.SetPoints(pts.data(), int32_t(pts.size()), sort), 0);
  return c;
}
// The points are copied out, so the result does not depend on the curve's own storage.
std::vector<QonZVector2> PointsOf(const QonZSplineCurve& c) {
  return std::vector<QonZVector2>(c.GetPoints(), c.GetPoints() + c.GetCount());
}
// Straightforward piecewise-linear interpolation with end extrapolation.
double RefLinear(const std::vector<QonZVector2>& p, double X) {
  // k stops at the next-to-last point, so X beyond the end extends the last segment and X before
  // the start extends the first. At a knot the segment to its right is used. The list needs at
  // least two points.
  size_t k = 0;
  while (k + 2 < p.size() && X >= p[k + 1].x) ++k;
  const double dx = p[k + 1].x - p[k].x;
  // A segment of zero width has no slope, so its left y is returned instead of dividing by zero.
  return dx == 0 ? p[k].y : p[k].y + (X - p[k].x) / dx * (p[k + 1].y - p[k].y);
}
// The linear part ends at 0.0034. A curve of 1001 samples therefore has 0.003 on the straight part
// and 0.004 on the power part, which GeneratedCurves checks on both sides.
double Srgb(double u) { return u <= 0.0034 ? 12.92 * u : 1.055 * std::pow(u, 1 / 2.4) - 0.055; }
}  // namespace

TEST(SplineCurve, SettingRules) {
  QonZSplineCurve c = Make({{0, 0}, {1, 1}});
  const QonZVector2 one{5, 5};
  // A single point does not define a segment. The refusal must leave the two earlier points in
  // place, and the AddPoints step further down relies on them.
  EXPECT_EQ(c.SetPoints(&one, 1, true), -1);
  EXPECT_EQ(c.GetCount(), 2);
  EXPECT_EQ(c.SetPoints(&one, -3, true), -1);

  // Equal x at the start keep their given order, and evaluation at that x takes the later one,
  // 0.2, because the search moves past the zero-width segment.
  QonZSplineCurve lead = Make({{0, 0.5}, {0, 0.2}, {1, 1}});
  EXPECT_EQ(lead.GetPoints()[0].y, 0.5);
  EXPECT_EQ(lead.GetPoints()[1].y, 0.2);
  EXPECT_EQ(lead.EvaluateLinear(0.0, false), 0.2);
  // At the end of the list the later y, 0.9, must stand at index 1, so that the segment from (0,
  // 0) runs up to 0.9 and not to 0.8.
  QonZSplineCurve trail = Make({{0, 0}, {1, 0.8}, {1, 0.9}});
  EXPECT_EQ(trail.GetPoints()[1].y, 0.9);
  EXPECT_EQ(trail.EvaluateLinear(1.0, false), 0.9);

  // Unsorted input, short (exchange sort) and long.
  for (int n : {5, 40}) {
    std::vector<QonZVector2> pts;
    for (int i = n - 1; i >= 0; --i) pts.push_back({double(i), double(i * i)});
    QonZSplineCurve s = Make(pts);
    for (int i = 0; i < n; ++i) EXPECT_EQ(s.GetPoints()[i].x, i);
    // The points were given in falling x, so with sorting off the largest x must still come first.
    QonZSplineCurve keep = Make(pts, false);
    EXPECT_EQ(keep.GetPoints()[0].x, n - 1);
  }
  const QonZVector2 more[2] = {{0.5, 3}, {-1, -1}};
  // The new points are merged in x order with (0, 0) and (1, 1), giving x = -1, 0, 0.5, 1.
  EXPECT_EQ(c.AddPoints(more, 2), 0);
  EXPECT_EQ(PointsOf(c).front().x, -1);
  EXPECT_EQ(c.GetPoints()[2].x, 0.5);
  EXPECT_EQ(c.AddPoints(nullptr, 2), -1);

  // A null list is accepted when the count is 0 and clears the curve, whereas a null list with a
  // count of 2 is refused. An empty curve then returns its input.
  EXPECT_EQ(c.SetPoints(nullptr, 0, false), 0);
  EXPECT_EQ(c.GetCount(), 0);
  EXPECT_EQ(c.EvaluateLinear(0.7, true), 0.7);
  EXPECT_EQ(c.EvaluateSmooth(0.7, true), 0.7);
}

TEST(SplineCurve, LinearEvaluationMatchesReferenceInAnyOrder) {
  std::vector<QonZVector2> pts;
  // The uneven steps of 0.11, 0.11 and 0.08 keep x increasing but rule out a segment search that
  // assumes equal spacing.
  for (int i = 0; i < 37; ++i) pts.push_back({i * 0.1 + (i % 3) * 0.01, std::sin(i * 0.3)});
  QonZSplineCurve c = Make(pts);
  uint32_t seed = 1;
  for (int i = 0; i < 3000; ++i) {
    // A linear congruential generator with a fixed seed gives the same jumps on each run; the
    // unsigned arithmetic wraps by definition. One curve object answers both phases, so a result
    // must not depend on the X asked before.
    seed = seed * 214013 + 2531011;
    // Increasing runs, then random jumps, including X outside the points.
    const double X = i < 1000 ? -0.5 + i * 0.0045 : ((seed >> 16) & 32767) / 32767.0 * 4.6 - 0.5;
    ASSERT_NEAR(c.EvaluateLinear(X, false), RefLinear(pts, X), 1e-12) << X;
  }
  QonZSplineCurve high = Make({{0, 0}, {0.5, 0.7}, {1, 1.5}});
  // With limiting on, linear evaluation beyond the last point returns that point's y, even 1.5.
  // Between the points the result is capped: 0.9 would give 0.7 + 0.4 * 1.6 = 1.34 and becomes 1.
  // Smooth evaluation caps at 1 in both places.
  EXPECT_EQ(high.EvaluateLinear(2.0, true), 1.5);
  EXPECT_EQ(high.EvaluateLinear(0.9, true), 1.0);
  EXPECT_EQ(high.EvaluateSmooth(2.0, true), 1.0);
  // Without limiting, the last segment's slope of 1.6 carries on: 1.5 + 1.6 = 3.1.
  EXPECT_NEAR(high.EvaluateLinear(2.0, false), 3.1, 1e-12);
}

TEST(SplineCurve, SmoothEvaluation) {
  // Points on a line: the natural spline is that line, also beyond the ends.
  QonZSplineCurve line = Make({{0, 1}, {0.25, 1.5}, {0.5, 2}, {1, 3}});
  for (double X : {-0.5, 0.0, 0.1, 0.3, 0.77, 1.0, 1.4}) EXPECT_NEAR(line.EvaluateSmooth(X, false), 2 * X + 1, 1e-8);
  // Coinciding consecutive points are skipped for the fit.
  QonZSplineCurve dup = Make({{0, 0}, {0.5, 0.5}, {0.5, 0.5}, {1, 1}});
  EXPECT_NEAR(dup.EvaluateSmooth(0.3, false), 0.3, 1e-8);
  // A curve that bends passes through its points.
  QonZSplineCurve bend = Make({{0, 0}, {0.3, 0.5}, {0.6, 0.7}, {1, 1}});
  EXPECT_NEAR(bend.EvaluateSmooth(0.3, false), 0.5, 1e-12);
  // The straight chord would give 0.25 here; the test merely asks that the curve lies above the
  // diagonal.
  EXPECT_GT(bend.EvaluateSmooth(0.15, false), 0.15);
  EXPECT_EQ(bend.BuildSpline(), 0);
}

TEST(SplineCurve, DerivedCurves) {
  QonZSplineCurve id = Make({{0, 0}, {1, 1}}), s;
  // Negative factors turn (1, 1) into (-1, -1), which reverses the x order, so the result has to
  // be sorted again.
  EXPECT_EQ(s.SetScaled(id, -1, -1), 0);
  ASSERT_EQ(s.GetCount(), 2);
  EXPECT_EQ(s.GetPoints()[0].x, -1);
  EXPECT_EQ(s.GetPoints()[0].y, -1);
  EXPECT_EQ(s.GetPoints()[1].x, 0);

  QonZSplineCurve tone = Make({{0, 0}, {0.3, 0.45}, {0.7, 0.8}, {1, 1}}), odds;
  ASSERT_EQ(odds.SetOddsScaled(tone, 1), 0);
  EXPECT_TRUE(odds.IsEqual(tone));
  // The odds y / (1 - y) are divided by the factor. For y = 0.45 and factor 2 this gives 0.45 /
  // (0.45 + 1.1), about 0.29, while 0 and 1 stay where they are.
  ASSERT_EQ(odds.SetOddsScaled(tone, 2), 0);
  for (int i = 0; i < 4; ++i) {
    const double y = tone.GetPoints()[i].y;
    EXPECT_NEAR(odds.GetPoints()[i].y, y / (y + (1 - y) * 2), 1e-15);
  }
  // g = 0 at y = 0 has no value: refused, the curve kept.
  EXPECT_EQ(odds.SetOddsScaled(tone, 0), -1);
  EXPECT_NEAR(odds.GetPoints()[1].y, 0.45 / (0.45 + 0.55 * 2), 1e-15);

  QonZSplineCurve inv;
  // Inverting swaps x and y. The curve falls, so its last point (2, 0) becomes the first one, (0,
  // 2), after sorting.
  ASSERT_EQ(inv.SetInverse(Make({{0, 1}, {1, 0.5}, {2, 0}})), 0);
  EXPECT_EQ(inv.GetPoints()[0].x, 0);
  EXPECT_EQ(inv.GetPoints()[0].y, 2);
  EXPECT_EQ(inv.SetInverse(QonZSplineCurve()), 0);
  EXPECT_EQ(inv.GetCount(), 0);

  // Equality tolerates rounding: 1e-12 passes and 0.1 does not.
  QonZSplineCurve a = Make({{0, 0}, {1, 1}}), b = Make({{0, 0}, {1, 1 + 1e-12}}), c = Make({{0, 0}, {1, 1.1}});
  EXPECT_TRUE(a.IsEqual(b));
  EXPECT_FALSE(a.IsEqual(c));
  EXPECT_TRUE(QonZSplineCurve().IsEqual(QonZSplineCurve()));
  QonZSplineCurve copy(c), assigned;
  assigned = c;
  EXPECT_TRUE(copy.IsEqual(c));
  EXPECT_TRUE(assigned.IsEqual(c));
}

TEST(SplineCurve, EvaluationInversionAndCompositionAgree) {
  QonZSplineCurve f, g = Make({{0, 0}, {0.2, 0.1}, {0.5, 0.4}, {0.8, 0.85}, {1, 1}}), finv;
  ASSERT_EQ(f.SetSRGBCurve(256, 1.0), 0);
  ASSERT_EQ(finv.SetInverse(f), 0);
  // Compose evaluates its argument first and then this curve, so fg(x) is f(g(x)).
  const QonZSplineCurve fg = f.Compose(g);
  // The step is 1/16, which is exact in binary, so the loop reaches 1.0 itself and tests the end
  // of the curves.
  for (double x = 0; x <= 1.0; x += 0.0625) {
    EXPECT_NEAR(f.EvaluateLinear(x, false), Srgb(x), 2e-4) << x;
    // The inverse of a piecewise-linear curve is the same points with the axes swapped, so this
    // round trip is exact up to rounding. The comparisons with the formula need wider tolerances
    // because the curve runs straight between samples.
    EXPECT_NEAR(finv.EvaluateLinear(f.EvaluateLinear(x, false), false), x, 1e-12) << x;
    EXPECT_NEAR(fg.EvaluateLinear(x, false), Srgb(g.EvaluateLinear(x, false)), 3e-3) << x;
  }
  // A short curve leaves the other as it is.
  EXPECT_TRUE(f.Compose(QonZSplineCurve()).IsEqual(f));
  EXPECT_TRUE(QonZSplineCurve().Compose(g).IsEqual(g));
  EXPECT_EQ(QonZSplineCurve().Compose(QonZSplineCurve()).GetCount(), 0);
}

TEST(SplineCurve, GeneratedCurves) {
  QonZSplineCurve c;
  // Fifteen samples are too few for these two generators, and two-segment power curves refuse
  // three.
  EXPECT_EQ(c.SetSRGBCurve(15, 1), -1);
  EXPECT_EQ(c.SetBT709Curve(15, 1), -1);
  EXPECT_EQ(c.SetTwoSegmentPower(3, 2, 0.5, 1), -1);
  ASSERT_EQ(c.SetBT709Curve(101, 2.0), 0);
  // The second argument of 2 stretches x as well as y: sample 1 of 101 lies at 2 * 0.01.
  EXPECT_EQ(c.GetPoints()[1].x, 0.02);
  EXPECT_NEAR(c.GetPoints()[1].y, 2 * 4.5 * 0.01, 1e-15);
  EXPECT_NEAR(c.GetPoints()[50].y, 2 * (1.099 * std::pow(0.5, 0.45) - 0.099), 1e-15);
  ASSERT_EQ(c.SetSRGBCurve(1001, 1.0), 0);
  EXPECT_NEAR(c.GetPoints()[3].y, 12.92 * 0.003, 1e-15);
  EXPECT_NEAR(c.GetPoints()[4].y, 1.055 * std::pow(0.004, 1 / 2.4) - 0.055, 1e-15);
  ASSERT_EQ(c.SetTwoSegmentPower(5, 2.0, 0.5, 1.0), 0);
  // The halves mirror each other about (0.5, 0.5): x = 0.25 gives 0.5 * 0.5^2 = 0.125, and x =
  // 0.75 gives 1 - 0.125.
  const double want[5] = {0, 0.125, 0.5, 0.875, 1};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(c.GetPoints()[i].y, want[i], 1e-15) << i;
}

TEST(SplineCurve, ContrastCurve) {
  QonZSplineCurve c;
  // Each row breaks one condition: too few samples, a factor that is not positive, a pivot on
  // either end, or NaN. NaN makes ordered comparisons false, so a plain "factor <= 0" test would
  // let it through.
  struct Bad {
    int32_t n;
    double factor, pivot;
  } bad[] = {{3, 1.5, 0.461}, {4087, 0.0, 0.461}, {4087, -1.0, 0.461}, {4087, 1.5, 0.0}, {4087, 1.5, 1.0},
             {4087, NAN, 0.461}};
  for (const Bad& b : bad) EXPECT_EQ(c.SetContrastCurve(b.n, b.factor, b.pivot, 1.0), -1) << b.n << " " << b.factor;
  EXPECT_EQ(c.GetCount(), 0);

  const double p = 0.461;
  for (double f : {0.5, 0.9, 1.0, 1.25, 1.9}) {
    SCOPED_TRACE(f);
    ASSERT_EQ(c.SetContrastCurve(4087, f, p, 1.0), 0);
    ASSERT_EQ(c.GetCount(), 4087);
    const QonZVector2* q = c.GetPoints();
    for (int i = 0; i < 4087; ++i) {
      const double x = i / 4086.0;
      ASSERT_DOUBLE_EQ(q[i].x, x);
      // Both branches give p at x = p and have slope f there, so the S-shape joins without a kink.
      // Dividing by p and by 1 - p is why pivots of 0 and 1 are refused.
      const double y = x < p ? p * std::pow(x / p, f) : 1 - (1 - p) * std::pow((1 - x) / (1 - p), f);
      ASSERT_NEAR(q[i].y, y, 1e-12) << i;
      if (i > 0) {
        ASSERT_GT(q[i].y, q[i - 1].y) << i;
      }
      if (f == 1.0) {
        ASSERT_NEAR(q[i].y, x, 1e-12) << i;
      }
    }
    EXPECT_EQ(q[0].y, 0.0);
    EXPECT_NEAR(q[4086].y, 1.0, 1e-15);
    // Slope f at the pivot, from both sides.
    EXPECT_NEAR((c.EvaluateLinear(p + 0.01, false) - c.EvaluateLinear(p - 0.01, false)) / 0.02, f, 0.01 * f);
  }
  // The end value scales the values, not the positions.
  ASSERT_EQ(c.SetContrastCurve(5, 2.0, 0.5, 2.0), 0);
  // The pivot formula gives 0.125 at x = 0.25, and the end value 2 doubles it to 0.25.
  const double want[5] = {0, 0.25, 1.0, 1.75, 2.0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_DOUBLE_EQ(c.GetPoints()[i].x, i / 4.0);
    EXPECT_NEAR(c.GetPoints()[i].y, want[i], 1e-15) << i;
  }
}

TEST(SplineCurve, SimplifyAndSmooth) {
  std::vector<QonZVector2> five, six;
  for (int i = 0; i < 5; ++i) five.push_back({double(i), double(i)});
  for (int i = 0; i < 6; ++i) six.push_back({double(i), 2.0 * i});
  QonZSplineCurve c5 = Make(five), c6 = Make(six);
  // Five points on a straight line all stay, although the tolerance would let the inner ones go:
  // simplifying does not go below five points.
  EXPECT_EQ(c5.Simplify(0.1), 0);
  EXPECT_EQ(c5.GetCount(), 5);
  EXPECT_EQ(c6.Simplify(0.1), 0);
  ASSERT_EQ(c6.GetCount(), 5);
  // Six points may lose just one before that floor is reached, and the one removed is x = 2.
  const double xs[5] = {0, 1, 3, 4, 5};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c6.GetPoints()[i].x, xs[i]);
  // A bend in the middle stays; the straight stretches go.
  std::vector<QonZVector2> knee;
  for (int i = 0; i <= 20; ++i) knee.push_back({double(i), i <= 10 ? double(i) : 10.0});
  QonZSplineCurve k = Make(knee);
  EXPECT_EQ(k.Simplify(0.01), 0);
  EXPECT_LT(k.GetCount(), 21);
  // The reference is the full list, so this checks that the removed points did not change the
  // curve's shape, including around the bend at 10.
  for (double x = 0; x <= 20; x += 0.5) EXPECT_NEAR(k.EvaluateLinear(x, false), RefLinear(knee, x), 1e-12) << x;

  // Five-tap means of a straight line are the line.
  QonZSplineCurve line = Make({{0, 0}, {1, 2}});
  // The first argument widens the range at the ends and the second is the sample spacing. From
  // -0.2 to 1.2 in steps of 0.05 there are 28 intervals, hence at least 29 points.
  ASSERT_EQ(line.Smooth(0.2, 0.05, 0), 0);
  EXPECT_NEAR(line.GetPoints()[0].x, -0.2, 1e-15);
  EXPECT_GT(line.GetCount(), 28);
  for (int i = 0; i < line.GetCount(); ++i) EXPECT_NEAR(line.GetPoints()[i].y, 2 * line.GetPoints()[i].x, 1e-12);
  // A spacing of zero or less could not advance along x.
  EXPECT_EQ(line.Smooth(0.2, 0, 0), -1);
  EXPECT_EQ(line.Smooth(0.2, -1, 0), -1);
}

TEST(SplineCurveStress, ConcurrentLinearEvaluation) {
  std::vector<QonZVector2> pts;
  for (int i = 0; i < 65; ++i) pts.push_back({i * 10.0, std::cos(i * 0.1)});
  const QonZSplineCurve c = Make(pts);
  std::vector<std::thread> threads;
  // Each thread counts in its own element, so no lock or atomic is needed, and the counts are read
  // after the joins.
  std::vector<int> bad(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) {
        // Successive X values jump by 151.9 modulo 640, about 15 segments, so the threads keep
        // asking one shared curve for distant places.
        const double X = ((i * 7919 + t * 104729) % 6400) * 0.1;
        if (std::fabs(c.EvaluateLinear(X, false) - RefLinear(pts, X)) > 1e-12) ++bad[t];
      }
    });
  for (auto& th : threads) th.join();
  for (int b : bad) EXPECT_EQ(b, 0);
}

TEST(SplineCurveSet3, AssignmentCopiesCurvesAndNumbers) {
  QonZSplineCurveSet3 a, b;
  a.curves[2] = Make({{0, 0}, {0.5, 0.7}, {1, 1}});
  a.scale = 100;
  a.range = 65535;
  a.gains[1] = 1.5;
  b = a;
  EXPECT_TRUE(b.curves[2].IsEqual(a.curves[2]));
  EXPECT_EQ(b.curves[0].GetCount(), 0);
  EXPECT_EQ(b.scale, 100);
  EXPECT_EQ(b.range, 65535);
  EXPECT_EQ(b.gains[1], 1.5);
}

TEST(SplineCurveIni, CurvesWrittenReadBackAndDamagedSections) {
  QonZIniFileIO ini;
  QonZSplineCurve r = Make({{0, 0}, {0.5, 0.6}, {1, 1}}), g, b;
  ASSERT_EQ(g.SetSRGBCurve(64, 1.0), 0);
  ASSERT_EQ(r.SaveToIni(&ini, "Tone", "RNum", "RPoints"), 0);
  ASSERT_EQ(g.SaveToIni(&ini, "tone", "GNum", "GPoints"), 0);  // same section, any case
  // The empty curve writes a count of 0 and no points key. Loading it below is refused, so an
  // empty curve does not survive the round trip as a success.
  ASSERT_EQ(b.SaveToIni(&ini, "Tone", "BNum", "BPoints"), 0);  // empty: only the count

  QonZStorageMemoryWrite mem;
  ASSERT_EQ(ini.Write(&mem), 0);
  const std::string text(reinterpret_cast<const char*>(mem.GetData()), size_t(mem.GetSize()));
  EXPECT_NE(text.find("RNum=3"), std::string::npos) << text;
  EXPECT_NE(text.find("RPoints=0,0,0.5,0.6,1,1"), std::string::npos) << text;
  EXPECT_NE(text.find("BNum=0"), std::string::npos) << text;
  EXPECT_EQ(text.find("BPoints"), std::string::npos) << text;

  // Writing has moved the position in the storage, and the text must be read from its start.
  ASSERT_EQ(QonZStorageSeek(&mem, 0, QON_SEEK_BEGIN), 0);
  QonZIniFileIO back;
  ASSERT_EQ(back.ReadStorage(&mem), 0);
  QonZSplineCurve r2, g2, b2;
  ASSERT_EQ(r2.LoadFromIni(&back, "TONE", "RNum", "RPoints"), 0);
  ASSERT_EQ(g2.LoadFromIni(&back, "Tone", "GNum", "GPoints"), 0);
  EXPECT_TRUE(r2.IsEqual(r));
  // Exact equality is asked for here, so the text must carry enough digits to restore the double
  // 0.6.
  EXPECT_EQ(PointsOf(r2)[1].y, 0.6);
  EXPECT_TRUE(g2.IsEqual(g));
  EXPECT_EQ(b2.LoadFromIni(&back, "Tone", "BNum", "BPoints"), -1);  // a count of 0

  struct Case {
    const char* count;
    const char* points;
  };
  // A count must be one positive number, and the points list must hold exactly twice as many
  // values. For a count of 2, three values are too few and six are too many.
  const Case bad[] = {
      {"0", "0,0"},          {"1,2", "0,0,1,1"},       {"2", "0,0,1"}, {"2", "0,0,1,1,2,2"},
      {"99999999", "0,0,1,1"}, {"-4", "0,0,1,1"},
  };
  for (const auto& c : bad) {
    QonZIniFileIO d;
    ASSERT_EQ(d.SetValue("C", "N", c.count), 0);
    ASSERT_EQ(d.SetValue("C", "P", c.points), 0);
    // A fresh two-point curve for each case shows that a failed load leaves the old points.
    QonZSplineCurve keep = Make({{0, 0}, {1, 1}});
    EXPECT_EQ(keep.LoadFromIni(&d, "C", "N", "P"), -1) << c.count << " " << c.points;
    EXPECT_EQ(keep.GetCount(), 2);
  }
  QonZIniFileIO d;
  ASSERT_EQ(d.SetValue("C", "N", "2"), 0);
  EXPECT_EQ(r2.LoadFromIni(&d, "C", "N", "P"), -1);  // no points key
  EXPECT_EQ(r2.LoadFromIni(&d, "Missing", "N", "P"), -1);
  EXPECT_EQ(r2.LoadFromIni(nullptr, "C", "N", "P"), -1);
  EXPECT_EQ(r2.SaveToIni(&d, nullptr, "N", "P"), -1);
  ASSERT_EQ(d.SetValue("C", "P", "1,1,0,0"), 0);
  ASSERT_EQ(r2.LoadFromIni(&d, "C", "N", "P"), 0);
  EXPECT_EQ(r2.GetPoints()[0].x, 0);  // sorted
}
