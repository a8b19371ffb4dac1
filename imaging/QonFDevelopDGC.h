// Local luminance adjustment, two stages that always come together.
// QonFDevelopDGC turns 64-bit lines into 80-bit ones: a fifth sample, the
// luminance pulled by a strength k toward the square-root-scale mean of its
// 3 x 3 neighbourhood. QonFDevelopAVGC shifts the three colours of each
// pixel by the 5 x 5 average of (fourth - fifth sample) and hands the fifth
// on as the fourth: 80-bit lines in, 64-bit lines out.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/filters/QonFBuffer.h"

// The strength block (260 bytes; only k is read).
struct DGCParam {
  int32_t strength;  // k, 0..255
  int32_t unused[64];
};
static_assert(sizeof(DGCParam) == 260);

// The 4088 entries floor(4087 * sqrt(i / 4087) + 0.5), built once per
// process on first use, safely from any thread.
const uint16_t* SqrtTable12();

class QonFDevelopDGC : public QonFBuffer {
public:
  int16_t Init(FilterInfo* info) override;
  // Clears 260 bytes and sets k = 255.
  int16_t SetDefaultParam(void* block) override;
  // kFilterRunRefused; kFilterBadFormat unless 64 bits; a window of 3.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t ResetRun() override { return 0; }
  int16_t CheckBitsPerPixel(int32_t bits) override;

  // (3 r + 6 g + b) / 10 of a pixel's first three samples.
  static int32_t Luminance(const uint16_t* px) { return (3 * px[2] + 6 * px[1] + px[0]) / 10; }

private:
  DGCParam param_{};
  std::unique_ptr<int32_t[]> table_;  // table values of the three rows
};

class QonFDevelopAVGC : public QonFBuffer {
public:
  int16_t Init(FilterInfo* info) override;
  int16_t SetDefaultParam(void* block) override;
  // kFilterRunRefused; kFilterBadFormat unless 80 bits; a window of 5.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t ResetRun() override { return 0; }
  int16_t CheckBitsPerPixel(int32_t bits) override;
};
