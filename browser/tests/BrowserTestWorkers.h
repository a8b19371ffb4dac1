// A fake owner window that records the browser notifications posted to it,
// and a fake worker with a queue, for the tests of the worker threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "browser/QonNThreadBase.h"
#include "platform/Threads.h"
#include "ui/MessageQueue.h"
#include "ui/Window.h"

namespace qon_test {

// Lives on the test thread; Wait pumps that thread's queue.
class FakeOwnerWindow : public plat::Window {
public:
  FakeOwnerWindow() { Create(0, "owner", plat::kWsPopup, plat::Rect{0, 0, 1, 1}, {}); }
  ~FakeOwnerWindow() override { DestroyWindow(); }
  std::vector<std::pair<uint32_t, plat::LParam>> got;  // (code, lParam)

  // Pumps until count notifications came or timeoutMs ran out; true when
  // they came.
  bool Wait(size_t count, int32_t timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      Pump();
      if (got.size() >= count) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      plat::SleepMs(1);
    }
  }
  void Pump() {
    plat::Message m;
    auto& q = plat::MessageQueue::Current();
    while (q.Peek(&m, {}, 0, 0, plat::kPmRemove)) q.Dispatch(m);
  }
  size_t Count(uint32_t code) const {
    size_t n = 0;
    for (auto& g : got) n += g.first == code;
    return n;
  }

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override {
    if (message == QonNNotifyMessage()) {
      got.emplace_back(uint32_t(w), l);
      return 0;
    }
    return plat::Window::WindowProc(message, w, l);
  }
};

// A worker whose pass takes the queue's items one at a time; each item is
// `steps` short steps, each testing MayContinue. It posts 1 per finished
// item and 12 when the pass ends.
class FakeWorker : public QonNThreadBase {
public:
  explicit FakeWorker(plat::WindowHandle owner = {}, int32_t steps = 1, bool foreground = false)
      : QonNThreadBase(owner), steps_(steps), foreground_(foreground) {}
  ~FakeWorker() override { EndThread(); }

  void Queue(int32_t item) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(item);
  }
  void Empty() {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
  }
  size_t Queued() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
  }
  std::atomic<int32_t> flush{0};
  std::atomic<int32_t> passes{0};
  std::atomic<int32_t> done{0};
  std::atomic<int32_t> ends{0};
  std::atomic<int32_t> foregroundSeen{0};
  std::atomic<int32_t> schedulerInPass{-1};
  std::atomic<int32_t> hold{0};  // while set, a pass does not look at the break

  int DoWork() override {
    passes.fetch_add(1);
    schedulerInPass.store(sched_getscheduler(0));
    for (;;) {
      if (flush.load()) {
        Empty();
        break;
      }
      int32_t item;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty()) break;
        item = queue_.front();
        queue_.pop_front();
      }
      if (foreground_) SetForegroundThread(plat::CurrentThreadId());
      bool finished = true;
      for (int32_t s = 0; s < steps_; ++s) {
        while (hold.load()) plat::YieldThread();
        if (!MayContinue()) {
          finished = false;
          break;
        }
        if (YieldToOwner(foreground_ ? 1 : 0)) foregroundSeen.fetch_add(1);
        plat::YieldThread();
      }
      if (foreground_) {
        // Unregisters only its own registration.
        if (GetForegroundThread() == plat::CurrentThreadId()) SetForegroundThread(0);
      }
      if (!finished) break;
      done.fetch_add(1);
      Notify(kQonNNotifyDone, item);
    }
    Notify(kQonNNotifyLoopEnded, 0);
    return 0;
  }
  void OnThreadEnd() override { ends.fetch_add(1); }

  // The owner's interrupt: flush, break, wait for idle.
  void Interrupt() {
    if (!WaitForIdle(false)) {
      flush.store(1);
      SetBreak(true);
      if (WaitForIdle(false)) flush.store(0);
      WaitForIdle(true);
    }
    Empty();
    flush.store(0);
  }
  // The owner's shutdown.
  void ShutDown() {
    Interrupt();
    Empty();
    plat::SleepMs(10);
    Stop();
  }

private:
  std::mutex mutex_;
  std::deque<int32_t> queue_;
  int32_t steps_;
  bool foreground_;
};

}  // namespace qon_test
