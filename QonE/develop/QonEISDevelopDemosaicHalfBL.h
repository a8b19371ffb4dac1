// The quick preview demosaic: the raw mosaic (format 17) straight to a
// colour image (format 48) at 1/d of its size, d = 2, 4, ..., 16. Each
// output pixel is the bilinear colour of one sampled photosite from its
// 3 x 3 neighbourhood; nothing is interpolated between sampled positions.
// Photosites of a layout that is not a Bayer phase (codes 4 and above)
// give black pixels. One thread.
#pragma once

#include <cstdint>

#include "QonE/develop/QonEDevelopPixels.h"
#include "QonE/develop/QonEISDevelopDemosaicHalfBaseT.h"

class QonEISDevelopDemosaicHalfBL
    : public QonEISDevelopDemosaicHalfBaseT<uint16_t, 17, _QONZPIXEL48, 48> {
public:
  static constexpr int32_t kClassId = 482;

  QonEISDevelopDemosaicHalfBL() = default;
  ~QonEISDevelopDemosaicHalfBL() override = default;

  int32_t GetClassId() override { return kClassId; }
  // Scale d, offset (d - 1) / 2 in both directions.
  int16_t GetInfo(QonZScaleOffset* out) override;
  // The placement follows from d: -1.
  int16_t SetInfo(const QonZScaleOffset& placement) override;

  int16_t GetHalfMargins(int32_t* horizontal, int32_t* vertical, int32_t outputWidth, int32_t sourceWidth) override;
  int16_t DevelopHalfLine(_QONZPIXEL48* output, const uint16_t* const* table, int32_t outputWidth,
                          int32_t sourceWidth, int32_t phase, uint32_t* keep, int32_t part,
                          int32_t threadCount) override;
  int16_t EndHalfDevelop() override { return 0; }
};
