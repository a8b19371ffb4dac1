// Nearest-neighbour demosaic: the block to the right and below fills in.
#include "QonE/demosaic/QonEISDevelopDemosaicNN.h"

int16_t QonEISDevelopDemosaicNN::GetMargins(int32_t* horizontal, int32_t* vertical, int32_t) {
  *horizontal = 1;
  *vertical = 1;
  return 0;
}

// At x = width - 1 the reads at x + 1 fall in the right margin, and the last line needs the one
// below it.
int16_t QonEISDevelopDemosaicNN::DevelopLine(_QONZPIXEL48* output, const uint16_t* const* table, int32_t width,
                                             int32_t phase, uint32_t*, int32_t, int32_t) {
  const uint16_t* c = table[0];
  const uint16_t* d = table[1];
  for (int32_t x = 0; x < width; ++x) {
    switch (QonEDevelopPhaseAt(phase, x)) {
      // Words are blue, green, red: a red site takes blue from the lower right and green from the
      // right.
      case 0: output[x] = {d[x + 1], c[x + 1], c[x]}; break;
      case 1: output[x] = {d[x], c[x], c[x + 1]}; break;
      // Green site with blue to its right and red below, the reverse of phase 1.
      case 2: output[x] = {c[x + 1], c[x], d[x]}; break;
      case 3: output[x] = {c[x], c[x + 1], d[x + 1]}; break;
      default: output[x] = {0, 0, 0}; break;
    }
  }
  return 0;
}
