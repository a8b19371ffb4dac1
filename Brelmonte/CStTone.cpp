// A small curve editor.
#include "Brelmonte/CStTone.h"

#include <algorithm>
#include <cmath>

#include "QonBasicLibs/core/QonZVector2.h"
#include "ui/Cursor.h"
#include "ui/DeviceContext.h"
#include "ui/SystemColors.h"
#include "ui/WindowMessages.h"

namespace {

int32_t Trunc(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return int32_t(v);
}

double Unit(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

}  // namespace

CStTone::CStTone() { Reset(); }

CStTone::~CStTone() { DestroyWindow(); }

void CStTone::SetMode(int32_t mode, bool redraw) {
  m_mode = mode;
  if (redraw && IsAlive()) InvalidateRect(nullptr, false);
}

void CStTone::Reset() { SetPoints({{0.0, 0.0}, {1.0, 1.0}}); }

void CStTone::SetPoints(const Points& points) {
  m_points.clear();
  for (const auto& p : points) m_points.emplace_back(Unit(p.first), Unit(p.second));
  Rebuild();
  TakeSortedPoints();
  if (IsAlive()) InvalidateRect(nullptr, false);
}

void CStTone::Rebuild() {
  std::vector<QonZVector2> v;
  v.reserve(m_points.size());
  for (const auto& p : m_points) v.emplace_back(p.first, p.second);
  m_curve.SetPoints(v.data(), int32_t(v.size()), true);
}

void CStTone::TakeSortedPoints() {
  const QonZVector2* p = m_curve.GetPoints();
  const int32_t n = m_curve.GetCount();
  if (p == nullptr || n != int32_t(m_points.size())) return;
  for (int32_t i = 0; i < n; ++i) m_points[size_t(i)] = {p[i].x, p[i].y};
}

void CStTone::Changed() {
  if (m_onChange && m_onChangeArg) m_onChange(m_onChangeArg);
}

plat::Rect CStTone::PlotRect() const {
  const plat::Rect c = IsAlive() ? GetClientRect() : plat::Rect{};
  return plat::Rect{c.left + m_handle, c.top + m_handle, c.right - m_handle, c.bottom - m_handle};
}

plat::Point CStTone::ToPixel(double x, double y) const {
  const plat::Rect r = PlotRect();
  return {r.left + Trunc(x * r.Width()), r.bottom - Trunc(y * r.Height())};
}

bool CStTone::ToPoint(int32_t px, int32_t py, double* x, double* y) const {
  const plat::Rect r = PlotRect();
  const int32_t w = r.Width(), h = r.Height();
  if (w < 1 || h < 1) return false;  // nothing to map back onto
  *x = double(std::clamp(px, r.left, r.right) - r.left) / w;
  *y = double(h - (std::clamp(py, r.top, r.bottom) - r.top)) / h;
  return true;
}

int32_t CStTone::HitTest(int32_t px, int32_t py) const {
  for (size_t i = 0; i < m_points.size(); ++i) {
    const plat::Point p = ToPixel(m_points[i].first, m_points[i].second);
    if (std::abs(px - p.x) <= m_handle && std::abs(py - p.y) <= m_handle) return int32_t(i);
  }
  return -1;
}

std::vector<plat::Point> CStTone::CurveLine() {
  const plat::Rect r = PlotRect();
  std::vector<plat::Point> line;
  const QonZVector2* pts = m_curve.GetPoints();
  const int32_t n = m_curve.GetCount();
  if (pts == nullptr || n < 2 || r.Width() < 1 || r.Height() < 1) return line;
  const plat::Point first = ToPixel(pts[0].x, pts[0].y);
  const plat::Point last = ToPixel(pts[n - 1].x, pts[n - 1].y);
  line.push_back({r.left, r.bottom});
  line.push_back({first.x, r.bottom});
  line.push_back(first);
  int32_t reached = first.y;
  if (n == 2) {
    line.push_back(last);
    reached = last.y;
  } else {
    for (int32_t col = first.x; col < last.x; ++col) {
      const double x = double(col - r.left) / r.Width();
      const double y = m_mode == 0 ? m_curve.EvaluateLinear(x, false) : m_curve.EvaluateSmooth(x, false);
      const int32_t row = std::clamp(r.bottom - Trunc(y * r.Height()), r.top, r.bottom);
      line.push_back({col, row});
      reached = row;
    }
  }
  line.push_back({r.right, reached});
  return line;
}

void CStTone::Draw(plat::DeviceContext& dc) {
  const plat::Rect c = GetClientRect();
  dc.FillRect(c, plat::SolidBrush(plat::GetSysColor(plat::kColorButtonFace)));
  const plat::Rect r = PlotRect();
  if (r.Width() >= 1 && r.Height() >= 1) {
    // The dotted grid at the quarters, then the frame.
    for (int32_t k = 1; k <= 3; ++k) {
      const int32_t x = r.left + r.Width() * k / 4;
      const int32_t y = r.top + r.Height() * k / 4;
      for (int32_t t = r.top; t < r.bottom; t += 2) dc.SetPixel(x, t, 0);
      for (int32_t t = r.left; t < r.right; t += 2) dc.SetPixel(t, y, 0);
    }
    const plat::Pen old = dc.SelectPen(plat::BlackPen());
    dc.MoveTo(r.left, r.top);
    dc.LineTo(r.right, r.top);
    dc.LineTo(r.right, r.bottom);
    dc.LineTo(r.left, r.bottom);
    dc.LineTo(r.left, r.top);
    const std::vector<plat::Point> line = CurveLine();
    for (size_t i = 0; i < line.size(); ++i) {
      if (i == 0) dc.MoveTo(line[i].x, line[i].y);
      else dc.LineTo(line[i].x, line[i].y);
    }
    if (!line.empty()) dc.SetPixel(line.back().x, line.back().y, 0);
    // The handles.
    const plat::Brush oldBrush = dc.SelectBrush(plat::WhiteBrush());
    for (const auto& p : m_points) {
      const plat::Point q = ToPixel(p.first, p.second);
      dc.Rectangle(q.x - m_handle, q.y - m_handle, q.x + m_handle + 1, q.y + m_handle + 1);
    }
    dc.SelectBrush(oldBrush);
    dc.SelectPen(old);
  }
}

void CStTone::Paint() {
  plat::PaintContext pc(*this);
  const plat::Rect c = GetClientRect();
  if (c.Width() <= 0 || c.Height() <= 0) return;
  if (!m_dib || m_dib->Width() != c.Width() || m_dib->Height() != c.Height()) {
    m_dib = plat::Bitmap::CreateSection(c.Width(), c.Height(), 32);
    m_dibReady = m_dib ? 1 : 0;
  }
  if (!m_dib) {
    Draw(pc.Dc());
    return;
  }
  auto memory = plat::DeviceContext::CreateMemory(&pc.Dc());
  memory->SelectBitmap(m_dib);
  Draw(*memory);
  pc.Dc().BitBlt(0, 0, c.Width(), c.Height(), memory.get(), 0, 0, plat::kSrcCopy);
}

plat::LResult CStTone::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  const int32_t px = plat::XFromLParam(l), py = plat::YFromLParam(l);
  switch (message) {
    case plat::kWmPaint: Paint(); return 0;
    case plat::kWmEraseBkgnd: return 1;
    case plat::kWmMouseMove: {
      double x = 0, y = 0;
      if (m_dragging && m_selected >= 0 && size_t(m_selected) < m_points.size()) {
        if (ToPoint(px, py, &x, &y)) {
          m_points[size_t(m_selected)] = {x, y};
          Rebuild();
          InvalidateRect(nullptr, false);
          Changed();
        }
      } else {
        plat::SetCursor(HitTest(px, py) >= 0 ? plat::CursorShape::SizeAll : plat::CursorShape::Arrow);
      }
      return 0;
    }
    case plat::kWmLButtonDown: {
      m_selected = -1;
      double x = 0, y = 0;
      if (!ToPoint(px, py, &x, &y)) return 0;
      int32_t hit = HitTest(px, py);
      if (hit < 0) {
        m_points.emplace_back(x, y);
        Rebuild();
        InvalidateRect(nullptr, false);
        TakeSortedPoints();
        Changed();
        hit = HitTest(px, py);
      }
      if (hit >= 0) {
        m_selected = hit;
        m_dragging = 1;
        plat::SetCursor(plat::CursorShape::SizeAll);
        plat::SetCapture(Handle());
      }
      return 0;
    }
    case plat::kWmLButtonUp:
      if (m_dragging) TakeSortedPoints();
      m_dragging = 0;
      m_selected = -1;
      if (plat::GetCapture() == Handle()) plat::ReleaseCapture();
      InvalidateRect(nullptr, false);
      return 0;
    case plat::kWmRButtonDown:
      m_selected = HitTest(px, py);
      m_rightHit = m_selected >= 0 ? 1 : 0;
      return 0;
    case plat::kWmRButtonUp:
      if (m_rightHit && m_selected >= 0 && size_t(m_selected) < m_points.size() && m_points.size() >= 3) {
        m_points.erase(m_points.begin() + m_selected);
        Rebuild();
        InvalidateRect(nullptr, false);
        TakeSortedPoints();
        Changed();
      }
      m_rightHit = 0;
      m_selected = -1;
      return 0;
    default: break;
  }
  return plat::Window::WindowProc(message, w, l);
}
