// The static control: its kinds, notifications and painting.
#include "ui/Static.h"

#include "ui/ControlDrawing.h"
#include "ui/SystemColors.h"

namespace plat {

Static::Static() { SetClassStyle(kCsDblClks); }

Static::~Static() {
  if (IsAlive()) DestroyWindow();
}

void Static::SetIcon(std::shared_ptr<Icon> icon) {
  icon_ = std::move(icon);
  InvalidateRect(nullptr, true);
}

void Static::SetBitmap(std::shared_ptr<Bitmap> bitmap) {
  bitmap_ = std::move(bitmap);
  InvalidateRect(nullptr, true);
}

std::string Static::EllipsisText(const DeviceContext& dc, const std::string& text, int32_t width) {
  if (dc.GetTextExtent(text).cx <= width) return text;
  std::u32string cps = DecodeUtf8(text);
  // Whole characters from the start while they and "..." fit.
  for (size_t n = cps.size(); n-- > 0;) {
    std::string head = EncodeUtf8(std::u32string_view(cps).substr(0, n));
    head += "...";
    if (dc.GetTextExtent(head).cx <= width || n == 0) return head;
  }
  return "...";
}

void Static::PaintStatic(DeviceContext& dc) {
  Rect c = GetClientRect();
  uint32_t kind = Kind();
  switch (kind) {
    case kSsBlackRect: dc.FillRect(c, SolidBrush(GetSysColor(kColorWindowFrame))); return;
    case kSsGrayRect: dc.FillRect(c, SolidBrush(GetSysColor(kColorButtonShadow))); return;
    case kSsWhiteRect: dc.FillRect(c, SolidBrush(GetSysColor(kColorWindow))); return;
    case kSsBlackFrame:
    case kSsGrayFrame:
    case kSsWhiteFrame: {
      ColorRef f = GetSysColor(kind == kSsBlackFrame ? kColorWindowFrame : kind == kSsGrayFrame ? kColorButtonShadow : kColorWindow);
      dc.SelectPen(SolidPen(f));
      dc.SelectBrush(NullBrush());
      dc.Rectangle(c.left, c.top, c.right, c.bottom);
      return;
    }
    case kSsEtchedHorz: DrawEtchedFrame(dc, Rect{c.left, c.top, c.right, c.top + 2}); return;
    case kSsEtchedVert: DrawEtchedFrame(dc, Rect{c.left, c.top, c.left + 2, c.bottom}); return;
    case kSsEtchedFrame: DrawEtchedFrame(dc, c); return;
    case kSsOwnerDraw: {
      DrawItemInfo di;
      di.ctlType = kOdtStatic;
      di.ctlId = Id();
      di.itemAction = kOdaDrawEntire;
      di.itemState = TakesInput() ? 0u : uint32_t(kOdsDisabled);
      di.window = Handle();
      di.dc = &dc;
      di.item = c;
      plat::SendMessage(GetParent(), kWmDrawItem, WParam(Id()), LParam(&di));
      return;
    }
    default: break;
  }
  ColorRef back = GetSysColor(kColorButtonFace);
  bool paintBack = AskControlColours(*this, dc, kWmCtlColorStatic, back, &back);
  if (!TakesInput()) dc.SetTextColor(GetSysColor(kColorGrayText));
  if (paintBack) dc.FillRect(c, SolidBrush(back));
  Rect inside = c;
  if (Style() & kSsSunken) {
    // One sunken line: shadow top and left, highlight bottom and right.
    ColorRef sh = GetSysColor(kColorButtonShadow), hi = GetSysColor(kColorButtonHighlight);
    dc.FillRect(Rect{c.left, c.top, c.right - 1, c.top + 1}, SolidBrush(sh));
    dc.FillRect(Rect{c.left, c.top, c.left + 1, c.bottom - 1}, SolidBrush(sh));
    dc.FillRect(Rect{c.left, c.bottom - 1, c.right, c.bottom}, SolidBrush(hi));
    dc.FillRect(Rect{c.right - 1, c.top, c.right, c.bottom}, SolidBrush(hi));
    inside = Rect{c.left + 1, c.top + 1, c.right - 1, c.bottom - 1};
  }
  if (kind == kSsIcon || kind == kSsBitmap) {
    bool centre = (Style() & kSsCenterImage) != 0;
    if (kind == kSsIcon && icon_) {
      int32_t x = centre ? (c.Width() - icon_->Width()) / 2 : 0, y = centre ? (c.Height() - icon_->Height()) / 2 : 0;
      DrawIconAt(dc, x, y, *icon_);
    } else if (kind == kSsBitmap && bitmap_) {
      int32_t x = centre ? (c.Width() - bitmap_->Width()) / 2 : 0, y = centre ? (c.Height() - bitmap_->Height()) / 2 : 0;
      DrawBitmapAt(dc, x, y, bitmap_);
    }
    return;
  }
  if (Text().empty()) return;
  dc.SetBkMode(kTransparent);
  uint32_t f = kDtExpandTabs;
  if (kind == kSsCenter) f |= kDtCenter | kDtWordBreak;
  else if (kind == kSsRight) f |= kDtRight | kDtWordBreak;
  // Left without word wrap: lines end only at the text's own line breaks,
  // and a line too long is cut at the right edge.
  else if (kind != kSsLeftNoWordWrap) f |= kDtWordBreak;
  if (Style() & kSsNoPrefix) f |= kDtNoPrefix;
  if (Style() & kSsEndEllipsis) {
    f = (f & ~uint32_t(kDtWordBreak)) | kDtSingleLine;
    std::string shown = EllipsisText(dc, Text(), inside.Width());
    dc.DrawText(shown, &inside, f);
    return;
  }
  dc.DrawText(Text(), &inside, f);
}

LResult Static::WindowProc(uint32_t message, WParam w, LParam l) {
  switch (message) {
    case kWmCreate: SetBackgroundColor(GetSysColor(kColorButtonFace)); break;
    case kWmGetDlgCode: return kDlgcStatic;
    case kWmNcHitTest:
      if (!(Style() & kSsNotify)) return kHtTransparent;
      break;
    case kWmLButtonDown:
      if (Style() & kSsNotify) SendCommand(GetParent(), Id(), kStnClicked, Handle());
      return 0;
    case kWmLButtonDblClk:
      if (Style() & kSsNotify) SendCommand(GetParent(), Id(), kStnDblClk, Handle());
      return 0;
    case kStmSetIcon:
      if (l) SetIcon(*reinterpret_cast<const std::shared_ptr<Icon>*>(l));
      return 0;
    case kStmSetImage:
      if (w == kImageIcon && l) SetIcon(*reinterpret_cast<const std::shared_ptr<Icon>*>(l));
      if (w == kImageBitmap && l) SetBitmap(*reinterpret_cast<const std::shared_ptr<Bitmap>*>(l));
      return 0;
    case kStmGetImage:
    case kStmGetIcon:
      if (l && (w == kImageIcon || message == kStmGetIcon)) *reinterpret_cast<std::shared_ptr<Icon>*>(l) = icon_;
      else if (l && w == kImageBitmap) *reinterpret_cast<std::shared_ptr<Bitmap>*>(l) = bitmap_;
      return 0;
    case kWmPaint: {
      PaintContext pc(*this);
      PaintStatic(pc.Dc());
      return 0;
    }
    case kWmEraseBkgnd: return 1;
    case kWmEnable:
    case kWmSetText: {
      LResult r = Window::WindowProc(message, w, l);
      InvalidateRect(nullptr, true);
      return r;
    }
    default: break;
  }
  return Window::WindowProc(message, w, l);
}

}  // namespace plat
