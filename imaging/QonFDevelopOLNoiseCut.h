// The separable 11-tap low-pass after the demosaic: 64-bit colour lines in
// and out. Channels 0 to 2 are filtered along each line as it enters the
// stage, then down the columns of an 11-line window; the fourth sample is
// copied, and the five border columns on each side are never filtered. The
// results are divided by the taps' sum, so a flat area stays flat.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/filters/QonFBuffer.h"

class QonFDevelopOLNoiseCut : public QonFBuffer {
public:
  static constexpr int16_t kNoWorkLine = -10003;
  // Taps by distance from the centre; their sum (4109) divides the results.
  static constexpr int32_t kTaps[6] = {3495, 564, -492, 348, -225, 112};
  static constexpr int32_t kTapSum = 4109;

  // {0, 0}; makes sure of the shared dither tables.
  int16_t Init(FilterInfo* info) override;
  int16_t SetDefaultParam(void* block) override;
  // kFilterBadFormat for anything but 64 bits (no refusal-flag step);
  // kNoWorkLine without the scratch line.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t EndRun() override;
  int16_t ResetRun() override;
  int16_t CheckBitsPerPixel(int32_t bits) override;

  // One filter value from the eleven samples s[0..10] (centre s[5]).
  static uint16_t Filter(const int32_t s[11]);

private:
  static int16_t Source(void* self, void* line);

  FilterLineReader given_ = nullptr;
  void* context_ = nullptr;
  std::unique_ptr<uint16_t[]> scratch_;
};
