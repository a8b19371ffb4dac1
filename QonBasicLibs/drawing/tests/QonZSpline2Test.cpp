// Two points make a segment; more points pass to the spline.
#include <gtest/gtest.h>

#include "QonBasicLibs/drawing/QonZSpline2.h"

// One object is built four times: as a segment of no length, as a real segment, as a spline and
// from refused points. Each build replaces the one before it, so the order also checks that no old
// state remains.
TEST(QonZSpline2, SegmentAndSpline) {
  QonZSpline2 s;
  QonZPolygon2 two;
  two.AddPoint(QonZVector2(3, 4));
  two.AddPoint(QonZVector2(3, 4));
  ASSERT_EQ(s.BuildFromList(two, 0.0, 50), 2);
  EXPECT_TRUE(s.IsSegment());
  EXPECT_EQ(s.GetLength(), 0.0);
  // With both points equal, every parameter from 0 to 1 must give that point, without a division
  // by the length 0.
  for (double t : {0.0, 0.3, 1.0}) {
    QonZVector2 p;
    ASSERT_TRUE(s.Evaluate(t, &p, nullptr, nullptr));
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);
  }
  EXPECT_FALSE(s.Evaluate(1.5, nullptr, nullptr, nullptr));

  const double xs[2] = {0, 6}, ys[2] = {0, 8};
  ASSERT_EQ(s.BuildFromArrays(2, xs, ys, 0.0, 50), 2);
  EXPECT_EQ(s.GetLength(), 10.0);
  EXPECT_EQ(s.SampleCount(), 2);
  EXPECT_EQ(s.KnotParam(1), 1.0);
  // A segment has knots 0 and 1 only; an index past them gives -1.
  EXPECT_EQ(s.KnotParam(2), -1.0);
  QonZVector2 p;
  double dx = 0, dy = 0;
  ASSERT_TRUE(s.FirstSample(&p, &dx, &dy));
  EXPECT_EQ(p.x, 0);
  // The derivative is taken over the parameter range 0 to 1, so it is the full difference 6 - 0,
  // not a unit direction.
  EXPECT_EQ(dx, 6);
  ASSERT_TRUE(s.NextSample(&p, nullptr, nullptr));
  EXPECT_EQ(p.y, 8);
  EXPECT_FALSE(s.NextSample(&p, nullptr, nullptr));

  // Three points: the spline's own knots and samples.
  const double x3[3] = {0, 5, 10}, y3[3] = {0, 5, 0};
  QonZSpline plain;
  const int32_t samples = plain.SetPoints(3, x3, y3, 0.0, 50);
  ASSERT_GT(s.BuildFromArrays(3, x3, y3, 0.0, 50), 0);
  EXPECT_FALSE(s.IsSegment());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.KnotParam(i), plain.GetParameter(i));
  EXPECT_GT(samples, 0);
  // FirstSample starts the walk and NextSample continues it until it returns false.
  int n = s.FirstSample(&p, nullptr, nullptr) ? 1 : 0;
  while (s.NextSample(&p, nullptr, nullptr)) ++n;
  int walked = plain.GetFirstPoint(p, nullptr, nullptr) ? 1 : 0;
  while (plain.GetNextPoint(p, nullptr, nullptr)) ++walked;
  EXPECT_EQ(n, walked);
  EXPECT_NEAR(s.SampleCount(), walked - 1, 1);
  // A refused set-up leaves nothing built.
  const double bad[3] = {1, 1, 1};
  // Three equal points are refused with 0, and the spline built before is gone too.
  EXPECT_EQ(s.BuildFromArrays(3, bad, bad, 0.0, 50), 0);
  EXPECT_FALSE(s.IsBuilt());
}
