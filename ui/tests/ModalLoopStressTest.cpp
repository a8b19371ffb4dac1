// Worker threads send to a UI thread while it runs nested modal loops and
// polling loops inside them (Peek, draw, SleepMs). Named for the
// thread-sanitizer run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/Threads.h"
#include "ui/ModalLoop.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

using namespace plat;
using plat_test::Probe;

// Puts one UI thread under load from four workers while its loops are nested three deep. The outer
// modal loop handles kStart, which runs the inner modal loop six times, and each of those runs a
// polling loop from kPoll until enough sends have arrived. The counters are plain variables
// because window handlers run on the UI thread; workers share just the atomics and the handles.
// The totals are checked after the workers are joined.
constexpr uint32_t kAdd = kWmApp + 20;
constexpr uint32_t kStart = kWmApp + 21;
constexpr uint32_t kPoll = kWmApp + 22;
constexpr int kWorkers = 4;
constexpr int kSendsEach = 150;
constexpr int kRounds = 6;

TEST(ModalLoopStress, WorkersSendIntoNestedModalAndPollingLoops) {
  Probe main, outer, inner;
  ASSERT_TRUE(main.Create(0, "main", kWsVisible, Rect{0, 0, 300, 200}, {}));
  ASSERT_TRUE(outer.Create(0, "outer", kWsPopup | kWsCaption, Rect{20, 20, 200, 150}, main.Handle()));
  ASSERT_TRUE(inner.Create(0, "inner", kWsPopup | kWsCaption, Rect{40, 40, 180, 120}, outer.Handle()));
  int64_t sum = 0;  // the UI thread's alone
  int calls = 0;
  int maxDepthSeen = 0;
  auto add = [&](Probe&, uint32_t m, WParam w, LParam) -> std::optional<LResult> {
    if (m != kAdd) return std::nullopt;
    sum += int64_t(w);
    ++calls;
    maxDepthSeen = std::max(maxDepthSeen, ModalLoopDepth());
    // Value 0 is answered with 1, so even the first send of worker 0 has an answer that differs
    // from a plain 0.
    return LResult(w) + 1;
  };
  main.handler = add;
  // Past the deadline the polling loops give up and end their modal loops, so missing sends lead
  // to a failed check instead of endless polling.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto late = [&] { return std::chrono::steady_clock::now() > deadline; };
  inner.handler = [&](Probe& self, uint32_t m, WParam w, LParam l) -> std::optional<LResult> {
    if (m != kPoll) return add(self, m, w, l);
    // A polling loop: feedback drawn between peeks, the thread sleeping.
    int32_t until = int32_t(w);
    auto& q = MessageQueue::Current();
    // The target may already be met when a round starts; then the body is skipped and the modal
    // loop ends at once.
    while (calls < until && !late()) {
      Message msg;
      while (q.Peek(&msg, {}, 0, 0, kPmRemove)) q.Dispatch(msg);
      auto dc = self.GetDC();
      dc->FillRect(Rect{0, 0, 10, 10}, SolidBrush(Rgb(uint32_t(calls & 0xFF), 0, 0)));
      self.ReleaseDC(std::move(dc));
      SleepMs(1);
    }
    EndModalLoop(self.Handle(), calls);
    return 0;
  };
  std::vector<int> roundResults;
  outer.handler = [&](Probe& self, uint32_t m, WParam w, LParam l) -> std::optional<LResult> {
    if (m != kStart) return add(self, m, w, l);
    const int total = kWorkers * kSendsEach;
    for (int r = 1; r <= kRounds; ++r) {
      // The targets rise 100, 200, ... 600, so the last round waits for all sends. The message is
      // posted first because RunModalLoop returns only when the inner loop has ended.
      PostMessage(inner.Handle(), kPoll, WParam(total * r / kRounds));
      roundResults.push_back(RunModalLoop(inner.Handle(), kModalDisableOwners | kModalShowWindow));
      inner.ShowWindow(kSwHide);
    }
    EndModalLoop(self.Handle(), calls);
    return 0;
  };
  std::atomic<bool> go{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  WindowHandle targets[3] = {main.Handle(), outer.Handle(), inner.Handle()};
  for (int t = 0; t < kWorkers; ++t)
    workers.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kSendsEach; ++i) {
        // Values stay distinct because kSendsEach is below 1000. Worker 2 at i = 5 sends 2005 to
        // targets[1], the outer window, and expects 2006.
        WParam v = WParam(t * 1000 + i);
        if (SendMessage(targets[(t + i) % 3], kAdd, v) != LResult(v) + 1) wrong.fetch_add(1);
      }
    });
  PostMessage(outer.Handle(), kStart);
  // The workers must be released before the blocking call below, or the polling loops would wait
  // for sends that nobody makes.
  go.store(true);
  int result = RunModalLoop(outer.Handle(), kModalDisableOwners | kModalShowWindow);
  // In a good run all 600 sends have been handled by now, so joining does not block the thread the
  // workers need for their answers.
  for (auto& w : workers) w.join();
  ASSERT_FALSE(late()) << "the loops did not finish";
  // 150 * (0 + 1000 + 2000 + 3000) + 4 * 11175 = 944700.
  int64_t expect = 0;
  for (int t = 0; t < kWorkers; ++t)
    for (int i = 0; i < kSendsEach; ++i) expect += t * 1000 + i;
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(calls, kWorkers * kSendsEach);
  EXPECT_EQ(sum, expect);
  EXPECT_EQ(result, calls);
  EXPECT_EQ(int(roundResults.size()), kRounds);
  EXPECT_EQ(roundResults.back(), calls);
  EXPECT_TRUE(main.IsWindowEnabled());
  EXPECT_TRUE(outer.IsWindowEnabled());
  EXPECT_EQ(ModalLoopDepth(), 0);
  plat_test::LayerScope::Drain();
}

}  // namespace
