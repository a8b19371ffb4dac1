// The place of the detailed develop dialog in the view: a child window as
// wide and high as the panel's column that holds the dialog and its pages
// at their full height, with a vertical scroll bar while the column is
// shorter than they are (as the standard panel scrolls its own controls).
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "ui/ScrollBar.h"
#include "ui/Window.h"

namespace brelwin {
class CDlgControl;
}

class CDlgControlScroller : public plat::Window {
public:
  static constexpr int32_t kIdVScroll = 1902;

  // The window as a hidden child of parent, then the dialog created in it
  // (false when a window could not be made).
  bool Create(plat::WindowHandle parent, brelwin::CDlgControl* dialog);
  // The dialog and its pages placed for the window's size and the scroll
  // position (the bar shown while needed).
  void LayOut();
  // Scrolls to y (held between 0 and the bar's end).
  void ScrollTo(int32_t y);
  int32_t ScrollY() const { return scrollY_; }
  bool BarShown() const { return barShown_; }
  // The height the dialog and its pages need, in pixels.
  int32_t ContentHeight() const { return contentHeight_; }
  // The width they need in a window height pixels high (their own, and
  // the bar's while it is needed).
  int32_t WidthFor(int32_t height) const;

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  brelwin::CDlgControl* dialog_ = nullptr;
  plat::ScrollBar bar_;
  int32_t contentWidth_ = 0;
  int32_t contentHeight_ = 0;
  int32_t scrollY_ = 0;
  bool barShown_ = false;
};
