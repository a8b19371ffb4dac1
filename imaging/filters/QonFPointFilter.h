// What the recolouring point filters share: formats 24, 32, 48 and 64 bits
// per pixel, the kept run description and reader, and line runs that read a
// line and recolour it in place.
#pragma once

#include <cstddef>

#include "imaging/filters/QonFBase.h"

class QonFPointFilter : public QonFBase {
public:
  // The reader's failure is returned and the line left as it is; else
  // ProcessLine over the run's width.
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t EndRun() override { return 0; }
  int16_t ResetRun() override { return 0; }
  int16_t CheckBitsPerPixel(int32_t bits) override;
  bool IsPointFilter() override { return true; }

protected:
  // The format check; then keeps the description (copied into out when
  // given) and the reader.
  int16_t BeginRun(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader);
  // BeginRun, then the run's block of size bytes: a copy of params, or the
  // filter's defaults for null.
  int16_t BeginRun(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                   const void* params, void* block, size_t size);

  FilterRunDescription run_{};
  FilterLineReader reader_ = nullptr;
};
