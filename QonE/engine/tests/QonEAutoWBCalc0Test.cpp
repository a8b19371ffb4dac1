// Automatic white balance from hand-made zone results.
#include <gtest/gtest.h>

#include <algorithm>

#include "QonBasicLibs/colour/QonZColorSpace.h"
#include "QonBasicLibs/colour/QonZWBCalc.h"
#include "QonE/engine/QonEAutoWBCalc0.h"
#include "QonE/engine/QonEISScanAuto.h"

namespace {

constexpr int16_t kFail = -1;

// A camera model neutral at 5200 K with gains (1, 1).
QonZObjRef Camera() {
  auto* wb = new QonZWBCalc();
  QonZObjRef ref(wb);
  QonZVector2 primaries[3];
  GetSRGBChromaticities(primaries, nullptr);
  const QonZVector2 gains(1.0, 1.0);
  const double kelvin = 5200, deviation = 0;
  EXPECT_EQ(wb->Setup(&gains, &kelvin, &deviation, primaries, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      0, nullptr, nullptr, nullptr),
            0);
  return ref;
}

// A result over zones 0..n-1 of row 0, white 65535, black 0.
struct Result {
  QonEISScanAutoResult r;
  explicit Result(int32_t n) {
    r.pixelFormat = 48;
    r.white = QonZColor4I(65535, 65535, 65535, 65535);
    r.black = QonZColor4I(0, 0, 0, 0);
    r.zoneRange = QonZRect(0, 0, n, 1);
  }
  // Bright band b and the band below it with the step s per channel.
  void Step(int32_t i, int32_t b0, int32_t b1, int32_t b2, int32_t s0, int32_t s1, int32_t s2) {
    QonEISScanAutoZone& z = r.Zone(i, 0);
    auto lum = [](int32_t x0, int32_t x1, int32_t x2) { return (1365 * x0 + 1366 * x1 + 1365 * x2) / 4096; };
    z.brightMean = QonZColor4I(b0, b1, b2, lum(b0, b1, b2));
    z.nextMean = QonZColor4I(b0 - s0, b1 - s1, b2 - s2, lum(b0 - s0, b1 - s1, b2 - s2));
    z.bandsValid = 1;
  }
};

TEST(QonEAutoWBCalc0, GreyStepsGiveUnitGainsAndStrongColourDoesNotVote) {
  QonEAutoWBCalc0 calc;
  ASSERT_EQ(calc.SetSource(Camera()), 0);
  Result res(2);
  res.Step(0, 30000, 30000, 30000, 5000, 5000, 5000);
  // S1 / S2 = 12: outside [0.1, 9.9], so this zone must not pull the gains.
  res.Step(1, 20000, 30000, 20000, 500, 6000, 500);
  double g2 = 0, g0 = 0;
  QonEAutoWBDetail d;
  ASSERT_EQ(calc.CalcAWB(&g2, &g0, res.r, &d, 0.1, 9.9), 0);
  EXPECT_DOUBLE_EQ(g2, 1.0);
  EXPECT_DOUBLE_EQ(g0, 1.0);
  EXPECT_EQ(d.valid, 1);
}

TEST(QonEAutoWBCalc0, WithoutVotersThe5200KGainsAreClamped) {
  const QonZObjRef cam = Camera();
  double want2 = 0, want0 = 0;
  ASSERT_EQ(static_cast<QonZWBCalc*>(cam.object)->KelvinToGains(&want2, &want0, 5200, 0.003), 0);
  QonEAutoWBCalc0 calc;
  calc.SetSource(cam);
  Result res(1);
  res.Step(0, 30000, 30000, 30000, 100, 100, 100);  // below the step floor (524)
  double g2 = 0, g0 = 0;
  QonEAutoWBDetail d;
  ASSERT_EQ(calc.CalcAWB(&g2, &g0, res.r, &d, 0.1, 9.9), 0);
  EXPECT_DOUBLE_EQ(g2, want2);
  EXPECT_DOUBLE_EQ(g0, want0);
  // Limits that cut both: the detail keeps them as computed.
  const double lo = std::min(want2, want0) + 1e-3, hi = std::max(want2, want0) - 1e-3;
  ASSERT_LT(lo, hi);
  ASSERT_EQ(calc.CalcAWB(&g2, &g0, res.r, &d, lo, hi), 0);
  EXPECT_TRUE(g2 == lo || g2 == hi);
  EXPECT_TRUE(g0 == lo || g0 == hi);
  EXPECT_DOUBLE_EQ(d.channel2Gain, want2);
  EXPECT_DOUBLE_EQ(d.channel0Gain, want0);
  // A Bayer result has no bands: the same fallback.
  Result bayer(3);
  bayer.r.pixelFormat = 17;
  ASSERT_EQ(calc.CalcAWB(&g2, &g0, bayer.r, nullptr, 0.1, 9.9), 0);
  EXPECT_DOUBLE_EQ(g2, want2);
}

TEST(QonEAutoWBCalc0, ClassWeightsAndFailures) {
  // At a class's upper temperature and centre deviation: width x 1.
  const double uppers[4] = {6800, 5800, 5300, 3000}, lowers[4] = {5300, 4600, 3800, 2300};
  const double centres[4] = {0.003, 0.003, 0.005, 0.0};
  for (int i = 0; i < 4; ++i) {
    const double width = 1e6 / lowers[i] - 1e6 / uppers[i];
    EXPECT_NEAR(QonEAutoWBCalc0::ClassWidth(i), width, 1e-9);
    EXPECT_NEAR(QonEAutoWBCalc0::ClassWeight(i, uppers[i], centres[i]), width, 1e-9) << i;
    EXPECT_EQ(QonEAutoWBCalc0::ClassWeight(i, lowers[i], centres[i]), 0.0);  // a = 0
  }
  EXPECT_EQ(QonEAutoWBCalc0::ClassWeight(3, 3000, 0.01), 0.0);  // b = 0
  EXPECT_EQ(QonEAutoWBCalc0::ClassWeight(4, 3000, 0.0), 0.0);

  QonEAutoWBCalc0 none;
  Result res(1);
  double g2 = 7, g0 = 7;
  EXPECT_EQ(none.CalcAWB(&g2, &g0, res.r, nullptr, 0.1, 9.9), kFail);
  EXPECT_EQ(g2, 7);
  // A calculator that cannot convert 5200 K (not set up): failure too.
  QonEAutoWBCalc0 unset;
  unset.SetSource(QonZObjRef(new QonZWBCalc()));
  EXPECT_EQ(unset.CalcAWB(&g2, &g0, res.r, nullptr, 0.1, 9.9), kFail);
  EXPECT_EQ(g0, 7);
}

}  // namespace
