// The pixel of the MV16 pre-pass (format 4002), which the MV16 and MV17
// demosaics read: the three colour words (preliminary where the site lacks
// the colour), the raw sample and the 3 x 3 analysis. Stored byte for byte
// as declared, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QonE/develop/QonEDevelopPixels.h"

struct _QONEMV16PPIXEL {
  uint16_t blue;       // colour of phase 3: the sample at a blue site, else a preliminary blue
  uint16_t green;      // the sample (or its flat-smoothed value) at a green site, else a preliminary green
  uint16_t red;        // colour of phase 0: the sample at a red site, else a preliminary red
  uint16_t sample;     // the raw sample, unchanged
  uint8_t flat;        // 1: the 3 x 3 neighbourhood is flat (or the site has no Bayer phase)
  uint8_t gap;         // 0..255: split of the neighbourhood into two value ranges, 0 none
  uint8_t hvWeight;    // 1..255, 128 none; above: values differ left to right
  uint8_t diagWeight;  // 1..255, 128 none; above: values differ across the top-left to bottom-right line
};
static_assert(sizeof(_QONEMV16PPIXEL) == 12);
static_assert(offsetof(_QONEMV16PPIXEL, blue) == 0 && offsetof(_QONEMV16PPIXEL, green) == 2 &&
              offsetof(_QONEMV16PPIXEL, red) == 4 && offsetof(_QONEMV16PPIXEL, sample) == 6 &&
              offsetof(_QONEMV16PPIXEL, flat) == 8 && offsetof(_QONEMV16PPIXEL, gap) == 9 &&
              offsetof(_QONEMV16PPIXEL, hvWeight) == 10 && offsetof(_QONEMV16PPIXEL, diagWeight) == 11);
static_assert(kFormatMV16P == 4002);

// The diagnostic pixel of the MV16 stages: bytes hvWeight, gap (or
// strength), diagWeight, and 255 for a flat pixel or 127.
inline uint32_t QonEMV16DiagnosticPixel(uint8_t hv, uint8_t gap, uint8_t diag, uint8_t flat) {
  return uint32_t(hv) | uint32_t(gap) << 8 | uint32_t(diag) << 16 | uint32_t(flat ? 255u : 127u) << 24;
}

// The most threads a pre-pass splits its lines over: the pass costs about a
// seventh of its demosaic's time, so four keep it below the demosaic's
// share of its threads, and every further one costs a wake-up a block.
constexpr int32_t kMostPrePassThreads = 4;
