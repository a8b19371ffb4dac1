// Chart matching.
#include "QonBasicLibs/colour/QonZColorChartMatch.h"

#include <vector>

#include "QonBasicLibs/colour/QonZColorChart.h"
#include "QonBasicLibs/colour/QonZColorConversionBlock.h"
#include "QonBasicLibs/colour/QonZColorMatrix.h"

namespace {
// As an int16_t this is -1, so it counts as a failure wherever a non-zero status is tested.
constexpr int16_t kFail = int16_t(0xFFFF);

bool IsZeroVector(const double* v) { return v[0] == 0 && v[1] == 0 && v[2] == 0; }
// Exact comparison: one entry other than zero makes the matrix count as given.
bool IsZeroMatrix(const QonZMatrix3& m) {
  for (double e : m.m)
    if (e != 0) return false;
  return true;
}
}  // namespace

// Every step that can fail runs before the first write to out, so an error status leaves the
// conversion block as it was.
int16_t QonZColorMatchTarget::MatchChartToConversion(QonZColorConversionBlock& out,
                                                            const QonZColorChart& chart, bool grayCurves,
                                                            double range, double scale) {
  const int32_t n = chart.measurements.GetCount();
  if (n == 0) return kFail;

  std::vector<QonZColorMatrixSample> grays, colours;
  for (int32_t i = 0; i < n; ++i) {
    const QonZColorChartMeasurement& m = *chart.measurements.At(i);
    // DropSparsePatches sets accepted to 0, which removes a patch here; the test also keeps the
    // division below away from zero.
    if (m.accepted <= 0 || !(m.patch.weight > 0)) continue;
    QonZColorMatrixSample s;
    for (int k = 0; k < 3; ++k) s.source[k] = m.sums[k] / m.accepted;
    m.GetColor(s.target);
    s.weight = m.patch.weight;
    (m.patch.gray ? grays : colours).push_back(s);
  }

  // Gains from the second brightest gray (by mean green), else the first.
  double green = 1.0, redRatio = 1.0, blueRatio = 1.0;
  if (!grays.empty()) {
    size_t a = 0;
    for (size_t i = 1; i < grays.size(); ++i)
      if (grays[i].source[1] > grays[a].source[1]) a = i;
    // b equal to the size means none found yet. Green means of 200, 120 and 60 give a = 0 and b =
    // 1; with a single gray patch b falls back to 0.
    size_t b = grays.size();
    for (size_t i = 0; i < grays.size(); ++i)
      if (i != a && grays[i].source[1] > 0 && (b == grays.size() || grays[i].source[1] > grays[b].source[1])) b = i;
    if (b == grays.size()) b = 0;
    const QonZColorMatrixSample& g = grays[b];
    // Gains are taken only when all three means reach 1, which rules out a zero divisor; otherwise
    // they stay 1.
    if (g.source[0] >= 1.0 && g.source[1] >= 1.0 && g.source[2] >= 1.0) {
      // Channel order is blue, green, red: means 100, 120, 80 with targets of 180 give green 1.5,
      // red ratio 2.25 / 1.5 = 1.5 and blue ratio 1.8 / 1.5 = 1.2.
      green = g.target[1] / g.source[1];
      redRatio = (g.target[2] / g.source[2]) / green;
      blueRatio = (g.target[0] / g.source[0]) / green;
    }
  }

  QonZSplineCurveSet3 work;
  SetCurveRangeAndGains(work, range, scale > 0 ? scale : 100.0, 1.0, 1.0, 1.0);
  if (grayCurves && grays.size() >= 2) {
    std::vector<QonZVector2> points[3];
    for (const QonZColorMatrixSample& g : grays)
      for (int k = 0; k < 3; ++k) points[k].push_back({g.source[k], g.target[k]});
    const int32_t count = int32_t(grays.size());
    const int16_t st = SetCurveSetPoints(work, points[0].data(), count, points[1].data(), count, points[2].data(), count);
    if (st != 0) return st;
  }

  QonZMatrix3 matrix = QonZMatrix3::Identity;
  // One or two colours are too few for the matrix fit, while none at all is accepted and keeps the
  // identity.
  if (colours.size() == 1 || colours.size() == 2) return kFail;
  if (colours.size() >= 3) {
    if (!fitter) return kFail;
    const double factors[3] = {green * blueRatio, green, green * redRatio};
    for (QonZColorMatrixSample& s : colours) {
      // The samples pass the curves and then the gains, the order in which the block's chain
      // reaches the colour matrix, so the fit sees that matrix's own input.
      EvaluateCurveSet(work, s.source, s.source);
      for (int k = 0; k < 3; ++k) s.source[k] *= factors[k];
    }
    const double* white = chart.xyY && !IsZeroVector(chart.referenceWhite) ? chart.referenceWhite : nullptr;
    const QonZMatrix3* toXyz = chart.xyY && !IsZeroMatrix(chart.whiteScalingInverse) ? &chart.whiteScalingInverse : nullptr;
    if (!fitter->samples.Alloc(int32_t(colours.size()), true)) return kFail;
    for (size_t i = 0; i < colours.size(); ++i) *fitter->samples.At(int32_t(i)) = colours[i];
    fitter->fitted = 0;
    const int16_t st = fitter->Fit(matrix, &fitError, white, toXyz, useTargetPrimaries ? targetPrimaries : nullptr);
    if (st != 0) return st;
  }

  int16_t st = out.SetMatrixAndGains(&matrix, &redRatio, &blueRatio, &green);
  if (st != 0) return st;
  // Only the curves move over; the numbers of the working set are replaced by the block's own
  // range, scale and tone gains.
  for (int k = 0; k < 3; ++k) out.curveSet1.curves[k] = work.curves[k];
  SetCurveRangeAndGains(out.curveSet1, out.valueLimit, out.toneScale, out.toneGains[0], out.toneGains[1],
                        out.toneGains[2]);
  out.curveSet1Enabled = out.curveSet1.HasCurves() ? 1 : 0;
  // The curves were written directly, after the invalidation inside SetMatrixAndGains, so the
  // tables have to be dropped once more.
  out.InvalidateTables();
  return 0;
}
