// The MV0 demosaic: DirectionPixel lines in and out (behind the MV0
// direction stage). Columns 2 .. W - 3 of each row: with an outlier
// tolerance of 1 or more, the own sample is first pulled toward its eight
// same-colour neighbours within the tolerance (a lone extreme on a flat
// site takes their mean) and wholly flat 3 x 3 areas get smoothed missing
// colours; a flat pixel is then final. Any other pixel gets smoothed codes
// (trimmed 4 x 4 means, the stronger of the two kept; a 5 x 5 gap
// strength) and each missing colour as a reference plus a robust mean of
// eight colour differences along the rows and eight along the columns
// (trimmed 8 -> 6 -> 4, scaled to the site's level), blended by the
// direction code. Columns 0, 1, W - 2 and W - 1 pass unchanged, and so
// does every pixel of a line narrower than 5.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/QonFDevelopMV0Workers.h"
#include "imaging/filters/QonFBuffer.h"

struct DirectionPixel;

// The stage's parameter block.
struct MV0Param {
  int32_t robustTolerance;   // spread below which a plain mean of the differences stands
  int32_t outlierTolerance;  // below 1: no outlier or flat-area smoothing
};

class QonFDevelopMV0 : public QonFBuffer {
public:
  static constexpr MV0Param kDefaults{200, 0};

  // {0, 0}; makes sure of the shared dither tables.
  int16_t Init(FilterInfo* info) override;
  // {200, 0}.
  int16_t SetDefaultParam(void* block) override;
  // kFilterRunRefused, kFilterBadFormat for anything but 112 bits; the
  // block (or the defaults); a window of 5 lines, or on lines of at least
  // kThreadedWidth pixels (and more than one processor) batches of
  // kBatchLines lines made a batch ahead on a pool of threads (each line as
  // the kernel makes it, so the output is the same); kFilterFailed when the
  // work memory cannot be had.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t EndRun() override;
  int16_t ResetRun() override { return 0; }
  int16_t CheckBitsPerPixel(int32_t bits) override;

  const MV0Param& GetParam() const { return param_; }

  // The line kernel: row y of width w from the five rows y-2 .. y+2
  // (already mirrored).
  // scratch: kScratchRows x w values (the own samples of the five rows,
  // then nine code summaries per column).
  static constexpr int32_t kScratchRows = 14;
  static constexpr int32_t kThreadedWidth = 256, kBatchLines = 15;
  static int16_t DemosaicLineMV0(int32_t y, DirectionPixel* out, const DirectionPixel* const rows[5], int32_t w,
                                 const MV0Param& p, int32_t* scratch);

private:
  // The five rows of line y, mirrored, from the window of n lines about
  // line wy.
  void RowsOf(uint8_t* const* win, int32_t n, int32_t wy, int32_t y, const DirectionPixel* rows[5]) const;

  MV0Param param_ = kDefaults;
  int32_t line_ = 0;
  bool batched_ = false;
  std::unique_ptr<int32_t[]> own_;  // kScratchRows x W per thread
  QonFDevelopMV0Batches batches_;
};
