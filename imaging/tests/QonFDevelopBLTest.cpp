// The bilinear demosaic against an independent Python model and, inside
// the frame, against LibRaw's bilinear interpolation (dcraw_emu -q 0).
#include <gtest/gtest.h>

#include "QonE/demosaic/tests/DemosaicTestSupport.h"
#include "QonE/develop/tests/DevelopTestTools.h"
#include "imaging/QonFDevelopBL.h"
#include "imaging/tests/QonFDevelopDemosaicTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using demosaictest::PixelFeed;

// Site samples from a mosaic of the kind, the others and the code bytes
// random (they must pass through).
PixelFeed Frame(int32_t w, int32_t h, int kind, uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  // The 112 is the pixel size in bits: three 16-bit channels make 48 and eight single bytes
  // another 64, 14 bytes in all.
  PixelFeed f{{}, w, h, 112};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Braced initialisers are evaluated left to right, so the draws come in a fixed order and a
      // seed gives the same frame on every run of a build.
      DirectionPixel p{uint16_t(pick(0, 65535)),
                       uint16_t(pick(0, 65535)),
                       uint16_t(pick(0, 65535)),
                       uint8_t(pick(0, 255)),
                       uint8_t(pick(0, 255)),
                       uint8_t(pick(0, 255)),
                       uint8_t(pick(0, 255)),
                       {uint8_t(pick(0, 255)), uint8_t(pick(0, 255)), uint8_t(pick(0, 255)), uint8_t(pick(0, 255))}};
      // Drawn after the filler, the mosaic sample replaces only the channel the site carries. The
      // other two stay random, so a demosaic that read them instead of the neighbouring sites
      // would miss the model.
      const uint16_t v = demosaictest::MosaicValue(kind, x, y, rng);
      switch (BayerSiteChannel(BayerSite(x, y))) {
        case 0:
          p.blue = v;
          break;
        case 1:
          p.green = v;
          break;
        default:
          p.red = v;
          break;
      }
      f.px.push_back(p);
    }
  return f;
}

TEST(QonFDevelopBL, EqualsTheModelOnMosaicsOfEveryKind) {
  // Sizes of one row or one column have no real neighbour on some sides, so edge handling decides
  // much of their result. Seven sizes by five kinds make 35 frames, with seeds 21 to 55.
  const int32_t sizes[][2] = {{12, 9}, {17, 6}, {1, 1}, {1, 4}, {2, 3}, {3, 1}, {31, 11}};
  uint32_t seed = 21;
  demosaictest::ModelBatch batch;
  for (int kind = 0; kind < 5; ++kind)
    for (const auto& s : sizes) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << s[0] << " x " << s[1]);
      PixelFeed feed = Frame(s[0], s[1], kind, seed++);
      QonFDevelopBL bl;
      int16_t st = 0;
      const auto out = demosaictest::Pull(bl, feed, nullptr, &st);
      ASSERT_EQ(st, 0);
      // Bytes 6 to 13 pass unchanged.
      for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(std::memcmp(&out[i].flat, &feed.px[i].flat, 8), 0) << i;
      batch.Add(demosaictest::Json("bl", feed, ""), std::move(out), s[0],
                testing::PrintToString(kind) + " " + testing::PrintToString(s[0]));
    }
  // The model's verdict is asked for after the loops, so the status and pass-through checks above
  // have run even when this ends in a skip.
  if (!demosaictest::CheckBatch(batch)) QON_SKIP_WITHOUT_TOOL("python3", "python3");
}

TEST(QonFDevelopBL, RowZeroAveragesTheSecondRowTwice) {
  // Red at (2, 0): greens 10 and 30 beside it, 100 below (and, mirrored,
  // above): (100 + 100 + 10 + 30) / 4 = 60.
  PixelFeed feed{std::vector<DirectionPixel>(12), 6, 2, 112};
  // Index 6 + 2 is (2, 1), one row of six further on. The sum tells edge rules apart: a missing
  // row counted as zero would give 140 / 4 = 35, and the three real neighbours alone 140 / 3 = 46.
  feed.px[1].green = 10, feed.px[3].green = 30, feed.px[6 + 2].green = 100;
  QonFDevelopBL bl;
  int16_t st = 0;
  const auto out = demosaictest::Pull(bl, feed, nullptr, &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(out[2].green, 60);
}

TEST(QonFDevelopBL, InnerPixelsEqualLibRawBilinear) {
  if (!developtest::HaveTool("dcraw_emu")) QON_SKIP_WITHOUT_TOOL("dcraw_emu", "libraw-bin");
  const int32_t w = 64, h = 48;
  for (int kind : {0, 1, 2}) {
    SCOPED_TRACE(kind);
    std::mt19937 rng(40 + kind);
    std::vector<uint16_t> mosaic(size_t(w) * h);
    PixelFeed feed{{}, w, h, 112};
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint16_t v = demosaictest::MosaicValue(kind, x, y, rng);
        mosaic[size_t(y) * w + x] = v;
        feed.px.push_back(DirectionPixel{v, v, v, 0, 0, 128, 128, {}});
      }
    const std::string dir = developtest::TempDir();
    qontest::Rgb16Image ref;
    ASSERT_TRUE(qontest::LibRawDemosaic(dir, mosaic, w, h, 0, 0, &ref));
    std::filesystem::remove_all(dir);
    ASSERT_EQ(ref.width, w);
    ASSERT_EQ(ref.height, h);
    QonFDevelopBL bl;
    int16_t st = 0;
    const auto out = demosaictest::Pull(bl, feed, nullptr, &st);
    ASSERT_EQ(st, 0);
    int bad = 0;
    // The outermost ring is left out, so 62 x 46 pixels are compared, each with its eight
    // neighbours inside the frame.
    for (int32_t y = 1; y < h - 1; ++y)
      for (int32_t x = 1; x < w - 1; ++x) {
        const DirectionPixel& p = out[size_t(y) * w + x];
        const uint16_t* r = ref.rgb.data() + 3 * (size_t(y) * w + x);
        // The counter moves only on a mismatch, because && stops early; five are printed and the
        // full number is checked after the loop.
        if ((p.red != r[0] || p.green != r[1] || p.blue != r[2]) && bad++ < 5)
          ADD_FAILURE() << x << "," << y << ": " << p.red << " " << p.green << " " << p.blue << " vs " << r[0] << " "
                        << r[1] << " " << r[2];
      }
    EXPECT_EQ(bad, 0);
  }
}

TEST(QonFDevelopBL, ConnectionAndRefusals) {
  QonFDevelopBL bl;
  // The 9s are there to be overwritten: a paramSize of 0 after Init cannot be a leftover of the
  // caller's.
  FilterInfo info{9, 9};
  EXPECT_EQ(bl.Init(&info), 0);
  EXPECT_EQ(info.paramSize, 0u);
  FilterRunDescription run = demosaictest::Run(4, 4, 48);
  EXPECT_EQ(bl.Execute(&run, nullptr, PixelFeed::Read, nullptr), -30001);
  run = demosaictest::Run(4, 4, 112);
  // The pixel size is the accepted one again, which leaves the flag as the reason for the second
  // refusal.
  run.reservedFlag = 1;
  // 35530 does not fit a signed 16-bit status, where it reads as -30006; the cast restores the
  // unsigned form before comparing.
  EXPECT_EQ(uint16_t(bl.Execute(&run, nullptr, PixelFeed::Read, nullptr)), 35530);
}

}  // namespace
