// 12-bit gamma-encoded to linear 12-bit tables and back.
#include "imaging/filters/GammaDecodeTable16.h"

#include <algorithm>
#include <cmath>

#include "imaging/filters/GammaEncodeTable.h"

// Fills three 4088-entry curves per object, raising to gamma for decoding and to 1 / gamma for
// encoding, with GammaEntry rounding and bounding each value. Init rewrites the whole table, so it
// must not run while another thread reads it.
GammaDecodeTable16::GammaDecodeTable16() { Init(1.8, 1.8, 1.8, 255, 255, 255, 0); }

int16_t GammaDecodeTable16::Init(double gamma0, double gamma1, double gamma2, uint8_t gain0, uint8_t gain1,
                                 uint8_t gain2, uint8_t limit) {
  const double gammas[3] = {gamma0, gamma1, gamma2};
  const uint8_t gains[3] = {gain0, gain1, gain2};
  const double minGain = std::min({gain0, gain1, gain2});
  for (int32_t c = 0; c < 3; ++c) {
    // The channel with the smallest gain reaches 4087; beside a gain of 128, a gain of 255 peaks
    // at about 2051.
    const double scale = gains[c] == 0 ? 0.0 : minGain * 4087.0 / gains[c];
    for (int32_t i = 0; i < kEntries; ++i) {
      int32_t value = GammaEntry(std::pow(i / 4087.0, gammas[c]) * scale + 0.5, scale);
      if (limit) {
        // The lower bound lifts the dark end: at gamma 1.8 and full scale, entry 16 goes from 0 to
        // 1. The upper bound comes second and wins where they cross.
        value = std::max(value, int32_t(i / 16.0 + 0.5));
        value = std::min(value, std::max(0, int32_t(scale - (4087 - i) / 16.0 + 0.5)));
      }
      tables_[c][i] = uint16_t(value);
    }
  }
  return 0;
}

// The base constructor has already stored the decoding curve; this Init replaces it.
GammaEncodeTable16::GammaEncodeTable16() { Init(1.8, 1.8, 1.8, 255, 255, 255, 0); }

int16_t GammaEncodeTable16::Init(double gamma0, double gamma1, double gamma2, uint8_t gain0, uint8_t gain1,
                                 uint8_t gain2, uint8_t) {
  const double gammas[3] = {gamma0, gamma1, gamma2};
  const uint8_t gains[3] = {gain0, gain1, gain2};
  const double maxGain = std::max({gain0, gain1, gain2});
  for (int32_t c = 0; c < 3; ++c) {
    const double scale = maxGain == 0 ? 0.0 : gains[c] / maxGain * 4087.0;
    for (int32_t i = 0; i < kEntries; ++i)
      tables_[c][i] = uint16_t(GammaEntry(std::pow(i / 4087.0, 1.0 / gammas[c]) * scale + 0.5, scale));
  }
  return 0;
}
