// Plane geometry helpers and the six-sample cubic: aspect fits, segment and
// circle crossings, the circle points of a rectangle, the displacement range
// of the converter and the cubic's fixed points.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "QonBasicLibs/QonY/QonYRectFit.h"
#include "QonE/geometry/CubicSegment.h"
#include "QonE/geometry/QonZPlaneGeometry.h"
#include "codecs/raw/geometry/QonZDistortionCnv.h"

namespace {

std::vector<QonZVector2> Points(const QonZList& list) {
  std::vector<QonZVector2> v;
  for (const QonZListElement* e = list.GetHead(); e && e != list.End(); e = e->next)
    v.push_back(static_cast<const QonZPointListElement*>(e)->value);
  return v;
}

TEST(QonZPlaneGeometry, AspectFitsInIntegersAndDoubles) {
  struct Row {
    QonZRect outer, aspect, expected;
  };
  const Row rows[] = {
      {{0, 0, 4000, 3000}, {0, 0, 3, 2}, {0, 167, 4000, 2833}},   // wider aspect: 2666 lines, 167 down
      {{0, 0, 3000, 3000}, {0, 0, 2, 3}, {500, 0, 2500, 3000}},   // taller aspect
      {{10, 20, 410, 320}, {5, 5, 9, 8}, {10, 20, 410, 320}},     // the same ratio
      {{0, 0, 400, 300}, {0, 0, 0, 2}, {0, 0, 0, 0}},             // no area
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.outer.right << "x" << r.outer.bottom);
    EXPECT_EQ(FitRectToAspect(r.outer, r.aspect), r.expected);
  }
  const QonZRectD d = FitRectToAspectD(QonZRectD(0, 0, 4000, 3000), QonZRectD(0, 0, 3, 2));
  EXPECT_DOUBLE_EQ(d.y2 - d.y1, 4000.0 / 1.5);
  EXPECT_DOUBLE_EQ(d.y1, (3000 - 4000.0 / 1.5) / 2);
  EXPECT_DOUBLE_EQ(d.x2, 4000);
  const QonZRectD zero = FitRectToAspectD(QonZRectD(0, 0, 10, 10), QonZRectD(0, 0, 1e-11, 1));
  EXPECT_EQ(zero.x1 + zero.x2 + zero.y1 + zero.y2, 0);
}

TEST(QonZPlaneGeometry, SegmentsAndTheirCircleCrossings) {
  QonZFig2LineP s(QonZVector2(1, 1), QonZVector2(1, 1));
  EXPECT_EQ(s.length, 0);
  EXPECT_EQ(s.Set({0, 0}, {0, 0}), -1);
  EXPECT_EQ(s.Set({0, 0}, {3, 4}), 0);
  EXPECT_DOUBLE_EQ(s.length, 5);
  EXPECT_DOUBLE_EQ(s.direction.x, 0.6);

  struct Row {
    QonZVector2 p0, p1;
    double radius;
    int32_t line, segment;
    double t0;
  };
  const Row rows[] = {
      {{-5, 2}, {5, 2}, 2, 1, 1, 5},     // tangent: one solution at t = -b
      {{-5, 0}, {0, 0}, 2, 2, 1, 3},     // ends inside: one crossing
      {{-5, 0}, {5, 0}, 2, 2, 2, 3},     // through: two, the smaller first
      {{-5, 3}, {5, 3}, 2, 0, 0, 0},     // misses
      {{3, 0}, {5, 0}, 2, 2, 0, -5},     // the line crosses behind the start
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.p0.x << "," << r.p0.y);
    const QonZFig2LineP seg(r.p0, r.p1);
    QonZVector2 p[2];
    double t[2];
    EXPECT_EQ(LineCircleIntersect({0, 0}, r.radius, seg, p, t), r.line);
    if (r.line > 0) {
      EXPECT_DOUBLE_EQ(t[0], r.t0);
    }
    if (r.line == 2) {
      EXPECT_LT(t[0], t[1]);
    }
    EXPECT_EQ(SegmentCircleIntersect({0, 0}, r.radius, seg, p, t), r.segment);
  }
  QonZList segments, points;
  EXPECT_EQ(CircleSegmentListPoints({0, 0}, 2, segments, &points), 0);
  AppendSegment(&segments, QonZFig2LineP({-5, 0}, {5, 0}));
  EXPECT_EQ(CircleSegmentListPoints({0, 0}, 0, segments, &points), 0);
  EXPECT_EQ(CircleSegmentListPoints({0, 0}, 2, segments, &points), 2);
  EXPECT_EQ(points.GetCount(), 2);
}

TEST(QonZPlaneGeometry, CirclePointsOfARectangleLeaveOutTheRightAndBottomEdges) {
  // Centre (10, 10), radius 10, rectangle 0..20: the extreme points (0, 10)
  // and (10, 0) lie inside, (20, 10) and (10, 20) on the excluded edges; the
  // circle touches each edge once.
  QonZList points;
  const int32_t n = CircleRectPoints(&points, {10, 10}, 10, QonZRectD(0, 0, 20, 20));
  const std::vector<QonZVector2> v = Points(points);
  ASSERT_EQ(n, int32_t(v.size()));
  ASSERT_GE(v.size(), 2u);
  EXPECT_EQ(v[0].x, 0);
  EXPECT_EQ(v[0].y, 10);
  EXPECT_EQ(v[1].x, 10);
  EXPECT_EQ(v[1].y, 0);
  for (size_t i = 2; i < v.size(); ++i) {
    const bool onEdge = v[i].x == 0 || v[i].x == 20 || v[i].y == 0 || v[i].y == 20;
    EXPECT_TRUE(onEdge) << v[i].x << "," << v[i].y;
  }
  EXPECT_EQ(v.size(), 2u + 4u);
}

TEST(QonZPlaneGeometry, DisplacementExtentOfScaleAndRotation) {
  // A pure scale of 2 about (50, 50): displacement (p - c) over the
  // rectangle 0..100, the circles starting at radius 0.
  QonZDistortionCnv cnv;
  ASSERT_EQ(cnv.Setup(20000, {50, 50}, nullptr, 0, 2.0, 0, nullptr), 0);
  QonZDisplacementRange r;
  ASSERT_EQ(DisplacementExtent(cnv, QonZRectD(0, 0, 100, 100), &r), 0);
  EXPECT_NEAR(r.minX, -50, 1e-9);
  EXPECT_NEAR(r.maxX, 50, 1e-9);
  EXPECT_NEAR(r.minY, -50, 1e-9);
  EXPECT_NEAR(r.maxY, 50, 1e-9);
  // A centre outside the rectangle: the nearest candidate gives rmin.
  ASSERT_EQ(DisplacementExtent(cnv, QonZRectD(60, 60, 100, 100), &r), 0);
  EXPECT_NEAR(r.minX, 10, 1e-9);
  EXPECT_NEAR(r.maxX, 50, 1e-9);

  // A radial curve: every sampled displacement lies within the extent.
  QonZSplineCurve curve;
  ASSERT_EQ(BuildDistortionProfile(&curve, 0.9, 0.3, 0.03), 0);
  ASSERT_EQ(cnv.Setup(200 * 200 + 150 * 150, {100, 75}, &curve, 1.0, 1.0, 0.05, nullptr), 0);
  ASSERT_EQ(DisplacementExtent(cnv, QonZRectD(0, 0, 200, 150), &r), 0);
  for (int y = 0; y <= 150; y += 5)
    for (int x = 0; x <= 200; x += 5) {
      const QonZVector2 q = cnv.MapToSource({double(x), double(y)});
      EXPECT_GE(q.x - x, r.minX - 0.5);
      EXPECT_LE(q.x - x, r.maxX + 0.5);
      EXPECT_GE(q.y - y, r.minY - 0.5);
      EXPECT_LE(q.y - y, r.maxY + 0.5);
    }
}

TEST(QonZPlaneGeometry, VectorAndRectangleCorners) {
  QonZVector2 v(3, 4), copy;
  EXPECT_EQ(v.LengthSquared(), 25);
  v.Scale(2, &copy);
  EXPECT_EQ(copy.x, 6);
  v.RotateSelf(std::acos(-1.0) / 2);
  EXPECT_NEAR(v.x, -8, 1e-12);
  EXPECT_NEAR(v.y, 6, 1e-12);
  const QonZRectD r(1, 2, 3, 4);
  EXPECT_EQ(r.GetTopRight().x, 3);
  EXPECT_EQ(r.GetBottomLeft().y, 4);
  EXPECT_EQ(GetSegmentEndPoint(r).x, 3);
  EXPECT_EQ(GetSegmentEndPoint(r).y, 4);
}

TEST(QonZPlaneGeometry, CubicSegmentFixedPoints) {
  CubicSegment cubic;
  struct Row {
    int32_t s[6];
  };
  const Row rows[] = {{{0, 100, 200, 300, 400, 500}}, {{5, 900, 20, 4000, 10, 65535}}, {{7, 7, 7, 7, 7, 7}}};
  for (const Row& r : rows) {
    ASSERT_EQ(cubic.Fit(r.s, true), 0);
    EXPECT_EQ(cubic.Evaluate(0), r.s[2]);
    ASSERT_EQ(cubic.Fit(r.s, false), 0);
    EXPECT_EQ(cubic.Evaluate(0), r.s[2]);
  }
  // Linear samples: the coarse form reaches y3 at v = 1024, the fine one
  // gives b = 0 and c = 128 x 128 x the step.
  const int32_t line[6] = {0, 100, 200, 300, 400, 500};
  cubic.Fit(line, true);
  EXPECT_EQ(cubic.Evaluate(1024), 300);
  EXPECT_EQ(cubic.Evaluate(512), 250);
  cubic.Fit(line, false);
  EXPECT_EQ(cubic.a, 0);
  EXPECT_EQ(cubic.b, 0);
  EXPECT_EQ(cubic.c, 128 * 128 * 100);
  cubic.Release();
  EXPECT_EQ(cubic.Fit(line, true), 0);
}

}  // namespace
