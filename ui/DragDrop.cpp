// Drag and drop: registered targets, the routing of a drag to the target
// under the pointer, the DoDragDrop loop and drags of other programs.
#include "ui/DragDrop.h"

#include <algorithm>
#include <vector>

#include "ui/ControlMessages.h"
#include "ui/Cursor.h"
#include "ui/DragImage.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"

namespace plat {
namespace {

// Delivers a drag to the nearest registered window under the pointer, as a sequence of DragEnter,
// DragOver and then DragLeave or Drop. DoDragDrop runs its own message loop for drags begun here,
// while the External functions feed in drags from other programs; both go through a Route, which
// remembers the target last entered. Registrations, the nesting depth and the external drag are
// kept per thread, so a window must be registered on the thread that handles its drags. Handlers
// may revoke targets or destroy windows in the middle of a drag, so the route checks its target
// again before using it.
struct Registration {
  WindowHandle window;
  // A bare pointer that is not deleted here: the target must stay alive while it is registered.
  DropTarget* target = nullptr;
};
thread_local std::vector<Registration> t_targets;
thread_local int32_t t_dragDepth = 0;
DragDropBackend* g_backend = nullptr;

DropTarget* Registered(WindowHandle w) {
  for (const auto& r : t_targets)
    if (r.window == w) return r.target;
  return nullptr;
}

// The nearest registered window among w and its parents.
DropTarget* TargetFor(WindowHandle w, WindowHandle* reg) {
  while (w) {
    if (!IsWindow(w)) break;
    if (DropTarget* t = Registered(w)) {
      *reg = w;
      return t;
    }
    Window* win = Window::FromHandle(w);
    // A window that is not a child ends the search, so a popup does not pass its drags on to a
    // target registered on its parent.
    if (!win || !win->IsChild()) break;
    w = win->GetParent();
  }
  *reg = {};
  return nullptr;
}

// Reduces a target's answer to what the source permits. Copy and move answered with only move
// allowed gives move; copy answered with only link allowed gives nothing. The scroll bit passes
// through whatever allowed says.
uint32_t Allowed(uint32_t effect, uint32_t allowed) {
  uint32_t e = effect & allowed & (kDropEffectCopy | kDropEffectMove | kDropEffectLink);
  // At most one effect: the first of copy, move, link.
  if (e & kDropEffectCopy) e = kDropEffectCopy;
  else if (e & kDropEffectMove) e = kDropEffectMove;
  return e | (effect & kDropEffectScroll);
}

// A drag as the targets see it: the registered window it is over.
struct Route {
  WindowHandle window;
  DropTarget* target = nullptr;

  // False once a handler has revoked or replaced the target or destroyed its window, which keeps
  // calls away from a target no longer registered.
  bool Live() const { return target && Registered(window) == target && IsWindow(window); }

  uint32_t Over(const DataObject& data, Point screen, uint32_t keys, uint32_t allowed) {
    WindowHandle under = WindowFromPoint(screen), reg;
    DropTarget* t = TargetFor(under, &reg);
    // The target is compared as well as the window, so registering a new target for the same
    // window in mid-drag counts as entering it. The call that enters returns DragEnter's answer;
    // DragOver starts with the next one.
    if (reg != window || t != target) {
      Leave();
      window = reg;
      target = t;
      if (!t) return kDropEffectNone;
      return Allowed(t->DragEnter(reg, data, keys, screen, allowed), allowed);
    }
    if (!Live()) return kDropEffectNone;
    // Scrolling sends messages to the window, whose handlers may revoke the target, hence the
    // second Live check before DragOver.
    bool scrolled = target->DragScroll(window, screen);
    if (!Live()) return kDropEffectNone;
    uint32_t e = Allowed(target->DragOver(window, keys, screen, allowed), allowed);
    return scrolled ? (e | kDropEffectScroll) : e;
  }
  void Leave() {
    if (Live()) target->DragLeave(window);
    window = {};
    target = nullptr;
  }
  uint32_t Drop(const DataObject& data, Point screen, uint32_t keys, uint32_t allowed) {
    // Runs Over once more so that the target belongs to the drop point, even if that means
    // entering it just now. If it then accepts nothing it gets DragLeave instead of Drop, so an
    // entered target is still told how the drag ended.
    uint32_t e = Over(data, screen, keys, allowed) & ~kDropEffectScroll;
    uint32_t done = kDropEffectNone;
    if (Live()) {
      if (e == kDropEffectNone) target->DragLeave(window);
      else done = Allowed(target->Drop(window, data, keys, screen, allowed), allowed) & ~kDropEffectScroll;
    }
    window = {};
    target = nullptr;
    return done;
  }
};

// State kept between the External calls: the data of the first ExternalDragOver stays until the
// drag leaves or drops.
struct ExternalDrag {
  std::shared_ptr<const DataObject> data;
  Route route;
};
thread_local ExternalDrag t_external;

uint32_t CurrentKeyState() {
  auto down = [](int32_t vk) { return (GetKeyState(vk) & 0x8000) != 0; };
  uint32_t k = 0;
  if (down(kVkLButton)) k |= kMkLButton;
  if (down(kVkRButton)) k |= kMkRButton;
  if (down(kVkMButton)) k |= kMkMButton;
  if (down(kVkShift)) k |= kMkShift;
  if (down(kVkControl)) k |= kMkControl;
  if (down(kVkMenu)) k |= kMkAlt;
  return k;
}

constexpr uint32_t kButtons = kMkLButton | kMkRButton | kMkMButton;
constexpr uintptr_t kDragTimer = 0x7D0D;
// Steps repeat at this rate while the pointer rests, which lets DragScroll's delays run out
// without mouse movement.
constexpr uint32_t kDragTimerMs = 50;

}  // namespace

// A modifier's choice is not replaced when it is forbidden: Shift with only copy allowed gives
// none. Without modifiers the first allowed effect wins, so move and link allowed gives move.
uint32_t DropEffectFromKeys(uint32_t keyState, uint32_t allowed) {
  bool shift = keyState & kMkShift, ctrl = keyState & kMkControl;
  uint32_t want;
  if (shift && ctrl) want = kDropEffectLink;
  else if (shift) want = kDropEffectMove;
  else if (ctrl) want = kDropEffectCopy;
  else if (allowed & kDropEffectCopy) want = kDropEffectCopy;
  else if (allowed & kDropEffectMove) want = kDropEffectMove;
  else want = kDropEffectLink;
  return (allowed & want) ? want : kDropEffectNone;
}

bool DropTarget::DragScroll(WindowHandle window, Point screen) {
  Window* w = Window::FromHandle(window);
  if (!w || !(w->Style() & (kWsVScroll | kWsHScroll))) return false;
  Rect c = w->GetClientRect();
  Point p = w->ScreenToClient(screen);
  uint32_t vcode = 0xFFFFFFFFu, hcode = 0xFFFFFFFFu;
  if (w->Style() & kWsVScroll) {
    // The upper band is tested first and therefore wins where the bands overlap in a very low
    // window. Points above or below the client area count as inside the nearer band.
    if (p.y < c.top + kDragScrollInset) vcode = kSbLineUp;
    else if (p.y >= c.bottom - kDragScrollInset) vcode = kSbLineDown;
  }
  if (w->Style() & kWsHScroll) {
    if (p.x < c.left + kDragScrollInset) hcode = kSbLineUp;
    else if (p.x >= c.right - kDragScrollInset) hcode = kSbLineDown;
  }
  uint64_t now = MessageClockNowMs();
  if (vcode == 0xFFFFFFFFu && hcode == 0xFFFFFFFFu) {
    // Forgetting the window makes a later return to the edge wait the full delay again.
    scrollWindow_ = {};
    return false;
  }
  if (scrollWindow_ != window) {
    scrollWindow_ = window;
    scrollDueMs_ = now + kDragScrollDelayMs;
    return false;
  }
  if (now < scrollDueMs_) return false;
  // Counted from now rather than from the missed due time, so a late call scrolls once and does
  // not catch up in a burst.
  scrollDueMs_ = now + kDragScrollIntervalMs;
  if (vcode != 0xFFFFFFFFu) w->SendMessage(kWmVScroll, vcode, 0);
  // The vertical scroll's handler may have destroyed the window, so the handle is checked before w
  // is used again.
  if (hcode != 0xFFFFFFFFu && IsWindow(window)) w->SendMessage(kWmHScroll, hcode, 0);
  return true;
}

bool RegisterDragDrop(WindowHandle window, DropTarget* target) {
  if (!target || !Window::FromHandle(window)) return false;
  for (auto& r : t_targets)
    if (r.window == window) {
      r.target = target;
      return true;
    }
  // Dead windows' registrations go when a new one comes.
  t_targets.erase(std::remove_if(t_targets.begin(), t_targets.end(), [](const Registration& r) { return !IsWindow(r.window); }),
                  t_targets.end());
  t_targets.push_back({window, target});
  return true;
}

// A drag in progress notices this through Route::Live; the revoked target gets no DragLeave.
bool RevokeDragDrop(WindowHandle window) {
  auto it = std::find_if(t_targets.begin(), t_targets.end(), [&](const Registration& r) { return r.window == window; });
  if (it == t_targets.end()) return false;
  t_targets.erase(it);
  return true;
}

DragContinue DropSource::QueryContinueDrag(bool escapePressed, uint32_t keyState) {
  if (escapePressed) return DragContinue::Cancel;
  // Tested before the release, so pressing another button cancels even if the drag's own button is
  // already up.
  if (keyState & kButtons & ~button) return DragContinue::Cancel;
  if (!(keyState & button)) return DragContinue::Drop;
  return DragContinue::Continue;
}

void DropSource::GiveFeedback(uint32_t effect) {
  // The scroll bit is masked out, so a window that scrolls but takes no drop still shows the No
  // cursor.
  SetCursor((effect & ~kDropEffectScroll) == kDropEffectNone ? CursorShape::No : CursorShape::Arrow);
}

void SetDragDropBackend(DragDropBackend* backend) { g_backend = backend; }
bool InDragDrop() { return t_dragDepth > 0; }

uint32_t DoDragDrop(const DataObject& data, uint32_t allowed, const Rect* startRect, DropSource* source) {
  DropSource fallback;
  DropSource& src = source ? *source : fallback;
  MessageQueue& q = MessageQueue::Current();
  Point start = GetCursorPos();
  int32_t cx = GetSystemMetrics(kSmCxDrag), cy = GetSystemMetrics(kSmCyDrag);
  // With the pointer at x 100 and cx 4 the box runs from 96 to 105; the extra one leaves 4 pixels
  // each way when the right edge counts as outside.
  Rect box = (startRect && !startRect->IsEmpty()) ? *startRect
                                                   : Rect{start.x - cx, start.y - cy, start.x + cx + 1, start.y + cy + 1};
  WindowHandle cap = GetCapture();
  if (!cap) cap = WindowFromPoint(start);
  if (!cap) cap = GetActiveWindow();
  Window* capWindow = Window::FromHandle(cap);
  // Returns before the timer and depth are set, so there is nothing to undo. Past this point the
  // loop is left by break, which leads to the cleanup below it.
  if (!capWindow) return kDropEffectNone;
  SetCapture(cap);
  capWindow->SetTimer(kDragTimer, kDragTimerMs);
  ++t_dragDepth;

  Route route;
  bool started = false, foreign = false, escape = false;
  uint32_t effect = kDropEffectNone, result = kDropEffectNone;
  // The drag's button is down as it starts; later the mouse messages say
  // which buttons are (their flags come with them, in queue order).
  uint32_t keys = (CurrentKeyState() & ~kButtons) | src.button;
  Point at = start;
  // Sends the current position to one side, our own targets or the backend. On crossing over, the
  // old side is told to leave before the new one hears of the drag. The effect stays for the drop
  // decision.
  auto step = [&]() {
    bool nowForeign = g_backend && g_backend->ForeignWindowAt(at);
    if (nowForeign != foreign) {
      if (foreign) g_backend->ForeignDragLeave();
      else route.Leave();
      foreign = nowForeign;
    }
    effect = foreign ? g_backend->ForeignDragOver(data, at, keys, allowed) : route.Over(data, at, keys, allowed);
    src.GiveFeedback(effect);
    if (DragImage* image = DragImage::ActiveImage()) image->Move(at);
  };
  Message m;
  for (;;) {
    DragContinue how = src.QueryContinueDrag(escape, keys);
    if (how != DragContinue::Continue) {
      // Released or cancelled inside the start box: no target was entered, so none has to be told.
      if (!started) break;
      if (how == DragContinue::Drop && (effect & ~kDropEffectScroll) != kDropEffectNone) {
        result = foreign ? g_backend->ForeignDrop(data, at, keys, allowed) : route.Drop(data, at, keys, allowed);
      } else if (foreign) {
        g_backend->ForeignDragLeave();
      } else {
        route.Leave();
      }
      break;
    }
    if (!q.Get(&m)) {
      // WM_QUIT ends the drag and goes on to the outer loops.
      q.PostQuit(int32_t(m.wParam));
      if (started) foreign ? g_backend->ForeignDragLeave() : route.Leave();
      break;
    }
    bool mouse = m.message >= kWmMouseFirst && m.message <= kWmMouseLast;
    bool key = m.message >= kWmKeyFirst && m.message <= kWmKeyLast;
    if (m.message == kWmTimer && m.window == cap && m.wParam == kDragTimer) {
      // Modifiers are read afresh while the buttons stay as the last mouse message gave them.
      keys = (keys & kButtons) | (CurrentKeyState() & ~kButtons);
      if (started) step();
      continue;
    }
    if (!mouse && !key) {
      if (m.message == kWmCaptureChanged && m.window == cap) {
        escape = true;  // capture taken away: the drag cannot go on
        continue;
      }
      // Other messages still reach their windows, so painting and timers go on during the drag.
      // Mouse and key messages are consumed by the loop.
      q.Dispatch(m);
      continue;
    }
    if (key) {
      keys = (keys & kButtons) | (CurrentKeyState() & ~kButtons);
      if ((m.message == kWmKeyDown || m.message == kWmSysKeyDown) && m.wParam == WParam(kVkEscape)) escape = true;
      if (started) step();
      continue;
    }
    // A mouse message's wParam carries buttons, Shift and Ctrl but not Alt, which is asked for
    // separately. The mask also drops the wheel distance in the high word.
    keys = (uint32_t(m.wParam) & (kButtons | kMkShift | kMkControl)) | (CurrentKeyState() & kMkAlt);
    at = m.pt;
    if (!started && !box.Contains(at.x, at.y) && m.message == kWmMouseMove) started = true;
    // A button release steps too, so the effect is judged at the release point before
    // QueryContinueDrag turns it into a drop.
    if (started && m.message != kWmMouseWheel) step();
  }
  --t_dragDepth;
  if (g_backend) g_backend->DragEnded();
  // Looked up again because a dispatched message may have destroyed the window, leaving capWindow
  // dangling.
  if (Window* w = Window::FromHandle(cap)) w->KillTimer(kDragTimer);
  if (GetCapture() == cap) ReleaseCapture();
  SetCursor(CursorShape::Arrow);
  return result;
}

uint32_t ExternalDragOver(std::shared_ptr<const DataObject> data, Point screen, uint32_t keyState, uint32_t allowed) {
  ExternalDrag& x = t_external;
  // Later calls' data is ignored while one is held, so the target sees the same object from
  // DragEnter to Drop.
  if (!x.data) x.data = std::move(data);
  if (!x.data) return kDropEffectNone;
  return x.route.Over(*x.data, screen, keyState, allowed);
}

void ExternalDragLeave() {
  ExternalDrag& x = t_external;
  // Leave comes before the reset, so the data still exists while the target's DragLeave runs.
  x.route.Leave();
  x.data.reset();
}

uint32_t ExternalDrop(Point screen, uint32_t keyState, uint32_t allowed) {
  ExternalDrag& x = t_external;
  // Without an earlier ExternalDragOver there is no data, and the drop gives no effect.
  uint32_t e = x.data ? x.route.Drop(*x.data, screen, keyState, allowed) : kDropEffectNone;
  x.data.reset();
  return e;
}

}  // namespace plat
