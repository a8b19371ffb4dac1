// The scroll bar control (SB_CTL) and the scroll information of windows.
//
// State: a range [min, max], a page (0: none) and a position kept within
// [min, max - page + 1] (within [min, max] without a page), and the
// position the thumb is dragged to (trackPos). SetScrollInfo /
// GetScrollInfo (and SBM_SETSCROLLINFO / SBM_GETSCROLLINFO with a
// ScrollInfo*), SBM_SETPOS (wParam position, lParam redraw; the previous
// position), SBM_GETPOS, SBM_SETRANGE (wParam min, lParam max),
// SBM_GETRANGE (wParam and lParam int32_t* to fill). Positions are 32
// bits; the thumb position of WM_H/VSCROLL's high word keeps only 16 bits,
// GetScrollInfo with kSifTrackPos the whole value.
//
// Geometry (vertical; horizontal with the axes swapped): an arrow button
// at each end, as long as the bar is wide (shorter when the bar is too
// short for both); the thumb between them, its length track * page /
// (max - min + 1) but at least kMinThumb (the bar's width without a page),
// its start (pos - min) * (track - thumb) / (max - min + 1 - page).
//
// Input: a press on an arrow sends SB_LINEUP / SB_LINEDOWN and repeats on
// a timer (kRepeatDelayMs, then every kRepeatMs) while held; on the track,
// SB_PAGEUP / SB_PAGEDOWN likewise; the thumb dragged sends SB_THUMBTRACK
// for each new position and SB_THUMBPOSITION on release; every press
// ends with SB_ENDSCROLL. Keys while focused: arrows, Page Up / Down,
// Home (SB_TOP), End (SB_BOTTOM). The parent gets WM_VSCROLL (kSbsVert)
// or WM_HSCROLL, lParam the bar's handle; it moves the position itself.
#pragma once

#include <cstdint>

#include "ui/ControlMessages.h"
#include "ui/Window.h"

namespace plat {

struct ScrollInfo {
  uint32_t mask = kSifAll;
  int32_t min = 0;
  int32_t max = 0;
  uint32_t page = 0;
  int32_t pos = 0;
  int32_t trackPos = 0;
};

// The range, page and position rules of every scroll bar.
class ScrollState {
public:
  // Applies the fields the mask names; answers the new position.
  int32_t Set(const ScrollInfo& info);
  void Get(ScrollInfo* info) const;
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  uint32_t Page() const { return page_; }
  int32_t Pos() const { return pos_; }
  int32_t TrackPos() const { return track_; }
  void SetTrackPos(int32_t p) { track_ = p; }
  // The largest position the page allows.
  int32_t MaxPos() const;
  int32_t Clamp(int64_t p) const;

private:
  int32_t min_ = 0;
  int32_t max_ = 100;
  uint32_t page_ = 0;
  int32_t pos_ = 0;
  int32_t track_ = 0;
};

class ScrollBar : public Window {
public:
  static constexpr int32_t kMinThumb = 8;
  static constexpr uintptr_t kRepeatTimer = 0x7704;
  static constexpr uint32_t kRepeatDelayMs = 400;
  static constexpr uint32_t kRepeatMs = 50;

  ScrollBar();
  ~ScrollBar() override;

  int32_t SetScrollInfo(const ScrollInfo& info, bool redraw);
  void GetScrollInfo(ScrollInfo* info) const { state_.Get(info); }
  const ScrollState& State() const { return state_; }
  bool Vertical() const { return (Style() & kSbsVert) != 0; }
  // Client rectangles of the parts.
  Rect UpArrowRect() const;
  Rect DownArrowRect() const;
  Rect ThumbRect() const;
  bool IsTracking() const { return part_ == Part::Thumb; }

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override;
  virtual void PaintScrollBar(DeviceContext& dc);

private:
  enum class Part { None, Up, Down, PageUp, PageDown, Thumb };
  int32_t Length() const;
  int32_t Across() const;
  int32_t ArrowLength() const;
  Part PartAt(Point p) const;
  void Send(uint32_t code, int32_t pos);
  void Repeat();
  int32_t PosFromThumbStart(int32_t start) const;

  ScrollState state_;
  Part part_ = Part::None;
  Point last_;
  int32_t grab_ = 0;
};

// Scroll information of a window's bar: kSbCtl for a scroll bar control
// (window is the control), kSbVert / kSbHorz for a window's own bars (kept
// for the window whatever its class). SetScrollInfo answers the new
// position; GetScrollInfo false for no window.
int32_t SetScrollInfo(WindowHandle window, int32_t bar, const ScrollInfo& info, bool redraw);
bool GetScrollInfo(WindowHandle window, int32_t bar, ScrollInfo* info);
int32_t SetScrollPos(WindowHandle window, int32_t bar, int32_t pos, bool redraw);
int32_t GetScrollPos(WindowHandle window, int32_t bar);

}  // namespace plat
