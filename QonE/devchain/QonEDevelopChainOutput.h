// The output stages of the develop chain, after the third cache: the colour
// conversion block the back end applies (matrix, tone curves, black point,
// contrast, saturation), the optional 3-D colour map, the back end, the
// rotation and mirroring, the clipping warning, the system colour transform
// and the full-size stage. Every build also writes the output colour space,
// the block and the output profile into the chain's image information.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZColorConversionBlock.h"
#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/colour/QonZSplineCurveSet3.h"
#include "QonE/devchain/QonEDevelopChainFrame.h"

class QonBRawReadParam;
class QonERawInfo;

// Appends the output stages to a table that ends with the third cache.
void AppendOutputStages(QonEDevelopStageTable& table);

// A curve of n points evenly spaced on 0..1 from one value v: y = x^(1/v),
// the identity for v = 1. -1 (curve unchanged) for n below 2 or v not
// positive.
int16_t MakeValueCurve(QonZSplineCurve& curve, int32_t n, double v);
// A contrast curve of n points on 0..1 around the centre b: below b,
// y = b (x / b)^a, above it y = 1 - (1 - b) ((1 - x) / (1 - b))^a, so that
// a above 1 steepens the middle and a = 1 is the identity. The third value
// scales the slope's exponent (1.0 as the chain passes it). -1 (curve
// unchanged) for n below 2, a not positive or b outside (0, 1).
int16_t MakeContrastCurve(QonZSplineCurve& curve, int32_t n, double a, double b, double third);

// The values of the colour conversion the back end applies, as one build
// computes them.
struct QonEDevelopOutputColour {
  QonZMatrix3 matrix = QonZMatrix3::Identity;  // before the 3-D map takes it
  double gamma = 1.0;
  int32_t colourSpace = -1;
  QonZSplineCurve toneCurve;  // base curve with the black point
  bool hasCurveSet = false;  // curve set 3 of the block: the camera's or the given set
  QonZSplineCurveSet3 curveSet;
  QonZSplineCurveSet3 contrastSet;
  double contrastGain = 1.0;
};

// Steps 1 to 5 of the colour inputs: matrix, gamma, colour space, base tone
// curve (with the black point) and contrast. 0, or 0xFFFF for a method the
// chain does not take or a failing conversion. totalGain is the build's
// total exposure gain.
int16_t ComputeOutputColour(QonEDevelopOutputColour* out, const QonBRawReadParam* param, const QonERawInfo* record,
                            double totalGain);
// The saturation step applied to m; 0xFFFF for a method the chain does not
// take.
int16_t ApplySaturation(QonZMatrix3* m, const QonBRawReadParam* param, const QonERawInfo* record);
// The user curve set (blue, green, red tables) from the master curve and
// the three channel curves with their smooth flags. A curve with fewer than
// two points counts as the identity (its smooth evaluation would give 0).
QonZSplineCurveSet3 MakeUserToneSet(const QonZSplineCurve& master, int32_t masterSmooth,
                                    const QonZSplineCurve channels[3], const int32_t channelSmooth[3]);
