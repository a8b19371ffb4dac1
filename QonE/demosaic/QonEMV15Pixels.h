// The pixel of the MV15 preprocess (format 4001) and the layout checks of
// the MV1x pixel (format 4010) that the MV15 demosaic writes and later
// stages read. Both are stored byte for byte as declared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QonE/develop/QonEDevelopPixels.h"

struct _QONEMV15PPIXEL {
  uint16_t blue;
  uint16_t green;
  uint16_t red;
  uint8_t flat;        // 1: flat neighbourhood, missing colours are neighbour means
  uint8_t strength;    // size of the local step, 0 for flat sites
  uint8_t hvWeight;    // 128 neutral; above favours the column, below the row
  uint8_t diagWeight;  // 128 neutral; above favours NW-SE, below NE-SW
};
static_assert(sizeof(_QONEMV15PPIXEL) == 10);
static_assert(offsetof(_QONEMV15PPIXEL, blue) == 0 && offsetof(_QONEMV15PPIXEL, green) == 2 &&
              offsetof(_QONEMV15PPIXEL, red) == 4 && offsetof(_QONEMV15PPIXEL, flat) == 6 &&
              offsetof(_QONEMV15PPIXEL, strength) == 7 && offsetof(_QONEMV15PPIXEL, hvWeight) == 8 &&
              offsetof(_QONEMV15PPIXEL, diagWeight) == 9);

static_assert(sizeof(_QONEMV1xPIXEL) == 14);
static_assert(offsetof(_QONEMV1xPIXEL, blue) == 0 && offsetof(_QONEMV1xPIXEL, green) == 2 &&
              offsetof(_QONEMV1xPIXEL, red) == 4 && offsetof(_QONEMV1xPIXEL, flat) == 6 &&
              offsetof(_QONEMV1xPIXEL, strength) == 7 && offsetof(_QONEMV1xPIXEL, hvWeight) == 8 &&
              offsetof(_QONEMV1xPIXEL, diagWeight) == 9 && offsetof(_QONEMV1xPIXEL, marks) == 10);

// The diagnostic pixel of both MV15 stages: bytes hv class, strength,
// diagonal class, and 255 for a flat site or 127.
template <class P>
inline uint32_t QonEMV15DiagnosticPixel(const P& p) {
  return uint32_t(p.hvWeight) | uint32_t(p.strength) << 8 | uint32_t(p.diagWeight) << 16 |
         uint32_t(p.flat ? 255u : 127u) << 24;
}
