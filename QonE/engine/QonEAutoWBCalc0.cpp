// Automatic white balance from the bright-band steps of the zones.
#include "QonE/engine/QonEAutoWBCalc0.h"

#include <algorithm>
#include <cmath>

#include "QonBasicLibs/QonY/QonYPerformanceProfiler.h"
#include "QonE/engine/QonEProfilerScope.h"
#include "QonBasicLibs/colour/QonZWBCalc.h"
#include "QonE/engine/QonEISScanAuto.h"

namespace {

// Estimates the gains of channels 2 and 0 from the colour difference between the two brightest
// bands of each zone. CalcAWB filters the zones, has the calculator turn each step into a
// temperature and deviation, and adds the step to the sums of the classes it fits. The class sums
// are then blended by class weight, and the gains are ratios of the blended channels. SetSource
// must have supplied a QonZWBCalc first, or CalcAWB fails.
struct TemperatureClass {
  double upper, lower, centre, tolerance, weight;
};
// The first three ranges overlap, so one step can vote in several classes: 5500 K at deviation
// 0.003 counts in both of the first two.
constexpr TemperatureClass kClasses[QonEAutoWBCalc0::kClassCount] = {
    {6800, 5300, 0.003, 0.007, 1.0},
    {5800, 4600, 0.003, 0.007, 1.0},
    {5300, 3800, 0.005, 0.01, 0.7},
    {3000, 2300, 0.0, 0.01, 0.1},
};

double Mired(double kelvin) { return 1000000.0 / kelvin; }

QonYPerformanceProfiler& CalcSection() {
  static QonYPerformanceProfiler section("QonEAutoWBCalc0::CalcAWB() : かかる時間");
  return section;
}

}  // namespace

double QonEAutoWBCalc0::ClassWidth(int32_t i) {
  if (i < 0 || i >= kClassCount) return 0;
  return std::fabs(Mired(kClasses[i].upper) - Mired(kClasses[i].lower));
}

// The temperature factor peaks at the class's upper bound, not its middle, and falls by distance
// in mired on both sides. Class 0 is about 41.6 mired wide: 6800 K gives 41.6, 5300 K gives 0, and
// 8000 K still gives about 19.6. The deviation factor is a parabola, 1 at centre and 0 at centre
// plus or minus tolerance, here -0.004 and 0.010.
double QonEAutoWBCalc0::ClassWeight(int32_t i, double kelvin, double deviation) {
  if (i < 0 || i >= kClassCount || !(kelvin > 0)) return 0;
  const TemperatureClass& k = kClasses[i];
  const double a = ClassWidth(i) - std::fabs(Mired(k.upper) - Mired(kelvin));
  const double t = (deviation - k.centre) / k.tolerance;
  const double b = 1 - t * t;
  return a > 0 && b > 0 ? a * b : 0;
}

int16_t QonEAutoWBCalc0::SetSource(QonZObjRef calculator) {
  calculator_ = calculator;
  return 0;
}

int16_t QonEAutoWBCalc0::CalcAWB(double* channel2Gain, double* channel0Gain, const QonEISScanAutoResult& result,
                                 QonEAutoWBDetail* detail, double lower, double upper) {
  const QonEProfilerScope timing(CalcSection());

  QonZObjRef held(calculator_);
  const auto* wb = dynamic_cast<const QonZWBCalc*>(held.object);
  if (!wb) return kFail;

  double sums[kClassCount][3] = {};
  const QonZColor4I white = result.GetWhite(), black = result.GetBlack();
  int32_t floorOf[3];
  for (int c = 0; c < 3; ++c)
    floorOf[c] = static_cast<int16_t>(static_cast<int32_t>((int64_t{white[c]} - black[c]) * stepFloor));

  const QonZRect range = result.GetZoneRange();
  // A missing or out-of-grid zone range is no failure: no zone votes and the fallback gains are
  // used.
  if (result.HasZones() && range.left >= 0 && range.top >= 0 && range.right <= kQonEScanZones &&
      range.bottom <= kQonEScanZones) {
    for (int32_t r = range.top; r < range.bottom; ++r) {
      for (int32_t c = range.left; c < range.right; ++c) {
        const QonEISScanAutoZone& z = result.Zone(c, r);
        if (!z.bandsValid) continue;
        int64_t B[4], S[4];
        for (int k = 0; k < 4; ++k) {
          B[k] = int64_t{z.brightMean[k]} - black[k];
          S[k] = B[k] - (int64_t{z.nextMean[k]} - black[k]);
        }
        if (!(S[0] > floorOf[0] && S[1] > floorOf[1] && S[2] > floorOf[2])) continue;
        // The step in component 3 must be 3 to 33 % of the brightest band's level: for a level of
        // 1000, from 30 to 330 inclusive.
        const int64_t lowStep = static_cast<int64_t>(lowStepRatio * static_cast<double>(B[3]));
        const int64_t highStep = static_cast<int64_t>(highStepRatio * static_cast<double>(B[3]));
        if (S[3] < lowStep || S[3] > highStep) continue;
        const double g2 = static_cast<double>(S[1]) / static_cast<double>(S[2]);
        const double g0 = static_cast<double>(S[1]) / static_cast<double>(S[0]);
        if (!(g2 >= lower && g2 <= upper && g0 >= lower && g0 <= upper)) continue;
        double kelvin = 0, deviation = 0;
        if (wb->GainsToKelvin(&kelvin, g2, g0, &deviation) != 0 || !(kelvin > 0)) continue;
        for (int32_t i = 0; i < kClassCount; ++i) {
          const double weight = ClassWeight(i, kelvin, deviation);
          if (weight <= 0) continue;
          // The raw step is summed rather than its gains, so stronger steps count for more.
          for (int k = 0; k < 3; ++k) sums[i][k] += static_cast<double>(S[k]) * weight;
        }
      }
    }
  }

  double fallback2 = 1.0, fallback0 = 1.0;
  // Fetched even when there are votes, so a calculator that cannot supply these gains fails the
  // whole call before any output is written.
  if (wb->KelvinToGains(&fallback2, &fallback0, 5200, 0.003) != 0) return kFail;
  double C[3] = {0, 0, 0};
  for (int32_t i = 0; i < kClassCount; ++i)
    for (int k = 0; k < 3; ++k) C[k] += kClasses[i].weight * sums[i][k];
  double g2 = fallback2, g0 = fallback0;
  if (C[2] > 0 && C[0] > 0) {
    g2 = C[1] / C[2];
    g0 = C[1] / C[0];
  }
  const double lo = std::min(lower, upper);
  if (channel2Gain) *channel2Gain = std::clamp(g2, lo, upper);
  if (channel0Gain) *channel0Gain = std::clamp(g0, lo, upper);
  if (detail) {
    detail->channel2Gain = g2;
    detail->channel0Gain = g0;
    detail->valid = 1;
  }
  return 0;
}
