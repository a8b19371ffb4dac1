// The directional colour-difference demosaic against an independent Python
// model, fed direction lines of every kind (codes, gap strengths 0 and 255,
// both ratio-flag values, several spread thresholds).
#include <gtest/gtest.h>

#include "imaging/QonFDevelopRD.h"
#include "imaging/QonFDevelopRD_DIR.h"
#include "imaging/tests/QonFDevelopDemosaicTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using demosaictest::PixelFeed;

// A 112-bit frame: a mosaic of the kind in the site samples, random values
// in the others, codes drawn by codeKind (0 random, 1 gaps 0, 2 gaps 255,
// 3 direction 0 .. 2 with strong vertical structure, 4 all 128).
PixelFeed DirectionFrame(int32_t w, int32_t h, int kind, int codeKind, uint32_t seed) {
  // The generator is seeded by the caller, so one seed gives one frame and a reported mismatch can
  // be run again.
  std::mt19937 rng(seed);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  PixelFeed f{{}, w, h, 112};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      DirectionPixel p{};
      // The pointers are in channel order blue, green, red, because BayerSiteChannel's result
      // indexes them below.
      uint16_t* s[3] = {&p.blue, &p.green, &p.red};
      for (int c = 0; c < 3; ++c) *s[c] = uint16_t(pick(0, 65535));
      *s[BayerSiteChannel(BayerSite(x, y))] = demosaictest::MosaicValue(kind, x, y, rng);
      p.flat = uint8_t(pick(0, 1));
      switch (codeKind) {
        case 0:
          // The comma operator fixes the order of the three draws. Zero is left out for direction
          // and diagonal here; only code kind 3 feeds direction 0.
          p.gap = uint8_t(pick(0, 255)), p.direction = uint8_t(pick(1, 255)), p.diagonal = uint8_t(pick(1, 255));
          break;
        case 1:
          p.gap = 0, p.direction = uint8_t(pick(1, 255)), p.diagonal = uint8_t(pick(1, 255));
          break;
        case 2:
          p.gap = 255, p.direction = uint8_t(pick(1, 255)), p.diagonal = 128;
          break;
        case 3:
          // About half of the pixels get gap 0 and the rest 30 to 60, so neighbours with and
          // without a gap meet.
          p.gap = uint8_t(pick(0, 1) ? 0 : pick(30, 60)), p.direction = uint8_t(pick(0, 2)), p.diagonal = 128;
          break;
        default:
          p.gap = uint8_t(pick(0, 80)), p.direction = 128, p.diagonal = 128;
          break;
      }
      for (uint8_t& m : p.marks) m = uint8_t(pick(0, 3));
      f.px.push_back(p);
    }
  return f;
}

TEST(QonFDevelopRD, EqualsTheModelOnEveryKindOfInput) {
  // Sizes down to a single pixel, row or column pair make neighbours fall outside the frame on
  // several sides at once.
  const int32_t sizes[][2] = {{13, 9}, {20, 6}, {1, 1}, {2, 3}, {3, 2}, {5, 1}, {6, 5}};
  // Each parameter set over every mosaic kind, the code kinds in turn.
  const RDParam params[] = {{100, 0}, {100, 1}, {0, 0}, {0, 1}, {5000, 0}, {-1, 1}};
  uint32_t seed = 11;
  demosaictest::ModelBatch batch;
  for (const RDParam& prm : params)
    for (int kind = 0; kind < 5; ++kind) {
      // The pointer difference is the index of the parameter set. Set 1 with mosaic kind 4 gives
      // (4 + 1) % 5 = 0. The first five sets pair each mosaic kind with each code kind once, and
      // the sixth repeats the pairing of the first.
      const int codes = (kind + int(&prm - params)) % 5;
      // The divisor must equal the number of sizes. The seed starts at 11, so the first frame
      // takes sizes[4], 3 x 2, and is drawn with seed 12.
      const auto& s = sizes[(seed++) % 7];
      PixelFeed feed = DirectionFrame(s[0], s[1], kind, codes, seed);
      uint8_t block[8] = {};
      // The block holds the threshold in bytes 0 to 3 and the ratio flag in byte 4. The copy
      // avoids an unaligned access into the byte array.
      std::memcpy(block, &prm.spreadThreshold, 4);
      block[4] = prm.ratioFlag;
      QonFDevelopRD rd;
      int16_t st = 0;
      const auto out = demosaictest::Pull(rd, feed, block, &st);
      ASSERT_EQ(st, 0);
      const std::string extra =
          ",\"spread\":" + std::to_string(prm.spreadThreshold) + ",\"ratio\":" + std::to_string(int(prm.ratioFlag));
      batch.Add(demosaictest::Json("rd", feed, extra), std::move(out), s[0],
                "spread " + std::to_string(prm.spreadThreshold) + " ratio " + std::to_string(int(prm.ratioFlag)) +
                    " kind " + std::to_string(kind) + " codes " + std::to_string(codes));
    }
  // The model runs once for the whole batch. The stage's own statuses are asserted above, so they
  // are tested even where the comparison is skipped.
  if (!demosaictest::CheckBatch(batch)) QON_SKIP_WITHOUT_TOOL("python3", "python3");
}

TEST(QonFDevelopRD, AFlatAreaComesOutFlat) {
  // Every site 1000: all differences 0, spread 0, the linear estimate 0.
  PixelFeed feed{{}, 8, 6, 112};
  // 8 x 6 gives the 48 pixels. The expected result is known by hand, so this test needs no Python.
  for (int i = 0; i < 48; ++i) feed.px.push_back(DirectionPixel{1000, 1000, 1000, 0, 30, 128, 128, {}});
  QonFDevelopRD rd;
  int16_t st = 0;
  const auto out = demosaictest::Pull(rd, feed, nullptr, &st);
  ASSERT_EQ(st, 0);
  for (const DirectionPixel& p : out) {
    EXPECT_EQ(p.blue, 1000);
    EXPECT_EQ(p.green, 1000);
    EXPECT_EQ(p.red, 1000);
  }
}

TEST(QonFDevelopRD, ConnectionAndRefusals) {
  QonFDevelopRD rd;
  // Both fields start at 9, so the zeros expected below must have been written by Init.
  FilterInfo info{9, 9};
  EXPECT_EQ(rd.Init(&info), 0);
  EXPECT_EQ(info.prescan, 0u);
  EXPECT_EQ(info.paramSize, 0u);
  uint8_t block[8] = {};
  EXPECT_EQ(rd.SetDefaultParam(block), 0);
  int32_t spread = 0;
  std::memcpy(&spread, block, 4);
  EXPECT_EQ(spread, 100);
  EXPECT_EQ(block[4], 0);
  FilterRunDescription run = demosaictest::Run(4, 4, 48);
  EXPECT_EQ(rd.Execute(&run, nullptr, PixelFeed::Read, nullptr), -30001);
  run = demosaictest::Run(4, 4, 112);
  // The description is made anew with the accepted 112 bits, so that the reserved flag is the one
  // thing left to refuse.
  run.reservedFlag = 1;
  // Statuses are signed 16-bit, so 35530 comes back as -30006; the cast makes the two comparable.
  EXPECT_EQ(uint16_t(rd.Execute(&run, nullptr, PixelFeed::Read, nullptr)), 35530);
  EXPECT_EQ(rd.PreScan(&run, PixelFeed::Read, nullptr, nullptr, 0), kFilterNotSupported);
}

}  // namespace
