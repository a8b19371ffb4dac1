// The trackbar (slider) control of the window layer.
//
// State: range [min, max] (0..100), position (0), line size (1), page size
// ((max - min) / 5, at least 1). Messages: TBM_GETPOS, TBM_SETPOS (wParam:
// redraw, lParam: position, clamped to the range), TBM_GETRANGEMIN,
// TBM_GETRANGEMAX, TBM_SETRANGE (lParam: min in the low word, max in the
// high word), TBM_SETRANGEMIN / MAX, TBM_SET/GETLINESIZE, TBM_SET/
// GETPAGESIZE, TBM_GETTHUMBRECT and TBM_GETCHANNELRECT (lParam: a Rect* to
// fill, client coordinates).
//
// Input: a press on the thumb drags it (capture held until the release),
// a press elsewhere on the channel pages towards the pointer; arrow keys
// move a line, Page Up / Page Down a page, Home / End to the ends; each
// wheel notch away from the user moves one line towards the minimum
// (TB_LINEUP), towards the user one line towards the maximum. Every change
// made by input is reported to the parent as WM_HSCROLL (kTbsVert:
// WM_VSCROLL), wParam = code in the low word and position in the high word
// (for TB_THUMBTRACK and TB_THUMBPOSITION), lParam = the trackbar's handle.
//
// Geometry of a horizontal trackbar of client width w and height h (a
// vertical one is the same with the axes swapped): the channel runs from
// x = kChannelInset to w - kChannelInset, kChannelThickness high, its top
// at kChannelTop (or centred when h is below kChannelTop * 2 +
// kChannelThickness); the thumb is kThumbLength wide and min(kThumbHeight,
// h - 4) high, centred on the channel; its left edge runs from the
// channel's left at min to the channel's right minus kThumbLength at max,
// rounded to nearest. With kTbsNoThumb the thumb is not drawn (the
// position is kept).
#pragma once

#include <cstdint>

#include "ui/Window.h"

namespace plat {

class TrackBar : public Window {
public:
  static constexpr int32_t kChannelInset = 8;
  static constexpr int32_t kChannelThickness = 4;
  static constexpr int32_t kChannelTop = 8;
  static constexpr int32_t kThumbLength = 11;
  static constexpr int32_t kThumbHeight = 21;

  TrackBar();
  ~TrackBar() override;

  // A child window with kTbs* styles (kWsChild and kWsVisible are added by
  // the caller as usual).
  bool Create(uint32_t style, const Rect& rect, WindowHandle parent, int32_t id);

  int32_t GetPos() const { return pos_; }
  void SetPos(int32_t pos, bool redraw = true);
  int32_t GetRangeMin() const { return min_; }
  int32_t GetRangeMax() const { return max_; }
  void SetRange(int32_t min, int32_t max, bool redraw = true);
  // Draws the thumb or not (kTbsNoThumb), repainting on a change.
  void ShowThumb(bool shown);
  bool ThumbShown() const { return (Style() & kTbsNoThumb) == 0; }
  int32_t GetLineSize() const { return line_; }
  int32_t GetPageSize() const { return page_; }
  Rect GetThumbRect() const;
  Rect GetChannelRect() const;
  bool IsDragging() const { return dragging_; }

  // The arrow keys without Ctrl, Alt or Shift move the focused thumb by
  // the line size before any parent or accelerator takes them.
  bool PreTranslateMessage(Message& m) override;

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override;
  // The default painting: channel, thumb and focus mark.
  virtual void PaintTrackBar(DeviceContext& dc);

private:
  bool Vertical() const { return (Style() & kTbsVert) != 0; }
  int32_t PosFromPixel(int32_t along) const;
  void Notify(uint32_t code, int32_t pos);
  void MoveBy(int32_t delta, uint32_t code);

  int32_t min_ = 0;
  int32_t max_ = 100;
  int32_t pos_ = 0;
  int32_t line_ = 1;
  int32_t page_ = 20;
  bool pageSet_ = false;
  bool dragging_ = false;
  int32_t dragOffset_ = 0;
  int32_t wheelRest_ = 0;
};

}  // namespace plat
