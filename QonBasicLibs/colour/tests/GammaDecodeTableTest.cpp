// 8-bit gamma-encoded to linear 12-bit tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "QonBasicLibs/colour/GammaDecodeTable.h"

namespace {
// Adding 0.5 before the cast rounds to the nearest integer: input 128 at gamma 1 and scale 4087 is
// 2051.51, which gives 2052.
int Expected(int i, double gamma, double scale) { return int(std::pow(i / 255.0, gamma) * scale + 0.5); }
}  // namespace

TEST(GammaDecodeTable, LinearGammaValues) {
  GammaDecodeTable t;
  ASSERT_EQ(t.Init(1.0, 1.0, 1.0, 255, 255, 255, 0), 0);
  struct Case {
    uint8_t in;
    uint16_t out;
  } cases[] = {{255, 4087}, {128, 2052}, {1, 16}, {0, 0}};
  for (const Case& c : cases)
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(t.Get(ch, c.in), c.out) << int(c.in) << " " << ch;
}

TEST(GammaDecodeTable, DefaultIsGamma18AndEveryEntryFollowsTheFormula) {
  GammaDecodeTable d;
  for (int i = 0; i < 256; ++i)
    for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(d.Get(ch, uint8_t(i)), Expected(i, 1.8, 4087.0)) << i;

  // Per-channel gammas and gains: the smallest gain gives the full range.
  GammaDecodeTable t;
  ASSERT_EQ(t.Init(1.0, 2.2, 0.45, 200, 100, 255, 0), 0);
  const double gammas[3] = {1.0, 2.2, 0.45};
  const double gains[3] = {200, 100, 255};
  for (int ch = 0; ch < 3; ++ch) {
    // The smallest gain, 100, is the numerator, so the scales are 2043.5 for gain 200, 4087 for
    // gain 100 and about 1602.7 for gain 255.
    const double scale = 100 * 4087.0 / gains[ch];
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t.Get(ch, uint8_t(i)), Expected(i, gammas[ch], scale)) << ch << " " << i;
  }
  EXPECT_EQ(t.Get(1, 255), 4087);
}

TEST(GammaDecodeTable, LimitKeepsEntriesBetweenTheInputAndTheTopLessTheDistance) {
  GammaDecodeTable t;
  // The last argument, 1, turns the limit on. With a power of 3 the lower bound does the work:
  // input 10 gives 0 by the formula and is raised to 10. The upper bound is 3832 + i, which this
  // curve meets only at 255.
  ASSERT_EQ(t.Init(3.0, 3.0, 3.0, 255, 255, 255, 1), 0);
  for (int i = 0; i < 256; ++i) {
    const int plain = Expected(i, 3.0, 4087.0);
    const int want = std::min(std::max(plain, i), int(4087.0 - (255 - i) + 0.5));
    ASSERT_EQ(t.Get(0, uint8_t(i)), want) << i;
    ASSERT_GE(t.Get(0, uint8_t(i)), i);
  }
  // A zero gain gives a channel of zeros rather than a division by zero.
  ASSERT_EQ(t.Init(1.0, 1.0, 1.0, 0, 255, 255, 0), 0);
  // Since the smallest gain scales every channel, one zero gain also empties the two channels
  // whose own gain is 255.
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(t.Get(ch, 255), 0) << ch;
}
