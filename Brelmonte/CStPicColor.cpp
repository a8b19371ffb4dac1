// The colour picker of the white-balance page.
#include "Brelmonte/CStPicColor.h"

#include <algorithm>

#include "QonBasicLibs/drawing/LayerImageFile.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "display/ui/QonXPickColor.h"
#include "ui/ControlMessages.h"
#include "ui/DeviceContext.h"
#include "ui/WindowMessages.h"

CStPicColor::~CStPicColor() { DestroyWindow(); }

void CStPicColor::SetPicture(std::shared_ptr<plat::Bitmap> picture) {
  m_chart = nullptr;
  m_layer.reset();
  m_image = std::move(picture);
  if (IsAlive()) InvalidateRect(nullptr, false);
}

bool CStPicColor::LoadImage(const std::string& path) {
  SetPicture(nullptr);
  std::unique_ptr<QonZLayer> layer(LoadLayerImageFile(path.c_str(), 1, 0xFF, 4, nullptr, 0, 0, nullptr, 0, 0, nullptr,
                                                      false, false, false, true, false, nullptr));
  QonZTccb* tccb = nullptr;
  for (int32_t i = 0; layer && i < layer->GetCount() && tccb == nullptr; ++i)
    if (auto* b = dynamic_cast<QonZBSBitmap*>(layer->GetElement(i))) tccb = b->GetTccb(-1);
  if (tccb == nullptr) return false;
  QonZRect r;
  tccb->GetRect(&r);
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return false;
  auto picture = plat::Bitmap::CreateSection(w, h, 32);
  if (!picture) return false;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t p = 0;
      tccb->GetPixel(r.left + x, r.top + y, &p);
      picture->SetPixel(x, y, plat::Rgb((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    }
  SetPicture(std::move(picture));
  // Shown with its top-left pixel at the client origin.
  m_view.SetXY(1.0, -r.left, -r.top);
  m_layer = std::move(layer);
  m_chart = tccb;
  return true;
}

int16_t CStPicColor::PickDisplayedColor(uint8_t out[4], int32_t x, int32_t y) const {
  if (m_chart) return ::PickDisplayedColor(m_view, out, x, y, m_chart) == 0 ? 0 : -1;
  if (!m_image || x < 0 || y < 0 || x >= m_image->Width() || y >= m_image->Height()) return -1;
  const plat::ColorRef c = m_image->GetPixel(x, y);
  out[0] = uint8_t(plat::BlueOf(c));
  out[1] = uint8_t(plat::GreenOf(c));
  out[2] = uint8_t(plat::RedOf(c));
  out[3] = 255;
  return 0;
}

void CStPicColor::Pick(int32_t x, int32_t y) {
  const plat::Rect c = GetClientRect();
  if (c.Width() <= 0 || c.Height() <= 0) return;
  // Right and bottom lie outside the control.
  x = std::clamp(x, c.left, c.right - 1);
  y = std::clamp(y, c.top, c.bottom - 1);
  uint8_t colour[4];
  if (PickDisplayedColor(colour, x, y) != 0) return;
  std::copy(colour, colour + 4, m_pickedColor);
  m_pickX = x;
  m_pickY = y;
  InvalidateRect(nullptr, false);
  if (m_notifyMessage != 0) {
    const plat::WindowHandle target = m_notifyTarget ? m_notifyTarget->Handle() : GetParent();
    plat::SendMessage(target, m_notifyMessage, 0, Handle().ToLParam());
  }
}

void CStPicColor::Cross(plat::DeviceContext& dc, int32_t cx, int32_t cy, plat::ColorRef colour) {
  dc.SelectPen(plat::SolidPen(colour));
  dc.MoveTo(cx - m_crossSize, cy);
  dc.LineTo(cx + m_crossSize + 1, cy);
  dc.MoveTo(cx, cy - m_crossSize);
  dc.LineTo(cx, cy + m_crossSize + 1);
}

void CStPicColor::Paint() {
  plat::PaintContext pc(*this);
  plat::DeviceContext& dc = pc.Dc();
  const plat::Rect c = GetClientRect();
  dc.FillRect(c, plat::WhiteBrush());
  if (m_image) {
    auto memory = plat::DeviceContext::CreateMemory(&dc);
    memory->SelectBitmap(m_image);
    dc.BitBlt(0, 0, std::min(c.Width(), m_image->Width()), std::min(c.Height(), m_image->Height()), memory.get(), 0,
              0, plat::kSrcCopy);
  }
  const int32_t saved = dc.SaveDC();
  dc.IntersectClipRect(c);
  Cross(dc, m_pickX + 1, m_pickY + 1, plat::Rgb(255, 255, 255));
  Cross(dc, m_pickX, m_pickY, plat::Rgb(0, 0, 0));
  dc.RestoreDC(saved);
}

plat::LResult CStPicColor::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case plat::kWmCreate: {
      const plat::LResult r = QonNResizeStatic::WindowProc(message, w, l);
      ModifyStyle(0, plat::kSsNotify);
      const plat::Rect c = GetClientRect();
      m_pickX = c.Width() / 2;
      m_pickY = c.Height() / 2;
      return r;
    }
    case plat::kWmPaint: Paint(); return 0;
    case plat::kWmEraseBkgnd: return 1;
    case plat::kWmLButtonDown:
      // The drag follows the pointer through the capture (no waiting loop).
      Pick(plat::XFromLParam(l), plat::YFromLParam(l));
      m_tracking = true;
      plat::SetCapture(Handle());
      return 0;
    case plat::kWmMouseMove:
      if (m_tracking) Pick(plat::XFromLParam(l), plat::YFromLParam(l));
      return 0;
    case plat::kWmLButtonUp:
      if (m_tracking) {
        m_tracking = false;
        if (plat::GetCapture() == Handle()) plat::ReleaseCapture();
      }
      return 0;
    case plat::kWmCaptureChanged: m_tracking = false; break;
    default: break;
  }
  return QonNResizeStatic::WindowProc(message, w, l);
}
