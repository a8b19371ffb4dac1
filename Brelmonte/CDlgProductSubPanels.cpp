// The window factory of the develop panel's six sub-panels (kinds 0..5)
// and of its tool windows (tone curve, RGB tone curve, Exif information,
// highlight controller, hot pixels).
#include "Brelmonte/CDlgProductSubPanels.h"

#include <new>

#include "Brelmonte/CDlgProduct1.h"
#include "Brelmonte/CDlgProduct2.h"
#include "Brelmonte/CDlgProduct3.h"
#include "Brelmonte/CDlgProduct4.h"
#include "Brelmonte/CDlgProduct5.h"
#include "Brelmonte/CDlgProduct6.h"
#include "Brelmonte/CDlgExifInfo.h"
#include "Brelmonte/CDlgHilight.h"
#include "Brelmonte/CDlgHotPixel.h"
#include "Brelmonte/CDlgTone.h"

// Creates the window object for a page or tool kind and hands it over as a bare pointer, with no
// window made yet. ProductSubPanelFactory chains the two makers and then the caller's fallback,
// taking the first result that is not null. Null stands for an unknown kind as well as for failed
// memory, since the allocations do not throw.
CDlgControlProductWindow* MakeProductSubPanel(int32_t kind, CDlgControlProduct& panel) {
  CDlgProductBase* p = nullptr;
  switch (kind) {
    case CDlgControlProduct::kPageExposure: p = new (std::nothrow) CDlgProduct1(&panel); break;
    case CDlgControlProduct::kPageWB: p = new (std::nothrow) CDlgProduct2(&panel); break;
    case CDlgControlProduct::kPageSharp: p = new (std::nothrow) CDlgProduct3(&panel); break;
    case CDlgControlProduct::kPageTone: p = new (std::nothrow) CDlgProduct4(&panel); break;
    case CDlgControlProduct::kPageColor: p = new (std::nothrow) CDlgProduct5(&panel); break;
    case CDlgControlProduct::kPageDevelop: p = new (std::nothrow) CDlgProduct6(&panel); break;
    default: return nullptr;
  }
  // Must happen before the window is created: MakeSlider passes this picture source to each slider
  // it builds, and a later call would not reach them.
  if (p) p->SetResourceManager(panel.GetControlResources());
  return p;
}

CDlgControlProductWindow* MakeProductToolWindow(int32_t kind, CDlgControlProduct& panel) {
  CDlgProductBase* p = nullptr;
  switch (kind) {
    case CDlgControlProduct::kToneCurve: p = new (std::nothrow) CDlgTone(&panel); break;
    case CDlgControlProduct::kToneCurveRGB: p = new (std::nothrow) CDlgToneRGB(&panel); break;
    // Returned directly, so this window does not get the panel's picture source.
    case CDlgControlProduct::kExifInfo: return new (std::nothrow) CDlgExifInfo(&panel);
    case CDlgControlProduct::kHighlight: p = new (std::nothrow) brelwin::CDlgHilight(&panel); break;
    case CDlgControlProduct::kHotPixel: p = new (std::nothrow) brelwin::CDlgHotPixel(&panel); break;
    default: return nullptr;
  }
  if (p) p->SetResourceManager(panel.GetControlResources());
  return p;
}

CDlgControlProduct::WindowFactory ProductSubPanelFactory(CDlgControlProduct::WindowFactory fallback) {
  // The fallback is captured by copy, so the returned function may outlive this call. An empty
  // fallback is allowed and gives null.
  return [fallback](int32_t kind, CDlgControlProduct& panel) -> CDlgControlProductWindow* {
    if (CDlgControlProductWindow* w = MakeProductSubPanel(kind, panel)) return w;
    if (CDlgControlProductWindow* w = MakeProductToolWindow(kind, panel)) return w;
    return fallback ? fallback(kind, panel) : nullptr;
  };
}
