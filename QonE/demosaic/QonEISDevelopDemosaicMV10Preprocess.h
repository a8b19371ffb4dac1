// The first MV10 stage: raw mosaic (format 17) to MV10P pixels (format
// 4000): each sample with the direction judgement of its 3 x 3
// neighbourhood (gap strength, direction and diagonal weights). Sites
// without a Bayer phase get the neutral judgement. One thread.
#pragma once

#include <cstdint>

#include "QonE/develop/QonEISDevelopDemosaicBaseT.h"

class QonEISDevelopDemosaicMV10Preprocess
    : public QonEISDevelopDemosaicBaseT<uint16_t, 17, _QONEMV10PPIXEL, kFormatMV10P> {
public:
  static constexpr int32_t kClassId = 495;

  int32_t GetClassId() override { return kClassId; }
  // 1 and 1; allocates nothing.
  int16_t GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) override;
  int16_t DevelopLine(_QONEMV10PPIXEL* output, const uint16_t* const* table, int32_t width, int32_t phase,
                      uint32_t* keep, int32_t part, int32_t threadCount) override;
  int16_t EndDevelop() override { return 0; }
};
