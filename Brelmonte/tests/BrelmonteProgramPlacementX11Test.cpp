// Where the desktop program's windows come back, and what it offers with no
// frame open, on a private Xvfb driven by XTest (xdotool), read back through
// the server's window geometry, xprop and the program's window tree.
// At 1600 x 1000 under openbox, on a folder of two corpus raws: the copy
// dialog of the selected frame opens centred over the main window and, opened
// again, where it was (not a title bar lower), as the highlight controller
// does at the next start; the main window maximised by a
// double click on openbox's title bar and quitted keeps that state and the
// size before it in the settings file, the next start opens maximised
// (_NET_WM_STATE as xprop reads it), and a second double click gives back the
// size before it. With the main window put away from the screen's middle
// and corner, the save dialog's overwrite question and the histogram
// window's first opening (no place saved of it) lie over the main window.
// At 800 x 600 without a window manager, started without a
// folder and after ファイル > 閉じる: the panel, the layout, rotation and zoom
// buttons are greyed and the zoom and exposure boxes show no frame's value;
// no slider shows a thumb; the fields of either kind of panel (the
// exposure's base box too) are empty and greyed, as are the highlight
// controller's, and the sample opened again fills them as the folder's
// first frame did.
// Skipped, saying so, without Xvfb, xdotool, openbox (that screen only) or
// the corpus.
#if QON_HAVE_X11_BACKEND
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Brelmonte/CMenuFunction.h"
#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
#include "platform/tests/RequiredTool.h"
#include "ui/x11/tests/XvfbServer.h"
// Last: it brings in Xlib, whose macros would clash with the project's names.
#include "Brelmonte/tests/BrelmonteProgramX11Support.h"

namespace fs = std::filesystem;

namespace {

using progtest::Box;
using progtest::FindNode;
using progtest::Started;
using progtest::TreeNode;
using progtest::WaitFor;

const char* const kRaws[] = {"CRW/digicam_corpus_G2_CRW_0313.CRW", "NEF/immich-edit_Nikon_D2H_lossy.nef"};

class PlacementX11 : public progtest::ScreenSuite {
protected:
  void SetUp() override {
    ScreenSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* r : kRaws)
      if (!fs::exists(std::string(QON_TEST_CORPUS_DIR) + "/" + r)) GTEST_SKIP() << "corpus raw missing: " << r;
    raws = home.Folder("raws");
    for (const char* r : kRaws) {
      const fs::path from = fs::path(QON_TEST_CORPUS_DIR) / r;
      fs::copy_file(from, raws + from.filename().string());
    }
  }
  int Run(const std::string& command) const { return std::system((x + command).c_str()); }
  // The main window, the splash gone; with frames, once the title counts
  // them.
  Window MainWindow(bool frames) const {
    Window w = 0;
    if (!WaitFor([&] { return (w = progtest::FindMainWindow(display_)) != 0 && !progtest::SplashShown(display_); },
                 std::chrono::seconds(30)))
      return 0;
    if (frames && !WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, "/2"); },
                           std::chrono::seconds(30)))
      return 0;
    return w;
  }
  // A shown window of ours whose title starts so (0: none within 10 s).
  Window Dialog(const std::string& title) const {
    Window found = 0;
    WaitFor([&] {
      for (Window w : progtest::ProgramWindows(display_))
        if (progtest::Title(server_->Display(), w).rfind(title, 0) == 0) found = w;
      return found != 0;
    }, std::chrono::seconds(10));
    return found;
  }
  bool Gone(Window w) const {
    return WaitFor([&] {
      for (Window shown : progtest::ProgramWindows(display_))
        if (shown == w) return false;
      return true;
    }, std::chrono::seconds(10));
  }
  // The window's own rectangle on the root (its frame left out).
  static Box OwnRect(Window w) { return progtest::ScreenBoxOf(display_, w); }
  // The rectangle of the window manager's frame round the window.
  static Box FrameRect(Window w) {
    Window top = w;
    for (;;) {
      Window r = 0, parent = 0, *children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(display_, top, &r, &parent, &children, &count)) break;
      if (children) XFree(children);
      if (parent == DefaultRootWindow(display_) || parent == 0) break;
      top = parent;
    }
    return OwnRect(top);
  }
  // _NET_WM_STATE as xprop reads it.
  std::string State(Window w) const {
    return progtest::Capture("xprop -display '" + server_->Display() + "' -id " + std::to_string(w) +
                             " _NET_WM_STATE 2>/dev/null");
  }
  bool Maximised(Window w) const {
    const std::string s = State(w);
    return s.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
           s.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
  }
  // A double click on the middle of openbox's title bar above the window.
  bool DoubleClickTitle(Window w) const {
    const Box frame = FrameRect(w), own = OwnRect(w);
    if (own.top - frame.top < 8) return false;
    return Run("mousemove " + std::to_string((frame.left + frame.right) / 2) + " " +
               std::to_string((frame.top + own.top) / 2) + " sleep 0.2 click --repeat 2 --delay 80 1") == 0;
  }
  std::string Settings() const { return apptest::ReadFile(home.Path() + "/data/QON/MORVELIN Vantor 1.0/MVDUser0.ini"); }
  // A key's four numbers ("RectMainFrame=l, t, r, b"); empty when absent.
  std::vector<int> RectKey(const std::string& key) const {
    const std::string s = Settings();
    const size_t at = s.find("\n" + key + "=");
    std::vector<int> v(4);
    if (at == std::string::npos ||
        std::sscanf(s.c_str() + at + key.size() + 2, "%d, %d, %d, %d", &v[0], &v[1], &v[2], &v[3]) != 4)
      return {};
    return v;
  }

  std::string raws;
};

class BrelmonteProgramPlacementWmX11 : public PlacementX11 {
protected:
  progtest::ScreenSetup On() const override { return progtest::kManaged; }
};

class BrelmonteProgramNoFrameX11 : public PlacementX11 {
protected:
  progtest::ScreenSetup On() const override { return progtest::kSmall; }
};

}  // namespace

TEST_F(BrelmonteProgramPlacementWmX11, CopyDialogOverTheMainWindowAndTheMaximisedStateKept) {
  const plat::MenuPtr bar = CMenuFunction::CreateMenuBar();
  constexpr uint32_t kCopySelected = 32943, kHighlight = 32945;
  Box normal, toolPlace;
  {
    Started app({QON_BRELMONTE_PROGRAM, raws}, env, errPath);
    ASSERT_TRUE(app.Running());
    const Window w = MainWindow(true);
    ASSERT_NE(w, 0u) << Stderr();
    normal = OwnRect(w);
    ASSERT_FALSE(normal.Empty());

    // The copy dialog: centred over the main window, then where it was.
    Box first;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "first opened" : "opened again");
      ASSERT_TRUE(progtest::ClickMenuItem(display_, x, w, *bar, kCopySelected)) << "no copy item to click";
      const Window copy = Dialog("コピー先フォルダの選択");
      ASSERT_NE(copy, 0u) << Stderr();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const Box d = OwnRect(copy);
      if (round == 0) {
        first = d;
        EXPECT_LE(std::abs((d.left + d.right) - (normal.left + normal.right)), 4)
            << "dialog " << d.left << "-" << d.right << ", main window " << normal.left << "-" << normal.right;
        EXPECT_LE(std::abs((d.top + d.bottom) - (normal.top + normal.bottom)), 4)
            << "dialog " << d.top << "-" << d.bottom << ", main window " << normal.top << "-" << normal.bottom;
        const Box f = FrameRect(copy);
        EXPECT_TRUE(f.left >= 0 && f.top >= 0) << "the dialog's frame at " << f.left << "," << f.top;
      } else {
        EXPECT_EQ(d.left, first.left);
        EXPECT_EQ(d.top, first.top);
      }
      ASSERT_EQ(Run("windowfocus --sync " + std::to_string(copy) + " key Escape"), 0);
      ASSERT_TRUE(Gone(copy));
    }

    // The highlight controller: its place at this start, kept when it is
    // destroyed with the program.
    ASSERT_TRUE(progtest::ClickMenuItem(display_, x, w, *bar, kHighlight)) << "no highlight item to click";
    const Window tool = Dialog("ハイライトコントローラ");
    ASSERT_NE(tool, 0u) << Stderr();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    toolPlace = OwnRect(tool);

    // Maximised by the window manager, then quitted.
    ASSERT_TRUE(DoubleClickTitle(w));
    ASSERT_TRUE(WaitFor([&] { return Maximised(w); }, std::chrono::seconds(10))) << State(w);
    EXPECT_TRUE(WaitFor([&] { return OwnRect(w).Width() > normal.Width(); }, std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    progtest::Close(display_, w);
    EXPECT_EQ(app.Wait(std::chrono::seconds(20)), 0) << Stderr();
  }
  EXPECT_NE(Settings().find("MainFrameMax=TRUE"), std::string::npos) << Settings();
  EXPECT_EQ(RectKey("RectMainFrame"), (std::vector<int>{normal.left, normal.top, normal.right, normal.bottom}))
      << "the size before the maximised one is kept";

  // The next start: maximised; a double click gives back the size before.
  Started again({QON_BRELMONTE_PROGRAM, raws}, env, errPath);
  ASSERT_TRUE(again.Running());
  const Window w = MainWindow(true);
  ASSERT_NE(w, 0u) << Stderr();
  EXPECT_TRUE(WaitFor([&] { return Maximised(w); }, std::chrono::seconds(10))) << State(w);
  const int screenWidth = DisplayWidth(display_, DefaultScreen(display_));
  EXPECT_TRUE(WaitFor([&] { return OwnRect(w).Width() >= screenWidth - 20; }, std::chrono::seconds(10)))
      << OwnRect(w).Width();
  ASSERT_TRUE(DoubleClickTitle(w));
  EXPECT_TRUE(WaitFor([&] { return !Maximised(w); }, std::chrono::seconds(10))) << State(w);
  EXPECT_TRUE(WaitFor([&] {
    const Box now = OwnRect(w);
    return now.Width() == normal.Width() && now.Height() == normal.Height();
  }, std::chrono::seconds(10))) << OwnRect(w).Width() << " x " << OwnRect(w).Height();
  // The highlight controller, first shown now, comes back where it was at
  // the start before (its own place kept, not its frame's).
  {
    ASSERT_TRUE(progtest::ClickMenuItem(display_, x, w, *bar, kHighlight)) << "no highlight item to click";
    const Window tool = Dialog("ハイライトコントローラ");
    ASSERT_NE(tool, 0u) << Stderr();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Box back = OwnRect(tool);
    EXPECT_TRUE(back.left == toolPlace.left && back.top == toolPlace.top)
        << "at " << toolPlace.left << "," << toolPlace.top << ", next start at " << back.left << "," << back.top;
    ASSERT_TRUE(progtest::ClickMenuItem(display_, x, w, *bar, kHighlight));
    ASSERT_TRUE(Gone(tool));
  }
  progtest::Close(display_, w);
  EXPECT_EQ(again.Wait(std::chrono::seconds(20)), 0) << Stderr();
  EXPECT_NE(Settings().find("MainFrameMax=FALSE"), std::string::npos);
}

// A message box and a tool window with no saved place open over the main
// window, which the settings put away from the screen's middle and corner:
// the overwrite question of the save dialog, and the histogram window at
// its first opening (at the start after one that never showed it, which
// therefore saved no place of it), as the highlight controller does.
TEST_F(BrelmonteProgramPlacementWmX11, QuestionAndHistogramOpenOverTheMainWindow) {
  const plat::MenuPtr bar = CMenuFunction::CreateMenuBar();
  constexpr uint32_t kHistogram = 32841, kHighlight = 32945;
  const std::string user = home.Path() + "/data/QON/MORVELIN Vantor 1.0";
  fs::create_directories(user);
  ASSERT_TRUE(apptest::WriteFile(user + "/MVDUser0.ini",
                                 "[ENVIRONMENT]\nRectMainFrame=740, 330, 1580, 960\nMainFrameMax=FALSE\n"));
  const std::string taken = home.Folder("out") + "taken.jpg";
  ASSERT_TRUE(apptest::WriteFile(taken, "not a picture"));
  const auto inside = [](const Box& in, const Box& around) {
    return in.left >= around.left && in.top >= around.top && in.right <= around.right && in.bottom <= around.bottom;
  };
  const auto text = [](const Box& b) {
    return std::to_string(b.left) + "," + std::to_string(b.top) + " - " + std::to_string(b.right) + "," +
           std::to_string(b.bottom);
  };
  // The main window where the settings put it: clear of the screen's
  // corner and of its middle.
  const auto placedMain = [&](Window w) {
    Box main;
    EXPECT_TRUE(WaitFor([&] {
      main = OwnRect(w);
      return main.left >= 700 && main.top >= 300;
    }, std::chrono::seconds(10))) << "main window at " << text(main);
    return main;
  };
  // Message boxes shown (not only written to standard error).
  std::vector<std::string> boxes = env;
  boxes.erase(std::remove_if(boxes.begin(), boxes.end(),
                             [](const std::string& v) { return v.rfind("BRELMONTE_MESSAGES=", 0) == 0; }),
              boxes.end());
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "the first start" : "the next start");
    Started app({QON_BRELMONTE_PROGRAM, raws}, boxes, errPath);
    ASSERT_TRUE(app.Running());
    const Window w = MainWindow(true);
    ASSERT_NE(w, 0u) << Stderr();
    const Box main = placedMain(w);
    if (start == 0) {
      // The save dialog given a file's name that is taken: the question.
      ASSERT_EQ(Run("windowfocus --sync " + std::to_string(w) + " key ctrl+s"), 0);
      const Window save = Dialog("現像と保存");
      ASSERT_NE(save, 0u) << Stderr();
      const TreeNode* name = nullptr;
      std::vector<TreeNode> saveTree;
      ASSERT_TRUE(WaitFor([&] {
        saveTree = progtest::WindowTree(display_, save);
        return (name = FindNode(saveTree, [](const TreeNode& n) { return n.id == 1113 && n.visible; })) != nullptr;
      }, std::chrono::seconds(10)));
      ASSERT_TRUE(progtest::ClickIn(x, save, name->rect));
      ASSERT_EQ(Run("key End shift+Home type --delay 20 '" + taken + "'"), 0);
      const TreeNode* ok = progtest::FindButton(saveTree, 1);
      ASSERT_NE(ok, nullptr);
      ASSERT_TRUE(progtest::ClickIn(x, save, ok->rect));
      const Window question = Dialog("上書き保存の確認");
      ASSERT_NE(question, 0u) << Stderr();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const Box q = OwnRect(question);
      EXPECT_TRUE(inside(q, main)) << "the question at " << text(q) << ", the main window at " << text(main);
      ASSERT_EQ(Run("windowfocus --sync " + std::to_string(question) + " key Escape"), 0);
      ASSERT_TRUE(Gone(question));
      ASSERT_EQ(Run("windowfocus --sync " + std::to_string(save) + " key Escape"), 0);
      ASSERT_TRUE(Gone(save));
    } else {
      // The histogram window, then the highlight controller, never opened
      // before.
      const std::pair<uint32_t, const char*> tools[] = {{kHistogram, "ヒストグラム"},
                                                        {kHighlight, "ハイライトコントローラ"}};
      for (const auto& [item, title] : tools) {
        ASSERT_TRUE(progtest::ClickMenuItem(display_, x, w, *bar, item)) << "no item to click for " << title;
        const Window tool = Dialog(title);
        ASSERT_NE(tool, 0u) << title << Stderr();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const Box t = OwnRect(tool);
        EXPECT_TRUE(inside(t, main)) << title << " at " << text(t) << ", the main window at " << text(main);
      }
    }
    progtest::Close(display_, w);
    EXPECT_EQ(app.Wait(std::chrono::seconds(20)), 0) << Stderr();
  }
  EXPECT_EQ(apptest::ReadFile(taken), "not a picture") << "the question's Cancel wrote over the file";
}

namespace {

constexpr int kExposureBaseBox = 1249;

// The panel shown and its value fields (edits, lists, the exposure's base
// box), each as its type,
// number, text and whether it takes input; empty when no panel is shown.
std::vector<std::string> PanelFields(const std::vector<TreeNode>& tree, std::string* panelType = nullptr) {
  std::vector<std::string> fields;
  size_t at = tree.size();
  for (size_t i = 0; i < tree.size() && at == tree.size(); ++i)
    if (tree[i].visible && (tree[i].type.find("CDlgControlProduct") != std::string::npos ||
                            tree[i].type == "brelwin::CDlgControl"))
      at = i;
  if (at == tree.size()) return fields;
  if (panelType != nullptr) *panelType = tree[at].type;
  fields.push_back(tree[at].type + (tree[at].enabled ? " usable" : ""));
  for (size_t i = at + 1; i < tree.size() && tree[i].depth > tree[at].depth; ++i) {
    const TreeNode& n = tree[i];
    // The exposure's base box (beside its field) shows a value too.
    if (n.visible && (n.type.find("Edit") != std::string::npos || n.type.find("ComboBox") != std::string::npos ||
                      n.id == kExposureBaseBox))
      fields.push_back(n.type + " " + std::to_string(n.id) + " \"" + n.text + "\"" + (n.enabled ? " usable" : ""));
  }
  return fields;
}

// The thumbs drawn on the sliders (trackbars) of a window, each as the
// slider's type and number.
std::vector<std::string> ShownThumbs(Display* d, Window w) {
  const std::vector<TreeNode> tree = progtest::WindowTree(d, w);
  const progtest::Pixels p = progtest::Grab(d, w);
  std::vector<std::string> shown;
  for (const TreeNode& n : tree) {
    // The sliders themselves, not their composites (whose spin buttons
    // look like thumbs).
    if (!n.visible || (n.type != "CBrelSliderCtrl" && n.type.find("TrackBar") == std::string::npos)) continue;
    for (const Box& t : progtest::Thumbs(p, n.rect.left))
      if (t.left >= n.rect.left && t.right <= n.rect.right && t.top >= n.rect.top && t.bottom <= n.rect.bottom) {
        shown.push_back(n.type + " " + std::to_string(n.id));
        break;
      }
  }
  return shown;
}

// The highlight controller's fields, each as its text (empty: none shown).
std::vector<std::string> HighlightFields(Display* d, Window tool) {
  std::vector<std::string> texts;
  for (const TreeNode& n : progtest::WindowTree(d, tool))
    if (n.visible && n.type == "CBrelEdit") texts.push_back(n.text);
  return texts;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += "\n  " + s;
  return out;
}

}  // namespace

// With no frame, what acts on one is greyed and shows no frame's value:
// the panel's fields are empty and take no input, in either kind of panel;
// a frame opened again fills them as before and gives their input back.
TEST_F(BrelmonteProgramNoFrameX11, FrameControlsGreyedWithoutAFrame) {
  const plat::MenuPtr bar = CMenuFunction::CreateMenuBar();
  constexpr int kPanelButtons[] = {1052, 1004, 1005, 1069};  // "<", +90, -90, the first zoom button
  constexpr int kZoomText = 1081;
  constexpr uint32_t kClose = 32924, kDetailed = 32807, kHighlight = 32945;
  const struct Case {
    const char* name;
    bool folder;  // started on the folder, then ファイル > 閉じる
  } cases[] = {{"after ファイル > 閉じる", true}, {"started without a folder", false}};
  // The first frame's panel as the folder shows it (the first case).
  std::vector<std::string> framed;
  const std::string sample = raws + fs::path(kRaws[0]).filename().string();
  // The debug menu, which holds the switch to the detailed panel.
  const std::string user = home.Path() + "/data/QON/MORVELIN Vantor 1.0";
  fs::create_directories(user);
  ASSERT_TRUE(apptest::WriteFile(user + "/MVDUser0.ini", "[ENVIRONMENT]\nuDebugFlag=2\n"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{QON_BRELMONTE_PROGRAM};
    if (c.folder) args.push_back(raws);
    Started app(args, env, errPath);
    ASSERT_TRUE(app.Running());
    const Window w = MainWindow(c.folder);
    ASSERT_NE(w, 0u) << Stderr();
    if (c.folder) {
      // The fields show the frame's values and take input.
      EXPECT_TRUE(WaitFor([&] {
        framed = PanelFields(progtest::WindowTree(display_, w));
        return !framed.empty() && std::any_of(framed.begin(), framed.end(), [](const std::string& f) {
          return f.find('"') != std::string::npos && f.find("\"\"") == std::string::npos &&
                 f.find(" usable") != std::string::npos;
        });
      }, std::chrono::seconds(10))) << Joined(framed);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      framed = PanelFields(progtest::WindowTree(display_, w));
      EXPECT_NE(std::find_if(framed.begin(), framed.end(),
                             [](const std::string& f) {
                               return f.find(" " + std::to_string(kExposureBaseBox) + " \"\"") == std::string::npos &&
                                      f.find(" " + std::to_string(kExposureBaseBox) + " ") != std::string::npos;
                             }),
                framed.end())
          << "the exposure's base box shows nothing with a frame:" << Joined(framed);
      EXPECT_FALSE(ShownThumbs(display_, w).empty()) << "no slider shows a thumb with a frame";
      // The highlight controller shows the frame's levels, and is hidden
      // again before the frame closes.
      ASSERT_TRUE(progtest::ClickMenuItem(display_, x, w, *bar, kHighlight));
      const Window tool = Dialog("ハイライトコントローラ");
      ASSERT_NE(tool, 0u) << Stderr();
      std::vector<std::string> levels;
      EXPECT_TRUE(WaitFor([&] {
        levels = HighlightFields(display_, tool);
        return levels.size() == 3 && std::none_of(levels.begin(), levels.end(), [](const std::string& t) {
          return t.empty();
        });
      }, std::chrono::seconds(10))) << Joined(levels);
      ASSERT_TRUE(progtest::ClickMenuItem(display_, x, w, *bar, kHighlight));
      ASSERT_TRUE(Gone(tool));
      ASSERT_TRUE(progtest::ClickMenuItem(display_, x, w, *bar, kClose));
      ASSERT_TRUE(WaitFor([&] { return !progtest::TitleEndsWith(server_->Display(), w, "/2"); },
                          std::chrono::seconds(10)));
    }
    std::string why;
    EXPECT_TRUE(WaitFor([&] {
      const std::vector<TreeNode> tree = progtest::WindowTree(display_, w);
      const TreeNode* panel = FindNode(tree, [](const TreeNode& n) {
        return n.type.find("CDlgControlProduct") != std::string::npos && n.visible;
      });
      why = panel == nullptr ? "no panel" : panel->enabled ? "the panel takes input" : "";
      // The main dialog's own controls (the panel's pages reuse numbers).
      const TreeNode* file = FindNode(tree, [](const TreeNode& n) { return n.id == 1000 && n.text == "File"; });
      const uint64_t dialog = file ? file->parent : 0;
      const auto own = [&](int id) {
        return FindNode(tree, [&](const TreeNode& n) { return n.id == id && n.parent == dialog; });
      };
      for (int id : kPanelButtons) {
        const TreeNode* b = own(id);
        if (b == nullptr || b->enabled) why += " control " + std::to_string(id) + (b ? " enabled" : " missing");
      }
      const TreeNode* zoom = own(kZoomText);
      if (zoom == nullptr || !zoom->text.empty()) why += " zoom box \"" + (zoom ? zoom->text : "?") + "\"";
      const progtest::ShownExposure e = progtest::ExposureShown(tree);
      if (e.boxEnabled || !e.box.empty()) why += " exposure box \"" + e.box + "\"";
      // No slider's thumb stands at a value.
      for (const std::string& t : ShownThumbs(display_, w)) why += " a thumb on " + t;
      return why.empty();
    }, std::chrono::seconds(10))) << why;

    // The highlight controller opened now shows no levels (none of the
    // closed frame's) and takes no input.
    {
      ASSERT_TRUE(progtest::ClickMenuItem(display_, x, w, *bar, kHighlight));
      const Window tool = Dialog("ハイライトコントローラ");
      ASSERT_NE(tool, 0u) << Stderr();
      std::vector<std::string> levels;
      std::string usable;
      EXPECT_TRUE(WaitFor([&] {
        const std::vector<TreeNode> tree = progtest::WindowTree(display_, tool);
        levels = HighlightFields(display_, tool);
        const TreeNode* edit =
            FindNode(tree, [](const TreeNode& n) { return n.visible && n.enabled && n.type == "CBrelEdit"; });
        usable = edit ? "a field takes input" : "";
        return levels.size() == 3 && usable.empty() &&
               std::all_of(levels.begin(), levels.end(), [](const std::string& t) { return t.empty(); }) &&
               ShownThumbs(display_, tool).empty();
      }, std::chrono::seconds(10))) << Joined(levels) << " " << usable << Joined(ShownThumbs(display_, tool));
      ASSERT_TRUE(progtest::ClickMenuItem(display_, x, w, *bar, kHighlight));
      ASSERT_TRUE(Gone(tool));
    }

    // Each kind of panel, the one shown and the other switched to: no
    // field shows a value or takes input.
    const auto blank = [&](const char* kind) {
      std::vector<std::string> fields, shown;
      std::string type;
      const bool ok = WaitFor([&] {
        fields = PanelFields(progtest::WindowTree(display_, w), &type);
        shown.clear();
        for (size_t i = 0; i < fields.size(); ++i)
          if ((i > 0 && fields[i].find("\"\"") == std::string::npos) || fields[i].find(" usable") != std::string::npos)
            shown.push_back(fields[i]);
        return fields.size() > 1 && shown.empty() && (std::string(kind) == "detailed") == (type == "brelwin::CDlgControl");
      }, std::chrono::seconds(10));
      EXPECT_TRUE(ok) << kind << " panel " << type << ", " << fields.size() << " fields, showing:" << Joined(shown);
    };
    blank("standard");
    if (c.folder) {
      ASSERT_TRUE(progtest::ClickMenuItem(display_, x, w, *bar, kDetailed));
      blank("detailed");
      ASSERT_TRUE(progtest::ClickMenuItem(display_, x, w, *bar, kDetailed));
      blank("standard");
    }

    // The sample opened again: its values back in every field, which
    // takes input as before.
    ASSERT_EQ(Run("windowfocus --sync " + std::to_string(w) + " key ctrl+o"), 0);
    const Window open = Dialog("ファイルを開く");
    ASSERT_NE(open, 0u) << Stderr();
    const std::vector<TreeNode> dialogTree = progtest::WindowTree(display_, open);
    const TreeNode* name = FindNode(dialogTree, [](const TreeNode& n) { return n.id == 1113 && n.visible; });
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(progtest::ClickIn(x, open, name->rect));
    ASSERT_EQ(Run("type --delay 20 '" + sample + "'"), 0);
    ASSERT_EQ(Run("key Return"), 0);
    ASSERT_TRUE(Gone(open));
    std::vector<std::string> back;
    EXPECT_TRUE(WaitFor([&] {
      back = PanelFields(progtest::WindowTree(display_, w));
      return back == framed;
    }, std::chrono::seconds(20))) << "before:" << Joined(framed) << "\nagain:" << Joined(back);
    progtest::Close(display_, w);
    EXPECT_EQ(app.Wait(std::chrono::seconds(20)), 0) << Stderr();
  }
}

#endif  // QON_HAVE_X11_BACKEND
