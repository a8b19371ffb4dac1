// The records of owner drawing: WM_MEASUREITEM asks the owner for an
// item's size, WM_DRAWITEM lets it draw the item. lParam points to the
// record; wParam is the control id (0 for a menu).
#pragma once

#include <cstdint>

#include "ui/DeviceContext.h"
#include "ui/DrawingTypes.h"
#include "ui/Window.h"

namespace plat {

struct MeasureItemRecord {
  uint32_t ctlType = 0;  // kOdtMenu, ...
  uint32_t ctlId = 0;
  uint32_t itemId = 0;   // a menu item's command id, a status part's index
  uint32_t itemWidth = 0;
  uint32_t itemHeight = 0;
  uintptr_t itemData = 0;
};

struct DrawItemRecord {
  uint32_t ctlType = 0;
  uint32_t ctlId = 0;
  uint32_t itemId = 0;
  uint32_t itemAction = 0;  // kOda*
  uint32_t itemState = 0;   // kOds*
  WindowHandle window;      // the window drawn into (the menu's popup, the status bar)
  DeviceContext* dc = nullptr;
  Rect itemRect;            // in dc's coordinates
  uintptr_t itemData = 0;
};

}  // namespace plat
