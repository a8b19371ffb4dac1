// The pipelining node: a producer thread computing its source's lines ahead
// through the line FIFO, stopped early, failing, reused and destroyed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEISThread.h"
#include "platform/Threads.h"

namespace {

using qontest::PatternSource;
using qontest::WithinSeconds;

// Records the thread that reads it; optionally slow.
class ThreadSource : public PatternSource {
public:
  using PatternSource::PatternSource;
  int16_t ReadLine(void* line) override {
    reader.store(plat::CurrentThreadId());
    if (delayMs) plat::SleepMs(delayMs);
    return PatternSource::ReadLine(line);
  }
  std::atomic<uint32_t> reader{0};
  int32_t delayMs = 0;
};

class Progress : public QonZProgress {
public:
  void OnProgress(int32_t percent) override { last = percent; }
  int32_t last = -1;
};

struct Node {
  ThreadSource* source;
  QonEISThread* pipe;
  QonZObjRef hold;
};

Node Make(int32_t w, int32_t h, int32_t depth = 256) {
  Node n;
  n.source = new ThreadSource(w, h, 48);
  QonZObjRef s(n.source);
  n.pipe = new QonEISThread();
  n.hold.SetLocked(n.pipe);
  EXPECT_EQ(n.pipe->Connect(s), 0);
  EXPECT_EQ(n.pipe->SetFifoDepth(depth), 0);
  return n;
}

TEST(QonEISThread, ServesTheSourceLinesInOrder) {
  for (int32_t depth : {4, 256}) {
    Node n = Make(30, 50);
    EXPECT_EQ(n.pipe->GetClassId(), 0x154);
    EXPECT_EQ(n.pipe->SetFifoDepth(3), -1);
    EXPECT_EQ(n.pipe->SetFifoDepth(depth), 0);
    const QonZRect r(2, 3, 28, 47);
    ASSERT_EQ(n.pipe->BeginRect(&r, nullptr), 0);
    std::vector<uint8_t> line(26 * 6), expected(26 * 6);
    for (int32_t y = r.top; y < r.bottom; ++y) {
      ASSERT_EQ(n.pipe->ReadLine(line.data()), 0);
      n.source->Row(y, 2, 28, expected.data());
      ASSERT_TRUE(line == expected) << y;
    }
    EXPECT_EQ(n.pipe->ReadLine(line.data()), -1);
    EXPECT_EQ(n.pipe->EndRect(), 0);
    EXPECT_NE(n.source->reader.load(), plat::CurrentThreadId());
    QonEISThread::Statistics s;
    n.pipe->GetStatistics(&s);
    EXPECT_EQ(s.producerLines, 44);
    EXPECT_EQ(s.consumerLines, 44);
    EXPECT_EQ(n.source->ends, 1);
  }
}

TEST(QonEISThread, EndRectHalfWayStopsTheProducer) {
  for (int32_t depth : {4, 256}) {
    Node n = Make(16, 1000, depth);
    std::vector<uint8_t> line(16 * 6);
    WithinSeconds(20, [&] {
      ASSERT_EQ(n.pipe->BeginRect(nullptr, nullptr), 0);
      for (int i = 0; i < 200; ++i) ASSERT_EQ(n.pipe->ReadLine(line.data()), 0);
      EXPECT_EQ(n.pipe->EndRect(), 0);
    });
    // The producer could not have reached the end (200 lines plus the FIFO):
    // it was stopped and ended. The next rectangle starts one and is whole.
    EXPECT_FALSE(n.pipe->IsRunning());
    std::vector<uint8_t> expected(16 * 6);
    const QonZRect r(0, 990, 16, 1000);
    ASSERT_EQ(n.pipe->BeginRect(&r, nullptr), 0);
    for (int32_t y = 990; y < 1000; ++y) {
      ASSERT_EQ(n.pipe->ReadLine(line.data()), 0);
      n.source->Row(y, 0, 16, expected.data());
      ASSERT_TRUE(line == expected);
    }
    EXPECT_EQ(n.pipe->EndRect(), 0);
  }
}

TEST(QonEISThread, SourceFailureReachesTheConsumerAtItsRow) {
  for (int32_t k : {0, 7, 40})
    for (bool slowConsumer : {false, true}) {
      Node n = Make(12, 60, 8);
      n.source->failRow = k;
      std::vector<uint8_t> line(12 * 6), expected(12 * 6);
      ASSERT_EQ(n.pipe->BeginRect(nullptr, nullptr), 0);
      for (int32_t y = 0; y < k; ++y) {
        if (slowConsumer) plat::SleepMs(1);
        ASSERT_EQ(n.pipe->ReadLine(line.data()), 0) << k << " " << y;
        n.source->Row(y, 0, 12, expected.data());
        ASSERT_TRUE(line == expected);
      }
      // The source's own status, not the FIFO's stop.
      EXPECT_EQ(n.pipe->ReadLine(line.data()), -1) << k << " " << slowConsumer;
      n.pipe->EndRect();
      EXPECT_FALSE(n.pipe->IsRunning());
    }
}

TEST(QonEISThread, SecondRectangleReusesTheProducerAndCanBeCancelled) {
  Node n = Make(20, 30);
  std::vector<uint8_t> line(20 * 6);
  ASSERT_EQ(n.pipe->BeginRect(nullptr, nullptr), 0);
  for (int y = 0; y < 30; ++y) ASSERT_EQ(n.pipe->ReadLine(line.data()), 0);
  ASSERT_EQ(n.pipe->EndRect(), 0);
  ASSERT_TRUE(n.pipe->IsRunning());
  const uint32_t producer = n.source->reader.load();

  Progress p;
  ASSERT_EQ(n.pipe->BeginRect(nullptr, &p), 0);
  for (int y = 0; y < 15; ++y) ASSERT_EQ(n.pipe->ReadLine(line.data()), 0);
  EXPECT_EQ(p.last, 50);
  p.cancelled = 1;
  EXPECT_EQ(n.pipe->ReadLine(line.data()), 1);
  ASSERT_EQ(n.pipe->EndRect(), 0);
  EXPECT_EQ(n.source->reader.load(), producer);
  EXPECT_EQ(p.last, 100);
}

TEST(QonEISThread, ProducerEndsWithTheRectangleWhenAskedOrLowered) {
  for (bool lowered : {false, true}) {
    Node n = Make(10, 20);
    if (!lowered) n.pipe->SetQuitThreadAtEnd(true);
    SetDevelopThreadPriority(lowered ? 11 : 0);
    std::vector<uint8_t> line(10 * 6);
    ASSERT_EQ(n.pipe->BeginRect(nullptr, nullptr), 0);
    for (int y = 0; y < 20; ++y) ASSERT_EQ(n.pipe->ReadLine(line.data()), 0);
    EXPECT_EQ(n.pipe->EndRect(), 0);
    SetDevelopThreadPriority(0);
    EXPECT_FALSE(n.pipe->IsRunning()) << lowered;
  }
}

TEST(QonEISThread, DestroyedWhileTheProducerRuns) {
  for (int32_t depth : {4, 64}) {
    Node n = Make(64, 200, depth);
    n.source->delayMs = 1;
    std::vector<uint8_t> line(64 * 6);
    ASSERT_EQ(n.pipe->BeginRect(nullptr, nullptr), 0);
    ASSERT_EQ(n.pipe->ReadLine(line.data()), 0);
    WithinSeconds(20, [&] { n.hold.SetLocked(nullptr); });
  }
}

// The side that is ahead waits for a batch (a quarter of the FIFO, at most
// 16) rather than for every line: a slow source makes the consumer wait about
// once per batch, a slow consumer makes the producer stall about once per
// batch; the lines stay whole and in order, also for a last batch shorter
// than the others.
TEST(QonEISThread, TheSideAheadIsWokenOncePerBatch) {
  constexpr int32_t kRows = 150, kDepth = 64, kBatch = 16;
  for (bool slowSource : {true, false}) {
    Node n = Make(20, kRows, kDepth);
    n.source->delayMs = slowSource ? 1 : 0;
    std::vector<uint8_t> line(20 * 6), expected(20 * 6);
    WithinSeconds(20, [&] {
      ASSERT_EQ(n.pipe->BeginRect(nullptr, nullptr), 0);
      for (int32_t y = 0; y < kRows; ++y) {
        if (!slowSource) plat::SleepMs(1);
        ASSERT_EQ(n.pipe->ReadLine(line.data()), 0);
        n.source->Row(y, 0, 20, expected.data());
        ASSERT_TRUE(line == expected) << y;
      }
      EXPECT_EQ(n.pipe->EndRect(), 0);
    });
    QonEISThread::Statistics s;
    n.pipe->GetStatistics(&s);
    EXPECT_EQ(s.consumerLines, kRows);
    EXPECT_EQ(s.producerLines, kRows);
    // Every line waited for before: 150 waits; now one a batch (and a
    // few more when a request meets the 1-ms bound).
    if (slowSource) EXPECT_LE(s.consumerWaits, kRows / kBatch + 4) << s.consumerWaits;
    else EXPECT_LE(s.producerStalls, (kRows - kDepth) / kBatch + 4) << s.producerStalls;
  }
}

}  // namespace
