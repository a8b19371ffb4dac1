// The tone-curve window.
#include "Brelmonte/CBrelToneCurveWnd.h"

#include "platform/Cursor.h"

CBrelToneCurveWnd::~CBrelToneCurveWnd() { DestroyWindow(); }

void CBrelToneCurveWnd::Send(plat::WParam w, plat::LParam l) {
  const plat::WindowHandle parent = GetParent();
  if (parent && plat::IsWindow(parent)) plat::SendMessage(parent, m_notifyMessage, w, l);
}

plat::LResult CBrelToneCurveWnd::NotifyCurveChanged() {
  const plat::WindowHandle parent = GetParent();
  if (!parent || !plat::IsWindow(parent)) return 0;
  return plat::SendMessage(parent, m_notifyMessage, 0, 0);
}

int16_t CBrelToneCurveWnd::OnCurveSetup(const QonZRect& rect) {
  const int16_t st = Setup(rect);
  m_notifyMessage = CTLM_CURVENOTIFY;
  return st;
}

void CBrelToneCurveWnd::Present(const QonZRect& area, bool draw) {
  if (!draw || !IsAlive() || !GetPicture()) return;
  std::unique_ptr<plat::DeviceContext> dc = GetDC();
  if (!dc) return;
  const QonZRect r = GetDisplayRect();
  CBrelDrawTccb(dc.get(), GetPicture(), r.left, r.top, 1.0, plat::Rect{area.left, area.top, area.right, area.bottom});
  ReleaseDC(std::move(dc));
}

plat::Point* CBrelToneCurveWnd::GetCursorPos(plat::Point* out) {
  CWinDeviceInterface::GetCursorPos(out);
  if (out && IsAlive()) *out = ScreenToClient(*out);
  return out;
}

void CBrelToneCurveWnd::Yield(plat::Window* window) {
  CWinDeviceInterface::Yield(window);
  TccbCurvePoint c;
  if (GetPoint(m_currentPoint, &c)) {
    int32_t x = 0, y = 0;
    CurveToOutput(c, &x, &y);
    Send(1, plat::MakeLParam(uint32_t(x), uint32_t(y)));
  }
  NotifyCurveChanged();
}

void CBrelToneCurveWnd::OnMouseMove(plat::Point p) {
  if (m_trackMouse) plat::SetCapture(Handle());
  const int32_t hit = HitTest(QonZPoint(p.x, p.y));
  plat::SetCursor(hit < 0 ? plat::CursorShape::Arrow : plat::CursorShape::SizeAll);
  int32_t x = 0, y = 0;
  CurveToOutput(WindowToCurve(QonZPoint(p.x, p.y)), &x, &y);
  Send(1, plat::MakeLParam(uint32_t(x), uint32_t(y)));
  const plat::Point s = ClientToScreen(p);
  const plat::Rect wr = GetWindowRect();
  if (m_trackMouse && !(s.x >= wr.left && s.x < wr.right && s.y >= wr.top && s.y < wr.bottom)) {
    Send(1, plat::LParam(-1));
    if (plat::GetCapture() == Handle()) plat::ReleaseCapture();
  }
}

void CBrelToneCurveWnd::OnLButtonDown(plat::Point p) {
  plat::SetFocus(Handle());
  const QonZPoint q(p.x, p.y);
  int32_t hit = HitTest(q);
  plat::SetCursor(plat::CursorShape::SizeAll);
  if (hit >= 0) {
    DragPoint(hit, this);
  } else {
    AddPoint(q, true);
    hit = HitTest(q);
    if (hit > 0) DragPoint(hit, this);
  }
  NotifyCurveChanged();
  m_trackMouse = true;
}

void CBrelToneCurveWnd::OnRButtonDown(plat::Point p) {
  const int32_t hit = HitTest(QonZPoint(p.x, p.y));
  plat::SetCursor(plat::CursorShape::SizeAll);
  if (hit >= 0) {
    RemovePoint(hit, true);
    NotifyCurveChanged();
  }
}

plat::LResult CBrelToneCurveWnd::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  const plat::Point p{int16_t(plat::LoWord(uintptr_t(l))), int16_t(plat::HiWord(uintptr_t(l)))};
  switch (message) {
    case plat::kWmPaint: {
      plat::PaintContext pc(*this);
      const plat::Rect r = pc.PaintRect();
      Draw(QonZRect(r.left, r.top, r.right, r.bottom), true);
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
      SetEnabled(w != 0, true);
      return r;
    }
    case plat::kWmSize: {
      const plat::LResult r = Static::WindowProc(message, w, l);
      const plat::Rect c = GetClientRect();
      SetRect(QonZRect(c.left, c.top, c.right, c.bottom), true);
      return r;
    }
    default: return Static::WindowProc(message, w, l);
  }
}
