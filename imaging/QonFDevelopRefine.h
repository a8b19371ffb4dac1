// Colour-difference refinement after the demosaic: DirectionPixel lines in
// and out. Each of a pixel's two interpolated colours becomes its measured
// colour minus the weighted mean difference (measured minus that colour)
// of the neighbours that measured the interpolated colour: the four
// orthogonal neighbours for green at red and blue sites, the four
// diagonal ones for red and blue there, the vertical or horizontal pair
// at green sites. Rows beyond the frame are the row on the other side,
// columns beyond the line likewise (clamped to the line). All bytes but
// the three colours pass unchanged. The pipeline chains up to five.
#pragma once

#include <cstdint>

#include "imaging/QonFDevelopMV0Workers.h"
#include "imaging/filters/QonFBuffer.h"

struct DirectionPixel;

class QonFDevelopRefine : public QonFBuffer {
public:
  // {0, 0}; makes sure of the shared dither tables.
  int16_t Init(FilterInfo* info) override;
  // No parameters: 0.
  int16_t SetDefaultParam(void* block) override;
  // kFilterRunRefused, kFilterBadFormat for anything but 112 bits; a window
  // of 3 lines, or on lines of at least kThreadedWidth pixels (and more
  // than one processor) batches of kBatchLines lines made a batch ahead on
  // a pool of threads (each line as the kernel makes it).
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t EndRun() override;
  int16_t ResetRun() override { return 0; }
  int16_t CheckBitsPerPixel(int32_t bits) override;

  // The line kernel: row y of width w from the rows above, at and below.
  static void RefineLine(int32_t y, DirectionPixel* out, const DirectionPixel* const rows[3], int32_t w);

  static constexpr int32_t kThreadedWidth = 256, kBatchLines = 15;

private:
  // The rows above, at and below line y (beyond the frame the row on the
  // other side) from the window of n lines about line wy.
  void RowsOf(uint8_t* const* win, int32_t n, int32_t wy, int32_t y, const DirectionPixel* rows[3]) const;

  int32_t line_ = 0;
  bool batched_ = false;
  QonFDevelopMV0Batches batches_;
};
