// Row helpers of the uncompressed older formats.
#pragma once

#include <cstdint>

// Swaps the first and third byte of every pixel (red, green, blue to blue,
// green, red and back); a fourth byte stays.
inline void QonBGSwapRedBlue(uint8_t* row, int32_t pixels, int32_t pixelBytes) {
  for (int32_t x = 0; x < pixels; ++x) {
    uint8_t* p = row + static_cast<int64_t>(x) * pixelBytes;
    const uint8_t t = p[0];
    p[0] = p[2];
    p[2] = t;
  }
}
