// Listed hot pixels of the mosaic replaced by the mean of their nearest
// unlisted neighbours of the same colour: the unlisted ones among the nine
// sites two rows and two columns apart (columns clamped to the line), and
// when fewer than four were found, the next unlisted site further along
// the row beyond a listed neighbour two columns away. A pixel with no
// unlisted neighbour keeps its value. 48-bit mosaic lines in and out; the
// list's positions are image coordinates (the run's origin is subtracted),
// and positions outside the run change nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/filters/QonFBuffer.h"

class PixelPointList;

class QonFDevelopDefectQON : public QonFBuffer {
public:
  static constexpr int32_t kParamBytes = 48;

  // {0, 48}; makes sure of the shared dither tables.
  int16_t Init(FilterInfo* info) override;
  // Nothing to fill: 0.
  int16_t SetDefaultParam(void* block) override;
  // params: the PixelPointList (kFilterFailed without one, or when a work
  // line cannot be allocated); kFilterRunRefused; kFilterBadFormat for
  // anything but 48 bits; a window of 5 marked lines.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t EndRun() override;
  int16_t ResetRun() override;
  int16_t CheckBitsPerPixel(int32_t bits) override;

private:
  static int16_t ReadMarkedLine(void* self, void* line);
  // The source line read as row r of the run into out (four samples a
  // pixel): the three samples and a mark, 1 for each listed column.
  int16_t MarkDefectLine(int32_t r, uint16_t* out);

  const PixelPointList* list_ = nullptr;
  FilterRunDescription desc_{};
  FilterLineReader source_ = nullptr;
  void* sourceContext_ = nullptr;
  std::unique_ptr<uint16_t[]> sourceLine_;
  std::unique_ptr<int32_t[]> columns_;
  int32_t columnCapacity_ = 0;
  int32_t linesRead_ = 0;
  int32_t line_ = 0;
};
