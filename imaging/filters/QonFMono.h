// The monochrome point filter: every pixel's three colour samples become one
// grey value, weighted (B + 6 G + 3 R) / 10, the average or the maximum. The
// fourth sample of 32- and 64-bit pixels never changes. Formats 24, 32, 48
// and 64 bits per pixel.
#pragma once

#include <cstdint>

#include "imaging/filters/QonFPointFilter.h"

// 65 signed 32-bit words.
struct MonoParam {
  int32_t greyMode;  // 0 weighted, 1 average, 2 maximum; others change nothing
  int32_t reserved[64];
};
static_assert(sizeof(MonoParam) == 260);

class QonFMono : public QonFPointFilter {
public:
  // {0, 260}.
  int16_t Init(FilterInfo* info) override;
  // All zero.
  int16_t SetDefaultParam(void* block) override;
  // kFilterRunRefused for a set reservedFlag, then the format check.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessLine(void* pixels, int32_t count) override;

private:
  MonoParam param_{};
};
