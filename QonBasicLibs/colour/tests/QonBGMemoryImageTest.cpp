// The in-memory picture of the image contract: runs in 1, 3 and 4 bytes per
// pixel with a channel offset, and the statuses of runs outside the image.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "QonBasicLibs/colour/QonBGMemoryImage.h"

namespace {

QonBGMemoryImage Numbered(int32_t w, int32_t h, int32_t channels) {
  QonBGMemoryImage img;
  EXPECT_EQ(img.Create(w, h, channels), 0);
  for (size_t i = 0; i < img.Bytes().size(); ++i) img.Bytes()[i] = static_cast<uint8_t>(i + 1);
  return img;
}

}  // namespace

TEST(QonBGMemoryImage, LinesInEachLayout) {
  struct Case {
    int32_t channels, bpp, offset, x, y, count;
    std::vector<uint8_t> want;
  } cases[] = {
      // 4 channels, 3x2: pixel (x, y) holds bytes 4 * (y * 3 + x) + 1 ... + 4.
      {4, 4, 0, 1, 1, 2, {17, 18, 19, 20, 21, 22, 23, 24}},
      {4, 3, 0, 0, 0, 2, {1, 2, 3, 5, 6, 7}},
      {4, 1, 3, 0, 1, 3, {16, 20, 24}},  // the fourth channel alone
      {4, 3, 2, 2, 0, 1, {11, 12, 0}},  // past the last channel reads 0
      {1, 1, 0, 0, 1, 3, {4, 5, 6}},
      {1, 4, 0, 1, 0, 2, {2, 0, 0, 0, 3, 0, 0, 0}},
      {3, 4, 0, 2, 1, 1, {16, 17, 18, 0}},
  };
  for (const Case& c : cases) {
    const QonBGMemoryImage img = Numbered(3, 2, c.channels);
    std::vector<uint8_t> got(c.want.size(), 0xEE);
    ASSERT_EQ(img.GetLine(c.x, c.y, got.data(), c.bpp, c.count, c.offset), 0);
    EXPECT_EQ(got, c.want) << c.channels << " " << c.bpp << " " << c.offset;
    // Writing the run back into a blank image of the same layout and
    // reading it again gives the same bytes.
    QonBGMemoryImage blank;
    ASSERT_EQ(blank.Create(3, 2, c.channels), 0);
    ASSERT_EQ(blank.PutLine(c.x, c.y, got.data(), c.bpp, c.count, c.offset), 0);
    std::vector<uint8_t> again(c.want.size(), 0xEE);
    ASSERT_EQ(blank.GetLine(c.x, c.y, again.data(), c.bpp, c.count, c.offset), 0);
    EXPECT_EQ(again, got);
  }
}

TEST(QonBGMemoryImage, RunsOutsideTheImage) {
  QonBGMemoryImage img = Numbered(4, 3, 4);
  uint8_t buf[64] = {};
  struct Case {
    int32_t x, y, bpp, count, offset;
    int16_t status;
  } cases[] = {
      {-1, 0, 4, 1, 0, -10001}, {3, 0, 4, 2, 0, -10001}, {0, 3, 4, 1, 0, -10001}, {0, -1, 4, 1, 0, -10001},
      {2147483647, 0, 4, 2, 0, -10001}, {0, 0, 2, 1, 0, -10002}, {0, 0, 4, 1, -1, -10002},
      {-5, 9, 4, 0, 0, 0},  // no pixels: nothing to check
      {0, 2, 4, 4, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(img.GetLine(c.x, c.y, buf, c.bpp, c.count, c.offset), c.status) << c.x << " " << c.y;
    EXPECT_EQ(img.PutLine(c.x, c.y, buf, c.bpp, c.count, c.offset), c.status) << c.x << " " << c.y;
  }
  QonBGMemoryImage bad;
  EXPECT_EQ(bad.Create(0, 5, 1), -10002);
  EXPECT_EQ(bad.Create(5, 5, 5), -10002);
  EXPECT_EQ(bad.GetLine(0, 0, buf, 1, 1, 0), -10001);  // never created: no rows
  std::unique_ptr<QonBGDecolorImage> index;
  ASSERT_EQ(img.CreateIndexImage(7, 2, &index), 0);
  EXPECT_EQ(index->GetWidth(), 7);
  EXPECT_EQ(index->GetHeight(), 2);
  EXPECT_EQ(static_cast<QonBGMemoryImage*>(index.get())->GetChannels(), 1);
}
