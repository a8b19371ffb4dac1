// The thumbnail pool's order: while empty cells on screen wait to be shown
// the workers make only their thumbnails; the rest of the folder follows
// once each of them has been shown, or once the hold has run out.
#include "Brelmonte/BrelmonteThumbnailPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Brelmonte/BrelmonteFileData.h"

namespace {

using Clock = std::chrono::steady_clock;

class BrelmonteThumbnailPoolOrder : public ::testing::Test {
protected:
  void SetUp() override {
    for (int32_t i = 0; i < 6; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/nonexistent/brelmonte-pool/f%03d.jpg", i);
      QonYPathSpecA p;
      p.SetPath(name);
      frames.emplace_back(new BrelmonteFileData(&p, 1, 0));
      records.push_back(frames.back().get());
    }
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

}  // namespace
