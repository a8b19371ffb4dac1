// Band-buffered line access: skipped lines, direction of use, round trips
// across block rows and columns, compare mode keeping blocks shared, and the
// merge after writing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "QonBasicLibs/tiles/QonZTccbStatus.h"
#include "TccbTestFixture.h"

namespace {

// Writes Px over the rectangle line by line; line `skip` (if any) is null.
void WriteRect(QonZTccb* t, const QonZRect& r, uint8_t compare = 0, int skip = -1, uint8_t optimize = 0) {
  // The caller's rectangle goes to the writer unchanged, so its first WriteLine lands on row r.top
  // and each later call moves down one row.
  QonZTccbSequential* s = t->OpenSequential(r, true, optimize, compare, 17, nullptr, nullptr);
  // ASSERT macros return from the enclosing function without a value, so this helper has to be
  // void, and a failure here ends only the helper, not the test that called it.
  ASSERT_NE(s, nullptr);
  std::vector<uint32_t> line(r.right - r.left);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x) line[x - r.left] = TccbTest::Px(x, y);
    // A null line still uses up its row: with r.top = 5 and skip = 2, row 7 is passed over and the
    // next call writes row 8.
    ASSERT_EQ(s->WriteLine(y - r.top == skip ? nullptr : line.data()), 0);
  }
  EXPECT_EQ(s->WriteLine(line.data()), QON_TCCB_FAILED);  // past the last line
  QonZTccb::CloseSequential(s);
}

TEST_F(TccbTest, SequentialSkippedLineAndDirections) {
  Start();  // 128 x 128 blocks
  const uint8_t fill[4] = {0x5A, 0x5A, 0x5A, 0x5A};
  QonZTccb* t = sec->CreateTccb(4, fill, 4, -1, 0, nullptr);
  ASSERT_NE(t, nullptr);
  // Left equals right, so the rectangle is empty and no writer is handed out.
  EXPECT_EQ(t->OpenSequential({5, 5, 5, 15}, true, 0, 0, 17, nullptr, nullptr), nullptr);
  const QonZRect r(5, 5, 45, 15);
  WriteRect(t, r, 0, 2);
  QonZRect v;
  // The skipped row lies inside r, and the image's rectangle still comes out as the whole of r.
  t->GetRect(&v);
  EXPECT_EQ(v, r);
  for (int32_t x = 5; x < 45; ++x) {
    // Row 7 was never written, so it shows the fill pattern given to CreateTccb.
    EXPECT_EQ(Get(t, x, 7), 0x5A5A5A5Au);
    EXPECT_EQ(Get(t, x, 6), Px(x, 6));
    EXPECT_EQ(Get(t, x, 8), Px(x, 8));
  }
  QonZTccbSequential* w = t->OpenSequential(r, true, 0, 0, 17, nullptr, nullptr);
  QonZTccbSequential* rd = t->OpenSequential(r, false, 0, 0, 17, nullptr, nullptr);
  ASSERT_TRUE(w && rd);
  EXPECT_EQ(w->ReadLine(), nullptr);
  EXPECT_EQ(rd->WriteLine(nullptr), QON_TCCB_READ_ONLY);
  QonZTccb::CloseSequential(w);
  QonZTccb::CloseSequential(rd);
  // Over pixels already written, a skipped line keeps them.
  WriteRect(t, r, 0, -1);
  std::vector<uint32_t> other(40, 1);
  QonZTccbSequential* s = t->OpenSequential(r, true, 0, 0, 17, nullptr, nullptr);
  // i = 4 is row 5 + 4 = 9, which must keep its old pixels, while row 10 takes the new value 1.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(s->WriteLine(i == 4 ? nullptr : other.data()), 0);
  QonZTccb::CloseSequential(s);
  EXPECT_EQ(Get(t, 20, 9), Px(20, 9));
  EXPECT_EQ(Get(t, 20, 10), 1u);
}

TEST_F(TccbTest, SequentialRoundTripAcrossBlocks) {
  Start(4096);  // 32 x 32 blocks
  for (int32_t bpp : {4, 3, 8}) {
    QonZTccb* t = sec->CreateTccb(bpp, nullptr, 0, -1, 0, nullptr);
    ASSERT_NE(t, nullptr);
    // Negative edges test the rounding of block indices: with 32 x 32 blocks, x from -40 to 69
    // covers block columns -2 to 2.
    const QonZRect r(-40, -20, 70, 75);
    const int32_t w = r.right - r.left;
    QonZTccbSequential* s = t->OpenSequential(r, true, 0, 0, 17, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> line(static_cast<size_t>(w) * bpp);
    // The factor on k gives the bytes of one pixel different values, so swapped or shifted bytes
    // show up; sums above 255 wrap in the cast.
    auto byteAt = [&](int32_t x, int32_t y, int32_t k) { return static_cast<uint8_t>(x * 3 + y * 5 + k * 11); };
    for (int32_t y = r.top; y < r.bottom; ++y) {
      for (int32_t x = 0; x < w; ++x)
        for (int32_t k = 0; k < bpp; ++k) line[x * bpp + k] = byteAt(r.left + x, y, k);
      ASSERT_EQ(s->WriteLine(line.data()), 0);
    }
    QonZTccb::CloseSequential(s);
    // Read back through a reader over an inner rectangle.
    const QonZRect in(-33, -1, 64, 60);
    // For 4-byte pixels this reader starts on the last column and last row of a block (-33 and
    // -1), so its first line already crosses a block edge.
    QonZTccbSequential* rd = t->OpenSequential(in, false, 0, 0, 17, nullptr, nullptr);
    ASSERT_NE(rd, nullptr);
    for (int32_t y = in.top; y < in.bottom; ++y) {
      const uint8_t* p = rd->ReadLine();
      ASSERT_NE(p, nullptr);
      for (int32_t x = in.left; x < in.right; ++x)
        for (int32_t k = 0; k < bpp; ++k) ASSERT_EQ(p[(x - in.left) * bpp + k], byteAt(x, y, k)) << bpp;
    }
    // All 61 rows of the inner rectangle are used up, so the reader answers null.
    EXPECT_EQ(rd->ReadLine(), nullptr);
    QonZTccb::CloseSequential(rd);
    uint8_t px[8];
    // This is the last pixel of r, outside the inner rectangle; px has room for the widest pixel,
    // 8 bytes.
    ASSERT_EQ(t->GetPixel(69, 74, px), 0);
    EXPECT_EQ(px[bpp - 1], byteAt(69, 74, bpp - 1));
  }
}

TEST_F(TccbTest, SequentialCompareKeepsUnchangedBlocksShared) {
  Start(4096);
  QonZTccb* a = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  ASSERT_NE(a, nullptr);
  const QonZRect r(0, 0, 96, 64);  // 3 x 2 whole blocks
  WriteRect(a, r);
  for (uint8_t compare : {1, 0}) {
    // Each round takes a fresh clone, because the blocks split by one round's writing would spoil
    // the count of the next.
    QonZTccb* b = a->Clone(-1, 0, nullptr);
    WriteRect(b, r, compare);  // the same pixels again
    int32_t shared = 0;
    for (int32_t row = 0; row < 2; ++row)
      for (int32_t col = 0; col < 3; ++col) shared += a->GetBlockHandle(col, row) == b->GetBlockHandle(col, row);
    EXPECT_EQ(shared, compare ? 6 : 0) << int(compare);  // blind whole-block writes split every block
    EXPECT_EQ(Get(b, 95, 63), Px(95, 63));
  }
}

TEST_F(TccbTest, SequentialOptimizeMergesWrittenBlocks) {
  Start(4096, 256);
  QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  ASSERT_NE(t, nullptr);
  const QonZRect r(0, 0, 32 * 8, 32 * 5);  // 40 blocks of one colour
  QonZTccbSequential* s = t->OpenSequential(r, true, 1, 0, 17, nullptr, nullptr);
  std::vector<uint32_t> line(r.right, 0xFF336699);
  for (int32_t y = 0; y < r.bottom; ++y) ASSERT_EQ(s->WriteLine(line.data()), 0);
  // The writer is closed before handles are compared, so the check sees the finished state.
  QonZTccb::CloseSequential(s);
  const int32_t h = t->GetBlockHandle(0, 0);
  for (int32_t row = 0; row < 5; ++row)
    for (int32_t col = 0; col < 8; ++col) EXPECT_EQ(t->GetBlockHandle(col, row), h);
  // Pixel (200, 150) lies in block column 6, row 4, so it is read through a merged handle.
  EXPECT_EQ(Get(t, 200, 150), 0xFF336699u);
}

}  // namespace
