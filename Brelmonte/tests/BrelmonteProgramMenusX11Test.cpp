// Every menu item and toolbar button of the desktop program clicked with
// the mouse (XTest, through xdotool) in one program start on a private
// Xvfb, the debug menu on: the items and buttons are found in the
// program's window tree (the bar's items, each open menu level's items
// and the toolbar's buttons with their enabled and checked states), and
// each click's effect is checked as a user sees it: a dialog of the right
// title, a message box with the right words, a file on disk, the check
// mark, the title, the preview's pixels, the manual's opener (a recording
// opener first on PATH); a toolbar button shows its tooltip. The rows of
// one table walk three states: a folder
// of two test-made frames (a small DNG and a JPEG), a frame in the preview,
// nothing open. The bar's items the table leaves out are only the tool
// windows' (their own suite covers them) and the recent entries. Nothing
// may be printed on standard error. At 800 x 600 without a window manager
// and at 1600 x 1000 under openbox.
// A second test, on the same two screens, right-clicks a test-made folder
// in the open dialog's file list and clicks every item of its context menu
// (its Send To submenu too), each effect read on disk and in the list.
// Another, at 800 x 600, walks the dropped lists of the panel, the tool
// windows, the file and folder dialogs and the detailed develop dialog by
// their keys. Skipped, saying so, without Xvfb, xdotool, ImageMagick or openbox (that
// screen only).
#if QON_HAVE_X11_BACKEND
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Brelmonte/CMenuFunction.h"
#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonG/QonGDPSetBrightness.h"
#include "QonG/QonGDevelopParam.h"
#include "ui/Menu.h"
#include "ui/x11/tests/XvfbServer.h"
// Last: it brings in Xlib, whose macros would clash with the project's names.
#include "Brelmonte/tests/BrelmonteProgramX11Support.h"
#include "platform/tests/RequiredTool.h"

namespace fs = std::filesystem;

namespace {

using progtest::Box;
using progtest::Capture;
using progtest::FindNode;
using progtest::Pixels;
using progtest::Started;
using progtest::TreeNode;
using progtest::WaitFor;

// What a click shows.
enum class Fx : uint8_t {
  Dialog,   // a window titled with arg (a prefix) opens; closed by its Cancel
  Box,      // a message box holding the words arg; answered by its No or OK
  File,     // the file arg (relative to the frames' folder) appears
  Toggle,   // the item's check mark turns over; a second click turns it back
  Checked,  // the item is checked afterwards
  Greyed,   // the item is greyed in this state (not clicked)
  Opener,   // the desktop's opener is called with an argument ending in arg
  Title,    // the main window's title comes to end in arg
  Preview,  // the main window's picture changes
  Swap,     // the preview's picture turns a quarter (its width and height swap)
  Enables,  // the item other becomes enabled
  Popup,    // (a toolbar button) a menu opens and its item other is clicked; then arg: "" nothing
            // more (the next row looks), "*" a dialog, "/..." the opener, else a window's title
  Gone,     // the frame's file arg leaves the folder
  Panels,   // as Toggle, and the detailed develop dialog takes the panel's place until the second click
  Cancel,   // a progress window titled arg opens and goes with its Cancel; a box that may
            // follow does not report success
  Confirm,  // arg "words|file": a box holding the words, answered by its OK or Yes; then the
            // frames' file leaves the folder for the trash
  Steps,    // arg "words|title": a message box holding the words (answered by OK), then a dialog
            // of the title (closed by its Cancel)
};

enum State : uint8_t { kFolder, kFrame, kEmpty };

struct Row {
  State state;
  uint32_t command;
  Fx fx;
  const char* arg = "";
  uint32_t other = 0;
  bool toolbar = false;  // the toolbar's button, not the menu item
};

constexpr bool kTool = true;

// The walk, in order (each row may rely on the ones before it). The
// frames: A.dng (a raw frame, first) and B.jpg.
const Row kRows[] = {
    // --- a folder open, the frames' cells shown, the first selected ---
    {kFolder, 32861, Fx::Dialog, "ファイルを開く"},
    {kFolder, 32814, Fx::Dialog, "現像と保存"},
    {kFolder, 32813, Fx::Greyed},
    {kFolder, 32863, Fx::Greyed},
    {kFolder, 32864, Fx::Greyed},
    {kFolder, 32865, Fx::Greyed},
    {kFolder, 32943, Fx::Dialog, ""},
    {kFolder, 32944, Fx::Dialog, ""},
    {kFolder, 32960, Fx::Dialog, ""},
    {kFolder, 32964, Fx::Greyed},
    {kFolder, 32932, Fx::Greyed},
    {kFolder, 32933, Fx::Greyed},
    {kFolder, 32934, Fx::Greyed},
    {kFolder, 32935, Fx::Greyed},
    {kFolder, 32936, Fx::Greyed},
    {kFolder, 32937, Fx::Greyed},
    {kFolder, 32817, Fx::Checked},
    {kFolder, 32874, Fx::Box, "初期状態に戻します"},
    {kFolder, 32883, Fx::Dialog, ""},
    {kFolder, 32884, Fx::Dialog, ""},
    {kFolder, 32927, Fx::Dialog, ""},
    {kFolder, 32870, Fx::Dialog, ""},
    {kFolder, 32963, Fx::Greyed},
    {kFolder, 32946, Fx::Enables, "", 32931},
    {kFolder, 32929, Fx::Box, "トラブル・シューティング"},
    {kFolder, 32930, Fx::Box, "トラブル・シューティング"},
    {kFolder, 57670, Fx::Opener, "/Manual/index.html"},
    {kFolder, 32894, Fx::Dialog, "MORVELIN Vantor"},
    {kFolder, 32841, Fx::Toggle},
    {kFolder, 32951, Fx::Opener, "/MVDFileList.txt"},
    {kFolder, 32805, Fx::Dialog, ""},
    {kFolder, 32773, Fx::Toggle},
    {kFolder, 32774, Fx::Toggle},
    {kFolder, 32771, Fx::Greyed},
    {kFolder, 32792, Fx::Toggle},
    {kFolder, 32804, Fx::Toggle},
    {kFolder, 32794, Fx::Toggle},
    {kFolder, 32976, Fx::Greyed},
    {kFolder, 32959, Fx::Greyed},
    {kFolder, 32956, Fx::Greyed},
    {kFolder, 32957, Fx::Greyed},
    // Toolbar buttons with the folder.
    {kFolder, 32808, Fx::Dialog, "", 0, kTool},
    {kFolder, 32809, Fx::Dialog, "", 0, kTool},
    {kFolder, 32778, Fx::Popup, "*", 4, kTool},
    {kFolder, 32841, Fx::Toggle, "", 0, kTool},
    {kFolder, 32814, Fx::Dialog, "現像と保存", 0, kTool},
    {kFolder, 57664, Fx::Popup, "MORVELIN Vantor", 1, kTool},
    {kFolder, 57664, Fx::Popup, "/Manual/index.html", 2, kTool},
    {kFolder, 32813, Fx::Greyed, "", 0, kTool},
    // Reservations and selections.
    {kFolder, 32920, Fx::Enables, "", 32813},
    {kFolder, 32937, Fx::Enables, "", 32931},
    {kFolder, 32813, Fx::Dialog, "一括現像", 0, kTool},
    {kFolder, 32813, Fx::Dialog, "一括現像"},
    {kFolder, 32872, Fx::Box, "全てのコマに設定"},
    {kFolder, 32921, Fx::Enables, "", 32931},
    {kFolder, 32966, Fx::Dialog, "一括現像"},
    {kFolder, 32950, Fx::Preview},
    {kFolder, 32931, Fx::Preview},

    // --- the first frame (A.dng) in the preview ---
    {kFrame, 32816, Fx::Checked},
    {kFrame, 32917, Fx::Title, "2/2"},
    {kFrame, 32775, Fx::File, "B.jpg.copy.tif"},
    {kFrame, 32776, Fx::File, "B.jpg.copy.jpg"},
    {kFrame, 32961, Fx::Box, "RAW ファイル以外に対して"},
    {kFrame, 32916, Fx::Title, "1/2"},
    {kFrame, 32775, Fx::Box, "RAW ファイルに対して"},
    {kFrame, 32961, Fx::File, "A.dng.copy.tif"},
    {kFrame, 32779, Fx::File, "A.dng.dmp.txt"},
    {kFrame, 32780, Fx::File, "A.dng.map.txt"},
    {kFrame, 32835, Fx::File, "ExtractedSubImage/A.jpg"},
    {kFrame, 32806, Fx::Cancel, "RAW 現像信頼性テスト"},
    {kFrame, 32773, Fx::Toggle},
    {kFrame, 32773, Fx::Enables, "", 32771},
    {kFrame, 32771, Fx::Box, "現像処理時間"},
    {kFrame, 32793, Fx::Box, "現像処理時間"},
    {kFrame, 32772, Fx::Box, "現像処理時間"},
    {kFrame, 32802, Fx::Box, "TIME="},
    {kFrame, 32773, Fx::Toggle},
    {kFrame, 32811, Fx::Swap},
    {kFrame, 32829, Fx::Swap},
    // The user orientations add to the frame's: 1 is none, 2-4 keep the
    // width, 5-8 turn it a quarter.
    {kFrame, 32788, Fx::Swap},
    {kFrame, 32784, Fx::Enables, "", 32814},
    {kFrame, 32785, Fx::Preview},
    {kFrame, 32786, Fx::Preview},
    {kFrame, 32787, Fx::Preview},
    {kFrame, 32789, Fx::Swap},
    {kFrame, 32790, Fx::Swap},
    {kFrame, 32791, Fx::Swap},
    {kFrame, 32797, Fx::Checked},
    {kFrame, 32796, Fx::Checked},
    {kFrame, 32798, Fx::Checked},
    {kFrame, 32797, Fx::Checked},
    {kFrame, 32800, Fx::Checked},
    {kFrame, 32799, Fx::Checked},
    {kFrame, 32801, Fx::Checked},
    {kFrame, 32800, Fx::Checked},
    {kFrame, 32955, Fx::Preview},
    {kFrame, 32868, Fx::Enables, "", 32814},
    {kFrame, 32866, Fx::Enables, "", 32867},
    {kFrame, 32867, Fx::Checked},
    {kFrame, 32928, Fx::Dialog, ""},
    {kFrame, 32875, Fx::Enables, "", 32879},
    {kFrame, 32876, Fx::Enables, "", 32880},
    {kFrame, 32877, Fx::Enables, "", 32881},
    {kFrame, 32878, Fx::Enables, "", 32882},
    {kFrame, 32879, Fx::Checked},
    {kFrame, 32880, Fx::Checked},
    {kFrame, 32881, Fx::Checked},
    {kFrame, 32882, Fx::Checked},
    {kFrame, 32862, Fx::Dialog, ""},
    {kFrame, 32819, Fx::Toggle},
    {kFrame, 32820, Fx::Toggle},
    {kFrame, 32918, Fx::Toggle},
    {kFrame, 32888, Fx::Checked},
    {kFrame, 32889, Fx::Checked},
    {kFrame, 32890, Fx::Checked},
    {kFrame, 32891, Fx::Checked},
    {kFrame, 32895, Fx::Checked},
    {kFrame, 32967, Fx::Checked},
    {kFrame, 32968, Fx::Checked},
    {kFrame, 32969, Fx::Checked},
    {kFrame, 32970, Fx::Checked},
    {kFrame, 32971, Fx::Checked},
    {kFrame, 32972, Fx::Checked},
    {kFrame, 32895, Fx::Checked},
    {kFrame, 32939, Fx::Checked},
    {kFrame, 32940, Fx::Checked},
    {kFrame, 32941, Fx::Checked},
    {kFrame, 32938, Fx::Checked},
    // Toolbar buttons with the frame.
    {kFrame, 32829, Fx::Swap, "", 0, kTool},
    {kFrame, 32811, Fx::Swap, "", 0, kTool},
    {kFrame, 32819, Fx::Toggle, "", 0, kTool},
    {kFrame, 32820, Fx::Toggle, "", 0, kTool},
    {kFrame, 32840, Fx::Popup, "", 2, kTool},
    {kFrame, 32939, Fx::Checked},
    {kFrame, 32840, Fx::Popup, "", 1, kTool},
    {kFrame, 32938, Fx::Checked},
    {kFrame, 32838, Fx::Popup, "", 3, kTool},
    {kFrame, 32968, Fx::Checked},
    {kFrame, 32838, Fx::Popup, "", 1, kTool},
    {kFrame, 32895, Fx::Checked},
    {kFrame, 32917, Fx::Title, "2/2", 0, kTool},
    {kFrame, 32916, Fx::Title, "1/2", 0, kTool},
    {kFrame, 32815, Fx::Greyed, "", 0, kTool},
    {kFrame, 32817, Fx::Title, "   1/2", 0, kTool},
    {kFrame, 32816, Fx::Title, "%)   1/2", 0, kTool},
    // Colour matching: the chart's four points, then its settings
    // (cancelled); the automatic one finds no chart reference data here.
    {kFrame, 32795, Fx::Steps, "[3]：[|ﾀﾞｲｱﾛｸﾞ"},
    {kFrame, 32919, Fx::Box, "カラーマッチングに失敗しました。"},
    {kFrame, 32807, Fx::Panels},
    {kFrame, 32973, Fx::Enables, "", 32814},
    // Deleting the selected frames is the list's: greyed in the preview;
    // in the list, confirmed, the frame's files go to the trash.
    {kFrame, 32942, Fx::Greyed},
    {kFrame, 32817, Fx::Title, "   1/2"},
    {kFrame, 32942, Fx::Confirm, "ゴミ箱へ移動します|A.dng"},
    {kFrame, 32924, Fx::Title, "example/)"},

    // --- nothing open ---
    {kEmpty, 32924, Fx::Greyed},
    {kEmpty, 32814, Fx::Greyed},
    {kEmpty, 32808, Fx::Dialog, ""},
    {kEmpty, 32809, Fx::Dialog, ""},
};

// The bar's commands the table leaves out: the tool windows (their own
// suite), the exit (the walk's end), the web page (no browser here), undo
// and redo (the walk's own changes record no undo step; the panel suite
// undoes an edit).
const std::set<uint32_t> kLeftOut = {32859, 32948, 32949, 32945, 32952, 32953, 32962,
                                     32974, 32975, 57665, 32885, 32836, 32837};

void Commands(const plat::Menu& m, std::set<uint32_t>* out) {
  for (const plat::MenuItem& it : m.Items()) {
    if (it.IsPopup()) Commands(*it.submenu, out);
    else if (!it.IsSeparator()) out->insert(it.id);
  }
}

class BrelmonteProgramMenusX11 : public ::testing::Test {
protected:
  static int IgnoreXError(Display*, XErrorEvent*) { return 0; }
  void TearDown() override {
    app_.reset();
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    wm_.reset();
    server_.reset();
  }
  // The private screen (with openbox when asked), the throwaway home with
  // the debug menu switched on, the recording opener, an empty frames'
  // folder and the menu bar's model.
  void StartScreen(int width, int height, bool withWindowManager);
  void MakeFrames();
  void StartProgram(int count);
  void ShowFirstFrame(int count);
  // The screen, the two test-made frames and the program started on them,
  // the first in the preview.
  void StartOnTheFirstFrame(int width, int height, bool withWindowManager);
  void Exit();
  void Walk(int width, int height, bool withWindowManager);
  void FolderMenus(int width, int height, bool withWindowManager);

  std::string Stderr() const { return apptest::ReadFile(errPath_); }
  int Run(const std::string& command) const { return std::system((x_ + command).c_str()); }
  int ClickAt(Window w, int cx, int cy, int repeat = 1) const {
    return Run("mousemove --window " + std::to_string(w) + " " + std::to_string(cx) + " " + std::to_string(cy) +
               " click --repeat " + std::to_string(repeat) + " --delay 80 1");
  }
  int ClickIn(Window w, const Box& b) const { return ClickAt(w, (b.left + b.right) / 2, (b.top + b.bottom) / 2); }

  std::vector<Window> MenuWindows() const { return progtest::MenuWindows(display_); }
  Window AwaitLevel(const std::vector<Window>& before, std::vector<TreeNode>* items) const {
    return progtest::AwaitMenuLevel(display_, before, items);
  }
  void CloseMenus() const { progtest::CloseMenus(display_, x_); }
  // Opens the menus down to the level holding command; its node there.
  bool OpenDownTo(uint32_t command, Window* level, TreeNode* item) {
    return progtest::OpenMenuDownTo(display_, x_, main_, *bar_, command, level, item);
  }
  // The toolbar button's node in the main window's tree (waits for the
  // idle update to give it the state wanted, when one is).
  bool ToolButton(uint32_t command, TreeNode* out) const {
    std::vector<TreeNode> tree = progtest::WindowTree(display_, main_);
    const TreeNode* n = FindNode(tree, [&](const TreeNode& t) {
      return t.type.rfind("ToolButton", 0) == 0 && t.id == int(command);
    });
    if (n) *out = *n;
    return n != nullptr;
  }
  bool ItemState(uint32_t command, bool toolbar, bool* enabled, bool* checked) {
    TreeNode n;
    Window level = 0;
    const bool found = toolbar ? ToolButton(command, &n) : OpenDownTo(command, &level, &n);
    if (!toolbar) CloseMenus();
    if (!found) return false;
    *enabled = n.enabled;
    *checked = n.type == "MenuItemChecked" || n.type == "ToolButtonChecked";
    return true;
  }
  // The program's managed windows other than the main one.
  std::vector<Window> Others() const {
    std::vector<Window> out;
    for (Window w : progtest::ProgramWindows(display_))
      if (w != main_) out.push_back(w);
    return out;
  }
  // Answers a dialog or message box with its Cancel, No or OK button (in
  // that order of choice), by a click.
  bool Dismiss(Window w) const {
    const std::vector<TreeNode> tree = progtest::WindowTree(display_, w);
    const TreeNode* b = nullptr;
    for (int id : {2, 7, 1}) {
      b = FindNode(tree, [&](const TreeNode& n) { return n.id == id && n.visible && n.type.find("Button") != std::string::npos; });
      if (b) break;
    }
    if (b) ClickIn(w, b->rect);
    else Run("windowfocus --sync " + std::to_string(w) + " key Escape");
    return WaitFor([&] {
      const std::vector<Window> ours = progtest::ProgramWindows(display_);
      return std::find(ours.begin(), ours.end(), w) == ours.end();
    }, std::chrono::seconds(10));
  }
  std::string TreeText(Window w) const {
    std::string text;
    for (const TreeNode& n : progtest::WindowTree(display_, w)) text += n.text + "\n";
    return text;
  }
  // The picture's box in the main window, and a fingerprint of its pixels.
  Box PictureBox(uint64_t* print = nullptr) const {
    const Pixels p = progtest::Grab(display_, main_);
    const Box b = progtest::ShownBox(p);
    if (print) {
      uint64_t h = 1469598103934665603ull;
      for (int y = b.top; y < b.bottom; y += 3)
        for (int x = b.left; x < b.right; x += 3) h = (h ^ p.At(x, y)) * 1099511628211ull;
      *print = h;
    }
    return b;
  }
  // The box of the picture itself inside the preview (pixels other than
  // the painter's background).
  Box ImageBox() const {
    const Pixels p = progtest::Grab(display_, main_);
    const Box area = progtest::ShownBox(p);
    Box b{area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if (!progtest::IsPainterBackground(p.At(x, y))) {
          b.left = std::min(b.left, x), b.top = std::min(b.top, y);
          b.right = std::max(b.right, x + 1), b.bottom = std::max(b.bottom, y + 1);
        }
    return b.Empty() ? Box{} : b;
  }
  void CheckRow(const Row& r);
  // Which develop panel the main window shows: "standard", "detailed" (the
  // detailed develop dialog or one of its pages), "both" or "none".
  std::string ShownPanel(std::vector<TreeNode>* tree = nullptr) const {
    std::vector<TreeNode> t = progtest::WindowTree(display_, main_);
    const bool standard = FindNode(t, [](const TreeNode& n) {
      return n.visible && n.type == "brelwin::CDlgControlProductVer10";
    }) != nullptr;
    const bool detailed = FindNode(t, [](const TreeNode& n) {
      return n.visible && n.type.rfind("brelwin::CDlgControl", 0) == 0 && n.type != "brelwin::CDlgControlProductVer10";
    }) != nullptr;
    if (tree) *tree = std::move(t);
    return standard && detailed ? "both" : standard ? "standard" : detailed ? "detailed" : "none";
  }

  // The folders of the open dialog's list, its context menu opened on a
  // folder there (right click) and an item chosen down the path of texts
  // (or "#id"); false when an item is missing or greyed.
  bool ListItem(Window dialog, const std::string& name, TreeNode* out) const;
  bool ChooseOn(Window dialog, const std::string& name, const std::vector<std::string>& path, bool* greyed = nullptr);

  std::unique_ptr<plat_test::XvfbServer> server_;
  std::unique_ptr<Started> wm_;
  std::unique_ptr<Started> app_;
  std::function<void()> prepare_;  // more files, before the start
  Display* display_ = nullptr;
  apptest::Scratch home_;
  std::vector<std::string> env_;
  std::string errPath_, x_, folder_, opened_;
  Window main_ = 0;
  int width_ = 0, height_ = 0;
  plat::MenuPtr bar_;
};

std::string Describe(const Row& r) {
  return std::string(r.toolbar ? "button " : "item ") + std::to_string(r.command) +
         (r.other ? " (" + std::to_string(r.other) + ")" : std::string());
}

void BrelmonteProgramMenusX11::CheckRow(const Row& r) {
  SCOPED_TRACE(Describe(r));
  const auto title = [&] { return progtest::Title(server_->Display(), main_); };
  bool enabled = false, checked = false, menuEnabled = false;
  if (!ItemState(r.command, r.toolbar, &enabled, &checked)) {
    ADD_FAILURE() << "not found";
    return;
  }
  // A button's check mark is its menu item's (the buttons take no check).
  const bool checks = r.fx == Fx::Toggle || r.fx == Fx::Checked || r.fx == Fx::Panels;
  if (checks && r.toolbar && !ItemState(r.command, false, &menuEnabled, &checked)) {
    ADD_FAILURE() << "no menu item";
    return;
  }
  // An item that waits for the frame (its develop, its selection) is
  // given a moment.
  if (!enabled && r.fx != Fx::Greyed)
    WaitFor([&] { return ItemState(r.command, r.toolbar, &enabled, &menuEnabled) && enabled; },
            std::chrono::seconds(8));
  if (r.fx == Fx::Greyed || !enabled) {
    EXPECT_EQ(enabled, r.fx != Fx::Greyed);
    return;
  }
  // What the click should change, as it was before.
  uint64_t printBefore = 0;
  const Box imageBefore = r.fx == Fx::Swap ? ImageBox() : Box{};
  if (r.fx == Fx::Preview) PictureBox(&printBefore);
  const std::vector<Window> othersBefore = Others();
  const size_t errBefore = Stderr().size();
  fs::remove(opened_);
  const auto click = [&] {
    if (r.toolbar) {
      TreeNode b;
      ASSERT_TRUE(ToolButton(r.command, &b));
      // A drop-down button's own part, left of its arrow.
      const bool dropDown = r.command == 32808 || r.command == 32809;
      ASSERT_EQ(ClickAt(main_, dropDown ? b.rect.left + 8 : (b.rect.left + b.rect.right) / 2,
                        (b.rect.top + b.rect.bottom) / 2), 0);
      return;
    }
    Window level = 0;
    TreeNode item;
    ASSERT_TRUE(OpenDownTo(r.command, &level, &item));
    ASSERT_EQ(ClickIn(level, item.rect), 0);
  };
  if (r.fx == Fx::Popup) {
    const std::vector<Window> before = MenuWindows();
    click();
    std::vector<TreeNode> items;
    const Window level = AwaitLevel(before, &items);
    ASSERT_NE(level, 0u) << "no menu";
    const TreeNode* item = FindNode(items, [&](const TreeNode& n) { return n.id == int(r.other); });
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(ClickIn(level, item->rect), 0);
  } else {
    click();
  }
  // A window that must come (within the limit, scaled), or, when maybe,
  // one that may come (within the limit as written).
  const auto newWindow = [&](const std::function<bool(Window)>& match,
                             std::chrono::milliseconds limit = std::chrono::seconds(20), bool maybe = false) {
    Window found = 0;
    (maybe ? progtest::WaitAtMost : progtest::WaitFor)([&] {
      for (Window w : Others())
        if (std::find(othersBefore.begin(), othersBefore.end(), w) == othersBefore.end() && match(w)) {
          found = w;
          return true;
        }
      return false;
    }, limit);
    return found;
  };
  const std::string arg = r.arg;
  switch (r.fx) {
    case Fx::Popup:
      if (arg.empty()) {
        break;
      } else if (arg == "*") {
        // A settings dialog opened from the menu.
        const Window w = newWindow([](Window) { return true; });
        EXPECT_NE(w, 0u) << "no dialog";
        if (w) {
          EXPECT_TRUE(Dismiss(w));
        }
      } else if (arg[0] == '/') {
        EXPECT_TRUE(WaitFor([&] { return apptest::ReadFile(opened_).find(arg + "\n") != std::string::npos; },
                            std::chrono::seconds(10)));
      } else {
        const Window w = newWindow([&](Window c) { return progtest::Title(server_->Display(), c).rfind(arg, 0) == 0; });
        EXPECT_NE(w, 0u) << "no window titled " << arg;
        if (w) {
          EXPECT_TRUE(Dismiss(w));
        }
      }
      break;
    case Fx::Dialog: {
      const Window w = newWindow([&](Window c) {
        const std::string t = progtest::Title(server_->Display(), c);
        return !t.empty() && t.rfind(arg, 0) == 0;
      });
      EXPECT_NE(w, 0u) << "no window titled " << arg;
      if (w) {
          EXPECT_TRUE(Dismiss(w));
        }
      break;
    }
    case Fx::Box: {
      const Window w = newWindow([&](Window c) { return TreeText(c).find(arg) != std::string::npos; },
                                 std::chrono::seconds(90));
      EXPECT_NE(w, 0u) << "no box saying " << arg;
      if (w) {
          EXPECT_TRUE(Dismiss(w));
        }
      break;
    }
    case Fx::File: {
      EXPECT_TRUE(WaitFor([&] { return fs::exists(folder_ + arg) && fs::file_size(folder_ + arg) > 0; },
                          std::chrono::seconds(20)));
      // The operation says what it made.
      const Window w = newWindow([](Window) { return true; });
      EXPECT_NE(w, 0u) << "no report";
      if (w) {
          EXPECT_TRUE(Dismiss(w));
        }
      break;
    }
    case Fx::Toggle:
    case Fx::Panels:
    case Fx::Checked: {
      bool e = false, now = false;
      if (r.fx == Fx::Panels) {
        EXPECT_TRUE(WaitFor([&] { return ShownPanel() == "detailed"; }, std::chrono::seconds(5))) << ShownPanel();
      }
      // A window the item shows is moved aside (as a user drags it off the
      // menu bar and the toolbar it may cover).
      const Window shown = newWindow([](Window) { return true; }, std::chrono::milliseconds(1500), true);
      if (shown) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display_, shown, &a))
          Run("windowmove " + std::to_string(shown) + " " + std::to_string(width_ - a.width) + " " +
              std::to_string(height_ - a.height));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
      // The toolbar's state follows at the next idle moment.
      EXPECT_TRUE(WaitFor([&] {
        return ItemState(r.command, false, &e, &now) && now == (r.fx == Fx::Checked ? true : !checked);
      }, std::chrono::seconds(5))) << "the check mark stayed " << now;
      // A window the toggle showed goes again with the second click.
      if (r.fx == Fx::Toggle || r.fx == Fx::Panels) {
        click();
        EXPECT_TRUE(WaitFor([&] { return ItemState(r.command, false, &e, &now) && now == checked; },
                            std::chrono::seconds(5)))
            << "the second click left it " << now;
      }
      if (r.fx == Fx::Panels) {
        EXPECT_TRUE(WaitFor([&] { return ShownPanel() == "standard"; }, std::chrono::seconds(5))) << ShownPanel();
      }
      break;
    }
    case Fx::Opener:
      EXPECT_TRUE(WaitFor([&] { return apptest::ReadFile(opened_).find(arg + "\n") != std::string::npos; },
                          std::chrono::seconds(10)))
          << apptest::ReadFile(opened_);
      break;
    case Fx::Title:
      EXPECT_TRUE(WaitFor([&] {
        const std::string t = title();
        return t.size() >= arg.size() && t.compare(t.size() - arg.size(), arg.size(), arg) == 0;
      }, std::chrono::seconds(20))) << title();
      break;
    case Fx::Preview:
      EXPECT_TRUE(WaitFor([&] {
        uint64_t now = 0;
        PictureBox(&now);
        return now != printBefore;
      }, std::chrono::seconds(20)));
      break;
    case Fx::Swap: {
      // Fitted again, the turned picture may take another scale: its
      // sides' ratio is the old one's inverse.
      Box now;
      EXPECT_TRUE(WaitFor([&] {
        now = ImageBox();
        const double turned = double(now.Width()) * imageBefore.Width();
        const double upright = double(now.Height()) * imageBefore.Height();
        const bool across = now.Width() > now.Height(), before = imageBefore.Width() > imageBefore.Height();
        return !now.Empty() && !imageBefore.Empty() && across != before && std::abs(turned - upright) <= 0.03 * upright;
      }, std::chrono::seconds(20)))
          << imageBefore.Width() << " x " << imageBefore.Height() << ", then " << now.Width() << " x " << now.Height();
      break;
    }
    case Fx::Enables: {
      bool e = false, c = false;
      EXPECT_TRUE(WaitFor([&] { return ItemState(r.other, false, &e, &c) && e; }, std::chrono::seconds(5)));
      break;
    }
    case Fx::Cancel: {
      const Window w = newWindow([&](Window c) { return progtest::Title(server_->Display(), c) == arg; });
      EXPECT_NE(w, 0u) << "no window titled " << arg;
      if (w == 0) break;
      EXPECT_TRUE(Dismiss(w));
      const Window box = newWindow([&](Window c) { return c != w; }, std::chrono::seconds(10), true);
      if (box) {
        EXPECT_EQ(TreeText(box).find("は、合格です"), std::string::npos) << TreeText(box);
        EXPECT_TRUE(Dismiss(box));
      }
      break;
    }
    case Fx::Confirm: {
      const std::string words = arg.substr(0, arg.find('|')), file = arg.substr(arg.find('|') + 1);
      const Window box = newWindow([&](Window c) { return TreeText(c).find(words) != std::string::npos; });
      EXPECT_NE(box, 0u) << "no box saying " << words;
      if (box == 0) break;
      const std::vector<TreeNode> tree = progtest::WindowTree(display_, box);
      const TreeNode* yes = FindNode(tree, [](const TreeNode& n) {
        return (n.id == 1 || n.id == 6) && n.type.find("Button") != std::string::npos;
      });
      ASSERT_NE(yes, nullptr) << TreeText(box);
      ClickIn(box, yes->rect);
      EXPECT_TRUE(WaitFor([&] { return !fs::exists(folder_ + file); }, std::chrono::seconds(20)));
      EXPECT_TRUE(fs::exists(home_.Path() + "/data/Trash/files/" + file));
      EXPECT_TRUE(fs::exists(home_.Path() + "/data/Trash/info/" + file + ".trashinfo"));
      break;
    }
    case Fx::Steps: {
      const std::string words = arg.substr(0, arg.find('|')), caption = arg.substr(arg.find('|') + 1);
      const Window box = newWindow([&](Window c) { return TreeText(c).find(words) != std::string::npos; });
      EXPECT_NE(box, 0u) << "no box saying " << words;
      if (box == 0) break;
      EXPECT_TRUE(Dismiss(box));
      const Window w = newWindow([&](Window c) { return c != box && progtest::Title(server_->Display(), c) == caption; });
      EXPECT_NE(w, 0u) << "no window titled " << caption;
      if (w) {
        EXPECT_TRUE(Dismiss(w));
      }
      break;
    }
    case Fx::Gone:
      EXPECT_TRUE(WaitFor([&] { return !fs::exists(folder_ + arg); }, std::chrono::seconds(20)));
      break;
    case Fx::Greyed: break;
  }
  // Standard error holds only the program's echo of the message a row
  // shows (every box's text goes there too), nothing else.
  {
    const std::string added = Stderr().substr(errBefore);
    const bool says =
        r.fx == Fx::Box || r.fx == Fx::File || r.fx == Fx::Steps || r.fx == Fx::Cancel || r.fx == Fx::Confirm;
    EXPECT_TRUE(added.empty() || (says && added.rfind("brelmonte: ", 0) == 0)) << added;
  }
  // Whatever opened is answered before the next row.
  CloseMenus();
  for (Window w : Others())
    if (std::find(othersBefore.begin(), othersBefore.end(), w) == othersBefore.end()) {
      ADD_FAILURE() << "left open: " << progtest::Title(server_->Display(), w) << " " << TreeText(w);
      Dismiss(w);
    }
}

void BrelmonteProgramMenusX11::StartScreen(int width, int height, bool withWindowManager) {
  if (plat_test::FindOnPath("xdotool").empty()) QON_SKIP_WITHOUT_TOOL("xdotool", "xdotool");
  if (plat_test::FindOnPath("convert").empty()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  if (withWindowManager && plat_test::FindOnPath("openbox").empty()) QON_SKIP_WITHOUT_TOOL("openbox", "openbox");
  width_ = width, height_ = height;
  server_ = std::make_unique<plat_test::XvfbServer>(width, height);
  if (server_->Display().empty()) QON_SKIP_WITHOUT_TOOL("Xvfb", "xvfb");
  XSetErrorHandler(&IgnoreXError);
  display_ = XOpenDisplay(server_->Display().c_str());
  ASSERT_NE(display_, nullptr);
  const std::string home = home_.Path();
  env_ = {"DISPLAY=" + server_->Display(), "HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
          "XDG_CONFIG_HOME=" + home + "/config", "XDG_RUNTIME_DIR=" + home_.Folder("run"),
          "TMPDIR=" + home_.Folder("tmp"), "PATH=" + home_.Folder("bin") + ":/usr/bin:/bin"};
  errPath_ = home + "/stderr.txt";
  x_ = "DISPLAY='" + server_->Display() + "' xdotool ";
  if (withWindowManager) {
    wm_ = progtest::StartWindowManager(plat_test::FindOnPath("openbox"), server_->Display(), env_, home + "/wm.txt");
    ASSERT_NE(wm_, nullptr) << "openbox did not start";
  }
  // The recording opener, and the debug switch of the user's settings.
  opened_ = home + "/opened";
  ASSERT_TRUE(apptest::WriteFile(home_.Folder("bin") + "xdg-open",
                                 "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened_ + "'\n"));
  ASSERT_EQ(::chmod((home_.Folder("bin") + "xdg-open").c_str(), 0755), 0);
  const std::string user = home + "/data/QON/MORVELIN Vantor 1.0";
  fs::create_directories(user);
  std::ofstream(user + "/MVDUser0.ini") << "[ENVIRONMENT]\nuDebugFlag=2\n";
  folder_ = home_.Folder("frames");
  bar_ = CMenuFunction::CreateMenuBar();
  ASSERT_TRUE(bar_);
}

// Starts the program on the frames' folder: its main window titled with
// the first of count frames, the splash gone, nothing on standard error.
void BrelmonteProgramMenusX11::StartProgram(int count) {
  app_ = std::make_unique<Started>(std::vector<std::string>{QON_BRELMONTE_PROGRAM, folder_}, env_, errPath_);
  ASSERT_TRUE(app_->Running());
  ASSERT_TRUE(WaitFor([&] { return (main_ = progtest::FindMainWindow(display_)) != 0; }, std::chrono::seconds(30)))
      << Stderr();
  ASSERT_TRUE(WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), main_, "   1/" + std::to_string(count)); },
                      std::chrono::seconds(30)));
  ASSERT_TRUE(WaitFor([&] { return !progtest::SplashShown(display_); }, std::chrono::seconds(20)));
  EXPECT_EQ(Stderr(), "");
}

// The first frame selected by a click on its cell, then shown by the View
// menu's preview display.
void BrelmonteProgramMenusX11::ShowFirstFrame(int count) {
  Box cells;
  ASSERT_TRUE(WaitFor([&] { return !(cells = progtest::PainterBox(progtest::Grab(display_, main_))).Empty(); },
                      std::chrono::seconds(30)));
  ASSERT_EQ(ClickAt(main_, cells.left + std::min(20, cells.Width() / 4), cells.top + cells.Height() / 2), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string end = "%)   1/" + std::to_string(count);
  CheckRow(Row{kFrame, 32816, Fx::Title, end.c_str()});
  ASSERT_TRUE(WaitFor([&] { return !ImageBox().Empty(); }, std::chrono::seconds(30)));
}

void BrelmonteProgramMenusX11::StartOnTheFirstFrame(int width, int height, bool withWindowManager) {
  StartScreen(width, height, withWindowManager);
  if (HasFatalFailure() || IsSkipped()) return;
  MakeFrames();
  if (HasFatalFailure()) return;
  StartProgram(2);
  if (HasFatalFailure()) return;
  ShowFirstFrame(2);
}

// The exit item ends the program.
void BrelmonteProgramMenusX11::Exit() {
  Window level = 0;
  TreeNode item;
  ASSERT_TRUE(OpenDownTo(57665, &level, &item));
  ASSERT_EQ(ClickIn(level, item.rect), 0);
  EXPECT_EQ(app_->Wait(std::chrono::seconds(20)), 0);
}

// The frames: a small DNG with a JPEG preview, and a JPEG; a gradient
// each, wider than high, so that turns show. Then the suite's own files.
void BrelmonteProgramMenusX11::MakeFrames() {
  const std::string home = home_.Path();
  const std::string preview = home + "/preview.jpg";
  ASSERT_EQ(std::system(("convert -size 96x64 gradient:red-blue '" + preview + "'").c_str()), 0);
  const std::string writer = fs::path(QON_RESOURCES_DIR).parent_path().string() + "/QonE/bayer/tests/dng_write.py";
  ASSERT_EQ(std::system(("python3 '" + writer + "' '" + folder_ + "A.dng' --width 192 --height 128 --gradient "
                         "60000:30000:10000 --jpeg-preview '" + preview + "' >/dev/null")
                            .c_str()),
            0);
  ASSERT_EQ(std::system(("convert -size 120x80 gradient:yellow-navy '" + folder_ + "B.jpg'").c_str()), 0);
  if (prepare_) prepare_();
}

void BrelmonteProgramMenusX11::Walk(int width, int height, bool withWindowManager) {
  StartScreen(width, height, withWindowManager);
  if (HasFatalFailure() || IsSkipped()) return;
  MakeFrames();
  if (HasFatalFailure()) return;

  // Every command of the bar has a row, or is one the walk leaves out.
  {
    std::set<uint32_t> all, walked;
    Commands(*bar_, &all);
    for (const Row& r : kRows) walked.insert(r.command);
    for (uint32_t c : all)
      if (!walked.count(c) && !kLeftOut.count(c)) ADD_FAILURE() << "no row for " << c;
  }
  // The debug menu's entry the frame adds.
  {
    plat::Menu* debug = nullptr;
    int32_t at = -1;
    ASSERT_TRUE(bar_->Find(32780, plat::kMfByCommand, &debug, &at));
    debug->InsertMenu(uint32_t(at + 1), plat::kMfByPosition | plat::kMfString, 32805, "汎用ﾌｫｰﾏｯﾄを開く");
  }

  StartProgram(2);
  if (HasFatalFailure()) return;
  // A toolbar button names itself: resting on ⓘ shows a tip window just
  // below it.
  {
    TreeNode info;
    ASSERT_TRUE(ToolButton(57664, &info));
    const int cx = (info.rect.left + info.rect.right) / 2, cy = (info.rect.top + info.rect.bottom) / 2;
    ASSERT_EQ(Run("mousemove --window " + std::to_string(main_) + " " + std::to_string(cx - 2) + " " +
                  std::to_string(cy) + " sleep 0.2 mousemove --window " + std::to_string(main_) + " " +
                  std::to_string(cx) + " " + std::to_string(cy)),
              0);
    EXPECT_TRUE(WaitFor([&] {
      for (Window w : MenuWindows()) {
        XWindowAttributes a;
        int x = 0, y = 0;
        Window child = 0;
        if (!XGetWindowAttributes(display_, w, &a) || a.height > 40) continue;
        XTranslateCoordinates(display_, main_, DefaultRootWindow(display_), info.rect.left, info.rect.bottom, &x, &y,
                              &child);
        if (a.y >= y && a.y <= y + 40 && std::abs(a.x - x) <= info.rect.Width() + 40) return true;
      }
      return false;
    }, std::chrono::seconds(5))) << "no tooltip under the button";
    ASSERT_EQ(Run("mousemove --window " + std::to_string(main_) + " 5 " + std::to_string(height_ / 2)), 0);
  }
  State state = kFolder;
  for (const Row& r : kRows) {
    if (r.state == kFrame && state == kFolder) {
      ShowFirstFrame(2);
      if (HasFatalFailure()) break;
    }
    state = r.state;
    CheckRow(r);
    if (HasFatalFailure()) break;
  }
  Exit();
}

bool BrelmonteProgramMenusX11::ListItem(Window dialog, const std::string& name, TreeNode* out) const {
  return WaitFor([&] {
    const std::vector<TreeNode> tree = progtest::WindowTree(display_, dialog);
    const TreeNode* n = FindNode(tree, [&](const TreeNode& t) { return t.type == "ListItem" && t.text == name; });
    if (n) *out = *n;
    return n != nullptr;
  }, std::chrono::seconds(10));
}

bool BrelmonteProgramMenusX11::ChooseOn(Window dialog, const std::string& name, const std::vector<std::string>& path,
                                        bool* greyed) {
  CloseMenus();
  TreeNode item;
  if (!ListItem(dialog, name, &item)) {
    ADD_FAILURE() << "no item " << name << " in the list";
    return false;
  }
  // A click selects the folder, the right click opens its menu.
  const int cx = item.rect.left + std::min(10, item.rect.Width() / 2), cy = (item.rect.top + item.rect.bottom) / 2;
  std::vector<Window> before = MenuWindows();
  Run("mousemove --window " + std::to_string(dialog) + " " + std::to_string(cx) + " " + std::to_string(cy) +
      " click 1 sleep 0.3 click 3");
  std::vector<TreeNode> items;
  Window level = AwaitLevel(before, &items);
  for (size_t i = 0; level != 0 && i < path.size(); ++i) {
    const std::string& want = path[i];
    const TreeNode* n = FindNode(items, [&](const TreeNode& t) {
      if (t.type.rfind("Menu", 0) != 0) return false;
      return want[0] == '#' ? t.type != "MenuPopup" && t.id == std::stoi(want.substr(1)) : t.text == want;
    });
    if (n == nullptr) {
      std::string listed;
      for (const TreeNode& t : items) listed += " [" + t.text + "]";
      ADD_FAILURE() << "no " << want << " in the menu:" << listed;
      return false;
    }
    if (greyed) *greyed = !n->enabled;
    if (!n->enabled) {
      CloseMenus();
      return false;
    }
    before = MenuWindows();
    ClickIn(level, n->rect);
    if (n->type == "MenuPopup") level = AwaitLevel(before, &items);
  }
  if (level == 0) ADD_FAILURE() << "no menu on " << name;
  return level != 0;
}

// The open dialog's file list: the context menu of a folder, every item
// clicked, its effect read on disk and in the list.
void BrelmonteProgramMenusX11::FolderMenus(int width, int height, bool withWindowManager) {
  const std::string desktop = home_.Folder("Desktop"), sendTo = home_.Path() + "/data/MorvelinVantor/SendTo/";
  prepare_ = [&] {
    for (const char* f : {"Sea/Deep", "Cut", "Into"}) fs::create_directories(desktop + f);
    std::ofstream(desktop + "Sea/a.txt") << "sea\n";
    std::ofstream(desktop + "Cut/b.txt") << "cut\n";
    ASSERT_EQ(std::system(("convert -size 40x30 xc:teal '" + desktop + "Sea/wave.jpg'").c_str()), 0);
    fs::create_directories(sendTo + "Box");
  };
  StartScreen(width, height, withWindowManager);
  if (IsSkipped() || HasFatalFailure()) return;
  MakeFrames();
  if (HasFatalFailure()) return;
  StartProgram(2);
  if (HasFatalFailure()) return;
  Window level = 0;
  TreeNode open;
  ASSERT_TRUE(OpenDownTo(32861, &level, &open));
  const std::vector<Window> before = Others();
  ASSERT_EQ(ClickIn(level, open.rect), 0);
  Window dialog = 0;
  ASSERT_TRUE(WaitFor([&] {
    for (Window w : Others())
      if (std::find(before.begin(), before.end(), w) == before.end() &&
          progtest::Title(server_->Display(), w) == "ファイルを開く")
        dialog = w;
    return dialog != 0;
  }, std::chrono::seconds(20)));
  const auto exists = [](const std::string& path) {
    return WaitFor([&] { return fs::exists(fs::symlink_status(path)); }, std::chrono::seconds(10));
  };
  const auto gone = [](const std::string& path) {
    return WaitFor([&] { return !fs::exists(fs::symlink_status(path)); }, std::chrono::seconds(10));
  };
  const auto quiet = [&](size_t from) {
    const std::string added = Stderr().substr(from);
    EXPECT_TRUE(added.empty()) << added;
  };
  size_t err = Stderr().size();

  // 送る > Box: the folder is copied into the Send To folder's Box.
  ASSERT_TRUE(ChooseOn(dialog, "Sea", {"送る(&N)", "#4096"}));
  EXPECT_TRUE(exists(sendTo + "Box/Sea/a.txt"));
  EXPECT_EQ(apptest::ReadFile(sendTo + "Box/Sea/a.txt"), "sea\n");
  EXPECT_TRUE(fs::exists(desktop + "Sea/a.txt"));
  // コピー, then 貼り付け on another folder: a copy inside it.
  ASSERT_TRUE(ChooseOn(dialog, "Sea", {"コピー(&C)"}));
  ASSERT_TRUE(ChooseOn(dialog, "Into", {"貼り付け(&P)"}));
  EXPECT_TRUE(exists(desktop + "Into/Sea/wave.jpg"));
  EXPECT_TRUE(fs::exists(desktop + "Sea/wave.jpg"));
  // 切り取り, then 貼り付け: the folder moves.
  ASSERT_TRUE(ChooseOn(dialog, "Cut", {"切り取り(&T)"}));
  ASSERT_TRUE(ChooseOn(dialog, "Into", {"貼り付け(&P)"}));
  EXPECT_TRUE(exists(desktop + "Into/Cut/b.txt"));
  EXPECT_TRUE(gone(desktop + "Cut"));
  // ショートカットの作成: a link to the folder beside it, in the list.
  ASSERT_TRUE(ChooseOn(dialog, "Sea", {"ショートカットの作成(&S)"}));
  const std::string link = desktop + "Seaへのｼｮｰﾄｶｯﾄ.lnk";
  ASSERT_TRUE(exists(link));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::canonical(link), fs::canonical(desktop + "Sea"));
  quiet(err);
  // プロパティ: a box naming the folder's type.
  err = Stderr().size();
  {
    const std::vector<Window> shown = Others();
    ASSERT_TRUE(ChooseOn(dialog, "Sea", {"プロパティ(&R)"}));
    Window box = 0;
    EXPECT_TRUE(WaitFor([&] {
      for (Window w : Others())
        if (std::find(shown.begin(), shown.end(), w) == shown.end() &&
            TreeText(w).find("ファイル フォルダ") != std::string::npos)
          box = w;
      return box != 0;
    }, std::chrono::seconds(10)));
    if (box) {
      EXPECT_TRUE(Dismiss(box));
    }
  }
  err = Stderr().size();
  // 削除: the folder goes to the trash, and out of the list.
  ASSERT_TRUE(ChooseOn(dialog, "Into", {"削除(&D)"}));
  EXPECT_TRUE(gone(desktop + "Into"));
  EXPECT_TRUE(exists(home_.Path() + "/data/Trash/files/Into/Cut/b.txt"));
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<TreeNode> tree = progtest::WindowTree(display_, dialog);
    return FindNode(tree, [](const TreeNode& t) { return t.type == "ListItem" && t.text == "Into"; }) == nullptr;
  }, std::chrono::seconds(10)));
  // 名前の変更: the name edited in place.
  bool greyed = false;
  if (ChooseOn(dialog, "Sea", {"名前の変更(&M)"}, &greyed)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Run("type --delay 60 Sky");
    Run("key Return");
    EXPECT_TRUE(exists(desktop + "Sky/a.txt"));
    EXPECT_TRUE(gone(desktop + "Sea"));
  } else {
    EXPECT_TRUE(greyed);
  }
  const std::string opened = fs::exists(desktop + "Sky") ? "Sky" : "Sea";
  // 開く: the list shows what the folder holds.
  ASSERT_TRUE(ChooseOn(dialog, opened, {"開く(&O)"}));
  TreeNode inside;
  EXPECT_TRUE(ListItem(dialog, "Deep", &inside)) << [&] {
    std::string listed;
    for (const TreeNode& t : progtest::WindowTree(display_, dialog)) listed += " [" + t.type + ":" + t.text + "]";
    return listed;
  }();
  quiet(err);
  EXPECT_TRUE(Dismiss(dialog));
  progtest::Close(display_, main_);
  EXPECT_EQ(app_->Wait(std::chrono::seconds(20)), 0) << Stderr();
}

}  // namespace

TEST_F(BrelmonteProgramMenusX11, EveryItemAndButtonDoesItsWorkAt800x600WithoutAWindowManager) { Walk(800, 600, false); }

TEST_F(BrelmonteProgramMenusX11, EveryItemAndButtonDoesItsWorkAt1600x1000UnderOpenbox) { Walk(1600, 1000, true); }

// The bundled sample, a photographed colour chart, in the single preview
// at 800x600: the background round the picture is grey; the skin tool on
// this camera, which has no skin matrix, says so in one box and ends; with
// the chart's four corners clicked, the automatic linear matrix writes the
// sRGB and Adobe RGB parameter files into MatchingResult beside the frame.
TEST_F(BrelmonteProgramMenusX11, TheSampleChartGivesItsLinearMatrixFilesOnAGreyBackgroundAt800x600) {
  const fs::path sample = fs::path(QON_RESOURCES_DIR) / "sample" / "canon_powershot_g2_CRW_0304.CRW";
  if (!fs::exists(sample)) GTEST_SKIP() << "no bundled sample";
  StartScreen(800, 600, false);
  if (HasFatalFailure() || IsSkipped()) return;
  fs::copy_file(sample, folder_ + sample.filename().string());
  StartProgram(1);
  if (HasFatalFailure()) return;
  ShowFirstFrame(1);
  if (HasFatalFailure()) return;
  const Box area = progtest::PreviewArea(progtest::WindowTree(display_, main_));
  ASSERT_FALSE(area.Empty());
  Box picture;
  ASSERT_TRUE(WaitFor([&] {
    picture = ImageBox();
    return !picture.Empty() && picture.top > area.top + 8;
  }, std::chrono::seconds(30))) << "no picture with a band above it";
  // The band above the picture, as the server holds it.
  {
    const Pixels p = progtest::Grab(display_, main_);
    long grey = 0, other = 0;
    for (int y = area.top + 2; y < picture.top - 2; ++y)
      for (int x = picture.left; x < picture.right; ++x)
        (p.At(x, y) == progtest::kPreviewBackground ? grey : other) += 1;
    EXPECT_GT(grey, 1000);
    EXPECT_EQ(other, 0) << "of the band's pixels are not grey";
  }
  // Points of the picture by their share of its width and height: the
  // chart's patches span 7 % to 92 % across and 9.5 % to 84 % down.
  const auto at = [&](double fx, double fy) {
    return std::to_string(picture.left + int(fx * picture.Width())) + " " +
           std::to_string(picture.top + int(fy * picture.Height()));
  };
  const std::string window = " --window " + std::to_string(main_) + " ";

  // F4, then a drag over the white patch.
  const std::vector<Window> before = Others();
  ASSERT_EQ(Run("windowfocus --sync " + std::to_string(main_) + " key F4 sleep 0.3 mousemove" + window +
                at(0.13, 0.75) + " mousedown 1 mousemove" + window + at(0.14, 0.76) + " sleep 0.2 mousemove" + window +
                at(0.15, 0.77) + " mouseup 1"),
            0);
  Window box = 0;
  ASSERT_TRUE(WaitFor([&] {
    for (Window w : Others())
      if (std::find(before.begin(), before.end(), w) == before.end()) box = w;
    return box != 0;
  }, std::chrono::seconds(20))) << "no box after the skin tool";
  EXPECT_NE(TreeText(box).find("の美肌色１の設定が存在しないため、この機能は使えません。"), std::string::npos)
      << TreeText(box);
  ASSERT_TRUE(Dismiss(box));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  for (Window w : Others()) {
    ADD_FAILURE() << "a second box: " << TreeText(w);
    Dismiss(w);
  }

  // The chart's corners, top left, top right, bottom right, bottom left;
  // then the automatic linear matrix.
  for (const std::string& corner : {at(0.072, 0.096), at(0.923, 0.093), at(0.923, 0.84), at(0.072, 0.84)})
    ASSERT_EQ(Run("mousemove" + window + corner + " click 1 sleep 0.4"), 0);
  Window level = 0;
  TreeNode item;
  ASSERT_TRUE(OpenDownTo(32919, &level, &item));
  ASSERT_EQ(ClickIn(level, item.rect), 0);
  const fs::path results = fs::path(folder_) / "MatchingResult";
  std::map<std::string, fs::path> written;
  const std::regex name("canon_powershot_g2_CRW_0304\\(\\d+K[+-]\\d+C\\)_D65_(sRGB|adobeRGB)\\.mvd");
  EXPECT_TRUE(WaitFor([&] {
    std::error_code ec;
    if (fs::is_directory(results, ec))
      for (const auto& e : fs::directory_iterator(results, ec)) {
        std::smatch m;
        const std::string n = e.path().filename().string();
        if (std::regex_match(n, m, name) && fs::file_size(e.path(), ec) > 0) written[m[1]] = e.path();
      }
    return written.size() == 2 || !Others().empty();
  }, std::chrono::seconds(120))) << Stderr();
  for (Window w : Others()) {
    ADD_FAILURE() << "a box: " << TreeText(w);
    Dismiss(w);
  }
  ASSERT_EQ(written.size(), 2u) << Stderr();
  // The fitted matrix is the set's own preset, no longer the unit matrix.
  const std::string text = apptest::ReadFile(written["sRGB"].string());
  const size_t own = text.find("[CM_SET]");
  ASSERT_NE(own, std::string::npos);
  const size_t row = text.find("MatrixR=", own);
  ASSERT_NE(row, std::string::npos);
  EXPECT_NE(text.compare(row, 13, "MatrixR=1,0,0"), 0) << text.substr(row, 60);
  Exit();
}

TEST_F(BrelmonteProgramMenusX11, AFoldersContextMenuInTheOpenDialogDoesEachItemsWorkAt800x600WithoutAWindowManager) {
  FolderMenus(800, 600, false);
}

TEST_F(BrelmonteProgramMenusX11, AFoldersContextMenuInTheOpenDialogDoesEachItemsWorkAt1600x1000UnderOpenbox) {
  FolderMenus(1600, 1000, true);
}

namespace {

// The detailed develop dialog (the debug menu's 詳細ＵＩ使用) on a real raw
// of the corpus, on the screen of each test: the item, clicked, puts the
// dialog in the panel's place; each of its six pages, chosen by its
// button, shows every control within the column (scrolled by its bar where
// the column is short); one edit on each page (a click on a radio button
// or a slider's track) changes the preview's pixels and the frame's
// parameter file; the item clicked again brings the standard panel back
// with the same picture and the exposure the dialog set; Undo (Edit menu)
// brings the look before the last edit back. Nothing on standard error.
class BrelmonteProgramDetailedX11 : public BrelmonteProgramMenusX11 {
protected:
  // The preview's pixels.
  struct Look {
    Box box;
    std::vector<uint32_t> px;
  };
  Look LookNow() const {
    const Pixels p = progtest::Grab(display_, main_);
    Look l;
    l.box = progtest::ShownBox(p);
    for (int y = l.box.top; y < l.box.bottom; y += 2)
      for (int x = l.box.left; x < l.box.right; x += 2) l.px.push_back(p.At(x, y));
    return l;
  }
  // Mean difference in levels (0..255) over the channels; large when the
  // boxes differ.
  static double Difference(const Look& a, const Look& b) {
    if (a.px.empty() || a.px.size() != b.px.size()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.px.size(); ++i)
      for (int s = 0; s < 24; s += 8) sum += std::abs(int((a.px[i] >> s) & 0xFF) - int((b.px[i] >> s) & 0xFF));
    return sum / (3.0 * double(a.px.size()));
  }
  // The share of pixels of which a channel moved by more than 6 levels.
  static double Share(const Look& a, const Look& b) {
    if (a.px.empty() || a.px.size() != b.px.size()) return 1.0;
    size_t moved = 0;
    for (size_t i = 0; i < a.px.size(); ++i)
      for (int s = 0; s < 24; s += 8)
        if (std::abs(int((a.px[i] >> s) & 0xFF) - int((b.px[i] >> s) & 0xFF)) > 6) {
          ++moved;
          break;
        }
    return double(moved) / double(a.px.size());
  }
  // The mean of each channel (0..255) over the middle ninth of the
  // preview (the picture's middle, whatever the zoom that fits it).
  std::array<double, 3> MiddleMeans() const {
    const Pixels p = progtest::Grab(display_, main_);
    const Box b = progtest::ShownBox(p);
    std::array<double, 3> m{};
    long n = 0;
    for (int y = b.top + b.Height() / 3; y < b.bottom - b.Height() / 3; ++y)
      for (int x = b.left + b.Width() / 3; x < b.right - b.Width() / 3; ++x, ++n)
        for (int c = 0; c < 3; ++c) m[size_t(c)] += double((p.At(x, y) >> (16 - 8 * c)) & 0xFF);
    for (double& v : m) v /= double(std::max<long>(1, n));
    return m;
  }
  // The picture the preview comes to: two grabs 300 ms apart that agree,
  // the program having done next to nothing in between (less than a
  // quarter of a core). A slow develop shows a coarse rendering for
  // longer than that while it works on the finer one, and an edit such
  // as the demosaic shows only in the finest.
  Look Settled() const {
    constexpr auto kApart = std::chrono::milliseconds(300);
    Look last = LookNow(), now;
    long long busy = progtest::BusyNanoseconds(app_->Pid());
    WaitFor([&] {
      std::this_thread::sleep_for(kApart);
      now = LookNow();
      const long long busyNow = progtest::BusyNanoseconds(app_->Pid());
      // A thread that ended between the readings takes its time along (the
      // sum falls): not taken as quiet, the next round tells.
      const long long spent = busyNow - busy;
      const bool quiet = busy >= 0 && busyNow >= 0 && spent >= 0 &&
                         spent < std::chrono::duration_cast<std::chrono::nanoseconds>(kApart).count() / 4;
      const bool same = quiet && !now.px.empty() && Difference(now, last) < 0.05;
      last = now;
      busy = busyNow;
      return same;
    }, std::chrono::seconds(30));
    return now;
  }
  // The column the dialog shows in, its bar (null while not needed) and
  // the page shown (the dialog itself or one of its pages).
  struct Column {
    std::vector<TreeNode> tree;
    const TreeNode* place = nullptr;
    const TreeNode* bar = nullptr;
    const TreeNode* page = nullptr;
  };
  Column ColumnNow(const std::string& pageType) const {
    Column c;
    c.tree = progtest::WindowTree(display_, main_);
    c.place = FindNode(c.tree, [](const TreeNode& n) { return n.visible && n.type == "CDlgControlScroller"; });
    if (c.place == nullptr) return c;
    c.bar = FindNode(c.tree, [](const TreeNode& n) { return n.visible && n.type == "plat::ScrollBar" && n.id == 1902; },
                     c.place->handle);
    c.page = FindNode(c.tree, [&](const TreeNode& n) { return n.visible && n.type == pageType; }, c.place->handle);
    return c;
  }
  // The right edge the controls must keep to.
  static int RightOf(const Column& c) { return c.bar ? c.bar->rect.left : c.place->rect.right; }
  static bool InView(const Column& c, const TreeNode& n) {
    return n.rect.top >= c.place->rect.top && n.rect.bottom <= c.place->rect.bottom;
  }
  // A page up (or down) by a click on the bar's track.
  void Page(const Column& c, bool up) const {
    if (c.bar) ClickAt(main_, (c.bar->rect.left + c.bar->rect.right) / 2, up ? c.bar->rect.top + 20 : c.bar->rect.bottom - 20);
  }
  void ToTop(const std::string& pageType) const {
    for (int i = 0; i < 10; ++i) {
      const Column c = ColumnNow(pageType);
      if (c.bar == nullptr || c.page == nullptr || c.page->rect.top >= c.place->rect.top) return;
      Page(c, true);
    }
  }
  // From the top down, page by page: calls each(column) at every place.
  void Scan(const std::string& pageType, const std::function<bool(const Column&)>& each) const {
    ToTop(pageType);
    int lastTop = INT32_MIN;
    for (int i = 0; i < 12; ++i) {
      const Column c = ColumnNow(pageType);
      if (c.place == nullptr || c.page == nullptr) return;
      if (c.page->rect.top == lastTop || each(c) || c.bar == nullptr) return;
      lastTop = c.page->rect.top;
      Page(c, false);
    }
  }
  void CheckPages(int width, int height, bool withWindowManager);
};

struct PageEdit {
  const char* button;  // the page's button
  const char* type;    // the page's window class
  std::vector<std::string> labels;  // radio buttons to click, the first enabled that changes the picture
  int slider = 0;      // else the slider whose track is clicked at its right end
  bool mayBeGreyed = false;  // the raw may carry none of the page's groups (every control greyed)
};
const PageEdit kPageEdits[] = {
    {"1", "brelwin::CDlgControl", {"ニアレストネイバー", "バイリニア", "ベイヤー"}},
    {"2", "brelwin::CDlgControl2", {}, 1042},
    {"3", "brelwin::CDlgControl3", {"マニュアル指定", "オート", "なし"}},
    {"4", "brelwin::CDlgControl4", {"なし(RAWダイレクト)", "リニアマトリックス指定"}},
    {"5", "brelwin::CDlgControl5", {"モノクロ", "なし(RAWダイレクト)"}},
    {"6", "brelwin::CDlgControl6", {"マニュアル指定(cos^4)", "なし(RAWダイレクト)", "マニュアル指定"}, 0, true},
};

std::string Describe(const TreeNode& n) {
  return n.type + " " + std::to_string(n.id) + " \"" + n.text + "\" at " + std::to_string(n.rect.left) + "," +
         std::to_string(n.rect.top) + "-" + std::to_string(n.rect.right) + "," + std::to_string(n.rect.bottom);
}

}  // namespace

void BrelmonteProgramDetailedX11::CheckPages(int width, int height, bool withWindowManager) {
  StartScreen(width, height, withWindowManager);
  if (HasFatalFailure() || IsSkipped()) return;
  fs::path raw;
  const fs::path crw = fs::path(QON_TEST_CORPUS_DIR) / "CRW";
  if (fs::is_directory(crw))
    for (const auto& e : fs::directory_iterator(crw))
      if (e.is_regular_file()) raw = e.path();
  if (raw.empty()) GTEST_SKIP() << "no CRW in the corpus (" << crw << ")";
  fs::copy_file(raw, folder_ + raw.filename().string());
  const std::string mvd = folder_ + raw.stem().string() + ".mvd";
  StartProgram(1);
  if (HasFatalFailure()) return;
  // The window as large as the screen lets it be, its frame included (as
  // the user makes it).
  const int wantW = withWindowManager ? width - 20 : width, wantH = withWindowManager ? height - 60 : height;
  XMoveResizeWindow(display_, main_, 0, 0, unsigned(wantW), unsigned(wantH));
  XSync(display_, False);
  ASSERT_TRUE(WaitFor([&] {
    XWindowAttributes a;
    return XGetWindowAttributes(display_, main_, &a) && a.width == wantW && a.height == wantH;
  }, std::chrono::seconds(10)));
  ShowFirstFrame(1);
  if (HasFatalFailure()) return;
  std::vector<TreeNode> tree;
  ASSERT_EQ(ShownPanel(&tree), "standard");
  const TreeNode* standard =
      FindNode(tree, [](const TreeNode& n) { return n.visible && n.type == "brelwin::CDlgControlProductVer10"; });
  ASSERT_NE(standard, nullptr);
  const Box panelBox = standard->rect;
  const Box client = tree[0].rect;

  // The item puts the dialog in the panel's place.
  Window level = 0;
  TreeNode item;
  ASSERT_TRUE(OpenDownTo(32807, &level, &item));
  ASSERT_EQ(ClickIn(level, item.rect), 0);
  ASSERT_TRUE(WaitFor([&] { return ShownPanel() == "detailed"; }, std::chrono::seconds(5))) << ShownPanel();
  bool enabled = false, checked = false;
  EXPECT_TRUE(ItemState(32807, false, &enabled, &checked) && checked);
  Column c = ColumnNow(kPageEdits[0].type);
  ASSERT_NE(c.place, nullptr);
  ASSERT_NE(c.page, nullptr);
  std::printf("[ figure ] %dx%d: panel %d..%d, detailed column %d..%d x %d..%d, bar %s\n", width, height,
              panelBox.left, panelBox.right, c.place->rect.left, c.place->rect.right, c.place->rect.top,
              c.place->rect.bottom, c.bar ? "shown" : "none");
  // On the panel's side, inside the window.
  EXPECT_EQ(c.place->rect.right, panelBox.right);
  EXPECT_TRUE(c.place->rect.left >= client.left && c.place->rect.right <= client.right &&
              c.place->rect.top >= client.top && c.place->rect.bottom <= client.bottom);
  // Every edit previews at once.
  const TreeNode* preview = FindNode(c.tree, [](const TreeNode& n) { return n.visible && n.id == 1157; }, c.page->handle);
  ASSERT_NE(preview, nullptr);
  ASSERT_EQ(ClickIn(main_, preview->rect), 0);
  EXPECT_EQ(Stderr(), "");

  Look before = Settled(), lastBefore;
  ASSERT_FALSE(before.px.empty());
  std::string stored = apptest::ReadFile(mvd);
  for (const PageEdit& e : kPageEdits) {
    SCOPED_TRACE(std::string("page ") + e.button);
    if (e.button != std::string("1")) {
      ToTop(kPageEdits[0].type);
      c = ColumnNow(kPageEdits[0].type);
      const TreeNode* shown = nullptr;
      for (const PageEdit& p : kPageEdits)
        if ((shown = FindNode(c.tree, [&](const TreeNode& n) { return n.visible && n.type == p.type; })) != nullptr) break;
      ASSERT_NE(shown, nullptr);
      const TreeNode* button = FindNode(c.tree, [&](const TreeNode& n) {
        return n.visible && n.type == "plat::Button" && n.text == e.button;
      }, shown->handle);
      ASSERT_NE(button, nullptr);
      ASSERT_EQ(ClickIn(main_, button->rect), 0);
      ASSERT_TRUE(WaitFor([&] { return ColumnNow(e.type).page != nullptr; }, std::chrono::seconds(5)));
    }
    // Every control within the column's width, its top and bottom each in
    // view at some place of the bar.
    std::map<uint64_t, std::string> unseenTop, unseenBottom;
    std::vector<std::string> wide;
    bool first = true;
    Scan(e.type, [&](const Column& col) {
      for (const TreeNode& n : col.tree) {
        if (!n.visible || n.handle == col.page->handle ||
            !FindNode(col.tree, [&](const TreeNode& m) { return &m == &n; }, col.page->handle))
          continue;
        if (first) {
          unseenTop[n.handle] = unseenBottom[n.handle] = Describe(n);
          if (n.rect.left < col.place->rect.left || n.rect.right > RightOf(col)) wide.push_back(Describe(n));
        }
        if (n.rect.top >= col.place->rect.top && n.rect.top < col.place->rect.bottom) unseenTop.erase(n.handle);
        if (n.rect.bottom > col.place->rect.top && n.rect.bottom <= col.place->rect.bottom)
          unseenBottom.erase(n.handle);
      }
      first = false;
      return false;
    });
    EXPECT_TRUE(wide.empty()) << wide.size() << " controls wider than the column, first " << wide.front();
    EXPECT_TRUE(unseenTop.empty() && unseenBottom.empty())
        << unseenTop.size() + unseenBottom.size() << " ends never in view, first "
        << (unseenTop.empty() ? unseenBottom.begin()->second : unseenTop.begin()->second);
    EXPECT_EQ(Stderr(), "");

    // The edit: the preview and the parameter file change.
    bool changed = false, greyed = true;
    std::vector<std::string> tried;
    const auto edit = [&](const std::function<bool(const TreeNode&)>& which, bool atRight) {
      bool clicked = false;
      Scan(e.type, [&](const Column& col) {
        const TreeNode* n = FindNode(col.tree, [&](const TreeNode& t) { return t.visible && which(t); }, col.page->handle);
        if (n == nullptr || !InView(col, *n)) return false;
        tried.push_back(Describe(*n) + (n->enabled ? "" : " (greyed)"));
        if (!n->enabled) return true;
        greyed = false;
        ClickAt(main_, atRight ? n->rect.right - 3 : n->rect.left + 6, (n->rect.top + n->rect.bottom) / 2);
        clicked = true;
        return true;
      });
      if (!clicked) return false;
      // The picture it comes to (a quick one may show first).
      WaitFor([&] { return Share(LookNow(), before) > 0.002; }, std::chrono::seconds(10));
      return Share(Settled(), before) > 0.002;
    };
    if (e.slider != 0) {
      changed = edit([&](const TreeNode& t) { return t.id == e.slider; }, true);
    } else {
      for (const std::string& label : e.labels)
        if ((changed = edit([&](const TreeNode& t) { return t.text == label; }, false))) break;
    }
    std::string all;
    for (const std::string& t : tried) all += t + "; ";
    if (greyed && e.mayBeGreyed) {
      std::printf("[ figure ] page %s: every group greyed for this raw (%s)\n", e.button, all.c_str());
      continue;
    }
    EXPECT_TRUE(changed) << "the preview did not change; tried " << all;
    lastBefore = before;
    before = Settled();
    std::printf("[ figure ] page %s: %.2f %% of the preview's pixels changed, by %.2f levels on average (%s)\n",
                e.button, 100.0 * Share(before, lastBefore), Difference(before, lastBefore), all.c_str());
    if (!changed) {
      const Column col = ColumnNow(e.type);
      std::string usable;
      for (const TreeNode& n : col.tree)
        if (n.visible && n.enabled && col.page && FindNode(col.tree, [&](const TreeNode& m) { return &m == &n; }, col.page->handle))
          usable += Describe(n) + "\n";
      ADD_FAILURE() << "enabled on the page:\n" << usable;
    }
    EXPECT_TRUE(WaitFor([&] { return apptest::ReadFile(mvd) != stored; }, std::chrono::seconds(10)))
        << "the parameter file stayed";
    stored = apptest::ReadFile(mvd);
    EXPECT_EQ(Stderr(), "");
  }
  // The exposure the second page set, as the file holds it.
  QonGDevelopParam set;
  QonYPathSpecA path;
  ASSERT_EQ(path.SetText(mvd.c_str()), 0);
  ASSERT_EQ(set.ReadFile(path), 0);
  const QonGDPBrightness* bias = set.brightness.GetAt(set.brightness.GetMethod());
  ASSERT_NE(bias, nullptr);

  // Undo (the dialog still shown): the look before the last edit.
  ASSERT_TRUE(OpenDownTo(32836, &level, &item));
  EXPECT_TRUE(item.enabled);
  ASSERT_EQ(ClickIn(level, item.rect), 0);
  EXPECT_TRUE(WaitFor([&] { return Share(LookNow(), lastBefore) < 0.002; }, std::chrono::seconds(20)))
      << "undo left " << 100.0 * Share(LookNow(), lastBefore) << " % of the pixels unlike the look before";
  before = Settled();
  EXPECT_EQ(Stderr(), "");

  // Back to the standard panel: the same picture (the tool bar back above
  // it, so compared by its colours), its exposure the dialog's.
  stored = apptest::ReadFile(mvd);
  const std::array<double, 3> was = MiddleMeans();
  ASSERT_TRUE(OpenDownTo(32807, &level, &item));
  ASSERT_EQ(ClickIn(level, item.rect), 0);
  ASSERT_TRUE(WaitFor([&] { return ShownPanel(&tree) == "standard"; }, std::chrono::seconds(5))) << ShownPanel();
  EXPECT_TRUE(ItemState(32807, false, &enabled, &checked) && !checked);
  standard = FindNode(tree, [](const TreeNode& n) { return n.visible && n.type == "brelwin::CDlgControlProductVer10"; });
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(standard->rect.left, panelBox.left);
  EXPECT_EQ(standard->rect.right, panelBox.right);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  Settled();
  const std::array<double, 3> now = MiddleMeans();
  std::printf("[ figure ] the picture's middle: r %.1f g %.1f b %.1f with the dialog, %.1f %.1f %.1f with the panel\n",
              was[0], was[1], was[2], now[0], now[1], now[2]);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(now[size_t(i)], was[size_t(i)], 3.0) << "channel " << i << ": the picture changed with the panel";
  }
  EXPECT_EQ(apptest::ReadFile(mvd), stored);
  const TreeNode* exposure = FindNode(tree, [](const TreeNode& n) { return n.type == "CBrelExposureEditSliderCtrl"; });
  ASSERT_NE(exposure, nullptr);
  const TreeNode* text =
      FindNode(tree, [](const TreeNode& n) { return n.type == "CBrelEdit" && n.id == 1004 && n.visible; }, exposure->handle);
  ASSERT_NE(text, nullptr);
  std::printf("[ figure ] exposure: file %+.2f EV, panel \"%s\"\n", bias->BiasEV, text->text.c_str());
  EXPECT_GT(std::abs(bias->BiasEV), 0.05) << "the second page's slider left the exposure at 0";
  EXPECT_NEAR(std::atof(text->text.c_str()), bias->BiasEV, 0.051) << text->text;
  EXPECT_EQ(Stderr(), "");
  Exit();
}

TEST_F(BrelmonteProgramDetailedX11, EveryPageFitsAndItsEditReachesThePreviewAndTheFileAt800x600WithoutAWindowManager) {
  CheckPages(800, 600, false);
}

TEST_F(BrelmonteProgramDetailedX11, EveryPageFitsAndItsEditReachesThePreviewAndTheFileAt1600x1000UnderOpenbox) {
  CheckPages(1600, 1000, true);
}

namespace {

// Every dropped list as the keyboard meets it, in one program start at
// 800 x 600 without a window manager, on the two test-made frames, the
// first in the preview: each list of the table, clicked (it drops) and
// closed by Escape, keeps the focus; then Alt+Down drops it again without
// stepping the frame (the title still counts 1/2); while it is down End
// and Home move its choice (the field shows the row); Escape closes it with
// the choice it had, and letting Alt go opened no menu. The lists of the
// file-type and search-depth kinds show all their lines (no scroll bar in
// the dropped list). The lists: the panel's four method lists, the
// main window's exposure box, the hot-pixel window's level, the RGB curve
// window's channel, the open, parameter-load and folder dialogs' lists,
// and the detailed develop dialog's preset lists of pages 3 and 5.
class BrelmonteProgramListsX11 : public BrelmonteProgramMenusX11 {
protected:
  // The list of that id in a tree (below a shown window of type under when
  // given), the one nearest the top; null when none.
  static const TreeNode* FindList(const std::vector<TreeNode>& tree, int id, const std::string& under) {
    const TreeNode* top = under.empty() ? nullptr : FindNode(tree, [&](const TreeNode& n) { return n.visible && n.type == under; });
    if (!under.empty() && top == nullptr) return nullptr;
    const TreeNode* combo = nullptr;
    for (const TreeNode& n : tree)
      if (n.id == id && n.visible && n.type.find("Combo") != std::string::npos &&
          (top == nullptr || FindNode(tree, [&](const TreeNode& m) { return &m == &n; }, top->handle)) &&
          (combo == nullptr || n.depth < combo->depth))
        combo = &n;
    return combo;
  }
  // The list's field text: a drop-down's edit (1001), else the row it
  // shows; "\x01" when the list is not found.
  std::string FieldText(Window w, int id, const std::string& under) const {
    const std::vector<TreeNode> tree = progtest::WindowTree(display_, w);
    const TreeNode* combo = FindList(tree, id, under);
    if (combo == nullptr) return "\x01";
    const TreeNode* edit = FindNode(tree, [](const TreeNode& n) { return n.id == 1001 && n.visible; }, combo->handle);
    return edit ? edit->text : combo->text;
  }
  // The override-redirect windows mapped now that were not before: a
  // dropped list or a menu level.
  std::vector<Window> NewPopups(const std::vector<Window>& before) const {
    std::vector<Window> out;
    for (Window w : MenuWindows())
      if (std::find(before.begin(), before.end(), w) == before.end()) out.push_back(w);
    return out;
  }
  Window AwaitPopup(const std::vector<Window>& before) const {
    Window found = 0;
    WaitFor([&] {
      const std::vector<Window> n = NewPopups(before);
      found = n.empty() ? 0 : n.front();
      return found != 0;
    }, std::chrono::seconds(5));
    return found;
  }
  bool PopupGone(Window popup) const {
    return WaitFor([&] {
      const std::vector<Window> now = MenuWindows();
      return std::find(now.begin(), now.end(), popup) == now.end();
    }, std::chrono::seconds(5));
  }
  // The walk of one list in window w (the main window or a dialog).
  // (whole: the dropped list shows all its lines.)
  void CheckList(const char* what, Window w, int id, const std::string& under, bool whole);
};

void BrelmonteProgramListsX11::CheckList(const char* what, Window w, int id, const std::string& under, bool whole) {
  SCOPED_TRACE(what);
  std::vector<TreeNode> tree = progtest::WindowTree(display_, w);
  const TreeNode* combo = FindList(tree, id, under);
  ASSERT_NE(combo, nullptr) << "no list " << id;
  ASSERT_TRUE(combo->enabled) << "the list is greyed";
  // A list right of its pane's edge (the main dialog's row of controls is
  // wider than its pane on a small screen, which a horizontal bar below it
  // scrolls) brought into view by page steps of that bar.
  const auto paneBar = [&] {
    return FindNode(tree, [&](const TreeNode& n) {
      return n.visible && n.type == "plat::ScrollBar" && n.rect.Width() > 3 * n.rect.Height() &&
             n.rect.top >= combo->rect.bottom && n.rect.left <= combo->rect.left;
    });
  };
  for (int step = 0; step < 10; ++step) {
    const TreeNode* bar = paneBar();
    if (combo->rect.right <= (bar ? bar->rect.right : tree[0].rect.right)) break;
    ASSERT_NE(bar, nullptr) << "the list lies out of view: " << Describe(*combo);
    ASSERT_EQ(ClickAt(w, bar->rect.right - 25, (bar->rect.top + bar->rect.bottom) / 2), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const uint64_t handle = combo->handle;
    tree = progtest::WindowTree(display_, w);
    combo = FindNode(tree, [&](const TreeNode& n) { return n.handle == handle; });
    ASSERT_NE(combo, nullptr);
  }
  const std::vector<Window> before = MenuWindows();
  const std::string frame = progtest::Title(server_->Display(), main_);
  ASSERT_EQ(ClickAt(w, combo->rect.right - 6, (combo->rect.top + combo->rect.bottom) / 2), 0);
  Window list = AwaitPopup(before);
  ASSERT_NE(list, 0u) << "a click did not drop the list " << Describe(*combo);
  ASSERT_EQ(Run("key Escape"), 0);
  ASSERT_TRUE(PopupGone(list));
  const std::string chosen = FieldText(w, id, under);
  ASSERT_EQ(Run("key alt+Down"), 0);
  list = AwaitPopup(before);
  ASSERT_NE(list, 0u) << "Alt+Down did not drop the list";
  const std::vector<TreeNode> dropped = progtest::WindowTree(display_, list);
  if (dropped.empty() || dropped[0].type != "plat::ComboList") {
    ADD_FAILURE() << "Alt+Down opened " << (dropped.empty() ? std::string("?") : dropped[0].type) << ", not the list";
    CloseMenus();
    return;
  }
  EXPECT_EQ(progtest::Title(server_->Display(), main_), frame) << "Alt+Down changed the frame";
  if (whole) {
    const TreeNode* bar = FindNode(dropped, [](const TreeNode& n) { return n.visible && n.type == "plat::ScrollBar"; });
    XWindowAttributes a{};
    XGetWindowAttributes(display_, list, &a);
    std::printf("[ figure ] %s: dropped %dx%d\n", what, a.width, a.height);
    EXPECT_EQ(bar, nullptr) << "the list shows a scroll bar: not all of its lines (" << a.width << "x" << a.height << ")";
  }
  std::string atEnd, atHome;
  ASSERT_EQ(Run("key End"), 0);
  WaitFor([&] { return (atEnd = FieldText(w, id, under)) != chosen; }, std::chrono::seconds(2));
  ASSERT_EQ(Run("key Home"), 0);
  EXPECT_TRUE(WaitFor([&] { return (atHome = FieldText(w, id, under)) != atEnd; }, std::chrono::seconds(5)))
      << "End and Home leave the choice at \"" << atEnd << "\"";
  EXPECT_EQ(NewPopups(before), std::vector<Window>{list}) << "the list closed";
  ASSERT_EQ(Run("key Escape"), 0);
  EXPECT_TRUE(PopupGone(list));
  EXPECT_TRUE(WaitFor([&] { return FieldText(w, id, under) == chosen; }, std::chrono::seconds(5)))
      << "Escape left \"" << FieldText(w, id, under) << "\", not \"" << chosen << "\"";
  // A menu opened by the Alt let go would be up by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(NewPopups(before).size(), 0u) << "a menu opened";
  CloseMenus();
  EXPECT_EQ(progtest::Title(server_->Display(), main_), frame) << "the frame changed";
}

}  // namespace

TEST_F(BrelmonteProgramListsX11, EveryDroppedListTakesItsKeysAndShowsItsLinesAt800x600) {
  StartOnTheFirstFrame(800, 600, false);
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(progtest::TitleEndsWith(server_->Display(), main_, "1/2"));
  const std::string panel = "brelwin::CDlgControlProductVer10";
  CheckList("WB", main_, 1172, panel, false);
  CheckList("調子", main_, 1174, panel, false);
  CheckList("Sharp", main_, 1173, panel, false);
  CheckList("彩度", main_, 1175, panel, false);
  CheckList("露出補正", main_, 1051, "", false);
  // Windows of their own: a tool window, chosen from the menu (and again
  // to close it), or a dialog (closed by its Cancel).
  struct Own {
    const char* what;
    uint32_t command;
    int id;
    bool whole;
    bool tool;
  };
  const Own owns[] = {
      {"the hot-pixel level", 32952, 1077, false, true},
      {"the RGB curve's channel", 32948, 1077, false, true},
      {"the open dialog's file type", 32808, 1115, true, false},
      {"the parameter-load dialog's file type", 32861, 1115, true, false},
      {"the folder dialog's search depth", 32809, 1077, true, false},
  };
  for (const Own& o : owns) {
    const std::vector<Window> before = Others();
    Window level = 0;
    TreeNode item;
    ASSERT_TRUE(OpenDownTo(o.command, &level, &item)) << o.what;
    ASSERT_EQ(ClickIn(level, item.rect), 0);
    Window w = 0;
    ASSERT_TRUE(WaitFor([&] {
      for (Window c : Others())
        if (std::find(before.begin(), before.end(), c) == before.end()) w = c;
      return w != 0 && FieldText(w, o.id, "") != "\x01";
    }, std::chrono::seconds(20))) << o.what << " did not open";
    CheckList(o.what, w, o.id, "", o.whole);
    if (o.tool) {
      ASSERT_TRUE(OpenDownTo(o.command, &level, &item));
      ASSERT_EQ(ClickIn(level, item.rect), 0);
    } else {
      EXPECT_TRUE(Dismiss(w)) << o.what;
    }
    EXPECT_TRUE(WaitFor([&] { return Others().size() == before.size(); }, std::chrono::seconds(10))) << o.what;
  }
  // The detailed develop dialog in the panel's place: the preset lists of
  // its sharpness and saturation pages, their preset choice clicked first.
  Window level = 0;
  TreeNode item;
  ASSERT_TRUE(OpenDownTo(32807, &level, &item));
  ASSERT_EQ(ClickIn(level, item.rect), 0);
  ASSERT_TRUE(WaitFor([&] { return ShownPanel() == "detailed"; }, std::chrono::seconds(5))) << ShownPanel();
  const struct {
    const char* what;
    const char* button;
    const char* type;
    const char* radio;
    int id;
  } pages[] = {
      {"page 3's sharpness presets", "3", "brelwin::CDlgControl3", "ﾌﾟﾘｾｯﾄ指定", 1120},
      {"page 5's saturation presets", "5", "brelwin::CDlgControl5", "プリセット", 1143},
  };
  for (const auto& p : pages) {
    std::vector<TreeNode> tree = progtest::WindowTree(display_, main_);
    const TreeNode* button = FindNode(tree, [&](const TreeNode& n) {
      return n.visible && n.type == "plat::Button" && n.text == p.button;
    });
    ASSERT_NE(button, nullptr) << p.what;
    ASSERT_EQ(ClickIn(main_, button->rect), 0);
    const TreeNode* radio = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      tree = progtest::WindowTree(display_, main_);
      const TreeNode* page = FindNode(tree, [&](const TreeNode& n) { return n.visible && n.type == p.type; });
      radio = page ? FindNode(tree, [&](const TreeNode& n) { return n.visible && n.text == p.radio; }, page->handle)
                   : nullptr;
      return radio != nullptr;
    }, std::chrono::seconds(5))) << p.what;
    if (radio->enabled) {
      ASSERT_EQ(ClickAt(main_, radio->rect.left + 6, (radio->rect.top + radio->rect.bottom) / 2), 0);
    }
    WaitFor([&] { return FieldText(main_, p.id, p.type) != "\x01"; }, std::chrono::seconds(5));
    CheckList(p.what, main_, p.id, p.type, false);
  }
  EXPECT_EQ(Stderr(), "");
  Exit();
}

namespace {

// The preview's context menu on a frame, the debug switch on (its two
// debug items in it): opened by a right click on the picture it lies
// wholly on the screen; on 800 x 600 without a window manager it is taller
// than the screen, cut to it and scrolled, on 1600 x 1000 under openbox it
// fits whole. Its last item, 次のコマへ, is brought into view by the wheel
// and then clicked: the next frame shows (the title's 2/2); resting on the
// bottom arrow band brings it into view too (on the small screen, where
// 前のコマへ above it is clicked, 次のコマへ being greyed on the last frame);
// Up from nothing highlights the last enabled item, scrolled into view,
// and Enter chooses it.
class BrelmonteProgramContextMenuX11 : public BrelmonteProgramMenusX11 {
protected:
  // The menu opened by a right click on the picture; its items.
  Window OpenOnPicture(std::vector<TreeNode>* items) {
    const Box image = ImageBox();
    if (image.Empty()) return 0;
    const std::vector<Window> before = MenuWindows();
    Run("mousemove --window " + std::to_string(main_) + " " + std::to_string(image.left + image.Width() / 3) + " " +
        std::to_string(image.top + image.Height() / 3) + " click 3");
    return AwaitLevel(before, items);
  }
  // The item of a context-menu id on the level, read again.
  TreeNode ItemOf(Window level, int id) const {
    const std::vector<TreeNode> tree = progtest::WindowTree(display_, level);
    const TreeNode* n =
        FindNode(tree, [&](const TreeNode& t) { return t.type.rfind("MenuItem", 0) == 0 && t.id == id; });
    return n ? *n : TreeNode{};
  }
  // The level's place on the root window.
  Box Placed(Window level) const {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, level, &a)) return Box{};
    return Box{a.x, a.y, a.x + a.width, a.y + a.height};
  }
  void Check(int width, int height, bool withWindowManager);
};

constexpr int kPreviousFrame = 51, kNextFrame = 52;

void BrelmonteProgramContextMenuX11::Check(int width, int height, bool withWindowManager) {
  StartOnTheFirstFrame(width, height, withWindowManager);
  if (HasFatalFailure() || IsSkipped()) return;
  const auto titled = [&](const std::string& end) {
    return WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), main_, end); }, std::chrono::seconds(20));
  };
  const bool small = height < 700;

  // The wheel, then a click on the last item.
  std::vector<TreeNode> items;
  Window level = OpenOnPicture(&items);
  ASSERT_NE(level, 0u) << "no context menu";
  const Box placed = Placed(level);
  std::printf("[ figure ] context menu at %d x %d: %d x %d at (%d, %d)\n", width, height, placed.Width(),
              placed.Height(), placed.left, placed.top);
  EXPECT_TRUE(placed.left >= 0 && placed.top >= 0 && placed.right <= width && placed.bottom <= height)
      << placed.left << "," << placed.top << " " << placed.right << "," << placed.bottom;
  TreeNode next = ItemOf(level, kNextFrame);
  ASSERT_FALSE(next.text.empty()) << "no 次のコマへ";
  EXPECT_NE(next.text.find("次のコマへ"), std::string::npos) << next.text;
  EXPECT_TRUE(next.enabled);
  EXPECT_EQ(next.visible, !small) << "the small screen's menu shows its last item before it scrolls";
  EXPECT_TRUE(WaitFor([&] {
    if ((next = ItemOf(level, kNextFrame)).visible) return true;
    Run("mousemove --window " + std::to_string(level) + " 30 " + std::to_string(placed.Height() / 2) + " click 5");
    return false;
  }, std::chrono::seconds(20))) << "the wheel left 次のコマへ out of view";
  ASSERT_TRUE(next.rect.top >= 0 && next.rect.bottom <= placed.Height()) << next.rect.top << " " << next.rect.bottom;
  ASSERT_EQ(ClickIn(level, next.rect), 0);
  EXPECT_TRUE(titled("2/2")) << progtest::Title(server_->Display(), main_);
  EXPECT_TRUE(WaitFor([&] { return MenuWindows().empty(); }, std::chrono::seconds(5)));

  // Resting on the bottom arrow band scrolls to the end (on the small
  // screen); the last item is greyed on the last frame, the one above it
  // clicked.
  if (small) {
    level = OpenOnPicture(&items);
    ASSERT_NE(level, 0u) << "no context menu";
    EXPECT_FALSE(ItemOf(level, kPreviousFrame).visible);
    Run("mousemove --window " + std::to_string(level) + " 30 " + std::to_string(placed.Height() - 6));
    TreeNode previous;
    EXPECT_TRUE(WaitFor([&] {
      return (previous = ItemOf(level, kPreviousFrame)).visible && ItemOf(level, kNextFrame).visible;
    }, std::chrono::seconds(20)))
        << "the arrow band left the last items out of view";
    EXPECT_FALSE(ItemOf(level, kNextFrame).enabled);
    ASSERT_EQ(ClickIn(level, previous.rect), 0);
    EXPECT_TRUE(titled("1/2")) << progtest::Title(server_->Display(), main_);
    EXPECT_TRUE(WaitFor([&] { return MenuWindows().empty(); }, std::chrono::seconds(5)));
  }

  // The keys: Up from nothing is the last enabled item (次のコマへ on the
  // first frame, 前のコマへ on the last), shown; Enter chooses it.
  const bool first = small;
  level = OpenOnPicture(&items);
  ASSERT_NE(level, 0u) << "no context menu";
  ASSERT_EQ(Run("mousemove 0 " + std::to_string(height - 1) + " sleep 0.2 key Up"), 0);
  EXPECT_TRUE(WaitFor([&] { return ItemOf(level, first ? kNextFrame : kPreviousFrame).visible; },
                      std::chrono::seconds(10)))
      << "Up left the last item out of view";
  ASSERT_EQ(Run("key Return"), 0);
  EXPECT_TRUE(titled(first ? "2/2" : "1/2")) << progtest::Title(server_->Display(), main_);
  EXPECT_TRUE(WaitFor([&] { return MenuWindows().empty(); }, std::chrono::seconds(5)));
  EXPECT_EQ(Stderr(), "");
  Exit();
}

}  // namespace

TEST_F(BrelmonteProgramContextMenuX11, ThePreviewsMenuFitsAndItsLastItemWorksAt800x600WithoutAWindowManager) {
  Check(800, 600, false);
}

TEST_F(BrelmonteProgramContextMenuX11, ThePreviewsMenuFitsAndItsLastItemWorksAt1600x1000UnderOpenbox) {
  Check(1600, 1000, true);
}

#endif  // QON_HAVE_X11_BACKEND
