// Colour-temperature model and white-balance calculator.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "QonBasicLibs/colour/QonZColorSpace.h"
#include "QonBasicLibs/colour/QonZPlanckianLocus.h"
#include "QonBasicLibs/colour/QonZWBCalc.h"

namespace {
// As a signed 16-bit value this is -1, so it matches the literal -1 used in some checks.
constexpr int16_t kFail = static_cast<int16_t>(0xFFFF);

// A camera model: the sRGB primaries, neutral at 5200 K with gains (2.1, 1.4).
struct Camera {
  // The defaults describe one calibrated neutral: light of this temperature and deviation needs
  // these red and blue gains.
  QonZVector2 primaries[3];
  QonZVector2 gains{2.1, 1.4};
  double kelvin = 5200, deviation = 0;
  Camera() { GetSRGBChromaticities(primaries, nullptr); }
  // Sets up c from this camera. The six null pointers leave the gain, kelvin and deviation limits
  // at their defaults; n, g, k and d pass optional calibration entries as gains with their nominal
  // kelvin and deviation.
  int16_t Setup(QonZWBCalc& c, int32_t n = 0, const QonZVector2* g = nullptr, const double* k = nullptr,
                const double* d = nullptr) const {
    return c.Setup(&gains, &kelvin, &deviation, primaries, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, n,
                   g, k, d);
  }
};
}  // namespace

TEST(PlanckianLocus, TablesAndKnownChromaticities) {
  ASSERT_EQ(InitPlanckianLocusTables(), 0);
  // Repeating the initialisation is allowed and reports success again.
  EXPECT_EQ(InitPlanckianLocusTables(), 0);
  // Black-body chromaticities from the CIE tables: 2856 K (illuminant A), 5000 K, 6500 K.
  struct Case {
    double kelvin, x, y;
  };
  for (const Case c : {Case{2856, 0.4476, 0.4074}, Case{5000, 0.3451, 0.3516}, Case{6500, 0.3135, 0.3236}}) {
    QonZVector2 xy;
    ASSERT_EQ(KelvinToChromaticity(xy, c.kelvin, 0), 0);
    EXPECT_NEAR(xy.x, c.x, 5e-4) << c.kelvin;
    EXPECT_NEAR(xy.y, c.y, 5e-4) << c.kelvin;
  }
  // D65 lies about 6504 K, a little above the locus.
  double k = 0, dev = 0;
  // Deviation is a signed distance from the locus in uv, and a positive value lies above it.
  ASSERT_EQ(ChromaticityToKelvin(&k, {0.3127, 0.3290}, &dev), 0);
  EXPECT_NEAR(k, 6504, 15);
  EXPECT_NEAR(dev, 0.0032, 4e-4);
}

TEST(PlanckianLocus, RoundTripsAndLimits) {
  // The temperatures run from 625 down to 25 mired, inside the accepted range of 0 to 640. The
  // deviations cover both sides of the locus, and both numbers must come back.
  for (double kelvin : {1600.0, 2000.0, 3200.0, 5000.0, 6500.0, 10000.0, 40000.0}) {
    for (double dev : {-0.04, 0.0, 0.013, 0.05}) {
      QonZVector2 xy;
      ASSERT_EQ(KelvinToChromaticity(xy, kelvin, dev), 0);
      double k = 0, d = 1;
      ASSERT_EQ(ChromaticityToKelvin(&k, xy, &d), 0);
      EXPECT_NEAR(k, kelvin, 1e-9 * kelvin) << kelvin << " " << dev;
      EXPECT_NEAR(d, dev, 1e-9) << kelvin << " " << dev;
    }
  }
  QonZVector2 xy;
  ASSERT_EQ(KelvinToChromaticity(xy, 6500, 0), 0);
  double k = 0, d = 1;
  ASSERT_EQ(ChromaticityToKelvin(&k, xy, &d), 0);
  EXPECT_NEAR(k, 6500, 1e-9);
  EXPECT_NEAR(d, 0, 1e-9);

  // Mired limits: 0 uses crossing point 0, 640 the last one; beyond is refused.
  QonZVector2 uv(7, 7), on;
  EXPECT_EQ(MiredToUV(uv, 640.0001, 0), kFail);
  EXPECT_EQ(uv.x, 7);
  EXPECT_EQ(MiredToUV(uv, -0.0001, 0), kFail);
  ASSERT_EQ(MiredToUV(on, 640, 0), 0);
  EXPECT_NEAR(on.x, 0.349746, 1e-15);
  ASSERT_EQ(MiredToUV(uv, 640, 0.01), 0);
  // The point offset by 0.01 lies exactly that far from the point on the locus, so deviation is a
  // plain distance in uv.
  EXPECT_NEAR((uv - on).GetLength(), 0.01, 1e-12);
  EXPECT_GT(uv.y, on.y);  // positive deviation: larger v
  ASSERT_EQ(MiredToUV(on, 0, 0), 0);
  EXPECT_NEAR(on.y, 0.263577, 1e-15);
  double m = -1;
  ASSERT_EQ(UVToMired(&m, on, nullptr), 0);
  EXPECT_NEAR(m, 0, 1e-9);
  // A point far away from the locus has no usable temperature and is refused.
  EXPECT_EQ(UVToMired(&m, {0.9, 0.9}, nullptr), -1);
  // One million divided by 640 is 1562.5, the lowest temperature accepted; 1562.4 K is just over
  // 640 mired.
  EXPECT_EQ(KelvinToChromaticity(xy, 1562.5, 0), 0);
  EXPECT_EQ(KelvinToChromaticity(xy, 1562.4, 0), kFail);

  double out = 3;
  // Zero or negative kelvin has no reciprocal temperature, so the call fails and out keeps its 3.
  EXPECT_EQ(KelvinToMired(out, 0), kFail);
  EXPECT_EQ(KelvinToMired(out, -5), kFail);
  EXPECT_EQ(out, 3);
  EXPECT_EQ(KelvinToMired(out, 4000), 0);
  EXPECT_EQ(out, 250);
  EXPECT_EQ(KelvinToChromaticity(xy, 0, 0), kFail);
}

TEST(WBCalc, SetupChecks) {
  const Camera cam;
  QonZWBCalc c;
  // The count tells the states apart: -1 before a set-up, 0 after one without calibration entries.
  EXPECT_EQ(c.GetCalibrationPointCount(), -1);
  ASSERT_EQ(cam.Setup(c), 0);
  EXPECT_EQ(c.GetCalibrationPointCount(), 0);
  double r = 0, b = 0;
  // The reference light must reproduce the reference gains, and the gains must lead back to 5200 K
  // with no deviation.
  ASSERT_EQ(c.KelvinToGains(&r, &b, 5200, 0), 0);
  EXPECT_NEAR(r, 2.1, 1e-12);
  EXPECT_NEAR(b, 1.4, 1e-12);
  double k = 0, d = 1;
  ASSERT_EQ(c.GainsToKelvin(&k, 2.1, 1.4, &d), 0);
  EXPECT_NEAR(k, 5200, 1e-8);
  EXPECT_NEAR(d, 0, 1e-10);

  struct Case {
    double minK, maxK, minD, maxD, refK;
    int16_t want;
  };
  // A set-up needs limits inside the permitted range, minimum below maximum, and the reference
  // between them, where touching a limit counts as inside. Equal deviation limits leave no range
  // and are refused.
  const Case cases[] = {
      {2000, 90000, -0.05, 0.05, 2000, 0},   // reference at a limit
      {1599, 90000, -0.05, 0.05, 5200, kFail},
      {2000, 90000, -0.05, 0.16, 5200, kFail},
      {2000, 90000, -0.16, 0.05, 5200, kFail},
      {6000, 5000, -0.05, 0.05, 5200, kFail},
      {2000, 5000, -0.05, 0.05, 5200, kFail},  // reference above the maximum
      {2000, 90000, 0.05, 0.05, 5200, kFail},
  };
  for (const auto& cs : cases) {
    QonZWBCalc w;
    const double dev = 0;
    EXPECT_EQ(w.Setup(&cam.gains, &cs.refK, &dev, cam.primaries, nullptr, nullptr, &cs.minK, &cs.maxK, &cs.minD,
                      &cs.maxD, 0, nullptr, nullptr, nullptr),
              cs.want)
        << cs.minK << " " << cs.maxD;
  }
  // Gain limits: the minimum must be shorter than the maximum and hold the reference.
  QonZWBCalc w;
  // The reference gains (2.1, 1.4) lie below the range from lo to hi, and the pair hi and small
  // has its limits the wrong way round. Either is reason to refuse.
  const QonZVector2 lo(3, 3), hi(9, 9), small(0.5, 0.5);
  const double dev = 0;
  EXPECT_EQ(w.Setup(&cam.gains, &cam.kelvin, &dev, cam.primaries, &lo, &hi, nullptr, nullptr, nullptr, nullptr, 0,
                    nullptr, nullptr, nullptr),
            kFail);
  EXPECT_EQ(w.Setup(&cam.gains, &cam.kelvin, &dev, cam.primaries, &hi, &small, nullptr, nullptr, nullptr, nullptr,
                    0, nullptr, nullptr, nullptr),
            kFail);
  EXPECT_EQ(w.Setup(nullptr, &cam.kelvin, &dev, cam.primaries, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    0, nullptr, nullptr, nullptr),
            kFail);
}

TEST(WBCalc, GainLimitsAndReachability) {
  const Camera cam;
  QonZWBCalc c;
  const QonZVector2 lo(0, 0), hi(2.5, 2.5);
  const double dev = 0;
  ASSERT_EQ(c.Setup(&cam.gains, &cam.kelvin, &dev, cam.primaries, &lo, &hi, nullptr, nullptr, nullptr, nullptr, 0,
                    nullptr, nullptr, nullptr),
            0);
  // Both outputs may be null, which turns the call into a plain test of whether a light can be
  // reached within the gain limits.
  EXPECT_EQ(c.KelvinToGains(nullptr, nullptr, 5200, 0), 0);
  // A warm light needs a blue gain well above 2.5.
  double r = -1, b = -1;
  // r and b must keep their -1 when the gains needed exceed the limits; b is checked at the end of
  // the test.
  EXPECT_EQ(c.KelvinToGains(&r, &b, 2500, 0), kFail);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(c.KelvinToGains(nullptr, nullptr, 2500, 0), kFail);
  // Lower kelvin: more red and less blue in the light, so less red gain and more blue gain.
  QonZWBCalc open;
  ASSERT_EQ(cam.Setup(open), 0);
  double r1, b1, r2, b2;
  ASSERT_EQ(open.KelvinToGains(&r1, &b1, 4000, 0), 0);
  ASSERT_EQ(open.KelvinToGains(&r2, &b2, 7000, 0), 0);
  EXPECT_LT(r1, r2);
  EXPECT_GT(b1, b2);
  EXPECT_EQ(b, -1);
}

TEST(WBCalc, CalibrationRoundTrips) {
  const Camera cam;
  QonZWBCalc model;
  ASSERT_EQ(cam.Setup(model), 0);
  // Entries: what the camera reports at nominal settings differs from the
  // plain model by a few hundred kelvin and some deviation.
  const double nominalK[3] = {3000, 5500, 8000}, nominalD[3] = {0.004, -0.003, 0.006};
  QonZVector2 gains[3];
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(model.KelvinToGainsUncalibrated(&gains[i].x, &gains[i].y, nominalK[i] + 300, nominalD[i] + 0.01), 0);

  QonZWBCalc c;
  ASSERT_EQ(cam.Setup(c, 3, gains, nominalK, nominalD), 0);
  // Three entries yield five calibration points, two more than were passed in.
  EXPECT_EQ(c.GetCalibrationPointCount(), 5);
  for (int i = 0; i < 3; ++i) {
    double r, b, k, d;
    ASSERT_EQ(c.KelvinToGains(&r, &b, nominalK[i], nominalD[i]), 0);
    EXPECT_NEAR(r, gains[i].x, 1e-9) << i;
    EXPECT_NEAR(b, gains[i].y, 1e-9) << i;
    // The reverse conversion must remove the same offset, giving the nominal setting and not the
    // shifted one.
    ASSERT_EQ(c.GainsToKelvin(&k, gains[i].x, gains[i].y, &d), 0);
    EXPECT_NEAR(k, nominalK[i], 1e-6) << i;
    EXPECT_NEAR(d, nominalD[i], 1e-9) << i;
  }
  // Between the entries the conversion still goes both ways.
  double r, b, k, d;
  ASSERT_EQ(c.KelvinToGains(&r, &b, 4200, 0.002), 0);
  ASSERT_EQ(c.GainsToKelvin(&k, r, b, &d), 0);
  EXPECT_NEAR(k, 4200, 1e-6);
  EXPECT_NEAR(d, 0.002, 1e-9);

  // Entries without deviations (null array, or -10.0) get no offset.
  const double noDev[3] = {-10.0, -10.0, -10.0};
  QonZWBCalc nd;
  ASSERT_EQ(cam.Setup(nd, 3, gains, nominalK, noDev), 0);
  double mk, md;
  // ApplyCalibration turns a nominal setting into the model's: 5500 K becomes 5800 K, while the
  // deviation stays 0.001 because the entry's -10.0 means that none was given.
  ASSERT_EQ(nd.ApplyCalibration(&mk, &md, 5500, 0.001), 0);
  EXPECT_NEAR(md, 0.001, 1e-12);
  EXPECT_NEAR(mk, 5800, 1e-6);

  // One entry is refused and keeps the calibration in force.
  EXPECT_EQ(cam.Setup(c, 1, gains, nominalK, nominalD), kFail);
  EXPECT_EQ(c.GetCalibrationPointCount(), 5);
  // All entries unusable: no calibration.
  const QonZVector2 bad[2] = {{1e9, 1e-9}, {1e9, 1e-9}};
  // Unlike a single entry, which fails, unusable entries let the set-up succeed and replace the
  // five earlier points with none.
  ASSERT_EQ(cam.Setup(c, 2, bad, nominalK, nominalD), 0);
  EXPECT_EQ(c.GetCalibrationPointCount(), 0);
}

TEST(WBCalcStress, ConcurrentConversionsOnOneCalculator) {
  const Camera cam;
  // model is used to produce the entries; c is set up before the threads start and from then on is
  // shared for conversions.
  QonZWBCalc model, c;
  ASSERT_EQ(cam.Setup(model), 0);
  const double nominalK[3] = {3000, 5500, 8000}, nominalD[3] = {0, 0, 0};
  QonZVector2 gains[3];
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(model.KelvinToGainsUncalibrated(&gains[i].x, &gains[i].y, nominalK[i] + 200, 0.005), 0);
  ASSERT_EQ(cam.Setup(c, 3, gains, nominalK, nominalD), 0);
  std::vector<std::thread> threads;
  // The threads share this one counter, so it has to be atomic.
  std::atomic<int> bad{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3000; ++i) {
        // The values sweep 3000 to 8999 K, and the offset of 1000 per thread makes the threads
        // work on different temperatures at the same time.
        const double k = 3000 + ((i * 37 + t * 1000) % 6000);  // gains stay within the limits
        double r, b, back, d;
        // The conditions are evaluated from left to right, so r, b and back are read only after
        // the call that fills them has succeeded.
        if (c.KelvinToGains(&r, &b, k, 0.001) != 0 || c.GainsToKelvin(&back, r, b, &d) != 0 ||
            std::fabs(back - k) > 1e-6 * k)
          ++bad;
      }
    });
  // Joining makes the final count complete and must happen before the thread objects are
  // destroyed, since destroying a joinable std::thread ends the program.
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}
