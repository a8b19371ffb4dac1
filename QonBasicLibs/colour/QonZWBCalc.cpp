// White-balance calculator: set-up with calibration and the conversions.
#include "QonBasicLibs/colour/QonZWBCalc.h"

#include <cmath>
#include <memory>
#include <new>

#include "QonBasicLibs/colour/QonZPlanckianLocus.h"

namespace {
// Converts between colour temperature with deviation and camera gains, through a colour model
// corrected by measured entries. Setup must succeed first: it stores the reference, limits and
// white point, then fits curves in mired (1,000,000 / kelvin) from nominal to model values.
// KelvinToGains applies those curves and then runs the model; GainsToKelvin runs the model and
// then removes the correction. calibrationCount_ decides whether the curves are used at all.
constexpr int16_t kFail = static_cast<int16_t>(0xFFFF);
}

int16_t QonZWBCalc::Setup(const QonZVector2* refGains, const double* refKelvin, const double* refDeviation,
                          const QonZVector2* primaries, const QonZVector2* minGains, const QonZVector2* maxGains,
                          const double* minKelvin, const double* maxKelvin, const double* minDeviation,
                          const double* maxDeviation, int32_t entryCount, const QonZVector2* entryGains,
                          const double* entryKelvins, const double* entryDeviations) {
  if (!refGains || !refKelvin || !refDeviation || !primaries) return kFail;
  minGains_ = minGains ? *minGains : QonZVector2(0, 0);
  maxGains_ = maxGains ? *maxGains : QonZVector2(9.9, 9.9);
  if (!(minGains_.GetLength() < maxGains_.GetLength())) return kFail;
  minKelvin_ = minKelvin ? *minKelvin : 2000;
  maxKelvin_ = maxKelvin ? *maxKelvin : 90000;
  minDeviation_ = minDeviation ? *minDeviation : -0.05;
  maxDeviation_ = maxDeviation ? *maxDeviation : 0.05;
  // The range checks are written as a negated "in range" test so that a NaN, which fails every
  // comparison, is refused too.
  if (!(minKelvin_ >= 1600 && maxKelvin_ > minKelvin_ && minDeviation_ >= -0.15 && maxDeviation_ <= 0.15 &&
        minDeviation_ < maxDeviation_))
    return kFail;
  if (!(minGains_.x <= refGains->x && refGains->x <= maxGains_.x && minGains_.y <= refGains->y &&
        refGains->y <= maxGains_.y))
    return kFail;
  refGains_ = *refGains;
  if (!(minKelvin_ <= *refKelvin && *refKelvin <= maxKelvin_)) return kFail;
  refKelvin_ = *refKelvin;
  if (!(minDeviation_ <= *refDeviation && *refDeviation <= maxDeviation_)) return kFail;
  refDeviation_ = *refDeviation;
  // Computed into a local so that whitePoint_ changes only on success.
  QonZVector2 white;
  const int16_t st = KelvinToChromaticity(white, refKelvin_, refDeviation_);
  if (st != 0) return st;
  whitePoint_ = white;
  for (int k = 0; k < 3; ++k) primaries_[k] = primaries[k];

  if (entryCount == 0) {
    calibrationCount_ = 0;
    return 0;
  }
  if (entryCount < 2 || !entryGains || !entryKelvins) return kFail;
  // Two extra places hold the anchor points added after the loop.
  std::unique_ptr<QonZVector2[]> mireds(new (std::nothrow) QonZVector2[size_t(entryCount) + 2]);
  std::unique_ptr<QonZVector2[]> offsets(new (std::nothrow) QonZVector2[size_t(entryCount) + 2]);
  if (!mireds || !offsets) return kFail;
  int32_t used = 0;
  for (int32_t i = 0; i < entryCount; ++i) {
    // The same formula as in GainsToKelvinUncalibrated, so each entry is measured against the very
    // model it will correct. Entry gains equal to the reference give (1, 1, 1).
    const double rgb[3] = {refGains_.x / entryGains[i].x, 1.0, refGains_.y / entryGains[i].y};
    double modelKelvin, modelDeviation, nominalMired, modelMired;
    if (RGBToKelvin(&modelKelvin, rgb, primaries_, whitePoint_, &modelDeviation) != 0 ||
        KelvinToMired(nominalMired, entryKelvins[i]) != 0 || KelvinToMired(modelMired, modelKelvin) != 0)
      continue;
    const bool hasDeviation = entryDeviations && entryDeviations[i] != -10.0;
    mireds[used] = {nominalMired, modelMired};
    // The offset is what ApplyCalibration adds and RemoveCalibration subtracts: a model deviation
    // of 0.012 for an entry of 0.010 stores 0.002. Without an entry deviation, the offset is 0 and
    // only the temperature is corrected.
    offsets[used] = {nominalMired, hasDeviation ? modelDeviation - entryDeviations[i] : 0.0};
    ++used;
  }
  // Too few usable entries is not an error: the calculator works uncalibrated, and curves from an
  // earlier Setup are emptied.
  if (used < 2) {
    calibrationCount_ = 0;
    miredCurve_.SetPoints(nullptr, 0, false);
    inverseMiredCurve_.SetPoints(nullptr, 0, false);
    deviationCurve_.SetPoints(nullptr, 0, false);
    return 0;
  }
  // The anchors bring the correction back to none at 0 and 640 mired. 640 mired is 1562.5 K, just
  // below the lowest accepted limit of 1600 K (625 mired), so temperatures within the limits lie
  // between the anchors. They are appended out of order, hence the sorting below.
  mireds[used] = {0, 0};
  mireds[used + 1] = {640, 640};
  offsets[used] = {0, 0};
  offsets[used + 1] = {640, 0};
  int16_t cs = miredCurve_.SetPoints(mireds.get(), used + 2, true);
  if (cs == 0) cs = deviationCurve_.SetPoints(offsets.get(), used + 2, true);
  // The inverse is built from miredCurve_, which must be filled by then.
  if (cs == 0) cs = inverseMiredCurve_.SetInverse(miredCurve_);
  if (cs != 0) return cs;
  // Set once all three curves are ready; the count includes the two anchors.
  calibrationCount_ = used + 2;
  return 0;
}

int16_t QonZWBCalc::ApplyCalibration(double* modelKelvin, double* modelDeviation, double kelvin,
                                     double deviation) const {
  // Covers both -1, before any Setup, and 0, for no calibration: values pass through unchanged.
  if (calibrationCount_ < 1) {
    if (modelKelvin) *modelKelvin = kelvin;
    if (modelDeviation) *modelDeviation = deviation;
    return 0;
  }
  double m, k;
  // Mired and kelvin convert by the same reciprocal, so one function serves both ways. 5000 K is
  // 200 mired; if the curve answers 210, the model temperature is about 4762 K.
  if (KelvinToMired(m, kelvin) != 0 || KelvinToMired(k, miredCurve_.EvaluateLinear(m, false)) != 0) return kFail;
  if (modelKelvin) *modelKelvin = k;
  if (modelDeviation) *modelDeviation = deviation + deviationCurve_.EvaluateLinear(m, false);
  return 0;
}

int16_t QonZWBCalc::RemoveCalibration(double* kelvin, double* deviation, double modelKelvin,
                                      double modelDeviation) const {
  if (calibrationCount_ < 1) {
    if (kelvin) *kelvin = modelKelvin;
    if (deviation) *deviation = modelDeviation;
    return 0;
  }
  double mm, k;
  if (KelvinToMired(mm, modelKelvin) != 0) return kFail;
  // The nominal mired has to be recovered first, because deviationCurve_ is indexed by nominal and
  // not by model mired.
  const double m = inverseMiredCurve_.EvaluateLinear(mm, false);
  if (KelvinToMired(k, m) != 0) return kFail;
  if (kelvin) *kelvin = k;
  if (deviation) *deviation = modelDeviation - deviationCurve_.EvaluateLinear(m, false);
  return 0;
}

int16_t QonZWBCalc::KelvinToGainsUncalibrated(double* redGain, double* blueGain, double kelvin,
                                              double deviation) const {
  double rgb[3];
  const int16_t st = KelvinToRGB(rgb, primaries_, whitePoint_, kelvin, deviation);
  if (st != 0) return st;
  // Red and blue are divisors below, so values near zero are refused.
  if (std::fabs(rgb[0]) <= 1e-10 || std::fabs(rgb[2]) <= 1e-10) return kFail;
  // Only ratios to green matter. With a reference red gain of 2.0 and rgb red 0.8 to green 1, the
  // gain is 2.5; the way back gives 2.0 / 2.5 = 0.8.
  const double r = refGains_.x / rgb[0] * rgb[1];
  const double b = rgb[1] * refGains_.y / rgb[2];
  // Tested before anything is written, so a failure leaves the outputs alone.
  if (!(minGains_.x <= r && r <= maxGains_.x && minGains_.y <= b && b <= maxGains_.y)) return kFail;
  if (redGain) *redGain = r;
  if (blueGain) *blueGain = b;
  return 0;
}

int16_t QonZWBCalc::GainsToKelvinUncalibrated(double* kelvin, double redGain, double blueGain,
                                              double* deviation) const {
  const double rgb[3] = {refGains_.x / redGain, 1.0, refGains_.y / blueGain};
  return RGBToKelvin(kelvin, rgb, primaries_, whitePoint_, deviation);
}

int16_t QonZWBCalc::KelvinToGains(double* redGain, double* blueGain, double kelvin, double deviation) const {
  double k, e;
  const int16_t st = ApplyCalibration(&k, &e, kelvin, deviation);
  if (st != 0) return st;
  return KelvinToGainsUncalibrated(redGain, blueGain, k, e);
}

int16_t QonZWBCalc::GainsToKelvin(double* kelvin, double redGain, double blueGain, double* deviation) const {
  // Locals receive the model values, so the caller's pointers may be null and stay unwritten if
  // this step fails.
  double k, e;
  const int16_t st = GainsToKelvinUncalibrated(&k, redGain, blueGain, &e);
  if (st != 0) return st;
  return RemoveCalibration(kelvin, deviation, k, e);
}
