// The list box control: items, selection, scrolling, input, owner drawing
// and painting.
#include "ui/ListBox.h"

#include <algorithm>
#include <cstring>

#include "ui/ControlDrawing.h"
#include "ui/KeyState.h"
#include "ui/SystemColors.h"

namespace plat {
namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
bool Down(int32_t vk) { return (GetKeyState(vk) & 0x8000) != 0; }

}  // namespace

int32_t CompareListText(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = uint8_t(Fold(a[i])), y = uint8_t(Fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool ListTextStartsWith(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Fold(text[i]) != Fold(prefix[i])) return false;
  return true;
}

ListBox::ListBox() { SetClassStyle(kCsDblClks); }

ListBox::~ListBox() {
  if (IsAlive()) DestroyWindow();
}

bool ListBox::HasStrings() const { return !IsOwnerDraw() || (Style() & kLbsHasStrings); }

Rect ListBox::RowArea() const {
  Rect c = GetClientRect();
  if (bar_ && bar_->IsShown()) c.right = std::max(c.left, c.right - kScrollBarSize);
  return c;
}

int32_t ListBox::VisibleRows() const {
  int32_t h = RowArea().Height();
  if (Style() & kLbsOwnerDrawVariable) {
    int32_t n = 0, y = 0;
    for (int32_t i = top_; i < Count(); ++i) {
      y += items_[size_t(i)].height;
      if (y > h) break;
      ++n;
    }
    return std::max(n, 1);
  }
  return std::max(h / std::max(itemHeight_, 1), 1);
}

Rect ListBox::ItemRect(int32_t index) const {
  Rect a = RowArea();
  if (Style() & kLbsOwnerDrawVariable) {
    int32_t y = 0;
    if (index >= top_)
      for (int32_t i = top_; i < index && i < Count(); ++i) y += items_[size_t(i)].height;
    else
      for (int32_t i = index; i < top_; ++i) y -= items_[size_t(i)].height;
    int32_t h = index >= 0 && index < Count() ? items_[size_t(index)].height : itemHeight_;
    return Rect{a.left, a.top + y, a.right, a.top + y + h};
  }
  int32_t y = (index - top_) * itemHeight_;
  return Rect{a.left, a.top + y, a.right, a.top + y + itemHeight_};
}

int32_t ListBox::ItemFromPoint(Point p, bool* outside) const {
  Rect a = RowArea();
  bool out = !a.Contains(p.x, p.y);
  int32_t found = -1;
  for (int32_t i = top_; i < Count(); ++i) {
    Rect r = ItemRect(i);
    if (r.top > a.bottom) break;
    if (p.y >= r.top && p.y < r.bottom) {
      found = i;
      break;
    }
  }
  if (found < 0) {
    out = true;
    found = Count() == 0 ? 0 : (p.y < a.top ? top_ : std::min(Count() - 1, top_ + VisibleRows() - 1));
  }
  if (outside) *outside = out;
  return found;
}

void ListBox::Notify(uint32_t code) {
  if ((Style() & kLbsNotify) && NotifyTarget()) SendCommand(NotifyTarget(), Id(), code, Handle());
}

int32_t ListBox::MeasureItem(int32_t index, uintptr_t data) {
  MeasureItemInfo mi;
  mi.ctlType = OwnerDrawKind();
  mi.ctlId = DrawId();
  mi.itemId = index;
  mi.itemHeight = itemHeight_;
  mi.itemWidth = GetClientRect().Width();
  mi.itemData = data;
  if (DrawTarget()) plat::SendMessage(DrawTarget(), kWmMeasureItem, WParam(DrawId()), LParam(&mi));
  return std::clamp(mi.itemHeight, 1, 255);
}

int32_t ListBox::InsertAt(int32_t index, const std::string& text, uintptr_t data) {
  if (index < 0 || index > Count()) index = Count();
  Item it;
  if (HasStrings()) it.text = text;
  it.data = data;
  it.height = (Style() & kLbsOwnerDrawVariable) ? MeasureItem(index, data) : itemHeight_;
  items_.insert(items_.begin() + index, it);
  if (cur_ >= index) ++cur_;
  if (caret_ >= index && Count() > 1) ++caret_;
  if (anchor_ >= index && Count() > 1) ++anchor_;
  UpdateScrollBar();
  InvalidateRect(nullptr, true);
  return index;
}

int32_t ListBox::AddString(const std::string& text, uintptr_t data) {
  int32_t at = Count();
  if ((Style() & kLbsSort)) {
    at = 0;
    while (at < Count()) {
      int32_t c;
      if (HasStrings()) {
        c = CompareListText(items_[size_t(at)].text, text);
      } else {
        CompareItemInfo ci;
        ci.ctlType = OwnerDrawKind();
        ci.ctlId = Id();
        ci.window = Handle();
        ci.itemId1 = at;
        ci.itemData1 = items_[size_t(at)].data;
        ci.itemId2 = -1;
        ci.itemData2 = data;
        ci.ctlId = DrawId();
        c = int32_t(plat::SendMessage(DrawTarget(), kWmCompareItem, WParam(DrawId()), LParam(&ci)));
      }
      if (c > 0) break;
      ++at;
    }
  }
  return InsertAt(at, text, data);
}

int32_t ListBox::InsertString(int32_t index, const std::string& text, uintptr_t data) {
  if (index > Count()) return kLbErr;
  return InsertAt(index, text, data);
}

int32_t ListBox::CurSel() const {
  if (IsMulti()) return Count() ? caret_ : kLbErr;
  return cur_;
}

void ListBox::UpdateScrollBar() {
  if (!(Style() & kWsVScroll) || !IsAlive()) return;
  Rect c = GetClientRect();
  if (!bar_) {
    bar_ = std::make_unique<ScrollBar>();
    bar_->Create(0, "", kWsChild | kSbsVert, Rect{c.right - kScrollBarSize, 0, c.right, c.bottom}, Handle(), 0);
  }
  int32_t h = std::max(itemHeight_, 1);
  bool need = false;
  if (Style() & kLbsOwnerDrawVariable) {
    int32_t total = 0;
    for (const Item& it : items_) total += it.height;
    need = total > c.Height();
  } else {
    need = Count() * h > c.Height();
  }
  bool show = need || (Style() & kLbsDisableNoScroll);
  if (show != bar_->IsShown()) {
    bar_->ShowWindow(show ? kSwShowNA : kSwHide);
    InvalidateRect(nullptr, true);
  }
  bar_->MoveWindow(c.right - kScrollBarSize, 0, kScrollBarSize, c.Height(), true);
  bar_->EnableWindow(need);
  ScrollInfo si;
  si.mask = kSifAll;
  si.min = 0;
  si.max = std::max(Count() - 1, 0);
  si.page = uint32_t(VisibleRows());
  si.pos = top_;
  bar_->SetScrollInfo(si, true);
}

bool ListBox::SetTopIndex(int32_t index) {
  int32_t maxTop = 0;
  if (Style() & kLbsOwnerDrawVariable) {
    int32_t h = RowArea().Height(), y = 0;
    maxTop = Count();
    while (maxTop > 0 && y + items_[size_t(maxTop - 1)].height <= h) y += items_[size_t(--maxTop)].height;
  } else {
    maxTop = std::max(Count() - std::max(RowArea().Height() / std::max(itemHeight_, 1), 1), 0);
  }
  index = std::clamp(index, 0, maxTop);
  if (index == top_) return true;
  int32_t delta = index - top_;
  int32_t rows = VisibleRows();
  bool fixed = !(Style() & kLbsOwnerDrawVariable);
  top_ = index;
  if (fixed && std::abs(delta) < rows && RedrawEnabled()) {
    // The rows that stay move with their pixels; only the new ones paint.
    Rect area = RowArea();
    ScrollWindowEx(0, -delta * itemHeight_, &area, &area, nullptr, nullptr, kSwInvalidate);
  } else {
    InvalidateRect(nullptr, true);
  }
  UpdateScrollBar();
  return true;
}

void ListBox::InvalidateItem(int32_t index) {
  if (index < 0 || index >= Count()) return;
  Rect r = ItemRect(index);
  InvalidateRect(&r, true);
}

void ListBox::SetCaret(int32_t index) {
  if (Count() == 0) return;
  index = std::clamp(index, 0, Count() - 1);
  InvalidateItem(caret_);
  caret_ = index;
  InvalidateItem(caret_);
  // Into view.
  if (caret_ < top_) SetTopIndex(caret_);
  else if (caret_ >= top_ + VisibleRows()) SetTopIndex(caret_ - VisibleRows() + 1);
}

void ListBox::SelectOnly(int32_t index) {
  for (int32_t i = 0; i < Count(); ++i) {
    bool want = i == index;
    if (items_[size_t(i)].selected != want) {
      items_[size_t(i)].selected = want;
      InvalidateItem(i);
    }
  }
  if (!IsMulti()) cur_ = index;
}

void ListBox::UserSelect(int32_t index, bool shift, bool control, bool toggle) {
  if (Count() == 0 || index < 0 || index >= Count()) return;
  std::vector<bool> before;
  for (const Item& it : items_) before.push_back(it.selected);
  if (Style() & kLbsNoSel) {
    SetCaret(index);
    return;
  }
  bool extended = (Style() & kLbsExtendedSel) != 0;
  if (extended && shift) {
    int32_t a = std::min(anchor_, index), b = std::max(anchor_, index);
    for (int32_t i = 0; i < Count(); ++i) {
      bool want = (i >= a && i <= b) || (control && items_[size_t(i)].selected);
      if (items_[size_t(i)].selected != want) items_[size_t(i)].selected = want, InvalidateItem(i);
    }
  } else if ((Style() & kLbsMultipleSel) || (extended && control)) {
    if (toggle) {
      items_[size_t(index)].selected = !items_[size_t(index)].selected;
      InvalidateItem(index);
    }
    anchor_ = index;
  } else {
    SelectOnly(index);
    anchor_ = index;
  }
  SetCaret(index);
  bool changed = false;
  for (int32_t i = 0; i < Count(); ++i) changed = changed || before[size_t(i)] != items_[size_t(i)].selected;
  if (changed || !IsMulti()) Notify(kLbnSelChange);
}

int32_t ListBox::FindString(int32_t after, const std::string& text, bool exact) const {
  int32_t n = Count();
  if (n == 0) return kLbErr;
  int32_t start = (after < 0 || after >= n) ? 0 : after + 1;
  for (int32_t k = 0; k < n; ++k) {
    int32_t i = (start + k) % n;
    const Item& it = items_[size_t(i)];
    if (!HasStrings()) return kLbErr;
    if (exact ? CompareListText(it.text, text) == 0 : ListTextStartsWith(it.text, text)) return i;
  }
  return kLbErr;
}

void ListBox::DrawRow(DeviceContext& dc, int32_t index, const Rect& r, uint32_t state) {
  const Item& it = items_[size_t(index)];
  if (IsOwnerDraw()) {
    DrawItemInfo di;
    di.ctlType = OwnerDrawKind();
    di.ctlId = Id();
    di.itemId = index;
    di.itemAction = kOdaDrawEntire;
    di.itemState = state;
    di.window = Handle();
    di.dc = &dc;
    di.item = r;
    di.itemData = it.data;
    di.ctlId = DrawId();
    plat::SendMessage(DrawTarget(), kWmDrawItem, WParam(DrawId()), LParam(&di));
    return;
  }
  bool sel = state & kOdsSelected;
  if (sel) dc.FillRect(r, SolidBrush(GetSysColor(kColorHighlight)));
  ColorRef old = dc.GetTextColor();
  if (sel) dc.SetTextColor(GetSysColor(kColorHighlightText));
  dc.SetBkMode(kTransparent);
  Rect t{r.left + 2, r.top, r.right, r.bottom};
  dc.DrawText(it.text, &t, kDtSingleLine | kDtVCenter | kDtNoPrefix);
  dc.SetTextColor(old);
}

void ListBox::PaintList(DeviceContext& dc, const Rect& paint) {
  Rect area = RowArea();
  ColorRef back = GetSysColor(kColorWindow);
  bool paintBack = AskControlColours(*this, dc, kWmCtlColorListBox, back, &back, ColourTarget());
  bool focused = IsAlive() && plat::GetFocus() == Handle();
  bool cues = focused && FocusCuesShown(*this);
  int32_t y = area.top;
  for (int32_t i = top_; i < Count() && y < area.bottom; ++i) {
    Rect r = ItemRect(i);
    y = r.bottom;
    if (Intersect(r, paint).IsEmpty()) continue;
    uint32_t state = (items_[size_t(i)].selected ? kOdsSelected : 0u) | (focused && i == caret_ ? kOdsFocus : 0u) |
                     (TakesInput() ? 0u : kOdsDisabled) | (cues ? 0u : kOdsNoFocusRect);
    if (paintBack) dc.FillRect(r, SolidBrush(back));
    DrawRow(dc, i, r, state);
    if (focused && cues && i == caret_ && !IsOwnerDraw()) dc.DrawFocusRect(r);
  }
  if (paintBack && y < area.bottom) dc.FillRect(Rect{area.left, y, area.right, area.bottom}, SolidBrush(back));
}

LResult ListBox::WindowProc(uint32_t message, WParam w, LParam l) {
  switch (message) {
    case kWmCreate: {
      std::shared_ptr<Font> f = WindowFont() ? WindowFont() : Font::Create(DefaultGuiFontDescription());
      itemHeight_ = f ? f->Metrics().height : 16;
      if (Style() & kLbsOwnerDrawFixed) itemHeight_ = MeasureItem(0, 0);
      break;
    }
    case kWmSize:
      UpdateScrollBar();
      SetTopIndex(top_);  // the rows that now fit
      break;
    case kWmGetDlgCode: return kDlgcWantArrows | kDlgcWantChars;
    case kLbAddString: return AddString(HasStrings() && l ? reinterpret_cast<const char*>(l) : "", HasStrings() ? 0 : uintptr_t(l));
    case kLbInsertString: {
      int32_t at = int32_t(intptr_t(w));
      return InsertString(at < 0 ? Count() : at, HasStrings() && l ? reinterpret_cast<const char*>(l) : "", HasStrings() ? 0 : uintptr_t(l));
    }
    case kLbDeleteString: {
      int32_t i = int32_t(intptr_t(w));
      if (i < 0 || i >= Count()) return kLbErr;
      items_.erase(items_.begin() + i);
      if (cur_ == i) cur_ = -1;
      else if (cur_ > i) --cur_;
      if (caret_ >= Count()) caret_ = std::max(Count() - 1, 0);
      if (anchor_ >= Count()) anchor_ = std::max(Count() - 1, 0);
      top_ = std::min(top_, std::max(Count() - 1, 0));
      UpdateScrollBar();
      InvalidateRect(nullptr, true);
      return Count();
    }
    case kLbResetContent:
      items_.clear();
      top_ = caret_ = anchor_ = 0;
      cur_ = -1;
      UpdateScrollBar();
      InvalidateRect(nullptr, true);
      return 0;
    case kLbSetCurSel: {
      if (IsMulti()) return kLbErr;
      int32_t i = int32_t(intptr_t(w));
      if (i < 0 || i >= Count()) {
        SelectOnly(-1);
        return i == -1 ? kLbErr : kLbErr;
      }
      SelectOnly(i);
      SetCaret(i);
      return i;
    }
    case kLbGetCurSel: return CurSel();
    case kLbSetSel: {
      if (!IsMulti()) return kLbErr;
      int32_t i = int32_t(l);
      if (i < -1 || i >= Count()) return kLbErr;
      for (int32_t k = 0; k < Count(); ++k)
        if (i == -1 || k == i) items_[size_t(k)].selected = w != 0, InvalidateItem(k);
      if (i >= 0) caret_ = anchor_ = i;
      return 0;
    }
    case kLbGetSel: {
      int32_t i = int32_t(intptr_t(w));
      if (i < 0 || i >= Count()) return kLbErr;
      return items_[size_t(i)].selected ? 1 : 0;
    }
    case kLbSelItemRange: {
      if (!IsMulti()) return kLbErr;
      int32_t a = LoWord(uintptr_t(l)), b = HiWord(uintptr_t(l));
      if (a > b) std::swap(a, b);
      for (int32_t k = std::max(a, 0); k <= b && k < Count(); ++k) items_[size_t(k)].selected = w != 0, InvalidateItem(k);
      return 0;
    }
    case kLbGetSelCount: {
      if (!IsMulti()) return kLbErr;
      return std::count_if(items_.begin(), items_.end(), [](const Item& it) { return it.selected; });
    }
    case kLbGetSelItems: {
      if (!IsMulti() || !l) return kLbErr;
      auto* out = reinterpret_cast<int32_t*>(l);
      int32_t n = 0;
      for (int32_t k = 0; k < Count() && n < int32_t(w); ++k)
        if (items_[size_t(k)].selected) out[n++] = k;
      return n;
    }
    case kLbGetText: {
      int32_t i = int32_t(intptr_t(w));
      if (i < 0 || i >= Count() || !l) return kLbErr;
      if (!HasStrings()) {
        std::memcpy(reinterpret_cast<void*>(l), &items_[size_t(i)].data, sizeof(uintptr_t));
        return sizeof(uintptr_t);
      }
      const std::string& t = items_[size_t(i)].text;
      std::memcpy(reinterpret_cast<char*>(l), t.c_str(), t.size() + 1);
      return LResult(t.size());
    }
    case kLbGetTextLen: {
      int32_t i = int32_t(intptr_t(w));
      if (i < 0 || i >= Count()) return kLbErr;
      return HasStrings() ? LResult(items_[size_t(i)].text.size()) : LResult(sizeof(uintptr_t));
    }
    case kLbGetCount: return Count();
    case kLbFindString:
    case kLbFindStringExact:
      return FindString(int32_t(intptr_t(w)), l ? reinterpret_cast<const char*>(l) : "", message == kLbFindStringExact);
    case kLbSelectString: {
      int32_t i = FindString(int32_t(intptr_t(w)), l ? reinterpret_cast<const char*>(l) : "", false);
      if (i < 0) return kLbErr;
      if (IsMulti()) {
        items_[size_t(i)].selected = true;
        InvalidateItem(i);
      } else {
        SelectOnly(i);
      }
      SetCaret(i);
      return i;
    }
    case kLbGetTopIndex: return top_;
    case kLbSetTopIndex: return SetTopIndex(int32_t(intptr_t(w))) ? 0 : kLbErr;
    case kLbGetItemRect: {
      int32_t i = int32_t(intptr_t(w));
      if (i < 0 || i >= Count() || !l) return kLbErr;
      *reinterpret_cast<Rect*>(l) = ItemRect(i);
      return 1;
    }
    case kLbGetItemData: {
      int32_t i = int32_t(intptr_t(w));
      if (i < 0 || i >= Count()) return kLbErr;
      return LResult(items_[size_t(i)].data);
    }
    case kLbSetItemData: {
      int32_t i = int32_t(intptr_t(w));
      if (i < -1 || i >= Count()) return kLbErr;
      for (int32_t k = 0; k < Count(); ++k)
        if (i == -1 || k == i) items_[size_t(k)].data = uintptr_t(l);
      return 0;
    }
    case kLbSetAnchorIndex: anchor_ = std::clamp(int32_t(intptr_t(w)), 0, std::max(Count() - 1, 0)); return 0;
    case kLbGetAnchorIndex: return anchor_;
    case kLbSetCaretIndex: SetCaret(int32_t(intptr_t(w))); return 0;
    case kLbGetCaretIndex: return caret_;
    case kLbSetItemHeight: {
      int32_t h = int32_t(LoWord(uintptr_t(l)));
      if (h <= 0 || h > 255) return kLbErr;
      if (Style() & kLbsOwnerDrawVariable) {
        int32_t i = int32_t(intptr_t(w));
        if (i < 0 || i >= Count()) return kLbErr;
        items_[size_t(i)].height = h;
      } else {
        itemHeight_ = h;
      }
      UpdateScrollBar();
      InvalidateRect(nullptr, true);
      return 0;
    }
    case kLbGetItemHeight: {
      if (Style() & kLbsOwnerDrawVariable) {
        int32_t i = int32_t(intptr_t(w));
        return i >= 0 && i < Count() ? items_[size_t(i)].height : kLbErr;
      }
      return itemHeight_;
    }
    case kLbItemFromPoint: {
      bool out = false;
      int32_t i = ItemFromPoint({XFromLParam(l), YFromLParam(l)}, &out);
      return LResult(MakeLParam(uint32_t(i), out ? 1 : 0));
    }
    case kWmVScroll: {
      if (!bar_ || ControlOfLParam(l) != bar_->Handle()) break;
      switch (LoWord(w)) {
        case kSbLineUp: SetTopIndex(top_ - 1); break;
        case kSbLineDown: SetTopIndex(top_ + 1); break;
        case kSbPageUp: SetTopIndex(top_ - VisibleRows()); break;
        case kSbPageDown: SetTopIndex(top_ + VisibleRows()); break;
        case kSbThumbTrack: {
          ScrollInfo si;
          si.mask = kSifTrackPos;
          bar_->GetScrollInfo(&si);
          SetTopIndex(si.trackPos);
          break;
        }
        case kSbTop: SetTopIndex(0); break;
        case kSbBottom: SetTopIndex(Count()); break;
        default: break;
      }
      return 0;
    }
    case kWmLButtonDown:
    case kWmLButtonDblClk: {
      WindowHandle self = Handle();
      if (plat::GetFocus() != self) plat::SetFocus(self);
      if (!IsWindow(self)) return 0;
      bool outside = false;
      int32_t i = ItemFromPoint({XFromLParam(l), YFromLParam(l)}, &outside);
      if (message == kWmLButtonDblClk) {
        if (!outside) Notify(kLbnDblClk);
        return 0;
      }
      if (outside || Count() == 0) return 0;
      UserSelect(i, (w & kMkShift) != 0, (w & kMkControl) != 0, true);
      if (!IsWindow(self)) return 0;
      dragging_ = !IsMulti();
      if (dragging_) SetCapture(self);
      return 0;
    }
    case kWmMouseMove:
      if (dragging_) {
        int32_t i = ItemFromPoint({XFromLParam(l), YFromLParam(l)}, nullptr);
        if (i != cur_ && i >= 0 && i < Count()) UserSelect(i, false, false, false);
      }
      return 0;
    case kWmLButtonUp:
      if (dragging_) {
        dragging_ = false;
        ReleaseCapture();
      }
      return 0;
    case kWmCaptureChanged: dragging_ = false; return 0;
    case kWmMouseWheel: {
      wheelRest_ += WheelDeltaFromWParam(w);
      int32_t notches = wheelRest_ / kWheelDelta;
      wheelRest_ -= notches * kWheelDelta;
      if (notches) SetTopIndex(top_ - 3 * notches);
      return 1;
    }
    case kWmKeyDown: {
      if (Count() == 0) break;
      int32_t to = caret_;
      switch (int32_t(w)) {
        case kVkUp: to = caret_ - 1; break;
        case kVkDown: to = caret_ + 1; break;
        case kVkPrior: to = caret_ - std::max(VisibleRows() - 1, 1); break;
        case kVkNext: to = caret_ + std::max(VisibleRows() - 1, 1); break;
        case kVkHome: to = 0; break;
        case kVkEnd: to = Count() - 1; break;
        case kVkSpace:
          if (IsMulti()) UserSelect(caret_, false, (Style() & kLbsExtendedSel) ? true : Down(kVkControl), true);
          return 0;
        default: return Window::WindowProc(message, w, l);
      }
      to = std::clamp(to, 0, Count() - 1);
      if (Style() & kLbsMultipleSel) SetCaret(to);
      else if ((Style() & kLbsExtendedSel) && Down(kVkControl) && !Down(kVkShift)) SetCaret(to);
      else UserSelect(to, Down(kVkShift), false, false);
      return 0;
    }
    case kWmChar: {
      if (w < 0x20 || !HasStrings() || Count() == 0) return 0;
      std::string prefix = EncodeUtf8(std::u32string(1, char32_t(w)));
      int32_t i = FindString(caret_, prefix, false);
      if (i >= 0) {
        if (Style() & kLbsMultipleSel) SetCaret(i);
        else UserSelect(i, false, false, false);
      }
      return 0;
    }
    case kWmSetFocus:
      InvalidateItem(caret_);
      Notify(kLbnSetFocus);
      return 0;
    case kWmKillFocus:
      InvalidateItem(caret_);
      Notify(kLbnKillFocus);
      return 0;
    case kWmEnable: InvalidateRect(nullptr, true); return 0;
    case kWmPaint: {
      PaintContext pc(*this);
      PaintList(pc.Dc(), pc.PaintRect());
      return 0;
    }
    case kWmEraseBkgnd: return 1;
    case kWmNcDestroy: bar_.reset(); break;
    default: break;
  }
  return Window::WindowProc(message, w, l);
}

}  // namespace plat
