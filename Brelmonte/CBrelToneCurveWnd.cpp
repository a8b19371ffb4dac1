// The tone-curve window.
#include "Brelmonte/CBrelToneCurveWnd.h"

#include <algorithm>

#include "Brelmonte/CBrelDialogSupport.h"
#include "ui/Cursor.h"

// Joins a tone-curve surface to a static control: mouse messages become operations on the surface,
// and its composed pixels are painted back into the window. The window must exist before
// CreateSurface, which sizes the surface from it; later size changes go through OnSize. A left
// press picks or adds a point and hands this object to DragPoint as the device, whose Idle step
// reports the selected point's levels and the change to the parent. Reports are sent messages, so
// the parent handles each one before the code here goes on.
template <class E>
CBrelToneCurveWndT<E>::~CBrelToneCurveWndT() { DestroyWindow(); }

// Without a living parent the message is silently dropped.
template <class E>
void CBrelToneCurveWndT<E>::Send(plat::WParam w, plat::LParam l) {
  const plat::WindowHandle parent = GetParent();
  if (parent && plat::IsWindow(parent)) plat::SendMessage(parent, m_notifyMessage, w, l);
}

template <class E>
plat::LResult CBrelToneCurveWndT<E>::NotifyCurveChanged() {
  const plat::WindowHandle parent = GetParent();
  if (!parent || !plat::IsWindow(parent)) return 0;
  return plat::SendMessage(parent, m_notifyMessage, 0, 0);
}

// The rectangle is in the parent's coordinates, as in OnSize. The call names E because plain
// Create is the window's.
template <class E>
void CBrelToneCurveWndT<E>::CreateSurface() {
  if (!IsAlive()) return;
  const plat::Rect r = cbrel::RectInParent(*this);
  E::Create(QonZRect(r.left, r.top, r.right, r.bottom));
}

// Composes the whole surface but writes only the part of area inside it; an area wholly outside
// writes nothing. GetCurveValue plays no part here, as the pixels come ready from Compose.
template <class E>
void CBrelToneCurveWndT<E>::PaintInto(plat::DeviceContext& dc, const QonZRect& area) {
  QonZRect local;
  this->GetLocalRect(&local);
  const std::vector<uint32_t> px = E::Compose();
  const int32_t w = local.right;
  const int32_t x0 = std::max(area.left, 0), x1 = std::min(area.right, local.right);
  const int32_t y0 = std::max(area.top, 0), y1 = std::min(area.bottom, local.bottom);
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      // Rows follow one another without gaps: with a width of 256, the pixel (3, 2) is entry 515.
      // The top byte, alpha, is dropped.
      const uint32_t p = px[size_t(y) * size_t(w) + size_t(x)];
      dc.SetPixel(x, y, plat::Rgb(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)));
    }
}

template <class E>
void CBrelToneCurveWndT<E>::Present(const QonZRect& area, bool paint) {
  if (!paint || !IsAlive()) return;
  std::unique_ptr<plat::DeviceContext> dc = GetDC();
  if (!dc) return;
  PaintInto(*dc, area);
  ReleaseDC(std::move(dc));
}

template <class E>
QonZPoint* CBrelToneCurveWndT<E>::GetCursorPoint(QonZPoint* out) {
  CWinDeviceInterface::GetCursorPoint(out);
  if (out && IsAlive()) {
    const plat::Point p = ScreenToClient(plat::Point{out->x, out->y});
    *out = QonZPoint(p.x, p.y);
  }
  return out;
}

// The base step comes first so that waiting input is taken in before the levels are read. Without
// a selected point only the change is sent, and it is sent at each step whether or not the point
// moved.
template <class E>
void CBrelToneCurveWndT<E>::Idle(plat::Window* window) {
  CWinDeviceInterface::Idle(window);
  TccbCurvePoint c;
  if (this->GetPoint(this->GetSelected(), &c)) {
    QonZPoint v;
    this->GetCurveValue(&v, c.x);
    // Input goes in the low word and output in the high one: 100 and 150 give 150 << 16 | 100, or
    // 9830500.
    Send(1, plat::MakeLParam(uint32_t(v.x), uint32_t(v.y)));
  }
  NotifyCurveChanged();
}

template <class E>
void CBrelToneCurveWndT<E>::OnMouseMove(plat::Point p) {
  // Capture lets the move that leaves the window still arrive here, so that the test below can see
  // it.
  if (m_trackMouse) plat::SetCapture(Handle());
  const QonZPoint q(p.x, p.y);
  const int32_t hit = this->HitTest(q);
  plat::SetCursor(hit < 0 ? plat::CursorShape::Arrow : plat::CursorShape::SizeAll);
  TccbCurvePoint c;
  QonZPoint v;
  this->GetCurveValue(&v, this->ScreenToCurve(&c, q)->x);
  Send(1, plat::MakeLParam(uint32_t(v.x), uint32_t(v.y)));
  const plat::Point s = ClientToScreen(p);
  const plat::Rect wr = GetWindowRect();
  // Compared in screen coordinates, with right and bottom outside. The -1 follows the levels
  // already sent for this move, so the parent ends with the pointer gone.
  if (m_trackMouse && !(s.x >= wr.left && s.x < wr.right && s.y >= wr.top && s.y < wr.bottom)) {
    Send(1, plat::LParam(-1));
    if (plat::GetCapture() == Handle()) plat::ReleaseCapture();
  }
}

template <class E>
void CBrelToneCurveWndT<E>::OnLButtonDown(plat::Point p) {
  // The focus is taken even when the curve is disabled.
  plat::SetFocus(Handle());
  if (!this->IsEnabled()) return;
  const QonZPoint q(p.x, p.y);
  int32_t hit = this->HitTest(q);
  plat::SetCursor(plat::CursorShape::SizeAll);
  if (hit >= 0) {
    this->DragPoint(hit, this);
  } else {
    this->AddPoint(q, true);
    // The new point's index is found by testing the same place again; a miss means there is
    // nothing to drag.
    hit = this->HitTest(q);
    if (hit > 0) this->DragPoint(hit, this);
  }
  NotifyCurveChanged();
  m_trackMouse = true;
}

// A click that hits no point changes nothing and sends no notice.
template <class E>
void CBrelToneCurveWndT<E>::OnRButtonDown(plat::Point p) {
  if (!this->IsEnabled()) return;
  const int32_t hit = this->HitTest(QonZPoint(p.x, p.y));
  plat::SetCursor(plat::CursorShape::SizeAll);
  if (hit >= 0) {
    this->RemovePoint(hit, true);
    NotifyCurveChanged();
  }
}

template <class E>
void CBrelToneCurveWndT<E>::OnPaint() {
  plat::PaintContext pc(*this);
  const plat::Rect r = pc.PaintRect();
  PaintInto(pc.Dc(), QonZRect(r.left, r.top, r.right, r.bottom));
}

template <class E>
void CBrelToneCurveWndT<E>::OnLButtonUp() {
  m_trackMouse = false;
  if (plat::GetCapture() == Handle()) plat::ReleaseCapture();
}

template <class E>
void CBrelToneCurveWndT<E>::OnEnable(bool enabled) {
  this->SetEnabled(enabled, true);
}

// Runs after the default handling, so the window's new rectangle is the one read.
template <class E>
void CBrelToneCurveWndT<E>::OnSize() {
  const plat::Rect c = cbrel::RectInParent(*this);
  E::Resize(QonZRect(c.left, c.top, c.right, c.bottom), true);
}

template <class E>
plat::LResult CBrelToneCurveWndT<E>::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  // Signed, because captured moves can have negative coordinates.
  const plat::Point p{int16_t(plat::LoWord(uintptr_t(l))), int16_t(plat::HiWord(uintptr_t(l)))};
  switch (message) {
    case plat::kWmPaint:
      OnPaint();
      return 0;
    case plat::kWmEraseBkgnd: return 1;
    case plat::kWmMouseMove:
      OnMouseMove(p);
      return Static::WindowProc(message, w, l);
    case plat::kWmLButtonDown:
      OnLButtonDown(p);
      return Static::WindowProc(message, w, l);
    case plat::kWmLButtonUp:
      OnLButtonUp();
      return Static::WindowProc(message, w, l);
    case plat::kWmRButtonDown:
      OnRButtonDown(p);
      return Static::WindowProc(message, w, l);
    case plat::kWmEnable: {
      const plat::LResult r = Static::WindowProc(message, w, l);
      OnEnable(w != 0);
      return r;
    }
    case plat::kWmSize: {
      const plat::LResult r = Static::WindowProc(message, w, l);
      OnSize();
      return r;
    }
    default: return Static::WindowProc(message, w, l);
  }
}

// The member bodies live in this source and the header declares these two instances extern, so a
// further surface type needs a line in both places to link.
template class CBrelToneCurveWndT<TccbToneCurve>;
template class CBrelToneCurveWndT<TccbToneCurveRGB>;

// The qualified call reaches the surface's method, which this one hides; unqualified it would call
// itself.
void CBrelToneCurveRGBWnd::AddIndicatorPoints() {
  TccbToneCurveRGB::AddIndicatorPoints(this);
  NotifyCurveChanged();
}
