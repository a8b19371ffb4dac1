// The worker-thread base: its lifecycle edges, the owner protocols against a
// fake worker, the notification message and the priorities of a pass.
#include "browser/QonNThreadBase.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "browser/tests/BrowserTestWorkers.h"

namespace {

using qon_test::FakeOwnerWindow;
using qon_test::FakeWorker;

bool Eventually(const std::function<bool()>& ready, int32_t ms = 2000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    plat::SleepMs(1);
  }
  return true;
}

TEST(QonNThreadBase, StopAndWaitForEndWithoutThreadDoNothing) {
  FakeWorker w;
  w.Stop();
  w.WaitForEnd();
  EXPECT_FALSE(w.HasThread());
  EXPECT_FALSE(w.IsStarted());
  EXPECT_EQ(w.ends.load(), 0);
  // Start works after that, and a second Start while the thread object
  // exists answers 0.
  EXPECT_EQ(w.Start(), 1);
  EXPECT_EQ(w.Start(), 0);
  w.Stop();
  EXPECT_EQ(w.Start(), 0) << "stopped but not yet ended";
  w.WaitForEnd();
  EXPECT_EQ(w.ends.load(), 1);
  EXPECT_EQ(w.Start(), 1) << "startable again after WaitForEnd";
}

TEST(QonNThreadBase, BlockedWorkerIsIdleAndAStopBeforeTheWakeSkipsDoWork) {
  FakeWorker w;
  ASSERT_EQ(w.Start(), 1);
  plat::SleepMs(5);  // the loop blocks on its wake event
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(w.WaitForIdle(false));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));
  // Stop signals the stop event and then wakes: the loop ends without a pass.
  w.Queue(1);
  w.Stop();
  w.WaitForEnd();
  EXPECT_EQ(w.passes.load(), 0);
  EXPECT_EQ(w.ends.load(), 1);
}

TEST(QonNThreadBase, YieldToOwnerFollowsTheForegroundRegistration) {
  FakeWorker w;
  const uint32_t self = plat::CurrentThreadId();
  struct Case {
    uint32_t foreground;
    uint32_t ms;
    bool answer;
    bool sleeps;
  };
  for (const Case& c : {Case{0, 0, false, false}, Case{0, 20, false, false}, Case{self + 1, 0, false, false},
                        Case{self + 1, 20, false, true}, Case{self, 0, true, false}, Case{self, 20, true, false}}) {
    QonNThreadBase::SetForegroundThread(c.foreground);
    // A call that sleeps takes its 20 ms every time; one that does not may
    // still be held up by a loaded machine now and then, so the fastest of
    // three calls tells them apart.
    auto fastest = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < (c.sleeps ? 1 : 3); ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      EXPECT_EQ(w.YieldToOwner(c.ms), c.answer) << c.foreground << " " << c.ms;
      fastest = std::min(fastest, std::chrono::steady_clock::now() - t0);
    }
    if (c.sleeps) {
      EXPECT_GE(fastest, std::chrono::milliseconds(19));
    } else {
      EXPECT_LT(fastest, std::chrono::milliseconds(10));
    }
  }
  QonNThreadBase::SetForegroundThread(0);
}

// Queue, interrupt and shut down as an owner does, against a fake worker.
TEST(QonNThreadBase, OwnerProtocols) {
  enum Protocol { kQueue, kInterrupt, kShutDown };
  struct Case {
    Protocol protocol;
    int32_t items;
    int32_t steps;  // per item
  };
  const Case cases[] = {{kQueue, 5, 1}, {kInterrupt, 50, 100000}, {kShutDown, 50, 100000}, {kShutDown, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.protocol));
    FakeOwnerWindow owner;
    auto w = std::make_unique<FakeWorker>(owner.Handle(), c.steps);
    ASSERT_EQ(w->Start(), 1);
    for (int32_t i = 0; i < c.items; ++i) w->Queue(100 + i);
    w->WakeUp();
    if (c.protocol == kQueue) {
      ASSERT_TRUE(owner.Wait(size_t(c.items) + 1, 3000));
      for (int32_t i = 0; i < c.items; ++i) EXPECT_EQ(owner.got[i], std::make_pair(1u, plat::LParam(100 + i)));
      EXPECT_EQ(owner.got.back().first, kQonNNotifyLoopEnded);
      EXPECT_TRUE(Eventually([&] { return w->WaitForIdle(false); }));
      continue;
    }
    if (c.items > 0) {
      ASSERT_TRUE(Eventually([&] { return !w->WaitForIdle(false); }));
    }
    if (c.protocol == kInterrupt) {
      w->Interrupt();
      EXPECT_TRUE(w->WaitForIdle(false));
      EXPECT_EQ(w->Queued(), 0u);
      EXPECT_LT(w->done.load(), c.items);
      // The worker takes new work after the interrupt.
      w->Queue(7);
      w->WakeUp();
      ASSERT_TRUE(Eventually([&] { return w->passes.load() >= 2; }));
      w->Interrupt();
      EXPECT_TRUE(w->WaitForIdle(false));
    } else {
      w->ShutDown();
      w->WaitForEnd();
      EXPECT_FALSE(w->HasThread());
      EXPECT_EQ(w->ends.load(), 1);
      EXPECT_EQ(w->Queued(), 0u);
    }
    owner.Pump();
    EXPECT_GE(owner.Count(kQonNNotifyLoopEnded), c.items > 0 ? 1u : 0u);
  }
}

TEST(QonNThreadBase, OneMessageNumberAndNoOwnerNoMessage) {
  const uint32_t number = QonNNotifyMessage();
  EXPECT_NE(number, 0u);
  EXPECT_EQ(plat::RegisterWindowMessage("QONNM_RDM_NOTIFY_MESSAGE"), number);
  FakeOwnerWindow owner;
  FakeWorker a(owner.Handle()), b;
  EXPECT_EQ(b.Notify(7, 3), 0) << "no owner";
  b.SetOwner(owner.Handle());
  EXPECT_EQ(a.Notify(31, 45), 1);
  EXPECT_EQ(b.Notify(7, 2), 1);
  ASSERT_TRUE(owner.Wait(2, 1000));
  EXPECT_EQ(owner.got[0], std::make_pair(31u, plat::LParam(45)));
  EXPECT_EQ(owner.got[1], std::make_pair(7u, plat::LParam(2)));
  // Sent on the owner's own thread: handled at once, answering 0.
  EXPECT_EQ(a.Notify(2, 9, true), 0);
  EXPECT_EQ(owner.got.size(), 3u);
  // A dead owner window takes nothing.
  plat::WindowHandle dead = owner.Handle();
  owner.DestroyWindow();
  a.SetOwner(dead);
  EXPECT_EQ(a.Notify(1, 1), 0);
  int32_t n = 0;
  const char* const* verbs = QonNShellVerbs(&n);
  ASSERT_EQ(n, 10);
  EXPECT_STREQ(verbs[0], "properties");
  EXPECT_STREQ(verbs[9], "find");
}

// The fault: a worker destroyed without Stop, waiting or mid-pass, is
// stopped and joined by its destructor, woken or not.
TEST(QonNThreadBase, DestroyedWithoutStopJoinsItsThread) {
  for (int round = 0; round < 3; ++round) {
    auto w = std::make_unique<FakeWorker>(plat::WindowHandle{}, 1000000);
    ASSERT_EQ(w->Start(), 1);
    if (round == 1) {
      w->Queue(1);
      w->WakeUp();
      ASSERT_TRUE(Eventually([&] { return !w->WaitForIdle(false); }));
    }
    if (round == 2) w->SetPriority(0);
    const auto t0 = std::chrono::steady_clock::now();
    w.reset();  // must neither hang nor leave the thread on freed events
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1)) << "a running pass is broken off";
  }
}

// Below normal runs the pass as SCHED_BATCH; the raise of SetBreak is
// recorded only.
TEST(QonNThreadBase, PassPriorityIsBatchAndTheBreakRaiseIsRecorded) {
  FakeWorker w(plat::WindowHandle{}, 2000000);
  ASSERT_EQ(w.GetPriority(), -1);
  ASSERT_EQ(w.Start(), 1);
  w.hold.store(1);
  w.Queue(1);
  w.WakeUp();
  ASSERT_TRUE(Eventually([&] { return w.schedulerInPass.load() != -1; }));
  EXPECT_EQ(w.schedulerInPass.load(), SCHED_BATCH);
  w.SetBreak(true);
  EXPECT_EQ(w.GetRecordedPriority(), 1);
  w.hold.store(0);
  EXPECT_TRUE(w.WaitForIdle(true));
  EXPECT_EQ(w.GetRecordedPriority(), -1) << "the loop restores the stored priority";
  EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER) << "the owner's thread is untouched";
}

}  // namespace
