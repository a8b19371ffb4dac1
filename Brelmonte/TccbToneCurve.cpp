// The tone-curve editor.
#include "Brelmonte/TccbToneCurve.h"

#include <algorithm>
#include <cmath>

#include "Brelmonte/CBrelTccbAccess.h"
#include "QonBasicLibs/tiles/QonZTccb.h"

namespace {
constexpr uint32_t Argb(uint8_t r, uint8_t g, uint8_t b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b; }
}  // namespace

TccbToneCurve::TccbToneCurve() { points_ = {{0, 0}, {1, 1}}; }

TccbToneCurve::~TccbToneCurve() { CBrelDeleteTccb(picture_); }

int16_t TccbToneCurve::Setup(const QonZRect& rect) {
  points_ = {{0, 0}, {1, 1}};
  m_currentPoint = -1;
  rect_ = rect;
  return 0;
}

void TccbToneCurve::SetPoints(const std::vector<TccbCurvePoint>& points) {
  if (points.size() < 2) return;
  points_ = points;
  std::sort(points_.begin(), points_.end(), [](const TccbCurvePoint& a, const TccbCurvePoint& b) { return a.x < b.x; });
}

TccbCurvePoint TccbToneCurve::WindowToCurve(const QonZPoint& p) const {
  const double w = std::max(1, rect_.right - rect_.left - 1), h = std::max(1, rect_.bottom - rect_.top - 1);
  return {std::clamp((p.x - rect_.left) / w, 0.0, 1.0), std::clamp((rect_.bottom - 1 - p.y) / h, 0.0, 1.0)};
}

QonZPoint TccbToneCurve::CurveToWindow(const TccbCurvePoint& c) const {
  const double w = rect_.right - rect_.left - 1, h = rect_.bottom - rect_.top - 1;
  return QonZPoint(rect_.left + int32_t(std::lround(c.x * w)), rect_.bottom - 1 - int32_t(std::lround(c.y * h)));
}

void TccbToneCurve::CurveToOutput(const TccbCurvePoint& c, int32_t* x, int32_t* y) const {
  *x = int32_t(std::lround(std::clamp(c.x, 0.0, 1.0) * kOutputMax));
  *y = int32_t(std::lround(std::clamp(c.y, 0.0, 1.0) * kOutputMax));
}

int32_t TccbToneCurve::HitTest(const QonZPoint& p) const {
  for (size_t i = 0; i < points_.size(); ++i) {
    const QonZPoint c = CurveToWindow(points_[i]);
    if (std::abs(p.x - c.x) <= kMarkerHalf && std::abs(p.y - c.y) <= kMarkerHalf) return int32_t(i);
  }
  return -1;
}

int32_t TccbToneCurve::InsertPoint(std::vector<TccbCurvePoint>* points, const TccbCurvePoint& c) {
  if (points->empty() || c.x <= points->front().x || c.x >= points->back().x) return -1;
  for (const TccbCurvePoint& q : *points)
    if (std::abs(q.x - c.x) < kMinSpacing) return -1;
  auto at = std::upper_bound(points->begin(), points->end(), c.x,
                             [](double x, const TccbCurvePoint& q) { return x < q.x; });
  const int32_t index = int32_t(at - points->begin());
  points->insert(at, c);
  return index;
}

double TccbToneCurve::Evaluate(const std::vector<TccbCurvePoint>& points, double x) {
  if (points.empty()) return x;
  if (x <= points.front().x) return points.front().y;
  for (size_t i = 1; i < points.size(); ++i)
    if (x <= points[i].x) {
      const TccbCurvePoint& a = points[i - 1];
      const TccbCurvePoint& b = points[i];
      return b.x > a.x ? a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x) : b.y;
    }
  return points.back().y;
}

int32_t TccbToneCurve::AddPoint(const QonZPoint& p, bool redraw) {
  if (!enabled_ || p.x < rect_.left || p.x >= rect_.right || p.y < rect_.top || p.y >= rect_.bottom) return -1;
  const int32_t index = InsertPoint(&points_, WindowToCurve(p));
  if (index >= 0 && redraw) Redraw();
  return index;
}

bool TccbToneCurve::RemovePoint(int32_t index, bool redraw) {
  if (!enabled_ || index <= 0 || index >= int32_t(points_.size()) - 1) return false;
  points_.erase(points_.begin() + index);
  if (m_currentPoint >= int32_t(points_.size())) m_currentPoint = -1;
  if (redraw) Redraw();
  return true;
}

bool TccbToneCurve::GetPoint(int32_t index, TccbCurvePoint* out) const {
  if (index < 0 || index >= int32_t(points_.size()) || !out) return false;
  *out = points_[size_t(index)];
  return true;
}

void TccbToneCurve::DragPoint(int32_t index, plat::Window* window) {
  if (!enabled_ || index < 0 || index >= int32_t(points_.size())) return;
  m_currentPoint = index;
  while (GetMouseButtons() & 1) {
    plat::Point p{};
    GetCursorPos(&p);
    TccbCurvePoint c = WindowToCurve(QonZPoint(p.x, p.y));
    const size_t i = size_t(index);
    if (i == 0 || i + 1 == points_.size()) {
      c.x = points_[i].x;
    } else {
      c.x = std::clamp(c.x, points_[i - 1].x + kMinSpacing, points_[i + 1].x - kMinSpacing);
    }
    if (c.x != points_[i].x || c.y != points_[i].y) {
      points_[i] = c;
      Redraw();
    }
    Yield(window);
  }
}

void TccbToneCurve::SetEnabled(bool enabled, bool redraw) {
  enabled_ = enabled;
  if (redraw) Redraw();
}

void TccbToneCurve::SetRect(const QonZRect& rect, bool redraw) {
  rect_ = rect;
  if (redraw) Redraw();
}

void TccbToneCurve::Render() {
  const int32_t w = rect_.right - rect_.left, h = rect_.bottom - rect_.top;
  CBrelDeleteTccb(picture_);
  picture_ = nullptr;
  if (w <= 0 || h <= 0) return;
  const uint32_t back = enabled_ ? Argb(255, 255, 255) : Argb(236, 233, 216);
  const uint32_t grid = Argb(208, 208, 208), line = enabled_ ? Argb(0, 0, 0) : Argb(128, 128, 128);
  const uint32_t marker = enabled_ ? Argb(0, 0, 160) : Argb(128, 128, 128), current = Argb(220, 0, 0);
  std::vector<uint32_t> px(size_t(w) * size_t(h), back);
  auto put = [&](int32_t x, int32_t y, uint32_t c) {
    x -= rect_.left;
    y -= rect_.top;
    if (x >= 0 && x < w && y >= 0 && y < h) px[size_t(y) * size_t(w) + size_t(x)] = c;
  };
  for (int32_t k = 1; k < 4; ++k) {
    for (int32_t y = 0; y < h; ++y) put(rect_.left + (w - 1) * k / 4, rect_.top + y, grid);
    for (int32_t x = 0; x < w; ++x) put(rect_.left + x, rect_.top + (h - 1) * k / 4, grid);
  }
  // Straight between the points, one sample per column.
  for (int32_t x = 0; x < w; ++x) {
    const double cx = w > 1 ? double(x) / (w - 1) : 0;
    size_t i = 1;
    while (i + 1 < points_.size() && points_[i].x < cx) ++i;
    const TccbCurvePoint& a = points_[i - 1];
    const TccbCurvePoint& b = points_[i];
    const double t = b.x > a.x ? std::clamp((cx - a.x) / (b.x - a.x), 0.0, 1.0) : 0.0;
    const QonZPoint p = CurveToWindow({cx, a.y + (b.y - a.y) * t});
    put(p.x, p.y, line);
  }
  for (size_t i = 0; i < points_.size(); ++i) {
    const QonZPoint c = CurveToWindow(points_[i]);
    for (int32_t dy = -2; dy <= 2; ++dy)
      for (int32_t dx = -2; dx <= 2; ++dx) put(c.x + dx, c.y + dy, int32_t(i) == m_currentPoint ? current : marker);
  }
  picture_ = CBrelMakeTccb(w, h, px.data());
}

void TccbToneCurve::Draw(const QonZRect& area, bool draw) {
  Render();
  Present(area, draw);
}

void TccbToneCurve::Present(const QonZRect&, bool) {}
