// The pixel the MV17 preprocess hands to the MV17 demosaic (format 4002):
// the first-guess colours, the raw sample and four class bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QonE/develop/QonEDevelopPixels.h"

struct _QONEMV16PPIXEL {
  uint16_t blue;       // the colour of phase 3: the sample there, else a first guess
  uint16_t green;      // the sample (smoothed where flat) at green sites, else a first guess
  uint16_t red;        // the colour of phase 0
  uint16_t sample;     // the raw sample, unchanged
  uint8_t flat;        // 1: flat neighbourhood, the first guesses are final
  uint8_t gap;         // step strength 0..255, 0 where flat
  uint8_t hvWeight;    // 128 neutral; above: samples change left to right
  uint8_t diagWeight;  // 128 neutral; above: along the rising diagonal
};
static_assert(sizeof(_QONEMV16PPIXEL) == 12);
static_assert(offsetof(_QONEMV16PPIXEL, blue) == 0 && offsetof(_QONEMV16PPIXEL, green) == 2 &&
              offsetof(_QONEMV16PPIXEL, red) == 4 && offsetof(_QONEMV16PPIXEL, sample) == 6 &&
              offsetof(_QONEMV16PPIXEL, flat) == 8 && offsetof(_QONEMV16PPIXEL, gap) == 9 &&
              offsetof(_QONEMV16PPIXEL, hvWeight) == 10 && offsetof(_QONEMV16PPIXEL, diagWeight) == 11);
