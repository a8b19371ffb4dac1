// The cache node: what it reads upstream, invalidation, hand-over to a new
// chain's cache, pulls that fill it while they read, and a display thread
// pulling while another thread invalidates and takes over.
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

TEST_F(QonEImageServerFilterCacheTest, AFillingPullServesItsLinesAndLeavesTheWholeAreaCached) {
  // The whole area, an inner rectangle, one touching the top, one the bottom.
  const QonZRect pulls[] = {kBounds, QonZRect(12, 22, 30, 30), QonZRect(10, 20, 11, 21), QonZRect(40, 44, 50, 45)};
  for (const QonZRect& r : pulls) {
    SCOPED_TRACE(testing::Message() << r.left << "," << r.top << "," << r.right << "," << r.bottom);
    Cached c = Make(40, 25);
    c.cache->SetFillWhileRead(true);
    ASSERT_TRUE(PullMatches(c.cache, c.source, r));
    // One pass over the source's bounds, ended before the pull's EndRect.
    ASSERT_EQ(c.source->rects.size(), 1u);
    EXPECT_EQ(c.source->rects[0], kBounds);
    EXPECT_EQ(c.source->ends, 1);
    EXPECT_TRUE(c.cache->HasCachedData());
    // The rows outside the pull are in the image too; the flag was used up.
    c.cache->SetFillWhileRead(true);
    ASSERT_TRUE(PullMatches(c.cache, c.source, kBounds));
    ASSERT_TRUE(PullMatches(c.cache, c.source, QonZRect(11, 21, 49, 44)));
    EXPECT_EQ(c.source->rects.size(), 1u);
  }
}

TEST_F(QonEImageServerFilterCacheTest, AFillingPullHoldsTheCacheBusyUntilItsLastLine) {
  Cached c = Make(40, 25), other = Make(40, 25);
  c.cache->SetFillWhileRead(true);
  const QonZRect r(10, 21, 50, 45);
  ASSERT_EQ(c.cache->BeginRect(&r, nullptr), 0);
  std::vector<uint8_t> line(40 * 6), expected(40 * 6);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    EXPECT_EQ(c.cache->Invalidate(nullptr), -1) << y;
    EXPECT_EQ(other.cache->TakeOverFrom(c.cache, 1), -1) << y;
    // A skipped line fills the image as well.
    ASSERT_EQ(c.cache->ReadLine(y % 5 == 0 ? nullptr : line.data()), 0) << y;
    c.source->Row(y, 10, 50, expected.data());
    if (y % 5) {
      EXPECT_TRUE(line == expected) << y;
    }
  }
  // Complete: free for the others before the pull's EndRect.
  EXPECT_EQ(other.cache->TakeOverFrom(c.cache, 1), 0);
  EXPECT_EQ(c.cache->ReadLine(line.data()), -1);
  EXPECT_EQ(c.cache->EndRect(), 0);
  ASSERT_TRUE(PullMatches(other.cache, other.source, kBounds));
  EXPECT_TRUE(other.source->rects.empty());
}

TEST_F(QonEImageServerFilterCacheTest, AFillingPullThatEndsEarlyOrFailsKeepsNothing) {
  struct Case {
    const char* what;
    int32_t endAfter;  // lines read before EndRect
    int32_t failRow;   // the source's failing row (INT32_MIN: none)
    bool reopen;       // BeginRect again instead of EndRect
  };
  const Case cases[] = {
      {"ended before any line", 0, INT32_MIN, false},
      {"ended half-way", 12, INT32_MIN, false},
      {"ended before its last line", 18, INT32_MIN, false},
      {"opened again half-way", 7, INT32_MIN, true},
      {"source fails above the pull", 30, 21, false},
      {"source fails in the pull", 30, 33, false},
      {"source fails below the pull", 30, 43, false},
  };
  const QonZRect r(12, 23, 48, 42);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Cached c = Make(40, 25);
    c.source->failRow = k.failRow;
    c.cache->SetFillWhileRead(true);
    ASSERT_EQ(c.cache->BeginRect(&r, nullptr), 0);
    std::vector<uint8_t> line(36 * 6);
    int16_t st = 0;
    for (int32_t i = 0; i < k.endAfter && i < r.Height() && st == 0; ++i) st = c.cache->ReadLine(line.data());
    EXPECT_EQ(st, k.failRow == INT32_MIN ? 0 : -1);
    // Nothing past a failure.
    if (st != 0) {
      EXPECT_EQ(c.cache->ReadLine(line.data()), -1);
    }
    if (k.reopen) {
      c.source->failRow = INT32_MIN;
      ASSERT_TRUE(PullMatches(c.cache, c.source, r));
    } else {
      EXPECT_EQ(c.cache->EndRect(), 0);
      EXPECT_FALSE(c.cache->HasCachedData());
      // Not busy, and the source's read ended.
      EXPECT_EQ(c.cache->Invalidate(nullptr), 0);
      EXPECT_EQ(c.source->ends, 1);
      c.source->failRow = INT32_MIN;
      ASSERT_TRUE(PullMatches(c.cache, c.source, r));
    }
    // The next pull filled the cache afresh from the whole bounds.
    ASSERT_EQ(c.source->rects.size(), 2u);
    EXPECT_EQ(c.source->rects[1], kBounds);
    EXPECT_TRUE(c.cache->HasCachedData());
  }
}

TEST_F(QonEImageServerFilterCacheStress, AFillingPullReadOnAnotherThreadWhileTakeOversWait) {
  for (int round = 0; round < 20; ++round) {
    Cached c = Make(40, 25), other = Make(40, 25);
    c.cache->SetFillWhileRead(true);
    ASSERT_EQ(c.cache->BeginRect(&kBounds, nullptr), 0);
    std::atomic<bool> started{false};
    std::thread reader([&] {
      // The lines are taken on a thread of their own, as a pipelining node
      // takes them.
      std::vector<uint8_t> line(40 * 6), expected(40 * 6);
      for (int32_t y = kBounds.top; y < kBounds.bottom; ++y) {
        ASSERT_EQ(c.cache->ReadLine(line.data()), 0);
        started = true;
        c.source->Row(y, 10, 50, expected.data());
        EXPECT_TRUE(line == expected);
        if (y % 8 == 0) plat::YieldThread();
      }
    });
    for (int w = 0; !started && w < 1000000; ++w) plat::YieldThread();
    // Waits for the fill, then takes over the whole image.
    EXPECT_EQ(other.cache->TakeOverFrom(c.cache, 0), 0);
    reader.join();
    EXPECT_EQ(c.cache->EndRect(), 0);
    ASSERT_TRUE(other.cache->HasCachedData());
    ASSERT_TRUE(PullMatches(other.cache, other.source, kBounds));
    EXPECT_TRUE(other.source->rects.empty());
  }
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
