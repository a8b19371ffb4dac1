// 8-bit gamma-encoded to linear 12-bit tables.
#include "QonBasicLibs/colour/GammaDecodeTable.h"

#include <algorithm>
#include <cmath>

GammaDecodeTable::GammaDecodeTable() { Init(1.8, 1.8, 1.8, 255, 255, 255, 0); }

int16_t GammaDecodeTable::Init(double gamma0, double gamma1, double gamma2, uint8_t gain0, uint8_t gain1,
                               uint8_t gain2, uint8_t limit) {
  const double gammas[3] = {gamma0, gamma1, gamma2};
  const uint8_t gains[3] = {gain0, gain1, gain2};
  const double minGain = std::min({gain0, gain1, gain2});
  for (int32_t c = 0; c < 3; ++c) {
    const double scale = gains[c] == 0 ? 0.0 : minGain * kTop / gains[c];
    for (int32_t i = 0; i < kEntries; ++i) {
      double v = std::pow(i / 255.0, gammas[c]) * scale + 0.5;
      // A power that is not a number gives 0; one above 1 (a negative
      // gamma) the channel's top.
      if (!(v >= 0.0)) v = 0.0;
      if (v > scale + 0.5) v = scale + 0.5;
      int32_t value = int32_t(v);
      if (limit) {
        value = std::max(value, i);
        value = std::min(value, std::max(0, int32_t(scale - (255 - i) + 0.5)));
      }
      tables_[c][i] = uint16_t(value);
    }
  }
  return 0;
}
