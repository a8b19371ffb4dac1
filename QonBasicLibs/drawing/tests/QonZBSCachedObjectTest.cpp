// The cached rendering of drawn objects: which cache rectangles get painted
// when, how the cache is composited, the precise hit test and the tile
// store's discard walk against a rendering in progress.
#include "QonBasicLibs/drawing/QonZBSCachedObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "QonBasicLibs/drawing/QonZArea.h"
#include "QonBasicLibs/drawing/QonZBSGDI.h"
#include "QonBasicLibs/drawing/QonZBSPolygon.h"
#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"
#include "QonBasicLibs/drawing/TccbPaint.h"
#include "QonBasicLibs/drawing/tests/DrawingObjectTestSupport.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"

namespace {

// A GDI drawing that records its paint calls and paints them opaque white.
class RecordingObject : public QonZBSGDI {
public:
  // The primary rectangle is the object's extent, which is why the expected paint rectangles below
  // end at its right and bottom edges.
  RecordingObject(QonZTccb* cache, const QonZRect& r) : QonZBSGDI(cache) { SetPrimaryRect(&r); }
  // The call is recorded before the failure check, so a refused paint still counts. The fill has
  // alpha 255, which the stress test later reads back as proof that a pixel was painted.
  int16_t PaintToTccb(QonZTccb* tccb, const QonZRect& rect, const QonZScaleOffset& q) override {
    calls.push_back(rect);
    scales.push_back(q.GetScale());
    if (fail) return -1;
    const uint8_t px[4] = {255, 255, 255, 255};
    return TccbFillRect(tccb, rect, px);
  }
  // In cache pixels, not object units: a 100 x 100 object at resolution 2 records (0, 0, 200,
  // 200).
  std::vector<QonZRect> calls;
  // Runs parallel to calls, one entry for each paint.
  std::vector<double> scales;
  // When set, painting returns -1 and leaves the tiles untouched.
  bool fail = false;
};

// Objects are created with new and handed to Stack; from then on list_ deletes them, so a test
// must not delete them itself.
class QonZBSCachedObjectTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(4096, 256, 65536);
  }
  // Objects and result elements refer to caches made from the base fixture's section, so both
  // lists are emptied before the base is torn down.
  void TearDown() override {
    list_.DeleteAll();
    results_.DeleteAll();
    TccbTest::TearDown();
  }
  QonZTccb* Cache() { return sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr); }
  // Links objects into the layer list, bottom first.
  void Stack(std::initializer_list<QonZBSBase*> objects) {
    for (QonZBSBase* o : objects) {
      list_.AddTail(o);
      // The owning list is how an object reaches its neighbours: tests call Render on the top
      // object alone and still find the lower one's image in the results.
      o->SetOwningList(&list_);
    }
  }
  // The cast is unchecked, so i must lie below GetCount() and the list may hold nothing but result
  // elements.
  QonZBSRenderingResultElement* Result(int32_t i) {
    return static_cast<QonZBSRenderingResultElement*>(results_.GetAt(i));
  }
  QonZList list_;
  // Render appends here. A test that renders again and then examines the elements empties the list
  // first.
  QonZList results_;
};

TEST_F(QonZBSCachedObjectTest, PaintsGridCellsOnceAndKeepsThemWhileTheScaleStays) {
  auto* o = new RecordingObject(Cache(), QonZRect(0, 0, 300, 200));
  Stack({o});
  ASSERT_EQ(o->Render(&results_, QonZRect(10, 10, 50, 50), nullptr, 1), 0);
  ASSERT_EQ(o->calls.size(), 1u);
  // The request of 40 x 40 pixels is widened to the whole 128-pixel grid cell around it.
  EXPECT_EQ(o->calls[0], QonZRect(0, 0, 128, 128));
  ASSERT_EQ(o->Render(&results_, QonZRect(20, 20, 60, 60), nullptr, 1), 0);
  EXPECT_EQ(o->calls.size(), 1u) << "the second rendering at one placement paints nothing";
  // A new part comes into view: only its cells, on the grid, clipped to the object.
  ASSERT_EQ(o->Render(&results_, QonZRect(120, 120, 140, 140), nullptr, 1), 0);
  // The request crosses x = 128 and y = 128 and so touches four cells. The first one is already
  // valid; the other three form an L, which is why right edges may end at 300 and bottom edges at
  // 200 but lefts and tops stay on the grid.
  for (size_t i = 1; i < o->calls.size(); ++i) {
    const QonZRect& r = o->calls[i];
    EXPECT_EQ(r.left % 128, 0);
    EXPECT_EQ(r.top % 128, 0);
    EXPECT_TRUE(r.right % 128 == 0 || r.right == 300);
    EXPECT_TRUE(r.bottom % 128 == 0 || r.bottom == 200);
    EXPECT_TRUE(QonZRect::Intersects(r, QonZRect(120, 120, 140, 140)));
    EXPECT_FALSE(QonZRect::Intersects(r, QonZRect(0, 0, 128, 128)));
  }
  // One call from before plus two rectangles that together cover the L of three cells.
  EXPECT_EQ(o->calls.size(), 3u);

  // Offset alone: the cache stays; scale: painted again.
  const size_t before = o->calls.size();
  o->EndRender();
  // The update rectangle below moves by the same (7, 3), so it again asks for (10, 10)-(50, 50) of
  // the object, which the cache already has.
  ASSERT_EQ(o->SetOffset(QonZVector2(7, 3)), 0);
  ASSERT_EQ(o->Render(&results_, QonZRect(17, 13, 57, 53), nullptr, 1), 0);
  EXPECT_EQ(o->calls.size(), before);
  o->EndRender();
  // Pixels painted at scale 1 cannot serve scale 2, so the valid cells are given up and the paint
  // call receives the new scale.
  ASSERT_EQ(o->SetScale(2.0), 0);
  ASSERT_EQ(o->Render(&results_, QonZRect(17, 13, 57, 53), nullptr, 1), 0);
  EXPECT_GT(o->calls.size(), before);
  EXPECT_DOUBLE_EQ(o->scales.back(), 2.0);
  o->EndRender();
}

TEST_F(QonZBSCachedObjectTest, ResolutionTwoPaintsAtTwiceTheScaleAndCompositesAtHalf) {
  auto* o = new RecordingObject(Cache(), QonZRect(0, 0, 100, 100));
  Stack({o});
  ASSERT_EQ(o->SetResolution(2.0), 0);
  ASSERT_EQ(o->Render(&results_, QonZRect(0, 0, 100, 100), nullptr, 1), 0);
  ASSERT_EQ(o->calls.size(), 1u);
  EXPECT_DOUBLE_EQ(o->scales[0], 2.0);
  // The 200 x 200 cache area spans four grid cells, yet they arrive as one merged rectangle,
  // clipped to the object.
  EXPECT_EQ(o->calls[0], QonZRect(0, 0, 200, 200));
  ASSERT_EQ(results_.GetCount(), 1);
  // The result undoes the extra resolution: 200 cache pixels at scale 0.5 cover the object's 100
  // units.
  EXPECT_DOUBLE_EQ(Result(0)->placements[0].GetScale(), 0.5);
  EXPECT_EQ(Result(0)->images[0], o->GetCache());
  o->EndRender();
}

TEST_F(QonZBSCachedObjectTest, FailedPaintingEndsTheRenderingAndAddsNothing) {
  auto* o = new RecordingObject(Cache(), QonZRect(0, 0, 100, 100));
  Stack({o});
  o->fail = true;
  // The painter's status comes back from Render unchanged.
  EXPECT_EQ(o->Render(&results_, QonZRect(0, 0, 100, 100), nullptr, 1), -1);
  EXPECT_EQ(results_.GetCount(), 0);
  QonZRectList valid;
  // Cells whose painting failed must not be listed as valid, or a later rendering would show them
  // unpainted.
  o->GetValidRects(&valid);
  EXPECT_EQ(valid.GetCount(), 0);
  o->EndRender();
}

TEST_F(QonZBSCachedObjectTest, ModeZeroReusesTheCacheAndAddsNothingToTheValidList) {
  auto* o = new RecordingObject(Cache(), QonZRect(0, 0, 300, 300));
  Stack({o});
  ASSERT_EQ(o->Render(&results_, QonZRect(0, 0, 50, 50), nullptr, 1), 0);
  // The last argument is the mode. With 0 the rendering succeeds although (200, 200)-(250, 250)
  // was never painted: no paint call is made and the valid list keeps just the first cell.
  ASSERT_EQ(o->Render(&results_, QonZRect(200, 200, 250, 250), nullptr, 0), 0);
  EXPECT_EQ(o->calls.size(), 1u);
  QonZRectList valid;
  o->GetValidRects(&valid);
  ASSERT_EQ(valid.GetCount(), 1);
  EXPECT_EQ(valid.GetAt(0), QonZRect(0, 0, 128, 128));
  o->EndRender();
}

TEST_F(QonZBSCachedObjectTest, WithoutTheCacheFlagEveryEndRenderEmptiesTheCache) {
  auto* o = new RecordingObject(Cache(), QonZRect(0, 0, 100, 100));
  Stack({o});
  // With the cache disabled the pixels live from Render to EndRender only, so each of the two
  // rounds paints once.
  o->DisableCache();
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(o->Render(&results_, QonZRect(0, 0, 100, 100), nullptr, 1), 0);
    QonZRect vr;
    o->GetCache()->GetRect(&vr);
    EXPECT_FALSE(vr.IsEmpty());
    o->EndRender();
    o->GetCache()->GetRect(&vr);
    EXPECT_TRUE(vr.IsEmpty());
    QonZRectList valid;
    o->GetValidRects(&valid);
    EXPECT_EQ(valid.GetCount(), 0);
  }
  EXPECT_EQ(o->calls.size(), 2u);
}

// A polygon covering (10, 10)-(60, 60), red at full opacity.
QonZBSPolygon* RedSquare(QonZTccb* cache) {
  auto* p = new QonZBSPolygon(cache);
  QonZArea a;
  a.SetRect(QonZRectD(10, 10, 60, 60));
  p->SetArea(&a);
  // The lowest byte is red and the highest is opacity, so the cache pixel reads 0xFF at index 0
  // and at index 3.
  p->SetColor(0xFF0000FFu);
  return p;
}

TEST_F(QonZBSCachedObjectTest, TransparentPolygonJoinsTheResultBelowOpaqueOneMakesItsOwn) {
  auto* below = new RectObject(QonZRect(0, 0, 100, 100));
  auto* p = RedSquare(Cache());
  Stack({below, p});
  p->SetTransparent(1);
  ASSERT_EQ(p->Render(&results_, QonZRect(0, 0, 100, 100), nullptr, 1), 0);
  bool joined = false;
  for (int32_t i = 0; i < results_.GetCount(); ++i) {
    QonZBSRenderingResultElement* e = Result(i);
    if (e->rect == QonZRect(10, 10, 60, 60)) {
      // Being transparent, the polygon needs what lies under it: image 0 comes from the object
      // below and image 1 is the polygon's cache.
      ASSERT_EQ(e->count, 2);
      EXPECT_EQ(e->images[1], p->GetCache());
      EXPECT_EQ(e->types[1], QonZBSPolygon::kType);
      joined = true;
    }
  }
  EXPECT_TRUE(joined);
  uint8_t px[4];
  ASSERT_EQ(p->GetCache()->GetPixel(30, 30, px), 0);
  EXPECT_EQ(px[0], 0xFF);
  EXPECT_EQ(px[3], 0xFF);
  // The point (5, 5) lies outside the area, so its alpha is 0 and the object below shows through.
  ASSERT_EQ(p->GetCache()->GetPixel(5, 5, px), 0);
  EXPECT_EQ(px[3], 0);
  p->EndRender();

  // Elements of the transparent rendering also carry this cache, so they must go before the opaque
  // ones are counted.
  results_.DeleteAll();
  p->SetTransparent(0);
  ASSERT_EQ(p->Render(&results_, QonZRect(0, 0, 100, 100), nullptr, 1), 0);
  int own = 0;
  for (int32_t i = 0; i < results_.GetCount(); ++i)
    if (Result(i)->images[0] == p->GetCache()) {
      ++own;
      // An opaque polygon hides what is below, so its element holds one image and covers just the
      // polygon's rectangle.
      EXPECT_EQ(Result(i)->rect, QonZRect(10, 10, 60, 60));
      EXPECT_EQ(Result(i)->count, 1);
    }
  EXPECT_EQ(own, 1);
  p->EndRender();
}

TEST_F(QonZBSCachedObjectTest, OnePixelHitOnTransparentPolygonNeedsCachedAlpha) {
  auto* below = new RectObject(QonZRect(0, 0, 100, 100));
  auto* p = new QonZBSPolygon(Cache());
  QonZAreaRectRotate a;
  a.SetRect(QonZRectD(10, 10, 60, 60));
  // Turned about its centre (35, 35), the square becomes a diamond reaching about 35.4 along each
  // axis. The point (12, 12) is 23 + 23 = 46 away in that measure and misses, though the unturned
  // square holds it; (58, 35) is 23 away and hits.
  a.SetAngle(45);
  p->SetArea(&a);
  Stack({below, p});
  p->SetTransparent(1);
  struct Case {
    int32_t x, y;
    bool hitsPolygon;
  } cases[] = {{35, 35, true}, {12, 12, false}, {58, 35, true}, {90, 90, false}};
  for (const Case& c : cases) {
    // Each point is asked once outside a rendering and once between Render and EndRender; the
    // answer must not depend on that.
    for (bool rendered : {false, true}) {
      if (rendered) {
        ASSERT_EQ(p->Render(&results_, QonZRect(0, 0, 100, 100), nullptr, 1), 0);
      }
      QonZRectList q(QonZRect(c.x, c.y, c.x + 1, c.y + 1));
      int32_t idx[4] = {-1, -1, -1, -1};
      int32_t n = 0;
      ASSERT_EQ(p->HitTestRects(idx, &n, &q, true, nullptr, nullptr), 0);
      // Index 1 is the polygon's place in the stack. A miss can still report the object below at
      // index 0, so n alone would not tell the two apart.
      EXPECT_EQ(n > 0 && idx[0] == 1, c.hitsPolygon) << c.x << "," << c.y << " rendered " << rendered;
      if (rendered) p->EndRender();
    }
  }
}

TEST_F(QonZBSCachedObjectTest, StressDiscardOldestTakesAnIdleCacheAndRefusesOneInUse) {
  auto* o = new RecordingObject(Cache(), QonZRect(0, 0, 200, 200));
  Stack({o});
  ASSERT_EQ(o->Render(&results_, QonZRect(0, 0, 200, 200), nullptr, 1), 0);
  QonZTccb* inUse = o->GetCache();
  // DiscardOldest returns 1 when it could take nothing and 0 when it emptied a cache. Between
  // Render and EndRender the cache is held, so the first call must leave it alone.
  EXPECT_EQ(sec->DiscardOldest(), 1) << "a rendering uses the cache";
  EXPECT_EQ(o->GetCache(), inUse);
  o->EndRender();
  EXPECT_EQ(sec->DiscardOldest(), 0);
  QonZRect vr;
  o->GetCache()->GetRect(&vr);
  EXPECT_TRUE(vr.IsEmpty());

  // Renders on one thread while another keeps asking for memory.
  std::atomic<bool> stop{false};
  std::thread discarder([&] {
    while (!stop.load()) {
      // The status is ignored, since both taking the cache and being refused are right depending
      // on when the call lands.
      sec->DiscardOldest();
    }
  });
  for (int i = 0; i < 200; ++i) {
    results_.DeleteAll();
    ASSERT_EQ(o->Render(&results_, QonZRect(0, 0, 200, 200), nullptr, 1), 0);
    // While rendering the result's image stays the object's live cache.
    ASSERT_EQ(Result(results_.GetCount() - 1)->images[0], o->GetCache());
    uint8_t px[4];
    // The discarder may have emptied the cache just before Render, which then has to paint again;
    // until EndRender the pixel must stay opaque.
    ASSERT_EQ(o->GetCache()->GetPixel(10, 10, px), 0);
    EXPECT_EQ(px[3], 255);
    o->EndRender();
  }
  // Must come before join, because the discarder's loop ends only once it sees the flag.
  stop = true;
  discarder.join();
}

}  // namespace
