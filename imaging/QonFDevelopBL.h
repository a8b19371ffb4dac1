// The bilinear demosaic: DirectionPixel lines in and out. Each missing
// colour is the mean of its nearest sites (four, two or one, fewer at the
// first and last column; rows beyond the frame mirrored); all other bytes
// pass unchanged. A line of one pixel takes the vertical means only (the
// colour its column lacks keeps its sample).
#pragma once

#include <cstdint>

#include "imaging/filters/QonFBuffer.h"

class QonFDevelopBL : public QonFBuffer {
public:
  // {0, 0}; makes sure of the shared dither tables.
  int16_t Init(FilterInfo* info) override;
  // No parameters: 0.
  int16_t SetDefaultParam(void* block) override;
  // kFilterRunRefused, kFilterBadFormat for anything but 112 bits; a window
  // of 3 lines.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t ResetRun() override { return 0; }
  int16_t CheckBitsPerPixel(int32_t bits) override;

private:
  int32_t line_ = 0;
};
