// The four-curve surface.
#include "Brelmonte/TccbToneCurveRGB.h"

#include <algorithm>
#include <cmath>

#include "QonBasicLibs/drawing/TccbPaint.h"
#include "QonBasicLibs/tiles/QonZTccb.h"

namespace {
// Alpha is fixed at 0xFF, so Rgb(0, 182, 0) gives 0xFF00B600.
constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}
}  // namespace

TccbToneCurveRGB::TccbToneCurveRGB() {
  const QonZVector2 ends[2] = {{0, 0}, {1, 1}};
  for (QonZSplineCurve& c : m_curves) c.SetPoints(ends, 2, false);
}

uint32_t TccbToneCurveRGB::ChannelColor(int32_t channel) {
  switch (channel) {
    case kRed: return Rgb(255, 0, 0);
    case kGreen: return Rgb(0, 182, 0);  // trunc(0.7152 x 255): the green weight of Rec. 709 luminance
    case kBlue: return Rgb(0, 0, 255);
    default: return Rgb(0, 0, 0);
  }
}

QonZPoint* TccbToneCurveRGB::GetCurveValue(QonZPoint* out, double x) {
  const double in = 255 * x;
  // Plain truncation would let only x = 1 read as 255. With the rounding at the top, x = 0.999,
  // the furthest right a dragged point can go, gives 254.745 and reads 255, while x = 0.5 gives
  // 127.5 and still reads 127.
  const int32_t input = in >= 254.5 ? int32_t(std::trunc(in + 0.5)) : int32_t(std::trunc(in));
  *out = QonZPoint(input, int32_t(std::trunc(255 * Curve().EvaluateLinear(x, true))));
  return out;
}

// The colour is baked into the pixels, so these images must be made again whenever m_channel
// changes. The array owns them, hence the old ones are deleted before their slots are overwritten.
void TccbToneCurveRGB::CreateMarkerImages(QonZTccb*, QonZTccb*, QonZTccb*) {
  const uint32_t c = ChannelColor(m_channel);
  for (QonZTccb*& m : m_markerImage) DeleteImage(m);
  const QonZRect outline(-3, -3, 4, 4);
  m_markerImage[kMarkerNormal] = MakeOutline(outline, c, c);
  m_markerImage[kMarkerDisabled] = MakeOutline(outline, c, c);
  // The fill covers -2..2 inside an outline at -3..3, so a selected marker is solid and the other
  // two kinds stay hollow.
  if ((m_markerImage[kMarkerSelected] = MakeOutline(outline, c, c)))
    TccbFillRect(m_markerImage[kMarkerSelected], QonZRect(-2, -2, 3, 3), &c);
  QonZTccb* circle = CreateImage(4, nullptr, 0, 0, nullptr);
  if (circle) {
    // Integer midpoint circle of radius 3, with d starting at 3 - 2 * 3. The loop visits (0, 3),
    // (1, 3) and (2, 2), then stops at x = 3, y = 1; the eight mirrored copies close the ring.
    int32_t x = 0, y = 3, d = -3;
    while (x <= y) {
      const int32_t pts[8][2] = {{x, y}, {-x, y}, {x, -y}, {-x, -y}, {y, x}, {-y, x}, {y, -x}, {-y, -x}};
      for (const auto& p : pts) circle->SetPixel(p[0], p[1], &c);
      if (d <= 0) {
        d += 4 * x + 6;
      } else {
        d += 4 * (x - y) + 10;
        --y;
      }
      ++x;
    }
  }
  m_markerImage[kMarkerIndicator] = circle;
}

void TccbToneCurveRGB::Create(const QonZRect& rect) {
  // Set before the base Create, because the markers made there take the current channel's colour.
  m_channel = kMaster;
  TccbToneCurve::Create(rect);
  ResetAllCurves(false);
}

void TccbToneCurveRGB::ResetAllCurves(bool paint) {
  const QonZVector2 ends[2] = {{0, 0}, {1, 1}};
  for (QonZSplineCurve& c : m_curves) c.SetPoints(ends, 2, false);
  m_selected = -1;
  Redraw(paint);
}

void TccbToneCurveRGB::SetChannel(int32_t channel, bool paint) {
  if (channel < 0 || channel > 3) return;
  // The channel changes first, since both the marker colour and Curve() follow it. The selection
  // is an index into the previous channel's points, so it is dropped.
  m_channel = channel;
  m_selected = -1;
  CreateMarkerImages(nullptr, nullptr, nullptr);
  Redraw(paint);
}

int16_t TccbToneCurveRGB::GetCurve(QonZSplineCurve* out, int32_t channel) {
  if (!out || channel < 0 || channel > 3) return -1;
  const QonZSplineCurve& c = m_curves[size_t(channel)];
  out->SetPoints(c.GetPoints(), c.GetCount(), false);
  return 0;
}

int16_t TccbToneCurveRGB::SetCurve(const QonZSplineCurve* source, int32_t channel, bool paint) {
  if (channel < 0 || channel > 3 || !source || source->GetCount() < 2) return -1;
  m_curves[size_t(channel)].SetPoints(source->GetPoints(), source->GetCount(), false);
  // Replacing the edited curve can leave the selection past its end: with point 4 selected, a new
  // curve of 3 points clears it. An index that still fits is kept.
  if (channel == m_channel && m_selected >= Curve().GetCount()) m_selected = -1;
  Redraw(paint);
  return 0;
}

int32_t TccbToneCurveRGB::AddPointToChannel(int32_t channel, const QonZPoint& pixel, bool paint) {
  if (channel < 0 || channel > 3) return -1;
  const int32_t current = m_channel, selected = m_selected;
  // AddPoint works on whatever Curve() returns, so the channel is switched for the call and put
  // back afterwards. For another channel the selection is hidden and restored too; for the current
  // one, whatever AddPoint leaves selected stands. Painting waits until the current channel is
  // back.
  m_channel = channel;
  if (channel != current) m_selected = -1;
  const int32_t index = AddPoint(pixel, false);
  if (channel != current) m_selected = selected;
  m_channel = current;
  if (paint) Redraw(true);
  return index;
}

void TccbToneCurveRGB::SetIndicator(const uint8_t colour[3], bool show, bool paint) {
  std::copy(colour, colour + 3, m_indicatorColor);
  m_showIndicator = show ? 1 : 0;
  Redraw(paint);
}

QonZPoint* TccbToneCurveRGB::GetIndicatorPoint(QonZPoint* out, int32_t channel) {
  const double b = m_indicatorColor[0], g = m_indicatorColor[1], r = m_indicatorColor[2];
  double x = 0;
  switch (channel) {
    case kRed: x = r / 255; break;
    case kGreen: x = g / 255; break;
    case kBlue: x = b / 255; break;
    // Rec. 601 luma weights: pure red lands at x = 0.299 on the master curve, but at the right end
    // of the red one.
    default: x = (0.587 * g + 0.299 * r + 0.114 * b) / 255; break;
  }
  // Black becomes 0.002 and white 0.999, so an indicator never sits exactly on x = 0 or x = 1.
  x = std::clamp(x, kMinX, kMaxX);
  QonZSplineCurve& c = m_curves[size_t(std::clamp(channel, 0, 3))];
  // A curve of two points is evaluated as a straight line even when smoothing is on.
  const double y = (m_smooth != 0 && c.GetCount() != 2) ? c.EvaluateSmooth(x, false) : c.EvaluateLinear(x, false);
  return CurveToScreen(out, x, y);
}

void TccbToneCurveRGB::AddIndicatorPoints(plat::Window* window) {
  for (int32_t ch = 0; ch < 4; ++ch) {
    QonZPoint at;
    AddPointToChannel(ch, *GetIndicatorPoint(&at, ch), false);
  }
  QonZPoint at;
  const int32_t hit = HitTest(*GetIndicatorPoint(&at, m_channel));
  // Neither a miss (-1) nor the first point (0) starts a drag. The points were added without
  // painting, so that path redraws here.
  if (hit > 0) DragPoint(hit, window);
  else Redraw(true);
}

void TccbToneCurveRGB::Draw() {
  ClearDisplay();
  RebuildBackground();
  // Opacity 40 of 255 leaves the grid at about 16 percent.
  AppendImage(m_gridImage, QonZPoint(0, 0), 40);
  const int32_t order[4] = {kMaster, kBlue, kGreen, kRed};
  auto drawCurve = [&](int32_t ch) {
    m_plotter.SetCurve(m_curves[size_t(ch)]);
    const uint32_t colour = ch == kGreen ? Rgb(0, 255, 0) : ChannelColor(ch);
    if (QonZTccb* line = m_plotter.MakeUpCurveOnTccb(m_smooth != 0, m_plotArea, colour)) {
      AppendImage(line, QonZPoint(0, 0), 255);
      // The layer holds its own copy, so the plotted line is released here.
      line->DeleteSelf();
    }
  };
  // Later elements cover earlier ones, so the current channel is skipped here and drawn last.
  for (int32_t ch : order)
    if (ch != m_channel) drawCurve(ch);
  drawCurve(m_channel);
  // Taken just before the markers go in: marker i is element m_firstMarker + i as long as every
  // append succeeds.
  m_firstMarker = m_display.GetCount();
  const QonZVector2* p = Curve().GetPoints();
  for (int32_t i = 0, n = Curve().GetCount(); i < n; ++i) {
    QonZPoint at;
    CurveToScreen(&at, p[i].x, p[i].y);
    AppendImage(m_markerImage[MarkerKindOf(i)], at, 255);
  }
  if (m_showIndicator && m_markerImage[kMarkerIndicator]) {
    QonZPoint at;
    AppendImage(m_markerImage[kMarkerIndicator], *GetIndicatorPoint(&at, m_channel), 255);
  }
  AppendImage(m_outputBarImage, QonZPoint(0, 0), 255);
  AppendImage(m_inputBarImage, QonZPoint(0, 0), 255);
}
