// The frame window of the window layer: a managed top-level window with a
// menu bar, a toolbar, a status bar and a view laid out in its client area.
//
// Layout (client coordinates, from the top): the menu band (drawn by the
// frame itself, MenuBandHeight() high, none without a menu), the toolbar
// (its own height, the full width), then the view filling what is left
// above the status bar (its own height, at the bottom). The layout runs on
// every WM_SIZE and on RecalcLayout.
//
// The menu bar opens by a press on one of its items, by F10, by Alt
// pressed and released alone (no other key went down meanwhile, whichever
// window took it), and by Alt with an item's mnemonic; its
// menus are tracked by TrackMenuBar with the frame as owner. Before each
// menu opens the frame runs the update pass: OnUpdateCommandUi for every
// command item of it, where the program enables, checks and renames items
// from its own state. Keys of the frame (and of every window inside it)
// go, ahead of the thread's other pre-translation hooks, through the
// frame's accelerator table first, then through the menu-bar keys.
//
// WM_GETMINMAXINFO answers the minimum size set with SetMinTrackSize (the
// X11 back end writes it to WM_NORMAL_HINTS); ShowWindow(kSwShowMaximized)
// starts it maximised (_NET_WM_STATE on X11). The placement (the normal
// rectangle and whether it is maximised) is what a program saves and
// gives back; a saved rectangle that would lie off the screen is moved
// onto it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Accelerators.h"
#include "ui/Menu.h"
#include "ui/Window.h"

namespace plat {

// One command item in the update pass: the program says what it should
// show; what it leaves alone stays as it is.
class CommandUi {
public:
  CommandUi(Menu& menu, int32_t position) : menu_(menu), position_(position) {}
  uint32_t Id() const { return uint32_t(menu_.GetMenuItemID(position_)); }
  void Enable(bool on);
  void SetCheck(bool on);
  void SetRadio(bool on);
  void SetText(std::string_view text);

private:
  Menu& menu_;
  int32_t position_;
};

struct WindowPlacement {
  int32_t showCommand = kSwShowNormal;  // kSwShowNormal or kSwShowMaximized
  Rect normal;                          // the restored window rectangle (screen)
};

class FrameWindow : public Window {
public:
  static constexpr int32_t kBarItemPadX = 7;
  static constexpr int32_t kBarPadY = 3;

  FrameWindow();
  ~FrameWindow() override;

  // A managed, resizable top-level window (caption, thick frame), hidden
  // until shown.
  bool CreateFrame(std::string_view title, const Rect& rect, WindowHandle owner = {});

  void SetMenu(MenuPtr bar);
  const MenuPtr& GetMenu() const { return menu_; }
  // Lays the band out again after the bar's items changed.
  void DrawMenuBar();
  void SetToolBar(Window* bar);
  void SetStatusBar(Window* bar);
  void SetView(Window* view);
  void SetAccelerators(std::shared_ptr<const AcceleratorTable> table) { accelerators_ = std::move(table); }
  void SetMinTrackSize(Size size) { minSize_ = size; }

  void RecalcLayout();
  int32_t MenuBandHeight() const;
  // Client rectangles: the band, a bar item, the view's place.
  Rect MenuBandRect() const;
  Rect MenuBarItemRect(int32_t index) const;
  int32_t MenuBarItemFromPoint(Point client) const;
  // The bar's items (id: the item's position; separators left out).
  Rect ViewRect() const { return viewRect_; }
  // The bar item drawn open (-1: none).
  int32_t OpenBarItem() const { return openItem_; }

  // Tracks bar item index's menu (selectFirst: as by a key). Answers the
  // chosen command (also posted to the frame as WM_COMMAND), 0 for none.
  int32_t OpenMenuBar(int32_t index, bool selectFirst);

  WindowPlacement GetWindowPlacement() const;
  bool SetWindowPlacement(const WindowPlacement& placement, bool show);

  // The splitter's tracking bar: a half-tone XOR rectangle in client
  // coordinates over the frame's composition; a second call moves it.
  void ShowSplitterBar(const Rect& client);
  void HideSplitterBar();

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override;
  // The update pass for one command item of a menu about to open.
  virtual void OnUpdateCommandUi(CommandUi& ui) { (void)ui; }

private:
  bool OnKeyHook(const Message& m);
  void PaintBand(DeviceContext& dc);
  void LayOutBand();
  void RunUpdatePass(Menu& menu);
  void HighlightBarItem(int32_t index);

  MenuPtr menu_;
  std::vector<Rect> barItems_;  // client coordinates
  int32_t openItem_ = -1;
  WindowHandle toolBar_;
  WindowHandle statusBar_;
  WindowHandle view_;
  Rect viewRect_;
  std::shared_ptr<const AcceleratorTable> accelerators_;
  Size minSize_{0, 0};
  Rect normal_;
  int32_t hook_ = 0;
  bool altArmed_ = false;
  // The queue's key presses when Alt went down: another since, taken by a
  // control or a window's pre-translation before this frame saw it, means
  // Alt was not alone.
  uint64_t altPresses_ = 0;
};

}  // namespace plat
