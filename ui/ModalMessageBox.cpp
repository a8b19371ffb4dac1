// The modal message box: a popup with the icon, the text and the buttons,
// run in a modal loop on the calling thread.
#include "ui/ModalMessageBox.h"

#include <algorithm>
#include <atomic>

#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/ModalLoop.h"
#include "ui/SystemColors.h"
#include "ui/WindowInternal.h"

namespace plat {
namespace {

// Layout of the box: text width limit, margins, icon and buttons.
constexpr int32_t kTextWidth = 400;
constexpr int32_t kMargin = 16;
constexpr int32_t kIconSize = 32;
constexpr int32_t kButtonW = 75;
constexpr int32_t kButtonH = 23;
constexpr int32_t kButtonGap = 8;
constexpr int32_t kMinWidth = 160;

// Shared by the whole process, so one thread can switch boxes off for all others. It is read only
// before a box is built: a box already on screen runs on until it is answered.
std::atomic<bool> g_suppressed{false};
// The innermost box of this thread. RunModalMessageBoxRequest keeps the previous handle in a local
// and puts it back, so nested boxes unwind like a stack.
thread_local WindowHandle t_box;

const char* ButtonText(int32_t answer) {
  switch (answer) {
    case kAnswerCancel: return "キャンセル";
    case kAnswerRetry: return "再試行(R)";
    case kAnswerYes: return "はい(Y)";
    case kAnswerNo: return "いいえ(N)";
    default: return "OK";
  }
}

// The window a box belongs to, which it opens over: the active one, else
// (none active yet, as while a program starts) the largest shown top-level
// window of the thread; null when none is shown.
Window* OwnerOfBox(MessageQueue& q, WindowHandle active) {
  // An active window that is hidden doesn't count; the search below then picks a shown one
  // instead.
  if (Window* a = Window::FromHandle(active); a && a->IsVisible()) return a;
  Window* largest = nullptr;
  int64_t most = 0;
  for (WindowHandle h : q.Internal().windows) {
    Window* w = Window::FromHandle(h);
    if (w == nullptr || (w->Style() & kWsChild) != 0 || !w->IsVisible()) continue;
    const Rect r = w->GetWindowRect();
    // Multiplied in 64 bits, since the product of two 32-bit sides can overflow. As most starts at
    // 0 and the test is strict, a window with no area is never picked and the first of equals
    // stays.
    const int64_t area = int64_t(r.Width()) * r.Height();
    if (area > most) most = area, largest = w;
  }
  return largest;
}

class BoxWindow : public Window {
public:
  BoxWindow(const MessageBoxRequest& r) : text_(r.text ? r.text : ""), icon_(r.icon), buttons_(r.buttons) {
    count_ = ButtonCount(buttons_);
    // Button numbers count from 1. In a box of two buttons a request for button 0 gives 1 and a
    // request for 5 gives 2, so the focus starts on a button that exists. count_ must be set
    // before this.
    focused_ = std::clamp(r.defaultButton, 1, count_);
    default_ = focused_;
  }

  // Painting, hit testing and Parts all take button places from here, so they agree. Example: with
  // a client width of 300 and two buttons, total is 2 * 75 + 8 = 158, the first button starts at
  // (300 - 158) / 2 = 71 and the second at 71 + 83 = 154.
  Rect ButtonRect(int32_t i) const {
    Rect c = GetClientRect();
    int32_t total = count_ * kButtonW + (count_ - 1) * kButtonGap;
    int32_t x = (c.Width() - total) / 2 + (i - 1) * (kButtonW + kButtonGap);
    return Rect{x, c.bottom - kMargin / 2 - kButtonH, x + kButtonW, c.bottom - kMargin / 2};
  }
  int32_t Focused() const { return focused_; }
  std::vector<ModalMessageBoxPart> Parts() const {
    std::vector<ModalMessageBoxPart> parts{{0, Rect{kMargin, kMargin, GetClientRect().right - kMargin,
                                                   GetClientRect().bottom - kMargin - kButtonH},
                                            text_}};
    for (int32_t i = 1; i <= count_; ++i) {
      const int32_t answer = AnswerOfButton(buttons_, i);
      parts.push_back({answer, ButtonRect(i), ButtonText(answer)});
    }
    return parts;
  }

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override {
    switch (message) {
      case kWmPaint: {
        PaintContext pc(*this);
        Paint(pc.Dc());
        return 0;
      }
      case kWmKeyDown:
        switch (int32_t(w)) {
          case kVkReturn:
          case kVkSpace:
            Answer(AnswerOfButton(buttons_, focused_));
            break;
          // A box without a cancel button, such as yes/no, gives no answer here: the user has to
          // choose a button.
          case kVkEscape:
            if (buttons_ == MessageButtons::Ok) Answer(kAnswerOk);
            else if (HasCancel()) Answer(kAnswerCancel);
            break;
          case kVkTab:
          case kVkRight:
          case kVkLeft: {
            bool back = w == WParam(kVkLeft) || (w == WParam(kVkTab) && (GetKeyState(kVkShift) & 0x8000));
            // Works from zero and wraps both ways. With three buttons, back from 1 is (0 + 2) % 3
            // + 1 = 3 and forward from 3 is (2 + 1) % 3 + 1 = 1. Going back adds count_ - 1
            // instead of taking 1 away because % of a negative number would be negative.
            focused_ = (focused_ - 1 + (back ? count_ - 1 : 1)) % count_ + 1;
            InvalidateRect(nullptr, false);
            break;
          }
          default:
            break;
        }
        // Keys without a meaning here end here too and don't reach the base class.
        return 0;
      case kWmLButtonUp:
        // The buttons lie kButtonGap apart, so at most one of them contains the point and at most
        // one answer is given.
        for (int32_t i = 1; i <= count_; ++i)
          if (ButtonRect(i).Contains(XFromLParam(l), YFromLParam(l))) Answer(AnswerOfButton(buttons_, i));
        return 0;
      // The base class doesn't see the close. The window stays until RunModalMessageBoxRequest
      // destroys it after the loop; in a box without a cancel button the close does nothing.
      case kWmClose:
        if (buttons_ == MessageButtons::Ok) Answer(kAnswerOk);
        else if (HasCancel()) Answer(kAnswerCancel);
        return 0;
      default:
        return Window::WindowProc(message, w, l);
    }
  }

private:
  bool HasCancel() const {
    return buttons_ == MessageButtons::OkCancel || buttons_ == MessageButtons::YesNoCancel ||
           buttons_ == MessageButtons::RetryCancel;
  }
  // Only ends the loop. The value comes back as the result of RunModalLoop, where
  // RunModalMessageBoxRequest picks it up.
  void Answer(int32_t a) { EndModalLoop(Handle(), a); }

  void Paint(DeviceContext& dc) {
    Rect c = GetClientRect();
    dc.FillRect(c, SolidBrush(GetSysColor(kColorButtonFace)));
    int32_t textLeft = kMargin;
    if (icon_ != MessageIcon::None) {
      // A square in the icon's colour with its sign.
      ColorRef disc = icon_ == MessageIcon::Stop      ? Rgb(200, 30, 30)
                      : icon_ == MessageIcon::Warning ? Rgb(240, 190, 0)
                                                      : Rgb(30, 90, 200);
      const char* sign = icon_ == MessageIcon::Stop ? "×" : icon_ == MessageIcon::Warning ? "!" : icon_ == MessageIcon::Question ? "?" : "i";
      Rect s{kMargin, kMargin, kMargin + kIconSize, kMargin + kIconSize};
      dc.FillRect(s, SolidBrush(disc));
      dc.SetBkMode(kTransparent);
      dc.SetTextColor(Rgb(255, 255, 255));
      dc.DrawText(sign, &s, kDtCenter | kDtVCenter | kDtSingleLine | kDtNoPrefix);
      // With an icon the text starts at 16 + 32 + 16 = 64, the same 48 extra that the width
      // calculation adds as iconW. The two must change together.
      textLeft += kIconSize + kMargin;
    }
    dc.SetBkMode(kTransparent);
    dc.SetTextColor(GetSysColor(kColorWindowText));
    // The text ends 39 above the client bottom and the buttons begin 31 above it, which leaves 8
    // between them.
    Rect t{textLeft, kMargin, c.right - kMargin, c.bottom - kMargin - kButtonH};
    dc.DrawText(text_, &t, kDtWordBreak | kDtNoPrefix | kDtExpandTabs);
    for (int32_t i = 1; i <= count_; ++i) {
      Rect b = ButtonRect(i);
      // The default button has a double frame, the focused one a focus frame.
      int32_t frame = i == default_ ? 2 : 1;
      // The frame is what remains of a dark rectangle after a face-coloured one, smaller by frame
      // on each side, is filled over it.
      dc.FillRect(b, SolidBrush(GetSysColor(kColor3dDarkShadow)));
      dc.FillRect(Rect{b.left + frame, b.top + frame, b.right - frame, b.bottom - frame},
                  SolidBrush(GetSysColor(kColorButtonFace)));
      dc.SetTextColor(GetSysColor(kColorButtonText));
      dc.DrawText(ButtonText(AnswerOfButton(buttons_, i)), &b, kDtCenter | kDtVCenter | kDtSingleLine | kDtNoPrefix);
      // An inset of 3 keeps the focus frame clear of the button's border, even the double one.
      if (i == focused_) dc.DrawFocusRect(Rect{b.left + 3, b.top + 3, b.right - 3, b.bottom - 3});
    }
  }

  std::string text_;
  MessageIcon icon_;
  MessageButtons buttons_;
  int32_t count_ = 1;
  int32_t focused_ = 1;
  // Set once in the constructor: the double frame stays where it is while focused_ moves.
  int32_t default_ = 1;
};

}  // namespace

void SetModalMessageBoxesSuppressed(bool suppressed) { g_suppressed.store(suppressed); }

// The handle is tested because the window can be destroyed while its loop is still unwinding,
// before t_box is put back.
WindowHandle CurrentModalMessageBox() { return IsWindow(t_box) ? t_box : WindowHandle{}; }

std::vector<ModalMessageBoxPart> ModalMessageBoxParts(WindowHandle box) {
  // The cast gives null for a window of another class as well as for a handle without a window, so
  // both answer with an empty list.
  const auto* w = dynamic_cast<const BoxWindow*>(Window::FromHandle(box));
  return w ? w->Parts() : std::vector<ModalMessageBoxPart>{};
}

int32_t RunModalMessageBox(const char* text, const char* caption, MessageIcon icon, int32_t defaultAnswer) {
  MessageQueue* q = CurrentQueueIfAny();
  // Tested here as well as in the request form, because the request has no place for the caller's
  // defaultAnswer. Failures after this point answer with DefaultAnswer(request) instead.
  if (g_suppressed.load() || !q || q->Internal().windows.empty()) return defaultAnswer;
  return RunModalMessageBoxRequest(MessageBoxRequest{text ? text : "", caption ? caption : "", icon});
}

int32_t RunModalMessageBoxRequest(const MessageBoxRequest& request) {
  MessageQueue* q = CurrentQueueIfAny();
  if (g_suppressed.load() || !q || q->Internal().windows.empty()) return DefaultAnswer(request);
  const char* text = request.text ? request.text : "";
  BoxWindow box(request);
  // Size from the text, the icon and the buttons.
  Rect measure{0, 0, kTextWidth, 32767};
  {
    auto dc = DeviceContext::CreateMemory();
    // Measured on a memory context, as the box has no window yet. Apart from kDtCalcRect the flags
    // are those Paint uses, and they must stay alike or the text would wrap differently from what
    // was measured.
    dc->DrawText(text, &measure, kDtCalcRect | kDtWordBreak | kDtNoPrefix | kDtExpandTabs);
  }
  int32_t count = ButtonCount(request.buttons);
  int32_t iconW = request.icon == MessageIcon::None ? 0 : kIconSize + kMargin;
  // The widest need wins. Text 200 wide with an icon and one button: the text needs 200 + 48 + 32
  // = 280, the minimum is 160 and the button row needs 75 + 32 = 107, so w is 280 + 2 = 282.
  int32_t w = std::max({measure.Width() + iconW + 2 * kMargin, kMinWidth,
                        count * kButtonW + (count - 1) * kButtonGap + 2 * kMargin}) + 2;
  int32_t h = std::max(measure.Height(), request.icon == MessageIcon::None ? 0 : kIconSize) + 2 * kMargin + kButtonH + 2;
  // Never larger than the screen: a long text is cut, the buttons stay in
  // reach.
  w = std::min(w, std::max(kMinWidth, GetSystemMetrics(kSmCxScreen)));
  h = std::min(h, std::max(kMargin * 2 + kButtonH, GetSystemMetrics(kSmCyScreen)));
  // Read before the box exists, since showing it changes the active window. It becomes the owner
  // whose chain the loop disables, and is activated again at the end.
  WindowHandle before = GetActiveWindow();
  // The window found here only decides the position. With no active window the box is placed over
  // the largest one, but is created with the empty handle in before as owner.
  const Rect place = PlacedOver(OwnerOfBox(*q, before), w, h);
  if (!box.Create(kWsExTopmost | kWsExDlgModalFrame, request.caption ? request.caption : "",
                  kWsPopup | kWsCaption | kWsSysMenu, place, before))
    return DefaultAnswer(request);
  WindowHandle self = box.Handle();
  WindowHandle outer = t_box;
  // Set only once Create has succeeded, so the early return above leaves the outer box's handle in
  // place.
  t_box = self;
  int32_t answer = RunModalLoop(self, kModalDisableOwners | kModalShowWindow | kModalOnlyThisWindow);
  t_box = outer;
  // The loop also ends when the window is destroyed, so it may be gone already; the same holds for
  // the window in before.
  if (IsWindow(self)) box.DestroyWindow();
  if (IsWindow(before)) SetActiveWindow(before);
  // A negative result means the loop ended without a choice (window destroyed or WM_QUIT). This
  // relies on no button's answer being negative.
  return answer < 0 ? DefaultAnswer(request) : answer;
}

}  // namespace plat
