// The window factory of the develop panel's six sub-panels (kinds 0..5);
// other kinds go to the fallback (none when it is empty).
#pragma once

#include "Brelmonte/CDlgControlProductVer10Base.h"

CDlgControlProduct::WindowFactory ProductSubPanelFactory(CDlgControlProduct::WindowFactory fallback = {});
// The sub-panel object of a kind for the panel, not yet created; null for
// other kinds.
CDlgControlProductWindow* MakeProductSubPanel(int32_t kind, CDlgControlProduct& panel);
