// The first MV17 stage: raw mosaic (format 17) to MV16P pixels (format
// 4002). Every site gets first-guess colours from its nearest neighbours;
// a flat test with noise thresholds that grow with the signal decides
// whether those guesses are final; the other sites get a step strength, a
// row/column class and a diagonal class from the ranges of their 3 x 3
// neighbours, and red and blue sites also from the same-colour sites two
// away. Sites of a layout that is not a Bayer phase keep the raw sample in
// every word and count as flat. A pixel depends only on its neighbourhood:
// with more than one thread the lines are split over them in blocks, each
// line whole on one thread.
//
// The noise thresholds N * v / 4095 + N / 4 are on a 12-bit scale: the
// Bayer inputs deliver samples 0..4095.
#pragma once

#include <cstdint>

#include "QonE/demosaic/QonEISDevelopDemosaicMV16Pixels.h"
#include "QonE/develop/QonEISDevelopDemosaicBaseT.h"

class QonEISDevelopDemosaicMV17Preprocess
    : public QonEISDevelopDemosaicBaseT<uint16_t, 17, _QONEMV16PPIXEL, kFormatMV16P> {
public:
  // Shared with the MV16 preprocess, which writes the same pixels.
  static constexpr int32_t kClassId = 499;
  static constexpr int32_t kDefaultNoiseLevel = 150;
  static constexpr int32_t kLeastNoiseLevel = 16;

  int32_t GetClassId() override { return kClassId; }
  int16_t GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) override;
  int16_t DevelopLine(_QONEMV16PPIXEL* output, const uint16_t* const* table, int32_t width, int32_t phase,
                      uint32_t* keep, int32_t part, int32_t threadCount) override;
  int16_t EndDevelop() override { return 0; }
  int32_t GetMaxThreadCount() override { return kMostPrePassThreads; }
  int32_t GetLinesPerJob(int32_t width) override;
  // The noise level N, raised to 16 when below. 0.
  virtual int16_t SetNoiseLevel(int32_t level);

  int32_t GetNoiseLevel() const { return noise_; }

private:
  int32_t noise_ = kDefaultNoiseLevel;
};
