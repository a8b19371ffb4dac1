// The sparse tiled image: tile sizes, sparse planes, clipping, fills and
// the colour-reduction runs over it.
#include "codecs/formats/codec/QonBTileImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Covers an image cut into tiles whose channels are kept as separate planes, where a plane exists
// only once a byte differs from that channel's fill value. Tests write through WritePixels, count
// the planes that appeared, and read back to see stored bytes and fill values combined. Limits are
// tried from both sides: sizes and channel counts at creation, and rows that reach past the image
// when written or read. The last test chains histogram, second pass and mapping through one shared
// colour-reduction object, and the order of the three matters.
TEST(QonBTileImage, TileSidesAreClampedAndRoundedToFour) {
  // Sides are held between 4 and 1024 and rounded up to a multiple of 4: 18 becomes 20, 16 stays,
  // and -7 becomes 4.
  struct Case {
    int32_t asked, got;
  } cases[] = {{3, 4}, {1030, 1024}, {18, 20}, {16, 16}, {-7, 4}};
  for (const Case& c : cases) {
    QonBTileImage image;
    ASSERT_EQ(image.Create(10, 10, nullptr, 0, 1, c.asked, c.asked, 2000), 0);
    EXPECT_EQ(image.GetTileWidth(), c.got) << c.asked;
    EXPECT_EQ(image.GetTileHeight(), c.got) << c.asked;
    // The quality has an upper limit as well: 2000 was asked for.
    EXPECT_EQ(image.GetQuality(), 1000);
  }
}

TEST(QonBTileImage, CreateRefusesBadArguments) {
  const uint8_t fill[1] = {0};
  // Each status names one kind of fault: -10002 a width or height below 1, -10004 a channel count
  // outside 1 to 1024, and -10005 a fill array given with a count of 0. The last case shows that
  // 1024 channels may be used with a single fill byte.
  struct Case {
    int32_t w, h, fillCount, channels;
    int16_t status;
  } cases[] = {{0, 5, 1, 1, -10002}, {5, -1, 1, 1, -10002}, {5, 5, 1, 0, -10004},
               {5, 5, 1, 1025, -10004}, {5, 5, 0, 1, -10005}, {5, 5, 1, 1024, 0}};
  for (const Case& c : cases) {
    QonBTileImage image;
    EXPECT_EQ(image.Create(c.w, c.h, fill, c.fillCount, c.channels, 16, 16, 50), c.status);
  }
}

TEST(QonBTileImage, PlanesAppearOnlyForBytesThatDifferFromTheFill) {
  QonBTileImage image;
  const uint8_t fills[3] = {0, 9, 0};
  ASSERT_EQ(image.Create(40, 40, fills, 3, 3, 16, 16, 70), 0);
  std::vector<uint8_t> row(40 * 3, 0);
  // Every byte of the row now equals its channel's fill, so writing it creates nothing.
  for (int x = 0; x < 40; ++x) row[x * 3 + 1] = 9;
  ASSERT_EQ(image.WritePixels(0, 5, row.data(), 3, 40, 0), 0);
  EXPECT_EQ(image.CountPlanes(), 0);
  // Tiles are 16 wide, so column 20 falls in the second one, columns 16 to 31.
  row[20 * 3 + 2] = 1;  // one byte of channel 2 in the second tile
  ASSERT_EQ(image.WritePixels(0, 5, row.data(), 3, 40, 0), 0);
  EXPECT_EQ(image.CountPlanes(), 1);
  uint8_t px[3] = {7, 7, 7};
  // One pixel joins two sources: channels 0 and 1 come from the fills, channel 2 from the new
  // plane.
  ASSERT_EQ(image.ReadPixels(20, 5, px, 3, 1, 0), 0);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 9);
  EXPECT_EQ(px[2], 1);
  ASSERT_EQ(image.ReadPixels(21, 6, px, 3, 1, 0), 0);  // rest of the plane keeps the fill
  EXPECT_EQ(px[2], 0);
}

TEST(QonBTileImage, WritesAreClippedAndReadsAreNot) {
  QonBTileImage image;
  ASSERT_EQ(image.Create(20, 2, nullptr, 0, 1, 16, 16, 50), 0);
  std::vector<uint8_t> src(10);
  for (int i = 0; i < 10; ++i) src[i] = static_cast<uint8_t>(100 + i);
  // The five pixels left of column 0 are skipped in the source too, so column 0 receives the sixth
  // value, 105.
  ASSERT_EQ(image.WritePixels(-5, 0, src.data(), 1, 10, 0), 0);
  std::vector<uint8_t> got(20, 0xEE);
  ASSERT_EQ(image.ReadPixels(0, 0, got.data(), 1, 20, 0), 0);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(got[x], 105 + x);
  // The clipped write covered columns 0 to 4 only, so column 5 still shows the fill.
  EXPECT_EQ(got[5], 0);
  ASSERT_EQ(image.WritePixels(15, 1, src.data(), 1, 10, 0), 0);  // cut at the width
  // Columns 15 to 19 are the last five of the width, the furthest a read may reach; one pixel more
  // is refused below.
  ASSERT_EQ(image.ReadPixels(15, 1, got.data(), 1, 5, 0), 0);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(got[x], 100 + x);
  EXPECT_EQ(image.ReadPixels(15, 1, got.data(), 1, 6, 0), -10001);
  EXPECT_EQ(image.ReadPixels(-1, 1, got.data(), 1, 2, 0), -10001);
  EXPECT_EQ(image.ReadPixels(0, 2, got.data(), 1, 2, 0), -10001);
  EXPECT_EQ(image.WritePixels(0, 2, src.data(), 1, 2, 0), 0);  // a row outside: nothing
}

TEST(QonBTileImage, ReadLeavesMissingChannelsAndSetFillReplacesPlanes) {
  QonBTileImage image;
  // Seventeen pixels need two tiles of 16 each way, so four tiles times four channels give the 16
  // planes counted below.
  ASSERT_EQ(image.Create(17, 17, nullptr, 0, 4, 16, 16, 50), 0);
  const uint8_t px[4] = {1, 2, 3, 4};
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 17; ++x) ASSERT_EQ(image.WritePixels(x, y, px, 4, 1, 0), 0);
  EXPECT_EQ(image.CountPlanes(), 16);
  const uint8_t opaque = 255;
  // The four planes of channel 3 are discarded, 16 - 4 = 12, and the channel then reads as 255
  // everywhere.
  ASSERT_EQ(image.SetFill(3, 1, &opaque), 0);
  EXPECT_EQ(image.CountPlanes(), 12);
  uint8_t got[6] = {9, 9, 9, 9, 9, 9};
  // A pixel step of 6 is wider than the image's four channels, and the extra bytes must keep what
  // the caller had there.
  ASSERT_EQ(image.ReadPixels(16, 16, got, 6, 1, 0), 0);
  EXPECT_EQ(got[2], 3);
  EXPECT_EQ(got[3], 255);
  EXPECT_EQ(got[4], 9);  // the image has no channel 4
  // Channels 3 and 4 are named, one past the last. The range is refused as a whole, as is an empty
  // one.
  EXPECT_EQ(image.SetFill(3, 2, &opaque), -10004);
  EXPECT_EQ(image.SetFill(0, 0, &opaque), -10004);
}

TEST(QonBTileImage, ApplyAlphaSubtractCutsAtZero) {
  uint8_t r, g, b;
  ApplyAlphaSubtract(0, 100, 255, 255, &r, &g, &b);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 100);
  EXPECT_EQ(b, 255);
  // Each colour becomes colour + alpha - 255, but not below 0: 10 + 100 - 255 gives 0, 200 + 100 -
  // 255 gives 45, and 255 + 100 - 255 gives 100. With alpha 255, as above, colours pass unchanged.
  ApplyAlphaSubtract(10, 200, 255, 100, &r, &g, &b);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 45);
  EXPECT_EQ(b, 100);
}

// The three runs over a two-colour picture: its halves map to two indexes.
TEST(QonBTileImage, ColourRunsReduceAndMapIntoAnIndexImage) {
  QonBTileImage source;
  ASSERT_EQ(source.Create(8, 8, nullptr, 0, 4, 16, 16, 70), 0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const uint8_t px[4] = {static_cast<uint8_t>(x < 4 ? 255 : 0), 0, static_cast<uint8_t>(x < 4 ? 0 : 255), 0};
      ASSERT_EQ(source.WritePixels(x, y, px, 4, 1, 0), 0);
    }
  }
  QonZDecolor decolor;
  // The histogram has to come first, since the second pass and the mapping work from what it
  // leaves in decolor.
  ASSERT_EQ(source.RunColourHistogram(&decolor, nullptr, 0, 0, 0, -1, -1, 4), 0);
  ASSERT_EQ(source.RunColourSecondPass(&decolor, nullptr, 0, 0, 0, -1, -1, 4), 0);
  QonBTileImage target;
  ASSERT_EQ(target.Create(8, 8, nullptr, 0, 2, 16, 16, 70), 0);
  // The indexes go into channel 1 of the target, leaving channel 0 at its fill.
  ASSERT_EQ(target.RunColourMapping(&decolor, &source, nullptr, 4, 0, 0, 0, 8, 8, 1, 0, 0), 0);
  uint8_t left[2], right[2];
  ASSERT_EQ(target.ReadPixels(0, 0, left, 2, 1, 0), 0);
  ASSERT_EQ(target.ReadPixels(7, 7, right, 2, 1, 0), 0);
  EXPECT_EQ(left[0], 0);  // channel 0 untouched
  // Which index each colour receives is left open; only that the two differ is required.
  EXPECT_NE(left[1], right[1]);
  // Two channels are too few for a colour. Three pass that check, as the next line fails on the
  // area instead, whose start of 8 lies past the last position, 7.
  EXPECT_EQ(source.RunColourHistogram(&decolor, nullptr, 0, 0, 0, 8, 8, 2), -10004);
  EXPECT_EQ(source.RunColourHistogram(&decolor, nullptr, 0, 8, 0, 8, 8, 3), -10002);
  // Starting at 1 in the target, eight pixels would end at 9, beyond its size of 8.
  EXPECT_EQ(target.RunColourMapping(&decolor, &source, nullptr, 4, 0, 0, 0, 8, 8, 1, 1, 0), -10002);
}

}  // namespace
