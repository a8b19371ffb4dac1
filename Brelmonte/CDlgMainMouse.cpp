// The main dialog's frame cells and preview: painting, redraw requests,
// the zoom text and title, the mouse buttons, the context menus, the
// trimming drag, the pixel readout, the cursors, scrolling and the timers.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Brelmonte/BrelmonteAreaSelect.h"
#include "Brelmonte/BrelmonteControl.h"
#include "Brelmonte/BrelmonteFunctionIds.h"
#include "Brelmonte/CDlgMain.h"
#include "Brelmonte/CDlgMainMenu.h"
#include "Brelmonte/CDlgMainCursors.h"
#include "QonBasicLibs/QonY/QonYDebugLog.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/PopupMenu.h"
#include "ui/ScrollBar.h"
#include "ui/Static.h"
#include "ui/SystemColors.h"

namespace {

constexpr int32_t kMarkBits[6] = {1, 2, 4, 8, 16, 32};

bool KeyDown(int32_t vk) { return (plat::GetKeyState(vk) & 0x8000) != 0; }

plat::Rect ToRect(const QonZRect& r) { return plat::Rect{r.left, r.top, r.right, r.bottom}; }

}  // namespace

// ---- painting -------------------------------------------------------------------------------

void CDlgMain::PaintClient(plat::DeviceContext* dc, const QonZRect* clip) {
  if (dc == nullptr) return;
  const plat::Rect client = GetClientRect();
  const plat::Brush face = plat::SolidBrush(plat::GetSysColor(plat::kColorButtonFace));
  // Before initialisation ends the whole client area is filled plainly and no preview is asked
  // for.
  if (initialised_ == 0) {
    dc->FillRect(client, face);
    return;
  }
  const QonZRect preview = GetTargetRect();
  plat::Region saved;
  const bool hadClip = dc->GetClipRegion(&saved);
  // Takes the preview out of the clip while the background is filled, so its area is not wiped
  // just before it is drawn, which would flicker. The earlier clip is put back before the preview
  // is painted; without one, null lifts the clipping.
  dc->ExcludeClipRect(ToRect(preview));
  dc->FillRect(client, face);
  dc->SelectClipRegion(hadClip ? &saved : nullptr);
  const QonZRect area = clip ? (preview & *clip) : preview;
  // When the preview cannot be drawn its area would keep old pixels, so the whole client area is
  // filled, this time including the preview.
  if (DrawPreview(dc, area) != 0) dc->FillRect(client, face);
}

void CDlgMain::OnPaintMessage() {
  QonYDebugLog::Instance().TraceText("CDlgMain::OnPaint()", "DlgMain", __LINE__);
  plat::PaintContext paint(*this);
  const plat::Rect& r = paint.PaintRect();
  const QonZRect clip(r.left, r.top, r.right, r.bottom);
  PaintClient(&paint.Dc(), &clip);
}

// A cell of -1 redraws everything; another number redraws that cell's rectangle, and numbers
// outside the visible cells are ignored. Nothing is painted here: the areas are marked and painted
// with a later paint message.
void CDlgMain::InvalidateKoma(int32_t cell) {
  if (!IsAlive()) return;
  if (cell == -1) {
    if (PreviewShown()) plat::PostMessage(Handle(), kBrelmonteMessageBase + 14, 0, 0);
    InvalidateRect(nullptr, true);
    return;
  }
  if (cell < 0 || cell >= GetVisibleKomaCount(GetDisplayType())) return;
  QonZRect r;
  GetKomaRect(&r, cell);
  const plat::Rect pr = ToRect(r);
  InvalidateRect(&pr, true);
}

// ---- zoom text and title ---------------------------------------------------------------------

std::string CDlgMain::FormatZoom(double z) {
  // From 1.0 up the percentage is cut to a whole number, so 1.5 gives "150%" and 1.999 gives
  // "199%". Below that it is rounded to one decimal and a closing ".0" is dropped: 0.3333 gives
  // "33.3%" and 0.5 gives "50%".
  char text[32];
  if (z >= 1.0) {
    std::snprintf(text, sizeof text, "%d%%", int32_t(z * 100.0));
  } else {
    std::snprintf(text, sizeof text, "%0.1f", z * 100.0);
    std::string t = text;
    if (t.size() > 2 && t.compare(t.size() - 2, 2, ".0") == 0) t.resize(t.size() - 2);
    return t + "%";
  }
  return text;
}

// Builds the title in steps: the host's base title, the zoom, then the counts. It has to be called
// again after a change of selection, marks or zoom, as it computes everything from the present
// state.
void CDlgMain::UpdateZoomText() {
  std::string title = host_->GetBaseTitle();
  if (GetCurrentIndex() >= 0) {
    if (GetDisplayType() != 1) {
      zoomText_.clear();
    } else {
      zoomRadio_ = GetZoomType();
      zoomText_ = FormatZoom(GetZoomFactor());
    }
    // The message is sent, not posted, so the text's pointer is needed only until the call
    // returns.
    if (plat::Window* s = Item(kIdZoomText)) s->SendMessage(plat::kWmSetText, 0, plat::LParam(zoomText_.c_str()));
    if (!zoomText_.empty()) title += " (" + zoomText_ + ")";
    const int32_t selected = BrelmonteSelectedCount.load();
    const int32_t files = GetFileCount();
    const int32_t reserved = GetMarkCounter(MarkBitToIndex(4));
    char part[128];
    part[0] = '\0';
    // With one frame selected, the third of ten, the title gets "   3/10", and with four marked
    // frames " [現像予約=4/10]" after it. Several selected frames show their number in place of the
    // position; with none selected no count is added.
    if (selected == 1) {
      std::snprintf(part, sizeof part, "   %d/%d", GetCurrentIndex() + 1, files);
      title += part;
      if (reserved > 0) {
        std::snprintf(part, sizeof part, " [現像予約=%d/%d]", reserved, files);
        title += part;
      }
    } else if (selected > 1) {
      if (reserved == 0) std::snprintf(part, sizeof part, "   [選択=%d/%d]", selected, files);
      else std::snprintf(part, sizeof part, "   [選択=%d,現像予約=%d/%d]", selected, reserved, files);
      title += part;
    }
  } else {
    // No frame: no frame's zoom.
    zoomText_.clear();
    if (plat::Window* s = Item(kIdZoomText)) s->SendMessage(plat::kWmSetText, 0, plat::LParam(""));
  }
  host_->UpdateStatusIcons();
  host_->SetTitle(title);
  lastTitle = title;
}

// ---- buttons of the mouse ---------------------------------------------------------------------

void CDlgMain::OnLButtonDown(uint32_t keys, int32_t x, int32_t y) {
  plat::SetFocus(Handle());
  // Outside the preview a press is a selection among the cells. In the preview, presses beside the
  // target rectangle do nothing but update the cursor.
  if (!PreviewShown()) {
    SelectFileIndex(x, y, int32_t(keys));
    InvalidateKoma(-1);
    UpdateZoomText();
  } else if (ToRect(GetTargetRect()).Contains(x, y)) {
    int32_t mode = GetLayerMode();
    bool general = true;
    // In trimming mode a press on a handle runs the whole drag here, until the button is released.
    // A press elsewhere acts with the mode that GetLayerMode(true) gives instead.
    if (mode == 12) {
      const int32_t handle = GetTrimHandleIndex(x, y);
      if (handle >= 0) {
        UpdateCursor(false, x, y);
        TrackTrimmingHandle(handle, x, y);
      } else {
        mode = GetLayerMode(true);
      }
    }
    plat::DeviceContext* dc = GetDrawDC();
    const bool alt = KeyDown(plat::kVkMenu);
    if (mode == 5 || mode == 6) {
      // Alt reverses the tool: mode 5 passes true without Alt and false with it, mode 6 the other
      // way round.
      PicViewZoom(dc, x, y, (mode == 5) != alt);
      // Marks the press as used up by the zoom, so it is not also handed to the general handler
      // below.
      general = false;
    } else if (mode == 7 && (alt || KeyDown(plat::kVkControl))) {
      // The hand zooms while Ctrl or Alt is held. Alt decides when both are down, which matches
      // the cursor chosen in UpdateCursor.
      PicViewZoom(dc, x, y, !alt);
      general = false;
    }
    if (general) {
      const bool shift = (keys & plat::kMkShift) != 0;
      if (hint_ == 0 && !shift) {
        SetCursorId(460);
      }
      // Shift with the left button, in mode 0 and zoom type 0, switches to zoom type 6 and is then
      // handled as a press of the right button. hint_ is nonzero while OnMouseMove shows a picking
      // tool's prompt, so this does not happen during a pick.
      if (hint_ == 0 && shift && mode == 0 && GetZoomType() == 0) {
        SetZoomType(6, false);
        SetCursorId(144);
        PicViewRButtonDown(dc, x, y, mode);
      } else {
        PicViewLButtonDown(dc, x, y, mode, int32_t(keys), true);
        if (standardPanel_ != nullptr) standardPanel_->OnToolPicked(mode);
      }
    }
    // The branches above all come back here, so the device context taken for this press is
    // released once.
    ReleaseDrawDC(dc);
  }
  UpdateCursor(false, x, y);
}

void CDlgMain::OnLButtonDblClk(uint32_t keys, int32_t x, int32_t y) {
  const bool custom = GetEnvironment().nCustomID == 1;
  if (PreviewShown()) {
    int32_t mode = GetLayerMode();
    if (mode == 12 && GetTrimHandleIndex(x, y) < 0) mode = GetLayerMode(true);
    // In trimming, loupe and hand modes the second click of a double click is treated as another
    // press, so quick clicks are not lost. The hand does so only without the custom setting, which
    // gives the double click to a function.
    if (mode == 12 || mode == 5 || mode == 6 || (mode == 7 && !custom)) {
      OnLButtonDown(keys, x, y);
    } else if (custom) {
      Function(59, -1, -1, 0);
    } else {
      plat::DeviceContext* dc = GetDrawDC();
      PicViewLButtonDblClk(dc, x, y, mode);
      ReleaseDrawDC(dc);
    }
    UpdateCursor(false, x, y);
    return;
  }
  // Shift or Ctrl extends a selection, so with the display flag set such a double click counts as
  // a second press instead of running the function below.
  if ((keys & (plat::kMkShift | plat::kMkControl)) != 0 && (GetDisplayFlags() & 1) != 0) {
    OnLButtonDown(keys, x, y);
    return;
  }
  Function(58, -1, -1, 0);
}

// On the preview the double click has its own handler; among the cells it opens the context menu.
void CDlgMain::OnRButtonDblClk(uint32_t keys, int32_t x, int32_t y) {
  if (PreviewShown()) {
    plat::DeviceContext* dc = GetDrawDC();
    PicViewRButtonDblClk(dc, x, y);
    ReleaseDrawDC(dc);
    return;
  }
  OnContextMenuRequest(keys, x, y);
}

// ---- context menus ----------------------------------------------------------------------------

int32_t CDlgMain::TrackContextMenu(const plat::MenuPtr& menu, int32_t x, int32_t y) {
  // The menu needs screen coordinates. With kTpmReturnCmd the chosen id is the return value
  // instead of a command message, and 0 means that nothing was chosen.
  const plat::Point screen = ClientToScreen(plat::Point{x, y});
  return plat::TrackPopupMenu(menu, plat::kTpmRightButton | plat::kTpmReturnCmd | plat::kTpmNoNotify, screen.x,
                              screen.y, Handle());
}

// Builds the menu afresh on every request from the state of the frame under the pointer, with one
// layout for the preview and one for the cells, and hands the chosen id to ExecuteContextMenuItem.
// Without a frame at the point no menu opens.
void CDlgMain::OnContextMenuRequest(uint32_t /*keys*/, int32_t x, int32_t y) {
  // A picking tool (exposure, grey balance, skin colour, shadow, centre,
  // tone-curve point, rotation line) is ended by the right button, as the
  // manual tells: the mode before it comes back and no menu opens.
  switch (GetLayerMode()) {
    case 3: case 4: case 9: case 10: case 11: case 13: case 14:
      SetLayerMode(GetPreviousLayerMode(), true);
      UpdateCursor(false, x, y);
      return;
    default: break;
  }
  const int32_t index = GetImageIndex(x, y);
  if (index < 0) return;
  BrelmonteFileData* record = GetFileData(index);
  if (record == nullptr) return;
  const bool debug = (GetEnvironment().uDebugFlag & 2) != 0;
  plat::MenuPtr menu = plat::Menu::Create();
  auto add = [&](plat::Menu& m, int32_t id, bool checked, bool greyed) {
    m.AppendMenu(plat::kMfString | (checked ? uint32_t(plat::kMfChecked) : 0u) | (greyed ? uint32_t(plat::kMfGrayed) : 0u), uint32_t(id),
                 GetMenuText(id));
  };
  // The check marks follow the mark bits: a mark of 5 checks items 1 and 3. Item 3 alone depends
  // on the frame being ready.
  auto addMarks = [&](int32_t mark, bool ready) {
    add(*menu, 3, (mark & 4) != 0, !ready);
    add(*menu, 1, (mark & 1) != 0, false);
    add(*menu, 2, (mark & 2) != 0, false);
    add(*menu, 5, (mark & 8) != 0, false);
    add(*menu, 6, (mark & 16) != 0, false);
    add(*menu, 7, (mark & 32) != 0, false);
  };
  if (PreviewShown()) {
    const int32_t zt = GetZoomType(), mode = GetLayerMode();
    const double z = GetZoomFactor();
    const bool ready = record->IsReady();
    add(*menu, 11, zt == 0 && mode == 0, false);
    add(*menu, 12, zt == 6 && mode == 0, false);
    add(*menu, 13, mode == 5, false);
    add(*menu, 14, mode == 6, false);
    add(*menu, 15, mode == 7, false);
    menu->AppendSeparator();
    add(*menu, 21, false, z >= 4.0);
    add(*menu, 22, false, z <= 0.25);
    // These steps are powers of two and exact as doubles, so comparing with == is sound. A zoom
    // between them, such as 0.3, checks none of the items 23 to 27.
    const double steps[5] = {0.25, 0.5, 1.0, 2.0, 4.0};
    for (int32_t k = 0; k < 5; ++k) add(*menu, 23 + k, z == steps[k], false);
    add(*menu, 28, false, false);
    add(*menu, 72, false, GetFileCount() < 2);
    menu->AppendSeparator();
    addMarks(GetMark(index), ready);
    menu->AppendSeparator();
    uint32_t colour[2] = {0, 0};
    int32_t fileIndex = -1;
    // The picking items need a pixel under the pointer and a single selected frame that is ready;
    // a point beside the image leaves them greyed.
    const bool pick = GetPixel(x, y, &fileIndex, colour, 0) == 0 && IsSingleSelectionReady();
    add(*menu, 31, false, !pick);
    add(*menu, 32, false, !pick);
    add(*menu, 35, false, !pick);
    if (debug) {
      add(*menu, 36, false, !pick);
      add(*menu, 37, false, !pick);
    }
    menu->AppendSeparator();
    add(*menu, 41, false, !ready);
    menu->AppendSeparator();
    add(*menu, 51, false, index == 0);
    add(*menu, 52, false, index == GetFileCount() - 1);
  } else {
    // A right click on an unselected frame selects it before the count is read, so the items below
    // describe the frame that was clicked.
    if (record->GetSelected() != 1) {
      SelectFileIndex(index, true, true, true, 1);
      InvalidateKoma(-1);
    }
    const int32_t selected = BrelmonteSelectedCount.load();
    const int32_t mark = selected <= 1 ? GetMark(index) : 0;
    const bool single = selected == 1;
    const bool ready = IsSingleSelectionReady();
    if (single) add(*menu, 81, false, !ready);
    uint8_t checked47 = 0;
    bool enabled47 = GetFunctionState(47, &checked47);
    // A single frame that is not ready overrides what the function reports, so items 82 and 84
    // appear greyed and unchecked.
    if (single && !ready) {
      enabled47 = false;
      checked47 = 0;
    }
    add(*menu, 82, checked47 != 0, !enabled47);
    add(*menu, 84, checked47 != 0, !enabled47);
    add(*menu, 83, false, single && !ready);
    if (single) {
      plat::MenuPtr sub = plat::Menu::Create();
      for (int32_t k = 91; k <= 94; ++k) add(*sub, k, false, false);
      sub->AppendSeparator();
      for (int32_t k = 95; k <= 98; ++k) {
        uint8_t c = 0;
        // Items 95 to 98 take their state from functions 67 to 70.
        const bool on = GetFunctionState(67 + (k - 95), &c);
        add(*sub, k, c != 0, !on);
      }
      menu->AppendPopup(uint32_t(plat::kMfString) | (ready ? 0u : uint32_t(plat::kMfGrayed)), sub, "パラメータの一時登録");
    }
    menu->AppendSeparator();
    add(*menu, 101, false, false);
    add(*menu, 102, false, false);
    if (single) {
      menu->AppendSeparator();
      addMarks(mark, ready);
      // Clearing is greyed when none of the six mark bits is set.
      add(*menu, 4, false, (mark & 63) == 0);
    } else if (selected >= 2) {
      menu->AppendSeparator();
      add(*menu, 8, false, false);
    }
    if (single) {
      menu->AppendSeparator();
      add(*menu, 71, false, false);
    }
    // The renames of the table: the frame's own (one selected) and the
    // batch rename of the selected frames, as its function allows.
    menu->AppendSeparator();
    if (single) add(*menu, 73, false, false);
    // A null pointer is passed because only the enabled state matters here, not the check.
    add(*menu, 74, false, !GetFunctionState(77, nullptr));
    if (debug) {
      menu->AppendSeparator();
      add(*menu, 69, false, false);
    }
  }
  const int32_t chosen = TrackContextMenu(menu, x, y);
  if (chosen < 1) return;
  ExecuteContextMenuItem(index, chosen, x, y);
}

// Splits an option off the id first: 5 is the plain item, 10005 is item 5 with option 1, and 20005
// is item 5 with option 2. Items with work of their own return from the switch; those in the list
// after it run the function of the menu table.
void CDlgMain::ExecuteContextMenuItem(int32_t index, int32_t itemId, int32_t x, int32_t y) {
  int32_t option = 0;
  if (itemId >= 20000) option = 2, itemId -= 20000;
  else if (itemId >= 10000) option = 1, itemId -= 10000;
  switch (itemId) {
    case 1: Function(40, -1, -1, option); return;
    case 2: Function(39, -1, -1, option); return;
    case 3: Function(41, -1, -1, option); return;
    case 4:
      if (option == 0) SetMark(index, 0);
      else if (option == 2) SetMark4SelectedItem(63, 2, 63);
      UpdateZoomText();
      return;
    case 5:
    case 6:
    case 7: {
      // Items 5, 6 and 7 stand for the bits 8, 16 and 32.
      const int32_t bit = kMarkBits[3 + (itemId - 5)];
      // The exclusive or toggles one mark and leaves the others: a mark of 9 with bit 8 becomes 1.
      // With an option the change goes to the selected frames instead.
      if (option == 0) SetMark(index, GetMark(index) ^ bit);
      else SetMark4SelectedItem(bit, option, 0);
      return;
    }
    case 8: {
      int32_t bits = 0, mask = 0;
      if (host_->AskMarks(&bits, &mask)) SetMark4SelectedItem(bits, 4, mask);
      return;
    }
    case 13: SetLayerMode(kLayerLoupeEnlarge, true); return;
    case 14: SetLayerMode(kLayerLoupeReduce, true); return;
    case 15: SetLayerMode(kLayerHand, true); return;
    case 31:
    case 32:
    case 33:
    case 34:
    case 35: {
      // Indexed by the item id less 31, so item 33 gives mode 10 and item 35 gives mode 9. The
      // tool is applied at once at the point where the menu was opened, as a press without
      // modifier keys.
      const int32_t modes[5] = {3, 4, 10, 11, 9};
      const int32_t mode = modes[itemId - 31];
      plat::DeviceContext* dc = GetDrawDC();
      PicViewLButtonDown(dc, x, y, mode, 0, true);
      ReleaseDrawDC(dc);
      if (standardPanel_ != nullptr && mode != 4) standardPanel_->OnToolPicked(mode);
      return;
    }
    case 36:
      if (standardPanel_ != nullptr && standardPanel_->IsToneCurveRGBWindowVisible())
        standardPanel_->AddToneCurveMarkerPoints();
      return;
    case 37: {
      double colour[3];
      plat::DeviceContext* dc = GetDrawDC();
      const int16_t status = GetTargetColor(colour, dc, x, y, 0);
      ReleaseDrawDC(dc);
      // Asks for the debug flag again, because this method can be called with the id directly,
      // without the menu that hides the item.
      if (status == 0 && (GetEnvironment().uDebugFlag & 2) != 0 && standardPanel_ != nullptr)
        standardPanel_->SetWBTargetColor(colour);
      return;
    }
    case 69: ShowTestInfo(); return;
    case 61: ShowPlainMessage("実装されていません！"); return;
    case 71: SetDisplayType(1, true, false); return;
    case 72: SetDisplayType(1000, true, false); return;
    case 73: RenameItem(index, x, y); return;
    case 74: RenameSelectedItems(); return;
    case 84: Function(47, -1, -1, 3); return;
    case 91:
    case 92:
    case 93:
    case 94: host_->RegisterTemporary(itemId - 90); return;
    default: break;
  }
  // Ids that are neither handled above nor listed here do nothing, even when the menu table has a
  // function for them.
  const bool byFunction = itemId == 11 || itemId == 12 || (itemId >= 21 && itemId <= 28) || itemId == 41 ||
                          itemId == 51 || itemId == 52 || (itemId >= 81 && itemId <= 83) ||
                          (itemId >= 95 && itemId <= 98) || itemId == 101 || itemId == 102;
  if (!byFunction) return;
  const int32_t f = cdlgmain::MenuFunction(itemId);
  if (f >= 0) Function(f, x, y, 0);
}

// ---- pointer ------------------------------------------------------------------------------------

void CDlgMain::OnMouseMove(int32_t x, int32_t y) {
  // Comes before the test for movement, because Alt and Ctrl change the cursor while the pointer
  // stands still.
  UpdateCursor(false, x, y);
  // A move message can arrive without any movement; the prompt and the pixel lookup are then
  // skipped.
  if (x == lastMoveX_ && y == lastMoveY_) return;
  lastMoveX_ = x;
  lastMoveY_ = y;
  const int32_t mode = GetLayerMode();
  struct Prompt {
    int32_t mode;
    const char* text;
  };
  // Mode 14 has an empty text but still counts as a picking tool: it sets hint_ and blanks the
  // status pane.
  static const Prompt prompts[] = {{3, "グレイバランスツール"}, {4, "露出補正ツール"}, {9, "肌色指定ツール"},
                                   {10, "シャドーツール"},       {11, "輝度中心ツール"}, {13, "トーンカーブ構成点追加ツール"},
                                   {14, ""}};
  bool picker = false;
  for (const Prompt& p : prompts)
    if (p.mode == mode) {
      hint_ = 1;
      host_->SetStatusText(0, p.text);
      picker = true;
    }
  // Writes "Ready" once, when the picking mode has been left, so later moves do not overwrite
  // other status texts.
  if (!picker && hint_ != 0) {
    hint_ = 0;
    host_->SetStatusText(0, "Ready");
  }
  // The pixel readout is left alone while the automatic thread works.
  if (!GetAutoThread().IsThreadWorking()) ShowPixelInfo(x, y);
}

// Reads the pixel, formats it once, and passes the result to each display. An empty text stands
// for no pixel and makes the displays hide or clear their value; a colour of 0x102030 reads R:16
// G:32 B:48.
void CDlgMain::ShowPixelInfo(int32_t x, int32_t y) {
  uint32_t colour[2] = {0, 0};
  int32_t fileIndex = -1;
  QonZPoint p;
  std::string text;
  const bool ok = GetPixel(x, y, &fileIndex, colour, 0) == 0;
  if (ok && GetImagePoint(x, y, &fileIndex, &p) == 0) {
    char line[96];
    // Pixels are blue, green, red from the low byte.
    std::snprintf(line, sizeof line, "(%d,%d) R:%d G:%d B:%d", p.x, p.y, int32_t((colour[0] >> 16) & 0xFF),
                  int32_t((colour[0] >> 8) & 0xFF), int32_t(colour[0] & 0xFF));
    text = line;
  }
  pixelText_ = text;
  plat::Window* s = Item(kIdPixelInfo);
  // The dialog's own field shows the readout while the controls are visible; otherwise the field
  // is hidden and the host's status bar takes over.
  if (controlsShown_ != 0) {
    if (s) {
      if (!text.empty()) {
        s->SendMessage(plat::kWmSetText, 0, plat::LParam(text.c_str()));
        s->ShowWindow(plat::kSwShow);
      } else {
        s->ShowWindow(plat::kSwHide);
      }
    }
  } else {
    if (s) s->ShowWindow(plat::kSwHide);
    host_->SetPixelStatus(text, colour[0], !text.empty());
  }
  // Also called without a pixel, with valid false, so the histogram does not keep the colour of an
  // earlier point.
  if (host_->IsViewAlive()) host_->SetHistogramColour(colour[0], !text.empty());
  if (standardPanel_ != nullptr && standardPanel_->IsToneCurveRGBWindowVisible()) {
    const uint8_t bgr[3] = {uint8_t(colour[0] & 0xFF), uint8_t((colour[0] >> 8) & 0xFF),
                            uint8_t((colour[0] >> 16) & 0xFF)};
    standardPanel_->SetToneCurveMarker(bgr, !text.empty());
  }
}

void CDlgMain::SetCursorId(int32_t id) {
  cursorId_ = id;
  plat::SetCursor(cdlgmain::CursorShapeOf(id));
}

// Returns false in one case: the preview is shown, checkInside is set and the point lies outside
// the client area. The cursor is then left as it is; otherwise one is set and true is returned.
bool CDlgMain::UpdateCursor(bool checkInside, int32_t x, int32_t y) {
  const bool alt = KeyDown(plat::kVkMenu), ctrl = KeyDown(plat::kVkControl);
  if (PreviewShown()) {
    if (checkInside && !GetClientRect().Contains(x, y)) return false;
    int32_t mode = GetLayerMode();
    if (mode == 12) {
      const int32_t handle = GetTrimHandleIndex(x, y);
      if (handle >= 0) {
        // Indexed by the trimming handle: 0 to 3 have the diagonal shapes, 4 moves, and 6 to 9
        // have the vertical and horizontal ones. The order has to agree with the numbers
        // GetTrimHandleIndex returns.
        static const int32_t handleCursors[10] = {kCursorSizeNWSE, kCursorSizeNESW, kCursorSizeNWSE, kCursorSizeNESW,
                                                  kCursorSizeAll,  463,             kCursorSizeNS,   kCursorSizeWE,
                                                  kCursorSizeNS,   kCursorSizeWE};
        if (handle < 10) {
          if (handle == 5) plat::SetFocus(Handle());
          SetCursorId(handleCursors[handle]);
          return true;
        }
      }
      mode = GetLayerMode(true);
    }
    switch (mode) {
      case 3:
      case 4:
      case 9:
      case 10:
      case 11:
      case 13:
      case 14: SetCursorId(145); break;
      case 5: SetCursorId(alt ? 459 : 458); break;
      case 6: SetCursorId(alt ? 458 : 459); break;
      // Alt is tested before Ctrl, as in OnLButtonDown, so the cursor shows what a press would do.
      case 7: SetCursorId(alt ? 459 : ctrl ? 458 : 457); break;
      default: SetCursorId(GetZoomType() == 6 ? 461 : kCursorArrow); break;
    }
    return true;
  }
  SetCursorId(GetLayerMode() == kLayerParamPaste ? 462 : kCursorArrow);
  return true;
}

// ---- trimming drag ------------------------------------------------------------------------------

bool CDlgMain::IsDragButtonHeld() {
  // When the buttons are swapped the primary one is physically the right one. The state is read
  // asynchronously because the trimming loop does not dispatch mouse messages, which would
  // otherwise update it.
  const int32_t vk = plat::GetSystemMetrics(plat::kSmSwapButton) ? plat::kVkRButton : plat::kVkLButton;
  return (plat::GetAsyncKeyState(vk) & 0x8000) != 0;
}

void CDlgMain::WaitForPointer() {
  // Sleeps until input or a sent message arrives, at most 10 ms: a still
  // pointer costs no processor time.
  plat::MessageQueue& q = plat::MessageQueue::Current();
  q.WaitDeliveringSent([&q] { return q.HasQueued(); }, 10);
}

// One handle turns the aspect, free drawing changes nothing here, and the others run a drag until
// the button is released or a double click is queued. All of these paths then go on to apply the
// layer's current selection as the trimming rectangle.
void CDlgMain::TrackTrimmingHandle(int32_t handle, int32_t x, int32_t y) {
  BrelmonteAreaSelect* area = GetAreaSelectLayer();
  if (area == nullptr || !PreviewShown()) return;
  if (handle == kTrimTurn) {
    TrimInfo info = GetTrimInfo();
    // Without an aspect type there is nothing to turn, so the information is left alone.
    if (info.aspectType != 0) {
      info.turned = info.turned ? 0 : 1;
      SetTrimInfo(info);
    }
  } else if (handle != kTrimFreeDraw) {
    // The selection at the press is the base of the entire drag. Each step applies the total
    // distance to it: a press at (100, 80) with the pointer now at (130, 70) gives (30, -10).
    // Rounding therefore does not add up from step to step.
    QonZRect start;
    area->GetSelection(&start);
    plat::SetCapture(Handle());
    plat::Point last{x, y};
    plat::Message m;
    plat::MessageQueue& q = plat::MessageQueue::Current();
    while (IsDragButtonHeld() && !q.PeekQueued(&m, Handle(), plat::kWmLButtonDblClk, plat::kWmLButtonDblClk,
                                               plat::kPmNoRemove)) {
      while (q.PeekQueued(&m, {}, plat::kWmPaint, plat::kWmPaint, plat::kPmRemove)) q.Dispatch(m);
      const plat::Point p = ScreenToClient(plat::GetCursorPos());
      if (p.x == last.x && p.y == last.y) {
        // Waits without leaving the loop, so the button and the double click are looked at again
        // within about 10 ms.
        WaitForPointer();
        continue;
      }
      last = p;
      QonZRect r;
      CalcTrimingRect(&r, p.x - x, p.y - y, GetZoomTransform(), start, handle, area->GetLimit(), area->IsFixedAspect(),
                      area->GetAspect());
      area->SetSelection(r);
      ++trimDragSteps;
      if (plat::DeviceContext* dc = GetDrawDC()) {
        // Draws straight away instead of invalidating, so the preview follows the pointer within
        // the same step.
        DrawPreview(dc, GetTargetRect());
        ReleaseDrawDC(dc);
      }
      UpdateTrimInfo(true);
      // Handles are looked up anew in each step, so a window that no longer exists is skipped.
      // Updating at once is needed because the loop holds back normal message handling.
      for (plat::WindowHandle w : refreshed_)
        if (plat::Window* win = plat::Window::FromHandle(w)) win->UpdateWindow();
      UpdateCursor(false, p.x, p.y);
    }
    // Releases the capture only while the dialog still has it, so a capture taken by another
    // window during the drag is not lost.
    if (plat::GetCapture() == Handle()) plat::ReleaseCapture();
  }
  QonZRect selection;
  area->GetSelection(&selection);
  SetTrimingRect(&selection);
  UpdateTrimInfo(false);
  UpdateDialogControls();
}

// ---- scrolling ------------------------------------------------------------------------------------

void CDlgMain::OnScroll(bool vertical, uint32_t code, int32_t thumb, plat::WindowHandle control) {
  plat::Window* from = plat::Window::FromHandle(control);
  // A message without a known control gets id 0 and has to match one of the expected ids to go any
  // further.
  const int32_t id = from ? from->Id() : 0;
  if (!vertical && id == kIdExposureSlider) {
    if (code <= plat::kTbEndTrack) OnExposureScroll(code);
    return;
  }
  if (id != (vertical ? kIdVScroll : kIdHScroll)) return;
  auto* bar = dynamic_cast<plat::ScrollBar*>(from);
  if (bar == nullptr) return;
  if (vertical) plat::SetFocus(Handle());
  plat::ScrollInfo si;
  si.mask = plat::kSifAll;
  bar->GetScrollInfo(&si);
  const int32_t p = si.pos, m = si.max;
  const int32_t u = vertical ? GetScrollUnitY() : GetScrollUnitX();
  const int32_t g = vertical ? GetScrollPageY() : GetScrollPageX();
  int32_t next = p;
  switch (code) {
    case plat::kSbLineUp: next = p - u; break;
    case plat::kSbLineDown: next = p + u; break;
    case plat::kSbPageUp: next = p - g; break;
    case plat::kSbPageDown: next = p + g; break;
    case plat::kSbThumbPosition:
    // Prefers the bar's own track position and falls back on the message's value when that is 0:
    // 120 with a thumb of 40 gives 120, 0 with 40 gives 40.
    case plat::kSbThumbTrack: next = si.trackPos != 0 || thumb == 0 ? si.trackPos : thumb; break;
    case plat::kSbTop: next = 0; break;
    case plat::kSbBottom: next = m; break;
    default: break;
  }
  if (vertical) {
    SetScrollPosY(next);
    return;
  }
  // The upper bound is raised to at least 0, because std::clamp requires its low bound not to
  // exceed the high one. In the preview the position goes on unclamped, as the vertical one does.
  if (!PreviewShown()) next = std::clamp(next, 0, std::max(m, 0));
  if (next != p) SetScrollPosX(next);
}

// Shift turns the second argument of ScrollByLines false.
bool CDlgMain::OnMouseWheel(uint32_t keys, int32_t delta) {
  const int32_t steps = WheelSteps(delta);
  lastWheelSteps = steps;
  return ScrollByLines(steps, (keys & plat::kMkShift) == 0);
}

// ---- timers ---------------------------------------------------------------------------------------

void CDlgMain::OnTimer(uintptr_t id) {
  // The stored timer must be nonzero as well, so a tick already on its way when the timer was
  // stopped does nothing.
  if (id == kBlinkTimer && blinkTimer_ != 0) {
    // A blink repaints the preview, and a repaint stops the render thread's
    // pass and starts it again from its coarsest step. While a pass is still
    // running the tick is let go: were rendering slower than the blink, each
    // tick would throw away the unfinished work and the fine picture would
    // never come.
    if (GetDisplayType() == 1 && GetLayerDisp().IsIdle()) {
      SwitchLayer(true);
      ++blinkSwitches;
    }
    return;
  }
  if (id == kHistoryTimer && historyTimer_ != 0) {
    const bool swapped = plat::GetSystemMetrics(plat::kSmSwapButton) != 0;
    const int32_t primary = swapped ? plat::kVkRButton : plat::kVkLButton;
    if ((plat::GetAsyncKeyState(primary) & 0x8000) != 0 || (plat::GetAsyncKeyState(plat::kVkRButton) & 0x8000) != 0)
      return;
    // While a button is held the method returns above and the timer goes on, so the next tick
    // tries again. Once the buttons are up the timer is stopped before the history is updated,
    // which makes the update happen once per timer start.
    KillTimer(historyTimer_);
    historyTimer_ = 0;
    UpdateHistory(nullptr);
    TellUnkeptEdits();
  }
}
