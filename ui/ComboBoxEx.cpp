// The extended combo box: entries kept beside the owner-drawn combo's rows,
// drawn with their images and indents.
#include "ui/ComboBoxEx.h"

#include <algorithm>

#include "ui/ControlDrawing.h"
#include "ui/Edit.h"
#include "ui/Font.h"
#include "ui/ImageList.h"
#include "ui/SystemColors.h"

namespace plat {

ComboBoxEx::ComboBoxEx() = default;

ComboBoxEx::~ComboBoxEx() {
  if (IsAlive()) DestroyWindow();
}

LResult ComboBoxEx::NotifyParent(NotifyHeader& header, uint32_t code) {
  header.from = Handle();
  header.idFrom = uintptr_t(Id());
  header.code = code;
  return SendNotify(GetParent(), header);
}

void ComboBoxEx::NotifyEntry(uint32_t code, int32_t index) {
  NmComboBoxEx nm;
  nm.item.mask = kCbeifImage | kCbeifSelectedImage | kCbeifIndent | kCbeifLParam;
  nm.item.item = index;
  if (index >= 0 && index < Count()) {
    const Entry& e = items_[size_t(index)];
    nm.item.image = e.image;
    nm.item.selectedImage = e.selectedImage;
    nm.item.indent = e.indent;
    nm.item.param = e.param;
  }
  NotifyParent(nm.header, code);
}

int32_t ComboBoxEx::InsertItem(const ComboBoxExItem& in) {
  if (!combo_) return kCbErr;
  int32_t index = in.item < 0 || in.item > Count() ? Count() : int32_t(in.item);
  Entry e;
  if (in.mask & kCbeifText) {
    e.textCallback = in.text == kTextCallback;
    if (in.text && !e.textCallback) e.text = in.text;
  }
  if (in.mask & kCbeifImage) e.image = in.image;
  if (in.mask & kCbeifSelectedImage) e.selectedImage = in.selectedImage;
  if (in.mask & kCbeifIndent) e.indent = std::max(in.indent, 0);
  if (in.mask & kCbeifLParam) e.param = in.param;
  LResult at = combo_->SendMessage(kCbInsertString, WParam(index), LParam(e.text.c_str()));
  if (at < 0) return kCbErr;
  items_.insert(items_.begin() + at, std::move(e));
  NotifyEntry(kCbenInsertItem, int32_t(at));
  return int32_t(at);
}

bool ComboBoxEx::DeleteItem(int32_t index) {
  if (!combo_ || index < 0 || index >= Count()) return false;
  if (combo_->SendMessage(kCbDeleteString, WParam(index)) < 0) return false;
  Entry gone = items_[size_t(index)];
  items_.erase(items_.begin() + index);
  NmComboBoxEx nm;
  nm.item.mask = kCbeifImage | kCbeifSelectedImage | kCbeifIndent | kCbeifLParam;
  nm.item.item = index;
  nm.item.image = gone.image;
  nm.item.selectedImage = gone.selectedImage;
  nm.item.indent = gone.indent;
  nm.item.param = gone.param;
  NotifyParent(nm.header, kCbenDeleteItem);
  return true;
}

bool ComboBoxEx::GetItem(ComboBoxExItem* out) {
  if (!out || !combo_) return false;
  int32_t index = out->item < 0 ? combo_->CurSel() : int32_t(out->item);
  if (index < 0 || index >= Count()) return false;
  if (out->mask & kCbeifText) CopyCallbackText(out->text, out->textMax, TextOf(index));
  if (index >= Count()) return false;  // a callback deleted it
  const Entry& e = items_[size_t(index)];
  if (out->mask & kCbeifImage) out->image = e.image;
  if (out->mask & kCbeifSelectedImage) out->selectedImage = e.selectedImage;
  if (out->mask & kCbeifIndent) out->indent = e.indent;
  if (out->mask & kCbeifLParam) out->param = e.param;
  return true;
}

bool ComboBoxEx::SetItem(const ComboBoxExItem& in) {
  if (!combo_) return false;
  int32_t index = in.item < 0 ? combo_->CurSel() : int32_t(in.item);
  if (index < 0 || index >= Count()) return false;
  Entry& e = items_[size_t(index)];
  if (in.mask & kCbeifText) {
    e.textCallback = in.text == kTextCallback;
    e.text = (in.text && !e.textCallback) ? in.text : "";
    // The combo's row keeps the text for its own search by typing.
    const int32_t cur = combo_->CurSel();
    combo_->SendMessage(kCbDeleteString, WParam(index));
    combo_->SendMessage(kCbInsertString, WParam(index), LParam(e.text.c_str()));
    if (cur >= 0) combo_->SendMessage(kCbSetCurSel, WParam(cur));
  }
  if (in.mask & kCbeifImage) e.image = in.image;
  if (in.mask & kCbeifSelectedImage) e.selectedImage = in.selectedImage;
  if (in.mask & kCbeifIndent) e.indent = std::max(in.indent, 0);
  if (in.mask & kCbeifLParam) e.param = in.param;
  combo_->InvalidateRect(nullptr, true);
  if (combo_->List()) combo_->List()->InvalidateRect(nullptr, true);
  return true;
}

std::string ComboBoxEx::TextOf(int32_t index) {
  if (index < 0 || index >= Count()) return "";
  if (!items_[size_t(index)].textCallback) return items_[size_t(index)].text;
  char buffer[kCallbackTextCapacity] = {};
  NmComboBoxEx nm;
  nm.item.mask = kCbeifText;
  nm.item.item = index;
  nm.item.text = buffer;
  nm.item.textMax = kCallbackTextCapacity;
  nm.item.param = items_[size_t(index)].param;
  NotifyParent(nm.header, kCbenGetDispInfo);
  std::string text(BoundedCallbackText(nm.item.text, buffer, kCallbackTextCapacity));
  if ((nm.item.mask & kCbeifDiSetItem) && index < Count()) {
    items_[size_t(index)].text = text;
    items_[size_t(index)].textCallback = false;
  }
  return text;
}

int32_t ComboBoxEx::ImageOf(int32_t index, bool selected) {
  if (index < 0 || index >= Count()) return kImageNone;
  const Entry& e = items_[size_t(index)];
  int32_t v = selected ? e.selectedImage : e.image;
  if (v != kImageCallback) return v;
  NmComboBoxEx nm;
  nm.item.mask = selected ? kCbeifSelectedImage : kCbeifImage;
  nm.item.item = index;
  nm.item.param = e.param;
  NotifyParent(nm.header, kCbenGetDispInfo);
  v = selected ? nm.item.selectedImage : nm.item.image;
  if ((nm.item.mask & kCbeifDiSetItem) && index < Count())
    (selected ? items_[size_t(index)].selectedImage : items_[size_t(index)].image) = v;
  return v;
}

void ComboBoxEx::DrawEntry(const DrawItemInfo& di) {
  if (!di.dc) return;
  DeviceContext& dc = *di.dc;
  const Rect r = di.item;
  const bool field = (di.itemState & kOdsComboBoxEdit) != 0;
  const bool selected = (di.itemState & kOdsSelected) != 0;
  std::shared_ptr<Font> old = font_ ? dc.SelectFont(font_) : nullptr;
  dc.FillRect(r, SolidBrush(GetSysColor(selected ? kColorHighlight : kColorWindow)));
  const int32_t index = di.itemId;
  if (index >= 0 && index < Count()) {
    int32_t x = r.left + 2 + (field ? 0 : items_[size_t(index)].indent * kIndentWidth);
    const int32_t image = ImageOf(index, selected);
    if (images_) {
      if (image >= 0) images_->Draw(dc, image, x, r.top + (r.Height() - images_->Height()) / 2, kIldTransparent);
      x += images_->Width() + kImageGap;
    }
    ColorRef text = GetSysColor(selected ? kColorHighlightText : kColorWindowText);
    if (di.itemState & kOdsDisabled) text = GetSysColor(kColorGrayText);
    dc.SetTextColor(text);
    dc.SetBkMode(kTransparent);
    Rect t{x, r.top, r.right, r.bottom};
    dc.DrawText(TextOf(index), &t, kDtSingleLine | kDtVCenter | kDtNoPrefix);
  }
  if (field && (di.itemState & kOdsFocus) && combo_ && FocusCuesShown(*combo_)) dc.DrawFocusRect(r);
  if (old) dc.SelectFont(old);
}

LResult ComboBoxEx::WindowProc(uint32_t message, WParam w, LParam l) {
  switch (message) {
    case kWmCreate: {
      LResult r = Window::WindowProc(message, w, l);
      const auto* cp = reinterpret_cast<const CreateParams*>(l);
      const Rect rc = cp ? cp->rect : Rect{0, 0, 100, 100};
      font_ = WindowFont() ? WindowFont() : Font::Create(DefaultGuiFontDescription());
      uint32_t kind = Style() & kCbsTypeMask;
      if (kind != kCbsDropDown) kind = kCbsDropDownList;
      combo_ = std::make_unique<ComboBox>();
      combo_->SetWindowFont(WindowFont());
      if (!combo_->Create(0, "", kWsChild | kWsVisible | kind | kCbsOwnerDrawFixed | kCbsHasStrings,
                          Rect{0, 0, rc.Width(), rc.Height()}, Handle(), kComboId))
        return -1;
      // The window is as tall as the combo's field.
      SetWindowPos({}, 0, 0, rc.Width(), combo_->GetWindowRect().Height(), kSwpNoMove | kSwpNoZOrder | kSwpNoActivate);
      return r;
    }
    case kWmSize:
      if (combo_) combo_->MoveWindow(0, 0, LoWord(uint32_t(l)), combo_->GetWindowRect().Height(), true);
      return 0;
    case kWmSetFocus:
      if (combo_) plat::SetFocus(combo_->EditControl() ? combo_->EditControl()->Handle() : combo_->Handle());
      return 0;
    case kWmMeasureItem: {
      auto* mi = reinterpret_cast<MeasureItemInfo*>(l);
      if (!mi) return 0;
      int32_t h = font_ ? font_->Metrics().height + 2 : 16;
      if (images_) h = std::max(h, images_->Height() + 2);
      mi->itemHeight = h;
      return 1;
    }
    case kWmDrawItem: {
      auto* di = reinterpret_cast<const DrawItemInfo*>(l);
      if (!di || di->ctlId != kComboId) break;
      DrawEntry(*di);
      return 1;
    }
    case kWmCommand: {
      if (!combo_ || ControlOfLParam(l) != combo_->Handle()) break;
      const uint32_t code = HiWord(uint32_t(w));
      WindowHandle self = Handle();
      if (combo_->EditControl() && (code == kCbnSetFocus || code == kCbnKillFocus)) {
        if (code == kCbnSetFocus) {
          NotifyHeader h;
          NotifyParent(h, kCbenBeginEdit);
        } else {
          NmCbeEndEdit e;
          e.text = combo_->EditControl()->Text();
          e.newSelection = combo_->CurSel();
          e.changed = e.newSelection < 0 || e.text != TextOf(e.newSelection);
          e.why = kCbenfKillFocus;
          NotifyParent(e.header, kCbenEndEdit);
        }
        if (!IsWindow(self)) return 0;
      }
      SendCommand(GetParent(), Id(), code, Handle());
      return 0;
    }
    case kCbemInsertItem: return l ? InsertItem(*reinterpret_cast<const ComboBoxExItem*>(l)) : kCbErr;
    case kCbemGetItem: return GetItem(reinterpret_cast<ComboBoxExItem*>(l)) ? 1 : 0;
    case kCbemSetItem: return l && SetItem(*reinterpret_cast<const ComboBoxExItem*>(l)) ? 1 : 0;
    case kCbemDeleteItem: return DeleteItem(int32_t(intptr_t(w))) ? Count() : kCbErr;
    case kCbemSetImageList: {
      const ImageList* old = images_;
      images_ = reinterpret_cast<const ImageList*>(l);
      if (combo_) {
        int32_t h = font_ ? font_->Metrics().height + 2 : 16;
        if (images_) h = std::max(h, images_->Height() + 2);
        combo_->SendMessage(kCbSetItemHeight, 0, h);
        combo_->InvalidateRect(nullptr, true);
      }
      return LResult(old);
    }
    case kCbemGetImageList: return LResult(images_);
    case kCbemGetComboControl: return combo_ ? LResult(combo_->Handle().value) : 0;
    case kCbemGetEditControl:
      return combo_ && combo_->EditControl() ? LResult(combo_->EditControl()->Handle().value) : 0;
    case kCbAddString:
    case kCbInsertString: return kCbErr;  // entries come through CBEM_INSERTITEM
    case kCbResetContent:
      while (Count() > 0) DeleteItem(Count() - 1);
      return 0;
    case kCbGetItemData: {
      int32_t i = int32_t(intptr_t(w));
      return i >= 0 && i < Count() ? items_[size_t(i)].param : kCbErr;
    }
    case kCbSetItemData: {
      int32_t i = int32_t(intptr_t(w));
      if (i < 0 || i >= Count()) return kCbErr;
      items_[size_t(i)].param = l;
      return 1;
    }
    case kWmNcDestroy: combo_.reset(); break;
    default:
      if (message >= kCbGetEditSel && message <= 0x0165 && combo_) return combo_->SendMessage(message, w, l);
      break;
  }
  return Window::WindowProc(message, w, l);
}

}  // namespace plat
