// Message queues: posting, cross-thread sends, the order in which messages
// come out, paint and timer generation, waiting, the message clock and
// input injection.
#include "ui/MessageQueue.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <mutex>
#include <unordered_set>

#include "platform/Clock.h"
#include "platform/Threads.h"
#include "ui/Cursor.h"
#include "ui/KeyState.h"
#include "ui/ScrollBar.h"
#include "ui/WindowInternal.h"

namespace plat {
namespace {

std::atomic<MessageClock*> g_clock{nullptr};

// Every live queue, so a manual clock can wake them all.
std::mutex g_queuesMu;
std::unordered_set<MessageQueue*>& Queues() {
  static auto* s = new std::unordered_set<MessageQueue*>;
  return *s;
}

thread_local MessageQueue* t_queue = nullptr;

void CloseQueue(MessageQueue& q);

struct QueueOwner {
  std::shared_ptr<MessageQueue> q;
  ~QueueOwner() {
    if (q) CloseQueue(*q);
    t_queue = nullptr;
    q.reset();
  }
};
thread_local QueueOwner t_owner;

bool InRange(uint32_t msg, uint32_t first, uint32_t last) {
  if (first == 0 && last == 0) return true;
  return msg >= first && msg <= last;
}

bool Matches(const Message& m, WindowHandle window, uint32_t first, uint32_t last) {
  if (window && m.window != window) return false;
  return InRange(m.message, first, last);
}

bool TakeFrom(std::deque<Message>& d, Message* out, WindowHandle window, uint32_t first, uint32_t last,
              uint32_t remove) {
  for (auto it = d.begin(); it != d.end(); ++it) {
    if (!Matches(*it, window, first, last)) continue;
    if (out) *out = *it;
    if (remove & kPmRemove) d.erase(it);
    return true;
  }
  return false;
}

bool IsMouseOrKey(uint32_t m) {
  return (m >= kWmKeyFirst && m <= kWmKeyLast) || (m >= kWmMouseFirst && m <= kWmMouseLast);
}

// Input for a window that takes none now (disabled, or under a disabled
// parent) is dropped; the capture window keeps its mouse input.
void DropBlockedInput(std::deque<Message>& input) {
  if (input.empty()) return;
  WindowHandle capture = GetCapture();
  input.erase(std::remove_if(input.begin(), input.end(),
                             [&](const Message& m) {
                               if (!IsMouseOrKey(m.message)) return false;
                               if (m.window == capture && m.message >= kWmMouseFirst) return false;
                               Window* w = Window::FromHandle(m.window);
                               return !w || !w->TakesInput();
                             }),
              input.end());
}

// WM_SETCURSOR for the window under the pointer as a mouse message comes
// out (none while a window has the capture: it sets its own).
void SetCursorFor(const Message& m) {
  if (GetCapture()) return;
  Window* w = Window::FromHandle(m.window);
  if (!w) return;
  WindowHandle h = m.window;
  LResult hit = w->SendMessage(kWmNcHitTest, 0, MakeLParam(uint32_t(m.pt.x), uint32_t(m.pt.y)));
  if (IsWindow(h)) w->SendMessage(kWmSetCursor, WParam(h.value), MakeLParam(uint32_t(hit), m.message));
}

// A WM_MOUSEHOVER that has fallen due.
bool HoverDue(MessageQueue::State& st, WindowHandle window, Message* out) {
  if (!(st.trackFlags & kTmeHover) || !IsWindow(st.tracked)) return false;
  if (window && window != st.tracked) return false;
  uint64_t now = MessageClockNowMs();
  if (now < st.hoverDue) return false;
  Window* w = Window::FromHandle(st.tracked);
  if (!w) return false;
  Point p = GetCursorPos();
  Point c = w->ScreenToClient(p);
  *out = Message{};
  out->window = st.tracked;
  out->message = kWmMouseHover;
  out->wParam = CurrentMouseKeyFlags();
  out->lParam = MakeLParam(uint32_t(c.x), uint32_t(c.y));
  out->time = uint32_t(now);
  out->pt = p;
  return true;
}

}  // namespace

uint64_t ManualClock::NowMs() { return now_.load(); }

void ManualClock::Advance(uint64_t ms) {
  now_.fetch_add(ms);
  std::lock_guard<std::mutex> lock(g_queuesMu);
  for (MessageQueue* q : Queues()) q->Wake();
}

void SetMessageClock(MessageClock* clock) {
  g_clock.store(clock);
  std::lock_guard<std::mutex> lock(g_queuesMu);
  for (MessageQueue* q : Queues()) q->Wake();
}

uint64_t MessageClockNowMs() {
  if (MessageClock* c = g_clock.load()) return c->NowMs();
  return uint64_t(HighResCounter() / 1000000);
}

MessageQueue* CurrentQueueIfAny() { return t_queue; }

MessageQueue& MessageQueue::Current() {
  if (!t_queue) {
    // A thread with windows presents what it drew before it sleeps.
    static const bool hooked = (SetSleepHook(PresentWindows), true);
    (void)hooked;
    t_owner.q.reset(new MessageQueue());
    t_owner.q->state_->self = t_owner.q;
    t_queue = t_owner.q.get();
  }
  return *t_queue;
}

MessageQueue::MessageQueue() : state_(std::make_unique<State>()) {
  std::lock_guard<std::mutex> lock(g_queuesMu);
  Queues().insert(this);
}

MessageQueue::~MessageQueue() = default;

namespace {

// The end of the owning thread: the queue takes nothing more, its windows
// lose their handles, senders waiting on it come back with 0. Others may
// still hold the object for a moment.
void CloseQueue(MessageQueue& q) {
  auto& st = q.Internal();
  // The tooltip slot goes first while the thread's state is whole.
  st.toolTip.reset();
  {
    std::lock_guard<std::mutex> lock(g_queuesMu);
    Queues().erase(&q);
  }
  std::deque<std::shared_ptr<SentItem>> left;
  {
    std::lock_guard<std::mutex> lock(st.mu);
    st.closed = true;
    st.waiter.reset();
    left.swap(st.sent);
    st.posted.clear();
    st.input.clear();
  }
  for (WindowHandle h : st.windows) {
    if (Window* w = Window::FromHandle(h)) ForgetWindow(*w);
    UnregisterWindow(h);
  }
  st.windows.clear();
  st.topLevels.clear();
  st.timers.clear();
  for (auto& item : left) {
    item->result = 0;
    item->done.store(true, std::memory_order_release);
    item->sender->Wake();
  }
}

}  // namespace

bool MessageQueue::Post(const Message& in) {
  Message m = in;
  if (m.window && !IsWindow(m.window)) return false;
  m.time = uint32_t(MessageClockNowMs());
  m.pt = GetCursorPos();
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    if (state_->closed) return false;
    state_->posted.push_back(m);
  }
  Wake();
  return true;
}

void MessageQueue::PostInput(const Message& in) {
  Message m = in;
  m.time = uint32_t(MessageClockNowMs());
  m.pt = GetCursorPos();
  m.keys = SnapshotModifierKeys();
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    if (state_->closed) return;
    state_->input.push_back(m);
  }
  Wake();
}

void MessageQueue::PostQuit(int32_t exitCode) {
  Message m;
  m.message = kWmQuit;
  m.wParam = WParam(uint32_t(exitCode));
  Post(m);
}

bool PostMessage(WindowHandle h, uint32_t message, WParam w, LParam l) {
  std::shared_ptr<MessageQueue> q = LookUpQueue(h);
  if (!q) return false;
  Message m;
  m.window = h;
  m.message = message;
  m.wParam = w;
  m.lParam = l;
  return q->Post(m);
}

void DeliverSentMessages(MessageQueue& q) {
  auto& st = q.Internal();
  for (;;) {
    std::shared_ptr<SentItem> item;
    {
      std::lock_guard<std::mutex> lock(st.mu);
      if (st.sent.empty()) return;
      item = st.sent.front();
      st.sent.pop_front();
    }
    LResult r = 0;
    if (Window* w = Window::FromHandle(item->window)) r = w->SendMessage(item->message, item->wParam, item->lParam);
    item->result = r;
    // The item holds the sender's queue, so the wake is safe even when the
    // sender sees the answer at once and goes on.
    item->done.store(true, std::memory_order_release);
    item->sender->Wake();
  }
}

void MessageQueue::Wake() {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    ++state_->wakeSeq;
    if (state_->waiter) state_->waiter->Wake();
  }
  state_->cv.notify_all();
}

void MessageQueue::SetWaiter(std::unique_ptr<QueueWaiter> waiter) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->waiter = std::move(waiter);
}

QueueWaiter* MessageQueue::Waiter() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->waiter.get();
}

bool MessageQueue::HasQueued() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return !state_->posted.empty() || !state_->input.empty();
}

void PresentWindows() {
  MessageQueue* q = CurrentQueueIfAny();
  if (!q) return;
  // A copy: a back end may change the list while it is shown.
  std::vector<WindowHandle> tops = q->Internal().topLevels;
  for (WindowHandle h : tops)
    if (Window* w = Window::FromHandle(h))
      if (w->IsVisible()) w->Compose();
}

bool GdiFlush() {
  PresentWindows();
  return true;
}

bool MessageQueue::Peek(Message* out, WindowHandle window, uint32_t first, uint32_t last, uint32_t remove) {
  if (PeekQueued(out, window, first, last, remove)) return true;
  // Nothing for the caller: a polling loop's drawing reaches the screen.
  PresentWindows();
  return false;
}

bool MessageQueue::PeekQueued(Message* out, WindowHandle window, uint32_t first, uint32_t last, uint32_t remove) {
  DeliverSentMessages(*this);
  if (QueueWaiter* w = Waiter()) w->Poll();
  DeliverSentMessages(*this);
  Message taken;
  bool fromInput;
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    if (TakeFrom(state_->posted, out, window, first, last, remove)) return true;
    DropBlockedInput(state_->input);
    fromInput = TakeFrom(state_->input, &taken, window, first, last, remove);
    // The key state follows the input as it is taken; with none waiting it
    // is the state now.
    if (fromInput && (remove & kPmRemove)) TookInputWithKeys(taken.keys, !state_->input.empty());
    else if (state_->input.empty()) TookInputWithKeys(0, false);
  }
  if (fromInput) {
    if ((remove & kPmRemove) && (taken.message == kWmMouseMove || taken.message == kWmLButtonDown ||
                                 taken.message == kWmRButtonDown || taken.message == kWmMButtonDown))
      SetCursorFor(taken);
    if (out) *out = taken;
    return true;
  }
  if (Message hover; InRange(kWmMouseHover, first, last) && HoverDue(*state_, window, &hover)) {
    if (remove & kPmRemove) state_->trackFlags &= ~kTmeHover;
    if (out) *out = hover;
    return true;
  }
  if (InRange(kWmPaint, first, last)) {
    for (WindowHandle h : state_->windows) {
      if (window && h != window) continue;
      Window* w = Window::FromHandle(h);
      if (!w || !w->IsVisible() || w->UpdateRegion().IsEmpty() || w->PaintBlocked()) continue;
      if (out) {
        *out = Message{};
        out->window = h;
        out->message = kWmPaint;
        out->time = uint32_t(MessageClockNowMs());
        out->pt = GetCursorPos();
      }
      return true;
    }
  }
  if (InRange(kWmTimer, first, last)) {
    uint64_t now = MessageClockNowMs();
    for (Timer& t : state_->timers) {
      if (window && t.window != window) continue;
      if (t.dueMs > now) continue;
      if (out) {
        *out = Message{};
        out->window = t.window;
        out->message = kWmTimer;
        out->wParam = t.id;
        out->time = uint32_t(now);
        out->pt = GetCursorPos();
      }
      if (remove & kPmRemove) t.dueMs = now + std::max<uint32_t>(t.elapseMs, 1);
      return true;
    }
  }
  return false;
}

namespace {

// Milliseconds until the next timer (-1: none, or a clock that only moves
// when told, whose Advance wakes us).
int32_t UntilNextTimer(const MessageQueue::State& st) {
  bool hover = (st.trackFlags & kTmeHover) != 0;
  if ((st.timers.empty() && !hover) || g_clock.load()) return -1;
  uint64_t now = MessageClockNowMs();
  uint64_t next = hover ? st.hoverDue : UINT64_MAX;
  for (const Timer& t : st.timers) next = std::min(next, t.dueMs);
  if (next <= now) return 0;
  return int32_t(std::min<uint64_t>(next - now, 0x7FFFFFFF));
}

}  // namespace

bool MessageQueue::Get(Message* out, WindowHandle window, uint32_t first, uint32_t last) {
  Message m;
  for (;;) {
    uint64_t seq;
    {
      std::lock_guard<std::mutex> lock(state_->mu);
      seq = state_->wakeSeq;
    }
    if (Peek(&m, window, first, last, kPmRemove)) break;
    int32_t timeout = UntilNextTimer(*state_);
    if (QueueWaiter* w = Waiter()) {
      w->Wait(timeout);
      continue;
    }
    std::unique_lock<std::mutex> lock(state_->mu);
    auto woken = [&] { return state_->wakeSeq != seq || !state_->sent.empty(); };
    if (timeout < 0) state_->cv.wait(lock, woken);
    else state_->cv.wait_for(lock, std::chrono::milliseconds(timeout), woken);
  }
  if (out) *out = m;
  return m.message != kWmQuit;
}

int32_t MessageQueue::AddPreTranslateHook(PreTranslateHook hook) {
  int32_t id = state_->nextHook++;
  state_->hooks.emplace_back(id, std::move(hook));
  return id;
}

int32_t MessageQueue::AddPreTranslateHookFirst(PreTranslateHook hook) {
  int32_t id = state_->nextHook++;
  state_->hooks.emplace(state_->hooks.begin(), id, std::move(hook));
  return id;
}

void MessageQueue::RemovePreTranslateHook(int32_t id) {
  auto& h = state_->hooks;
  h.erase(std::remove_if(h.begin(), h.end(), [&](const auto& e) { return e.first == id; }), h.end());
}

bool TranslateMessage(const Message& m) {
  if ((m.message != kWmKeyDown && m.message != kWmSysKeyDown) || m.character == 0 || m.character > 0x10FFFF ||
      (m.character >= 0xD800 && m.character <= 0xDFFF))
    return false;
  uint32_t msg = m.message == kWmSysKeyDown ? kWmSysChar : kWmChar;
  uint32_t c = m.character;
  if (c < 0x10000) return PostMessage(m.window, msg, WParam(c), m.lParam);
  c -= 0x10000;
  bool ok = PostMessage(m.window, msg, WParam(0xD800 + (c >> 10)), m.lParam);
  return PostMessage(m.window, msg, WParam(0xDC00 + (c & 0x3FF)), m.lParam) && ok;
}

uint64_t MessageQueue::KeyPressesDispatched() const { return state_->keyPresses; }

LResult MessageQueue::Dispatch(const Message& in) {
  Message m = in;
  if ((m.message == kWmKeyDown || m.message == kWmSysKeyDown) && m.wParam != WParam(kVkMenu)) ++state_->keyPresses;
  // The window's own pre-translation, then its parents'. A handler may
  // destroy its window: the next one is known before it runs.
  for (Window* w = Window::FromHandle(m.window); w;) {
    const WindowHandle next = w->IsChild() ? w->GetParent() : WindowHandle{};
    if (w->PreTranslateMessage(m)) return 0;
    w = next ? Window::FromHandle(next) : nullptr;
  }
  // Hooks may add or remove hooks: run over a copy.
  auto hooks = state_->hooks;
  for (auto& [id, hook] : hooks)
    if (hook && hook(m)) return 0;
  TranslateMessage(m);
  if (ToolTipControl* tip = state_->toolTip.get()) {
    if ((m.message >= kWmMouseFirst && m.message <= kWmMouseLast) || m.message == kWmNcMouseMove)
      if (m.message != kWmMouseWheel) tip->RelayEvent(m);
  }
  Window* w = Window::FromHandle(m.window);
  if (!w) return 0;
  return w->SendMessage(m.message, m.wParam, m.lParam);
}

int32_t MessageQueue::Run() {
  Message m;
  while (Get(&m)) Dispatch(m);
  return int32_t(m.wParam);
}

void MessageQueue::DispatchPending() {
  Message m;
  // Bounded so a window that keeps invalidating itself cannot hold us.
  for (int i = 0; i < 100000 && Peek(&m, {}, 0, 0, kPmRemove); ++i) {
    if (m.message == kWmQuit) {
      Post(m);
      return;
    }
    Dispatch(m);
  }
}

bool MessageQueue::WaitDeliveringSent(const std::function<bool()>& ready, int32_t timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    uint64_t seq;
    {
      std::lock_guard<std::mutex> lock(state_->mu);
      seq = state_->wakeSeq;
    }
    DeliverSentMessages(*this);
    if (ready()) return true;
    std::unique_lock<std::mutex> lock(state_->mu);
    auto woken = [&] { return state_->wakeSeq != seq || !state_->sent.empty(); };
    if (timeoutMs < 0) {
      state_->cv.wait(lock, woken);
    } else if (!state_->cv.wait_until(lock, deadline, woken)) {
      lock.unlock();
      DeliverSentMessages(*this);
      return ready();
    }
  }
}

// --- Input -----------------------------------------------------------------

namespace {

void QueueFor(WindowHandle target, uint32_t msg, WParam w, LParam l) {
  std::shared_ptr<MessageQueue> q = LookUpQueue(target);
  if (!q) return;
  Message m;
  m.window = target;
  m.message = msg;
  m.wParam = w;
  m.lParam = l;
  q->PostInput(m);
}

WindowHandle MouseTarget(Point screen) {
  WindowHandle c = GetCapture();
  if (c) return c;
  return WindowFromPoint(screen);
}

LParam ClientLParam(WindowHandle h, Point screen) {
  auto [w, q] = LookUpWindow(h);
  (void)q;
  Point p = w ? w->ScreenToClient(screen) : screen;
  return MakeLParam(uint32_t(p.x), uint32_t(p.y));
}

}  // namespace

bool TrackMouseEvent(const TrackMouseRequest& request) {
  MessageQueue::State& st = MessageQueue::Current().Internal();
  if (request.flags & kTmeCancel) {
    if (st.tracked == request.window) st.trackFlags &= ~(request.flags & (kTmeHover | kTmeLeave));
    return true;
  }
  if (!Window::FromHandle(request.window)) return false;
  Point p = GetCursorPos();
  if (WindowFromPoint(p) != request.window) {
    // Not under the pointer: it has left already.
    if (request.flags & kTmeLeave) PostMessage(request.window, kWmMouseLeave);
    return true;
  }
  if (st.tracked != request.window) st.trackFlags = 0;
  st.tracked = request.window;
  st.trackFlags |= request.flags & (kTmeHover | kTmeLeave);
  if (request.flags & kTmeHover) {
    st.hoverMs = request.hoverTime == kHoverDefault ? 400 : std::max<uint32_t>(request.hoverTime, 1);
    st.hoverDue = MessageClockNowMs() + st.hoverMs;
    st.hoverAnchor = p;
  }
  return true;
}

namespace {

// The pointer is over `under` now (none: over no window of ours).
void FollowTracking(WindowHandle under, Point screen) {
  MessageQueue* q = CurrentQueueIfAny();
  if (!q) return;
  MessageQueue::State& st = q->Internal();
  if (!st.trackFlags) return;
  if (!IsWindow(st.tracked)) {
    st.trackFlags = 0;
    return;
  }
  if (under != st.tracked) {
    if (st.trackFlags & kTmeLeave) PostMessage(st.tracked, kWmMouseLeave);
    st.trackFlags = 0;
    return;
  }
  // A move out of the hover box starts the hover time again.
  if ((st.trackFlags & kTmeHover) && (std::abs(screen.x - st.hoverAnchor.x) > GetSystemMetrics(kSmCxMouseHoverWidth) / 2 ||
                                      std::abs(screen.y - st.hoverAnchor.y) > GetSystemMetrics(kSmCyMouseHoverWidth) / 2)) {
    st.hoverAnchor = screen;
    st.hoverDue = MessageClockNowMs() + st.hoverMs;
  }
}

}  // namespace

void InjectMouseLeave() { FollowTracking({}, GetCursorPos()); }

void InjectMouseMove(Point screen) {
  SetCursorPos(screen);
  FollowTracking(WindowFromPoint(screen), screen);
  WindowHandle t = MouseTarget(screen);
  if (t) QueueFor(t, kWmMouseMove, CurrentMouseKeyFlags(), ClientLParam(t, screen));
}

namespace {

std::atomic<uint32_t> g_doubleClickMs{500};

// The last press of the thread, for double clicks.
struct LastPress {
  WindowHandle window;
  int32_t button = 0;
  uint64_t timeMs = 0;
  // The source's own time of the press, when it gave one.
  uint32_t eventMs = 0;
  bool hasEventTime = false;
  Point at;
  bool valid = false;
};
thread_local LastPress t_lastPress;

// Whether this press completes a double click (and starts over when so).
// Two presses both timed by their source are compared by those times (a
// busy program reads them late, maybe far apart); else by the message
// clock as they are read.
bool IsDoubleClick(WindowHandle t, int32_t button, Point screen, const uint32_t* eventMs) {
  uint64_t now = MessageClockNowMs();
  LastPress& last = t_lastPress;
  const uint64_t apart = eventMs && last.hasEventTime ? uint64_t(uint32_t(*eventMs - last.eventMs)) : now - last.timeMs;
  bool hit = last.valid && last.window == t && last.button == button && apart <= g_doubleClickMs.load() &&
             std::abs(screen.x - last.at.x) <= GetSystemMetrics(kSmCxDoubleClk) / 2 &&
             std::abs(screen.y - last.at.y) <= GetSystemMetrics(kSmCyDoubleClk) / 2;
  if (hit) {
    last.valid = false;
    return true;
  }
  last = LastPress{t, button, now, eventMs ? *eventMs : 0, eventMs != nullptr, screen, true};
  return false;
}

}  // namespace

void SetDoubleClickTime(uint32_t ms) { g_doubleClickMs.store(ms ? ms : 500); }
uint32_t GetDoubleClickTime() { return g_doubleClickMs.load(); }

void InjectMouseButton(Point screen, int32_t button, bool down) { InjectMouseButtonAt(screen, button, down, nullptr); }

void InjectMouseButtonAt(Point screen, int32_t button, bool down, const uint32_t* eventMs) {
  SetCursorPos(screen);
  uint32_t msg;
  switch (button) {
    case kVkLButton: msg = down ? kWmLButtonDown : kWmLButtonUp; break;
    case kVkRButton: msg = down ? kWmRButtonDown : kWmRButtonUp; break;
    case kVkMButton: msg = down ? kWmMButtonDown : kWmMButtonUp; break;
    default: return;
  }
  SetKeyDownAsInput(button, down);
  WindowHandle t = MouseTarget(screen);
  if (!t) return;
  Window* w = Window::FromHandle(t);
  Window* top = w ? w->GetTopLevel() : nullptr;
  // A disabled window (the owner of a modal box) takes no clicks.
  if (t != GetCapture() && w && !w->TakesInput()) return;
  if (down) {
    if (top && top->Handle() != GetActiveWindow() && !(top->ExStyle() & kWsExNoActivate))
      ActivateWindow(top->Handle(), kWaClickActive);
    if (!IsWindow(t)) return;
    w = Window::FromHandle(t);
    if (IsDoubleClick(t, button, screen, eventMs) && w && (w->ClassStyle() & kCsDblClks)) msg += 2;
  }
  QueueFor(t, msg, CurrentMouseKeyFlags(), ClientLParam(t, screen));
}

namespace {

// Whether a window scrolls: it has a scroll bar of its own (a style bit)
// or a shown scroll-bar child.
bool Scrolls(const Window& w) {
  if (w.Style() & (kWsVScroll | kWsHScroll)) return true;
  for (WindowHandle h : w.Children())
    if (const auto* bar = dynamic_cast<const ScrollBar*>(Window::FromHandle(h)); bar && bar->IsShown()) return true;
  return false;
}

// Whether a window and every parent up to its top-level window take input.
bool EnabledUpward(const Window& w) {
  for (const Window* p = &w; p; p = p->IsChild() ? Window::FromHandle(p->GetParent()) : nullptr)
    if (!p->IsWindowEnabled()) return false;
  return true;
}

// Where a wheel turn goes: from the window under the pointer up, the
// first that has the focus, takes the wheel under the pointer or scrolls,
// so that a focused control under the pointer keeps the turn, a stepping
// control takes it, and a panel scrolls under the pointer without the
// other controls it passes over taking it; else the focus as before.
WindowHandle WheelTarget(Point screen) {
  const WindowHandle focus = GetFocus();
  const WindowHandle under = MouseTarget(screen);
  for (Window* w = Window::FromHandle(under); w; w = w->IsChild() ? Window::FromHandle(w->GetParent()) : nullptr)
    if (w->Handle() == focus || (w->TakesWheelUnderPointer() && EnabledUpward(*w)) || Scrolls(*w))
      return w->Handle();
  return focus ? focus : under;
}

}  // namespace

void InjectMouseWheel(Point screen, int32_t delta) {
  SetCursorPos(screen);
  const WindowHandle t = WheelTarget(screen);
  if (!t) return;
  QueueFor(t, kWmMouseWheel, MakeWParam(CurrentMouseKeyFlags(), uint32_t(delta)),
           MakeLParam(uint32_t(screen.x), uint32_t(screen.y)));
}

uint32_t CharacterOfKey(int32_t vk, bool shift, bool control) {
  if (vk >= 'A' && vk <= 'Z') {
    if (control) return uint32_t(vk - 'A' + 1);
    return uint32_t(shift ? vk : vk - 'A' + 'a');
  }
  if (control) {
    switch (vk) {
      case kVkReturn: return 0x0A;
      case kVkBack: return 0x7F;
      case kVkEscape: return 0x1B;
      case kVkOem4: return 0x1B;
      case kVkOem5: return 0x1C;
      case kVkOem6: return 0x1D;
      case kVkSpace: return ' ';
      default: return 0;
    }
  }
  if (vk >= '0' && vk <= '9') return uint32_t(shift ? ")!@#$%^&*("[vk - '0'] : vk);
  if (vk >= kVkNumpad0 && vk <= kVkNumpad9) return uint32_t('0' + vk - kVkNumpad0);
  static const struct {
    int32_t vk;
    char plain;
    char shifted;
  } table[] = {
      {kVkSpace, ' ', ' '},     {kVkReturn, '\r', '\r'},  {kVkEscape, 0x1B, 0x1B},  {kVkTab, '\t', '\t'},
      {kVkBack, '\b', '\b'},    {kVkOem1, ';', ':'},      {kVkOemPlus, '=', '+'},   {kVkOemComma, ',', '<'},
      {kVkOemMinus, '-', '_'},  {kVkOemPeriod, '.', '>'}, {kVkOem2, '/', '?'},      {kVkOem3, '`', '~'},
      {kVkOem4, '[', '{'},      {kVkOem5, '\\', '|'},    {kVkOem6, ']', '}'},      {kVkOem7, '\'', '"'},
      {kVkOem102, '\\', '|'},  {kVkMultiply, '*', '*'},  {kVkAdd, '+', '+'},       {kVkSubtract, '-', '-'},
      {kVkDecimal, '.', '.'},   {kVkDivide, '/', '/'},
  };
  for (const auto& e : table)
    if (e.vk == vk) return uint32_t(uint8_t(shift ? e.shifted : e.plain));
  return 0;
}

void InjectKey(int32_t vk, bool down) {
  uint32_t ch = 0;
  if (down) {
    bool shift = IsKeyDownNow(kVkShift);
    bool control = IsKeyDownNow(kVkControl);
    // Control with Alt (AltGr) types nothing on this keyboard.
    if (!(control && IsKeyDownNow(kVkMenu))) ch = CharacterOfKey(vk, shift, control);
  }
  InjectKeyCharacter(vk, down, ch);
}

void InjectText(const char* utf8) {
  if (!utf8) return;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p) {
    uint32_t c = *p;
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) {
      ++p;
      continue;
    }
    c &= extra == 0 ? 0x7F : (0x3F >> extra);
    int i = 1;
    for (; i <= extra && (p[i] & 0xC0) == 0x80; ++i) c = (c << 6) | (p[i] & 0x3F);
    if (i <= extra) {
      p += i;
      continue;
    }
    p += extra + 1;
    InjectKeyCharacter(kVkPacket, true, c);
    InjectKeyCharacter(kVkPacket, false, 0);
  }
}

void InjectKeyCharacter(int32_t vk, bool down, uint32_t character) {
  bool wasDown = IsKeyDownNow(vk);
  SetKeyDownAsInput(vk, down);
  WindowHandle t = GetFocus();
  if (!t) t = GetActiveWindow();
  if (!t) return;
  bool alt = IsKeyDownNow(kVkMenu) && vk != kVkMenu && vk != kVkLMenu && vk != kVkRMenu;
  uint32_t msg = down ? (alt ? kWmSysKeyDown : kWmKeyDown) : (alt ? kWmSysKeyUp : kWmKeyUp);
  // Repeat count 1; bit 29 Alt, bit 30 the previous state, bit 31 a release.
  uint32_t l = 1 | (alt ? 1u << 29 : 0) | (wasDown ? 1u << 30 : 0) | (down ? 0 : 1u << 31);
  // The message names the common key of a left or right modifier.
  int32_t named = vk;
  if (vk == kVkLShift || vk == kVkRShift) named = kVkShift;
  if (vk == kVkLControl || vk == kVkRControl) named = kVkControl;
  if (vk == kVkLMenu || vk == kVkRMenu) named = kVkMenu;
  std::shared_ptr<MessageQueue> q = LookUpQueue(t);
  if (!q) return;
  Message m;
  m.window = t;
  m.message = msg;
  m.wParam = WParam(named);
  m.lParam = LParam(l);
  m.character = down ? character : 0;
  q->PostInput(m);
}

void InjectChar(uint32_t ch) {
  WindowHandle t = GetFocus();
  if (!t) t = GetActiveWindow();
  if (t) QueueFor(t, kWmChar, WParam(ch), 1);
}

}  // namespace plat
