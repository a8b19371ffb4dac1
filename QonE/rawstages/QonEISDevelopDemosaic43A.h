// The stage that turns a four-colour 2 x 2 layout (codes 4..11, one green
// site of the Bayer tile carrying an extra colour) into Bayer data: every
// extra-colour site takes an edge-weighted mean of its four diagonal
// greens, every other site is copied, and the node reports the Bayer code
// of the result. The phases the kernel works with come from the source's
// own layout code.
#pragma once

#include <cstdint>

#include "QonE/develop/QonEISDevelopDemosaicBaseT.h"

class QonEISDevelopDemosaic43A : public QonEISDevelopDemosaicBaseT<uint16_t, 17, uint16_t, 17> {
public:
  QonEISDevelopDemosaic43A() = default;
  ~QonEISDevelopDemosaic43A() override = default;

  int32_t GetClassId() override { return 540; }
  // The Bayer code that results from the source's layout (4 -> 1, 5 -> 0,
  // 6 -> 3, 7 -> 2, 8 -> 2, 9 -> 3, 10 -> 0, 11 -> 1); -1 for any other.
  int32_t GetBayerPattern() override;

  // (2, 2) for a source of layout 4..11, else 0xFFFF (no rectangle opens).
  int16_t GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) override;
  int16_t DevelopLine(uint16_t* output, const uint16_t* const* table, int32_t width, int32_t phase, uint32_t* keep,
                      int32_t part, int32_t threadCount) override;
  int16_t EndDevelop() override { return 0; }

  // The Bayer code for a four-colour layout code, -1 for another code.
  static int32_t BayerCodeOf(int32_t layout);
};
