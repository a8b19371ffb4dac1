// Overlay layers: image rectangles and their update areas, polygon frames,
// the edge test, handle hits, drawing on the headless screen, the runtime
// class table.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "display/ui/QonXDispLayer.h"
#include "display/ui/tests/DisplayTestSupport.h"

namespace {

class QonXDispLayerTest : public DisplayTest {
protected:
  // A TCCB layer item of a w x h image whose pixels are given.
  QonXDispLayerTCCBItem* AddImage(QonXDispLayerTCCB& layer, int32_t w, int32_t h, double x, double y,
                                  uint32_t pixel = 0xFF102030) {
    auto* item = new QonXDispLayerTCCBItem();
    // MakeImage puts the image in the fixture's list, so it is deleted in TearDown, after the
    // test's local layer has gone.
    item->image = MakeImage(0, 0, w, h, [=](int32_t, int32_t) { return pixel; });
    item->x = x;
    item->y = y;
    layer.Items().AddTail(item);
    return item;
  }
  // With the default half size of 3 a handle at 10 spans pixels 7 to 13, which is where the
  // expected rectangles further down get their edges.
  static QonXDispLayerPolygonItem* AddPolygon(QonXDispLayerPolygon& layer, std::vector<QonZVector2> points,
                                              int32_t half = 3, bool handles = true) {
    auto* item = new QonXDispLayerPolygonItem();
    for (const QonZVector2& p : points) item->points.AddPoint(p);
    item->handleHalfSize = half;
    item->handles = handles ? 1 : 0;
    layer.Items().AddTail(item);
    return item;
  }
  static std::vector<QonZRect> Rects(QonZRectList& list) {
    std::vector<QonZRect> out;
    for (int32_t i = 0; i < list.GetCount(); ++i) out.push_back(list.GetAt(i));
    return out;
  }
  // Pixel count of the union of disjoint rectangles, and whether each
  // lies inside outer and outside inner.
  static int64_t FrameArea(const std::vector<QonZRect>& rs, const QonZRect& outer, const QonZRect& inner) {
    // The areas are simply added, so an overlap between two rectangles would count twice and make
    // the sum too large.
    int64_t area = 0;
    for (const QonZRect& r : rs) {
      // The intersection equals r exactly when r lies wholly inside outer.
      EXPECT_EQ(r & outer, r);
      EXPECT_FALSE(QonZRect::Intersects(r, inner));
      area += int64_t{r.Width()} * r.Height();
    }
    return area;
  }
};

QonZScaleOffset At(double scale, double x, double y) {
  QonZScaleOffset t;
  EXPECT_EQ(t.SetXY(scale, x, y), 0);
  return t;
}

}  // namespace

TEST_F(QonXDispLayerTest, ImageRectanglesAndTheirUpdateAreas) {
  QonXDispLayerTCCB layer;
  AddImage(layer, 5, 5, 10, 10);
  AddImage(layer, 4, 6, 2.5, 3.0);
  QonZRect r;
  // The position is the image's centre and half the size goes to either side: 5 / 2 = 2, so 10 - 2
  // to 10 + 2.
  layer.GetImageRect(&r, 0, nullptr);
  EXPECT_EQ(r, QonZRect(8, 8, 12, 12));
  // The centre through the placement, floor-converted: 2.5 * 2 + 1 = 6.
  const QonZScaleOffset doubled = At(2.0, 1, 1);
  layer.GetImageRect(&r, 1, &doubled);
  // The placement moves the centre to (6, 7), but the 4 x 6 size is not scaled: 6 - 2 to 6 + 2 and
  // 7 - 3 to 7 + 3.
  EXPECT_EQ(r, QonZRect(4, 4, 8, 10));
  // Index 2 is one past the two items. A bad index gives an empty rectangle from one call and a
  // status of -1 from the others.
  for (int32_t bad : {-1, 2}) {
    layer.GetImageRect(&r, bad, nullptr);
    EXPECT_EQ(r, QonZRect()) << bad;
    QonZVector2 p;
    EXPECT_EQ(layer.GetImagePosition(&p, bad), int16_t(0xFFFF));
    EXPECT_EQ(layer.SetImagePosition(QonZVector2(1, 1), bad), int16_t(0xFFFF));
  }
  EXPECT_EQ(layer.SetImagePosition(QonZVector2(20, 30), 0), 0);
  QonZVector2 p;
  EXPECT_EQ(layer.GetImagePosition(&p, 0), 0);
  EXPECT_EQ(p.x, 20);
  EXPECT_EQ(p.y, 30);
  // Item 0 goes back to (10, 10) because the update areas checked below are worked out from there.
  EXPECT_EQ(layer.SetImagePosition(QonZVector2(10, 10), 0), 0);

  // Hidden, the layer still reports where it was drawn, grown by 3.
  layer.SetVisible(false);
  QonZRectList list;
  layer.AddUpdateRects(&list, nullptr);
  // Item 0 spans 8 to 12, grown to 5 to 15. Item 1 has its centre floored to (2, 3) and grows to
  // -3 to 7 across and -3 to 9 down, so the pixel at 14 can come from item 0 alone.
  EXPECT_TRUE(list.IntersectsRect(QonZRect(5, 5, 6, 6)));
  EXPECT_TRUE(list.IntersectsRect(QonZRect(14, 14, 15, 15)));
  EXPECT_FALSE(list.IntersectsRect(QonZRect(15, 15, 16, 16)));
  layer.GetBoundingRect(&r, nullptr);
  // The union of both grown rectangles: the low corner comes from item 1, the high one from item
  // 0.
  EXPECT_EQ(r, QonZRect(-3, -3, 15, 15));
  // An item not shown takes part in nothing.
  layer.GetItem(0)->shown = 0;
  layer.GetItem(1)->shown = 0;
  layer.GetBoundingRect(&r, nullptr);
  EXPECT_EQ(r, QonZRect());
  list.Clear();
}

TEST_F(QonXDispLayerTest, ImagesDrawTheirCoveredPixels) {
  QonXDispLayerTCCB layer;
  auto* item = new QonXDispLayerTCCBItem();
  item->image = MakeImage(0, 0, 4, 4, [](int32_t x, int32_t y) -> uint32_t {
    // A zero top byte marks a pixel as uncovered, whatever its colour bytes hold.
    return x == y ? 0x00FFFFFF : 0xFF112233;  // the diagonal uncovered
  });
  item->x = 50;
  item->y = 40;
  layer.Items().AddTail(item);
  ClearScreen(plat::Rgb(255, 255, 255));
  // The image covers 48 to 51 across and 38 to 41 down, so this area misses it and nothing may be
  // drawn.
  QonZRectList away(QonZRect(0, 0, 10, 10));
  layer.Draw(QonZScaleOffset(), screen.get(), &away, nullptr);
  EXPECT_EQ(ScreenAt(49, 38), 0xFFFFFFu);
  // A single pixel of overlap is enough to have the whole image drawn, not just the part inside
  // the update area.
  QonZRectList update(QonZRect(48, 38, 49, 39));
  layer.Draw(QonZScaleOffset(), screen.get(), &update, nullptr);
  EXPECT_EQ(ScreenAt(48, 38), 0xFFFFFFu);  // diagonal
  EXPECT_EQ(ScreenAt(49, 38), 0x112233u);
  EXPECT_EQ(ScreenAt(50, 41), 0x112233u);  // drawn beyond the update area
  // The update area still overlaps the image, so it is the hidden state alone that stops this
  // draw.
  layer.SetVisible(false);
  ClearScreen(plat::Rgb(255, 255, 255));
  layer.Draw(QonZScaleOffset(), screen.get(), &update, nullptr);
  EXPECT_EQ(ScreenAt(49, 38), 0xFFFFFFu);
}

TEST_F(QonXDispLayerTest, RectanglePolygonReportsItsFrameInEitherWinding) {
  const std::vector<QonZVector2> windings[] = {
      {{10, 10}, {50, 10}, {50, 30}, {10, 30}},
      {{10, 10}, {10, 30}, {50, 30}, {50, 10}},
  };
  // Each side is a band 3 pixels to either side of its line. Outer runs from 10 - 3 to 50 + 3 + 1,
  // and inner from 10 + 3 + 1 to 50 - 3, right and bottom being exclusive.
  const QonZRect outer(7, 7, 54, 34), inner(14, 14, 47, 27);
  for (const auto& points : windings) {
    QonXDispLayerPolygon layer;
    AddPolygon(layer, points);
    QonZRectList list;
    layer.AddUpdateRects(&list, nullptr);
    const std::vector<QonZRect> rs = Rects(list);
    // More than one rectangle means the interior was left out; a single bounding rectangle would
    // repaint it for nothing.
    EXPECT_GT(rs.size(), 1u);
    // 1269 - 429 = 840 pixels, which together with the containment checks means the strips cover
    // the band without gaps or overlaps.
    EXPECT_EQ(FrameArea(rs, outer, inner), 47 * 27 - 33 * 13);
    list.Clear();
    QonZRect r;
    layer.GetBoundingRect(&r, nullptr);
    // The bounding rectangle is the outer one grown by 3 more on each side: 7 - 3 = 4 and 54 + 3 =
    // 57.
    EXPECT_EQ(r, QonZRect(4, 4, 57, 37));
  }
  // A slanted four-point polygon reports its bounding rectangle.
  QonXDispLayerPolygon slanted;
  // Moving one corner down by 2 is enough to lose the frame treatment, as the top side is no
  // longer horizontal.
  AddPolygon(slanted, {{10, 10}, {50, 12}, {50, 30}, {10, 30}});
  QonZRectList list;
  slanted.AddUpdateRects(&list, nullptr);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetAt(0), QonZRect(4, 4, 57, 37));
  list.Clear();
}

TEST_F(QonXDispLayerTest, HiddenOrPointlessPolygonsReportNothing) {
  QonXDispLayerPolygon layer;
  AddPolygon(layer, {{1, 1}});
  // Starts out non-empty, so the check fails if the call leaves its output untouched.
  QonZRect r(1, 2, 3, 4);
  layer.GetBoundingRect(&r, nullptr);
  EXPECT_EQ(r, QonZRect());
  AddPolygon(layer, {{10, 10}, {20, 20}});
  layer.GetPolygonRect(&r, 1, nullptr);
  // Handle reach only, without the further 3 of the bounding rectangle: 10 - 3 = 7 and 20 + 3 + 1
  // = 24.
  EXPECT_EQ(r, QonZRect(7, 7, 24, 24));
  // Index 0 exists but has a single point, which counts as no polygon; 2 is one past the end.
  for (int32_t bad : {-1, 0, 2, 99}) {
    layer.GetPolygonRect(&r, bad, nullptr);
    EXPECT_EQ(r, QonZRect()) << bad;
  }
  layer.SetVisible(false);
  layer.GetPolygonRect(&r, 1, nullptr);
  EXPECT_EQ(r, QonZRect());
  QonZRectList list;
  layer.AddUpdateRects(&list, nullptr);
  // Unlike a hidden image layer, which still reports its old place, a hidden polygon layer adds
  // nothing.
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(QonXDispLayerTest, EdgesTouchRectanglesWithinOnePixel) {
  // The slack of one pixel applies across an edge, not along it. For the line at x = 100, a right
  // side of 99 touches and 98 does not, while a rectangle starting at y = 51 misses the end at 50.
  // A slanted edge counts as touching even a far rectangle, so it may be drawn needlessly but is
  // not missed.
  struct Case {
    QonZVector2 p, q;
    QonZRect r;
    bool touches;
  } cases[] = {
      {{100, 10}, {100, 50}, {90, 20, 99, 30}, true},
      {{100, 10}, {100, 50}, {90, 20, 98, 30}, false},
      {{100, 10}, {100, 50}, {101, 20, 110, 30}, true},
      {{100, 10}, {100, 50}, {90, 51, 99, 60}, false},
      {{10, 100}, {50, 100}, {20, 90, 30, 99}, true},
      {{10, 100}, {50, 100}, {20, 90, 30, 98}, false},
      {{0, 0}, {50, 60}, {500, 500, 501, 501}, true},
  };
  for (const Case& c : cases) {
    QonZRectList list(c.r);
    EXPECT_EQ(QonXDispLayerPolygon::SegmentTouchesRects(c.p, c.q, &list), c.touches)
        << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom;
    list.Clear();
  }
}

TEST_F(QonXDispLayerTest, HitTestFindsTheLaterPolygon) {
  QonXDispLayerPolygon layer;
  AddPolygon(layer, {{10, 10}, {40, 10}}, 4);
  AddPolygon(layer, {{0, 0}, {12, 12}}, 4);
  int32_t item = 5, index = 5;
  const QonZScaleOffset t = At(2.0, 0, 0);
  // At scale 2 the handles (10, 10) and (12, 12) land on (20, 20) and (24, 24). The point is
  // within 4 of both, and the later polygon wins.
  EXPECT_TRUE(layer.HitTestHandle(QonZVector2(22, 22), t, &item, &index));
  EXPECT_EQ(item, 1);
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(layer.HitTestHandle(QonZVector2(80, 20), t, &item, &index));
  EXPECT_EQ(item, 0);
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(layer.HitTestHandle(QonZVector2(60, 60), t, &item, &index));
  // A miss overwrites both outputs with -1 instead of leaving the previous hit in them.
  EXPECT_EQ(item, -1);
  EXPECT_EQ(index, -1);
}

TEST_F(QonXDispLayerTest, PolygonsDrawEdgesAroundTheirHandles) {
  QonXDispLayerPolygon layer;
  QonXDispLayerPolygonItem* item = AddPolygon(layer, {{20, 20}, {100, 20}, {100, 80}}, 3);
  item->closed = 1;
  // Colour bytes are in blue, green, red order, so index 2 is red and index 1 is green.
  item->lineColour[2] = 255;  // red
  item->filled = 1;
  item->fillColour[1] = 255;  // green
  ClearScreen(plat::Rgb(255, 255, 255));
  QonZRectList update(QonZRect(0, 0, 320, 240));
  EXPECT_EQ(layer.Draw(QonZScaleOffset(), screen.get(), &update, nullptr), 0);
  EXPECT_EQ(ScreenAt(60, 20), 0xFF0000u);   // edge
  // This pixel is inside the triangle, yet stays white: the line is one pixel wide and the fill
  // goes to the handles, not the polygon.
  EXPECT_EQ(ScreenAt(60, 21), 0xFFFFFFu);
  EXPECT_EQ(ScreenAt(100, 50), 0xFF0000u);  // vertical edge
  EXPECT_EQ(ScreenAt(20, 20), 0x00FF00u);   // handle inside, not crossed
  EXPECT_EQ(ScreenAt(17, 17), 0xFF0000u);   // handle frame
  // Halfway from (100, 80) back to (20, 20): 20 + 40 * 60 / 80 = 50. Without closed there would be
  // no line here.
  EXPECT_EQ(ScreenAt(60, 50), 0xFF0000u);   // the closing diagonal
  // Draw must hand the device context back as it was, with no brush of its own selected and no
  // clip region left behind.
  EXPECT_EQ(screen->CurrentBrush(), plat::WhiteBrush());
  plat::Region clip;
  EXPECT_FALSE(screen->GetClipRegion(&clip));
  // A wider pen.
  item->penWidth = 3;
  item->handles = 0;
  EXPECT_EQ(layer.Draw(QonZScaleOffset(), screen.get(), &update, nullptr), 0);
  // A width of 3 centred on row 20 covers rows 19 to 21, so row 22 keeps the background.
  EXPECT_EQ(ScreenAt(60, 21), 0xFF0000u);
  EXPECT_EQ(ScreenAt(60, 22), 0xFFFFFFu);
  // An update area away from every edge and handle draws nothing.
  ClearScreen(plat::Rgb(255, 255, 255));
  QonZRectList far(QonZRect(200, 200, 210, 210));
  EXPECT_EQ(layer.Draw(QonZScaleOffset(), screen.get(), &far, nullptr), 0);
  EXPECT_EQ(ScreenAt(60, 20), 0xFFFFFFu);
  far.Clear();
  update.Clear();
}

TEST_F(QonXDispLayerTest, RuntimeClassesByName) {
  struct Case {
    const char* name;
    int32_t type;  // -1: cannot be made by name
  } cases[] = {{"QonXDispLayerTCCB", 6}, {"QonXDispLayerPolygon", 1}, {"QonXDispLayerBase", -1}, {"Other", -1}};
  for (const Case& c : cases) {
    std::unique_ptr<QonXDispLayerBase> made(QonXCreateDispLayer(c.name));
    if (c.type < 0) {
      EXPECT_EQ(made, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(made, nullptr) << c.name;
    EXPECT_EQ(made->GetLayerType(), c.type);
    EXPECT_TRUE(made->IsVisible());
    EXPECT_TRUE(made->IsKindOf(&QonXDispLayerBase::kRuntimeClass));
    EXPECT_STREQ(made->GetRuntimeClass()->name, c.name);
  }
  // The base class can be looked up by name although creating it gives null: being in the table
  // does not imply being creatable.
  EXPECT_NE(QonXFindRuntimeClass("QonXDispLayerBase"), nullptr);
  QonXDispLayerPolygon polygon;
  EXPECT_FALSE(polygon.IsKindOf(&QonXDispLayerTCCB::kRuntimeClass));
}
