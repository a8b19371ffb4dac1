// Plain demosaic: the measured sample in the channel of its colour.
#include "QonE/demosaic/QonEISDevelopDemosaic0.h"

int16_t QonEISDevelopDemosaic0::GetMargins(int32_t* horizontal, int32_t* vertical, int32_t) {
  *horizontal = 0;
  *vertical = 0;
  return 0;
}

int16_t QonEISDevelopDemosaic0::DevelopLine(_QONZPIXEL48* output, const uint16_t* const* table, int32_t width,
                                            int32_t phase, uint32_t*, int32_t, int32_t) {
  // GetMargins asks for no border, so reads must stay within this line's columns 0 to width - 1.
  const uint16_t* in = table[0];
  for (int32_t x = 0; x < width; ++x) {
    const uint16_t v = in[x];
    switch (QonEDevelopPhaseAt(phase, x)) {
      // Initialisers run blue, green, red: a phase 0 sample of 500 becomes {0, 0, 500}.
      case 0: output[x] = {0, 0, v}; break;
      case 1:
      case 2: output[x] = {0, v, 0}; break;
      case 3: output[x] = {v, 0, 0}; break;
      // Written, not skipped, so the pixel never keeps earlier buffer contents.
      default: output[x] = {0, 0, 0}; break;
    }
  }
  return 0;
}
