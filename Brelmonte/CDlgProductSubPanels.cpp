#include "Brelmonte/CDlgProductSubPanels.h"

#include <new>

#include "Brelmonte/CDlgProduct1.h"
#include "Brelmonte/CDlgProduct2.h"

CDlgControlProductWindow* MakeProductSubPanel(int32_t kind, CDlgControlProduct& panel) {
  CDlgProductBase* p = nullptr;
  switch (kind) {
    case CDlgControlProduct::kPageExposure: p = new (std::nothrow) CDlgProduct1(&panel); break;
    case CDlgControlProduct::kPageWB: p = new (std::nothrow) CDlgProduct2(&panel); break;
    default: return nullptr;
  }
  if (p) p->SetResourceManager(panel.GetControlResources());
  return p;
}

CDlgControlProduct::WindowFactory ProductSubPanelFactory(CDlgControlProduct::WindowFactory fallback) {
  return [fallback](int32_t kind, CDlgControlProduct& panel) -> CDlgControlProductWindow* {
    if (CDlgControlProductWindow* w = MakeProductSubPanel(kind, panel)) return w;
    return fallback ? fallback(kind, panel) : nullptr;
  };
}
