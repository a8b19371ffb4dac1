// Names and folders in the desktop program, as a photographer meets them:
// the real program on a private Xvfb, on a folder of copies of a corpus raw
// named IMG00001.CRW ... IMG00003.CRW, a fourth cut short (an error cell),
// a child folder with one more raw and a grandchild with another, in a home
// without pictures or documents folder; driven by XTest (xdotool), its
// pixels read back from the server. The folder has a non-ASCII name.
// - The three captions are drawn at one size, each its own text; the status
//   bar's busy picture goes when the frames are made.
// - A frame renamed from its context menu shows its new name: renamed to the
//   name another frame had, its caption is that frame's caption of before,
//   pixel for pixel; the batch rename (its defaults name the frames
//   IMG00001 ... again) gives the captions of the start back and the file
//   information box the current frame's new name. The error
//   cell, drawn again meanwhile and after the window was made smaller and
//   given its size back, stays as it was.
// - The move dialog (its menu item clicked) starts in the home folder, not
//   at the file system's root: its list of folders chosen before shows the
//   home folder, its OK moves the frames there; one click on its selected
//   folder starts no rename, a slow second click does.
// - The folder dialog's "１段下の子フォルダまで参照" opens the frames of the
//   folder and of its children, not of its grandchildren.
// - The child's frame renamed to a non-ASCII name and opened in the
//   preview: the Exif window's file name and folder rows are the names on
//   disk.
// On a 1600 x 1000 screen, an 800 x 600 one and under a window manager
// (openbox), the window's sizes those the screen gives it.
// Skipped, saying so, without Xvfb, xdotool, openbox (that screen only) or
// the corpus.
#if QON_HAVE_X11_BACKEND
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Brelmonte/CMenuFunction.h"
#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
#include "ui/SystemColors.h"
#include "ui/x11/tests/XvfbServer.h"
// Last: it brings in Xlib, whose macros would clash with the project's names.
#include "Brelmonte/tests/BrelmonteProgramX11Support.h"
#include "platform/tests/RequiredTool.h"

namespace fs = std::filesystem;

namespace {

using progtest::Box;
using progtest::Capture;
using progtest::Pixels;
using progtest::Started;
using progtest::TreeNode;
using progtest::WaitFor;

const char* const kRaw = "CRW/digicam_corpus_G2_CRW_0313.CRW";

// Ink of the captions' text on the cells' light ground.
bool Ink(uint32_t c) { return ((c >> 16) & 0xFF) < 110 && ((c >> 8) & 0xFF) < 110 && (c & 0xFF) < 110; }

// What a caption shows: the ink of the band under the cell's picture
// square (its 1000 units of 1111), clear of the selection frames at the
// cell's edges, row by row from the band's top left.
struct Caption {
  int width = 0;
  std::vector<bool> ink;
  bool operator==(const Caption& o) const { return width == o.width && ink == o.ink; }
  bool operator<(const Caption& o) const { return std::tie(width, ink) < std::tie(o.width, o.ink); }
  bool Empty() const { return std::find(ink.begin(), ink.end(), true) == ink.end(); }
  // The rows between the first and the last that hold ink: the glyphs'
  // height.
  int InkHeight() const {
    int first = -1, last = -1;
    for (size_t i = 0; i < ink.size(); ++i)
      if (ink[i]) {
        const int row = int(i) / width;
        if (first < 0) first = row;
        last = row;
      }
    return first < 0 ? 0 : last - first + 1;
  }
};

Caption CaptionOf(const Pixels& p, const Box& cell) {
  const Box band{cell.left + 6, cell.top + cell.Height() * 1000 / 1111 + 1, cell.right - 6, cell.bottom - 2};
  Caption c;
  c.width = std::max(0, band.Width());
  for (int y = band.top; y < band.bottom; ++y)
    for (int x = band.left; x < band.right; ++x)
      c.ink.push_back(x >= 0 && y >= 0 && x < p.width && y < p.height && Ink(p.At(x, y)));
  return c;
}

std::vector<uint32_t> PixelsOf(const Pixels& p, const Box& b) {
  std::vector<uint32_t> out;
  for (int y = std::max(0, b.top); y < std::min(p.height, b.bottom); ++y)
    for (int x = std::max(0, b.left); x < std::min(p.width, b.right); ++x) out.push_back(p.At(x, y));
  return out;
}

Box Middle(const Box& b) { return Box{(b.left + b.right) / 2, (b.top + b.bottom) / 2, 0, 0}; }

class BrelmonteProgramNamesX11 : public progtest::ScreenSuite,
                                 public ::testing::WithParamInterface<progtest::ScreenSetup> {
protected:
  progtest::ScreenSetup On() const override { return GetParam(); }
  void SetUp() override {
    progtest::ScreenSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    raw = std::string(QON_TEST_CORPUS_DIR) + "/" + kRaw;
    if (!fs::exists(raw)) GTEST_SKIP() << "corpus raw missing: " << kRaw;
  }
  bool Run(const std::string& command) { return std::system((x + command).c_str()) == 0; }
  std::string Id(Window w) const { return std::to_string(w); }
  // A click (button 1 or 3) at a point of a window, ctrl held when asked.
  bool ClickAt(Window w, int px, int py, int button = 1, bool ctrl = false) {
    std::string c = "mousemove --window " + Id(w) + " " + std::to_string(px) + " " + std::to_string(py) + " sleep 0.1 ";
    c += ctrl ? "keydown ctrl click " + std::to_string(button) + " keyup ctrl" : "click " + std::to_string(button);
    const bool ok = Run(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return ok;
  }
  bool ClickCell(Window w, int k, int button = 1, bool ctrl = false) {
    const Box c = progtest::CellOf(area, 25, k);
    return ClickAt(w, (c.left + c.right) / 2, c.top + c.Height() * 450 / 1111, button, ctrl);
  }
  // The visible window of the program with that exact title (0: none
  // within the limit).
  Window Dialog(const std::string& name, std::chrono::seconds limit = std::chrono::seconds(10)) {
    std::string id;
    WaitFor([&] {
      id = Capture(x + "search --onlyvisible --name '^" + name + "$' 2>/dev/null");
      return !id.empty();
    }, limit);
    return id.empty() ? 0 : Window(std::stoul(id.substr(0, id.find('\n'))));
  }
  bool Gone(const std::string& name) {
    return WaitFor([&] { return Capture(x + "search --onlyvisible --name '^" + name + "$' 2>/dev/null").empty(); },
                   std::chrono::seconds(10));
  }
  // The captions of the first n cells once two readings a second apart
  // agree and none is empty (empty when they never do).
  std::vector<Caption> SettledCaptions(Window w, int n, const std::function<bool(const std::vector<Caption>&)>& want) {
    std::vector<Caption> now, last;
    const bool ok = WaitFor([&] {
      const Pixels p = progtest::Grab(display_, w);
      now.clear();
      for (int k = 0; k < n; ++k) now.push_back(CaptionOf(p, progtest::CellOf(area, 25, k)));
      const bool same = now == last;
      last = now;
      if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(500));
      return same && std::none_of(now.begin(), now.end(), [](const Caption& c) { return c.Empty(); }) && want(now);
    }, std::chrono::seconds(30));
    return ok ? now : std::vector<Caption>{};
  }
  // The file name the main dialog's file information box (1082) starts
  // with ("" when none is shown).
  std::string InfoBoxName(Window w) const {
    const std::vector<TreeNode> tree = progtest::WindowTree(display_, w);
    const TreeNode* box = ById(tree, 1082);
    if (box == nullptr) return "";
    return box->text.substr(0, box->text.find(' '));
  }
  static const TreeNode* ById(const std::vector<TreeNode>& tree, int id) {
    return progtest::FindNode(tree, [id](const TreeNode& n) { return n.id == id && n.visible; });
  }
  // Whether a label edit runs in the dialog's folder tree (a visible edit
  // window below the tree control).
  bool Editing(Window dialog) {
    const std::vector<TreeNode> tree = progtest::WindowTree(display_, dialog);
    const TreeNode* folders = ById(tree, 2058);
    const auto edit = [](const TreeNode& n) { return n.visible && n.type.find("Edit") != std::string::npos; };
    return folders != nullptr && progtest::FindNode(tree, edit, folders->handle) != nullptr;
  }

  std::string raw;
  Box area;
  const plat::MenuPtr bar_ = CMenuFunction::CreateMenuBar();
};
INSTANTIATE_TEST_SUITE_P(, BrelmonteProgramNamesX11, ::testing::ValuesIn(progtest::kScreens), progtest::ScreenName);

}  // namespace

TEST_P(BrelmonteProgramNamesX11, CaptionsFollowRenamesAndFolderDialogsStartAtHomeAndSearchTheChosenDepth) {
  // A folder of a non-ASCII name, as a Japanese user names them.
  const std::string shots = home.Folder("写真/二〇二六年");
  for (const char* n : {"IMG00001.CRW", "IMG00002.CRW", "IMG00003.CRW"}) fs::create_hard_link(raw, shots + n);
  {
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> head(size_t(fs::file_size(raw) / 5));
    in.read(head.data(), std::streamsize(head.size()));
    std::ofstream(shots + "IMG00004.CRW", std::ios::binary).write(head.data(), std::streamsize(head.size()));
  }
  fs::create_hard_link(raw, home.Folder("写真/二〇二六年/child") + "IMG00005.CRW");
  fs::create_hard_link(raw, home.Folder("写真/二〇二六年/child/grand") + "IMG00006.CRW");
  const auto exists = [&](const std::string& name) { return fs::exists(shots + name); };
  const auto listing = [](const std::string& folder) {
    std::string names;
    for (const auto& e : fs::directory_iterator(folder)) names += e.path().filename().string() + " ";
    return names;
  };

  Started app({QON_BRELMONTE_PROGRAM, shots}, env, errPath);
  ASSERT_TRUE(app.Running());
  Window w = 0;
  ASSERT_TRUE(WaitFor([&] { return (w = progtest::FindMainWindow(display_)) != 0; }, std::chrono::seconds(20)));
  ASSERT_TRUE(FitWindow(w));
  XWindowAttributes fitted;
  ASSERT_TRUE(XGetWindowAttributes(display_, w, &fitted));
  const int width = fitted.width, height = fitted.height;
  ASSERT_TRUE(WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, "/4"); }, std::chrono::seconds(20)))
      << progtest::Title(server_->Display(), w) << "\n" << Stderr();
  ASSERT_TRUE(WaitFor([&] { return !progtest::SplashShown(display_); }, std::chrono::seconds(10)));
  std::vector<TreeNode> mainTree;
  ASSERT_TRUE(WaitFor([&] {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, w, &a) || a.width != width) return false;
    const Box last = area;
    mainTree = progtest::WindowTree(display_, w);
    area = progtest::PreviewArea(mainTree);
    return !area.Empty() && area.left == last.left && area.top == last.top && area.right == last.right &&
           area.bottom == last.bottom;
  }, std::chrono::seconds(15)));

  // The start: three captions of one glyph height, each its own; the error
  // cell as it is drawn.
  const auto distinct = [](const std::vector<Caption>& c) { return std::set<Caption>(c.begin(), c.end()).size() == c.size(); };
  const std::vector<Caption> start = SettledCaptions(w, 3, distinct);
  ASSERT_EQ(start.size(), 3u) << Stderr();
  EXPECT_EQ(start[0].InkHeight(), start[1].InkHeight());
  EXPECT_EQ(start[0].InkHeight(), start[2].InkHeight());
  EXPECT_GE(start[0].InkHeight(), 4);  // glyphs, not a line (about 4 rows on the small screen)
  const Box errorCell = progtest::CellOf(area, 25, 3);
  std::vector<uint32_t> errorBefore;
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<uint32_t> now = PixelsOf(progtest::Grab(display_, w), errorCell);
    const bool same = now == errorBefore && std::count_if(now.begin(), now.end(), Ink) > 50;
    errorBefore = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return same;
  }, std::chrono::seconds(20)));

  // The window made smaller and given its size back: the cells are laid
  // out and drawn anew twice; the error cell comes back as it was.
  const Box startArea = area;
  const auto resize = [&](int wide, int high) {
    XMoveResizeWindow(display_, w, 0, 0, unsigned(wide), unsigned(high));
    XSync(display_, False);
    return WaitFor([&] {
      XWindowAttributes a;
      if (!XGetWindowAttributes(display_, w, &a) || a.width != wide || a.height != high) return false;
      const Box now = progtest::PreviewArea(progtest::WindowTree(display_, w));
      const bool same = now.left == area.left && now.top == area.top && now.right == area.right &&
                        now.bottom == area.bottom && !now.Empty();
      area = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return same;
    }, std::chrono::seconds(15));
  };
  ASSERT_TRUE(resize(width * 4 / 5, height * 4 / 5));
  ASSERT_TRUE(resize(width, height));
  ASSERT_EQ(area.Width(), startArea.Width());
  ASSERT_EQ(area.Height(), startArea.Height());
  EXPECT_TRUE(WaitFor([&] { return PixelsOf(progtest::Grab(display_, w), errorCell) == errorBefore; },
                      std::chrono::seconds(15)))
      << "the error cell is not as it was after two layouts";

  // The status bar's busy picture (its last pane, orange) goes once the
  // frames are made, with no input to the program meanwhile.
  Box busy;
  for (const TreeNode& n : mainTree)
    if (n.visible && n.type.find("QonExpIconStatic") != std::string::npos && n.rect.left > busy.left) busy = n.rect;
  ASSERT_FALSE(busy.Empty()) << "no busy picture in the status bar";
  const auto orange = [](uint32_t c) {
    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r > 200 && g > 90 && g < 180 && b < 80;
  };
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<uint32_t> now = PixelsOf(progtest::Grab(display_, w), busy);
    return std::none_of(now.begin(), now.end(), orange);
  }, std::chrono::seconds(20))) << "the busy picture stays after the work";

  // Single renames from the context menu (its last but one entry): the
  // first frame to a non-ASCII name, then the second to the name the first
  // had.
  const auto renameCell = [&](int k, const std::string& name) {
    if (!ClickCell(w, k) || !ClickCell(w, k, 3)) return false;
    if (!Run("key --delay 80 Up Up Return")) return false;
    const Window d = Dialog("選択コマのリネーム");
    if (d == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The name typed (xdotool maps a key of its own for a character outside
    // the keyboard's, which a key press can overtake): typed again until
    // the dialog's edit holds it.
    const auto holds = [&] {
      const std::vector<TreeNode> tree = progtest::WindowTree(display_, d);
      return progtest::FindNode(tree, [&](const TreeNode& n) {
               return n.visible && n.type.find("Edit") != std::string::npos && n.text == name;
             }) != nullptr;
    };
    bool typed = false;
    for (int tries = 0; tries < 3 && !typed; ++tries)
      typed = Run("windowfocus --sync " + Id(d) + " key ctrl+a type --delay 30 '" + name + "'") &&
              WaitFor(holds, std::chrono::seconds(3));
    return typed && Run("key Return") && Gone("選択コマのリネーム");
  };
  const std::string sakura = "桜_nikon.CRW";
  ASSERT_TRUE(renameCell(0, "桜_nikon")) << Stderr();
  ASSERT_TRUE(WaitFor([&] { return exists(sakura) && !exists("IMG00001.CRW"); }, std::chrono::seconds(10)))
      << listing(shots);
  ASSERT_TRUE(renameCell(1, "IMG00001")) << Stderr();
  ASSERT_TRUE(WaitFor([&] { return exists("IMG00001.CRW") && !exists("IMG00002.CRW"); }, std::chrono::seconds(10)));
  const std::vector<Caption> renamed =
      SettledCaptions(w, 3, [&](const std::vector<Caption>& c) { return c[1] == start[0]; });
  ASSERT_EQ(renamed.size(), 3u) << "the second frame's caption never showed its new name";
  EXPECT_NE(renamed[0], start[0]) << "the first frame still shows its old name";
  EXPECT_EQ(renamed[2], start[2]);

  // The batch rename of the three (selected by clicks, the first frame
  // without Ctrl, so that it is the current one and the file information
  // box names it), its defaults: IMG00001 ... IMG00003 again, so the
  // captions of the start come back.
  ASSERT_TRUE(ClickCell(w, 0));
  ASSERT_TRUE(ClickCell(w, 1, 1, true));
  ASSERT_TRUE(ClickCell(w, 2, 1, true));
  EXPECT_TRUE(WaitFor([&] { return InfoBoxName(w) == sakura; }, std::chrono::seconds(10))) << InfoBoxName(w);
  ASSERT_TRUE(ClickCell(w, 0, 3));
  ASSERT_TRUE(Run("key --delay 80 Up Return"));
  const Window batch = Dialog("複数ファイルの一括リネーム");
  ASSERT_NE(batch, 0u) << Stderr();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(display_, batch, &a));
  ASSERT_TRUE(ClickAt(batch, 244 * a.width / 330, 249 * a.height / 262));  // OK
  ASSERT_TRUE(WaitFor([&] { return exists("IMG00002.CRW") && exists("IMG00003.CRW") && !exists(sakura); },
                      std::chrono::seconds(15)))
      << listing(shots) << "\n" << Stderr();
  const std::multiset<Caption> wanted(start.begin(), start.end());
  const std::vector<Caption> back = SettledCaptions(
      w, 3, [&](const std::vector<Caption>& c) { return std::multiset<Caption>(c.begin(), c.end()) == wanted; });
  EXPECT_EQ(back.size(), 3u) << "the batch-renamed frames do not show their new names";
  // The file information box names the current frame by its new name.
  std::string boxed;
  EXPECT_TRUE(WaitFor([&] {
    boxed = InfoBoxName(w);
    return boxed != sakura && boxed.rfind("IMG0000", 0) == 0 && exists(boxed);
  }, std::chrono::seconds(10))) << "the file information box shows " << boxed;
  // The error cell, drawn again with the list, is as it was.
  EXPECT_TRUE(PixelsOf(progtest::Grab(display_, w), errorCell) == errorBefore)
      << "the error cell changed over its redraws";

  // The move of the selected frames (three), its menu item clicked: its
  // folder dialog starts in the home folder (its list of folders chosen
  // before shows it), where its OK moves them.
  constexpr uint32_t kMoveItem = 32944;
  constexpr int kChosenBefore = 1085;
  ASSERT_TRUE(progtest::ClickMenuItem(display_, x, w, *bar_, kMoveItem)) << "no move item to click";
  const Window move = Dialog("移動先フォルダの選択");
  ASSERT_NE(move, 0u) << Stderr();
  std::string startFolder;
  WaitFor([&] {
    const std::vector<TreeNode> now = progtest::WindowTree(display_, move);
    const TreeNode* chosen = ById(now, kChosenBefore);
    startFolder = chosen ? chosen->text : "";
    return !startFolder.empty();
  }, std::chrono::seconds(10));
  EXPECT_NE(startFolder, "/") << "the move dialog starts at the root";
  const auto trimmed = [](std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  };
  EXPECT_EQ(trimmed(startFolder), trimmed(home.Path())) << "the move dialog does not start in the home folder";
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  std::vector<TreeNode> tree = progtest::WindowTree(display_, move);
  // One click on the selected folder's label, then a slow second one.
  const TreeNode* folders = ById(tree, 2058);
  ASSERT_NE(folders, nullptr);
  const Pixels shown = progtest::Grab(display_, move);
  const plat::ColorRef hc = plat::GetSysColor(plat::kColorHighlight);
  const uint32_t highlight = (plat::RedOf(hc) << 16) | (plat::GreenOf(hc) << 8) | plat::BlueOf(hc);
  Box selected{shown.width, shown.height, 0, 0};
  for (int y = folders->rect.top; y < std::min(folders->rect.bottom, shown.height); ++y)
    for (int x2 = folders->rect.left; x2 < std::min(folders->rect.right, shown.width); ++x2)
      if (shown.At(x2, y) == highlight)
        selected = Box{std::min(selected.left, x2), std::min(selected.top, y), std::max(selected.right, x2 + 1),
                       std::max(selected.bottom, y + 1)};
  ASSERT_FALSE(selected.Empty()) << "no selected folder shown";
  const Box at = Middle(selected);
  ASSERT_TRUE(ClickAt(move, at.left, at.top));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(Editing(move)) << "one click on the selected folder started its rename";
  ASSERT_TRUE(ClickAt(move, at.left, at.top));
  EXPECT_TRUE(WaitFor([&] { return Editing(move); }, std::chrono::seconds(3))) << "a slow second click did not";
  // Escape ends the rename unchanged, Return takes the folder.
  ASSERT_TRUE(Run("windowfocus --sync " + Id(move) + " key Escape"));
  ASSERT_TRUE(WaitFor([&] { return !Editing(move); }, std::chrono::seconds(5)));
  ASSERT_TRUE(Run("windowfocus --sync " + Id(move) + " key Return"));
  ASSERT_TRUE(Gone("移動先フォルダの選択"));
  const auto inHome = [&](const std::string& name) { return fs::exists(home.Path() + "/" + name); };
  EXPECT_TRUE(WaitFor([&] { return inHome("IMG00001.CRW") && inHome("IMG00002.CRW") && inHome("IMG00003.CRW"); },
                      std::chrono::seconds(15)))
      << "the frames did not go to the home folder\n" << Stderr();
  EXPECT_FALSE(exists("IMG00001.CRW") || exists("IMG00002.CRW") || exists("IMG00003.CRW"));

  // The folder dialog (the main dialog's Folder button) on the shots
  // folder with the search one level down: the folder's frame left (the
  // error one) and the child's, not the grandchild's. A click can come
  // while the move's windows are still going away and be lost: it is given
  // again until the dialog shows.
  tree = progtest::WindowTree(display_, w);
  const TreeNode* folderButton = ById(tree, 1001);
  ASSERT_NE(folderButton, nullptr);
  Window open = 0;
  for (int tries = 0; tries < 3 && open == 0; ++tries) {
    ASSERT_TRUE(ClickAt(w, Middle(folderButton->rect).left, Middle(folderButton->rect).top));
    open = Dialog("処理対象Folderの選択", std::chrono::seconds(5));
  }
  ASSERT_NE(open, 0u) << Stderr();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  tree = progtest::WindowTree(display_, open);
  const TreeNode* depth = ById(tree, 1077);
  ASSERT_NE(depth, nullptr);
  ASSERT_TRUE(ClickAt(open, Middle(depth->rect).left, Middle(depth->rect).top));
  ASSERT_TRUE(Run("key --delay 80 Home Down Return"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tree = progtest::WindowTree(display_, open);
  const TreeNode* ok = ById(tree, 1);
  ASSERT_NE(ok, nullptr);
  ASSERT_TRUE(ClickAt(open, Middle(ok->rect).left, Middle(ok->rect).top));
  EXPECT_TRUE(WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, "/2"); }, std::chrono::seconds(20)))
      << progtest::Title(server_->Display(), w) << "\n" << Stderr();

  // The child's frame renamed to a non-ASCII name too and opened in the
  // preview (a double click on its cell): the Exif window (its menu item
  // clicked) names it and its folder as they are on disk.
  const std::string child = shots + "child/";
  int good = -1;
  for (int k = 0; k < 2 && good < 0; ++k) {
    ASSERT_TRUE(ClickCell(w, k));
    if (WaitFor([&] { return InfoBoxName(w) == "IMG00005.CRW"; }, std::chrono::seconds(3))) good = k;
  }
  ASSERT_GE(good, 0) << "no cell of the child's frame";
  ASSERT_TRUE(renameCell(good, "桜_nikon")) << Stderr();
  ASSERT_TRUE(WaitFor([&] { return fs::exists(child + sakura); }, std::chrono::seconds(10))) << listing(child);
  const Box cell = progtest::CellOf(area, 25, good);
  ASSERT_TRUE(Run("mousemove --window " + Id(w) + " " + std::to_string((cell.left + cell.right) / 2) + " " +
                  std::to_string(cell.top + cell.Height() * 450 / 1111) + " click --repeat 2 --delay 80 1"));
  EXPECT_TRUE(WaitFor([&] { return progtest::Title(server_->Display(), w).find("%)") != std::string::npos; },
                      std::chrono::seconds(20)))
      << "the frame did not open in the preview: " << progtest::Title(server_->Display(), w);
  ASSERT_TRUE(progtest::ClickMenuItem(display_, x, w, *bar_, 32949)) << "no Exif item to click";
  const Window exif = Dialog("Exif 情報");
  ASSERT_NE(exif, 0u) << Stderr();
  std::string onDisk;
  for (const auto& e : fs::directory_iterator(child))
    if (e.path().extension() == ".CRW") onDisk = e.path().filename().string();
  EXPECT_EQ(onDisk, sakura) << listing(child);
  std::string name, folder;
  EXPECT_TRUE(WaitFor([&] {
    name = progtest::ExifRow(display_, exif, "ファイル名");
    folder = progtest::ExifRow(display_, exif, "フォルダ");
    return name == onDisk && folder + "/" == child;
  }, std::chrono::seconds(10))) << "the Exif window shows \"" << name << "\" in \"" << folder << "\"";

  progtest::Close(display_, w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(15)), 0) << Stderr();
}

#endif  // QON_HAVE_X11_BACKEND
