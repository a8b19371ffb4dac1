// The up-down control (spin buttons), with an optional buddy window.
//
// State: a range min..max (the published default 100..0, so the up arrow
// lowers the value until a program sets a range), a position, the buddy
// and an acceleration table (by default 1 from the start, 5 after 2
// seconds, 20 after 5). Messages: UDM_SETRANGE (lParam: max in the low
// word, min in the high), UDM_GETRANGE, UDM_SETRANGE32 (wParam min,
// lParam max), UDM_GETRANGE32 (int32_t* in both), UDM_SETPOS / SETPOS32
// (clamped; the previous position), UDM_GETPOS (a set high word when the
// buddy's text is no number), UDM_GETPOS32 (lParam: a bool* error),
// UDM_SETBUDDY / GETBUDDY, UDM_SETACCEL / GETACCEL (UpDownAccel records).
//
// Styles: kUdsAutoBuddy takes the window before it in window order as the
// buddy; kUdsAlignRight / kUdsAlignLeft then put the control inside the
// buddy's right (left) edge, the buddy giving up that width;
// kUdsSetBuddyInt writes each position into the buddy as text (with ","
// thousands separators unless kUdsNoThousands) and reads it back before
// each step; kUdsArrowKeys steps by the Up and Down keys pressed in the
// buddy; kUdsWrap wraps at the ends; kUdsHorz lays the arrows left and
// right.
//
// A press on an arrow (or an arrow key) first asks the parent with
// UDN_DELTAPOS (WM_NOTIFY, UpDownNotify with the position and the step;
// a non-zero answer refuses it, the handler may change the step), then
// moves, updates the buddy and sends WM_VSCROLL (kUdsHorz: WM_HSCROLL)
// with SB_THUMBPOSITION and the position; held, it repeats on a timer
// with the acceleration; the release sends SB_ENDSCROLL.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/ControlMessages.h"
#include "ui/Window.h"

namespace plat {

struct UpDownAccel {
  uint32_t seconds = 0;
  uint32_t increment = 1;
};

struct UpDownNotify {
  NotifyHeader hdr;
  int32_t pos = 0;
  int32_t delta = 0;
};

class UpDown : public Window {
public:
  static constexpr uintptr_t kRepeatTimer = 0x7705;
  static constexpr uint32_t kRepeatDelayMs = 500;
  static constexpr uint32_t kRepeatMs = 100;

  UpDown();
  ~UpDown() override;

  int32_t Pos() const { return pos_; }
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  WindowHandle Buddy() const { return buddy_; }
  void SetBuddy(WindowHandle buddy);
  Rect UpRect() const;
  Rect DownRect() const;
  // One step as a press of the up (+) or down (-) arrow makes it: answers
  // whether the position moved.
  bool Step(bool up, int32_t increments);

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override;
  virtual void PaintUpDown(DeviceContext& dc);

private:
  int32_t Clamp(int64_t p) const;
  void WriteBuddy();
  bool ReadBuddy(int32_t* out) const;
  int32_t CurrentIncrement() const;
  void Align();

  int32_t min_ = 100;
  int32_t max_ = 0;
  int32_t pos_ = 0;
  WindowHandle buddy_;
  std::vector<UpDownAccel> accel_{{0, 1}, {2, 5}, {5, 20}};
  int32_t pressed_ = 0;  // +1 up, -1 down
  uint64_t pressStart_ = 0;
  int32_t hook_ = 0;
};

}  // namespace plat
