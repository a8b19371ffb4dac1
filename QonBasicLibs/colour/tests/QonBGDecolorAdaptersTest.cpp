// The reduction runs over images: layout and region checks, cut sizes, the
// transparent fourth byte, read and write failures and the destination
// position of the mapping.
#include <gtest/gtest.h>

#include <numeric>

#include "QonBasicLibs/colour/QonBGDecolorAdapters.h"
#include "QonBasicLibs/colour/QonBGMemoryImage.h"

namespace {

// The adapters return signed 16-bit statuses, while the tests list them as unsigned numbers: a
// returned -10004 reads as 65536 - 10004 = 55532, and -10002 as 55534.
uint16_t U(int16_t s) { return static_cast<uint16_t>(s); }

// Each counted pixel adds kQonBGDecolorPixelWeight to the cells, so this sum divided by that
// weight is the number of pixels the histogram took in.
uint64_t TotalWeight(const QonZDecolor& d) {
  uint64_t t = 0;
  for (const QonZDecolorCell& c : d.cells) t += c.weight;
  return t;
}

// An image whose row failRow cannot be read or written.
class FailingImage : public QonBGMemoryImage {
public:
  // With -1 no row inside the image matches, so a new object behaves like its base class until a
  // test picks a row.
  int32_t failRow = -1;
  int16_t GetLine(int32_t x, int32_t y, uint8_t* dst, int32_t bpp, int32_t count, int32_t off) const override {
    return y == failRow ? -10001 : QonBGMemoryImage::GetLine(x, y, dst, bpp, count, off);
  }
  int16_t PutLine(int32_t x, int32_t y, const uint8_t* src, int32_t bpp, int32_t count, int32_t off) override {
    return y == failRow ? -10001 : QonBGMemoryImage::PutLine(x, y, src, bpp, count, off);
  }
};

}  // namespace

TEST(QonBGDecolorAdapters, ChecksAndCutRegions) {
  QonBGMemoryImage src;
  ASSERT_EQ(src.Create(10, 6, 4), 0);
  // The image is 10 x 6. A region that runs over the edge is cut: from (8, 4), a size of 5 x 9
  // leaves 2 x 2 = 4 pixels. A negative size reaches to the edge, so (9, 5) with width -7 gives
  // one pixel. A zero width succeeds and counts nothing, but a start outside the image is refused.
  struct Case {
    int32_t x, y, w, h, bpp;
    uint16_t status;
    uint64_t pixels;  // counted by the histogram
  } cases[] = {
      {0, 0, -1, -1, 4, 0, 60},   {2, 1, 3, 2, 4, 0, 6},     {8, 4, 5, 9, 3, 0, 4},
      {9, 5, -7, 1, 4, 0, 1},     {0, 0, 10, 6, 2, 55532, 0}, {0, 0, 10, 6, 1, 55532, 0},
      {10, 0, 1, 1, 4, 55534, 0}, {0, 6, 1, 1, 4, 55534, 0},  {-1, 0, 1, 1, 4, 55534, 0},
      {3, 3, 0, 2, 4, 0, 0},
  };
  for (const Case& c : cases) {
    // A new reduction for each case keeps the weights of one region out of the next one's count.
    QonZDecolor d;
    d.PreScan();
    EXPECT_EQ(U(QonBGDecolorScanHist(&src, &d, nullptr, 0, c.x, c.y, c.w, c.h, c.bpp)), c.status);
    EXPECT_EQ(TotalWeight(d), c.pixels * kQonBGDecolorPixelWeight) << c.x << " " << c.y;
    EXPECT_EQ(U(QonBGDecolorScan(&src, &d, nullptr, 0, c.x, c.y, c.w, c.h, c.bpp)), c.status);
  }
  QonZDecolor d;
  EXPECT_EQ(U(QonBGDecolorScanHist(nullptr, &d, nullptr, 0, 0, 0, 1, 1, 4)), 55532);
  EXPECT_EQ(U(QonBGDecolorScanHist(&src, nullptr, nullptr, 0, 0, 0, 1, 1, 4)), 55532);
}

TEST(QonBGDecolorAdapters, FourthByteMarksTransparency) {
  // Half the pixels carry a fourth byte: read with 4 bytes per pixel they
  // count nothing and map to the transparent entry; with 3 they are plain.
  QonBGMemoryImage src;
  ASSERT_EQ(src.Create(8, 4, 4), 0);
  // The index steps over whole 4-byte pixels, so i % 8 == 0 picks every second pixel, 16 of the
  // 32.
  for (size_t i = 0; i < src.Bytes().size(); i += 4) {
    src.Bytes()[i + 1] = static_cast<uint8_t>(i);
    if (i % 8 == 0) src.Bytes()[i + 3] = 0x80;
  }
  for (int32_t bpp : {3, 4}) {
    QonZDecolor d;
    const QonZPixel32 key{1, 2, 3, 0};
    ASSERT_EQ(d.SetPalette(0, &key, 5), 0);
    d.PreScan();
    ASSERT_EQ(QonBGDecolorScanHist(&src, &d, nullptr, 0, 0, 0, -1, -1, bpp), 0);
    EXPECT_EQ(TotalWeight(d), (bpp == 4 ? 16u : 32u) * kQonBGDecolorPixelWeight);
    ASSERT_EQ(QonBGDecolorScan(&src, &d, nullptr, 0, 0, 0, -1, -1, bpp), 0);
    QonBGMemoryImage idx;
    ASSERT_EQ(idx.Create(8, 4, 1), 0);
    ASSERT_EQ(QonBGDecolorMap(&idx, &d, &src, nullptr, bpp, 0, 0, 0, -1, -1, 0, 0, 0), 0);
    for (size_t i = 0; i < idx.Bytes().size(); ++i) {
      // The index image has one byte per pixel, so byte i belongs to source pixel i, and the even
      // ones are those marked above. Unmarked pixels must keep away from entry 0, or they would
      // turn transparent.
      if (bpp == 4 && i % 2 == 0)
        EXPECT_EQ(idx.Bytes()[i], 0) << i;
      else
        EXPECT_NE(idx.Bytes()[i], 0) << i;
    }
  }
}

TEST(QonBGDecolorAdapters, MapIntoTheDestinationPosition) {
  QonBGMemoryImage src;
  ASSERT_EQ(src.Create(6, 5, 4), 0);
  for (size_t i = 0; i < src.Bytes().size(); i += 4) src.Bytes()[i + 2] = static_cast<uint8_t>(i * 5);
  QonZDecolor d;
  d.SetParam(0, 0, 0, 2);
  d.PreScan();
  ASSERT_EQ(QonBGDecolorScanHist(&src, &d, nullptr, 0, 0, 0, -1, -1, 4), 0);
  ASSERT_EQ(QonBGDecolorScan(&src, &d, nullptr, 0, 0, 0, -1, -1, 4), 0);
  QonBGMemoryImage idx;
  ASSERT_EQ(idx.Create(7, 7, 1), 0);
  // The fill value shows up writes outside the target rectangle, which are checked for below.
  std::fill(idx.Bytes().begin(), idx.Bytes().end(), 0xEE);
  // Region (1, 2) size 3 x 2 of the source lands at (4, 5).
  ASSERT_EQ(QonBGDecolorMap(&idx, &d, &src, nullptr, 4, 0, 1, 2, 3, 2, 4, 5, 0), 0);
  for (int32_t y = 0; y < 7; ++y) {
    for (int32_t x = 0; x < 7; ++x) {
      const uint8_t v = idx.Bytes()[y * 7 + x];
      if (x >= 4 && y >= 5) {
        uint8_t px[4];
        // Destination (4, 5) holds source (1, 2), so both coordinates shift by 3: (6, 6) was read
        // from (3, 3).
        ASSERT_EQ(src.GetLine(x - 3, y - 3, px, 4, 1, 0), 0);
        // Pixels are stored blue first, while the tables and GetNearest take red first, hence the
        // order 2, 1, 0.
        EXPECT_EQ(v, d.GetNearest(d.forward[0][px[2]], d.forward[1][px[1]], d.forward[2][px[0]])) << x << y;
      } else {
        EXPECT_EQ(v, 0xEE) << x << " " << y;
      }
    }
  }
  // No room at the destination, or no destination.
  EXPECT_EQ(U(QonBGDecolorMap(&idx, &d, &src, nullptr, 4, 0, 1, 2, 3, 2, 5, 5, 0)), 55534);
  // The whole 6 x 5 source fits into 7 x 7 at the origin. Moved to column 2 it would need 2 + 6 =
  // 8 columns, which the next call expects to be refused.
  EXPECT_EQ(U(QonBGDecolorMap(&idx, &d, &src, nullptr, 4, 0, 0, 0, -1, -1, 0, 0, 0)), 0);
  EXPECT_EQ(U(QonBGDecolorMap(&idx, &d, &src, nullptr, 4, 0, 0, 0, -1, -1, 2, 0, 0)), 55534);
  EXPECT_EQ(U(QonBGDecolorMap(&idx, &d, &src, nullptr, 4, 0, 0, 0, 1, 1, -1, 0, 0)), 55534);
  EXPECT_EQ(U(QonBGDecolorMap(nullptr, &d, &src, nullptr, 4, 0, 0, 0, 1, 1, 0, 0, 0)), 55532);
}

TEST(QonBGDecolorAdapters, ReadAndWriteFailures) {
  // The code set given to the constructor decides which status is reported; the image's own -10001
  // does not come through.
  struct Set {
    QonZDecolorCodeSet set;
    uint16_t fetch, store;
  } sets[] = {{QonZDecolorCodeSet::Exported, 54734, 54731}, {QonZDecolorCodeSet::GifWriter, 55135, 55134}};
  for (const Set& s : sets) {
    FailingImage src;
    ASSERT_EQ(src.Create(4, 4, 4), 0);
    QonZDecolor d(s.set);
    d.PreScan();
    // Row 2 fails only after two rows have been read, so the error arises in the middle of a run.
    src.failRow = 2;
    EXPECT_EQ(U(QonBGDecolorScanHist(&src, &d, nullptr, 0, 0, 0, -1, -1, 4)), s.fetch);
    EXPECT_EQ(U(QonBGDecolorScan(&src, &d, nullptr, 0, 0, 0, -1, -1, 4)), s.fetch);
    FailingImage idx;
    ASSERT_EQ(idx.Create(4, 4, 1), 0);
    EXPECT_EQ(U(QonBGDecolorMap(&idx, &d, &src, nullptr, 4, 0, 0, 0, -1, -1, 0, 0, 0)), s.fetch);
    // The source must read cleanly again, or its fetch status would come before the store status
    // wanted here.
    src.failRow = -1;
    idx.failRow = 3;
    EXPECT_EQ(U(QonBGDecolorMap(&idx, &d, &src, nullptr, 4, 0, 0, 0, -1, -1, 0, 0, 0)), s.store);
  }
}
