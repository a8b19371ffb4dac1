// Colour-dependent HSV curves: the table file, merging, maps, the bilinear
// lookup and applying to rows; the 8-bit HSV model against the row
// conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "QonBasicLibs/colour/HsvAdjustTable.h"
#include "QonBasicLibs/colour/QonZHsvConversion.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"

namespace {

class HsvAdjustTableFile : public TestTempFolder {
protected:
  std::string Write(const std::string& text) {
    const std::string p = dir + "/table.txt";
    std::ofstream(p) << text;
    return p;
  }
};

constexpr const char* kExample =
    "; comment\n[HTBL]\n0 15 1.0 1.0 1.0 1.0 127 127\n[END]\n[STBL]\n28 31 1.0 0.9 1.0 0.9 192 128\n[END]\n"
    "[VTBL]\n0 2 1.0 0.7 1.0 0.7 192 80\n[END]\n";

TEST_F(HsvAdjustTableFile, ExampleFileAndStrengths) {
  const std::string p = Write(kExample);
  {
    HsvAdjustTable t;
    EXPECT_EQ(t.LoadFile(p.c_str(), 0), 0);  // nothing read
    EXPECT_TRUE(t.IsSaturationIdentity());
    EXPECT_EQ(t.LoadFile((dir + "/missing.txt").c_str(), 255), HsvAdjustTable::kCannotOpen);
  }
  HsvAdjustTable t;
  ASSERT_EQ(t.LoadFile(p.c_str(), 255), 0);
  EXPECT_TRUE(t.IsHueIdentity());  // all powers 1, pivot 127
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t.HueEntry(i).map, nullptr);
  EXPECT_FALSE(t.IsSaturationIdentity());
  EXPECT_FALSE(t.IsValueIdentity());
  // Saturation bands 28..31: level 0 gamma 1.0, level 15 gamma 0.9; the
  // pivot stays at the default 127 (min of 127 and 192..128).
  const HsvAdjustEntry& l0 = t.SaturationEntry(16 * 28 + 0);
  const HsvAdjustEntry& l15 = t.SaturationEntry(16 * 28 + 15);
  EXPECT_EQ(l0.gamma, 1.0);
  EXPECT_NEAR(l15.gamma, 0.9, 1e-12);
  EXPECT_EQ(l15.pivot, 127);
  EXPECT_EQ(t.SaturationEntry(16 * 27 + 15).map, nullptr);
  ASSERT_NE(l15.map, nullptr);

  // Strength 128: the powers to 128/255.
  HsvAdjustTable half;
  ASSERT_EQ(half.LoadFile(p.c_str(), 128), 0);
  EXPECT_NEAR(half.SaturationEntry(16 * 28 + 15).gamma, std::pow(0.9, 128.0 / 255), 1e-12);
}

TEST_F(HsvAdjustTableFile, UnreadableLinesAndSections) {
  struct Case {
    const char* text;
    int16_t status;
    bool valueTouched;
  } cases[] = {
      {"[htbl]\n0 15 1.0 1.0 1.0 1.0 127 127\n[end]\n", 0, false},            // lower-case header
      {"[VTBL]\n[STBL]\n0 2 1.0 0.7 1.0 0.7 192 80\n[END]\n", -10005, true},   // header inside a section
      {"[VTBL]\n0 40 1.0 0.7 1.0 0.7 192 80\n[END]\n", -10005, false},         // bands past the family
      {"[VTBL]\n-1 2 1.0 0.7 1.0 0.7 192 80\n[END]\n", -10005, false},
      {"[VTBL]\n0 2 nan 0.7 1.0 0.7 192 80\n[END]\n", -10005, false},
      {"[VTBL]\n0 2 -0.5 0.7 1.0 0.7 192 80\n[END]\n", -10005, false},         // power of a negative base
      {"[VTBL]\n0 2 1.0 inf 1.0 0.7 192 80\n[END]\n", -10005, false},
      {"0 2 1.0 0.7 1.0 0.7 192 80\n", 0, false},                               // outside a section: ignored
  };
  for (const Case& c : cases) {
    HsvAdjustTable t;
    EXPECT_EQ(t.LoadFile(Write(c.text).c_str(), 255), c.status) << c.text;
    EXPECT_EQ(!t.IsValueIdentity(), c.valueTouched) << c.text;
    EXPECT_TRUE(t.IsHueIdentity());
  }
  // A line over 511 characters is consumed whole and counts as unreadable.
  HsvAdjustTable t;
  const std::string longLine = "[VTBL]\n0 2 1.0 0.7 1.0 0.7 192 80" + std::string(600, ' ') + "0 2 1 1 1 1 1 1\n[END]\n";
  EXPECT_EQ(t.LoadFile(Write(longLine).c_str(), 255), -10005);
  EXPECT_TRUE(t.IsValueIdentity());
}

TEST(HsvAdjustTable, MergeRulesAndMaps) {
  const struct {
    double first, second, merged;
  } merges[] = {{0.9, 0.8, 0.8}, {0.9, 1.2, 1.2}, {1.2, 0.9, 0.9}, {1.2, 1.5, 1.5}, {0.8, 0.9, 0.8}};
  for (const auto& m : merges) {
    HsvAdjustTable t;
    t.SetValueEntries(3, 3, m.first, m.first, 1.0, 1.0, 127, 127, 255);
    t.SetValueEntries(3, 3, m.second, m.second, 1.0, 1.0, 127, 127, 255);
    EXPECT_NEAR(t.ValueEntry(16 * 3 + 5).gamma, m.merged, 1e-12) << m.first << " " << m.second;
  }
  HsvAdjustEntry e;
  e.BuildMap(1.0, 1.0 + 1e-12, 127);
  EXPECT_EQ(e.map, nullptr);
  e.BuildMap(0.5, 1.0, 127);
  ASSERT_NE(e.map, nullptr);
  EXPECT_EQ(e.map[0], 0);
  EXPECT_EQ(e.map[255], 255);
  EXPECT_EQ(e.map[64], static_cast<uint8_t>(255 * std::sqrt(64 / 255.0)));
  // Contrast about the pivot keeps the pivot; extreme powers stay bytes.
  e.BuildMap(1.0, 2.0, 100);
  EXPECT_EQ(e.map[100], 100);
  EXPECT_EQ(e.map[50], 75);                                  // 100 - 100 (50 / 100)^2
  EXPECT_EQ(e.map[200], static_cast<uint8_t>(100 + 155 * std::pow(100 / 155.0, 2)));
  e.BuildMap(1e-300, 1e300, 3);
  for (int i = 1; i < 255; ++i) EXPECT_LE(e.map[i], 255);
  // Strength 0 and reversed bands change nothing.
  HsvAdjustTable t;
  EXPECT_EQ(t.SetHueEntries(0, 15, 0.5, 0.5, 1, 1, 127, 127, 0), 0);
  EXPECT_EQ(t.SetHueEntries(5, 4, 0.5, 0.5, 1, 1, 127, 127, 255), 0);
  EXPECT_TRUE(t.IsHueIdentity());
}

// Hue band 31 blends with band 0; level band 15 with itself.
TEST(HsvAdjustTable, BilinearLookupWrapsHue) {
  HsvAdjustTable t;
  t.SetValueEntries(0, 0, 0.5, 0.5, 1.0, 1.0, 127, 127, 255);  // band 0 brightens
  const uint8_t v = 64;
  const uint8_t bright = t.ValueEntry(0).map[v];
  EXPECT_EQ(t.MapValue(v, 31, 0, 3, 0), v);      // band 31 alone
  EXPECT_EQ(t.MapValue(v, HueBin(252), HueFraction(252), 3, 0), (v * (255 - 128) + bright * 128) / 255);
  EXPECT_EQ(t.MapValue(v, 0, 0, 15, 240), bright);  // band 15's neighbour is 15
}

TEST(HsvAdjustTable, ApplyChangesOnlyWhatTheCurvesReach) {
  HsvAdjustTable t;
  std::vector<uint32_t> row = {0x00FF0000u, 0x000000FFu, 0x00808080u, 0x7F20C040u};
  const std::vector<uint32_t> original = row;
  EXPECT_EQ(t.Apply(row.data(), 4, nullptr), 0);
  EXPECT_EQ(row, original);  // all identities
  t.SetValueEntries(0, 31, 0.5, 0.5, 1.0, 1.0, 127, 127, 255);
  std::vector<uint32_t> mask = {1, 0, 1, 1};
  EXPECT_EQ(t.Apply(row.data(), 4, mask.data()), 0);
  EXPECT_EQ(row[1], original[1]);             // masked
  EXPECT_EQ(row[0], original[0]);             // value 255 maps to 255
  EXPECT_GT(row[2] & 0xFF, 0x80u);            // grey brightened
  EXPECT_EQ(row[3] >> 24, 0x7Fu);             // fourth byte untouched
  std::vector<uint32_t> all = original;
  t.Apply(all.data(), 4, nullptr);
  EXPECT_EQ(all[2], row[2]);
  // A hue curve takes the per-pixel path and leaves the rest.
  HsvAdjustTable hue;
  hue.SetHueEntries(0, 15, 2.0, 2.0, 1.0, 1.0, 127, 127, 255);
  std::vector<uint32_t> h = original;
  hue.Apply(h.data(), 4, nullptr);
  EXPECT_EQ(h[2], original[2]);  // grey: hue 0 maps to 0
  EXPECT_NE(h[3], original[3]);
}

// The 8-bit pixel model agrees with the row conversions on every colour, and
// converting back stays within a few steps.
TEST(HsvAdjustTable, PixelModelAgainstRowConversions) {
  std::vector<uint8_t> row(256 * 4), hsv(256 * 4);
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; ++g) {
      for (int b = 0; b < 256; ++b) {
        row[4 * b] = static_cast<uint8_t>(b);
        row[4 * b + 1] = static_cast<uint8_t>(g);
        row[4 * b + 2] = static_cast<uint8_t>(r);
      }
      BGRRowToHSV8(row.data(), hsv.data(), 256, 4);
      for (int b = 0; b < 256; ++b) {
        uint8_t h, s, v;
        RGBToHSV8(static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), &h, &s, &v);
        ASSERT_EQ(h, hsv[4 * b]) << r << " " << g << " " << b;
        ASSERT_EQ(s, hsv[4 * b + 1]);
        ASSERT_EQ(v, hsv[4 * b + 2]);
        uint8_t bb, gg, rr;
        HSVToRGB8(h, s, v, &bb, &gg, &rr);
        ASSERT_LE(std::abs(bb - b) + std::abs(gg - g) + std::abs(rr - r), 9) << r << " " << g << " " << b;
      }
    }
}

// HSVToRGB8 against the row conversion back, over every (h, s, v).
TEST(HsvAdjustTable, PixelModelBackAgainstRowConversion) {
  int64_t differ = 0;
  int worst = 0;
  std::vector<uint8_t> hsv(256 * 4), bgr(256 * 4);
  for (int h = 0; h < 256; ++h)
    for (int s = 0; s < 256; ++s) {
      for (int v = 0; v < 256; ++v) {
        hsv[4 * v] = static_cast<uint8_t>(h);
        hsv[4 * v + 1] = static_cast<uint8_t>(s);
        hsv[4 * v + 2] = static_cast<uint8_t>(v);
      }
      HSVRowToBGR8(hsv.data(), bgr.data(), 256, 4);
      for (int v = 0; v < 256; ++v) {
        uint8_t b, g, r;
        HSVToRGB8(static_cast<uint8_t>(h), static_cast<uint8_t>(s), static_cast<uint8_t>(v), &b, &g, &r);
        const int d = std::max({std::abs(b - bgr[4 * v]), std::abs(g - bgr[4 * v + 1]), std::abs(r - bgr[4 * v + 2])});
        differ += d != 0;
        worst = std::max(worst, d);
      }
    }
  EXPECT_EQ(differ, 0) << "worst " << worst;
}

}  // namespace
