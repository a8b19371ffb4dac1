// Main controller: the preview's left button. What a press does follows
// the preview's tool (the layer mode): hand scrolling and remembering the
// point, colour sampling, one zoom step in, the rectangle picks (grey
// point, white point, skin colour, tone-curve point) and the rotation line.
// The drags themselves are the window side's; the controller gets their
// final rectangle in window coordinates. A pick tool chosen with the mouse
// returns to the previous tool afterwards unless the user keeps it.
#include <algorithm>
#include <cstdio>

#include "Brelmonte/BrelmonteAreaSelect.h"
#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/BrelmonteMainTrace.h"
#include "QonBasicLibs/core/ui/QonZAsyncKeyState.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGPanelEdits.h"
#include "QonG/ui/QonGTccbPicView.h"
#include "display/QonGLayer.h"
#include "platform/MessageBox.h"

namespace {

using ButtonTrace = BrelmonteMainTrace;

// This is a bit in the flags that come with a mouse press, while the two constants below are key
// codes for GetKeyState; they cannot be exchanged.
constexpr int32_t kShiftFlag = 4;
constexpr int32_t kControlKey = 0x11;
constexpr int32_t kShiftKey = 0x10;

// At least 3 pixels each way: right, left, right (bottom, top, bottom).
void GrowToThree(QonZRect* r) {
  // Stops as soon as the size is reached. An empty width at 10 becomes 9 to 12, and a width of 2
  // only moves the right edge. Three steps are enough for any size from 0 up.
  for (int32_t i = 0; i < 3 && r->Width() < 3; ++i) {
    if (i == 1)
      --r->left;
    else
      ++r->right;
  }
  for (int32_t i = 0; i < 3 && r->Height() < 3; ++i) {
    if (i == 1)
      --r->top;
    else
      ++r->bottom;
  }
}

}  // namespace

bool BrelmonteMain::IsControlKeyDown() {
  static QonZAsyncKeyState keys;
  // The high bit tells whether the key is down now; the other bits of the state are ignored.
  return (keys.GetKeyState(kControlKey) & 0x8000) != 0;
}

bool BrelmonteMain::IsShiftKeyDown() {
  static QonZAsyncKeyState keys;
  return (keys.GetKeyState(kShiftKey) & 0x8000) != 0;
}

void BrelmonteMain::ShowPlainMessage(const char* text) {
  if (text != nullptr) plat::ShowMessageBox(text, "", plat::MessageIcon::None);
}

int16_t BrelmonteMain::PicViewLButtonDown(plat::DeviceContext* dc, int32_t x, int32_t y, int32_t mode,
                                          int32_t keyFlags, bool fromMouse) {
  ButtonTrace t("BrelmonteMain::PicViewLButtonDown", __LINE__);
  if (mode == -1) mode = layerMode_;
  bool revert = false;
  if (fromMouse) {
    // Shift inverts the setting for this one press: with continuous picking off, the tool normally
    // goes back, and with Shift it stays. Calls that do not come from the mouse never change the
    // tool.
    revert = !settings_.EnableContinuousSpuit;
    if (keyFlags & kShiftFlag) revert = !revert;
  }
  // Hand, sampling and zoom need the single-frame preview. The rectangle picks and the rotation
  // line further down are not tied to it.
  const bool shown = displayType_ == 1 && previewLayer_ != nullptr;
  if (shown) {
    if (mode == 0 || mode == 7) {
      // Mode 0 scrolls only when a zoom is active, mode 7 in any case. The point is remembered
      // below even without scrolling.
      if (dc != nullptr && (zoomType_ != 0 || mode == 7)) {
        bool warning = false;
        if (previewLayer_->GetLevelWarning(&warning) == 0 && warning) {
          ButtonTrace off("BrelmonteMain::TurnOffHilightAndRedraw()", __LINE__);
          // Switched off before the redraw, so that the layer is drawn without the warning while
          // it is dragged.
          previewLayer_->SetLevelWarning(false, false);
          GetLayerDisp().DrawLayer(dc, picViewRect_, previewLayer_);
        }
        QonGDevelopPicView& view = GetPicView();
        LayerZoomUpdate(&GetLayerDisp(), zoom_);
        bool changed = false;
        view.DragScroll(dc, x, y, previewLayer_, 0, &changed);
        // The view holds the position after the drag. It is copied to zoom_ and passed on to the
        // layer display and the area selection, so that all of them map points alike.
        zoom_ = view.GetViewTransform();
        LayerZoomUpdate(&GetLayerDisp(), zoom_);
        if (BrelmonteAreaSelect* area = GetAreaSelectLayer()) area->SetDisplayTransform(zoom_);
        InvalidateKoma(-1);
        UpdateDialogControls();
      }
      QonZPoint p;
      if (GetImagePoint(x, y, nullptr, &p) == 0) {
        if (clickedCount_ == 4) {
          // Keeps the last four points, oldest first: a, b, c, d become b, c, d and the new point
          // takes the free last place.
          std::copy(clicked_ + 1, clicked_ + 4, clicked_);
          --clickedCount_;
        }
        clicked_[clickedCount_++] = p;
      }
    } else if (mode == 1) {
      uint32_t colour[2] = {0, 0};
      QonZPoint p;
      if (GetPixel(x, y, nullptr, colour, 0) == 0 && GetImagePoint(x, y, nullptr, &p) == 0) {
        char text[160];
        // The colour is blue, green, red from the low byte.
        std::snprintf(text, sizeof text, "サンプルした位置は、X=%d Y=%d\n色は、R=%d G=%d B=%d\n", p.x, p.y,
                      int((colour[0] >> 16) & 0xFF), int((colour[0] >> 8) & 0xFF), int(colour[0] & 0xFF));
        ShowPlainMessage(text);
      }
    } else if (mode == 2) {
      const double s = zoom_.GetScale();
      // Picks the next larger step of the scales 0.25, 0.5, 1, 2 and 4, which are zoom types 1 to
      // 5. Scale 0.3 gives type 2, or 0.5; from 4 upward nothing happens.
      if (s < 4.0) SetZoomType(s >= 2 ? 5 : s >= 1 ? 4 : s >= 0.5 ? 3 : s >= 0.25 ? 2 : 1, 0);
    }
  }
  const bool rectangle = mode == 3 || mode == 4 || mode == 9 || mode == 10 || mode == 13;
  if (!rectangle && mode != 14) return 0;
  QonZRect drag;
  // An abandoned drag ends here, so the pick tool stays selected for another try.
  if (!(rectangle ? DragRectangle(dc, x, y, &drag) : DragLine(dc, x, y, &drag))) return 0;
  QonZPoint a, b;
  int32_t index = -1;
  if (GetImagePoint(drag.left, drag.top, &index, &a) != 0 || GetImagePoint(drag.right, drag.bottom, nullptr, &b) != 0)
    return 0;
  QonZRect r(a.x, a.y, b.x, b.y);
  // The rotation line keeps its exact ends, because moving them would change its angle.
  if (mode != 14) GrowToThree(&r);
  BrelmonteFileData* record = GetFileData(index);
  switch (mode) {
    case 3:
      if (ExecuteGrayPoint2WB(index, r) != 0) ShowErrorMessageId("指定された点では、ホワイトバランスは取れません");
      break;
    case 4:
      if (ExecuteWhitePoint2BiasEV(index, r) != 0) ShowErrorMessageId("指定された点では、露出補正は行えません");
      break;
    case 9: {
      // A refusal has said why already.
      const int16_t st = ExecuteSkinPointAdjust(index, r);
      if (st != 0 && st != kPickToolRefused) ShowErrorMessageId("指定された点では、肌色指定は行えません");
      break;
    }
    case 13: {
      ButtonTrace tone("BrelmonteMain::ExecuteToneCurvePointAdjust", __LINE__);
      if (record != nullptr && SetToneCurvePointFromPreview() != 0)
        ShowErrorMessageId("指定された点では、トーンカーブの構成点指定は行えません");
      break;
    }
    case 14: {
      ButtonTrace rot("BrelmonteMain::ExecuteRotDrag", __LINE__);
      if (record != nullptr) SetRotationLine(r);
      break;
    }
    default:
      break;
  }
  // Also reached after a pick that failed with a message, so a refused point returns to the
  // previous tool as well.
  if (revert) SetLayerMode(previousLayerMode_, true);
  return 0;
}

void BrelmonteMain::PicViewLButtonDblClk(plat::DeviceContext* /*dc*/, int32_t x, int32_t y, int32_t mode) {
  ButtonTrace t("BrelmonteMain::PicViewLButtonDblClk", __LINE__);
  if (mode == -1) mode = layerMode_;
  if (displayType_ != 1 || previewLayer_ == nullptr || mode != 0) return;
  // Without a zoom the type first becomes 6, so the toggle below applies at once. The other zoom
  // types are not toggled by a double click.
  if (zoomType_ == 0) zoomType_ = 6;
  if (zoomType_ == 6) {
    // At exactly 1.0 the picture is fitted again; any other scale goes to 1.0 around the clicked
    // point.
    if (zoom_.GetScale() == 1.0)
      FitLayer(QonZRect(), false, false);
    else
      ZoomLayer(QonZPoint(x, y), 1.0, true);
  }
  InvalidateKoma(-1);
  UpdateDialogControls();
  UpdateZoomText();
}

int16_t BrelmonteMain::GetTargetColor(double out[3], plat::DeviceContext* dc, int32_t x, int32_t y, int32_t option) {
  ButtonTrace t("BrelmonteMain::GetTargetColor", __LINE__);
  // As a signed 16-bit value this is -1.
  const int16_t fail = static_cast<int16_t>(0xFFFF);
  if (out == nullptr) return fail;
  QonZRect drag;
  if (!DragRectangle(dc, x, y, &drag)) return fail;
  QonZPoint a, b;
  int32_t index = -1;
  if (GetImagePoint(drag.left, drag.top, &index, &a) != 0 || GetImagePoint(drag.right, drag.bottom, nullptr, &b) != 0)
    return fail;
  QonZRect r(a.x, a.y, b.x, b.y);
  GrowToThree(&r);
  BrelmonteFileData* record = GetFileData(index);
  if (record == nullptr) return fail;
  // The current frame may have panel settings that its record does not hold yet, so they are
  // handed over before the colour is calculated.
  if (index == current_) {
    if (QonGDevelopParam* panel = GetPanelDevelopParam()) ModifyDevelopParam(index, panel, 0, false);
  }
  return record->CalcPixel2Color(out, r.left, r.top, r.right, r.bottom, option != 0);
}

bool BrelmonteMain::GetZoomTypeState(int32_t zoomType, bool* checked) {
  const bool enabled = displayType_ == 1 && previewLayer_ != nullptr;
  bool on = zoomType_ == zoomType;
  // In zoom types 6 and 8 the scale is free, so an entry is also checked when the actual scale
  // happens to equal its own. Type 6 at scale 1.0 checks entry 3 too.
  if (!on && (zoomType_ == 6 || zoomType_ == 8) && enabled) {
    static const double kScales[5] = {0.25, 0.5, 1.0, 2.0, 4.0};
    if (zoomType >= 1 && zoomType <= 5) on = zoom_.GetScale() == kScales[zoomType - 1];
    if (zoomType == 7) on = FitLayer(QonZRect(), true, false) == 0;
  }
  // Written even when the result is false, so the caller gets a defined mark for a disabled entry.
  if (checked != nullptr) *checked = on;
  return enabled;
}
