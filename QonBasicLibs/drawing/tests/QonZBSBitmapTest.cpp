// Bitmap surfaces over real tile sections: the display-scale cache, the
// results they record, their images shared and copied, alpha hit tests and
// the cache given back under memory pressure.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/drawing/QonZTccbElement.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"

namespace {

// Counts the pieces moved into the cache; can make them fail.
class CountingBitmap : public QonZBSBitmap {
public:
  using QonZBSBitmap::QonZBSBitmap;
  // The count goes up before the failure check, so a failed attempt counts as well. A test that
  // sees one failure and one retry therefore expects 2.
  int16_t TransferTccb(QonZTccb* s, QonZTccb* d, const QonZRect& r, const QonZScaleOffset& p, int32_t m) override {
    ++transfers;
    if (fail) return -1;
    return QonZBSBitmap::TransferTccb(s, d, r, p, m);
  }
  int transfers = 0;
  bool fail = false;
};

// A snapshot: later renders change the surface's own list, while the returned vector keeps the
// rectangles as they were at the call.
std::vector<QonZRect> Rects(QonZRectList* l) {
  std::vector<QonZRect> v;
  for (int32_t i = 0; i < l->GetCount(); ++i) v.push_back(l->GetAt(i));
  return v;
}

bool Same(const QonZRect& a, const QonZRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class QonZBSBitmapTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(16384, 256);  // 64 x 64 blocks of 4-byte pixels
  }
  // A w x h image of Px pixels, alpha from the function.
  QonZTccb* Image(int32_t w, int32_t h, uint8_t (*alpha)(int32_t, int32_t) = nullptr) {
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 1, "i");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // helper returns a pointer.
    EXPECT_NE(t, nullptr);
    std::vector<uint32_t> buf(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint32_t v = Px(x, y);
        // Only the top byte is replaced; the low 24 bits keep the pattern of Px, so pixels stay
        // distinguishable even where alpha is 0.
        if (alpha) v = (v & 0x00FFFFFFu) | (uint32_t(alpha(x, y)) << 24);
        buf[size_t(y) * size_t(w) + size_t(x)] = v;
      }
    EXPECT_EQ(t->CopyBlocksFrom(QonZRect(0, 0, w, h), QonZRect(0, 0, w, h), buf.data(), w, h), 0);
    return t;
  }
};

TEST_F(QonZBSBitmapTest, CacheOnlyAtOtherScalesInModesAboveZeroForThePrimaryImage) {
  // The first row meets all the conditions for a cache. Each later row changes exactly one input
  // of it and expects no cache, so a failure points at a single condition.
  struct Case {
    const char* name;
    double scale;
    int32_t mode;
    bool secondary;
    bool cacheFlag;
    bool cached;
  } cases[] = {
      {"half scale", 0.5, 1, false, true, true},
      {"scale 1", 1.0, 1, false, true, false},
      {"mode 0", 0.5, 0, false, true, false},
      {"secondary image", 0.5, 1, true, true, false},
      {"cache flag clear", 0.5, 1, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QonZBSBitmap b(Image(256, 256));
    if (c.secondary) {
      // The secondary image is 40 x 40. At scale 0.5 and offset (10, 20) it covers (10, 20, 30,
      // 40), which still contains the window (12, 22, 28, 38), so one result is enough for this
      // row too.
      QonZTccb* second = b.GetTccbForWrite(1);
      ASSERT_NE(second, nullptr);
      const std::vector<uint32_t> px(40 * 40, 0xFF102030u);
      ASSERT_EQ(second->CopyBlocksFrom(QonZRect(0, 0, 40, 40), QonZRect(0, 0, 40, 40), px.data(), 40, 40), 0);
      ASSERT_EQ(b.SetUseSecondary(true), 1);
      b.SetTransparent(0);  // the secondary image's flag
    }
    if (c.cacheFlag) b.EnableCache();
    const QonZScaleOffset outer(c.scale, QonZPoint(10, 20));
    ASSERT_EQ(b.BeginRender(0), 0);
    QonZList results;
    // Inside the placed bounds of both images: nothing is passed down.
    ASSERT_EQ(b.Render(&results, QonZRect(12, 22, 28, 38), const_cast<QonZScaleOffset*>(&outer), c.mode), 0);
    ASSERT_EQ(results.GetCount(), 1);
    EXPECT_EQ(b.GetCacheImage() != nullptr, c.cached);
    // The surface's own result: the first one recorded.
    auto* first = static_cast<QonZBSRenderingResultElement*>(results.GetHead());
    ASSERT_NE(first, nullptr);
    if (c.cached) {
      EXPECT_EQ(first->images[0], b.GetCacheImage());
      // The scaling was already done when the cache was filled. The cache is therefore placed at
      // scale 1, 65536 in 16.16 fixed point, and only the offset of the outer placement remains.
      EXPECT_EQ(first->placements[0].GetFixedScale(), 65536);
      EXPECT_EQ(first->placements[0].GetIntOffset().x, 10);
    } else {
      // Asked for with -1 and not 0, since this branch also serves the row that draws the
      // secondary image. Here the placement keeps the full outer scale, because the image is
      // scaled only when drawn.
      EXPECT_EQ(first->images[0], b.GetTccb(-1));
      EXPECT_EQ(first->placements[0].GetScale(), c.scale);
      EXPECT_EQ(first->placements[0].GetIntOffset().y, 20);
    }
    EXPECT_EQ(b.EndRender(), 0);
    // A clear cache flag ends the cache with the rendering.
    if (!c.cacheFlag) {
      EXPECT_EQ(b.GetCacheImage(), nullptr);
    }
  }
}

TEST_F(QonZBSBitmapTest, HalfScaleCacheHoldsAlignedCellsAndTheSecondRenderMovesNothing) {
  CountingBitmap b(Image(600, 400));
  b.EnableCache();
  const QonZScaleOffset outer(0.5, QonZPoint(0, 0));
  // Render takes the outer placement as an untyped, non-const pointer, hence the cast.
  void* o = const_cast<QonZScaleOffset*>(&outer);
  ASSERT_EQ(b.BeginRender(0), 0);
  QonZList results;
  // Placed bounds (0, 0, 300, 200); the window (130, 10, 260, 140) widens to
  // the cells (128, 0, 384, 256), clipped to the bounds.
  ASSERT_EQ(b.Render(&results, QonZRect(130, 10, 260, 140), o, 1), 0);
  std::vector<QonZRect> valid = Rects(b.GetCacheValidList());
  ASSERT_EQ(valid.size(), 1u);
  // Cells are 128 wide and high: left 130 goes down to 128, right 260 up to 384 and bottom 140 up
  // to 256. The 600 x 400 image at half scale then cuts the right edge to 300 and the bottom to
  // 200.
  EXPECT_TRUE(Same(valid[0], QonZRect(128, 0, 300, 200)));
  // The piece touches four cells but is moved as one rectangle, so the count follows the missing
  // pieces, not the cells.
  EXPECT_EQ(b.transfers, 1);
  // Cache pixel (x, y) is image pixel (2x, 2y).
  for (auto [x, y] : {std::pair{128, 0}, {200, 77}, {299, 199}}) EXPECT_EQ(Get(b.GetCacheImage(), x, y), Px(2 * x, 2 * y));
  // The same window again transfers nothing.
  ASSERT_EQ(b.Render(&results, QonZRect(130, 10, 260, 140), o, 1), 0);
  EXPECT_EQ(b.transfers, 1);
  // A window reaching left adds only the missing cells.
  ASSERT_EQ(b.Render(&results, QonZRect(0, 0, 140, 10), o, 1), 0);
  EXPECT_EQ(b.transfers, 2);
  valid = Rects(b.GetCacheValidList());
  ASSERT_EQ(valid.size(), 2u);
  // The window (0, 0, 140, 10) widens to (0, 0, 256, 128). Taking away the valid (128, 0, 300,
  // 200) leaves just this one piece, which is added behind the first.
  EXPECT_TRUE(Same(valid[1], QonZRect(0, 0, 128, 128)));
  // Another scale while the cache is in use draws from the image itself.
  const QonZScaleOffset third(1.0 / 3, QonZPoint(0, 0));
  QonZList other;
  ASSERT_EQ(b.Render(&other, QonZRect(0, 0, 10, 10), const_cast<QonZScaleOffset*>(&third), 1), 0);
  EXPECT_EQ(static_cast<QonZBSRenderingResultElement*>(other.GetHead())->images[0], b.GetTccb(0));
  // Results recorded earlier in this rendering still point at the half-scale cache, so the other
  // scale must not empty or refill it. Both valid pieces have to survive.
  EXPECT_EQ(b.GetCacheValidList()->GetCount(), 2);
  EXPECT_EQ(b.EndRender(), 0);
  // A new scale starts the cache over.
  const QonZScaleOffset quarter(0.25, QonZPoint(0, 0));
  // The restart needs a new BeginRender after EndRender; within the previous rendering the third
  // scale was turned away from the cache.
  ASSERT_EQ(b.BeginRender(0), 0);
  ASSERT_EQ(b.Render(&results, QonZRect(0, 0, 10, 10), const_cast<QonZScaleOffset*>(&quarter), 1), 0);
  valid = Rects(b.GetCacheValidList());
  ASSERT_EQ(valid.size(), 1u);
  // At a quarter the image is 150 x 100. The small window widens to the cell (0, 0, 128, 128), and
  // the bounds cut its height to 100.
  EXPECT_TRUE(Same(valid[0], QonZRect(0, 0, 128, 100)));
  EXPECT_EQ(b.EndRender(), 0);
}

TEST_F(QonZBSBitmapTest, FailedCacheTransferLeavesThePieceInvalid) {
  CountingBitmap b(Image(300, 300));
  b.EnableCache();
  b.fail = true;
  const QonZScaleOffset outer(0.5, QonZPoint(0, 0));
  QonZList results;
  ASSERT_EQ(b.BeginRender(0), 0);
  // Render still returns 0: a piece that could not be cached does not make the rendering fail.
  ASSERT_EQ(b.Render(&results, QonZRect(0, 0, 50, 50), const_cast<QonZScaleOffset*>(&outer), 1), 0);
  // A piece may be listed only after its transfer succeeded. If it were listed here, the next
  // render would skip the transfer and draw pixels that were never filled in.
  EXPECT_EQ(b.GetCacheValidList()->GetCount(), 0);
  b.fail = false;
  ASSERT_EQ(b.Render(&results, QonZRect(0, 0, 50, 50), const_cast<QonZScaleOffset*>(&outer), 1), 0);
  // One failed attempt plus the retry. The retry happens because the piece was still missing from
  // the valid list.
  EXPECT_EQ(b.transfers, 2);
  EXPECT_EQ(b.GetCacheValidList()->GetCount(), 1);
  EXPECT_EQ(b.EndRender(), 0);
}

TEST_F(QonZBSBitmapTest, UpdatePartlyOutsideIsPassedDownInPieces) {
  QonZBSBitmap b(Image(100, 100));
  QonZList results;
  ASSERT_EQ(b.BeginRender(0), 0);
  // Opaque surface at (0..100); the update (50, 50, 150, 150) gives the
  // covered part and the two pieces outside (right of it, band below).
  ASSERT_EQ(b.Render(&results, QonZRect(50, 50, 150, 150), nullptr, 1), 0);
  // In numbers: the covered part (50, 50, 100, 100), the piece to the right (100, 50, 150, 100)
  // and the band below (50, 100, 150, 150). Together they tile the update without overlap.
  ASSERT_EQ(results.GetCount(), 3);
  auto* e = static_cast<QonZBSRenderingResultElement*>(results.GetAt(0));
  EXPECT_TRUE(Same(e->rect, QonZRect(50, 50, 100, 100)));
  EXPECT_EQ(e->images[0], b.GetTccb(-1));
  // A null image marks an area this surface does not draw itself.
  for (int32_t k = 1; k < 3; ++k) EXPECT_EQ(static_cast<QonZBSRenderingResultElement*>(results.GetAt(k))->images[0], nullptr);
  // A miss is passed down whole.
  QonZList miss;
  ASSERT_EQ(b.Render(&miss, QonZRect(200, 200, 210, 210), nullptr, 1), 0);
  ASSERT_EQ(miss.GetCount(), 1);
  EXPECT_EQ(static_cast<QonZBSRenderingResultElement*>(miss.GetHead())->images[0], nullptr);
  // Transparent over an empty layer: its record stacks on the base's result.
  b.SetTransparent(1);
  QonZList over;
  ASSERT_EQ(b.Render(&over, QonZRect(0, 0, 10, 10), nullptr, 1), 0);
  ASSERT_EQ(over.GetCount(), 1);
  e = static_cast<QonZBSRenderingResultElement*>(over.GetHead());
  // Entries run from bottom to top: index 0 is what lies beneath, here nothing, and index 1 is the
  // surface. An opaque surface puts its own image at index 0 instead, as in the first render
  // above.
  EXPECT_EQ(e->count, 2);
  EXPECT_EQ(e->images[0], nullptr);
  EXPECT_EQ(e->images[1], b.GetTccb(-1));
  EXPECT_EQ(b.EndRender(), 0);
}

TEST_F(QonZBSBitmapTest, CopiesShareImagesAndWritersGetTheirOwn) {
  QonZBSBitmap a(Image(64, 64));
  std::unique_ptr<QonZBSBase> copy(a.Clone());
  QonZBSBitmap* b = QonZBSBitmap::FromBS(copy.get());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetTccb(0), a.GetTccb(0));
  // The image is shared with the original at this point, so asking to write splits it off first.
  // Without the split the red pixel below would show up in both surfaces.
  QonZTccb* mine = b->GetTccbForWrite(0);
  ASSERT_NE(mine, nullptr);
  EXPECT_NE(mine, a.GetTccb(0));
  const uint32_t red = 0xFF0000FFu;
  ASSERT_EQ(mine->SetPixel(5, 5, &red), 0);
  EXPECT_EQ(Get(a.GetTccb(0), 5, 5), Px(5, 5));
  EXPECT_EQ(Get(b->GetTccb(0), 5, 5), red);
  // An image held only once is written in place.
  EXPECT_EQ(a.GetTccbForWrite(0), a.GetTccb(0));
  // FromBS doubles as a type check: a surface that is not a bitmap gives null, so callers can test
  // the result before using it.
  QonZBSBase plain;
  EXPECT_EQ(QonZBSBitmap::FromBS(&plain), nullptr);
}

// The edge at 64 coincides with the block width, so no block mixes opaque and clear pixels and
// each can be answered as a whole.
uint8_t LeftOpaque(int32_t x, int32_t) { return x < 64 ? 255 : 0; }

TEST_F(QonZBSBitmapTest, HitTestsListTheElementsThatShowThroughAlpha) {
  // Bottom: an opaque surface; top: a transparent one, opaque in its left
  // block column (x < 64), clear in the right one (64 <= x < 128).
  QonZList layer;
  auto* bottom = new QonZBSBitmap(Image(256, 256));
  auto* top = new QonZBSBitmap(Image(128, 64, &LeftOpaque));
  top->SetTransparent(1);
  // The order of insertion fixes the indexes that the hit test reports: bottom is 0 and top is 1.
  // The owning list is what lets a call on the top surface report the one beneath it.
  for (QonZBSBitmap* b : {bottom, top}) {
    layer.AddTail(b);
    b->SetOwningList(&layer);
  }
  struct Case {
    const char* name;
    QonZRect query;
    // Indexes from the top down. A surface that covers the whole query with opaque pixels ends the
    // list. For (0, 0, 64, 100) the top image stops at y = 64, so the bottom one shows in the
    // remaining rows and is listed too.
    std::vector<int32_t> listed;
  } cases[] = {
      {"opaque pixel", QonZRect(10, 10, 11, 11), {1}},
      {"clear pixel", QonZRect(100, 10, 101, 11), {0}},
      {"opaque block", QonZRect(0, 0, 64, 64), {1}},
      {"clear block", QonZRect(64, 0, 128, 64), {0}},
      {"both blocks", QonZRect(0, 0, 128, 64), {1, 0}},
      {"opaque block and beyond", QonZRect(0, 0, 64, 100), {1, 0}},
      {"outside both", QonZRect(300, 300, 301, 301), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QonZRectList q(c.query);
    // Filled with -1 so that a slot left unwritten cannot pass for index 0, which is a real
    // answer.
    int32_t out[4] = {-1, -1, -1, -1};
    int32_t n = 0;
    ASSERT_EQ(top->HitTestRects(out, &n, &q, true, nullptr, nullptr), 0);
    ASSERT_EQ(n, int32_t(c.listed.size()));
    for (int32_t k = 0; k < n; ++k) EXPECT_EQ(out[k], c.listed[size_t(k)]);
  }
  // The block answers are kept with the block handles.
  QonZTccb* img = top->GetTccb(0);
  // The queries above left these answers behind: the opaque left block reads 3, the clear right
  // block 2.
  EXPECT_EQ(sec->GetVirtualMemory()->GetBlockClass(img->GetBlockHandle(0, 0)), 3);
  EXPECT_EQ(sec->GetVirtualMemory()->GetBlockClass(img->GetBlockHandle(1, 0)), 2);
  // After the clear column is painted opaque, the block answer follows.
  QonZTccb* w = top->GetTccbForWrite(0);
  ASSERT_NE(w, nullptr);
  const uint32_t solid = 0xFF00FF00u;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 64; x < 128; ++x) ASSERT_EQ(w->SetPixel(x, y, &solid), 0);
  QonZRectList q(QonZRect(64, 0, 128, 64));
  int32_t out[2] = {-1, -1};
  int32_t n = 0;
  ASSERT_EQ(top->HitTestRects(out, &n, &q, true, nullptr, nullptr), 0);
  ASSERT_EQ(n, 1);
  // Writing pixels has to invalidate the kept answer. If the right block still counted as clear,
  // this query would report the bottom surface, index 0.
  EXPECT_EQ(out[0], 1);
  while (QonZListElement* e = layer.RemoveHead()) delete e;
}

TEST_F(QonZBSBitmapTest, InsertingIntoALayerSharesImagesThatShareTheirBlocks) {
  QonZTccb* t = Image(100, 100);
  // A second image object over the same blocks, so a and b start out with different pointers
  // although their pixels are stored once.
  QonZTccb* same = sec->DuplicateTccb(t, -1, 0, nullptr);
  auto* a = new QonZBSBitmap(t);
  auto* b = new QonZBSBitmap(same);
  auto* other = new QonZBSBitmap(Image(100, 100, &LeftOpaque));
  QonZLayer layer;
  for (QonZBSBitmap* s : {a, b, other}) ASSERT_EQ(layer.InsertElement(s, -2, nullptr, nullptr, true, 0), 0);
  EXPECT_EQ(a->GetElement(0), b->GetElement(0));
  // The count of 2 stands for the two surfaces a and b now holding one image. The third has the
  // same size but blocks of its own, so it is not merged.
  EXPECT_EQ(a->GetElement(0)->GetCount(), 2);
  EXPECT_NE(other->GetElement(0), a->GetElement(0));
}

TEST_F(QonZBSBitmapTest, DiscardGivesTheCacheBackOnlyOutsideRendering) {
  QonZBSBitmap b(Image(300, 300));
  b.EnableCache();
  QonZTccb* other = sec->CreateTccb(4, nullptr, 0, -1, 1, "o");
  // A request for an image that is not this surface's cache is declined with 1.
  EXPECT_EQ(QonZBSBitmap::DisposeRequestFunc(&b, other), 1);
  const QonZScaleOffset outer(0.5, QonZPoint(0, 0));
  QonZList results;
  ASSERT_EQ(b.BeginRender(0), 0);
  ASSERT_EQ(b.Render(&results, QonZRect(0, 0, 50, 50), const_cast<QonZScaleOffset*>(&outer), 1), 0);
  QonZTccb* cache = b.GetCacheImage();
  ASSERT_NE(cache, nullptr);
  // During a rendering both ways of giving the cache back answer 1 and leave it alone, because the
  // recorded results still point at it. After EndRender the same DiscardOldest call answers 0 and
  // the cache is gone.
  EXPECT_EQ(b.DisposeCache(), 1);
  EXPECT_EQ(sec->DiscardOldest(), 1);
  EXPECT_EQ(b.GetCacheImage(), cache);
  EXPECT_EQ(b.EndRender(), 0);
  EXPECT_EQ(sec->DiscardOldest(), 0);
  EXPECT_EQ(b.GetCacheImage(), nullptr);
  // The valid list must be emptied together with the image; stale entries would make the next
  // render skip transfers into a fresh cache.
  EXPECT_EQ(b.GetCacheValidList()->GetCount(), 0);
}

TEST_F(QonZBSBitmapTest, StressRenderAgainstDiscardOldest) {
  QonZBSBitmap b(Image(512, 512));
  b.EnableCache();
  std::atomic<bool> stop{false};
  std::thread discarder([&] {
    while (!stop.load()) sec->DiscardOldest();
  });
  const QonZScaleOffset outer(0.5, QonZPoint(0, 0));
  for (int round = 0; round < 200; ++round) {
    QonZList results;
    ASSERT_EQ(b.BeginRender(0), 0);
    ASSERT_EQ(b.Render(&results, QonZRect(0, 0, 256, 256), const_cast<QonZScaleOffset*>(&outer), 1), 0);
    // Fetched anew in each round: between EndRender and the next BeginRender the other thread may
    // discard the cache, so a pointer from an earlier round must not be used.
    QonZTccb* cache = b.GetCacheImage();
    ASSERT_NE(cache, nullptr);
    auto* e = static_cast<QonZBSRenderingResultElement*>(results.GetHead());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->images[0], cache);
    // The cache stays readable until EndRender.
    EXPECT_EQ(Get(cache, 17, 33), Px(34, 66));
    EXPECT_EQ(b.GetCacheImage(), cache);
    ASSERT_EQ(b.EndRender(), 0);
  }
  // The flag has to be set before join, or the discarding loop would never end. The join in turn
  // comes before the surface is destroyed, since the thread may still be discarding its cache.
  stop = true;
  discarder.join();
}

}  // namespace
