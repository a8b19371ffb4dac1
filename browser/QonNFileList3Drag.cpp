// Auto-scroll of the file list while something is dragged over it.
#include <algorithm>

#include "browser/QonNFileList3.h"
#include "platform/WindowMessages.h"

void QonNFileList3::DragOverScroll(plat::Point p) {
  const plat::Rect c = list_.GetClientRect();
  const int32_t zoneY = std::min(22, c.Height() / 2), zoneX = std::min(22, c.Width() / 2);
  uint32_t d = 0;
  if (p.y < c.top + zoneY)
    d |= 1;
  else if (p.y >= c.bottom - zoneY)
    d |= 2;
  if (p.x < c.left + zoneX)
    d |= 4;
  else if (p.x >= c.right - zoneX)
    d |= 8;
  scrollDirections_ = d;
  if (d && !scrollTimer_) {
    scrollTimer_ = SetTimer(kAutoScrollTimer, kAutoScrollMs) == kAutoScrollTimer;
    if (!scrollTimer_) KillTimer(kAutoScrollTimer);
  }
}

void QonNFileList3::StopAutoScroll() {
  if (scrollTimer_) KillTimer(kAutoScrollTimer);
  scrollTimer_ = false;
}

void QonNFileList3::OnAutoScrollTimer() {
  StopAutoScroll();  // one tick per arming
  if (!scrollDirections_) return;
  plat::Rect first{0, 0, 0, 0};
  if (list_.GetItemCount() > 0) list_.GetItemRect(0, &first, plat::kLvirBounds);
  const int32_t h = std::max(first.Height(), 32), w = std::max(first.Width(), 64);
  int32_t dx = 0, dy = 0;
  if (scrollDirections_ & 1) dy = -h;
  if (scrollDirections_ & 2) dy = h;
  if (scrollDirections_ & 4) dx = -w;
  if (scrollDirections_ & 8) dx = w;
  list_.Scroll(dx, dy);
  list_.UpdateWindow();
  scrollDirections_ = 0;
}
