// The alternation smoothing against an independent Python model, and its
// plain cases.
#include <gtest/gtest.h>

#include "imaging/QonFDevelopNR.h"
#include "imaging/tests/QonFDevelopDemosaicTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using demosaictest::PixelFeed;

// A frame with alternations along rows, columns and diagonals beside
// random areas; codes and flags drawn so that every rule is met.
PixelFeed Frame(int32_t w, int32_t h, uint32_t seed) {
  // One generator feeds every draw, so adding, removing or reordering a pick changes all the
  // values after it.
  std::mt19937 rng(seed);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  // 112 bits are one DirectionPixel: three 16-bit samples, then the flat flag, the gap, two codes
  // and four marks of a byte each.
  PixelFeed f{{}, w, h, 112};
  // Drawn once per frame. Channel c takes case (pattern + c) % 5, so the three channels of a frame
  // follow three different cases: pattern 4 gives ramps in blue, the row alternation in green and
  // the column alternation in red.
  const int32_t pattern = pick(0, 4);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      DirectionPixel p{};
      for (int c = 0; c < 3; ++c) {
        int32_t v = 0;
        switch ((pattern + c) % 5) {
          case 0:
            v = (x % 2 ? 200 : 100) + pick(0, 8);
            break;  // along the row
          case 1:
            v = (y % 2 ? 3000 : 2600) + pick(0, 8);
            break;  // along the column
          case 2:
            v = ((x + y) % 2 ? 900 : 500) + pick(0, 8);
            break;  // both diagonals
          case 3:
            v = pick(0, 4087);
            break;
          default:
            // One pixel in four is saturated at random, which puts isolated peaks of 65535 into an
            // otherwise smooth ramp.
            v = pick(0, 3) ? 100 * x + 30 * y : 65535;
            break;  // ramps and saturation
        }
        (c == 0 ? p.blue : c == 1 ? p.green : p.red) = uint16_t(std::clamp(v, 0, 65535));
      }
      p.flat = uint8_t(pick(0, 9) == 0);
      // Zero is listed twice and so drawn one time in three; 63 and 64 are neighbours, so that a
      // rule that parts them by one step is met on both sides.
      const int32_t gaps[] = {0, 0, 30, 63, 64, 200};
      p.gap = uint8_t(gaps[pick(0, 5)]);
      // 127 and 129 stand right beside the neutral 128, so a stage that treats nearly neutral
      // codes as neutral differs from the model.
      const int32_t codes[] = {1, 60, 127, 128, 128, 129, 200, 255};
      p.direction = uint8_t(codes[pick(0, 7)]);
      p.diagonal = uint8_t(codes[pick(0, 7)]);
      // About one pixel in thirteen arrives with a mark already set, so the frame also shows what
      // the stage does with marks it did not make.
      if (pick(0, 12) == 0) p.marks[pick(0, 3)] = 1;
      f.px.push_back(p);
    }
  return f;
}

TEST(QonFDevelopNR, EqualsTheModelInEveryMode) {
  struct Setting {
    int32_t mode, t1, t2;
  };
  // Modes 0 and 7 lie outside 1 to 3 and must match the model too. 2147483647 is the largest
  // int32_t; with it and the value just below, threshold arithmetic that leaves 32 bits would show
  // as a difference.
  const Setting settings[] = {{1, 15, 15},  {2, 15, 15}, {3, 15, 15},         {1, 15, 2147483647}, {2, 0, 2147483647},
                              {3, 100, 40}, {1, 0, 0},   {3, 15, 2147483646}, {0, 15, 15},         {7, 15, 15}};
  const int32_t sizes[][2] = {{16, 10}, {9, 7}, {5, 5}, {4, 3}, {3, 6}, {1, 2}, {23, 12}};
  demosaictest::ModelBatch batch;
  uint32_t seed = 31;
  for (const Setting& s : settings)
    for (int rep = 0; rep < 4; ++rep) {
      // The seed picks the size before it is raised, and the frame uses the raised value: the
      // first run takes sizes[31 % 7], which is 4 x 3, with seed 32. The four repeats of a setting
      // thus get four different sizes.
      const auto& z = sizes[(seed++) % 7];
      PixelFeed feed = Frame(z[0], z[1], seed);
      NRParam prm{};
      QonFDevelopNR nr;
      // The defaults come first because they fill the whole parameter block; the three fields set
      // afterwards would otherwise be overwritten.
      ASSERT_EQ(nr.SetDefaultParam(&prm), 0);
      prm.mode = s.mode, prm.threshold1 = s.t1, prm.threshold2 = s.t2;
      int16_t st = 0;
      auto out = demosaictest::Pull(nr, feed, &prm, &st);
      ASSERT_EQ(st, 0);
      // The leading comma lets these fields continue the JSON object that describes the feed.
      const std::string extra =
          ",\"mode\":" + std::to_string(s.mode) + ",\"t1\":" + std::to_string(s.t1) + ",\"t2\":" + std::to_string(s.t2);
      batch.Add(demosaictest::Json("nr", feed, extra), std::move(out), z[0],
                "mode " + std::to_string(s.mode) + " t1 " + std::to_string(s.t1) + " t2 " + std::to_string(s.t2) +
                    " size " + std::to_string(z[0]) + "x" + std::to_string(z[1]));
    }
  // The comparison waits until all 40 runs are gathered; the label given with each run names its
  // mode, thresholds and size.
  if (!demosaictest::CheckBatch(batch)) QON_SKIP_WITHOUT_TOOL("python3", "python3");
}

TEST(QonFDevelopNR, TheLinePassSmoothsAlternationAlongRowsOnly) {
  const int32_t w = 10;
  // Builds a row with the same value in all three channels, so a change in any channel comes from
  // the pass and not from the input. The gap stays at 10 and the diagonal code at neutral.
  auto line = [&](auto value, uint8_t code, uint8_t flat) {
    std::vector<DirectionPixel> v(w);
    for (int32_t x = 0; x < w; ++x) {
      const uint16_t s = uint16_t(value(x));
      v[size_t(x)] = DirectionPixel{s, s, s, flat, 10, code, 128, {}};
    }
    return v;
  };
  auto alternation = [](int32_t x) { return x % 2 ? 200 : 100; };
  auto ramp = [](int32_t x) { return 100 + 10 * x; };
  for (bool all : {false, true}) {
    SCOPED_TRACE(all);
    std::vector<DirectionPixel> out(w);
    const auto alt = line(alternation, 60, 0);
    QonFDevelopNR::LinePass(alt.data(), out.data(), w, 0, 15, all);
    // Only columns 1 to 7 of the ten are checked; the first and the last two, near the ends of the
    // row, are left open.
    for (int32_t x = 1; x <= w - 3; ++x) {
      EXPECT_EQ(out[size_t(x)].marks[0], 1) << x;
      // Every missing colour moved to the middle: (100 + 2 * 200 + 100) / 4 = 150
      // or the average across, 100 (or 200).
      EXPECT_NE(out[size_t(x)].green == alt[size_t(x)].green && out[size_t(x)].blue == alt[size_t(x)].blue &&
                    out[size_t(x)].red == alt[size_t(x)].red,
                true)
          << x;
    }
    // Each control changes one thing in the smoothed case: the values do not alternate, the
    // direction code is neutral, or the flat flag is set. One such change must be enough to stop
    // the pass.
    for (const auto& unchanged : {line(ramp, 60, 0), line(alternation, 128, 0), line(alternation, 60, 1)}) {
      QonFDevelopNR::LinePass(unchanged.data(), out.data(), w, 0, 15, all);
      // The output still holds the previous result, so equality also proves that the pass copies
      // pixels it leaves alone, marks included.
      EXPECT_EQ(std::memcmp(out.data(), unchanged.data(), sizeof(DirectionPixel) * w), 0);
    }
  }
}

TEST(QonFDevelopNR, ConnectionAndRefusals) {
  QonFDevelopNR nr;
  // Preset to 9 so that a size left unwritten by Init shows.
  FilterInfo info{9, 9};
  EXPECT_EQ(nr.Init(&info), 0);
  EXPECT_EQ(info.paramSize, 260u);
  NRParam p{};
  EXPECT_EQ(nr.SetDefaultParam(&p), 0);
  EXPECT_EQ(p.mode, 3);
  EXPECT_EQ(p.threshold1, 15);
  EXPECT_EQ(p.threshold2, 15);
  EXPECT_EQ(p.carried, 255);
  FilterRunDescription run = demosaictest::Run(6, 4, 48);
  EXPECT_EQ(nr.Execute(&run, nullptr, PixelFeed::Read, nullptr), -30001);
  run = demosaictest::Run(6, 4, 112);
  run.reservedFlag = 1;
  EXPECT_EQ(uint16_t(nr.Execute(&run, nullptr, PixelFeed::Read, nullptr)), 35530);
  // A failing source reaches the caller through the line source.
  run.reservedFlag = 0;
  ASSERT_EQ(nr.Execute(&run, nullptr, PixelFeed::Read, nullptr), 0);
  // The run announces four rows but this feed has none, so the very first read fails. Execute has
  // already succeeded by then, and the error appears only when a line is asked for.
  PixelFeed feed{{}, 6, 0, 112};
  DirectionPixel line[6];
  // 0xFFFF is the status -1 seen as unsigned.
  EXPECT_EQ(uint16_t(nr.ProcessNextLine(&feed, line)), 0xFFFF);
  nr.EndRun();
}

}  // namespace
