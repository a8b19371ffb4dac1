// The first MV15 stage: raw mosaic (format 17) to MV15P pixels (format
// 4001). Each site is judged flat or not from its 3 x 3 neighbourhood with
// a tolerance T that grows with the signal; flat sites get neighbour means
// for their missing colours, the others keep the raw value in every channel
// and get a step strength with a row/column and a diagonal class. Sites of
// a layout that is not a Bayer phase keep the raw value and count as flat.
// One thread.
#pragma once

#include <cstdint>

#include "QonE/demosaic/QonEMV15Pixels.h"
#include "QonE/develop/QonEISDevelopDemosaicBaseT.h"

class QonEISDevelopDemosaicMV15Preprocess
    : public QonEISDevelopDemosaicBaseT<uint16_t, 17, _QONEMV15PPIXEL, kFormatMV15P> {
public:
  static constexpr int32_t kClassId = 497;
  static constexpr int32_t kDefaultFlatTolerance = 150;

  int32_t GetClassId() override { return kClassId; }
  int16_t GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) override;
  int16_t DevelopLine(_QONEMV15PPIXEL* output, const uint16_t* const* table, int32_t width, int32_t phase,
                      uint32_t* keep, int32_t part, int32_t threadCount) override;
  int16_t EndDevelop() override { return 0; }
  // The flat tolerance T. 0.
  virtual int16_t SetFlatTolerance(int32_t tolerance);

  int32_t GetFlatTolerance() const { return tolerance_; }

private:
  int32_t tolerance_ = kDefaultFlatTolerance;
};
