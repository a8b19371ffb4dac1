// The tone-curve windows: a static control of a tone dialog that holds a
// tone-curve surface (one curve, or the master and channel curves), shows
// its display layer, turns the mouse into its operations, picks the cursor
// and tells the dialog when the curve changed and which levels lie under
// the pointer.
#pragma once

#include <cstdint>

#include "Brelmonte/CBrelTccbAccess.h"
#include "Brelmonte/TccbToneCurve.h"
#include "Brelmonte/TccbToneCurveRGB.h"
#include "ui/DeviceContext.h"
#include "ui/Static.h"

// To the parent: (0, 0) the curve changed; (1, input | output << 16) the
// levels under the pointer or of the point dragged; (1, -1) the pointer
// left the window.
constexpr uint32_t CTLM_CURVENOTIFY = plat::kWmUser + 101;

template <class Surface>
class CBrelToneCurveWndT : public plat::Static, public Surface, public CWinDeviceInterface, public CBrelTccbAccess {
public:
  CBrelToneCurveWndT() = default;
  ~CBrelToneCurveWndT() override;
  // Create is the window's; the surface's is CreateSurface.
  using plat::Static::Create;

  virtual plat::LResult NotifyCurveChanged();
  // The surface's Create on the window's rectangle in its parent.
  void CreateSurface();
  // The surface on a given control rectangle (its size is what counts).
  void OnCurveSetup(const QonZRect& rect) { Surface::Create(rect); }
  // Paints the composed display layer over area.
  void Present(const QonZRect& area, bool paint) override;
  void PaintInto(plat::DeviceContext& dc, const QonZRect& area);
  // Client coordinates.
  QonZPoint* GetCursorPoint(QonZPoint* out) override;
  // The device's step, then the dragged point's levels and the change to
  // the parent.
  void Idle(plat::Window* window) override;

  bool m_trackMouse = true;
  uint32_t m_notifyMessage = CTLM_CURVENOTIFY;

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  void Send(plat::WParam w, plat::LParam l);
  // The message handlers (WindowProc does the default handling around them).
  void OnPaint();
  void OnMouseMove(plat::Point p);
  void OnLButtonDown(plat::Point p);
  void OnLButtonUp();
  void OnRButtonDown(plat::Point p);
  void OnEnable(bool enabled);
  void OnSize();
};

extern template class CBrelToneCurveWndT<TccbToneCurve>;
extern template class CBrelToneCurveWndT<TccbToneCurveRGB>;

using CBrelToneCurveWnd = CBrelToneCurveWndT<TccbToneCurve>;

class CBrelToneCurveRGBWnd : public CBrelToneCurveWndT<TccbToneCurveRGB> {
public:
  // The indicator's points added to the four curves, the current one's
  // dragged, then the change to the parent.
  void AddIndicatorPoints();
};
