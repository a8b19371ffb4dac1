// The direction stage of the directional and bilinear demosaics against an
// independent Python model.
#include <gtest/gtest.h>

#include "imaging/QonFDevelopRD_DIR.h"
#include "imaging/tests/QonFDevelopDemosaicTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using demosaictest::PixelFeed;

TEST(QonFDevelopRD_DIR, EqualsTheModelOnMosaicsOfEveryKind) {
  const int32_t sizes[][2] = {{12, 9}, {17, 6}, {1, 1}, {2, 3}, {3, 2}, {4, 1}, {31, 11}};
  // Each of the 35 frames gets its own seed, 3 to 37, so a case can be repeated from its kind and
  // size.
  uint32_t seed = 3;
  demosaictest::ModelBatch batch;
  for (int kind = 0; kind < 5; ++kind)
    for (const auto& s : sizes) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << s[0] << " x " << s[1]);
      std::mt19937 rng(seed++);
      PixelFeed feed{{}, s[0], s[1], 48};
      for (int32_t y = 0; y < s[1]; ++y)
        for (int32_t x = 0; x < s[0]; ++x) {
          // Each sample its own value, so that a wrong channel shows.
          DirectionPixel p{};
          p.blue = demosaictest::MosaicValue(kind, x, y, rng);
          p.green = demosaictest::MosaicValue(kind, x, y, rng);
          p.red = demosaictest::MosaicValue(kind, x, y, rng);
          feed.px.push_back(p);
        }
      QonFDevelopRD_DIR stage;
      int16_t st = 0;
      const auto out = demosaictest::Pull(stage, feed, nullptr, &st);
      ASSERT_EQ(st, 0);
      // The first pixel of each line must carry neutral codes and no gap whatever the mosaic
      // holds. This is checked without the model, so it also counts where Python is absent.
      for (int32_t y = 0; y < s[1]; ++y) {
        EXPECT_EQ(out[size_t(y) * s[0]].direction, 128);
        EXPECT_EQ(out[size_t(y) * s[0]].diagonal, 128);
        EXPECT_EQ(out[size_t(y) * s[0]].gap, 0);
      }
      batch.Add(demosaictest::Json("rd_dir", feed, ""), std::move(out), s[0],
                testing::PrintToString(kind) + " " + testing::PrintToString(s[0]));
    }
  // One model run serves all frames, so a mismatch is reported after every frame has gone through
  // the stage.
  if (!demosaictest::CheckBatch(batch)) QON_SKIP_WITHOUT_TOOL("python3", "python3");
}

TEST(QonFDevelopRD_DIR, AVerticalEdgeGivesColumnCodes) {
  // Columns 0..5 dark, 6..11 bright: the green sites beside the edge see
  // their diagonal columns apart and judge a structure along the columns.
  PixelFeed feed{{}, 12, 8, 48};
  // Blue, green and red get the same value at each pixel, so the result does not depend on which
  // sample a site takes.
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 12; ++x) {
      const uint16_t v = uint16_t(x < 6 ? 200 : 3000);
      feed.px.push_back(DirectionPixel{v, v, v, 0, 0, 0, 0, {}});
    }
  QonFDevelopRD_DIR stage;
  int16_t st = 0;
  const auto out = demosaictest::Pull(stage, feed, nullptr, &st);
  ASSERT_EQ(st, 0);
  // The first and last rows are left out, as they lack a neighbour above or below.
  for (int32_t y = 1; y < 7; ++y) {
    // Green sites have x + y odd. Row 3 gives x = 6, the first bright column, and row 4 gives x =
    // 5, the last dark one. Both must answer 255, while column 2 of the same rows stays at the
    // neutral 128.
    const int32_t x = y % 2 ? 6 : 5;  // the green site beside the edge
    EXPECT_EQ(out[size_t(y) * 12 + x].direction, 255) << x << "," << y;
    EXPECT_EQ(out[size_t(y) * 12 + x].flat, 0);
    // Far from the edge nothing runs anywhere.
    EXPECT_EQ(out[size_t(y) * 12 + 2].direction, 128);
  }
}

TEST(QonFDevelopRD_DIR, ConnectionAndRefusals) {
  QonFDevelopRD_DIR stage;
  FilterInfo info{9, 9};
  EXPECT_EQ(stage.Init(&info), 0);
  EXPECT_EQ(info.paramSize, 0u);
  // The extra byte is a guard: SetDefaultParam must clear exactly kParamBytes bytes and leave the
  // 0xAB after them alone.
  uint8_t block[QonFDevelopRD_DIR::kParamBytes + 1];
  std::memset(block, 0xAB, sizeof block);
  EXPECT_EQ(stage.SetDefaultParam(block), 0);
  for (int i = 0; i < QonFDevelopRD_DIR::kParamBytes; ++i) ASSERT_EQ(block[i], 0);
  EXPECT_EQ(block[QonFDevelopRD_DIR::kParamBytes], 0xAB);
  FilterRunDescription run = demosaictest::Run(4, 4, 112);
  // 112 bits is what the demosaic after this stage takes; as input here it is refused when the run
  // is set up, before a line is asked for.
  EXPECT_EQ(stage.Execute(&run, nullptr, PixelFeed::Read, nullptr), -30001);
  run = demosaictest::Run(4, 4, 48);
  run.reservedFlag = 1;
  // The cast turns the signed status into the unsigned number, as 35530 does not fit a positive
  // int16_t.
  EXPECT_EQ(uint16_t(stage.Execute(&run, nullptr, PixelFeed::Read, nullptr)), 35530);
  EXPECT_EQ(stage.PreScan(&run, PixelFeed::Read, nullptr, nullptr, 0), kFilterNotSupported);
  // A failing source is passed on.
  PixelFeed feed{std::vector<DirectionPixel>(16), 4, 4, 48};
  // The same description is used again, so the flag that caused the refusal has to be cleared
  // first.
  run.reservedFlag = 0;
  FilterRunDescription out{};
  ASSERT_EQ(stage.Execute(&run, &out, PixelFeed::Read, nullptr), 0);
  // The description handed back still says 48 bits, although the lines come out as DirectionPixel
  // records.
  EXPECT_EQ(out.bitsPerPixel, 48);
  // With no rows left the first read fails. Execute has already succeeded, so the error can only
  // appear from ProcessNextLine; 0xFFFF is -1 as a signed status.
  feed.h = 0;
  DirectionPixel line[4];
  EXPECT_EQ(uint16_t(stage.ProcessNextLine(&feed, line)), 0xFFFF);
}

}  // namespace
