// Curve graphs, their handles and the notification mix-in.
#include "Brelmonte/CGraphBase.h"

#include <algorithm>
#include <cmath>

#include "Brelmonte/ParametricSpline.h"
#include "platform/MessageBox.h"
#include "ui/WindowMessages.h"

namespace {

// Lets the user shape a table of values by dragging small child windows (the handles) or by
// drawing freehand, and paints the resulting curve. A handle follows the mouse and sends its
// window handle and a code to the graph, whose WindowProc passes it to OnHandleNotify; the
// handle-driven graphs then call Changed, which recomputes the table, repaints and notifies the
// parent. The table belongs to the caller and is written in place through SetValue and
// InterpolateRange. Handle positions are pixels, turned into table index and value by
// PointToValue, so the plot rectangle and the handle ranges must agree. A table has to be set
// before Recalculate has an effect.
plat::Point PointOf(plat::LParam l) { return plat::Point{plat::XFromLParam(l), plat::YFromLParam(l)}; }

plat::ColorRef Grey(uint8_t g) { return plat::Rgb(g, g, g); }

void Line(plat::DeviceContext& dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  dc.MoveTo(x0, y0);
  dc.LineTo(x1, y1);
}

// The lines of an n-cell grid over the plot, every skip-th left out (0: none).
void Grid(plat::DeviceContext& dc, const plat::Rect& p, int32_t n, int32_t skip) {
  const int32_t w = p.Width(), h = p.Height();
  for (int32_t k = 1; k < n; ++k) {
    if (skip && k % skip == 0) continue;
    Line(dc, p.left + w * k / n, p.top, p.left + w * k / n, p.bottom);
    Line(dc, p.left, p.top + h * k / n, p.right, p.top + h * k / n);
  }
}

}  // namespace

// ---- notification mix-in ---------------------------------------------------------------------

plat::WindowHandle CTreatMsg::TargetOf(plat::Window& sender) const {
  // An explicit target wins; otherwise the sender's parent window gets the message.
  return m_target ? m_target : sender.GetParent();
}

// A message of 0 stands for the stored m_message. The call returns after the receiver has handled
// the message, so the receiver may read the sender's state at once. A result of 0 can also mean
// that nothing was sent: disabled, no message or no target.
plat::LResult CTreatMsg::SendNotify(plat::Window& sender, plat::WParam w, plat::LParam l, uint32_t message) {
  const uint32_t m = message ? message : m_message;
  const plat::WindowHandle to = TargetOf(sender);
  if (!m_enabled || m == 0 || !to) return 0;
  return plat::SendMessage(to, m, w, l);
}

// Same choice of message and target as SendNotify, but queued: the sender's own handler finishes
// before the receiver acts.
bool CTreatMsg::PostNotify(plat::Window& sender, plat::WParam w, plat::LParam l, uint32_t message) {
  const uint32_t m = message ? message : m_message;
  const plat::WindowHandle to = TargetOf(sender);
  if (!m_enabled || m == 0 || !to) return false;
  return plat::PostMessage(to, m, w, l);
}

// ---- handles -----------------------------------------------------------------------------------

CPointContainer::~CPointContainer() {
  if (IsAlive()) DestroyWindow();
}

bool CPointContainer::CreateHandle(plat::Window& parent, int32_t id, plat::Point center) {
  m_center = center;
  // The side is odd so that the centre is a real pixel: radius 3 gives 7 pixels, three on either
  // side of it.
  const int32_t d = 2 * m_radius + 1;
  return Create(0, "", plat::kWsChild | plat::kWsVisible,
                plat::Rect{center.x - m_radius, center.y - m_radius, center.x - m_radius + d, center.y - m_radius + d},
                parent.Handle(), id);
}

plat::Point CPointContainer::Limit(plat::Point p) const {
  // An empty range means no restriction. Otherwise right and bottom are exclusive, so callers may
  // pass p.right or p.bottom and land on the last pixel inside.
  if (m_range.right <= m_range.left || m_range.bottom <= m_range.top) return p;
  return plat::Point{std::clamp(p.x, m_range.left, m_range.right - 1), std::clamp(p.y, m_range.top, m_range.bottom - 1)};
}

void CPointContainer::Place() {
  if (IsAlive())
    SetWindowPos(plat::WindowHandle{}, m_center.x - m_radius, m_center.y - m_radius, 0, 0,
                 plat::kSwpNoSize | plat::kSwpNoZOrder | plat::kSwpNoActivate);
}

// Scales the centre along with the range, so a handle keeps its relative place when the graph is
// resized: centre 50 in 0..100 becomes 100 in 0..200. The first range a handle gets is just
// stored, neither moving nor clamping it. Code that wants a new range without the scaling assigns
// m_range directly and then calls MoveCenterTo.
void CPointContainer::SetMoveRange(const plat::Rect& range) {
  const plat::Rect old = m_range;
  m_range = range;
  if (old.right <= old.left || old.bottom <= old.top) return;
  // The product is formed in 64 bits before dividing, which keeps precision and avoids overflow.
  const int64_t ow = old.Width(), oh = old.Height();
  m_center.x = int32_t(range.left + int64_t{m_center.x - old.left} * range.Width() / ow);
  m_center.y = int32_t(range.top + int64_t{m_center.y - old.top} * range.Height() / oh);
  m_center = Limit(m_center);
  Place();
}

// Moves the handle without notifying; a caller that wants the curve to follow must call Changed
// itself.
void CPointContainer::MoveCenterTo(int32_t x, int32_t y) {
  m_center = Limit(plat::Point{x, y});
  Place();
}

void CPointContainer::SetColor(plat::ColorRef c) {
  m_color = c;
  if (IsAlive()) InvalidateRect(nullptr, true);
}

// The mouse position is relative to the handle's own window, which moves during the drag, so the
// window origin is read afresh and converted to the parent's coordinates. With radius 3, origin 20
// and a press at 5, m_grab is 2; a move to 9 gives centre 20 + 9 - 2 = 27, four pixels right of
// the former 23.
void CPointContainer::DragTo(plat::Point client, bool release) {
  const plat::Rect r = GetWindowRect();
  plat::Window* parent = plat::Window::FromHandle(GetParent());
  const plat::Point origin = parent ? parent->ScreenToClient(plat::Point{r.left, r.top}) : plat::Point{0, 0};
  m_center = Limit(plat::Point{origin.x + client.x - m_grab.x, origin.y + client.y - m_grab.y});
  Place();
  if (release) {
    // Cleared before the capture is released, because ReleaseCapture brings kWmCaptureChanged,
    // which would otherwise report the end of the drag a second time.
    m_dragging = 0;
    if (plat::GetCapture() == Handle()) plat::ReleaseCapture();
  }
  // Codes sent to the graph: 0 while dragging, 1 at the end of a drag, 2 for the right button.
  SendNotify(*this, plat::WParam(Handle().ToLParam()), release ? 1 : 0);
  if (IsAlive()) InvalidateRect(nullptr, true);
}

plat::LResult CPointContainer::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case plat::kWmPaint: {
      plat::PaintContext pc(*this);
      const plat::Rect c = GetClientRect();
      pc.Dc().FillRect(c, plat::SolidBrush(plat::Rgb(255, 255, 255)));
      if (m_visible) {
        const plat::Pen old = pc.Dc().SelectPen(plat::SolidPen(m_color));
        const plat::Brush oldBrush = pc.Dc().SelectBrush(plat::NullBrush());
        pc.Dc().Rectangle(c.left, c.top, c.right, c.bottom);
        pc.Dc().SelectBrush(oldBrush);
        pc.Dc().SelectPen(old);
      }
      return 0;
    }
    case plat::kWmEraseBkgnd:
      return 1;
    case plat::kWmLButtonDown: {
      const plat::Point p = PointOf(l);
      // The cursor's distance from the centre, kept so that the handle doesn't jump under the
      // cursor when it is pressed off centre.
      m_grab = plat::Point{p.x - m_radius, p.y - m_radius};
      const plat::Point screen = ClientToScreen(p);
      if (plat::Window* parent = plat::Window::FromHandle(GetParent())) m_downPos = parent->ScreenToClient(screen);
      // Raises the handle above its siblings, so it stays in sight when dragged across another
      // one.
      SetWindowPos(plat::kHwndTop, 0, 0, 0, 0, plat::kSwpNoMove | plat::kSwpNoSize | plat::kSwpNoActivate);
      plat::SetCapture(Handle());
      m_dragging = 1;
      return 0;
    }
    case plat::kWmMouseMove:
      if (m_dragging) DragTo(PointOf(l), false);
      return 0;
    case plat::kWmLButtonUp:
      if (m_dragging) DragTo(PointOf(l), true);
      return 0;
    case plat::kWmCaptureChanged:
      // Still dragging here means that the capture was taken away; the drag ends where it is and
      // is reported like a release.
      if (m_dragging) {
        m_dragging = 0;
        SendNotify(*this, plat::WParam(Handle().ToLParam()), 1);
      }
      return 0;
    case plat::kWmRButtonDown:
      // Posted, not sent: CGraphLine2 answers code 2 by destroying this handle, which must not
      // happen while its WindowProc is still running.
      PostNotify(*this, plat::WParam(Handle().ToLParam()), 2);
      return 0;
    default:
      break;
  }
  return plat::Window::WindowProc(message, w, l);
}

// ---- base ----------------------------------------------------------------------------------------

CGraphBase::CGraphBase() { m_drawMode = 1; }

CGraphBase::~CGraphBase() {
  // The handles are child windows with their own C++ objects. Clearing them first lets them
  // destroy their windows while the parent window still exists.
  m_points.clear();
  if (IsAlive()) DestroyWindow();
}

bool CGraphBase::CreateGraph(plat::Window& parent, const plat::Rect& rect, int32_t id) {
  // The graph's window must exist first, since it is the parent of the handles and its client area
  // gives the plot.
  if (!Create(0, "", plat::kWsChild | plat::kWsVisible, rect, parent.Handle(), id)) return false;
  CreateHandles();
  return true;
}

// The base graph names no message, so WindowProc routes no handle messages; graphs with handles
// override this with their own message and window.
void CGraphBase::GetHandleNotify(uint32_t* message, plat::WindowHandle* window) {
  if (message) *message = 0;
  if (window) *window = plat::WindowHandle{};
}

// The pointer is kept, not copied: the array must outlive its use here and hold at least count
// values. Nothing is recomputed or repainted; that waits for the next Changed or paint.
void CGraphBase::SetTable(double* values, uint32_t count) {
  m_values = values;
  m_valueCount = values ? count : 0;
  m_lastIndex = -1;
}

// Also a borrowed pointer, read again at paint time. A negative count is taken as 0.
void CGraphBase::SetUnderlay(const double* values, int32_t count) {
  m_underlay = values;
  m_underlayCount = values ? std::max(count, 0) : 0;
}

// Returns the new handle count. On failure the count comes back unchanged, which is how
// CGraphLine2::OnLButtonDown recognises it. The new handle starts in the middle of the client
// area.
int32_t CGraphBase::AddHandle() {
  auto h = std::make_unique<CPointContainer>();
  const plat::Rect c = IsAlive() ? GetClientRect() : plat::Rect{};
  if (!h->CreateHandle(*this, kFirstHandleId + HandleCount(), plat::Point{c.Width() / 2, c.Height() / 2}))
    return HandleCount();
  // A fresh handle has no range of its own yet and takes over that of the first handle.
  if (!m_points.empty()) h->SetMoveRange(m_points.front()->GetMoveRange());
  uint32_t message = 0;
  plat::WindowHandle window;
  GetHandleNotify(&message, &window);
  if (message && window) {
    h->SetMessage(message);
    h->SetTarget(window);
  }
  m_points.push_back(std::move(h));
  return HandleCount();
}

int32_t CGraphBase::RemoveHandle(int32_t index) {
  // Erasing destroys the handle object and its window, so pointers to it are dead afterwards. An
  // index out of range is ignored, including the "not found" result of IndexOfHandle.
  if (index >= 0 && index < HandleCount()) m_points.erase(m_points.begin() + index);
  return HandleCount();
}

void CGraphBase::SetHandleRange(const plat::Rect& range, int32_t index) {
  // A negative index addresses all handles. SetMoveRange scales their centres, and no notification
  // follows.
  for (int32_t i = 0; i < HandleCount(); ++i)
    if (index < 0 || index == i) m_points[size_t(i)]->SetMoveRange(range);
}

void CGraphBase::MoveHandle(int32_t index, int32_t x, int32_t y) {
  if (CPointContainer* h = HandleAt(index)) h->MoveCenterTo(x, y);
}

int32_t CGraphBase::IndexOfHandle(const CPointContainer* handle) const {
  for (int32_t i = 0; i < HandleCount(); ++i)
    if (m_points[size_t(i)].get() == handle) return i;
  // Not found is the handle count, one past the last valid index, not -1.
  return HandleCount();
}

CPointContainer* CGraphBase::HandleAt(int32_t index) const {
  return index >= 0 && index < HandleCount() ? m_points[size_t(index)].get() : nullptr;
}

// The guarded way into the table: returns 1 if the value was stored, clamped to
// m_minValue..m_maxValue, and 0 without a table, for an index outside it or for NaN. Callers can
// therefore pass indexes without checking them first.
int32_t CGraphBase::SetValue(int64_t index, double value) {
  if (!m_values || index < 0 || index >= int64_t{m_valueCount} || std::isnan(value)) return 0;
  m_values[index] = std::clamp(value, m_minValue, m_maxValue);
  m_lastIndex = int32_t(index);
  return 1;
}

// Fills the entries strictly between i and j on a straight line and leaves both ends as they are,
// so these must be stored beforehand. With 0.2 at index 10 and 0.6 at 14, index 11 gets (3 * 0.2 +
// 1 * 0.6) / 4 = 0.3. The ends may come in either order, and a negative j stands for the last
// entry.
void CGraphBase::InterpolateRange(int64_t i, int64_t j) {
  if (!m_values || m_valueCount == 0) return;
  if (j < 0) j = int64_t{m_valueCount} - 1;
  if (i > j) std::swap(i, j);
  if (i < 0 || j >= int64_t{m_valueCount} || j - i < 2) return;
  const double a = m_values[i], b = m_values[j];
  for (int64_t k = i + 1; k < j; ++k)
    m_values[k] = std::clamp((double(j - k) * a + double(k - i) * b) / double(j - i), m_minValue, m_maxValue);
}

plat::Rect CGraphBase::GetPlotRect() const {
  const plat::Rect c = IsAlive() ? GetClientRect() : plat::Rect{};
  return plat::Rect{c.left + m_marginX, c.top + m_marginY, c.right - m_marginX, c.bottom - m_marginY};
}

// The first entry lies on p.left and the last on p.right - 1; value 1 is the top row and value 0
// the row p.bottom - 1. Adding 0.5 before truncating rounds to the nearest pixel. In a plot 256
// pixels wide with 256 entries, one index is one pixel.
plat::Point CGraphBase::ValueToPoint(int64_t index, double value) const {
  const plat::Rect p = GetPlotRect();
  // At least 1, because PointToValue divides by the same quantities and a tiny window can leave no
  // plot at all.
  const int32_t w = p.Width() > 1 ? p.Width() - 1 : 1, h = p.Height() > 1 ? p.Height() - 1 : 1;
  const int64_t n = m_valueCount;
  const int32_t x = n < 2 ? p.left : p.left + int32_t(std::trunc(double(w) * double(index) / double(n - 1) + 0.5));
  return plat::Point{x, p.top + int32_t(std::trunc((1.0 - value) * h + 0.5))};
}

void CGraphBase::PointToValue(plat::Point pt, int64_t* index, double* value) const {
  const plat::Rect p = GetPlotRect();
  const int32_t w = p.Width() > 1 ? p.Width() - 1 : 1, h = p.Height() > 1 ? p.Height() - 1 : 1;
  const int64_t n = m_valueCount;
  // Without a table there is no index to give, and the clamp below would have an upper bound of
  // -1.
  if (n == 0) {
    *index = 0;
    *value = 0;
    return;
  }
  // The index is clamped to the table, but the value isn't: a point above the plot gives more than
  // 1, so callers that need 0..1 clamp it themselves.
  const int64_t i = int64_t(std::trunc(double(pt.x - p.left) * double(n - 1) / w + 0.5));
  *index = std::clamp<int64_t>(i, 0, n - 1);
  *value = double(p.top + h - pt.y) / h;
}

void CGraphBase::SetPresetCount(int32_t n) {
  // Drops presets saved before, even if the count stays the same.
  m_presets.assign(size_t(std::max(n, 0)), Preset{});
  m_currentPreset = 0;
}

void CGraphBase::SavePreset(int32_t index) {
  // A negative index means the current preset, here and in LoadPreset.
  if (index < 0) index = m_currentPreset;
  if (index < 0 || index >= GetPresetCount()) return;
  Preset& p = m_presets[size_t(index)];
  p = Preset{};
  for (const auto& h : m_points) {
    // Centres and ranges are stored as pixels of the window's present size, and the table itself
    // isn't stored: LoadPreset recomputes it from the handles.
    p.centers.push_back(h->GetHandleCenter());
    p.colors.push_back(h->GetColor());
    p.ranges.push_back(h->GetMoveRange());
  }
  p.count = HandleCount();
}

void CGraphBase::LoadPreset(int32_t index) {
  if (index < 0) index = m_currentPreset;
  if (index < 0 || index >= GetPresetCount()) return;
  const Preset& p = m_presets[size_t(index)];
  while (HandleCount() < p.count && AddHandle() > 0 && HandleCount() < p.count) {
  }
  while (HandleCount() > p.count) RemoveHandle(HandleCount() - 1);
  for (int32_t i = 0; i < HandleCount() && i < p.count; ++i) {
    CPointContainer* h = HandleAt(i);
    h->SetColor(p.colors[size_t(i)]);
    // The range is assigned directly: SetMoveRange would scale the old centre, which is replaced
    // anyway. It must precede MoveCenterTo, which clamps to it.
    h->m_range = p.ranges[size_t(i)];
    h->MoveCenterTo(p.centers[size_t(i)].x, p.centers[size_t(i)].y);
  }
  Changed();
}

void CGraphBase::NotifyParent() { SendNotify(*this, 0, Handle().ToLParam()); }

// The order matters: the table is recomputed before the parent is told, because the notification
// is sent synchronously and the parent may read the values in it.
void CGraphBase::Changed() {
  Recalculate();
  if (IsAlive()) InvalidateRect(nullptr, true);
  NotifyParent();
}

void CGraphBase::Segment(plat::DeviceContext& dc, plat::Point a, plat::Point b) {
  // Mode 2 inverts what lies below, so the line shows on any grid shade, and a second pass over
  // the same pixels removes it. Mode 1 draws in the curve colour, and other modes set just the
  // starting pixel.
  if (m_drawMode == 2) {
    const int32_t rop = dc.SetROP2(plat::kR2XorPen);
    const plat::Pen old = dc.SelectPen(plat::WhitePen());
    Line(dc, a.x, a.y, b.x, b.y);
    dc.SelectPen(old);
    dc.SetROP2(rop);
  } else if (m_drawMode == 1) {
    const plat::Pen old = dc.SelectPen(plat::SolidPen(m_curveColor));
    Line(dc, a.x, a.y, b.x, b.y);
    dc.SelectPen(old);
  } else {
    dc.SetPixel(a.x, a.y, m_curveColor);
  }
}

// Paints from back to front: background, frame, fine and coarse grid, underlay bars, curve, then
// DrawExtra. A disabled window gets darker greys.
void CGraphBase::Paint(plat::DeviceContext& dc) {
  const bool enabled = IsWindowEnabled();
  const plat::Rect client = GetClientRect();
  dc.FillRect(client, plat::SolidBrush(enabled ? Grey(255) : Grey(150)));
  const plat::Rect p = GetPlotRect();
  const plat::Brush oldBrush = dc.SelectBrush(plat::NullBrush());
  plat::Pen oldPen = dc.SelectPen(plat::SolidPen(Grey(100)));
  dc.Rectangle(p.left, p.top, p.right, p.bottom);
  if (!m_plainMode) {
    dc.SelectPen(plat::SolidPen(enabled ? Grey(200) : Grey(125)));
    Grid(dc, p, 16, 4);
  }
  dc.SelectPen(plat::SolidPen(Grey(100)));
  Grid(dc, p, 4, 0);
  if (m_showUnderlay && m_underlay && m_underlayCount > 0) {
    dc.SelectPen(plat::SolidPen(enabled ? Grey(172) : Grey(150)));
    const int32_t w = p.Width(), h = p.Height();
    for (int32_t i = 0; i < m_underlayCount; ++i) {
      const double v = std::clamp(m_underlay[i], 0.0, 1.0);
      int32_t x;
      // In plain mode the bars are spread evenly over the width, whatever the table's size: bar 64
      // of 128 in a 200-pixel plot stands at 100. Otherwise bar i stands at table index i, and
      // bars beyond the table gather on its last column.
      if (m_plainMode || m_valueCount < 2)
        x = p.left + int32_t(int64_t{w} * i / m_underlayCount);
      else
        x = ValueToPoint(std::min<int64_t>(i, m_valueCount - 1), 0).x;
      Line(dc, x, p.bottom - 1, x, p.bottom - 1 - int32_t(h * v));
    }
  }
  dc.SelectPen(oldPen);
  dc.SelectBrush(oldBrush);
  if (DrawsCurve() && m_values && m_valueCount > 0) {
    // One pixel inside the frame, so the curve doesn't run over the frame's lines.
    const plat::Rect q{p.left + 1, p.top + 1, p.right - 1, p.bottom - 1};
    const int64_t n = m_valueCount;
    auto at = [&](int64_t i) {
      // Clamped again because the owner of the table may write to it without going through
      // SetValue.
      const double v = std::clamp(m_values[i], m_minValue, m_maxValue);
      return plat::Point{q.left + int32_t(n > 1 ? int64_t{q.Width()} * i / (n - 1) : 0),
                         q.bottom - int32_t(std::trunc(q.Height() * v))};
    };
    for (int64_t i = 0; i + 1 < n; ++i) Segment(dc, at(i), at(i + 1));
    const plat::Point last = at(n - 1);
    // A line leaves out its end pixel, so the last point is set separately; this is also what
    // shows a table of a single entry.
    dc.SetPixel(last.x, last.y, m_curveColor);
  }
  DrawExtra(dc);
}

plat::LResult CGraphBase::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  uint32_t handleMessage = 0;
  plat::WindowHandle handleWindow;
  GetHandleNotify(&handleMessage, &handleWindow);
  if (handleMessage != 0 && message == handleMessage) {
    // The w parameter carries the handle's window handle. A posted right-button message can arrive
    // after its handle was removed, so it counts only if it still leads to one of this graph's
    // handles.
    auto* h = dynamic_cast<CPointContainer*>(plat::Window::FromHandle(plat::WindowHandle::FromLParam(plat::LParam(w))));
    if (h && IndexOfHandle(h) < HandleCount()) OnHandleNotify(h, l);
    return 0;
  }
  switch (message) {
    case plat::kWmPaint: {
      plat::PaintContext pc(*this);
      Paint(pc.Dc());
      return 0;
    }
    case plat::kWmEraseBkgnd:
      return 1;
    case plat::kWmLButtonDown:
      OnLButtonDown(PointOf(l));
      return 0;
    case plat::kWmMouseMove:
      OnMouseMove(PointOf(l));
      return 0;
    case plat::kWmLButtonUp:
      OnLButtonUp(PointOf(l));
      return 0;
    case plat::kWmCaptureChanged:
      OnCaptureLost();
      return 0;
    case plat::kWmSize:
      // A size message can come before CreateHandles has run, so OnSized has to cope with having
      // no handles.
      OnSized();
      break;
    case plat::kWmDestroy:
      // Reached also when a parent window takes this one down: the handles go while their parent
      // window is still there.
      m_points.clear();
      break;
    default:
      break;
  }
  return plat::Window::WindowProc(message, w, l);
}

// ---- Bézier -----------------------------------------------------------------------------------------

CGraphBezier::CGraphBezier() { m_drawMode = 2; }

void CGraphBezier::GetHandleNotify(uint32_t* message, plat::WindowHandle* window) {
  *message = kHandleMessageCurve;
  *window = Handle();
}

// The ranges must be set before ResetHandles, which places the handles by clamping to them.
// Handles 0 and 4 are the ends, 2 is the middle, and 1 and 3 lie between.
void CGraphBezier::CreateHandles() {
  for (int32_t i = 0; i < 5; ++i) AddHandle();
  SetHandleRange(GetPlotRect());
  ResetHandles();
  HandleAt(1)->SetColor(plat::Rgb(255, 128, 0));
  HandleAt(3)->SetColor(plat::Rgb(255, 128, 0));
  HandleAt(2)->SetColor(plat::Rgb(255, 0, 0));
}

void CGraphBezier::ResetHandles() {
  if (HandleCount() < 5) return;
  const plat::Rect p = GetPlotRect();
  const plat::Point a{p.left, p.bottom}, e{p.right, p.top}, c{(p.left + p.right) / 2, (p.top + p.bottom) / 2};
  MoveHandle(0, a.x, a.y);
  MoveHandle(4, e.x, e.y);
  MoveHandle(2, c.x, c.y);
  // The centres are read back after clamping, so handles 1 and 3 are halfway between the real
  // positions and the curve starts as a nearly straight diagonal.
  const plat::Point h0 = HandleAt(0)->GetHandleCenter(), h2 = HandleAt(2)->GetHandleCenter(), h4 = HandleAt(4)->GetHandleCenter();
  MoveHandle(1, (h0.x + h2.x) / 2, (h0.y + h2.y) / 2);
  MoveHandle(3, (h2.x + h4.x) / 2, (h2.y + h4.y) / 2);
  Changed();
}

// Only the handles are scaled; the table keeps its values, so a resize brings no rounding into the
// curve and no notification.
void CGraphBezier::OnSized() { SetHandleRange(GetPlotRect()); }

void CGraphBezier::OnHandleNotify(CPointContainer*, plat::LParam) { Changed(); }

// Samples a Bézier curve of degree 4 with the five handles as control points and stores y at the
// truncated x. Where the curve runs backwards an index is written again and the later sample
// stays; entries it never reaches keep their old values.
void CGraphBezier::Recalculate() {
  if (!m_values || m_valueCount == 0 || HandleCount() < 5) return;
  int64_t xi[5];
  double yv[5];
  for (int32_t i = 0; i < 5; ++i) PointToValue(HandleAt(i)->GetHandleCenter(), &xi[i], &yv[i]);
  const int64_t lo = std::min({xi[0], xi[1], xi[3], xi[4]}), hi = std::max({xi[0], xi[1], xi[3], xi[4]});
  const int64_t span = hi - lo;
  // With these four handles in one column there is no width to derive a step from, and the table
  // stays as it was.
  if (span <= 0) return;
  // Two samples per index on average: a span of 255 gives 510 steps.
  const double step = 0.5 / double(span);
  int64_t previous = -1;
  for (double t = 0.0;; t += step) {
    // Adding up steps rarely hits 1 exactly; pinning t makes the final sample the end point
    // itself.
    if (t > 1.0) t = 1.0;
    const double s = 1.0 - t;
    // The binomial weights 1, 4, 6, 4, 1; they add up to 1, and at t = 0.5 they are 1/16, 4/16,
    // 6/16, 4/16 and 1/16.
    const double w[5] = {s * s * s * s, 4 * t * s * s * s, 6 * t * t * s * s, 4 * t * t * t * s, t * t * t * t};
    double x = 0, y = 0;
    for (int32_t k = 0; k < 5; ++k) x += w[k] * double(xi[k]), y += w[k] * yv[k];
    if (x >= 0) {
      y = std::clamp(y, 0.0, 1.0);
      const int64_t index = int64_t(std::trunc(x));
      if (SetValue(index, y)) {
        // The curve can move more than one index between two samples; the gap is filled with a
        // straight line once both ends are stored.
        if (previous >= 0 && std::llabs(index - previous) > 1) InterpolateRange(previous, index);
        previous = index;
      }
    }
    if (t >= 1.0) break;
  }
}

// Joins neighbouring handles, showing the control polygon along with the curve.
void CGraphBezier::DrawExtra(plat::DeviceContext& dc) {
  for (int32_t i = 0; i + 1 < HandleCount() && i < 4; ++i)
    Segment(dc, HandleAt(i)->GetHandleCenter(), HandleAt(i + 1)->GetHandleCenter());
}

// ---- freehand -----------------------------------------------------------------------------------------

CGraphDirect::CGraphDirect() { m_drawMode = 1; }

// Invalidates a strip of full height just around the changed columns, in either order of from and
// to, so a stroke doesn't repaint the whole graph.
void CGraphDirect::RedrawColumns(int64_t from, int64_t to) {
  if (!IsAlive()) return;
  const plat::Rect c = GetClientRect();
  const int32_t a = ValueToPoint(std::min(from, to), 0).x, b = ValueToPoint(std::max(from, to), 0).x;
  const plat::Rect r{a - 2, c.top, b + 3, c.bottom};
  InvalidateRect(&r, true);
}

void CGraphDirect::OnLButtonDown(plat::Point p) {
  const plat::Rect c = GetClientRect();
  if (!m_values || m_valueCount == 0 || p.x < c.left || p.x >= c.right || p.y < c.top || p.y >= c.bottom) return;
  const plat::Rect plot = GetPlotRect();
  // A press in the margin counts as one on the nearest plot pixel, which makes the first and last
  // entries easy to hit.
  p = plat::Point{std::clamp(p.x, plot.left, plot.right - 1), std::clamp(p.y, plot.top, plot.bottom - 1)};
  int64_t index = 0;
  double value = 0;
  PointToValue(p, &index, &value);
  SetValue(index, value);
  m_dragIndex = int32_t(index);
  RedrawColumns(index, index);
  plat::SetCapture(Handle());
  m_tracking = 1;
  // NotifyParent instead of Changed: here the table is the drawing itself, and RedrawColumns has
  // already asked for the repaint.
  NotifyParent();
}

void CGraphDirect::OnMouseMove(plat::Point p) {
  if (!m_tracking || m_dragIndex < 0 || !m_values) return;
  const plat::Rect plot = GetPlotRect();
  p = plat::Point{std::clamp(p.x, plot.left, plot.right - 1), std::clamp(p.y, plot.top, plot.bottom - 1)};
  int64_t index = 0;
  double value = 0;
  PointToValue(p, &index, &value);
  SetValue(index, value);
  // Fast mouse moves skip columns, so the entries between the last index and this one are filled
  // in. m_dragIndex may move on only after this and the redraw.
  InterpolateRange(m_dragIndex, index);
  RedrawColumns(m_dragIndex, index);
  m_dragIndex = int32_t(index);
  NotifyParent();
}

void CGraphDirect::OnLButtonUp(plat::Point) {
  if (!m_tracking) return;
  // Cleared before the capture is released; OnCaptureLost then finds the stroke already ended.
  m_tracking = 0;
  if (plat::GetCapture() == Handle()) plat::ReleaseCapture();
  NotifyParent();
  m_dragIndex = -1;
  if (m_showUnderlay && IsAlive()) InvalidateRect(nullptr, true);
}

// Ends the stroke without a notification; the values drawn so far stay in the table and were
// reported as they were drawn.
void CGraphDirect::OnCaptureLost() {
  m_tracking = 0;
  m_dragIndex = -1;
}

// ---- gamma -----------------------------------------------------------------------------------------------

CGraphGamma::CGraphGamma() { m_drawMode = 2; }

void CGraphGamma::GetHandleNotify(uint32_t* message, plat::WindowHandle* window) {
  *message = kHandleMessageCurve;
  *window = Handle();
}

void CGraphGamma::CreateHandles() {
  for (int32_t i = 0; i < 3; ++i) AddHandle();
  SetHandleRange(GetPlotRect());
  // ApplyRanges, called by ResetHandles, reads this flag, so it is cleared first.
  m_lockEnds = 0;
  ResetHandles();
  HandleAt(2)->SetColor(plat::Rgb(255, 0, 0));
}

void CGraphGamma::ApplyRanges() {
  if (HandleCount() < 3) return;
  const plat::Rect p = GetPlotRect();
  if (m_lockEnds) {
    // A range of one pixel pins the end handle to its corner: whatever position is asked for is
    // clamped to that pixel.
    HandleAt(0)->m_range = plat::Rect{p.left, p.bottom - 1, p.left + 1, p.bottom};
    HandleAt(1)->m_range = plat::Rect{p.right - 1, p.top, p.right, p.top + 1};
    MoveHandle(0, p.left, p.bottom - 1);
    MoveHandle(1, p.right - 1, p.top);
  } else {
    HandleAt(0)->SetMoveRange(p);
    HandleAt(1)->SetMoveRange(p);
  }
  const int32_t cx = (p.left + p.right) / 2;
  // One column wide, so the middle handle moves only up and down; its height sets the exponent.
  HandleAt(2)->m_range = plat::Rect{cx, p.top, cx + 1, p.bottom};
  MoveHandle(2, cx, HandleAt(2)->GetHandleCenter().y);
}

void CGraphGamma::ResetHandles() {
  if (HandleCount() < 3) return;
  const plat::Rect p = GetPlotRect();
  // The full plot comes first so that the end handles can reach their corners; ApplyRanges narrows
  // the ranges afterwards.
  SetHandleRange(p);
  MoveHandle(0, p.left, p.bottom);
  MoveHandle(1, p.right, p.top);
  MoveHandle(2, (p.left + p.right) / 2, (p.top + p.bottom) / 2);
  ApplyRanges();
  Changed();
}

void CGraphGamma::LockEnds(bool lock) {
  m_lockEnds = lock ? 1 : 0;
  ApplyRanges();
  Changed();
}

void CGraphGamma::OnSized() { ApplyRanges(); }

void CGraphGamma::OnHandleNotify(CPointContainer*, plat::LParam) { Changed(); }

void CGraphGamma::Recalculate() {
  if (!m_values || m_valueCount == 0 || HandleCount() < 3) return;
  int64_t i0, i1, i2;
  double y0, y1, y2;
  PointToValue(HandleAt(0)->GetHandleCenter(), &i0, &y0);
  PointToValue(HandleAt(1)->GetHandleCenter(), &i1, &y1);
  PointToValue(HandleAt(2)->GetHandleCenter(), &i2, &y2);
  // The end handles may be dragged past each other; index and value change places together.
  if (i0 > i1) std::swap(i0, i1), std::swap(y0, y1);
  const double t = 1.0 - y2;
  // The middle handle's height gives the exponent in two linear pieces that meet at 1. Height 0.5
  // gives 1, a straight line; 0.75 gives 2 * 0.25 = 0.5, and 0.25 gives 8 * 0.75 - 3 = 3. The full
  // travel covers 0 at the top to 5 at the bottom.
  m_gamma = t < 0.5 ? 2 * t : 8 * t - 3;
  if (i1 > i0)
    for (int64_t k = 0; k <= i1 - i0; ++k)
      SetValue(i0 + k, y0 + (y1 - y0) * std::pow(double(k) / double(i1 - i0), m_gamma));
  // Outside plain mode, entries beyond the two ends keep their former values.
  if (m_plainMode) {
    // pow(0, g) is 0 for a positive exponent and 1 for exponent 0, so these entries match the
    // value at the first end in both cases.
    for (int64_t k = 0; k < i0; ++k) SetValue(k, y0 + (y1 - y0) * std::pow(0.0, m_gamma));
    for (int64_t k = i1 + 1; k < int64_t{m_valueCount}; ++k) SetValue(k, y1);
  }
}

// ---- straight segments -------------------------------------------------------------------------------------

CGraphLine2::CGraphLine2() { m_drawMode = 2; }

void CGraphLine2::GetHandleNotify(uint32_t* message, plat::WindowHandle* window) {
  *message = kHandleMessagePoints;
  *window = Handle();
}

void CGraphLine2::CreateHandles() {
  AddHandle();
  AddHandle();
  SetHandleRange(HandleArea());
  ResetHandles();
}

void CGraphLine2::ResetHandles() {
  while (HandleCount() > 2) RemoveHandle(HandleCount() - 1);
  while (HandleCount() < 2 && AddHandle() > 0 && HandleCount() < 2) {
  }
  if (HandleCount() < 2) return;
  const plat::Rect a = HandleArea();
  SetHandleRange(a);
  MoveHandle(0, a.left, a.bottom);
  MoveHandle(1, a.right, a.top);
  // Called after both handles are in place, so the parent gets one notification for the whole
  // reset.
  Changed();
}

void CGraphLine2::OnSized() { SetHandleRange(HandleArea()); }

void CGraphLine2::OnLButtonDown(plat::Point p) {
  if (!m_values || !MayAddHandle()) return;
  const int32_t before = HandleCount();
  // An unchanged count means that the window for the handle couldn't be created.
  if (AddHandle() == before) return;
  CPointContainer* h = HandleAt(HandleCount() - 1);
  h->m_range = HandleArea();
  h->MoveCenterTo(p.x, p.y);
  // Hands the press on to the new handle as if its centre had been hit, so that the same press
  // goes straight on into a drag. The centre is (radius, radius) in the handle's own coordinates,
  // which makes m_grab zero.
  plat::PostMessage(h->Handle(), plat::kWmLButtonDown, plat::kMkLButton,
                    plat::MakeLParam(uint32_t(h->GetRadius()), uint32_t(h->GetRadius())));
  Changed();
  SetHandleRange(HandleArea());
}

void CGraphLine2::OnHandleNotify(CPointContainer* handle, plat::LParam code) {
  // Code 2 is the right button. The handle object is gone after this call and must not be used
  // below.
  if (code == 2) RemoveHandle(IndexOfHandle(handle));
  Changed();
  SetHandleRange(HandleArea());
}

// Returns a sorted copy; m_points keeps its order, so handles may be dragged across each other.
// The stable sort keeps handles in the same column in their order of creation.
std::vector<plat::Point> CGraphLine2::SortedCenters() const {
  std::vector<plat::Point> c;
  for (const auto& h : m_points) c.push_back(h->GetHandleCenter());
  std::stable_sort(c.begin(), c.end(), [](const plat::Point& a, const plat::Point& b) { return a.x < b.x; });
  return c;
}

// Joins the sorted handles with straight lines and continues flat to both ends of the table. With
// (0, 0.0) and (10, 0.5), entry 4 gets 0.2. With fewer than two handles the table is left alone.
void CGraphLine2::Recalculate() {
  if (!m_values || m_valueCount == 0 || HandleCount() < 2) return;
  const int64_t n = m_valueCount;
  std::vector<int64_t> xi;
  std::vector<double> yv;
  for (const plat::Point& p : SortedCenters()) {
    int64_t i = 0;
    double v = 0;
    PointToValue(p, &i, &v);
    xi.push_back(std::min(i, n - 1));
    yv.push_back(std::clamp(v, 0.0, 1.0));
  }
  for (int64_t k = 0; k <= xi.front(); ++k) SetValue(k, yv.front());
  for (size_t s = 0; s + 1 < xi.size(); ++s) {
    const int64_t a = xi[s], b = xi[s + 1];
    // Two handles in one column form a step: the later one's value is taken, which also avoids
    // dividing by zero.
    for (int64_t k = a; k <= b; ++k)
      SetValue(k, b == a ? yv[s + 1] : yv[s] + (yv[s + 1] - yv[s]) * double(k - a) / double(b - a));
  }
  for (int64_t k = xi.back(); k < n; ++k) SetValue(k, yv.back());
}

// ---- spline ------------------------------------------------------------------------------------------------

CGraphSpline2::CGraphSpline2() { m_drawMode = 2; }

bool CGraphSpline2::MayAddHandle() {
  // The limit is checked when the user clicks for a new handle; AddHandle itself doesn't enforce
  // it, so LoadPreset isn't bound by it.
  if (HandleCount() < kMaxHandles) return true;
  plat::ShowMessageBox(kTooManyHandles, "", plat::MessageIcon::Warning);
  return false;
}

void CGraphSpline2::ResetHandles() {
  while (HandleCount() > 2) RemoveHandle(HandleCount() - 1);
  while (HandleCount() < 2 && AddHandle() > 0 && HandleCount() < 2) {
  }
  if (HandleCount() < 2) return;
  const plat::Rect c = HandleArea();
  SetHandleRange(c);
  MoveHandle(0, c.left, c.bottom);
  MoveHandle(1, c.right, c.top);
  Changed();
}

// Three or more distinct points are joined by a parametric spline, two or fewer by a straight
// line. The spline works with x in table indexes and y scaled to 0..255, so y is divided by 255
// before it is stored.
void CGraphSpline2::Recalculate() {
  if (!m_values || m_valueCount == 0 || HandleCount() < 2) return;
  const int64_t n = m_valueCount;
  m_sorted = SortedCenters();
  std::vector<double> xs, ys;
  for (const plat::Point& p : m_sorted) {
    int64_t i = 0;
    double v = 0;
    PointToValue(p, &i, &v);
    v = std::clamp(v, 0.0, 1.0);
    // Handles on one spot would give the spline a segment of zero length:
    // only the first of them counts.
    if (!xs.empty() && xs.back() == double(i) && ys.back() == 255.0 * v) continue;
    xs.push_back(double(i));
    ys.push_back(255.0 * v);
  }
  const double first = ys.front() / 255.0, last = ys.back() / 255.0;
  const int64_t i0 = int64_t(xs.front()), i1 = int64_t(xs.back());
  // Counted after coinciding points were dropped, so three handles with two on one spot still give
  // the straight line. One remaining point makes i0 equal i1, which is why the division is
  // guarded.
  if (xs.size() < 3) {
    for (int64_t k = 0; k < i0; ++k) SetValue(k, 0.0);
    for (int64_t k = i0; k <= i1; ++k)
      SetValue(k, i1 == i0 ? last : first + (last - first) * double(k - i0) / double(i1 - i0));
    for (int64_t k = i1 + 1; k < n; ++k) SetValue(k, last);
    return;
  }
  // Unlike in CGraphLine2, entries before the first point become 0, and from the last point on
  // they become 1.
  for (int64_t k = 0; k < i0; ++k) SetValue(k, 0.0);
  for (int64_t k = i1; k < n; ++k) SetValue(k, 1.0);
  ParametricSpline spline;
  spline.SetPoints(int32_t(xs.size()), xs.data(), ys.data(), 0.5, 0);
  double x = 0, y = 0, previous = 0.0;
  while (spline.NextPoint(&x, &y)) {
    // The spline yields points of fractional x. An entry is stored when x has passed the next
    // whole index: from 11.8 to 12.3 the difference to 11 is 1.3 and entry 12 is written, while
    // from 12.3 to 12.9 nothing is. Points that run backwards are not stored.
    if (x >= 1 && x < double(n - 1) && x - std::trunc(previous) >= 1) SetValue(int64_t(x), std::clamp(y / 255.0, 0.0, 1.0));
    previous = x;
  }
  // The loop above stores nothing below x = 1, so entry 0 takes the first point's value here.
  SetValue(0, first);
  SetValue(255, last);
}
