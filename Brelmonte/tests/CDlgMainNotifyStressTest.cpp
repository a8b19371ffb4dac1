// Worker doubles send every report while a display-thread double sends the
// redraw notification, and the user-interface thread pumps and switches
// the thread rendering off and on: no wait may meet a wait, and once the
// dialog is gone no handler runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Brelmonte/tests/CDlgMainTestSupport.h"

TEST(CDlgMainNotifyStress, ReportsAndRedrawsWhilePumpingAndSwitchingNeverDeadlock) {
  brelfake::Scope fakes;
  cdlgtest::Watchdog dog(30);
  auto h = std::make_unique<cdlgtest::Hosted>(640, 480);
  ASSERT_TRUE(h->created);
  cdlgtest::TestDialog& d = h->dialog;
  std::atomic<bool> stop{false};
  std::atomic<int32_t> answered{0};
  std::vector<std::thread> workers;
  for (int32_t t = 0; t < 3; ++t)
    workers.emplace_back([&, t] {
      int32_t n = 0;
      while (!stop.load()) {
        bool took = false;
        switch ((n++ + t) % 5) {
          case 0: took = d.NotifyRenderItemDone(nullptr, BrelmonteMain::kCancelled); break;
          case 1: took = d.NotifyAutoJobDone(nullptr, 0); break;
          case 2: took = d.RequestAutoResolveAsync(99, 1) == -1; break;
          case 3: took = d.NotifyScreennailJobDone(nullptr, nullptr, BrelmonteMain::kCancelled); break;
          default: took = d.NotifyScreennailJobDone(nullptr, nullptr, 1000); break;
        }
        if (took) answered.fetch_add(1);
      }
    });
  std::thread display([&] {
    while (!stop.load()) d.OnAreaReady();
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  int32_t rounds = 0;
  while (std::chrono::steady_clock::now() < end) {
    d.PumpThreadMessages();
    if (++rounds % 8 == 0) d.SetLayerDispActive((rounds / 8) % 2 == 0);
    plat::MessageQueue::Current().DispatchPending();
  }
  EXPECT_GT(answered.load(), 0);
  // The dialog goes while the doubles still send.
  d.DestroyWindow();
  d.gone = true;
  const int32_t afterDestroy = answered.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop = true;
  for (auto& w : workers) w.join();
  display.join();
  EXPECT_EQ(d.afterDestroy.load(), 0);
  // Sends to the destroyed dialog answer 0: only the auto-resolve double's
  // -1 can still count.
  (void)afterDestroy;
  h.reset();
}
