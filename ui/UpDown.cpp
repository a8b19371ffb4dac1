// The up-down control: range, position, buddy, acceleration, keys and
// painting.
#include "ui/UpDown.h"

#include <algorithm>
#include <string>

#include "ui/ControlDrawing.h"
#include "ui/DataExchange.h"
#include "ui/MessageQueue.h"
#include "ui/SystemColors.h"

namespace plat {

// Turns mouse presses, repeat timers, arrow keys and messages into changes of one clamped
// position, and mirrors that position into the buddy window. A press records its direction and
// time, takes the capture and goes through Step, which reads the buddy, asks the parent, moves,
// writes the buddy and reports the scroll. The repeat timer then calls Step again with the
// increment the acceleration table gives for the time held. Creation installs a key hook on the
// thread's queue, and destruction has to remove it.
UpDown::UpDown() = default;

UpDown::~UpDown() {
  // Destroying here, while the object is still an UpDown, lets kWmDestroy reach the override below
  // that removes the hook; from the base destructor the virtual call would go to Window instead.
  if (IsAlive()) DestroyWindow();
}

// The range may run downwards (min 100, max 0), so the ends are ordered before clamping. The
// 64-bit argument lets callers pass a sum that does not fit 32 bits.
int32_t UpDown::Clamp(int64_t p) const {
  return int32_t(std::clamp<int64_t>(p, std::min(min_, max_), std::max(min_, max_)));
}

Rect UpDown::UpRect() const {
  Rect c = GetClientRect();
  if (Style() & kUdsHorz) return Rect{c.left + c.Width() / 2, c.top, c.right, c.bottom};
  // An odd height gives the extra row to the lower half: 15 rows split into 0..7 and 7..15, with
  // no gap between them.
  return Rect{c.left, c.top, c.right, c.top + c.Height() / 2};
}

Rect UpDown::DownRect() const {
  Rect c = GetClientRect();
  if (Style() & kUdsHorz) return Rect{c.left, c.top, c.left + c.Width() / 2, c.bottom};
  return Rect{c.left, c.top + c.Height() / 2, c.right, c.bottom};
}

void UpDown::WriteBuddy() {
  if (!(Style() & kUdsSetBuddyInt)) return;
  // Widened before negating, because the lowest int32_t has no positive 32-bit counterpart.
  std::string digits = std::to_string(pos_ < 0 ? -int64_t(pos_) : int64_t(pos_));
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits remains: 1234567 gets one at i = 1 (6
    // left) and i = 4 (3 left), giving 1,234,567. The sign is added later so that it does not
    // count as a digit.
    if (i && (digits.size() - i) % 3 == 0 && !(Style() & kUdsNoThousands)) text += ',';
    text += digits[i];
  }
  if (pos_ < 0) text = "-" + text;
  plat::SendMessage(buddy_, kWmSetText, 0, LParam(text.c_str()));
}

bool UpDown::ReadBuddy(int32_t* out) const {
  Window* b = Window::FromHandle(buddy_);
  if (!b) return false;
  std::string t;
  for (char c : b->Text())
    if (c != ',') t += c;
  int64_t v = 0;
  // Text that is no number leaves *out untouched, so callers keep their old position.
  if (!DataExchange::ParseInt(t, &v)) return false;
  *out = Clamp(v);
  return true;
}

int32_t UpDown::CurrentIncrement() const {
  // Whole seconds: a press held 2999 ms counts as 2, which picks increment 5 from the default
  // table.
  uint64_t held = pressed_ ? (MessageClockNowMs() - pressStart_) / 1000 : 0;
  uint32_t inc = 1;
  // The last entry that matches wins, so the table has to be in rising order of seconds.
  for (const UpDownAccel& a : accel_)
    if (held >= a.seconds) inc = a.increment;
  return int32_t(inc);
}

bool UpDown::Step(bool up, int32_t increments) {
  if (Style() & kUdsSetBuddyInt) {
    int32_t v;
    // What the user typed becomes the starting point of the step; unreadable text is ignored.
    if (ReadBuddy(&v)) pos_ = v;
  }
  // Up moves towards max.
  int32_t dir = max_ >= min_ ? 1 : -1;
  UpDownNotify n;
  n.hdr.from = Handle();
  n.hdr.idFrom = uintptr_t(Id());
  n.hdr.code = kUdnDeltaPos;
  n.pos = pos_;
  // With the default range 100..0 dir is -1, so an up step from 50 has delta -1 and gives 49.
  n.delta = (up ? 1 : -1) * dir * increments;
  WindowHandle self = Handle();
  if (GetParent() && SendNotify(GetParent(), n.hdr)) return false;
  // The parent's handler may have destroyed this control, so members are not touched before this
  // check.
  if (!IsWindow(self)) return false;
  // Uses the delta as the handler left it, summed in 64 bits so that a large one cannot overflow.
  int64_t next = int64_t(pos_) + n.delta;
  int32_t lo = std::min(min_, max_), hi = std::max(min_, max_);
  if (Style() & kUdsWrap) {
    // Wrapping lands on the opposite end and drops the excess: in 0..100, 98 plus 5 gives 0, not
    // 2.
    if (next > hi) next = lo;
    else if (next < lo) next = hi;
  }
  int32_t p = Clamp(next);
  bool moved = p != pos_;
  pos_ = p;
  WriteBuddy();
  if (GetParent())
    plat::SendMessage(GetParent(), (Style() & kUdsHorz) ? kWmHScroll : kWmVScroll,
                      MakeWParam(kSbThumbPosition, uint32_t(pos_) & 0xFFFF), Handle().ToLParam());
  return moved;
}

void UpDown::Align() {
  Window* b = Window::FromHandle(buddy_);
  // Only a buddy that is a child of the same parent is aligned, since both are placed in that
  // parent's client coordinates.
  if (!b || !(Style() & (kUdsAlignRight | kUdsAlignLeft)) || !b->IsChild() || b->GetParent() != GetParent()) return;
  Window* parent = Window::FromHandle(GetParent());
  if (!parent) return;
  Rect br = b->GetWindowRect();
  Point o = parent->ScreenToClient({br.left, br.top});
  int32_t w = GetWindowRect().Width();
  if (Style() & kUdsAlignRight) {
    // A buddy 100 wide at x = 10 and a control 16 wide put the control at 94 and leave the buddy
    // 84. Each call takes this width off the buddy again.
    MoveWindow(o.x + br.Width() - w, o.y, w, br.Height(), true);
    b->MoveWindow(o.x, o.y, std::max(br.Width() - w, 0), br.Height(), true);
  } else {
    MoveWindow(o.x, o.y, w, br.Height(), true);
    b->MoveWindow(o.x + w, o.y, std::max(br.Width() - w, 0), br.Height(), true);
  }
}

void UpDown::SetBuddy(WindowHandle buddy) {
  buddy_ = buddy;
  Align();
  WriteBuddy();
}

void UpDown::PaintUpDown(DeviceContext& dc) {
  bool disabled = !TakesInput();
  Rect up = UpRect(), down = DownRect();
  DrawButtonFace(dc, up, pressed_ > 0, false, GetSysColor(kColorButtonFace));
  DrawButtonFace(dc, down, pressed_ < 0, false, GetSysColor(kColorButtonFace));
  bool h = Style() & kUdsHorz;
  DrawArrow(dc, up, h ? ArrowDirection::Right : ArrowDirection::Up, disabled);
  DrawArrow(dc, down, h ? ArrowDirection::Left : ArrowDirection::Down, disabled);
}

LResult UpDown::WindowProc(uint32_t message, WParam w, LParam l) {
  switch (message) {
    case kWmCreate: {
      LResult r = Window::WindowProc(message, w, l);
      SetBackgroundColor(GetSysColor(kColorButtonFace));
      if (Style() & kUdsAutoBuddy) {
        WindowHandle prev = GetWindow(kGwHwndPrev);
        if (prev) SetBuddy(prev);
      }
      WindowHandle self = Handle();
      // The hook captures the handle rather than this, and looks the control up on each message,
      // so a control that is gone is simply not found.
      hook_ = MessageQueue::Current().AddPreTranslateHook([self](Message& m) {
        auto* ud = dynamic_cast<UpDown*>(Window::FromHandle(self));
        if (!ud || !(ud->Style() & kUdsArrowKeys) || m.message != kWmKeyDown || m.window != ud->Buddy()) return false;
        if (m.wParam != WParam(kVkUp) && m.wParam != WParam(kVkDown)) return false;
        ud->Step(m.wParam == WParam(kVkUp), 1);
        return true;
      });
      return r;
    }
    case kUdmSetRange:
      // The int16_t casts keep the sign of negative limits packed into the words.
      max_ = int16_t(LoWord(uintptr_t(l)));
      min_ = int16_t(HiWord(uintptr_t(l)));
      pos_ = Clamp(pos_);
      return 0;
    case kUdmGetRange: return LResult(MakeLParam(uint32_t(max_), uint32_t(min_)));
    case kUdmSetRange32:
      min_ = int32_t(intptr_t(w));
      max_ = int32_t(l);
      pos_ = Clamp(pos_);
      return 0;
    case kUdmGetRange32:
      if (w) *reinterpret_cast<int32_t*>(w) = min_;
      if (l) *reinterpret_cast<int32_t*>(l) = max_;
      return 0;
    case kUdmSetPos:
    case kUdmSetPos32: {
      int32_t old = pos_;
      pos_ = Clamp(message == kUdmSetPos ? int16_t(LoWord(uintptr_t(l))) : int32_t(l));
      WriteBuddy();
      return old;
    }
    case kUdmGetPos:
    case kUdmGetPos32: {
      bool error = false;
      if (Style() & kUdsSetBuddyInt) {
        int32_t v;
        // Error is reported only when a buddy exists but its text does not parse; without a buddy
        // the stored position stands.
        if (ReadBuddy(&v)) pos_ = v;
        else error = Window::FromHandle(buddy_) != nullptr;
      }
      if (message == kUdmGetPos32) {
        if (l) *reinterpret_cast<bool*>(l) = error;
        return pos_;
      }
      return LResult(MakeLParam(uint32_t(pos_) & 0xFFFF, error ? 1 : 0));
    }
    case kUdmSetBuddy: {
      WindowHandle old = buddy_;
      SetBuddy(WindowHandle{uint64_t(w)});
      return LResult(old.value);
    }
    case kUdmGetBuddy: return LResult(buddy_.value);
    case kUdmSetAccel: {
      const auto* a = reinterpret_cast<const UpDownAccel*>(l);
      if (!a || w == 0) return 0;
      accel_.assign(a, a + w);
      return 1;
    }
    case kUdmGetAccel: {
      auto* a = reinterpret_cast<UpDownAccel*>(l);
      size_t n = std::min<size_t>(size_t(w), accel_.size());
      if (a) std::copy_n(accel_.begin(), n, a);
      // Answers the full table size even when fewer entries were copied, so a caller can ask with
      // a null pointer first.
      return LResult(accel_.size());
    }
    case kWmLButtonDown:
    case kWmLButtonDblClk: {
      Point p{XFromLParam(l), YFromLParam(l)};
      pressed_ = UpRect().Contains(p.x, p.y) ? 1 : DownRect().Contains(p.x, p.y) ? -1 : 0;
      if (!pressed_) return 0;
      if (Window* b = Window::FromHandle(buddy_)) plat::SetFocus(b->Handle());
      pressStart_ = MessageClockNowMs();
      SetCapture(Handle());
      InvalidateRect(nullptr, true);
      Step(pressed_ > 0, 1);
      // Step runs handlers that may destroy the control, hence the check before starting the
      // timer.
      if (IsAlive()) SetTimer(kRepeatTimer, kRepeatDelayMs);
      return 0;
    }
    case kWmTimer:
      if (w == kRepeatTimer && pressed_) {
        // Setting the same timer id again replaces the long first delay with the short repeat
        // period. It comes before Step, so a control destroyed in there takes the timer along.
        SetTimer(kRepeatTimer, kRepeatMs);
        Step(pressed_ > 0, CurrentIncrement());
        return 0;
      }
      break;
    case kWmLButtonUp:
    case kWmCaptureChanged:
      if (pressed_) {
        // Cleared before ReleaseCapture, which sends kWmCaptureChanged back into this same case;
        // the zero makes that second entry do nothing, so the end of the scroll is reported once.
        pressed_ = 0;
        KillTimer(kRepeatTimer);
        if (message == kWmLButtonUp) ReleaseCapture();
        InvalidateRect(nullptr, true);
        if (GetParent() && IsAlive())
          plat::SendMessage(GetParent(), (Style() & kUdsHorz) ? kWmHScroll : kWmVScroll, MakeWParam(kSbEndScroll, uint32_t(pos_) & 0xFFFF),
                            Handle().ToLParam());
      }
      return 0;
    case kWmPaint: {
      PaintContext pc(*this);
      PaintUpDown(pc.Dc());
      return 0;
    }
    // Nothing to erase: the two button faces together cover the client area.
    case kWmEraseBkgnd: return 1;
    case kWmEnable: InvalidateRect(nullptr, true); return 0;
    case kWmDestroy:
      if (hook_) {
        MessageQueue::Current().RemovePreTranslateHook(hook_);
        hook_ = 0;
      }
      break;
    default: break;
  }
  return Window::WindowProc(message, w, l);
}

}  // namespace plat
