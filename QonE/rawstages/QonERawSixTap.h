// The cubic segment between the third and fourth of six equally spaced
// samples whose curvature comes from all six, in integers (divisions
// truncate toward zero): the raw resampler's interpolation across edges.
#pragma once

#include <cstdint>

struct QonERawSixTapCubic {
  int32_t a = 0, b = 0, c = 0, s2 = 0;

  void Fit(const int32_t s[6]) {
    const int32_t d1 = s[1] - s[0], d2 = s[2] - s[1], d3 = s[3] - s[2], d4 = s[4] - s[3], d5 = s[5] - s[4];
    const int32_t e1 = d2 - d1;
    const int32_t e2 = d3 - e1 / 4 - d2;
    const int32_t e3 = d4 - e2 / 4 - d3;
    const int32_t e4 = (d5 - e3 / 4 - d4) / 4;
    const int32_t f3 = (e3 - e4) / 4;
    const int32_t f2 = (e2 - f3) / 4;
    a = f3 - f2;
    b = 3 * f2;
    c = d3 - 2 * f2 - f3;
    s2 = s[2];
  }
  // The value at t / 128 of the way from the third sample to the fourth
  // (t = 0 gives the third, 128 the fourth).
  int32_t Evaluate(int32_t t) const { return ((((a * t) / 128 + b) * t) / 128 + c) * t / 128 + s2; }
};

// True when every two samples that are neighbours or second neighbours
// differ by at most 32: the straight line serves.
inline bool QonERawSixTapSmooth(const int32_t s[6]) {
  for (int32_t i = 0; i + 1 < 6; ++i) {
    const int32_t d1 = s[i + 1] - s[i];
    if (d1 > 32 || d1 < -32) return false;
    if (i + 2 < 6) {
      const int32_t d2 = s[i + 2] - s[i];
      if (d2 > 32 || d2 < -32) return false;
    }
  }
  return true;
}
