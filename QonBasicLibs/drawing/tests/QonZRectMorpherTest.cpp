// The morpher on straight and bent paths: curves, mapping, handles, nested
// building and the path record read by an independent python3 reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "QonBasicLibs/drawing/QonZRectMorpher.h"

namespace {

QonZRectMorpher Straight(int32_t mode) {
  QonZRectMorpher m;
  m.SetRect(QonZRectD(0, 0, 200, 40));
  m.SetMode(mode);
  m.AppendPathPoint(QonZVector2(0, 100), 0.0, 1.0);
  m.AppendPathPoint(QonZVector2(400, 100), 0.0, 1.0);
  return m;
}

TEST(QonZRectMorpher, StraightPathGivesParallelCurves) {
  QonZRectMorpher m = Straight(1);
  EXPECT_FALSE(m.IsMorphed());
  m.BeginMorph();
  ASSERT_TRUE(m.AreCurvesBuilt());
  EXPECT_TRUE(m.Middle().IsSegment());
  EXPECT_EQ(m.GetScale(), 2.0);
  // Half the scaled height (40 x 2 / 2) on either side of the path. The
  // offset direction is (cos w, -sin w) with w = atan2(dx, dy) = pi / 2.
  QonZVector2 top, bottom;
  ASSERT_TRUE(m.GetTopHandle(0, &top, false));
  ASSERT_TRUE(m.GetBottomHandle(1, &bottom, false));
  EXPECT_NEAR(top.y, 100 - 40, 1e-9);
  EXPECT_NEAR(bottom.y, 100 + 40, 1e-9);
  EXPECT_NEAR(top.x, 0, 1e-9);
  // The top-left corner lands on the top curve's first sample.
  QonZVector2 first;
  QonZSpline2& t = const_cast<QonZSpline2&>(m.Top());
  ASSERT_TRUE(t.FirstSample(&first, nullptr, nullptr));
  const QonZVector2 corner = m.MapPoint(QonZVector2(0, 0));
  EXPECT_NEAR(corner.x, first.x, 1e-9);
  EXPECT_NEAR(corner.y, first.y, 1e-9);
  const QonZVector2 centre = m.MapPoint(QonZVector2(100, 20));
  EXPECT_NEAR(centre.x, 200, 1e-6);
  EXPECT_NEAR(centre.y, 100, 1e-6);
  // A rectangle of no width maps to fraction 0, not NaN.
  QonZRectMorpher flat = Straight(1);
  flat.SetRect(QonZRectD(5, 0, 5, 40));
  flat.BeginMorph();
  EXPECT_EQ(flat.GetScale(), 0.0);
  EXPECT_FALSE(flat.AreCurvesBuilt());
  const QonZVector2 q = flat.MapPoint(QonZVector2(5, 10));
  EXPECT_FALSE(std::isnan(q.x) || std::isnan(q.y));
  QonZPolygon2 line;
  EXPECT_FALSE(flat.GetPathPolyline(&line));
}

TEST(QonZRectMorpher, PointsNestingAndHandles) {
  QonZRectMorpher m = Straight(1);
  EXPECT_EQ(m.InsertPathPoint(QonZVector2(9, 9), 3), QON_MORPHER_ERR_INDEX);
  EXPECT_EQ(m.InsertPathPoint(QonZVector2(200, 60), 1), 0);
  EXPECT_EQ(m.GetPathCount(), 3);
  EXPECT_TRUE(m.IsMorphed());
  EXPECT_EQ(m.GetAngle(7), 0.0);
  EXPECT_EQ(m.GetHeight(7), 1.0);
  m.BeginMorph();
  m.BeginMorph();  // nested: built once
  ASSERT_TRUE(m.AreCurvesBuilt());
  m.EndMorph();
  EXPECT_TRUE(m.AreCurvesBuilt());
  QonZPolygon2 upper, lower;
  EXPECT_TRUE(m.GetUpperPolyline(&upper));
  EXPECT_TRUE(m.GetLowerPolyline(&lower));
  EXPECT_GT(upper.GetCount(), 10);
  QonZVector2 mid;
  EXPECT_TRUE(m.GetSegmentMidPoint(0, &mid));
  EXPECT_FALSE(m.GetSegmentMidPoint(2, &mid));
  EXPECT_NEAR(m.LengthFraction(1.0), 1.0, 1e-12);
  EXPECT_NEAR(m.LengthFraction(0.0), 0.0, 1e-12);
  QonZSpline2 mapped;
  EXPECT_TRUE(m.MapSegment(&mapped, QonZVector2(0, 0), QonZVector2(200, 0)));

  // Dragging on the straight two-point path, worked by hand: the path
  // runs along +x, so w0 = atan2(400, 0) - pi / 2 = 0. A handle pulled to
  // 30 pixels from the point gives height 30 / (40 x 2 / 2).
  QonZRectMorpher d = Straight(1);
  d.BeginMorph();
  double out = 0;
  const double angle = d.DragHandle(0, false, QonZVector2(0, 130), &out, 2);
  EXPECT_EQ(angle, 0.0);
  EXPECT_NEAR(out, 30.0 / 40.0, 1e-12);
  EXPECT_NEAR(d.GetHeight(0), 0.75, 1e-12);
  // The angle: D = P - p = (0, -30): atan2(0, -30) - 0 = pi.
  const double turned = d.DragHandle(0, false, QonZVector2(0, 130), nullptr, 1);
  EXPECT_NEAR(turned, M_PI, 1e-12);
  EXPECT_NEAR(d.DragHandle(9, false, QonZVector2(), &out, 3), 0.0, 0);
  d.EndMorph();
  EXPECT_FALSE(d.AreCurvesBuilt());
}

class QonZRectMorpherFile : public TestTempFolder {};

TEST_F(QonZRectMorpherFile, PathRecordMatchesAnIndependentReader) {
  QonZRectMorpher m = Straight(1);
  m.SetAngle(1, 0.25);
  m.SetHeight(0, 1.5);
  const std::string p = dir + "/path.bin";
  QonZFileFormat f;
  ASSERT_EQ(f.CreateFile(p.c_str()), 0);
  ASSERT_EQ(f.BeginChunk(1, 0), 0);
  ASSERT_EQ(m.WriteTo(&f), 0);
  ASSERT_EQ(f.EndChunk(), 0);
  ASSERT_EQ(f.Close(), 0);
  const std::string script = dir + "/read.py";
  std::ofstream(script) << R"(import struct, sys
d = open(sys.argv[1], 'rb').read()[96:]
n = struct.unpack_from('<I', d, 0)[0]
pts = [struct.unpack_from('<4d', d, 4 + 32 * i) for i in range(n)]
rect = struct.unpack_from('<4d', d, 4 + 32 * n)
assert n == 2 and len(d) == 4 + 32 * n + 32, (n, len(d))
assert pts[0] == (0.0, 100.0, 0.0, 1.5) and pts[1] == (400.0, 100.0, 0.25, 1.0), pts
assert rect == (0.0, 0.0, 200.0, 40.0), rect
)";
  ASSERT_EQ(std::system((QON_TEST_PYTHON " " + script + " " + p).c_str()), 0);
  QonZFileFormat r;
  ASSERT_EQ(r.OpenRead(p.c_str()), 0);
  ASSERT_EQ(r.ReadNextChunk(nullptr, nullptr, nullptr), 0);
  QonZRectMorpher back;
  back.AppendPathPoint(QonZVector2(1, 1), 0, 1);  // emptied by the read
  ASSERT_EQ(back.ReadFrom(&r), 0);
  EXPECT_EQ(back.GetPathCount(), 2);
  EXPECT_EQ(back.GetAngle(1), 0.25);
  EXPECT_EQ(back.GetRect().x2, 200.0);
  EXPECT_NE(back.ReadFrom(&r), 0);  // past the chunk
}

}  // namespace
