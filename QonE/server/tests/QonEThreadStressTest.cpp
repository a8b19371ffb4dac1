// The blocking hand-overs between a stage's threads (two, and more) and
// between a pipelining node's producer and its consumer, hammered: many
// short rectangles, rectangles given up half-way, a failing part or source.
// Run under ThreadSanitizer by make test-tsan; every case must end in time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "EngineTestSupport.h"
#include "StageTestSupport.h"
#include "QonE/server/QonEISThread.h"
#include "QonE/server/QonEThread.h"

namespace {

using qontest::PatternSource;
using qontest::WithinSeconds;

constexpr int16_t kPartFailed = -7;

// A stage splitting lines (or blocks of items) of plain counters between
// its parts: a pixel written by two parts, or by a part while another reads,
// is a data race the sanitizer reports; a pixel left out or taken twice
// fails the check.
class SplitStage : public QonEThread {
public:
  ~SplitStage() override { QuitWorker(); }
  int32_t GetMaxThreadCount() override { return kMaxThreads; }
  int16_t DoWorkerPart(int32_t part) override {
    if (line == failLine && (failPart < 0 || part == failPart)) {
      failed.store(true);
      return kPartFailed;
    }
    Part(part);
    return 0;
  }
  void Part(int32_t part) {
    if (blocks)
      ForEachItem(part, [&](int32_t j) { ++pixels[size_t(j)]; });
    else
      ForEachPixel(part, GetThreadCount(), [&](int32_t x) { ++pixels[size_t(x)]; });
  }
  // A block of n items of 5 pixels each, shared out whole.
  int16_t Block(int32_t n) {
    blocks = true;
    pixels.assign(size_t(n), 0);
    int16_t st = StartBlockJob(n, 5);
    if (st == 0 || st == 1) {
      Part(0);
      st = FinishJob();
    }
    blocks = false;
    ++line;
    return st;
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
  bool blocks = false;
  int32_t line = 0;
  int32_t failLine = -1;
  int32_t failPart = -1;
  // A worker returned the failure (a block job taken back from a late
  // worker never runs its part).
  std::atomic<bool> failed{false};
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

// Three and eight threads: lines and blocks of items alternating in short
// rectangles, the count changing between rectangles (the helpers beyond it
// end), now and then the workers ending with their rectangle.
TEST(QonEThreadStress, ManyShortRectanglesOnManyThreads) {
  for (int32_t mode : {QonEThread::ODD_EVEN, QonEThread::LEFT_RIGHT, QonEThread::MTDA_SIMPLE}) {
    SplitStage stage;
    ASSERT_EQ(stage.SetSplitMode(mode), 0);
    WithinSeconds(120, [&] {
      for (int32_t r = 0; r < 300; ++r) {
        if (r % 40 == 0) {
          ASSERT_EQ(stage.SetThreadCount(r % 80 == 0 ? 8 : 3, nullptr), 0);
        }
        stage.SetStopWorkerAfterRect(r % 50 == 49);
        ASSERT_TRUE(Succeeded(stage.EnsureWorkerStarted()));
        for (int32_t l = 0; l < 1 + r % 4; ++l) {
          const int32_t n = 1 + (r * 7 + l * 13) % 61;
          ASSERT_TRUE(Succeeded(l % 2 ? stage.Block(n) : stage.Line(n))) << mode << " " << r;
          ASSERT_TRUE(stage.EachPixelOnce()) << mode << " " << r << " " << n;
        }
        ASSERT_TRUE(Succeeded(stage.EndRectThreads()));
      }
    });
  }
}

// Eight threads: rectangles given up after a few lines, the workers asked to
// quit as after a cancelled pull; a failing part (a different one each time)
// ends the line's status and the next rectangle recovers.
TEST(QonEThreadStress, CancelledAndFailingRectanglesOnManyThreads) {
  SplitStage stage;
  ASSERT_EQ(stage.SetThreadCount(8, nullptr), 0);
  ASSERT_EQ(stage.SetSplitMode(QonEThread::ODD_EVEN), 0);
  WithinSeconds(120, [&] {
    for (int32_t r = 0; r < 150; ++r) {
      ASSERT_TRUE(Succeeded(stage.EnsureWorkerStarted()));
      stage.line = 0;
      const bool failing = r % 2 == 1;
      stage.failLine = failing ? r % 5 : -1;
      stage.failPart = 1 + r % 7;
      stage.failed.store(false);
      int16_t st = 0;
      for (int32_t l = 0; l < 1 + r % 7 && Succeeded(st); ++l) {
        st = (l + r) % 3 == 0 ? stage.Block(40 + l) : stage.Line(64 + l);
        if (Succeeded(st)) {
          ASSERT_TRUE(stage.EachPixelOnce()) << r << " " << l;
        }
      }
      // The failure reaches the stage whenever the failing part ran.
      EXPECT_EQ(st == kPartFailed, stage.failed.load()) << r;
      if (failing && r % 5 < 1 + r % 7 && (r % 5 + r) % 3 != 0) {
        EXPECT_EQ(st, kPartFailed) << r;
      }
      if (!Succeeded(st) || r % 3 == 0) {
        stage.RequestWorkerQuit();
        if (r % 2 == 0) stage.QuitWorker();
      }
      stage.EndRectThreads();
      stage.failLine = -1;
    }
    ASSERT_TRUE(Succeeded(stage.EnsureWorkerStarted()));
    ASSERT_TRUE(Succeeded(stage.Line(500)));
    EXPECT_TRUE(stage.EachPixelOnce());
    ASSERT_TRUE(Succeeded(stage.Block(33)));
    EXPECT_TRUE(stage.EachPixelOnce());
  });
}

// A neighbourhood stage on eight threads, its lines whole in blocks or
// split, over short rectangles, pulls given up half-way and a source that
// fails at a row: every line it serves is the one-thread stage's.
TEST(QonEThreadStress, StageOnManyThreadsOverCancelledAndFailingPulls) {
  const int32_t w = 40, h = 120;
  auto make = [&](int32_t threads, int32_t lines, PatternSource** source) {
    auto* src = new PatternSource(w, h, 48);
    QonZObjRef s(src);
    auto* stage = new qontest::BoxStage(2);
    stage->maxThreads = QonEThread::kMaxThreads;
    stage->linesPerJob = lines;
    stage->SetThreadCount(threads, nullptr);
    EXPECT_EQ(stage->Connect(s), 0);
    if (source) *source = src;
    return stage;
  };
  qontest::BoxStage* one = make(1, 1, nullptr);
  QonZObjRef holdOne(one);
  std::vector<std::vector<uint8_t>> ref(size_t(h), std::vector<uint8_t>(size_t(w) * 6));
  const QonZRect all(0, 0, w, h);
  ASSERT_EQ(one->BeginRect(&all, nullptr), 0);
  for (int32_t y = 0; y < h; ++y) ASSERT_EQ(one->ReadLine(ref[size_t(y)].data()), 0);
  one->EndRect();
  for (int32_t lines : {1, 6}) {
    PatternSource* src = nullptr;
    qontest::BoxStage* stage = make(8, lines, &src);
    QonZObjRef hold(stage);
    std::vector<uint8_t> line(size_t(w) * 6);
    WithinSeconds(120, [&] {
      for (int32_t r = 0; r < 120; ++r) {
        const int32_t top = (r * 37) % (h - 10), bottom = top + 2 + r % 9;
        const int32_t fail = r % 3 == 2 ? top + r % (bottom - top) : INT32_MIN;
        const int32_t stop = r % 3 == 1 ? r % (bottom - top) : bottom - top;
        src->failRow = fail;
        const QonZRect rect(0, top, w, bottom);
        ASSERT_EQ(stage->BeginRect(&rect, nullptr), 0);
        for (int32_t y = top; y < top + stop; ++y) {
          const int16_t st = stage->ReadLine(line.data());
          // The window reads ahead: a failing row fails the pull before it.
          if (fail != INT32_MIN && st != 0) break;
          ASSERT_EQ(st, 0) << r << " " << y;
          ASSERT_TRUE(line == ref[size_t(y)]) << r << " " << y;
        }
        stage->EndRect();
        src->failRow = INT32_MIN;
      }
    });
  }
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
