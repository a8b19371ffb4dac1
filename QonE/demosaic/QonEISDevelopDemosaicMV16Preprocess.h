// The first MV16 stage: raw mosaic (format 17) to MV16P pixels (format
// 4002). Each pixel keeps its sample, gets preliminary colours from its
// nearest neighbours, and an analysis of its 3 x 3 neighbourhood: flat or
// not (with a tolerance that grows with the level), how far the
// neighbourhood splits into two value ranges, and two direction weights.
// Sites without a Bayer phase keep the sample in every word and count as
// flat. A pixel depends only on its neighbourhood: with more than one
// thread the lines are split over them in blocks, each line whole on one
// thread.
#pragma once

#include <cstdint>

#include "QonE/demosaic/QonEISDevelopDemosaicMV16Pixels.h"
#include "QonE/develop/QonEISDevelopDemosaicBaseT.h"

class QonEISDevelopDemosaicMV16Preprocess
    : public QonEISDevelopDemosaicBaseT<uint16_t, 17, _QONEMV16PPIXEL, kFormatMV16P> {
public:
  static constexpr int32_t kClassId = 499;
  static constexpr int32_t kDefaultFlatThreshold = 150;
  static constexpr int32_t kMinFlatThreshold = 16;

  int32_t GetClassId() override { return kClassId; }
  // 1 and 1; allocates nothing.
  int16_t GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) override;
  int16_t DevelopLine(_QONEMV16PPIXEL* output, const uint16_t* const* table, int32_t width, int32_t phase,
                      uint32_t* keep, int32_t part, int32_t threadCount) override;
  int16_t EndDevelop() override { return 0; }
  int32_t GetMaxThreadCount() override { return kMostPrePassThreads; }
  int32_t GetLinesPerJob(int32_t width) override;
  // The flatness threshold T, raised to 16 when below. 0.
  virtual int16_t SetParam(int32_t threshold);

  int32_t GetFlatThreshold() const { return threshold_; }

private:
  int32_t threshold_ = kDefaultFlatThreshold;
};
