// Oriented line access and the oriented copy, checked against the eight Exif
// orientations written out as coordinate maps.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"
#include "QonBasicLibs/tiles/QonZTccbStatus.h"
#include "TccbTestFixture.h"

namespace {

// Where display pixel (x, y) of orientation n comes from in a stored image
// of w x h pixels (the viewer's transform for each Exif value).
void StoredPixelFor(int n, int32_t x, int32_t y, int32_t w, int32_t h, int32_t* sx, int32_t* sy) {
  switch (n) {
    case 1: *sx = x, *sy = y; break;
    case 2: *sx = w - 1 - x, *sy = y; break;
    case 3: *sx = w - 1 - x, *sy = h - 1 - y; break;
    case 4: *sx = x, *sy = h - 1 - y; break;
    case 5: *sx = y, *sy = x; break;
    case 6: *sx = y, *sy = h - 1 - x; break;
    case 7: *sx = w - 1 - y, *sy = h - 1 - x; break;
    default: *sx = w - 1 - y, *sy = x; break;
  }
}

TEST_F(TccbTest, LineAccessOpenAndColumnLines) {
  Start(4096);
  QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  ASSERT_NE(t, nullptr);
  const QonZRect r(30, 10, 33, 12);  // 3 x 2 across a block edge
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      uint32_t v = Px(x, y);
      ASSERT_EQ(t->SetPixel(x, y, &v), 0);
    }
  QonZTccbLineAccess la;
  EXPECT_EQ(la.Open(t, 9, false, &r), -1);
  EXPECT_EQ(la.Open(nullptr, 1, false, &r), QON_TCCB_FAILED);
  const QonZRect empty(0, 0, 0, 5);
  EXPECT_EQ(la.Open(t, 1, false, &empty), QON_TCCB_FAILED);
  ASSERT_EQ(la.Open(t, 6, false, &r), 0);
  EXPECT_EQ(la.GetLineLength(), 2);
  uint32_t line[2];
  for (int32_t x = r.right - 1; x >= r.left; --x) {
    ASSERT_EQ(la.ReadLine(line), 0);
    EXPECT_EQ(line[0], Px(x, 10));
    EXPECT_EQ(line[1], Px(x, 11));
  }
  EXPECT_EQ(la.WriteLine(line), -1);
  la.Close();
  QonZRect out;
  TccbOrientedRect(&out, QonZRect(10, 20, 13, 22), 6, true);
  EXPECT_EQ(out, QonZRect(0, 0, 2, 3));
  QonZTccb* d = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  const QonZRect src(10, 20, 13, 22);
  ASSERT_EQ(TccbCopyOriented(d, t, 6, &src, true, false), 0);
  d->GetRect(&out);
  EXPECT_EQ(out, QonZRect(0, 0, 2, 3));
  EXPECT_EQ(TccbCopyOriented(nullptr, t, 1, nullptr, true, false), -1);
}

TEST_F(TccbTest, EightOrientationsAcrossBlocks) {
  Start(4096);  // 32 x 32 blocks for 4-byte pixels, 64 x 21 for 3, 32 x 16 for 8
  for (int32_t bpp : {4, 3, 8}) {
    QonZTccb* s = sec->CreateTccb(bpp, nullptr, 0, -1, 0, nullptr);
    ASSERT_NE(s, nullptr);
    const QonZRect r(-13, 7, 57, 52);  // 70 x 45
    const int32_t w = 70, h = 45;
    auto byteAt = [](int32_t x, int32_t y, int32_t k) { return static_cast<uint8_t>(x * 7 + y * 13 + k * 101); };
    std::vector<uint8_t> px(bpp);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        for (int32_t k = 0; k < bpp; ++k) px[k] = byteAt(x, y, k);
        ASSERT_EQ(s->SetPixel(r.left + x, r.top + y, px.data()), 0);
      }
    for (int n = 1; n <= 8; ++n) {
      QonZTccb* d = sec->CreateTccb(bpp, nullptr, 0, -1, 0, nullptr);
      ASSERT_EQ(TccbCopyOriented(d, s, n, nullptr, true, false), 0);
      QonZRect dr;
      d->GetRect(&dr);
      const int32_t dw = n <= 4 ? w : h, dh = n <= 4 ? h : w;
      ASSERT_EQ(dr, QonZRect(0, 0, dw, dh)) << n;
      for (int32_t y = 0; y < dh; ++y)
        for (int32_t x = 0; x < dw; ++x) {
          int32_t sx, sy;
          StoredPixelFor(n, x, y, w, h, &sx, &sy);
          ASSERT_EQ(d->GetPixel(x, y, px.data()), 0);
          for (int32_t k = 0; k < bpp; ++k)
            ASSERT_EQ(px[k], byteAt(sx, sy, k)) << "orientation " << n << " bpp " << bpp << " at " << x << "," << y;
        }
      // Reading in the orientation turns the display form back.
      QonZTccb* back = sec->CreateTccb(bpp, nullptr, 0, -1, 0, nullptr);
      ASSERT_EQ(TccbCopyOriented(back, d, n, nullptr, false, true), 0);
      for (int32_t y = 0; y < h; y += 4)
        for (int32_t x = 0; x < w; x += 3) {
          ASSERT_EQ(back->GetPixel(x, y, px.data()), 0);
          ASSERT_EQ(px[0], byteAt(x, y, 0)) << "back " << n;
        }
      ASSERT_EQ(d->DeleteSelf(), 0);
      ASSERT_EQ(back->DeleteSelf(), 0);
    }
  }
}

}  // namespace

namespace {

class QonZTccbLineAccessStress : public TccbTest {
protected:
  static constexpr int32_t kW = 1024, kH = 256;  // 8 x 2 blocks of 128 x 128

  // Writes the pattern over r: rows (orientation 1) or columns (5).
  static int16_t WritePattern(QonZTccb* t, const QonZRect& r, int32_t orientation) {
    QonZTccbLineAccess la;
    int16_t st = la.Open(t, orientation, true, &r);
    const bool rows = orientation == 1;
    const int32_t lines = rows ? r.bottom - r.top : r.right - r.left;
    std::vector<uint32_t> line(static_cast<size_t>(la.GetLineLength()));
    for (int32_t i = 0; i < lines && st == 0; ++i) {
      for (size_t j = 0; j < line.size(); ++j) {
        const int32_t k = static_cast<int32_t>(j);
        line[j] = rows ? Px(r.left + k, r.top + i) : Px(r.left + i, r.top + k);
      }
      st = la.WriteLine(line.data());
    }
    const int16_t closed = la.Close();
    return st != 0 ? st : closed;
  }
};

// Two threads write one image through line accesses, again and again, while
// a third merges the image's blocks with an equal reference image and reads
// the section's counters: the writers either keep to their own blocks (the
// left and right halves) or share every block (the top and bottom halves of
// each block row, so both write lines of the same blocks). Every pixel must
// come out right and no page may be left over once both images are gone.
TEST_F(QonZTccbLineAccessStress, TwoWritersOneImageWhileMergedAndCounted) {
  Start(65536, 128);
  QonZMemVirtual* vm = sec->GetVirtualMemory();
  const QonZRect all(0, 0, kW, kH);
  for (const bool shareBlocks : {false, true}) {
    SCOPED_TRACE(shareBlocks ? "lines of the same blocks" : "blocks of their own");
    const int32_t usedBefore = vm->GetUsedHandles();
    QonZTccb* ref = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    QonZTccb* image = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    ASSERT_NE(ref, nullptr);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(WritePattern(ref, all, 1), 0);

    // Writer k's rectangles.
    std::vector<QonZRect> parts[2];
    for (int k = 0; k < 2; ++k) {
      if (!shareBlocks) parts[k].push_back(QonZRect(k * kW / 2, 0, (k + 1) * kW / 2, kH));
      else
        for (int32_t y = 64 * k; y < kH; y += 128) parts[k].push_back(QonZRect(0, y, kW, y + 64));
    }
    constexpr int kPasses = 6;
    std::atomic<int> writing{2};
    std::atomic<int> writeFailures{0}, mergeFailures{0}, badCounts{0}, merges{0};
    auto writer = [&](int k) {
      for (int pass = 0; pass < kPasses; ++pass)
        for (const QonZRect& r : parts[k])
          if (WritePattern(image, r, k == 0 ? 1 : 5) != 0) ++writeFailures;
      --writing;
    };
    std::thread merger([&] {
      do {
        if (ref->OptimizeWith(image, nullptr, true, 1, nullptr, nullptr) != 0) ++mergeFailures;
        ++merges;
        const int32_t modified = vm->GetModifiedCount(), used = vm->GetUsedHandles();
        if (modified < 0 || modified > used || image->GetBlockCount() > 16) ++badCounts;
      } while (writing.load() > 0);
    });
    std::thread w0(writer, 0), w1(writer, 1);
    w0.join();
    w1.join();
    merger.join();
    EXPECT_EQ(writeFailures.load(), 0);
    EXPECT_EQ(mergeFailures.load(), 0);
    EXPECT_EQ(badCounts.load(), 0);
    EXPECT_GT(merges.load(), 0);

    QonZRect r;
    image->GetRect(&r);
    EXPECT_EQ(r, all);
    QonZTccbLineAccess la;
    ASSERT_EQ(la.Open(image, 1, false, &all), 0);
    std::vector<uint32_t> line(kW);
    int32_t wrong = 0;
    for (int32_t y = 0; y < kH; ++y) {
      ASSERT_EQ(la.ReadLine(line.data()), 0);
      for (int32_t x = 0; x < kW; ++x) wrong += line[x] != Px(x, y);
    }
    la.Close();
    EXPECT_EQ(wrong, 0);
    // Quiet now: every block of the image is merged with the reference's.
    ASSERT_EQ(ref->OptimizeWith(image, nullptr, false, 1, nullptr, nullptr), 0);
    for (int32_t row = 0; row < 2; ++row)
      for (int32_t col = 0; col < 8; ++col)
        EXPECT_EQ(image->GetBlockHandle(col, row), ref->GetBlockHandle(col, row));
    EXPECT_EQ(image->DeleteSelf(), 0);
    EXPECT_EQ(ref->DeleteSelf(), 0);
    EXPECT_EQ(vm->GetUsedHandles(), usedBefore);
  }
}

// Writers going opposite ways along the same block row (orientations 1 and
// 2) cross each other's blocks on every line: they take turns per block and
// never wait for each other for good.
TEST_F(QonZTccbLineAccessStress, OppositeWritersOnOneBlockRowTakeTurns) {
  Start(65536, 64);
  QonZTccb* image = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  ASSERT_NE(image, nullptr);
  const QonZRect band(0, 0, kW, 128);
  std::atomic<int> failures{0};
  auto writer = [&](int32_t orientation) {
    for (int pass = 0; pass < 4; ++pass) {
      QonZTccbLineAccess la;
      if (la.Open(image, orientation, true, &band) != 0) ++failures;
      std::vector<uint32_t> line(kW);
      for (int32_t y = 0; y < band.bottom; ++y) {
        for (int32_t i = 0; i < kW; ++i) line[size_t(i)] = Px(orientation == 1 ? i : kW - 1 - i, y);
        if (la.WriteLine(line.data()) != 0) ++failures;
      }
    }
  };
  std::thread a(writer, 1), b(writer, 2);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  int32_t wrong = 0;
  for (int32_t y = 0; y < band.bottom; y += 7)
    for (int32_t x = 0; x < kW; x += 5) wrong += Get(image, x, y) != Px(x, y);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
