// Unpacking of stored sensor rows into 16-bit samples, and the colour-filter
// shifts with which the readers put red at the top-left photosite.
#pragma once

#include <cstdint>

// Phases 1 and 3 (green or blue first in a row) take a zero column in front;
// phases 2 and 3 (the red row second) take a row in front.
inline bool CfaColumnShift(int32_t phase) { return phase == 1 || phase == 3; }
inline bool CfaRowShift(int32_t phase) { return phase == 2 || phase == 3; }

// Big-endian 12-bit pairs: bytes b0 b1 b2 give (b0 << 4) | (b1 >> 4) and
// ((b1 & 15) << 8) | b2. Pairs fill out[start ..] while the pair's first
// sample lies below width - 1; a last lone sample (an odd count of samples
// from start) takes the high twelve bits of the two bytes that follow, so
// the last real column of an odd-width row is read, not dropped. With
// padded, a byte at a position 15 modulo 16 is skipped. Bytes past count are
// never read (samples they would give stay 0).
inline void UnpackBigEndian12(const uint8_t* in, int32_t count, uint16_t* out, int32_t start, int32_t width,
                              bool padded = false) {
  int32_t pos = 0;
  int32_t i = start;
  for (; i < width - 1; i += 2) {
    if (padded && (pos & 15) == 15) ++pos;
    if (pos + 3 > count) break;
    out[i] = uint16_t(in[pos] << 4 | in[pos + 1] >> 4);
    out[i + 1] = uint16_t((in[pos + 1] & 15) << 8 | in[pos + 2]);
    pos += 3;
  }
  if (i == width - 1) {
    if (padded && (pos & 15) == 15) ++pos;
    if (pos + 2 <= count) {
      out[i] = uint16_t(in[pos] << 4 | in[pos + 1] >> 4);
      ++i;
    }
  }
  for (; i < width; ++i) out[i] = 0;
}
