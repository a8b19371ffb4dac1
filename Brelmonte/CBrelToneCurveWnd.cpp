// The tone-curve window.
#include "Brelmonte/CBrelToneCurveWnd.h"

#include "platform/Cursor.h"

template <class E>
CBrelToneCurveWndT<E>::~CBrelToneCurveWndT() { DestroyWindow(); }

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

template <class E>
int16_t CBrelToneCurveWndT<E>::OnCurveSetup(const QonZRect& rect) {
  const int16_t st = this->Setup(rect);
  m_notifyMessage = CTLM_CURVENOTIFY;
  return st;
}

template <class E>
void CBrelToneCurveWndT<E>::Present(const QonZRect& area, bool draw) {
  if (!draw || !IsAlive() || !this->GetPicture()) return;
  std::unique_ptr<plat::DeviceContext> dc = GetDC();
  if (!dc) return;
  const QonZRect r = this->GetDisplayRect();
  CBrelDrawTccb(dc.get(), this->GetPicture(), r.left, r.top, 1.0, plat::Rect{area.left, area.top, area.right, area.bottom});
  ReleaseDC(std::move(dc));
}

template <class E>
plat::Point* CBrelToneCurveWndT<E>::GetCursorPos(plat::Point* out) {
  CWinDeviceInterface::GetCursorPos(out);
  if (out && IsAlive()) *out = ScreenToClient(*out);
  return out;
}

template <class E>
void CBrelToneCurveWndT<E>::Yield(plat::Window* window) {
  CWinDeviceInterface::Yield(window);
  TccbCurvePoint c;
  if (this->GetPoint(this->m_currentPoint, &c)) {
    int32_t x = 0, y = 0;
    this->CurveToOutput(c, &x, &y);
    Send(1, plat::MakeLParam(uint32_t(x), uint32_t(y)));
  }
  NotifyCurveChanged();
}

template <class E>
void CBrelToneCurveWndT<E>::OnMouseMove(plat::Point p) {
  if (m_trackMouse) plat::SetCapture(Handle());
  const int32_t hit = this->HitTest(QonZPoint(p.x, p.y));
  plat::SetCursor(hit < 0 ? plat::CursorShape::Arrow : plat::CursorShape::SizeAll);
  int32_t x = 0, y = 0;
  this->CurveToOutput(this->WindowToCurve(QonZPoint(p.x, p.y)), &x, &y);
  Send(1, plat::MakeLParam(uint32_t(x), uint32_t(y)));
  const plat::Point s = ClientToScreen(p);
  const plat::Rect wr = GetWindowRect();
  if (m_trackMouse && !(s.x >= wr.left && s.x < wr.right && s.y >= wr.top && s.y < wr.bottom)) {
    Send(1, plat::LParam(-1));
    if (plat::GetCapture() == Handle()) plat::ReleaseCapture();
  }
}

template <class E>
void CBrelToneCurveWndT<E>::OnLButtonDown(plat::Point p) {
  plat::SetFocus(Handle());
  const QonZPoint q(p.x, p.y);
  int32_t hit = this->HitTest(q);
  plat::SetCursor(plat::CursorShape::SizeAll);
  if (hit >= 0) {
    this->DragPoint(hit, this);
  } else {
    this->AddPoint(q, true);
    hit = this->HitTest(q);
    if (hit > 0) this->DragPoint(hit, this);
  }
  NotifyCurveChanged();
  m_trackMouse = true;
}

template <class E>
void CBrelToneCurveWndT<E>::OnRButtonDown(plat::Point p) {
  const int32_t hit = this->HitTest(QonZPoint(p.x, p.y));
  plat::SetCursor(plat::CursorShape::SizeAll);
  if (hit >= 0) {
    this->RemovePoint(hit, true);
    NotifyCurveChanged();
  }
}

template <class E>
plat::LResult CBrelToneCurveWndT<E>::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  const plat::Point p{int16_t(plat::LoWord(uintptr_t(l))), int16_t(plat::HiWord(uintptr_t(l)))};
  switch (message) {
    case plat::kWmPaint: {
      plat::PaintContext pc(*this);
      const plat::Rect r = pc.PaintRect();
      this->Draw(QonZRect(r.left, r.top, r.right, r.bottom), true);
      return 0;
    }
    case plat::kWmEraseBkgnd: return 1;
    case plat::kWmMouseMove:
      OnMouseMove(p);
      return Static::WindowProc(message, w, l);
    case plat::kWmLButtonDown:
      OnLButtonDown(p);
      return Static::WindowProc(message, w, l);
    case plat::kWmLButtonUp:
      m_trackMouse = false;
      if (plat::GetCapture() == Handle()) plat::ReleaseCapture();
      return Static::WindowProc(message, w, l);
    case plat::kWmRButtonDown:
      OnRButtonDown(p);
      return Static::WindowProc(message, w, l);
    case plat::kWmEnable: {
      const plat::LResult r = Static::WindowProc(message, w, l);
      this->SetEnabled(w != 0, true);
      return r;
    }
    case plat::kWmSize: {
      const plat::LResult r = Static::WindowProc(message, w, l);
      const plat::Rect c = GetClientRect();
      this->SetRect(QonZRect(c.left, c.top, c.right, c.bottom), true);
      return r;
    }
    default: return Static::WindowProc(message, w, l);
  }
}

template class CBrelToneCurveWndT<TccbToneCurve>;
template class CBrelToneCurveWndT<TccbToneCurveRGB>;

void CBrelToneCurveRGBWnd::AddMarkerPoints() {
  TccbToneCurveRGB::AddMarkerPoints(this);
  NotifyCurveChanged();
}
