// Pixel blending through a weight pixel and a channel mask.
#include "QonBasicLibs/core/QonZBlend.h"

#include <gtest/gtest.h>

namespace {
uint32_t Px(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) { return c0 | c1 << 8 | c2 << 16 | c3 << 24; }
}  // namespace

TEST(QonZBlend, PixelFormula) {
  struct Case {
    uint32_t s, d, w, mask, want;
  } cases[] = {
      // Full weight on channel 0 takes the source's channel 0 only.
      {Px(200, 10, 10, 10), Px(0, 90, 90, 90), Px(255, 255, 255, 255), 0x000000FF, Px(200, 90, 90, 90)},
      // Alpha 128, channel 0 weight 255: w = 255 * 128 / 255 = 128.
      {Px(255, 0, 0, 0), Px(0, 0, 0, 0), Px(255, 0, 0, 128), 0x000000FF, Px(128 * 255 / 255, 0, 0, 0)},
      // Alpha itself blends by a alone; channel 1 by 100 * 128 / 255 = 50.
      {Px(0, 255, 0, 255), Px(0, 0, 0, 0), Px(0, 100, 0, 128), 0xFF00FF00, Px(0, 50 * 255 / 255, 0, 128)},
      // Destination 200 toward source 100 with w = 51: (204 * 200 + 51 * 100) / 255 = 180.
      {Px(100, 0, 0, 0), Px(200, 7, 8, 9), Px(51, 0, 0, 255), 0x000000FF, Px(180, 7, 8, 9)},
      // Mask 0 leaves the destination.
      {Px(1, 2, 3, 4), Px(9, 8, 7, 6), Px(255, 255, 255, 255), 0, Px(9, 8, 7, 6)},
  };
  for (const Case& c : cases) EXPECT_EQ(QonZBlendPixel(c.s, c.d, c.w, c.mask), c.want) << std::hex << c.want;
}

TEST(QonZBlend, RowAppliesPixelAndRefusesEmpty) {
  uint32_t s[3] = {Px(255, 255, 255, 255), Px(0, 0, 0, 0), Px(10, 20, 30, 40)};
  uint32_t w[3] = {Px(255, 255, 255, 255), Px(255, 255, 255, 255), Px(0, 0, 0, 0)};
  uint32_t d[3] = {0, Px(99, 99, 99, 99), Px(5, 5, 5, 5)};
  const uint32_t keep[3] = {d[0], d[1], d[2]};
  EXPECT_FALSE(QonZBlendRow(s, d, w, 0, 0xFFFFFFFF));
  EXPECT_FALSE(QonZBlendRow(nullptr, d, w, 3, 0xFFFFFFFF));
  EXPECT_FALSE(QonZBlendRow(s, d, nullptr, 3, 0xFFFFFFFF));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d[i], keep[i]);
  ASSERT_TRUE(QonZBlendRow(s, d, w, 3, 0xFFFFFFFF));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d[i], QonZBlendPixel(s[i], keep[i], w[i], 0xFFFFFFFF));
  EXPECT_EQ(d[0], s[0]);
  EXPECT_EQ(d[2], keep[2]);
}

TEST(QonZBlend, HasEffect) {
  struct Case {
    uint32_t w, mask;
    bool want;
  } cases[] = {
      {Px(255, 255, 255, 0), 0xFFFFFFFF, false},  // no alpha, no effect
      {Px(0, 0, 0, 1), 0xFF000000, true},         // alpha selected
      {Px(254, 0, 0, 1), 0x000000FF, false},      // 1 x 254 is below 255
      {Px(255, 0, 0, 1), 0x000000FF, true},
      {Px(0, 0, 255, 255), 0x0000FFFF, false},    // only channel 2 weighs, unselected
      {Px(0, 0, 16, 16), 0x00FF0000, true},       // 16 x 16 = 256
  };
  for (const Case& c : cases) EXPECT_EQ(QonZBlendHasEffect(c.w, c.mask), c.want) << std::hex << c.w;
}
