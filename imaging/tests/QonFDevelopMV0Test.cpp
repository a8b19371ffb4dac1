// The MV0 direction stage, the MV0 demosaic and the colour-difference
// refinement against an independent Python model, and their rules on
// small frames made to show them.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/QonFDevelopMV0.h"
#include "imaging/QonFDevelopMV0_DIR.h"
#include "imaging/QonFDevelopRefine.h"
#include "imaging/tests/QonFDevelopMV0TestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using demosaictest::PixelFeed;

// Makes one more field for the model's JSON. The comma comes first because the text follows other
// fields: the name strength with 150 gives ,"strength":150.
std::string Number(const char* name, int32_t v) { return ",\"" + std::string(name) + "\":" + std::to_string(v); }

// Beside frames with a real interior there are sizes smaller than a window of five rows or
// columns, down to a single pixel, where most or all neighbours lie beyond the frame.
const int32_t kSizes[][2] = {{12, 9}, {17, 6}, {5, 7}, {4, 6}, {6, 1}, {1, 1}, {1, 5}, {2, 3}, {3, 4}, {23, 12}};

std::vector<DirectionPixel> Directions(PixelFeed feed, int32_t strength) {
  QonFDevelopMV0_DIR stage;
  int16_t st = 0;
  auto out = demosaictest::Pull(stage, feed, &strength, &st);
  EXPECT_EQ(st, 0);
  return out;
}

// ---- direction stage ----

TEST(QonFDevelopMV0_DIR, EqualsTheModel) {
  demosaictest::ModelBatch batch;
  uint32_t seed = 11;
  for (int kind = 0; kind < 6; ++kind)
    for (const auto& s : kSizes)
      for (const int32_t strength : {150, 0, 400}) {
        // Strengths 0 and 400 run on the colour bars and the quiet noise alone, which makes 60
        // frames at 150 and 40 at the other two together.
        if (strength != 150 && kind != 3 && kind != 1) continue;
        const PixelFeed feed = mv0test::Mosaic(kind, s[0], s[1], seed++);
        auto out = Directions(feed, strength);
        batch.Add(demosaictest::Json("mv0_dir", feed, Number("strength", strength)), std::move(out), s[0],
                  "kind " + std::to_string(kind) + " " + std::to_string(s[0]) + "x" + std::to_string(s[1]) +
                      " strength " + std::to_string(strength));
      }
  if (!mv0test::CheckBatch(batch)) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
}

TEST(QonFDevelopMV0_DIR, UniformColoursAreFlatAndExactEverywhere) {
  // Each colour uniform on its own sites: any neighbour of the wrong colour
  // (row -1 read as row 0, say) would show in the estimates.
  struct Case {
    const char* what;
    uint16_t b, g, r;
  };
  for (const Case& c : {Case{"one level", 1234, 1234, 1234}, Case{"three levels", 1000, 2000, 3000},
                        Case{"white", 4087, 4087, 4087}}) {
    SCOPED_TRACE(c.what);
    for (const auto& s : kSizes) {
      PixelFeed feed{{}, s[0], s[1], 48};
      for (int32_t y = 0; y < s[1]; ++y)
        for (int32_t x = 0; x < s[0]; ++x) {
          const int32_t site = BayerSite(x, y);
          const uint16_t v = site == 3 ? c.r : site == 0 ? c.b : c.g;
          feed.px.push_back(DirectionPixel{v, v, v, 0, 0, 0, 0, {}});
        }
      const auto out = Directions(feed, 150);
      // A one-row frame has no rows of the other phase: only its own
      // colours are exact there.
      if (s[1] < 2) continue;
      for (size_t i = 0; i < out.size(); ++i) {
        // A frame of one column passes its samples as they come, so the other two colours are not
        // estimated and there is nothing to compare.
        if (s[0] < 2) break;
        ASSERT_EQ(out[i].flat, 1) << i;
        ASSERT_EQ(out[i].direction, 128);
        ASSERT_EQ(out[i].diagonal, 128);
        ASSERT_EQ(out[i].gap, 0);
        ASSERT_EQ(out[i].blue, c.b) << s[0] << "x" << s[1] << " at " << i;
        ASSERT_EQ(out[i].green, c.g) << i;
        ASSERT_EQ(out[i].red, c.r) << i;
      }
    }
  }
}

TEST(QonFDevelopMV0_DIR, EdgeColumnsAreFlatWithoutDirection) {
  for (const auto& s : kSizes) {
    const auto out = Directions(mv0test::Mosaic(0, s[0], s[1], 5), 150);
    for (int32_t y = 0; y < s[1]; ++y)
      for (const int32_t x : {0, 1, s[0] - 2, s[0] - 1}) {
        // In narrow frames the four columns overlap or leave the line: width 3 gives 0, 1, 1, 2,
        // and width 1 gives 0, 1, -1, 0, of which 1 and -1 are passed over.
        if (x < 0 || x >= s[0]) continue;
        const DirectionPixel& p = out[size_t(y) * s[0] + x];
        EXPECT_EQ(p.flat, 1);
        EXPECT_EQ(p.direction, 128);
        EXPECT_EQ(p.diagonal, 128);
        EXPECT_EQ(p.gap, 0);
      }
  }
  // A line of one pixel passes its samples as they come.
  PixelFeed one{{DirectionPixel{7, 8, 9, 0, 0, 0, 0, {}}, DirectionPixel{1, 2, 3, 0, 0, 0, 0, {}}}, 1, 2, 48};
  const auto out = Directions(one, 150);
  EXPECT_EQ(out[1].blue, 1);
  EXPECT_EQ(out[1].green, 2);
  EXPECT_EQ(out[1].red, 3);
  EXPECT_EQ(out[1].flat, 1);
  EXPECT_EQ(out[1].direction, 128);
}

TEST(QonFDevelopMV0_DIR, StrengthZeroTakesOnlyEqualNeighbourhoodsAsFlat) {
  // A level field with the green right of the red site (4, 4) changed by a
  // step: at strength 0 only the unchanged field is flat there; at 150 the
  // tolerance at 2000 is 150 * 2000 / 4087 + 37 = 110.
  for (const int32_t step : {0, 1, -1, 37, 110, 111}) {
    PixelFeed feed{{}, 10, 8, 48};
    for (int32_t i = 0; i < 80; ++i) {
      // Index 45 is column 5 of row 4. The steps 110 and 111 stand on either side of the
      // tolerance: 150 * 2000 / 4087 is 73 in integers, and a difference of 73 + 37 = 110 still
      // counts as flat.
      const uint16_t v = uint16_t(i == 4 * 10 + 5 ? 2000 + step : 2000);
      feed.px.push_back(DirectionPixel{v, v, v, 0, 0, 0, 0, {}});
    }
    for (const int32_t strength : {0, 150}) {
      const auto out = Directions(feed, strength);
      // The constant 37 does not apply at strength 0, or a step of 1 would still pass as flat
      // there.
      const bool flat = strength == 0 ? step == 0 : std::abs(step) <= 110;
      EXPECT_EQ(out[4 * 10 + 4].flat, flat ? 1 : 0) << "step " << step << ", strength " << strength;
      // The pixel (2, 2) is three columns from the changed sample, beyond the reach of its own
      // judgement, and so stays flat at every step.
      EXPECT_EQ(out[2 * 10 + 2].flat, 1);
    }
  }
}

TEST(QonFDevelopMV0_DIR, ConnectionAndRefusals) {
  QonFDevelopMV0_DIR stage;
  FilterInfo info{9, 9};
  EXPECT_EQ(stage.Init(&info), 0);
  EXPECT_EQ(info.paramSize, 0u);
  EXPECT_EQ(info.prescan, 0u);
  // The -1 marks show how far the defaults are written: the first int32_t becomes 150 and the next
  // stays untouched.
  int32_t block[2] = {-1, -1};
  EXPECT_EQ(stage.SetDefaultParam(block), 0);
  EXPECT_EQ(block[0], 150);
  EXPECT_EQ(block[1], -1);
  // This stage takes 48-bit lines and refuses the 112-bit ones that the demosaic and the
  // refinement require, so stages joined in the wrong order are refused at Execute.
  FilterRunDescription run = demosaictest::Run(8, 4, 112);
  EXPECT_EQ(stage.Execute(&run, nullptr, PixelFeed::Read, nullptr), -30001);
  run = demosaictest::Run(8, 4, 48);
  run.reservedFlag = 1;
  // The status is an int16_t, and 35530 is the unsigned reading of -30006. Without the cast the
  // comparison could never hold.
  EXPECT_EQ(uint16_t(stage.Execute(&run, nullptr, PixelFeed::Read, nullptr)), 35530);
  EXPECT_EQ(stage.PreScan(&run, PixelFeed::Read, nullptr, nullptr, 0), kFilterNotSupported);
  run.reservedFlag = 0;
  FilterRunDescription out{};
  // Without a parameter block the strength is the default 150. The output description keeps the
  // input's 48 bits although the lines made are DirectionPixels, so the size of an output line
  // cannot be read from it.
  ASSERT_EQ(stage.Execute(&run, &out, PixelFeed::Read, nullptr), 0);
  EXPECT_EQ(stage.GetStrength(), 150);
  EXPECT_EQ(out.bitsPerPixel, 48);
  // The feed's height is 0, so it has no line to give even though its vector holds 32 pixels. The
  // stage must pass that failure on as 0xFFFF, which is -1 as an int16_t, instead of making a
  // line.
  PixelFeed feed{std::vector<DirectionPixel>(32), 8, 0, 48};
  DirectionPixel line[8];
  EXPECT_EQ(uint16_t(stage.ProcessNextLine(&feed, line)), 0xFFFF);
}

// ---- demosaic ----

std::vector<DirectionPixel> Demosaic(PixelFeed feed, MV0Param p) {
  feed.bits = 112;
  QonFDevelopMV0 stage;
  int16_t st = 0;
  auto out = demosaictest::Pull(stage, feed, &p, &st);
  EXPECT_EQ(st, 0);
  return out;
}

TEST(QonFDevelopMV0, EqualsTheModel) {
  demosaictest::ModelBatch batch;
  uint32_t seed = 100;
  auto add = [&](const PixelFeed& in, MV0Param p, const std::string& what) {
    PixelFeed feed = in;
    feed.bits = 112;
    auto out = Demosaic(feed, p);
    batch.Add(demosaictest::Json("mv0", feed, Number("robust", p.robustTolerance) +
                                                  Number("outlier", p.outlierTolerance)),
              std::move(out), feed.w,
              what + " " + std::to_string(feed.w) + "x" + std::to_string(feed.h) + " T " +
                  std::to_string(p.robustTolerance) + " t " + std::to_string(p.outlierTolerance));
  };
  const int32_t outliers[] = {0, 1, 2, 9, 60, 200};
  for (int kind = 0; kind < 6; ++kind)
    for (const auto& s : kSizes) {
      // The direction stage's lines, as in the pipeline.
      PixelFeed mosaic = mv0test::Mosaic(kind, s[0], s[1], seed++);
      PixelFeed dir{Directions(mosaic, kind == 3 ? 200 : 150), s[0], s[1], 112};
      // The seed has already moved on, so the first frame sees 101: 101 % 6 = 5 picks outlier
      // tolerance 200, and an odd seed takes robust tolerance 200. As 6 is even, each outlier
      // value meets just one robust value here; the random frames below run every pair.
      const int32_t t = outliers[seed % 6];
      add(dir, MV0Param{seed % 2 ? 200 : 100, t}, "mosaic " + std::to_string(kind));
    }
  // Random pixels: every flag, code and gap strength.
  for (const int32_t t : outliers)
    for (const int32_t tol : {200, 100}) {
      add(mv0test::RandomPixels(13, 9, seed++, 4), MV0Param{tol, t}, "random");
      add(mv0test::RandomPixels(9, 7, seed++, 40, 300), MV0Param{tol, t}, "random dark");
    }
  add(mv0test::RandomPixels(16, 8, seed++, 0), MV0Param{0, 0}, "robust tolerance 0");
  // Coarse levels with no tolerance: equal differences of different levels
  // (ties for the smallest, whose choice shows after the scaling).
  for (const int32_t tol : {0, 40}) {
    PixelFeed coarse = mv0test::RandomPixels(16, 10, seed++, 0);
    // Integer division leaves six levels, 0 to 3500 in steps of 700; 1299 becomes 700, for
    // instance. Gap and direction codes stay random.
    for (auto& p : coarse.px) p.blue = uint16_t(p.blue / 700 * 700), p.green = uint16_t(p.green / 700 * 700),
                              p.red = uint16_t(p.red / 700 * 700);
    add(coarse, MV0Param{tol, 0}, "coarse levels");
  }
  // Quiet noise with no tolerance: every set is trimmed, and equal
  // differences are common.
  for (const int32_t tol : {0, 1, 3}) {
    const PixelFeed quiet = mv0test::Mosaic(3, 16, 10, seed++);
    // Strength 0 calls a pixel flat just where its neighbourhood is equal, which noise of -3 to 3
    // seldom is, so nearly the whole interior is demosaiced.
    add(PixelFeed{Directions(quiet, 0), 16, 10, 112}, MV0Param{tol, 0}, "quiet noise");
  }
  add(mv0test::RandomPixels(16, 8, seed++, 1), MV0Param{200, 3000}, "all flat, wide outlier tolerance");
  if (!mv0test::CheckBatch(batch)) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
}

TEST(QonFDevelopMV0, FlatPixelsKeepTheirColoursButForTheSmoothing) {
  // With no outlier tolerance every flat pixel passes whole.
  const PixelFeed in = mv0test::RandomPixels(12, 8, 7, 1);
  const auto out = Demosaic(in, MV0Param{200, 0});
  // The 14 bytes are the whole pixel: three 16-bit colours, then flat, gap, direction, diagonal
  // and four marks. The input's colours are random, so a pixel that was demosaiced in spite of its
  // flag would show.
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(std::memcmp(&out[i], &in.px[i], 14), 0) << i;
  // With one, only the own sample (step 3) and the missing colours of
  // wholly flat areas (step 4) change; the bytes after the colours never.
  const auto smoothed = Demosaic(in, MV0Param{200, 50});
  int changed = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(std::memcmp(&smoothed[i].flat, &in.px[i].flat, 8), 0) << i;
    changed += std::memcmp(&smoothed[i], &in.px[i], 6) != 0;
  }
  // Without this, a tolerance that had no effect would pass the checks above as well.
  EXPECT_GT(changed, 0);
}

TEST(QonFDevelopMV0, DirectionAndEqualDifferences) {
  // Each row one level for every colour: differences along the rows are 0,
  // along the columns they are not.
  PixelFeed rows{{}, 12, 10, 112};
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 12; ++x) {
      // 7 and 10 share no factor, so the ten rows get ten different levels between 300 and 3333,
      // and neighbouring rows lie far apart: 300, 2659 and 1648 for the first three.
      const uint16_t v = uint16_t(300 + 337 * ((y * 7) % 10));
      rows.px.push_back(DirectionPixel{v, v, v, 0, 90, 0, 128, {}});
    }
  const auto horizontal = Demosaic(rows, MV0Param{200, 0});
  for (int32_t y = 2; y < 8; ++y)
    for (int32_t x = 2; x < 10; ++x) {
      const DirectionPixel& p = horizontal[size_t(y) * 12 + x];
      const uint16_t v = rows.px[size_t(y) * 12 + x].green;
      EXPECT_EQ(p.direction, 0);
      EXPECT_TRUE(p.blue == v && p.green == v && p.red == v) << x << "," << y;
    }
  // Code 255 still weighs the rows by 1/256: the same frame no longer
  // keeps its levels.
  for (auto& p : rows.px) p.direction = 255;
  const auto vertical = Demosaic(rows, MV0Param{200, 0});
  EXPECT_NE(vertical[size_t(4) * 12 + 5].blue, rows.px[size_t(4) * 12 + 5].blue);

  // Every colour uniform on its own sites, so that every difference of a
  // set is the same: each missing colour is ref + that difference, at any
  // code and gap strength.
  PixelFeed equal{{}, 14, 10, 112};
  std::mt19937 rng(4);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 14; ++x) {
      const int32_t site = BayerSite(x, y);
      const uint16_t v = uint16_t(site == 3 ? 3100 : site == 0 ? 700 : 1900);
      // Braced initialisers are evaluated from left to right, so the seeded generator fills gap,
      // direction and diagonal in a fixed order. The codes start at 1, the gap at 0.
      equal.px.push_back(
          DirectionPixel{v, v, v, 0, uint8_t(rng() % 256), uint8_t(1 + rng() % 255), uint8_t(1 + rng() % 255), {}});
    }
  const auto out = Demosaic(equal, MV0Param{200, 0});
  // Unlike the frame of level rows, the first and last rows count here too. That holds only if
  // rows beyond the frame are taken with their Bayer phase kept; otherwise levels of different
  // colours would mix at the top and bottom.
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 2; x < 12; ++x) {
      const DirectionPixel& p = out[size_t(y) * 14 + x];
      EXPECT_TRUE(p.blue == 700 && p.green == 1900 && p.red == 3100) << x << "," << y;
    }
}

TEST(QonFDevelopMV0, ALoneHotSampleOnAFlatBackground) {
  struct Case {
    int32_t tolerance;
    uint16_t expected;
  };
  // The hot sample stands 3000 above its eight neighbours of the same colour. At 0 the smoothing
  // is off and 4000 stays. At 1, 200 and 2999 none of the eight is near, and their mean of 1000
  // replaces the sample.
  for (const Case c : {Case{0, 4000}, Case{1, 1000}, Case{200, 1000}, Case{2999, 1000}, Case{3001, 1333}}) {
    SCOPED_TRACE(c.tolerance);
    PixelFeed feed{{}, 12, 10, 112};
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < 12; ++x) {
        const uint16_t v = uint16_t(x == 5 && y == 5 ? 4000 : 1000);  // (5, 5) a blue site
        feed.px.push_back(DirectionPixel{v, 1500, 1200, 1, 0, 128, 128, {}});
      }
    const auto out = Demosaic(feed, MV0Param{200, c.tolerance});
    // Beyond 3000 the eight count as near: (4000 + 8 x 1000) / 9.
    EXPECT_EQ(out[size_t(5) * 12 + 5].blue, c.expected);
  }
}

TEST(QonFDevelopMV0, ConnectionAndRefusals) {
  QonFDevelopMV0 stage;
  FilterInfo info{9, 9};
  EXPECT_EQ(stage.Init(&info), 0);
  EXPECT_EQ(info.paramSize, 0u);
  // Two values are written, robust tolerance 200 and outlier tolerance 0, and the third mark must
  // stay: the block ends there.
  int32_t block[3] = {-1, -1, -1};
  EXPECT_EQ(stage.SetDefaultParam(block), 0);
  EXPECT_EQ(block[0], 200);
  EXPECT_EQ(block[1], 0);
  EXPECT_EQ(block[2], -1);
  FilterRunDescription run = demosaictest::Run(8, 4, 48);
  EXPECT_EQ(stage.Execute(&run, nullptr, PixelFeed::Read, nullptr), -30001);
  run = demosaictest::Run(8, 4, 112);
  run.reservedFlag = 1;
  EXPECT_EQ(uint16_t(stage.Execute(&run, nullptr, PixelFeed::Read, nullptr)), 35530);
  EXPECT_EQ(stage.PreScan(&run, PixelFeed::Read, nullptr, nullptr, 0), kFilterNotSupported);
  run.reservedFlag = 0;
  ASSERT_EQ(stage.Execute(&run, nullptr, PixelFeed::Read, nullptr), 0);
  EXPECT_EQ(stage.GetParam().robustTolerance, 200);
  EXPECT_EQ(stage.GetParam().outlierTolerance, 0);
  PixelFeed feed{std::vector<DirectionPixel>(32), 8, 0, 112};
  DirectionPixel line[8];
  EXPECT_EQ(uint16_t(stage.ProcessNextLine(&feed, line)), 0xFFFF);
}

// ---- refinement ----

std::vector<DirectionPixel> Refine(PixelFeed feed) {
  feed.bits = 112;
  QonFDevelopRefine stage;
  int16_t st = 0;
  auto out = demosaictest::Pull(stage, feed, nullptr, &st);
  EXPECT_EQ(st, 0);
  return out;
}

TEST(QonFDevelopRefine, EqualsTheModel) {
  demosaictest::ModelBatch batch;
  uint32_t seed = 300;
  for (const auto& s : kSizes) {
    const PixelFeed feed = mv0test::RandomPixels(s[0], s[1], seed++, 3);
    batch.Add(demosaictest::Json("refine", feed, ""), Refine(feed), s[0], "random");
    // A demosaiced scene crop, refined.
    PixelFeed mosaic = mv0test::Mosaic(1 + int(seed % 2), s[0], s[1], seed);
    // The mosaic goes through the direction stage and the demosaic first, so the refinement also
    // meets colours as they reach it in the pipeline, not just the random ones above.
    const PixelFeed dem{Demosaic(PixelFeed{Directions(mosaic, 150), s[0], s[1], 112}, MV0Param{200, 0}), s[0], s[1],
                        112};
    batch.Add(demosaictest::Json("refine", dem, ""), Refine(dem), s[0], "scene");
  }
  if (!mv0test::CheckBatch(batch)) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
}

TEST(QonFDevelopRefine, ConstantColourDifferencesPassUnchanged) {
  for (const auto& s : kSizes) {
    PixelFeed feed{{}, s[0], s[1], 112};
    std::mt19937 rng(9);
    for (int32_t i = 0; i < s[0] * s[1]; ++i) {
      // Green runs from 400 to 3399, so blue stays at 150 or more and red at 3779 or less. No
      // value comes near the ends of the range, where clipping could break the constant
      // differences. The flags, codes and marks are arbitrary and must come through as well.
      const uint16_t g = uint16_t(400 + rng() % 3000);
      feed.px.push_back(DirectionPixel{uint16_t(g - 250), g, uint16_t(g + 380), uint8_t(rng() % 2), uint8_t(rng()),
                                       uint8_t(rng()), uint8_t(rng()), {1, 2, 3, 4}});
    }
    const auto out = Refine(feed);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(std::memcmp(&out[i], &feed.px[i], 14), 0) << i;
  }
}

TEST(QonFDevelopRefine, ConnectionAndRefusals) {
  QonFDevelopRefine stage;
  FilterInfo info{9, 9};
  EXPECT_EQ(stage.Init(&info), 0);
  EXPECT_EQ(info.paramSize, 0u);
  FilterRunDescription run = demosaictest::Run(8, 4, 48);
  EXPECT_EQ(stage.Execute(&run, nullptr, PixelFeed::Read, nullptr), -30001);
  run = demosaictest::Run(8, 4, 112);
  // The flag is tried on a run whose bit depth is accepted, so the refusal comes from the flag and
  // not from the format.
  run.reservedFlag = 1;
  EXPECT_EQ(uint16_t(stage.Execute(&run, nullptr, PixelFeed::Read, nullptr)), 35530);
  EXPECT_EQ(stage.PreScan(&run, PixelFeed::Read, nullptr, nullptr, 0), kFilterNotSupported);
}

}  // namespace
