// The end of the MV1x demosaic path: analysed colour pixels (format 4010)
// to plain 16-bit colour (format 48). The three colour words are copied as
// they are; the analysis bytes are dropped. One thread.
#pragma once

#include <cstdint>

#include "QonE/develop/QonEDevelopPixels.h"
#include "QonE/develop/QonEISDevelopDemosaicBaseT.h"

class QonEISDevelopDemosaicMV1xBackEnd
    : public QonEISDevelopDemosaicBaseT<_QONEMV1xPIXEL, kFormatMV1x, _QONZPIXEL48, 48> {
public:
  static constexpr int32_t kClassId = 511;

  int32_t GetClassId() override { return kClassId; }
  int16_t GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) override;
  int16_t DevelopLine(_QONZPIXEL48* output, const _QONEMV1xPIXEL* const* table, int32_t width, int32_t phase,
                      uint32_t* keep, int32_t part, int32_t threadCount) override;
  int16_t EndDevelop() override { return 0; }
};
