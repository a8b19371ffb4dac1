// Tests of QonZDoubleMath: rounding of doubles to 32-bit integers with
// saturation, comparison with a relative tolerance, and clamping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZRectD.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Works like an equality check but prints all four edges when it fails.
testing::AssertionResult RectIs(const QonZRect& r, int l, int t, int rt, int b) {
  if (r == QonZRect(l, t, rt, b)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
}  // namespace

TEST(DoubleMath, RoundingSaturates) {
  struct Case {
    double x;
    // Expected from QonZRoundToInt, ToIntWithEpsilon and CeilToIntWithEpsilon, in this order.
    // Halves round upwards, so 2.5 gives 3 and -2.5 gives -2. The other two are floor and ceiling,
    // except that a value within a tiny distance of an integer snaps to it: 0.9999999999999 floors
    // to 1.
    int32_t round, floorEps, ceilEps;
  };
  // Values out of range stop at the nearest limit instead of wrapping, and NaN gives INT32_MIN.
  const Case cases[] = {
      {2.5, 3, 2, 3},
      {-2.5, -2, -3, -2},
      {3e9, INT32_MAX, INT32_MAX, INT32_MAX},
      {-3e9, INT32_MIN, INT32_MIN, INT32_MIN},
      {kNaN, INT32_MIN, INT32_MIN, INT32_MIN},
      {kInf, INT32_MAX, INT32_MAX, INT32_MAX},
      {-kInf, INT32_MIN, INT32_MIN, INT32_MIN},
      {0.9999999999999, 1, 1, 1},
      {2.0000000000001, 2, 2, 2},
      {2147483647.4, INT32_MAX, INT32_MAX, INT32_MAX},
      {-2147483648.4, INT32_MIN, INT32_MIN, INT32_MIN},
      {-0.4, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(QonZRoundToInt(c.x), c.round);
    EXPECT_EQ(ToIntWithEpsilon(c.x), c.floorEps);
    EXPECT_EQ(CeilToIntWithEpsilon(c.x), c.ceilEps);
  }
}

TEST(DoubleMath, NearAndLimit) {
  struct Near {
    double v, t, tol;
    bool near;
  };
  // The tolerance is relative to the target t: 1.04 is within 0.05 of 1.0 and 1.1 is not. Against
  // a target of 0 it shrinks to nothing, so even 1e-300 is refused. A tolerance of -1 still
  // accepts equal values but refuses a difference of 1e-9. NaN on either side is never near.
  const Near nears[] = {
      {1.0, 1.0, -1, true},     {1.1, 1.0, 0.05, false}, {1.04, 1.0, 0.05, true}, {-1.04, -1.0, 0.05, true},
      {1.0 + 1e-9, 1.0, -1, false}, {0.0, 0.0, 0.5, true}, {1e-300, 0.0, 0.5, false}, {kNaN, 1.0, 0.1, false},
      {1.0, kNaN, 0.1, false},
  };
  for (const Near& n : nears) EXPECT_EQ(QonZIsNear(n.v, n.t, n.tol), n.near) << n.v << " " << n.t << " " << n.tol;

  struct Limit {
    double lo, hi, v, want;
  };
  // Limits given in reverse are not swapped. With lo 10 and hi 0, both 5 and -5 give 10, so the
  // lower limit wins.
  const Limit limits[] = {{0, 10, 5, 5}, {0, 10, -1, 0}, {0, 10, 11, 10}, {10, 0, 5, 10}, {10, 0, -5, 10}};
  for (const Limit& l : limits) EXPECT_EQ(QonZLimitValue(l.lo, l.hi, l.v), l.want);
}

TEST(Rect, EmptinessCentreAndSize) {
  EXPECT_TRUE(QonZRect(5, 5, 5, 10).IsEmpty());
  EXPECT_TRUE(QonZRect(5, 5, 6, 4).IsEmpty());
  EXPECT_FALSE(QonZRect(5, 5, 6, 6).IsEmpty());
  EXPECT_FALSE(QonZRect(INT32_MIN, 0, INT32_MAX, 1).IsEmpty());  // no overflow in the test

  // The centre rounds down, not towards zero: 2.5 becomes 2 and -2.5 becomes -3. Rectangles on
  // both sides of the origin thus behave alike.
  EXPECT_EQ(QonZRect(0, 0, 5, 5).GetCenter(), QonZPoint(2, 2));
  EXPECT_EQ(QonZRect(-5, -5, 0, 0).GetCenter(), QonZPoint(-3, -3));
  EXPECT_EQ(QonZRect(1, 2, 4, 8).GetSize(), QonZPoint(3, 6));

  QonZRect r(1, 2, 3, 4);
  // GetOffsetRect returns a moved copy and leaves r as it was. Offset changes r itself, and
  // OffsetNeg takes the same step back, so the order of these four checks matters.
  EXPECT_TRUE(RectIs(r.GetOffsetRect({10, 20}), 11, 22, 13, 24));
  EXPECT_TRUE(RectIs(r, 1, 2, 3, 4));
  EXPECT_TRUE(RectIs(r.Offset({10, 20}), 11, 22, 13, 24));
  EXPECT_TRUE(RectIs(r.OffsetNeg({10, 20}), 1, 2, 3, 4));
}

TEST(Rect, IntersectAndUnion) {
  struct Case {
    QonZRect a, b, inter, uni;
    bool intersects;
  };
  // An empty intersection comes back as all zeros and not as a rectangle of zero width somewhere
  // else. In the last case the union's left is min(5, 6) = 5 and its right max(4, 3) = 4, which is
  // empty and so cleared too.
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}, {5, 5, 10, 10}, {0, 0, 15, 15}, true},
      {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 0, 0}, {0, 0, 30, 30}, false},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, {0, 0, 20, 10}, false},  // touching edges
      {{0, 0, 0, 0}, {5, 5, 10, 10}, {0, 0, 0, 0}, {0, 0, 10, 10}, false},    // empty operand not skipped
      {{3, 3, 3, 9}, {0, 0, 10, 10}, {0, 0, 0, 0}, {0, 0, 10, 10}, false},
      {{5, 5, 4, 4}, {6, 6, 3, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}, false},  // empty union is cleared
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a & c.b, c.inter);
    QonZRect x = c.a;
    // Intersect both changes its object and returns the result. Since x is overwritten, it is set
    // from a again before UnionRect.
    EXPECT_EQ(x.Intersect(c.b), c.inter);
    EXPECT_EQ(x, c.inter);
    EXPECT_EQ(c.a.GetUnionRect(c.b), c.uni);
    x = c.a;
    x.UnionRect(c.b);
    EXPECT_EQ(x, c.uni);
    EXPECT_EQ(QonZRect::Intersects(c.a, c.b), c.intersects);
    EXPECT_EQ(QonZRect::Intersects(c.b, c.a), c.intersects);
  }
}

TEST(Rect, SubtractRectPieces) {
  QonZRect out[4];
  // The hole splits a into a full-width band above, the left and right parts of rows 4 to 8, and a
  // full-width band below. The areas 40 + 12 + 16 + 20 = 88 are the 100 of a less the 12 of the
  // hole.
  ASSERT_EQ(QonZRect::SubtractRect(out, {0, 0, 10, 10}, {3, 4, 6, 8}), 4);
  EXPECT_TRUE(RectIs(out[0], 0, 0, 10, 4));
  EXPECT_TRUE(RectIs(out[1], 0, 4, 3, 8));
  EXPECT_TRUE(RectIs(out[2], 6, 4, 10, 8));
  EXPECT_TRUE(RectIs(out[3], 0, 8, 10, 10));
  // Without an overlap the whole of a comes back as one piece; with a inside r there is none.
  ASSERT_EQ(QonZRect::SubtractRect(out, {0, 0, 10, 10}, {20, 0, 30, 10}), 1);
  EXPECT_TRUE(RectIs(out[0], 0, 0, 10, 10));
  EXPECT_EQ(QonZRect::SubtractRect(out, {2, 2, 4, 4}, {0, 0, 10, 10}), 0);

  // Pixel check on random pairs: the pieces are disjoint and cover exactly
  // the pixels of a outside r.
  std::mt19937 rng(7);
  // Coordinates run from 0 to 11, so the 12 by 12 grid below holds every pixel that any pair can
  // touch. The fixed seed repeats the same number sequence on each run.
  auto rnd = [&] { return int(rng() % 12); };
  for (int iter = 0; iter < 3000; ++iter) {
    QonZRect a(rnd(), rnd(), rnd(), rnd()), r(rnd(), rnd(), rnd(), rnd());
    // Only an empty a is skipped. An empty or reversed r stays in the test and must remove
    // nothing.
    if (a.IsEmpty()) continue;
    int n = QonZRect::SubtractRect(out, a, r);
    ASSERT_GE(n, 0);
    ASSERT_LE(n, 4);
    for (int x = 0; x < 12; ++x)
      for (int y = 0; y < 12; ++y) {
        auto in = [&](const QonZRect& q) { return x >= q.left && x < q.right && y >= q.top && y < q.bottom; };
        // Counts the pieces that hold the pixel: 2 would show an overlap and 0 inside the wanted
        // area a gap.
        int covered = 0;
        for (int k = 0; k < n; ++k) covered += in(out[k]);
        bool want = in(a) && !(QonZRect::Intersects(a, r) && in(r));
        ASSERT_EQ(covered, want ? 1 : 0) << "pixel " << x << "," << y;
      }
  }
}

TEST(RectD, BoundingRectSnapsNoise) {
  struct Case {
    QonZRectD d;
    QonZRect want;
  };
  // The low edges round down and the high edges up, with the same snapping and saturation as
  // above: 0.5 to 1.5 becomes 0 to 2, while 2.0000000000001 stays at 2.
  const Case cases[] = {
      {{0.9999999999999, 1.0, 2.0000000000001, 3.0}, {1, 1, 2, 3}},
      {{0.5, -0.5, 1.5, 2.5}, {0, -1, 2, 3}},
      {{-1e12, 0, 1e12, kNaN}, {INT32_MIN, 0, INT32_MAX, INT32_MIN}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.d.GetBoundingRect(), c.want);
  QonZRectD d(QonZRect(1, 2, 5, 10));
  EXPECT_EQ(d.GetCenter().x, 3.0);
  EXPECT_EQ(d.GetCenter().y, 6.0);
}

TEST(Vector2, ArithmeticAndRotation) {
  QonZVector2 v(3, 4);
  EXPECT_EQ(v.GetLength(), 5.0);
  // A quarter turn takes (x, y) to (-y, x). The result is compared with a tolerance because the
  // cosine of M_PI / 2 is not exactly 0 in doubles.
  QonZVector2 r = v.Rotate(M_PI / 2);
  EXPECT_TRUE(r.IsNearVector2({-4, 3}));
  EXPECT_FALSE(v.IsNearVector2({3, 4.0001}));
  QonZVector2 q = v / 2;
  EXPECT_EQ(q.x, 1.5);
  EXPECT_EQ(q.y, 2.0);
  QonZVector2 out;
  // The first argument receives the second minus the third.
  QonZVector2::Difference(out, v, {1, 1});
  EXPECT_EQ(out.x, 2.0);
  EXPECT_EQ((-v).y, -4.0);
  EXPECT_EQ(QonZPoint(2, -3).ToVector2().y, -3.0);
}

TEST(ScaleOffset, SetRefusesScalesNotAboveZero) {
  QonZScaleOffset t;
  // The integer offset is rounded to the nearest value: 10.4 gives 10 and -3.6 gives -4.
  ASSERT_EQ(t.SetXY(2.0, 10.4, -3.6), 0);
  // NaN is false in every ordered comparison, so a check for scale <= 0 alone would let it
  // through.
  for (double bad : {-1.0, 0.0, -0.0, kNaN}) {
    EXPECT_EQ(t.Set(bad, {1, 1}), -10002) << bad;
    EXPECT_EQ(t.SetScaleAround(bad, nullptr, nullptr), -10002);
    // A refused call must leave all forms of the transform as they were: the double values, the
    // integer offset, and the fixed-point scale 2 * 65536 with its inverse 65536 / 2.
    EXPECT_EQ(t.GetScale(), 2.0);
    EXPECT_EQ(t.GetIntOffset(), QonZPoint(10, -4));
    EXPECT_EQ(t.GetFixedScale(), 131072);
    EXPECT_EQ(t.GetFixedInverse(), 32768);
    // A constructor has no status to return, so a bad scale gives the default transform and the
    // offset (5, 5) is dropped as well.
    QonZScaleOffset fallback(bad, QonZPoint(5, 5));
    EXPECT_FALSE(fallback != QonZScaleOffset());
    EXPECT_EQ(fallback.GetOffset().x, 0.0);
  }
  QonZScaleOffset third(1.0 / 3, QonZVector2(0.5, -0.5));
  // 65536 / 3 is cut to 21845. The inverse comes from the exact scale, 3 * 65536 = 196608;
  // computed from 21845 it would be 196611.
  EXPECT_EQ(third.GetFixedScale(), 21845);
  EXPECT_EQ(third.GetFixedInverse(), 196608);
  EXPECT_EQ(third.GetIntOffset(), QonZPoint(1, 0));  // floor(x + 0.5)
}

TEST(ScaleOffset, RectMappings) {
  struct Case {
    double scale;
    QonZPoint off;
    QonZRect src, fwd, inv;
  };
  // Both directions round outwards, low edges down and high edges up. With scale 0.5 and offset
  // 10, the edges -3 and 1 map to 8.5 and 10.5 and give 8 and 11. In reverse they map to (-3 - 10)
  // / 0.5 = -26 and (1 - 10) / 0.5 = -18.
  const Case cases[] = {
      {0.5, {0, 0}, {0, 0, 3, 3}, {0, 0, 2, 2}, {0, 0, 6, 6}},
      {2.0, {0, 0}, {0, 0, 3, 3}, {0, 0, 6, 6}, {0, 0, 2, 2}},
      {1.0, {7, -2}, {0, 0, 3, 3}, {7, -2, 10, 1}, {-7, 2, -4, 5}},
      {0.5, {10, 0}, {-3, -3, 1, 1}, {8, -2, 11, 1}, {-26, -6, -18, 2}},
      {2.0, {1, 1}, {-3, 0, 1, 2}, {-5, 1, 3, 5}, {-2, -1, 0, 1}},
  };
  for (const Case& c : cases) {
    QonZScaleOffset t(c.scale, c.off);
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " off " << c.off.x << "," << c.off.y);
    EXPECT_EQ(t.TransformRect(c.src), c.fwd);
    EXPECT_EQ(t.InverseTransformRect(c.src), c.inv);
  }
  // Shrinking covers every destination pixel a source pixel lands on.
  for (double s : {0.3, 0.5, 0.77, 1.0}) {
    QonZScaleOffset t(s, QonZPoint(-4, 3));
    QonZRect src(-9, -5, 13, 11);
    QonZRect dst = t.TransformRect(src);
    for (int x = src.left; x < src.right; ++x) {
      // The column a source pixel falls on, worked out apart from the class; -4 is the x offset of
      // t.
      QonZPoint p(int(std::floor(x * s)) - 4, 0);
      EXPECT_TRUE(p.x >= dst.left && p.x < dst.right) << s << " " << x;
    }
  }
  QonZScaleOffset t(2.0, QonZPoint(1, 1));
  EXPECT_EQ(t.InverseTransformPoint(QonZPoint(-2, 4)), QonZPoint(-2, 1));  // floors
  // The double versions do not round: 0.5 * 2 + 1 = 2 and 3 * 2 + 1 = 7, so the way back gives the
  // starting values.
  QonZRectD d = t.TransformRectD({0.5, 1, 2, 3});
  EXPECT_EQ(d.x1, 2.0);
  EXPECT_EQ(d.y2, 7.0);
  QonZRectD back = t.InverseTransformRectD(d);
  EXPECT_EQ(back.x1, 0.5);
  EXPECT_EQ(back.y2, 3.0);
}

TEST(ScaleOffset, ComposeRelativeAndScaleAround) {
  QonZScaleOffset a(0.75, QonZVector2(12.5, -3));
  QonZScaleOffset b(4.0, QonZVector2(-1, 2.25));
  QonZScaleOffset self = a.RelativeTo(a);
  EXPECT_FALSE(self != QonZScaleOffset());
  EXPECT_EQ(self.GetScale(), 1.0);

  QonZVector2 p(3.25, -7.5);
  // Compose applies a first and then b. For p.x = 3.25, a gives 14.9375 and b then gives 58.75.
  QonZScaleOffset ab = a.Compose(b);
  EXPECT_TRUE(ab.Transform(p).IsNearVector2(b.Transform(a.Transform(p))));
  QonZScaleOffset r = ab.RelativeTo(b);  // r then b is ab, so r is a
  EXPECT_TRUE(r.Transform(p).IsNearVector2(a.Transform(p)));
  EXPECT_TRUE(a.InverseTransformPoint(a.Transform(p)).IsNearVector2(p));

  // The source position under src keeps its place (or moves to dst).
  QonZVector2 src(40, 30), dst(10, 20);
  // The source point shown at (40, 30) is (27.5 / 0.75, 33 / 0.75), about (36.67, 44). To keep it
  // there at scale 3 the offset has to become (-70, -102).
  QonZVector2 under = a.InverseTransformPoint(src);
  // The calls change their object, so each case starts from a fresh copy of a.
  QonZScaleOffset z = a;
  ASSERT_EQ(z.SetScaleAroundPoint(3.0, &src, nullptr), 0);
  EXPECT_EQ(z.GetScale(), 3.0);
  EXPECT_TRUE(z.Transform(under).IsNearVector2(src));
  z = a;
  ASSERT_EQ(z.SetScaleAroundPoint(3.0, &src, &dst), 0);
  EXPECT_TRUE(z.Transform(under).IsNearVector2(dst));
  z = a;
  QonZPoint ps(40, 30);
  ASSERT_EQ(z.SetScaleAround(3.0, &ps, nullptr), 0);
  EXPECT_TRUE(z.Transform(under).IsNearVector2(src));
  z = a;
  // Without a fixed point only the scale changes and the offset stays.
  ASSERT_EQ(z.SetScaleAround(3.0, nullptr, nullptr), 0);
  EXPECT_EQ(z.GetOffset().x, 12.5);

  // Only the integer forms are compared.
  EXPECT_FALSE(QonZScaleOffset(1.0, QonZVector2(0.1, 0)) != QonZScaleOffset(1.0, QonZVector2(0.2, 0)));
  // The offsets 0.1 and 0.6 round to 0 and 1 and so differ, while 0.1 and 0.2 above both round to
  // 0.
  EXPECT_TRUE(QonZScaleOffset(1.0, QonZVector2(0.1, 0)) != QonZScaleOffset(1.0, QonZVector2(0.6, 0)));
}

TEST(ScaleOffset, CoveringRectanglesInBothDirections) {
  const double scales[] = {0.25, 0.3, 1.0, 1.7, 3.0, 16.0};
  const QonZRect rects[] = {{0, 0, 10, 10}, {-13, 7, 29, 8}, {5, -40, 6, -39}, {100, 200, 1000, 777}};
  for (double s : scales) {
    QonZScaleOffset t;
    ASSERT_EQ(t.SetXY(s, 3.4, -7.6), 0);
    for (const QonZRect& r : rects) {
      SCOPED_TRACE(testing::Message() << s << " " << r.left << "," << r.top);
      // The source rectangle needed to fill r: its forward image may be larger than r but must not
      // leave any of it out. WindowRectCovering gives the same promise for the inverse direction.
      const QonZRect image = t.ImageRectCovering(r);
      EXPECT_EQ(image, t.CoveringSourceRect(r));
      const QonZRect f = t.TransformRect(image);
      EXPECT_TRUE(f.left <= r.left && f.top <= r.top && f.right >= r.right && f.bottom >= r.bottom);
      const QonZRect window = t.WindowRectCovering(r);
      const QonZRect b = t.InverseTransformRect(window);
      EXPECT_TRUE(b.left <= r.left && b.top <= r.top && b.right >= r.right && b.bottom >= r.bottom);
    }
  }
}
