// The window factory of the develop panel's six sub-panels (kinds 0..5)
// and its tool windows (kinds 6..10); other kinds go to the fallback (none
// when it is empty).
#pragma once

#include "Brelmonte/CDlgControlProductVer10Base.h"

CDlgControlProduct::WindowFactory ProductSubPanelFactory(CDlgControlProduct::WindowFactory fallback = {});
// The sub-panel object of a kind for the panel, not yet created; null for
// other kinds.
CDlgControlProductWindow* MakeProductSubPanel(int32_t kind, CDlgControlProduct& panel);
// The tool-window object of a kind (tone curve, RGB tone curve, Exif
// information, highlight controller, hot pixels), not yet created; null
// for other kinds.
CDlgControlProductWindow* MakeProductToolWindow(int32_t kind, CDlgControlProduct& panel);
