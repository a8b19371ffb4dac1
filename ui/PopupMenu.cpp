// Popup menus: the popup window of one level and the tracking loop.
#include "ui/PopupMenu.h"

#include <algorithm>

#include "ui/Font.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/OwnerDraw.h"
#include "ui/SystemColors.h"
#include "ui/WindowBackend.h"

namespace plat {
namespace {

using G = MenuGeometry;
constexpr uintptr_t kHoverTimer = 0x7711;
constexpr uintptr_t kScrollTimer = 0x7712;
constexpr int32_t kWheelItems = 3;  // items a wheel notch scrolls

// The font is built on the first call and shared by Measure and Paint, so a default item is
// measured in the same bold face it is painted with.
const std::shared_ptr<Font>& BoldMenuFont() {
  static std::shared_ptr<Font> bold = [] {
    FontDescription d = DefaultGuiFontDescription();
    d.weight = kWeightBold;
    return Font::Create(d);
  }();
  return bold;
}

// kDtCalcRect makes DrawText draw nothing and fill r with the extent the text needs, so r can
// start out empty.
Size LabelSize(DeviceContext& dc, std::string_view text) {
  Rect r{0, 0, 0, 0};
  dc.DrawText(text, &r, kDtSingleLine | kDtCalcRect);
  return Size{r.Width(), r.Height()};
}

// The tracking running on this thread.
class Tracker;
// Points at the Tracker on the stack of TrackPopupMenuEx or TrackMenuBar and owns nothing. It is
// non-null exactly while Run executes, which lets CanTrack refuse a nested tracking and EndMenu
// find the running one.
thread_local Tracker* t_tracker = nullptr;

}  // namespace

PopupMenuWindow::PopupMenuWindow(MenuPtr menu, WindowHandle owner) : menu_(std::move(menu)), owner_(owner) {}

// Destroys the window while this is still a PopupMenuWindow; once this body ends, virtual calls
// would resolve to the base class.
PopupMenuWindow::~PopupMenuWindow() {
  if (IsAlive()) DestroyWindow();
}

Size PopupMenuWindow::Measure() {
  // A memory context is enough for text metrics, so the size is known before any window exists and
  // Tracker can place the popup first.
  auto dc = DeviceContext::CreateMemory();
  TextMetrics tm{};
  dc->GetTextMetrics(&tm);
  const int32_t textHeight = std::max(tm.height, 1) + 2 * G::kItemPadY;
  const auto& items = menu_->Items();
  // rects_ runs parallel to the menu's items: the same index names an item in both, separators
  // included.
  rects_.assign(items.size(), Rect{});
  int32_t labelW = 0, accelW = 0, ownerW = 0;
  std::vector<int32_t> heights(items.size(), textHeight);
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& it = items[i];
    if (it.IsSeparator()) {
      heights[i] = G::kSeparatorHeight;
      continue;
    }
    // The owner answers by writing into mi during the send. The height is raised to at least 1, so
    // the row never becomes an empty rectangle that hit testing could not find.
    if (it.IsOwnerDrawn()) {
      MeasureItemRecord mi;
      mi.ctlType = kOdtMenu;
      mi.itemId = it.id;
      mi.itemData = it.data;
      plat::SendMessage(owner_, kWmMeasureItem, 0, reinterpret_cast<LParam>(&mi));
      heights[i] = int32_t(std::max<uint32_t>(mi.itemHeight, 1));
      ownerW = std::max(ownerW, int32_t(mi.itemWidth));
    } else {
      if (it.flags & kMfDefault) dc->SelectFont(BoldMenuFont());
      labelW = std::max(labelW, LabelSize(*dc, MenuLabelOf(it.text)).cx);
      std::string_view accel = MenuAcceleratorTextOf(it.text);
      if (!accel.empty()) accelW = std::max(accelW, LabelSize(*dc, accel).cx);
      // Puts the default font back, so a bold default item does not widen the labels measured
      // after it.
      dc->SelectFont(nullptr);
    }
  }
  labelWidth_ = labelW;
  // The accelerator column and its gap count only when some item has accelerator text. With a
  // label width of 100 and an accelerator width of 40 this gives 20 + 100 + 20 + 40 + 6 + 16 =
  // 202; without accelerators it gives 142.
  int32_t inner = G::kCheckWidth + labelW + (accelW ? G::kAccelGap + accelW : 0) + G::kTextRightPad + G::kArrowWidth;
  inner = std::max(inner, G::kCheckWidth + ownerW);
  // Rows are stacked without gaps, starting inside the border. Heights 22, 9 and 22 give tops 3,
  // 25 and 34 and an end at 56, so the popup is 59 high.
  int32_t y = G::kMenuBorder;
  for (size_t i = 0; i < items.size(); ++i) {
    rects_[i] = Rect{G::kMenuBorder, y, G::kMenuBorder + inner, y + heights[i]};
    y += heights[i];
  }
  full_ = Size{inner + 2 * G::kMenuBorder, y + G::kMenuBorder};
  return full_;
}

bool PopupMenuWindow::CreateAt(Point topLeft, int32_t maxHeight) {
  // A zero height means not measured yet; Measure always yields at least the two borders, even for
  // a menu without items.
  if (full_.cy == 0) Measure();
  Size s = full_;
  // A cut level keeps room for its two arrow bands and a little more.
  const int32_t least = 2 * (G::kMenuBorder + G::kScrollBand) + G::kSeparatorHeight * 2;
  // Scrolling is decided once, here. The cut height never drops below least, which is 2 * (3 + 16)
  // + 18 = 56 and leaves 18 pixels of view between the bands.
  scrolls_ = maxHeight > 0 && s.cy > maxHeight;
  if (scrolls_) s.cy = std::max(maxHeight, least);
  // ViewRect and MaxOffset work from height_ and scrolls_, so both are set before the window is
  // created and can be asked to paint.
  height_ = s.cy;
  offset_ = 0;
  SetBackgroundColor(GetSysColor(kColorMenu));
  return Create(kWsExTopmost | kWsExToolWindow | kWsExNoActivate, "", kWsPopup,
                Rect{topLeft.x, topLeft.y, topLeft.x + s.cx, topLeft.y + s.cy}, owner_);
}

// For a scrolling level 200 pixels high the view runs from 3 + 16 = 19 to 200 - 3 - 16 = 181.
// Without scrolling only the borders are left out.
Rect PopupMenuWindow::ViewRect() const {
  const int32_t band = scrolls_ ? G::kScrollBand : 0;
  return Rect{G::kMenuBorder, G::kMenuBorder + band, full_.cx - G::kMenuBorder, height_ - G::kMenuBorder - band};
}

// The part of the item stack that does not fit the view. With a full height of 406 and a window
// height of 200, the items take 400, the view 162, and the largest offset is 238.
int32_t PopupMenuWindow::MaxOffset() const {
  return scrolls_ ? std::max(0, full_.cy - 2 * G::kMenuBorder - ViewRect().Height()) : 0;
}

int32_t PopupMenuWindow::ItemFromPoint(Point screen) const {
  if (!IsAlive()) return -1;
  Point p = ScreenToClient(screen);
  // Items scrolled out still have rectangles that may lie under an arrow band, so points outside
  // the view are rejected before the items are searched.
  if (scrolls_ && !ViewRect().Contains(p.x, p.y)) return -1;
  for (size_t i = 0; i < rects_.size(); ++i)
    if (ItemRect(int32_t(i)).Contains(p.x, p.y)) return menu_->Items()[i].IsSeparator() ? -1 : int32_t(i);
  return -1;
}

Rect PopupMenuWindow::ItemRect(int32_t index) const {
  // An index out of range, such as -1 for no selection, gives an empty rectangle; Select relies on
  // that to skip the repaint.
  if (index < 0 || size_t(index) >= rects_.size()) return Rect{};
  Rect r = rects_[size_t(index)];
  if (scrolls_) {
    // rects_ leaves no room for the top band, so the items move down by its height and up by the
    // offset. At offset 0 the first item's top is 3 + 16 = 19, the top of the view.
    const int32_t dy = G::kScrollBand - offset_;
    r.top += dy;
    r.bottom += dy;
  }
  return r;
}

bool PopupMenuWindow::ItemShown(int32_t index) const {
  if (index < 0 || size_t(index) >= rects_.size()) return false;
  const Rect r = ItemRect(index), view = ViewRect();
  return !scrolls_ || (r.top >= view.top && r.bottom <= view.bottom);
}

// The old item is invalidated where it stands before any scrolling, the new one where it ends up
// afterwards, so its rectangle must be computed last.
void PopupMenuWindow::Select(int32_t index, bool reveal) {
  if (index == selected_) return;
  Rect old = ItemRect(selected_);
  selected_ = index;
  if (!old.IsEmpty()) InvalidateRect(&old, true);
  // Scrolls by just the overhang. In a view from 19 to 181, an item at 190 to 212 raises the
  // offset by 31, which brings its bottom to 181.
  if (index >= 0 && scrolls_ && reveal) {
    const Rect r = ItemRect(index), view = ViewRect();
    if (r.top < view.top) ScrollTo(offset_ - (view.top - r.top));
    else if (r.bottom > view.bottom) ScrollTo(offset_ + (r.bottom - view.bottom));
  }
  Rect now = ItemRect(index);
  if (!now.IsEmpty()) InvalidateRect(&now, true);
}

// Clamping here lets callers pass offsets beyond either end. All items move together, so a change
// repaints the whole window.
void PopupMenuWindow::ScrollTo(int32_t offset) {
  offset = std::clamp(offset, 0, MaxOffset());
  if (offset == offset_) return;
  offset_ = offset;
  if (IsAlive()) InvalidateRect(nullptr, true);
}

int32_t PopupMenuWindow::ArrowAt(Point screen) const {
  if (!scrolls_ || !IsAlive()) return 0;
  const Point p = ScreenToClient(screen);
  // The test covers the full window, so the border above the top band and the one below the bottom
  // band count as part of the bands.
  if (p.x < 0 || p.x >= full_.cx || p.y < 0 || p.y >= height_) return 0;
  const Rect view = ViewRect();
  return p.y < view.top ? -1 : p.y >= view.bottom ? 1 : 0;
}

bool PopupMenuWindow::ScrollItems(int32_t count) {
  const int32_t before = offset_;
  int32_t offset = offset_;
  // Each step lands on the top of the next (or the previous) item.
  for (int32_t k = 0; k < std::abs(count); ++k) {
    // The default target is the far end, used when no item top lies further in that direction.
    int32_t next = count > 0 ? MaxOffset() : 0;
    for (const Rect& r : rects_) {
      // An item's top without the border is the offset that puts the item at the top of the view.
      // With tops 0, 22, 31 and 53 and offset 22, a step down goes to 31 and a step up to 0.
      const int32_t top = r.top - G::kMenuBorder;
      if (count > 0 && top > offset) {
        next = std::min(next, top);
        break;
      }
      // There is no break here: tops ascend, so the last one still below the offset, the nearest
      // previous item, wins.
      if (count < 0 && top < offset) next = top;
    }
    offset = std::clamp(next, 0, MaxOffset());
  }
  ScrollTo(offset);
  // Compares real offsets, so a request made at the end of the range answers false and ScrollLevel
  // leaves the open submenu alone.
  return offset_ != before;
}

namespace {

void DrawCheck(DeviceContext& dc, const Rect& box, bool radio, ColorRef c) {
  int32_t cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  if (radio) {
    // A dot: a 6 x 6 square with its corners cut.
    dc.FillSolidRect(Rect{cx - 2, cy - 3, cx + 2, cy + 3}, c);
    dc.FillSolidRect(Rect{cx - 3, cy - 2, cx + 3, cy + 2}, c);
    return;
  }
  dc.SelectPen(SolidPen(c));
  // The same stroke is drawn twice, one pixel lower the second time, which makes the check mark
  // two pixels thick.
  for (int32_t d = 0; d < 2; ++d) {
    dc.MoveTo(cx - 3, cy - 1 + d);
    dc.LineTo(cx - 1, cy + 1 + d);
    dc.LineTo(cx + 4, cy - 4 + d);
  }
}

// Builds a triangle pointing right from four one-pixel columns, 7, 5, 3 and 1 pixels high, centred
// on the row.
void DrawArrow(DeviceContext& dc, const Rect& r, ColorRef c) {
  int32_t x = r.right - G::kArrowWidth / 2 - 2, cy = (r.top + r.bottom) / 2;
  for (int32_t i = 0; i < 4; ++i) dc.FillSolidRect(Rect{x + i, cy - 3 + i, x + i + 1, cy + 4 - i}, c);
}

// A scrolling level's arrow in the middle of its band: pointing up (dir
// -1) or down.
void DrawScrollArrow(DeviceContext& dc, const Rect& band, int32_t dir, ColorRef c) {
  const int32_t cx = (band.left + band.right) / 2, cy = (band.top + band.bottom) / 2;
  // Rows are drawn from the tip outwards, 1, 3, 5, 7 and 9 pixels wide; dir decides whether the
  // tip is the top row or the bottom one.
  for (int32_t i = 0; i < 5; ++i) {
    const int32_t y = dir < 0 ? cy - 2 + i : cy + 2 - i;
    dc.FillSolidRect(Rect{cx - i, y, cx + i + 1, y + 1}, c);
  }
}

}  // namespace

void PopupMenuWindow::Paint(DeviceContext& dc) {
  Rect c = GetClientRect();
  // Fills the whole client area, which is why WindowProc can answer kWmEraseBkgnd without erasing
  // anything.
  dc.FillSolidRect(c, GetSysColor(kColorMenu));
  dc.SelectBrush(NullBrush());
  dc.SelectPen(SolidPen(GetSysColor(kColorButtonShadow)));
  dc.Rectangle(c.left, c.top, c.right, c.bottom);
  dc.SetBkMode(kTransparent);
  const Rect view = ViewRect();
  int32_t saved = 0;
  if (scrolls_) {
    DrawScrollArrow(dc, Rect{view.left, G::kMenuBorder, view.right, view.top}, -1,
                    GetSysColor(CanScroll(-1) ? kColorMenuText : kColorGrayText));
    DrawScrollArrow(dc, Rect{view.left, view.bottom, view.right, height_ - G::kMenuBorder}, 1,
                    GetSysColor(CanScroll(1) ? kColorMenuText : kColorGrayText));
    // The clip keeps partly scrolled items, owner-drawn ones included, from painting over the
    // arrow bands drawn just before. RestoreDC at the end removes it.
    saved = dc.SaveDC();
    dc.IntersectClipRect(view);
  }
  const auto& items = menu_->Items();
  // Both sizes bound the loop because the menu may have changed since Measure filled rects_.
  for (size_t i = 0; i < items.size() && i < rects_.size(); ++i) {
    const MenuItem& it = items[i];
    const Rect r = ItemRect(int32_t(i));
    // Items wholly outside the view are skipped, so the owner gets no kWmDrawItem for them.
    if (r.bottom <= view.top || r.top >= view.bottom) continue;
    bool sel = int32_t(i) == selected_;
    if (it.IsSeparator()) {
      // A shadow line directly above a highlight line gives the separator its engraved look.
      int32_t y = (r.top + r.bottom) / 2;
      dc.FillSolidRect(Rect{r.left + 1, y - 1, r.right - 1, y}, GetSysColor(kColorButtonShadow));
      dc.FillSolidRect(Rect{r.left + 1, y, r.right - 1, y + 1}, GetSysColor(kColorButtonHighlight));
      continue;
    }
    if (it.IsOwnerDrawn()) {
      DrawItemRecord di;
      di.ctlType = kOdtMenu;
      di.itemId = it.id;
      di.itemAction = kOdaDrawEntire;
      di.itemState = (sel ? uint32_t(kOdsSelected) : 0u) | ((it.flags & kMfGrayed) ? uint32_t(kOdsGrayed) : 0u) |
                     ((it.flags & kMfDisabled) ? uint32_t(kOdsDisabled) : 0u) |
                     ((it.flags & kMfChecked) ? uint32_t(kOdsChecked) : 0u) |
                     ((it.flags & kMfDefault) ? uint32_t(kOdsDefault) : 0u);
      di.window = Handle();
      di.dc = &dc;
      di.itemRect = r;
      di.itemData = it.data;
      plat::SendMessage(owner_, kWmDrawItem, 0, reinterpret_cast<LParam>(&di));
      // The owner draws on this same context and may have left its own font selected, so the
      // default is put back for the next item.
      dc.SelectFont(nullptr);
      continue;
    }
    ColorRef text = GetSysColor(kColorMenuText);
    if (sel) {
      dc.FillSolidRect(r, GetSysColor(kColorHighlight));
      text = GetSysColor(kColorHighlightText);
    }
    // Comes after the selection's colour on purpose: a disabled item keeps the grey text even on
    // the highlight bar.
    if (!it.IsEnabled()) text = GetSysColor(kColorGrayText);
    if (it.flags & kMfChecked)
      DrawCheck(dc, Rect{r.left, r.top, r.left + G::kCheckWidth, r.bottom}, (it.flags & kMfRadioCheck) != 0, text);
    dc.SetTextColor(text);
    dc.SelectFont((it.flags & kMfDefault) ? BoldMenuFont() : nullptr);
    Rect lr{r.left + G::kCheckWidth, r.top, r.right - G::kArrowWidth, r.bottom};
    dc.DrawText(MenuLabelOf(it.text), &lr, kDtSingleLine | kDtVCenter | kDtLeft);
    std::string_view accel = MenuAcceleratorTextOf(it.text);
    if (!accel.empty()) {
      // Starts at the widest label's end plus the gap, not at this item's own label, so the
      // accelerator texts line up in one column.
      Rect ar{r.left + G::kCheckWidth + labelWidth_ + G::kAccelGap, r.top, r.right - G::kArrowWidth, r.bottom};
      dc.DrawText(accel, &ar, kDtSingleLine | kDtVCenter | kDtLeft | kDtNoPrefix);
    }
    dc.SelectFont(nullptr);
    if (it.IsPopup()) DrawArrow(dc, r, text);
  }
  if (saved) dc.RestoreDC(saved);
}

namespace {

struct Level {
  std::unique_ptr<PopupMenuWindow> window;
  // Stays -1 for the first level. SelectIn compares it with the new selection to tell whether the
  // open submenu still belongs to it.
  int32_t parentItem = -1;  // the item of the level before that opened it
  bool scrollTimer = false;  // its arrow-band timer runs
};

// Runs one tracking. levels_ is a stack of open popups, each after the first opened by an item of
// the one before. Handlers end the tracking only by setting done_ and result_; Run does the
// closing. Messages sent to the owner run its code in the middle of a method, and that code may
// call EndMenu or destroy the owner.
class Tracker {
public:
  Tracker(uint32_t flags, WindowHandle owner, const MenuBarLink* bar) : flags_(flags), owner_(owner), bar_(bar) {}

  bool Notify() const { return !(flags_ & kTpmNoNotify); }

  // Opens a level for menu (its position in the parent menu: index) at a
  // screen point, placed by the flags and kept on screen.
  bool Open(const MenuPtr& menu, int32_t index, Point at, const Rect* avoid, bool vertical) {
    // Sent before the menu is counted and measured, so the owner can still fill in or change its
    // items.
    if (Notify())
      plat::SendMessage(owner_, kWmInitMenuPopup, reinterpret_cast<WParam>(menu.get()), MakeLParam(uint32_t(index), 0));
    // The owner may have destroyed itself or emptied the menu while handling the message; nothing
    // is opened then.
    if (!IsWindow(owner_) || menu->GetMenuItemCount() == 0) return false;
    auto w = std::make_unique<PopupMenuWindow>(menu, owner_);
    Size s = w->Measure();
    // Place may reduce s.cy. CreateAt receives the reduced height as its limit and turns scrolling
    // on when the measured height exceeds it.
    Point p = Place(&s, at, avoid, vertical, levels_.empty());
    if (!w->CreateAt(p, s.cy)) return false;
    w->ShowWindow(kSwShowNA);
    levels_.push_back(Level{std::move(w), -1});
    return true;
  }

  // Where a level of size *size goes; a level taller than its room is cut
  // to it (*size's height): the screen, or beside a rectangle to keep
  // clear above or below (kTpmVertical, a menu bar's item), the larger side.
  Point Place(Size* size, Point at, const Rect* avoid, bool vertical, bool first) const {
    const int32_t sw = GetSystemMetrics(kSmCxScreen), sh = GetSystemMetrics(kSmCyScreen);
    Size& s = *size;
    const bool aboveOrBelow = avoid && !avoid->IsEmpty() && vertical;
    // Above or below a rectangle the room depends on the side chosen, so that case makes its cut
    // further down.
    if (!aboveOrBelow) s.cy = std::min(s.cy, sh);
    int32_t x = at.x, y = at.y;
    // The alignment flags apply only to the first level of a popup menu; submenus and bar menus
    // are placed from their item alone.
    if (first && !bar_) {
      if (flags_ & kTpmCenterAlign) x -= s.cx / 2;
      else if (flags_ & kTpmRightAlign) x -= s.cx;
      if (flags_ & kTpmVCenterAlign) y -= s.cy / 2;
      else if (flags_ & kTpmBottomAlign) y -= s.cy;
    }
    if (avoid && !avoid->IsEmpty()) {
      if (vertical) {
        // On a screen 600 high, with a bar item from 300 to 320 and a popup of 400, below offers
        // 280 and above 300. Neither holds 400, so the popup is cut to 300 and starts at y = 0.
        if (y + s.cy > sh) {
          const int32_t below = sh - std::max(y, 0), above = std::min(avoid->top, sh);
          if (avoid->top - s.cy >= 0) {
            y = avoid->top - s.cy;
          } else if (below >= above) {
            s.cy = below;
          } else {
            s.cy = above;
            y = above - s.cy;
          }
        }
      } else if (x + s.cx > sw && avoid->left - s.cx >= 0) {
        x = avoid->left - s.cx;
      }
    } else {
      // Flipped to the other side of the point when it would leave the screen.
      if (x + s.cx > sw && at.x - s.cx >= 0) x = at.x - s.cx;
      if (y + s.cy > sh && at.y - s.cy >= 0) y = at.y - s.cy;
    }
    // The outer max wins over the min: a popup wider than the screen has its left edge at 0 and
    // runs off on the right.
    x = std::max(0, std::min(x, sw - s.cx));
    y = std::max(0, std::min(y, sh - s.cy));
    return Point{x, y};
  }

  PopupMenuWindow& Deepest() { return *levels_.back().window; }

  // Closes the levels after the first count.
  void CloseTo(size_t count) {
    // Closes from the deepest level back, so no submenu outlives the level that opened it.
    while (levels_.size() > count) {
      levels_.back().window->DestroyWindow();
      levels_.pop_back();
    }
    // Stops a pending hover on the level that is now deepest; otherwise the submenu just closed
    // could open again by itself.
    if (!levels_.empty()) levels_.back().window->KillTimer(kHoverTimer);
  }

  // Selects an item of a level; reveal: scrolled into view (the keys'
  // selection; the pointer's is in view already).
  void SelectIn(size_t level, int32_t index, bool reveal = true) {
    PopupMenuWindow& w = *levels_[level].window;
    // Deeper levels close unless they hang off this very item, so moving the pointer from a
    // submenu back to its parent item keeps the submenu open.
    if (level + 1 < levels_.size() && levels_[level + 1].parentItem != index) CloseTo(level + 1);
    // Repeated moves over one item stop here, so the owner gets kWmMenuSelect only when the
    // selection changes.
    if (w.Selected() == index) return;
    w.Select(index, reveal);
    // A hover started on the previous item must not open the new item's submenu; OnMouse starts a
    // fresh timer if the new item needs one.
    w.KillTimer(kHoverTimer);
    if (index < 0) return;
    const MenuItem& it = w.GetMenu()->Items()[size_t(index)];
    if (Notify()) {
      uint32_t id = it.IsPopup() ? uint32_t(index) : it.id;
      // The flags travel in the high word of wParam, so they are cut to 16 bits.
      uint32_t f = (it.flags | kMfHilite | (it.IsPopup() ? uint32_t(kMfPopup) : 0u)) & 0xFFFF;
      plat::SendMessage(owner_, kWmMenuSelect, MakeWParam(id, f), reinterpret_cast<LParam>(w.GetMenu().get()));
    }
  }

  // Opens the submenu of the selected item of a level.
  void OpenSub(size_t level, bool selectFirst) {
    CloseTo(level + 1);
    PopupMenuWindow& w = *levels_[level].window;
    int32_t index = w.Selected();
    if (index < 0) return;
    const MenuItem& it = w.GetMenu()->Items()[size_t(index)];
    if (!it.IsPopup() || !it.IsEnabled()) return;
    Rect ir = w.ItemRect(index);
    Rect wr = w.GetWindowRect();
    // Overlaps the parent by its border and lines up the rows: with the parent's top at 100 and
    // the item's top at 25, the submenu starts at 122 and its first item at 125.
    Point at{wr.right - G::kMenuBorder, wr.top + ir.top - G::kMenuBorder};
    MenuPtr sub = it.submenu;
    // Passing the parent's window rectangle as the area to keep clear lets Place move the submenu
    // to the parent's left side when the right has no room.
    if (!Open(sub, index, at, &wr, false)) return;
    // Open pushes the level with parentItem -1; it is linked to its item here, before SelectIn can
    // run on it.
    levels_.back().parentItem = index;
    if (selectFirst) SelectIn(levels_.size() - 1, Step(Deepest(), -1, 1));
  }

  // The next selectable item from index in direction dir (wrapping): the
  // keyboard passes over separators and greyed items.
  static int32_t Step(PopupMenuWindow& w, int32_t index, int32_t dir) {
    const auto& items = w.GetMenu()->Items();
    int32_t n = int32_t(items.size());
    if (n == 0) return -1;
    int32_t i = index;
    for (int32_t k = 0; k < n; ++k) {
      // A negative index starts at the end that dir moves away from. Otherwise it wraps: with five
      // items, 4 going down gives (4 + 1 + 5) % 5 = 0, and 0 going up gives 4. After n tries each
      // item has been looked at once, and -1 means none can be selected.
      i = i < 0 ? (dir > 0 ? 0 : n - 1) : (i + dir + n) % n;
      if (!items[size_t(i)].IsSeparator() && items[size_t(i)].IsEnabled()) return i;
    }
    return -1;
  }

  void Choose(uint32_t id) {
    result_ = id;
    done_ = true;
  }
  // Only sets the flags, so it can be called from inside a handler or through EndMenu; the windows
  // stay until the loop in Run notices.
  void Cancel() {
    result_ = 0;
    done_ = true;
  }

  // Activates an item: opens a submenu, chooses an enabled command.
  void Activate(size_t level, int32_t index, bool selectFirst) {
    if (index < 0) return;
    const MenuItem& it = levels_[level].window->GetMenu()->Items()[size_t(index)];
    // Must come first, since OpenSub takes its item from the level's selection.
    SelectIn(level, index);
    if (it.IsPopup()) OpenSub(level, selectFirst);
    else if (it.IsEnabled() && !it.IsSeparator()) Choose(it.id);
  }

  // The level under a screen point (-1: none) and the item there.
  int32_t LevelAt(Point p, int32_t* item) const {
    // Searched from the deepest level, because a submenu overlaps its parent's border and lies on
    // top. A hit on a separator or a band still gives the level, with *item at -1.
    for (size_t i = levels_.size(); i-- > 0;) {
      if (levels_[i].window->GetWindowRect().Contains(p.x, p.y)) {
        *item = levels_[i].window->ItemFromPoint(p);
        return int32_t(i);
      }
    }
    return -1;
  }

  int32_t BarItemAt(Point p) const {
    if (!bar_) return -1;
    for (int32_t i = 0; i < bar_->bar->GetMenuItemCount(); ++i)
      if (bar_->itemRect(i).Contains(p.x, p.y)) return i;
    return -1;
  }

  // Scrolls a level by count items; its submenu closes.
  void ScrollLevel(size_t level, int32_t count) {
    // A submenu was placed beside its item, so it closes once that item has moved; when nothing
    // scrolled it stays.
    if (!levels_[level].window->ScrollItems(count)) return;
    CloseTo(level + 1);
  }

  void OnWheel(Point p, int32_t delta) {
    if (levels_.empty() || delta == 0) return;
    int32_t item = -1;
    int32_t level = LevelAt(p, &item);
    // Off every level, the wheel scrolls the deepest one.
    if (level < 0) level = int32_t(levels_.size()) - 1;
    // A wheel turned away from the user scrolls towards the first items.
    const int32_t notches = std::max(1, std::abs(delta) / kWheelDelta);
    // A delta smaller than one notch still counts as one, so every wheel message asks for at least
    // three items.
    ScrollLevel(size_t(level), (delta > 0 ? -1 : 1) * notches * kWheelItems);
  }

  void OnScrollTimer(size_t level) {
    PopupMenuWindow& w = *levels_[level].window;
    // A timer message is handled without a position of its own, so the last one seen by OnMouse
    // decides whether the pointer is still on a band.
    const int32_t dir = w.ArrowAt(pointer_);
    if (dir != 0 && w.CanScroll(dir)) {
      ScrollLevel(level, dir);
      return;
    }
    // Reached when the pointer has left the band or the end is reached. Clearing the flag lets a
    // later move over a band start the timer again.
    w.KillTimer(kScrollTimer);
    levels_[level].scrollTimer = false;
  }

  void OnMouse(uint32_t msg, Point p) {
    pointer_ = p;
    int32_t item = -1;
    int32_t level = LevelAt(p, &item);
    const int32_t arrow = level >= 0 ? levels_[size_t(level)].window->ArrowAt(p) : 0;
    if (msg == kWmMouseMove && arrow != 0) {
      // Resting on an arrow band scrolls the level step by step.
      Level& l = levels_[size_t(level)];
      // The flag keeps further moves within the band from setting the timer anew, so small
      // movements do not delay the next step.
      if (!l.scrollTimer && l.window->CanScroll(arrow)) {
        l.window->SetTimer(kScrollTimer, kMenuScrollDelayMs);
        l.scrollTimer = true;
      }
      return;
    }
    if (arrow != 0) {
      if (msg == kWmLButtonDown || msg == kWmRButtonDown || msg == kWmMButtonDown) ScrollLevel(size_t(level), arrow);
      return;
    }
    if (msg == kWmMouseMove) {
      if (level < 0) {
        int32_t b = BarItemAt(p);
        // Off the levels and the bar's other items, a lone level loses its selection; with
        // submenus open the selected path stays as it is.
        if (b >= 0 && b != barIndex_) SwitchBar(b, false);
        else if (!levels_.empty() && levels_.size() == 1) levels_.back().window->Select(-1);
        return;
      }
      // No reveal for the pointer: scrolling a partly visible item into view would move the items
      // under it.
      SelectIn(size_t(level), item, false);
      // The timer is set only while this level is the deepest; if a level follows after SelectIn,
      // it is this item's own submenu and already open.
      if (item >= 0 && levels_[size_t(level)].window->GetMenu()->Items()[size_t(item)].IsPopup() &&
          !(size_t(level) + 1 < levels_.size()))
        levels_[size_t(level)].window->SetTimer(kHoverTimer, kSubmenuDelayMs);
      return;
    }
    bool down = msg == kWmLButtonDown || msg == kWmRButtonDown || msg == kWmMButtonDown;
    bool up = msg == kWmLButtonUp || msg == kWmRButtonUp || msg == kWmMButtonUp;
    if (down) {
      if (level < 0) {
        int32_t b = BarItemAt(p);
        if (b >= 0 && b != barIndex_) SwitchBar(b, false);
        else Cancel();  // the press is the menu's: no window gets it
        return;
      }
      // A press acts at once only on submenu items; commands wait for the release.
      if (item >= 0 && levels_[size_t(level)].window->GetMenu()->Items()[size_t(item)].IsPopup()) {
        SelectIn(size_t(level), item, false);
        OpenSub(size_t(level), false);
      }
      return;
    }
    // The release needs no earlier press on the same item, so pressing on a submenu item, dragging
    // and letting go over a command chooses it.
    if (up && level >= 0 && item >= 0) {
      bool button = msg == kWmLButtonUp || (msg == kWmRButtonUp && (flags_ & kTpmRightButton));
      const MenuItem& it = levels_[size_t(level)].window->GetMenu()->Items()[size_t(item)];
      if (button && !it.IsPopup() && it.IsEnabled()) Choose(it.id);
    }
  }

  void OnKey(int32_t vk, uint32_t character) {
    if (levels_.empty()) return;
    size_t d = levels_.size() - 1;
    // Keys act on the deepest level only, whatever level the pointer is over.
    PopupMenuWindow& w = Deepest();
    switch (vk) {
      case kVkEscape:
        if (d > 0) CloseTo(d);
        else Cancel();
        return;
      case kVkMenu:
      case kVkF1 + 9:  // F10
        Cancel();
        return;
      case kVkUp:
      case kVkDown:
        SelectIn(d, Step(w, w.Selected(), vk == kVkDown ? 1 : -1));
        return;
      case kVkHome:
      case kVkEnd:
        // Starting from -1, Step takes the first selectable item going down or the last one going
        // up.
        SelectIn(d, Step(w, -1, vk == kVkHome ? 1 : -1));
        return;
      case kVkRight: {
        int32_t s = w.Selected();
        // On an item without a submenu, Right moves along the bar instead. OpenBar wraps the
        // index, so barIndex_ + 1 may run past the last item.
        if (s >= 0 && w.GetMenu()->Items()[size_t(s)].IsPopup()) OpenSub(d, true);
        else if (bar_) SwitchBar(barIndex_ + 1, true);
        return;
      }
      case kVkLeft:
        if (d > 0) CloseTo(d);
        else if (bar_) SwitchBar(barIndex_ - 1, true);
        return;
      case kVkReturn:
        Activate(d, w.Selected(), true);
        return;
      default:
        break;
    }
    uint32_t c = character;
    // Falls back on the key code when the message carries no character; for letters and digits the
    // two have the same value. Letters are then lowered for the comparison with the mnemonics.
    if (c == 0 && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) c = uint32_t(vk);
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    if (c == 0) return;
    const auto& items = w.GetMenu()->Items();
    std::vector<int32_t> hits;
    for (size_t i = 0; i < items.size(); ++i)
      if (!items[i].IsSeparator() && !items[i].IsOwnerDrawn() && MenuMnemonicOf(items[i].text) == c)
        hits.push_back(int32_t(i));
    if (hits.empty()) return;
    if (hits.size() == 1) {
      Activate(d, hits[0], true);
      return;
    }
    // hits is in ascending order, so this finds the next match after the selection. With hits 1, 4
    // and 6, a selection of 4 goes to 6, 6 wraps to 1, and no selection (-1) gives 1.
    auto next = std::upper_bound(hits.begin(), hits.end(), w.Selected());
    SelectIn(d, next == hits.end() ? hits[0] : *next);
  }

  void OnTimer(WindowHandle h) {
    for (size_t i = 0; i < levels_.size(); ++i)
      if (levels_[i].window->Handle() == h) {
        // Makes the hover a single shot. The submenu opens only if this level is still the deepest
        // one.
        levels_[i].window->KillTimer(kHoverTimer);
        if (i + 1 == levels_.size()) OpenSub(i, false);
        return;
      }
  }

  // Menu bar: opens the popup of bar item index.
  bool OpenBar(int32_t index, bool selectFirst) {
    int32_t n = bar_->bar->GetMenuItemCount();
    if (n == 0) return false;
    // Wraps on both sides, the added n taking care of negative remainders: with four items, -1
    // becomes 3 and 4 becomes 0.
    index = (index % n + n) % n;
    CloseTo(0);
    barIndex_ = index;
    if (bar_->highlight) bar_->highlight(index);
    const MenuItem& it = bar_->bar->Items()[size_t(index)];
    if (Notify()) {
      uint32_t f = (it.flags | kMfHilite | (it.IsPopup() ? uint32_t(kMfPopup) : 0u)) & 0xFFFF;
      plat::SendMessage(owner_, kWmMenuSelect, MakeWParam(it.IsPopup() ? uint32_t(index) : it.id, f),
                        reinterpret_cast<LParam>(bar_->bar.get()));
    }
    // Still true: the bar item is highlighted and tracking goes on with the bar alone. False is
    // left for a bar that has no items.
    if (!it.IsPopup() || !it.IsEnabled()) return true;
    Rect r = bar_->itemRect(index);
    MenuPtr sub = it.submenu;
    if (!Open(sub, index, Point{r.left, r.bottom}, &r, true)) return true;
    if (selectFirst) SelectIn(0, Step(Deepest(), -1, 1));
    return true;
  }

  // OpenBar closes the window that held the capture, so the capture has to be taken again whatever
  // it opened.
  void SwitchBar(int32_t index, bool selectFirst) {
    // A bar item without a popup leaves only the bar to track; the
    // capture then stays with the owner.
    if (!OpenBar(index, selectFirst)) Cancel();
    Recapture();
  }

  // The first level holds the capture for all of them, so opening and closing submenus does not
  // move it.
  WindowHandle CaptureWindow() const {
    if (!levels_.empty()) return levels_.front().window->Handle();
    return owner_;
  }
  void Recapture() {
    WindowHandle c = CaptureWindow();
    if (GetCapture() != c) SetCapture(c);
    // Remembered so that Run can tell its own capture from one another window has taken.
    captured_ = c;
    if (WindowBackend* b = GetWindowBackend()) b->KeyboardGrabChanged(c);
  }

  // Opens the first level, pumps messages until done_ is set or the owner dies, then cleans up in
  // one place. The cleanup also runs when nothing opened, so kWmExitMenuLoop follows
  // kWmEnterMenuLoop as long as the owner lives.
  int32_t Run(const MenuPtr& menu, Point at, const TrackPopupParams* params, int32_t barIndex, bool selectFirst) {
    MessageQueue& q = MessageQueue::Current();
    if (Notify()) plat::SendMessage(owner_, kWmEnterMenuLoop, bar_ ? 0 : 1, 0);
    bool opened = false;
    if (bar_) {
      opened = OpenBar(barIndex, selectFirst);
    } else {
      const Rect* avoid = params ? &params->exclude : nullptr;
      opened = Open(menu, 0, at, avoid, (flags_ & kTpmVertical) != 0);
    }
    bool quit = false;
    int32_t quitCode = 0;
    if (opened) {
      Recapture();
      Message m;
      while (!done_ && IsWindow(owner_)) {
        if (!q.Peek(&m, {}, 0, 0, kPmRemove)) {
          if (!levels_.empty())
            plat::SendMessage(owner_, kWmEnterIdle, kMsgfMenu, LParam(levels_.front().window->Handle().value));
          // The idle handler may have ended the tracking or destroyed the owner; without this test
          // Get could block with nothing left to track.
          if (done_ || !IsWindow(owner_)) break;
          if (!q.Get(&m)) {
            quit = true;
            quitCode = int32_t(m.wParam);
            break;
          }
        } else if (m.message == kWmQuit) {
          quit = true;
          quitCode = int32_t(m.wParam);
          break;
        }
        Handle(m);
        if (!done_ && GetCapture() != captured_) Cancel();  // someone else took the mouse
      }
    }
    CloseTo(0);
    if (bar_ && bar_->highlight) bar_->highlight(-1);
    // Releases the capture only if it is still the tracker's own, so a window that took it over
    // keeps it.
    if (GetCapture() == captured_ && captured_) ReleaseCapture();
    if (WindowBackend* b = GetWindowBackend()) b->KeyboardGrabChanged({});
    if (Notify() && IsWindow(owner_)) {
      plat::SendMessage(owner_, kWmMenuSelect, MakeWParam(0, kMenuClosed), 0);
      plat::SendMessage(owner_, kWmExitMenuLoop, bar_ ? 0 : 1, 0);
    }
    // The quit message was removed from the queue above; posting it again after the cleanup lets
    // the outer message loop see it.
    if (quit) q.PostQuit(quitCode);
    return int32_t(result_);
  }

  void Handle(const Message& m) {
    uint32_t msg = m.message;
    if (msg == kWmKeyDown || msg == kWmSysKeyDown) {
      OnKey(int32_t(m.wParam), m.character);
      return;
    }
    if ((msg >= kWmKeyFirst && msg <= kWmKeyLast)) return;  // releases and characters are the menu's too
    if (msg >= kWmMouseFirst && msg <= kWmMouseLast) {
      if (msg == kWmMouseWheel)
        OnWheel(Point{XFromLParam(m.lParam), YFromLParam(m.lParam)}, WheelDeltaFromWParam(m.wParam));
      else
        OnMouse(msg, m.pt);
      return;
    }
    if (msg == kWmTimer && m.wParam == kHoverTimer) {
      OnTimer(m.window);
      return;
    }
    if (msg == kWmTimer && m.wParam == kScrollTimer) {
      // The size is read afresh on each turn, because OnScrollTimer can close the levels after i.
      for (size_t i = 0; i < levels_.size(); ++i)
        if (levels_[i].window->Handle() == m.window) OnScrollTimer(i);
      return;
    }
    // Everything that is not menu input goes on to its window, so painting and the program's own
    // timers continue during the modal loop.
    MessageQueue::Current().Dispatch(m);
  }

  std::vector<WindowHandle> Windows() const {
    std::vector<WindowHandle> out;
    for (const Level& l : levels_) out.push_back(l.window->Handle());
    return out;
  }

  uint32_t flags_;
  WindowHandle owner_;
  // Null for a popup menu; otherwise the caller's link, which must outlive the tracking.
  const MenuBarLink* bar_;
  int32_t barIndex_ = -1;
  std::vector<Level> levels_;
  Point pointer_{-1, -1};  // where the last mouse message put the pointer
  bool done_ = false;
  uint32_t result_ = 0;
  WindowHandle captured_;
};

bool CanTrack(WindowHandle owner) {
  // One tracking per thread: a handler that tries to open another menu from inside the loop gets 0
  // back.
  if (t_tracker) return false;
  Window* o = Window::FromHandle(owner);
  return o != nullptr;
}

}  // namespace

int32_t TrackPopupMenuEx(const MenuPtr& menu, uint32_t flags, int32_t x, int32_t y, WindowHandle owner,
                         const TrackPopupParams* params) {
  if (!menu || menu->GetMenuItemCount() == 0 || !CanTrack(owner)) return 0;
  Tracker tracker(flags, owner, nullptr);
  t_tracker = &tracker;
  int32_t id = tracker.Run(menu, Point{x, y}, params, -1, false);
  t_tracker = nullptr;
  // The caller gets the id itself here and nothing is posted, whatever kTpmNoNotify says.
  if (flags & kTpmReturnCmd) return id;
  if (id == 0) return 0;
  // Posted rather than sent, so the command is handled after the menu is gone and t_tracker is
  // cleared, and its handler may open a menu of its own.
  if (!(flags & kTpmNoNotify)) PostMessage(owner, kWmCommand, MakeCommandWParam(uint32_t(id), 0), 0);
  return 1;
}

int32_t TrackPopupMenu(const MenuPtr& menu, uint32_t flags, int32_t x, int32_t y, WindowHandle owner) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

int32_t TrackMenuBar(const MenuBarLink& link, int32_t index, WindowHandle owner, bool selectFirst) {
  if (!link.bar || link.bar->GetMenuItemCount() == 0 || !link.itemRect || !CanTrack(owner)) return 0;
  // Flags of 0 mean that the owner is notified and only the left button chooses.
  Tracker tracker(0, owner, &link);
  t_tracker = &tracker;
  int32_t id = tracker.Run(nullptr, Point{}, nullptr, index, selectFirst);
  t_tracker = nullptr;
  if (id != 0) PostMessage(owner, kWmCommand, MakeCommandWParam(uint32_t(id), 0), 0);
  return id;
}

bool EndMenu() {
  if (!t_tracker) return false;
  t_tracker->Cancel();
  return true;
}

std::vector<WindowHandle> OpenMenuWindows() { return t_tracker ? t_tracker->Windows() : std::vector<WindowHandle>{}; }

LResult PopupMenuWindow::WindowProc(uint32_t message, WParam w, LParam l) {
  switch (message) {
    case kWmPaint: {
      PaintContext pc(*this);
      Paint(pc.Dc());
      return 0;
    }
    case kWmEraseBkgnd:
      return 1;
    case kWmMouseActivate:
      return 3;  // MA_NOACTIVATE
    default:
      break;
  }
  return Window::WindowProc(message, w, l);
}

}  // namespace plat
