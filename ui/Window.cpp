// Windows: the handle table, creation and destruction, geometry, showing,
// z order, invalidation and painting, composition, capture, activation and
// focus.
#include "ui/Window.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "ui/ControlMessages.h"
#include "ui/Cursor.h"
#include "ui/MessageQueue.h"
#include "ui/SystemColors.h"
#include "ui/WindowBackend.h"
#include "ui/WindowInternal.h"

namespace plat {
namespace {

// Keeps a process-wide table from handles to windows and their queues, and runs each window on the
// thread that created it. Window order, focus, capture, activation and timers live in that
// thread's queue state, so most calls look the window up there and do nothing for other threads.
// Drawing goes in stages: invalidation gathers an update region, kWmPaint draws into the window's
// client bitmap, and Compose merges the bitmaps of a top-level window and its children for the
// backend. Messages run handlers that may destroy the window, so code that goes on after sending
// one first checks its saved handle.
struct Slot {
  Window* window = nullptr;
  MessageQueue* queue = nullptr;
  // Holds the queue alive for senders on other threads while the window is registered.
  std::shared_ptr<MessageQueue> keep;
  // Raised each time the slot is given up, so that an old handle to a reused slot no longer
  // matches. Starting at 1 keeps a valid handle from being zero.
  uint32_t generation = 1;
};

// Guards g_slots and g_free, which all threads share. It is held only inside the table functions
// below, not while messages run.
std::mutex g_tableMu;
std::vector<Slot> g_slots(2);  // slots 0 and 1 are never used
std::vector<uint32_t> g_free;

std::atomic<WindowBackend*> g_backend{nullptr};
// Zero means not set; GetSystemMetrics then asks the screen's device context.
std::atomic<int32_t> g_screenW{0};
std::atomic<bool> g_swapButtons{false};
std::atomic<int32_t> g_screenH{0};

uint32_t SlotOf(WindowHandle h) { return uint32_t(h.value & 0xFFFFFFFFu); }
uint32_t GenerationOf(WindowHandle h) { return uint32_t(h.value >> 32); }

// Null on a thread without a queue. Asking does not create one, so queries stay free of side
// effects.
MessageQueue::State* ThreadState() {
  MessageQueue* q = CurrentQueueIfAny();
  return q ? &q->Internal() : nullptr;
}

void EraseHandle(std::vector<WindowHandle>& v, WindowHandle h) { v.erase(std::remove(v.begin(), v.end(), h), v.end()); }

// Border width of a window's style.
int32_t BorderOf(uint32_t style) { return (style & kWsBorder) ? 1 : 0; }

}  // namespace

WindowHandle RegisterWindow(Window* w, MessageQueue* q) {
  std::lock_guard<std::mutex> lock(g_tableMu);
  uint32_t index;
  // Freed slots are used first; their generation was already raised when they were given up.
  if (!g_free.empty()) {
    index = g_free.back();
    g_free.pop_back();
  } else {
    index = uint32_t(g_slots.size());
    g_slots.emplace_back();
  }
  Slot& s = g_slots[index];
  s.window = w;
  s.queue = q;
  s.keep = q->Internal().self.lock();
  // The generation is the upper half and the slot the lower: slot 5 in generation 2 gives
  // 0x0000000200000005.
  return WindowHandle{uint64_t(s.generation) << 32 | index};
}

void UnregisterWindow(WindowHandle h) {
  std::lock_guard<std::mutex> lock(g_tableMu);
  uint32_t index = SlotOf(h);
  if (index < 2 || index >= g_slots.size()) return;
  Slot& s = g_slots[index];
  // A stale handle, or a second call with the same one, changes nothing, so a slot cannot enter
  // the free list twice.
  if (s.generation != GenerationOf(h) || !s.window) return;
  s.window = nullptr;
  s.queue = nullptr;
  s.keep.reset();
  // Generations skip the values that would spell the insert-after handles.
  s.generation = s.generation >= 0xFFFFFFF0u ? 1 : s.generation + 1;
  g_free.push_back(index);
}

// The lock ends with this call, so the raw pointers can be relied on only by the window's own
// thread; others compare them or use LookUpQueue.
std::pair<Window*, MessageQueue*> LookUpWindow(WindowHandle h) {
  std::lock_guard<std::mutex> lock(g_tableMu);
  uint32_t index = SlotOf(h);
  if (index < 2 || index >= g_slots.size()) return {nullptr, nullptr};
  const Slot& s = g_slots[index];
  if (s.generation != GenerationOf(h) || !s.window) return {nullptr, nullptr};
  return {s.window, s.queue};
}

// Gives shared ownership, so a sender can go on using the queue even if the window is unregistered
// meanwhile.
std::shared_ptr<MessageQueue> LookUpQueue(WindowHandle h) {
  std::lock_guard<std::mutex> lock(g_tableMu);
  uint32_t index = SlotOf(h);
  if (index < 2 || index >= g_slots.size()) return nullptr;
  const Slot& s = g_slots[index];
  if (s.generation != GenerationOf(h) || !s.window) return nullptr;
  return s.keep;
}

// True for windows of all threads, unlike FromHandle.
bool IsWindow(WindowHandle h) { return LookUpWindow(h).first != nullptr; }

Window* Window::FromHandle(WindowHandle h) {
  auto [w, q] = LookUpWindow(h);
  // A window of another thread also gives null, because its members may be used only on its own
  // thread. Callers therefore read null as "not mine or gone".
  if (!w || q != CurrentQueueIfAny()) return nullptr;
  return w;
}

void SetWindowBackend(WindowBackend* backend) { g_backend.store(backend); }
WindowBackend* GetWindowBackend() { return g_backend.load(); }

Window::Window() : background_(GetSysColor(kColorWindow)) {}

Window::~Window() {
  // Overrides of derived classes no longer run at this point. A class that has to see kWmDestroy
  // destroys its window in its own destructor.
  if (handle_) DestroyWindow();
}

bool Window::Create(uint32_t exStyle, std::string_view title, uint32_t style, const Rect& rect, WindowHandle parent,
                    int32_t id) {
  // One object stands for at most one window at a time; it can be created again after it was
  // destroyed.
  if (handle_) return false;
  // The parent has to belong to the calling thread. Without kWsChild it is the owner, which need
  // not exist.
  Window* parentWindow = parent ? FromHandle(parent) : nullptr;
  if (parent && !parentWindow) return false;
  if ((style & kWsChild) && !parentWindow) return false;
  MessageQueue& q = MessageQueue::Current();
  exStyle_ = exStyle;
  // The visible bit is held back, and the window is shown at the end, after kWmCreate has been
  // handled.
  style_ = style & ~kWsVisible;
  id_ = id;
  text_ = title;
  parent_ = parent;
  queue_ = &q;
  rect_ = rect;
  if (rect_.right < rect_.left) rect_.right = rect_.left;
  if (rect_.bottom < rect_.top) rect_.bottom = rect_.top;
  visible_ = false;
  update_ = Region();
  Resize(rect_.Width(), rect_.Height());
  handle_ = RegisterWindow(this, &q);
  auto& st = q.Internal();
  // This list is also the order of child windows, back to front, so a new child starts in front.
  // The top-level list below runs the other way, front window first.
  st.windows.push_back(handle_);
  if (!IsChild()) {
    st.topLevels.insert(st.topLevels.begin(), handle_);
    // The backend hears of the window before kWmCreate, so what the handler does to it can already
    // be passed on.
    if (WindowBackend* b = GetWindowBackend()) b->TopLevelCreated(*this);
  }
  CreateParams cp{exStyle, style, rect, parent, id, title};
  WindowHandle self = handle_;
  if (SendMessage(kWmCreate, 0, LParam(&cp)) == -1) {
    // The handler may have destroyed the window itself before answering -1.
    if (IsWindow(self)) DestroyWindow();
    return false;
  }
  // A handler can also destroy the window and still answer something else; that counts as failure
  // too.
  if (!IsWindow(self)) return false;
  // A child appears without activating anything.
  if (style & kWsVisible) ShowWindow(IsChild() ? kSwShowNA : kSwShow);
  return true;
}

// The order matters: hide, tell the window, destroy its dependants, clear the thread's state, then
// free the handle. Handlers still see a valid handle until the dependants are gone.
bool Window::DestroyWindow() {
  if (!handle_) return false;
  WindowHandle self = handle_;
  MessageQueue::State* st = ThreadState();
  if (!st || queue_ != CurrentQueueIfAny()) return false;
  // Hiding first moves focus, activation and capture away with their usual messages, while the
  // window can still answer.
  if (visible_) SetWindowPos({}, 0, 0, 0, 0, kSwpHideWindow | kSwpNoMove | kSwpNoSize | kSwpNoZOrder | kSwpNoActivate);
  // A handler of the hiding may have finished the destruction already, which counts as success.
  if (!IsWindow(self)) return true;
  SendMessage(kWmDestroy);
  // Children and owned windows follow, each destroying its own.
  std::vector<WindowHandle> dependants;
  // Gathered before the loop that destroys, since each destruction changes st->windows. parent_
  // covers both children and owned windows.
  for (WindowHandle h : st->windows) {
    Window* w = FromHandle(h);
    if (w && w != this && w->parent_ == self) dependants.push_back(h);
  }
  // Each handle is looked up again, because destroying one dependant may have taken another with
  // it.
  for (WindowHandle h : dependants)
    if (Window* w = FromHandle(h)) w->DestroyWindow();
  if (st->capture == self) ReleaseCapture();
  if (st->focus == self) st->focus = {};
  if (st->active == self) st->active = {};
  // A timer left here would keep naming a window that no longer exists.
  st->timers.erase(std::remove_if(st->timers.begin(), st->timers.end(), [&](const Timer& t) { return t.window == self; }),
                   st->timers.end());
  EraseHandle(st->windows, self);
  bool topLevel = !IsChild();
  EraseHandle(st->topLevels, self);
  UnregisterWindow(self);
  // Cleared before the last message, so a handler that calls DestroyWindow again gets false at
  // once.
  handle_ = {};
  if (topLevel)
    if (WindowBackend* b = GetWindowBackend()) b->TopLevelDestroyed(self);
  // Called directly, because SendMessage does nothing without a handle.
  WindowProc(kWmNcDestroy, 0, 0);
  update_ = Region();
  return true;
}

// A child is visible only if its whole chain of parents is; a top-level window does not depend on
// its owner.
bool Window::IsVisible() const {
  if (!handle_ || !visible_) return false;
  if (!IsChild()) return true;
  const Window* p = FromHandle(parent_);
  return p && p->IsVisible();
}

bool Window::TakesInput() const {
  // One disabled ancestor is enough to block input. The walk ends at the top-level window, so a
  // disabled owner does not count.
  for (const Window* w = this; w; w = w->IsChild() ? FromHandle(w->parent_) : nullptr)
    if (!w->IsWindowEnabled()) return false;
  return handle_ != WindowHandle{};
}

// Answers whether the window was disabled before, not whether the call worked.
bool Window::EnableWindow(bool enable) {
  bool wasDisabled = (style_ & kWsDisabled) != 0;
  if (!handle_ || wasDisabled == !enable) return wasDisabled;
  WindowHandle self = handle_;
  if (!enable) {
    style_ |= kWsDisabled;
    // The focus leaves a disabled window (and its children).
    if (MessageQueue::State* st = ThreadState())
      for (Window* f = FromHandle(st->focus); f; f = f->IsChild() ? FromHandle(f->parent_) : nullptr)
        if (f == this) {
          // Moving the focus sends messages, so the walk stops here and the handle is checked
          // again afterwards.
          plat::SetFocus({});
          break;
        }
    if (IsWindow(self) && plat::GetCapture() == self) ReleaseCapture();
  } else {
    style_ &= ~kWsDisabled;
  }
  // Sent after the style bit has changed, so a handler that asks gets the new state.
  if (IsWindow(self)) SendMessage(kWmEnable, enable ? 1 : 0, 0);
  // Controls draw greyed while an ancestor is disabled: the children
  // painted meanwhile are painted again in their new look.
  if (IsWindow(self) && !Children().empty()) RedrawWindow(nullptr, nullptr, kRdwInvalidate | kRdwErase | kRdwAllChildren);
  return wasDisabled;
}

int32_t Window::SetDlgCtrlID(int32_t id) {
  int32_t old = id_;
  id_ = id;
  return old;
}

// Looks at direct children only; among equal ids the one furthest back wins.
WindowHandle Window::GetDlgItem(int32_t id) const {
  for (WindowHandle h : Children())
    if (Window* w = FromHandle(h); w && w->id_ == id) return h;
  return {};
}

// Stores the text without invalidating; a control that shows its text has to arrange its own
// repaint.
void Window::SetText(std::string_view text) {
  text_ = text;
  if (handle_ && !IsChild())
    if (WindowBackend* b = GetWindowBackend()) b->TopLevelTextChanged(*this);
}

WindowHandle Window::GetWindow(uint32_t relation) const {
  if (!handle_) return {};
  if (relation == kGwOwner) return GetOwner();
  if (relation == kGwChild) {
    auto c = Children();
    // The first child is the one furthest back, as children are listed back to front.
    return c.empty() ? WindowHandle{} : c.front();
  }
  std::vector<WindowHandle> siblings;
  // The two lists run in opposite directions: the previous window lies behind a child but in front
  // of a top-level window.
  if (IsChild()) {
    if (const Window* p = FromHandle(parent_)) siblings = p->Children();
  } else if (MessageQueue::State* st = ThreadState()) {
    siblings = st->topLevels;
  }
  auto at = std::find(siblings.begin(), siblings.end(), handle_);
  if (at == siblings.end()) return {};
  switch (relation) {
    case kGwHwndFirst: return siblings.front();
    case kGwHwndLast: return siblings.back();
    case kGwHwndNext: return at + 1 == siblings.end() ? WindowHandle{} : *(at + 1);
    case kGwHwndPrev: return at == siblings.begin() ? WindowHandle{} : *(at - 1);
    default: return {};
  }
}

bool Window::OnChildNotify(uint32_t message, WParam w, LParam l, LResult* result) {
  (void)message, (void)w, (void)l, (void)result;
  // By default a control leaves its notifications to the parent, whose WindowProc then gets them.
  return false;
}

int32_t Window::OnToolHitTest(Point client, Rect* toolRect, std::string* text) const {
  // The child control under the point is the tool (the front one first);
  // its text comes from TTN_NEEDTEXT to this window, with the child's
  // handle as the id.
  std::vector<WindowHandle> kids = Children();
  // Children are listed back to front, so the reversed walk meets the front one first.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    Window* c = FromHandle(*it);
    if (!c || !c->IsVisible()) continue;
    Rect r = c->GetWindowRect();
    Point o = ScreenToClient({r.left, r.top});
    Rect in{o.x, o.y, o.x + r.Width(), o.y + r.Height()};
    if (!in.Contains(client.x, client.y)) continue;
    ToolTipDispInfo di;
    ToolTipControl* tip = ThreadToolTip();
    di.hdr = NotifyHeader{tip ? tip->Handle() : WindowHandle{}, uintptr_t(c->Handle().value), kTtnNeedText};
    di.flags = kTtfIdIsHwnd;
    // The handler is expected to fill di.text through the header's address before this call
    // returns.
    plat::SendMessage(handle_, kWmNotify, di.hdr.idFrom, LParam(&di.hdr));
    // A child without a text still hides what lies beneath it: neither the children behind nor
    // this window's own text is tried.
    if (di.text.empty()) return -1;
    if (toolRect) *toolRect = in;
    if (text) *text = di.text;
    return c->Id();
  }
  Rect c = GetClientRect();
  // With no child under the point the window is its own tool, provided it has a text.
  if (text_.empty() || !c.Contains(client.x, client.y)) return -1;
  if (toolRect) *toolRect = c;
  if (text) *text = text_;
  return id_;
}

// Null when a parent in the chain can no longer be found.
Window* Window::GetTopLevel() {
  Window* w = this;
  while (w && w->IsChild()) w = FromHandle(w->parent_);
  return w;
}

// A fresh list, back to front, so callers may destroy or reorder windows while they go through it.
// Owned windows are left out.
std::vector<WindowHandle> Window::Children() const {
  std::vector<WindowHandle> out;
  MessageQueue::State* st = ThreadState();
  if (!st || !handle_) return out;
  for (WindowHandle h : st->windows) {
    Window* w = FromHandle(h);
    if (w && w->IsChild() && w->parent_ == handle_) out.push_back(h);
  }
  return out;
}

Rect Window::GetWindowRect() const {
  Rect r = rect_;
  if (IsChild()) {
    if (const Window* p = FromHandle(parent_)) {
      // A child's rect_ is relative to its parent's client area: at 10,10 in a parent at 100,50
      // with a border of 1 it starts at 111,61 on the screen.
      Point o = p->ClientToScreen({0, 0});
      r.left += o.x, r.right += o.x, r.top += o.y, r.bottom += o.y;
    }
  }
  return r;
}

Rect Window::ClientRectInWindow() const {
  int32_t b = BorderOf(style_);
  Rect r{b, b, rect_.Width() - b, rect_.Height() - b};
  // A window narrower than its two borders gets an empty client area, not a negative one.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

Rect Window::GetClientRect() const {
  Rect c = ClientRectInWindow();
  return Rect{0, 0, c.Width(), c.Height()};
}

Point Window::ClientToScreen(Point p) const {
  Rect w = GetWindowRect();
  int32_t b = BorderOf(style_);
  return Point{p.x + w.left + b, p.y + w.top + b};
}

Point Window::ScreenToClient(Point p) const {
  Point o = ClientToScreen({0, 0});
  return Point{p.x - o.x, p.y - o.y};
}

// Sets the size and keeps the client bitmap fitting it. It sends no messages and invalidates
// nothing; callers do that.
void Window::Resize(int32_t cx, int32_t cy) {
  rect_.right = rect_.left + std::max(cx, 0);
  rect_.bottom = rect_.top + std::max(cy, 0);
  Rect c = ClientRectInWindow();
  if (c.IsEmpty()) {
    // An empty client area has no bitmap, so drawing code has to expect client_ to be null.
    client_.reset();
  } else if (!client_ || client_->Width() != c.Width() || client_->Height() != c.Height()) {
    auto fresh = Bitmap::CreateSection(c.Width(), c.Height(), 32);
    if (fresh && client_) {
      // The part that stays keeps its pixels until repainted.
      auto dst = DeviceContext::CreateMemory();
      auto src = DeviceContext::CreateMemory();
      dst->SelectBitmap(fresh);
      // The whole new bitmap gets the background first, so a part added by growing does not show
      // undefined pixels before it is painted.
      dst->FillRect(fresh->Bounds(), SolidBrush(background_));
      src->SelectBitmap(client_);
      dst->BitBlt(0, 0, std::min(c.Width(), client_->Width()), std::min(c.Height(), client_->Height()), src.get(), 0, 0,
                  kSrcCopy);
    } else if (fresh) {
      auto dst = DeviceContext::CreateMemory();
      dst->SelectBitmap(fresh);
      dst->FillRect(fresh->Bounds(), SolidBrush(background_));
    }
    client_ = fresh;
  }
  // The composed picture of a top-level window changes size with it; a child's change is marked by
  // the caller.
  if (!IsChild()) composeAll_ = true;
}

// The dirty region is kept only on the top-level window, in coordinates relative to its outer
// corner, which are those of the composed bitmap.
void Window::MarkScreenDirty(const Rect& screen) {
  Window* top = GetTopLevel();
  if (!top) return;
  Rect t = top->GetWindowRect();
  Rect r{screen.left - t.left, screen.top - t.top, screen.right - t.left, screen.bottom - t.top};
  r = Intersect(r, Rect{0, 0, t.Width(), t.Height()});
  if (!r.IsEmpty()) top->dirty_.Union(r);
}

void Window::MarkClientDirty(const Rect& client) {
  // Clipping first keeps drawing outside the client area from causing composition.
  Rect c = Intersect(client, GetClientRect());
  if (c.IsEmpty()) return;
  Point o = ClientToScreen({0, 0});
  MarkScreenDirty(Rect{c.left + o.x, c.top + o.y, c.right + o.x, c.bottom + o.y});
}

void Window::RecomposeAll() {
  if (!IsChild()) composeAll_ = true;
  else MarkScreenDirty(GetWindowRect());
}

bool Window::SetWindowPos(WindowHandle insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags) {
  if (!handle_ || queue_ != CurrentQueueIfAny()) return false;
  WindowHandle self = handle_;
  WindowPos wp{self, insertAfter, x, y, cx, cy, flags};
  // Values the flags tell to ignore are replaced by the present ones, so the handler of
  // kWmWindowPosChanging sees real numbers.
  if (flags & kSwpNoMove) wp.x = rect_.left, wp.y = rect_.top;
  if (flags & kSwpNoSize) wp.cx = rect_.Width(), wp.cy = rect_.Height();
  SendMessage(kWmWindowPosChanging, 0, LParam(&wp));
  if (!IsWindow(self)) return false;
  // The handler may have changed position, size and flags in wp, so they are read back.
  flags = wp.flags;
  // Taken before anything changes: the comparisons below decide from them which messages and which
  // redrawing are needed.
  const Rect oldRect = rect_;
  const Rect oldClient = ClientRectInWindow();
  const Rect oldScreen = GetWindowRect();
  if (!(flags & kSwpNoMove)) {
    int32_t w = rect_.Width(), h = rect_.Height();
    // Moves with the old size; a new size is applied separately by Resize, which starts from the
    // new corner.
    rect_ = Rect{wp.x, wp.y, wp.x + w, wp.y + h};
  }
  if (!(flags & kSwpNoSize)) Resize(wp.cx, wp.cy);
  MessageQueue::State& st = queue_->Internal();
  if (!(flags & kSwpNoZOrder) && !IsChild()) {
    if (insertAfter == kHwndTopmost) exStyle_ |= kWsExTopmost;
    if (insertAfter == kHwndNoTopmost) exStyle_ &= ~kWsExTopmost;
    // Removed first, so that the position found next is one in the list without this window.
    EraseHandle(st.topLevels, self);
    if (insertAfter == kHwndBottom) {
      st.topLevels.push_back(self);
    } else {
      auto at = std::find(st.topLevels.begin(), st.topLevels.end(), insertAfter);
      // An unknown or empty handle puts the window at the front. In A, B, C, placing C after A
      // gives A, C, B.
      st.topLevels.insert(at == st.topLevels.end() ? st.topLevels.begin() : at + 1, self);
    }
  } else if (!(flags & kSwpNoZOrder) && IsChild()) {
    // Window order: after the given sibling, at the end (top, composed
    // last) or at the start (bottom).
    auto sibling = [&](WindowHandle h) {
      Window* o = FromHandle(h);
      return o && o != this && o->IsChild() && o->parent_ == parent_;
    };
    auto after = std::find(st.windows.begin(), st.windows.end(), insertAfter);
    // Only a real sibling counts as a place; other handles, apart from the special ones, leave the
    // order as it was.
    bool known = insertAfter != self && after != st.windows.end() && sibling(insertAfter);
    if (known || insertAfter == kHwndBottom || insertAfter == kHwndTop || insertAfter == kHwndTopmost ||
        insertAfter == kHwndNoTopmost) {
      EraseHandle(st.windows, self);
      if (known) {
        // Searched again, because the erase above made the earlier iterator invalid.
        st.windows.insert(std::find(st.windows.begin(), st.windows.end(), insertAfter) + 1, self);
      } else if (insertAfter == kHwndBottom) {
        // Directly before the first sibling is the bottom; windows of other parents in the same
        // list keep their order.
        st.windows.insert(std::find_if(st.windows.begin(), st.windows.end(), sibling), self);
      } else {
        st.windows.push_back(self);
      }
    }
  }
  bool shown = false, hidden = false;
  if ((flags & kSwpShowWindow) && !visible_) {
    visible_ = true;
    shown = true;
    // Content drawn while hidden cannot be relied on, so showing asks for a full paint.
    InvalidateRect(nullptr, true);
  } else if ((flags & kSwpHideWindow) && visible_) {
    visible_ = false;
    hidden = true;
  }
  if (!(flags & kSwpNoSize) && (rect_.Width() != oldRect.Width() || rect_.Height() != oldRect.Height()))
    InvalidateRect(nullptr, true);
  const Rect newClient = ClientRectInWindow();
  // The flags are rewritten to say what really changed. The default handler of kWmWindowPosChanged
  // reads them, so a move to the same place sends no kWmMove.
  if (!(oldRect.left == rect_.left && oldRect.top == rect_.top)) flags &= ~kSwpNoClientMove;
  else flags |= kSwpNoClientMove;
  if (oldClient.Width() != newClient.Width() || oldClient.Height() != newClient.Height()) flags &= ~kSwpNoClientSize;
  else flags |= kSwpNoClientSize;
  if (IsChild()) {
    // The old place shows what was under it, the new one the window; a
    // child put where it already was, as it was, changes nothing on screen.
    if (!(rect_ == oldRect) || shown || hidden || !(flags & kSwpNoZOrder)) {
      MarkScreenDirty(oldScreen);
      MarkScreenDirty(GetWindowRect());
    }
  } else if (shown || !(flags & kSwpNoClientSize)) {
    // A top-level window that only moves keeps its composed picture.
    composeAll_ = true;
  }
  if (hidden) {
    // Focus and activation leave a hidden window.
    if (st.focus) {
      Window* f = FromHandle(st.focus);
      // The focus may be on a child further down, so the walk goes up from it to see whether this
      // window contains it.
      for (Window* w = f; w; w = w->IsChild() ? FromHandle(w->parent_) : nullptr)
        if (w == this) {
          SetFocus({});
          break;
        }
    }
    if (st.active == self) {
      Window* owner = FromHandle(parent_);
      // Activation returns to a visible owner; otherwise no window is active, and this one is told
      // directly.
      if (owner && owner->IsVisible() && !IsChild()) ActivateWindow(owner->GetTopLevel()->Handle(), kWaActive);
      else {
        st.active = {};
        SendMessage(kWmActivate, MakeWParam(kWaInactive, 0), 0);
      }
    }
    if (st.capture == self) ReleaseCapture();
  }
  if (!IsWindow(self)) return true;
  // Only a change from hidden to shown activates here; ShowWindow handles a window that was
  // already visible.
  if (shown && !IsChild() && !(flags & kSwpNoActivate)) ActivateWindow(self, kWaActive);
  if (!IsWindow(self)) return true;
  wp.flags = flags;
  // Reports the final geometry, since earlier steps and handlers may have made it differ from the
  // request.
  wp.x = rect_.left, wp.y = rect_.top, wp.cx = rect_.Width(), wp.cy = rect_.Height();
  SendMessage(kWmWindowPosChanged, 0, LParam(&wp));
  // Comes last, so the backend sees the state after all handlers have run.
  if (IsWindow(self) && !IsChild())
    if (WindowBackend* b = GetWindowBackend()) b->TopLevelChanged(*this);
  return true;
}

bool Window::MoveWindow(int32_t x, int32_t y, int32_t cx, int32_t cy, bool repaint) {
  return SetWindowPos({}, x, y, cx, cy, kSwpNoZOrder | kSwpNoActivate | (repaint ? 0u : uint32_t(kSwpNoRedraw)));
}

MinMaxInfo Window::GetMinMaxInfo() {
  MinMaxInfo mm;
  mm.maxSize = Point{GetSystemMetrics(kSmCxScreen), GetSystemMetrics(kSmCyScreen)};
  // kWsCaption is compared as a whole because it is a mask of several bits. A captioned window
  // without a sizing frame gets its present size as both limits.
  if (!IsChild() && !(style_ & kWsThickFrame) && (style_ & kWsCaption) == kWsCaption)
    mm.minTrackSize = mm.maxTrackSize = Point{rect_.Width(), rect_.Height()};
  // The values so far are defaults, which the handler may replace.
  if (handle_) SendMessage(kWmGetMinMaxInfo, 0, LParam(&mm));
  return mm;
}

void Window::SetIcon(std::shared_ptr<Icon> icon) {
  icon_ = std::move(icon);
  if (handle_ && !IsChild())
    if (WindowBackend* b = GetWindowBackend()) b->TopLevelIconChanged(*this);
}

// Answers whether the window was visible before, whatever the command did.
bool Window::ShowWindow(int32_t command) {
  if (!handle_) return false;
  bool was = visible_;
  WindowHandle self = handle_;
  if (command == kSwShowMaximized && !IsChild()) {
    MinMaxInfo mm = GetMinMaxInfo();
    if (!IsWindow(self)) return was;
    style_ |= kWsMaximize;
    // Sized before it is shown, so its first paint already has the maximised size. Activation
    // waits for the second SetWindowPos.
    SetWindowPos({}, mm.maxPosition.x, mm.maxPosition.y, mm.maxSize.x, mm.maxSize.y, kSwpNoZOrder | kSwpNoActivate);
    if (!IsWindow(self)) return was;
  } else if (command == kSwShowNormal) {
    style_ &= ~kWsMaximize;
  }
  bool show = command != kSwHide;
  // Sent only when visibility really changes.
  if (show != was) SendMessage(kWmShowWindow, show ? 1 : 0, 0);
  if (!IsWindow(self)) return was;
  uint32_t flags = kSwpNoMove | kSwpNoSize | kSwpNoZOrder;
  if (!show) flags |= kSwpHideWindow | kSwpNoActivate;
  else {
    flags |= kSwpShowWindow;
    // SetWindowPos activates only a window that was hidden; one already visible is activated by
    // the branch after this.
    if (command == kSwShowNA || command == kSwShowNoActivate || IsChild()) flags |= kSwpNoActivate;
    else if (was) ActivateWindow(self, kWaActive);
  }
  SetWindowPos({}, 0, 0, 0, 0, flags);
  return was;
}

// Only collects: nothing is painted here. Several calls before the next kWmPaint merge into one
// region.
void Window::InvalidateRect(const Rect* r, bool erase) {
  Rect c = GetClientRect();
  Rect part = r ? Intersect(*r, c) : c;
  if (part.IsEmpty()) return;
  update_.Union(part);
  // Sticky: a later call without erase does not take back an earlier request, so the whole next
  // paint erases.
  if (erase) erase_ = true;
}

void Window::InvalidateRegion(const Region& region, bool erase) {
  for (const Rect& r : region.Rects()) InvalidateRect(&r, erase);
}

bool Window::PaintBlocked() const {
  MessageQueue::State* st = ThreadState();
  // Redrawing switched off or locked on an ancestor holds back its children as well.
  for (const Window* w = this; w; w = w->IsChild() ? FromHandle(w->parent_) : nullptr) {
    if (!w->redraw_) return true;
    if (st && st->locked && w->handle_ == st->locked) return true;
  }
  return false;
}

bool Window::RedrawWindow(const Rect* update, const Region* region, uint32_t flags) {
  if (!handle_) return false;
  Region area;
  if (region) {
    area = *region;
  } else {
    // Without a region or a rectangle the whole client area is meant.
    area = Region(update ? Intersect(*update, GetClientRect()) : GetClientRect());
  }
  if (flags & kRdwInvalidate) InvalidateRegion(area, (flags & kRdwErase) && !(flags & kRdwNoErase));
  if (flags & kRdwValidate)
    for (const Rect& r : area.Rects()) ValidateRect(&r);
  if ((flags & kRdwAllChildren) && !(flags & kRdwNoChildren))
    for (WindowHandle h : Children()) {
      Window* c = FromHandle(h);
      if (!c) continue;
      // The area in the child's client coordinates.
      Point o = c->ScreenToClient(ClientToScreen({0, 0}));
      Region part = area;
      // The offset is this window's client origin in the child's coordinates: for a child at 10,10
      // without a border it is -10,-10.
      part.Offset(o.x, o.y);
      part.Intersect(c->GetClientRect());
      // Painting at once is left out here, so that the whole tree is invalidated before any of it
      // is painted.
      if (!part.IsEmpty()) c->RedrawWindow(nullptr, &part, flags & ~kRdwUpdateNow & ~kRdwEraseNow);
    }
  if (flags & (kRdwUpdateNow | kRdwEraseNow)) {
    WindowHandle self = handle_;
    // The parent paints before its children. Its handler may destroy the window, hence the check
    // that follows.
    UpdateWindow();
    if ((flags & kRdwAllChildren) && IsWindow(self))
      for (WindowHandle h : Children())
        if (Window* c = FromHandle(h)) c->RedrawWindow(nullptr, nullptr, (flags & kRdwAllChildren) | kRdwUpdateNow);
  }
  return true;
}

bool Window::ScrollWindowEx(int32_t dx, int32_t dy, const Rect* scroll, const Rect* clip, Region* update,
                            Rect* updateRect, uint32_t flags) {
  if (!handle_ || !client_) return false;
  Rect area = scroll ? Intersect(*scroll, GetClientRect()) : GetClientRect();
  // MakeDC, not GetDC, which would mark the whole client area for composition; only the scrolled
  // area is marked below.
  auto dc = MakeDC();
  Region uncovered;
  Rect uncoveredRect;
  dc->ScrollDC(dx, dy, &area, clip, &uncovered, &uncoveredRect);
  // The waiting update region inside the area moves with the pixels.
  if (!update_.IsEmpty()) {
    Region moved = update_;
    moved.Intersect(area);
    // Taken out at the old place before it is added at the new one: rows 20..30 waiting under dy =
    // -5 become 15..25, still to be painted.
    for (const Rect& r : moved.Rects()) update_.Exclude(r);
    moved.Offset(dx, dy);
    moved.Intersect(clip ? Intersect(area, *clip) : area);
    for (const Rect& r : moved.Rects()) update_.Union(r);
  }
  if (flags & kSwScrollChildren)
    for (WindowHandle h : Children()) {
      Window* c = FromHandle(h);
      if (!c) continue;
      Rect cr = c->rect_;
      // Given a scroll rectangle, only children that touch it move, and each moves whole.
      if (!scroll || !Intersect(cr, area).IsEmpty())
        c->SetWindowPos({}, cr.left + dx, cr.top + dy, 0, 0, kSwpNoSize | kSwpNoZOrder | kSwpNoActivate);
    }
  MarkClientDirty(area);
  if (flags & kSwInvalidate) InvalidateRegion(uncovered, (flags & kSwErase) != 0);
  if (update) *update = uncovered;
  if (updateRect) *updateRect = uncoveredRect;
  // Answers whether the scroll left something to paint, not whether it succeeded.
  return !uncovered.IsEmpty();
}

bool LockWindowUpdate(WindowHandle h) {
  MessageQueue::State* st = ThreadState();
  if (!st) return false;
  // A lock on a window that has since been destroyed is dropped, or it would block later ones.
  if (!IsWindow(st->locked)) st->locked = {};
  if (h) {
    // One window per thread can be locked; locking the same one again is allowed.
    if (st->locked && st->locked != h) return false;
    if (!Window::FromHandle(h)) return false;
    st->locked = h;
    return true;
  }
  WindowHandle was = st->locked;
  // Released before the redraw, which would otherwise still be blocked.
  st->locked = {};
  if (Window* w = Window::FromHandle(was)) w->RedrawWindow(nullptr, nullptr, kRdwInvalidate | kRdwErase | kRdwAllChildren);
  return true;
}

void Window::ValidateRect(const Rect* r) {
  if (!r) {
    update_ = Region();
    erase_ = false;
    return;
  }
  update_.Exclude(*r);
  // The erase request belongs to the region, so it goes when the last part is validated.
  if (update_.IsEmpty()) erase_ = false;
}

bool Window::GetUpdateRect(Rect* out) const {
  Rect b = update_.Bounds();
  if (out) *out = b;
  return !update_.IsEmpty();
}

void Window::UpdateWindow() {
  // Painting happens during this call, and an empty region sends no message.
  if (handle_ && !update_.IsEmpty()) SendMessage(kWmPaint);
}

std::unique_ptr<DeviceContext> Window::GetDC() {
  // What will be drawn is not known, so the whole client area is marked; the overload with a
  // rectangle keeps composition smaller.
  MarkClientDirty(GetClientRect());
  return MakeDC();
}

// Gives a context without marking anything; callers mark what they draw themselves.
std::unique_ptr<DeviceContext> Window::MakeDC() {
  auto dc = DeviceContext::CreateMemory();
  // Drawing on a locked window goes nowhere.
  MessageQueue::State* st = ThreadState();
  bool locked = false;
  if (st && st->locked)
    for (const Window* w = this; w; w = w->IsChild() ? FromHandle(w->parent_) : nullptr)
      if (w->handle_ == st->locked) locked = true;
  // Without the client bitmap selected, drawing calls still work but do not reach the window.
  if (client_ && !locked) dc->SelectBitmap(client_);
  if (font_) dc->SelectFont(font_);
  return dc;
}

void Window::ReleaseDC(std::unique_ptr<DeviceContext> dc) {
  dc.reset();
  // Marked again at the end, because a composition between GetDC and ReleaseDC would have used up
  // the first mark.
  MarkClientDirty(GetClientRect());
}

std::unique_ptr<DeviceContext> Window::GetDC(const Rect& drawn) {
  MarkClientDirty(drawn);
  return MakeDC();
}

void Window::ReleaseDC(std::unique_ptr<DeviceContext> dc, const Region& drawn) {
  dc.reset();
  for (const Rect& r : drawn.Rects()) MarkClientDirty(r);
}

namespace {

// Draws a window (border, client, visible children) into dst at the
// window's position (ox, oy), clipped to clip.
void ComposeInto(Window& w, DeviceContext& dst, int32_t ox, int32_t oy, const Rect& clip) {
  Rect whole{ox, oy, ox + w.GetWindowRect().Width(), oy + w.GetWindowRect().Height()};
  // The clip shrinks on the way down, so a child cannot draw outside its parents.
  Rect visible = Intersect(whole, clip);
  if (visible.IsEmpty()) return;
  Region region(visible);
  dst.SelectClipRegion(&region);
  int32_t b = (w.Style() & kWsBorder) ? 1 : 0;
  Rect client = w.GetClientRect();
  Rect clientOnDst{ox + b, oy + b, ox + b + client.Width(), oy + b + client.Height()};
  if (b != 0) {
    // The frame line; a client bitmap covers the inside, which is filled
    // only without one.
    const Brush frame = SolidBrush(GetSysColor(kColorWindowFrame));
    if (!w.ClientBitmap()) {
      dst.FillRect(whole, frame);
    } else {
      // Four strips rather than a full fill, so the inside is not painted in the frame colour just
      // before the bitmap covers it.
      dst.FillRect(Rect{whole.left, whole.top, whole.right, clientOnDst.top}, frame);
      dst.FillRect(Rect{whole.left, clientOnDst.bottom, whole.right, whole.bottom}, frame);
      dst.FillRect(Rect{whole.left, clientOnDst.top, clientOnDst.left, clientOnDst.bottom}, frame);
      dst.FillRect(Rect{clientOnDst.right, clientOnDst.top, whole.right, clientOnDst.bottom}, frame);
    }
  }
  if (w.ClientBitmap()) {
    auto src = DeviceContext::CreateMemory();
    src->SelectBitmap(w.ClientBitmap());
    Region cr(Intersect(clientOnDst, visible));
    dst.SelectClipRegion(&cr);
    dst.BitBlt(clientOnDst.left, clientOnDst.top, client.Width(), client.Height(), src.get(), 0, 0, kSrcCopy);
  }
  // The clip is lifted here because each child sets its own.
  dst.SelectClipRegion(nullptr);
  Rect childClip = Intersect(clientOnDst, visible);
  if (childClip.IsEmpty()) return;
  // Children come back to front, so later ones cover earlier ones.
  for (WindowHandle h : w.Children()) {
    Window* c = Window::FromHandle(h);
    if (!c || !(c->Style() & kWsChild)) continue;
    Rect cr = c->GetWindowRect();
    Rect pw = w.GetWindowRect();
    if (!c->IsVisible()) continue;
    // The difference of the two screen positions gives the child's place in dst, independent of
    // where the top-level window is.
    ComposeInto(*c, dst, ox + (cr.left - pw.left), oy + (cr.top - pw.top), childClip);
  }
}

}  // namespace

// Returns the picture of a top-level window with its children, drawing only the parts marked since
// the last call. Null for children and empty windows.
std::shared_ptr<Bitmap> Window::Compose() {
  if (!handle_ || IsChild()) return nullptr;
  Rect r = GetWindowRect();
  if (r.IsEmpty()) return nullptr;
  if (!composed_ || composed_->Width() != r.Width() || composed_->Height() != r.Height()) {
    composed_ = Bitmap::CreateSection(r.Width(), r.Height(), 32);
    // A new bitmap holds nothing yet, so marked parts alone would not fill it.
    composeAll_ = true;
  }
  if (!composed_) return nullptr;
  // Nothing changed: the old picture is returned, and the backend is not told again.
  if (!composeAll_ && dirty_.IsEmpty()) return composed_;
  std::vector<Rect> parts;
  if (composeAll_) {
    parts.push_back(composed_->Bounds());
  } else if (dirty_.Rects().size() > 32) {
    // A region this fragmented costs more in calls than in pixels.
    parts.push_back(dirty_.Bounds());
  } else {
    parts = dirty_.Rects();
  }
  composeAll_ = false;
  // Both marks are reset once their parts are copied out, so the same parts are not composed again
  // next time.
  dirty_ = Region();
  auto dst = DeviceContext::CreateMemory();
  dst->SelectBitmap(composed_);
  for (const Rect& part : parts) ComposeInto(*this, *dst, 0, 0, part);
  // The overlay inverts only what was composed again now, so it never
  // cancels itself out.
  for (const Rect& part : parts)
    for (const Rect& o : xorOverlay_) {
      Rect r = Intersect(Intersect(part, o), composed_->Bounds());
      for (int32_t y = r.top; y < r.bottom; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(composed_->Row(y));
        // Inverts the pixels whose x + y is even: from left = 3, row 0 starts at 4 and row 1 at 3.
        // The pattern depends only on window coordinates, so parts composed at different times fit
        // together.
        for (int32_t x = r.left + ((r.left + y) & 1); x < r.right; x += 2) row[x] ^= 0x00FFFFFFu;
      }
    }
  if (WindowBackend* b = GetWindowBackend())
    for (const Rect& part : parts) b->TopLevelPresented(*this, *composed_, part);
  return composed_;
}

bool Window::SetXorOverlay(std::vector<Rect> rects) {
  if (!handle_ || IsChild()) return false;
  Rect whole{0, 0, rect_.Width(), rect_.Height()};
  // The old rectangles are composed again to remove their inversion, the new ones to get it.
  for (const Rect& r : xorOverlay_)
    if (Rect c = Intersect(r, whole); !c.IsEmpty()) dirty_.Union(c);
  xorOverlay_ = std::move(rects);
  for (const Rect& r : xorOverlay_)
    if (Rect c = Intersect(r, whole); !c.IsEmpty()) dirty_.Union(c);
  return true;
}

uintptr_t Window::SetTimer(uintptr_t id, uint32_t elapseMs) {
  if (!handle_ || queue_ != CurrentQueueIfAny()) return 0;
  auto& timers = queue_->Internal().timers;
  uint64_t due = MessageClockNowMs() + elapseMs;
  // A window has at most one timer per id: setting it again changes the period and starts the wait
  // anew.
  for (Timer& t : timers)
    if (t.window == handle_ && t.id == id) {
      t.elapseMs = elapseMs;
      t.dueMs = due;
      return id;
    }
  timers.push_back(Timer{handle_, id, elapseMs, due});
  return id;
}

// False when there is no such timer, or on another thread.
bool Window::KillTimer(uintptr_t id) {
  if (!handle_ || queue_ != CurrentQueueIfAny()) return false;
  auto& timers = queue_->Internal().timers;
  auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == handle_ && t.id == id; });
  if (it == timers.end()) return false;
  timers.erase(it);
  return true;
}

namespace {

// The control a notification names, for reflection.
WindowHandle NotifyingControl(uint32_t message, LParam l) {
  switch (message) {
    case kWmCommand:
    case kWmHScroll:
    case kWmVScroll:
      return ControlOfLParam(l);
    case kWmNotify:
      return l ? reinterpret_cast<const NotifyHeader*>(l)->from : WindowHandle{};
    default:
      if (message >= kWmCtlColorMsgBox && message <= kWmCtlColorStatic) return ControlOfLParam(l);
      return {};
  }
}

}  // namespace

LResult Window::SendMessage(uint32_t message, WParam w, LParam l) {
  if (!handle_) return 0;
  // The control gets the first look at its own notification; if it answers true, the parent's
  // WindowProc does not see the message.
  if (WindowHandle from = NotifyingControl(message, l)) {
    Window* control = FromHandle(from);
    LResult r = 0;
    // Only a direct child or owned window of this one is asked, and not the window itself, which
    // would be asked about its own messages.
    if (control && control != this && control->parent_ == handle_ && control->OnChildNotify(message, w, l, &r))
      return r;
    // The control's handler may have destroyed this window.
    if (!handle_) return 0;
  }
  return WindowProc(message, w, l);
}

bool Window::PostMessage(uint32_t message, WParam w, LParam l) { return plat::PostMessage(handle_, message, w, l); }

LResult Window::WindowProc(uint32_t message, WParam w, LParam l) { return DefWindowProc(message, w, l); }

LResult Window::DefWindowProc(uint32_t message, WParam w, LParam l) {
  switch (message) {
    case kWmPaint: {
      // Creating and dropping the context is enough: it empties the update region and erases if
      // asked, so UpdateWindow does not send the paint again.
      PaintContext pc(*this);
      return 0;
    }
    case kWmEraseBkgnd: {
      auto* dc = reinterpret_cast<DeviceContext*>(w);
      // Without a context nothing is erased, and 0 says so.
      if (!dc) return 0;
      dc->FillRect(GetClientRect(), SolidBrush(background_));
      return 1;
    }
    case kWmWindowPosChanged: {
      const auto* wp = reinterpret_cast<const WindowPos*>(l);
      if (!wp) return 0;
      WindowHandle self = handle_;
      if (!(wp->flags & kSwpNoClientMove)) {
        // kWmMove reports the corner of the client area, so the border is added: a window at 20,30
        // with a border of 1 reports 21,31.
        Point o{rect_.left + BorderOf(style_), rect_.top + BorderOf(style_)};
        SendMessage(kWmMove, 0, MakeLParam(uint32_t(o.x), uint32_t(o.y)));
      }
      // The kWmMove handler may have destroyed the window.
      if (IsWindow(self) && !(wp->flags & kSwpNoClientSize)) {
        Rect c = GetClientRect();
        SendMessage(kWmSize, (style_ & kWsMaximize) ? kSizeMaximized : kSizeRestored, MakeLParam(uint32_t(c.Width()), uint32_t(c.Height())));
      }
      return 0;
    }
    case kWmActivate:
      if (LoWord(w) != kWaInactive) {
        // Focus goes to the activated window unless it is inside it already.
        MessageQueue::State* st = ThreadState();
        bool inside = false;
        if (st)
          for (Window* f = FromHandle(st->focus); f; f = f->IsChild() ? FromHandle(f->parent_) : nullptr)
            if (f == this) inside = true;
        // A focus already on a child stays there, so activating a window again does not lose the
        // user's place.
        if (!inside) plat::SetFocus(handle_);
      }
      return 0;
    case kWmClose:
      DestroyWindow();
      return 0;
    case kWmSetRedraw:
      // Takes effect through PaintBlocked. Switching it on again does not repaint by itself.
      redraw_ = w != 0;
      return 0;
    case kWmNcHitTest: {
      Point p{XFromLParam(l), YFromLParam(l)};
      if (!GetWindowRect().Contains(p.x, p.y)) return kHtNowhere;
      Point c = ScreenToClient(p);
      // Inside the window but outside the client area is the border.
      return GetClientRect().Contains(c.x, c.y) ? kHtClient : kHtBorder;
    }
    case kWmSetCursor: {
      // The parent may choose first; a true answer ends it.
      if (IsChild())
        if (LResult r = plat::SendMessage(parent_, message, w, l)) return r;
      plat::SetCursor(int16_t(LoWord(uintptr_t(l))) == kHtClient ? classCursor_ : CursorShape::Arrow);
      return 0;
    }
    case kWmMouseWheel:
      // Passed from parent to parent until one handles it or the top-level window drops it.
      if (IsChild()) return plat::SendMessage(parent_, message, w, l);
      return 0;
    case kWmSetText:
      // A null pointer sets an empty text.
      SetText(l ? reinterpret_cast<const char*>(l) : "");
      return 1;
    case kWmGetTextLength:
      return LResult(text_.size());
    case kWmGetText: {
      char* out = reinterpret_cast<char*>(l);
      if (!out || w == 0) return 0;
      // w is the size of the buffer with the closing zero: "hello" into 4 bytes gives "hel" and
      // the answer 3.
      size_t n = std::min<size_t>(text_.size(), size_t(w) - 1);
      std::copy_n(text_.data(), n, out);
      out[n] = 0;
      return LResult(n);
    }
    case kWmSetFont:
      return 0;
    default:
      return 0;
  }
}

PaintContext::PaintContext(Window& window) : window_(window), dc_(window.MakeDC()) {
  // Kept for the destructor, as the region itself is emptied below.
  paint_ = window.update_.Bounds();
  // With nothing to update the clip is empty, so a paint handler runs but draws nothing.
  if (!window.update_.IsEmpty()) dc_->SelectClipRegion(&window.update_);
  else dc_->IntersectClipRect(Rect{0, 0, 0, 0});
  bool erase = window.erase_;
  // Emptied before any handler runs, so an area invalidated during painting stays for the next
  // paint.
  window.update_ = Region();
  window.erase_ = false;
  if (erase) window.SendMessage(kWmEraseBkgnd, WParam(dc_.get()), 0);
}

// The painted area goes to composition only now, when the drawing is finished.
PaintContext::~PaintContext() { window_.MarkClientDirty(paint_); }

namespace {

// A message sent to another thread's window, the waits of both sends.
bool SendAcross(WindowHandle h, uint32_t message, WParam w, LParam l, int32_t timeoutMs, LResult* result) {
  *result = 0;
  auto [win, raw] = LookUpWindow(h);
  if (!win) return false;
  MessageQueue& mine = MessageQueue::Current();
  // On the same thread this is a direct call; the timeout does not apply to it.
  if (raw == &mine) {
    *result = win->SendMessage(message, w, l);
    return true;
  }
  // The window may have gone since the first lookup, which gives null here; otherwise the queue is
  // kept alive for the rest of the call.
  std::shared_ptr<MessageQueue> q = LookUpQueue(h);
  if (!q) return false;
  // Shared, because the receiving thread may still hold the item when this function returns.
  auto item = std::make_shared<SentItem>();
  item->window = h;
  item->message = message;
  item->wParam = w;
  item->lParam = l;
  item->sender = mine.Internal().self.lock();
  auto& st = q->Internal();
  {
    std::lock_guard<std::mutex> lock(st.mu);
    // A queue whose thread has ended takes nothing more.
    if (st.closed) return false;
    st.sent.push_back(item);
  }
  // Woken after the lock is released, so the receiver does not start by waiting for it.
  q->Wake();
  const auto done = [&] { return item->done.load(std::memory_order_acquire); };
  if (timeoutMs >= 0 && !mine.WaitDeliveringSent(done, timeoutMs)) {
    // Still queued: taken back. Taken by the thread: waited for.
    std::lock_guard<std::mutex> lock(st.mu);
    const auto it = std::find(st.sent.begin(), st.sent.end(), item);
    // Still in the list means the receiver has not begun, so removing it ensures the message is
    // not handled after a timeout was reported.
    if (it != st.sent.end()) {
      st.sent.erase(it);
      return false;
    }
  }
  // Messages sent to this thread are delivered during the wait; without that, two threads sending
  // to each other would both stand still.
  mine.WaitDeliveringSent(done);
  *result = item->result;
  return true;
}

}  // namespace

LResult SendMessage(WindowHandle h, uint32_t message, WParam w, LParam l) {
  LResult r = 0;
  // A negative timeout waits without limit. A window that does not exist gives 0, the same as a
  // handler answering 0.
  SendAcross(h, message, w, l, -1, &r);
  return r;
}

bool SendMessageTimeout(WindowHandle h, uint32_t message, WParam w, LParam l, int32_t timeoutMs, LResult* result) {
  LResult r = 0;
  // Negative values become 0 here, so this call cannot turn into an unlimited wait by accident.
  const bool handled = SendAcross(h, message, w, l, std::max(timeoutMs, 0), &r);
  if (result) *result = r;
  return handled;
}

LResult SendCommand(WindowHandle to, int32_t id, uint32_t code, WindowHandle control) {
  return SendMessage(to, kWmCommand, MakeCommandWParam(uint32_t(id), code), control.ToLParam());
}

LResult SendNotify(WindowHandle to, NotifyHeader& header) {
  return SendMessage(to, kWmNotify, WParam(header.idFrom), LParam(&header));
}

bool Window::PreTranslateMessage(Message&) { return false; }

uint32_t RegisterWindowMessage(std::string_view name) {
  static std::mutex mu;
  // Allocated once and not freed, so names can still be registered while static objects are being
  // destroyed at exit.
  static auto* names = new std::map<std::string, uint32_t, std::less<>>;
  if (name.empty()) return 0;
  std::lock_guard<std::mutex> lock(mu);
  auto it = names->find(name);
  if (it != names->end()) return it->second;
  // Names are never removed, so the count gives the next unused number, and a name keeps its
  // number for the life of the process.
  uint32_t next = kWmRegisteredFirst + uint32_t(names->size());
  // Above 0xFFFF no numbers are left; 0 reports the failure, as it does for an empty name.
  if (next > 0xFFFF) return 0;
  names->emplace(std::string(name), next);
  return next;
}

bool EnableWindow(WindowHandle h, bool enable) {
  Window* w = Window::FromHandle(h);
  return w ? w->EnableWindow(enable) : false;
}

bool IsWindowEnabled(WindowHandle h) {
  Window* w = Window::FromHandle(h);
  return w && w->IsWindowEnabled();
}

WindowHandle GetWindow(WindowHandle h, uint32_t relation) {
  Window* w = Window::FromHandle(h);
  return w ? w->GetWindow(relation) : WindowHandle{};
}

WindowHandle GetDlgItem(WindowHandle parent, int32_t id) {
  Window* w = Window::FromHandle(parent);
  return w ? w->GetDlgItem(id) : WindowHandle{};
}

int32_t GetDlgCtrlID(WindowHandle h) {
  Window* w = Window::FromHandle(h);
  return w ? w->GetDlgCtrlID() : 0;
}

WindowHandle SetCapture(WindowHandle h) {
  MessageQueue::State* st = ThreadState();
  if (!st) return {};
  // Capture can go only to a window of the calling thread; a refused call leaves the present
  // capture alone.
  if (h && !Window::FromHandle(h)) return {};
  WindowHandle prev = st->capture;
  if (!IsWindow(prev)) prev = {};
  // Stored before the message, so the old holder's handler already sees the new owner.
  st->capture = h;
  if (prev && prev != h) SendMessage(prev, kWmCaptureChanged, 0, h.ToLParam());
  // The backend is told what st->capture holds now, as the handler may have changed it.
  if (prev != h)
    if (WindowBackend* b = GetWindowBackend()) b->CaptureChanged(st->capture);
  return prev;
}

WindowHandle GetCapture() {
  MessageQueue::State* st = ThreadState();
  if (!st) return {};
  if (!IsWindow(st->capture)) st->capture = {};
  return st->capture;
}

bool ReleaseCapture() {
  MessageQueue::State* st = ThreadState();
  if (!st) return true;
  WindowHandle prev = st->capture;
  // Cleared before the message, so a handler that releases again finds nothing to release and does
  // not cause a second message.
  st->capture = {};
  if (IsWindow(prev)) {
    SendMessage(prev, kWmCaptureChanged, 0, 0);
    if (WindowBackend* b = GetWindowBackend()) b->CaptureChanged({});
  }
  return true;
}

WindowHandle ActivateWindow(WindowHandle h, uint32_t state) {
  MessageQueue::State* st = ThreadState();
  if (!st) return {};
  Window* w = h ? Window::FromHandle(h) : nullptr;
  if (h && !w) return {};
  // Only top-level windows become active; a child stands for the one it is in.
  if (w) w = w->GetTopLevel();
  WindowHandle target = w ? w->Handle() : WindowHandle{};
  WindowHandle old = st->active;
  if (!IsWindow(old)) old = {};
  if (target == old) return old;
  // Set before either message, so both handlers see the new active window.
  st->active = target;
  if (old) SendMessage(old, kWmActivate, MakeWParam(kWaInactive, 0), target.ToLParam());
  // A handler above may have moved the activation on already.
  if (target && st->active == target) SendMessage(target, kWmActivate, MakeWParam(state, 0), old.ToLParam());
  // The window active before this call; the same value when nothing changed.
  return old;
}

WindowHandle SetActiveWindow(WindowHandle h) { return ActivateWindow(h, kWaActive); }

WindowHandle GetActiveWindow() {
  MessageQueue::State* st = ThreadState();
  if (!st) return {};
  if (!IsWindow(st->active)) st->active = {};
  return st->active;
}

WindowHandle SetFocus(WindowHandle h) {
  MessageQueue::State* st = ThreadState();
  if (!st) return {};
  Window* w = h ? Window::FromHandle(h) : nullptr;
  if (h && !w) return {};
  WindowHandle old = st->focus;
  if (!IsWindow(old)) old = {};
  if (w) {
    Window* top = w->GetTopLevel();
    if (top && top->Handle() != st->active) {
      // The window around the focus becomes active first. Its default handler may take the focus
      // itself, so the old focus is read again below.
      ActivateWindow(top->Handle(), kWaActive);
      if (!IsWindow(h)) return old;
      old = IsWindow(st->focus) ? st->focus : WindowHandle{};
    }
  }
  // Nothing is sent when the focus is already there.
  if (old == h) return old;
  st->focus = h;
  if (old) SendMessage(old, kWmKillFocus, WParam(h.value), 0);
  // The handler of kWmKillFocus may have moved the focus on; then h no longer has it and is not
  // told that it does.
  if (h && st->focus == h) SendMessage(h, kWmSetFocus, WParam(old.value), 0);
  return old;
}

WindowHandle GetFocus() {
  MessageQueue::State* st = ThreadState();
  if (!st) return {};
  if (!IsWindow(st->focus)) st->focus = {};
  return st->focus;
}

namespace {

// Goes down one level per round until no child contains the point.
Window* DeepestAt(Window* w, Point screen) {
  for (;;) {
    Window* hit = nullptr;
    // The front child is the last one in creation order.
    for (WindowHandle h : w->Children()) {
      Window* c = Window::FromHandle(h);
      // Hidden and disabled children are passed over, so the point goes to what lies behind them
      // or to the parent.
      if (!c || !c->IsVisible() || (c->Style() & kWsDisabled)) continue;
      if (c->GetWindowRect().Contains(screen.x, screen.y)) hit = c;
    }
    if (!hit) return w;
    w = hit;
  }
}

}  // namespace

WindowHandle WindowFromPoint(Point screen) {
  MessageQueue::State* st = ThreadState();
  if (!st) return {};
  // The first pass takes topmost windows, the second the others, as the list itself does not keep
  // the two groups apart.
  for (int pass = 0; pass < 2; ++pass) {
    for (WindowHandle h : st->topLevels) {
      Window* w = Window::FromHandle(h);
      if (!w || !w->IsVisible() || w->IsTopmost() != (pass == 0)) continue;
      // These windows let the point through to the ones behind.
      if (w->ExStyle() & kWsExTransparent) continue;
      if (w->GetWindowRect().Contains(screen.x, screen.y)) return DeepestAt(w, screen)->Handle();
    }
  }
  return {};
}

int32_t GetSystemMetrics(int32_t index) {
  switch (index) {
    case kSmCxScreen: {
      int32_t w = g_screenW.load();
      // A size set through SetScreenMetrics takes precedence over the device's own.
      return w > 0 ? w : DeviceContext::Screen().GetDeviceCaps(kCapHorzRes);
    }
    case kSmCyScreen: {
      int32_t h = g_screenH.load();
      return h > 0 ? h : DeviceContext::Screen().GetDeviceCaps(kCapVertRes);
    }
    case kSmCxBorder:
    case kSmCyBorder:
      return 1;
    case kSmCxCursor:
    case kSmCyCursor:
      return 32;
    case kSmCxVScroll:
    case kSmCyHScroll:
      return kScrollBarSize;
    case kSmSwapButton:
      return g_swapButtons.load() ? 1 : 0;
    case kSmCxDoubleClk:
    case kSmCyDoubleClk:
    case kSmCxDrag:
    case kSmCyDrag:
    case kSmCxMouseHoverWidth:
    case kSmCyMouseHoverWidth:
      return 4;
    default:
      return 0;
  }
}

Rect GetWorkArea() {
  const Rect screen{0, 0, GetSystemMetrics(kSmCxScreen), GetSystemMetrics(kSmCyScreen)};
  Rect area;
  WindowBackend* b = GetWindowBackend();
  if (!b || !b->WorkArea(&area)) return screen;
  // The backend's answer is cut to the screen; if nothing is left of it, the whole screen is used.
  area = Rect{std::max(area.left, screen.left), std::max(area.top, screen.top), std::min(area.right, screen.right),
              std::min(area.bottom, screen.bottom)};
  return area.IsEmpty() ? screen : area;
}

Rect KeptInWorkArea(const Rect& r) {
  const Rect area = GetWorkArea();
  if (area.IsEmpty()) return r;
  // The outer max makes the left edge win for a rectangle that is too wide: 1000 in an area 0..800
  // starts at 0, not at -200.
  const int32_t x = std::max(area.left, std::min(r.left, area.right - r.Width()));
  const int32_t y = std::max(area.top, std::min(r.top, area.bottom - r.Height()));
  return Rect{x, y, x + r.Width(), y + r.Height()};
}

Rect PlacedOver(const Window* owner, int32_t width, int32_t height) {
  // Without a visible owner the rectangle is centred in the work area.
  const Rect around = owner && owner->IsVisible() ? owner->GetWindowRect() : GetWorkArea();
  // An owner at 100 that is 400 wide puts a width of 200 at x = 200; KeptInWorkArea then moves it
  // if it would stick out.
  const int32_t x = around.left + (around.Width() - width) / 2, y = around.top + (around.Height() - height) / 2;
  return KeptInWorkArea(Rect{x, y, x + width, y + height});
}

void SetScreenMetrics(int32_t width, int32_t height) {
  g_screenW.store(width);
  g_screenH.store(height);
}

void SetSwapMouseButtons(bool swapped) { g_swapButtons.store(swapped); }

}  // namespace plat
