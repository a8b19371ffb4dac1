// The check list box: check states per row, toggling and painting.
#include "ui/CheckListBox.h"

#include "ui/ControlDrawing.h"
#include "ui/SystemColors.h"

namespace plat {

CheckListBox::CheckListBox() = default;

CheckListBox::~CheckListBox() {
  if (IsAlive()) DestroyWindow();
}

bool CheckListBox::SetCheckStyle(uint32_t style) {
  if (style != kBsCheckBox && style != kBsAutoCheckBox && style != kBs3State && style != kBsAuto3State) return false;
  checkStyle_ = style;
  InvalidateRect(nullptr, true);
  return true;
}

bool CheckListBox::SetCheck(int32_t index, uint32_t state) {
  if (index < 0 || index >= Count()) return false;
  if (state > kBstIndeterminate || (state == kBstIndeterminate && !ThreeState())) return false;
  items_[size_t(index)].check = state;
  Rect r = ItemRect(index);
  InvalidateRect(&r, true);
  return true;
}

int32_t CheckListBox::GetCheck(int32_t index) const {
  const Item* it = ItemAt(index);
  return it ? int32_t(it->check) : kLbErr;
}

bool CheckListBox::Enable(int32_t index, bool enabled) {
  if (index < 0 || index >= Count()) return false;
  items_[size_t(index)].enabled = enabled;
  Rect r = ItemRect(index);
  InvalidateRect(&r, true);
  return true;
}

bool CheckListBox::IsEnabled(int32_t index) const {
  const Item* it = ItemAt(index);
  return it && it->enabled;
}

void CheckListBox::Toggle(int32_t index) {
  const Item* it = ItemAt(index);
  if (!it || !it->enabled) return;
  if (Automatic()) {
    uint32_t next = it->check == kBstUnchecked ? kBstChecked
                    : it->check == kBstChecked && ThreeState() ? kBstIndeterminate
                                                               : kBstUnchecked;
    SetCheck(index, next);
  }
  Notify(kClbnChkChange);
}

void CheckListBox::DrawRow(DeviceContext& dc, int32_t index, const Rect& r, uint32_t state) {
  const Item& it = items_[size_t(index)];
  bool disabled = !it.enabled || (state & kOdsDisabled);
  dc.FillRect(Rect{r.left, r.top, r.left + kCheckArea, r.bottom}, SolidBrush(GetSysColor(kColorWindow)));
  DrawCheckBox(dc, r.left + 2, r.top + (r.Height() - 13) / 2, it.check, false, disabled);
  Rect t{r.left + kCheckArea, r.top, r.right, r.bottom};
  bool sel = state & kOdsSelected;
  if (sel) dc.FillRect(t, SolidBrush(GetSysColor(kColorHighlight)));
  ColorRef old = dc.GetTextColor();
  dc.SetTextColor(sel ? GetSysColor(kColorHighlightText) : disabled ? GetSysColor(kColorGrayText) : old);
  dc.SetBkMode(kTransparent);
  Rect tt{t.left + 2, t.top, t.right, t.bottom};
  dc.DrawText(it.text, &tt, kDtSingleLine | kDtVCenter | kDtNoPrefix);
  dc.SetTextColor(old);
  if ((state & kOdsFocus) && !(state & kOdsNoFocusRect)) dc.DrawFocusRect(t);
}

LResult CheckListBox::WindowProc(uint32_t message, WParam w, LParam l) {
  switch (message) {
    case kWmCreate:
      // Rows hold their text and are drawn here, not by the parent.
      ModifyStyle(kLbsOwnerDrawFixed | kLbsOwnerDrawVariable, kLbsHasStrings);
      break;
    case kWmLButtonDown: {
      Point p{XFromLParam(l), YFromLParam(l)};
      bool outside = false;
      int32_t i = ItemFromPoint(p, &outside);
      LResult r = ListBox::WindowProc(message, w, l);
      if (!outside && p.x < RowArea().left + kCheckArea) Toggle(i);
      return r;
    }
    case kWmKeyDown:
      if (w == WParam(kVkSpace)) {
        if (IsMulti()) {
          for (int32_t i = 0; i < Count(); ++i)
            if (items_[size_t(i)].selected) Toggle(i);
        } else {
          Toggle(CaretIndex());
        }
        return 0;
      }
      break;
    default: break;
  }
  return ListBox::WindowProc(message, w, l);
}

}  // namespace plat
