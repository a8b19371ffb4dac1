// State and image bookkeeping of the image button.
#include "Brelmonte/TccbCtrlButton.h"

#include <initializer_list>

void TccbCtrlButton::SetImage(QonZLayer* image) {
  if (image) Register(image);
  else Clear();
  m_state = 0;
}

void TccbCtrlButton::SetRect(const QonZRect& rect) { m_rect = rect; }

void TccbCtrlButton::SetState(uint32_t state) {
  if (state == m_state) return;
  m_state = state;
  Redraw();
}

bool TccbCtrlButton::OnMouseMove(const QonZPoint& point) {
  if (m_state & kDisabled) return false;
  const bool inside =
      point.x >= m_rect.left && point.x < m_rect.right && point.y >= m_rect.top && point.y < m_rect.bottom;
  SetState(inside ? (m_state | kPointerOver) : (m_state & ~kPointerOver));
  return inside;
}

int32_t TccbCtrlButton::GetStateImageIndex(uint32_t state) {
  state &= 7;
  const int32_t n = GetCount();
  if (int32_t(state) < n) return int32_t(state);
  for (uint32_t bit : {uint32_t(kDisabled), uint32_t(kPressed), uint32_t(kPointerOver)})
    if ((state & bit) && int32_t(bit) < n) return int32_t(bit);
  return 0;
}

void TccbCtrlButton::Draw(const QonZRect&, const QonZPoint&) {}

void TccbCtrlButton::Redraw() { Draw(m_rect, QonZPoint(0, 0)); }
