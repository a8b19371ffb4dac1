// The correction curves of the MEF input, computed from the 20-byte lens
// calibration block of the Mamiya maker note (tag 151): its bit fields, a
// parametric cubic spline through a few control points, and the five
// curves (two distortion tables, two lateral colour curves, one shading
// curve) resampled into 256 points.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZVector2.h"

namespace QonEMEFCurves {

constexpr double kK = 34.8506;
constexpr double kX = 30.0;
constexpr int32_t kN = 256;

// The fields of the block, scaled.
struct Calibration {
  int32_t stop0 = 0, stop1 = 0;
  double f[4] = {0, 0, 0, 0};
  double i[4] = {0, 0, 0, 0};
  double u[4] = {0, 0, 0, 0};
  double c[6] = {0, 0, 0, 0, 0, 0};
};

// A field of n bits from bit s (1 = most significant) of byte k of the
// block read as a big-endian bit string; signed fields are sign and
// magnitude. Bytes past the block read as 0.
int32_t Field(const uint8_t* bytes, int32_t size, int32_t k, int32_t s, int32_t n, bool isSigned);
Calibration ReadCalibration(const uint8_t* bytes, int32_t size);

// Samples of the parametric cubic spline through the points: the first
// point, then 11 per segment. A clamped start fixes the first tangent; an
// unclamped start and the end are relaxed. A point equal to the one before
// it is dropped (its segment has no length).
std::vector<QonZVector2> Spline(std::vector<QonZVector2> points, bool clampStart, QonZVector2 startTangent);

// The samples at x = j x step for j = 1 .. count - 1, each the linear
// interpolation between the first sample whose x exceeds it and the one
// before; (0, 0) where there is none. Point 0 is first.
std::vector<QonZVector2> Resample(const std::vector<QonZVector2>& samples, int32_t count, double step,
                                  QonZVector2 first);

// The 256-point curves, x scaled to 0..1: index 0 and 3 (distortion, y /
// 100), 5 and 6 (lateral colour), 7 (shading). aperture: the g of the
// shading limits.
struct Curves {
  std::vector<QonZVector2> curve0, curve3, curve5, curve6, curve7;
};
Curves BuildCurves(const Calibration& cal, double aperture);

}  // namespace QonEMEFCurves
