// Linear 12-bit to 8-bit gamma-encoded tables.
#include "imaging/filters/GammaEncodeTable.h"

#include <algorithm>
#include <cmath>

// Builds the 8-bit encoding curves and supplies the rounding guard used by the 16-bit tables too.
// Callers add 0.5 before GammaEntry truncates; NaN and negatives become 0, and the cap precedes
// the integer conversion, so infinity is harmless.
int32_t GammaEntry(double v, double top) {
  if (!(v >= 0.0)) return 0;
  if (v > top + 0.5) v = top + 0.5;
  return int32_t(v);
}

GammaEncodeTable::GammaEncodeTable() { Init(1.8, 1.8, 1.8, 255, 255, 255, 0); }

int16_t GammaEncodeTable::Init(double gamma0, double gamma1, double gamma2, uint8_t gain0, uint8_t gain1,
                               uint8_t gain2, uint8_t limit) {
  const double gammas[3] = {gamma0, gamma1, gamma2};
  const uint8_t gains[3] = {gain0, gain1, gain2};
  const double maxGain = std::max({gain0, gain1, gain2});
  for (int32_t c = 0; c < 3; ++c) {
    // The test avoids 0 / 0 when all gains are zero.
    const double scale = maxGain == 0 ? 0.0 : gains[c] / maxGain * 255.0;
    for (int32_t i = 0; i < kEntries; ++i) {
      int32_t value = GammaEntry(std::pow(i / 4087.0, 1.0 / gammas[c]) * scale + 0.5, scale);
      if (limit) {
        // At gamma 1.8 and full scale, this lowers entry 1 from 3 to 1.
        if (i < 256) value = std::min(value, i);
        value = std::max(value, std::max(0, int32_t(scale - (4087 - i) + 0.5)));
      }
      tables_[c][i] = uint8_t(value);
    }
  }
  return 0;
}
