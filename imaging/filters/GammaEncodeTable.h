// The encoding table from linear 12-bit samples (0 .. 4087) to 8-bit
// gamma-encoded samples: one 4088-entry table per channel (channel 0 blue,
// 1 green, 2 red), each with its own gamma and gain. The inverse of
// GammaDecodeTable (QonBasicLibs/colour).
#pragma once

#include <cstdint>

class GammaEncodeTable {
public:
  static constexpr int32_t kEntries = 4088;

  // Init (1.8, 1.8, 1.8, 255, 255, 255, no limit).
  GammaEncodeTable();

  // Entry i of channel c becomes trunc((i / 4087)^(1 / gamma_c) x scale_c +
  // 0.5) with scale_c = gain_c / (largest gain) x 255 (all gains 0: all-zero
  // tables). With limit, entries below 256 are kept at most i, and every
  // entry at least scale_c - (4087 - i) (not below 0). Answers 0.
  int16_t Init(double gamma0, double gamma1, double gamma2, uint8_t gain0, uint8_t gain1, uint8_t gain2,
               uint8_t limit);

  const uint8_t* GetTable(int32_t channel) const { return tables_[channel]; }
  uint8_t Get(int32_t channel, int32_t value) const { return tables_[channel][value]; }

private:
  uint8_t tables_[3][kEntries] = {};
};

// trunc(v) of a table formula kept inside 0 .. top: a power that is not a
// number gives 0, one above 1 (a negative gamma) the top.
int32_t GammaEntry(double v, double top);
