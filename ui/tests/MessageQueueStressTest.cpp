// Cross-thread sends under load: workers send to a UI thread that waits
// for them, two UI threads send to each other, and senders are released
// when the window or the thread they wait for goes away. Named for the
// thread-sanitizer run.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ui/MessageQueue.h"
#include "ui/WindowInternal.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

using namespace plat;

constexpr uint32_t kAdd = kWmUser + 10;
constexpr uint32_t kEcho = kWmUser + 11;

bool SentPending(MessageQueue& q) {
  auto& st = q.Internal();
  std::lock_guard<std::mutex> lock(st.mu);
  return !st.sent.empty();
}

class Counter : public Window {
public:
  int64_t sum = 0;  // touched by the UI thread only
  int32_t calls = 0;

protected:
  LResult WindowProc(uint32_t m, WParam w, LParam l) override {
    if (m == kAdd) {
      sum += int64_t(w);
      ++calls;
      return LResult(w) * 2;
    }
    return Window::WindowProc(m, w, l);
  }
};

TEST(MessageQueueStress, WorkersSendWhileTheUiThreadWaitsForThem) {
  constexpr int kWorkers = 4;
  constexpr int kEach = 1500;
  Counter target;
  ASSERT_TRUE(target.Create(0, "t", kWsPopup, Rect{0, 0, 1, 1}, {}));
  MessageQueue& ui = MessageQueue::Current();
  std::atomic<int> finished{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kWorkers; ++t)
    workers.emplace_back([&, t] {
      for (int i = 1; i <= kEach; ++i) {
        WParam v = WParam(t * kEach + i);
        if (SendMessage(target.Handle(), kAdd, v) != LResult(v) * 2) wrong.fetch_add(1);
        if (i % 100 == 0) PostMessage(target.Handle(), kWmNull);
      }
      finished.fetch_add(1);
      ui.Wake();
    });
  // The UI thread blocks on its workers, which only get on because the
  // wait keeps handling what they send.
  EXPECT_TRUE(ui.WaitDeliveringSent([&] { return finished.load() == kWorkers; }));
  for (auto& w : workers) w.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(target.calls, kWorkers * kEach);
  int64_t n = int64_t(kWorkers) * kEach;
  EXPECT_EQ(target.sum, n * (n + 1) / 2);
  // Posted messages are left for the message loop, not the wait.
  EXPECT_TRUE(ui.HasQueued());
  plat_test::LayerScope::Drain();
}

// Two UI threads send to each other at the same time; each handler sends
// back once more from inside its handling.
TEST(MessageQueueStress, TwoThreadsSendingToEachOtherGoOn) {
  constexpr int kRounds = 400;
  struct Echo : Window {
    std::atomic<uint64_t>* peer = nullptr;
    int32_t handled = 0;
    LResult WindowProc(uint32_t m, WParam w, LParam l) override {
      if (m == kEcho) {
        ++handled;
        if (w > 0) return plat::SendMessage(WindowHandle{peer->load()}, kEcho, w - 1) + 1;
        return 1;
      }
      return Window::WindowProc(m, w, l);
    }
  };
  std::atomic<uint64_t> handleA{0}, handleB{0};
  std::atomic<int> ready{0};
  std::atomic<int> done{0};
  std::atomic<int> wrong{0};
  std::atomic<MessageQueue*> queueA{nullptr}, queueB{nullptr};
  auto side = [&](std::atomic<uint64_t>& mine, std::atomic<uint64_t>& theirs, std::atomic<MessageQueue*>& myQueue,
                  std::atomic<MessageQueue*>& theirQueue) {
    Echo w;
    w.peer = &theirs;
    ASSERT_TRUE(w.Create(0, "e", kWsPopup, Rect{0, 0, 1, 1}, {}));
    mine.store(w.Handle().value);
    myQueue.store(&MessageQueue::Current());
    ready.fetch_add(1);
    MessageQueue& q = MessageQueue::Current();
    // Wait for the other side, answering it meanwhile.
    q.WaitDeliveringSent([&] { return ready.load() == 2 && theirQueue.load() != nullptr; }, 5000);
    PostMessage(WindowHandle{theirs.load()}, kWmNull);  // wakes it safely while it lives
    for (int i = 0; i < kRounds; ++i)
      if (SendMessage(WindowHandle{theirs.load()}, kEcho, 1) != 2) wrong.fetch_add(1);
    done.fetch_add(1);
    PostMessage(WindowHandle{theirs.load()}, kWmNull);  // wakes it safely while it lives
    // Stay to answer until the other side is through as well.
    q.WaitDeliveringSent([&] { return done.load() == 2; });
    PostMessage(WindowHandle{theirs.load()}, kWmNull);  // wakes it safely while it lives
    // Both are past their sends; the windows may go. The other thread
    // cannot end before this increment, so the last one in wakes it.
    if (ready.fetch_add(1) == 3) PostMessage(WindowHandle{theirs.load()}, kWmNull);
    q.WaitDeliveringSent([&] { return ready.load() == 4; });
    EXPECT_EQ(w.handled, kRounds * 2);
    w.DestroyWindow();
  };
  std::thread a([&] { side(handleA, handleB, queueA, queueB); });
  std::thread b([&] { side(handleB, handleA, queueB, queueA); });
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(MessageQueueThread, SenderIsReleasedWhenTheWindowDies) {
  Counter target;
  ASSERT_TRUE(target.Create(0, "t", kWsPopup, Rect{0, 0, 1, 1}, {}));
  MessageQueue& ui = MessageQueue::Current();
  LResult answer = -1;
  std::thread sender([&] { answer = SendMessage(target.Handle(), kAdd, 5); });
  while (!SentPending(ui)) std::this_thread::yield();
  target.DestroyWindow();
  ui.DispatchPending();
  sender.join();
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(target.calls, 0);
}

TEST(MessageQueueThread, SenderIsReleasedWhenTheThreadEnds) {
  std::atomic<uint64_t> handle{0};
  std::atomic<MessageQueue*> queue{nullptr};
  std::atomic<bool> go{false};
  // The window is left alive on purpose: its thread's end must free the
  // sender all the same.
  auto* leaked = new Counter;
  std::thread owner([&] {
    ASSERT_TRUE(leaked->Create(0, "t", kWsPopup, Rect{0, 0, 1, 1}, {}));
    handle.store(leaked->Handle().value);
    queue.store(&MessageQueue::Current());
    MessageQueue::Current().WaitDeliveringSent([&] { return go.load(); });
  });
  while (!queue.load()) std::this_thread::yield();
  LResult answer = -1;
  std::thread sender([&] { answer = SendMessage(WindowHandle{handle.load()}, kEcho, 1); });
  // The owner handles the send (kEcho is not Counter's: default answer 0)
  // or ends first; either way the sender comes back.
  go.store(true);
  PostMessage(WindowHandle{handle.load()}, kWmNull);  // wakes it while it lives
  owner.join();
  sender.join();
  EXPECT_EQ(answer, 0);
  EXPECT_FALSE(IsWindow(WindowHandle{handle.load()}));
  delete leaked;
}

// A send with a limit to a thread that delivers nothing meanwhile comes
// back false when the limit runs out and is taken back: the thread never
// handles it later. Delivered in time, it answers as a send does.
TEST(MessageQueueThread, SendWithALimitIsTakenBackWhenNotBegunInTime) {
  Counter target;
  ASSERT_TRUE(target.Create(0, "t", kWsPopup, Rect{0, 0, 1, 1}, {}));
  MessageQueue& ui = MessageQueue::Current();
  LResult answer = -1;
  bool handled = true;
  std::thread late([&] { handled = SendMessageTimeout(target.Handle(), kAdd, 5, 0, 50, &answer); });
  late.join();  // this thread delivers nothing while it waits
  EXPECT_FALSE(handled);
  EXPECT_EQ(answer, 0);
  EXPECT_FALSE(SentPending(ui));
  ui.DispatchPending();
  EXPECT_EQ(target.calls, 0);
  std::thread inTime([&] { handled = SendMessageTimeout(target.Handle(), kAdd, 7, 0, 10000, &answer); });
  ui.WaitDeliveringSent([&] { return target.calls == 1; });
  inTime.join();
  EXPECT_TRUE(handled);
  EXPECT_EQ(answer, 14);
  EXPECT_EQ(target.sum, 7);
  // A dead handle: false at once.
  EXPECT_FALSE(SendMessageTimeout(WindowHandle{}, kAdd, 1, 0, 10000, &answer));
}

}  // namespace
