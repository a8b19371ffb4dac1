// A worker's report to the main dialog and back (the send of WM_APP + 0,
// handled on the user-interface thread, which then lets the worker go on),
// against a bare hand-off of one request and its answer through a mutex and
// two condition variables between the same two threads.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Brelmonte/tests/CDlgMainTestSupport.h"

namespace {

constexpr int32_t kRounds = 2000;

void BM_DialogReportRoundTrip(benchmark::State& state) {
  brelfake::Scope fakes;
  cdlgtest::Hosted h(320, 240);
  CDlgMain& d = h.dialog;
  for (auto _ : state) {
    std::atomic<int32_t> done{0};
    std::thread worker([&] {
      for (int32_t i = 0; i < kRounds; ++i) d.NotifyRenderItemDone(nullptr, BrelmonteMain::kCancelled);
      done.store(1);
      d.Queue()->Wake();
    });
    // The user-interface thread delivers the sends as they come.
    plat::MessageQueue::Current().WaitDeliveringSent([&] { return done.load() != 0; });
    worker.join();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRounds);
}
BENCHMARK(BM_DialogReportRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ConditionVariableHandOff(benchmark::State& state) {
  for (auto _ : state) {
    std::mutex lock;
    std::condition_variable asked, answered;
    int32_t request = 0, answer = 0;
    bool finished = false;
    std::thread worker([&] {
      for (int32_t i = 1; i <= kRounds; ++i) {
        std::unique_lock<std::mutex> g(lock);
        request = i;
        asked.notify_one();
        answered.wait(g, [&] { return answer == i; });
      }
      std::lock_guard<std::mutex> g(lock);
      finished = true;
      asked.notify_one();
    });
    {
      std::unique_lock<std::mutex> g(lock);
      for (;;) {
        asked.wait(g, [&] { return finished || request != answer; });
        if (request != answer) {
          answer = request;
          answered.notify_one();
        } else if (finished) {
          break;
        }
      }
    }
    worker.join();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRounds);
}
BENCHMARK(BM_ConditionVariableHandOff)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace


