// The four-curve tone-curve editor.
#include "Brelmonte/TccbToneCurveRGB.h"

#include <algorithm>

int16_t TccbToneCurveRGB::Setup(const QonZRect& rect) {
  const int16_t st = TccbToneCurve::Setup(rect);
  for (auto& c : curves_) c = {{0, 0}, {1, 1}};
  shown_ = kMaster;
  return st;
}

void TccbToneCurveRGB::SelectCurve(int32_t curve, bool redraw) {
  if (curve < 0 || curve > 3 || curve == shown_) return;
  curves_[size_t(shown_)] = points_;
  shown_ = curve;
  points_ = curves_[size_t(curve)];
  m_currentPoint = -1;
  if (redraw) Redraw();
}

std::vector<TccbCurvePoint> TccbToneCurveRGB::GetCurve(int32_t curve) const {
  if (curve < 0 || curve > 3) return {};
  return curve == shown_ ? points_ : curves_[size_t(curve)];
}

void TccbToneCurveRGB::SetMarker(uint8_t red, uint8_t green, uint8_t blue, bool flag) {
  m_marker[0] = blue;
  m_marker[1] = green;
  m_marker[2] = red;
  m_marker[3] = flag ? 1 : 0;
}

void TccbToneCurveRGB::AddMarkerPoints(plat::Window* window) {
  if (!IsEnabled()) return;
  const double b = m_marker[0], g = m_marker[1], r = m_marker[2];
  const double inputs[4] = {0.299 * r + 0.587 * g + 0.114 * b, r, g, b};
  curves_[size_t(shown_)] = points_;
  const QonZRect area = GetDisplayRect();
  TccbCurvePoint shownPoint{-1, -1};
  for (int32_t k = 0; k < 4; ++k) {
    std::vector<TccbCurvePoint>& curve = curves_[size_t(k)];
    TccbCurvePoint c;
    c.x = std::clamp(inputs[k] / 255, 0.002, 0.999);
    c.y = std::clamp(Evaluate(curve, c.x), 0.0, 1.0);
    const QonZPoint at = CurveToWindow(c);
    if (at.x < area.left || at.x >= area.right || at.y < area.top || at.y >= area.bottom) continue;
    if (InsertPoint(&curve, c) >= 0 && k == shown_) shownPoint = c;
  }
  points_ = curves_[size_t(shown_)];
  Redraw();
  if (shownPoint.x < 0) return;
  const int32_t hit = HitTest(CurveToWindow(shownPoint));
  if (hit > 0) DragPoint(hit, window);
}
