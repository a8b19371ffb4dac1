// The header control: items, layout, painting, clicks and divider drags.
#include "ui/Header.h"

#include <algorithm>

#include "ui/ControlDrawing.h"
#include "ui/Cursor.h"
#include "ui/SystemColors.h"

namespace plat {

// The class style asks for double-click messages; without it the kWmLButtonDblClk case in
// WindowProc would get no input.
Header::Header() { SetClassStyle(kCsDblClks); }

// The window is destroyed here, while the object is still a Header, because in the base destructor
// virtual calls no longer reach Header::WindowProc.
Header::~Header() {
  if (IsAlive()) DestroyWindow();
}

// An index past the end appends, a negative one fails. Fields the mask leaves out keep the
// HeaderItem defaults, and a negative width becomes 0, so the sums in ItemRect and HitTest run
// from left to right without stepping back.
int32_t Header::InsertItem(int32_t index, const HeaderItem& item) {
  if (index < 0) return -1;
  index = std::min(index, ItemCount());
  HeaderItem it;
  it.mask = item.mask;
  if (item.mask & kHdiWidth) it.width = std::max(item.width, 0);
  if (item.mask & kHdiText) it.text = item.text;
  if (item.mask & kHdiFormat) it.format = item.format;
  if (item.mask & kHdiLParam) it.lParam = item.lParam;
  if (item.mask & kHdiImage) it.image = item.image;
  it.order = index;
  items_.insert(items_.begin() + index, std::move(it));
  InvalidateRect(nullptr, true);
  return index;
}

bool Header::DeleteItem(int32_t index) {
  if (index < 0 || index >= ItemCount()) return false;
  items_.erase(items_.begin() + index);
  InvalidateRect(nullptr, true);
  return true;
}

// The caller sets item->mask first, and the fields it does not name are left untouched. The order
// answered is the index, since items are laid out in vector order.
bool Header::GetItem(int32_t index, HeaderItem* item) const {
  if (!item || index < 0 || index >= ItemCount()) return false;
  const HeaderItem& it = items_[size_t(index)];
  if (item->mask & kHdiWidth) item->width = it.width;
  if (item->mask & kHdiText) item->text = it.text;
  if (item->mask & kHdiFormat) item->format = it.format;
  if (item->mask & kHdiLParam) item->lParam = it.lParam;
  if (item->mask & kHdiImage) item->image = it.image;
  if (item->mask & kHdiOrder) item->order = index;
  return true;
}

bool Header::SetItem(int32_t index, const HeaderItem& item) {
  if (index < 0 || index >= ItemCount()) return false;
  HeaderItem& it = items_[size_t(index)];
  if (item.mask & kHdiWidth) it.width = std::max(item.width, 0);
  if (item.mask & kHdiText) it.text = item.text;
  if (item.mask & kHdiFormat) it.format = item.format;
  if (item.mask & kHdiLParam) it.lParam = item.lParam;
  if (item.mask & kHdiImage) it.image = item.image;
  InvalidateRect(nullptr, true);
  return true;
}

// Positions are not stored but summed from the widths. With offset 30 and widths 100 and 50, item
// 1 spans x 70 to 120. A bad index gives an empty rectangle.
Rect Header::ItemRect(int32_t index) const {
  if (index < 0 || index >= ItemCount()) return Rect{};
  int32_t x = -offset_;
  for (int32_t i = 0; i < index; ++i) x += items_[size_t(i)].width;
  return Rect{x, 0, x + items_[size_t(index)].width, GetClientRect().bottom};
}

// Judges by x alone; the point's y is not looked at. A point left of the first item stays
// kHhtNowhere.
int32_t Header::HitTest(HeaderHitTest* test) const {
  if (!test) return -1;
  test->flags = kHhtNowhere;
  test->item = -1;
  const Point p = test->point;
  int32_t x = -offset_;
  // A divider first: the right edge of an item, the last one that is near.
  for (int32_t i = 0; i < ItemCount(); ++i) {
    x += items_[size_t(i)].width;
    // The range is half open: an edge at 100 takes x 96 to 103. The loop runs on after a match so
    // that the last edge wins; an item of width 0 shares its left neighbour's edge, and this lets
    // the user drag it open again.
    if (p.x >= x - kDividerSlop && p.x < x + kDividerSlop) {
      test->flags = kHhtOnDivider;
      test->item = i;
    }
  }
  if (test->item >= 0) return test->item;
  x = -offset_;
  for (int32_t i = 0; i < ItemCount(); ++i) {
    int32_t r = x + items_[size_t(i)].width;
    if (p.x >= x && p.x < r) {
      test->flags = kHhtOnHeader;
      test->item = i;
      return i;
    }
    x = r;
  }
  if (p.x >= x) test->flags = kHhtToRight;
  return -1;
}

void Header::SetScrollOffset(int32_t offset) {
  if (offset == offset_) return;
  offset_ = offset;
  InvalidateRect(nullptr, true);
}

// If no font can be made, the height falls back to 13 + 6 = 19.
int32_t Header::PreferredHeight() const {
  std::shared_ptr<Font> f = WindowFont() ? WindowFont() : Font::Create(DefaultGuiFontDescription());
  return (f ? f->Metrics().height : 13) + 6;
}

// Sends synchronously, so the parent may change the items or destroy this window before the call
// returns; callers that go on using the object check for that. Without a parent the answer is 0,
// which counts as consent.
LResult Header::Notify(uint32_t code, int32_t item, HeaderItem* fields) {
  HeaderNotify n;
  n.header.from = Handle();
  n.header.idFrom = uintptr_t(Id());
  n.header.code = code;
  n.item = item;
  n.fields = fields;
  return GetParent() ? SendNotify(GetParent(), n.header) : 0;
}

// The parent may refuse the change or alter asked.width, which is why the width is read back and
// clamped again afterwards. The window and the index are checked anew because the handler may have
// destroyed the one or deleted items. No member is touched after the last notification.
bool Header::ChangeWidth(int32_t index, int32_t width) {
  HeaderItem asked;
  asked.mask = kHdiWidth;
  asked.width = std::max(width, 0);
  WindowHandle self = Handle();
  if (Notify(kHdnItemChanging, index, &asked) != 0 || !IsWindow(self) || index >= ItemCount()) return false;
  items_[size_t(index)].width = std::max(asked.width, 0);
  InvalidateRect(nullptr, true);
  Notify(kHdnItemChanged, index, &asked);
  return true;
}

void Header::PaintHeader(DeviceContext& dc) {
  Rect c = GetClientRect();
  const ColorRef face = GetSysColor(kColorButtonFace);
  dc.FillSolidRect(c, face);
  dc.SetBkMode(kTransparent);
  dc.SetTextColor(GetSysColor(kColorButtonText));
  if (WindowFont()) dc.SelectFont(WindowFont());
  int32_t x = -offset_;
  for (int32_t i = 0; i < ItemCount(); ++i) {
    const HeaderItem& it = items_[size_t(i)];
    Rect r{x, 0, x + it.width, c.bottom};
    x = r.right;
    // Items wholly left of the client area are skipped, after x has moved past them; the first one
    // beyond the right edge ends the loop.
    if (r.right <= 0 || r.IsEmpty()) continue;
    if (r.left >= c.right) break;
    bool pressed = i == pressed_ && pressedInside_;
    DrawButtonFace(dc, r, pressed, false, face);
    Rect t{r.left + 6 + (pressed ? 1 : 0), r.top + (pressed ? 1 : 0), r.right - 6, r.bottom};
    if (it.format & (kHdfSortUp | kHdfSortDown)) {
      // The arrow takes the right end of the text area. An item from 0 to 100 has text room 6 to
      // 94, so the arrow gets 82 to 94 and the text ends at 80.
      Rect arrow{std::max(t.left, t.right - kSortArrowWidth), r.top, t.right, r.bottom};
      DrawArrow(dc, arrow, (it.format & kHdfSortUp) ? ArrowDirection::Up : ArrowDirection::Down, false);
      t.right = arrow.left - 2;
    }
    uint32_t align = (it.format & kHdfJustifyMask) == kHdfRight    ? kDtRight
                     : (it.format & kHdfJustifyMask) == kHdfCenter ? kDtCenter
                                                                   : kDtLeft;
    if (!t.IsEmpty()) {
      dc.IntersectClipRect(Intersect(t, c));
      dc.DrawText(it.text, &t, align | kDtVCenter | kDtSingleLine | kDtNoPrefix);
      // The clip must be dropped before the next item: IntersectClipRect can only narrow it, and
      // two neighbouring text areas have nothing in common.
      dc.SelectClipRegion(nullptr);
    }
  }
}

LResult Header::WindowProc(uint32_t message, WParam w, LParam l) {
  switch (message) {
    case kHdmGetItemCount: return ItemCount();
    case kHdmInsertItem: return l ? InsertItem(int32_t(intptr_t(w)), *reinterpret_cast<const HeaderItem*>(l)) : -1;
    case kHdmDeleteItem: return DeleteItem(int32_t(intptr_t(w))) ? 1 : 0;
    case kHdmGetItem: return GetItem(int32_t(intptr_t(w)), reinterpret_cast<HeaderItem*>(l)) ? 1 : 0;
    case kHdmSetItem: return l && SetItem(int32_t(intptr_t(w)), *reinterpret_cast<const HeaderItem*>(l)) ? 1 : 0;
    case kHdmHitTest: return HitTest(reinterpret_cast<HeaderHitTest*>(l));
    case kHdmGetItemRect: {
      int32_t i = int32_t(intptr_t(w));
      if (!l || i < 0 || i >= ItemCount()) return 0;
      *reinterpret_cast<Rect*>(l) = ItemRect(i);
      return 1;
    }
    case kWmSetCursor: {
      Point p = ScreenToClient(GetCursorPos());
      HeaderHitTest t;
      t.point = p;
      HitTest(&t);
      // During a drag the sizing cursor stays even when the pointer has left the divider.
      if (tracking_ >= 0 || t.flags == kHhtOnDivider) {
        SetCursor(CursorShape::SizeWE);
        return 1;
      }
      break;
    }
    case kWmLButtonDown:
    case kWmLButtonDblClk: {
      HeaderHitTest t;
      t.point = Point{XFromLParam(l), YFromLParam(l)};
      HitTest(&t);
      if (t.item < 0) return 0;
      if (message == kWmLButtonDblClk) {
        Notify(t.flags == kHhtOnDivider ? kHdnDividerDblClick : kHdnItemDblClick, t.item, nullptr);
        return 0;
      }
      if (t.flags == kHhtOnDivider) {
        WindowHandle self = Handle();
        HeaderItem now;
        now.mask = kHdiWidth;
        GetItem(t.item, &now);
        // The drag state is set only once the parent has agreed and the window still exists.
        if (Notify(kHdnBeginTrack, t.item, &now) != 0 || !IsWindow(self)) return 0;
        tracking_ = t.item;
        // Keeps the edge from jumping to the pointer. A press at 97 on an edge at 100 stores -3;
        // moving to 120 then asks for a right edge at 123.
        trackGrab_ = t.point.x - ItemRect(t.item).right;
        SetCapture(self);
      } else if (Style() & kHdsButtons) {
        pressed_ = t.item;
        pressedInside_ = true;
        SetCapture(Handle());
        InvalidateRect(nullptr, true);
      }
      return 0;
    }
    case kWmMouseMove: {
      const int32_t x = XFromLParam(l), y = YFromLParam(l);
      if (tracking_ >= 0) {
        HeaderItem asked;
        asked.mask = kHdiWidth;
        asked.width = std::max(x - trackGrab_ - ItemRect(tracking_).left, 0);
        WindowHandle self = Handle();
        if (Notify(kHdnTrack, tracking_, &asked) != 0) {
          // tracking_ is not cleared here; the kWmCaptureChanged case does that.
          if (IsWindow(self)) ReleaseCapture();
          return 0;
        }
        // The handler of kHdnTrack may have ended the drag or the window, so both are tested
        // again. The width used is the one it left in asked.
        if (IsWindow(self) && tracking_ >= 0) ChangeWidth(tracking_, asked.width);
      } else if (pressed_ >= 0) {
        bool inside = ItemRect(pressed_).Contains(x, y);
        if (inside != pressedInside_) {
          pressedInside_ = inside;
          InvalidateRect(nullptr, true);
        }
      }
      return 0;
    }
    case kWmLButtonUp: {
      if (tracking_ >= 0) {
        int32_t item = tracking_;
        // The state is copied and cleared before ReleaseCapture, so a kWmCaptureChanged that this
        // brings about finds nothing left to cancel.
        tracking_ = -1;
        ReleaseCapture();
        HeaderItem now;
        now.mask = kHdiWidth;
        GetItem(item, &now);
        Notify(kHdnEndTrack, item, &now);
      } else if (pressed_ >= 0) {
        int32_t item = pressed_;
        bool inside = pressedInside_;
        pressed_ = -1;
        ReleaseCapture();
        InvalidateRect(nullptr, true);
        if (inside) Notify(kHdnItemClick, item, nullptr);
      }
      return 0;
    }
    // Losing the capture cancels a press without a click. A drag stops without kHdnEndTrack, and
    // the item keeps the width of the last accepted move.
    case kWmCaptureChanged:
      if (pressed_ >= 0) InvalidateRect(nullptr, true);
      pressed_ = -1;
      tracking_ = -1;
      return 0;
    case kWmPaint: {
      PaintContext pc(*this);
      PaintHeader(pc.Dc());
      return 0;
    }
    // PaintHeader fills the whole client area, so erasing first would only add flicker.
    case kWmEraseBkgnd: return 1;
    default: break;
  }
  return Window::WindowProc(message, w, l);
}

}  // namespace plat
