// The thumbnail pool's order: while empty cells on screen wait to be shown
// the workers make only their thumbnails; the rest of the folder follows
// once each of them has been shown, or once the hold has run out. What it
// keeps of frames far from the view.
#include "Brelmonte/BrelmonteThumbnailPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Brelmonte/BrelmonteFileData.h"

namespace {

using Clock = std::chrono::steady_clock;

// Frames of JPEG files that do not exist, named <stem>000.jpg on.
void MakeFrames(const char* stem, int32_t count, std::vector<std::unique_ptr<BrelmonteFileData>>* frames,
                std::vector<BrelmonteFileData*>* records) {
  for (int32_t i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/nonexistent/brelmonte-pool/%s%03d.jpg", stem, i);
    QonYPathSpecA p;
    p.SetPath(name);
    frames->emplace_back(new BrelmonteFileData(&p, 1, 0));
    records->push_back(frames->back().get());
  }
}

class BrelmonteThumbnailPoolOrder : public ::testing::Test {
protected:
  void SetUp() override {
    MakeFrames("f", 6, &frames, &records);
    // One worker: the frames are made one after the other, in order.
    pool = std::make_unique<BrelmonteThumbnailPool>(
        1,
        [this](BrelmonteFileData* copy, int32_t level) {
          std::lock_guard<std::mutex> g(mutex);
          if (level == 0) made.push_back(copy->RecordId);
          changed.notify_all();
        },
        [](BrelmonteFileData* record) { return new BrelmonteFileData(*record); });
  }
  void TearDown() override { pool.reset(); }
  // Waits until n thumbnails are made; false after the time.
  bool WaitMade(size_t n, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> g(mutex);
    return changed.wait_for(g, limit, [&] { return made.size() >= n; });
  }
  size_t MadeCount() {
    std::lock_guard<std::mutex> g(mutex);
    return made.size();
  }

  std::vector<std::unique_ptr<BrelmonteFileData>> frames;
  std::vector<BrelmonteFileData*> records;
  std::unique_ptr<BrelmonteThumbnailPool> pool;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int32_t> made;
};

TEST_F(BrelmonteThumbnailPoolOrder, TheRestWaitsUntilTheScreenIsShown) {
  const auto planned = Clock::now();
  pool->Plan(records, {records[0]->RecordId, records[1]->RecordId});
  ASSERT_TRUE(WaitMade(2, std::chrono::seconds(20)));
  // Nothing more while the two wait to be shown (judged only while the
  // hold lasts: a loaded machine may have taken that long already).
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  if (Clock::now() - planned < BrelmonteThumbnailPool::kScreenHold - std::chrono::milliseconds(100)) {
    EXPECT_EQ(MadeCount(), 2u);
  }
  pool->Shown(records[0]->RecordId);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (Clock::now() - planned < BrelmonteThumbnailPool::kScreenHold - std::chrono::milliseconds(100)) {
    EXPECT_EQ(MadeCount(), 2u);
  }
  pool->Shown(records[1]->RecordId);
  ASSERT_TRUE(WaitMade(6, std::chrono::seconds(20)));
  std::lock_guard<std::mutex> g(mutex);
  for (size_t k = 0; k < made.size(); ++k) EXPECT_EQ(made[k], records[k]->RecordId) << k;
}

TEST_F(BrelmonteThumbnailPoolOrder, TheHoldRunsOutWhenTheScreenIsNeverShown) {
  const auto planned = Clock::now();
  pool->Plan(records, {records[0]->RecordId});
  ASSERT_TRUE(WaitMade(6, std::chrono::seconds(20)));
  EXPECT_GE(Clock::now() - planned, BrelmonteThumbnailPool::kScreenHold);
  // Without frames on screen nothing waits.
  pool->Clear();
  {
    std::lock_guard<std::mutex> g(mutex);
    made.clear();
  }
  const auto again = Clock::now();
  pool->Plan(records, {});
  ASSERT_TRUE(WaitMade(6, std::chrono::seconds(20)));
  EXPECT_LT(Clock::now() - again, BrelmonteThumbnailPool::kScreenHold);
}

// What the pool keeps of the frames far from the view: a thumbnail-sized
// copy of the picture a cache file gave (as large as a rendering), made as
// the thumbnail is made or once a frame near the view falls behind; the
// frames near the view keep the picture itself. A grid of 100 cells plans
// 300 frames: their renderings, not their thumbnails, were its memory.
class BrelmonteThumbnailPoolFar : public ::testing::Test {
protected:
  // A picture that counts the live ones of its kind.
  struct Picture : QonZObjContents {
    explicit Picture(std::atomic<int>* live) : live_(live) { ++*live_; }
    ~Picture() override { --*live_; }
    std::atomic<int>* live_;
  };
  void SetUp() override {
    MakeFrames("far", 4, &frames, &records);
    pool = std::make_unique<BrelmonteThumbnailPool>(
        2,
        // The thumbnail a cache file gives is its developed picture.
        [this](BrelmonteFileData* copy, int32_t level) {
          if (level == 0 && !copy->ImageCache3.object) copy->ImageCache3.SetLocked(new Picture(&full));
        },
        [](BrelmonteFileData* record) { return new BrelmonteFileData(*record); },
        [this](const QonZObjRef& picture, QonZObjRef* smaller) {
          if (dynamic_cast<Picture*>(picture.object) == nullptr) return false;
          ++reductions;
          smaller->SetLocked(new Picture(&small));
          return true;
        });
  }
  void TearDown() override { pool.reset(); }
  bool Idle() {
    for (int k = 0; k < 400; ++k) {
      if (pool->WaitingCount() == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  // What a render item of the frame would be lent at level 0: (thumbnail,
  // developed picture) present.
  std::pair<bool, bool> Lent(int k) {
    BrelmonteFileData item(*records[size_t(k)]);
    if (!pool->Lend(&item, 0)) return {false, false};
    return {item.ImageCache0.object != nullptr, item.ImageCache3.object != nullptr};
  }

  std::vector<std::unique_ptr<BrelmonteFileData>> frames;
  std::vector<BrelmonteFileData*> records;
  std::unique_ptr<BrelmonteThumbnailPool> pool;
  std::atomic<int> full{0}, small{0}, reductions{0};
};

TEST_F(BrelmonteThumbnailPoolFar, FramesFarFromTheViewKeepAThumbnailSizedCopyOfTheirPicture) {
  // Frames 0 and 1 near (the screen), 2 and 3 beyond.
  pool->Plan(records, {}, 2);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(full.load(), 2) << "only the near frames keep the picture";
  EXPECT_EQ(small.load(), 2);
  EXPECT_EQ(Lent(0), std::make_pair(false, true));
  EXPECT_EQ(Lent(3), std::make_pair(true, false));
  // The view moves on: 2 and 3 near, 0 and 1 behind. Those behind keep a
  // reduced copy of their picture; those now near are lent theirs (small
  // until their developed picture is made again).
  pool->Plan({records[2], records[3], records[1], records[0]}, {}, 2);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(reductions.load(), 4);
  EXPECT_EQ(full.load(), 0) << "a frame behind the view still holds its picture";
  EXPECT_EQ(small.load(), 4);
  EXPECT_EQ(Lent(0), std::make_pair(true, false));
  EXPECT_EQ(Lent(2).first, true);
  // Everything goes with the pool's plans.
  pool->Clear();
  EXPECT_EQ(small.load(), 0);
}

}  // namespace
