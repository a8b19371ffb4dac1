// The height pen: brush profile, merging, storage modes, stamps and redraws.
#include "QonBasicLibs/drawing/QonZPenMetaBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Owns a zero-filled target of width x height pixels and the pen that draws into it. The pen works
// on the vector's own memory, so the vector must keep its size while the pen is in use. The
// constructor resets the pen first, then attaches the target, then sets up the heights; it uses
// EXPECT because ASSERT cannot be used in a constructor.
struct HeightPen {
  int32_t w, h;
  std::vector<uint32_t> target;
  QonZPenMetaBase pen;
  HeightPen(int32_t width, int32_t height, int32_t mode = 0) : w(width), h(height), target(size_t(width) * height) {
    EXPECT_EQ(pen.Reset(), 0);
    EXPECT_EQ(pen.SetDrawTarget(target.data(), w, h), 0);
    EXPECT_EQ(pen.SetupHeightBuffer(mode, nullptr), 0);
  }
};

TEST(QonZPenMetaBase, PenSizeAndProfileShape) {
  HeightPen p(8, 8);
  // The size is rounded up to an even s, and the stamp is D = 3 * s pixels wide: 7 gives s = 8 and
  // D = 24, 255 gives 256 and 768.
  struct Case {
    int32_t size, s, d;
  } cases[] = {{1, 2, 6}, {0, 0, 0}, {2, 2, 6}, {7, 8, 24}, {255, 256, 768}};
  for (const Case& c : cases) {
    ASSERT_EQ(p.pen.SetPenSize(c.size), 0);
    EXPECT_EQ(p.pen.GetPenSize(), c.s);
    EXPECT_EQ(p.pen.GetProfileSize(), c.d);
    const uint16_t* prof = p.pen.GetProfile();
    // Size 0 is accepted but leaves no profile, so the pixel checks below must be skipped.
    if (c.d == 0) {
      EXPECT_EQ(prof, nullptr);
      continue;
    }
    ASSERT_NE(prof, nullptr);
    const int32_t D = c.d;
    uint16_t top = 0;
    for (int32_t j = 0; j < D; ++j)
      for (int32_t i = 0; i < D; ++i) {
        const uint16_t v = prof[j * D + i];
        // D is even, so each row and column has a mirror partner and no centre line is left over:
        // with D = 6, column 0 pairs with 5 and column 2 with 3.
        ASSERT_EQ(v, prof[j * D + (D - 1 - i)]);
        ASSERT_EQ(v, prof[(D - 1 - j) * D + i]);
        ASSERT_LE(v, 4096 + 2048);
        top = std::max(top, v);
      }
    EXPECT_EQ(prof[0], 0);  // the corner lies outside the disc
    // Only pens of s = 8 and more have to rise above 4096; for smaller ones any height above zero
    // will do.
    EXPECT_GT(top, c.s >= 8 ? 4096 : 0);
  }
  EXPECT_EQ(p.pen.SetPenSize(256), -10002);
  EXPECT_EQ(p.pen.SetPenSize(-1), -10002);
  // An outer ratio that would need longer lines than the stamp has is refused.
  const PenHeightParam wide{65536, 2048, 4096, 4};
  ASSERT_EQ(p.pen.SetHeightParam(&wide), 0);
  // With the ratio 4, size 200 would need D = 800 and is refused, while 193 becomes 194 and D =
  // 776 still fits. The refused call leaves the pen at 256, the size set by the last case of the
  // loop.
  EXPECT_EQ(p.pen.SetPenSize(200), -10002);
  EXPECT_EQ(p.pen.GetPenSize(), 256);
  EXPECT_EQ(p.pen.SetPenSize(193), 0);
  EXPECT_EQ(p.pen.GetProfileSize(), 776);
}

TEST(QonZPenMetaBase, ParametersThatWouldDivideByZeroAreRefused) {
  HeightPen p(4, 4);
  // The first entry has a zero full scale; in the second the two middle values cancel out, 100 +
  // -100 = 0. Both are refused and the earlier parameters stay in force.
  const PenHeightParam bad[] = {{0, 2048, 4096, 3}, {65536, 100, -100, 3}};
  for (const PenHeightParam& b : bad) EXPECT_EQ(p.pen.SetHeightParam(&b), -10002);
  EXPECT_EQ(p.pen.GetHeightParam()->fullScale, 65536);
  // Mode 0 takes two bytes for each pixel, 10 * 3 * 2 = 60, and mode 1 half of that. A mode
  // outside the known ones gives -1.
  EXPECT_EQ(QonZPenMetaBase::HeightBufferSize(10, 3, 0), 60);
  EXPECT_EQ(QonZPenMetaBase::HeightBufferSize(10, 3, 1), 30);
  EXPECT_EQ(QonZPenMetaBase::HeightBufferSize(10, 3, 3), -1);
}

TEST(QonZPenMetaBase, RepeatedStampsSaturateBelowTheTop) {
  HeightPen p(20, 20);
  ASSERT_EQ(p.pen.SetPenSize(5), 0);  // s = 6, D = 18
  const uint16_t* heights = p.pen.GetHeightBuffer();
  uint16_t last = 0;
  for (int n = 0; n < 200; ++n) {
    QonZRect changed;
    p.pen.DrawAt(10, 10, &changed);
    // Half of D = 18 is 9, so a stamp at 10 covers 1 up to but not including 19.
    EXPECT_EQ(changed, QonZRect(1, 1, 19, 19));
    // Heights are 16 bits wide; a sum that wrapped round instead of saturating would show here as
    // a drop.
    ASSERT_GE(heights[10 * 20 + 10], last);
    last = heights[10 * 20 + 10];
  }
  EXPECT_GT(last, 60000);
  // The shaded pixels are the grey of their height above the base.
  const uint32_t px = p.target[10 * 20 + 10];
  // Even the highest possible value stays below the cap: (65535 - 4096) / 256 = 239.
  const uint32_t grey = std::min(255, (last - 4096) / 256);
  EXPECT_EQ(px & 0xFFFFFF, grey | grey << 8 | grey << 16);
}

TEST(QonZPenMetaBase, NothingHappensWithoutProfileOrHeights) {
  HeightPen p(10, 10);
  // Starts as a non-empty rectangle, so the comparison below proves that DrawAt writes an empty
  // one even when it draws nothing.
  QonZRect changed(1, 1, 2, 2);
  EXPECT_EQ(p.pen.DrawAt(5, 5, &changed), 0);  // no pen size yet
  EXPECT_EQ(changed, QonZRect());
  // This pen gets a target and a size but no SetupHeightBuffer call. Drawing and redrawing then
  // return 0 and leave the target untouched.
  QonZPenMetaBase bare;
  bare.Reset();
  std::vector<uint32_t> t(100);
  bare.SetDrawTarget(t.data(), 10, 10);
  bare.SetPenSize(3);
  EXPECT_EQ(bare.DrawAt(5, 5, &changed), 0);
  EXPECT_EQ(bare.Redraw(nullptr, &changed), 0);
  EXPECT_EQ(t, std::vector<uint32_t>(100));
}

TEST(QonZPenMetaBase, ReversedRedrawRectangleShadesTheSamePixels) {
  HeightPen a(12, 9), b(12, 9);
  for (HeightPen* p : {&a, &b}) {
    uint16_t* hb = p->pen.GetHeightBuffer();
    // Each pixel has its own height, so a shift or swap in the redraw would show. The largest,
    // 4096 + 107 * 500 = 57596, still fits in 16 bits.
    for (int32_t i = 0; i < 12 * 9; ++i) hb[i] = uint16_t(4096 + i * 500);
  }
  QonZRect ca, cb;
  const QonZRect ordered(2, 1, 10, 8), reversed(10, 8, 2, 1);
  a.pen.Redraw(&ordered, &ca);
  b.pen.Redraw(&reversed, &cb);
  // The reported rectangle is the whole ordered one, including row 7, although that row is not
  // shaded.
  EXPECT_EQ(ca, ordered);
  EXPECT_EQ(cb, ordered);
  EXPECT_EQ(a.target, b.target);
  // Rows 1 to 6 are shaded, the last row of the rectangle is left.
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 12; ++x)
      EXPECT_EQ(a.target[y * 12 + x] != 0, x >= 2 && x < 10 && y >= 1 && y <= 6) << x << "," << y;
}

TEST(QonZPenMetaBase, StorageModesKeepHeightsTheirOwnWay) {
  // Checkerboard: only odd column-plus-row pixels are stored, at y * w + x / 2 on every row.
  HeightPen cb(9, 6, 1);
  // Size 1 becomes s = 2 and D = 6, so the stamp reaches three pixels to each side of the centre.
  ASSERT_EQ(cb.pen.SetPenSize(1), 0);
  cb.pen.DrawAt(4, 3, nullptr);
  const uint16_t* hb = cb.pen.GetHeightBuffer();
  // A row holds 9 / 2 = 4 entries, so the index is 14. Pixel (4, 3) is the stored one because 4 +
  // 3 is odd.
  EXPECT_GT(hb[3 * 4 + 2], 0);  // pixel (4, 3) or (5, 3) share entry 2; (4, 3) is stored
  // Alpha storage: the heights are the inverted 16-bit pair of alpha bytes.
  HeightPen al(8, 8, 2);
  ASSERT_EQ(al.pen.ClearHeights(0), 0);
  for (uint32_t& v : al.target) v |= 0xFF000000u;  // alpha 255 everywhere: height 0
  ASSERT_EQ(al.pen.SetPenSize(1), 0);
  al.pen.DrawAt(4, 4, nullptr);
  // The pixel at the even column holds the low byte and its right neighbour the high byte. A pair
  // of 65535 means height 0, so any smaller value shows that the stamp raised the height.
  const uint32_t a0 = al.target[4 * 8 + 4] >> 24, a1 = al.target[4 * 8 + 5] >> 24;
  EXPECT_LT(a1 * 256 + a0, 65535u);
}

TEST(QonZPenMetaBase, StampsEverywhereAroundASmallTarget) {
  for (int32_t mode = 0; mode < 3; ++mode) {
    HeightPen p(7, 5, mode);
    ASSERT_EQ(p.pen.SetPenSize(3), 0);  // D = 12
    // The centres run far enough out for stamps that miss the target on each side: half of D is 6,
    // so at x = -9 the right edge would be -3, and at y = 13 the top would be 7, below the last
    // row.
    for (int32_t y = -9; y < 14; ++y)
      for (int32_t x = -9; x < 16; ++x) {
        QonZRect changed;
        p.pen.DrawAt(x, y, &changed);
        // The stamp clipped to the 7 x 5 target: at (0, 0) it is (0, 0, 6, 5).
        const QonZRect expect(std::max(x - 6, 0), std::max(y - 6, 0), std::min(x + 6, 7), std::min(y + 6, 5));
        // A stamp that misses must report the default rectangle, not the crossed edges that the
        // clipping above leaves.
        if (expect.IsEmpty())
          EXPECT_EQ(changed, QonZRect());
        else
          EXPECT_EQ(changed, expect);
      }
    QonZRect all;
    p.pen.Redraw(nullptr, &all);
    EXPECT_EQ(all, QonZRect(0, 0, 7, 5));
  }
}

}  // namespace
