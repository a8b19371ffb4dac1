// The layer display on the headless 32-bit screen: painting of rendering
// results (hooks, background, compacting, look-up tables, oversized
// counts), Draw and DrawLayer on refusing and empty layers, scrolling with
// and without copying, overlay insertion and ownership, and rendering a
// layer into a tiled image.
#include <gtest/gtest.h>

#include <vector>

#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/drawing/LookUpTableHolder.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "display/ui/QonXDispLayer.h"
#include "display/ui/QonXLayerDisp.h"
#include "display/ui/tests/DisplayTestSupport.h"

namespace {

// An element that records every rectangle it is asked to render and
// answers one result with its image under the view.
class CountingElement : public QonZBSBase {
public:
  // The element keeps a bare pointer and has no destructor, so the image has to outlive it and be
  // deleted elsewhere.
  CountingElement(QonZTccb* image, QonZRect bounds) : image_(image), bounds_(bounds) {}
  int16_t Render(QonZList* results, const QonZRect& update, void* display, int32_t) override {
    rendered.push_back(update);
    // The untyped pointer is read as a QonZScaleOffset, so a caller must pass that type or null,
    // which means the identity view.
    const QonZScaleOffset view = display ? *static_cast<const QonZScaleOffset*>(display) : QonZScaleOffset();
    // The result spans the whole update rectangle, not its overlap with the bounds, so the painter
    // also has to deal with the area outside the image.
    AddRenderingResult(results, update, view, image_, 0, 0, nullptr);
    return 0;
  }
  void GetPlacedRect(QonZRect* out, const QonZScaleOffset* outer) override {
    *out = outer ? outer->TransformRect(bounds_) : bounds_;
  }
  std::vector<QonZRect> rendered;

private:
  QonZTccb* image_;
  QonZRect bounds_;
};

class RefusingLayer : public QonZLayer {
public:
  // A non-zero status refuses the rendering; the tests expect this very value back from Draw and
  // DrawLayer.
  int16_t BeginRender(uint8_t) override { return -7; }
};

// An overlay that counts its draws and the update areas it saw.
class CountingOverlay : public QonXDispLayerBase {
public:
  // The placement is ignored, so the bounds are screen pixels at any view and the tests can state
  // clipped rectangles directly.
  QonZRect GetBoundingRect(QonZRect* out, const QonZScaleOffset*) override {
    if (out) *out = bounds;
    return bounds;
  }
  int16_t Draw(const QonZScaleOffset&, plat::DeviceContext*, QonZRectList* update, const QonZScaleOffset*) override {
    ++draws;
    // Keeps the first rectangle of the list, which is enough where a test expects a single one; an
    // empty or null list leaves the old value.
    if (update && update->GetCount() > 0) lastUpdate = update->GetAt(0);
    return 0;
  }
  QonZRect bounds{0, 0, 10, 10};
  QonZRect lastUpdate;
  int32_t draws = 0;
};

// It serves as a recognisable address: a test stores it as the blit hook and then checks that it
// is still there.
uint32_t Sentinel(uint32_t, plat::DeviceContext*, const plat::Rect*, const plat::Point*, plat::DeviceContext*) {
  return 1;
}

class QonXLayerDispTest : public DisplayTest {
protected:
  QonZTccb* Solid(int32_t w, int32_t h, uint32_t pixel) {
    return MakeImage(0, 0, w, h, [=](int32_t, int32_t) { return pixel; });
  }
  // Paints one result of the given images (null entries stay null).
  int16_t PaintOne(QonXLayerDisp& d, const QonZRect& rect, std::vector<QonZTccb*> images,
                   std::vector<LookUpTableHolder*> holders = {}) {
    QonZList results;
    // The first image creates the result and the others are appended to it as further records, so
    // the painter sees one result with several images. An empty vector still gives one record,
    // with a null image.
    AddRenderingResult(&results, rect, QonZScaleOffset(), images.empty() ? nullptr : images[0], 0, 0,
                       holders.empty() ? nullptr : holders[0]);
    auto* r = static_cast<QonZBSRenderingResultElement*>(results.GetTail());
    // The holder list may be shorter than the image list; the images past its end get no look-up
    // table.
    for (size_t k = 1; k < images.size(); ++k)
      r->AppendRecord(QonZScaleOffset(), images[k], 0, 0, k < holders.size() ? holders[k] : nullptr);
    return d.PaintRenderResults(screen.get(), &results);
  }
};

}  // namespace

TEST_F(QonXLayerDispTest, EmptyResultListInstallsNoHooks) {
  QonXLayerDisp d(&painter);
  auto* overlay = new CountingOverlay();
  // With an overlay present, painting a result would have a reason to install hooks, so leaving
  // them alone here is due to the empty list.
  ASSERT_EQ(d.InsertDispLayer(nullptr, QonZRect(), overlay, -1), 0);
  painter.blitHook = Sentinel;
  QonZList results;
  EXPECT_EQ(d.PaintRenderResults(screen.get(), &results), 0);
  EXPECT_EQ(painter.blitHook, &Sentinel);
  EXPECT_EQ(painter.fillHook, nullptr);
  // The painter belongs to the fixture, so the stand-alone hook is taken off before teardown uses
  // it again.
  painter.blitHook = nullptr;
}

TEST_F(QonXLayerDispTest, SingleResultWithoutImageOrBackgroundFillsTheBackground) {
  QonXLayerDisp d(&painter);
  painter.backgroundColour = plat::Rgb(9, 8, 7);
  ClearScreen(plat::Rgb(255, 255, 255));
  EXPECT_EQ(PaintOne(d, QonZRect(5, 5, 50, 40), {nullptr}), 0);
  EXPECT_EQ(ScreenAt(5, 5), 0x090807u);
  // Right and bottom are exclusive: (49, 39) is the last pixel filled and (50, 40) is untouched.
  EXPECT_EQ(ScreenAt(49, 39), 0x090807u);
  EXPECT_EQ(ScreenAt(50, 40), 0xFFFFFFu);
  // A lone record without an image is still passed to the painter's multi-image call, whereas
  // several null records, as in the compacting test, lead to no call.
  EXPECT_EQ(d.GetPaintCalls().images, 1);

  // With a background image the empty slot shows it at its own placement.
  d.SetBackgroundImage(sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr));
  const uint32_t blue = 0xFF0000FF;
  ASSERT_EQ(d.GetBackgroundImage()->CopyBlocksFrom(QonZRect(0, 0, 1, 1), QonZRect(0, 0, 1, 1), &blue, 1, 1), 0);
  // At scale 64 the single blue pixel covers 64 x 64 screen pixels, more than the 20 x 20 result
  // painted next.
  ASSERT_EQ(d.backgroundPlacement.SetXY(64.0, 0, 0), 0);
  EXPECT_EQ(PaintOne(d, QonZRect(0, 0, 20, 20), {nullptr}), 0);
  EXPECT_EQ(ScreenAt(10, 10), 0x0000FFu);
}

TEST_F(QonXLayerDispTest, MultiImageResultsAreCompacted) {
  QonXLayerDisp d(&painter);
  painter.fillOutside = 1;
  painter.backgroundColour = plat::Rgb(0, 0, 0);
  QonZTccb* red = Solid(20, 20, 0xFFFF0000);
  QonZTccb* green = Solid(40, 40, 0xFF00FF00);
  LookUpTableHolder holder;
  // The table has to exist in the holder, since the last case relies on it to be sent down the
  // converting path.
  ASSERT_NE(holder.GetOrCreate(), nullptr);
  struct Case {
    const char* name;
    std::vector<QonZTccb*> images;
    std::vector<LookUpTableHolder*> holders;
    // The wanted counts are in the order image, images, converted. Null entries are dropped first
    // and the number left picks the call: none, PaintImage for one, a multi-image call for two,
    // and the converting one if a table is among them.
    QonXLayerDisp::PaintCalls want;
  } cases[] = {
      {"all null", {nullptr, nullptr}, {}, {0, 0, 0}},
      {"one left", {nullptr, red, nullptr}, {}, {1, 0, 0}},
      {"two plain", {green, red}, {}, {0, 1, 0}},
      {"two with a table", {green, red}, {nullptr, &holder}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh display for each case starts its call counters at zero.
    QonXLayerDisp one(&painter);
    ClearScreen(plat::Rgb(255, 255, 255));
    EXPECT_EQ(PaintOne(one, QonZRect(0, 0, 40, 40), c.images, c.holders), 0);
    EXPECT_EQ(one.GetPaintCalls().image, c.want.image);
    EXPECT_EQ(one.GetPaintCalls().images, c.want.images);
    EXPECT_EQ(one.GetPaintCalls().converted, c.want.converted);
    // Applies to the last two cases. (5, 5) lies in both images and (30, 30) in the green one
    // alone, as red ends at 20.
    if (c.images.size() == 2 && c.images[0] == green) {
      // Either way the red image lies over the green one.
      EXPECT_EQ(ScreenAt(5, 5), 0xFF0000u);
      EXPECT_EQ(ScreenAt(30, 30), 0x00FF00u);
    }
  }
  // The single image kept goes through PaintImage: outside its 20 x 20
  // pixels the fill-outside strips show the background.
  ClearScreen(plat::Rgb(255, 255, 255));
  EXPECT_EQ(PaintOne(d, QonZRect(0, 0, 40, 40), {nullptr, red}), 0);
  EXPECT_EQ(ScreenAt(5, 5), 0xFF0000u);
  EXPECT_EQ(ScreenAt(30, 30), 0x000000u);
}

TEST_F(QonXLayerDispTest, CountsBeyondSixtyFourAreTakenAsSixtyFour) {
  QonXLayerDisp d(&painter);
  d.fillMissingImages = 1;
  QonZTccb* red = Solid(16, 16, 0xFFFF0000);
  struct Case {
    int32_t count;
    uint32_t want;
  } cases[] = {{100, 0xFF0000}, {-5, 0xFFFFFF}};
  for (const Case& c : cases) {
    QonZList results;
    AddRenderingResult(&results, QonZRect(0, 0, 16, 16), QonZScaleOffset(), red, 0, 0, nullptr);
    auto* r = static_cast<QonZBSRenderingResultElement*>(results.GetTail());
    // Appends until the result refuses, so every record it can hold is a real one before the count
    // is falsified.
    while (r->AppendRecord(QonZScaleOffset(), red, 0, 0, nullptr)) {
    }
    // The count is set by hand to a value that does not match the records. 100 must be cut to 64
    // and still paint red; -5 must paint nothing and leave the screen white.
    r->count = c.count;
    ClearScreen(plat::Rgb(255, 255, 255));
    EXPECT_EQ(d.PaintRenderResults(screen.get(), &results), 0);
    EXPECT_EQ(ScreenAt(8, 8), c.want) << c.count;
  }
}

TEST_F(QonXLayerDispTest, RefusedLayerGetsTheBackgroundColourAndTheStatus) {
  QonXLayerDisp d(&painter);
  RefusingLayer busy;
  // A refused layer is covered with the device context's own background colour, while the empty
  // layer further down shows the painter's background colour.
  screen->SetBkColor(plat::Rgb(1, 2, 3));
  ClearScreen(plat::Rgb(255, 255, 255));
  QonZRectList region;
  region.AddTail(QonZRect(0, 0, 10, 10));
  region.AddTail(QonZRect(50, 50, 60, 60));
  EXPECT_EQ(d.Draw(screen.get(), &region, &busy), -7);
  EXPECT_EQ(ScreenAt(5, 5), 0x010203u);
  EXPECT_EQ(ScreenAt(55, 55), 0x010203u);
  // Lies between the two rectangles of the region: they are filled one by one, not as their common
  // bounding rectangle.
  EXPECT_EQ(ScreenAt(30, 30), 0xFFFFFFu);
  EXPECT_EQ(d.DrawLayer(screen.get(), QonZRect(100, 100, 110, 110), &busy), -7);
  EXPECT_EQ(ScreenAt(105, 105), 0x010203u);

  QonZLayer empty;
  painter.backgroundColour = plat::Rgb(4, 5, 6);
  // A layer with no elements is not an error: the status is 0 and the area is painted as
  // background.
  EXPECT_EQ(d.DrawLayer(screen.get(), QonZRect(200, 0, 220, 20), &empty), 0);
  EXPECT_EQ(ScreenAt(210, 10), 0x040506u);
}

TEST_F(QonXLayerDispTest, ScrollWithoutCopyingRedrawsTheUpdateRectangle) {
  QonXLayerDisp d(&painter);
  d.scrollByCopying = 0;
  QonZLayer layer;
  auto* e = new CountingElement(Solid(300, 200, 0xFF808080), QonZRect(0, 0, 300, 200));
  ASSERT_EQ(layer.InsertElement(e, -2, nullptr, nullptr, true, 0), 0);
  const QonZRect client(0, 0, 320, 240), update(10, 20, 30, 40);
  // With copying off the screen content is not moved, so the caller's update rectangle is rendered
  // once, exactly as given.
  EXPECT_EQ(d.Scroll(screen.get(), &layer, 5, -3, client, &update), 0);
  ASSERT_EQ(e->rendered.size(), 1u);
  EXPECT_EQ(e->rendered[0], update);
  EXPECT_EQ(d.GetView().GetIntOffset(), QonZPoint(5, -3));

  QonZLayer none;
  EXPECT_EQ(d.Scroll(screen.get(), &none, 5, 5, client, nullptr), 0);
  // Scrolling a layer without elements succeeds but leaves the view alone; otherwise the offset
  // would now be (10, 2).
  EXPECT_EQ(d.GetView().GetIntOffset(), QonZPoint(5, -3));
}

TEST_F(QonXLayerDispTest, ScrollByCopyingRepaintsOnlyTheUncoveredArea) {
  QonXLayerDisp d(&painter);
  QonZLayer layer;
  QonZTccb* image = MakeImage(0, 0, 320, 240, [](int32_t x, int32_t y) { return Px(x, y); });
  auto* e = new CountingElement(image, QonZRect(0, 0, 320, 240));
  ASSERT_EQ(layer.InsertElement(e, -2, nullptr, nullptr, true, 0), 0);
  const QonZRect client(0, 0, 320, 240);
  ASSERT_EQ(d.DrawLayer(screen.get(), client, &layer), 0);
  // Forgets the full first draw, so the rectangles counted below come from the scroll alone.
  e->rendered.clear();
  ASSERT_EQ(d.Scroll(screen.get(), &layer, 12, 0, client, nullptr), 0);
  int64_t area = 0;
  for (const QonZRect& r : e->rendered) {
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, 12);
    area += int64_t{r.Width()} * r.Height();
  }
  // All rectangles lie within columns 0 to 11, so a sum of 12 * 240 = 2880 means the strip was
  // covered once. Repainting any copied column would break the limit of 12.
  EXPECT_EQ(area, 12 * 240);
  // The copied pixels show the image moved by 12; the repainted strip lies
  // left of the image (its empty fill).
  for (int32_t x : {12, 200, 319}) EXPECT_EQ(ScreenAt(x, 100), Px(x - 12, 100) & 0xFFFFFF) << x;
  for (int32_t x : {0, 11}) EXPECT_EQ(ScreenAt(x, 100), 0u) << x;
}

TEST_F(QonXLayerDispTest, BackgroundImageWidensTheScrollAndFollowsTheOffset) {
  struct Case {
    uint8_t fixed;
    // The case with fixed 0 scrolls the background along by (4, 6); with fixed 1 it stays at the
    // origin.
    QonZPoint backgroundOffset;
  } cases[] = {{0, QonZPoint(4, 6)}, {1, QonZPoint(0, 0)}};
  for (const Case& c : cases) {
    QonXLayerDisp d(&painter);
    d.scrollByCopying = 0;
    d.backgroundFixed = c.fixed;
    d.SetBackgroundImage(sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr));
    QonZLayer layer;
    auto* e = new CountingElement(Solid(8, 8, 0xFF000000), QonZRect(0, 0, 8, 8));
    // The element is needed for the scroll to happen at all, because a layer without one does not
    // move the view.
    ASSERT_EQ(layer.InsertElement(e, -2, nullptr, nullptr, true, 0), 0);
    const QonZRect client(0, 0, 100, 80);
    EXPECT_EQ(d.Scroll(screen.get(), &layer, 4, 6, client, nullptr), 0);
    ASSERT_EQ(e->rendered.size(), 1u);
    // The whole client is rendered although the element is just 8 x 8, as the background image may
    // show anywhere in it.
    EXPECT_EQ(e->rendered[0], client);
    EXPECT_EQ(d.backgroundPlacement.GetIntOffset(), c.backgroundOffset);
    // A change of scale leaves the background where it is.
    QonZScaleOffset zoom;
    ASSERT_EQ(zoom.SetXY(2.0, 50, 50), 0);
    d.LayerZoomUpdate(zoom);
    EXPECT_EQ(d.backgroundPlacement.GetIntOffset(), c.backgroundOffset);
  }
}

TEST_F(QonXLayerDispTest, RefusedInsertionLeavesTheOverlayWithTheCaller) {
  QonXLayerDisp d(&painter);
  auto* a = new CountingOverlay();
  auto* b = new CountingOverlay();
  auto* c = new CountingOverlay();
  ASSERT_EQ(d.InsertDispLayer(nullptr, QonZRect(), a, 0), 0);
  ASSERT_EQ(d.InsertDispLayer(nullptr, QonZRect(), b, -1), 0);
  // With two overlays, 5 is past the end. The refusal must leave the list as it was, draw nothing
  // and keep c free, because c is inserted again below.
  EXPECT_EQ(d.InsertDispLayer(screen.get(), QonZRect(0, 0, 100, 100), c, 5), QonXLayerDisp::kBadPosition);
  EXPECT_EQ(d.Overlays().GetCount(), 2);
  EXPECT_TRUE(c->IsFree());
  EXPECT_EQ(a->draws + b->draws, 0);
  // Inserted after a: the overlays from position 1 on redraw its clipped
  // rectangle.
  c->bounds = QonZRect(5, 5, 500, 500);
  // The order becomes a, c, b. The overlay's 5 to 500 is clipped to the client's 100, and a, lying
  // below the new one, is not redrawn.
  ASSERT_EQ(d.InsertDispLayer(screen.get(), QonZRect(0, 0, 100, 100), c, 1), 0);
  EXPECT_EQ(d.GetOverlay(1), c);
  EXPECT_EQ(a->draws, 0);
  EXPECT_EQ(c->draws, 1);
  EXPECT_EQ(b->draws, 1);
  EXPECT_EQ(b->lastUpdate, QonZRect(5, 5, 100, 100));
  // A refused overlay stays the caller's to delete.
  auto* stray = new CountingOverlay();
  EXPECT_EQ(d.InsertDispLayer(nullptr, QonZRect(), stray, 9), QonXLayerDisp::kBadPosition);
  // Deleting it here is correct only because the insertion was refused; an accepted overlay is
  // left to the display.
  delete stray;
}

TEST_F(QonXLayerDispTest, OverlaysDrawWhileResultsArePainted) {
  QonXLayerDisp d(&painter);
  auto* overlay = new CountingOverlay();
  ASSERT_EQ(d.InsertDispLayer(nullptr, QonZRect(), overlay, -1), 0);
  QonZTccb* red = Solid(64, 64, 0xFFFF0000);
  EXPECT_EQ(PaintOne(d, QonZRect(0, 0, 64, 64), {red}), 0);
  // A lower bound, since the overlay is drawn from the painter's hooks and may be called once per
  // piece painted.
  EXPECT_GE(overlay->draws, 1);
  EXPECT_EQ(ScreenAt(10, 10), 0xFF0000u);
  // Both hooks are removed after painting, so a later use of the shared painter does not call into
  // this display.
  EXPECT_EQ(painter.blitHook, nullptr);
  EXPECT_EQ(painter.fillHook, nullptr);
}

TEST_F(QonXLayerDispTest, LayerOfOneBitmapRendersIntoAnEqualTiledImage) {
  QonZTccb* source = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  // With blocks of 64, 130 x 70 takes 3 x 2 blocks, the last column 2 pixels wide and the last row
  // 6 high, so partly filled blocks are rendered too.
  std::vector<uint32_t> px(130 * 70);
  for (int32_t y = 0; y < 70; ++y)
    for (int32_t x = 0; x < 130; ++x) px[size_t(y * 130 + x)] = Px(x, y);
  ASSERT_EQ(source->CopyBlocksFrom(QonZRect(0, 0, 130, 70), QonZRect(0, 0, 130, 70), px.data(), 130, 70), 0);
  QonZLayer layer;
  ASSERT_EQ(layer.InsertElement(new QonZBSBitmap(source), -2, nullptr, nullptr, true, 0), 0);
  QonZTccb* out = Kept(NewImage());
  ASSERT_EQ(RenderLayerToTccb(&layer, QonZRect(0, 0, 130, 70), QonZScaleOffset(), out, &painter), 0);
  // Counting the differences gives one failure with a total instead of up to 9100 separate
  // messages.
  int32_t wrong = 0;
  for (int32_t y = 0; y < 70; ++y)
    for (int32_t x = 0; x < 130; ++x) wrong += Get(out, x, y) != Px(x, y);
  EXPECT_EQ(wrong, 0);
}

TEST_F(QonXLayerDispTest, InsertionAtEitherEndRedrawsEveryOverlay) {
  for (int32_t position : {-1, 0}) {
    QonXLayerDisp d(&painter);
    auto* a = new CountingOverlay();
    auto* b = new CountingOverlay();
    // Without a device context an insertion draws nothing, so the single draw expected of a below
    // comes from inserting b.
    ASSERT_EQ(d.InsertDispLayer(nullptr, QonZRect(), a, -1), 0);
    ASSERT_EQ(d.InsertDispLayer(screen.get(), QonZRect(2, 3, 50, 50), b, position), 0);
    // Position -1 appends, giving index 1, and 0 puts the overlay in front of a.
    EXPECT_EQ(d.GetOverlay(position < 0 ? 1 : 0), b);
    EXPECT_EQ(a->draws, 1) << position;
    EXPECT_EQ(b->draws, 1) << position;
    // The new overlay's bounds of 0 to 10 clipped to the client, which starts at (2, 3). The
    // overlay already there is given the same area.
    EXPECT_EQ(a->lastUpdate, QonZRect(2, 3, 10, 10));
  }
}

// Needs no fixture: it looks at the process-wide objects and their defaults without painting.
// Equal addresses show that repeated calls return the same display.
TEST(QonXLayerDispProcess, OneDisplayOverTheProcessPainter) {
  EXPECT_EQ(&QonXGetLayerDisp(), &QonXGetLayerDisp());
  EXPECT_EQ(QonXGetLayerDisp().GetPainter(), &QonXGetTccbDisp());
  EXPECT_EQ(QonXGetLayerDisp().scrollByCopying, 1);
  EXPECT_EQ(QonXGetLayerDisp().GetBackgroundImage(), nullptr);
}
