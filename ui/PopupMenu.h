// Popup menus: TrackPopupMenu as a modal loop, and the popup window that
// shows one level of a menu.
//
// Tracking opens the menu as a caption-less, topmost, non-activating popup
// (override-redirect on X11) owned by the owner window and holds the
// mouse capture on it (the pointer grab on X11; the keyboard is grabbed
// too), so a click anywhere else ends the tracking and reaches no window.
// The loop runs on the owner's thread; sent messages and painting go on,
// posted messages are dispatched, input is the menu's:
// - mouse: moving over an item selects it; resting on a submenu item for
//   kSubmenuDelayMs (the layer's message clock) opens the submenu, a press
//   opens it at once; releasing the left button (or the right one with
//   kTpmRightButton) over an enabled command item chooses it; a press
//   outside every open level cancels (a menu bar's own items excepted);
// - keys: Up / Down move through the items (separators skipped), Home /
//   End to the first and the last, Right or
//   Enter opens a submenu, Left or Escape closes one (Escape in the first
//   level cancels), Enter chooses, a mnemonic chooses its item (or opens
//   it; several items with one mnemonic are selected in turn), Alt and F10
//   cancel. Greyed and disabled items are selected but never chosen.
// Messages to the owner (none of the first four with kTpmNoNotify):
// WM_ENTERMENULOOP (wParam 1 for a popup, 0 for a menu bar),
// WM_INITMENUPOPUP before each level shows (wParam the Menu*, lParam its
// position in the parent menu), WM_MENUSELECT as the selection moves
// (wParam: the id, or the position of a popup item, and the item's flags
// with kMfHilite, and kMfPopup for a submenu item; lParam: the Menu*
// holding it; flags kMenuClosed and lParam 0 at the end),
// WM_EXITMENULOOP; WM_ENTERIDLE (kMsgfMenu, the first level's handle)
// each time the loop finds its queue empty; WM_MEASUREITEM and
// WM_DRAWITEM for owner-drawn items (kOdtMenu, itemId the command id,
// itemData the item's data).
//
// Placement: kTpmLeftAlign / kTpmCenterAlign / kTpmRightAlign put the
// left edge, the middle or the right edge at x, kTpmTopAlign /
// kTpmVCenterAlign / kTpmBottomAlign the top, the middle or the bottom at
// y. A menu that would leave the screen is flipped to the other side of
// the point (and then kept inside the screen); a submenu opens to the
// right of its item, else to the left of its parent level; a menu bar's
// menu opens below its bar item, else above it.
//
// A level taller than the room it is given (the screen; for a menu bar's
// menu the larger side of its bar item) is cut to that height and
// scrolls: an arrow band at its top and bottom scrolls it one item at a
// time while the pointer rests there (and at once on a press), the wheel
// scrolls it three items a notch, and the item Up / Down (or Home / End)
// select is scrolled into view.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/Menu.h"
#include "ui/Window.h"

namespace plat {

constexpr uint32_t kSubmenuDelayMs = 400;

// TrackPopupMenuEx's extra parameters: a screen rectangle the menu must
// not cover (kTpmVertical: placed above or below it, else beside it).
struct TrackPopupParams {
  Rect exclude;
};

// Answers the chosen command id with kTpmReturnCmd (0 when cancelled);
// without it, 1 when a command was chosen (then posted to the owner as
// WM_COMMAND with code 0 and lParam 0, unless kTpmNoNotify) and 0
// otherwise. 0 at once for an empty menu, a dead owner, another thread's
// owner or while another tracking runs on the thread. A WM_QUIT ends the
// tracking and is posted again.
int32_t TrackPopupMenu(const MenuPtr& menu, uint32_t flags, int32_t x, int32_t y, WindowHandle owner);
int32_t TrackPopupMenuEx(const MenuPtr& menu, uint32_t flags, int32_t x, int32_t y, WindowHandle owner,
                         const TrackPopupParams* params);

// What a menu bar gives the tracking of its menus (FrameWindow's band).
struct MenuBarLink {
  MenuPtr bar;
  // The screen rectangle of a bar item.
  std::function<Rect(int32_t index)> itemRect;
  // Shows a bar item as open (-1: none).
  std::function<void(int32_t index)> highlight;
};
// Opens the popup of bar item index below it and tracks it; Left and
// Right (and the pointer over another bar item) move to the neighbouring
// bar menus, a press on the open item closes it. The chosen command goes
// to the owner as WM_COMMAND (code 0, lParam 0); answers its id, 0 when
// cancelled.
int32_t TrackMenuBar(const MenuBarLink& link, int32_t index, WindowHandle owner, bool selectFirst);

// Ends the calling thread's tracking as cancelled. False when none runs.
bool EndMenu();
// The popup windows of the calling thread's tracking, first level first
// (empty when none runs).
std::vector<WindowHandle> OpenMenuWindows();

// The geometry every popup shares: a one-pixel frame and kMenuBorder
// pixels in all, items of the font's cell height plus kItemPadY above and
// below (owner-drawn items the height their owner gives), separators
// kSeparatorHeight high, a kCheckWidth column for check marks before the
// text, kAccelGap between the label and the accelerator text, a kArrowWidth
// column for the submenu arrow.
struct MenuGeometry {
  static constexpr int32_t kMenuBorder = 3;
  static constexpr int32_t kItemPadY = 3;
  static constexpr int32_t kSeparatorHeight = 9;
  static constexpr int32_t kCheckWidth = 20;
  static constexpr int32_t kAccelGap = 20;
  static constexpr int32_t kArrowWidth = 16;
  static constexpr int32_t kTextRightPad = 6;
  static constexpr int32_t kScrollBand = 16;  // the height of a scrolling level's arrow bands
};

// The pause between two steps of a scrolling level while the pointer
// rests on one of its arrow bands.
constexpr uint32_t kMenuScrollDelayMs = 100;

// One level of a tracked menu: lays its items out, asks the owner to
// measure and draw owner-drawn ones, paints selection and states.
class PopupMenuWindow : public Window {
public:
  PopupMenuWindow(MenuPtr menu, WindowHandle owner);
  ~PopupMenuWindow() override;

  // Measures the items (WM_MEASUREITEM to the owner for owner-drawn ones)
  // and gives the size of the whole popup.
  Size Measure();
  // Creates it hidden at a screen point with the measured size, cut to
  // maxHeight (0: no limit) when taller: then it scrolls.
  bool CreateAt(Point topLeft, int32_t maxHeight = 0);

  const MenuPtr& GetMenu() const { return menu_; }
  // The item under a screen point, -1 for none (separators, the arrow
  // bands and the parts scrolled out count as none).
  int32_t ItemFromPoint(Point screen) const;
  // An item's rectangle in client coordinates (where the scrolling puts
  // it: outside the view when scrolled out).
  Rect ItemRect(int32_t index) const;
  // Whether the whole item is in view.
  bool ItemShown(int32_t index) const;
  int32_t Selected() const { return selected_; }
  // Selects an item (-1: none); reveal: scrolls it into view.
  void Select(int32_t index, bool reveal = true);

  // Scrolling: whether the level is cut; the arrow band under a screen
  // point (-1 the top one, 1 the bottom one, 0 none); a scroll by items
  // (negative: up), false when it is at that end already.
  bool Scrolls() const { return scrolls_; }
  int32_t ArrowAt(Point screen) const;
  bool ScrollItems(int32_t count);
  bool CanScroll(int32_t dir) const { return dir < 0 ? offset_ > 0 : offset_ < MaxOffset(); }

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override;

private:
  void Paint(DeviceContext& dc);
  // The client rectangle the items are shown in (between the arrow bands).
  Rect ViewRect() const;
  int32_t MaxOffset() const;
  void ScrollTo(int32_t offset);

  MenuPtr menu_;
  WindowHandle owner_;
  std::vector<Rect> rects_;  // laid out unscrolled, the first at kMenuBorder
  Size full_{0, 0};           // the whole popup's size, unscrolled
  bool scrolls_ = false;
  int32_t height_ = 0;        // the window's height
  int32_t offset_ = 0;        // how far the items are scrolled up
  int32_t selected_ = -1;
  int32_t labelWidth_ = 0;
};

}  // namespace plat
