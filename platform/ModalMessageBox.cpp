// The modal message box: a popup with the text and an OK button, run in a
// nested loop on the calling thread.
#include "platform/ModalMessageBox.h"

#include <algorithm>
#include <atomic>

#include "platform/MessageQueue.h"
#include "platform/SystemColors.h"
#include "platform/WindowInternal.h"

namespace plat {
namespace {

// Layout of the box: text width limit, margins and the OK button.
constexpr int32_t kTextWidth = 400;
constexpr int32_t kMargin = 16;
constexpr int32_t kButtonW = 75;
constexpr int32_t kButtonH = 23;
constexpr int32_t kMinWidth = 160;

std::atomic<bool> g_suppressed{false};
// One box per thread: this is the innermost one running, and RunModalMessageBox puts the outer one
// back when a nested box ends.
thread_local WindowHandle t_box;

class BoxWindow : public Window {
public:
  explicit BoxWindow(std::string text) : text_(std::move(text)) {}
  // Set by the window procedure and read by the loop in RunModalMessageBox, which destroys the
  // window itself after the handler has returned.
  bool done = false;

  // Painting and the click test both use this, so the drawn button and the sensitive area agree. A
  // client width of 160 gives x = (160 - 75) / 2 = 42, so the button spans 42 to 117.
  Rect ButtonRect() const {
    Rect c = GetClientRect();
    int32_t x = (c.Width() - kButtonW) / 2;
    return Rect{x, c.bottom - kMargin / 2 - kButtonH, x + kButtonW, c.bottom - kMargin / 2};
  }

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override {
    switch (message) {
      case kWmPaint: {
        PaintContext pc(*this);
        DeviceContext& dc = pc.Dc();
        Rect c = GetClientRect();
        dc.FillRect(c, SolidBrush(GetSysColor(kColorButtonFace)));
        dc.SetBkMode(kTransparent);
        dc.SetTextColor(GetSysColor(kColorWindowText));
        Rect t{kMargin, kMargin, c.right - kMargin, c.bottom - kMargin - kButtonH};
        dc.DrawText(text_, &t, kDtWordBreak | kDtNoPrefix | kDtExpandTabs);
        Rect b = ButtonRect();
        dc.FillRect(b, SolidBrush(GetSysColor(kColor3dDarkShadow)));
        // Filling again one pixel further in leaves the dark colour as a thin frame.
        dc.FillRect(Rect{b.left + 1, b.top + 1, b.right - 1, b.bottom - 1}, SolidBrush(GetSysColor(kColorButtonFace)));
        dc.SetTextColor(GetSysColor(kColorButtonText));
        dc.DrawText("OK", &b, kDtCenter | kDtVCenter | kDtSingleLine | kDtNoPrefix);
        return 0;
      }
      case kWmKeyDown:
        if (w == WParam(kVkReturn) || w == WParam(kVkEscape) || w == WParam(kVkSpace)) done = true;
        return 0;
      case kWmLButtonUp:
        if (ButtonRect().Contains(XFromLParam(l), YFromLParam(l))) done = true;
        return 0;
      case kWmClose:
        done = true;
        return 0;
      default:
        return Window::WindowProc(message, w, l);
    }
  }

private:
  std::string text_;
};

// Keyboard and mouse messages, which the loop drops for other windows. The rest, such as paint
// messages, is still dispatched, so those windows stay drawn.
bool IsInput(uint32_t m) {
  return (m >= kWmKeyFirst && m <= kWmKeyLast) || (m >= kWmMouseFirst && m <= kWmMouseLast) || m == kWmNcMouseMove;
}

}  // namespace

void SetModalMessageBoxesSuppressed(bool suppressed) { g_suppressed.store(suppressed); }

WindowHandle CurrentModalMessageBox() { return IsWindow(t_box) ? t_box : WindowHandle{}; }

int32_t RunModalMessageBox(const char* text, const char* caption, MessageIcon icon, int32_t defaultAnswer) {
  (void)icon;
  MessageQueue* q = CurrentQueueIfAny();
  if (g_suppressed.load() || !q || q->Internal().windows.empty()) return defaultAnswer;
  BoxWindow box(text ? text : "");
  // Size from the text.
  Rect measure{0, 0, kTextWidth, 32767};
  {
    // Measured with the same wrapping flags as the paint code, so the lines break alike in both
    // places.
    auto dc = DeviceContext::CreateMemory();
    dc->DrawText(text ? text : "", &measure, kDtCalcRect | kDtWordBreak | kDtNoPrefix | kDtExpandTabs);
  }
  // Text 100 wide needs 132 with margins, is raised to 160 and ends as 162; text 300 wide gives
  // 334.
  int32_t w = std::max(measure.Width() + 2 * kMargin, kMinWidth) + 2;
  int32_t h = measure.Height() + 2 * kMargin + kButtonH + 2;
  int32_t x = (GetSystemMetrics(kSmCxScreen) - w) / 2, y = (GetSystemMetrics(kSmCyScreen) - h) / 2;
  // Read before the box exists, as it names both the box's owner and the window to activate
  // afterwards.
  WindowHandle before = GetActiveWindow();
  if (!box.Create(kWsExTopmost, caption ? caption : "", kWsPopup | kWsBorder | kWsVisible, Rect{x, y, x + w, y + h},
                  before))
    return defaultAnswer;
  WindowHandle self = box.Handle();
  // The owner is disabled while the box runs, as a modal box's owner is.
  Window* owner = Window::FromHandle(before);
  // An owner that was disabled already, perhaps by an outer box, must stay so when this one ends.
  bool ownerWasEnabled = owner && !(owner->Style() & kWsDisabled);
  if (ownerWasEnabled) owner->ModifyStyle(0, kWsDisabled);
  WindowHandle outer = t_box;
  t_box = self;
  bool quit = false;
  int32_t quitCode = 0;
  Message m;
  // The handle is tested too, because a dispatched message may destroy the box without setting
  // done.
  while (!box.done && IsWindow(self)) {
    // Get returns false for a quit message. Its code is kept and posted again after the clean-up,
    // otherwise the outer loop would never learn of it.
    if (!q->Get(&m)) {
      quit = true;
      quitCode = int32_t(m.wParam);
      break;
    }
    if (IsInput(m.message) && m.window != self) continue;
    q->Dispatch(m);
  }
  t_box = outer;
  if (IsWindow(self)) box.DestroyWindow();
  // The owner is looked up afresh by handle, since it may have been destroyed while the loop ran.
  if (ownerWasEnabled)
    if (Window* o = Window::FromHandle(before)) o->ModifyStyle(kWsDisabled, 0);
  if (IsWindow(before)) SetActiveWindow(before);
  // The quit belongs to the outer loop.
  if (quit) q->PostQuit(quitCode);
  // Escape, closing and a quit also end here: with one button there is no other answer, and
  // defaultAnswer serves only when no box was shown.
  return kAnswerOk;
}

}  // namespace plat
