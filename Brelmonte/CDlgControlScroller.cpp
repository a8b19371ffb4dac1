// The detailed develop dialog's place in the view, scrolled in a short
// column.
#include "Brelmonte/CDlgControlScroller.h"

#include <algorithm>

#include "Brelmonte/CBrelDialogSupport.h"
#include "Brelmonte/CDlgControl.h"

// Hosts the detailed dialog in a child window that shows part of it and scrolls the rest. Create
// makes the window, the bar and the dialog, then measures the content. Size changes, bar messages
// and the wheel all end in LayOut, which decides whether the bar shows, limits scrollY_ and moves
// the dialog up by that amount. The dialog pointer is stored only once the dialog exists, so a
// size message arriving earlier does nothing.
bool CDlgControlScroller::Create(plat::WindowHandle parent, brelwin::CDlgControl* dialog) {
  if (dialog == nullptr || !plat::Window::Create(0, "", plat::kWsChild, plat::Rect{0, 0, 0, 0},
                                                 parent))
    return false;
  bar_.Create(0, "", plat::kWsChild | plat::kSbsVert, plat::Rect{0, 0, 0, 0}, Handle(), kIdVScroll);
  if (!dialog->Create(Handle())) return false;
  dialog_ = dialog;
  const plat::Rect content = dialog->MapDialogRect(brelwin::CDlgControl::ContentUnits());
  contentWidth_ = content.Width();
  contentHeight_ = content.Height();
  LayOut();
  return true;
}

namespace {
int32_t BarWidth() { return std::max(plat::GetSystemMetrics(plat::kSmCxVScroll), 12); }
}  // namespace

int32_t CDlgControlScroller::WidthFor(int32_t height) const {
  return contentWidth_ + (contentHeight_ > height ? BarWidth() : 0);
}

void CDlgControlScroller::LayOut() {
  if (!IsAlive() || dialog_ == nullptr || !dialog_->IsAlive()) return;
  const plat::Rect client = GetClientRect();
  const int32_t barWidth = BarWidth();
  barShown_ = contentHeight_ > client.Height();
  const int32_t viewW = std::max(0, client.Width() - (barShown_ ? barWidth : 0));
  if (barShown_) {
    plat::ScrollInfo info;
    info.mask = plat::kSifAll;
    info.min = 0;
    // Content of 900 in a client height of 600 gives max 899 and page 600, so the thumb stops at
    // 899 - 600 + 1 = 300, the same limit the clamp below uses.
    info.max = contentHeight_ - 1;
    info.page = uint32_t(std::max(1, client.Height()));
    info.pos = scrollY_;
    bar_.SetScrollInfo(info, true);
    bar_.SetWindowPos(plat::kHwndTop, viewW, 0, barWidth, client.Height(), plat::kSwpNoActivate | plat::kSwpShowWindow);
  } else {
    bar_.ShowWindow(plat::kSwHide);
  }
  // ScrollTo stores its argument unchecked, so the limit is applied here; the bar then gets the
  // corrected position.
  scrollY_ = barShown_ ? std::clamp(scrollY_, 0, std::max(0, contentHeight_ - client.Height())) : 0;
  if (barShown_) bar_.SetScrollInfo(plat::ScrollInfo{plat::kSifPos, 0, 0, 0, scrollY_, 0}, true);
  dialog_->SetWindowPos({}, 0, -scrollY_, viewW, std::max(contentHeight_, client.Height()),
                        plat::kSwpNoZOrder | plat::kSwpNoActivate);
  dialog_->PlacePages();
}

void CDlgControlScroller::ScrollTo(int32_t y) {
  scrollY_ = y;
  LayOut();
}

plat::LResult CDlgControlScroller::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case plat::kWmSize:
      LayOut();
      return 0;
    case plat::kWmVScroll: {
      int32_t pos = 0;
      if (barShown_ && cbrel::ScrolledPosition(bar_.State(), uint32_t(w) & 0xFFFF, &pos)) ScrollTo(pos);
      return 0;
    }
    case plat::kWmMouseWheel:
      // One wheel notch is 120 and moves 40 pixels; a positive delta scrolls up. Multiplying first
      // keeps small deltas: 30 gives 10.
      if (barShown_) ScrollTo(scrollY_ - int16_t(uint32_t(w) >> 16) * 40 / 120);
      return 0;
    default:
      break;
  }
  return plat::Window::WindowProc(message, w, l);
}
