// The combo box: the field or edit, the button, the dropped list in its
// popup, keys, the wheel and notifications.
#include "ui/ComboBox.h"

#include <algorithm>
#include <cstring>

#include "ui/ControlDrawing.h"
#include "ui/DialogUnits.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/SystemColors.h"

namespace plat {
namespace {

// The edit of a drop-down combo hands the list keys to the combo.
class ComboEdit : public Edit {
public:
  explicit ComboEdit(ComboBox& combo) : combo_(combo) {}
  ~ComboEdit() override {
    if (IsAlive()) DestroyWindow();
  }

protected:
  LResult WindowProc(uint32_t m, WParam w, LParam l) override {
    if (m == kWmKeyDown || m == kWmSysKeyDown) {
      int32_t vk = int32_t(w);
      // Home and End move the caret in the field unless the list is down.
      bool listKey = vk == kVkUp || vk == kVkDown || vk == kVkPrior || vk == kVkNext || vk == kVkF1 + 3 ||
                     (combo_.IsDropped() &&
                      (vk == kVkReturn || vk == kVkEscape || vk == kVkHome || vk == kVkEnd));
      if (listKey) return combo_.SendMessage(m, w, l);
    }
    if (m == kWmGetDlgCode) return Edit::WindowProc(m, w, l) | combo_.SendMessage(kWmGetDlgCode, w, l);
    if (m == kWmChar && combo_.IsDropped() && (w == '\r' || w == 0x1B)) return 0;
    return Edit::WindowProc(m, w, l);
  }

private:
  ComboBox& combo_;
};

bool Down(int32_t vk) { return (GetKeyState(vk) & 0x8000) != 0; }

}  // namespace

ComboList::~ComboList() {
  if (IsAlive()) DestroyWindow();
}

WindowHandle ComboList::NotifyTarget() const { return combo_.Handle(); }
WindowHandle ComboList::DrawTarget() const { return combo_.GetParent(); }
int32_t ComboList::DrawId() const { return combo_.Id(); }

ComboBox::ComboBox() = default;

ComboBox::~ComboBox() {
  if (IsAlive()) DestroyWindow();
}

Rect ComboBox::ButtonRect() const {
  Rect c = GetClientRect();
  return Rect{std::max(c.left, c.right - kButtonWidth - 2), c.top + 2, c.right - 2, c.bottom - 2};
}

void ComboBox::Notify(uint32_t code) {
  if (GetParent()) SendCommand(GetParent(), Id(), code, Handle());
}

void ComboBox::SetCurSel(int32_t index) {
  if (!list_) return;
  if (index < -1 || index >= list_->Count()) index = -1;
  cur_ = index;
  list_->SendMessage(kLbSetCurSel, WParam(intptr_t(index)));
  if (edit_) {
    const ListBox::Item* it = list_->ItemAt(index);
    edit_->SendMessage(kWmSetText, 0, LParam(it ? it->text.c_str() : ""));
    edit_->SendMessage(kEmSetSel, 0, -1);
  }
  InvalidateRect(nullptr, true);
}

void ComboBox::UserSelect(int32_t index) {
  if (index < 0 || index >= Count() || index == cur_) return;
  SetCurSel(index);
  Notify(kCbnSelChange);
}

void ComboBox::MoveSelection(int32_t delta, bool toEnd) {
  if (Count() == 0) return;
  int32_t to = toEnd ? (delta < 0 ? 0 : Count() - 1) : std::clamp(cur_ < 0 ? 0 : cur_ + delta, 0, Count() - 1);
  UserSelect(to);
}

Rect ComboBox::DroppedRect() const {
  Rect w = GetWindowRect();
  int32_t rowH = list_ ? int32_t(list_->SendMessage(kLbGetItemHeight, 0)) : 16;
  // As many rows as the height the combo was made with holds lines of its
  // font as a dialog template counts them (a line is the font's base unit
  // high, often less than a row here: the substitute faces' rows are
  // taller than the template's lines).
  int32_t rows = std::max(1, std::min(Count(), droppedHeight_ / std::max(templateLine_, 1)));
  int32_t h = rows * rowH + 2;
  int32_t y = w.bottom;
  const int32_t screen = GetSystemMetrics(kSmCyScreen);
  if (y + h > screen) {
    // Above the field when it fits there; else on the larger side with the
    // rows that fit (the list scrolls to the others).
    const int32_t below = screen - w.bottom, above = w.top;
    if (above >= h) {
      y = w.top - h;
    } else {
      rows = std::max(1, ((below >= above ? below : above) - 2) / std::max(rowH, 1));
      h = rows * rowH + 2;
      y = below >= above ? w.bottom : w.top - h;
    }
  }
  return Rect{w.left, y, w.right, y + h};
}

void ComboBox::ShowDropDown(bool show) {
  if (!list_ || show == dropped_) return;
  WindowHandle self = Handle();
  if (show) {
    Notify(kCbnDropDown);
    if (!IsWindow(self)) return;
    before_ = cur_;
    if (edit_) editBefore_ = edit_->Text();
    Rect r = DroppedRect();
    dropped_ = true;
    list_->SetWindowPos(kHwndTopmost, r.left, r.top, r.Width(), r.Height(), kSwpShowWindow | kSwpNoActivate);
    list_->SetTopIndex(0);
    list_->SendMessage(kLbSetCurSel, WParam(intptr_t(cur_)));
    SetCapture(self);
  } else {
    dropped_ = false;
    pressed_ = false;
    list_->SetWindowPos({}, 0, 0, 0, 0, kSwpHideWindow | kSwpNoMove | kSwpNoSize | kSwpNoZOrder | kSwpNoActivate);
    if (GetCapture() == self) ReleaseCapture();
  }
  InvalidateRect(nullptr, true);
}

void ComboBox::CloseUp(bool ok) {
  if (!dropped_) return;
  WindowHandle self = Handle();
  if (ok) {
    int32_t chosen = int32_t(list_->SendMessage(kLbGetCurSel));
    ShowDropDown(false);
    if (chosen >= 0 && chosen != cur_) {
      SetCurSel(chosen);
      Notify(kCbnSelChange);
    }
    if (IsWindow(self)) Notify(kCbnSelEndOk);
  } else {
    ShowDropDown(false);
    Notify(kCbnSelEndCancel);
    if (IsWindow(self) && cur_ != before_) {
      SetCurSel(before_);
      // A drop-down's edit shows again what it held (a text that is no row
      // among them).
      if (edit_) {
        edit_->SendMessage(kWmSetText, 0, LParam(editBefore_.c_str()));
        edit_->SendMessage(kEmSetSel, 0, -1);
      }
      Notify(kCbnSelChange);
    }
  }
  if (IsWindow(self)) Notify(kCbnCloseUp);
}

bool ComboBox::TakesKeyFirst(int32_t vk) const {
  if (Down(kVkMenu)) return vk == kVkUp || vk == kVkDown;
  if (!dropped_) return false;
  switch (vk) {
    case kVkUp:
    case kVkDown:
    case kVkPrior:
    case kVkNext:
    case kVkHome:
    case kVkEnd:
    case kVkReturn:
    case kVkEscape: return true;
    default: return false;
  }
}

bool ComboBox::PreTranslateMessage(Message& m) {
  const bool ours = m.window == Handle() || (edit_ && m.window == edit_->Handle());
  if (!ours || (m.message != kWmKeyDown && m.message != kWmSysKeyDown) || !IsWindowEnabled() ||
      !TakesKeyFirst(int32_t(m.wParam)))
    return Window::PreTranslateMessage(m);
  // To the window that has the focus: the edit hands the list keys on.
  plat::SendMessage(m.window, m.message, m.wParam, m.lParam);
  return true;
}

void ComboBox::PaintCombo(DeviceContext& dc) {
  Rect c = GetClientRect();
  bool disabled = !TakesInput();
  ColorRef back = disabled ? GetSysColor(kColorButtonFace) : GetSysColor(kColorWindow);
  bool paintBack = AskControlColours(*this, dc, kWmCtlColorEdit, back, &back);
  dc.FillRect(c, SolidBrush(GetSysColor(kColorButtonFace)));
  Draw3dEdge(dc, c, true);
  Rect field{c.left + 2, c.top + 2, c.right - 2, c.bottom - 2};
  if (paintBack) dc.FillRect(field, SolidBrush(back));
  Rect b = ButtonRect();
  DrawButtonFace(dc, b, pressed_ || dropped_, false, GetSysColor(kColorButtonFace));
  DrawArrow(dc, b, ArrowDirection::Down, disabled);
  if (edit_) return;
  Rect text{field.left, field.top, b.left, field.bottom};
  bool focused = plat::GetFocus() == Handle() && !dropped_;
  if (Style() & (kCbsOwnerDrawFixed | kCbsOwnerDrawVariable)) {
    DrawItemInfo di;
    di.ctlType = kOdtComboBox;
    di.ctlId = Id();
    di.itemId = cur_;
    di.itemAction = kOdaDrawEntire;
    di.itemState = kOdsComboBoxEdit | (focused ? kOdsSelected | kOdsFocus : 0u) | (disabled ? kOdsDisabled : 0u);
    di.window = Handle();
    di.dc = &dc;
    di.item = text;
    const ListBox::Item* it = list_ ? list_->ItemAt(cur_) : nullptr;
    di.itemData = it ? it->data : 0;
    plat::SendMessage(GetParent(), kWmDrawItem, WParam(Id()), LParam(&di));
    return;
  }
  const ListBox::Item* it = list_ ? list_->ItemAt(cur_) : nullptr;
  Rect hi{text.left + 1, text.top + 1, text.right - 1, text.bottom - 1};
  if (focused) dc.FillRect(hi, SolidBrush(GetSysColor(kColorHighlight)));
  if (it) {
    dc.SetBkMode(kTransparent);
    if (focused) dc.SetTextColor(GetSysColor(kColorHighlightText));
    Rect t{text.left + 2, text.top, text.right, text.bottom};
    dc.DrawText(it->text, &t, kDtSingleLine | kDtVCenter | kDtNoPrefix);
  }
  if (focused && FocusCuesShown(*this)) dc.DrawFocusRect(hi);
}

LResult ComboBox::WindowProc(uint32_t message, WParam w, LParam l) {
  switch (message) {
    case kWmCreate: {
      LResult r = Window::WindowProc(message, w, l);
      const auto* cp = reinterpret_cast<const CreateParams*>(l);
      droppedHeight_ = cp ? cp->rect.Height() : 100;
      std::shared_ptr<Font> f = WindowFont() ? WindowFont() : Font::Create(DefaultGuiFontDescription());
      fieldHeight_ = (f ? f->Metrics().height : 14) + 6;
      templateLine_ = f ? DialogBaseUnitsOf(*f).y : 13;
      list_ = std::make_unique<ComboList>(*this);
      list_->SetWindowFont(WindowFont());
      uint32_t ls = kWsPopup | kWsBorder | kWsVScroll | kLbsNotify;
      if (Style() & kCbsOwnerDrawFixed) ls |= kLbsOwnerDrawFixed;
      if (Style() & kCbsOwnerDrawVariable) ls |= kLbsOwnerDrawVariable;
      if (Style() & kCbsHasStrings) ls |= kLbsHasStrings;
      if (Style() & kCbsSort) ls |= kLbsSort;
      Window* top = GetTopLevel();
      list_->Create(kWsExTopmost | kWsExToolWindow | kWsExNoActivate, "", ls, Rect{0, 0, 10, 10},
                    top ? top->Handle() : WindowHandle{}, 0);
      Rect rc = cp ? cp->rect : Rect{};
      SetWindowPos({}, 0, 0, rc.Width(), fieldHeight_, kSwpNoMove | kSwpNoZOrder | kSwpNoActivate);
      if (Kind() == kCbsDropDown) {
        edit_ = std::make_unique<ComboEdit>(*this);
        edit_->SetWindowFont(WindowFont());
        Rect c = GetClientRect();
        edit_->Create(0, "", kWsChild | kWsVisible | kEsAutoHScroll,
                      Rect{c.left + 3, c.top + 3, std::max(c.left + 3, c.right - kButtonWidth - 3), c.bottom - 3}, Handle(),
                      kEditId);
      }
      return r;
    }
    case kWmGetDlgCode: return kDlgcWantArrows | kDlgcWantChars | (dropped_ ? kDlgcWantAllKeys : 0u);
    case kCbAddString:
    case kCbInsertString: {
      if (!list_) return kCbErr;
      uint32_t lb = message == kCbAddString ? kLbAddString : kLbInsertString;
      LResult at = list_->SendMessage(lb, w, l);
      if (at >= 0 && cur_ >= at && message == kCbInsertString) ++cur_;
      if (at >= 0 && message == kCbAddString && cur_ >= at && (Style() & kCbsSort)) ++cur_;
      return at;
    }
    case kCbDeleteString: {
      int32_t i = int32_t(intptr_t(w));
      LResult n = list_ ? list_->SendMessage(kLbDeleteString, w) : kCbErr;
      if (n >= 0) {
        if (cur_ == i) SetCurSel(-1);
        else if (cur_ > i) --cur_;
      }
      return n;
    }
    case kCbResetContent:
      if (list_) list_->SendMessage(kLbResetContent);
      SetCurSel(-1);
      return 0;
    case kCbGetCount: return Count();
    case kCbGetCurSel: return cur_;
    case kCbSetCurSel: {
      int32_t i = int32_t(intptr_t(w));
      SetCurSel(i);
      return (i >= 0 && i < Count()) ? i : kCbErr;
    }
    case kCbGetLbText: return list_ ? list_->SendMessage(kLbGetText, w, l) : kCbErr;
    case kCbGetLbTextLen: return list_ ? list_->SendMessage(kLbGetTextLen, w, l) : kCbErr;
    case kCbFindString: return list_ ? list_->SendMessage(kLbFindString, w, l) : kCbErr;
    case kCbFindStringExact: return list_ ? list_->SendMessage(kLbFindStringExact, w, l) : kCbErr;
    case kCbSelectString: {
      LResult i = list_ ? list_->SendMessage(kLbFindString, w, l) : kCbErr;
      if (i >= 0) SetCurSel(int32_t(i));
      return i;
    }
    case kCbShowDropDown: ShowDropDown(w != 0); return 1;
    case kCbGetDroppedState: return dropped_ ? 1 : 0;
    case kCbGetDroppedControlRect:
      if (l) *reinterpret_cast<Rect*>(l) = Rect{GetWindowRect().left, GetWindowRect().top, GetWindowRect().right, GetWindowRect().top + droppedHeight_};
      return l != 0;
    case kCbGetItemData: return list_ ? list_->SendMessage(kLbGetItemData, w) : kCbErr;
    case kCbSetItemData: return list_ ? list_->SendMessage(kLbSetItemData, w, l) : kCbErr;
    case kCbSetItemHeight: {
      int32_t h = int32_t(l);
      if (h <= 0 || h > 255) return kCbErr;
      if (int32_t(intptr_t(w)) == -1) {
        fieldHeight_ = h + 6;
        SetWindowPos({}, 0, 0, GetWindowRect().Width(), fieldHeight_, kSwpNoMove | kSwpNoZOrder | kSwpNoActivate);
        if (edit_) edit_->MoveWindow(3, 3, std::max(0, GetClientRect().Width() - kButtonWidth - 6), std::max(0, fieldHeight_ - 6));
        return 0;
      }
      return list_ ? list_->SendMessage(kLbSetItemHeight, w, l) : kCbErr;
    }
    case kCbGetItemHeight:
      if (int32_t(intptr_t(w)) == -1) return fieldHeight_ - 6;
      return list_ ? list_->SendMessage(kLbGetItemHeight, w) : kCbErr;
    case kCbLimitText: if (edit_) edit_->SendMessage(kEmLimitText, w); return 1;
    case kCbGetEditSel: return edit_ ? edit_->SendMessage(kEmGetSel, w, l) : kCbErr;
    case kCbSetEditSel:
      if (!edit_) return kCbErr;
      edit_->SendMessage(kEmSetSel, WParam(intptr_t(int16_t(LoWord(uintptr_t(l))))), LParam(int16_t(HiWord(uintptr_t(l)))));
      return 1;
    case kWmCommand:
      if (edit_ && ControlOfLParam(l) == edit_->Handle()) {
        uint32_t code = HiWord(w);
        if (code == kEnChange) Notify(kCbnEditChange);
        else if (code == kEnUpdate) Notify(kCbnEditUpdate);
        else if (code == kEnSetFocus) Notify(kCbnSetFocus);
        else if (code == kEnKillFocus) {
          if (dropped_) CloseUp(false);
          Notify(kCbnKillFocus);
        }
        return 0;
      }
      if (list_ && ControlOfLParam(l) == list_->Handle()) return 0;
      break;
    case kWmLButtonDown:
    case kWmLButtonDblClk: {
      Point p{XFromLParam(l), YFromLParam(l)};
      Point screen = ClientToScreen(p);
      WindowHandle self = Handle();
      if (dropped_) {
        if (list_->GetWindowRect().Contains(screen.x, screen.y)) return 0;  // taken on the release
        CloseUp(false);
        return 0;
      }
      if (edit_ && !ButtonRect().Contains(p.x, p.y)) return 0;
      plat::SetFocus(edit_ ? edit_->Handle() : self);
      if (!IsWindow(self)) return 0;
      pressed_ = true;
      ShowDropDown(true);
      return 0;
    }
    case kWmMouseMove:
      if (dropped_) {
        Point screen = ClientToScreen({XFromLParam(l), YFromLParam(l)});
        if (list_->GetWindowRect().Contains(screen.x, screen.y)) {
          bool out = false;
          int32_t i = list_->ItemFromPoint(list_->ScreenToClient(screen), &out);
          if (!out && i != list_->CurSel()) list_->SendMessage(kLbSetCurSel, WParam(intptr_t(i)));
        }
      }
      return 0;
    case kWmLButtonUp:
      if (dropped_) {
        Point screen = ClientToScreen({XFromLParam(l), YFromLParam(l)});
        bool wasPress = pressed_;
        pressed_ = false;
        InvalidateRect(nullptr, true);
        if (list_->GetWindowRect().Contains(screen.x, screen.y)) {
          bool out = false;
          int32_t i = list_->ItemFromPoint(list_->ScreenToClient(screen), &out);
          if (!out) {
            list_->SendMessage(kLbSetCurSel, WParam(intptr_t(i)));
            CloseUp(true);
          }
        } else if (!wasPress) {
          CloseUp(false);
        }
      }
      return 0;
    case kWmCaptureChanged:
      if (dropped_ && ControlOfLParam(l) != Handle()) CloseUp(false);
      return 0;
    case kWmMouseWheel: {
      if (dropped_) {
        list_->SendMessage(message, w, l);
        return 1;
      }
      wheelRest_ += WheelDeltaFromWParam(w);
      int32_t notches = wheelRest_ / kWheelDelta;
      wheelRest_ -= notches * kWheelDelta;
      if (notches) MoveSelection(-notches, false);
      return 1;
    }
    case kWmKeyDown:
    case kWmSysKeyDown: {
      int32_t vk = int32_t(w);
      bool alt = Down(kVkMenu);
      if (vk == kVkF1 + 3 || (alt && (vk == kVkDown || vk == kVkUp))) {
        if (dropped_) CloseUp(true);
        else ShowDropDown(true);
        return 0;
      }
      if (message == kWmSysKeyDown) break;
      if (dropped_) {
        switch (vk) {
          case kVkReturn: CloseUp(true); return 0;
          case kVkEscape: CloseUp(false); return 0;
          case kVkUp:
          case kVkDown:
          case kVkPrior:
          case kVkNext:
          case kVkHome:
          case kVkEnd: {
            // A line, a page (the rows in view but one) or to the first or
            // last item; from none, the first step lands on the first item.
            if (Count() == 0) return 0;
            const int32_t i = int32_t(list_->SendMessage(kLbGetCurSel)), last = Count() - 1;
            const int32_t page = std::max(list_->VisibleRows() - 1, 1);
            int32_t to = 0;
            switch (vk) {
              case kVkUp: to = i < 0 ? 0 : i - 1; break;
              case kVkDown: to = i < 0 ? 0 : i + 1; break;
              case kVkPrior: to = i < 0 ? 0 : i - page; break;
              case kVkNext: to = i < 0 ? 0 : i + page; break;
              case kVkHome: to = 0; break;
              default: to = last; break;
            }
            to = std::clamp(to, 0, last);
            list_->SendMessage(kLbSetCurSel, WParam(intptr_t(to)));
            UserSelect(to);
            return 0;
          }
          default: return 0;
        }
      }
      switch (vk) {
        case kVkUp: case kVkLeft: MoveSelection(-1, false); return 0;
        case kVkDown: case kVkRight: MoveSelection(1, false); return 0;
        case kVkHome: MoveSelection(-1, true); return 0;
        case kVkEnd: MoveSelection(1, true); return 0;
        case kVkPrior: MoveSelection(-std::max(list_->VisibleRows() - 1, 1), false); return 0;
        case kVkNext: MoveSelection(std::max(list_->VisibleRows() - 1, 1), false); return 0;
        default: break;
      }
      break;
    }
    case kWmChar: {
      if (edit_ || w < 0x20 || !list_) return 0;
      std::string prefix = EncodeUtf8(std::u32string(1, char32_t(w)));
      LResult i = list_->SendMessage(kLbFindString, WParam(intptr_t(cur_)), LParam(prefix.c_str()));
      if (i >= 0) UserSelect(int32_t(i));
      return 0;
    }
    case kWmSetFocus:
      if (edit_) {
        plat::SetFocus(edit_->Handle());
        return 0;
      }
      InvalidateRect(nullptr, true);
      Notify(kCbnSetFocus);
      return 0;
    case kWmKillFocus:
      if (dropped_) CloseUp(false);
      InvalidateRect(nullptr, true);
      if (!edit_) Notify(kCbnKillFocus);
      return 0;
    case kWmSetText:
      if (edit_) return edit_->SendMessage(message, w, l);
      break;
    case kWmGetText:
    case kWmGetTextLength:
      if (edit_) return edit_->SendMessage(message, w, l);
      if (const ListBox::Item* it = list_ ? list_->ItemAt(cur_) : nullptr) {
        if (message == kWmGetTextLength) return LResult(it->text.size());
        char* out = reinterpret_cast<char*>(l);
        if (!out || w == 0) return 0;
        size_t n = std::min<size_t>(it->text.size(), size_t(w) - 1);
        std::memcpy(out, it->text.data(), n);
        out[n] = 0;
        return LResult(n);
      }
      return 0;
    case kWmEnable:
      if (edit_) edit_->EnableWindow(w != 0);
      InvalidateRect(nullptr, true);
      return 0;
    case kWmPaint: {
      PaintContext pc(*this);
      PaintCombo(pc.Dc());
      return 0;
    }
    case kWmEraseBkgnd: return 1;
    case kWmDestroy:
      if (dropped_) ShowDropDown(false);
      if (list_ && list_->IsAlive()) list_->DestroyWindow();
      break;
    case kWmNcDestroy:
      edit_.reset();
      list_.reset();
      break;
    default: break;
  }
  return Window::WindowProc(message, w, l);
}

}  // namespace plat
