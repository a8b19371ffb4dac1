// The tooltip control: tool tracking, delays, sizing through SetWindowPos
// and its painting; the per-thread tooltip slot.
#include "ui/ToolTipControl.h"

#include <algorithm>

#include "ui/ControlMessages.h"
#include "ui/Cursor.h"
#include "ui/SystemColors.h"
#include "ui/WindowInternal.h"

namespace plat {
namespace {

// Relayed mouse messages choose a tool, and two timers turn that choice into a visible tip.
// RelayEvent finds the tool, stores its window, id and text, and starts the initial timer; when
// that fires, WindowProc calls ShowTip, which sizes and places the popup and starts the auto-pop
// timer. HideTip stops both timers but keeps the stored tool, so the same tool isn't announced
// again until the pointer has left it. Calls that run other handlers are followed by an IsWindow
// check on a saved handle, since a handler may destroy the control.
constexpr int32_t kDefaultInitial = 500;
constexpr int32_t kDefaultAutoPop = 5000;
constexpr int32_t kDefaultReshow = 100;

// The range also takes in button releases and double clicks, not just presses.
bool IsButtonMessage(uint32_t m) {
  return m >= kWmLButtonDown && m <= kWmMButtonDblClk;
}

}  // namespace

ToolTipControl::ToolTipControl() = default;

// Destroying here, and not in the base destructor, lets the window's last messages still reach
// this class's WindowProc.
ToolTipControl::~ToolTipControl() {
  if (IsAlive()) DestroyWindow();
}

bool ToolTipControl::Create(WindowHandle owner, uint32_t ttsStyles) {
  // Keeping only the low 16 bits stops a caller's value from changing the window styles combined
  // with it below.
  ttsStyles_ = ttsStyles & 0xFFFF;
  SetBackgroundColor(GetSysColor(kColorInfoBackground));
  return Window::Create(kWsExTopmost | kWsExToolWindow | kWsExNoActivate, "", kWsPopup | kWsBorder | ttsStyles_,
                        Rect{0, 0, 0, 0}, owner);
}

int32_t ToolTipControl::DelayTime(uint32_t kind) const {
  switch (kind) {
    case kTtdtInitial:
    case kTtdtAutomatic: return initialMs_;
    case kTtdtAutoPop: return autoPopMs_;
    case kTtdtReshow: return reshowMs_;
    default: return 0;
  }
}

void ToolTipControl::RelayEvent(const Message& m) {
  if (!IsAlive() || !active_) return;
  Window* from = Window::FromHandle(m.window);
  if (IsButtonMessage(m.message)) {
    // A press pops the tip; it comes back only for another tool.
    HideTip();
    return;
  }
  if (m.message != kWmMouseMove && m.message != kWmNcMouseMove) return;
  Point screen = m.pt;
  // A client-area move carries client coordinates of its own window, so they are converted; a
  // non-client move uses m.pt, which is already in screen coordinates.
  if (from && m.message == kWmMouseMove) screen = from->ClientToScreen({XFromLParam(m.lParam), YFromLParam(m.lParam)});
  WindowHandle self = Handle();
  WindowHandle under = WindowHandle{uint64_t(SendMessage(kTtmWindowFromPoint, 0, LParam(&screen)))};
  if (!IsWindow(self)) return;
  // The climb ends at the nearest flagged window, or with null once a window that isn't a child
  // has no flag.
  Window* tw = Window::FromHandle(under);
  while (tw && !tw->ToolTipsEnabled()) tw = tw->IsChild() ? Window::FromHandle(tw->GetParent()) : nullptr;
  int32_t id = -1;
  Rect rect;
  std::string text;
  // Without kTtsAlwaysTip, a window whose top-level window isn't active is not asked through
  // OnToolHitTest.
  if (tw && !(ttsStyles_ & kTtsAlwaysTip)) {
    Window* top = tw->GetTopLevel();
    if (!top || top->Handle() != GetActiveWindow()) tw = nullptr;
  }
  // Added tools first.
  bool added = false;
  // The first match in the order of adding wins.
  for (const ToolInfo& t : tools_) {
    Window* owner = Window::FromHandle(t.window);
    Window* area = (t.flags & kTtfIdIsHwnd) ? Window::FromHandle(WindowHandle{uint64_t(t.id)}) : owner;
    if (!owner || !area) continue;
    bool inside = false;
    // The window under the pointer must be the tool's area or a descendant of it, so a tool
    // covered by an unrelated window doesn't match.
    for (Window* x = Window::FromHandle(under); x; x = x->IsChild() ? Window::FromHandle(x->GetParent()) : nullptr)
      if (x == area) inside = true;
    Point c = area->ScreenToClient(screen);
    Rect r = (t.flags & kTtfIdIsHwnd) ? area->GetClientRect() : t.rect;
    if (!inside || !r.Contains(c.x, c.y)) continue;
    std::string tip = t.text;
    if (tip.empty() && t.textCallback) {
      ToolTipDispInfo di;
      di.hdr = NotifyHeader{self, t.id, kTtnGetDispInfo};
      di.flags = t.flags;
      SendNotify(t.window, di.hdr);
      if (!IsWindow(self)) return;
      tip = di.text;
    }
    tw = area;
    // Clearing the top bit keeps the id non-negative, because a negative id means no tool:
    // 0x80000001 becomes 1.
    id = int32_t(t.id & 0x7FFFFFFF);
    rect = r;
    text = tip;
    // A matching tool ends the search even when its text is empty; OnToolHitTest is then skipped
    // and the current tool is cleared below.
    added = true;
    break;
  }
  if (tw && !added) id = tw->OnToolHitTest(tw->ScreenToClient(screen), &rect, &text);
  // Past this test tw is not null, since id becomes non-negative only where tw is set.
  if (id < 0 || text.empty()) {
    if (toolWindow_) {
      HideTip();
      toolWindow_ = {};
      toolId_ = -1;
    }
    return;
  }
  // Moves within one tool leave the timers alone, so the delay counts from the first move onto it.
  // A tip hidden by a press or by auto-pop also stays hidden here.
  if (tw->Handle() == toolWindow_ && id == toolId_) return;
  // This must be read before HideTip clears shown_; going straight from a visible tip to another
  // tool uses the shorter reshow delay.
  bool wasShown = shown_;
  HideTip();
  toolWindow_ = tw->Handle();
  toolId_ = id;
  Point o = tw->ClientToScreen({rect.left, rect.top});
  toolRect_ = Rect{o.x, o.y, o.x + rect.Width(), o.y + rect.Height()};
  toolText_ = text;
  SetTimer(kInitialTimer, uint32_t(std::max(wasShown ? reshowMs_ : initialMs_, 0)));
}

// Measures Text(), so ShowTip must call SetText first. The flags have to match those in Paint, or
// lines would wrap differently from the measured size. The extra 2 is the border on both sides:
// text of 50 x 13 gives a tip of 58 x 17.
Size ToolTipControl::MeasureTip() {
  auto dc = GetDC();
  Rect r{0, 0, maxWidth_ > 0 ? maxWidth_ : 32767, 32767};
  uint32_t f = kDtCalcRect | kDtExpandTabs | ((ttsStyles_ & kTtsNoPrefix) ? uint32_t(kDtNoPrefix) : 0u);
  if (maxWidth_ > 0) f |= kDtWordBreak;
  dc->DrawText(Text(), &r, f);
  ReleaseDC(std::move(dc));
  return Size{r.Width() + 2 * kMarginX + 2, r.Height() + 2 * kMarginY + 2};
}

void ToolTipControl::ShowTip() {
  // The tool's window may have been destroyed while the timer ran.
  if (!IsWindow(toolWindow_) || toolText_.empty()) return;
  WindowHandle self = Handle();
  SetText(toolText_);
  Size s = MeasureTip();
  Point p = GetCursorPos();
  int32_t x = p.x + kOffsetX, y = p.y + kOffsetY;
  int32_t sw = GetSystemMetrics(kSmCxScreen), sh = GetSystemMetrics(kSmCyScreen);
  // A tip too wide for the space is pushed left, but never past 0. One too low flips above the
  // pointer: with a screen height of 768, the pointer at 760 and a tip 17 high, 780 + 17 doesn't
  // fit, so y becomes 743.
  if (x + s.cx > sw) x = sw - s.cx;
  if (x < 0) x = 0;
  if (y + s.cy > sh) y = p.y - s.cy;
  SetWindowPos(kHwndTopmost, x, y, s.cx, s.cy, kSwpShowWindow | kSwpNoActivate);
  if (!IsWindow(self)) return;
  shown_ = true;
  InvalidateRect(nullptr, true);
  SetTimer(kAutoPopTimer, uint32_t(std::max(autoPopMs_, 0)));
}

void ToolTipControl::HideTip() {
  KillTimer(kInitialTimer);
  KillTimer(kAutoPopTimer);
  if (IsAlive() && IsVisible())
    SetWindowPos({}, 0, 0, 0, 0, kSwpHideWindow | kSwpNoMove | kSwpNoSize | kSwpNoZOrder | kSwpNoActivate);
  shown_ = false;
}

void ToolTipControl::Paint() {
  PaintContext pc(*this);
  DeviceContext& dc = pc.Dc();
  Rect c = GetClientRect();
  dc.FillRect(c, SolidBrush(GetSysColor(kColorInfoBackground)));
  if (Text().empty()) return;
  dc.SetTextColor(GetSysColor(kColorInfoText));
  dc.SetBkColor(GetSysColor(kColorInfoBackground));
  dc.SetBkMode(kTransparent);
  Rect r{c.left + kMarginX, c.top + kMarginY, c.right - kMarginX, c.bottom - kMarginY};
  uint32_t f = kDtExpandTabs | ((ttsStyles_ & kTtsNoPrefix) ? uint32_t(kDtNoPrefix) : 0u) | (maxWidth_ > 0 ? uint32_t(kDtWordBreak) : 0u);
  dc.DrawText(Text(), &r, f);
}

LResult ToolTipControl::WindowProc(uint32_t message, WParam w, LParam l) {
  switch (message) {
    case kWmTimer:
      // Timers repeat until killed, so this one is stopped before the tip is shown.
      if (w == kInitialTimer) {
        KillTimer(kInitialTimer);
        ShowTip();
        return 0;
      }
      if (w == kAutoPopTimer) {
        HideTip();
        return 0;
      }
      break;
    case kWmPaint:
      Paint();
      return 0;
    // Paint fills the whole client area, so erasing first would only add flicker.
    case kWmEraseBkgnd:
      return 1;
    case kTtmWindowFromPoint: {
      const Point* p = reinterpret_cast<const Point*>(l);
      return p ? LResult(WindowFromPoint(*p).value) : 0;
    }
    case kTtmSetDelayTime: {
      // The low word is sign-extended, so 0xFFFF reads as -1 and selects the defaults; the longest
      // delay is 32767 ms.
      int32_t d = int16_t(LoWord(uintptr_t(l)));
      switch (w) {
        case kTtdtAutomatic:
          if (d < 0) initialMs_ = kDefaultInitial, autoPopMs_ = kDefaultAutoPop, reshowMs_ = kDefaultReshow;
          else initialMs_ = d, autoPopMs_ = d * 10, reshowMs_ = d / 5;
          break;
        case kTtdtInitial: initialMs_ = d < 0 ? kDefaultInitial : d; break;
        case kTtdtAutoPop: autoPopMs_ = d < 0 ? kDefaultAutoPop : d; break;
        case kTtdtReshow: reshowMs_ = d < 0 ? kDefaultReshow : d; break;
        default: break;
      }
      return 0;
    }
    case kTtmGetDelayTime:
      return DelayTime(uint32_t(w));
    case kTtmActivate:
      active_ = w != 0;
      if (!active_) HideTip();
      return 0;
    case kTtmPop:
      HideTip();
      return 0;
    // Zero or a negative width means no limit and no word wrapping. A tip already on screen keeps
    // its size until ShowTip runs again.
    case kTtmSetMaxTipWidth: {
      int32_t old = maxWidth_;
      maxWidth_ = int32_t(l);
      return old;
    }
    case kTtmGetMaxTipWidth:
      return maxWidth_;
    case kTtmAddTool:
      if (!l) return 0;
      tools_.push_back(*reinterpret_cast<const ToolInfo*>(l));
      return 1;
    case kTtmDelTool: {
      const auto* t = reinterpret_cast<const ToolInfo*>(l);
      if (!t) return 0;
      // Adding doesn't check for duplicates, so every entry with this window and id is removed.
      tools_.erase(std::remove_if(tools_.begin(), tools_.end(),
                                  [&](const ToolInfo& x) { return x.window == t->window && x.id == t->id; }),
                   tools_.end());
      return 0;
    }
    case kTtmGetToolCount:
      return LResult(tools_.size());
    // Measures the stored text again, moves the tip to the present pointer position and restarts
    // auto-pop; the tool isn't asked for new text.
    case kTtmUpdate:
      if (shown_) ShowTip();
      return 0;
    case kWmDestroy:
      KillTimer(kInitialTimer);
      KillTimer(kAutoPopTimer);
      shown_ = false;
      toolWindow_ = {};
      toolId_ = -1;
      break;
    default:
      break;
  }
  return Window::WindowProc(message, w, l);
}

ToolTipControl* ThreadToolTip() {
  MessageQueue* q = CurrentQueueIfAny();
  return q ? q->Internal().toolTip.get() : nullptr;
}

// After the swap the parameter holds the former tooltip, which is moved out to the caller, so
// nothing is destroyed here.
std::unique_ptr<ToolTipControl> ExchangeThreadToolTip(std::unique_ptr<ToolTipControl> tip) {
  auto& slot = MessageQueue::Current().Internal().toolTip;
  std::swap(slot, tip);
  return tip;
}

}  // namespace plat
