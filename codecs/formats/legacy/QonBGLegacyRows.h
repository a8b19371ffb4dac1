// Row helpers of the uncompressed older formats.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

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

// A zero-filled block from calloc: a large picture costs memory only where
// rows are written.
struct QonBGFreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using QonBGZeroedBytes = std::unique_ptr<uint8_t[], QonBGFreeDeleter>;

// Null when the size is negative or the memory cannot be had.
inline QonBGZeroedBytes QonBGAllocZeroed(int64_t bytes) {
  if (bytes < 0) return nullptr;
  return QonBGZeroedBytes(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes > 0 ? bytes : 1), 1)));
}
