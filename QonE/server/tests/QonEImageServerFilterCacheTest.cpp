// The cache node: what it reads upstream, invalidation, hand-over to a new
// chain's cache, and a display thread pulling while another thread
// invalidates and takes over.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonE/server/QonEImageServerFilterCache.h"
#include "platform/Threads.h"

namespace {

using qontest::PatternSource;

// Suites are named after the class; the fixture's own name must differ from it.
class QonEImageServerFilterCacheTest : public qontest::EngineTest {};
class QonEImageServerFilterCacheStress : public qontest::EngineTest {};

// Records every rectangle it is opened on.
class RecordingSource : public PatternSource {
public:
  using PatternSource::PatternSource;
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override {
    QonZRect r;
    ResolveRect(&r, rect, false);
    rects.push_back(r);
    return PatternSource::BeginRect(rect, progress);
  }
  bool IsCostlySource() override { return costly; }
  std::vector<QonZRect> rects;
  bool costly = false;
};

struct Cached {
  RecordingSource* source;
  QonEImageServerFilterCache* cache;
  QonZObjRef hold;
};

Cached Make(int32_t w, int32_t h, bool costly = false) {
  Cached c;
  c.source = new RecordingSource(w, h, 48, 10, 20);
  c.source->costly = costly;
  QonZObjRef s(c.source);
  c.cache = new QonEImageServerFilterCache();
  c.hold.SetLocked(c.cache);
  EXPECT_EQ(c.cache->Connect(s), 0);
  return c;
}

// Pulls r and compares with the pattern; false on any difference.
::testing::AssertionResult PullMatches(QonEImageServer* node, PatternSource* s, const QonZRect& r) {
  if (int16_t st = node->BeginRect(&r, nullptr); st != 0) return ::testing::AssertionFailure() << "BeginRect " << st;
  const int32_t bpp = node->GetBytesPerPixel();
  std::vector<uint8_t> line(size_t(r.Width()) * bpp), expected(line.size());
  for (int32_t y = r.top; y < r.bottom; ++y) {
    if (int16_t st = node->ReadLine(line.data()); st != 0) {
      node->EndRect();
      return ::testing::AssertionFailure() << "ReadLine " << st << " at " << y;
    }
    s->Row(y, r.left, r.right, expected.data());
    if (line != expected) {
      node->EndRect();
      return ::testing::AssertionFailure() << "row " << y << " differs";
    }
  }
  if (int16_t st = node->EndRect(); st != 0) return ::testing::AssertionFailure() << "EndRect " << st;
  return ::testing::AssertionSuccess();
}

const QonZRect kBounds(10, 20, 50, 45);

TEST_F(QonEImageServerFilterCacheTest, TwoPullsReadTheSourceOnce) {
  Cached c = Make(40, 25);
  EXPECT_EQ(c.cache->GetClassId(), 0x13E);
  EXPECT_FALSE(c.cache->HasCachedData());
  EXPECT_FALSE(c.cache->IsCostlySource());
  ASSERT_TRUE(PullMatches(c.cache, c.source, QonZRect(12, 22, 30, 30)));
  ASSERT_TRUE(PullMatches(c.cache, c.source, QonZRect(20, 30, 50, 45)));
  // The first read fills the whole image, in one pass.
  ASSERT_EQ(c.source->rects.size(), 1u);
  EXPECT_EQ(c.source->rects[0], kBounds);
  EXPECT_TRUE(c.cache->HasCachedData());
  // A skipped line moves the pull on.
  const QonZRect r(10, 20, 50, 23);
  ASSERT_EQ(c.cache->BeginRect(&r, nullptr), 0);
  std::vector<uint8_t> line(40 * 6), expected(40 * 6);
  ASSERT_EQ(c.cache->ReadLine(nullptr), 0);
  ASSERT_EQ(c.cache->ReadLine(line.data()), 0);
  c.source->Row(21, 10, 50, expected.data());
  EXPECT_TRUE(line == expected);
  EXPECT_EQ(c.cache->EndRect(), 0);
}

TEST_F(QonEImageServerFilterCacheTest, InvalidateRecomputesTheRectangleOrTheWholeArea) {
  const QonZRect stale(15, 25, 30, 32);
  for (bool costly : {false, true}) {
    Cached c = Make(40, 25, costly);
    ASSERT_TRUE(PullMatches(c.cache, c.source, kBounds));
    c.source->rects.clear();
    ASSERT_EQ(c.cache->Invalidate(&stale), 0);
    EXPECT_TRUE(c.cache->HasCachedData());
    ASSERT_TRUE(PullMatches(c.cache, c.source, QonZRect(10, 20, 20, 30)));
    ASSERT_EQ(c.source->rects.size(), 1u) << costly;
    EXPECT_EQ(c.source->rects[0], costly ? kBounds : stale);
    ASSERT_TRUE(PullMatches(c.cache, c.source, kBounds));
    EXPECT_EQ(c.source->rects.size(), 1u);

    // Invalidating everything drops the image; the next pull fills it again.
    ASSERT_EQ(c.cache->Invalidate(&kBounds), 0);
    EXPECT_FALSE(c.cache->HasCachedData());
    QonZRectList list(stale);
    ASSERT_EQ(c.cache->InvalidateList(nullptr), 0);
    ASSERT_EQ(c.cache->InvalidateList(&list), 0);
    ASSERT_TRUE(PullMatches(c.cache, c.source, stale));
    EXPECT_EQ(c.source->rects.back(), kBounds);
  }
}

TEST_F(QonEImageServerFilterCacheTest, BusyCacheRefusesInvalidateAndNoWaitTakeOver) {
  Cached c = Make(40, 25), d = Make(40, 25);
  ASSERT_EQ(c.cache->ReadRect(nullptr, nullptr), 0);
  ASSERT_NE(c.cache->GetTccb(), nullptr);
  EXPECT_EQ(c.cache->GetTccb()->GetBytesPerPixel(), 6);
  EXPECT_EQ(c.cache->Invalidate(nullptr), -1);
  EXPECT_EQ(d.cache->TakeOverFrom(c.cache, 1), -1);
  EXPECT_EQ(c.cache->ReleaseTccb(), 0);
  EXPECT_TRUE(c.cache->HasCachedData());
  EXPECT_EQ(c.cache->Invalidate(nullptr), 0);
  EXPECT_FALSE(c.cache->HasCachedData());
}

TEST_F(QonEImageServerFilterCacheTest, TakeOverFromAnOldCache) {
  Cached old = Make(40, 25), fresh = Make(40, 25);
  EXPECT_EQ(fresh.cache->TakeOverFrom(nullptr, 0), -1);
  EXPECT_EQ(fresh.cache->TakeOverFrom(old.source, 0), -1);
  // An empty old cache empties this one.
  ASSERT_TRUE(PullMatches(fresh.cache, fresh.source, kBounds));
  EXPECT_EQ(fresh.cache->TakeOverFrom(old.cache, 0), 0);
  EXPECT_FALSE(fresh.cache->HasCachedData());

  ASSERT_TRUE(PullMatches(old.cache, old.source, kBounds));
  fresh.source->rects.clear();
  EXPECT_EQ(fresh.cache->TakeOverFrom(old.cache, 1), 0);
  EXPECT_TRUE(fresh.cache->HasCachedData());
  ASSERT_TRUE(PullMatches(fresh.cache, fresh.source, QonZRect(11, 21, 49, 44)));
  EXPECT_TRUE(fresh.source->rects.empty());
  // The duplicate is independent: emptying the old cache keeps this one.
  ASSERT_EQ(old.cache->Invalidate(nullptr), 0);
  EXPECT_TRUE(fresh.cache->HasCachedData());
}

TEST_F(QonEImageServerFilterCacheTest, NewPixelSizeDiscardsTheCache) {
  Cached c = Make(40, 25);
  ASSERT_TRUE(PullMatches(c.cache, c.source, kBounds));
  c.source->format_ = 64;
  ASSERT_TRUE(PullMatches(c.cache, c.source, QonZRect(20, 30, 30, 40)));
  ASSERT_EQ(c.source->rects.size(), 2u);
  EXPECT_EQ(c.source->rects[1], kBounds);
  ASSERT_EQ(c.cache->ReadRect(nullptr, nullptr), 0);
  EXPECT_EQ(c.cache->GetTccb()->GetBytesPerPixel(), 8);
  c.cache->ReleaseTccb();
}

TEST_F(QonEImageServerFilterCacheStress, DisplayPullsWhileAnotherThreadInvalidatesAndTakesOver) {
  Cached display = Make(40, 25), old = Make(40, 25);
  ASSERT_TRUE(PullMatches(old.cache, old.source, kBounds));
  std::atomic<bool> stop{false};
  std::atomic<int> pulls{0};
  std::atomic<int> changes{0};
  std::thread puller([&] {
    // The pulls start once the other thread has changed the cache, so that
    // a loaded machine cannot run all of them before the first change.
    for (int w = 0; changes.load() == 0 && w < 1000000; ++w) plat::YieldThread();
    for (int i = 0; i < 150; ++i) {
      const QonZRect r(10 + i % 7, 20 + i % 5, 50 - i % 3, 45);
      EXPECT_TRUE(PullMatches(display.cache, display.source, r));
      pulls.fetch_add(1);
    }
    stop = true;
  });
  for (int i = 0; !stop; ++i) {
    const QonZRect r(10 + i % 11, 20 + i % 9, 30 + i % 13, 35);
    switch (i % 3) {
      case 0: changes += display.cache->Invalidate(&r) == 0; break;
      case 1: changes += display.cache->TakeOverFrom(old.cache, i & 4) == 0; break;
      default: changes += display.cache->Invalidate(nullptr) == 0; break;
    }
    plat::YieldThread();
  }
  puller.join();
  EXPECT_EQ(pulls.load(), 150);
  EXPECT_GT(changes.load(), 0);
}

}  // namespace
