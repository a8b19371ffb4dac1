// Pieces the measurements and the analysis report share.
#pragma once

#include <cstdint>
#include <initializer_list>

class QonGDevelopParam;
class QonGDPSetCM;
class QonZMatrix3;
struct QonZVector2;

namespace qonfd {

// The neutral presets of a measuring parameter set, applied in the order
// given; the first failure ends with its status.
enum NeutralStep { kNonLinearOff, kBias, kWBManual, kToneLinear, kUserToneOff, kSharpOff, kSatOff, kCMForCalc };
int16_t Neutralise(QonGDevelopParam& set, std::initializer_list<NeutralStep> steps, bool keepLinearisation,
                   double bias);

// The colour-matrix preset's matrix for gains (red, blue; null: none) in
// the channel order of the measurements; CalcMatrix's failure unchanged.
int16_t CalcMatrixReversed(const QonGDPSetCM& cm, QonZMatrix3* out, int32_t preset, const QonZVector2* gains);

// The sRGB colour-matrix preset.
constexpr int32_t kPresetSRGB = 3;  // QonGDPSetCM::kPresetSRGB

}  // namespace qonfd
