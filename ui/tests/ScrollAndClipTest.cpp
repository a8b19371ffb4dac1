// Scrolling a context's pixels with an update region, region data, clip
// combination with region difference, and wide solid pens.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ui/DeviceContext.h"
#include "ui/Region.h"

namespace {

// The negated height makes the section top-down, with 32 bits per pixel so that colours are kept
// exactly.
std::unique_ptr<plat::DeviceContext> Memory(int32_t w, int32_t h) {
  auto dc = plat::DeviceContext::CreateMemory();
  dc->SelectBitmap(plat::Bitmap::CreateSection(w, -h, 32));
  return dc;
}

// Each pixel's colour names its position.
void Number(plat::DeviceContext& dc, int32_t w, int32_t h) {
  // Coordinates must stay below 256 to fit a colour byte. The constant blue 7 keeps pixel 0,0
  // distinct from the black of a fresh bitmap.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) dc.SetPixel(x, y, plat::Rgb(uint32_t(x), uint32_t(y), 7));
}

// The sum equals the area only while the region's rectangles don't overlap. The product is widened
// to 64 bits before it is taken.
int64_t Area(const plat::Region& r) {
  int64_t a = 0;
  for (const plat::Rect& p : r.Rects()) a += int64_t{p.right - p.left} * (p.bottom - p.top);
  return a;
}

}  // namespace

// The exposed area is the scrolled rectangle minus its shifted copy. Moving 20 by 20 pixels by 4,4
// leaves a 16 by 16 overlap, so 400 - 256 = 144 pixels are exposed in an L shape whose bounds are
// still the full rectangle. A shift wider than the surface exposes everything.
TEST(ScrollDC, MovesPixelsInsideTheClipAndReportsWhatWasUncovered) {
  struct Case {
    int32_t dx, dy;
    plat::Rect scroll, clip;
    plat::Rect exposedBounds;
    int64_t exposedArea;
  } cases[] = {
      {10, 0, {0, 0, 60, 40}, {0, 0, 60, 40}, {0, 0, 10, 40}, 400},
      {-5, -3, {0, 0, 60, 40}, {0, 0, 60, 40}, {0, 0, 60, 40}, 60 * 40 - 55 * 37},
      {4, 4, {10, 10, 30, 30}, {0, 0, 60, 40}, {10, 10, 30, 30}, 400 - 256},
      {100, 0, {0, 0, 60, 40}, {0, 0, 60, 40}, {0, 0, 60, 40}, 2400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    auto dc = Memory(60, 40);
    Number(*dc, 60, 40);
    // The region starts out non-empty to show that ScrollDC replaces its content. In the third
    // case 1,1 is outside the exposed part, and keeping it would make the area 145.
    plat::Region update(plat::Rect{1, 1, 2, 2});
    plat::Rect bounds;
    ASSERT_TRUE(dc->ScrollDC(c.dx, c.dy, &c.scroll, &c.clip, &update, &bounds));
    EXPECT_EQ(bounds, c.exposedBounds);
    EXPECT_EQ(Area(update), c.exposedArea);
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 60; ++x) {
        const int32_t sx = x - c.dx, sy = y - c.dy;
        // Pixels may land outside the scrolled rectangle as long as the clip allows it: in the
        // third case they reach column 33.
        const bool moved = x >= c.scroll.left + c.dx && x < c.scroll.right + c.dx && y >= c.scroll.top + c.dy &&
                           y < c.scroll.bottom + c.dy && x < 60 && y < 40;
        if (!moved) continue;
        ASSERT_EQ(dc->GetPixel(x, y), plat::Rgb(uint32_t(sx), uint32_t(sy), 7)) << x << "," << y;
        ASSERT_FALSE(update.Contains(x, y));
      }
  }
  // With no bitmap selected there is nothing to scroll, and the call reports failure.
  auto none = plat::DeviceContext::CreateMemory();
  EXPECT_FALSE(none->ScrollDC(1, 1, nullptr, nullptr, nullptr, nullptr));
}

// A call with no buffer returns the size needed, and a second call fills the block. A buffer one
// byte short gets 0. The rectangle count is compared with Rects() and not with 2, since a region
// may split its area differently from how it was built.
TEST(RegionData, SizeThenRectangles) {
  plat::Region r(plat::Rect{0, 0, 10, 10});
  r.Union(plat::Rect{20, 5, 30, 8});
  const uint32_t need = plat::GetRegionData(r, 0, nullptr);
  ASSERT_EQ(need, sizeof(plat::RegionDataHeader) + r.Rects().size() * sizeof(plat::Rect));
  std::vector<uint8_t> block(need);
  EXPECT_EQ(plat::GetRegionData(r, need - 1, block.data()), 0u);
  ASSERT_EQ(plat::GetRegionData(r, need, block.data()), need);
  plat::RegionDataHeader h;
  std::memcpy(&h, block.data(), sizeof h);
  EXPECT_EQ(h.size, 32u);
  EXPECT_EQ(h.count, r.Rects().size());
  EXPECT_EQ(h.bound, (plat::Rect{0, 0, 30, 10}));
  for (uint32_t i = 0; i < h.count; ++i) {
    plat::Rect q;
    std::memcpy(&q, block.data() + sizeof h + i * sizeof q, sizeof q);
    EXPECT_EQ(q, r.Rects()[i]);
  }
  // An empty region still needs its header.
  EXPECT_EQ(plat::GetRegionData(plat::Region(), 0, nullptr), sizeof(plat::RegionDataHeader));
}

// With no clip set, the difference is taken from the full 20 by 20 bitmap, so the fill paints
// everything but the hole.
TEST(ExtSelectClipRegion, DifferenceStartsFromTheWholeBitmap) {
  auto dc = Memory(20, 20);
  const plat::Region hole(plat::Rect{5, 5, 10, 10});
  EXPECT_GT(dc->ExtSelectClipRegion(&hole, plat::kRgnDiff), 0);
  dc->FillSolidRect(plat::Rect{0, 0, 20, 20}, plat::Rgb(255, 0, 0));
  // A null region is refused for a difference but means "remove the clip" for kRgnCopy below.
  // After that GetClipRegion has nothing to report.
  EXPECT_EQ(dc->ExtSelectClipRegion(nullptr, plat::kRgnDiff), 0);
  EXPECT_EQ(dc->ExtSelectClipRegion(&hole, 99), 0);
  EXPECT_GT(dc->ExtSelectClipRegion(nullptr, plat::kRgnCopy), 0);
  plat::Region clip;
  EXPECT_FALSE(dc->GetClipRegion(&clip));
  EXPECT_EQ(dc->GetPixel(4, 4), plat::Rgb(255, 0, 0));
  EXPECT_EQ(dc->GetPixel(5, 5), plat::Rgb(0, 0, 0));
  EXPECT_EQ(dc->GetPixel(9, 9), plat::Rgb(0, 0, 0));
  // Right and bottom edges are exclusive: 9,9 is the last pixel of the hole and 10,10 is painted.
  EXPECT_EQ(dc->GetPixel(10, 10), plat::Rgb(255, 0, 0));
}

// A 3-wide line is centred on its path, so y = 10 covers rows 9 to 11.
TEST(WidePen, LinesAndOutlinesTakeThePenWidth) {
  auto dc = Memory(40, 40);
  dc->SelectPen(plat::SolidPen(plat::Rgb(0, 0, 255), 3));
  dc->MoveTo(5, 10);
  dc->LineTo(30, 10);
  for (int32_t y : {9, 10, 11}) EXPECT_EQ(dc->GetPixel(15, y), plat::Rgb(0, 0, 255)) << y;
  for (int32_t y : {8, 12}) EXPECT_EQ(dc->GetPixel(15, y), plat::Rgb(0, 0, 0)) << y;
  dc->SelectBrush(plat::NullBrush());
  dc->SelectPen(plat::SolidPen(plat::Rgb(0, 255, 0), 2));
  dc->Rectangle(20, 20, 30, 30);
  EXPECT_EQ(dc->GetPixel(21, 25), plat::Rgb(0, 255, 0));
  EXPECT_EQ(dc->GetPixel(22, 25), plat::Rgb(0, 0, 0));  // null brush: inside untouched
  // The right edge at 30 is exclusive, so a 2-wide outline drawn inside it takes columns 28 and
  // 29.
  EXPECT_EQ(dc->GetPixel(28, 25), plat::Rgb(0, 255, 0));
  EXPECT_EQ(dc->GetPixel(25, 28), plat::Rgb(0, 255, 0));
}
