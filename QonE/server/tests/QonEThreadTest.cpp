// The line-splitting thread base: thread counts, split modes and the job
// hand-over between the pulling thread and the worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "QonE/server/QonEThread.h"

namespace {

// Counts, per pixel, how often a part computed it.
class CountingThread : public QonEThread {
public:
  explicit CountingThread(int32_t max = 2) : max_(max) {}
  ~CountingThread() override { QuitWorker(); }
  int32_t GetMaxThreadCount() override { return max_; }
  int32_t GetLeastLinesPerPart() override { return least; }
  int16_t DoWorkerPart(int32_t part) override {
    workerLines.fetch_add(1, std::memory_order_relaxed);
    Part(part);
    return workerStatus;
  }
  void Part(int32_t part) {
    if (blocks) {
      ForEachItem(part, [&](int32_t j) {
        hits[j].fetch_add(1, std::memory_order_relaxed);
        owner[j].store(part, std::memory_order_relaxed);
      });
      return;
    }
    ForEachPixel(part, GetThreadCount(), [&](int32_t x) {
      hits[x].fetch_add(1, std::memory_order_relaxed);
      owner[x].store(part, std::memory_order_relaxed);
    });
  }
  void Reset(int32_t n) {
    hits = std::vector<std::atomic<int32_t>>(n);
    owner = std::vector<std::atomic<int32_t>>(n);
  }

  int32_t max_;
  // Jobs are blocks of items (StartBlockJob).
  bool blocks = false;
  int32_t least = 1;
  int16_t workerStatus = 0;
  std::atomic<int32_t> workerLines{0};
  std::vector<std::atomic<int32_t>> hits;
  std::vector<std::atomic<int32_t>> owner;
};

TEST(QonEThread, ThreadCountsAndModeNames) {
  struct Case {
    int32_t max, count, expected;
  };
  for (const Case& c : {Case{2, 0, 1}, Case{2, -3, 1}, Case{2, 4, 2}, Case{1, 4, 1}, Case{2, 1, 1}, Case{64, 5, 5},
                        Case{8, 100, 8}, Case{1000, 1000, QonEThread::kMaxThreads}}) {
    CountingThread t(c.max);
    int32_t result = 0;
    EXPECT_EQ(t.SetThreadCount(c.count, &result), 0);
    EXPECT_EQ(result, c.expected) << c.max << " " << c.count;
    EXPECT_EQ(t.GetThreadCount(), c.expected);
  }
  EXPECT_STREQ(GetSplitModeName(0), "ODD_EVEN");
  EXPECT_STREQ(GetSplitModeName(1), "LEFT_RIGHT");
  EXPECT_STREQ(GetSplitModeName(2), "MTDA_SIMPLE");
  EXPECT_EQ(GetSplitModeName(3), nullptr);
  EXPECT_EQ(GetSplitModeName(-1), nullptr);
}

TEST(QonEThread, OneThreadNeedsNoWorker) {
  CountingThread t;
  EXPECT_EQ(t.GetSplitMode(), QonEThread::LEFT_RIGHT);
  EXPECT_EQ(t.EnsureWorkerStarted(), 1);
  EXPECT_EQ(t.StartJob(7), 1);
  EXPECT_EQ(t.GetSplitPoint(), 3);
  EXPECT_EQ(t.GetLeftCursor(), 0);
  EXPECT_EQ(t.GetRightCursor(), 6);
  t.Reset(7);
  t.Part(0);
  EXPECT_EQ(t.FinishJob(), 1);
  EXPECT_EQ(t.EndRectThreads(), 1);
  EXPECT_EQ(t.QuitWorker(), 1);
  EXPECT_EQ(t.RequestWorkerQuit(), 1);
  EXPECT_FALSE(t.IsRunning());
  for (auto& h : t.hits) EXPECT_EQ(h.load(), 1);
}

// Every pixel is computed exactly once, by the part the mode gives it, for
// widths where the parts meet on one pixel, on none, or never start, on two
// threads and more (MTDA_SIMPLE keeps two parts).
TEST(QonEThread, EveryPixelOnceInEveryMode) {
  for (int32_t count : {2, 3, 8}) {
    for (int32_t mode : {QonEThread::ODD_EVEN, QonEThread::LEFT_RIGHT, QonEThread::MTDA_SIMPLE}) {
      SCOPED_TRACE(testing::Message() << count << " threads");
      CountingThread t(QonEThread::kMaxThreads);
      t.SetThreadCount(count, nullptr);
      t.SetSplitMode(mode);
      const int32_t parts = mode == QonEThread::MTDA_SIMPLE ? 2 : count;
      EXPECT_EQ(t.GetThreadCount(), parts);
      ASSERT_EQ(t.EnsureWorkerStarted(), 0);
      ASSERT_TRUE(t.IsRunning());
      int32_t jobs = 0;
      for (int32_t width : {0, 1, 2, 7, 64, 6001}) {
        for (int line = 0; line < (width > 100 ? 20 : 200); ++line) {
          t.Reset(width);
          ASSERT_EQ(t.StartJob(width), 0);
          t.Part(0);
          ASSERT_EQ(t.FinishJob(), 0);
          ++jobs;
          for (int32_t x = 0; x < width; ++x) {
            ASSERT_EQ(t.hits[x].load(), 1) << "mode " << mode << " width " << width << " x " << x;
            if (mode == QonEThread::ODD_EVEN) {
              ASSERT_EQ(t.owner[x].load(), x % count);
            }
            if (mode == QonEThread::MTDA_SIMPLE) {
              ASSERT_EQ(t.owner[x].load(), x >= width / 2 ? 1 : 0);
            }
          }
        }
      }
      QonEThread::Statistics s;
      t.GetStatistics(&s);
      EXPECT_EQ(s.jobCount, jobs);
      // Each line is each worker's or, in LEFT_RIGHT only, taken back from it
      // once the other parts had claimed every pixel.
      EXPECT_EQ(t.workerLines.load() + s.takenBack, jobs * (parts - 1)) << "mode " << mode;
      if (mode != QonEThread::LEFT_RIGHT) {
        EXPECT_EQ(s.takenBack, 0);
      }
      for (int p = 0; p < 2; ++p) EXPECT_GE(s.jobTime[p], 0);
      EXPECT_EQ(t.EndRectThreads(), 0);
      EXPECT_TRUE(t.IsRunning());
      t.SetStopWorkerAfterRect(true);
      EXPECT_EQ(t.EndRectThreads(), 0);
      EXPECT_FALSE(t.IsRunning());
    }
  }
}

// A block goes to the pulling thread and at most one worker per further
// line: with fewer lines than parts the workers beyond them are not handed
// the job (nor woken for it); every line is computed once whatever the
// number of lines.
TEST(QonEThread, BlocksOfFewLinesGoToAsManyParts) {
  // Parts woken for a block of `items` lines, at least `least` lines each.
  struct Case {
    int32_t count, least;
  };
  for (const Case c : {Case{2, 1}, Case{5, 1}, Case{16, 1}, Case{5, 3}, Case{16, 3}, Case{16, 0}}) {
    const int32_t count = c.count;
    SCOPED_TRACE(testing::Message() << count << " threads, " << c.least << " lines a part");
    CountingThread t(QonEThread::kMaxThreads);
    t.blocks = true;
    t.least = c.least;
    const int32_t least = std::max(c.least, 1);
    t.SetThreadCount(count, nullptr);
    ASSERT_EQ(t.EnsureWorkerStarted(), 0);
    int32_t handed = 0, jobs = 0;
    for (int round = 0; round < 30; ++round) {
      for (int32_t items : {1, 2, 3, 4, 7, count - 1, count, count + 1, 3 * count - 1, 40}) {
        if (items < 1) continue;
        t.Reset(items);
        ASSERT_EQ(t.StartBlockJob(items, 100), 0);
        t.Part(0);
        ASSERT_EQ(t.FinishJob(), 0);
        ++jobs;
        const int32_t woken = std::min((items + least - 1) / least, count);
        handed += woken - 1;
        for (int32_t j = 0; j < items; ++j) {
          ASSERT_EQ(t.hits[j].load(), 1) << items << " lines, line " << j;
          ASSERT_LT(t.owner[j].load(), woken) << items << " lines, line " << j;
        }
      }
    }
    QonEThread::Statistics s;
    t.GetStatistics(&s);
    EXPECT_EQ(s.jobCount, jobs);
    // Each handed block ran on its worker or was taken back from it.
    EXPECT_EQ(t.workerLines.load() + s.takenBack, handed);
    t.SetStopWorkerAfterRect(true);
    EXPECT_EQ(t.EndRectThreads(), 0);
    EXPECT_FALSE(t.IsRunning());
  }
}

TEST(QonEThread, FailingWorkerPartEndsTheWorker) {
  // A fixed share, so that part 1 runs on every line.
  CountingThread t;
  t.SetThreadCount(2, nullptr);
  t.SetSplitMode(QonEThread::MTDA_SIMPLE);
  ASSERT_EQ(t.EnsureWorkerStarted(), 0);
  t.workerStatus = 0x2345;
  t.Reset(10);
  ASSERT_EQ(t.StartJob(10), 0);
  t.Part(0);
  EXPECT_EQ(t.FinishJob(), 0x2345);
  EXPECT_FALSE(t.IsRunning());
  // Waking a worker that has ended fails the job.
  EXPECT_EQ(t.StartJob(10), -1);
  t.workerStatus = 0;
  EXPECT_EQ(t.EnsureWorkerStarted(), 0);
  EXPECT_EQ(t.StartJob(10), 0);
  EXPECT_EQ(t.FinishJob(), 0);
}

}  // namespace
