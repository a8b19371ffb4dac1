// Pixel layouts the develop stages exchange in memory, and the colour phase
// of a photosite under a colour-filter layout code.
//
// Formats: 17 one 16-bit raw sample; 48 three 16-bit words blue, green,
// red; 4000 a raw sample with the MV10 pre-pass analysis; 4010 demosaiced
// colour with per-pixel analysis. All little-endian in memory, no padding.
#pragma once

#include <cstdint>

struct _QONZPIXEL48 {
  uint16_t blue;
  uint16_t green;
  uint16_t red;
};
static_assert(sizeof(_QONZPIXEL48) == 6);

struct _QONEMV10PPIXEL {
  uint16_t sample;     // the raw sample, unchanged
  uint8_t gap;         // edge gap of the 3 x 3 neighbourhood, 0 = none
  uint8_t hvWeight;    // horizontal/vertical weight 1..255, 128 = none
  uint8_t diagWeight;  // diagonal weight 1..255, 128 = none
  uint8_t spare;
};
static_assert(sizeof(_QONEMV10PPIXEL) == 6);

struct _QONEMV1xPIXEL {
  uint16_t blue;   // colour of phase 3
  uint16_t green;
  uint16_t red;    // colour of phase 0
  uint8_t flat;
  uint8_t strength;
  uint8_t hvWeight;
  uint8_t diagWeight;
  uint8_t marks[4];  // correction marks of the zipper stages, else 0
};
static_assert(sizeof(_QONEMV1xPIXEL) == 14);

// Develop format codes beyond the image server's own.
constexpr int32_t kFormatMV10P = 4000;
constexpr int32_t kFormatMV15P = 4001;
constexpr int32_t kFormatMV16P = 4002;
constexpr int32_t kFormatMV1x = 4010;

// The phase of the photosite at absolute column x and line y: codes 0..3
// give 0 red, 1 green in a red row, 2 green in a blue row, 3 blue; codes
// 4..7 and 8..11 give phases 4..7 and 8..11 of the four-colour layouts;
// any other code gives -1.
inline int32_t QonEDevelopPhase(int32_t code, int32_t x, int32_t y) {
  const int32_t site = ((y & 1) << 1) | (x & 1);
  if (code >= 0 && code <= 3) return site ^ code;
  if (code >= 4 && code <= 7) return (site ^ (code - 4)) + 4;
  if (code >= 8 && code <= 11) return (site ^ (code - 8)) + 8;
  return -1;
}

// The phase of the pixel k columns right of one with the given phase.
inline int32_t QonEDevelopPhaseAt(int32_t phase, int32_t k) {
  if (phase < 0) return -1;
  return ((phase & 3) ^ (k & 1)) | (phase & ~3);
}
