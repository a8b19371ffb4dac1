// MV1x back end: the colour words of each pixel.
#include "QonE/develop/QonEISDevelopDemosaicMV1xBackEnd.h"

// Each output pixel depends on the input pixel at the same x alone, so no extra columns or rows
// are needed.
int16_t QonEISDevelopDemosaicMV1xBackEnd::GetMargins(int32_t* horizontal, int32_t* vertical, int32_t) {
  *horizontal = 0;
  *vertical = 0;
  return 0;
}

int16_t QonEISDevelopDemosaicMV1xBackEnd::DevelopLine(_QONZPIXEL48* output, const _QONEMV1xPIXEL* const* table,
                                                      int32_t width, int32_t, uint32_t*, int32_t, int32_t) {
  // Row 0 is the only row read, in keeping with the zero margins.
  const _QONEMV1xPIXEL* in = table[0];
  for (int32_t x = 0; x < width; ++x) output[x] = {in[x].blue, in[x].green, in[x].red};
  return 0;
}
