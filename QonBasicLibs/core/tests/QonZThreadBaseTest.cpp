// Tests of QonZThreadBase: root of the worker thread classes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "QonBasicLibs/core/QonZThreadBase.h"
#include "platform/Threads.h"

namespace {

// A worker whose body waits until the test lets it go.
class Worker : public QonZThreadBase {
public:
  ~Worker() override {
    release = true;
    QonZThreadBase::Wait(plat::kInfinite);  // the body uses our fields
  }
  int16_t BeginThread() override {
    ++threadsCreated;
    if (failCreation) return -11001;
    plat::ThreadHandle h;
    return h.Start([this] { RunWrapper(this); }) ? 0 : -11001;
  }
  void Sleep(uint32_t ms) override { plat::SleepMs(ms); }
  void Run() override {
    int local = 0;
    bodyAddress = reinterpret_cast<uintptr_t>(&local);
    entered = true;
    while (!release) plat::SleepMs(1);
    ++runs;
  }
  void SetPriority(int32_t) override {}

  std::atomic<bool> release{true}, entered{false};
  std::atomic<int> runs{0}, threadsCreated{0};
  std::atomic<uintptr_t> bodyAddress{0};
  bool failCreation = false;
};

void WaitEntered(Worker& w) {
  while (!w.entered) plat::SleepMs(1);
}

TEST(ThreadBase, StartWaitAndStates) {
  Worker w;
  EXPECT_EQ(w.GetState(), QonZThreadBase::kNeverStarted);
  EXPECT_EQ(w.Wait(plat::kInfinite), 0);  // never started: at once
  w.release = false;
  ASSERT_EQ(w.Start(0), 0);
  WaitEntered(w);
  EXPECT_EQ(w.GetState(), QonZThreadBase::kRunning);
  EXPECT_EQ(w.Start(0), QonZThreadBase::kTimedOut);
  EXPECT_EQ(w.Start(20), QonZThreadBase::kTimedOut);
  EXPECT_EQ(w.Wait(10), QonZThreadBase::kTimedOut);
  EXPECT_EQ(w.threadsCreated, 1);
  w.release = true;
  EXPECT_EQ(w.Wait(plat::kInfinite), 0);
  EXPECT_EQ(w.GetState(), QonZThreadBase::kFinished);
  EXPECT_EQ(w.runs, 1);
  // A body that ends within the time-out lets the next start through.
  w.release = false;
  w.entered = false;
  ASSERT_EQ(w.Start(0), 0);
  WaitEntered(w);
  w.release = true;
  EXPECT_EQ(w.Start(5000), 0);
  EXPECT_EQ(w.Wait(5000), 0);
  EXPECT_EQ(w.runs, 3);
}

TEST(ThreadBase, FailedCreationGivesSemaphoreBack) {
  Worker w;
  w.failCreation = true;
  EXPECT_EQ(w.Start(0), -11001);
  EXPECT_EQ(w.GetState(), QonZThreadBase::kNeverStarted);
  EXPECT_EQ(w.Wait(0), 0);
  w.failCreation = false;
  EXPECT_EQ(w.Start(0), 0);
  EXPECT_EQ(w.Wait(plat::kInfinite), 0);
}

TEST(ThreadBase, StaggerStepsOnByTheRequestedDistance) {
  int32_t prev = QonZStackStagger(7708);
  for (int i = 0; i < 20; ++i) {
    int32_t s = QonZStackStagger(7708);  // same depth on the same thread
    EXPECT_EQ(s % 16, 0);
    EXPECT_GE(s, 16);
    EXPECT_LE(s, 65520);
    int32_t want = (prev + 7708) & 0xFFF0;
    EXPECT_EQ(s, want == 0 ? 16 : want);
    prev = s;
  }
}

TEST(ThreadBase, ConsecutiveThreadsGetStaggeredBodies) {
  Worker a, b;
  ASSERT_EQ(a.Start(0), 0);
  ASSERT_EQ(a.Wait(plat::kInfinite), 0);
  ASSERT_EQ(b.Start(0), 0);
  ASSERT_EQ(b.Wait(plat::kInfinite), 0);
  // Body positions differ by the step modulo 64 KiB, give or take the
  // rounding of the reservation (wider under sanitizers' stack redzones).
  int32_t d = static_cast<int32_t>(static_cast<uint32_t>(a.bodyAddress - b.bodyAddress) & 0xFFFFu);
  EXPECT_NEAR(d, 7708, 64);
}

// Destroying the object while its body runs blocks until the body returns.
// The body touches only outside state: the base can only protect itself.
std::atomic<bool> g_entered{false};
std::atomic<int> g_done{0};

class Sleeper : public QonZThreadBase {
public:
  int16_t BeginThread() override {
    plat::ThreadHandle h;
    return h.Start([this] { RunWrapper(this); }) ? 0 : -11001;
  }
  void Sleep(uint32_t ms) override { plat::SleepMs(ms); }
  void Run() override {
    g_entered = true;
    plat::SleepMs(5);
    ++g_done;
  }
  void SetPriority(int32_t) override {}
};

TEST(ThreadBaseStress, DestroyWhileRunningWaitsForBody) {
  for (int i = 0; i < 20; ++i) {
    g_entered = false;
    g_done = 0;
    {
      Sleeper w;
      ASSERT_EQ(w.Start(0), 0);
      while (!g_entered) plat::SleepMs(1);
    }
    EXPECT_EQ(g_done, 1);
  }
}

}  // namespace
