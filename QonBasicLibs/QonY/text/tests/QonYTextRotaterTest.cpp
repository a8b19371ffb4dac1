// Tests of QonYTextRotater: a text maker that owns a morphable glyph path and
// turns it by an angle.
#include "QonBasicLibs/QonY/text/QonYTextRotater.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/tests/QonYMetalTestSupport.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

using plat::Point;
using Rotater = ::QonYTextRotater;

// The temporary folder gives the Python checks a directory to run in. This name hides the tested
// class inside the namespace, which is why the alias Rotater names it with a leading "::".
class QonYTextRotater : public TestTempFolder {};

// A rotater whose path is the given points (one figure of lines).
void SetPath(Rotater* r, const std::vector<Point>& pts) {
  // Allocation comes first because the point and type arrays filled below are sized by it.
  ASSERT_TRUE(r->Allocate(static_cast<int32_t>(pts.size())));
  for (size_t i = 0; i < pts.size(); ++i) {
    r->GetPoints()[i] = pts[i];
    r->GetTypes()[i] = i == 0 ? 6 : 2;
  }
  // Type 6 starts a figure, 2 draws a line and the added 1 closes the figure at its last point.
  // The list must not be empty, or this index would wrap around.
  r->GetTypes()[pts.size() - 1] |= 1;
}

std::vector<Point> Points(const Rotater& r) {
  return std::vector<Point>(r.GetPoints(), r.GetPoints() + r.GetCount());
}

// The fifth point lies inside the box. It doesn't affect the bounds of 219 x 99, but it must move
// with the corners.
const std::vector<Point> kBox = {{0, 0}, {219, 0}, {219, 99}, {0, 99}, {40, 50}};

TEST_F(QonYTextRotater, LayoutAtAngleZero) {
  // In the rows with a rectangle the centre starts at 100 / 2 * 0.05 = 2.5 and 50 / 2 * 0.05 =
  // 1.25. Without shiftFirst the final shift by (10, 20) takes off 0.5 and 1, giving 2.0 and 0.25,
  // and moves the origin to -0.5. With shiftFirst the centre and origin keep their values, though
  // the points end up the same.
  struct Case {
    int32_t height;
    bool shiftFirst;
    bool withRect;
    std::vector<Point> points;  // after the layout
    int32_t right, bottom;
    double sourceWidth;
    double centreX, centreY, originX;
  } cases[] = {
      // The centre at half the outline box.
      {7200, false, false, kBox, 219 / 20, 99 / 20, 219, 5.475, 2.475, 0},
      {3600, false, false, kBox, 21, 9, 438, 10.95, 4.95, 0},    // 219 * 2 * 0.05 = 21.9
      {9000, false, false, kBox, 8, 3, 175.2, 4.38, 1.98, 0},    // 219 * 0.8 * 0.05 = 8.76
      {0, false, false, kBox, 10, 4, 219, 5.475, 2.475, 0},      // no height: unscaled
      // A given rectangle (10, 20, 110, 70) overrides the bounds; its left
      // and top also make the final shift.
      {7200, false, true, {{-10, -20}, {209, -20}, {209, 79}, {-10, 79}, {30, 30}}, 5, 2, 100, 2.0, 0.25, -0.5},
      {7200, true, true, {{-10, -20}, {209, -20}, {209, 79}, {-10, 79}, {30, 30}}, 5, 2, 100, 2.5, 1.25, 0},
  };
  for (const Case& c : cases) {
    // A new rotater for each case, because the layout moves the points in place.
    Rotater r;
    SetPath(&r, kBox);
    const QonZRect given(10, 20, 110, 70);
    r.Layout(c.shiftFirst, c.height, c.withRect ? &given : nullptr);
    EXPECT_EQ(Points(r), c.points) << c.height;
    EXPECT_EQ(r.textRect, QonZRect(0, 0, c.right, c.bottom)) << c.height;
    EXPECT_NEAR(r.sourceWidth, c.sourceWidth, 1e-9) << c.height;
    EXPECT_NEAR(r.rotatedCentre[0], c.centreX, 1e-9) << c.height;
    EXPECT_NEAR(r.rotatedCentre[1], c.centreY, 1e-9) << c.height;
    EXPECT_NEAR(r.rotatedOrigin[0], c.originX, 1e-9) << c.height;
    // The outline box keeps the fraction that the text rectangle drops: 219 * 0.05 is 10.95 here
    // and 10 there.
    EXPECT_NEAR(r.outlineBox[2], c.sourceWidth * 0.05, 1e-9) << c.height;
  }
}

TEST_F(QonYTextRotater, NinetyDegreesTurnsTheText) {
  Rotater r;
  SetPath(&r, kBox);
  // The angle is in degrees and has to be set before the layout that applies it.
  r.angle = 90;
  r.Layout(false, 7200);
  // (x, y) becomes (-y, x), then the outline moves by its minimum x -99.
  ASSERT_EQ(r.GetCount(), static_cast<int32_t>(kBox.size()));
  for (size_t i = 0; i < kBox.size(); ++i) {
    // For example (219, 99) turns into (-99, 219) and then moves to (0, 219). The tolerance of 1
    // leaves room for rounding.
    EXPECT_NEAR(r.GetPoint(int32_t(i)).x, -kBox[i].y + 99, 1) << i;
    EXPECT_NEAR(r.GetPoint(int32_t(i)).y, kBox[i].x, 1) << i;
  }
  // About h/20 x w/20.
  EXPECT_NEAR(r.textRect.right, 99 / 20, 1);
  EXPECT_NEAR(r.textRect.bottom, 219 / 20, 1);
  EXPECT_NEAR(r.rotatedCentre[0], (-49.5 + 99) * 0.05, 0.06);
  EXPECT_NEAR(r.rotatedCentre[1], 109.5 * 0.05, 0.06);
  EXPECT_NEAR(r.rotatedOrigin[0], 99 * 0.05, 0.06);
  // This turns the opposite way to the path, where (10, 0) would become (0, 10).
  const QonZPoint m = r.RotateMirrored(10, 0);
  EXPECT_EQ(m.x, 0);
  EXPECT_EQ(m.y, -10);
}

TEST_F(QonYTextRotater, HandleQueriesTurnWithTheText) {
  Rotater r;
  SetPath(&r, kBox);
  r.SetRect(QonZRectD(0, 0, 219, 99));
  r.AppendPathPoint({0, 50}, 0, 1);
  r.AppendPathPoint({110, 20}, 0, 1.5);
  r.AppendPathPoint({219, 50}, 0, 1);
  ASSERT_TRUE(r.ApplyMorph());
  for (double a : {0.0, 30.0}) {
    r.angle = a;
    // Calls through the base reference reach the rotater's overrides, while the calls qualified
    // with the base class name skip them and give the unturned values to compare with.
    QonYPathDataHolder& h = r;
    for (int32_t i = 0; i < 3; ++i) {
      QonZVector2 got, base;
      ASSERT_TRUE(h.GetUpperHandle(i, &got));
      ASSERT_TRUE(h.QonYPathDataHolder::GetUpperHandle(i, &base));
      // At angle 0 the handle must equal the base value exactly.
      const QonZVector2 want = a == 0 ? base : r.RotatePoint(base);
      EXPECT_EQ(got.x, want.x) << a;
      EXPECT_EQ(got.y, want.y) << a;
      ASSERT_TRUE(h.GetControlPoint(i, &got));
      ASSERT_TRUE(h.QonYPathDataHolder::GetControlPoint(i, &base));
      EXPECT_EQ(got.x, r.RotateIfNeeded(base).x);
    }
    auto edge = h.GetEdgeB();
    auto baseEdge = h.QonYPathDataHolder::GetEdgeB();
    ASSERT_EQ(edge->GetCount(), baseEdge->GetCount());
    ASSERT_GT(edge->GetCount(), 0);
    EXPECT_EQ(edge->GetPoint(3).y, r.RotateIfNeeded(baseEdge->GetPoint(3)).y);
  }
  // Only indexes 0 to 2 exist; index 3 returns false even with a null output.
  EXPECT_FALSE(r.GetLowerHandle(3, nullptr));
}

TEST_F(QonYTextRotater, GeometryAndAngleAgainstAStructReader) {
  if (!qon_metal_test::HavePython()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  Rotater r;
  // The record stores both sizes as 32-bit integers, cut towards zero: 1234.9 becomes 1234 and
  // -56.7 becomes -56, not -57.
  r.sourceWidth = 1234.9;
  r.sourceHeight = -56.7;
  // Eight different values in record order: four for the outline box, two for the centre and two
  // for the origin. A swapped or shifted field would show.
  const double eight[8] = {0.5, -1.25, 61.75, 2.0e5, 3.125, -7.5, 1e-3, 42};
  std::copy_n(eight, 4, r.outlineBox);
  std::copy_n(eight + 4, 2, r.rotatedCentre);
  std::copy_n(eight + 6, 2, r.rotatedOrigin);
  r.angle = -33.25;
  TextLayoutBlock layout;
  std::fill(std::begin(layout.bytes), std::end(layout.bytes), 0xEE);
  TextFontBlock font;
  ASSERT_TRUE(r.SaveGeometry(&layout));
  // The angle goes into the font record, apart from the rest of the geometry.
  r.SaveAngle(&font);
  // Reads the fields by the record tables; the untouched layout bytes stay.
  const std::string program = R"(
import struct, sys
lay = bytes.fromhex(sys.stdin.readline().strip())
font = bytes.fromhex(sys.stdin.readline().strip())
assert len(lay) == 152 and len(font) == 144
w, h = struct.unpack_from('<ii', lay, 4)
d = struct.unpack_from('<8d', lay, 16)
a, = struct.unpack_from('<d', font, 128)
rest = lay[0:4] + lay[12:16] + lay[80:152]
print(w, h, ' '.join(repr(v) for v in d), repr(a), all(b == 0xEE for b in rest))
)";
  const std::string out = qon_metal_test::RunPython(dir, program, qon_metal_test::Hex(layout.bytes, 152) + "\n" + qon_metal_test::Hex(font.bytes, 144) + "\n");
  std::istringstream in(out);
  int32_t w = 0, h = 0;
  in >> w >> h;
  EXPECT_EQ(w, 1234);
  EXPECT_EQ(h, -56);
  for (double v : eight) {
    double got = 0;
    in >> got;
    // Exact comparison works because Python's repr prints enough digits to restore the same
    // double.
    EXPECT_EQ(got, v);
  }
  double a = 0;
  std::string untouched;
  in >> a >> untouched;
  EXPECT_EQ(a, -33.25);
  EXPECT_EQ(untouched, "True") << out;

  Rotater back;
  ASSERT_TRUE(back.LoadGeometry(layout));
  // The fraction was lost in saving, so a loaded rotater has whole sizes while the other values
  // return unchanged.
  EXPECT_EQ(back.sourceWidth, 1234);
  EXPECT_EQ(back.sourceHeight, -56);
  EXPECT_EQ(back.outlineBox[3], 2.0e5);
  EXPECT_EQ(back.rotatedCentre[1], -7.5);
  EXPECT_EQ(back.rotatedOrigin[1], 42);
}

}  // namespace
