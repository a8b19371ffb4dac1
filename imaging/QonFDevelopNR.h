// The alternation (zipper) smoothing after the demosaic: DirectionPixel
// lines in and out. A line pass smooths values that jump up and down along
// rows whose direction code is below 128; a pass over a 5-line window
// smooths along the column (codes above 128) and, with threshold 2, along
// the diagonals (per-site with running thresholds, or all channels). The
// pixels changed carry marks in bytes 10 (line pass), 11 (column), 12
// (rising diagonal) and 13 (falling diagonal); marked and flat pixels are
// left alone.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/QonFDevelopRDWorkers.h"
#include "imaging/filters/QonFBuffer.h"

struct DirectionPixel;

// The stage's parameter block (260 bytes; the words after the fourth are
// not read).
struct NRParam {
  int32_t mode;        // 1 per-site window pass, 2 all-channel, 3 per-site then an all-channel line pass
  int32_t threshold1;  // alternation threshold of both passes
  int32_t threshold2;  // diagonal threshold and floor of the running ones; 2147483647 switches them off
  int32_t carried;     // 255, not read
  int32_t unused[61];
};
static_assert(sizeof(NRParam) == 260);

class QonFDevelopNR : public QonFBuffer {
public:
  static constexpr int16_t kNoWorkLine = -10003;
  static constexpr int32_t kOff = 2147483647;

  // {0, 260}; makes sure of the shared dither tables.
  int16_t Init(FilterInfo* info) override;
  // Mode 3, thresholds 15 and 15, 255, the rest 0.
  int16_t SetDefaultParam(void* block) override;
  // kFilterRunRefused, kFilterBadFormat for anything but 112 bits; a window
  // of 5 lines read through the line pass; kNoWorkLine without work lines.
  // Lines are made in batches (on several threads for wide lines); a line
  // is handed out once the two rows below it have been read.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t EndRun() override;
  int16_t ResetRun() override;
  int16_t CheckBitsPerPixel(int32_t bits) override;

  // The line pass over one line of w pixels at row y (T = threshold 1).
  static void LinePass(const DirectionPixel* in, DirectionPixel* out, int32_t w, int32_t y, int32_t t,
                       bool allChannels);

  static constexpr int32_t kBatch = 64;

private:
  void WindowPass(const DirectionPixel* const rows[5], DirectionPixel* out, int32_t y, bool allChannels) const;
  void MakeLine(int32_t y, DirectionPixel* scratch, DirectionPixel* out) const;

  NRParam param_{};
  int32_t line_ = 0;
  int32_t batchStart_ = 0, batchEnd_ = 0, threads_ = 1;
  int16_t pending_ = 0;  // a failed read not yet answered
  // The rows as read, the rows after the line pass, each thread's line and
  // the batch's output lines.
  QonFDevelopRDRows read_, passed_;
  std::unique_ptr<DirectionPixel[]> scratch_, batch_;
};
