// The frame window headless: layout between menu band, toolbar and status
// bar; the menu bar opened by F10, Alt, Alt+mnemonic and clicks, with the
// update pass, and not by an Alt held for a key that a window took first; function keys through the accelerator table; minimum size,
// maximised start and placement; the splitter's XOR bar on the
// composition.
#include "ui/FrameWindow.h"

#include <gtest/gtest.h>

#include <functional>

#include "ui/ComboBox.h"
#include "ui/PopupMenu.h"
#include "ui/StatusBar.h"
#include "ui/ToolBar.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

using namespace plat;
using plat_test::LayerScope;
using plat_test::Probe;

void Pump() { MessageQueue::Current().DispatchPending(); }

void Key(int32_t vk) {
  InjectKey(vk, true);
  Pump();
  InjectKey(vk, false);
}

class TestFrame : public FrameWindow {
public:
  std::vector<uint32_t> commands;  // WM_COMMAND ids with code 1 (accelerators) as id + 0x10000
  std::vector<std::function<void()>> steps;
  size_t next = 0;
  std::function<void(CommandUi&)> update;

protected:
  LResult WindowProc(uint32_t m, WParam w, LParam l) override {
    if (m == kWmCommand) commands.push_back(LoWord(w) | (HiWord(w) == 1 ? 0x10000u : 0u));
    if (m == kWmEnterIdle) {
      if (next < steps.size()) steps[next++]();
      else EndMenu();
      PostMessage(kWmNull);
    }
    return FrameWindow::WindowProc(m, w, l);
  }
  void OnUpdateCommandUi(CommandUi& ui) override {
    if (update) update(ui);
  }
};

// File (New 101, Open 102), View (Toolbar 201, Status bar 202), Help (About 301).
MenuPtr Bar() {
  MenuPtr file = Menu::Create(), view = Menu::Create(), help = Menu::Create();
  file->AppendMenu(kMfString, 101, "&New\tCtrl+N");
  file->AppendMenu(kMfString, 102, "&Open...");
  view->AppendMenu(kMfString, 201, "&Toolbar");
  view->AppendMenu(kMfString, 202, "&Status bar");
  help->AppendMenu(kMfString, 301, "&About");
  MenuPtr bar = Menu::Create();
  bar->AppendPopup(kMfString, file, "&File");
  bar->AppendPopup(kMfString, view, "&View");
  bar->AppendPopup(kMfString, help, "&Help");
  return bar;
}

struct Frame {
  LayerScope scope;
  TestFrame frame;
  ToolBar toolBar;
  StatusBar statusBar;
  Probe view;
  Frame() {
    EXPECT_TRUE(frame.CreateFrame("frame", Rect{50, 40, 850, 640}));
    frame.SetMenu(Bar());
    EXPECT_TRUE(toolBar.Create(kWsChild | kWsVisible | kTbStyleFlat, frame.Handle(), 59392));
    EXPECT_TRUE(statusBar.Create(kWsChild | kWsVisible | kSbarsSizeGrip, frame.Handle(), 59393));
    EXPECT_TRUE(view.Create(0, "", kWsChild | kWsVisible, Rect{0, 0, 10, 10}, frame.Handle()));
    frame.SetToolBar(&toolBar);
    frame.SetStatusBar(&statusBar);
    frame.SetView(&view);
    frame.ShowWindow(kSwShow);
    SetFocus(view.Handle());
    Pump();
  }
  Rect InFrame(Window& w) {
    Rect r = w.GetWindowRect();
    Point o = frame.ClientToScreen({0, 0});
    return Rect{r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y};
  }
};

TEST(FrameWindow, ClientAreaLaidOutBetweenBandToolbarAndStatusBar) {
  Frame f;
  for (Size size : {Size{800, 600}, Size{1000, 700}}) {
    f.frame.MoveWindow(50, 40, size.cx, size.cy);
    Rect c = f.frame.GetClientRect();
    int32_t band = f.frame.MenuBandHeight();
    ASSERT_GT(band, 0);
    EXPECT_EQ(f.frame.MenuBandRect(), (Rect{0, 0, c.right, band}));
    int32_t tb = f.toolBar.GetWindowRect().Height(), sb = f.statusBar.GetWindowRect().Height();
    EXPECT_EQ(f.InFrame(f.toolBar), (Rect{0, band, c.right, band + tb}));
    EXPECT_EQ(f.InFrame(f.statusBar), (Rect{0, c.bottom - sb, c.right, c.bottom}));
    EXPECT_EQ(f.InFrame(f.view), (Rect{0, band + tb, c.right, c.bottom - sb}));
    EXPECT_EQ(f.frame.ViewRect(), f.InFrame(f.view));
  }
  // Without the toolbar the view moves up to the band.
  f.toolBar.ShowWindow(kSwHide);
  f.frame.RecalcLayout();
  EXPECT_EQ(f.InFrame(f.view).top, f.frame.MenuBandHeight());
}

// F10, Alt alone and Alt+mnemonic open a bar menu; Left and Right move
// along the bar; a click on a bar item opens it; the command chosen
// reaches the frame as WM_COMMAND.
TEST(FrameWindow, MenuBarOpensByKeysAndClicks) {
  struct Case {
    const char* what;
    std::function<void(Frame&)> open;
    int32_t barItem;
    std::vector<int32_t> keys;  // inside the menu
    uint32_t command;
  } cases[] = {
      {"F10", [](Frame&) { Key(kVkF1 + 9); }, 0, {kVkReturn}, 101},
      {"Alt", [](Frame&) { Key(kVkMenu); }, 0, {kVkDown, kVkReturn}, 102},
      {"Alt+V",
       [](Frame&) {
         InjectKey(kVkMenu, true);
         Key('V');
         InjectKey(kVkMenu, false);
       },
       1, {'S'}, 202},
      {"F10 Right", [](Frame&) { Key(kVkF1 + 9); }, 0, {kVkRight, kVkRight, kVkReturn}, 301},
      {"F10 Left", [](Frame&) { Key(kVkF1 + 9); }, 0, {kVkLeft, kVkReturn}, 301},
      {"click View",
       [](Frame& f) {
         Rect r = f.frame.MenuBarItemRect(1);
         Point p = f.frame.ClientToScreen(Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
         InjectMouseMove(p);
         InjectMouseButton(p, kVkLButton, true);
         InjectMouseButton(p, kVkLButton, false);
       },
       1, {kVkDown, kVkReturn}, 201},
  };
  for (const Case& c : cases) {
    Frame f;
    int32_t open = -2;
    size_t levels = 0;
    Rect popup, item;
    f.frame.steps = {[&] {
      open = f.frame.OpenBarItem();
      levels = OpenMenuWindows().size();
      popup = Window::FromHandle(OpenMenuWindows().at(0))->GetWindowRect();
      Rect r = f.frame.MenuBarItemRect(open);
      Point o = f.frame.ClientToScreen({0, 0});
      item = Rect{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
      for (int32_t k : c.keys) InjectKey(k, true);
    }};
    c.open(f);
    Pump();
    Pump();
    EXPECT_EQ(open, c.barItem) << c.what;
    EXPECT_EQ(levels, 1u) << c.what;
    EXPECT_EQ(popup.left, item.left) << c.what;  // below its bar item
    EXPECT_EQ(popup.top, item.bottom) << c.what;
    EXPECT_EQ(f.frame.commands, (std::vector<uint32_t>{c.command})) << c.what;
    EXPECT_EQ(f.frame.OpenBarItem(), -1) << c.what;
    EXPECT_EQ(f.view.Numbers({kWmSysChar, kWmChar}).size(), 0u) << c.what;
  }
}

// With a bar menu open, the pointer over another bar item opens that one;
// a press on the open item closes it.
TEST(FrameWindow, PointerMovesAlongTheOpenMenuBar) {
  Frame f;
  auto barPoint = [&](int32_t i) {
    Rect r = f.frame.MenuBarItemRect(i);
    return f.frame.ClientToScreen(Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  };
  std::vector<int32_t> open;
  f.frame.steps = {[&] {
                     open.push_back(f.frame.OpenBarItem());
                     InjectMouseMove(barPoint(2));
                   },
                   [&] {
                     open.push_back(f.frame.OpenBarItem());
                     InjectMouseButton(barPoint(2), kVkLButton, true);
                   }};
  Point p = barPoint(0);
  InjectMouseMove(p);
  InjectMouseButton(p, kVkLButton, true);
  Pump();
  EXPECT_EQ(open, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(f.frame.OpenBarItem(), -1);
  EXPECT_EQ(f.frame.next, 2u);  // closed by the press, not by the script's end
  EXPECT_TRUE(f.frame.commands.empty());
}

// Before a menu shows, the frame asks for each command's state: a greyed
// item cannot be chosen, checks and texts show.
TEST(FrameWindow, UpdatePassBeforeTheMenuOpens) {
  Frame f;
  std::vector<uint32_t> asked;
  f.frame.update = [&](CommandUi& ui) {
    asked.push_back(ui.Id());
    if (ui.Id() == 101) ui.Enable(false);
    if (ui.Id() == 102) {
      ui.SetCheck(true);
      ui.SetText("&Open recent");
    }
  };
  uint32_t state101 = 0, state102 = 0;
  std::string text;
  f.frame.steps = {[&] {
    MenuPtr file = f.frame.GetMenu()->GetSubMenu(0);
    state101 = file->GetMenuState(101, kMfByCommand);
    state102 = file->GetMenuState(102, kMfByCommand);
    text = file->GetMenuString(102, kMfByCommand);
    InjectKey(kVkReturn, true);  // the keyboard starts past the greyed first item
  }};
  Key(kVkF1 + 9);
  Pump();
  EXPECT_EQ(asked, (std::vector<uint32_t>{101, 102}));
  EXPECT_EQ(state101 & kMfGrayed, kMfGrayed);
  EXPECT_EQ(state102 & kMfChecked, kMfChecked);
  EXPECT_EQ(text, "&Open recent");
  EXPECT_EQ(f.frame.commands, (std::vector<uint32_t>{102}));
}

// F1-F12 give the table's commands (ahead of the bar's own F10); without
// F10 in the table, F10 opens the bar.
TEST(FrameWindow, FunctionKeysThroughTheAcceleratorTable) {
  Frame f;
  std::vector<Accelerator> entries;
  for (int32_t i = 0; i < 12; ++i) entries.push_back({kFVirtKey, uint16_t(kVkF1 + i), uint16_t(33000 + i)});
  f.frame.SetAccelerators(std::make_shared<AcceleratorTable>(entries));
  std::vector<uint32_t> want;
  for (int32_t i = 0; i < 12; ++i) {
    Key(kVkF1 + i);
    want.push_back(uint32_t(33000 + i) | 0x10000u);
  }
  Pump();
  EXPECT_EQ(f.frame.commands, want);
  EXPECT_EQ(f.view.Numbers({kWmKeyDown}).size(), 0u);
  entries.erase(entries.begin() + 9);
  f.frame.SetAccelerators(std::make_shared<AcceleratorTable>(entries));
  f.frame.commands.clear();
  bool opened = false;
  f.frame.steps = {[&] {
    opened = OpenMenuWindows().size() == 1;
    InjectKey(kVkEscape, true);
  }};
  Key(kVkF1 + 9);
  Pump();
  EXPECT_TRUE(opened);
  EXPECT_TRUE(f.frame.commands.empty());
}

TEST(FrameWindow, MinimumSizeMaximisedStartAndPlacement) {
  LayerScope scope;
  SetScreenMetrics(1366, 768);
  TestFrame frame;
  ASSERT_TRUE(frame.CreateFrame("frame", Rect{100, 80, 1000, 700}));
  frame.SetMinTrackSize(Size{800, 600});
  MinMaxInfo mm = frame.GetMinMaxInfo();
  EXPECT_EQ(mm.minTrackSize, (Point{800, 600}));
  frame.ShowWindow(kSwShowMaximized);
  EXPECT_EQ(frame.GetWindowRect(), (Rect{0, 0, 1366, 768}));
  WindowPlacement p = frame.GetWindowPlacement();
  EXPECT_EQ(p.showCommand, kSwShowMaximized);
  EXPECT_EQ(p.normal, (Rect{100, 80, 1000, 700}));
  // Given back to a new frame: maximised over the saved normal rectangle.
  TestFrame again;
  ASSERT_TRUE(again.CreateFrame("again", Rect{0, 0, 300, 200}));
  again.SetMinTrackSize(Size{800, 600});
  ASSERT_TRUE(again.SetWindowPlacement(p, true));
  EXPECT_TRUE(again.IsVisible());
  EXPECT_EQ(again.GetWindowRect(), (Rect{0, 0, 1366, 768}));
  EXPECT_EQ(again.GetWindowPlacement().normal, p.normal);
  // A saved rectangle off this screen (or below the minimum) comes back on it.
  struct Case {
    Rect saved;
    Rect placed;
  } cases[] = {
      {{100, 80, 1000, 700}, {100, 80, 1000, 700}},
      {{3000, 2000, 3900, 2620}, {466, 148, 1366, 768}},
      {{-500, -300, 400, 320}, {0, 0, 900, 620}},
      {{10, 10, 210, 110}, {10, 10, 810, 610}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(again.SetWindowPlacement(WindowPlacement{kSwShowNormal, c.saved}, true));
    EXPECT_EQ(again.GetWindowRect(), c.placed);
    EXPECT_EQ(again.GetWindowPlacement().showCommand, kSwShowNormal);
  }
}

// The splitter's bar inverts a half-tone pattern of the composed frame;
// moving or hiding it gives the pixels back exactly.
TEST(FrameWindow, SplitterBarIsAnXorOverlayOnTheComposition) {
  Frame f;
  auto before = f.frame.Compose()->Copy();
  Rect bar{200, 100, 204, 300};
  f.frame.ShowSplitterBar(bar);
  auto shown = f.frame.Compose()->Copy();
  Point o = f.frame.ClientToScreen({0, 0});
  Rect wr = f.frame.GetWindowRect();
  int32_t dx = o.x - wr.left, dy = o.y - wr.top;
  size_t changed = 0, inverted = 0;
  for (int32_t y = 0; y < shown->Height(); ++y)
    for (int32_t x = 0; x < shown->Width(); ++x) {
      ColorRef a = before->GetPixel(x, y), b = shown->GetPixel(x, y);
      bool inside = bar.Contains(x - dx, y - dy) && ((x + y) & 1) == 0;
      if (a != b) ++changed;
      if (inside && b == (a ^ 0xFFFFFFu)) ++inverted;
    }
  EXPECT_EQ(inverted, size_t(4 * 200 / 2));
  EXPECT_EQ(changed, inverted);
  f.frame.ShowSplitterBar(Rect{300, 100, 304, 300});
  f.frame.HideSplitterBar();
  auto after = f.frame.Compose();
  size_t differ = 0;
  for (int32_t y = 0; y < after->Height(); ++y)
    for (int32_t x = 0; x < after->Width(); ++x) differ += before->GetPixel(x, y) != after->GetPixel(x, y);
  EXPECT_EQ(differ, 0u);
}

// A combo box below a window whose pre-translation takes every key but Alt
// (as the program's panels take the keys assigned to functions): Alt+Down and
// Alt+Up drop the list, which then takes its lines, pages, ends, Enter and
// Escape; the window above sees none of them, and letting Alt go opens no
// menu, as after an Alt+Down that a window took for itself.
TEST(FrameWindow, ComboKeysGoAheadOfParentsAndAltWithAKeyOpensNoMenu) {
  class Greedy : public Window {
  public:
    std::vector<int32_t> taken;
    bool PreTranslateMessage(Message& m) override {
      if ((m.message != kWmKeyDown && m.message != kWmSysKeyDown) || m.wParam == WParam(kVkMenu))
        return Window::PreTranslateMessage(m);
      taken.push_back(int32_t(m.wParam));
      return true;
    }
  };
  for (uint32_t kind : {uint32_t(kCbsDropDownList), uint32_t(kCbsDropDown)}) {
    SCOPED_TRACE(kind == kCbsDropDown ? "drop-down" : "drop-down list");
    Frame f;
    bool menuOpened = false;
    f.frame.steps = {[&] { menuOpened = true; }};
    Greedy panel;
    ASSERT_TRUE(panel.Create(0, "", kWsChild | kWsVisible, Rect{0, 40, 300, 300}, f.frame.Handle(), 0));
    ComboBox cb;
    ASSERT_TRUE(cb.Create(0, "", kWsChild | kWsVisible | kWsVScroll | kind, Rect{10, 10, 110, 200}, panel.Handle(),
                          1051));
    for (const char* t : {"a", "b", "c", "d", "e", "f"}) cb.SendMessage(kCbAddString, 0, LParam(t));
    cb.SendMessage(kCbSetCurSel, 4);
    SetFocus(cb.Handle());
    Pump();
    const auto altWith = [](int32_t vk) {
      InjectKey(kVkMenu, true);
      Pump();
      Key(vk);
      Pump();
      InjectKey(kVkMenu, false);
      Pump();
      Pump();
    };
    altWith(kVkDown);
    ASSERT_TRUE(cb.IsDropped());
    ASSERT_GE(cb.List()->VisibleRows(), 6);
    const std::pair<int32_t, int32_t> steps[] = {{kVkHome, 0}, {kVkEnd, 5},  {kVkPrior, 0},
                                                 {kVkNext, 5}, {kVkUp, 4},   {kVkDown, 5}};
    for (const auto& [vk, chosen] : steps) {
      Key(vk);
      Pump();
      EXPECT_TRUE(cb.IsDropped()) << vk;
      EXPECT_EQ(cb.List()->CurSel(), chosen) << vk;
    }
    Key(kVkReturn);
    Pump();
    EXPECT_FALSE(cb.IsDropped());
    EXPECT_EQ(cb.CurSel(), 5);
    altWith(kVkUp);
    EXPECT_TRUE(cb.IsDropped());
    Key(kVkHome);
    Key(kVkEscape);
    Pump();
    EXPECT_FALSE(cb.IsDropped());
    EXPECT_EQ(cb.CurSel(), 5);
    EXPECT_EQ(panel.taken, std::vector<int32_t>{});
    EXPECT_FALSE(menuOpened);
    // Closed, Home is the window above's (a drop-down's edit keeps it for
    // its caret); Alt with a key that window took opens no menu either,
    // Alt alone does.
    Key(kVkHome);
    Pump();
    EXPECT_EQ(panel.taken, kind == kCbsDropDown ? std::vector<int32_t>{} : std::vector<int32_t>{kVkHome});
    altWith(kVkLeft);
    EXPECT_FALSE(menuOpened);
    Key(kVkMenu);
    Pump();
    Pump();
    EXPECT_TRUE(menuOpened);
  }
}

}  // namespace
