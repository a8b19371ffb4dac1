// Preset and set equality of the seventeen groups, in the checking order of
// each group's fields.
#include "QonG/QonGDevelopParamEquality.h"

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZDoubleMath.h"

namespace {

// Decides whether two develop settings hold the same values. A set's IsEqual forwards to the
// QonGDPSetsEqual template, which compares the method and then calls, for each index, the
// QonGDPPresetEqual overload that fits the preset type. The overloads stop at the first difference
// and change nothing. A field takes part in equality only if its overload names it, so a new field
// has to be added there too. The double tolerance is measured against the second argument, so a
// stays on the left and b on the right throughout.
bool Near(double a, double b) { return QonZIsNear(a, b, 1e-10); }

// Treats m as nine consecutive values, row after row: r = 0, 1, 2 starts at offsets 0, 3 and 6.
// Each row is judged as one vector, not element by element through Near.
bool RowsNear(const QonZMatrix3& a, const QonZMatrix3& b) {
  for (int r = 0; r < 3; ++r)
    if (!IsNearVector3(a.m + 3 * r, b.m + 3 * r)) return false;
  return true;
}

// The pair is judged as one vector. a is the receiver, which keeps the same left and right roles
// as in Near.
bool PairNear(const QonZVector2& a, const QonZVector2& b) { return a.IsNearVector2(b); }

}  // namespace

bool QonGDPPresetEqual(const QonGDPTmc& a, const QonGDPTmc& b) {
  return a.valid == b.valid && a.FactGrB == b.FactGrB && a.FactGbR == b.FactGbR;
}

bool QonGDPPresetEqual(const QonGDPDA& a, const QonGDPDA& b) {
  return a.valid == b.valid && a.demosaicPrecision == b.demosaicPrecision && a.rawNRLevel == b.rawNRLevel &&
         a.lowpassLevel == b.lowpassLevel && a.lpfLevel == b.lpfLevel;
}

// The valid flag is all that counts here, so two sets of this group can differ only in their
// method or in a valid flag.
bool QonGDPPresetEqual(const QonGDPDC& a, const QonGDPDC& b) { return a.valid == b.valid; }

bool QonGDPPresetEqual(const QonGDPNonLinear& a, const QonGDPNonLinear& b) {
  // Equal flags don't end the comparison. Two presets that are both invalid still have their
  // curves compared, so values left in an unused preset make the sets differ.
  if (a.valid != b.valid) return false;
  for (int k = 0; k < 3; ++k)
    if (!a.curves.curves[k].IsEqual(b.curves.curves[k])) return false;
  return true;
}

// The two values are compared separately, not as a sum: BiasEV 1.0 with BiasEVAdjust 0.5 differs
// from 1.5 with 0.0.
bool QonGDPPresetEqual(const QonGDPBrightness& a, const QonGDPBrightness& b) {
  return a.valid == b.valid && Near(a.BiasEV, b.BiasEV) && Near(a.BiasEVAdjust, b.BiasEVAdjust);
}

bool QonGDPPresetEqual(const QonGDPWB& a, const QonGDPWB& b) {
  if (a.valid != b.valid || a.gainsFlag != b.gainsFlag) return false;
  // WBR and WBB count only when gainsFlag is 1. The flags are known to be equal by now, so testing
  // a's is enough. With both flags 0, WBR 1.8 against 2.1 is no difference.
  if (a.gainsFlag == 1 && (!Near(a.WBR, b.WBR) || !Near(a.WBB, b.WBB))) return false;
  // These fields count whatever gainsFlag says.
  return Near(a.WBRAdjust, b.WBRAdjust) && Near(a.WBBAdjust, b.WBBAdjust) && Near(a.Kelvin, b.Kelvin) &&
         Near(a.DeltaBlackBody, b.DeltaBlackBody) && Near(a.OBShift, b.OBShift);
}

bool QonGDPPresetEqual(const QonGDPSharp& a, const QonGDPSharp& b) {
  return a.valid == b.valid && a.SharpFactor == b.SharpFactor && a.SharpDetail == b.SharpDetail &&
         a.NoiseLevel == b.NoiseLevel && a.NRFactor == b.NRFactor && a.AntiCromaFactor == b.AntiCromaFactor;
}

bool QonGDPPresetEqual(const QonGDPTone& a, const QonGDPTone& b) {
  return a.valid == b.valid && Near(a.Contrast, b.Contrast) && Near(a.ContrastCenter, b.ContrastCenter) &&
         Near(a.ContrastGamma, b.ContrastGamma) && a.BaseCurve == b.BaseCurve;
}

bool QonGDPPresetEqual(const QonGDPCM& a, const QonGDPCM& b) {
  // Both counts must match before the loops below, because those take their limit from a alone and
  // use it to index b as well.
  if (a.valid != b.valid || a.parentMethod != b.parentMethod || !RowsNear(a.matrix, b.matrix) ||
      !Near(a.estimateVal, b.estimateVal) || !Near(a.gamma, b.gamma) || a.colorSpace != b.colorSpace ||
      a.trueColor != b.trueColor || !Near(a.wbR, b.wbR) || !Near(a.wbB, b.wbB) || !PairNear(a.baseWB, b.baseWB) ||
      !Near(a.baseKelvin, b.baseKelvin) || !Near(a.deltaBlackBody, b.deltaBlackBody) || a.refCount != b.refCount ||
      a.baseRefCount != b.baseRefCount)
    return false;
  // Limits the loop to 0..kMaxReferences, since the GetAt results are dereferenced without a null
  // test. A count of -1 gives no passes, and kMaxReferences + 3 gives kMaxReferences. The
  // unclamped counts were compared above, so two different counts beyond the limit are still
  // unequal.
  int32_t refs = a.refCount < 0 ? 0 : a.refCount > QonGDPCM::kMaxReferences ? QonGDPCM::kMaxReferences : a.refCount;
  // Entries at or past the count are ignored, so leftovers there don't matter.
  for (int32_t i = 0; i < refs; ++i) {
    if (!RowsNear(*a.refMatrices.GetAt(i), *b.refMatrices.GetAt(i)) || !PairNear(*a.refWB.GetAt(i), *b.refWB.GetAt(i)) ||
        !Near(*a.refEstimateVals.GetAt(i), *b.refEstimateVals.GetAt(i)))
      return false;
  }
  // The base references have their own count and arrays, so this limit is worked out apart from
  // refs.
  int32_t base = a.baseRefCount < 0                          ? 0
                 : a.baseRefCount > QonGDPCM::kMaxReferences ? QonGDPCM::kMaxReferences
                                                             : a.baseRefCount;
  for (int32_t i = 0; i < base; ++i) {
    if (!PairNear(*a.baseRefWB.GetAt(i), *b.baseRefWB.GetAt(i)) ||
        !Near(*a.baseRefKelvin.GetAt(i), *b.baseRefKelvin.GetAt(i)) ||
        !Near(*a.baseRefDelta.GetAt(i), *b.baseRefDelta.GetAt(i)))
      return false;
  }
  return true;
}

bool QonGDPPresetEqual(const QonGDPSat& a, const QonGDPSat& b) {
  return a.valid == b.valid && RowsNear(a.M, b.M) && Near(a.ManualSet, b.ManualSet);
}

bool QonGDPPresetEqual(const QonGDPShad& a, const QonGDPShad& b) {
  if (a.valid != b.valid || !Near(a.ShadFactor, b.ShadFactor) || !Near(a.ShadCos4, b.ShadCos4)) return false;
  // The scalars on either side of this loop and the three curves must all match; their order
  // decides only how early a mismatch is found.
  for (int k = 0; k < 3; ++k)
    if (!a.curves[k].IsEqual(b.curves[k])) return false;
  return Near(a.ShadAng, b.ShadAng) && Near(a.ShadFactorAng, b.ShadFactorAng) && Near(a.ShadAngDef, b.ShadAngDef);
}

bool QonGDPPresetEqual(const QonGDPDist& a, const QonGDPDist& b) {
  return a.valid == b.valid && Near(a.DistFactor, b.DistFactor) && Near(a.DistMNFactor, b.DistMNFactor) &&
         a.curve.IsEqual(b.curve) && Near(a.DistPow5, b.DistPow5);
}

bool QonGDPPresetEqual(const QonGDPUserTone& a, const QonGDPUserTone& b) {
  if (a.valid != b.valid || a.BkLevel != b.BkLevel) return false;
  // curves[k] and types[k] belong together: a channel with the same points but another type is a
  // difference.
  for (int k = 0; k < QonGDPUserTone::kChannels; ++k)
    if (!a.curves[k].IsEqual(b.curves[k]) || a.types[k] != b.types[k]) return false;
  return true;
}

bool QonGDPPresetEqual(const QonGDPCL& a, const QonGDPCL& b) {
  return a.valid == b.valid && a.LuminanceFact == b.LuminanceFact && a.HueFact == b.HueFact &&
         a.HighestFact == b.HighestFact;
}

bool QonGDPPresetEqual(const QonGDPRB& a, const QonGDPRB& b) {
  return a.valid == b.valid && Near(a.RBFactor_R, b.RBFactor_R) && Near(a.RBFactor_B, b.RBFactor_B) &&
         a.redCurve.IsEqual(b.redCurve) && a.blueCurve.IsEqual(b.blueCurve) &&
         Near(a.RBFactorMan_R, b.RBFactorMan_R) && Near(a.RBFactorMan_B, b.RBFactorMan_B);
}

bool QonGDPPresetEqual(const QonGDPHotPixel& a, const QonGDPHotPixel& b) {
  return a.valid == b.valid && Near(a.WhiteTh, b.WhiteTh) && Near(a.BlackTh, b.BlackTh) &&
         Near(a.AllowanceFact, b.AllowanceFact);
}

// ShiftAng and ShiftAngDef both count, so presets with the same ShiftAng but another ShiftAngDef
// are unequal.
bool QonGDPPresetEqual(const QonGDPRotAffine& a, const QonGDPRotAffine& b) {
  return a.valid == b.valid && Near(a.RotateAng, b.RotateAng) &&
         Near(a.VirticalAffineFactor, b.VirticalAffineFactor) &&
         Near(a.HorizontalAffineFactor, b.HorizontalAffineFactor) && Near(a.ShiftAng, b.ShiftAng) &&
         Near(a.ShiftAngDef, b.ShiftAngDef);
}

// This and the forwarders below instantiate the template once per set type. Both sides share that
// type, so kCount is the same for both and needs no check. A new group needs its own
// QonGDPPresetEqual overload, declared in the header, as well as a forwarder here.
bool QonGDPSetTmc::IsEqual(const QonGDPSetTmc& o) const { return QonGDPSetsEqual(*this, o); }
bool QonGDPSetDA::IsEqual(const QonGDPSetDA& o) const { return QonGDPSetsEqual(*this, o); }
bool QonGDPSetDC::IsEqual(const QonGDPSetDC& o) const { return QonGDPSetsEqual(*this, o); }
bool QonGDPSetNonLinear::IsEqual(const QonGDPSetNonLinear& o) const { return QonGDPSetsEqual(*this, o); }
bool QonGDPSetBrightness::IsEqual(const QonGDPSetBrightness& o) const { return QonGDPSetsEqual(*this, o); }
bool QonGDPSetWB::IsEqual(const QonGDPSetWB& o) const { return QonGDPSetsEqual(*this, o); }
bool QonGDPSetSharp::IsEqual(const QonGDPSetSharp& o) const { return QonGDPSetsEqual(*this, o); }
bool QonGDPSetTone::IsEqual(const QonGDPSetTone& o) const { return QonGDPSetsEqual(*this, o); }
bool QonGDPSetCM::IsEqual(const QonGDPSetCM& o) const { return QonGDPSetsEqual(*this, o); }
bool QonGDPSetSat::IsEqual(const QonGDPSetSat& o) const { return QonGDPSetsEqual(*this, o); }
bool QonGDPSetShad::IsEqual(const QonGDPSetShad& o) const { return QonGDPSetsEqual(*this, o); }
bool QonGDPSetDist::IsEqual(const QonGDPSetDist& o) const { return QonGDPSetsEqual(*this, o); }
bool QonGDPSetUserTone::IsEqual(const QonGDPSetUserTone& o) const { return QonGDPSetsEqual(*this, o); }
bool QonGDPSetCL::IsEqual(const QonGDPSetCL& o) const { return QonGDPSetsEqual(*this, o); }
bool QonGDPSetRB::IsEqual(const QonGDPSetRB& o) const { return QonGDPSetsEqual(*this, o); }
bool QonGDPSetHotPixel::IsEqual(const QonGDPSetHotPixel& o) const { return QonGDPSetsEqual(*this, o); }
bool QonGDPSetRotAffine::IsEqual(const QonGDPSetRotAffine& o) const { return QonGDPSetsEqual(*this, o); }
