// A folder far larger than a screen, as the real program meets it on a
// private Xvfb: 2,000 frames (the corpus's three raws under distinct names,
// hard links made on the fly; those the steps show, and those near them,
// with the thumbnail cache file a first start of the program wrote for
// their raw, the 1,800 between with their raws alone) opened with 256
// descriptors allowed. The program holds under 100 descriptors (/proc);
// End, Home, PgDn, PgUp, a click on the scroll bar's arrow and End again
// each draw the cells a 200-frame folder holding the same names (every
// frame cached) draws at the same steps (the pixels compared cell by
// cell); the resident memory after paging stays under the budget the
// README states (/proc). Their menu items clicked, the copy dialog lists
// the folders, the move dialog starts in a folder other than the file
// system's root, the open dialog opens. On a 1600 x 1000 screen, an
// 800 x 600 one and under a window manager (openbox). On the first only:
// 1,000 frames paged page by page (Page Down, every page drawn and
// settled) stay under the README's budget of resident memory, in the 5 x 5
// grid and then in the 10 x 10 one, and ファイル > 閉じる gives it back.
// The CPU that opening the 200 frames costs, uncached and then cached, and
// the resident sizes of paging in each grid with and without cache files
// are figures of `make bench-thumbnails` (DISABLED_ here), not asserted.
// Skipped, saying so, without Xvfb, xdotool, openbox (that screen only) or
// the corpus.
#if QON_HAVE_X11_BACKEND
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Brelmonte/CMenuFunction.h"
#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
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
using progtest::WaitFor;

// The budget holds the program as built for use: a sanitized one's resident
// memory holds the sanitizer's shadow and its quarantine of freed blocks
// (its figure is still printed).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentBudget = false;
#else
constexpr bool kResidentBudget = true;
#endif

constexpr const char* kRaws[] = {"CRW/digicam_corpus_G2_CRW_0313.CRW", "NEF/immich-edit_Nikon_D2H_lossy.nef",
                                 "DNG/twelvemonkeys_test_BMPCC.dng"};
constexpr const char* kExtensions[] = {".CRW", ".NEF", ".DNG"};

// Frame i (from 1) of every folder here: its name and the raw it links.
std::string FrameName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "IMG_%05d%s", i, kExtensions[(i - 1) % 3]);
  return name;
}

// A line of a file of /proc/PID in kB, -1 when missing: of "status"
// ("VmRSS:"), of "smaps_rollup" ("AnonHugePages:").
long ProcKb(pid_t pid, const std::string& file, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  return -1;
}
long StatusKb(pid_t pid, const std::string& key) { return ProcKb(pid, "status", key); }

long OpenDescriptors(pid_t pid) {
  long n = 0;
  std::error_code ec;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end; it.increment(ec))
    ++n;
  return n;
}

// CPU seconds (user and system) a process has spent.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = s.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(s.substr(close + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i == 14 || i == 15) ticks += std::atol(field.c_str());
  return double(ticks) / double(::sysconf(_SC_CLK_TCK));
}

// The number in the README's sentence on the browsing budget ("... under
// N MB resident ..."), the first one or the first on a line that holds
// `marker`, -1 when it says none.
long ReadmeBudgetMb(const std::string& marker = "") {
  std::ifstream in(std::string(QON_RESOURCES_DIR) + "/../README.md");
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(" MB resident");
    if (at == std::string::npos || line.find(marker) == std::string::npos) continue;
    size_t from = at;
    while (from > 0 && (std::isdigit(static_cast<unsigned char>(line[from - 1])) || line[from - 1] == ',')) --from;
    std::string digits;
    for (size_t k = from; k < at; ++k)
      if (line[k] != ',') digits += line[k];
    if (!digits.empty()) return std::atol(digits.c_str());
  }
  return -1;
}

// The share of a cell's pixels that differ between two pictures of the
// same window size by more than a little in any channel.
double Differing(const Pixels& a, const Pixels& b, const Box& cell) {
  long n = 0, differ = 0;
  for (int y = cell.top; y < cell.bottom && y < a.height && y < b.height; ++y)
    for (int x = cell.left; x < cell.right && x < a.width && x < b.width; ++x) {
      const uint32_t p = a.At(x, y), q = b.At(x, y);
      int most = 0;
      for (int shift : {0, 8, 16}) most = std::max(most, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
      ++n;
      differ += most > 24 ? 1 : 0;
    }
  return n == 0 ? 1.0 : double(differ) / double(n);
}

// Whether a cell holds a picture: the brightness over its picture square
// (above the caption) varies, where an empty cell is one flat colour.
bool HoldsPicture(const Pixels& p, const Box& cell) {
  const int w = cell.right - cell.left, h = cell.bottom - cell.top;
  double n = 0, sum = 0, squares = 0;
  for (int y = cell.top + h / 10; y < cell.top + h * 8 / 10 && y < p.height; y += 2)
    for (int x = cell.left + w / 10; x < cell.right - w / 10 && x < p.width; x += 2) {
      const uint32_t c = p.At(x, y);
      const double v = 0.3 * double((c >> 16) & 0xFF) + 0.6 * double((c >> 8) & 0xFF) + 0.1 * double(c & 0xFF);
      n += 1;
      sum += v;
      squares += v * v;
    }
  if (n == 0) return false;
  const double mean = sum / n;
  return squares / n - mean * mean > 36.0;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// The keys walked through, in one start of each program, and the frame
// shown in the first cell after each.
struct Step {
  const char* key;  // a key, or kScrollArrow: a click on the scroll bar's down arrow
  int first;        // of the 2,000
};
constexpr const char* kScrollArrow = "the scroll bar's down arrow";

class BrelmonteProgramLargeFolderX11 : public progtest::ScreenSuite,
                                       public ::testing::WithParamInterface<progtest::ScreenSetup> {
protected:
  progtest::ScreenSetup On() const override { return GetParam(); }
  // Whether this screen runs the costly part too.
  bool Measures() const { return std::string(On().name) == progtest::kWide.name; }
  void SetUp() override {
    progtest::ScreenSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    corpus_ = QON_TEST_CORPUS_DIR;
    for (const char* f : kRaws)
      if (!fs::exists(corpus_ + "/" + f)) GTEST_SKIP() << "the corpus is missing " << f;
  }

  // A folder of the frames named by the numbers, each a hard link of its
  // raw.
  std::string MakeFolder(const std::string& name, const std::vector<int>& numbers) {
    const std::string folder = home.Folder(name);
    for (int i : numbers) fs::create_hard_link(corpus_ + "/" + kRaws[(i - 1) % 3], folder + FrameName(i));
    return folder;
  }
  // Beside those of its frames that `cached` picks, the cache file made for
  // their raw (the file of the same raw: hard links share its time).
  void AddCaches(const std::string& folder, const std::vector<int>& numbers, const std::map<int, std::string>& caches,
                 const std::function<bool(int)>& cached) {
    for (int i : numbers)
      if (cached(i))
        fs::copy_file(caches.at((i - 1) % 3), folder + fs::path(FrameName(i)).stem().string() + ".mvi",
                      fs::copy_options::overwrite_existing);
  }
  // Waits until the process spends no CPU over a second (a minute at most).
  static void Settle(pid_t pid) {
    WaitFor([&] {
      const double before = CpuSeconds(pid);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      return CpuSeconds(pid) - before < 0.05;
    }, std::chrono::seconds(60));
  }

  // The program on a folder with the descriptors it may open limited, once
  // its main window has the size the screen gives it, its title counts the
  // frames and the splash has gone (0 when any of that did not come).
  Window Start(std::unique_ptr<Started>* app, const std::string& folder, int frames, rlim_t descriptors = 0) {
    rlimit was{};
    ::getrlimit(RLIMIT_NOFILE, &was);
    if (descriptors != 0) {
      rlimit low{descriptors, std::min(was.rlim_max, descriptors)};
      ::setrlimit(RLIMIT_NOFILE, &low);
    }
    *app = std::make_unique<Started>(std::vector<std::string>{QON_BRELMONTE_PROGRAM, folder}, env, errPath);
    if (descriptors != 0) ::setrlimit(RLIMIT_NOFILE, &was);
    Window w = 0;
    if (!(*app)->Running() ||
        !WaitFor([&] { return (w = progtest::FindMainWindow(display_)) != 0; }, std::chrono::seconds(20)))
      return 0;
    const std::string count = "/" + std::to_string(frames);
    if (!FitWindow(w) || !WaitFor([&] {
          return progtest::TitleEndsWith(server_->Display(), w, count) && !progtest::SplashShown(display_);
        }, std::chrono::seconds(30)))
      return 0;
    return w;
  }
  // The process of the program started on that folder (its command line
  // names it), -1 when none.
  pid_t Pid(const std::string& folder) {
    pid_t found = -1;
    for (const auto& e : fs::directory_iterator("/proc")) {
      const pid_t pid = std::atoi(e.path().filename().c_str());
      if (pid <= 0) continue;
      std::ifstream in(e.path() / "cmdline");
      std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (line == std::string(QON_BRELMONTE_PROGRAM) + '\0' + folder + '\0') found = pid;
    }
    return found;
  }
  // The cells of a grid (25: the 5 x 5 one, 100: the 10 x 10 one) where
  // the window tree lays them out.
  std::vector<Box> Cells(Window w, int type = 25) {
    Box area, last{-1, -1, -1, -1};
    WaitFor([&] {
      area = progtest::PreviewArea(progtest::WindowTree(display_, w));
      const bool same = !area.Empty() && area.left == last.left && area.right == last.right &&
                        area.top == last.top && area.bottom == last.bottom;
      last = area;
      return same;
    }, std::chrono::seconds(10));
    std::vector<Box> cells;
    for (int k = 0; k < type && !area.Empty(); ++k) cells.push_back(progtest::CellOf(area, type, k));
    return cells;
  }
  // Clicks the layout button that shows that text ("5x5", "10x10").
  bool ClickLayout(Window w, const std::string& text) {
    constexpr int kFirstLayout = 1008, kLastLayout = 1013;
    const std::vector<progtest::TreeNode> tree = progtest::WindowTree(display_, w);
    const progtest::TreeNode* button = progtest::FindNode(tree, [&](const progtest::TreeNode& n) {
      return n.id >= kFirstLayout && n.id <= kLastLayout && n.visible && n.text == text;
    });
    if (button == nullptr) return false;
    return std::system((x + "mousemove --window " + std::to_string(w) + " " +
                        std::to_string((button->rect.left + button->rect.right) / 2) + " " +
                        std::to_string((button->rect.top + button->rect.bottom) / 2) + " click 1").c_str()) == 0;
  }
  // The resident sizes (kB) of a folder paged page by page: at its first
  // page, the most after any page, after the last one, after 閉じる.
  struct Resident {
    long first = -1, most = -1, last = -1, closed = -1;
  };
  // In the grid of that many cells (the layout button of that text clicked
  // first, on the first page), the folder's frames paged page by page to
  // the end (Page Down, each page drawn: most captions changed and every
  // cell holds a picture, then steady), then ファイル > 閉じる clicked and
  // the program left to settle. Fatal failures when a page does not come.
  void PageToTheEnd(Window w, pid_t pid, const char* layout, int type, int frames, Resident* out) {
    ASSERT_TRUE(ClickLayout(w, layout)) << "no layout button " << layout;
    const std::vector<Box> cells = Cells(w, type);
    ASSERT_EQ(cells.size(), size_t(type)) << "no preview area in the window tree";
    const auto drawn = [&](const Pixels& p) {
      for (const Box& c : cells)
        if (!HoldsPicture(p, c)) return false;
      return true;
    };
    Pixels last;
    ASSERT_TRUE(WaitFor([&] { return drawn(last = progtest::Grab(display_, w)); }, std::chrono::seconds(90)))
        << "the first page of the " << layout << " grid was not drawn";
    last = Steady(w, cells, std::chrono::seconds(30));
    Settle(pid);
    out->first = out->most = StatusKb(pid, "VmRSS:");
    for (int page = 2; page <= (frames + type - 1) / type; ++page) {
      SCOPED_TRACE(std::string(layout) + " page " + std::to_string(page));
      ASSERT_TRUE(Key(w, "Next"));
      // The last page of a folder that does not fill it moves fewer cells.
      // Each cell shows another raw than on the page before (the three
      // raws take turns and neither 25 nor 100 is a multiple of three), so
      // a moved cell differs as a whole, whatever its caption shows.
      const int shownCells = std::min(type, frames - (page - 1) * type);
      Pixels now;
      const bool shown = WaitFor([&] {
        now = progtest::Grab(display_, w);
        int moved = 0;
        for (const Box& c : cells) moved += Differing(now, last, c) > 0.05 ? 1 : 0;
        int pictures = 0;
        for (int k = 0; k < shownCells; ++k) pictures += HoldsPicture(now, cells[size_t(k)]) ? 1 : 0;
        return moved > shownCells / 2 && pictures == shownCells;
      }, std::chrono::seconds(90));
      ASSERT_TRUE(shown) << "the page was not drawn";
      last = Steady(w, cells, std::chrono::seconds(30));
      out->most = std::max(out->most, StatusKb(pid, "VmRSS:"));
    }
    Settle(pid);
    out->last = StatusKb(pid, "VmRSS:");
    out->most = std::max(out->most, out->last);
    constexpr uint32_t kCloseItem = 32924;
    ASSERT_TRUE(ClickItem(w, kCloseItem)) << "no 閉じる item to click";
    ASSERT_TRUE(WaitFor([&] { return !progtest::TitleEndsWith(server_->Display(), w, "/" + std::to_string(frames)); },
                        std::chrono::seconds(30)))
        << "the title still counts the frames after 閉じる";
    Settle(pid);
    out->closed = StatusKb(pid, "VmRSS:");
  }
  bool Key(Window w, const std::string& keys) {
    return std::system((x + "windowfocus --sync " + std::to_string(w) + " key --delay 60 " + keys).c_str()) == 0;
  }
  // A step: its key, or a click on the vertical scroll bar's down arrow
  // (the bar where the window tree places it).
  bool Do(Window w, const char* step) {
    if (step != kScrollArrow) return Key(w, step);
    constexpr int kVScroll = 1083;
    const std::vector<progtest::TreeNode> tree = progtest::WindowTree(display_, w);
    const progtest::TreeNode* bar =
        progtest::FindNode(tree, [](const progtest::TreeNode& n) { return n.id == kVScroll && n.visible; });
    if (bar == nullptr) return false;
    const int px = (bar->rect.left + bar->rect.right) / 2, py = bar->rect.bottom - bar->rect.Width() / 2;
    return std::system((x + "mousemove --window " + std::to_string(w) + " " + std::to_string(px) + " " +
                        std::to_string(py) + " click 1").c_str()) == 0;
  }
  // Waits until the pictures stop changing (two grabs 400 ms apart agree
  // on every cell), within a limit; the last grab.
  Pixels Steady(Window w, const std::vector<Box>& cells, std::chrono::seconds limit) {
    Pixels last = progtest::Grab(display_, w), now;
    WaitFor([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      now = progtest::Grab(display_, w);
      bool same = now.width == last.width;
      for (const Box& c : cells) same = same && Differing(now, last, c) == 0.0;
      last = now;
      return same;
    }, limit);
    return last;
  }
  // A top-level window of the program with this exact title, or 0.
  Window Dialog(const std::string& title, std::chrono::seconds limit) {
    std::string id;
    WaitFor([&] { return !(id = Capture(x + "search --onlyvisible --name '^" + title + "$' 2>/dev/null")).empty(); },
            limit);
    return id.empty() ? 0 : Window(std::stoul(id.substr(0, id.find('\n'))));
  }
  // The cache files a first start of the program writes for the three
  // raws (by raw, from 0), made once for the suite: the same on every
  // screen.
  void MakeCaches() {
    if (!caches_.empty()) return;
    const std::string three = MakeFolder("three", {1, 2, 3});
    std::unique_ptr<Started> app;
    const Window w = Start(&app, three, 3);
    ASSERT_NE(w, 0u) << Stderr();
    const auto cacheOf = [](const std::string& folder, int k) {
      return folder + fs::path(FrameName(k + 1)).stem().string() + ".mvi";
    };
    ASSERT_TRUE(WaitFor([&] { return fs::exists(cacheOf(three, 0)) && fs::exists(cacheOf(three, 1)) &&
                                     fs::exists(cacheOf(three, 2)); },
                        std::chrono::seconds(60))) << Stderr();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    progtest::Close(display_, w);
    EXPECT_EQ(app->Wait(std::chrono::seconds(15)), 0) << Stderr();
    kept_ = std::make_unique<apptest::Scratch>();
    for (int k = 0; k < 3; ++k) {
      fs::copy_file(cacheOf(three, k), cacheOf(kept_->Path() + "/", k));
      caches_[k] = cacheOf(kept_->Path() + "/", k);
    }
  }
  static void TearDownTestSuite() {
    caches_.clear();
    kept_.reset();
    progtest::ScreenSuite::TearDownTestSuite();
  }
  // Clicks the command's menu item in the main window (false: not found
  // or greyed).
  bool ClickItem(Window w, uint32_t command) {
    return progtest::ClickMenuItem(display_, x, w, *bar_, command);
  }

  std::string corpus_;
  const plat::MenuPtr bar_ = CMenuFunction::CreateMenuBar();
  static inline std::unique_ptr<apptest::Scratch> kept_;
  static inline std::map<int, std::string> caches_;
};
INSTANTIATE_TEST_SUITE_P(, BrelmonteProgramLargeFolderX11, ::testing::ValuesIn(progtest::kScreens),
                         progtest::ScreenName);


TEST_P(BrelmonteProgramLargeFolderX11, TwoThousandFramesWithFewDescriptorsPageAndStayWithinTheirBudget) {
  const long budgetMb = ReadmeBudgetMb();
  ASSERT_GT(budgetMb, 0) << "the README states no browsing budget";
  MakeCaches();
  ASSERT_EQ(caches_.size(), 3u);
  const std::map<int, std::string>& caches = caches_;
  const std::vector<Step> steps = {{"End", 1976},  {"Home", 1},          {"Next", 26}, {"Next", 51},
                                   {"Prior", 26}, {kScrollArrow, 31}, {"End", 1976}};
  // The frames the 2,000's screens show, and enough others to make 200.
  std::vector<int> small;
  for (int i = 1; i <= 175; ++i) small.push_back(i);
  for (int i = 1976; i <= 2000; ++i) small.push_back(i);
  std::vector<int> all;
  for (int i = 1; i <= 2000; ++i) all.push_back(i);

  // The 200 frames, every frame cached, draw the screens of the steps.
  std::vector<Pixels> expected;
  std::vector<Box> cells;
  const std::string reference = MakeFolder("two-hundred", small);
  {
    SCOPED_TRACE("the 200 frames");
    AddCaches(reference, small, caches, [](int) { return true; });
    std::unique_ptr<Started> app;
    const Window w = Start(&app, reference, 200);
    ASSERT_NE(w, 0u) << Stderr();
    cells = Cells(w);
    ASSERT_EQ(cells.size(), 25u) << "no preview area in the window tree";
    Steady(w, cells, std::chrono::seconds(30));
    for (const Step& s : steps) {
      ASSERT_TRUE(Do(w, s.key));
      expected.push_back(Steady(w, cells, std::chrono::seconds(20)));
      // Every step moves the view: its captions are not the last step's.
      if (expected.size() > 1) {
        int moved = 0;
        for (const Box& c : cells)
          moved += Differing(expected.back(), expected[expected.size() - 2],
                             Box{c.left, c.top + c.Height() * 1000 / 1111, c.right, c.bottom}) > 0.0 ? 1 : 0;
        EXPECT_GT(moved, 12) << s.key << " did not move the view";
      }
    }
    progtest::Close(display_, w);
    EXPECT_EQ(app->Wait(std::chrono::seconds(15)), 0) << Stderr();
  }

  // The 2,000, cached where the steps show them and near there; the 1,800
  // frames between have only their raws, which a program that opened every
  // raw would run out of descriptors on.
  const std::string folder = MakeFolder("two-thousand", all);
  AddCaches(folder, all, caches, [](int i) { return i <= 100 || i > 1900; });
  std::unique_ptr<Started> app;
  const Window w = Start(&app, folder, 2000, 256);
  ASSERT_NE(w, 0u) << Stderr();
  const pid_t pid = Pid(folder);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(Cells(w).size(), 25u);
  Steady(w, cells, std::chrono::seconds(30));
  long mostDescriptors = OpenDescriptors(pid);
  for (size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE(std::string(steps[k].key) + " to frame " + std::to_string(steps[k].first));
    ASSERT_TRUE(Do(w, steps[k].key));
    Pixels now;
    std::vector<int> wrong;
    WaitFor([&] {
      now = progtest::Grab(display_, w);
      wrong.clear();
      for (int c = 0; c < 25; ++c)
        if (Differing(now, expected[k], cells[size_t(c)]) > 0.02) wrong.push_back(steps[k].first + c);
      return wrong.empty();
    }, std::chrono::seconds(30));
    std::string names;
    for (int i : wrong) names += " " + FrameName(i);
    EXPECT_TRUE(wrong.empty()) << "cells not as the 200-frame folder draws them:" << names;
    mostDescriptors = std::max(mostDescriptors, OpenDescriptors(pid));
  }
  const long rssKb = StatusKb(pid, "VmRSS:");
  std::printf("[ figure ] 2,000 frames paged: %ld kB resident (%ld kB at most), %ld descriptors at most\n", rssKb,
              StatusKb(pid, "VmHWM:"), mostDescriptors);
  if (kResidentBudget) {
    EXPECT_LT(rssKb, budgetMb * 1024);
  }
  EXPECT_LT(mostDescriptors, 100);

  // The copy dialog (its menu item clicked) lists the folders: its tree
  // holds the home folder's ones.
  constexpr uint32_t kCopyItem = 32943, kMoveItem = 32944, kOpenItem = 32861;
  ASSERT_TRUE(ClickItem(w, kCopyItem)) << "no copy item to click";
  const Window copy = Dialog("コピー先フォルダの選択", std::chrono::seconds(10));
  ASSERT_NE(copy, 0u) << Stderr();
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const std::vector<progtest::TreeNode> tree = progtest::WindowTree(display_, copy);
  const progtest::TreeNode* folders =
      progtest::FindNode(tree, [](const progtest::TreeNode& n) { return n.type == "QonFolderTreeCtrl" && n.visible; });
  ASSERT_NE(folders, nullptr);
  // Its lines of text: runs of rows holding dark ink.
  const Pixels shown = progtest::Grab(display_, copy);
  int lines = 0, run = 0;
  for (int y = folders->rect.top + 2; y < folders->rect.bottom - 2 && y < shown.height; ++y) {
    bool ink = false;
    for (int px = folders->rect.left + 2; px < folders->rect.right - 18 && px < shown.width && !ink; ++px) {
      const uint32_t c = shown.At(px, y);
      ink = ((c >> 16) & 0xFF) < 90 && ((c >> 8) & 0xFF) < 90 && (c & 0xFF) < 90;
    }
    run = ink ? run + 1 : 0;
    lines += run == 4 ? 1 : 0;
  }
  EXPECT_GE(lines, 3) << "the folder tree lists nothing below its first item";
  ASSERT_EQ(std::system((x + "windowfocus --sync " + std::to_string(copy) + " key Escape").c_str()), 0);
  ASSERT_TRUE(WaitFor([&] { return Dialog("コピー先フォルダの選択", std::chrono::seconds(0)) == 0; },
                      std::chrono::seconds(10)));
  // The move dialog starts in a folder, not at the file system's root: its
  // list of folders chosen before shows the folder selected.
  ASSERT_TRUE(ClickItem(w, kMoveItem)) << "no move item to click";
  const Window move = Dialog("移動先フォルダの選択", std::chrono::seconds(10));
  ASSERT_NE(move, 0u) << Stderr();
  std::string start;
  WaitFor([&] {
    constexpr int kChosenBefore = 1085;
    const std::vector<progtest::TreeNode> t = progtest::WindowTree(display_, move);
    const progtest::TreeNode* n =
        progtest::FindNode(t, [](const progtest::TreeNode& m) { return m.id == kChosenBefore && m.visible; });
    start = n ? n->text : "";
    return !start.empty();
  }, std::chrono::seconds(10));
  EXPECT_FALSE(start.empty()) << "the move dialog shows no folder";
  EXPECT_NE(start, "/") << "the move dialog starts at the root";
  EXPECT_TRUE(start.rfind(home.Path(), 0) == 0) << start << " is not below " << home.Path();
  ASSERT_EQ(std::system((x + "windowfocus --sync " + std::to_string(move) + " key Escape").c_str()), 0);
  ASSERT_TRUE(WaitFor([&] { return Dialog("移動先フォルダの選択", std::chrono::seconds(0)) == 0; },
                      std::chrono::seconds(10)));
  ASSERT_TRUE(ClickItem(w, kOpenItem)) << "no open item to click";
  const Window open = Dialog("ファイルを開く", std::chrono::seconds(10));
  EXPECT_NE(open, 0u) << Stderr();
  if (open != 0) std::system((x + "windowfocus --sync " + std::to_string(open) + " key Escape").c_str());
  EXPECT_LT(OpenDescriptors(pid), 100);
  progtest::Close(display_, w);
  EXPECT_EQ(app->Wait(std::chrono::seconds(20)), 0) << Stderr();
}

// Paged page by page, every page drawn before the next: each frame shown
// once kept its thumbnail and developed rendering in its record, so that
// 1,000 frames paged so grew past a gigabyte while End and Home, which
// draw two screens, never showed it. The frames are cached (their raws are
// not developed: the CPU stays small), their records' images are what
// grows. Then the same in the 10 x 10 grid, under the README's budget for
// it, and ファイル > 閉じる: what the frames took is given back (within
// 150 MB of the first page's resident size).
TEST_P(BrelmonteProgramLargeFolderX11, AThousandFramesPagedPageByPageStayWithinTheirBudget) {
  if (!Measures()) GTEST_SKIP() << "paged on the 1600 x 1000 screen only (the memory is the same on every screen)";
  const long budgetMb = ReadmeBudgetMb();
  ASSERT_GT(budgetMb, 0) << "the README states no browsing budget";
  const long gridBudgetMb = ReadmeBudgetMb("10 x 10 grid");
  ASSERT_GT(gridBudgetMb, 0) << "the README states no budget for the 10 x 10 grid";
  MakeCaches();
  ASSERT_EQ(caches_.size(), 3u);
  constexpr int kFrames = 1000, kPerPage = 25;
  std::vector<int> all;
  for (int i = 1; i <= kFrames; ++i) all.push_back(i);
  const std::string folder = MakeFolder("one-thousand", all);
  AddCaches(folder, all, caches_, [](int) { return true; });
  std::unique_ptr<Started> app;
  const Window w = Start(&app, folder, kFrames);
  ASSERT_NE(w, 0u) << Stderr();
  const pid_t pid = Pid(folder);
  ASSERT_GT(pid, 0);
  const std::vector<Box> cells = Cells(w);
  ASSERT_EQ(cells.size(), 25u) << "no preview area in the window tree";
  const auto drawn = [&](const Pixels& p) {
    for (const Box& c : cells)
      if (!HoldsPicture(p, c)) return false;
    return true;
  };
  Pixels last;
  ASSERT_TRUE(WaitFor([&] { return drawn(last = progtest::Grab(display_, w)); }, std::chrono::seconds(60)))
      << "the first page was not drawn";
  last = Steady(w, cells, std::chrono::seconds(20));
  const long startKb = StatusKb(pid, "VmRSS:");
  for (int page = 2; page <= kFrames / kPerPage; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    ASSERT_TRUE(Key(w, "Next"));
    // The page has moved (most captions changed) and every cell holds its
    // picture; then it is left to settle.
    Pixels now;
    const bool shown = WaitFor([&] {
      now = progtest::Grab(display_, w);
      int moved = 0;
      for (const Box& c : cells)
        moved += Differing(now, last, Box{c.left, c.top + c.Height() * 1000 / 1111, c.right, c.bottom}) > 0.0 ? 1 : 0;
      return moved > 12 && drawn(now);
    }, std::chrono::seconds(60));
    ASSERT_TRUE(shown) << "the page was not drawn";
    last = Steady(w, cells, std::chrono::seconds(20));
  }
  Settle(pid);
  const long rssKb = StatusKb(pid, "VmRSS:");
  std::printf("[ figure ] %d frames paged page by page: %ld kB resident (%ld kB at the first page, %ld kB at most; "
              "%ld kB anonymous, %ld kB of it in huge pages), load %s\n",
              kFrames, rssKb, startKb, StatusKb(pid, "VmHWM:"), StatusKb(pid, "RssAnon:"),
              ProcKb(pid, "smaps_rollup", "AnonHugePages:"), LoadAverage().c_str());
  if (kResidentBudget) {
    EXPECT_LT(rssKb, budgetMb * 1024);
  }

  // From the start again in the 10 x 10 grid, whose screen holds four times
  // the frames (and the pool the frames of four times the cells), paged page
  // by page; then ファイル > 閉じる gives back what the frames took.
  ASSERT_TRUE(Key(w, "Home"));
  Resident grid;
  PageToTheEnd(w, pid, "10x10", 100, kFrames, &grid);
  if (HasFatalFailure()) return;
  std::printf("[ figure ] %d frames paged page by page in the 10 x 10 grid: %ld kB at its first page, %ld kB at "
              "most, %ld kB at the end, %ld kB after 閉じる (%ld kB at the first page of the 5 x 5 grid), load %s\n",
              kFrames, grid.first, grid.most, grid.last, grid.closed, startKb, LoadAverage().c_str());
  if (kResidentBudget) {  // the sanitizers' quarantine keeps what is freed
    EXPECT_LT(grid.most, gridBudgetMb * 1024);
    EXPECT_LT(grid.closed, startKb + 150 * 1024) << "closing the folder did not give its memory back";
  }
  progtest::Close(display_, w);
  EXPECT_EQ(app->Wait(std::chrono::seconds(20)), 0) << Stderr();
}

// The resident sizes of 1,000 frames paged page by page to the end and
// closed, in each grid, with and without their cache files (each way in a
// program of its own on a folder of its own: the uncached ones write their
// cache files as they go). Figures of the machine and its load for `make
// bench-thumbnails` and the README, not asserted.
TEST_P(BrelmonteProgramLargeFolderX11, DISABLED_ResidentMemoryOfPagingInEachGrid) {
  if (!Measures()) GTEST_SKIP() << "measured on the 1600 x 1000 screen only";
  MakeCaches();
  ASSERT_EQ(caches_.size(), 3u);
  const int frames = std::getenv("QON_BENCH_FRAMES") ? std::max(100, std::atoi(std::getenv("QON_BENCH_FRAMES"))) : 1000;
  std::vector<int> all;
  for (int i = 1; i <= frames; ++i) all.push_back(i);
  struct Way {
    const char* layout;
    int type;
    bool cached;
  };
  for (const Way& way : {Way{"5x5", 25, true}, Way{"10x10", 100, true}, Way{"5x5", 25, false},
                         Way{"10x10", 100, false}}) {
    const std::string name = std::string(way.cached ? "cached-" : "uncached-") + way.layout;
    SCOPED_TRACE(name);
    const std::string folder = MakeFolder(name, all);
    if (way.cached) AddCaches(folder, all, caches_, [](int) { return true; });
    std::unique_ptr<Started> app;
    const Window w = Start(&app, folder, frames);
    ASSERT_NE(w, 0u) << Stderr();
    const pid_t pid = Pid(folder);
    ASSERT_GT(pid, 0);
    const auto started = std::chrono::steady_clock::now();
    Resident r;
    PageToTheEnd(w, pid, way.layout, way.type, frames, &r);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("[ figure ] %d frames %s in the %s grid paged page by page: first page %ld kB, at most %ld kB, "
                "at the end %ld kB (%ld kB at most), after 閉じる %ld kB (%ld kB anonymous, %ld kB of it in huge "
                "pages); %.1f s, %.1f CPU-s, load %s\n",
                frames, way.cached ? "cached" : "uncached", way.layout, r.first, r.most, r.last,
                StatusKb(pid, "VmHWM:"), r.closed, StatusKb(pid, "RssAnon:"),
                ProcKb(pid, "smaps_rollup", "AnonHugePages:"), seconds, CpuSeconds(pid), LoadAverage().c_str());
    std::fflush(stdout);
    progtest::Close(display_, w);
    EXPECT_EQ(app->Wait(std::chrono::seconds(20)), 0) << Stderr();
  }
}

// The CPU the program spends opening the 200 frames the first test
// compares with: uncached (every raw developed, the caches written), then,
// once that settled, again on the caches the first wrote. A figure of the
// machine and its load, printed for `make bench-thumbnails`, not asserted.
TEST_P(BrelmonteProgramLargeFolderX11, DISABLED_CpuOfOpeningTwoHundredFrames) {
  if (!Measures()) GTEST_SKIP() << "measured on the 1600 x 1000 screen only";
  std::vector<int> small;
  for (int i = 1; i <= 175; ++i) small.push_back(i);
  for (int i = 1976; i <= 2000; ++i) small.push_back(i);
  const std::string reference = MakeFolder("two-hundred", small);
  for (const char* open : {"uncached", "cached"}) {
    SCOPED_TRACE(open);
    std::unique_ptr<Started> app;
    const Window w = Start(&app, reference, 200);
    ASSERT_NE(w, 0u) << Stderr();
    const pid_t pid = Pid(reference);
    ASSERT_GT(pid, 0);
    const std::vector<Box> cells = Cells(w);
    ASSERT_EQ(cells.size(), 25u) << "no preview area in the window tree";
    Steady(w, cells, std::chrono::seconds(30));
    Settle(pid);
    std::printf("[ figure ] %s open of 200 frames: %.2f CPU-seconds, %ld kB resident, load %s\n", open,
                CpuSeconds(pid), StatusKb(pid, "VmRSS:"), LoadAverage().c_str());
    progtest::Close(display_, w);
    EXPECT_EQ(app->Wait(std::chrono::seconds(15)), 0) << Stderr();
  }
}

}  // namespace
#endif
