// The status bar's colour box and icon windows.
#include "Brelmonte/QonExpIconStatic.h"

#include "Brelmonte/CMainFrame.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "ui/SystemColors.h"

plat::LResult QonExpColorStatic::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case plat::kWmEraseBkgnd: return 1;
    case plat::kWmPaint: {
      plat::PaintContext pc(*this);
      pc.Dc().FillRect(GetClientRect(), plat::SolidBrush(color_));
      return 0;
    }
    default: break;
  }
  return plat::Window::WindowProc(message, w, l);
}

void QonExpIconStatic::Draw(plat::DeviceContext& dc) {
  const plat::Rect c = GetClientRect();
  const QonZRect r(c.left, c.top, c.right, c.bottom);
  CMainFrameDialog* dialog = CMainFrame::MainDialog();
  if (kind_ == kMark) {
    dc.FillRect(c, plat::SolidBrush(plat::GetSysColor(plat::kColorButtonFace)));
    if (dialog) dialog->DrawMarkIcon(&dc, r);
    return;
  }
  dc.FillRect(c, plat::SolidBrush(plat::GetSysColor(plat::kColorButtonFace)));
  if (busy_ && dialog) dialog->DrawDevelopingStatusIcon(&dc, r);
}

plat::LResult QonExpIconStatic::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case plat::kWmEraseBkgnd: return 1;
    case plat::kWmPaint: {
      plat::PaintContext pc(*this);
      Draw(pc.Dc());
      return 0;
    }
    default: break;
  }
  return plat::Window::WindowProc(message, w, l);
}
