// Equality of presets and preset sets of the seventeen groups. Doubles match
// when this preset's value is near-equal to the other's (relative 1e-10 of
// the other's value), integers, flags and codes exactly, curves by their
// points, matrix rows and gain pairs as vectors. Titles are never compared.
// Every preset comparison checks the valid flag first.
#pragma once

#include "QonG/QonGDPCM.h"
#include "QonG/QonGDPDA.h"
#include "QonG/QonGDPDist.h"
#include "QonG/QonGDPSetBrightness.h"
#include "QonG/QonGDPSetHotPixel.h"
#include "QonG/QonGDPSetSat.h"
#include "QonG/QonGDPSetSharp.h"
#include "QonG/QonGDPSetTmc.h"
#include "QonG/QonGDPSetTone.h"
#include "QonG/QonGDPSetUserTone.h"
#include "QonG/QonGDPShad.h"
#include "QonG/QonGDPWB.h"

bool QonGDPPresetEqual(const QonGDPTmc& a, const QonGDPTmc& b);
bool QonGDPPresetEqual(const QonGDPDA& a, const QonGDPDA& b);
bool QonGDPPresetEqual(const QonGDPDC& a, const QonGDPDC& b);
bool QonGDPPresetEqual(const QonGDPNonLinear& a, const QonGDPNonLinear& b);
bool QonGDPPresetEqual(const QonGDPBrightness& a, const QonGDPBrightness& b);
bool QonGDPPresetEqual(const QonGDPWB& a, const QonGDPWB& b);
bool QonGDPPresetEqual(const QonGDPSharp& a, const QonGDPSharp& b);
bool QonGDPPresetEqual(const QonGDPTone& a, const QonGDPTone& b);
bool QonGDPPresetEqual(const QonGDPCM& a, const QonGDPCM& b);
bool QonGDPPresetEqual(const QonGDPSat& a, const QonGDPSat& b);
bool QonGDPPresetEqual(const QonGDPShad& a, const QonGDPShad& b);
bool QonGDPPresetEqual(const QonGDPDist& a, const QonGDPDist& b);
bool QonGDPPresetEqual(const QonGDPUserTone& a, const QonGDPUserTone& b);
bool QonGDPPresetEqual(const QonGDPCL& a, const QonGDPCL& b);
bool QonGDPPresetEqual(const QonGDPRB& a, const QonGDPRB& b);
bool QonGDPPresetEqual(const QonGDPHotPixel& a, const QonGDPHotPixel& b);
bool QonGDPPresetEqual(const QonGDPRotAffine& a, const QonGDPRotAffine& b);

// The rule every set's IsEqual follows: same method, and preset by preset
// (0..N-1, also presets valid in neither set) equal. The first mismatch
// answers false.
template <class Set>
bool QonGDPSetsEqual(const Set& a, const Set& b) {
  if (a.method != b.method) return false;
  for (int32_t i = 0; i < Set::kCount; ++i)
    if (!QonGDPPresetEqual(*a.GetAt(i), *b.GetAt(i))) return false;
  return true;
}
