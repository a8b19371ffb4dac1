// Clipped pixel rectangle copies, checked against a direct per-pixel model:
// the rectangle is first cut to the source, then destination pixel
// (dx + i, dy + j) receives source pixel (cut left + i, cut top + j) wherever
// both lie inside their buffers and inside the rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "QonBasicLibs/tiles/CopyPixelRect.h"

namespace {

struct Case {
  int32_t left, top, right, bottom, dx, dy;
};

template <typename T>
void Check(const Case& c) {
  constexpr int32_t sw = 40, sh = 30, dw = 25, dh = 20;
  std::vector<T> src(sw * sh), dst(dw * dh, T(0xEE)), want(dw * dh, T(0xEE));
  for (int32_t i = 0; i < sw * sh; ++i) src[i] = T(i + 1) * T(0x9E3779B1);
  for (int64_t y = 0; y < dh; ++y)
    for (int64_t x = 0; x < dw; ++x) {
      const int64_t sx = x - c.dx + std::max(c.left, 0), sy = y - c.dy + std::max(c.top, 0);
      if (sx >= 0 && sx < sw && sy >= 0 && sy < sh && sx >= c.left && sx < c.right && sy >= c.top &&
          sy < c.bottom)
        want[y * dw + x] = src[sy * sw + sx];
    }
  if constexpr (sizeof(T) == 4)
    CopyPixelRect32(src.data(), sw, sh, c.left, c.top, c.right, c.bottom, dst.data(), dw, dh, c.dx, c.dy);
  else
    CopyPixelRect64(src.data(), sw, sh, c.left, c.top, c.right, c.bottom, dst.data(), dw, dh, c.dx, c.dy);
  EXPECT_EQ(dst, want) << c.left << "," << c.top << "," << c.right << "," << c.bottom << " -> " << c.dx << ","
                       << c.dy;
}

TEST(CopyPixelRect, ClipsOnBothSides) {
  const Case cases[] = {
      {0, 0, 10, 10, 3, 4},        // plain
      {-5, -5, 10, 10, 2, 2},      // cut to the source: its pixel (0, 0) lands on (2, 2)
      {0, 0, 10, 10, -3, 0},       // negative destination: source column 3 lands on column 0
      {4, 6, 30, 12, -7, -2},      // negative in both directions
      {0, 0, 40, 30, 20, 15},      // beyond the destination's right and bottom
      {2, 2, 35, 5, 0, 0},         // wider than 32 pixels
      {5, 5, 5, 9, 0, 0},          // empty
      {50, 0, 60, 10, 0, 0},       // wholly outside the source
      {0, 0, 10, 10, 30, 0},       // wholly outside the destination
      {1, 1, 2, 2, 24, 19},        // one pixel into the last corner
  };
  for (const Case& c : cases) {
    Check<uint32_t>(c);
    Check<uint64_t>(c);
  }
}

}  // namespace
