// The sepia filters against an independent numpy model over every 8-bit
// colour and random 16-bit pixels, in all four formats.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "QonBasicLibs/colour/QonZHsvConversion.h"
#include "imaging/filters/QonFSepia.h"
#include "imaging/filters/tests/ToneTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Value initialisation zeroes whatever fields of the block are not set here. Nothing checks the
// order of the two saturations: Sepia(200, 200, 30) is a valid case whose line falls instead of
// rising.
SepiaParam Sepia(int32_t h, int32_t lo, int32_t hi) {
  SepiaParam p{};
  p.sepiaHue = h, p.saturationLow = lo, p.saturationHigh = hi;
  return p;
}

}  // namespace

TEST(QonFSepia, EqualsTheModelInEveryFormatAndKeepsTheFourthSample) {
  TONETEST_SKIP_EVERY_COLOUR_UNDER_SANITIZERS();
  const auto model = tonetest::Model("sepia");
  if (model.empty()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  const struct {
    const char* name;
    bool two;  // QonFSepia2 with its defaults
    bool defaults;
    SepiaParam p;
  } cases[] = {{"default", false, true, {}}, {"two", true, true, {}}, {"custom", false, false, Sepia(200, 200, 30)}};
  for (int32_t bits : {24, 32, 48, 64}) {
    const auto input = tonetest::Input(bits);
    auto pixels = input;
    for (const auto& c : cases) {
      // RunPoint rewrites the buffer in place, so each case has to start again from the untouched
      // input; otherwise the second case would tone the result of the first.
      std::memcpy(pixels.data(), input.data(), input.size());
      QonFSepia one;
      QonFSepia2 two;
      QonFSepia& f = c.two ? two : one;
      // A null block makes the filter fall back on its own defaults, which is how the "default"
      // and "two" cases differ although both leave p empty.
      ASSERT_EQ(tonetest::RunPoint(f, bits, c.defaults ? nullptr : &c.p, &pixels), 0);
      bool alphaKept = false;
      const auto sums = tonetest::Checksums(pixels, input, bits, &alphaKept);
      // The key depends on the sample depth only: 24 and 32 bits both look up "sepia8_", 48 and 64
      // both "sepia16_". The fourth sample is therefore checked separately, through alphaKept.
      const std::string name = std::string("sepia") + (bits > 32 ? "16_" : "8_") + c.name;
      ASSERT_EQ(model.count(name), 1u) << name;
      EXPECT_EQ(sums, model.at(name)) << name << " in " << bits << " bits";
      EXPECT_TRUE(alphaKept) << bits;
    }
  }
}

TEST(QonFSepia, DefaultsTurnBlackToBlackAndWhiteToTheSepiaOfValue245) {
  QonFSepia f;
  // Three pixels of four bytes. The fourth bytes 9, 8 and 7 differ so that a swapped or
  // overwritten one shows, and the grey 10 sits at the last input value that the value table still
  // maps to 0.
  std::vector<uint8_t> px = {0, 0, 0, 9, 255, 255, 255, 8, 10, 10, 10, 7};
  ASSERT_EQ(tonetest::RunPoint(f, 32, nullptr, &px), 0);
  uint8_t b, g, r;
  HSVToRGB8(23, 64, 245, &b, &g, &r);
  EXPECT_EQ(px, (std::vector<uint8_t>{0, 0, 0, 9, b, g, r, 8, 0, 0, 0, 7}));
  uint8_t h, s, v;
  RGBToHSV8(b, g, r, &h, &s, &v);
  EXPECT_EQ(v, 245);
  const uint8_t* vt = f.GetValueTable();
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(vt[i], 0) << i;
  EXPECT_EQ(vt[11], 1);
  EXPECT_EQ(vt[255], 245);
  EXPECT_EQ(f.GetSaturationTable()[0], 64);
  EXPECT_EQ(f.GetSaturationTable()[255], 255);
  // 16 bits: white 4087 looks like 255 and comes back as b x 16 + 7.
  std::vector<uint8_t> wide(8);
  const uint16_t white[4] = {4087, 4087, 4087, 1234};
  std::memcpy(wide.data(), white, 8);
  ASSERT_EQ(tonetest::RunPoint(f, 64, nullptr, &wide), 0);
  uint16_t got[4];
  std::memcpy(got, wide.data(), 8);
  EXPECT_EQ(got[0], b * 16 + 7);
  EXPECT_EQ(got[2], r * 16 + 7);
  EXPECT_EQ(got[3], 1234);
}

TEST(QonFSepia, TheSecondClassDiffersOnlyInItsDefaults) {
  QonFSepia one;
  QonFSepia2 two;
  SepiaParam a{}, b{};
  EXPECT_EQ(one.SetDefaultParam(&a), 0);
  EXPECT_EQ(two.SetDefaultParam(&b), 0);
  EXPECT_EQ(a.sepiaHue, 23);
  EXPECT_EQ(a.saturationLow, 64);
  EXPECT_EQ(a.saturationHigh, 255);
  EXPECT_EQ(b.sepiaHue, 20);
  EXPECT_EQ(b.saturationLow, 80);
  EXPECT_EQ(b.saturationHigh, 90);
  // Given the same block, both give the same pixels.
  std::vector<uint8_t> p1 = {12, 200, 99, 1, 240, 3, 77, 2}, p2 = p1;
  // The first class gets the second one's defaults as an explicit block, while the second gets
  // null and fills them in itself. Equal pixels then show that the classes share the processing.
  ASSERT_EQ(tonetest::RunPoint(one, 32, &b, &p1), 0);
  ASSERT_EQ(tonetest::RunPoint(two, 32, nullptr, &p2), 0);
  EXPECT_EQ(p1, p2);
  FilterInfo info;
  EXPECT_EQ(two.Init(&info), 0);
  EXPECT_EQ(info.paramSize, 268u);
  // The reserved flag is not examined; other formats are refused.
  FilterRunDescription d;
  d.Init();
  d.bitsPerPixel = 24;
  d.reservedFlag = 1;
  // Execute succeeds here without a read function, because no line is requested afterwards.
  EXPECT_EQ(two.Execute(&d, nullptr, nullptr, nullptr), 0);
  d.bitsPerPixel = 8;
  EXPECT_EQ(two.Execute(&d, nullptr, nullptr, nullptr), kFilterBadFormat);
}

TEST(QonFSepia, StoredBlocksOfAnyValueGiveClampedTables) {
  // Blocks come from files: extreme fields clamp the saturation line.
  const struct {
    // Entry 0 of the table is the clamped low field and entry 255 the clamped high one: 300 and
    // -300 give 255 and 0, while 90 and 80 pass unchanged. The span from INT_MIN to INT_MAX does
    // not fit in 32 bits, so the line cannot rest on a plain int32_t difference.
    SepiaParam p;
    uint8_t st0, st255;
  } cases[] = {{Sepia(23, INT_MIN, INT_MAX), 0, 255}, {Sepia(-5, 300, -300), 255, 0}, {Sepia(999, 90, 80), 90, 80}};
  for (const auto& c : cases) {
    QonFSepia f;
    std::vector<uint8_t> px = {1, 2, 3};
    ASSERT_EQ(tonetest::RunPoint(f, 24, &c.p, &px), 0);
    EXPECT_EQ(f.GetSaturationTable()[0], c.st0);
    EXPECT_EQ(f.GetSaturationTable()[255], c.st255);
  }
}

TEST(QonFSepia, AFailedReadIsReturnedAndTheLineLeftAlone) {
  auto lines = filtertest::NumberedLines(6, 2);
  // Reads count from 0, so the first line succeeds and the second one fails.
  lines.failAt = 1;
  QonFSepia2 f;
  FilterRunDescription d;
  d.Init();
  d.width = 2;
  d.height = 2;
  ASSERT_EQ(f.Execute(&d, nullptr, filtertest::MemoryLines::Read, nullptr), 0);
  uint8_t out[6] = {};
  ASSERT_EQ(f.ProcessNextLine(&lines, out), 0);
  // The marker 99 replaces the first line's result, so a write made during the failing call would
  // be visible.
  std::memset(out, 99, sizeof out);
  EXPECT_EQ(f.ProcessNextLine(&lines, out), -1);
  for (uint8_t b : out) EXPECT_EQ(b, 99);
}
