// The locus view of the white-balance page.
#include "Brelmonte/CDlgWBKelvinCC.h"

#include <cmath>

#include "ui/ControlMessages.h"
#include "ui/DeviceContext.h"
#include "ui/WindowMessages.h"

namespace {

// Paints the locus, the current temperature and its compensation from m_kelvin and m_compensation,
// with the colour figures taken from m_tempTools. WindowProc hands the paint context and client
// rectangle to Draw, which turns chromaticities into pixels through ToPixel. Nothing is cached
// between paints, so a changed member shows at the next one.
constexpr double kPi = 3.14159265358979323846;

int32_t Trunc(double v) {
  // The comparisons are negated so that NaN, which fails both, also ends here instead of reaching
  // the undefined cast to int32_t.
  if (!(v > -1e9)) return -1000000000;
  if (!(v < 1e9)) return 1000000000;
  return int32_t(v);
}

void Box(plat::DeviceContext& dc, plat::Point p) { dc.Rectangle(p.x - 2, p.y - 2, p.x + 2, p.y + 2); }

}  // namespace

plat::DialogTemplate CDlgWBKelvinCC::PanelTemplate() {
  plat::DialogTemplateBuilder b("", 100, 80, plat::kWsChild | plat::kDsControl);
  b.Font("ＭＳ Ｐゴシック", 9);
  return b.Build();
}

CDlgWBKelvinCC::~CDlgWBKelvinCC() { DestroyWindow(); }

bool CDlgWBKelvinCC::Create(plat::Window* parent) {
  return CreateFromTemplate(PanelTemplate(), parent ? parent->Handle() : plat::WindowHandle{});
}

// Pixel rows grow downwards, so y is taken from the height: (0.25, 0.25) at height 80 gives (50,
// 30).
plat::Point CDlgWBKelvinCC::ToPixel(double x, double y, int32_t height) {
  return {Trunc(kPixelsPerUnit * x), height - Trunc(kPixelsPerUnit * y)};
}

plat::Point CDlgWBKelvinCC::LocusPixel(double kelvin) {
  // Without a window the height counts as 0, and a positive y then gives a row at or above 0.
  const int32_t h = IsAlive() ? GetClientRect().Height() : 0;
  return ToPixel(m_tempTools.GetLocusX(kelvin), m_tempTools.GetLocusY(kelvin), h);
}

void CDlgWBKelvinCC::Draw(plat::DeviceContext& dc, const plat::Rect& client) {
  const int32_t h = client.Height();
  dc.FillRect(client, plat::WhiteBrush());
  const plat::Pen defaultPen = dc.CurrentPen();
  plat::Point previous{};
  for (int32_t t = 1000; t <= 9000; t += 1000) {
    const plat::Point p = ToPixel(m_tempTools.GetLocusX(t), m_tempTools.GetLocusY(t), h);
    // The locus runs from 2000 K: 1000 K gets neither a line nor a box.
    if (t >= 3000) {
      dc.MoveTo(previous.x, previous.y);
      dc.LineTo(p.x, p.y);
    }
    if (t >= 2000) Box(dc, p);
    previous = p;
  }
  const double x = m_tempTools.GetLocusX(m_kelvin), y = m_tempTools.GetLocusY(m_kelvin);
  const plat::Point at = ToPixel(x, y, h);
  dc.SelectPen(plat::SolidPen(plat::Rgb(0, 255, 0)));
  Box(dc, at);
  // The angle is in degrees and counts from the y axis, hence sine for x and cosine for y; 0
  // points straight up. The red arms are 0.1 units long, which is 20 pixels.
  const double a = m_tempTools.GetDirectionAngle(m_kelvin) * kPi / 180.0;
  const double s = std::sin(a), c = std::cos(a);
  dc.SelectPen(plat::SolidPen(plat::Rgb(255, 0, 0)));
  for (double sign : {1.0, -1.0}) {
    // sin(a + 180°) = -sin a, cos(a + 180°) = -cos a.
    const plat::Point end = ToPixel(x + 0.1 * sign * s, y + 0.1 * sign * c, h);
    dc.MoveTo(at.x, at.y);
    dc.LineTo(end.x, end.y);
  }
  dc.SelectPen(plat::SolidPen(plat::Rgb(0, 0, 255)));
  // The minus sign puts a positive compensation on the arm opposite the angle; 1.0 reaches that
  // arm's end.
  Box(dc, ToPixel(x - 0.1 * m_compensation * s, y - 0.1 * m_compensation * c, h));
  dc.SelectPen(defaultPen);
}

plat::LResult CDlgWBKelvinCC::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  if (message == plat::kWmPaint) {
    plat::PaintContext pc(*this);
    Draw(pc.Dc(), GetClientRect());
    return 0;
  }
  // Draw fills the whole client area first, so erasing beforehand would just flicker.
  if (message == plat::kWmEraseBkgnd) return 1;
  return plat::Dialog::WindowProc(message, w, l);
}
