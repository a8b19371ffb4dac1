// Lateral colour correction of the mosaic: the grid of red samples (even
// rows and columns) and that of blue samples (odd rows and columns) are
// each rescaled about the frame's centre by their own factor, green stays.
// Each source line is resampled along the row as it is read; each output
// row is resampled down the columns across a window of nine such lines.
// The local scale is 1/s within a quarter width of the centre and tapers
// toward 1 beyond (0.7/s + 0.3 at the edges); a blend that extrapolates is
// clamped to 0 .. 65535. Prescan estimates both factors from the frame: per
// row near the middle, the candidate of 0.998 .. 1.002 whose resampled row
// has the least roughness of its colour differences; the mean of the rows
// is halved toward 1.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/filters/QonFBuffer.h"

class QonFDevelopRS : public QonFBuffer {
public:
  static constexpr int32_t kParamBytes = 272;

  // {1, 272}; makes sure of the shared dither tables.
  int16_t Init(FilterInfo* info) override;
  // Clears the 272 bytes; both factors 1.0.
  int16_t SetDefaultParam(void* block) override;
  // kFilterRunRefused, kFilterBadFormat for anything but 48 bits; the two
  // factors (red, blue) from the block or 1.0; a window of 9 resampled
  // lines; kFilterFailed when the source line cannot be allocated.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  // One output row; kFilterFailed when its source rows lie beyond the
  // window (a shift of more than about four rows).
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t EndRun() override;
  int16_t ResetRun() override;
  int16_t CheckBitsPerPixel(int32_t bits) override;
  // The two estimated factors into the first two doubles of result; the
  // source's status (kFilterFailed without work lines).
  int16_t PreScan(const FilterRunDescription* run, FilterLineReader reader, void* lineContext, void* result,
                  uint32_t reserved) override;

  // The local scale at offset d from the centre: 1/s tapered beyond a
  // quarter of width w.
  static double TaperedScale(double inverse, double d, int32_t w);
  // The source position of coordinate u on a line of n positions (width w).
  static double SourcePosition(double s, int32_t u, int32_t n, int32_t w);
  // One row's red grid (even columns, from sample 2) or blue grid (odd
  // columns, from sample 0) resampled from in into out.
  static void ResampleEvenSites(double s, uint16_t* out, const uint16_t* in, int32_t w);
  static void ResampleOddSites(double s, uint16_t* out, const uint16_t* in, int32_t w);
  // The roughness of a row's colour differences (Prescan's measure); -1
  // when the row is too narrow.
  static double Roughness(const uint16_t* row, int32_t w, bool oddRow);

private:
  static int16_t ReadResampledLine(void* self, void* line);

  double factor_[2] = {1.0, 1.0};  // red, blue
  FilterLineReader source_ = nullptr;
  void* sourceContext_ = nullptr;
  std::unique_ptr<uint16_t[]> sourceLine_;
  int32_t linesRead_ = 0;
  int32_t line_ = 0;
};
