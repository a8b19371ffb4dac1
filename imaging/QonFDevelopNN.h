// The nearest-neighbour demosaic stage of the classic develop pipeline:
// 48-bit mosaic lines in, DirectionPixel lines out. Each missing colour is
// taken from the nearest site of that colour above or beside the pixel
// (the first line looks at the second, column 0 at column 1, and a line of
// one pixel only at the line above). No direction: codes 128.
#pragma once

#include <cstdint>

#include "imaging/filters/QonFBuffer.h"

class QonFDevelopNN : public QonFBuffer {
public:
  // {0, 0}; makes sure of the shared dither tables.
  int16_t Init(FilterInfo* info) override;
  // No parameters: 0.
  int16_t SetDefaultParam(void* block) override;
  // kFilterRunRefused for a set refusal byte, kFilterBadFormat for anything
  // but 48 bits per pixel; else a window of 3 lines.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  // The next line of width DirectionPixel values.
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t ResetRun() override { return 0; }
  int16_t CheckBitsPerPixel(int32_t bits) override;

private:
  int32_t line_ = 0;
};
