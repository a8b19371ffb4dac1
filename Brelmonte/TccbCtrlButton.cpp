// State images, press tracking and the display layer of the image button.
#include "Brelmonte/TccbCtrlButton.h"

#include "QonBasicLibs/drawing/QonZBSBase.h"

// Turns pointer input into one of eight button states and shows the matching image. Tracking
// methods compute new state bits and pass them to SetState, which calls UpdateImage on a change;
// that copies the state's element into the display layer and hands it to Render. LoadImages must
// have filled the index table for the right image to appear. The names stand at their state
// numbers, so their order is fixed by the bits.
const char* const TccbCtrlButton::kStateNames[8] = {"N", "P", "S", "PS", "D", "DP", "DS", "DPS"};

TccbCtrlButton::~TccbCtrlButton() { m_display.DeleteAllElements(nullptr, nullptr); }

int32_t TccbCtrlButton::GetStateImageIndex(uint32_t state) { return m_image[state & 7]; }

QonZRect* TccbCtrlButton::GetRect(QonZRect* out) {
  *out = m_rect;
  return out;
}

void TccbCtrlButton::Render(const QonZRect&, const QonZPoint&) {}

void TccbCtrlButton::SetRect(const QonZRect& rect) { m_rect = rect; }

int16_t TccbCtrlButton::LoadImages(QonZLayer* source) {
  const int16_t st = SetResourceLayer(source);
  if (st != 0) return st;
  // Ascending order matters: entries 0 and 1 are settled before later states fall back on them.
  // With only "N" and "P" present, state 6 takes entry 0 and state 7 takes entry 1.
  for (int32_t s = 0; s < 8; ++s) {
    const int32_t i = FindElement(kStateNames[s]);
    if (i >= 0) m_image[s] = i;
    else if (s == 0) m_image[s] = 0;
    else if (s == 1) m_image[s] = m_image[0];
    else m_image[s] = m_image[s & 1];
  }
  return 0;
}

void TccbCtrlButton::UpdateImage() {
  const QonZRect local(0, 0, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
  QonZBSBase* e = HasResourceLayer() ? GetElement(GetStateImageIndex(m_state)) : nullptr;
  QonZBSBase* copy = e ? e->Clone() : nullptr;
  if (!copy) {
    Render(local, QonZPoint(0, 0));
    return;
  }
  m_display.DeleteAllElements(nullptr, nullptr);
  // The layer owns the copy only after a successful insert; otherwise it is deleted here.
  if (m_display.InsertElement(copy, 0, nullptr, nullptr, false, 0) != 0) delete copy;
  QonZRect img;
  e->GetPlacedRect(&img, nullptr);
  const QonZPoint offset((0 - img.left) / 2, (0 - img.top) / 2);
  QonZRect area = local & img;
  if (area.IsEmpty()) area = QonZRect(0, 0, 0, 0);
  if (offset.x > 0) {
    area.left += offset.x;
    area.right += offset.x;
  }
  if (offset.y > 0) {
    area.top += offset.y;
    area.bottom += offset.y;
  }
  Render(area, offset);
}

void TccbCtrlButton::SetState(uint32_t state) {
  // Repeated moves within the same state stop here, without another clone and render.
  if (state == m_state) return;
  m_state = state;
  UpdateImage();
}

bool TccbCtrlButton::Inside(const QonZPoint& p) const {
  return p.x >= 0 && p.y >= 0 && p.x < m_rect.right - m_rect.left && p.y < m_rect.bottom - m_rect.top;
}

int32_t TccbCtrlButton::TrackHover(const QonZPoint& point, plat::Window*) {
  if (m_state & kDisabled) return 0;
  const bool inside = Inside(point);
  SetState(inside ? (m_state | kPointerOver) : (m_state & ~kPointerOver));
  return inside ? 1 : 0;
}

int32_t TccbCtrlButton::TrackPress(const QonZPoint& point, plat::Window* window) {
  if (m_state & kDisabled) return 0;
  if (m_mode == kLatch) {
    SetState(m_state | kPressed);
    return 1;
  }
  if (m_mode != kPush) return 0;
  // If the button is already up, the loop never runs and the press point decides the result.
  QonZPoint last = point;
  while (GetButtonState() & 1) {
    GetCursorPoint(&last);
    SetState(Inside(last) ? (m_state | kPressed | kPointerOver) : (m_state & ~(kPressed | kPointerOver)));
    Idle(window);
  }
  int32_t result = 1;
  if (!Inside(last)) {
    SetState(m_state & ~kPointerOver);
    result = 0;
  }
  // Only the pressed bit goes, so a click completed inside leaves the pointer-over image showing.
  SetState(m_state & ~kPressed);
  return result;
}

void TccbCtrlButton::SetImage(QonZLayer* image) {
  if (image) {
    LoadImages(image);
  } else {
    ReleaseResourceLayer();
    for (int32_t& i : m_image) i = 0;
  }
  m_state = 0;
}

bool TccbCtrlButton::OnMouseMove(const QonZPoint& point) {
  return TrackHover(QonZPoint(point.x - m_rect.left, point.y - m_rect.top), nullptr) != 0;
}
