// Similarity-weighted 7 x 7 noise reduction of colour lines (48 or 64 bits,
// channels 0 to 2 filtered, a fourth sample copied): every pixel becomes a
// mean of its neighbourhood weighted by a linear fall-off of the summed
// channel differences (very different neighbours weigh a little negative),
// or, for an isolated impulse, a mean of its close inner neighbours; the
// result is blended with the pixel by a strength.
#pragma once

#include <cstdint>

#include "imaging/filters/QonFBuffer.h"

// The stage's parameter block (272 bytes; the words after the fifth are not
// read).
struct NoiseCutParam {
  int32_t strength;          // 0 no change .. 255 the filtered value
  int32_t similarityRange;   // 0..255 of three channels' full range
  int32_t negativeDivisor;   // divides the negative weights, 1..255
  int32_t impulseFactor;     // 0 switches the impulse rule off
  int32_t impulseThreshold;  // 0..255 of one channel's range
  int32_t unused[63];
};
static_assert(sizeof(NoiseCutParam) == 272);

class QonFNoiseCut : public QonFBuffer {
public:
  // {0, 272}.
  int16_t Init(FilterInfo* info) override;
  // 128, 30, 128, 0, 30, the rest 0.
  int16_t SetDefaultParam(void* block) override;
  // No refusal-flag step; kFilterBadFormat unless 48 or 64 bits; a window of
  // 7 lines.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t ResetRun() override;
  int16_t CheckBitsPerPixel(int32_t bits) override;

  // The blend of a filtered value with the input by strength s.
  static int32_t Blend(int32_t c, int32_t filtered, int32_t s);

private:
  NoiseCutParam param_{};
  int32_t a_ = 1;        // similarity range in summed differences
  int32_t b_ = 1;        // impulse threshold in one channel's difference
  int32_t divisor_ = 1;  // the clamped negative divisor
};
