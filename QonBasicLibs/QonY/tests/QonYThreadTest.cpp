// Tests of QonYActiveSleep: keeps a long engine loop from taking the whole
// processor.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "QonBasicLibs/QonY/QonYActiveSleep.h"
#include "QonBasicLibs/QonY/QonYOneShotThread.h"
#include "QonBasicLibs/QonY/QonYWaitCursor.h"
#include "platform/Clock.h"
#include "platform/ThreadPriority.h"
#include "platform/Threads.h"

namespace {

// A worker whose job returns the next scripted result (or throws for 99)
// and counts how many job bodies run at once.
class ScriptedWorker : public QonYOneShotThread {
public:
  ~ScriptedWorker() override { Quit(); }
  std::atomic<int> jobs{0};
  std::atomic<int> inside{0};
  std::atomic<int> maxInside{0};
  std::atomic<int16_t> next{0};
  std::atomic<uint32_t> sleepMs{0};

protected:
  int16_t DoJob() override {
    int now = ++inside;
    int m = maxInside.load();
    while (now > m && !maxInside.compare_exchange_weak(m, now)) {
    }
    if (sleepMs) plat::SleepMs(sleepMs);
    ++jobs;
    --inside;
    if (next == 99) throw std::runtime_error("job failed");
    return next;
  }
};

}  // namespace

TEST(QonYOneShotThread, ProtocolEdgeCases) {
  ScriptedWorker w;
  EXPECT_EQ(w.RequestJob(), -1);  // not running
  EXPECT_EQ(w.RequestQuit(), -1);
  EXPECT_EQ(w.Quit(), -1);
  EXPECT_EQ(w.WaitJob(), 0);  // nothing pending: the last result at once
  ASSERT_EQ(w.Begin(), 0);
  EXPECT_EQ(w.Begin(), -1);  // running

  w.sleepMs = 20;
  EXPECT_EQ(w.RequestJob(), 0);
  EXPECT_EQ(w.RequestJob(), -1);  // pending
  EXPECT_EQ(w.WaitJob(), 0);
  EXPECT_EQ(w.jobs, 1);
  EXPECT_EQ(w.WaitJob(), 0);
  w.sleepMs = 0;

  // A job returning 1 ends the worker; Begin starts it again.
  w.next = 1;
  EXPECT_EQ(w.RequestJob(), 0);
  EXPECT_EQ(w.WaitJob(), 1);
  EXPECT_FALSE(w.IsRunning());
  EXPECT_EQ(w.RequestJob(), -1);
  EXPECT_EQ(w.WaitJob(), 1);
  w.next = 99;  // an escaping exception gives 0xFFFF
  ASSERT_EQ(w.Begin(), 0);
  EXPECT_EQ(w.RequestJob(), 0);
  EXPECT_EQ(w.WaitJob(), -1);
  EXPECT_FALSE(w.IsRunning());

  w.next = 0;
  ASSERT_EQ(w.Begin(), 0);
  EXPECT_EQ(w.RequestQuit(), 0);
  EXPECT_EQ(w.Wait(plat::kInfinite), 0);
  EXPECT_FALSE(w.IsRunning());
  EXPECT_EQ(w.jobs, 3);
}

TEST(QonYOneShotThread, DestroyingIdleWorkerEndsItsThread) {
  auto* w = new ScriptedWorker;
  ASSERT_EQ(w->Begin(), 0);
  ASSERT_EQ(w->RequestJob(), 0);
  EXPECT_EQ(w->WaitJob(), 0);
  delete w;  // returns only once the thread has ended (ASan checks the rest)
}

TEST(QonYOneShotThreadStress, RestartedWorkerRunsOneBodyAtATime) {
  ScriptedWorker w;
  w.sleepMs = 1;
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(w.Begin(), 0);
    EXPECT_EQ(w.Begin(), -1);
    for (int j = 0; j < 5; ++j) {
      ASSERT_EQ(w.RequestJob(), 0);
      EXPECT_EQ(w.WaitJob(), 0);
    }
    // Quitting without waiting, then starting again at once: the second
    // start waits for nothing and must not overlap the first thread.
    ASSERT_EQ(w.RequestQuit(), 0);
    while (w.IsRunning()) plat::YieldThread();
  }
  EXPECT_EQ(w.jobs, 100);
  EXPECT_EQ(w.maxInside, 1);
}

TEST(QonYThreadBase, PriorityCodes) {
  struct Case {
    int32_t code, result;
  } cases[] = {{0, 1}, {10, 0}, {11, 0}, {13, 0}, {12, -1}, {-5, -1}};
  plat::ThreadHandle t;
  std::atomic<bool> ok{true};
  // On a thread of its own: lowering the priority cannot be undone.
  ASSERT_TRUE(t.Start([&] {
    for (const Case& c : cases)
      if (SetWorkerThreadPriority(c.code) != c.result) ok = false;
    SetWorkerThreadPriority(11);
    if (plat::CurrentThreadPriority() != plat::kPriorityLowest) ok = false;
    SetWorkerThreadPriority(0);
    if (plat::CurrentThreadPriority() != plat::kPriorityLowest) ok = false;
  }));
  t.Join();
  EXPECT_TRUE(ok);
}

namespace {
int64_t g_fakeNow = 0;
int64_t FakeClock() { return g_fakeNow; }
constexpr int64_t kMs = 1000000;  // counter ticks per millisecond (1e9 Hz)
}  // namespace

TEST(QonYActiveSleep, TickDecisions) {
  g_fakeNow = (int64_t(1) << 40) + 12345;  // both 32-bit halves non-zero
  QonYActiveSleep s(FakeClock);
  s.Tick();  // first tick only records the time
  EXPECT_EQ(s.GetLastTick(), g_fakeNow);
  EXPECT_EQ(s.GetSleepCount(), 0);

  g_fakeNow += 10 * kMs;
  s.Tick();  // no wake yet: yields at once
  EXPECT_EQ(s.GetSleepCount(), 1);
  EXPECT_EQ(s.GetLastWake(), g_fakeNow);
  EXPECT_EQ(s.GetWork(), 10000);
  EXPECT_EQ(s.stepsPerTick, 2);  // 50000 x 1 / 10000 / 2
  for (int i = 0; i < 4; ++i) {  // 10, 20, 30, 40 ms after the wake
    g_fakeNow += 10 * kMs;
    s.Tick();
  }
  EXPECT_EQ(s.GetSleepCount(), 1);
  g_fakeNow += 10 * kMs;  // 50 ms: the next yield
  s.Tick();
  EXPECT_EQ(s.GetSleepCount(), 2);

  // A gap of 100 ms resets the accounting.
  s.stepsPerTick = 50;
  g_fakeNow += 100 * kMs;
  s.Tick();
  EXPECT_EQ(s.stepsPerTick, 1);
  EXPECT_EQ(s.GetWork(), 100000);  // the gap itself counts once after the reset
  EXPECT_EQ(s.GetSlept(), 0);

  // Share 50: after 20 ms of work, 20 ms of sleep is due, capped at 50 ms.
  QonYActiveSleep h(FakeClock);
  h.share = 50;
  h.Tick();
  g_fakeNow += 20 * kMs;
  h.Tick();  // work 0 before this tick: a yield
  EXPECT_EQ(h.GetWork(), 20000);
  g_fakeNow += 20 * kMs;
  int64_t before = plat::HighResCounter();
  h.Tick();  // needs 10 ms of sleep
  EXPECT_GE(plat::HighResCounter() - before, 9 * kMs);
  EXPECT_EQ(h.GetSleepCount(), 2);
}

TEST(QonYWaitCursor, ScopesCountAndReachHook) {
  static int32_t seen = -1;
  QonYWaitCursor::SetHook([](int32_t n) { seen = n; });
  {
    QonYWaitCursor a;
    EXPECT_EQ(seen, 1);
    {
      QonYWaitCursor b;
      EXPECT_EQ(QonYWaitCursor::GetCount(), 2);
    }
    EXPECT_EQ(seen, 1);
  }
  EXPECT_EQ(seen, 0);
  QonYWaitCursor::SetHook(nullptr);
}
