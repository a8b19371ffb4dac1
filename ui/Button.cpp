// The button control: state, clicks, keys, notifications and painting.
#include "ui/Button.h"

#include "ui/ControlDrawing.h"
#include "ui/MessageQueue.h"
#include "ui/SystemColors.h"

namespace plat {

Button::Button() { SetClassStyle(kCsDblClks); }

Button::~Button() {
  if (IsAlive()) DestroyWindow();
}

void Button::SetCheck(uint32_t state) {
  uint32_t s = state > kBstIndeterminate ? kBstChecked : state;
  if (s == kBstIndeterminate && Kind() != kBs3State && Kind() != kBsAuto3State) s = kBstChecked;
  if (s == check_) return;
  check_ = s;
  InvalidateRect(nullptr, true);
}

uint32_t Button::GetState() const {
  uint32_t s = check_;
  if (pushed_) s |= kBstPushed;
  if (hot_) s |= kBstHot;
  if (IsAlive() && plat::GetFocus() == Handle()) s |= kBstFocus;
  return s;
}

void Button::SetIcon(std::shared_ptr<Icon> icon) {
  icon_ = std::move(icon);
  InvalidateRect(nullptr, true);
}

void Button::SetBitmap(std::shared_ptr<Bitmap> bitmap) {
  bitmap_ = std::move(bitmap);
  InvalidateRect(nullptr, true);
}

void Button::SetPushed(bool pushed) {
  if (pushed == pushed_) return;
  pushed_ = pushed;
  InvalidateRect(nullptr, true);
}

void Button::Notify(uint32_t code) {
  if (IsChild() && GetParent()) SendCommand(GetParent(), Id(), code, Handle());
}

void Button::Click() {
  switch (Kind()) {
    case kBsAutoCheckBox: SetCheck(check_ == kBstUnchecked ? kBstChecked : kBstUnchecked); break;
    case kBsAuto3State: SetCheck(check_ == kBstUnchecked ? kBstChecked : check_ == kBstChecked ? kBstIndeterminate : kBstUnchecked); break;
    case kBsAutoRadioButton: {
      // Checks itself and clears the other automatic radio buttons of its group.
      Window* parent = Window::FromHandle(GetParent());
      if (parent) {
        std::vector<WindowHandle> kids = parent->Children();
        size_t at = 0;
        for (size_t i = 0; i < kids.size(); ++i)
          if (kids[i] == Handle()) at = i;
        size_t start = at;
        while (start > 0 && !(Window::FromHandle(kids[start]) && (Window::FromHandle(kids[start])->Style() & kWsGroup)))
          --start;
        for (size_t i = start; i < kids.size(); ++i) {
          auto* b = dynamic_cast<Button*>(Window::FromHandle(kids[i]));
          if (i > start && Window::FromHandle(kids[i]) && (Window::FromHandle(kids[i])->Style() & kWsGroup)) break;
          if (b && b != this && b->Kind() == kBsAutoRadioButton) b->SetCheck(kBstUnchecked);
        }
      }
      SetCheck(kBstChecked);
      break;
    }
    default: break;
  }
  Notify(kBnClicked);
}

bool Button::ShowsDefaultFrame() const {
  if (!IsPushKind() || !IsAlive()) return false;
  WindowHandle focus = plat::GetFocus();
  if (focus == Handle()) return true;
  if (Kind() != kBsDefPushButton) return false;
  auto* f = dynamic_cast<Button*>(Window::FromHandle(focus));
  return !(f && f->IsPushKind() && f->GetParent() == GetParent());
}

void Button::RepaintPushSiblings() {
  Window* parent = Window::FromHandle(GetParent());
  if (!parent) return;
  for (WindowHandle h : parent->Children())
    if (auto* b = dynamic_cast<Button*>(Window::FromHandle(h)); b && b->IsPushKind()) b->InvalidateRect(nullptr, true);
}

void Button::PaintButton(DeviceContext& dc) {
  Rect c = GetClientRect();
  bool disabled = !TakesInput();
  bool focused = IsAlive() && plat::GetFocus() == Handle();
  bool cues = focused && FocusCuesShown(*this);
  ColorRef back = GetSysColor(kColorButtonFace);
  bool pushKind = IsPushKind() || Kind() == kBsOwnerDraw || ((Style() & kBsPushLike) && (IsCheckKind() || IsRadioKind()));
  bool paintBack = AskControlColours(*this, dc, pushKind ? kWmCtlColorBtn : kWmCtlColorStatic, back, &back);
  if (disabled) dc.SetTextColor(GetSysColor(kColorGrayText));
  dc.SetBkMode(kTransparent);
  uint32_t prefix = 0;
  if (Kind() == kBsOwnerDraw) {
    DrawItemInfo di;
    di.ctlType = kOdtButton;
    di.ctlId = Id();
    di.itemAction = kOdaDrawEntire;
    di.itemState = (pushed_ ? kOdsSelected : 0u) | (focused ? kOdsFocus : 0u) | (disabled ? kOdsDisabled : 0u) |
                   (hot_ ? kOdsHotLight : 0u) | (cues ? 0u : kOdsNoFocusRect);
    di.window = Handle();
    di.dc = &dc;
    di.item = c;
    plat::SendMessage(GetParent(), kWmDrawItem, WParam(Id()), LParam(&di));
    return;
  }
  if (Kind() == kBsGroupBox) {
    if (paintBack) dc.FillRect(c, SolidBrush(back));
    TextMetrics tm{};
    dc.GetTextMetrics(&tm);
    Rect frame{c.left, c.top + tm.height / 2, c.right, c.bottom};
    DrawEtchedFrame(dc, frame);
    if (!Text().empty()) {
      Rect t{c.left + 8, c.top, c.right - 8, c.top + tm.height};
      Rect calc = t;
      dc.DrawText(Text(), &calc, kDtSingleLine | kDtCalcRect | prefix);
      Rect gap{t.left - 2, t.top, std::min(t.left + calc.Width() + 2, c.right), t.bottom};
      dc.FillRect(gap, SolidBrush(back));
      dc.DrawText(Text(), &t, kDtSingleLine | kDtLeft | prefix);
    }
    return;
  }
  if (pushKind) {
    bool down = pushed_ || ((IsCheckKind() || IsRadioKind()) && check_ == kBstChecked);
    ColorRef face = hot_ && !disabled && !down ? kHotFaceColour : back;
    DrawButtonFace(dc, c, down, ShowsDefaultFrame(), face);
    Rect inner{c.left + 3, c.top + 3, c.right - 3, c.bottom - 3};
    Rect content = inner;
    if (down) content = Rect{content.left + 1, content.top + 1, content.right + 1, content.bottom + 1};
    if ((Style() & kBsIcon) && icon_) {
      DrawIconAt(dc, (content.left + content.right - icon_->Width()) / 2, (content.top + content.bottom - icon_->Height()) / 2, *icon_);
    } else if ((Style() & kBsBitmap) && bitmap_) {
      DrawBitmapAt(dc, (content.left + content.right - bitmap_->Width()) / 2,
                   (content.top + content.bottom - bitmap_->Height()) / 2, bitmap_);
    } else {
      uint32_t align = (Style() & kBsCenter) == kBsLeft ? kDtLeft : (Style() & kBsCenter) == kBsRight ? kDtRight : kDtCenter;
      uint32_t lines = (Style() & kBsMultiLine) ? kDtWordBreak : kDtSingleLine;
      if (lines == kDtWordBreak) {
        Rect calc = content;
        int32_t h = dc.DrawText(Text(), &calc, kDtWordBreak | kDtCalcRect | align);
        content.top += (content.Height() - h) / 2;
      } else {
        lines |= kDtVCenter;
      }
      dc.DrawText(Text(), &content, align | lines | prefix);
    }
    if (cues) dc.DrawFocusRect(inner);
    return;
  }
  // Check boxes and radio buttons: the mark, then the text beside it.
  if (paintBack) dc.FillRect(c, SolidBrush(back));
  bool leftText = (Style() & kBsLeftText) != 0;
  int32_t markSize = IsRadioKind() ? 12 : kCheckSize;
  int32_t mx = leftText ? c.right - markSize : c.left;
  int32_t my = c.top + (c.Height() - markSize) / 2;
  if (IsRadioKind()) DrawRadioButton(dc, mx, my, check_ == kBstChecked, pushed_, disabled);
  else DrawCheckBox(dc, mx, my, check_, pushed_, disabled);
  Rect t = leftText ? Rect{c.left, c.top, mx - kTextGap, c.bottom} : Rect{mx + markSize + kTextGap, c.top, c.right, c.bottom};
  uint32_t align = (Style() & kBsCenter) == kBsCenter ? kDtCenter : (Style() & kBsCenter) == kBsRight ? kDtRight : kDtLeft;
  uint32_t lines = (Style() & kBsMultiLine) ? kDtWordBreak : (kDtSingleLine | kDtVCenter);
  Rect calc = t;
  dc.DrawText(Text(), &calc, align | lines | kDtCalcRect);
  if (lines == kDtWordBreak) t.top += (t.Height() - calc.Height()) / 2;
  dc.DrawText(Text(), &t, align | lines | prefix);
  if (cues && !Text().empty()) {
    int32_t th = std::min(calc.Height(), c.Height());
    int32_t left = align == kDtLeft ? t.left : align == kDtRight ? t.right - calc.Width() : t.left + (t.Width() - calc.Width()) / 2;
    int32_t top = c.top + (c.Height() - th) / 2;
    dc.DrawFocusRect(Rect{left - 1, top, std::min(left + calc.Width() + 1, c.right), top + th});
  }
}

LResult Button::WindowProc(uint32_t message, WParam w, LParam l) {
  switch (message) {
    case kWmCreate: {
      SetBackgroundColor(GetSysColor(kColorButtonFace));
      break;
    }
    case kWmGetDlgCode: {
      if (Kind() == kBsGroupBox) return kDlgcStatic;
      uint32_t code = kDlgcButton;
      if (Kind() == kBsDefPushButton) code |= kDlgcDefPushButton;
      else if (Kind() == kBsPushButton) code |= kDlgcUndefPushButton;
      if (IsRadioKind()) code |= kDlgcRadioButton;
      return code;
    }
    case kBmGetCheck: return check_;
    case kBmSetCheck: SetCheck(uint32_t(w)); return 0;
    case kBmGetState: return GetState();
    case kBmSetState: SetPushed(w != 0); return 0;
    case kBmSetStyle:
      ModifyStyle(0xFFFF, uint32_t(w) & 0xFFFF);
      if (l) InvalidateRect(nullptr, true);
      return 0;
    case kBmClick: Click(); return 0;
    case kBmSetImage:
      if (w == kImageIcon && l) SetIcon(*reinterpret_cast<const std::shared_ptr<Icon>*>(l));
      if (w == kImageBitmap && l) SetBitmap(*reinterpret_cast<const std::shared_ptr<Bitmap>*>(l));
      return 0;
    case kBmGetImage:
      if (w == kImageIcon && l) *reinterpret_cast<std::shared_ptr<Icon>*>(l) = icon_;
      if (w == kImageBitmap && l) *reinterpret_cast<std::shared_ptr<Bitmap>*>(l) = bitmap_;
      return 0;
    case kWmPaint: {
      PaintContext pc(*this);
      PaintButton(pc.Dc());
      return 0;
    }
    case kWmEraseBkgnd: return 1;
    case kWmLButtonDblClk:
      if (IsRadioKind() || Kind() == kBsOwnerDraw || (Style() & kBsNotify)) {
        Notify(kBnDoubleClicked);
        return 0;
      }
      [[fallthrough]];
    case kWmLButtonDown: {
      if (Kind() == kBsGroupBox) return 0;
      WindowHandle self = Handle();
      plat::SetFocus(self);
      if (!IsWindow(self)) return 0;
      SetCapture(self);
      tracking_ = true;
      SetPushed(true);
      return 0;
    }
    case kWmMouseMove: {
      Point p{XFromLParam(l), YFromLParam(l)};
      if (tracking_) SetPushed(GetClientRect().Contains(p.x, p.y));
      if (!hot_ && Kind() != kBsGroupBox) {
        hot_ = true;
        InvalidateRect(nullptr, true);
        TrackMouseEvent(TrackMouseRequest{kTmeLeave, Handle()});
      }
      return 0;
    }
    case kWmMouseLeave:
      if (hot_) {
        hot_ = false;
        InvalidateRect(nullptr, true);
      }
      return 0;
    case kWmLButtonUp: {
      if (!tracking_) return 0;
      Point p{XFromLParam(l), YFromLParam(l)};
      bool inside = GetClientRect().Contains(p.x, p.y);
      tracking_ = false;
      WindowHandle self = Handle();
      ReleaseCapture();
      if (!IsWindow(self)) return 0;
      SetPushed(false);
      if (inside) Click();
      return 0;
    }
    case kWmCaptureChanged:
      if (tracking_) {
        tracking_ = false;
        SetPushed(false);
      }
      return 0;
    case kWmKeyDown:
      if (w == WParam(kVkSpace) && Kind() != kBsGroupBox) {
        spaceDown_ = true;
        SetPushed(true);
        return 0;
      }
      break;
    case kWmKeyUp:
      if (w == WParam(kVkSpace) && spaceDown_) {
        spaceDown_ = false;
        SetPushed(false);
        Click();
        return 0;
      }
      break;
    case kWmSetFocus:
      InvalidateRect(nullptr, true);
      if (IsPushKind()) RepaintPushSiblings();
      if (Style() & kBsNotify) Notify(kBnSetFocus);
      return 0;
    case kWmKillFocus:
      spaceDown_ = false;
      if (pushed_ && !tracking_) SetPushed(false);
      InvalidateRect(nullptr, true);
      if (IsPushKind()) RepaintPushSiblings();
      if (Style() & kBsNotify) Notify(kBnKillFocus);
      return 0;
    case kWmEnable:
    case kWmSetText:
    case kWmUpdateUiState: {
      LResult r = Window::WindowProc(message, w, l);
      InvalidateRect(nullptr, true);
      return message == kWmSetText ? 1 : r;
    }
    default: break;
  }
  return Window::WindowProc(message, w, l);
}

}  // namespace plat
