// The tone-curve windows: a static control of a tone dialog that holds a
// curve editor (one curve, or the master and channel curves), turns the
// mouse into its operations, picks the cursor and tells the dialog when
// the curve changed and which curve coordinates lie under the cursor.
#pragma once

#include <cstdint>

#include "Brelmonte/CBrelTccbAccess.h"
#include "Brelmonte/TccbToneCurve.h"
#include "Brelmonte/TccbToneCurveRGB.h"
#include "platform/Static.h"

// To the parent: (0, 0) the curve changed; (1, x | y << 16) the curve
// coordinates under the cursor or of the point dragged; (1, -1) the cursor
// left the window.
constexpr uint32_t CTLM_CURVENOTIFY = plat::kWmUser + 101;

template <class Editor>
class CBrelToneCurveWndT : public plat::Static, public Editor, public CWinDeviceInterface, public CBrelTccbAccess {
public:
  CBrelToneCurveWndT() = default;
  ~CBrelToneCurveWndT() override;

  virtual plat::LResult NotifyCurveChanged();
  // The editor's set-up, then the notification message.
  int16_t OnCurveSetup(const QonZRect& rect);
  void Present(const QonZRect& area, bool draw) override;
  // Client coordinates.
  plat::Point* GetCursorPos(plat::Point* out) override;
  // The device's yield, then the dragged point's coordinates and the
  // change to the parent.
  void Yield(plat::Window* window) override;

  bool m_trackMouse = true;
  uint32_t m_notifyMessage = CTLM_CURVENOTIFY;

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  void Send(plat::WParam w, plat::LParam l);
  void OnMouseMove(plat::Point p);
  void OnLButtonDown(plat::Point p);
  void OnRButtonDown(plat::Point p);
};

extern template class CBrelToneCurveWndT<TccbToneCurve>;
extern template class CBrelToneCurveWndT<TccbToneCurveRGB>;

using CBrelToneCurveWnd = CBrelToneCurveWndT<TccbToneCurve>;

class CBrelToneCurveRGBWnd : public CBrelToneCurveWndT<TccbToneCurveRGB> {
public:
  // The marker colour added to the four curves, its point on the curve
  // shown made current, then the change to the parent.
  void AddMarkerPoints();
};
