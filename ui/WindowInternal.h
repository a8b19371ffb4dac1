// Inside the window layer: the handle table and each thread's window
// state. Only the layer's own sources include this.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "ui/MessageQueue.h"
#include "ui/ToolTipControl.h"
#include "ui/Window.h"

namespace plat {

// One message sent from another thread, shared by sender and receiver.
struct SentItem {
  WindowHandle window;
  uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  LResult result = 0;
  std::atomic<bool> done{false};
  std::shared_ptr<MessageQueue> sender;  // kept alive until it has been woken
};

struct Timer {
  WindowHandle window;
  uintptr_t id = 0;
  uint32_t elapseMs = 0;
  uint64_t dueMs = 0;
};

struct MessageQueue::State {
  // Shared with other threads, under mu.
  mutable std::mutex mu;
  std::condition_variable cv;
  uint64_t wakeSeq = 0;
  std::deque<std::shared_ptr<SentItem>> sent;
  std::deque<Message> posted;
  std::deque<Message> input;
  std::unique_ptr<QueueWaiter> waiter;
  bool closed = false;  // the thread has ended: nothing more is queued
  std::weak_ptr<MessageQueue> self;

  // The owning thread's alone.
  std::vector<WindowHandle> windows;   // every window of the thread, creation order
  std::vector<WindowHandle> topLevels; // front first
  std::vector<Timer> timers;
  WindowHandle capture;
  WindowHandle focus;
  WindowHandle active;
  std::vector<std::pair<int32_t, PreTranslateHook>> hooks;
  int32_t nextHook = 1;
  uint64_t keyPresses = 0;  // Dispatch's key-down messages other than Alt's
  std::unique_ptr<ToolTipControl> toolTip;
  int32_t sendDepth = 0;
  WindowHandle locked;  // LockWindowUpdate
  // TrackMouseEvent.
  WindowHandle tracked;
  uint32_t trackFlags = 0;
  uint32_t hoverMs = 400;
  uint64_t hoverDue = 0;
  Point hoverAnchor;
};

// The queue of the calling thread when it has one (none is made).
MessageQueue* CurrentQueueIfAny();

// Reaches into a window for the layer itself.
struct WindowInternals {
  // The window's thread has ended: the object stays, the window is gone.
  static void Forget(Window& w) {
    w.handle_ = {};
    w.queue_ = nullptr;
    w.visible_ = false;
  }
};
inline void ForgetWindow(Window& w) { WindowInternals::Forget(w); }

// Handle table.
WindowHandle RegisterWindow(Window* w, MessageQueue* q);
void UnregisterWindow(WindowHandle h);
// The object and queue of a live handle (both null when dead).
std::pair<Window*, MessageQueue*> LookUpWindow(WindowHandle h);
// The queue of a live handle, kept alive for a caller on another thread.
std::shared_ptr<MessageQueue> LookUpQueue(WindowHandle h);

// Activation with a given state (kWaActive or kWaClickActive).
WindowHandle ActivateWindow(WindowHandle h, uint32_t state);

// Completes every message sent to the queue's thread (delivered or 0 for
// dead windows).
void DeliverSentMessages(MessageQueue& q);

}  // namespace plat
