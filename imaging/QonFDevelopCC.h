// Chroma smoothing by the majority of the eight neighbours: each pixel keeps
// its luminance and takes the mean chroma of its close neighbours (summed
// chroma difference below 170) when they are four or more, else of the
// others. 48-bit lines (blue, green, red) and 64-bit lines: in RGB the
// fourth sample passes through; with colour mode 5 the line carries Y, Cb,
// Cr (signed) and Y, and the rule works on samples 1 and 2 directly,
// keeping Y. Rows mirrored at the first and last line, columns mirrored at
// the sides (and clamped on lines of one pixel).
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/filters/QonFBuffer.h"

class QonFDevelopCC : public QonFBuffer {
public:
  static constexpr uint8_t kLuminanceMode = 5;

  int16_t Init(FilterInfo* info) override;
  int16_t SetDefaultParam(void* block) override;
  // kFilterRunRefused; kFilterBadFormat unless 48 or 64 bits; a window of
  // 3; -10003 without its chroma lines.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t ResetRun() override { return 0; }
  int16_t CheckBitsPerPixel(int32_t bits) override;

private:
  int32_t line_ = 0;
  std::unique_ptr<int32_t[]> cb_, cr_;  // chroma of the three rows, one column beyond each side
};
