// The preview drawing object with a fake derived class: the three-placement
// cache, the 128-pixel cells with their margins, cache-only mode and
// preparation ahead of display, the held images of a rendering, composed
// results, and preparation against rendering on two threads.
#include "QonBasicLibs/drawing/QonZBSPreviewBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"
#include "QonBasicLibs/drawing/tests/DrawingObjectTestSupport.h"
#include "QonBasicLibs/drawing/tests/PreviewTestSupport.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"

namespace {

// Copies the list into a vector so that tests can compare whole results with ==. The order of the
// list is kept, and an empty list gives an empty vector.
std::vector<QonZRect> Rects(QonZRectList* l) {
  std::vector<QonZRect> v;
  for (int32_t i = 0; i < l->GetCount(); ++i) v.push_back(l->GetAt(i));
  return v;
}

// Adds up width times height, widened to 64 bits before the multiplication. Overlapping rectangles
// count twice, so an expected area of 128 * 128 * 2 also tells two separate cells from two copies
// that cover one.
int64_t Area(const std::vector<QonZRect>& v) {
  int64_t a = 0;
  for (const QonZRect& r : v) a += int64_t(r.Width()) * r.Height();
  return a;
}

// Whether the rectangles cover r (pixel by pixel; small rectangles only).
bool Covers(const std::vector<QonZRect>& v, const QonZRect& r) {
  // The rectangles are half-open, so right and bottom are not visited. Several rectangles may
  // cover r together, and an empty r counts as covered.
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      bool in = false;
      for (const QonZRect& c : v) in = in || (x >= c.left && x < c.right && y >= c.top && y < c.bottom);
      if (!in) return false;
    }
  return true;
}

// Neither side is a multiple of 128: at scale 1 the last cell column starts at 896 and is cut at
// 1000, the last row starts at 640 and is cut at 700. That gives the clipping cases something to
// clip.
const QonZRect kSource(0, 0, 1000, 700);

QonZScaleOffset At(double scale, int32_t x = 0, int32_t y = 0) { return QonZScaleOffset(scale, QonZPoint(x, y)); }

// Objects of one layer, first the lowest; the layer list owns them.
class Layer {
public:
  // The objects must come from new, because the destructor deletes them. Each is also told its
  // list, which the tests rely on when a request is passed to the element below.
  explicit Layer(std::initializer_list<QonZBSBase*> objects) {
    for (QonZBSBase* o : objects) {
      list_.AddTail(o);
      o->SetOwningList(&list_);
    }
  }
  // The cast back is valid because the constructor takes nothing but QonZBSBase objects.
  // RemoveHead answers null on an empty list and so ends the loop.
  ~Layer() {
    while (QonZListElement* e = list_.RemoveHead()) delete static_cast<QonZBSBase*>(e);
  }

private:
  QonZList list_;
};

// A rectangle below the preview that records the hit-test queries it gets.
class QueryRecorder : public RectObject {
public:
  using RectObject::RectObject;
  // Answers 0 and leaves the indices and the count alone, so what a test finds in them was put
  // there by the preview above.
  int16_t HitTestRects(int32_t*, int32_t*, QonZRectList* query, bool, const QonZScaleOffset*,
                       const QonZRect*) override {
    // The rectangles are copied out, since the query list belongs to the caller and may be gone
    // when the test compares.
    for (int32_t i = 0; i < query->GetCount(); ++i) queries.push_back(query->GetAt(i));
    return 0;
  }
  std::vector<QonZRect> queries;
};

class QonZBSPreviewBaseTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(65536, 256);
  }
  // Renders one request, keeps the results in results_.
  int16_t RenderOnce(QonZBSBase* top, const QonZRect& update, const QonZScaleOffset& outer, int32_t mode = 1) {
    // Drops the results of the previous request first, so that the counts a test checks belong to
    // this request alone.
    ClearResults(&results_);
    EXPECT_EQ(top->BeginRender(0), 0);
    // Leaves the rendering open: the caller looks at the results while their images are still
    // held, then calls EndRender. The const_cast is there because Render takes a pointer to a
    // non-const placement.
    const int16_t st = top->Render(&results_, update, const_cast<QonZScaleOffset*>(&outer), mode);
    return st;
  }
  // For tests that care about the status and the cache but not about the images. Nothing is left
  // in results_ afterwards, so a test that inspects results has to use RenderOnce and end the
  // rendering itself.
  int16_t RenderAndEnd(QonZBSBase* top, const QonZRect& update, const QonZScaleOffset& outer, int32_t mode = 1) {
    const int16_t st = RenderOnce(top, update, outer, mode);
    top->EndRender();
    ClearResults(&results_);
    return st;
  }
  // The valid rectangles of the rendering for outer, in outer coordinates.
  std::vector<QonZRect> Valid(QonZBSPreviewBase* p, const QonZScaleOffset& outer) {
    QonZRectList l;
    EXPECT_EQ(p->GetValidRects(&l, &outer), 0);
    return Rects(&l);
  }
  // Results a test left behind are cleared before the base fixture is taken down, not after.
  void TearDown() override {
    ClearResults(&results_);
    TccbTest::TearDown();
  }
  QonZList results_;
};

// With scale 0.5 and offset (10, 20) the 1000 x 700 source is placed at 0.5 * 1000 + 10 = 510 and
// 0.5 * 700 + 20 = 370. DisposeCache answers 1 here because there was nothing to drop.
TEST_F(QonZBSPreviewBaseTest, FreshPreviewAnswersItsRectanglesAndHasNothingCached) {
  FakePreview p(sec, kSource);
  EXPECT_EQ(p.GetObjectType(), 100);
  EXPECT_EQ(p.GetCacheFlag(), 1);
  QonZRect r;
  p.GetRect(&r);
  EXPECT_EQ(r, kSource);
  const QonZScaleOffset outer = At(0.5, 10, 20);
  p.GetPlacedRect(&r, &outer);
  EXPECT_EQ(r, QonZRect(10, 20, 510, 370));
  EXPECT_TRUE(Valid(&p, outer).empty());
  EXPECT_EQ(p.ReadFrom(nullptr, 0, 0, false), -1);
  EXPECT_EQ(p.WriteTo(nullptr, 0, 0, 0, 0, false), -1);
  EXPECT_EQ(p.DisposeCache(), 1);
}

// The offset is where the top-left corner ends up, not a shift added to the source rectangle:
// (100, 50) lands on (10, 20). Scaling keeps that corner in place, so 300 x 200 at 0.5 reaches
// from (10, 20) to (160, 120).
TEST_F(QonZBSPreviewBaseTest, CornerBasedOffsetAndScale) {
  FakePreview p(sec, QonZRect(100, 50, 400, 250));
  ASSERT_EQ(p.SetOffset(QonZVector2(10, 20)), 0);
  EXPECT_DOUBLE_EQ(p.GetOffset().x, 10);
  EXPECT_DOUBLE_EQ(p.GetOffset().y, 20);
  ASSERT_EQ(p.SetScale(0.5), 0);
  EXPECT_DOUBLE_EQ(p.GetOffset().x, 10);
  EXPECT_DOUBLE_EQ(p.GetOffset().y, 20);
  QonZRect r;
  p.GetPlacedRect(&r, nullptr);
  EXPECT_EQ(r, QonZRect(10, 20, 160, 120));
}

// A missing key gives -1 before anything is drawn. A transparent preview still asks the elements
// below, so the failing status comes together with one result and callers cannot take -1 to mean
// an empty list.
TEST_F(QonZBSPreviewBaseTest, WithoutKeysNothingIsRendered) {
  FakePreview p(sec, kSource);
  p.noKeys = true;
  EXPECT_EQ(RenderAndEnd(&p, QonZRect(0, 0, 100, 100), At(1.0)), -1);
  EXPECT_EQ(p.renders, 0);
  p.SetTransparent(1);
  EXPECT_EQ(RenderOnce(&p, QonZRect(0, 0, 100, 100), At(1.0)), -1);
  // The results of the elements below still arrive.
  EXPECT_EQ(results_.GetCount(), 1);
  p.EndRender();
}

// The request is moved into rendering pixels, widened to whole cells, grown by 8 pixels and
// clipped to the scaled source. In the first case (100, 100, 300, 250) less (10, 20) is (90, 80,
// 290, 230), the cells are (0, 0, 384, 256), and growing and clipping give (0, 0, 392, 264). The
// margin stays 8 rendering pixels at half scale too.
TEST_F(QonZBSPreviewBaseTest, RequestedRectanglesAreAlignedCellsGrownByTheMarginAndClipped) {
  struct Case {
    const char* name;
    double scale;
    QonZPoint offset;
    QonZRect update;
    QonZRect request;  // rendering pixels
  } cases[] = {
      {"inside, clipped at the top-left", 1.0, {10, 20}, {100, 100, 300, 250}, {0, 0, 392, 264}},
      {"interior cell", 1.0, {0, 0}, {300, 300, 310, 310}, {248, 248, 392, 392}},
      {"clipped at the bottom-right", 1.0, {0, 0}, {900, 600, 1000, 700}, {888, 504, 1000, 700}},
      {"half scale", 0.5, {0, 0}, {200, 200, 210, 210}, {120, 120, 264, 264}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePreview p(sec, kSource);
    const QonZScaleOffset outer(c.scale, c.offset);
    ASSERT_EQ(RenderAndEnd(&p, c.update, outer), 0);
    const std::vector<QonZRect> asked = p.TakeRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], c.request);
    // The cell without its margins is valid; in outer coordinates.
    const QonZRect cell = QonZRect(asked[0].left + (asked[0].left > 0 ? 8 : 0),
                                   asked[0].top + (asked[0].top > 0 ? 8 : 0), 0, 0);
    // The margins are drawn but not reported as valid. The left and top edges are therefore 8
    // further in than the request, except where the request was clipped at 0 and has no margin.
    const std::vector<QonZRect> v = Valid(&p, outer);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].left, cell.left + c.offset.x);
    EXPECT_EQ(v[0].top, cell.top + c.offset.y);
    EXPECT_TRUE(Covers(v, c.update));
  }
}

TEST_F(QonZBSPreviewBaseTest, SamePlacementTwiceDrawsOnceAndNeighboursDrawOnlyTheMissingCell) {
  FakePreview p(sec, kSource);
  const QonZScaleOffset outer = At(1.0);
  // Fills cell (0, 0, 128, 128), which the next two requests are served from. The moved one asks
  // for (40, 40, 130, 130) less the offset 30, which is (10, 10, 100, 100) again.
  ASSERT_EQ(RenderAndEnd(&p, QonZRect(10, 10, 100, 100), outer), 0);
  EXPECT_EQ(p.renders, 1);
  ASSERT_EQ(RenderAndEnd(&p, QonZRect(10, 10, 100, 100), outer), 0);
  EXPECT_EQ(p.renders, 1);
  // Scrolling keeps the key: the same cell serves the moved request.
  ASSERT_EQ(RenderAndEnd(&p, QonZRect(40, 40, 130, 130), At(1.0, 30, 30)), 0);
  EXPECT_EQ(p.renders, 1);
  p.TakeRequests();
  // Touches the cells from 0 and from 128, of which the first is valid. Only (128, 0, 256, 128) is
  // drawn, grown to (120, 0, 264, 136) with the top clipped, and the valid list joins both cells
  // into one rectangle.
  ASSERT_EQ(RenderAndEnd(&p, QonZRect(100, 10, 200, 100), outer), 0);
  EXPECT_EQ(p.renders, 2);
  EXPECT_EQ(p.TakeRequests(), (std::vector<QonZRect>{QonZRect(120, 0, 264, 136)}));
  EXPECT_EQ(Valid(&p, outer), (std::vector<QonZRect>{QonZRect(0, 0, 256, 128)}));
}

TEST_F(QonZBSPreviewBaseTest, AFourthPlacementDropsTheLeastRecentlyUsed) {
  FakePreview p(sec, kSource);
  const double scales[] = {1.0, 0.5, 0.25, 2.0};
  // Each new scale goes to the front of the three places. After the fourth the order is 2.0, 0.25,
  // 0.5, and 1.0 has fallen out.
  for (double s : scales) ASSERT_EQ(RenderAndEnd(&p, QonZRect(0, 0, 64, 64), At(s)), 0);
  EXPECT_TRUE(Valid(&p, At(1.0)).empty());
  for (double s : {0.5, 0.25, 2.0}) EXPECT_FALSE(Valid(&p, At(s)).empty()) << s;
  // Using 0.5 again makes 0.25 the least recently used.
  const int32_t before = p.renders;
  ASSERT_EQ(RenderAndEnd(&p, QonZRect(0, 0, 64, 64), At(0.5)), 0);
  EXPECT_EQ(p.renders, before);
  // The order before this call is 0.5, 2.0, 0.25, so bringing 1.0 back pushes out 0.25 and not
  // 0.5. Without the reordering on a cache hit, 0.5 would be the one to go.
  ASSERT_EQ(RenderAndEnd(&p, QonZRect(0, 0, 64, 64), At(1.0)), 0);
  EXPECT_TRUE(Valid(&p, At(0.25)).empty());
  EXPECT_FALSE(Valid(&p, At(0.5)).empty());
}

// The answer is 1 when there was nothing to dispose of and 0 when something was dropped, so two
// calls in a row give 0 and then 1.
TEST_F(QonZBSPreviewBaseTest, DisposeCacheAnswersWhetherAllWereEmptyAndTheNextRequestDrawsAgain) {
  FakePreview p(sec, kSource);
  EXPECT_EQ(p.DisposeCache(), 1);
  ASSERT_EQ(RenderAndEnd(&p, QonZRect(0, 0, 64, 64), At(1.0)), 0);
  EXPECT_EQ(p.DisposeCache(), 0);
  EXPECT_EQ(p.DisposeCache(), 1);
  ASSERT_EQ(RenderAndEnd(&p, QonZRect(0, 0, 64, 64), At(1.0)), 0);
  EXPECT_EQ(p.renders, 2);
  // With the cache flag clear, EndRender gives the renderings up.
  p.DisableCache();
  ASSERT_EQ(RenderAndEnd(&p, QonZRect(0, 0, 64, 64), At(1.0)), 0);
  EXPECT_TRUE(Valid(&p, At(1.0)).empty());
}

// The copy answers the same valid rectangles without drawing. Held images belong to the single
// object and its running rendering, so the copy starts with none.
TEST_F(QonZBSPreviewBaseTest, CopiesShareTheCache) {
  FakePreview p(sec, kSource);
  ASSERT_EQ(RenderAndEnd(&p, QonZRect(0, 0, 64, 64), At(1.0)), 0);
  FakePreview q(p);  // the fake's copy shares its base's pair
  EXPECT_EQ(Valid(&q, At(1.0)), Valid(&p, At(1.0)));
  EXPECT_EQ(q.GetHeldCount(), 0);
}

// In cache-only mode a request without a matching rendering is no error: the status is 0 and the
// one result comes from the rectangle below, known by its type 7 and its null image.
TEST_F(QonZBSPreviewBaseTest, CacheOnlyWithoutAMatchFallsThroughToTheElementBelow) {
  auto* below = new RectObject(QonZRect(0, 0, 2000, 2000), 7);
  auto* p = new FakePreview(sec, kSource);
  Layer layer{below, p};
  p->SetCacheOnly(1);
  EXPECT_EQ(p->IsCacheOnly(), 1);
  ASSERT_EQ(RenderOnce(p, QonZRect(0, 0, 100, 100), At(1.0)), 0);
  ASSERT_EQ(results_.GetCount(), 1);
  auto* r = static_cast<QonZBSRenderingResultElement*>(results_.GetHead());
  EXPECT_EQ(r->images[0], nullptr);
  EXPECT_EQ(r->types[0], 7);
  p->EndRender();
  EXPECT_EQ(p->renders, 0);
  // Once a rendering is ready, cache-only mode shows it without drawing.
  p->SetCacheOnly(0);
  ASSERT_EQ(RenderAndEnd(p, QonZRect(0, 0, 100, 100), At(1.0)), 0);
  p->SetCacheOnly(1);
  // The request is larger than the single cached cell (0, 0, 128, 128). The preview shows what it
  // has as the first result and still draws nothing, so renders stays at 1.
  ASSERT_EQ(RenderOnce(p, QonZRect(0, 0, 300, 300), At(1.0)), 0);
  r = static_cast<QonZBSRenderingResultElement*>(results_.GetHead());
  EXPECT_NE(r->images[0], nullptr);
  EXPECT_EQ(r->types[0], 100);
  p->EndRender();
  EXPECT_EQ(p->renders, 1);
  // Cleared here because the layer deletes both objects at the end of this scope, earlier than
  // TearDown would clear the results.
  ClearResults(&results_);
}

TEST_F(QonZBSPreviewBaseTest, ComposedResultsShowThePatternWithoutTheMargins) {
  struct Case {
    const char* name;
    QonZScaleOffset outer;
    bool transparent;
  } cases[] = {
      {"scale 1, moved", At(1.0, 5, -3), false},
      {"half scale", At(0.5, 17, 9), false},
      {"double scale", At(2.0, -40, 0), false},
      {"transparent over a rectangle", At(1.0, 5, -3), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* below = new RectObject(QonZRect(-100, -100, 3000, 3000));
    auto* p = new FakePreview(sec, kSource);
    Layer layer{below, p};
    p->SetTransparent(c.transparent);
    // Requests next to each other: later cells' margins overlap earlier cells.
    const QonZRect updates[] = {{0, 0, 150, 140}, {150, 0, 420, 140}, {0, 140, 420, 300}};
    // Three separate requests, so that cells are added to a rendering that already has pixels. A
    // margin written over a finished neighbour cell, or shown in place of it, would turn up as
    // wrong pixels below.
    for (const QonZRect& u : updates) ASSERT_EQ(RenderAndEnd(p, u, c.outer), 0);
    const QonZRect all(0, 0, 420, 300);
    ASSERT_EQ(RenderOnce(p, all, c.outer), 0);
    const std::vector<uint32_t> got = ComposeResults(&results_, all);
    QonZRect placed;
    // Pixels outside the placed rectangle are expected to be 0. With the offset (5, -3), for
    // instance, the five leftmost columns lie outside, since the source is placed from x = 5.
    p->GetPlacedRect(&placed, &c.outer);
    const int32_t fixed = FakePreview::KeyFor(c.outer).GetFixedScale();
    int32_t wrong = 0;
    for (int32_t y = all.top; y < all.bottom; ++y)
      for (int32_t x = all.left; x < all.right; ++x) {
        const bool inside = x >= placed.left && x < placed.right && y >= placed.top && y < placed.bottom;
        // Rendering pixels are destination pixels less the offset.
        const uint32_t want =
            inside ? FakePreview::Pattern(x - c.outer.GetIntOffset().x, y - c.outer.GetIntOffset().y, fixed) : 0;
        // The composed image has the size of all, which starts at (0, 0) and is 420 wide, hence
        // the row length. Mismatches are counted so that a failure gives one number and not
        // thousands of messages.
        if (got[size_t(y) * 420 + size_t(x)] != want) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
    p->EndRender();
    ClearResults(&results_);
  }
}

// Preparation is refused with -1 outside cache-only mode, while a region without any part of the
// source is a success that draws nothing. The same drawn list is passed again and again, and after
// each successful call it holds the rectangles of that call only.
TEST_F(QonZBSPreviewBaseTest, PrepareRenderingOnlyInCacheOnlyModeAndOnlyWhatIsMissing) {
  FakePreview p(sec, kSource);
  QonZRectList region(QonZRect(0, 0, 200, 100));
  QonZRectList drawn;
  EXPECT_EQ(p.PrepareRendering(&region, nullptr, &drawn, nullptr, 1), -1);
  EXPECT_EQ(p.renders, 0);

  p.SetCacheOnly(1);
  QonZRectList far(QonZRect(5000, 5000, 5100, 5100));
  EXPECT_EQ(p.PrepareRendering(&far, nullptr, &drawn, nullptr, 1), 0);
  EXPECT_EQ(p.renders, 0);

  // Two rectangles of one region go into one cache.
  QonZRectList two;
  two.AddTail(QonZRect(0, 0, 100, 100));
  two.AddTail(QonZRect(300, 0, 380, 100));
  ASSERT_EQ(p.PrepareRendering(&two, nullptr, &drawn, nullptr, 1), 0);
  // One drawing for each rectangle: the cells (0, 0, 128, 128) and (256, 0, 384, 128). The area is
  // exactly two cells, so the margins are left out of the drawn list as they are left out of the
  // valid one.
  EXPECT_EQ(p.renders, 2);
  EXPECT_EQ(Area(Rects(&drawn)), 128 * 128 * 2);
  EXPECT_TRUE(Covers(Rects(&drawn), QonZRect(0, 0, 100, 100)));
  EXPECT_TRUE(Covers(Rects(&drawn), QonZRect(300, 0, 380, 100)));
  EXPECT_EQ(Area(Valid(&p, At(1.0))), 128 * 128 * 2);

  // The drawn list is in the layer's coordinates: through the own placement.
  const QonZScaleOffset outer = At(1.0, 1000, 1000);
  // Less the offset 1000 this is (0, 128, 100, 200), which lies in the cell (0, 128, 128, 256).
  // The answer has no 1000 in it, because the outer placement is not applied to the drawn list.
  QonZRectList next(QonZRect(1000, 1128, 1100, 1200));
  ASSERT_EQ(p.PrepareRendering(&next, &outer, &drawn, nullptr, 1), 0);
  EXPECT_EQ(Rects(&drawn), (std::vector<QonZRect>{QonZRect(0, 128, 128, 256)}));

  // What is valid already draws nothing and is 0.
  const int32_t before = p.renders;
  ASSERT_EQ(p.PrepareRendering(&two, nullptr, &drawn, nullptr, 1), 0);
  EXPECT_EQ(p.renders, before);
  EXPECT_EQ(drawn.GetCount(), 0);

  // A failed drawing leaves the caches as they were.
  p.failDrawing = true;
  QonZRectList more(QonZRect(600, 0, 700, 100));
  EXPECT_EQ(p.PrepareRendering(&more, nullptr, &drawn, nullptr, 1), -1);
  // Three cells are valid from the successful calls: two from the first region and one from the
  // moved one. The cell at 600 must not be counted, or a later rendering would show pixels that
  // were not drawn.
  EXPECT_EQ(Area(Valid(&p, At(1.0))), 128 * 128 * 3);
}

TEST_F(QonZBSPreviewBaseTest, PrepareRenderingOfAValidRegionKeepsTheOrderOfTheCaches) {
  FakePreview p(sec, kSource);
  p.SetCacheOnly(1);
  QonZRectList region(QonZRect(0, 0, 64, 64));
  const QonZScaleOffset one = At(1.0), half = At(0.5), quarter = At(0.25), twice = At(2.0);
  ASSERT_EQ(p.PrepareRendering(&region, &one, nullptr, nullptr, 1), 0);   // [1]
  ASSERT_EQ(p.PrepareRendering(&region, &half, nullptr, nullptr, 1), 0);  // [0.5, 1]
  // Valid already: 1.0 does not move to the front.
  ASSERT_EQ(p.PrepareRendering(&region, &one, nullptr, nullptr, 1), 0);
  ASSERT_EQ(p.PrepareRendering(&region, &quarter, nullptr, nullptr, 1), 0);  // [0.25, 0.5, 1]
  ASSERT_EQ(p.PrepareRendering(&region, &twice, nullptr, nullptr, 1), 0);    // [2, 0.25, 0.5]
  // Had the repeated preparation moved 1.0 to the front, the last call would have dropped 0.5 and
  // kept 1.0. The four drawings are one for each scale; the repeated one adds none.
  EXPECT_TRUE(Valid(&p, At(1.0)).empty());
  EXPECT_FALSE(Valid(&p, At(0.5)).empty());
  EXPECT_EQ(p.renders, 4);
}

// The margins widen the preview's own hit area to 105, but only the placed rectangle up to 100 is
// cut out of the query passed down. A query at 102 to 104 therefore hits the preview and is still
// passed on whole.
TEST_F(QonZBSPreviewBaseTest, HitTestsByThePlacedRectangleAndItsMargins) {
  const QonZRect margins(5, 5, 5, 5);
  struct Case {
    const char* name;
    QonZRect query;
    bool hit;
    std::vector<QonZRect> passed;  // what the element below is asked
  } cases[] = {
      {"inside", {10, 10, 20, 20}, true, {}},
      {"across the edge", {90, 10, 110, 20}, true, {{100, 10, 110, 20}}},
      {"only the margin", {102, 10, 104, 20}, true, {{102, 10, 104, 20}}},
      {"outside the margin", {120, 10, 130, 20}, false, {{120, 10, 130, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* below = new QueryRecorder(QonZRect(0, 0, 5000, 5000));
    auto* p = new FakePreview(sec, QonZRect(0, 0, 100, 100));
    Layer layer{below, p};
    QonZRectList q(c.query);
    int32_t indices[4] = {-1, -1, -1, -1};
    int32_t count = 0;
    ASSERT_EQ(p->HitTestRects(indices, &count, &q, false, nullptr, &margins), 0);
    EXPECT_EQ(count, c.hit ? 1 : 0);
    // The preview was added second, so its position in the layer is 1; -1 is the untouched start
    // value.
    EXPECT_EQ(indices[0], c.hit ? 1 : -1);
    EXPECT_EQ(below->queries, c.passed);
  }
}

// Four placements in turn make a new rendering image at every request; after
// 64 of them within one rendering, requests go to the element below, and
// every image a result shows stays readable after the caches are dropped.
TEST_F(QonZBSPreviewBaseTest, AllHoldersTakenRendersThroughTheElementBelow) {
  auto* below = new RectObject(QonZRect(-100, -100, 3000, 3000), 7);
  auto* p = new FakePreview(sec, kSource);
  Layer layer{below, p};
  const double scales[] = {1.0, 0.5, 0.25, 2.0};
  ASSERT_EQ(p->BeginRender(0), 0);
  std::vector<QonZScaleOffset> outers;
  // Four scales in turn against three cached placements: the one asked for has just been dropped,
  // so each request misses and needs a new image.
  for (int i = 0; i < 66; ++i) outers.push_back(At(scales[i % 4]));
  for (const QonZScaleOffset& o : outers)
    ASSERT_EQ(p->Render(&results_, QonZRect(0, 0, 32, 32), const_cast<QonZScaleOffset*>(&o), 1), 0);
  // Requests 64 and 65 are drawn as well, hence 66 drawings, but find no free holder and are shown
  // through the element below.
  EXPECT_EQ(p->GetHeldCount(), 64);
  EXPECT_EQ(p->renders, 66);
  // Dropped while the rendering is still open. From here on only the holders keep the 64 images
  // alive, which the pixel checks below depend on.
  p->DisposeCache();
  ASSERT_EQ(results_.GetCount(), 66);
  size_t i = 0;
  for (QonZListElement* e = results_.GetHead(); e != results_.End(); e = e->next, ++i) {
    auto* r = static_cast<QonZBSRenderingResultElement*>(e);
    SCOPED_TRACE(i);
    if (i >= 64) {
      EXPECT_EQ(r->images[0], nullptr);
      EXPECT_EQ(r->types[0], 7);
      continue;
    }
    ASSERT_NE(r->images[0], nullptr);
    uint32_t v = 0;
    ASSERT_EQ(r->images[0]->GetPixel(0, 0, &v), 0);
    EXPECT_EQ(v, FakePreview::Pattern(0, 0, FakePreview::KeyFor(outers[i]).GetFixedScale()));
  }
  p->EndRender();
  EXPECT_EQ(p->GetHeldCount(), 0);
  ClearResults(&results_);
}

// Preparation on one thread, cache-only rendering on another: every image a
// rendering shows keeps its pixels until EndRender while preparation draws.
TEST_F(QonZBSPreviewBaseTest, StressPrepareAgainstRender) {
  FakePreview p(sec, QonZRect(0, 0, 1024, 768));
  p.SetCacheOnly(1);
  std::atomic<bool> finished{false};
  std::atomic<int32_t> prepared{0};
  std::thread preparer([&] {
    for (int round = 0; round < 3; ++round) {
      // Each round starts from empty caches, so it has to draw again while the other thread may
      // still be showing images of the round before.
      p.DisposeCache();
      for (int32_t y = 0; y < 768; y += 96) {
        for (int32_t x = 0; x < 1024; x += 160) {
          QonZRectList region(QonZRect(x, y, x + 160, y + 96));
          if (p.PrepareRendering(&region, nullptr, nullptr, nullptr, 1) == 0) prepared.fetch_add(1);
        }
      }
    }
    finished = true;
  });
  const QonZScaleOffset outer = At(1.0);
  int32_t changed = 0, shown = 0;
  // Until the preparer is through, and one pass after.
  for (bool last = false; !last;) {
    // Read before the pass and not after it. When it is true, preparation had ended before this
    // pass began, so the last pass is sure to see the finished cache.
    last = finished.load();
    QonZList results;
    ASSERT_EQ(p.BeginRender(0), 0);
    std::map<std::pair<QonZTccb*, int32_t>, uint64_t> sums;
    auto checksum = [](QonZTccb* t, const QonZRect& r) {
      uint64_t s = 0;
      for (int32_t y = r.top; y < r.bottom; y += 3)
        for (int32_t x = r.left; x < r.right; x += 3) {
          uint32_t v = 0;
          t->GetPixel(x, y, &v);
          s = s * 1099511628211ull + v;
        }
      return s;
    };
    // Four bands of 192 rows make up the full height of 768, all within one rendering, so their
    // images stay held until EndRender.
    for (int k = 0; k < 4; ++k) {
      const QonZRect band(0, k * 192, 1024, k * 192 + 192);
      ASSERT_EQ(p.Render(&results, band, const_cast<QonZScaleOffset*>(&outer), 1), 0);
    }
    for (QonZListElement* e = results.GetHead(); e != results.End(); e = e->next) {
      auto* r = static_cast<QonZBSRenderingResultElement*>(e);
      if (r->images[0]) sums[{r->images[0], r->rect.top}] = checksum(r->images[0], r->rect);
    }
    // Gives the preparer a chance to draw between the two checksums. An image that was drawn into
    // while it is shown would then give a different second sum.
    std::this_thread::yield();
    for (QonZListElement* e = results.GetHead(); e != results.End(); e = e->next) {
      auto* r = static_cast<QonZBSRenderingResultElement*>(e);
      if (!r->images[0]) continue;
      ++shown;
      if (sums[{r->images[0], r->rect.top}] != checksum(r->images[0], r->rect)) ++changed;
    }
    p.EndRender();
    ClearResults(&results);
  }
  preparer.join();
  EXPECT_EQ(changed, 0);
  // Three rounds of 8 rows (768 / 96) and 7 columns (1024 / 160, rounded up). The last column
  // starts at 960 and reaches past the source, which must not make the call fail.
  EXPECT_EQ(prepared.load(), 3 * 8 * 7);
  EXPECT_GT(shown, 0);
}

}  // namespace
