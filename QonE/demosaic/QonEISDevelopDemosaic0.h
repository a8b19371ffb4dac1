// The plain demosaic: raw mosaic (format 17) to colour (format 48) without
// interpolation. Each pixel carries its own measured colour on black; sites
// of a layout that is not a Bayer phase give black. One thread.
#pragma once

#include <cstdint>

#include "QonE/develop/QonEDevelopPixels.h"
#include "QonE/develop/QonEISDevelopDemosaicBaseT.h"

class QonEISDevelopDemosaic0 : public QonEISDevelopDemosaicBaseT<uint16_t, 17, _QONZPIXEL48, 48> {
public:
  static constexpr int32_t kClassId = 491;

  int32_t GetClassId() override { return kClassId; }
  // No neighbourhood: the template hands the kernel the line alone.
  int16_t GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) override;
  int16_t DevelopLine(_QONZPIXEL48* output, const uint16_t* const* table, int32_t width, int32_t phase,
                      uint32_t* keep, int32_t part, int32_t threadCount) override;
  int16_t EndDevelop() override { return 0; }
};
