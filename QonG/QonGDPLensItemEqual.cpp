// The lens-correction items' comparisons and the highlight item's levels.
#include "QonG/QonGDevelopParamEquality.h"

// Compares the shading, distortion and RB items through the shared QonGDPPresetEqual, and sets the
// three CL levels.
bool QonGDPShad::IsEqual(const QonGDPShad& other) const { return QonGDPPresetEqual(*this, other); }
bool QonGDPDist::IsEqual(const QonGDPDist& other) const { return QonGDPPresetEqual(*this, other); }
bool QonGDPRB::IsEqual(const QonGDPRB& other) const { return QonGDPPresetEqual(*this, other); }

int16_t QonGDPCL::SetLevels(int32_t luminance, int32_t hue, int32_t highest) {
  // All three are checked before the first is stored; 0 and 256 are both accepted.
  for (int32_t v : {luminance, hue, highest})
    if (v < 0 || v > 256) return -1;
  LuminanceFact = luminance;
  HueFact = hue;
  HighestFact = highest;
  return 0;
}
