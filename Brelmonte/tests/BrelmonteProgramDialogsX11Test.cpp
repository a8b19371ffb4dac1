// The desktop program's controls and dialogs as a photographer's hands meet
// them, on a private Xvfb of 800 x 600 without a window manager and of
// 1600 x 1000 under openbox, with a folder of corpus raws, driven by XTest
// (xdotool) and read back through the program's window tree, the server's
// window geometry and the files on disk: every control of the row above
// the preview can be brought into view at 800 x 600; a number field's own
// keys (Ctrl+A, Home, End, Delete, Backspace) edit its text rather than
// running the commands those keys have elsewhere; the open, save, output
// settings and batch dialogs lie inside the screen; the open dialog starts
// in the frame's folder and takes a folder typed into its location box and
// a relative file path typed into its name box; the save dialog offers the
// frame's name and saves where a full path typed into its name box says
// (djpeg decodes the file); the batch dialog develops into a folder typed
// into its folder box; a right click with the grey-balance tool active ends
// the tool instead of opening the menu; the wheel over the panel scrolls it;
// the slow-develop switch ticked in its dialog is in the settings file after
// the program ends and after a second start; the display settings move the
// panel to the side they name. Skipped, saying so, without Xvfb, xdotool, djpeg, openbox
// or the corpus.
#if QON_HAVE_X11_BACKEND
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
#include "platform/tests/RequiredTool.h"
#include "ui/SystemColors.h"
#include "ui/x11/tests/XvfbServer.h"
// Last: it brings in Xlib, whose macros would clash with the project's names.
#include "Brelmonte/tests/BrelmonteProgramX11Support.h"

namespace fs = std::filesystem;

namespace {

using progtest::Box;
using progtest::Capture;
using progtest::FindNode;
using progtest::Started;
using progtest::TreeNode;
using progtest::WaitFor;

const char* const kRaws[] = {"CRW/digicam_corpus_G2_CRW_0313.CRW", "NEF/immich-edit_Nikon_D2H_lossy.nef",
                             "DNG/twelvemonkeys_test_BMPCC.dng"};

// The main dialog's controls of the row above the preview (File, Folder,
// the row and layout buttons, the zoom buttons with Free, the tools, the
// aids Gray / Grad. / Hist., ±90, the display exposure box and its
// slider, HighL).
const int kRowControls[] = {1000, 1001, 1002, 1003, 1008, 1009, 1010, 1011, 1012, 1013, 1069, 1070, 1071,
                            1072, 1073, 1074, 1075, 1066, 1068, 1076, 1077, 1055, 1056, 1057, 1004, 1005,
                            1051, 1116, 1058};

class DialogsX11 : public progtest::ServerSuite {
protected:
  void SetUp() override {
    if (server_ == nullptr || server_->Display().empty() || display_ == nullptr)
      QON_SKIP_WITHOUT_TOOL("Xvfb", "xvfb");
    if (plat_test::FindOnPath("xdotool").empty()) QON_SKIP_WITHOUT_TOOL("xdotool", "xdotool");
    if (plat_test::FindOnPath("djpeg").empty()) QON_SKIP_WITHOUT_TOOL("djpeg", "libjpeg-turbo-progs");
    for (const char* r : kRaws)
      if (!fs::exists(std::string(QON_TEST_CORPUS_DIR) + "/" + r)) GTEST_SKIP() << "corpus raw missing: " << r;
    ASSERT_FALSE(home.Path().empty());
    env = progtest::ProgramEnvironment(server_->Display(), home.Path());
    errPath = home.Path() + "/stderr.txt";
    x = "DISPLAY='" + server_->Display() + "' xdotool ";
    raws = home.Folder("raws");
    for (const char* r : kRaws) {
      const fs::path from = fs::path(QON_TEST_CORPUS_DIR) / r;
      fs::copy_file(from, raws + from.filename().string());
      names.push_back(from.filename().string());
    }
    std::sort(names.begin(), names.end());
  }
  std::string Stderr() const { return apptest::ReadFile(errPath); }
  int Run(const std::string& command) const { return std::system((x + command).c_str()); }
  int ClickAt(Window w, int cx, int cy, int button = 1, int repeat = 1) const {
    return Run("mousemove --window " + std::to_string(w) + " " + std::to_string(cx) + " " + std::to_string(cy) +
               " sleep 0.1 click --repeat " + std::to_string(repeat) + " --delay 80 " + std::to_string(button));
  }
  int ClickIn(Window w, const TreeNode& n, int button = 1) const {
    return ClickAt(w, (n.rect.left + n.rect.right) / 2, (n.rect.top + n.rect.bottom) / 2, button);
  }
  // The main window with the folder's frames listed.
  Window MainWindow() {
    Window w = 0;
    if (!WaitFor([&] { return (w = progtest::FindMainWindow(display_)) != 0 && !progtest::SplashShown(display_); },
                 std::chrono::seconds(20)))
      return 0;
    const std::string frames = "/" + std::to_string(names.size());
    if (!WaitFor([&] { return progtest::Title(server_->Display(), w).find(frames) != std::string::npos; },
                 std::chrono::seconds(20)))
      return 0;
    return w;
  }
  // A shown window of ours whose title starts so (0: none within the
  // limit).
  Window Dialog(const std::string& title, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    Window found = 0;
    WaitFor([&] {
      for (Window w : progtest::ProgramWindows(display_))
        if (progtest::Title(server_->Display(), w).rfind(title, 0) == 0) found = w;
      return found != 0;
    }, limit);
    return found;
  }
  // The titles of our shown windows.
  std::string Shown() const {
    std::string out;
    for (Window w : progtest::ProgramWindows(display_)) out += " [" + progtest::Title(server_->Display(), w) + "]";
    return out;
  }
  bool OnlyMainShown() const {
    return WaitFor([&] { return progtest::ProgramWindows(display_).size() == 1; }, std::chrono::seconds(20));
  }
  // The main dialog's File button.
  static const TreeNode* FileButton(const std::vector<TreeNode>& tree) {
    return FindNode(tree, [](const TreeNode& n) { return n.id == 1000 && n.text == "File" && n.visible; });
  }
  bool Gone(Window w) const {
    return WaitFor([&] {
      const std::vector<Window> shown = progtest::ProgramWindows(display_);
      return std::find(shown.begin(), shown.end(), w) == shown.end();
    }, std::chrono::seconds(10));
  }
  // The screen rectangle of the window as shown, its window manager's
  // frame included.
  static Box OnScreen(Window w) {
    Window root = DefaultRootWindow(display_), top = w;
    for (;;) {
      Window r = 0, parent = 0, *children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(display_, top, &r, &parent, &children, &count)) break;
      if (children) XFree(children);
      if (parent == root || parent == 0) break;
      top = parent;
    }
    return progtest::ScreenBoxOf(display_, top);
  }
  static void ExpectInsideScreen(Window w, const char* what) {
    const Box b = OnScreen(w);
    const int sw = DisplayWidth(display_, DefaultScreen(display_)), sh = DisplayHeight(display_, DefaultScreen(display_));
    EXPECT_FALSE(b.Empty()) << what;
    EXPECT_TRUE(b.left >= 0 && b.top >= 0 && b.right <= sw && b.bottom <= sh)
        << what << " at " << b.left << "," << b.top << " - " << b.right << "," << b.bottom << " on " << sw << "x" << sh;
  }
  static std::vector<TreeNode> Tree(Window w) { return progtest::WindowTree(display_, w); }
  // The node of a control id (below ancestor when given).
  static const TreeNode* Node(const std::vector<TreeNode>& tree, int id, uint64_t ancestor = 0) {
    return FindNode(tree, [id](const TreeNode& n) { return n.id == id && n.visible; }, ancestor);
  }
  // A click on the dialog's control, then on its OK; false when either is
  // missing or a click fails.
  bool ClickThenOk(Window dialog, int control) const {
    const std::vector<TreeNode> t = Tree(dialog);
    const TreeNode* c = Node(t, control);
    const TreeNode* ok = Node(t, 1);
    return c != nullptr && ok != nullptr && ClickIn(dialog, *c) == 0 && ClickIn(dialog, *ok) == 0;
  }
  static const TreeNode* EditBelow(const std::vector<TreeNode>& tree, uint64_t ancestor) {
    return FindNode(tree, [](const TreeNode& n) { return n.type.find("Edit") != std::string::npos && n.visible; },
                    ancestor);
  }
  // The open dialog: its key (the main dialog's File button and the menu
  // entry reach the command routing of elsewhere).
  bool OpenOpenDialog(Window main) {
    return Run("windowfocus --sync " + std::to_string(main) + " key ctrl+o") == 0;
  }
  // The develop dialog of the File menu: its fourth entry (Down passes
  // the greyed ones).
  bool OpenSaveDialog(Window main) {
    return Run("windowfocus --sync " + std::to_string(main) + " key alt+f sleep 0.3 key Down Down Down Return") == 0;
  }
  void SaveDialogTakesTypedPathsAndListsTheChosenType(Window w, const std::string& frame);
  bool WaitSettingsKey(const std::string& key, const std::string& value) const {
    const std::string path = home.Path() + "/data/QON/MORVELIN Vantor 1.0/MVDUser0.ini";
    return WaitFor([&] { return apptest::ReadFile(path).find(key + "=" + value) != std::string::npos; },
                   std::chrono::seconds(5));
  }

  apptest::Scratch home;
  std::vector<std::string> env;
  std::string errPath, x, raws;
  std::vector<std::string> names;
};

class BrelmonteProgramDialogsX11 : public DialogsX11 {
protected:
  static void SetUpTestSuite() { StartServer(800, 600); }
};

class BrelmonteProgramDialogsWmX11 : public DialogsX11 {
protected:
  static void SetUpTestSuite() { StartServer(1600, 1000); }
};

// The save dialog (Ctrl+S) on the frame, as the keys meet it: inside the
// screen, offering the frame's name in the name box, which has the focus
// with its text selected: a full path typed at once and Enter save there
// (djpeg decodes the file). Opened again, a folder typed at once is shown:
// its list holds the sub-folder and the files of the chosen type (JPEG)
// alone; Shift+Tab reaches the list, whose End picks its last file into
// the name box; the dialog's own output settings (inside the screen) set
// to Exif-TIFF list the TIFF files instead, and the name box takes the
// new extension. Cancel leaves the settings as they were.
void DialogsX11::SaveDialogTakesTypedPathsAndListsTheChosenType(Window w, const std::string& frame) {
  const std::string base = fs::path(frame).stem().string();
  // Ctrl+S once the main window stands alone (a save just made may still
  // show its progress); pressed again when no dialog came.
  const auto openSave = [&]() -> Window {
    if (!OnlyMainShown()) return 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (Run("windowfocus --sync " + std::to_string(w) + " key ctrl+s") != 0) return 0;
      if (const Window d = Dialog("現像と保存", std::chrono::seconds(5))) return d;
    }
    return 0;
  };
  const auto nameBox = [&](Window save) {
    const std::vector<TreeNode> t = Tree(save);
    const TreeNode* n = Node(t, 1113);
    return n != nullptr ? n->text : std::string("?");
  };
  // The list's item texts (ListItem nodes below the list 0x1235).
  const auto listed = [&](Window save) {
    const std::vector<TreeNode> t = Tree(save);
    std::vector<std::string> out;
    const TreeNode* list = Node(t, 0x1235);
    if (list == nullptr) return out;
    for (const TreeNode& n : t)
      if (n.type == "ListItem" && FindNode(t, [&](const TreeNode& m) { return &m == &n; }, list->handle))
        out.push_back(n.text);
    std::sort(out.begin(), out.end());
    return out;
  };

  // A path typed right after Ctrl+S, and Enter.
  Window save = openSave();
  ASSERT_NE(save, 0u) << Stderr();
  ExpectInsideScreen(save, "the save dialog");
  EXPECT_TRUE(WaitFor([&] { return nameBox(save) == base + ".jpg"; }, std::chrono::seconds(5))) << nameBox(save);
  const std::string typedFolder = home.Folder("typed");
  ASSERT_EQ(Run("type --delay 40 '" + typedFolder + "picked.jpg'"), 0);
  ASSERT_EQ(Run("key Return"), 0);
  ASSERT_TRUE(Gone(save)) << "the name box had not the focus: it shows " << nameBox(save);
  std::string decoded;
  EXPECT_TRUE(WaitFor([&] {
    decoded = Capture("djpeg -outfile /dev/null '" + typedFolder + "picked.jpg' 2>&1 && echo decoded");
    return decoded == "decoded\n";
  }, std::chrono::seconds(60))) << decoded << Stderr();
  EXPECT_FALSE(fs::exists(raws + base + ".jpg")) << "saved under the offered name instead";

  // A folder of both kinds typed at once: the list shows the chosen kind.
  const std::string mixed = home.Folder("mixed");
  fs::create_directory(mixed + "sub");
  for (const char* name : {"a.jpg", "b.tif", "c.jpg", "d.tif", "e.txt"})
    std::fclose(std::fopen((mixed + name).c_str(), "w"));
  ASSERT_NE(save = openSave(), 0u) << Stderr();
  ASSERT_EQ(Run("type --delay 40 '" + mixed + "'"), 0);
  ASSERT_EQ(Run("key Return"), 0);
  struct Kind {
    const char* name;
    std::vector<std::string> listed;
    const char* named;  // the name box at the end
  };
  const Kind kinds[] = {{"JPEG", {"a.jpg", "c.jpg", "sub"}, "c.jpg"},
                        {"Exif-TIFF", {"b.tif", "d.tif", "sub"}, "c.tif"}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const bool tiff = k.named == std::string("c.tif");
    if (tiff) {
      // The dialog's own output settings: Exif-TIFF.
      const std::vector<TreeNode> t = Tree(save);
      const TreeNode* settings = Node(t, 1250);
      ASSERT_NE(settings, nullptr);
      ASSERT_EQ(ClickIn(save, *settings), 0);
      const Window format = Dialog("現像結果保存設定");
      ASSERT_NE(format, 0u);
      ExpectInsideScreen(format, "the output settings opened from the save dialog");
      ASSERT_TRUE(WaitFor([&] { return Node(Tree(format), 1086) != nullptr; }, std::chrono::seconds(5)));
      ASSERT_TRUE(ClickThenOk(format, 1086));
      ASSERT_TRUE(Gone(format));
    }
    std::vector<std::string> now;
    EXPECT_TRUE(WaitFor([&] { return (now = listed(save)) == k.listed; }, std::chrono::seconds(10)))
        << "listed: " << ::testing::PrintToString(now);
    // The list in the Tab cycle, just before the name box: its last file
    // picked by End.
    if (!tiff) {
      ASSERT_EQ(Run("key shift+Tab End"), 0);
    }
    EXPECT_TRUE(WaitFor([&] { return nameBox(save) == k.named; }, std::chrono::seconds(5))) << nameBox(save);
  }
  // The button (the list's items carry their indexes as ids).
  const std::vector<TreeNode> t = Tree(save);
  const TreeNode* cancel = FindNode(t, [](const TreeNode& n) { return n.id == 2 && n.text == "キャンセル"; });
  ASSERT_NE(cancel, nullptr);
  ASSERT_EQ(ClickIn(save, *cancel), 0);
  ASSERT_TRUE(Gone(save));
}

}  // namespace

TEST_F(BrelmonteProgramDialogsX11, ControlsFieldsDialogsToolsAndTheSlowDevelopSwitchAt800x600) {
  Window w = 0;
  {
    Started app({QON_BRELMONTE_PROGRAM, raws}, env, errPath);
    ASSERT_TRUE(app.Running());
    ASSERT_NE(w = MainWindow(), 0u) << Stderr();

    // Every control of the row: the row's scroll bar brings it inside the
    // main dialog.
    std::vector<TreeNode> tree = Tree(w);
    const TreeNode* file = FileButton(tree);
    ASSERT_NE(file, nullptr);
    const uint64_t dialog = file->parent;
    const auto dialogBox = [&] {
      const TreeNode* d = FindNode(tree, [&](const TreeNode& n) { return n.handle == dialog; });
      return d ? d->rect : Box{};
    };
    const auto inside = [&](const TreeNode& n) {
      const Box d = dialogBox();
      return n.rect.left >= d.left && n.rect.right <= d.right;
    };
    for (int id : kRowControls) {
      SCOPED_TRACE(id);
      bool shown = false;
      for (int step = 0; step < 60 && !shown; ++step) {
        tree = Tree(w);
        const TreeNode* n = Node(tree, id, dialog);
        ASSERT_NE(n, nullptr);
        shown = inside(*n);
        if (shown) break;
        const TreeNode* bar = Node(tree, 1199, dialog);
        ASSERT_NE(bar, nullptr) << "a control outside the dialog and no scroll bar to bring it in";
        // The arrow towards it.
        const bool right = n->rect.right > dialogBox().right;
        ASSERT_EQ(ClickAt(w, right ? bar->rect.right - 4 : bar->rect.left + 4, (bar->rect.top + bar->rect.bottom) / 2),
                  0);
      }
      EXPECT_TRUE(shown);
    }
    // Back to the row's start for what follows.
    for (int step = 0; step < 60; ++step) {
      tree = Tree(w);
      const TreeNode* n = Node(tree, 1000, dialog);
      const TreeNode* bar = Node(tree, 1199, dialog);
      if (n == nullptr || bar == nullptr || inside(*n)) break;
      ClickAt(w, bar->rect.left + 4, (bar->rect.top + bar->rect.bottom) / 2);
    }

    // The wheel over the panel scrolls it; the slider under the pointer,
    // which has not the focus, keeps its value.
    {
      const auto lpf = [&]() -> const TreeNode* {
        tree = Tree(w);
        return FindNode(tree, [](const TreeNode& n) { return n.type == "CBrelEditSliderCtrl" && n.id == 429; });
      };
      const TreeNode* slider = lpf();
      ASSERT_NE(slider, nullptr);
      const int top = slider->rect.top;
      const TreeNode* value = FindNode(tree, [](const TreeNode& n) { return n.type == "CBrelEdit"; }, slider->handle);
      ASSERT_NE(value, nullptr);
      const std::string shown = value->text;
      ASSERT_EQ(ClickAt(w, (slider->rect.left + slider->rect.right) / 2, slider->rect.bottom - 8, 5, 3), 0);
      EXPECT_TRUE(WaitFor([&] { return (slider = lpf()) != nullptr && slider->rect.top < top; },
                          std::chrono::seconds(5)));
      ASSERT_NE(slider = lpf(), nullptr);
      value = FindNode(tree, [](const TreeNode& n) { return n.type == "CBrelEdit"; }, slider->handle);
      EXPECT_EQ(value ? value->text : "?", shown);
      ASSERT_EQ(ClickAt(w, (slider->rect.left + slider->rect.right) / 2, slider->rect.bottom - 8, 4, 3), 0);
    }

    // The exposure field's own keys, each case from the text the one
    // before left and ended with Enter.
    struct Case {
      const char* name;
      const char* keys;  // after a click into the field
      const char* typed;
      const char* shown;
    } cases[] = {
        {"Ctrl+A selects the whole text, typing replaces it", "ctrl+a", "1.5", "+1.5"},
        {"End, then Backspace removes the last digit", "End BackSpace", "2", "+1.2"},
        {"Home, then Delete removes the sign and the first digit", "Home Delete Delete minus", "0", "-0.2"},
        {"Shift+End from Home selects the text for replacing", "Home shift+End", "0.7", "+0.7"},
    };
    const auto exposureEdit = [&]() -> const TreeNode* {
      tree = Tree(w);
      const TreeNode* slider =
          FindNode(tree, [](const TreeNode& n) { return n.type == "CBrelExposureEditSliderCtrl" && n.visible; });
      return slider ? FindNode(tree, [](const TreeNode& n) { return n.type == "CBrelEdit" && n.visible; },
                               slider->handle)
                    : nullptr;
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The value before applied: the panel, greyed while its frame
      // develops, takes input again (twice in a row 300 ms apart).
      int enabledReads = 0;
      ASSERT_TRUE(WaitFor([&] {
        const TreeNode* e = exposureEdit();
        const TreeNode* panel =
            FindNode(tree, [](const TreeNode& n) { return n.type.find("CDlgControlProduct") != std::string::npos; });
        enabledReads = e && e->enabled && panel && panel->enabled ? enabledReads + 1 : 0;
        if (enabledReads < 2) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return enabledReads >= 2;
      }, std::chrono::seconds(30)));
      const TreeNode* edit = exposureEdit();
      ASSERT_NE(edit, nullptr);
      ASSERT_EQ(ClickIn(w, *edit), 0);
      ASSERT_EQ(Run(std::string("key --delay 60 ") + c.keys + " type --delay 60 '" + c.typed + "'"), 0);
      ASSERT_EQ(Run("key Return"), 0);
      std::string text;
      EXPECT_TRUE(WaitFor([&] {
        const TreeNode* e = exposureEdit();
        text = e ? e->text : "";
        return text == c.shown;
      }, std::chrono::seconds(5))) << text;
      // The keys stayed in the field: no frame selection changed.
      EXPECT_EQ(progtest::Title(server_->Display(), w).find("選択="), std::string::npos)
          << progtest::Title(server_->Display(), w);
    }

    // The batch dialog (the File menu's fifth entry) with the first frame
    // selected: inside the screen; a folder typed into its folder box takes
    // the developed frame.
    const std::string batchFolder = home.Folder("batch");
    EXPECT_TRUE(OnlyMainShown()) << Shown();
    ASSERT_EQ(Run("windowfocus --sync " + std::to_string(w) + " key alt+f sleep 0.3 key Down Down Down Down Return"), 0);
    Window batch = Dialog("一括現像処理");
    ASSERT_NE(batch, 0u) << Stderr() << Shown();
    ExpectInsideScreen(batch, "the batch dialog");
    {
      const std::vector<TreeNode> t = Tree(batch);
      const TreeNode* box = Node(t, 1207);
      const TreeNode* start = Node(t, 1);
      ASSERT_TRUE(box != nullptr && start != nullptr);
      ASSERT_EQ(ClickIn(batch, *box), 0);
      ASSERT_EQ(Run("key ctrl+a type --delay 40 '" + batchFolder + "'"), 0);
      ASSERT_EQ(ClickIn(batch, *start), 0);
    }
    const std::string developed = batchFolder + fs::path(names[0]).stem().string() + ".jpg";
    std::string decoded;
    EXPECT_TRUE(WaitFor([&] {
      decoded = Capture("djpeg -outfile /dev/null '" + developed + "' 2>&1 && echo decoded");
      return decoded == "decoded\n";
    }, std::chrono::seconds(60))) << decoded << Stderr();
    EXPECT_TRUE(Gone(batch));

    // The open dialog: inside the screen, in
    // the frame's folder; a folder typed into its location box is shown, a
    // path typed into its name box relative to it opens that file.
    ASSERT_TRUE(OpenOpenDialog(w));
    Window open = Dialog("ファイルを開く");
    ASSERT_NE(open, 0u) << Stderr();
    ExpectInsideScreen(open, "the open dialog");
    const auto location = [&]() -> std::string {
      const std::vector<TreeNode> t = Tree(open);
      const TreeNode* combo = Node(t, 0x1234);
      const TreeNode* e = combo ? EditBelow(t, combo->handle) : nullptr;
      return e ? e->text : "?";
    };
    // Its back, up, new-folder and view buttons show pictures: across the
    // toolbar, at least four runs of columns hold pixels far from the
    // button face (once painted: a slow program maps the dialog first).
    {
      const std::vector<TreeNode> t = Tree(open);
      const TreeNode* bar = FindNode(t, [](const TreeNode& n) { return n.id == 0x1236 && n.type == "plat::ToolBar"; });
      ASSERT_NE(bar, nullptr);
      const plat::ColorRef face = plat::GetSysColor(plat::kColorButtonFace);
      int runs = 0;
      EXPECT_TRUE(WaitFor([&] {
        const progtest::Pixels p = progtest::Grab(display_, open);
        int gap = 2;
        runs = 0;
        for (int x = bar->rect.left; x < std::min(bar->rect.right, p.width); ++x) {
          bool marked = false;
          for (int y = bar->rect.top; y < std::min(bar->rect.bottom, p.height) && !marked; ++y) {
            const uint32_t v = p.At(x, y);
            marked = std::max({std::abs(int(v >> 16 & 0xFF) - int(plat::RedOf(face))),
                               std::abs(int(v >> 8 & 0xFF) - int(plat::GreenOf(face))),
                               std::abs(int(v & 0xFF) - int(plat::BlueOf(face)))}) > 40;
          }
          if (marked && gap >= 2) ++runs;
          gap = marked ? 0 : gap + 1;
        }
        return runs >= 4;
      }, std::chrono::seconds(5))) << runs << " runs of pictures on the toolbar";
    }
    const std::string folder = raws.substr(0, raws.size() - 1);
    EXPECT_TRUE(WaitFor([&] { return location() == folder; }, std::chrono::seconds(5))) << location();
    {
      const std::vector<TreeNode> t = Tree(open);
      const TreeNode* combo = Node(t, 0x1234);
      ASSERT_NE(combo, nullptr);
      const TreeNode* e = EditBelow(t, combo->handle);
      ASSERT_NE(e, nullptr);
      ASSERT_EQ(ClickIn(open, *e), 0);
      ASSERT_EQ(Run("key ctrl+a type --delay 40 '" + home.Path() + "'"), 0);
      ASSERT_EQ(Run("key Return"), 0);
    }
    EXPECT_TRUE(WaitFor([&] { return location() == home.Path(); }, std::chrono::seconds(5))) << location();
    {
      const std::vector<TreeNode> t = Tree(open);
      const TreeNode* name = Node(t, 1113);
      ASSERT_NE(name, nullptr);
      ASSERT_EQ(ClickIn(open, *name), 0);
      ASSERT_EQ(Run("type --delay 40 'raws/" + names[1] + "'"), 0);
      ASSERT_EQ(Run("key Return"), 0);
    }
    ASSERT_TRUE(Gone(open));
    EXPECT_TRUE(WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, "   1/1"); },
                        std::chrono::seconds(20)))
        << progtest::Title(server_->Display(), w);
    names = {names[1]};

    SaveDialogTakesTypedPathsAndListsTheChosenType(w, names[0]);

    // A right click with the grey-balance tool (the panel's WB page)
    // ends the tool and opens no menu; the next right click opens it.
    tree = Tree(w);
    const TreeNode* wbPage = FindNode(tree, [](const TreeNode& n) {
      return n.text == "WB" && n.type.find("Button") != std::string::npos && n.visible && n.enabled;
    });
    ASSERT_NE(wbPage, nullptr);
    ASSERT_EQ(ClickIn(w, *wbPage), 0);
    const TreeNode* grey = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      tree = Tree(w);
      grey = FindNode(tree, [](const TreeNode& n) { return n.text == "グレーバランスツール" && n.visible && n.enabled; });
      return grey != nullptr;
    }, std::chrono::seconds(20)));
    ASSERT_EQ(ClickIn(w, *grey), 0);
    const Box area = progtest::PreviewArea(Tree(w));
    ASSERT_FALSE(area.Empty());
    const auto menuShown = [&] {
      return WaitFor([&] {
        Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
        unsigned int count = 0;
        bool shown = false;
        if (XQueryTree(display_, root, &root, &parent, &children, &count))
          for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable && a.override_redirect &&
                a.height > 60)
              shown = true;
          }
        if (children) XFree(children);
        return shown;
      }, std::chrono::milliseconds(1500));
    };
    const int px = (area.left + area.right) / 2, py = (area.top + area.bottom) / 2;
    ASSERT_EQ(ClickAt(w, px, py, 3), 0);
    EXPECT_FALSE(menuShown()) << "the right click opened the menu while the tool was active";
    ASSERT_EQ(ClickAt(w, px, py, 3), 0);
    EXPECT_TRUE(menuShown()) << "no menu on the right click after the tool ended";
    ASSERT_EQ(Run("key Escape"), 0);

    // The slow-develop switch: ticked in the trouble-shooting settings
    // (the Settings menu's T) and OK'd.
    ASSERT_EQ(Run("windowfocus --sync " + std::to_string(w) + " key alt+o sleep 0.3 key t"), 0);
    Window trouble = Dialog("トラブル・シューティング設定");
    ASSERT_NE(trouble, 0u) << Stderr();
    ExpectInsideScreen(trouble, "the trouble-shooting settings");
    ASSERT_TRUE(ClickThenOk(trouble, 1032));
    ASSERT_TRUE(Gone(trouble));
    progtest::Close(display_, w);
    EXPECT_EQ(app.Wait(std::chrono::seconds(20)), 0) << Stderr();
  }
  EXPECT_TRUE(WaitSettingsKey("bSlowDevelopment", "TRUE"));
  // A second start keeps it.
  {
    Started again({QON_BRELMONTE_PROGRAM, raws + names[0]}, env, errPath);
    ASSERT_TRUE(again.Running());
    ASSERT_NE(w = MainWindow(), 0u) << Stderr();
    progtest::Close(display_, w);
    EXPECT_EQ(again.Wait(std::chrono::seconds(20)), 0) << Stderr();
  }
  EXPECT_TRUE(WaitSettingsKey("bSlowDevelopment", "TRUE"));
}

// Under a window manager on a large screen: the dialogs lie inside it, and
// the display settings' panel side is the one shown.
TEST_F(BrelmonteProgramDialogsWmX11, OpenSaveSettingsAndBatchDialogsLieInsideTheScreen) {
  const std::string openbox = plat_test::FindOnPath("openbox");
  if (openbox.empty()) QON_SKIP_WITHOUT_TOOL("openbox", "openbox");
  auto wm = progtest::StartWindowManager(openbox, server_->Display(), env, home.Path() + "/wm.txt");
  ASSERT_NE(wm, nullptr);
  Started app({QON_BRELMONTE_PROGRAM, raws}, env, errPath);
  ASSERT_TRUE(app.Running());
  const Window w = MainWindow();
  ASSERT_NE(w, 0u) << Stderr();
  ASSERT_TRUE(OpenOpenDialog(w));
  Window open = Dialog("ファイルを開く");
  ASSERT_NE(open, 0u) << Stderr();
  ExpectInsideScreen(open, "the open dialog");
  ASSERT_EQ(Run("windowfocus --sync " + std::to_string(open) + " key Escape"), 0);
  ASSERT_TRUE(Gone(open));

  ASSERT_TRUE(OpenSaveDialog(w));
  Window save = Dialog("現像と保存");
  ASSERT_NE(save, 0u) << Stderr();
  ExpectInsideScreen(save, "the save dialog");
  {
    const std::vector<TreeNode> t = Tree(save);
    const TreeNode* settings = Node(t, 1250);
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(ClickIn(save, *settings), 0);
  }
  Window format = Dialog("現像結果保存設定");
  ASSERT_NE(format, 0u);
  ExpectInsideScreen(format, "the output settings opened from the save dialog");
  ASSERT_EQ(Run("windowfocus --sync " + std::to_string(format) + " key Escape"), 0);
  ASSERT_TRUE(Gone(format));
  ASSERT_EQ(Run("windowfocus --sync " + std::to_string(save) + " key Escape"), 0);
  ASSERT_TRUE(Gone(save));

  ASSERT_EQ(Run("windowfocus --sync " + std::to_string(w) + " key alt+f sleep 0.3 key Down Down Down Down Return"), 0);
  Window batch = Dialog("一括現像処理");
  ASSERT_NE(batch, 0u) << Stderr();
  ExpectInsideScreen(batch, "the batch dialog");
  ASSERT_EQ(Run("windowfocus --sync " + std::to_string(batch) + " key Escape"), 0);
  ASSERT_TRUE(Gone(batch));

  // The display settings tell the panel's side as it stands (on the
  // right); choosing the left moves it there.
  const auto panelLeftOfDialog = [&] {
    const std::vector<TreeNode> t = Tree(w);
    const TreeNode* panel =
        FindNode(t, [](const TreeNode& n) { return n.type.find("CDlgControlProduct") != std::string::npos; });
    const TreeNode* file = FileButton(t);
    return panel && file ? int(panel->rect.right <= file->rect.left) : -1;
  };
  EXPECT_EQ(panelLeftOfDialog(), 0);
  ASSERT_EQ(Run("windowfocus --sync " + std::to_string(w) + " key alt+o sleep 0.3 key d"), 0);
  Window display = Dialog("表示設定");
  ASSERT_NE(display, 0u) << Stderr();
  ExpectInsideScreen(display, "the display settings");
  ASSERT_TRUE(ClickThenOk(display, 1008));
  ASSERT_TRUE(Gone(display));
  EXPECT_TRUE(WaitFor([&] { return panelLeftOfDialog() == 1; }, std::chrono::seconds(5)));
  progtest::Close(display_, w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(20)), 0) << Stderr();
  EXPECT_TRUE(WaitSettingsKey("DisplayType", "0"));
}

#endif  // QON_HAVE_X11_BACKEND
