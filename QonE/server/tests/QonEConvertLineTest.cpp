// Pixel-format line conversions: the special forms of 48-to-32 and 32-to-48,
// the general rule against a 64-bit reference, alpha handling and the
// channel exchange of the swapped form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "QonE/server/QonEConvertLine.h"

namespace {

uint64_t Max(uint16_t c0, uint16_t c1, uint16_t c2, uint16_t a) {
  const uint16_t m[4] = {c0, c1, c2, a};
  return PackMaxPixel(m);
}
uint64_t Max(uint16_t all) { return Max(all, all, all, all); }

// 48 to 32 of single samples (the same on all three channels).
std::vector<uint8_t> To32(const std::vector<uint16_t>& samples, uint64_t sm, uint64_t tm) {
  std::vector<uint16_t> in;
  for (uint16_t s : samples) in.insert(in.end(), {s, s, s});
  std::vector<uint8_t> out(samples.size() * 4, 0xEE);
  ConvertLine48To32(in.data(), out.data(), int32_t(samples.size()), sm, tm);
  std::vector<uint8_t> channel0;
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(out[4 * i], out[4 * i + 1]);
    EXPECT_EQ(out[4 * i], out[4 * i + 2]);
    channel0.push_back(out[4 * i]);
  }
  return channel0;
}

TEST(ConvertLine48To32, EqualMaximaCopyTheLowByte) {
  const std::vector<uint16_t> in = {300, 300, 300, 7, 8, 9};
  std::vector<uint8_t> out(8);
  ConvertLine48To32(in.data(), out.data(), 2, Max(255), Max(255, 255, 255, 200));
  EXPECT_EQ(out, (std::vector<uint8_t>{44, 44, 44, 200, 7, 8, 9, 200}));
}

TEST(ConvertLine48To32, SixteenBitMaximaUseTheReciprocal) {
  EXPECT_EQ(To32({65535, 32768, 257, 0}, Max(65535), Max(255)), (std::vector<uint8_t>{255, 127, 1, 0}));
  // Samples above the source maximum are limited to it, not wrapped.
  EXPECT_EQ(To32({8192, 65535}, Max(4096), Max(255)), (std::vector<uint8_t>{255, 255}));
}

TEST(ConvertLine48To32, SmallMaximaUseTheTableAndRebuildIt) {
  std::vector<uint16_t> samples;
  for (uint32_t s = 0; s <= 4095; s += 7) samples.push_back(uint16_t(s));
  std::vector<uint8_t> want;
  for (uint16_t s : samples) want.push_back(uint8_t((2047 + s * 255u) / 4095));
  EXPECT_EQ(To32(samples, Max(4095), Max(255)), want);

  // Channel 0 alone moves to 127: the table is rebuilt for it.
  std::vector<uint16_t> in = {4095, 4095, 4095, 2048, 2048, 2048};
  std::vector<uint8_t> out(8);
  ConvertLine48To32(in.data(), out.data(), 2, Max(4095), Max(127, 255, 255, 255));
  EXPECT_EQ(out, (std::vector<uint8_t>{127, 255, 255, 255, (2047 + 2048 * 127) / 4095, 128, 128, 255}));
  // And back again.
  EXPECT_EQ(To32({4095, 2048}, Max(4095), Max(255)), (std::vector<uint8_t>{255, 128}));
}

TEST(ConvertLine48To32, TableChannelsBeyondItsSize) {
  // One channel of 16-bit range beside two of 12-bit range: that channel
  // takes the reciprocal, samples above the maxima are limited first;
  // both round ((40000 * 255 + 32767) / 65535 = 156).
  const std::vector<uint16_t> in = {65535, 4095, 4095, 40000, 9000, 9000, 32768, 0, 2048};
  std::vector<uint8_t> out(12);
  ConvertLine48To32(in.data(), out.data(), 3, Max(65535, 4095, 4095, 0), Max(255));
  EXPECT_EQ(out, (std::vector<uint8_t>{255, 255, 255, 255, 156, 255, 255, 255, 127, 0, 128, 255}));
  // A zero maximum gives 0 instead of dividing by it.
  ConvertLine48To32(in.data(), out.data(), 1, Max(0, 4095, 4095, 0), Max(255));
  EXPECT_EQ(out[0], 0);
}

TEST(ConvertLine48To32, TableMaximaPerChannelAgainstTheQuotient) {
  // Every channel from the table, each with its own source and target
  // maximum; samples run past the source maxima (limited to them) and the
  // alpha byte is the target's maximum. Reference: (h + v t) / s with
  // h = (s - 1) / 2, v limited to s; 0 for a zero source maximum.
  struct Case {
    uint16_t s[3], t[3], alpha;
  };
  const Case cases[] = {{{4095, 4095, 4095}, {255, 255, 255}, 255},
                        {{4095, 1023, 4087}, {255, 127, 200}, 0},
                        {{1, 4095, 0}, {255, 255, 255}, 17},
                        {{3000, 2, 4095}, {1, 255, 254}, 128}};
  std::mt19937 random(207);
  for (const Case& c : cases) {
    const int32_t count = 1001;
    std::vector<uint16_t> in(3 * count);
    for (int32_t i = 0; i < count; ++i)
      for (int k = 0; k < 3; ++k) in[3 * i + k] = uint16_t(i < 3 ? (c.s[k] + i) : random() % (c.s[k] + 300u));
    std::vector<uint8_t> out(4 * count, 0xEE);
    ConvertLine48To32(in.data(), out.data(), count, Max(c.s[0], c.s[1], c.s[2], 9), Max(c.t[0], c.t[1], c.t[2], c.alpha));
    for (int32_t i = 0; i < count; ++i) {
      for (int k = 0; k < 3; ++k) {
        const uint32_t s = c.s[k], v = std::min<uint32_t>(in[3 * i + k], s);
        const uint32_t want = s == 0 ? 0 : ((s - 1) / 2 + v * c.t[k]) / s;
        ASSERT_EQ(out[4 * i + k], want) << "pixel " << i << " channel " << k << " sample " << in[3 * i + k];
      }
      ASSERT_EQ(out[4 * i + 3], c.alpha) << "pixel " << i;
    }
  }
}

TEST(ConvertLine48To32, ThreadsWithDifferentMaximaTakeTurns) {
  auto run = [](uint16_t target, bool* ok) {
    std::vector<uint16_t> in(3 * 500);
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint16_t(i * 7 % 4096);
    std::vector<uint8_t> out(4 * 500);
    for (int round = 0; round < 200; ++round) {
      ConvertLine48To32(in.data(), out.data(), 500, Max(4095), Max(target));
      for (size_t i = 0; i < 500; ++i)
        if (out[4 * i] != uint8_t((2047 + in[3 * i] * uint32_t(target)) / 4095)) *ok = false;
    }
  };
  bool ok1 = true, ok2 = true;
  std::thread a(run, 255, &ok1), b(run, 100, &ok2);
  a.join();
  b.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

TEST(ConvertLine32To48, TableReciprocalAndEqualForms) {
  const std::vector<uint8_t> in = {255, 128, 1, 77, 0, 0, 0, 0};
  std::vector<uint16_t> out(6);
  ConvertLine32To48(in.data(), out.data(), 2, Max(255), Max(4087));
  EXPECT_EQ(out, (std::vector<uint16_t>{4087, 2051, 16, 0, 0, 0}));
  // 255 to 65535: the exact quotient, so white stays white.
  ConvertLine32To48(in.data(), out.data(), 1, Max(255), Max(65535));
  EXPECT_EQ(out[0], 65535);
  EXPECT_EQ(out[1], 128 * 257);
  ConvertLine32To48(in.data(), out.data(), 1, Max(200), Max(200));
  EXPECT_EQ(out[0], 200);  // equal maxima limit only
  EXPECT_EQ(out[1], 128);
}

TEST(ConvertLine32To48, FirstUseFromManyThreads) {
  std::vector<std::thread> threads;
  std::vector<int> bad(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &bad] {
      std::vector<uint8_t> in(256 * 4);
      for (int i = 0; i < 256; ++i) in[4 * i] = in[4 * i + 1] = in[4 * i + 2] = uint8_t(i);
      std::vector<uint16_t> out(256 * 3);
      ConvertLine32To48(in.data(), out.data(), 256, Max(255), Max(4087));
      for (int i = 0; i < 256; ++i) bad[t] += out[3 * i] != 4087 * i / 255;
    });
  for (auto& th : threads) th.join();
  for (int b : bad) EXPECT_EQ(b, 0);
}

TEST(ConvertLine32To48Swapped, ExchangesChannelsZeroAndTwo) {
  const uint8_t in[4] = {10, 20, 30, 40};
  uint16_t out[3];
  ConvertLine32To48Swapped(in, out, 1, Max(255), Max(255));
  EXPECT_EQ(out[0], 30);
  EXPECT_EQ(out[1], 20);
  EXPECT_EQ(out[2], 10);
  // Each source channel is scaled with its own maxima.
  ConvertLine32To48Swapped(in, out, 1, Max(100, 255, 255, 255), Max(1000, 255, 65535, 0));
  EXPECT_EQ(out[2], 100);  // 10 * 1000 / 100
  EXPECT_EQ(out[0], 30 * 257);  // source channel 2 with its maxima (255, 65535)
}

// The general rule, every routine: min(s * T / S, T) in 64 bits.
uint32_t Reference(uint32_t s, uint32_t sm, uint32_t tm) {
  if (sm == tm) return std::min(s, tm);
  if (sm == 0) return 0;
  return uint32_t(std::min<uint64_t>(uint64_t(s) * tm / sm, tm));
}

TEST(ConvertLineGeneralRule, EveryValueOfUnequalSixteenBitMaxima) {
  // 65535 to 65534: s * T passes 2^31 for most samples.
  std::vector<uint16_t> in(65536 * 4), out64(65536 * 4), out48(65536 * 3);
  for (uint32_t s = 0; s < 65536; ++s)
    for (int k = 0; k < 4; ++k) in[4 * s + k] = uint16_t(s);
  ConvertLine64To64(in.data(), out64.data(), 65536, Max(65535), Max(65534));
  ConvertLine64To48(in.data(), out48.data(), 65536, Max(65535), Max(65534));
  int bad = 0;
  for (uint32_t s = 0; s < 65536; ++s) {
    const uint32_t want = Reference(s, 65535, 65534);
    for (int k = 0; k < 4; ++k) bad += out64[4 * s + k] != want;
    for (int k = 0; k < 3; ++k) bad += out48[3 * s + k] != want;
  }
  EXPECT_EQ(bad, 0);
}

TEST(ConvertLineGeneralRule, AlphaOfEachRoutine) {
  const uint8_t in8[4] = {255, 128, 0, 128};
  uint16_t out[4] = {1, 1, 1, 1};
  ConvertLine32To64(in8, out, 1, Max(255), Max(65535));
  EXPECT_EQ(out[1], 32896);
  EXPECT_EQ(out[3], 32896);  // alpha converted too
  ConvertLine24To64(in8, out, 1, Max(255), Max(65535, 65535, 65535, 4000));
  EXPECT_EQ(out[3], 4000);
  const uint16_t in16[4] = {65535, 0, 65535, 12345};
  uint16_t out48[3];
  ConvertLine64To48(in16, out48, 1, Max(65535), Max(255));
  EXPECT_EQ(out48[0], 255);
  EXPECT_EQ(out48[2], 255);
  ConvertLine48To64(in16, out, 1, Max(65535), Max(255, 255, 255, 77));
  EXPECT_EQ(out[3], 77);
  uint8_t out32[4];
  ConvertLine64To32(in16, out32, 1, Max(65535), Max(255));
  EXPECT_EQ(out32[3], Reference(12345, 65535, 255));

  std::mt19937 rng(5);
  std::vector<uint8_t> in24(3000);
  for (uint8_t& b : in24) b = uint8_t(rng());
  std::vector<uint16_t> wide(3000);
  ConvertLine24To48(in24.data(), wide.data(), 1000, Max(255), Max(4095));
  int bad = 0;
  for (size_t i = 0; i < in24.size(); ++i) bad += wide[i] != Reference(in24[i], 255, 4095);
  EXPECT_EQ(bad, 0);
}

TEST(ConvertLineGeneralRule, CountBelowOneLeavesTheTarget) {
  const uint16_t in[4] = {1, 2, 3, 4};
  uint8_t out8[4] = {9, 9, 9, 9};
  uint16_t out16[4] = {9, 9, 9, 9};
  ConvertLine48To32(in, out8, 0, Max(65535), Max(255));
  ConvertLine64To32(in, out8, -1, Max(65535), Max(255));
  ConvertLine64To64(in, out16, 0, Max(65535), Max(255));
  ConvertLine32To48(out8, out16, -5, Max(255), Max(4087));
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(out8[k], 9);
    EXPECT_EQ(out16[k], 9);
  }
}

}  // namespace
