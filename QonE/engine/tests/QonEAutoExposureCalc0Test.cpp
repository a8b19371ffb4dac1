// Automatic exposure on scans of synthetic 16-bit sources.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "QonE/engine/QonEAutoExposureCalc0.h"
#include "QonE/engine/QonEISScanAuto.h"
#include "QonE/engine/tests/ScanTestSource.h"

namespace {

using scantest::MemorySource;
constexpr int16_t kFail = -1;
const double kAim = std::log2(0.85 / 0.13);  // about 2.709

// The 160-grid result of scanning a 316 x 158 source (two pixels a zone).
QonZObjRef ScanOf(const std::function<uint16_t(int32_t, int32_t, int32_t)>& f, uint16_t white = 65535) {
  auto* src = new MemorySource(316, 158, 48);
  src->SetMax(white, white, white);
  src->Fill48(f);
  QonZObjRef node(new QonEISScanAuto());
  auto* scan = static_cast<QonEISScanAuto*>(node.object);
  scan->Connect(QonZObjRef(src));
  QonZObjRef result;
  EXPECT_EQ(scan->Scan(nullptr, nullptr), 0);
  EXPECT_EQ(scan->GetResult(&result, 8, 160), 0);
  return result;
}

const QonEISScanAutoResult& R(const QonZObjRef& h) { return *static_cast<QonEISScanAutoResult*>(h.object); }

TEST(QonEAutoExposureCalc0, GreyAtTheTargetLevelNeedsNoCorrection) {
  // White 10000, so 13 % is exactly 1300.
  const QonZObjRef res = ScanOf([](int32_t, int32_t, int32_t) -> uint16_t { return 1300; }, 10000);
  QonEAutoExposureCalc0 calc;
  QonEAutoExposureDetail d;
  double ev = 99;
  ASSERT_EQ(calc.CalcAE(&ev, R(res), &d, -2, 5), 0);
  EXPECT_EQ(d.valid, 1);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(d.averageEV[c], 0.0, 1e-12);
    EXPECT_NEAR(kAim - d.highlightEV[c], 2.709, 1e-3);
  }
  EXPECT_NEAR(ev, 0.0, 1e-12);
}

TEST(QonEAutoExposureCalc0, FullRangeAndFloorZonesAndTheLimits) {
  // A zone at the top of the measured range: ev log2(1 / 0.13), about 2.943.
  const QonZObjRef top = ScanOf([](int32_t, int32_t, int32_t) -> uint16_t { return 65525; });
  QonEAutoExposureCalc0 calc;
  QonEAutoExposureDetail d;
  double ev = 0;
  ASSERT_EQ(calc.CalcAE(&ev, R(top), &d, -2, 5), 0);
  EXPECT_NEAR(d.averageEV[1], 2.943, 1e-3);
  EXPECT_NEAR(d.correction, -2.943, 1e-3);
  EXPECT_DOUBLE_EQ(ev, -2.0);  // the lower limit

  // Below 0.13 / 32 of the range: ev -5 for every zone. Such zones fall
  // below the distributions' range, so no highlight bin is found (0) and the
  // candidates are three times +5 and three times 2.709.
  const QonZObjRef dark = ScanOf([](int32_t, int32_t, int32_t) -> uint16_t { return 200; });
  ASSERT_EQ(calc.CalcAE(&ev, R(dark), &d, -2, 5), 0);
  EXPECT_DOUBLE_EQ(d.averageEV[0], -5.0);
  EXPECT_DOUBLE_EQ(d.highlightEV[2], 0.0);
  EXPECT_NEAR(d.correction, kAim, 1e-12);
  EXPECT_NEAR(ev, kAim, 1e-12);
  // ev never falls below -5, so no correction exceeds +5: the clamp shows
  // against a lower upper limit, with the detail keeping the value.
  ASSERT_EQ(calc.CalcAE(&ev, R(dark), &d, -2, 1), 0);
  EXPECT_DOUBLE_EQ(ev, 1.0);
  EXPECT_NEAR(d.correction, kAim, 1e-12);
  ASSERT_EQ(calc.CalcAE(&ev, R(top), &d, -1, 5), 0);
  EXPECT_DOUBLE_EQ(ev, -1.0);
}

TEST(QonEAutoExposureCalc0, ChromaWeightsCountTheSmallestChannelOnce) {
  // Left half grey 20000; right half (4000, 10000, 12000), channel 0 smallest.
  const QonZObjRef res = ScanOf([](int32_t x, int32_t, int32_t c) -> uint16_t {
    if (x < 158) return 20000;
    return c == 0 ? 4000 : c == 1 ? 10000 : 12000;
  });
  QonEAutoExposureCalc0 calc;
  QonEAutoExposureDetail d;
  double ev = 0;
  ASSERT_EQ(calc.CalcAE(&ev, R(res), &d, -2, 5), 0);
  auto evOf = [](double v) { return std::log2(v / 65535 / 0.13); };
  // B0: both halves weigh 1, so its 88th percentile lies in the grey half.
  EXPECT_NEAR(d.highlightEV[0], evOf(20000), 1e-9);
  // B1, B2: the coloured zones weigh their chroma (31) against the grey 1.
  EXPECT_NEAR(d.highlightEV[1], evOf(10000), 1e-9);
  EXPECT_NEAR(d.highlightEV[2], evOf(12000), 1e-9);
}

TEST(QonEAutoExposureCalc0, FailuresAndTheAllZeroWeightCase) {
  QonEAutoExposureCalc0 calc;
  QonEISScanAutoResult bayer;
  bayer.pixelFormat = 17;
  bayer.zoneRange = QonZRect(0, 0, 4, 4);
  double ev = 42;
  EXPECT_EQ(calc.CalcAE(&ev, bayer, nullptr, -2, 5), kFail);
  QonEISScanAutoResult empty;
  empty.pixelFormat = 48;
  empty.white = QonZColor4I(4095, 4095, 4095, 4095);
  empty.black = QonZColor4I(0, 0, 0, 0);
  EXPECT_EQ(calc.CalcAE(&ev, empty, nullptr, -2, 5), kFail);  // no zone range
  // White at black: no usable range (the division is refused, outputs kept).
  QonEISScanAutoResult flat;
  flat.pixelFormat = 48;
  flat.zoneRange = QonZRect(0, 0, 1, 1);
  flat.white = flat.black = QonZColor4I(500, 500, 500, 500);
  EXPECT_EQ(calc.CalcAE(&ev, flat, nullptr, -2, 5), kFail);
  EXPECT_EQ(ev, 42);

  // One valid zone whose texture weight is 0 (no pixels counted): it still
  // takes part with full weight instead of dividing by zero.
  QonEISScanAutoResult one;
  one.pixelFormat = 48;
  one.white = QonZColor4I(10000, 10000, 10000, 10000);
  one.black = QonZColor4I(0, 0, 0, 0);
  one.zoneRange = QonZRect(5, 5, 6, 6);
  QonEISScanAutoZone& z = one.Zone(5, 5);
  z.mean = QonZColor4I(325, 325, 325, 325);  // a quarter of 13 %: ev -2
  z.meanValid = 1;
  QonEAutoExposureDetail d;
  ASSERT_EQ(calc.CalcAE(&ev, one, &d, -2, 5), 0);
  EXPECT_NEAR(d.averageEV[0], -2.0, 1e-12);
  EXPECT_NEAR(ev, 2.0, 1e-12);

  // No valid zone at all: candidates 0 and 2.709, correction 0.
  one.Zone(5, 5).meanValid = 0;
  ASSERT_EQ(calc.CalcAE(&ev, one, &d, -2, 5), 0);
  EXPECT_EQ(ev, 0.0);
}

TEST(QonEAutoExposureCalc0, GainsAndMatrixApplyBeforeTheLevels) {
  // Grey at 13 % / 2 lifted by a channel-0 gain of 2 only in channel 0.
  const QonZObjRef res = ScanOf([](int32_t, int32_t, int32_t) -> uint16_t { return 650; }, 10000);
  QonEAutoExposureCalc0 calc;
  ASSERT_EQ(calc.SetParam(1.0, 2.0, nullptr), 0);
  QonEAutoExposureDetail d;
  double ev = 0;
  ASSERT_EQ(calc.CalcAE(&ev, R(res), &d, -5, 5), 0);
  EXPECT_NEAR(d.averageEV[0], 0.0, 1e-12);
  EXPECT_NEAR(d.averageEV[1], -1.0, 1e-12);
  const QonZMatrix3 swap(0, 0, 1, 0, 1, 0, 1, 0, 0);
  ASSERT_EQ(calc.SetParam(1.0, 2.0, &swap), 0);
  ASSERT_EQ(calc.CalcAE(&ev, R(res), &d, -5, 5), 0);
  EXPECT_NEAR(d.averageEV[2], 0.0, 1e-12);
  EXPECT_NEAR(d.averageEV[0], -1.0, 1e-12);
}

}  // namespace
