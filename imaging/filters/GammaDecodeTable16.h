// The 16-bit tables of the classic develop pipeline's stages: 12-bit
// gamma-encoded to linear 12-bit (GammaDecodeTable16) and back
// (GammaEncodeTable16, which uses the same storage). One 4088-entry table per
// channel (channel 0 blue, 1 green, 2 red), each with its own gamma and gain.
#pragma once

#include <cstdint>

class GammaDecodeTable16 {
public:
  static constexpr int32_t kEntries = 4088;

  // Init (1.8, 1.8, 1.8, 255, 255, 255, no limit).
  GammaDecodeTable16();

  // Entry i of channel c becomes trunc((i / 4087)^gamma_c x scale_c + 0.5)
  // with scale_c = (smallest gain) x 4087 / gain_c (a gain of 0: an all-zero
  // channel). With limit each entry is kept at least trunc(i / 16 + 0.5) and
  // at most trunc(scale_c - (4087 - i) / 16 + 0.5) (not below 0). Answers 0.
  int16_t Init(double gamma0, double gamma1, double gamma2, uint8_t gain0, uint8_t gain1, uint8_t gain2,
               uint8_t limit);

  const uint16_t* GetTable(int32_t channel) const { return tables_[channel]; }
  uint16_t Get(int32_t channel, int32_t value) const { return tables_[channel][value]; }

protected:
  uint16_t tables_[3][kEntries] = {};
};

class GammaEncodeTable16 : public GammaDecodeTable16 {
public:
  // Init (1.8, 1.8, 1.8, 255, 255, 255).
  GammaEncodeTable16();

  // Entry i of channel c becomes trunc((i / 4087)^(1 / gamma_c) x scale_c +
  // 0.5) with scale_c = gain_c / (largest gain) x 4087. limit is ignored.
  // Answers 0.
  int16_t Init(double gamma0, double gamma1, double gamma2, uint8_t gain0, uint8_t gain1, uint8_t gain2,
               uint8_t limit);
};
