// The monochrome filter against an independent numpy model over every 8-bit
// colour and random 16-bit pixels, in all four formats.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/filters/QonFMono.h"
#include "imaging/filters/tests/ToneTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

// The braces zero the rest of the block, so only greyMode differs between cases.
MonoParam Mode(int32_t m) {
  MonoParam p{};
  p.greyMode = m;
  return p;
}

// One pixel through the filter in a format.
std::vector<int32_t> Pixel(int32_t bits, std::vector<int32_t> samples, const MonoParam& p) {
  // Samples per pixel: 24 / 8 = 3 and 32 / 8 = 4, and for two-byte samples 48 / 16 = 3 and 64 / 16
  // = 4. The caller must pass at least that many.
  const int32_t n = bits / 8 / ((bits > 32) ? 2 : 1);
  std::vector<uint8_t> px(size_t(bits / 8));
  for (int32_t c = 0; c < n; ++c) {
    if (bits > 32)
      reinterpret_cast<uint16_t*>(px.data())[c] = uint16_t(samples[size_t(c)]);
    else
      px[size_t(c)] = uint8_t(samples[size_t(c)]);
  }
  QonFMono f;
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this function
  // has to return one.
  EXPECT_EQ(tonetest::RunPoint(f, bits, &p, &px), 0);
  std::vector<int32_t> out(static_cast<size_t>(n));
  for (int32_t c = 0; c < n; ++c) out[size_t(c)] = bits > 32 ? reinterpret_cast<uint16_t*>(px.data())[c] : px[size_t(c)];
  return out;
}

}  // namespace

TEST(QonFMono, EqualsTheModelInEveryFormatAndKeepsTheFourthSample) {
  TONETEST_SKIP_EVERY_COLOUR_UNDER_SANITIZERS();
  const auto model = tonetest::Model("mono");
  if (model.empty()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  for (int32_t bits : {24, 32, 48, 64}) {
    const auto input = tonetest::Input(bits);
    auto pixels = input;
    for (int32_t mode = 0; mode < 3; ++mode) {
      // The run is in place, so each mode needs the untouched input back.
      std::memcpy(pixels.data(), input.data(), input.size());
      QonFMono f;
      const MonoParam p = Mode(mode);
      ASSERT_EQ(tonetest::RunPoint(f, bits, &p, &pixels), 0);
      bool alphaKept = false;
      const auto sums = tonetest::Checksums(pixels, input, bits, &alphaKept);
      // The name carries only the sample width, so 24 and 32 bits must both match one set of model
      // sums, and likewise 48 and 64 bits.
      const std::string name = std::string("mono") + (bits > 32 ? "16_" : "8_") + std::to_string(mode);
      ASSERT_EQ(model.count(name), 1u) << name;
      EXPECT_EQ(sums, model.at(name)) << name << " in " << bits << " bits";
      EXPECT_TRUE(alphaKept) << bits;
    }
  }
}

TEST(QonFMono, WeightedGreyRoundsUpIn8BitsAndDownIn16) {
  const struct {
    std::vector<int32_t> in;
    int32_t want8, want16;
  } cases[] = {{{10, 20, 30}, 22, 22}, {{1, 1, 1}, 1, 1}, {{0, 1, 0}, 1, 0}, {{255, 255, 255}, 255, 255}};
  // The third row is the one that separates the roundings: a lone green of 1 gives 1 in 8 bits and
  // 0 in 16. The others give the same grey in both.
  for (const auto& c : cases) {
    for (int32_t bits : {24, 32, 48, 64}) {
      std::vector<int32_t> in = c.in;
      // The fourth sample takes no part in the grey and must come back as 77.
      if (bits == 32 || bits == 64) in.push_back(77);
      const auto out = Pixel(bits, in, Mode(0));
      const int32_t g = bits > 32 ? c.want16 : c.want8;
      EXPECT_EQ(out[0], g) << bits;
      EXPECT_EQ(out[1], g);
      EXPECT_EQ(out[2], g);
      if (out.size() == 4) {
        EXPECT_EQ(out[3], 77);
      }
    }
  }
  // Mode 1 gives the mean, (10 + 20 + 60) / 3 = 30. In mode 2 the expected 4000 is the largest
  // sample.
  EXPECT_EQ(Pixel(24, {10, 20, 60}, Mode(1))[0], 30);
  EXPECT_EQ(Pixel(48, {10, 4000, 60}, Mode(2))[1], 4000);
}

TEST(QonFMono, OtherModesAndFormatsChangeNothingAndAReservedFlagIsRefused) {
  // Only modes 0 to 2 change pixels; values on either side of that range pass the pixel through
  // and the run still succeeds.
  for (int32_t mode : {3, -1, 1000}) EXPECT_EQ(Pixel(32, {10, 20, 30, 40}, Mode(mode)), (std::vector<int32_t>{10, 20, 30, 40})) << mode;
  QonFMono f;
  for (int32_t bits : {0, 8, 16, 24, 32, 48, 64, 96})
    EXPECT_EQ(f.CheckBitsPerPixel(bits), (bits == 24 || bits == 32 || bits == 48 || bits == 64) ? 0 : kFilterBadFormat) << bits;
  FilterRunDescription d;
  d.Init();
  d.bitsPerPixel = 32;
  d.reservedFlag = 1;
  // The status is compared as unsigned: 35530 does not fit a signed 16-bit number, where it reads
  // as -30006. The format is a valid one, so the flag alone causes the refusal.
  EXPECT_EQ(uint16_t(f.Execute(&d, nullptr, nullptr, nullptr)), 35530);
  // Cleared so that the next refusal can only come from the 16-bit format.
  d.reservedFlag = 0;
  d.bitsPerPixel = 16;
  EXPECT_EQ(f.Execute(&d, nullptr, nullptr, nullptr), kFilterBadFormat);
  FilterInfo info;
  EXPECT_EQ(f.Init(&info), 0);
  EXPECT_EQ(info.paramSize, 260u);
  EXPECT_EQ(info.prescan, 0u);
  EXPECT_TRUE(f.IsPointFilter());
}

TEST(QonFMono, AFailedReadIsReturnedAndTheLineLeftAlone) {
  auto lines = filtertest::NumberedLines(8, 2);
  // Two lines of two 32-bit pixels, all zero except the first pixel's colours.
  lines.bytes.assign(16, 0);
  lines.bytes[0] = 10, lines.bytes[1] = 20, lines.bytes[2] = 30;
  lines.failAt = 1;
  QonFMono f;
  FilterRunDescription d;
  d.Init();
  d.bitsPerPixel = 32;
  d.width = 2;
  d.height = 2;
  // No block is passed, so the 22 expected below also shows that the default is the weighted grey.
  ASSERT_EQ(f.Execute(&d, nullptr, filtertest::MemoryLines::Read, nullptr), 0);
  uint8_t out[8] = {};
  ASSERT_EQ(f.ProcessNextLine(&lines, out), 0);
  EXPECT_EQ(out[0], 22);
  // The pattern replaces the first line's result, so a byte touched by the failing call would be
  // noticed.
  std::memset(out, 99, sizeof out);
  EXPECT_EQ(f.ProcessNextLine(&lines, out), -1);
  for (uint8_t b : out) EXPECT_EQ(b, 99);
}
