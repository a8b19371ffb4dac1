// The nearest-neighbour demosaic: raw mosaic (format 17) to colour (format
// 48). The missing colours of a site are copied from the 2 x 2 block that
// starts at it and reaches right and down. Sites of a layout that is not a
// Bayer phase give black. One thread.
#pragma once

#include <cstdint>

#include "QonE/develop/QonEDevelopPixels.h"
#include "QonE/develop/QonEISDevelopDemosaicBaseT.h"

class QonEISDevelopDemosaicNN : public QonEISDevelopDemosaicBaseT<uint16_t, 17, _QONZPIXEL48, 48> {
public:
  static constexpr int32_t kClassId = 492;

  int32_t GetClassId() override { return kClassId; }
  // One pixel and one line around each site.
  int16_t GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) override;
  int16_t DevelopLine(_QONZPIXEL48* output, const uint16_t* const* table, int32_t width, int32_t phase,
                      uint32_t* keep, int32_t part, int32_t threadCount) override;
  int16_t EndDevelop() override { return 0; }
};
