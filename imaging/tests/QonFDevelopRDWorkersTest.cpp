// The worker pool and the batched line making of the directional stages:
// every item runs once, the stages give the same lines on any number of
// threads, and a failing read reaches the line that needs the row.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "imaging/QonFDevelopNR.h"
#include "imaging/QonFDevelopRD.h"
#include "imaging/QonFDevelopRDWorkers.h"
#include "imaging/QonFDevelopRD_DIR.h"
#include "imaging/tests/QonFDevelopDemosaicTestSupport.h"

namespace {

using demosaictest::PixelFeed;

// Restores the default thread limit when a test ends.
struct ThreadLimit {
  explicit ThreadLimit(int32_t n) { QonFDevelopRDWorkers::SetThreadLimit(n); }
  ~ThreadLimit() { QonFDevelopRDWorkers::SetThreadLimit(0); }
};

TEST(QonFDevelopRDWorkers, EveryItemRunsOnceOnAThreadOfItsOwnSlot) {
  const int32_t threads = QonFDevelopRDWorkers::Threads();
  ASSERT_GE(threads, 1);
  // Two callers at once: one has the pool, the other runs its items itself.
  auto batch = [threads](std::vector<int32_t>* counts, std::atomic<bool>* badSlot) {
    for (int round = 0; round < 50; ++round)
      QonFDevelopRDWorkers::Run(int32_t(counts->size()), threads, [&](int32_t item, int32_t slot) {
        if (slot < 0 || slot >= threads) badSlot->store(true);
        ++(*counts)[size_t(item)];
      });
  };
  std::vector<int32_t> a(97, 0), b(13, 0);
  std::atomic<bool> badA{false}, badB{false};
  std::thread other(batch, &b, &badB);
  batch(&a, &badA);
  other.join();
  for (int32_t n : a) EXPECT_EQ(n, 50);
  for (int32_t n : b) EXPECT_EQ(n, 50);
  EXPECT_FALSE(badA.load());
  EXPECT_FALSE(badB.load());
  // One thread: in order, on the caller.
  std::vector<int32_t> order;
  QonFDevelopRDWorkers::Run(5, 1, [&](int32_t item, int32_t slot) {
    EXPECT_EQ(slot, 0);
    order.push_back(item);
  });
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

// A mosaic feed (48 bits) or a frame feed (112 bits) whose read of row
// failRow fails once.
struct FailingFeed {
  PixelFeed feed;
  int32_t failRow = -1;
  static int16_t Read(void* context, void* line) {
    auto* f = static_cast<FailingFeed*>(context);
    if (f->feed.next == f->failRow) {
      f->failRow = -1;
      return int16_t(-7);
    }
    return PixelFeed::Read(&f->feed, line);
  }
};

std::vector<DirectionPixel> PullAll(QonFBase& stage, FailingFeed& f, const void* params,
                                    std::vector<int16_t>* statuses) {
  const FilterRunDescription run = demosaictest::Run(f.feed.w, f.feed.h, f.feed.bits);
  std::vector<DirectionPixel> out(size_t(f.feed.w) * f.feed.h);
  EXPECT_EQ(stage.Init(nullptr), 0);
  EXPECT_EQ(stage.Execute(&run, nullptr, FailingFeed::Read, params), 0);
  for (int32_t y = 0; y < f.feed.h;) {
    const int16_t st = stage.ProcessNextLine(&f, out.data() + size_t(y) * f.feed.w);
    statuses->push_back(st);
    if (st == 0) ++y;
    if (statuses->size() > size_t(f.feed.h) + 4) break;
  }
  stage.EndRun();
  return out;
}

// The three stages in a chain on a frame wide enough for several threads.
struct Chain {
  std::vector<DirectionPixel> dir, rd, nr[4];
};

Chain RunChain(const PixelFeed& mosaic, const RDParam& rdp) {
  Chain c;
  int16_t st = 0;
  PixelFeed m = mosaic;
  QonFDevelopRD_DIR dir;
  c.dir = demosaictest::Pull(dir, m, nullptr, &st);
  EXPECT_EQ(st, 0);
  PixelFeed f{c.dir, mosaic.w, mosaic.h, 112};
  uint8_t block[8] = {};
  std::memcpy(block, &rdp.spreadThreshold, 4);
  block[4] = rdp.ratioFlag;
  QonFDevelopRD rd;
  c.rd = demosaictest::Pull(rd, f, block, &st);
  EXPECT_EQ(st, 0);
  for (int32_t mode = 0; mode < 4; ++mode) {
    PixelFeed g{c.rd, mosaic.w, mosaic.h, 112};
    NRParam p{};
    QonFDevelopNR nr;
    nr.SetDefaultParam(&p);
    p.mode = mode;
    c.nr[mode] = demosaictest::Pull(nr, g, &p, &st);
    EXPECT_EQ(st, 0);
  }
  return c;
}

bool Same(const std::vector<DirectionPixel>& a, const std::vector<DirectionPixel>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(DirectionPixel)) == 0;
}

PixelFeed Mosaic(int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  PixelFeed f{{}, w, h, 48};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Sharp structure with noise in most of the frame, random values in a band.
      const int kind = (y / 16) % 3 == 2 ? 0 : (x / 64) % 2 ? 2 : 1;
      const uint16_t v = demosaictest::MosaicValue(kind, x, y, rng);
      f.px.push_back(DirectionPixel{v, v, v, 0, 0, 0, 0, {}});
    }
  return f;
}

TEST(QonFDevelopRDWorkers, TheStagesGiveTheSameLinesOnAnyNumberOfThreads) {
  // 75 lines: a batch and a part of one; 700 pixels: wide enough for the pool.
  const PixelFeed mosaic = Mosaic(700, 75, 5);
  for (const RDParam rdp : {RDParam{100, 0}, RDParam{100, 1}}) {
    Chain one, two, all;
    {
      ThreadLimit limit(1);
      one = RunChain(mosaic, rdp);
    }
    {
      ThreadLimit limit(2);
      two = RunChain(mosaic, rdp);
    }
    all = RunChain(mosaic, rdp);
    for (const Chain* c : {&two, &all}) {
      EXPECT_TRUE(Same(c->dir, one.dir));
      EXPECT_TRUE(Same(c->rd, one.rd)) << "ratio flag " << int(rdp.ratioFlag);
      for (int mode = 0; mode < 4; ++mode) EXPECT_TRUE(Same(c->nr[mode], one.nr[mode])) << "mode " << mode;
    }
  }
}

TEST(QonFDevelopRDWorkers, AFailingReadReachesTheLineThatNeedsTheRow) {
  // Row r fails once (in the first batch and in the second): lines before
  // r - 2 come out, line r - 2 (which needs rows down to r) answers the
  // read's status, then the read is tried again and every line equals a
  // run without the failure.
  const int32_t h = 80;
  const PixelFeed mosaic = Mosaic(700, h, 9);
  const Chain whole = RunChain(mosaic, RDParam{100, 0});
  struct Case {
    const char* name;
    int32_t bits;
    const std::vector<DirectionPixel>* input;
    const std::vector<DirectionPixel>* expected;
  };
  const Case cases[] = {{"RD_DIR", 48, &mosaic.px, &whole.dir},
                        {"RD", 112, &whole.dir, &whole.rd},
                        {"NR", 112, &whole.rd, &whole.nr[3]}};
  for (const Case& c : cases)
    for (const int32_t failRow : {20, 70}) {
      SCOPED_TRACE(testing::Message() << c.name << ", row " << failRow);
      FailingFeed f{PixelFeed{*c.input, 700, h, c.bits}, failRow};
      QonFDevelopRD_DIR dir;
      QonFDevelopRD rd;
      QonFDevelopNR nr;
      QonFBase& stage = c.bits == 48 ? static_cast<QonFBase&>(dir)
                                     : std::string(c.name) == "RD" ? static_cast<QonFBase&>(rd) : nr;
      std::vector<int16_t> statuses;
      const auto out = PullAll(stage, f, nullptr, &statuses);
      ASSERT_EQ(statuses.size(), size_t(h) + 1);
      for (size_t i = 0; i < statuses.size(); ++i) EXPECT_EQ(statuses[i], int32_t(i) == failRow - 2 ? -7 : 0) << i;
      EXPECT_TRUE(Same(out, *c.expected));
    }
}

}  // namespace
