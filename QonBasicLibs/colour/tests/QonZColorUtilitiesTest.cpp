// Lookup tables, HSV conversions, desaturation, weight maps and the ICC text
// description view.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "QonBasicLibs/colour/QonZColorLookupTables.h"
#include "QonBasicLibs/colour/QonZDesaturate.h"
#include "QonBasicLibs/colour/QonZHsvConversion.h"
#include "QonBasicLibs/colour/QonZHsvWeightMaps.h"
#include "QonBasicLibs/colour/QonZcmsValueTextDescription.h"

// Checks colour helpers against values worked out by hand, by integer arithmetic or by converting
// there and back. The table test fills the global tables through the two Init calls before it
// reads them; the other tests make no such call and work on their own local buffers or on the
// global weight maps. Pixel data is in blue, green, red order throughout, and a fourth channel,
// where present, must come through unchanged. The weight map tests share one layout, value then
// saturation then hue. The text description test edits one buffer step by step, so its checks
// depend on their order.
TEST(ColorLookupTables, KnownEntriesAndWholeTablesAgainstIntegerArithmetic) {
  InitBlendTables();
  InitColorLookupTables();
  EXPECT_EQ(SqrtTable8[65025], 255);
  EXPECT_EQ(SqrtTable8[65024], 254);
  EXPECT_EQ(CeilDiv255Table[1], 1);
  EXPECT_EQ(CeilDiv255Table[255], 1);
  EXPECT_EQ(CeilDiv255Table[256], 2);
  EXPECT_EQ(CeilDiv10Table[2550], 255);
  EXPECT_EQ(Gamma18Table[255], 255);
  // 255 * (128 / 255)^1.8 is about 73.7, so the table cuts the fraction instead of rounding. The
  // inverse entry below does the same: 255 * (1 / 255)^(1 / 1.8) is about 11.7 and is held as 11.
  EXPECT_EQ(Gamma18Table[128], 73);
  EXPECT_EQ(InverseGamma18Table[1], 11);
  EXPECT_EQ(CbContributionTable[200].green, -18);
  EXPECT_EQ(CbContributionTable[200].blue, -99);
  EXPECT_EQ(ProductTable8[3][200], 600);
  // Integer square root by counting: the largest r with r * r <= i.
  int r = 0;
  for (int i = 0; i <= 65025; ++i) {
    while ((r + 1) * (r + 1) <= i) ++r;
    // r only grows as i grows, so one pass covers the whole table. At i = 65024 it is still 254,
    // because 255 * 255 = 65025 is reached one step later.
    ASSERT_EQ(SqrtTable8[i], r) << i;
    ASSERT_EQ(CeilDiv255Table[i], i / 255 + (i % 255 != 0)) << i;
  }
  // Cr of -128 and of +127, truncated toward zero.
  EXPECT_EQ(CrContributionTable[128].red, -179);
  EXPECT_EQ(CrContributionTable[128].green, -91);
  EXPECT_EQ(CrContributionTable[127].red, 178);
  // The three full-scale parts add up to 253, so white does not reach 255 through these tables.
  EXPECT_EQ(RedYccTable[255].y + GreenYccTable[255].y + BlueYccTable[255].y, 76 + 149 + 28);
}

// Colour and expected result as fractions of full scale, with hue as a fraction of a full turn.
// Blue comes first, matching the argument order of the conversions.
struct HsvCase {
  double b, g, r, h, s, v;
};

TEST(HsvConversion, DoubleRoundTripsAndSextants) {
  const HsvCase cases[] = {
      {0, 0, 1, 0, 1, 1},            // red
      {0, 1, 0, 1.0 / 3, 1, 1},      // green
      {1, 0, 0, 2.0 / 3, 1, 1},      // blue
      {0, 1, 1, 1.0 / 6, 1, 1},      // yellow
      {1, 1, 0, 0.5, 1, 1},          // cyan
      {1, 0, 1, 5.0 / 6, 1, 1},      // magenta
      {0.5, 0.5, 0.5, 0, 0, 0.5},    // grey
      {0.2, 0.4, 0.8, 1.0 / 18, 0.75, 0.8},
      {0.4, 0.2, 0.8, 17.0 / 18, 0.75, 0.8},
      {0.8, 0.2, 0.4, 2.0 / 3 + 1.0 / 18, 0.75, 0.8},
      {0.2, 0.8, 0.4, 1.0 / 3 - 1.0 / 18, 0.75, 0.8},
      {0.4, 0.8, 0.2, 1.0 / 3 + 1.0 / 18, 0.75, 0.8},
  };
  // Worked example for b 0.2, g 0.4, r 0.8: the spread is 0.6, so saturation is 0.6 / 0.8 = 0.75
  // and hue is (0.4 - 0.2) / 0.6 / 6 = 1/18. With blue and green swapped the hue would be -1/18,
  // which is brought into range as 17/18.
  for (const auto& c : cases) {
    double h, s, v;
    RGBToHSV(c.b, c.g, c.r, &h, &s, &v);
    EXPECT_NEAR(h, c.h, 1e-12);
    EXPECT_NEAR(s, c.s, 1e-12);
    EXPECT_NEAR(v, c.v, 1e-12);
    double b, g, r;
    // Feeds back the computed h, s and v, not the expected ones, so the two directions are tested
    // as a pair.
    HSVToRGB(h, s, v, &b, &g, &r);
    EXPECT_NEAR(b, c.b, 1e-12);
    EXPECT_NEAR(g, c.g, 1e-12);
    EXPECT_NEAR(r, c.r, 1e-12);
  }
}

TEST(HsvConversion, SixteenBitEdgesAndRoundTrip) {
  uint16_t b, g, r, h, s, v;
  HSVToRGB16(0, 65535, 65535, &b, &g, &r);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(r, 65535);
  RGBToHSV16(0, 65535, 0, &h, &s, &v);
  // A full turn is 65535 here, so green at one third of it is 21845.
  EXPECT_EQ(h, 21845);
  EXPECT_EQ(s, 65535);
  // A grey has no spread between its channels and so no hue of its own; hue and saturation are
  // both defined as 0.
  RGBToHSV16(500, 500, 500, &h, &s, &v);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(v, 500);
  // Colours come back within the truncation of hue and saturation.
  for (int i = 0; i < 2000; ++i) {
    // Multiplying by fixed factors spreads the colours without a random source, so a failing i
    // always names the same colour. The largest product, 1999 * 104729, still fits in a 32-bit
    // int.
    const uint16_t cb = (i * 7919) % 65536, cg = (i * 104729) % 65536, cr = (i * 31337) % 65536;
    RGBToHSV16(cb, cg, cr, &h, &s, &v);
    HSVToRGB16(h, s, v, &b, &g, &r);
    EXPECT_NEAR(b, cb, 8) << i;
    EXPECT_NEAR(g, cg, 8) << i;
    EXPECT_NEAR(r, cr, 8) << i;
  }
}

TEST(HsvConversion, EightBitRowsInPlaceWithFourthByte) {
  uint8_t five[10] = {};
  // The last argument is the number of bytes per pixel. Both 5 and 2 are refused with -10002, and
  // the row must stay untouched.
  EXPECT_EQ(HSVRowToBGR8(five, five, 1, 5), -10002);
  EXPECT_EQ(BGRRowToHSV8(five, five, 1, 2), -10002);
  for (uint8_t x : five) EXPECT_EQ(x, 0);

  // Primaries and greys in blue, green, red order.
  std::vector<uint8_t> row = {0, 0, 255, 7, 0, 255, 0, 8, 255, 0, 0, 9, 90, 90, 90, 10};
  const std::vector<uint8_t> original = row;
  // Source and destination are the same row, so each pixel must be read in full before it is
  // written. The fourth bytes 7, 8, 9 and 10 stay in place, and the hues of green and blue become
  // 255 / 3 = 85 and 170.
  ASSERT_EQ(BGRRowToHSV8(row.data(), row.data(), 4, 4), 0);
  const std::vector<uint8_t> hsv = {0, 255, 255, 7, 85, 255, 255, 8, 170, 255, 255, 9, 0, 0, 90, 10};
  EXPECT_EQ(row, hsv);
  ASSERT_EQ(HSVRowToBGR8(row.data(), row.data(), 4, 4), 0);
  EXPECT_EQ(row, original);

  // Every colour comes back close (8-bit hue steps lose a little).
  for (int i = 0; i < 4096; ++i) {
    const uint8_t px[3] = {uint8_t(i * 37), uint8_t(i * 11 + 3), uint8_t(i * 5 + 100)};
    uint8_t h[3], back[3];
    BGRRowToHSV8(px, h, 1, 3);
    HSVRowToBGR8(h, back, 1, 3);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], px[k], 6) << i;
  }
}

TEST(Desaturate, LumaAverageMaxInEightAndSixteenBits) {
  // One colour with the grey expected at each depth. The two can differ: luma of (0, 0, 1) is 3 /
  // 10, which the 8-bit version raises to 1 and the 16-bit version cuts to 0.
  struct Case {
    int16_t (*fn8)(uint8_t*, int32_t, int32_t);
    int16_t (*fn16)(uint16_t*, int32_t, int32_t);
    int b, g, r, grey8, grey16;
  };
  const Case cases[] = {
      {DesaturateLuma8, DesaturateLuma16, 0, 0, 1, 1, 0},
      {DesaturateLuma8, DesaturateLuma16, 10, 20, 30, 22, 22},  // (10 + 120 + 90) / 10
      {DesaturateAverage8, DesaturateAverage16, 10, 20, 31, 20, 20},
      {DesaturateMax8, DesaturateMax16, 10, 200, 31, 200, 200},
  };
  for (const auto& c : cases) {
    uint8_t p8[8] = {uint8_t(c.b), uint8_t(c.g), uint8_t(c.r), 77, uint8_t(c.b), uint8_t(c.g), uint8_t(c.r), 78};
    EXPECT_EQ(c.fn8(p8, 2, 4), 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p8[k], c.grey8);
    EXPECT_EQ(p8[6], c.grey8);
    EXPECT_EQ(p8[3], 77);
    EXPECT_EQ(p8[7], 78);
    uint16_t p16[4] = {uint16_t(c.b), uint16_t(c.g), uint16_t(c.r), 999};
    // The step is counted in bytes, not channels: four 16-bit channels make 8.
    EXPECT_EQ(c.fn16(p16, 1, 8), 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p16[k], c.grey16);
    EXPECT_EQ(p16[3], 999);
  }
}

TEST(HsvWeightMaps, GivenRowsShapeAndLookUp) {
  const uint8_t m1v8s8[32] = {75, 154, 173, 106, 35, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0,  0,   0,   0,   0,  0, 0, 0, 1, 1, 0, 0, 0, 0, 2, 18};
  const uint8_t m2v15s0[32] = {66, 67, 67, 66, 65, 63, 61, 59, 56, 53, 51, 49, 47, 45, 43, 42,
                               42, 41, 41, 41, 42, 43, 44, 46, 48, 50, 53, 56, 58, 61, 63, 65};
  // Hue runs fastest, then saturation, then value: 16 * 16 * 32 = 8192 entries. Value 8,
  // saturation 8, hue 1 is entry (8 * 16 + 8) * 32 + 1 = 4353.
  auto at = [](const std::array<uint8_t, 8192>& m, int v, int s, int h) { return m[(v * 16 + s) * 32 + h]; };
  for (int h = 0; h < 32; ++h) {
    EXPECT_EQ(at(HsvWeightMap1, 8, 8, h), m1v8s8[h]);
    EXPECT_EQ(at(HsvWeightMap2, 15, 0, h), m2v15s0[h]);
    EXPECT_EQ(at(HsvWeightMap2, 8, 8, 1), 255);
    EXPECT_EQ(at(HsvWeightMap1, 15, 0, 0), 15);
    for (int s = 0; s < 16; ++s) EXPECT_EQ(at(HsvWeightMap1, 0, s, h), 0);
    for (int v = 0; v < 16; ++v) EXPECT_EQ(at(HsvWeightMap2, v, 15, h), 0);
  }
  // On grid points the look-up returns the grid value; between them a blend.
  uint8_t w1 = 0, w2 = 0;
  // Eight hue steps make one bin and sixteen steps one bin of the other two axes, so 8, 128, 128
  // falls exactly on bins 1, 8, 8.
  LookUpHsvWeights(8, 128, 128, &w1, &w2);
  EXPECT_EQ(w1, 154);
  EXPECT_EQ(w2, 255);
  // Hue 4 lies halfway between bins 0 and 1, and 916 / 8 = 114.5 is cut to 114. A null output is
  // skipped.
  LookUpHsvWeights(4, 128, 128, &w1, nullptr);
  EXPECT_EQ(w1, (75 * 4 + 154 * 4) / 8);
  // Hue 255 stays in bin 31 (no wrap to bin 0): the blend of bin 31 with itself.
  LookUpHsvWeights(255, 128, 128, &w1, &w2);
  // Hue 255 is bin 31 with remainder 7. Blending with bin 0 instead would give (18 * 1 + 75 * 7) /
  // 8 = 67.
  EXPECT_EQ(w1, 18);
  EXPECT_EQ(w2, 111);
  // Nothing is expected here except that the call returns with both outputs null.
  LookUpHsvWeights(0, 0, 0, nullptr, nullptr);
}

namespace {
using WeightMap = std::array<uint8_t, 8192>;
// Returns int so that failure messages print numbers; a uint8_t would be printed as a character.
int WeightAt(const WeightMap& m, int v, int s, int h) { return m[(v * 16 + s) * 32 + h]; }
}  // namespace

TEST(HsvWeightMaps, AllSevenGivenRowsComeOutExactly) {
  const struct {
    const WeightMap* map;
    int v, s;
    std::array<int, 32> row;
  } rows[] = {
      {&HsvWeightMap1, 8, 2, {119, 126, 115, 90, 60, 33, 15, 5, 1, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 1, 2, 3, 5, 8, 14, 25, 45, 70, 98}},
      {&HsvWeightMap1, 8, 4, {255, 255, 251, 156, 70, 21, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 1, 3, 5, 6, 7, 11, 24, 58, 124, 213}},
      {&HsvWeightMap1, 8, 8, {75, 154, 173, 106, 35, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 2, 18}},
      {&HsvWeightMap1, 15, 0, {15, 15, 13, 11, 9, 7, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0,
                               0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 5, 7, 9, 11, 13, 15}},
      {&HsvWeightMap2, 8, 4, {202, 216, 202, 167, 121, 77, 44, 22, 10, 4, 2, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 1, 2, 3, 5, 9, 16, 28, 50, 82, 123, 167}},
      {&HsvWeightMap2, 8, 8, {211, 255, 255, 198, 101, 37, 10, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 13, 43, 111}},
      {&HsvWeightMap2, 15, 0, {66, 67, 67, 66, 65, 63, 61, 59, 56, 53, 51, 49, 47, 45, 43, 42,
                               42, 41, 41, 41, 42, 43, 44, 46, 48, 50, 53, 56, 58, 61, 63, 65}},
  };
  for (const auto& r : rows)
    for (int h = 0; h < 32; ++h)
      EXPECT_EQ(WeightAt(*r.map, r.v, r.s, h), r.row[h]) << "value " << r.v << " saturation " << r.s << " hue " << h;
}

TEST(HsvWeightMaps, ShapeRules) {
  for (const WeightMap* m : {&HsvWeightMap1, &HsvWeightMap2}) {
    const int which = m == &HsvWeightMap1 ? 1 : 2;
    for (int s = 0; s < 16; ++s)
      for (int h = 0; h < 32; ++h) EXPECT_EQ(WeightAt(*m, 0, s, h), 0) << which;  // value bin 0
    for (int v = 0; v < 16; ++v)
      for (int h = 0; h < 32; ++h) EXPECT_EQ(WeightAt(*m, v, 15, h), 0) << which;  // saturation bin 15
    // The highs (half the largest value and more) only at hue bins 0..3 and
    // 28..31, saturation bins 1..11 and value bins 4..15 (map 2, wider over
    // value, from 3); the peaks of 255 at hue bins 0..3, saturation 4..8.
    int largest = 0;
    for (int v = 0; v < 16; ++v)
      for (int s = 0; s < 16; ++s)
        for (int h = 0; h < 32; ++h) {
          const int w = WeightAt(*m, v, s, h);
          largest = std::max(largest, w);
          if (w < 128) continue;
          // These two ranges adjoin on the hue circle, so the highs form one band around red.
          EXPECT_TRUE(h <= 3 || h >= 28) << which << " hue " << h;
          EXPECT_TRUE(s >= 1 && s <= 11) << which << " saturation " << s;
          EXPECT_GE(v, which == 1 ? 4 : 3) << which;
          if (w == 255) {
            EXPECT_TRUE(h <= 3 && s >= 4 && s <= 8) << which << " " << h << " " << s;
          }
        }
    // Makes sure a peak exists; without it the check on entries of 255 could pass by never
    // running.
    EXPECT_EQ(largest, 255) << which;
  }
  // Map 2 spreads wider than map 1: over hue, more hue bins reach 16
  // somewhere; over value, each value bin below 8 keeps a larger share of the
  // weight of value bin 8.
  auto hueBins = [](const WeightMap& m) {
    int n = 0;
    for (int h = 0; h < 32; ++h) {
      int best = 0;
      // i walks the 256 pairs of value and saturation, so this finds the largest weight in one hue
      // column.
      for (int i = 0; i < 256; ++i) best = std::max(best, int(m[i * 32 + h]));
      n += best >= 16;
    }
    return n;
  };
  EXPECT_GT(hueBins(HsvWeightMap2), hueBins(HsvWeightMap1));
  auto valueMass = [](const WeightMap& m, int v) {
    int sum = 0;
    // One value bin is a block of 16 * 32 = 512 neighbouring entries.
    for (int i = 0; i < 512; ++i) sum += m[v * 512 + i];
    return sum;
  };
  // Compares the shares by cross-multiplying, which avoids division. A sum can reach 512 * 255 =
  // 130560, whose square passes 32 bits, hence the int64_t. Bin 0 is left out because it is all
  // zero in both maps and could never be strictly greater.
  for (int v = 1; v < 8; ++v)
    EXPECT_GT(int64_t(valueMass(HsvWeightMap2, v)) * valueMass(HsvWeightMap1, 8),
              int64_t(valueMass(HsvWeightMap1, v)) * valueMass(HsvWeightMap2, 8))
        << v;
}

TEST(IccTextDescription, SizesTextAndDamagedContent) {
  // ASCII count 4 ("abc\0"), language code, Unicode count 2, 4 Unicode bytes.
  std::vector<uint8_t> c = {0, 0, 0, 4, 'a', 'b', 'c', 0, 'e', 'n', 'U', 'S', 0, 0, 0, 2, 0, 'x', 0, 'y'};
  QonZcmsValueTextDescription d(c.data(), uint32_t(c.size()));
  // The size is worked out from the ASCII and Unicode counts, not from the buffer length: it gives
  // 90 although only 20 bytes are passed in.
  EXPECT_EQ(d.GetContentSize(), 4u + 2 * 2 + 82);
  ASSERT_NE(d.GetAsciiText(), nullptr);
  EXPECT_STREQ(d.GetAsciiText(), "abc");
  // An ASCII count that points past the content.
  c[0] = 0x7F;
  // The object sees the changed byte without a new SetContent, so it reads the caller's buffer and
  // keeps no copy. The buffer must outlive it.
  EXPECT_EQ(d.GetContentSize(), 0u);
  c[0] = 0;
  // A text not terminated within its count.
  c[7] = 'd';
  // The four counted bytes are now "abcd" with no zero among them; returning them would let a
  // reader run on into the language code.
  EXPECT_EQ(d.GetAsciiText(), nullptr);
  // Zero ASCII count gives no text; truncated content gives size 0.
  c[0] = 0;
  c[3] = 0;
  EXPECT_EQ(d.GetAsciiText(), nullptr);
  // Three bytes cannot even hold the four-byte ASCII count.
  d.SetContent(c.data(), 3);
  EXPECT_EQ(d.GetContentSize(), 0u);
  // The bytes belong to the vector, which releases them itself at the end of the test; after this
  // call the object has no content to report.
  d.FreeContent();
  EXPECT_EQ(d.GetContentSize(), 0u);
  EXPECT_EQ(d.GetAsciiText(), nullptr);
}
