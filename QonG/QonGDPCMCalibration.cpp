// Colour-temperature calibration of the colour-matrix group and the presets
// built from the camera's colour data.
#include <cmath>

#include "QonBasicLibs/colour/QonZColorSpace.h"
#include "QonBasicLibs/colour/QonZPlanckianLocus.h"
#include "QonBasicLibs/colour/QonZWBCalc.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonG/QonGDPCM.h"

namespace {

// Preset for cameras without colour data of their own, in RGB order; each
// row sums to 1.
constexpr QonZMatrix3 kBuiltInRGB(1.6111536368287, -0.493580793349453, -0.117572843479249,  //
                                  -0.160879527338971, 1.42382012436852, -0.262940597029553,  //
                                  0.005192327289834, -0.240529464052476, 1.23533713676264);
// White-balance gains, temperature and deviation that belong to the matrix above;
// SetupCameraPresets stores the four together, so a change to one calls for a fresh calibration of
// the rest.
constexpr double kBuiltInWBR = 1.40386728112865;
constexpr double kBuiltInWBB = 1.6820730846001;
constexpr double kBuiltInKelvin = 4860.0;
constexpr double kBuiltInDeviation = 0.003;

const char* const kStandardTitle = "標準色(未対応カメラ)";
const char* const kMemoryTitle = "記憶色１(未対応カメラ)";
const char* const kSkinTitle = "美肌色１(未対応カメラ)";

// The RGB form turned into the engine's (element (i, j) from (2-j, 2-i)).
QonZMatrix3 ToEngineOrder(const QonZMatrix3& rgb) {
  QonZMatrix3 out;
  // Both indices are reversed and swapped, so applying this twice gives the input back. Example:
  // engine element (2, 0), the share of camera R in output B, comes from RGB element (2, 0),
  // 0.0052; engine (0, 0), B in B, comes from RGB (2, 2), 1.2353.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.m[3 * i + j] = rgb.m[3 * (2 - j) + (2 - i)];
  return out;
}

// Unchecked downcast: it holds because BuildWBCalc puts nothing but a QonZWBCalc into wbCalc. The
// raw pointer owns nothing, so the holder must outlive its use.
QonZWBCalc* HeldCalc(const QonZObjRef& holder) { return static_cast<QonZWBCalc*>(holder.object); }

}  // namespace

// --- Item ------------------------------------------------------------------

void QonGDPCM::GetWBCalc(QonZObjRef* out) const {
  if (out) out->Assign(wbCalc);
}

int16_t QonGDPCM::BuildWBCalc() const {
  {
    // A calculator already held is kept without looking at the matrix or the base fields. Code
    // that changes those must therefore release wbCalc, as SetBaseWB does, or conversions go on
    // with the old calibration.
    QonZObjRef held;
    held.Assign(wbCalc);
    if (held.object) return 0;
  }
  QonZMatrix3 own, rgb;
  // Null gains ask for the matrix without any adaptation to a white balance. It is the preset's
  // own matrix; a parent's is not applied here, unlike in CalcItemMatrix.
  GetMatrix(&own, nullptr);
  // Rows of the component-reversed matrix are the camera primaries R, G, B,
  // each as the sRGB colour it develops to.
  own.Reversed(rgb);
  QonZVector2 primaries[3];
  int16_t st = SRGBTriplesToChromaticities(primaries, rgb.m);
  if (st != 0) return st;
  // The count is a public field, so it is limited to the 16 entries the arrays can hold before it
  // is used as a loop bound: -2 gives 0, 20 gives 16.
  int32_t n = baseRefCount < 0 ? 0 : (baseRefCount > kMaxReferences ? kMaxReferences : baseRefCount);
  // The calculator refuses a calibration of a single entry; one base
  // reference alone cannot bend the model anyway, so it sets up without.
  if (n == 1) n = 0;
  QonZVector2 gains[kMaxReferences];
  double kelvins[kMaxReferences], deviations[kMaxReferences];
  for (int32_t i = 0; i < n; ++i) {
    gains[i] = *baseRefWB.GetAt(i);
    kelvins[i] = *baseRefKelvin.GetAt(i);
    deviations[i] = *baseRefDelta.GetAt(i);
  }
  QonZWBCalc* calc = new (std::nothrow) QonZWBCalc();
  if (!calc) return -1;
  const QonZVector2 base = baseWB;
  const double kelvin = baseKelvin, deviation = deltaBlackBody;
  st = calc->Setup(&base, &kelvin, &deviation, primaries, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, n,
                   gains, kelvins, deviations);
  // The calculator still belongs to this function here, so it must be deleted by hand. wbCalc
  // stays empty and the next call tries the set-up again.
  if (st != 0) {
    delete calc;
    return st;
  }
  // Ownership passes to the holder only after a successful set-up, so a half-prepared calculator
  // is never found by the check at the top.
  wbCalc.SetLocked(calc);
  return 0;
}

// Two coarse scans in steps of 0.05 find the outermost working deviations, then bisection moves
// each end outward by less than one step. The local reference keeps the calculator alive for all
// the trial conversions.
int16_t QonGDPCM::GetDeltaRange(double* lo, double* hi, double kelvin, double tolerance) const {
  if (BuildWBCalc() != 0) return -1;
  QonZObjRef held;
  GetWBCalc(&held);
  const QonZWBCalc* calc = HeldCalc(held);
  if (!calc) return -1;
  // Only the status matters here, so no gains are asked for.
  auto works = [&](double d) { return calc->KelvinToGains(nullptr, nullptr, kelvin, d) == 0; };
  bool foundLo = false, foundHi = false;
  double l = 0, h = 0;
  for (double d = -0.1; d <= 0.1; d += 0.05) {
    if (works(d)) {
      l = d;
      foundLo = true;
      break;
    }
  }
  // The same five points from the other side. Both scans may stop at one point: if only 0 works, l
  // and h are both 0 and the refinement widens them.
  for (double d = 0.1; d >= -0.1; d -= 0.05) {
    if (works(d)) {
      h = d;
      foundHi = true;
      break;
    }
  }
  if (!foundLo || !foundHi) return -1;
  // Bisection toward the failing neighbour; bounded so that a tolerance at
  // or below 0 still ends once the two ends meet in double precision.
  auto refine = [&](double good, double bad) {
    for (int step = 0; step < 200 && std::fabs(good - bad) > tolerance; ++step) {
      const double mid = (good + bad) / 2;
      if (mid == good || mid == bad) break;
      if (works(mid)) {
        good = mid;
      } else {
        bad = mid;
      }
    }
    return good;
  };
  // An end already at the limit is not refined, since nothing beyond -0.1..0.1 is wanted.
  // Otherwise the point one step further out is the one the scan saw fail, which is what refine
  // needs.
  if (!(std::fabs(l + 0.1) <= 1e-10 * 0.1)) l = refine(l, l - 0.05);
  if (!(std::fabs(h - 0.1) <= 1e-10 * 0.1)) h = refine(h, h + 0.05);
  // Keeps rounding in the repeated steps from carrying an end just past the limit.
  auto clamp = [](double v) { return v < -0.1 ? -0.1 : (v > 0.1 ? 0.1 : v); };
  if (lo) *lo = clamp(l);
  if (hi) *hi = clamp(h);
  return 0;
}

// --- Set -------------------------------------------------------------------

const QonGDPCM* QonGDPSetCM::GetCalibrationPreset() const {
  // Every conversion of the set picks its preset here, so both directions and the deviation range
  // rest on one calibration. Preset 3 wins even when 31 is valid too.
  if (GetAt(kPresetSRGB)->valid) return GetAt(kPresetSRGB);
  if (GetAt(kDngSRGB)->valid) return GetAt(kDngSRGB);
  return nullptr;
}

int16_t QonGDPSetCM::KelvinToWB(double* redGain, double* blueGain, double kelvin, double deviation) const {
  const QonGDPCM* p = GetCalibrationPreset();
  if (!p) return -1;
  int16_t st = p->BuildWBCalc();
  if (st != 0) return st;
  // A reference of its own keeps the calculator alive until the conversion has returned, even if
  // the preset releases its holder meanwhile.
  QonZObjRef held;
  p->GetWBCalc(&held);
  const QonZWBCalc* calc = HeldCalc(held);
  return calc ? calc->KelvinToGains(redGain, blueGain, kelvin, deviation) : -1;
}

int16_t QonGDPSetCM::WBToKelvin(double* kelvin, double redGain, double blueGain, double* deviation) const {
  const QonGDPCM* p = GetCalibrationPreset();
  if (!p) return -1;
  int16_t st = p->BuildWBCalc();
  if (st != 0) return st;
  QonZObjRef held;
  p->GetWBCalc(&held);
  const QonZWBCalc* calc = HeldCalc(held);
  if (!calc) return -1;
  // Outputs only on success: the calculator is asked into locals first.
  double k = 0, d = 0;
  st = calc->GainsToKelvin(&k, redGain, blueGain, &d);
  if (st != 0) return st;
  if (kelvin) *kelvin = k;
  if (deviation) *deviation = d;
  return 0;
}

int16_t QonGDPSetCM::GetDeltaRange(double* lo, double* hi, double kelvin, double tolerance) const {
  const QonGDPCM* p = GetCalibrationPreset();
  return p ? p->GetDeltaRange(lo, hi, kelvin, tolerance) : -1;
}

int16_t QonGDPSetCM::GetWBCalculator(QonZObjRef* holder, QonZMatrix3* matrixOut) const {
  const QonGDPCM* p = GetCalibrationPreset();
  if (!p) return -1;
  const int16_t st = p->BuildWBCalc();
  if (st != 0) return st;
  QonZMatrix3 m;
  // Computed before either output is written, so a broken parent chain leaves both untouched. This
  // matrix includes the parents, while the calculator was built from the preset's own matrix
  // alone.
  if (CalcItemMatrix(&m, p, nullptr) != 0) return -1;
  if (holder) p->GetWBCalc(holder);
  if (matrixOut) *matrixOut = m;
  return 0;
}

int16_t QonGDPSetCM::SetupCameraPresets(const QonERawInfo* info) {
  if (!info) return -1;
  presets.Detach();

  // Calibration of "PRESET_sRGB" from the camera's records 0, 1, 2 and 6.
  static constexpr int32_t kRecords[4] = {0, 1, 2, 6};
  // All or nothing: one of the four records unset or with temperature 0 leaves the base white
  // balance of preset 3 as it is.
  bool calibrate = GetAt(kPresetSRGB)->valid && info->presetWB[0].tint != QonGDPCM::kNoDeviation;
  for (int32_t r : kRecords) {
    const QonERawBalanceItem& e = info->presetWB[r];
    if (!e.set || e.kelvin == 0) calibrate = false;
  }
  if (calibrate) {
    QonZVector2 gains[4];
    double kelvins[4], deviations[4];
    for (int32_t i = 0; i < 4; ++i) {
      const QonERawBalanceItem& e = info->presetWB[kRecords[i]];
      gains[i] = QonZVector2(e.redGain, e.blueGain);
      kelvins[i] = e.kelvin;
      deviations[i] = e.tint;
    }
    // Record 0 serves twice, as the base and as the first of the four references.
    Write(kPresetSRGB)->SetBaseWB(&gains[0], kelvins[0], deviations[0], 4, gains, kelvins, deviations);
  }

  if (!info->calibration1Matrix.set) {
    // A camera without colour data of its own.
    if (!GetAt(kPresetSRGB)->valid) {
      QonGDPCM* p = Write(kPresetSRGB);
      const QonZMatrix3 engine = ToEngineOrder(kBuiltInRGB);
      p->SetValues(&engine, 2.2, 0, -1.0, 0, nullptr, nullptr, nullptr, 0);
      const QonZVector2 base(kBuiltInWBR, kBuiltInWBB);
      p->SetBaseWB(&base, kBuiltInKelvin, kBuiltInDeviation, 0, nullptr, nullptr, nullptr);
      p->valid = 1;
      // Only titles change for methods 4, 5 and 11 to 13; their valid flags stay as they were.
      // Preset 3 alone gets values.
      Write(3)->title = kStandardTitle;
      Write(11)->title = kStandardTitle;
      Write(4)->title = kMemoryTitle;
      Write(12)->title = kMemoryTitle;
      Write(5)->title = kSkinTitle;
      Write(13)->title = kSkinTitle;
    }
    // Presets 31 to 44 rest on the camera's own colour data, so they are switched off whether or
    // not the built-in preset was needed.
    for (int32_t i = kDngSRGB; i <= kLastDng; ++i) Write(i)->valid = 0;
    return 0;
  }

  const QonERawBalanceItem& w1 = info->calibration1WB;
  if (!info->calibration2Matrix.set) {
    QonGDPCM* p = Write(kDngSRGB);
    p->SetValues(&info->calibration1Matrix.matrix, 2.2, 0, -1.0, 0, nullptr, nullptr, nullptr, 0);
    // Temperature 0 means no white balance came with the matrix; preset 31 then keeps its former
    // base.
    if (w1.kelvin != 0) {
      const QonZVector2 base(w1.redGain, w1.blueGain);
      // The marker -10 is no real deviation and must not reach the calculator as a number, so it
      // becomes 0.
      p->SetBaseWB(&base, w1.kelvin, w1.tint == QonGDPCM::kNoDeviation ? 0.0 : w1.tint, 0, nullptr, nullptr, nullptr);
    }
    p->valid = 1;
  } else {
    const QonERawBalanceItem& w2 = info->calibration2WB;
    double mired1 = 0, mired2 = 0, mired6500 = 0;
    // Both temperatures must convert before preset 31 is touched; on -1 a calibration already
    // given to preset 3 stays.
    if (KelvinToMired(mired1, w1.kelvin) != 0 || KelvinToMired(mired2, w2.kelvin) != 0) return -1;
    KelvinToMired(mired6500, 6500.0);
    // Nearness to 6500 K is judged in mireds (a million divided by kelvin), not kelvins. Example:
    // 5000 K is 200 and 8500 K about 117.6, against 153.8 for 6500 K; the distances 46.2 and 36.2
    // choose 8500 K, although 5000 K is nearer in kelvins. A tie takes the second.
    const bool first = std::fabs(mired1 - mired6500) < std::fabs(mired2 - mired6500);
    const QonERawBalanceItem& w = first ? w1 : w2;
    const QonZMatrix3& chosen = first ? info->calibration1Matrix.matrix : info->calibration2Matrix.matrix;
    // References keep the order of the records, whichever was chosen; entry i of the matrices,
    // gains, temperatures and deviations must describe the same illuminant.
    const QonZMatrix3 refs[2] = {info->calibration1Matrix.matrix, info->calibration2Matrix.matrix};
    const QonZVector2 gains[2] = {QonZVector2(w1.redGain, w1.blueGain), QonZVector2(w2.redGain, w2.blueGain)};
    const double kelvins[2] = {w1.kelvin, w2.kelvin};
    const double deviations[2] = {w1.tint, w2.tint};
    QonGDPCM* p = Write(kDngSRGB);
    p->SetValues(&chosen, 2.2, 0, -1.0, 2, refs, gains, nullptr, 0);
    // A chosen illuminant without a deviation takes 0, as one illuminant does.
    const QonZVector2 base(w.redGain, w.blueGain);
    p->SetBaseWB(&base, w.kelvin, w.tint == QonGDPCM::kNoDeviation ? 0.0 : w.tint, 2, gains, kelvins, deviations);
    p->valid = 1;
  }
  // Reached only after preset 31 was made valid, so it can stand in for a current method that has
  // just been switched off: method 5 becomes 31.
  if (!GetAt(kPresetSRGB)->valid) {
    for (int32_t i = 3; i <= 27; ++i) Write(i)->valid = 0;
    if (!GetAt(method)->valid) method = static_cast<MethodType>(kDngSRGB);
  }
  return 0;
}

int16_t QonGDPSetCM::CopyMethod(const QonGDPSetCM* other, bool takeColorSpace, bool takeMatrixKind) {
  if (!takeColorSpace && !takeMatrixKind) return 0;
  if (!other) return -1;
  const int32_t theirs = other->method;
  // Their method is looked up in this set's presets: it must be valid here, since this set will
  // use it.
  if (theirs < 0 || theirs >= 45 || !GetAt(theirs)->valid) return -1;
  int32_t m = theirs;
  // With one flag, one half of the choice comes from each side: the colour space of theirs with
  // our kind, or their kind with our colour space. With both flags their method is taken
  // unchanged.
  if (takeColorSpace && !takeMatrixKind) {
    m = GetMethodForColorSpace(method, GetAt(theirs)->colorSpace);
  } else if (takeMatrixKind && !takeColorSpace) {
    m = GetMethodForColorSpace(theirs, GetAt(method)->colorSpace);
  }
  method = static_cast<MethodType>(m);
  return 0;
}

int16_t QonGDPSetCM::CopyFrom(const QonGDPSetCM* other, const QonERawInfo* info, bool takeColorSpace,
                              bool takeMatrixKind) {
  const int16_t st = CopyMethod(other, takeColorSpace, takeMatrixKind);
  if (st != 0) return st;
  // CopyMethod also returns 0 for a null other when nothing is to be taken, so this must come
  // before the loop that reads other.
  if (!takeColorSpace && !takeMatrixKind) return 0;
  for (int32_t i = 0; i < 45; ++i) {
    const QonGDPCM* theirs = other->GetAt(i);
    // A preset is taken only where both sides have it valid, so copying never switches one on or
    // off; an item both sets share needs no copy.
    if (!theirs->valid || !GetAt(i)->valid || theirs == GetAt(i)) continue;
    *Write(i) = *theirs;
  }
  // The copied presets may carry another camera's calibration, so they are fitted to this frame
  // last. A failure here leaves the method and presets already taken.
  return SetupCameraPresets(info);
}
