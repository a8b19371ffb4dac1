// Cycles of queue, wake, interrupt and shutdown against workers whose passes
// stop at MayContinue, two of them sharing the foreground registration, some
// destroyed without Stop. Named for the thread-sanitizer run.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "browser/QonNThreadBase.h"
#include "browser/tests/BrowserTestWorkers.h"

namespace {

using qon_test::FakeWorker;

TEST(QonNThreadBaseStress, QueueWakeInterruptAndShutdownCycles) {
  constexpr int kWorkers = 4;
  constexpr int kCycles = 1000;
  std::vector<std::unique_ptr<FakeWorker>> workers(kWorkers);
  auto make = [&](int i) {
    workers[i] = std::make_unique<FakeWorker>(plat::WindowHandle{}, 200, i < 2);
    ASSERT_EQ(workers[i]->Start(), 1);
  };
  for (int i = 0; i < kWorkers; ++i) make(i);
  int32_t restarted = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    FakeWorker& w = *workers[cycle % kWorkers];
    for (int k = 0; k < 3; ++k) w.Queue(cycle * 3 + k);
    w.WakeUp();
    if (cycle % 3 != 0) w.Interrupt();
    EXPECT_TRUE(w.WaitForIdle(true));
    if (cycle % 50 == 49) {
      // Every so often a worker goes: shut down properly, or destroyed
      // while its pass may still run.
      const int i = cycle % kWorkers;
      if (cycle % 100 == 49) {
        workers[i]->ShutDown();
      } else {
        workers[i]->Queue(0);
        workers[i]->WakeUp();
      }
      workers[i].reset();
      make(i);
      ++restarted;
    }
  }
  for (auto& w : workers) w->ShutDown();
  int32_t passes = 0;
  for (auto& w : workers) {
    w->WaitForEnd();
    EXPECT_EQ(w->ends.load(), 1);
    passes += w->passes.load();
  }
  EXPECT_EQ(restarted, kCycles / 50);
  EXPECT_GT(passes, 0);
  EXPECT_EQ(QonNThreadBase::GetForegroundThread(), 0u);
}

}  // namespace
