// Neighbour-difference correction of the raw mosaic, the first stage of the
// classic pipeline: 48-bit mosaic lines in and out (the corrected value in
// all three samples). Modes 0 to 3 undo a leak of k/256 from the row above,
// the row below, the left or the right neighbour: (c (k + 256) - n k) / 256;
// mode 4 evens out the two kinds of green site by their horizontal and
// vertical neighbour sums (a diagonal mean where a value nears white); red
// and blue sites keep their values there. Rows beyond the frame are the
// row on the other side. Any other mode fails the line with 0xFFFF.
#pragma once

#include <cstdint>

#include "codecs/raw/param/QonFDevelopParam.h"
#include "imaging/filters/QonFBuffer.h"

class QonFDevelopTMC : public QonFBuffer {
public:
  static constexpr int32_t kParamBytes = 272;
  static_assert(sizeof(TMCParam) == kParamBytes);

  // {1, 272}; makes sure of the shared dither tables.
  int16_t Init(FilterInfo* info) override;
  // Clears the 272 bytes and sets mode 3.
  int16_t SetDefaultParam(void* block) override;
  // kFilterRunRefused, kFilterBadFormat for anything but 48 bits; the block
  // (or the defaults); a window of 3 lines.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t ResetRun() override { return 0; }
  int16_t CheckBitsPerPixel(int32_t bits) override;

  const TMCParam& GetParam() const { return param_; }

private:
  TMCParam param_;
  int32_t line_ = 0;
};
