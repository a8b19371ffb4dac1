// Tests of QonZAsyncKeyState: per-site keyboard readers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "QonBasicLibs/core/ui/QonZAsyncKeyState.h"
#include "ui/KeyState.h"
#include "ui/WindowMessages.h"

namespace {

// Made during static start-up, before main.
QonZAsyncKeyState g_startUpReader;

void Press(int32_t vk) {
  plat::SetKeyDown(vk, true);
  plat::SetKeyDown(vk, false);
}

constexpr int32_t kKey = plat::kVkEscape;

TEST(QonZAsyncKeyState, EveryReaderSeesAPressOnce) {
  plat::ResetKeyStates();
  QonZAsyncKeyState a, b;
  Press(kKey);
  int16_t sa = a.GetKeyState(kKey);
  EXPECT_EQ(sa & 1, 1);
  EXPECT_EQ(sa & 0x8000, 0);  // released again
  EXPECT_EQ(b.GetKeyState(kKey) & 1, 1);
  EXPECT_EQ(a.GetKeyState(kKey), 0);
  EXPECT_EQ(b.GetKeyState(kKey), 0);
  // The reader made at start-up was told too, once.
  EXPECT_EQ(g_startUpReader.GetKeyState(kKey) & 1, 1);
  EXPECT_EQ(g_startUpReader.GetKeyState(kKey), 0);
}

TEST(QonZAsyncKeyState, AReaderMadeAfterThePressWasTakenDoesNotSeeIt) {
  plat::ResetKeyStates();
  QonZAsyncKeyState a;
  Press(kKey);
  EXPECT_EQ(a.GetKeyState(kKey) & 1, 1);
  QonZAsyncKeyState late;
  EXPECT_EQ(late.GetKeyState(kKey), 0);
  // A press the system still holds is seen by whoever asks first.
  Press(kKey);
  EXPECT_EQ(late.GetKeyState(kKey) & 1, 1);
  EXPECT_EQ(a.GetKeyState(kKey) & 1, 1);
}

TEST(QonZAsyncKeyState, HeldKeyAndCodesOutsideTheTable) {
  plat::ResetKeyStates();
  QonZAsyncKeyState a, b;
  plat::SetKeyDown(plat::kVkShift, true);
  EXPECT_EQ(static_cast<uint16_t>(a.GetKeyState(plat::kVkShift)), 0x8001);
  EXPECT_EQ(static_cast<uint16_t>(b.GetKeyState(plat::kVkShift)), 0x8001);
  EXPECT_EQ(static_cast<uint16_t>(a.GetKeyState(plat::kVkShift)), 0x8000);
  plat::SetKeyDown(plat::kVkShift, false);
  EXPECT_EQ(a.GetKeyState(plat::kVkShift), 0);
  Press(0xFF);
  for (int32_t key : {-1, 256, 0x10000, INT32_MIN}) EXPECT_EQ(a.GetKeyState(key), 0) << key;
  EXPECT_EQ(a.GetKeyState(0xFF) & 1, 1);
  EXPECT_EQ(b.GetKeyState(0xFF) & 1, 1);
}

// One thread presses a key and waits until a polling reader on another
// thread has seen that press, round after round, while further threads make,
// ask and destroy readers of their own. A press lost between a reader's read
// and clear of its entry would leave the poller waiting: a round the poller
// has not seen within 5 s is taken as lost (a loaded machine makes every
// round slow, never one that long).
TEST(QonZAsyncKeyStateStress, NoPressIsLostWhileReadersComeAndGo) {
  plat::ResetKeyStates();
  constexpr int kRounds = 1500;
  std::atomic<int> seen{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> lost{false};

  std::atomic<bool> pollerReady{false};
  std::thread poller([&] {
    QonZAsyncKeyState r;
    pollerReady.store(true);
    while (seen.load() < kRounds && !stop.load()) {
      if (r.GetKeyState(kKey) & 1) seen.fetch_add(1);
      else std::this_thread::yield();
    }
  });
  std::vector<std::thread> churn;
  for (int t = 0; t < 3; ++t) {
    churn.emplace_back([&, t] {
      for (int i = 0; i < 400 && !stop.load(); ++i) {
        QonZAsyncKeyState mine;
        mine.GetKeyState(kKey);
        mine.GetKeyState(plat::kVkSpace + t);
        std::this_thread::yield();  // lets the others take the list's lock
      }
    });
  }
  // A reader sees only the presses taken from the system while it exists.
  while (!pollerReady.load()) std::this_thread::yield();
  {
    QonZAsyncKeyState presser;
    for (int i = 0; i < kRounds && !lost.load(); ++i) {
      Press(kKey);
      presser.GetKeyState(kKey);  // may take the press from the system first
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (seen.load() <= i) {
        if (std::chrono::steady_clock::now() > deadline) {
          lost.store(true);
          break;
        }
        std::this_thread::yield();
      }
    }
  }
  stop.store(true);
  poller.join();
  for (auto& th : churn) th.join();
  EXPECT_FALSE(lost.load()) << "a press never reached the poller, round " << seen.load();
  EXPECT_EQ(seen.load(), kRounds);
}

}  // namespace
