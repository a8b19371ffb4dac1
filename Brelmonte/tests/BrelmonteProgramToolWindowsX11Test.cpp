// The desktop program's tool windows on a private Xvfb, as a photographer
// meets them: a folder of two corpus raws, the first frame opened by a
// double click; the row buttons ">" and "<" step the preview with the
// title naming the frame shown. Each window of 表示 > ツールウィンドウ (tone curve, RGB tone
// curve, Exif information, highlight controller, hot-pixel removal) is
// opened by mouse clicks on the menu bar, the submenu and its item (their
// places from the program's window tree), appears with its title inside
// the screen and clear of the menu bar, no control cut by its parent, its
// menu item checked, and goes
// again when the item is chosen once more; the
// tone curve also opens by Ctrl+M and closes by its close box. A point
// dragged up on the tone curve brightens the preview, the next frame's
// curve is its own (straight) and coming back shows the raised one again;
// the highlight controller's sliders take input on a frame whose set is
// ready, a typed value moves its slider, changes the preview and reaches
// the frame's parameter file; the Exif window's folder row holds the
// frame's folder in both views, and the window follows the frame change;
// a point dragged down on the
// RGB tone curve darkens the preview; ファイル > 閉じる leaves no picture in
// the preview and no frame count in the title. The items without a window
// behind them are greyed. On an 800 x 600 screen without
// a window manager and at 1600 x 1000 under openbox, in one program start
// each. A second test starts the program three times without a folder,
// shows every saved tool window and finds each (and the main window) where
// and as large as the start before showed it. Nothing on standard error.
// Skipped, saying so, without Xvfb,
// xdotool, openbox (that screen only) or the corpus.
#if QON_HAVE_X11_BACKEND
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Brelmonte/CMenuFunction.h"
#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonG/QonGDPDist.h"
#include "QonG/QonGDevelopParam.h"
#include "platform/tests/RequiredTool.h"
#include "ui/x11/tests/XvfbServer.h"
// Last: it brings in Xlib, whose macros would clash with the project's names.
#include "Brelmonte/tests/BrelmonteProgramX11Support.h"

namespace fs = std::filesystem;

namespace {

using progtest::Box;
using progtest::Capture;
using progtest::FindNode;
using progtest::PainterBox;
using progtest::Pixels;
using progtest::Started;
using progtest::TreeNode;
using progtest::WaitFor;

using progtest::kManaged;
using progtest::kSmall;
using progtest::ScreenName;
using progtest::ScreenSetup;

// A tool window: its menu command, its title and its shortcut (none: "").
struct ToolWindow {
  int command;
  const char* title;
  const char* key;
};
const ToolWindow kToolWindows[] = {
    {32859, "トーンカーブ", "ctrl+m"},
    {32948, "トーンカーブ(RGB)", ""},
    {32949, "Exif 情報", ""},
    {32945, "ハイライトコントローラ", ""},
    {32952, "ホットピクセル除去", ""},
};

// A part of a grab.
Pixels Crop(const Pixels& p, const Box& b) {
  Pixels out;
  if (b.left < 0 || b.top < 0 || b.right > p.width || b.bottom > p.height || b.Empty()) return out;
  out.width = b.Width(), out.height = b.Height();
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right; ++x) out.rgb.push_back(p.At(x, y));
  return out;
}

// A pixel value no grab holds (grabs are 0xRRGGBB).
constexpr uint32_t kCovered = 0x1000000;

// The share of pixels that differ between two grabs of one size.
double Differing(const Pixels& a, const Pixels& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 1.0;
  long n = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) n += a.rgb[i] != b.rgb[i];
  return double(n) / double(a.rgb.size());
}

class BrelmonteProgramToolWindowsX11 : public progtest::ServerSuite,
                                       public ::testing::WithParamInterface<ScreenSetup> {
protected:
  void SetUp() override {
    UseServer(GetParam().width, GetParam().height);
    if (server_ == nullptr || server_->Display().empty() || display_ == nullptr)
      QON_SKIP_WITHOUT_TOOL("Xvfb", "xvfb");
    if (plat_test::FindOnPath("xdotool").empty()) QON_SKIP_WITHOUT_TOOL("xdotool", "xdotool");
    ASSERT_FALSE(home.Path().empty());
    env = progtest::ProgramEnvironment(server_->Display(), home.Path());
    errPath = home.Path() + "/stderr.txt";
    x = "DISPLAY='" + server_->Display() + "' xdotool ";
    if (GetParam().windowManager) {
      const std::string openbox = plat_test::FindOnPath("openbox");
      if (openbox.empty()) QON_SKIP_WITHOUT_TOOL("openbox", "openbox");
      wm_ = progtest::StartWindowManager(openbox, server_->Display(), env, home.Path() + "/openbox.txt");
      ASSERT_TRUE(wm_) << apptest::ReadFile(home.Path() + "/openbox.txt");
    }
  }
  void TearDown() override { wm_.reset(); }

  std::string Stderr() const { return apptest::ReadFile(errPath); }
  int Run(const std::string& command) const { return std::system((x + command + " >/dev/null 2>&1").c_str()); }
  int ClickAt(Window w, int cx, int cy) const {
    return Run("mousemove --window " + std::to_string(w) + " " + std::to_string(cx) + " " + std::to_string(cy) +
               " sleep 0.1 click 1");
  }
  int ClickIn(Window w, const Box& r) const { return ClickAt(w, (r.left + r.right) / 2, (r.top + r.bottom) / 2); }

  // The program's mapped menu popup other than those in before (0: none).
  Window NewMenuPopup(const std::vector<Window>& before) const {
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
      XWindowAttributes a;
      if (std::find(before.begin(), before.end(), children[i]) != before.end() ||
          !XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable || !a.override_redirect)
        continue;
      // The program's popups carry no class hint; the window manager's
      // windows do.
      XClassHint hint{};
      bool others = false;
      if (XGetClassHint(display_, children[i], &hint)) {
        others = !(hint.res_name && std::string(hint.res_name) == "brelmonte");
        XFree(hint.res_name);
        XFree(hint.res_class);
      }
      if (others) continue;
      const std::vector<TreeNode> tree = progtest::WindowTree(display_, children[i], std::chrono::seconds(2));
      if (!tree.empty() && tree[0].type == "plat::PopupMenuWindow") found = children[i];
    }
    if (children) XFree(children);
    return found;
  }
  // A menu item of a popup's tree by its command id (a submenu by its
  // label).
  static const TreeNode* Item(const std::vector<TreeNode>& tree, int id, const std::string& label = "") {
    return FindNode(tree, [&](const TreeNode& n) {
      return n.type.rfind("Menu", 0) == 0 && (label.empty() ? n.id == id : n.text == label);
    });
  }
  // 表示 > ツールウィンドウ opened by mouse; the submenu's window and tree.
  bool OpenToolMenu(Window main, Window* sub, std::vector<TreeNode>* subTree) {
    const std::vector<TreeNode> tree = progtest::WindowTree(display_, main);
    const TreeNode* view = Item(tree, 0, "表示(&V)");
    if (view == nullptr || ClickIn(main, view->rect) != 0) {
      ADD_FAILURE() << "no menu bar item 表示(&V) in the window tree";
      return false;
    }
    Window menu = 0;
    if (!WaitFor([&] { return (menu = NewMenuPopup({})) != 0; }, std::chrono::seconds(5))) {
      ADD_FAILURE() << "the menu did not open";
      return false;
    }
    const std::vector<TreeNode> menuTree = progtest::WindowTree(display_, menu);
    const TreeNode* tools = Item(menuTree, 0, "ツールウィンドウ");
    if (tools == nullptr || ClickIn(menu, tools->rect) != 0) {
      ADD_FAILURE() << "no submenu ツールウィンドウ";
      return false;
    }
    return WaitFor([&] {
      if ((*sub = NewMenuPopup({menu})) == 0) return false;
      *subTree = progtest::WindowTree(display_, *sub);
      return !subTree->empty();
    }, std::chrono::seconds(5));
  }
  // Chooses the tool window's item from the menu; whether it was checked.
  bool ChooseFromMenu(Window main, int command, bool* checked) {
    Window sub = 0;
    std::vector<TreeNode> tree;
    if (!OpenToolMenu(main, &sub, &tree)) return false;
    const TreeNode* item = Item(tree, command);
    if (item == nullptr || !item->enabled) {
      ADD_FAILURE() << "item " << command << (item ? " greyed" : " missing");
      Run("key Escape Escape");
      return false;
    }
    *checked = CheckDrawn(sub, item->rect);
    return ClickIn(sub, item->rect) == 0;
  }
  // A check mark: pixels unlike the item's background in its left column
  // (the label starts right of it), selected or not.
  bool CheckDrawn(Window popup, const Box& item) const {
    const Pixels p = progtest::Grab(display_, popup);
    if (item.left + 18 >= p.width || item.bottom > p.height) return false;
    const uint32_t back = p.At(item.left + 1, item.top + 1);
    int marked = 0;
    for (int y = item.top; y < item.bottom; ++y)
      for (int cx = item.left + 2; cx < item.left + 18; ++cx) marked += p.At(cx, y) != back;
    return marked >= 4;
  }
  // A window's rectangle on the screen.
  static Box OnScreen(Window w) { return progtest::ScreenBoxOf(display_, w); }
  // Where a tool window lies: inside the screen and clear of the main
  // window's menu bar; empty when so.
  std::string Misplaced(Window tool, Window main) const {
    const Box r = OnScreen(tool), m = OnScreen(main);
    if (r.Empty() || r.left < 0 || r.top < 0 || r.right > GetParam().width || r.bottom > GetParam().height)
      return "outside the screen";
    for (const TreeNode& n : progtest::WindowTree(display_, main))
      if (n.type == "MenuBarItem" && r.left < m.left + n.rect.right && r.right > m.left + n.rect.left &&
          r.top < m.top + n.rect.bottom && r.bottom > m.top + n.rect.top)
        return "over the menu bar's " + n.text;
    return "";
  }
  // A shown control of a window that its parent cuts (it reaches past the
  // parent's rectangle; a top-level's own controls past its client
  // area); empty when none.
  static std::string CutControl(Window w) {
    const std::vector<TreeNode> tree = progtest::WindowTree(display_, w);
    for (const TreeNode& n : tree) {
      // The parts a window draws itself (handle 0) are no controls.
      if (&n == &tree.front() || !n.visible || n.handle == 0 || n.rect.Empty()) continue;
      const TreeNode* parent = FindNode(tree, [&](const TreeNode& m) { return m.handle == n.parent; });
      if (parent == nullptr) continue;
      const Box& p = parent->rect;
      if (n.rect.left < p.left || n.rect.top < p.top || n.rect.right > p.right || n.rect.bottom > p.bottom)
        return n.type + " " + std::to_string(n.id) + " \"" + n.text + "\" past " + parent->type;
    }
    return tree.empty() ? "no window tree" : "";
  }
  // The program's shown window of exactly that title (0: none).
  Window Shown(const std::string& title) const {
    for (Window w : progtest::ProgramWindows(display_))
      if (progtest::Title(server_->Display(), w) == title) return w;
    return 0;
  }
  bool Appears(const std::string& title, Window* w) const {
    return WaitFor([&] { return (*w = Shown(title)) != 0; }, std::chrono::seconds(10));
  }
  bool Goes(const std::string& title) const {
    return WaitFor([&] { return Shown(title) == 0; }, std::chrono::seconds(10));
  }
  // A grab of the main window in which the pixels that the program's other
  // windows cover hold cover.
  static Pixels Uncovered(Window main, uint32_t cover) {
    Pixels p = progtest::Grab(display_, main);
    const Box m = OnScreen(main);
    for (Window tool : progtest::ProgramWindows(display_)) {
      if (tool == main) continue;
      const Box t = OnScreen(tool);
      for (int y = std::max(0, t.top - m.top); y < std::min(p.height, t.bottom - m.top); ++y)
        for (int x = std::max(0, t.left - m.left); x < std::min(p.width, t.right - m.left); ++x)
          p.rgb[size_t(y) * size_t(p.width) + size_t(x)] = cover;
    }
    return p;
  }
  static std::string FolderRow(Window exif) { return progtest::ExifRow(display_, exif, "フォルダ"); }

  apptest::Scratch home;
  std::vector<std::string> env;
  std::string errPath;
  std::string x;
  std::unique_ptr<Started> wm_;
};

}  // namespace

TEST_P(BrelmonteProgramToolWindowsX11, OpenFromMenuAndKeyEditThePreviewFollowTheFrameAndClose) {
  const fs::path corpus = QON_TEST_CORPUS_DIR;
  const fs::path raws[] = {corpus / "CRW" / "digicam_corpus_G2_CRW_0313.CRW",
                           corpus / "NEF" / "immich-edit_Nikon_D2H_lossy.nef"};
  for (const fs::path& r : raws)
    if (!fs::exists(r)) GTEST_SKIP() << "the corpus is missing " << r;
  const std::string folder = home.Folder("shots");
  fs::copy_file(raws[0], folder + "IMG_0001.CRW");
  fs::copy_file(raws[1], folder + "IMG_0002.NEF");

  Started app({QON_BRELMONTE_PROGRAM, folder}, env, errPath);
  ASSERT_TRUE(app.Running());
  Window w = 0;
  ASSERT_TRUE(WaitFor([&] { return (w = progtest::FindMainWindow(display_)) != 0; }, std::chrono::seconds(20)))
      << Stderr();
  const auto titled = [&](const std::string& end) {
    return WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, end); }, std::chrono::seconds(20));
  };
  ASSERT_TRUE(titled("   1/2")) << progtest::Title(server_->Display(), w);
  ASSERT_TRUE(WaitFor([&] { return !progtest::SplashShown(display_); }, std::chrono::seconds(10)));
  Box cells;
  ASSERT_TRUE(WaitFor([&] { return !(cells = PainterBox(progtest::Grab(display_, w))).Empty(); },
                      std::chrono::seconds(30)))
      << Stderr();
  ASSERT_EQ(Run("mousemove --window " + std::to_string(w) + " " +
                std::to_string(cells.left + std::min(40, cells.Width() / 2)) + " " +
                std::to_string(cells.top + cells.Height() / 2) + " click --repeat 2 --delay 80 1"),
            0);
  ASSERT_TRUE(titled("%)   1/2")) << progtest::Title(server_->Display(), w);
  // The main dialog's row buttons step the preview, and the title names the
  // frame shown: ">" to the second, "<" back to the first.
  for (const auto& [label, end] : {std::pair{">", "%)   2/2"}, std::pair{"<", "%)   1/2"}}) {
    const std::vector<TreeNode> tree = progtest::WindowTree(display_, w);
    const TreeNode* button = FindNode(tree, [&](const TreeNode& n) {
      return n.type == "plat::Button" && n.text == label && n.visible && n.enabled;
    });
    ASSERT_NE(button, nullptr) << label;
    ASSERT_EQ(ClickIn(w, button->rect), 0);
    EXPECT_TRUE(titled(end)) << label << ": " << progtest::Title(server_->Display(), w);
  }

  // The preview's place, once it shows, before any tool window covers it.
  Box area;
  ASSERT_TRUE(WaitFor([&] {
    const Pixels p = progtest::Grab(display_, w);
    area = progtest::ShownBox(p);
    return progtest::PictureMean(p, area, 1000) >= 0;
  }, std::chrono::seconds(30)));
  // The mean of the preview's picture where no tool window covers it.
  const auto previewMean = [&] {
    return progtest::PictureMean(Uncovered(w, progtest::kPainterBackground), area, 1000);
  };
  // The preview's mean once two grabs 300 ms apart agree.
  double shown = -1;
  const auto settle = [&] {
    double last = -2;
    return WaitFor([&] {
      shown = previewMean();
      const bool same = shown >= 0 && std::abs(shown - last) < 0.002;
      last = shown;
      if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(280));
      return same;
    }, std::chrono::seconds(30));
  };
  ASSERT_TRUE(settle()) << Stderr();
  const double original = shown;

  // Each window: opened from the menu, its item then checked; chosen again,
  // it goes and the item is no longer checked.
  for (const ToolWindow& t : kToolWindows) {
    SCOPED_TRACE(t.title);
    bool checked = true;
    ASSERT_TRUE(ChooseFromMenu(w, t.command, &checked)) << Stderr();
    EXPECT_FALSE(checked);
    Window tool = 0;
    EXPECT_TRUE(Appears(t.title, &tool)) << Stderr();
    EXPECT_EQ(Misplaced(tool, w), "");
    EXPECT_EQ(CutControl(tool), "");
    ASSERT_TRUE(ChooseFromMenu(w, t.command, &checked));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(Goes(t.title));
    // By its shortcut, closed by its close box.
    if (*t.key) {
      ASSERT_EQ(Run("windowfocus --sync " + std::to_string(w) + " key " + t.key), 0);
      EXPECT_TRUE(Appears(t.title, &tool)) << Stderr();
      progtest::Close(display_, tool);
      EXPECT_TRUE(Goes(t.title));
    }
  }

  // The white-balance targets, the colour matching and the pixel
  // information have no window behind them: greyed.
  {
    Window sub = 0;
    std::vector<TreeNode> tree;
    ASSERT_TRUE(OpenToolMenu(w, &sub, &tree));
    for (int command : {32953, 32962, 32974, 32975}) {
      const TreeNode* item = Item(tree, command);
      ASSERT_NE(item, nullptr) << command;
      EXPECT_FALSE(item->enabled) << item->text;
    }
    ASSERT_EQ(Run("key Escape Escape"), 0);
    ASSERT_TRUE(WaitFor([&] { return NewMenuPopup({}) == 0; }, std::chrono::seconds(5)));
  }

  // The highlight controller on the first frame, whose set is ready (the
  // camera's definition holds several hue-save presets): its three sliders
  // take input; 256 typed into 輝度重視 (slider 1) moves that slider and
  // changes the preview; 200 typed into 明部補償 (slider 3) moves it and
  // goes into the frame's develop parameters (read back from its parameter
  // file at the end).
  {
    bool wasChecked = true;
    ASSERT_TRUE(ChooseFromMenu(w, 32945, &wasChecked));
    Window hilight = 0;
    ASSERT_TRUE(Appears("ハイライトコントローラ", &hilight));
    // A slider's edit and its track, under the composite of that id.
    const auto partOf = [&](const std::vector<TreeNode>& tree, int id, bool edit) -> const TreeNode* {
      const TreeNode* slider = FindNode(tree, [id](const TreeNode& n) { return n.id == id && n.visible; });
      if (slider == nullptr) return nullptr;
      return FindNode(tree, [edit](const TreeNode& n) {
        return n.visible && (edit ? n.type == "CBrelEdit" : n.type == "CBrelSliderCtrl");
      }, slider->handle);
    };
    std::vector<TreeNode> tree;
    ASSERT_TRUE(WaitFor([&] {
      tree = progtest::WindowTree(display_, hilight);
      for (int id : {1263, 1264, 1265})
        if (partOf(tree, id, true) == nullptr || partOf(tree, id, false) == nullptr) return false;
      return true;
    }, std::chrono::seconds(10)));
    for (int id : {1263, 1264, 1265}) EXPECT_TRUE(partOf(tree, id, true)->takesInput) << "slider " << id << " greyed";
    // The preview's pixels where no tool window covers them.
    const auto previewPixels = [&] { return Crop(Uncovered(w, progtest::kPainterBackground), area); };
    // A value typed into a slider's edit and taken by Return: the edit shows
    // it and the slider's track is drawn anew.
    const auto typeInto = [&](int id, const char* value) {
      const TreeNode* edit = partOf(tree, id, true);
      const TreeNode* track = partOf(tree, id, false);
      const Box trackBox = track->rect;
      const Pixels trackBefore = Crop(progtest::Grab(display_, hilight), trackBox);
      if (ClickIn(hilight, edit->rect) != 0 ||
          Run(std::string("key End BackSpace BackSpace BackSpace BackSpace BackSpace type ") + value) != 0 ||
          Run("key Return") != 0)
        return false;
      const bool shown = WaitFor([&] {
        const std::vector<TreeNode> nowTree = progtest::WindowTree(display_, hilight);
        const TreeNode* now = partOf(nowTree, id, true);
        return now != nullptr && now->text == value;
      }, std::chrono::seconds(10));
      EXPECT_TRUE(shown) << "slider " << id << " does not show " << value;
      const bool moved = WaitFor([&] {
        return Differing(Crop(progtest::Grab(display_, hilight), trackBox), trackBefore) > 0.01;
      }, std::chrono::seconds(10));
      EXPECT_TRUE(moved) << "slider " << id << " did not move";
      return shown && moved;
    };
    ASSERT_TRUE(settle());
    const Pixels before = previewPixels();
    ASSERT_TRUE(typeInto(1263, "256"));
    double changed = 0;
    EXPECT_TRUE(WaitFor([&] { return (changed = Differing(previewPixels(), before)) > 0.001; },
                        std::chrono::seconds(30)))
        << "the highlight edit left the preview as it was";
    ASSERT_TRUE(settle());
    std::printf("[ figure ] the highlight edit changed %.4f of the preview's pixels\n",
                Differing(previewPixels(), before));
    // Slider 3 keeps to 0..256, in its field too: page steps by clicks in
    // its channel beside the thumb and typed values past an end are taken
    // at that end.
    {
      struct Row {
        const char* what;
        const char* typed;  // taken by Return; none: a click in the channel
        bool left;          // the click's side of the thumb
        const char* shows;
      };
      const Row rows[] = {
          {"10 typed", "10", false, "10"},
          {"a click in the channel left of the thumb", nullptr, true, " 0"},
          {"another click left of the thumb at 0", nullptr, true, " 0"},
          {"240 typed", "240", false, "240"},
          {"a click in the channel right of the thumb", nullptr, false, "256"},
          {"another click right of the thumb at 256", nullptr, false, "256"},
          {"300 typed", "300", false, "256"},
      };
      for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        tree = progtest::WindowTree(display_, hilight);
        const TreeNode* edit = partOf(tree, 1265, true);
        const TreeNode* track = partOf(tree, 1265, false);
        ASSERT_TRUE(edit != nullptr && track != nullptr);
        if (row.typed != nullptr) {
          ASSERT_EQ(ClickIn(hilight, edit->rect), 0);
          ASSERT_EQ(Run(std::string("key End BackSpace BackSpace BackSpace BackSpace BackSpace type ") + row.typed), 0);
          ASSERT_EQ(Run("key Return"), 0);
        } else {
          const int cy = (track->rect.top + track->rect.bottom) / 2;
          ASSERT_EQ(ClickAt(hilight, row.left ? track->rect.left + 2 : track->rect.right - 3, cy), 0);
        }
        // What it settles on, read twice 300 ms apart.
        std::string now, previous;
        EXPECT_TRUE(WaitFor([&] {
          previous = now;
          const std::vector<TreeNode> t = progtest::WindowTree(display_, hilight);
          const TreeNode* e = partOf(t, 1265, true);
          now = e != nullptr ? e->text : "";
          if (now != row.shows || previous != now) std::this_thread::sleep_for(std::chrono::milliseconds(300));
          return now == row.shows && previous == now;
        }, std::chrono::seconds(10))) << "slider 3 shows \"" << now << "\"";
      }
      ASSERT_TRUE(settle());
    }
    ASSERT_TRUE(typeInto(1265, "200"));
    ASSERT_TRUE(ChooseFromMenu(w, 32945, &wasChecked));
    EXPECT_TRUE(wasChecked);
    EXPECT_TRUE(Goes("ハイライトコントローラ"));
  }

  // The tone curve: a point pressed on the middle of the straight curve and
  // dragged up brightens the preview.
  ASSERT_EQ(Run("windowfocus --sync " + std::to_string(w) + " key ctrl+m"), 0);
  Window tone = 0;
  ASSERT_TRUE(Appears("トーンカーブ", &tone));
  // A curve window's curve (control 1223) in its window.
  const auto curveOf = [&](Window dialog) {
    Box found;
    WaitFor([&] {
      const std::vector<TreeNode> tree = progtest::WindowTree(display_, dialog);
      const TreeNode* n = FindNode(tree, [](const TreeNode& m) { return m.id == 1223 && m.visible; });
      if (n && n->rect.Width() > 40 && n->rect.Height() > 40) found = n->rect;
      return !found.Empty();
    }, std::chrono::seconds(10));
    return found;
  };
  // Pressed on the middle of the straight curve and dragged by a tenth of
  // its height (up when up).
  const auto dragMiddle = [&](Window dialog, const Box& at, bool up) {
    const int cx = (at.left + at.right) / 2, cy = (at.top + at.bottom) / 2;
    const std::string id = std::to_string(dialog);
    std::string drag = "mousemove --window " + id + " " + std::to_string(cx) + " " + std::to_string(cy) +
                       " sleep 0.2 mousedown 1 sleep 0.2";
    for (int i = 1; i <= 5; ++i)
      drag += " mousemove --window " + id + " " + std::to_string(cx) + " " +
              std::to_string(cy + (up ? -1 : 1) * at.Height() * i / 50) + " sleep 0.1";
    return Run(drag + " mouseup 1");
  };
  const Box c = curveOf(tone);
  ASSERT_FALSE(c.Empty());
  ASSERT_TRUE(settle());
  const double before = shown;
  const auto curvePixels = [&] { return Crop(progtest::Grab(display_, tone), c); };
  const Pixels flat = curvePixels();
  ASSERT_EQ(dragMiddle(tone, c, true), 0);
  EXPECT_TRUE(WaitFor([&] {
    return previewMean() > before + 0.02;
  }, std::chrono::seconds(20))) << "the curve edit did not brighten the preview";
  ASSERT_TRUE(settle());
  std::printf("[ figure ] preview mean %.4f (at first %.4f), after the curve edit %.4f\n", before, original, shown);
  const Pixels edited = curvePixels();
  EXPECT_GT(Differing(flat, edited), 0.002) << "the curve window shows no raised curve";

  // The Exif window beside it; the next frame: the curve window shows that
  // frame's straight curve and the Exif window its data; back again, the
  // raised curve and the brighter picture.
  bool checked = true;
  ASSERT_TRUE(ChooseFromMenu(w, 32949, &checked));
  Window exif = 0;
  ASSERT_TRUE(Appears("Exif 情報", &exif));
  // Its フォルダ row holds the frame's folder, in the simple view and in the
  // detailed one (its radio clicked), then the simple one again.
  std::string shotsFolder = folder;
  while (shotsFolder.size() > 1 && shotsFolder.back() == '/') shotsFolder.pop_back();
  for (int view : {1006, 1005}) {
    SCOPED_TRACE(view == 1006 ? "detailed view" : "simple view");
    std::string shownFolder;
    EXPECT_TRUE(WaitFor([&] {
      shownFolder = FolderRow(exif);
      return shownFolder == shotsFolder;
    }, std::chrono::seconds(10))) << "the folder row shows \"" << shownFolder << "\"";
    const std::vector<TreeNode> exifTree = progtest::WindowTree(display_, exif);
    const TreeNode* radio = FindNode(exifTree, [&](const TreeNode& n) { return n.id == view && n.visible; });
    ASSERT_NE(radio, nullptr);
    ASSERT_EQ(ClickIn(exif, radio->rect), 0);
  }
  EXPECT_TRUE(WaitFor([&] { return FolderRow(exif) == shotsFolder; }, std::chrono::seconds(10)));
  ASSERT_TRUE(settle());
  const double raised = shown;
  const Pixels firstExif = progtest::Grab(display_, exif);
  ASSERT_EQ(Run("windowfocus --sync " + std::to_string(w) + " key F12"), 0);
  ASSERT_TRUE(titled("%)   2/2"));
  ASSERT_TRUE(settle());
  EXPECT_TRUE(WaitFor([&] { return Differing(curvePixels(), flat) < 0.002; },
                      std::chrono::seconds(10)))
      << "the next frame's curve is not its own";
  EXPECT_TRUE(WaitFor([&] { return Differing(progtest::Grab(display_, exif), firstExif) > 0.002; },
                      std::chrono::seconds(10)))
      << "the Exif window did not follow the frame";
  ASSERT_EQ(Run("windowfocus --sync " + std::to_string(w) + " key F11"), 0);
  ASSERT_TRUE(titled("%)   1/2"));
  EXPECT_TRUE(WaitFor([&] { return Differing(curvePixels(), edited) < 0.002; },
                      std::chrono::seconds(10)))
      << "the raised curve did not come back with its frame";
  EXPECT_TRUE(WaitFor([&] {
    return std::abs(previewMean() - raised) < 0.01;
  }, std::chrono::seconds(30)));

  // The RGB tone curve in its place: it shows the raised master curve;
  // "初期化" straightens it and a point dragged down on it, each darkens the
  // preview.
  ASSERT_TRUE(settle());
  const double back = shown;
  ASSERT_EQ(Run("windowfocus --sync " + std::to_string(w) + " key ctrl+m"), 0);
  ASSERT_TRUE(Goes("トーンカーブ"));
  ASSERT_TRUE(ChooseFromMenu(w, 32949, &checked));
  ASSERT_TRUE(Goes("Exif 情報"));
  ASSERT_TRUE(ChooseFromMenu(w, 32948, &checked));
  Window rgb = 0;
  ASSERT_TRUE(Appears("トーンカーブ(RGB)", &rgb));
  const Box rc = curveOf(rgb);
  ASSERT_FALSE(rc.Empty());
  ASSERT_TRUE(settle());
  const double beforeRgb = shown;
  const auto darkens = [&](const char* how, double than) {
    EXPECT_TRUE(WaitFor([&] {
      return previewMean() < than - 0.02;
    }, std::chrono::seconds(20))) << how << " did not darken the preview";
    EXPECT_TRUE(settle());
    return shown;
  };
  const std::vector<TreeNode> rgbTree = progtest::WindowTree(display_, rgb);
  const TreeNode* reset = FindNode(rgbTree, [](const TreeNode& n) { return n.id == 1224 && n.visible; });
  ASSERT_NE(reset, nullptr);
  ASSERT_EQ(ClickIn(rgb, reset->rect), 0);
  const double straight = darkens("初期化", beforeRgb);
  ASSERT_EQ(dragMiddle(rgb, rc, false), 0);
  const double lowered = darkens("the RGB curve dragged down", straight);
  std::printf("[ figure ] back on the first frame %.4f, RGB window open %.4f, straightened %.4f, lowered %.4f\n",
              back, beforeRgb, straight, lowered);

  // ファイル > 閉じる in the preview: no picture of the closed frame stays
  // (the preview area shows one colour where no tool window covers it) and
  // the title no longer counts frames.
  const plat::MenuPtr bar = CMenuFunction::CreateMenuBar();
  ASSERT_TRUE(progtest::ClickMenuItem(display_, x, w, *bar, 32924));
  EXPECT_TRUE(WaitFor([&] { return !progtest::TitleEndsWith(server_->Display(), w, "/2"); },
                      std::chrono::seconds(10)))
      << progtest::Title(server_->Display(), w);
  double blank = 0;
  EXPECT_TRUE(WaitFor([&] {
    const Pixels p = Crop(Uncovered(w, kCovered), area);
    std::map<uint32_t, long> colours;
    long open = 0;
    for (uint32_t c : p.rgb)
      if (c != kCovered) ++colours[c], ++open;
    long most = 0;
    for (const auto& [c, n] : colours) most = std::max(most, n);
    blank = open > 0 ? double(most) / double(open) : 0;
    return open > 1000 && blank > 0.99;
  }, std::chrono::seconds(10)))
      << "the closed frame's picture stays in the preview (" << blank << " of it one colour)";

  progtest::Close(display_, w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(20)), 0) << Stderr();
  EXPECT_EQ(Stderr(), "");
  QonGDevelopParam stored;
  QonYPathSpecA mvd;
  ASSERT_EQ(mvd.SetText((folder + "IMG_0001.mvd").c_str()), 0);
  ASSERT_EQ(stored.ReadFile(mvd), 0);
  EXPECT_TRUE(stored.cl.HasSeveralValidPresets());
  EXPECT_EQ(stored.cl.GetMethod(), 1);
  ASSERT_NE(stored.cl.GetAt(1), nullptr);
  EXPECT_EQ(stored.cl.GetAt(1)->LuminanceFact, 256);
  EXPECT_EQ(stored.cl.GetAt(1)->HighestFact, 200);
}

// Three starts without a folder, each showing every saved tool window
// from the menu and ended by the main window's close box: every window
// (the main one too) comes back at the place and size it was shown at the
// start before; none grows a little at each start.
TEST_P(BrelmonteProgramToolWindowsX11, PlacesAndSizesComeBackAsShownOverThreeStarts) {
  const auto describe = [](const Box& b) {
    return std::to_string(b.left) + "," + std::to_string(b.top) + " " + std::to_string(b.Width()) + "x" +
           std::to_string(b.Height());
  };
  // A window's box once two readings 200 ms apart agree (a window manager
  // places and frames a window after it is mapped).
  const auto settled = [&](Window win) {
    Box last, now;
    WaitFor([&] {
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      now = OnScreen(win);
      return !now.Empty() && describe(now) == describe(last);
    }, std::chrono::seconds(10));
    return now;
  };
  std::vector<std::map<std::string, std::string>> starts;
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start + 1));
    Started app({QON_BRELMONTE_PROGRAM}, env, errPath);
    ASSERT_TRUE(app.Running());
    Window w = 0;
    ASSERT_TRUE(WaitFor([&] { return (w = progtest::FindMainWindow(display_)) != 0; }, std::chrono::seconds(20)))
        << Stderr();
    ASSERT_TRUE(WaitFor([&] { return !progtest::SplashShown(display_); }, std::chrono::seconds(10)));
    std::map<std::string, std::string> shown{{"main window", describe(settled(w))}};
    for (const ToolWindow& t : kToolWindows) {
      bool checked = true;
      ASSERT_TRUE(ChooseFromMenu(w, t.command, &checked)) << t.title << " " << Stderr();
      Window tool = 0;
      ASSERT_TRUE(Appears(t.title, &tool)) << t.title << " " << Stderr();
      shown[t.title] = describe(settled(tool));
    }
    progtest::Close(display_, w);
    EXPECT_EQ(app.Wait(std::chrono::seconds(20)), 0) << Stderr();
    for (const auto& [title, box] : shown) std::printf("[ figure ] start %d: %s at %s\n", start + 1, title.c_str(), box.c_str());
    if (!starts.empty()) {
      for (const auto& [title, box] : shown) EXPECT_EQ(box, starts.back()[title]) << title;
    }
    starts.push_back(shown);
  }
  EXPECT_EQ(Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, BrelmonteProgramToolWindowsX11, ::testing::Values(kSmall, kManaged), ScreenName);

#endif  // QON_HAVE_X11_BACKEND
