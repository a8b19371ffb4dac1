// The blocking hand-overs between a stage's two threads and between a
// pipelining node's producer and its consumer, hammered: many short
// rectangles, rectangles given up half-way, a failing part or source. Run
// under ThreadSanitizer by make test-tsan; every case must end in time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "EngineTestSupport.h"
#include "QonE/server/QonEISThread.h"
#include "QonE/server/QonEThread.h"

namespace {

using qontest::PatternSource;
using qontest::WithinSeconds;

constexpr int16_t kPartFailed = -7;

// A stage splitting lines of plain counters between its two parts: a pixel
// written by both parts, or by a part while the other reads, is a data race
// the sanitizer reports; a pixel left out or taken twice fails the check.
class SplitStage : public QonEThread {
public:
  ~SplitStage() override { QuitWorker(); }
  int32_t GetMaxThreadCount() override { return 2; }
  int16_t DoWorkerPart(int32_t part) override {
    if (line == failLine) return kPartFailed;
    Part(part);
    return 0;
  }
  void Part(int32_t part) {
    ForEachPixel(part, GetThreadCount(), [&](int32_t x) { ++pixels[size_t(x)]; });
  }
  // One output line as a stage computes it: the status of FinishJob (0 or 1
  // on success) or of a failed StartJob.
  int16_t Line(int32_t n) {
    pixels.assign(size_t(n), 0);
    int16_t st = StartJob(n);
    if (st != 0 && st != 1) return st;
    Part(0);
    st = FinishJob();
    ++line;
    return st;
  }
  bool EachPixelOnce() const {
    for (int32_t v : pixels)
      if (v != 1) return false;
    return true;
  }

  std::vector<int32_t> pixels;
  int32_t line = 0;
  int32_t failLine = -1;
};

bool Succeeded(int16_t st) { return st == 0 || st == 1; }

TEST(QonEThreadStress, ManyShortRectanglesInEverySplitMode) {
  for (int32_t mode : {QonEThread::ODD_EVEN, QonEThread::LEFT_RIGHT, QonEThread::MTDA_SIMPLE}) {
    SplitStage stage;
    ASSERT_EQ(stage.SetThreadCount(2, nullptr), 0);
    ASSERT_EQ(stage.SetSplitMode(mode), 0);
    WithinSeconds(60, [&] {
      for (int32_t r = 0; r < 400; ++r) {
        // Now and then the worker ends with its rectangle and a fresh one
        // serves the next.
        stage.SetStopWorkerAfterRect(r % 50 == 49);
        ASSERT_TRUE(Succeeded(stage.EnsureWorkerStarted()));
        for (int32_t l = 0; l < 1 + r % 4; ++l) {
          const int32_t n = 1 + (r * 7 + l * 13) % 61;
          ASSERT_TRUE(Succeeded(stage.Line(n))) << mode << " " << r;
          ASSERT_TRUE(stage.EachPixelOnce()) << mode << " " << r << " " << n;
        }
        ASSERT_TRUE(Succeeded(stage.EndRectThreads()));
      }
    });
    QonEThread::Statistics s;
    stage.GetStatistics(&s);
    EXPECT_GT(s.jobCount, 400);
  }
}

TEST(QonEThreadStress, RectanglesGivenUpHalfWay) {
  SplitStage stage;
  ASSERT_EQ(stage.SetThreadCount(2, nullptr), 0);
  WithinSeconds(60, [&] {
    for (int32_t r = 0; r < 200; ++r) {
      ASSERT_TRUE(Succeeded(stage.EnsureWorkerStarted()));
      // The consumer stops after a few of the rectangle's 30 lines; every
      // third time the stage also asks its worker to quit, as after a
      // cancelled pull, and waits for it before the next rectangle.
      for (int32_t l = 0; l < r % 7; ++l) {
        ASSERT_TRUE(Succeeded(stage.Line(200 + l)));
        ASSERT_TRUE(stage.EachPixelOnce());
      }
      if (r % 3 == 0) {
        stage.RequestWorkerQuit();
        stage.QuitWorker();
      }
      ASSERT_TRUE(Succeeded(stage.EndRectThreads()));
    }
    ASSERT_TRUE(Succeeded(stage.EnsureWorkerStarted()));
    ASSERT_TRUE(Succeeded(stage.Line(500)));
    EXPECT_TRUE(stage.EachPixelOnce());
  });
}

TEST(QonEThreadStress, FailingPartEndsTheRunAndTheNextRectangleRecovers) {
  SplitStage stage;
  ASSERT_EQ(stage.SetThreadCount(2, nullptr), 0);
  // ODD_EVEN: the worker always has pixels, so its failure always shows.
  ASSERT_EQ(stage.SetSplitMode(QonEThread::ODD_EVEN), 0);
  WithinSeconds(60, [&] {
    for (int32_t r = 0; r < 100; ++r) {
      stage.line = 0;
      stage.failLine = r % 5;
      ASSERT_TRUE(Succeeded(stage.EnsureWorkerStarted()));
      int16_t st = 0;
      for (int32_t l = 0; l < 8 && Succeeded(st); ++l) st = stage.Line(64);
      EXPECT_EQ(st, kPartFailed) << r;
      stage.RequestWorkerQuit();
      stage.EndRectThreads();
      stage.failLine = -1;
      ASSERT_TRUE(Succeeded(stage.EnsureWorkerStarted()));
      ASSERT_TRUE(Succeeded(stage.Line(64)));
      ASSERT_TRUE(stage.EachPixelOnce());
      ASSERT_TRUE(Succeeded(stage.EndRectThreads()));
    }
  });
}

// The pipelining node over a generated source of 48-bit lines.
struct Pipe {
  PatternSource* source;
  QonEISThread* node;
  QonZObjRef hold;
  Pipe(int32_t w, int32_t h, int32_t depth) {
    source = new PatternSource(w, h, 48);
    QonZObjRef s(source);
    node = new QonEISThread();
    hold.SetLocked(node);
    EXPECT_EQ(node->Connect(s), 0);
    EXPECT_EQ(node->SetFifoDepth(depth), 0);
  }
};

// Pulls rows top..bottom-1 (all of them when stop is -1, else the first
// stop) of a rectangle of the pipe and checks each against the source.
void Pull(Pipe& p, int32_t top, int32_t bottom, int32_t stop) {
  const int32_t w = 24;
  const QonZRect r(0, top, w, bottom);
  std::vector<uint8_t> line(size_t(w) * 6), expected(size_t(w) * 6);
  ASSERT_EQ(p.node->BeginRect(&r, nullptr), 0);
  const int32_t last = stop < 0 ? bottom : std::min(bottom, top + stop);
  for (int32_t y = top; y < last; ++y) {
    ASSERT_EQ(p.node->ReadLine(line.data()), 0) << y;
    p.source->Row(y, 0, w, expected.data());
    ASSERT_TRUE(line == expected) << y;
  }
  EXPECT_EQ(p.node->EndRect(), 0);
}

TEST(QonEISThreadStress, ManyShortRectangles) {
  for (int32_t depth : {4, 32}) {
    Pipe p(24, 300, depth);
    WithinSeconds(60, [&] {
      for (int32_t r = 0; r < 400; ++r) {
        const int32_t top = (r * 37) % 290;
        Pull(p, top, top + 1 + r % 5, -1);
      }
    });
  }
}

TEST(QonEISThreadStress, RectanglesCancelledMidWay) {
  Pipe p(24, 300, 8);
  WithinSeconds(60, [&] {
    for (int32_t r = 0; r < 100; ++r) Pull(p, 0, 300, r % 23);
    Pull(p, 0, 300, -1);
  });
}

TEST(QonEISThreadStress, FailingSourceAtRandomRows) {
  Pipe p(24, 120, 8);
  std::vector<uint8_t> line(24 * 6);
  WithinSeconds(60, [&] {
    for (int32_t r = 0; r < 60; ++r) {
      const int32_t fail = (r * 29) % 120;
      p.source->failRow = fail;
      ASSERT_EQ(p.node->BeginRect(nullptr, nullptr), 0);
      for (int32_t y = 0; y < fail; ++y) ASSERT_EQ(p.node->ReadLine(line.data()), 0) << r << " " << y;
      EXPECT_NE(p.node->ReadLine(line.data()), 0) << r;
      p.node->EndRect();
      p.source->failRow = INT32_MIN;
      Pull(p, 0, 120, r % 2 ? -1 : 10);
    }
  });
}

}  // namespace
