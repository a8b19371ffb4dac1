// The picker's conversions and the piecewise-linear tables.
#include <gtest/gtest.h>

#include <cmath>

#include "QonE/engine/QonEWBTargetCalc.h"
#include "QonE/engine/QonZLinearTable.h"

namespace {

constexpr int16_t kFail = -1;

TEST(QonZLinearTableFixed, IdentityOverBytesExtendsTheLine) {
  const QonZVector2 pts[2] = {{0, 0}, {1, 1}};
  QonZLinearTableFixed t;
  ASSERT_EQ(t.Build(pts, 2, 255, 255), 0);
  for (int32_t x = -40; x <= 400; ++x) ASSERT_EQ(t.Lookup(x), x);
  QonZLinearTableFixed empty;
  EXPECT_EQ(empty.Build(pts, 1, 255, 255), 0);
  EXPECT_EQ(empty.Lookup(1234), 1234);
}

TEST(QonZLinearTable, SegmentsFromAnyStartAndEqualX) {
  const QonZVector2 pts[4] = {{0, 0}, {1, 10}, {1, 20}, {3, 40}};
  QonZLinearTable t;
  ASSERT_EQ(t.Build(pts, 4), 0);
  // Looked up in an order that moves the cached segment both ways.
  const double xs[] = {2.5, 0.5, -1, 1, 5, 0.25};
  const double want[] = {35, 5, -10, 20, 60, 2.5};
  for (size_t i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(t.Lookup(xs[i]), want[i]) << xs[i];
}

QonEWBTargetCalc* Picker(QonZObjRef* holder) {
  auto* calc = new QonEWBTargetCalc();
  holder->SetLocked(calc);
  calc->SetSource(QonZObjRef(new QonEWBTargetCalc()));
  calc->SetPickerSize(201, 101);
  calc->SetWindow(0.16, 0.08, 0.50, 0.06);  // u' 0.16..0.24, v' 0.50..0.44
  calc->SetReference(QonZVector2(0.1978, 0.4683));
  // A constant brightness factor of 3: white comes out at full scale.
  const QonZVector2 radius[2] = {{0, 3}, {1, 3}};
  EXPECT_EQ(calc->SetRadiusTable(radius, 2), 0);
  return calc;
}

TEST(QonEWBTargetCalc, PositionsChromaticitiesAndColours) {
  QonZObjRef h;
  QonEWBTargetCalc* calc = Picker(&h);
  QonZVector2 pos;
  ASSERT_EQ(calc->ChromaticityToPosition(&pos, QonZVector2(0.16, 0.50)), 0);
  EXPECT_DOUBLE_EQ(pos.x, 0);
  EXPECT_DOUBLE_EQ(pos.y, 0);
  EXPECT_EQ(calc->ChromaticityToPosition(nullptr, QonZVector2(0.16, 0.50)), kFail);

  // sRGB white is the D65 white point.
  const double white[3] = {255, 255, 255};
  QonZVector2 uv;
  ASSERT_EQ(calc->ColorToChromaticity(white, &uv), 0);
  EXPECT_NEAR(uv.x, 0.1978, 1e-3);
  EXPECT_NEAR(uv.y, 0.4683, 1e-3);

  // u'v' (0.21, 0.47): linear red / green 1.2677 and blue / green 1.0155,
  // computed apart with the IEC 61966-2-1 matrix.
  // A factor of 1.5 keeps the components below full scale.
  const QonZVector2 dimmer[2] = {{0, 1.5}, {1, 1.5}};
  ASSERT_EQ(calc->SetRadiusTable(dimmer, 2), 0);
  double colour[3];
  ASSERT_EQ(calc->ChromaticityToColor(QonZVector2(0.21, 0.47), colour), 0);
  for (double v : colour) ASSERT_LT(v, 255);
  auto linear = [](double e) {
    e /= 255;
    return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
  };
  EXPECT_NEAR(linear(colour[2]) / linear(colour[1]), 1.2677, 2e-3);
  EXPECT_NEAR(linear(colour[0]) / linear(colour[1]), 1.0155, 2e-3);

  // Position -> colour -> position comes back.
  const QonZVector2 at(120, 30);
  QonZVector2 seen;
  ASSERT_EQ(calc->PositionToColor(colour, at, &seen), 0);
  EXPECT_NEAR(seen.x, 0.16 + 0.08 / 200 * 120, 1e-12);
  QonZVector2 back;
  ASSERT_EQ(calc->ColorToPosition(&back, colour), 0);
  EXPECT_NEAR(back.x, at.x, 1e-6);
  EXPECT_NEAR(back.y, at.y, 1e-6);

  // Far outside the gamut: a negative linear component fails after writing.
  EXPECT_EQ(calc->ChromaticityToColor(QonZVector2(0.05, 0.55), colour), kFail);
}

TEST(QonEWBTargetCalc, EveryConversionFailsWithoutASource) {
  QonEWBTargetCalc calc;
  calc.SetPickerSize(10, 10);
  calc.SetWindow(0.1, 0.1, 0.5, 0.1);
  double colour[3] = {1, 2, 3};
  QonZVector2 p(5, 5), uv;
  EXPECT_EQ(calc.PositionToColor(colour, p, &uv), kFail);
  EXPECT_EQ(calc.ChromaticityToPosition(&p, uv), kFail);
  EXPECT_EQ(calc.ColorToPosition(&p, colour), kFail);
  EXPECT_EQ(calc.ChromaticityToColor(QonZVector2(0.2, 0.47), colour), kFail);
  EXPECT_EQ(calc.ColorToChromaticity(colour, &uv), kFail);
  EXPECT_EQ(colour[0], 1);
  // The fixed encode table maps 8-bit linear to 8-bit sRGB.
  EXPECT_EQ(calc.GetEncodeTableFixed().Lookup(0), 0);
  EXPECT_EQ(calc.GetEncodeTableFixed().Lookup(255), 255);
  EXPECT_NEAR(calc.GetEncodeTableFixed().Lookup(51), 255 * (1.055 * std::pow(0.2, 1 / 2.4) - 0.055), 1.0);
}

}  // namespace
