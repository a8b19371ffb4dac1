// The neighbourhood stage base: a synthetic 5 x 5 stage gives the same bytes
// and diagnostic image with one and two threads in every split mode, with
// pipelining nodes before and after it and behind a cache; and the resize
// base's default mapping.
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "StageTestSupport.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEISFilterResizeBase.h"
#include "QonE/server/QonEISThread.h"
#include "QonE/server/QonEImageServerFilterCache.h"

namespace {

using qontest::BoxStage;
using qontest::PatternSource;

class QonEISFilterNxNBaseThread : public qontest::EngineTest {};
class QonEISFilterNxNBase : public qontest::EngineTest {};

struct Config {
  int32_t threads;
  int32_t mode;
  bool pipeBefore;
  bool pipeAfter;
  bool cache;
};

struct Chain {
  QonZObjRef end;
  BoxStage* stage = nullptr;
};

template <class Stage = BoxStage>
Chain Build(int32_t w, int32_t h, const Config& c, int32_t radius = 2) {
  QonZObjRef tail(new PatternSource(w, h, 48));
  auto link = [&](QonEImageServerFilter* f) {
    QonZObjRef next(f);
    EXPECT_EQ(f->Connect(tail), 0);
    tail = next;
  };
  if (c.pipeBefore) link(new QonEISThread());
  Chain chain;
  chain.stage = new Stage(radius, c.threads, c.mode);
  chain.stage->SetDiagnosticImageMode(true);
  link(chain.stage);
  if (c.pipeAfter) link(new QonEISThread());
  if (c.cache) link(new QonEImageServerFilterCache());
  chain.end = tail;
  return chain;
}

// Pulls a rectangle: the status of the first failing call, and the bytes.
int16_t Pull(QonEImageServer* node, const QonZRect& r, std::vector<uint8_t>* out) {
  out->clear();
  int16_t st = node->BeginRect(&r, nullptr);
  if (st != 0) return st;
  const int32_t bpp = node->GetBytesPerPixel();
  std::vector<uint8_t> line(static_cast<size_t>(r.Width()) * bpp);
  for (int32_t y = r.top; y < r.bottom && st == 0; ++y) {
    st = node->ReadLine(line.data());
    out->insert(out->end(), line.begin(), line.end());
  }
  const int16_t ended = node->EndRect();
  return st != 0 ? st : ended;
}

// Source sample of channel c at (x, y), the edges repeated with period two.
int32_t Reflect(int32_t i, int32_t n) {
  if (i < 0) return (-i) & 1;
  if (i >= n) return (n - 1) - ((i - (n - 1)) & 1);
  return i;
}
uint16_t SourceSample(int32_t w, int32_t h, int32_t x, int32_t y, int32_t c) {
  x = Reflect(x, w);
  y = Reflect(y, h);
  return static_cast<uint16_t>(qontest::PatternByte(x, y, 2 * c) | (qontest::PatternByte(x, y, 2 * c + 1) << 8));
}
uint16_t Expected(int32_t w, int32_t h, int32_t x, int32_t y, int32_t c) {
  return qontest::BoxValue(2, c, [&](int32_t dx, int32_t dy, int32_t ch) { return SourceSample(w, h, x + dx, y + dy, ch); });
}

TEST_F(QonEISFilterNxNBaseThread, SameBytesWithEveryThreadSplitPipelineAndCache) {
  struct Case {
    int32_t width;
    int32_t height;
    QonZRect rect;
  };
  const Case cases[] = {
      {1, 9, QonZRect(0, 0, 1, 9)},        // narrower than the window: refused alike
      {7, 9, QonZRect(0, 0, 7, 9)},        // odd width: the parts meet inside
      {7, 9, QonZRect(3, 0, 4, 9)},        // a one-pixel-wide line of a wider source
      {6001, 6, QonZRect(0, 0, 6001, 6)},  // a long line
  };
  std::vector<Config> configs;
  for (int32_t threads : {1, 2})
    for (int32_t mode : {0, 1, 2})
      for (int bits = 0; bits < 8; ++bits) configs.push_back({threads, mode, (bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0});

  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "width " << k.width << " rect " << k.rect.left << ".." << k.rect.right);
    std::vector<uint8_t> refBytes, refDiag;
    int16_t refStatus = 0;
    {
      Chain c = Build(k.width, k.height, {1, 0, false, false, false});
      refStatus = Pull(static_cast<QonEImageServer*>(c.end.object), k.rect, &refBytes);
      QonZObjRef diag;
      if (refStatus == 0) {
        ASSERT_EQ(c.stage->GetDiagnosticImage(&diag), 0);
        refDiag = qontest::TccbBytes(static_cast<QonZTccb*>(diag.object), k.rect);
        ASSERT_EQ(refDiag.size(), size_t(k.rect.Width()) * k.rect.Height() * 4);
      }
    }
    if (k.width == 1) {
      EXPECT_EQ(refStatus, -1);
    } else {
      ASSERT_EQ(refStatus, 0);
      // Against the direct computation: every pixel of the narrow cases, the
      // edges and the middle of the long line.
      const auto* px = reinterpret_cast<const uint16_t*>(refBytes.data());
      for (int32_t y = k.rect.top; y < k.rect.bottom; ++y)
        for (int32_t x = k.rect.left; x < k.rect.right; ++x) {
          if (k.width > 7 && x > 3 && x < k.width - 4 && x != 3000) continue;
          const size_t i = (size_t(y - k.rect.top) * k.rect.Width() + (x - k.rect.left)) * 3;
          for (int c = 0; c < 3; ++c) ASSERT_EQ(px[i + c], Expected(k.width, k.height, x, y, c)) << x << "," << y;
        }
    }
    for (const Config& cf : configs) {
      SCOPED_TRACE(testing::Message() << "threads " << cf.threads << " mode " << cf.mode << " pipes " << cf.pipeBefore
                                      << cf.pipeAfter << " cache " << cf.cache);
      Chain c = Build(k.width, k.height, cf);
      std::vector<uint8_t> bytes;
      ASSERT_EQ(Pull(static_cast<QonEImageServer*>(c.end.object), k.rect, &bytes), refStatus);
      if (refStatus != 0) continue;
      EXPECT_EQ(c.stage->GetThreadCount(), cf.threads);
      ASSERT_TRUE(bytes == refBytes);
      QonZObjRef diag;
      ASSERT_EQ(c.stage->GetDiagnosticImage(&diag), 0);
      ASSERT_TRUE(qontest::TccbBytes(static_cast<QonZTccb*>(diag.object), k.rect) == refDiag);
    }
  }
}

// A stage whose worker cannot be started.
class NoWorkerStage : public BoxStage {
public:
  using BoxStage::BoxStage;
  int16_t BeginThread() override { return QONY_ERR_THREAD_CREATE; }
};

TEST_F(QonEISFilterNxNBaseThread, WorkerFailuresLeaveOneThreadOrFailTheLine) {
  const QonZRect r(0, 0, 40, 6);
  std::vector<uint8_t> ref, bytes;
  {
    Chain c = Build(40, 6, {1, 1, false, false, false});
    ASSERT_EQ(Pull(c.stage, r, &ref), 0);
  }
  {
    // A worker that cannot start: the stage computes everything itself.
    Chain c = Build<NoWorkerStage>(40, 6, {2, 1, false, false, false});
    ASSERT_EQ(Pull(c.stage, r, &bytes), 0);
    EXPECT_EQ(c.stage->GetThreadCount(), 1);
    EXPECT_TRUE(bytes == ref);
  }
  for (int32_t part : {0, 1}) {
    // A failing kernel part fails the line and stops the worker.
    Chain c = Build(40, 6, {2, 1, false, false, false});
    c.stage->failPart = part;
    ASSERT_EQ(c.stage->BeginRect(&r, nullptr), 0);
    std::vector<uint8_t> line(40 * 6);
    EXPECT_EQ(c.stage->ReadLine(line.data()), 0x1234) << part;
    c.stage->EndRect();
    for (int i = 0; i < 1000 && c.stage->IsRunning(); ++i) plat::SleepMs(1);
    EXPECT_FALSE(c.stage->IsRunning()) << part;
    // The next rectangle starts it again.
    c.stage->failPart = -1;
    ASSERT_EQ(Pull(c.stage, r, &bytes), 0);
    EXPECT_TRUE(bytes == ref);
  }
}

// In a child process without the right to raise priorities: a worker lowered
// for one rectangle does not serve the next at normal priority.
TEST_F(QonEISFilterNxNBaseThread, LoweredWorkerDoesNotServeTheNextRectangle) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "fork under ThreadSanitizer";
#endif
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    // Raising a lowered thread again must be refused here.
    int refused = 0;
    std::thread([&] {
      setpriority(PRIO_PROCESS, plat::CurrentThreadId(), 10);
      refused = setpriority(PRIO_PROCESS, plat::CurrentThreadId(), 0) != 0;
    }).join();
    if (!refused) _exit(11);
    Chain c = Build(64, 8, {2, 1, false, false, false});
    std::vector<uint8_t> bytes;
    const QonZRect r(0, 0, 64, 8);
    SetDevelopThreadPriority(11);
    if (Pull(c.stage, r, &bytes) != 0) _exit(12);
    if (c.stage->workerNice.load() != 10) _exit(13);
    SetDevelopThreadPriority(0);
    if (Pull(c.stage, r, &bytes) != 0) _exit(14);
    if (c.stage->workerNice.load() != 0) _exit(15);
    // At code 0 the worker lives on for the next rectangle.
    if (!c.stage->IsRunning()) _exit(16);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(QonEISFilterNxNBase, EmptyNeighbourhoodGetsTheSourceLine) {
  Chain c = Build(9, 4, {2, 0, false, false, false}, 0);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(Pull(c.stage, QonZRect(0, 0, 9, 4), &bytes), 0);
  PatternSource s(9, 4, 48);
  std::vector<uint8_t> row(9 * 6);
  for (int32_t y = 0; y < 4; ++y) {
    s.Row(y, 0, 9, row.data());
    for (size_t i = 0; i < row.size(); ++i) ASSERT_EQ(bytes[y * row.size() + i], row[i] ^ 0x5A) << y << " " << i;
  }
  EXPECT_EQ(c.stage->endRects, 1);
}

TEST_F(QonEISFilterNxNBase, DiagnosticImageFollowsTheMode) {
  Chain c = Build(12, 5, {1, 0, false, false, false});
  const QonZRect r(2, 1, 10, 4);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(Pull(c.stage, r, &bytes), 0);
  QonZObjRef diag;
  ASSERT_EQ(c.stage->GetDiagnosticImage(&diag), 0);
  auto* t = static_cast<QonZTccb*>(diag.object);
  EXPECT_EQ(t->GetBytesPerPixel(), 4);
  QonZRect valid;
  t->GetRect(&valid);
  EXPECT_EQ(valid, r);
  // A skipped line leaves its diagnostic row empty.
  ASSERT_EQ(c.stage->BeginRect(&r, nullptr), 0);
  std::vector<uint8_t> line(8 * 6);
  ASSERT_EQ(c.stage->ReadLine(nullptr), 0);
  ASSERT_EQ(c.stage->ReadLine(line.data()), 0);
  c.stage->EndRect();
  ASSERT_EQ(c.stage->GetDiagnosticImage(&diag), 0);
  const std::vector<uint8_t> d = qontest::TccbBytes(static_cast<QonZTccb*>(diag.object), QonZRect(2, 1, 10, 3));
  ASSERT_EQ(d.size(), 8u * 2 * 4);
  EXPECT_TRUE(std::all_of(d.begin(), d.begin() + 32, [](uint8_t b) { return b == 0; }));
  EXPECT_FALSE(std::all_of(d.begin() + 32, d.end(), [](uint8_t b) { return b == 0; }));

  c.stage->SetDiagnosticImageMode(false);
  ASSERT_EQ(Pull(c.stage, r, &bytes), 0);
  EXPECT_EQ(c.stage->GetDiagnosticImage(&diag), -1);
}

// A resizer that doubles vertically.
class Doubler : public QonEISFilterResizeBase {
public:
  int32_t GetClassId() override { return 9200; }
  int16_t MapFromSource(QonZRect* out, const QonZRect& s, const QonZRect&) override {
    *out = QonZRect(s.left, s.top * 2, s.right, s.bottom * 2);
    return 0;
  }
};
class PlainResizer : public QonEISFilterResizeBase {
public:
  int32_t GetClassId() override { return 9201; }
};

TEST(QonEISFilterResizeBase, MapsTheSourceGeometry) {
  QonZObjRef source(new PatternSource(10, 6, 48, 3, 5));
  auto* plainNode = new PlainResizer();
  auto* doublerNode = new Doubler();
  QonZObjRef hold1(plainNode), hold2(doublerNode);
  PlainResizer& plain = *plainNode;
  Doubler& doubler = *doublerNode;
  ASSERT_EQ(plain.Connect(source), 0);
  ASSERT_EQ(doubler.Connect(source), 0);
  QonZRect r;
  plain.GetBounds(&r);
  EXPECT_EQ(r, QonZRect(3, 5, 13, 11));
  plain.GetRect(&r);
  EXPECT_EQ(r, QonZRect(3, 5, 13, 11));
  doubler.GetBounds(&r);
  EXPECT_EQ(r, QonZRect(3, 10, 13, 22));
  QonZRect s;
  plain.MapToSource(&s, QonZRect(1, 2, 3, 4), r);
  EXPECT_EQ(s, QonZRect(1, 2, 3, 4));
}

}  // namespace
