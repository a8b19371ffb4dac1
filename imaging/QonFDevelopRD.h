// The directional colour-difference demosaic: DirectionPixel lines in and
// out. Pass 1 smooths each pixel's codes (trimmed means of the 3 x 3
// direction and diagonal codes, the stronger kept; a 5 x 5 gap strength);
// pass 2 fills each missing colour as a known value plus a colour
// difference estimated from 16 local differences (8 horizontal, 8
// vertical), weighted by the direction code: a robust estimate (the middle
// four) blended with the linear one (the group sums) by the gap strength.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/QonFDevelopRDWorkers.h"
#include "imaging/filters/QonFBuffer.h"

struct DirectionPixel;

// The stage's parameter block.
struct RDParam {
  int32_t spreadThreshold;  // below this spread of the 16 differences only the linear estimate is used
  uint8_t ratioFlag;        // non-zero: differences rescaled to colour ratios
};

class QonFDevelopRD : public QonFBuffer {
public:
  static constexpr int16_t kNoWorkLine = -10003;

  QonFDevelopRD();
  ~QonFDevelopRD() override;

  // {0, 0}; makes sure of the shared dither tables.
  int16_t Init(FilterInfo* info) override;
  // Spread threshold 100, ratio flag 0.
  int16_t SetDefaultParam(void* block) override;
  // kFilterRunRefused, kFilterBadFormat for anything but 112 bits;
  // kNoWorkLine when the work lines cannot be made. Lines are made in
  // batches (on several threads for wide lines); a line is handed out once
  // the two rows below it have been read.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t EndRun() override;
  int16_t ResetRun() override { return 0; }
  int16_t CheckBitsPerPixel(int32_t bits) override;

  static constexpr int32_t kBatch = 64;
  // The work memory of a run (defined with the stage).
  struct Work;

private:
  void FreeWork();

  RDParam param_{100, 0};
  int32_t line_ = 0;
  int32_t batchStart_ = 0, batchEnd_ = 0, threads_ = 1;
  int16_t pending_ = 0;  // a failed read not yet answered
  QonFDevelopRDRows rows_;
  // The batch's rows as planes (mosaic values by column parity, codes),
  // each thread's line memory and the batch's output lines.
  std::unique_ptr<Work> work_;
};
