// Rounding of doubles to 32-bit integers with saturation, comparison with a
// relative tolerance, and clamping.
#pragma once

#include <cmath>
#include <cstdint>

// Saturates an already rounded value to the 32-bit range; NaN gives the minimum.
inline int32_t QonZSaturateToInt(double r) {
  if (!(r >= -2147483648.0)) return INT32_MIN;  // also NaN
  if (r > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(r);
}

// floor(x + 0.5), saturated.
inline int32_t QonZRoundToInt(double x) { return QonZSaturateToInt(std::floor(x + 0.5)); }
// floor(x + 0.5) as a 64-bit value; beyond the 64-bit range (or NaN) the
// nearest end, NaN giving the minimum.
inline int64_t QonZRoundToInt64(double x) {
  const double r = std::floor(x + 0.5);
  if (!(r >= -9223372036854775808.0)) return INT64_MIN;
  if (r >= 9223372036854775808.0) return INT64_MAX;
  return static_cast<int64_t>(r);
}
// floor(x + 1e-10), saturated: values integral up to noise do not drop by one.
inline int32_t ToIntWithEpsilon(double x) { return QonZSaturateToInt(std::floor(x + 1e-10)); }
// ceil(x - 1e-10), saturated: values integral up to noise do not grow by one.
inline int32_t CeilToIntWithEpsilon(double x) { return QonZSaturateToInt(std::ceil(x - 1e-10)); }

// True when value lies within |tolerance * target| of target; a negative
// tolerance means 1e-10. NaN operands give false.
inline bool QonZIsNear(double value, double target, double tolerance) {
  if (tolerance < 0) tolerance = 1e-10;
  double d = std::fabs(tolerance * target);
  return target - d <= value && value <= target + d;
}

// low when low > value, else high when high < value, else value (the lower
// limit wins when the limits cross).
inline double QonZLimitValue(double low, double high, double value) {
  if (low > value) return low;
  if (high < value) return high;
  return value;
}

// Rounds half up to the nearest integer, saturated to the 32-bit range.
inline int32_t RoundDoubleToInt(double x) { return QonZRoundToInt(x); }
