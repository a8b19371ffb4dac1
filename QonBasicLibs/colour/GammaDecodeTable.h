// The decoding table from 8-bit gamma-encoded samples to linear 12-bit
// samples (0 .. 4087): one 256-entry table per channel (channel 0 blue,
// 1 green, 2 red), each with its own gamma and gain.
#pragma once

#include <cstdint>

class GammaDecodeTable {
public:
  static constexpr int32_t kEntries = 256;
  static constexpr double kTop = 4087.0;

  // Init (1.8, 1.8, 1.8, 255, 255, 255, no limit).
  GammaDecodeTable();

  // Entry i of channel c becomes trunc((i / 255)^gamma_c x scale_c + 0.5)
  // with scale_c = 4087 x (smallest gain) / gain_c; a gain of 0 gives an
  // all-zero channel. With limit each entry is kept at least i and at most
  // scale_c - (255 - i) (not below 0). Answers 0.
  int16_t Init(double gamma0, double gamma1, double gamma2, uint8_t gain0, uint8_t gain1, uint8_t gain2,
               uint8_t limit);

  const uint16_t* GetTable(int32_t channel) const { return tables_[channel]; }
  uint16_t Get(int32_t channel, uint8_t value) const { return tables_[channel][value]; }

private:
  uint16_t tables_[3][kEntries] = {};
};
