// The trackbar control: state, its messages, geometry, input and default
// painting.
#include "ui/TrackBar.h"

#include <algorithm>
#include <climits>

#include "ui/ControlMessages.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/SystemColors.h"

namespace plat {

// Mouse, wheel and key input is turned into a position within a range, which is drawn as a thumb
// on a channel and reported to the parent as scroll messages. Steps go through MoveBy and drags
// through PosFromPixel; both store the value with SetPos before Notify runs, so a parent that asks
// for the position gets the new one. SetPos itself tells the parent nothing, so positions set by
// message are silent. Geometry is worked out afresh from the client rectangle on each call, with
// one calculation serving both orientations.
TrackBar::TrackBar() = default;

TrackBar::~TrackBar() {
  if (IsAlive()) DestroyWindow();
}

bool TrackBar::Create(uint32_t style, const Rect& rect, WindowHandle parent, int32_t id) {
  SetBackgroundColor(GetSysColor(kColorButtonFace));
  return Window::Create(0, "", style, rect, parent, id);
}

void TrackBar::SetPos(int32_t pos, bool redraw) {
  // The upper bound is at least min_ because std::clamp needs ordered bounds; a range of 10 to 5
  // pins the position to 10.
  pos_ = std::clamp(pos, min_, std::max(min_, max_));
  if (redraw) InvalidateRect(nullptr, true);
}

void TrackBar::ShowThumb(bool shown) {
  if (shown == ThumbShown()) return;
  ModifyStyle(shown ? kTbsNoThumb : 0u, shown ? 0u : kTbsNoThumb);
  if (IsAlive()) InvalidateRect(nullptr, true);
}

void TrackBar::SetRange(int32_t min, int32_t max, bool redraw) {
  min_ = min;
  max_ = max;
  // Until a page size is set by message, it follows the range at a fifth of it and at least 1: 0
  // to 100 gives 20, 0 to 3 gives 1.
  if (!pageSet_) page_ = std::max((max_ - min_) / 5, 1);
  SetPos(pos_, redraw);
}

// Computed as if horizontal, then x and y are swapped for a vertical bar. A control too thin for
// the usual top offset gets its channel centred, and the far end never falls before the near one.
Rect TrackBar::GetChannelRect() const {
  Rect c = GetClientRect();
  int32_t length = Vertical() ? c.Height() : c.Width();
  int32_t across = Vertical() ? c.Width() : c.Height();
  int32_t top = across >= kChannelTop * 2 + kChannelThickness ? kChannelTop : (across - kChannelThickness) / 2;
  int32_t right = std::max(length - kChannelInset, kChannelInset);
  Rect r{kChannelInset, top, right, top + kChannelThickness};
  if (Vertical()) r = Rect{r.top, r.left, r.bottom, r.right};
  return r;
}

Rect TrackBar::GetThumbRect() const {
  Rect ch = GetChannelRect();
  Rect c = GetClientRect();
  bool v = Vertical();
  int32_t across = v ? c.Width() : c.Height();
  int32_t h = std::max(std::min(kThumbHeight, across - 4), 1);
  int32_t chLeft = v ? ch.top : ch.left;
  int32_t chLen = v ? ch.Height() : ch.Width();
  int32_t chMid = v ? (ch.left + ch.right) / 2 : (ch.top + ch.bottom) / 2;
  int32_t usable = std::max(chLen - kThumbLength, 0);
  int64_t span = int64_t(max_) - min_;
  // Adding span before dividing by twice the span rounds to the nearest pixel: in a range of 0 to
  // 100 with 200 usable pixels, position 25 gives (25 * 200 * 2 + 100) / 200 = 50. An empty or
  // reversed range puts the thumb at the start.
  int32_t offset = span > 0 ? int32_t((int64_t(pos_ - min_) * usable * 2 + span) / (span * 2)) : 0;
  int32_t a = chLeft + offset;
  int32_t t = chMid - h / 2;
  Rect r{a, t, a + kThumbLength, t + h};
  if (v) r = Rect{t, a, t + h, a + kThumbLength};
  return r;
}

// The inverse of the offset in GetThumbRect; along is the thumb's leading edge, not the pointer.
// With the same numbers, 50 pixels give (50 * 100 * 2 + 200) / 400 = 25. When there are fewer
// pixels than positions, some positions can't be reached by dragging.
int32_t TrackBar::PosFromPixel(int32_t along) const {
  Rect ch = GetChannelRect();
  int32_t chLeft = Vertical() ? ch.top : ch.left;
  int32_t chLen = Vertical() ? ch.Height() : ch.Width();
  int32_t usable = chLen - kThumbLength;
  if (usable <= 0) return min_;
  int64_t span = int64_t(max_) - min_;
  int64_t d = std::clamp<int64_t>(along - chLeft, 0, usable);
  return std::clamp(int32_t(min_ + (d * span * 2 + usable) / (int64_t(usable) * 2)), min_, std::max(min_, max_));
}

void TrackBar::Notify(uint32_t code, int32_t pos) {
  WindowHandle parent = GetParent();
  if (!parent) return;
  // Only the two thumb codes carry the position, and just 16 bits of it; for the others the parent
  // can ask with kTbmGetPos.
  bool withPos = code == kTbThumbTrack || code == kTbThumbPosition;
  // The qualifier picks the free function, as the window's own SendMessage would otherwise hide
  // it.
  plat::SendMessage(parent, Vertical() ? kWmVScroll : kWmHScroll, MakeWParam(code, withPos ? uint32_t(pos) : 0),
                    Handle().ToLParam());
}

void TrackBar::MoveBy(int32_t delta, uint32_t code) {
  // The parent hears of every step asked for, also one that hits an end.
  SetPos(int32_t(std::clamp<int64_t>(int64_t(pos_) + delta, INT32_MIN, INT32_MAX)), true);
  // The parent may destroy the control while handling the first message, so the saved handle is
  // tested before members are used again.
  WindowHandle self = Handle();
  Notify(code, pos_);
  if (IsWindow(self)) Notify(kTbEndTrack, pos_);
}

void TrackBar::PaintTrackBar(DeviceContext& dc) {
  Rect c = GetClientRect();
  dc.FillRect(c, SolidBrush(GetSysColor(kColorButtonFace)));
  Rect ch = GetChannelRect();
  // The channel: a sunken groove.
  dc.FillRect(ch, SolidBrush(GetSysColor(kColorButtonShadow)));
  dc.FillRect(Rect{ch.left + 1, ch.top + 1, ch.right - 1, ch.bottom - 1}, SolidBrush(GetSysColor(kColorWindow)));
  if (Style() & kTbsNoThumb) return;
  Rect t = GetThumbRect();
  // Each fill covers part of the one before, so the order matters: what stays visible is a dark
  // outer edge at the right and bottom, a highlight at the left and top, a shadow inside the dark
  // edge, and the face.
  dc.FillRect(t, SolidBrush(GetSysColor(kColor3dDarkShadow)));
  dc.FillRect(Rect{t.left, t.top, t.right - 1, t.bottom - 1}, SolidBrush(GetSysColor(kColorButtonHighlight)));
  dc.FillRect(Rect{t.left + 1, t.top + 1, t.right - 1, t.bottom - 1}, SolidBrush(GetSysColor(kColorButtonShadow)));
  dc.FillRect(Rect{t.left + 1, t.top + 1, t.right - 2, t.bottom - 2}, SolidBrush(GetSysColor(kColorButtonFace)));
}

bool TrackBar::PreTranslateMessage(Message& m) {
  const auto down = [](int32_t vk) { return (GetKeyState(vk) & 0x8000) != 0; };
  const int32_t vk = int32_t(m.wParam);
  // Plain arrow keys go straight to the control, and returning true ends their translation. Arrows
  // with Ctrl, Alt or Shift held, and those for a disabled control, take the base class's route.
  if (m.message != kWmKeyDown || m.window != Handle() || !IsWindowEnabled() || vk < kVkLeft || vk > kVkDown ||
      down(kVkControl) || down(kVkMenu) || down(kVkShift))
    return Window::PreTranslateMessage(m);
  SendMessage(m.message, m.wParam, m.lParam);
  return true;
}

LResult TrackBar::WindowProc(uint32_t message, WParam w, LParam l) {
  switch (message) {
    case kWmGetDlgCode: return kDlgcWantArrows;
    case kTbmGetPos: return pos_;
    case kTbmGetRangeMin: return min_;
    case kTbmGetRangeMax: return max_;
    case kTbmSetPos: SetPos(int32_t(l), w != 0); return 0;
    // Both ends are signed 16-bit words, so this message can't express a limit beyond -32768 to
    // 32767; the separate min and max messages can.
    case kTbmSetRange: SetRange(int16_t(LoWord(uintptr_t(l))), int16_t(HiWord(uintptr_t(l))), w != 0); return 0;
    case kTbmSetRangeMin: SetRange(int32_t(l), max_, w != 0); return 0;
    case kTbmSetRangeMax: SetRange(min_, int32_t(l), w != 0); return 0;
    case kTbmSetLineSize: {
      int32_t old = line_;
      line_ = int32_t(l);
      return old;
    }
    case kTbmGetLineSize: return line_;
    case kTbmSetPageSize: {
      int32_t old = page_;
      page_ = int32_t(l);
      // From here on SetRange leaves the page size alone.
      pageSet_ = true;
      return old;
    }
    case kTbmGetPageSize: return page_;
    case kTbmGetThumbRect:
    case kTbmGetChannelRect:
      if (Rect* r = reinterpret_cast<Rect*>(l)) *r = message == kTbmGetThumbRect ? GetThumbRect() : GetChannelRect();
      return 0;
    case kWmPaint: {
      PaintContext pc(*this);
      PaintTrackBar(pc.Dc());
      return 0;
    }
    case kWmEraseBkgnd: return 1;
    case kWmLButtonDown: {
      plat::SetFocus(Handle());
      Point p{XFromLParam(l), YFromLParam(l)};
      Rect t = GetThumbRect();
      int32_t along = Vertical() ? p.y : p.x;
      int32_t thumbStart = Vertical() ? t.top : t.left;
      if (t.Contains(p.x, p.y)) {
        dragging_ = true;
        // Remembering where the thumb was gripped keeps it from jumping: gripped at 57 with its
        // edge at 50, a pointer at 67 puts the edge at 60. The capture keeps moves coming when the
        // pointer leaves the control.
        dragOffset_ = along - thumbStart;
        SetCapture(Handle());
      } else if (along < thumbStart) {
        MoveBy(-page_, kTbPageUp);
      } else {
        MoveBy(page_, kTbPageDown);
      }
      return 0;
    }
    case kWmMouseMove:
      if (dragging_) {
        Point p{XFromLParam(l), YFromLParam(l)};
        int32_t np = PosFromPixel((Vertical() ? p.y : p.x) - dragOffset_);
        // Moves that round to the same position send nothing to the parent.
        if (np != pos_) {
          SetPos(np, true);
          Notify(kTbThumbTrack, pos_);
        }
      }
      return 0;
    case kWmLButtonUp:
      if (dragging_) {
        // Cleared before ReleaseCapture, which can itself bring kWmCaptureChanged.
        dragging_ = false;
        WindowHandle self = Handle();
        ReleaseCapture();
        if (!IsWindow(self)) return 0;
        Notify(kTbThumbPosition, pos_);
        if (IsWindow(self)) Notify(kTbEndTrack, pos_);
      }
      return 0;
    case kWmCaptureChanged:
      dragging_ = false;
      return 0;
    case kWmKeyDown:
      switch (int32_t(w)) {
        case kVkLeft:
        case kVkUp: MoveBy(-line_, kTbLineUp); return 0;
        case kVkRight:
        case kVkDown: MoveBy(line_, kTbLineDown); return 0;
        case kVkPrior: MoveBy(-page_, kTbPageUp); return 0;
        case kVkNext: MoveBy(page_, kTbPageDown); return 0;
        // The step is the exact distance to the end, so Home and End share MoveBy's redraw and
        // notifications.
        case kVkHome: MoveBy(min_ - pos_, kTbTop); return 0;
        case kVkEnd: MoveBy(max_ - pos_, kTbBottom); return 0;
        default: break;
      }
      break;
    case kWmMouseWheel: {
      // Partial wheel turns add up until they make a notch: with a kWheelDelta of 120, three turns
      // of 50 give one notch and leave 30. Division truncates toward zero, so -150 likewise gives
      // -1 and leaves -30. Positive notches lower the position.
      wheelRest_ += WheelDeltaFromWParam(w);
      int32_t notches = wheelRest_ / kWheelDelta;
      wheelRest_ -= notches * kWheelDelta;
      if (notches > 0) MoveBy(-line_ * notches, kTbLineUp);
      else if (notches < 0) MoveBy(-line_ * notches, kTbLineDown);
      return 1;
    }
    case kWmSetFocus:
    case kWmKillFocus:
      InvalidateRect(nullptr, true);
      return 0;
    default: break;
  }
  return Window::WindowProc(message, w, l);
}

}  // namespace plat
