// The distortion converter: set-up rules, round trips of the mappings, the
// integer forms against the double ones, the outline and rectangle search,
// and the profile builder.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codecs/raw/geometry/QonZDistortionCnv.h"

namespace {

std::string Figure(double v) {
  char b[32];
  snprintf(b, sizeof b, "%.3g", v);
  return b;
}

constexpr double kL2 = 3000.0 * 3000.0 + 2000.0 * 2000.0;
const QonZVector2 kCentre(1500, 1000);

QonZSplineCurve Profile(double a, double b, double c) {
  QonZSplineCurve curve;
  EXPECT_EQ(BuildDistortionProfile(&curve, a, b, c), 0);
  return curve;
}

QonZPerspectiveTransform Keystone() {
  const QonZVector2 q1[4] = {{-1500, -1000}, {1500, -1000}, {1500, 1000}, {-1500, 1000}};
  const QonZVector2 q2[4] = {{-1450, -980}, {1460, -1010}, {1530, 1020}, {-1490, 990}};
  QonZPerspectiveTransform t;
  EXPECT_EQ(t.SetFromQuads(q1, q2), 0);
  return t;
}

// Point-in-polygon by crossings (outline closed by its repeated first point).
bool Inside(const std::vector<QonZVector2>& poly, const QonZVector2& p) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const QonZVector2 a = poly[i], b = poly[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

}  // namespace

TEST(QonZDistortionCnv, SetupRules) {
  const QonZSplineCurve profile = Profile(0.8, 0.4, 0.0);
  QonZSplineCurve empty;
  // A profile with a knot at the centre, whose inverse knot r_d = 0 exists.
  QonZSplineCurve fromCentre;
  const QonZVector2 knots[4] = {{0, 0}, {0.5, 0.02}, {1, 0.05}, {1.5, 0.1}};
  ASSERT_EQ(fromCentre.SetPoints(knots, 4, true), 0);
  struct Case {
    const char* what;
    const QonZSplineCurve* profile;
    double amount, scale, angle;
    bool radial, rotated;
  };
  const Case cases[] = {
      {"amount within 1e-10 of 0", &profile, 5e-11, 1.2, 0.3, false, true},
      {"negative amount near 0", &profile, -1e-10, 1.2, 0.3, false, true},
      {"no profile", nullptr, 1.0, 1.2, 0.3, false, true},
      {"empty profile", &empty, 1.0, 1.2, 0.3, false, true},
      {"profile from the centre", &fromCentre, 2.0, 1.2, 0.3, true, true},
      {"angle within 1e-10", &profile, 1.0, 1.2, 9e-11, true, false},
      {"everything", &profile, 0.7, 0.9, -0.2, true, true},
  };
  for (const Case& c : cases) {
    QonZDistortionCnv cnv;
    ASSERT_EQ(cnv.Setup(kL2, kCentre, c.profile, c.amount, c.scale, c.angle, nullptr), 0) << c.what;
    EXPECT_EQ(cnv.IsRadial(), c.radial) << c.what;
    EXPECT_EQ(cnv.IsRotated(), c.rotated) << c.what;
    if (!c.rotated) {
      EXPECT_EQ(cnv.GetSine(), 0) << c.what;
      EXPECT_EQ(cnv.GetCosine(), 0x10000) << c.what;
      EXPECT_EQ(cnv.GetAngle(), 0.0) << c.what;
    } else {
      // The 16.16 sine and cosine carry the scale when no radial model does.
      const double f = c.radial ? 1.0 : c.scale;
      EXPECT_EQ(cnv.GetSine(), int32_t(std::floor(std::sin(c.angle) * f * 65536 + 0.5))) << c.what;
      EXPECT_EQ(cnv.GetCosine(), int32_t(std::floor(std::cos(c.angle) * f * 65536 + 0.5))) << c.what;
    }
    if (c.radial) {
      // Profile scaled by the amount; the inverse curve starts at 1 / scale.
      EXPECT_NEAR(cnv.GetProfile().GetPoints()[3].y, c.profile->GetPoints()[3].y * c.amount, 1e-15);
      if (c.profile == &fromCentre) {
        EXPECT_EQ(cnv.GetInverseRadialCurve().GetPoints()[0].x, 0.0);
        EXPECT_NEAR(cnv.GetInverseRadialCurve().GetPoints()[0].y, 1 / c.scale, 1e-15);
      }
      EXPECT_EQ(cnv.GetKnotCount(), cnv.GetForwardRadialCurve().GetCount());
    } else {
      EXPECT_EQ(cnv.GetProfile().GetCount(), 0);
      EXPECT_EQ(cnv.GetKnotCount(), 0);
    }
  }
}

TEST(QonZDistortionCnv, PerspectiveTakesTheScale) {
  const QonZSplineCurve profile = Profile(0.8, 0.4, 0.0);
  const QonZPerspectiveTransform keystone = Keystone();
  QonZDistortionCnv cnv;
  ASSERT_EQ(cnv.Setup(kL2, kCentre, &profile, 1.0, 1.25, 0.1, &keystone), 0);
  EXPECT_TRUE(cnv.HasPerspective());
  EXPECT_EQ(cnv.GetScale(), 1.0);
  EXPECT_NEAR(cnv.GetPerspective().GetScale(), 1 / 1.25, 1e-15);
  // Radial factors without the scale: (k + 1) x 1.
  const QonZVector2* f = cnv.GetForwardRadialCurve().GetPoints();
  EXPECT_NEAR(f[10].y, cnv.GetProfile().GetPoints()[10].y + 1, 1e-15);
  // Setting up again without a block drops it.
  ASSERT_EQ(cnv.Setup(kL2, kCentre, &profile, 1.0, 1.25, 0.1, nullptr), 0);
  EXPECT_FALSE(cnv.HasPerspective());
  EXPECT_EQ(cnv.GetScale(), 1.25);
}

TEST(QonZDistortionCnv, RoundTrips) {
  const QonZPerspectiveTransform keystone = Keystone();
  const QonZSplineCurve barrel = Profile(0.2, 0.5, 0.05), pincushion = Profile(0.9, 0.3, 0.0);
  struct Case {
    const char* what;
    const QonZSplineCurve* profile;
    double scale, angle;
    bool perspective;
    double bound;
  };
  // With a radial model each curve is linear between its own knots, so the
  // two are inverse to each other only at the knots: a fraction of a pixel.
  const Case cases[] = {
      {"scale only", nullptr, 1.3, 0, false, 1e-9},
      {"rotation and scale", nullptr, 0.8, 0.4, false, 1e-9},
      {"rotation, scale and perspective", nullptr, 1.1, -0.25, true, 1e-9},
      {"barrel", &barrel, 1.05, 0, false, 0.5},
      {"pincushion, rotation, perspective", &pincushion, 0.95, 0.2, true, 0.5},
  };
  std::mt19937 rng(37);
  std::uniform_real_distribution<double> dx(0, 3000), dy(0, 2000);
  for (const Case& c : cases) {
    QonZDistortionCnv cnv;
    ASSERT_EQ(cnv.Setup(kL2, kCentre, c.profile, 1.0, c.scale, c.angle, c.perspective ? &keystone : nullptr), 0);
    const QonZVector2 offset(12.5, -7.25);
    cnv.SetOutputCentre(&offset);
    double worst = 0;
    for (int i = 0; i < 5000; ++i) {
      const QonZVector2 p(dx(rng), dy(rng));
      const QonZVector2 back = cnv.MapToOutput(cnv.MapToSource(p));
      worst = std::max(worst, (back - p).GetLength());
    }
    EXPECT_LE(worst, c.bound) << c.what;
    RecordProperty(std::string("RoundTrip ") + c.what, Figure(worst));
  }
}

TEST(QonZDistortionCnv, NeitherRadialNorRotationDividesByScaleOnTheWayBack) {
  QonZDistortionCnv cnv;
  ASSERT_EQ(cnv.Setup(kL2, kCentre, nullptr, 0, 2.0, 0, nullptr), 0);
  const QonZVector2 s = cnv.MapToSource({1600, 1050});
  EXPECT_EQ(s.x, 1700);
  EXPECT_EQ(s.y, 1100);
  const QonZVector2 o = cnv.MapToOutput(s);
  EXPECT_EQ(o.x, 1600);
  EXPECT_EQ(o.y, 1050);
}

// The knot table, the 16.16 centre, sine, cosine and the perspective integer
// form against the double mapping, with an integer output centre so that
// only the arithmetic's rounding differs.
TEST(QonZDistortionCnv, FixedFormsAgreeWithDoubles) {
  const QonZPerspectiveTransform keystone = Keystone();
  const QonZSplineCurve profile = Profile(0.25, 0.6, 0.02);
  struct Case {
    const char* what;
    const QonZSplineCurve* profile;
    double scale, angle;
    bool perspective;
  };
  const Case cases[] = {
      {"scale", nullptr, 1.3, 0, false},
      {"rotation", nullptr, 0.8, 0.4, false},
      {"radial", &profile, 1.05, 0, false},
      {"radial, rotation, perspective", &profile, 0.95, 0.2, true},
  };
  double worstFactor = 0, worstPoint = 0;
  for (const Case& c : cases) {
    QonZDistortionCnv cnv;
    ASSERT_EQ(cnv.Setup(kL2, {1500.375, 999.8125}, c.profile, 1.0, c.scale, c.angle,
                        c.perspective ? &keystone : nullptr),
              0);
    const QonZVector2 offset(-0.375, 0.1875);  // output centre (1500, 1000)
    cnv.SetOutputCentre(&offset);
    ASSERT_EQ(cnv.GetOutputCentreRoundedX(), 1500);
    ASSERT_EQ(cnv.GetSourceCentreFixedX(), int32_t(1500.375 * 65536));
    int32_t hint = -1;
    if (cnv.IsRadial()) {
      for (int64_t r2 = 0; r2 < 4000000; r2 += 997) {
        const QonZSplineCurve& f = cnv.GetForwardRadialCurve();
        const QonZVector2 first = f.GetPoints()[0], last = f.GetPoints()[f.GetCount() - 1];
        const double want = r2 <= first.x ? first.y : r2 >= last.x ? last.y : f.EvaluateLinear(double(r2), false);
        worstFactor = std::max(worstFactor, std::fabs(cnv.LookupFactorFixed(r2, &hint) / 65536.0 - want));
      }
    }
    hint = 12345;  // any start is fine
    for (int y = 0; y < 2000; y += 37) {
      for (int x = 0; x < 3000; x += 41) {
        int32_t sx, sy;
        cnv.MapToSourceFixed(x, y, &sx, &sy, &hint);
        const QonZVector2 want = cnv.MapToSource({double(x), double(y)});
        const double d = std::max(std::fabs(sx / 65536.0 - want.x), std::fabs(sy / 65536.0 - want.y));
        worstPoint = std::max(worstPoint, d);
        // A 16.16 factor is good to 1/131072, a fraction of a pixel at the
        // radii of a large sensor.
        ASSERT_LT(d, 0.1) << c.what << " at " << x << "," << y;
      }
    }
  }
  EXPECT_LT(worstFactor, 1e-4);
  RecordProperty("LargestFactorDifference", Figure(worstFactor));
  RecordProperty("LargestPointDifferencePixels", Figure(worstPoint));
}

TEST(QonZDistortionCnv, OutlinePointsAndBoundingRect) {
  QonZDistortionCnv cnv;
  ASSERT_EQ(cnv.Setup(kL2, kCentre, nullptr, 0, 1.0, 0, nullptr), 0);
  struct Case {
    QonZRectD r;
    size_t points;
  };
  const Case cases[] = {
      {{0, 0, 1000, 800}, 17},      // away from both centre lines
      {{0, 0, 3000, 800}, 25},      // straddles the vertical centre line
      {{0, 0, 3000, 2000}, 33},     // straddles both
      {{1500, 0, 3000, 2000}, 25},  // on the line is not across it
  };
  for (const Case& c : cases) EXPECT_EQ(cnv.MappedOutline(c.r, true).size(), c.points);
  // Identity: the outline's bounding box is the rectangle.
  int16_t st = 1;
  const QonZRectD b = cnv.SourceRectOf({10, 20, 300, 400}, false, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(b.x1, 10);
  EXPECT_EQ(b.y2, 400);
  // A flat rectangle has no box.
  const QonZRectD none = cnv.SourceRectOf({10, 20, 300, 20}, false, &st);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(none.x2, 0);
  cnv.SourceRectOf({10, 20, 300, 20}, true, &st);
  EXPECT_EQ(st, -1);
}

// Keep-aspect rectangles lie inside the mapped outline: their corners are
// inside and no outline point is strictly inside them.
TEST(QonZDistortionCnv, KeepAspectRectInsideOutline) {
  const QonZPerspectiveTransform keystone = Keystone();
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> ua(0.0, 1.0), ub(-1.0, 1.0), us(0.85, 1.2), ut(-0.3, 0.3);
  for (int trial = 0; trial < 60; ++trial) {
    const QonZSplineCurve profile = Profile(ua(rng), ub(rng), 0.05);
    QonZDistortionCnv cnv;
    ASSERT_EQ(cnv.Setup(kL2, kCentre, &profile, 1.0, us(rng), ut(rng), (trial % 3 == 0) ? &keystone : nullptr), 0);
    const QonZRectD rect = trial % 2 ? QonZRectD(0, 0, 3000, 2000) : QonZRectD(200, 100, 1400, 900);
    for (bool toSource : {true, false}) {
      int16_t st = 1;
      const QonZRectD r = toSource ? cnv.SourceRectOf(rect, true, &st) : cnv.OutputRectOf(rect, true, &st);
      ASSERT_EQ(st, 0) << trial;
      const std::vector<QonZVector2> outline = cnv.MappedOutline(rect, toSource);
      ASSERT_GT(r.x2 - r.x1, 1) << trial;
      ASSERT_GT(r.y2 - r.y1, 1) << trial;
      const double e = 1e-6;
      for (const QonZVector2& corner : {QonZVector2(r.x1 + e, r.y1 + e), QonZVector2(r.x2 - e, r.y1 + e),
                                        QonZVector2(r.x1 + e, r.y2 - e), QonZVector2(r.x2 - e, r.y2 - e)})
        EXPECT_TRUE(Inside(outline, corner)) << trial << (toSource ? " source" : " output");
      for (const QonZVector2& p : outline)
        EXPECT_FALSE(r.x1 + e < p.x && p.x < r.x2 - e && r.y1 + e < p.y && p.y < r.y2 - e) << trial;
    }
  }
}

TEST(QonZDistortionCnv, RectangleSearchPieces) {
  // A square outline: from its centre the aspect-1 box is the square itself.
  const QonZVector2 sq[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  QonZRectD r;
  ASSERT_EQ(LargestAspectRectInOutline(sq, 5, 1.0, {5, 5}, &r), 0);
  EXPECT_NEAR(r.x1, 0, 1e-9);
  EXPECT_NEAR(r.y1, 0, 1e-9);
  EXPECT_NEAR(r.x2, 10, 1e-9);
  EXPECT_NEAR(r.y2, 10, 1e-9);
  // From an off-centre start the climb grows the 2:1 box (6 x 3 at the
  // start) until a step gains less than 0.5 %, staying in the square.
  ASSERT_EQ(LargestAspectRectInOutline(sq, 5, 2.0, {3, 2}, &r), 0);
  EXPECT_GT((r.x2 - r.x1) * (r.y2 - r.y1), 30);
  EXPECT_GE(r.x1, -1e-9);
  EXPECT_GE(r.y1, -1e-9);
  EXPECT_LE(r.x2, 10 + 1e-9);
  EXPECT_LE(r.y2, 10 + 1e-9);
  // A start outside the outline begins at the outline's middle instead.
  ASSERT_EQ(LargestAspectRectInOutline(sq, 5, 1.0, {-20, 40}, &r), 0);
  EXPECT_NEAR(r.x1, 0, 1e-9);
  EXPECT_NEAR(r.y2, 10, 1e-9);
  EXPECT_EQ(LargestAspectRectInOutline(sq, 1, 1.0, {5, 5}, &r), -1);
  const QonZVector2 line[3] = {{0, 0}, {10, 0}, {0, 0}};
  EXPECT_EQ(BoundingBoxOfPoints(line, 3, &r), -1);
  EXPECT_EQ(LargestAspectRectInOutline(line, 3, 1.0, {5, 0}, &r), -1);

  // Cuts keep the largest part; ties go bottom, top, right, left.
  struct Cut {
    QonZVector2 p;
    QonZRectD want;
  };
  const Cut cuts[] = {
      {{5, 8}, {0, 0, 10, 8}},   // K1 largest
      {{5, 2}, {0, 2, 10, 10}},  // K2
      {{8, 5}, {0, 0, 8, 10}},   // K3
      {{2, 5}, {2, 0, 10, 10}},  // K4
      {{5, 5}, {0, 0, 10, 5}},   // all equal: K1
      {{10, 5}, {0, 0, 10, 10}}, // on the right side: not inside
  };
  for (const Cut& c : cuts) {
    QonZRectD box(0, 0, 10, 10);
    const QonZVector2 pts[2] = {c.p, c.p};
    ASSERT_EQ(ShrinkBoxToOutline(&box, pts, 2), 0);
    EXPECT_EQ(box.x1, c.want.x1);
    EXPECT_EQ(box.y1, c.want.y1);
    EXPECT_EQ(box.x2, c.want.x2);
    EXPECT_EQ(box.y2, c.want.y2);
  }
  QonZRectD box(0, 0, 1, 1);
  EXPECT_EQ(ShrinkBoxToOutline(&box, sq, 1), -1);

  // Crossing, parallel and coinciding lines.
  double t1, t2;
  QonZVector2 at;
  QonZRay a, b;
  b.point = {3, -2};
  b.direction = {0, 1};
  ASSERT_EQ(IntersectLines(a, b, &t1, &t2, &at), 1);
  EXPECT_EQ(t1, 3);
  EXPECT_EQ(t2, 2);
  b.point = {0, 1};
  b.direction = {2, 0};
  EXPECT_EQ(IntersectLines(a, b, &t1, &t2, &at), 0);
  b.point = {4, 0};
  ASSERT_EQ(IntersectLines(a, b, &t1, &t2, &at), 1);
  EXPECT_EQ(t1, 4);
}

TEST(QonZDistortionCnv, BuildDistortionProfile) {
  QonZSplineCurve curve;
  EXPECT_EQ(BuildDistortionProfile(nullptr, 1, 1, 0), -1);
  EXPECT_EQ(BuildDistortionProfile(&curve, -0.1, 1, 0), -1);
  // a = 0.5, c = 0: k = max(q x^4 - q x^2, guard), q = 0.4 b.
  for (double b : {0.7, -0.7}) {
    ASSERT_EQ(BuildDistortionProfile(&curve, 0.5, b, 0), 0);
    ASSERT_EQ(curve.GetCount(), 50);
    const double q = 0.4 * b;
    double t = 0;
    for (int i = 0; i < 50; ++i) {
      const QonZVector2 k = curve.GetPoints()[i];
      const double x = 0.04 * (i + 1);
      EXPECT_NEAR(k.x, x, 1e-15);
      EXPECT_NEAR(k.y, std::max(q * x * x * x * x - q * x * x, t / x - 1), 1e-15);
      t = (k.y + 1) * x;
    }
  }
  // The guard keeps the distorted radius growing by at least c x.
  for (double c : {0.0, 0.3, 0.9}) {
    ASSERT_EQ(BuildDistortionProfile(&curve, 0.0, 2.0, c), 0);
    double t = 0;
    for (int i = 0; i < 50; ++i) {
      const QonZVector2 k = curve.GetPoints()[i];
      const double r = (k.y + 1) * k.x;
      EXPECT_GE(r - t, c * k.x - 1e-12) << "c " << c << " knot " << i;
      t = r;
    }
  }
}

// Many threads map points and rectangles through one converter at once, in
// both the double and the integer forms; each gets the single-thread answers.
TEST(QonZDistortionCnvThread, ConcurrentMappingLeavesConverterUnchanged) {
  const QonZPerspectiveTransform keystone = Keystone();
  const QonZSplineCurve profile = Profile(0.3, 0.5, 0.02);
  QonZDistortionCnv cnv;
  ASSERT_EQ(cnv.Setup(kL2, kCentre, &profile, 1.0, 1.02, 0.05, &keystone), 0);
  struct Sample {
    QonZVector2 p;
    QonZVector2 source;
    int32_t fx, fy;
  };
  std::vector<Sample> samples;
  int32_t hint = -1;
  for (int y = 0; y < 2000; y += 50)
    for (int x = 0; x < 3000; x += 50) {
      Sample s{{double(x), double(y)}, cnv.MapToSource({double(x), double(y)}), 0, 0};
      cnv.MapToSourceFixed(x, y, &s.fx, &s.fy, &hint);
      samples.push_back(s);
    }
  const QonZRectD rect(100, 100, 2900, 1900);
  const QonZRectD wantRect = cnv.SourceRectOf(rect, true);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      int32_t myHint = t * 7;
      for (int round = 0; round < 4; ++round) {
        for (size_t i = (t * 13) % samples.size(), n = 0; n < samples.size(); ++n, i = (i + 1) % samples.size()) {
          const Sample& s = samples[i];
          const QonZVector2 got = cnv.MapToSource(s.p);
          int32_t fx, fy;
          cnv.MapToSourceFixed(int32_t(s.p.x), int32_t(s.p.y), &fx, &fy, &myHint);
          if (got.x != s.source.x || got.y != s.source.y || fx != s.fx || fy != s.fy) ++mismatches;
        }
        const QonZRectD r = cnv.SourceRectOf(rect, true);
        if (r.x1 != wantRect.x1 || r.y2 != wantRect.y2) ++mismatches;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}
