// Bounds of turned rectangles, quarter turns of rectangles, angles in
// radians and the side of the square that holds a turned image.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "imaging/filters/RotatedGeometry.h"

namespace {

// Compares the geometry functions with values worked out by hand; the tests share no state. Two
// ways of turning a rectangle are pinned: TransformedBoundingRect turns the corner pixels, the
// last being right - 1 and bottom - 1, and adds one afterwards, while RotateRectQuarterTurns turns
// the edges themselves. Positive angles turn counter-clockwise with y pointing down, so pixel (9,
// 0) lands on (0, -9).
TEST(RotatedGeometry, TransformedBoundingRectOfTurnedRectangles) {
  const struct {
    QonZRect rect;
    double cx, cy, angle;
    QonZRect expected;
  } table[] = {
      {{0, 0, 10, 5}, 0, 0, 0, {0, 0, 10, 5}},
      {{0, 0, 10, 5}, 0, 0, 90, {0, -9, 5, 1}},
      {{0, 0, 10, 5}, 0, 0, -90, {-4, 0, 1, 10}},
      {{0, 0, 10, 5}, 0, 0, 180, {-9, -4, 1, 1}},
      {{0, 0, 10, 5}, 0, 0, 450, {0, -9, 5, 1}},
      // Corner pixels (2, 3) .. (8, 6) about (4, 5): x' = y - 1, y' = 9 - x.
      {{2, 3, 9, 7}, 4, 5, 90, {2, 1, 6, 8}},
  };
  for (const auto& t : table)
    EXPECT_EQ(TransformedBoundingRect(t.rect, t.cx, t.cy, t.angle), t.expected) << t.angle;
  // A wide rectangle turned far away saturates instead of wrapping.
  const QonZRect far = TransformedBoundingRect({0, 0, 2000000000, 1}, 2000000000.0, 0, 180);
  // About cx = 2e9 a half turn gives x' = 4e9 - x: the last pixel, 1999999999, lands on
  // 2000000001, and pixel 0 lands on 4e9, which is clamped.
  EXPECT_EQ(far.left, 2000000001);
  EXPECT_EQ(far.right, INT32_MAX);
  EXPECT_EQ(TransformedBoundingRect({0, 0, 2000000000, 1}, -2000000000.0, 0, 180).left, INT32_MIN);
  double b[4];
  RotatedRectBounds(b, {0, 0, 10, 5}, 0, 0, 30);
  EXPECT_NEAR(b[0], 0.0, 1e-12);
  EXPECT_NEAR(b[1], -9 * 0.5, 1e-12);
  EXPECT_NEAR(b[2], 9 * std::cos(std::numbers::pi / 6) + 4 * 0.5, 1e-12);
  EXPECT_NEAR(b[3], 4 * std::cos(std::numbers::pi / 6), 1e-12);
}

TEST(RotatedGeometry, QuarterTurnsOfRectangles) {
  EXPECT_EQ(RotateRectQuarterTurns({0, 0, 4, 2}, 5, 5, 180), QonZRect(6, 8, 10, 10));
  EXPECT_EQ(RotateRectQuarterTurns({0, 0, 4, 2}, 5, 5, 45), QonZRect(0, 0, 0, 0));
  // The edges follow x' = y + 1 and y' = 3 - x, so y 0..3 becomes 1..4 and x 0..5 becomes -2..3.
  EXPECT_EQ(RotateRectQuarterTurns({0, 0, 5, 3}, 2, 1, 90), QonZRect(1, -2, 4, 3));
}

TEST(RotatedGeometry, AngleToRadiansNormalises) {
  const double pi = std::numbers::pi;
  const double k = 0.017453292519943295;
  const struct {
    double degrees, radians;
  } table[] = {{-90, -90 * k}, {270, -90 * k}, {540, 180 * k}, {180, 180 * k}, {-180, -180 * k},
               {370, 10 * k},  {-190, 170 * k}, {720, 0.0}, {45, 45 * k}};
  // Both -180 and 180 stay as given; angles beyond them fold back by full turns, so -190 becomes
  // 170.
  for (const auto& t : table) EXPECT_DOUBLE_EQ(AngleToRadians(t.degrees), t.radians) << t.degrees;
  EXPECT_NEAR(AngleToRadians(270), -pi / 2, 1e-15);
  EXPECT_NEAR(AngleToRadians(540), pi, 1e-15);
  const double zero = AngleToRadians(0);
  EXPECT_EQ(zero, 0.0);
  // -0.0 compares equal to 0.0, so only the sign bit can tell them apart.
  EXPECT_TRUE(std::signbit(zero)) << "0 degrees is -0.0";
  EXPECT_TRUE(std::isnan(AngleToRadians(std::nan(""))));
}

TEST(RotatedGeometry, CeilHypotIsExact) {
  const struct {
    int32_t x, y, side;
  } table[] = {{3, 4, 5}, {0, 0, 0}, {1, 1, 2}, {4, 3, 5}, {-3, 4, 5}, {6000, 4000, 7212},
               {65535, 65535, 92681}, {94906265, 0, 94906265}, {94906265, 1, 94906266},
               {INT32_MAX, INT32_MAX, INT32_MAX}};
  // The root of 94906265 squared plus 1 exceeds 94906265 by about 5.3e-9, less than half the
  // spacing of doubles there, so rounding up a double square root would miss the extra one.
  for (const auto& t : table) EXPECT_EQ(CeilHypot(t.x, t.y), t.side) << t.x << ", " << t.y;
}

TEST(RotatedGeometry, MatrixTransformsRowVectors) {
  const QonZMatrix3 m(2, 3, 0, 5, 7, 0, 11, 13, 1);
  // The third row is the translation: x is 2 + 50 + 11 = 63 and y is 3 + 70 + 13 = 86.
  const QonZVector2 p = m.Transform(QonZVector2(1, 10));
  EXPECT_EQ(p.x, 1 * 2 + 10 * 5 + 11.0);
  EXPECT_EQ(p.y, 1 * 3 + 10 * 7 + 13.0);
}

}  // namespace
