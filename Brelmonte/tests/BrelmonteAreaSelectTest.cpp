// Selection layers of the preview on memory bitmaps: handle rectangles,
// guide lines and grid, the exclusive-or parts, and golden pictures.
#include "Brelmonte/BrelmonteAreaSelect.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "QonBasicLibs/core/QonZRectList.h"
#include "ui/Bitmap.h"
#include "ui/DeviceContext.h"
#include "ui/tests/GoldenImage.h"

namespace {

// Copies the list into a vector so that one EXPECT_EQ compares count, order and coordinates
// together.
std::vector<QonZRect> Rects(QonZRectList& list) {
  std::vector<QonZRect> out;
  for (int32_t i = 0, n = list.GetCount(); i < n; ++i) out.push_back(list.GetAt(i));
  return out;
}

// A memory context over a new 32-bit bitmap filled with one colour.
struct Canvas {
  // The context is made in the initializer list and the bitmap in the body, since the bitmap has
  // to be selected into the context before the fill can reach it.
  Canvas(int32_t w, int32_t h, plat::ColorRef fill) : dc(plat::DeviceContext::CreateMemory()) {
    bitmap = plat::Bitmap::CreateSection(w, h, 32);
    dc->SelectBitmap(bitmap);
    dc->FillSolidRect(plat::Rect{0, 0, w, h}, fill);
  }
  // A copy in row order, pixel (x, y) at y * width + x, so a snapshot taken before a drawing is
  // not changed by it and two snapshots compare with ==.
  std::vector<plat::ColorRef> Pixels() const {
    std::vector<plat::ColorRef> p;
    for (int32_t y = 0; y < bitmap->Height(); ++y)
      for (int32_t x = 0; x < bitmap->Width(); ++x) p.push_back(bitmap->GetPixel(x, y));
    return p;
  }
  // Declared before the context, so it is destroyed after it: the context goes while its selected
  // bitmap is still held.
  std::shared_ptr<plat::Bitmap> bitmap;
  std::unique_ptr<plat::DeviceContext> dc;
};

// The 12-pixel square of a handle around its centre: Handle(100, 100) is (94, 94, 106, 106).
QonZRect Handle(int32_t x, int32_t y) { return QonZRect(x - 6, y - 6, x + 6, y + 6); }

}  // namespace

// The order of the list is what callers index by: 0 to 3 are the corners clockwise from the top
// left, 4 the centre, 5 the circle, 6 to 9 the middles of the top, right, bottom and left edges. A
// missing circle leaves an empty rectangle at 5, so the edge middles do not move up. Where it
// exists it lies halfway from the centre to the right edge, at x = 75 for a rectangle 0 to 100
// wide.
TEST(BrelmonteAreaSelect, HandleRectanglesKeepTheirIndexesWithAndWithoutTheCircle) {
  BrelmonteAreaSelect layer(nullptr, nullptr, QonZRect(0, 0, 1000, 1000), QonZRect(), QonZScaleOffset());
  struct Case {
    QonZRect r;
    bool fixed;
    int32_t grow;
    std::vector<QonZRect> want;
  };
  // The last case shows the growth in numbers: the handle at corner (10, 10) is (4, 4, 16, 16),
  // and 6 more on each side makes (-2, -2, 22, 22). With a fixed aspect the list ends after index
  // 5.
  const std::vector<Case> cases = {
      // Right edge 20 pixels right of the centre: no circle, index 5 empty.
      {QonZRect(100, 100, 140, 160), false, 0,
       {Handle(100, 100), Handle(140, 100), Handle(140, 160), Handle(100, 160), Handle(120, 130), QonZRect(),
        Handle(120, 100), Handle(140, 130), Handle(120, 160), Handle(100, 130)}},
      // Exactly 50 pixels: the circle exists.
      {QonZRect(0, 0, 100, 40), false, 0,
       {Handle(0, 0), Handle(100, 0), Handle(100, 40), Handle(0, 40), Handle(50, 20), Handle(75, 20),
        Handle(50, 0), Handle(100, 20), Handle(50, 40), Handle(0, 20)}},
      // A fixed aspect offers no edge handles; 49 pixels: no circle.
      {QonZRect(0, 0, 98, 40), true, 0,
       {Handle(0, 0), Handle(98, 0), Handle(98, 40), Handle(0, 40), Handle(49, 20), QonZRect()}},
      // Grown by 6 as the trimming hit test asks; the empty one stays empty.
      {QonZRect(10, 10, 30, 30), true, 6,
       {QonZRect(-2, -2, 22, 22), QonZRect(18, -2, 42, 22), QonZRect(18, 18, 42, 42), QonZRect(-2, 18, 22, 42),
        QonZRect(8, 8, 32, 32), QonZRect()}},
  };
  for (const Case& c : cases) {
    // One layer serves all the cases, so the aspect mode has to be set again for each of them.
    layer.SetFixedAspect(c.fixed, 1.0);
    QonZRectList list;
    EXPECT_EQ(layer.GetHandleRects(c.r, &list, c.grow), 0);
    EXPECT_EQ(Rects(list), c.want) << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom;
  }
}

TEST(BrelmonteAreaSelect, EdgeMiddlesMoveToTheVisiblePartAndHitHandlesMapThroughTheTarget) {
  BrelmonteAreaSelect layer(nullptr, nullptr, QonZRect(0, 0, 1000, 1000), QonZRect(), QonZScaleOffset());
  // The clip cuts the rectangle 100..300 to 100..200 across but leaves its height whole. The top
  // middle therefore goes to x = (100 + 200) / 2 = 150, while the right middle stays on the true
  // edge at x = 300, outside the clip.
  layer.SetClipRect(QonZRect(0, 0, 200, 400));
  QonZRectList list;
  layer.GetHandleRects(QonZRect(100, 100, 300, 200), &list, 0);
  const std::vector<QonZRect> r = Rects(list);
  ASSERT_EQ(r.size(), 10u);
  EXPECT_EQ(r[4], Handle(200, 150));  // the centre stays the whole rectangle's
  EXPECT_EQ(r[6], Handle(150, 100));  // top middle on the visible 100..200
  EXPECT_EQ(r[7], Handle(300, 150));  // vertically the rectangle is whole
  EXPECT_EQ(r[8], Handle(150, 200));

  // The selection in image coordinates, the layer at 2x, the target at
  // 0.5 with offset (10, 20): window = image + (10, 20).
  BrelmonteAreaSelect mapped(nullptr, nullptr, QonZRect(0, 0, 1000, 1000), QonZRect(40, 60, 240, 160),
                             QonZScaleOffset(2.0, QonZVector2(0, 0)));
  // The layer's scale applies first, then the target's scale and offset: the left edge 40 becomes
  // 40 * 2 * 0.5 + 10 = 50 and the top edge 60 becomes 60 * 2 * 0.5 + 20 = 80.
  QonZScaleOffset target(0.5, QonZVector2(10, 20));
  QonZRectList hits;
  EXPECT_EQ(mapped.HitHandles(&target, &hits, 0), 0);
  ASSERT_EQ(hits.GetCount(), 10);
  EXPECT_EQ(hits.GetAt(0), Handle(50, 80));
  EXPECT_EQ(hits.GetAt(2), Handle(250, 180));
  // With an empty selection there are no handles to hit, which is told by -1 and not by an empty
  // list alone.
  BrelmonteAreaSelect empty(nullptr, nullptr, QonZRect(0, 0, 10, 10), QonZRect(), QonZScaleOffset());
  EXPECT_EQ(empty.HitHandles(&target, &hits, 0), -1);
}

TEST(BrelmonteAreaSelect, BoundingRectAndRegionFollowTheLimitWhileASelectionExists) {
  BrelmonteAreaSelect layer(nullptr, nullptr, QonZRect(10, 20, 110, 220), QonZRect(30, 40, 50, 60),
                            QonZScaleOffset());
  QonZRect b;
  layer.GetBoundingRect(&b, nullptr);
  // The bounds come from the limit (10, 20, 110, 220), not from the smaller selection, widened by
  // 6, half a handle, because a handle on the limit's edge reaches that far out.
  EXPECT_EQ(b, QonZRect(4, 14, 116, 226));
  layer.SetVisible(false);
  QonZRectList region;
  layer.AddUpdateRects(&region, nullptr);
  ASSERT_EQ(region.GetCount(), 1);  // hidden, still where it was drawn
  EXPECT_EQ(region.GetAt(0), b);
  EXPECT_FALSE(layer.IsSelectionVisible());
  layer.SetVisible(true);
  EXPECT_TRUE(layer.IsSelectionVisible());
  // Zero width with a height of 4 counts as no selection. The layer was made visible just before,
  // so the empty rectangle alone turns the answer to false and empties the bounds and the update
  // region.
  layer.SetSelection(QonZRect(5, 5, 5, 9));
  EXPECT_FALSE(layer.IsSelectionVisible());
  EXPECT_TRUE(layer.GetBoundingRect(&b, nullptr).IsEmpty());
  QonZRectList none;
  layer.AddUpdateRects(&none, nullptr);
  EXPECT_EQ(none.GetCount(), 0);
  // The colours: both green, blue-green-red-alpha order.
  EXPECT_EQ(std::vector<uint8_t>(layer.GetColour1(), layer.GetColour1() + 4), (std::vector<uint8_t>{0, 160, 0, 255}));
  EXPECT_EQ(std::vector<uint8_t>(layer.GetColour2(), layer.GetColour2() + 4), (std::vector<uint8_t>{0, 160, 0, 255}));
}

TEST(BrelmonteAreaSelect, GuideLinesAreTheThirdsAndACentreCross) {
  BrelmonteAreaSelect layer(nullptr, nullptr, QonZRect(), QonZRect(), QonZScaleOffset());
  QonZRectList list;
  // A rectangle without width has no thirds and is refused with -1.
  EXPECT_EQ(layer.GetGuideLines(QonZRect(0, 0, 0, 10), &list, 0), -1);
  EXPECT_EQ(layer.GetGuideLines(QonZRect(10, 20, 310, 170), &list, 0), 0);
  // w3 = 100, h3 = 50, half-length min(100, 50) / 6 = 8.
  EXPECT_EQ(Rects(list), (std::vector<QonZRect>{{110, 21, 110, 169}, {210, 21, 210, 169}, {11, 70, 309, 70},
                                                {11, 120, 309, 120}, {152, 95, 168, 95}, {160, 87, 160, 103}}));
}

TEST(BrelmonteAreaSelect, AHiddenLayerDrawsOnlyTheGridSpacedFromTheCentre) {
  // Window rectangle 400 x 300: step 300 / 4 + 4 = 79 around the centre
  // (200, 150): columns 42, 121, 200, 279, 358 and rows 71, 150, 229.
  BrelmonteAreaSelect layer(nullptr, nullptr, QonZRect(0, 0, 400, 300), QonZRect(0, 0, 400, 300), QonZScaleOffset());
  layer.SetGrid(true);
  layer.SetVisible(false);
  Canvas c(420, 320, plat::Rgb(255, 255, 255));
  EXPECT_EQ(layer.Draw(QonZScaleOffset(), c.dc.get(), nullptr, nullptr), 0);
  const std::set<int32_t> cols = {42, 121, 200, 279, 358}, rows = {71, 150, 229};
  // A grid line flips one bit of white, 255 ^ 64 = 191. Where a column meets a row the bit is
  // flipped twice, so the crossing is white again.
  const plat::ColorRef lined = plat::Rgb(191, 191, 191), crossed = plat::Rgb(255, 255, 255);
  int32_t wrong = 0;
  // The canvas is 20 pixels larger than the rectangle each way, so a line running past 400 or 300
  // is counted too. Counting gives one failure instead of one for each pixel.
  for (int32_t y = 0; y < 320; ++y)
    for (int32_t x = 0; x < 420; ++x) {
      const bool inside = x < 400 && y < 300;
      const bool v = inside && cols.count(x), h = inside && rows.count(y);
      const plat::ColorRef want = v && h ? crossed : (v || h ? lined : plat::Rgb(255, 255, 255));
      if (c.bitmap->GetPixel(x, y) != want) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  // Without the grid a hidden layer draws nothing; the context comes back
  // in its own state.
  layer.SetGrid(false);
  Canvas d(50, 50, plat::Rgb(255, 255, 255));
  const std::vector<plat::ColorRef> before = d.Pixels();
  // Set before the drawing, so a draw that leaves its own raster mode behind is noticed even
  // though no pixel changes.
  d.dc->SetROP2(plat::kR2CopyPen);
  layer.Draw(QonZScaleOffset(), d.dc.get(), nullptr, nullptr);
  EXPECT_EQ(d.Pixels(), before);
  EXPECT_EQ(d.dc->GetROP2(), plat::kR2CopyPen);
}

TEST(BrelmonteAreaSelect, DrawingTwiceInExclusiveOrRestoresEveryPixel) {
  // A noisy background, the whole layer (limit, frame, handles with the
  // circle, guide lines, grid) partly outside the bitmap.
  Canvas c(240, 200, 0);
  // A fixed seed makes the noise the same in every run. The low 8 bits are dropped because those
  // of such a generator repeat after short periods.
  uint32_t s = 12345;
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 240; ++x) {
      s = s * 1103515245u + 12345u;
      c.dc->SetPixel(x, y, (s >> 8) & 0xFFFFFF);
    }
  const std::vector<plat::ColorRef> before = c.Pixels();
  BrelmonteAreaSelect area(nullptr, nullptr, QonZRect(-20, 10, 300, 190), QonZRect(30, 20, 230, 170),
                           QonZScaleOffset(1.0, QonZVector2(5, 3)));
  area.SetGrid(true);
  // The rectangle holds the two end points, here (10, 180) and (200, 15), so top may be greater
  // than bottom and must not be normalized.
  BrelmonteLineSelect line(nullptr, nullptr, QonZRect(0, 0, 240, 200), QonZRect(10, 180, 200, 15), QonZScaleOffset());
  c.dc->SetROP2(plat::kR2XorPen);
  for (BrelmonteAreaSelect* layer : {static_cast<BrelmonteAreaSelect*>(&area), static_cast<BrelmonteAreaSelect*>(&line)}) {
    layer->Draw(QonZScaleOffset(), c.dc.get(), nullptr, nullptr);
    // Without this check a Draw that does nothing would pass the comparison after the second
    // drawing.
    EXPECT_NE(c.Pixels(), before);
    layer->Draw(QonZScaleOffset(), c.dc.get(), nullptr, nullptr);
    EXPECT_EQ(c.Pixels(), before);
  }
}

TEST(BrelmonteAreaSelect, UpdateAreaOutsideTheLayerDrawsNothingButTheGrid) {
  BrelmonteAreaSelect layer(nullptr, nullptr, QonZRect(10, 10, 60, 60), QonZRect(20, 20, 50, 50), QonZScaleOffset());
  Canvas c(120, 120, plat::Rgb(255, 255, 255));
  const std::vector<plat::ColorRef> before = c.Pixels();
  // The limit with its handle margin covers 4 to 66, so this area misses the layer entirely, while
  // the one below overlaps its top left corner.
  QonZRectList far(QonZRect(90, 90, 120, 120));
  layer.Draw(QonZScaleOffset(), c.dc.get(), &far, nullptr);
  EXPECT_EQ(c.Pixels(), before);
  QonZRectList near(QonZRect(0, 0, 30, 30));
  layer.Draw(QonZScaleOffset(), c.dc.get(), &near, nullptr);
  EXPECT_NE(c.Pixels(), before);
}

TEST(BrelmonteAreaSelect, GoldenAreaLayerWithHandlesLimitAndGrid) {
  Canvas c(160, 120, plat::Rgb(128, 128, 128));
  BrelmonteAreaSelect layer(nullptr, nullptr, QonZRect(0, 0, 300, 220), QonZRect(40, 30, 260, 190),
                            QonZScaleOffset(0.5, QonZVector2(0, 0)));
  layer.SetGrid(true);
  // Half scale plus the offset puts the selection at (25, 19, 135, 99). Its right edge is 55
  // pixels from the centre, enough for the circle, and the limit ends at (155, 114), inside the
  // canvas.
  layer.Draw(QonZScaleOffset(1.0, QonZVector2(5, 4)), c.dc.get(), nullptr, nullptr);
  EXPECT_GOLDEN(*c.bitmap, "BrelmonteAreaSelect");
}

TEST(BrelmonteLineSelect, GoldenLineWithEndHandles) {
  Canvas c(120, 90, plat::Rgb(128, 128, 128));
  BrelmonteLineSelect layer(nullptr, nullptr, QonZRect(0, 0, 120, 90), QonZRect(15, 70, 100, 20),
                            QonZScaleOffset());
  layer.Draw(QonZScaleOffset(), c.dc.get(), nullptr, nullptr);
  QonZRectList ends;
  layer.GetEndHandles(&ends, 0);
  // The ends keep the order of the rectangle: left and top first, then right and bottom.
  EXPECT_EQ(Rects(ends), (std::vector<QonZRect>{Handle(15, 70), Handle(100, 20)}));
  EXPECT_GOLDEN(*c.bitmap, "BrelmonteLineSelect");
  // A cleared line draws nothing.
  Canvas d(40, 40, plat::Rgb(128, 128, 128));
  const std::vector<plat::ColorRef> before = d.Pixels();
  // Drawn on a second canvas, so the line painted above cannot hide a remaining one.
  layer.ClearLine();
  layer.Draw(QonZScaleOffset(), d.dc.get(), nullptr, nullptr);
  EXPECT_EQ(d.Pixels(), before);
}
