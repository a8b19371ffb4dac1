// The frame browser as a photographer reads it: the real program on a
// private Xvfb, started on a folder of camera raws from the corpus (copied
// under new names), driven by XTest, its pixels read back from the server.
// In the 5 x 5 grid every caption under a thumbnail holds dark text, the
// selected cell carries a frame the others lack and follows a click, and a
// frame marked with F7 shows its icon in its cell; in the five-band list
// every frame with shooting data has text in its information box. Idle, in
// the grid and in the preview, the program spends under 1 % of one core
// (from /proc). A damaged raw (a corpus raw cut short) and a greyscale JPEG
// (ImageMagick's) in the folder: the damaged frame's cell and preview show
// the failure and never another frame's picture; the greyscale JPEG shows
// its grey picture in both. Frames below the first screen are made in the
// background: scrolled into view, they show without their raws being read.
// A second start leaves the side files the first one wrote untouched.
// The cells are found where the window lays them out (its window tree's
// preview area), on a 1600 x 1000 screen, an 800 x 600 one and under a
// window manager (openbox). Skipped, saying so, without Xvfb, xdotool,
// ImageMagick, openbox (that screen only) or the corpus.
#if QON_HAVE_X11_BACKEND
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
using progtest::PainterBox;
using progtest::Pixels;
using progtest::Started;
using progtest::WaitFor;

uint32_t Rgb(plat::ColorRef c) { return (plat::RedOf(c) << 16) | (plat::GreenOf(c) << 8) | plat::BlueOf(c); }

bool Dark(uint32_t c) { return ((c >> 16) & 0xFF) < 80 && ((c >> 8) & 0xFF) < 80 && (c & 0xFF) < 80; }

// Pixels of a box (cut to the picture) that satisfy a test.
template <class F>
long Count(const Pixels& p, const Box& b, F test) {
  long n = 0;
  for (int y = std::max(0, b.top); y < std::min(p.height, b.bottom); ++y)
    for (int x = std::max(0, b.left); x < std::min(p.width, b.right); ++x) n += test(p.At(x, y)) ? 1 : 0;
  return n;
}

// Ink of small text on the cells' light ground: strokes a few pixels
// high come out of the smoothing grey rather than dark.
bool Ink(uint32_t c) { return ((c >> 16) & 0xFF) < 110 && ((c >> 8) & 0xFF) < 110 && (c & 0xFF) < 110; }

// Text rather than a bar: the most separate runs of dark pixels (or of
// what the test takes) along one row of the box: glyph strokes with light
// ground between them.
int DarkRuns(const Pixels& p, const Box& b, bool (*dark)(uint32_t) = Dark) {
  int most = 0;
  for (int y = std::max(0, b.top); y < std::min(p.height, b.bottom); ++y) {
    int runs = 0;
    bool in = false;
    for (int x = std::max(0, b.left); x < std::min(p.width, b.right); ++x) {
      const bool d = dark(p.At(x, y));
      runs += d && !in ? 1 : 0;
      in = d;
    }
    most = std::max(most, runs);
  }
  return most;
}

std::string Describe(const Box& b) {
  return "(" + std::to_string(b.left) + "," + std::to_string(b.top) + ")-(" + std::to_string(b.right) + "," +
         std::to_string(b.bottom) + ")";
}

Box Inset(const Box& b, int d) { return Box{b.left + d, b.top + d, b.right - d, b.bottom - d}; }

// The ring of the given width just inside a box.
long CountInRing(const Pixels& p, const Box& b, int width, uint32_t colour) {
  const auto is = [colour](uint32_t c) { return c == colour; };
  return Count(p, b, is) - Count(p, Inset(b, width), is);
}

// The caption band of a cell: below its 1000-unit picture square, down to
// two pixels above the cell's bottom (where a selection frame narrows
// beside the text).
Box CaptionOf(const Box& cell) {
  return Box{cell.left + 6, cell.top + cell.Height() * 1000 / 1111 + 1, cell.right - 6, cell.bottom - 2};
}

// The information box of a band of the list layouts: right of the band's
// picture square (as wide as the band is high), three band heights wide
// at most.
Box InformationBoxOf(const Box& band) {
  const int h = band.Height(), left = band.left + h * 105 / 100;
  return Box{left + 4, band.top + 6, std::min(left + 4 * h, band.right - 4), band.bottom - 6};
}

// The lines of text in a cell below its error icon: below the last row
// holding the icon's red and the rows of its frame after it, the runs of
// at least three rows that hold ink (a row of the runs a glyph's stroke).
template <class F>
int TextLinesBelowTheIcon(const Pixels& p, const Box& cell, F red) {
  const Box inside = Inset(cell, 3);
  const auto row = [&](int y, auto test) { return Count(p, Box{inside.left, y, inside.right, y + 1}, test); };
  int y = inside.bottom - 1;
  while (y > inside.top && row(y, red) == 0) --y;
  if (y <= inside.top) return 0;
  while (y < inside.bottom && row(y, Ink) > 0) ++y;
  int lines = 0, run = 0;
  for (; y < inside.bottom; ++y) {
    run = row(y, Ink) > 0 ? run + 1 : 0;
    lines += run == 3 ? 1 : 0;
  }
  return lines;
}

// The grid cells whose picture square's middle shows a picture: mostly
// neither the empty cells' black, the painter's background nor the white
// of a window not yet painted.
int Shown(const Pixels& p, const std::vector<Box>& cells) {
  const auto picture = [](uint32_t c) {
    return c != 0 && !progtest::IsPainterBackground(c) && (c & 0xFFFFFF) != 0xFFFFFF;
  };
  int n = 0;
  for (const Box& cell : cells) {
    const int cx = (cell.left + cell.right) / 2, cy = cell.top + cell.Height() * 450 / 1111;
    const Box patch{cx - 5, cy - 5, cx + 5, cy + 5};
    if (patch.right <= p.width && patch.bottom <= p.height && Count(p, patch, picture) >= 50) ++n;
  }
  return n;
}

// The bytes a process has read so far (its rchar), -1 when unknown.
long ReadChars(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long value = -1;
  while (in >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// Clock ticks of user and system time of a process.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = s.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(s.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return utime + stime;
}

// The share of one core the process spends over a span.
double CoreShare(pid_t pid, std::chrono::seconds span) {
  const long before = CpuTicks(pid);
  const auto start = progtest::Clock::now();
  std::this_thread::sleep_for(span);
  const long after = CpuTicks(pid);
  const double seconds = std::chrono::duration<double>(progtest::Clock::now() - start).count();
  return double(after - before) / double(::sysconf(_SC_CLK_TCK)) / seconds;
}

// Settled: the process spends under 5 % of a core over a second, within
// a minute and a half.
bool Settles(pid_t pid) {
  return WaitFor([&] { return CoreShare(pid, std::chrono::seconds(1)) < 0.05; }, std::chrono::seconds(90));
}

// The process of the program started on that folder (its command line
// names it), -1 when none.
pid_t ProgramPid(const std::string& folder) {
  pid_t found = -1;
  if (DIR* d = ::opendir("/proc")) {
    while (dirent* e = ::readdir(d)) {
      const pid_t pid = std::atoi(e->d_name);
      if (pid <= 0) continue;
      std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline");
      std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (line.rfind(QON_BRELMONTE_PROGRAM, 0) == 0 && line.find(folder) != std::string::npos) found = pid;
    }
    ::closedir(d);
  }
  return found;
}

using progtest::kScreens;
using progtest::kSmall;
using progtest::kWide;
using progtest::ScreenName;
using progtest::ScreenSetup;

class BrelmonteProgramBrowserX11 : public progtest::ScreenSuite {
protected:
  void SetUp() override {
    progtest::ScreenSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (plat_test::FindOnPath("convert").empty()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
    corpus_ = QON_TEST_CORPUS_DIR;
    for (const char* f : kRaws)
      if (!fs::exists(corpus_ + "/" + f)) GTEST_SKIP() << "the corpus is missing " << f;
  }

  // A folder of the corpus raws under new names, and with damaged true a
  // fourth frame cut short and a fifth, a greyscale JPEG.
  std::string MakeFolder(bool damaged) {
    const std::string folder = home.Folder("shots");
    const char* names[] = {"IMG_0001.CRW", "IMG_0002.NEF", "IMG_0003.DNG"};
    for (int i = 0; i < 3; ++i) fs::copy_file(corpus_ + "/" + kRaws[i], folder + "/" + names[i]);
    if (damaged) {
      const std::string raw = corpus_ + "/" + kRaws[0];
      std::ifstream in(raw, std::ios::binary);
      std::vector<char> head(size_t(fs::file_size(raw) / 5));
      in.read(head.data(), std::streamsize(head.size()));
      std::ofstream(folder + "/IMG_0004.CRW", std::ios::binary).write(head.data(), std::streamsize(head.size()));
      EXPECT_EQ(std::system(("convert '" + corpus_ + "/JPEG/pillow_hopper.jpg' -colorspace gray -type grayscale '" +
                             folder + "/IMG_0005.JPG'").c_str()),
                0);
    }
    return folder;
  }

  // A folder of n raws: the corpus's three in turn under distinct names.
  std::string MakeManyFolder(int n) {
    const std::string folder = home.Folder("many");
    const char* ext[] = {".CRW", ".NEF", ".DNG"};
    for (int i = 0; i < n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/IMG_%04d%s", i + 1, ext[i % 3]);
      fs::create_hard_link(corpus_ + "/" + kRaws[i % 3], folder + name);
    }
    return folder;
  }

  // The program's main window, 1500 x 950 where the screen asks for it,
  // once the title counts the frames and (unless a timing must not wait for
  // it) the start-up splash has gone.
  enum class Splash { kGone, kAny };
  Window Start(std::unique_ptr<Started>* app, const std::string& folder, const std::string& count,
               const std::string& program = QON_BRELMONTE_PROGRAM, Splash splash = Splash::kGone) {
    *app = std::make_unique<Started>(std::vector<std::string>{program, folder}, env, errPath);
    if (!(*app)->Running()) return 0;
    Window w = 0;
    if (!WaitFor([&] { return (w = progtest::FindMainWindow(display_)) != 0; }, std::chrono::seconds(20))) return 0;
    if (!FitWindow(w)) return 0;
    if (!WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, count); }, std::chrono::seconds(15)))
      return 0;
    // The splash goes by itself; on a small screen it stands over the cells.
    if (splash == Splash::kGone && !WaitFor([&] { return !progtest::SplashShown(display_); }, std::chrono::seconds(10))) return 0;
    return w;
  }
  // The preview area as the window lays it out now: once two readings of
  // its window tree in a row agree (a resize laid out).
  Box Area(Window w) {
    Box area, last{-1, -1, -1, -1};
    WaitFor([&] {
      area = progtest::PreviewArea(progtest::WindowTree(display_, w));
      const bool same = !area.Empty() && area.left == last.left && area.top == last.top &&
                        area.right == last.right && area.bottom == last.bottom;
      last = area;
      return same;
    }, std::chrono::seconds(10));
    return area;
  }
  // The first n cells of a layout (25: the 5 x 5 grid; 5: the five bands).
  std::vector<Box> Cells(Window w, int type, int n) {
    const Box area = Area(w);
    std::vector<Box> cells;
    for (int k = 0; k < n && !area.Empty(); ++k) cells.push_back(progtest::CellOf(area, type, k));
    return cells;
  }
  // Clicks the layout button that shows that text ("5": the five bands).
  void ClickLayout(Window w, const std::string& text) {
    constexpr int kFirstLayout = 1008, kLastLayout = 1013;
    const std::vector<progtest::TreeNode> tree = progtest::WindowTree(display_, w);
    const progtest::TreeNode* button = progtest::FindNode(tree, [&](const progtest::TreeNode& n) {
      return n.id >= kFirstLayout && n.id <= kLastLayout && n.visible && n.text == text;
    });
    ASSERT_NE(button, nullptr) << "no layout button " << text;
    Click(w, (button->rect.left + button->rect.right) / 2, (button->rect.top + button->rect.bottom) / 2);
  }
  void Click(Window w, int px, int py, int times = 1) {
    const std::string repeat = times > 1 ? " --repeat " + std::to_string(times) + " --delay 80" : "";
    ASSERT_EQ(std::system((x + "mousemove --window " + std::to_string(w) + " " + std::to_string(px) + " " +
                           std::to_string(py) + " click" + repeat + " 1").c_str()),
              0);
  }
  void Key(Window w, const std::string& key) {
    ASSERT_EQ(std::system((x + "windowfocus --sync " + std::to_string(w) + " key " + key).c_str()), 0);
  }
  static constexpr const char* kRaws[] = {"CRW/digicam_corpus_G2_CRW_0313.CRW", "NEF/immich-edit_Nikon_D2H_lossy.nef",
                                          "DNG/twelvemonkeys_test_BMPCC.dng"};
  std::string corpus_;
};

// The workflows tried on every screen.
class BrelmonteProgramBrowserScreensX11 : public BrelmonteProgramBrowserX11,
                                          public ::testing::WithParamInterface<ScreenSetup> {
protected:
  ScreenSetup On() const override { return GetParam(); }
};
INSTANTIATE_TEST_SUITE_P(, BrelmonteProgramBrowserScreensX11, ::testing::ValuesIn(kScreens), ScreenName);

// The side files over two starts: on the large and the small screen (the
// window manager adds nothing to what the program writes).
class BrelmonteProgramBrowserSideFilesX11 : public BrelmonteProgramBrowserX11,
                                            public ::testing::WithParamInterface<ScreenSetup> {
protected:
  ScreenSetup On() const override { return GetParam(); }
};
INSTANTIATE_TEST_SUITE_P(, BrelmonteProgramBrowserSideFilesX11, ::testing::Values(kWide, kSmall), ScreenName);

}  // namespace

TEST_P(BrelmonteProgramBrowserScreensX11, CaptionsSelectionMarksInformationBoxesAndIdle) {
  const std::string folder = MakeFolder(false);
  std::unique_ptr<Started> app;
  const Window w = Start(&app, folder, "   1/3");
  ASSERT_NE(w, 0u) << Stderr();
  const pid_t pid = ProgramPid(folder);
  ASSERT_GT(pid, 0);

  // Every caption holds dark text once the three thumbnails are in.
  Pixels p;
  const std::vector<Box> cells = Cells(w, 25, 3);
  ASSERT_EQ(cells.size(), 3u) << "no preview area in the window tree";
  std::string seen;
  const auto captions = [&] {
    p = progtest::Grab(display_, w);
    seen.clear();
    bool all = true;
    for (int k = 0; k < 3; ++k) {
      // Text: dark glyphs with the light ground between them, not a bar.
      const Box caption = CaptionOf(cells[size_t(k)]);
      const int runs = DarkRuns(p, caption);
      seen += " " + std::to_string(runs);
      all = all && runs >= 5;
    }
    return all;
  };
  ASSERT_TRUE(WaitFor(captions, std::chrono::seconds(40))) << "dark runs along a caption row:" << seen << Stderr();

  // The current frame's cell carries the selection frame, the others not.
  const uint32_t selection = Rgb(plat::GetSysColor(plat::kColorHighlight));
  const long ring = 2L * (cells[0].Width() + cells[0].Height()) * 2;
  EXPECT_GT(CountInRing(p, cells[0], 2, selection), ring / 2);
  EXPECT_EQ(CountInRing(p, cells[1], 2, selection), 0);
  EXPECT_EQ(CountInRing(p, cells[2], 2, selection), 0);

  // Idle in the grid.
  if (On().idleGrid) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double gridIdle = CoreShare(pid, std::chrono::seconds(10));
    std::printf("[ figure ] idle in the grid: %.2f %% of a core\n", gridIdle * 100);
    EXPECT_LT(gridIdle, 0.01);
  }

  // A click selects the third frame: the frame moves with it.
  Click(w, (cells[2].left + cells[2].right) / 2, (cells[2].top + cells[2].bottom) / 2);
  ASSERT_TRUE(WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, "   3/3"); },
                      std::chrono::seconds(10)));
  ASSERT_TRUE(WaitFor([&] {
    p = progtest::Grab(display_, w);
    return CountInRing(p, cells[2], 2, selection) > ring / 2 && CountInRing(p, cells[0], 2, selection) == 0;
  }, std::chrono::seconds(10)));

  // F7 (copy or move) and F8 (develop): the icons, 16 pixels apart from 4
  // pixels inside the cell's corner, develop first.
  const Box corner{cells[2].left + 4, cells[2].top + 4, cells[2].left + 36, cells[2].top + 18};
  const auto is = [](uint32_t colour) { return [colour](uint32_t c) { return c == colour; }; };
  const uint32_t copyBlue = 0x2060D0, developGreen = 0x1E9E3A;
  EXPECT_EQ(Count(p, corner, is(copyBlue)), 0);
  Key(w, "F7");
  ASSERT_TRUE(WaitFor([&] {
    p = progtest::Grab(display_, w);
    return Count(p, corner, is(copyBlue)) > 60;
  }, std::chrono::seconds(10))) << Count(p, corner, is(copyBlue));
  Key(w, "F8");
  ASSERT_TRUE(WaitFor([&] {
    p = progtest::Grab(display_, w);
    const Box first{corner.left, corner.top, corner.left + 14, corner.bottom};
    const Box second{corner.left + 16, corner.top, corner.left + 30, corner.bottom};
    return Count(p, first, is(developGreen)) > 60 && Count(p, second, is(copyBlue)) > 60;
  }, std::chrono::seconds(10)));
  EXPECT_EQ(Count(p, Box{cells[1].left + 4, cells[1].top + 4, cells[1].left + 36, cells[1].top + 18}, is(copyBlue)),
            0);

  // The five-band list ("5"): every band's information box, right of its
  // square picture, holds text.
  ClickLayout(w, "5");
  const std::vector<Box> bands = Cells(w, 5, 3);
  ASSERT_EQ(bands.size(), 3u);
  std::string boxes;
  ASSERT_TRUE(WaitFor([&] {
    p = progtest::Grab(display_, w);
    boxes.clear();
    bool every = true;
    for (int k = 0; k < 3; ++k) {
      const int runs = DarkRuns(p, InformationBoxOf(bands[size_t(k)]), Ink);
      boxes += " " + std::to_string(runs);
      every = every && runs >= 10;
    }
    return every;
  }, std::chrono::seconds(20))) << "dark runs along a row of the boxes:" << boxes << Stderr();

  // Idle in the preview: a double click on the first band opens it.
  if (On().idlePreview) {
    Click(w, bands[0].left + 40, (bands[0].top + bands[0].bottom) / 2, 2);
    ASSERT_TRUE(WaitFor([&] { return progtest::Title(server_->Display(), w).find("%)") != std::string::npos; },
                        std::chrono::seconds(10)))
        << progtest::Title(server_->Display(), w);
    std::this_thread::sleep_for(std::chrono::seconds(6));
    const double previewIdle = CoreShare(pid, std::chrono::seconds(10));
    std::printf("[ figure ] idle in the preview: %.2f %% of a core\n", previewIdle * 100);
    EXPECT_LT(previewIdle, 0.01);
  }

  progtest::Close(display_, w);
  EXPECT_EQ(app->Wait(std::chrono::seconds(15)), 0) << Stderr();
}

TEST_P(BrelmonteProgramBrowserScreensX11, AFrameThatCannotBeReadShowsItsFailureAndAGreyJpegItsPicture) {
  const std::string folder = MakeFolder(true);
  std::unique_ptr<Started> app;
  const Window w = Start(&app, folder, "   1/5");
  ASSERT_NE(w, 0u) << Stderr();
  // The error icon's red cross on white.
  const auto red = [](uint32_t c) { return ((c >> 16) & 0xFF) > 180 && ((c >> 8) & 0xFF) < 80 && (c & 0xFF) < 80; };
  // A pixel of a coloured picture: not grey, and not the painter's own
  // background round the pictures.
  const auto colourful = [](uint32_t c) {
    const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
    return !progtest::IsPainterBackground(c) && std::max({r, g, b}) - std::min({r, g, b}) > 40;
  };
  Pixels p;
  const std::vector<Box> cells = Cells(w, 25, 5);
  ASSERT_EQ(cells.size(), 5u) << "no preview area in the window tree";
  std::string seen;
  ASSERT_TRUE(WaitFor([&] {
    p = progtest::Grab(display_, w);
    const Box damaged = Inset(cells[3], 6), jpeg = Inset(cells[4], 6);
    const Box picture{jpeg.left, jpeg.top, jpeg.right, cells[4].top + cells[4].Height() * 900 / 1111};
    const int lines = TextLinesBelowTheIcon(p, cells[3], red);
    seen = std::to_string(Count(p, damaged, red)) + " red, " + std::to_string(Count(p, damaged, colourful)) +
           " colourful, " + std::to_string(lines) + " lines of text below the icon in the damaged cell; " +
           std::to_string(Count(p, picture, colourful)) + " colourful, " + std::to_string(Count(p, picture, Dark)) +
           " dark in the JPEG's";
    // The damaged frame: the error icon, no picture, and its name and the
    // failure in two lines; the JPEG: a grey picture.
    return Count(p, damaged, red) > 100 && Count(p, damaged, colourful) - Count(p, damaged, red) < 300 &&
           lines >= 2 && Count(p, picture, colourful) < 50 && Count(p, picture, Dark) > 200;
  }, std::chrono::seconds(40))) << seen << Stderr();

  // The preview from the third frame on: F12 reaches the damaged frame,
  // whose preview holds no picture, only the icon on the background; the
  // next one, the JPEG, shows grey.
  Click(w, (cells[2].left + cells[2].right) / 2, (cells[2].top + cells[2].bottom) / 2, 2);
  ASSERT_TRUE(WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, "%)   3/5"); },
                      std::chrono::seconds(10)))
      << progtest::Title(server_->Display(), w) << " after a double click in " << Describe(cells[2]);
  const Box area = Area(w);
  ASSERT_FALSE(area.Empty());
  ASSERT_TRUE(WaitFor([&] {
    p = progtest::Grab(display_, w);
    return Count(p, area, colourful) > 10000;
  }, std::chrono::seconds(20))) << "the third frame's preview";
  Key(w, "F12");
  ASSERT_TRUE(WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, "   4/5"); },
                      std::chrono::seconds(10)));
  ASSERT_TRUE(WaitFor([&] {
    p = progtest::Grab(display_, w);
    seen = std::to_string(Count(p, area, colourful)) + " colourful, " + std::to_string(Count(p, area, red)) + " red";
    return Count(p, area, red) > 100 && Count(p, area, colourful) - Count(p, area, red) < 200;
  }, std::chrono::seconds(15))) << seen << Stderr();
  Key(w, "F12");
  ASSERT_TRUE(WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, "   5/5"); },
                      std::chrono::seconds(10)));
  ASSERT_TRUE(WaitFor([&] {
    p = progtest::Grab(display_, w);
    seen = std::to_string(Count(p, area, colourful)) + " colourful, " + std::to_string(Count(p, area, Dark)) +
           " dark, " + std::to_string(Count(p, area, red)) + " red";
    return Count(p, area, red) == 0 && Count(p, area, colourful) < 200 && Count(p, area, Dark) > 2000;
  }, std::chrono::seconds(15))) << seen << Stderr();

  // The five-band list: the damaged frame's information box, right of its
  // band's picture square, names it and its failure in dark text, its
  // error icon left in the picture square.
  ClickLayout(w, "5");
  const std::vector<Box> bands = Cells(w, 5, 4);
  ASSERT_EQ(bands.size(), 4u);
  ASSERT_TRUE(WaitFor([&] {
    p = progtest::Grab(display_, w);
    const Box info = InformationBoxOf(bands[3]);
    const int runs = DarkRuns(p, info, Ink);
    seen = std::to_string(runs) + " runs of ink along a row of the damaged frame's box, " +
           std::to_string(Count(p, info, red)) + " red pixels in it";
    return runs >= 5 && Count(p, info, red) == 0;
  }, std::chrono::seconds(20))) << seen << Stderr();

  progtest::Close(display_, w);
  EXPECT_EQ(app->Wait(std::chrono::seconds(15)), 0) << Stderr();
}

// Forty frames, fifteen below the first screen: once the program has
// settled, the rows scrolled into view show their thumbnails while the
// program reads (its rchar in /proc) less than half of one raw file, where
// making them would read every one of them (15 raws of 2 to 3 MB): they
// were made in the background before they were shown.
TEST_F(BrelmonteProgramBrowserX11, FramesBelowTheScreenAreMadeInTheBackground) {
  const std::string folder = MakeManyFolder(40);
  std::unique_ptr<Started> app;
  const Window w = Start(&app, folder, "   1/40");
  ASSERT_NE(w, 0u) << Stderr();
  const pid_t pid = ProgramPid(folder);
  ASSERT_GT(pid, 0);
  const std::vector<Box> cells = Cells(w, 25, 25);
  ASSERT_EQ(cells.size(), 25u) << "no preview area in the window tree";
  ASSERT_TRUE(WaitFor([&] { return Shown(progtest::Grab(display_, w), cells) == 25; }, std::chrono::seconds(60)))
      << Stderr();
  // Settled: the process idle over a second.
  ASSERT_TRUE(Settles(pid));

  const long before = ReadChars(pid);
  // Seven rows down: the current frame 36, the screen rows 4 to 8.
  for (const char* title : {"   6/40", "  11/40", "  16/40", "  21/40", "  26/40", "  31/40", "  36/40"}) {
    Key(w, "Down");
    ASSERT_TRUE(WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, title); },
                        std::chrono::seconds(10)));
  }
  ASSERT_TRUE(WaitFor([&] { return Shown(progtest::Grab(display_, w), cells) == 25; }, std::chrono::seconds(30)));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long read = ReadChars(pid) - before;
  // The last frame shows in the last cell: the screen did scroll.
  EXPECT_EQ(Shown(progtest::Grab(display_, w), cells), 25);
  std::printf("[ figure ] bytes read while 15 frames scrolled into view: %ld\n", read);
  EXPECT_LT(read, 1000000);
  progtest::Close(display_, w);
  EXPECT_EQ(app->Wait(std::chrono::seconds(15)), 0) << Stderr();
}

// The frames' side files (parameters, thumbnail cache) travel with the
// photographer's raws: once the first start has written what it writes, a
// second start that shows the frames, settles and quits leaves every one
// of them as it was, bytes and modification time.
TEST_P(BrelmonteProgramBrowserSideFilesX11, BrowsingLeavesTheSideFilesAsTheyAre) {
  const std::string folder = MakeFolder(false);
  const auto sideFiles = [&] {
    std::map<std::string, std::pair<std::string, long long>> files;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".mvd" && ext != ".mvi") continue;
      struct stat st {};
      ::stat(e.path().c_str(), &st);
      files[e.path().filename().string()] = {apptest::ReadFile(e.path().string()),
                                             (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    return files;
  };
  std::map<std::string, std::pair<std::string, long long>> first;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "first start" : "second start");
    std::unique_ptr<Started> app;
    const Window w = Start(&app, folder, "   1/3");
    ASSERT_NE(w, 0u) << Stderr();
    const pid_t pid = ProgramPid(folder);
    ASSERT_GT(pid, 0);
    // The three cells, then settled: the process idle over a second.
    const std::vector<Box> cells = Cells(w, 25, 3);
    ASSERT_EQ(cells.size(), 3u) << "no preview area in the window tree";
    ASSERT_TRUE(WaitFor([&] { return Shown(progtest::Grab(display_, w), cells) == 3; }, std::chrono::seconds(60)));
    ASSERT_TRUE(Settles(pid));
    progtest::Close(display_, w);
    EXPECT_EQ(app->Wait(std::chrono::seconds(15)), 0) << Stderr();
    if (pass == 0) {
      first = sideFiles();
      ASSERT_FALSE(first.empty()) << "the first start wrote no side file";
    }
  }
  const auto second = sideFiles();
  for (const auto& [name, was] : first) {
    SCOPED_TRACE(name);
    const auto it = second.find(name);
    ASSERT_NE(it, second.end()) << "removed";
    EXPECT_TRUE(it->second.first == was.first) << "its bytes changed";
    EXPECT_EQ(it->second.second, was.second) << "its modification time changed";
  }
}

// Opt in (make bench-thumbnails, or --gtest_also_run_disabled_tests): 200
// raws, the corpus's three under distinct names. From the start: the time
// to the first cell showing its thumbnail, to the first screen of 25, and
// to all 200 (the Down key a row at a time to the last row, each screen
// waited for until all its cells show), without and then with the thumbnail cache (a second
// start on the same folder); printed with the load average, not asserted.
// With QON_BENCH_PAIRED_PROGRAM naming another build of the program (or a
// script that starts one), the cached first screen is then timed
// QON_BENCH_ROUNDS times (4 unless set) for this build (or
// QON_BENCH_PROGRAM) and that one in turn, on the same folder.
TEST_F(BrelmonteProgramBrowserX11, DISABLED_ThumbnailTimesOnTwoHundredRaws) {
  // QON_BENCH_FOLDER: a folder of 200 raws with their cache, kept from an
  // earlier run; only the paired rounds run on it.
  const char* kept = std::getenv("QON_BENCH_FOLDER");
  const bool reuse = kept != nullptr && *kept != 0;
  const std::string folder = reuse ? std::string(kept) : MakeManyFolder(200);
  const auto load = [] {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
  };
  const auto cacheFiles = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder)) n += e.path().extension() == ".mvi" ? 1 : 0;
    return n;
  };
  for (const char* pass : {"without cache", "with cache"}) {
    if (reuse) break;
    if (std::string(pass) == "with cache") {
      // The thumbnail files made as a photographer makes them: the
      // settings menu's "create the thumbnails of all frames" (its progress
      // window named after the files shows it was chosen).
      std::unique_ptr<Started> maker;
      const Window w = Start(&maker, folder, "   1/200");
      ASSERT_NE(w, 0u) << Stderr();
      const auto start = progtest::Clock::now();
      Key(w, "alt+o");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ASSERT_EQ(std::system((x + "key --delay 60 Down Down Down Down Return").c_str()), 0);
      ASSERT_TRUE(WaitFor([&] {
        return !progtest::Capture(x + "search --onlyvisible --name 'mvi' 2>/dev/null").empty();
      }, std::chrono::seconds(10))) << "no progress window";
      EXPECT_TRUE(WaitFor([&] { return cacheFiles() == 200; }, std::chrono::seconds(180))) << cacheFiles() << Stderr();
      std::printf("[ figure ] 200 raws: %d thumbnail files made in %ld ms\n", cacheFiles(),
                  long(std::chrono::duration_cast<std::chrono::milliseconds>(progtest::Clock::now() - start).count()));
      progtest::Close(display_, w);
      EXPECT_EQ(maker->Wait(std::chrono::seconds(30)), 0) << Stderr();
    }
    const int cached = cacheFiles();
    const std::string before = load();
    const auto start = progtest::Clock::now();
    std::unique_ptr<Started> app;
    // The splash (1.5 s) stands beside the cells on this screen: the
    // thumbnails' times are taken while it shows.
    const Window w = Start(&app, folder, "   1/200", QON_BRELMONTE_PROGRAM, Splash::kAny);
    ASSERT_NE(w, 0u) << Stderr();
    const std::vector<Box> cells = Cells(w, 25, 25);
    const auto ms = [&] {
      return long(std::chrono::duration_cast<std::chrono::milliseconds>(progtest::Clock::now() - start).count());
    };
    long first = -1, screen = -1, all = -1;
    WaitFor([&] {
      const int n = Shown(progtest::Grab(display_, w), cells);
      if (n > 0 && first < 0) first = ms();
      if (n == 25) screen = ms();
      return n == 25;
    }, std::chrono::seconds(120));
    // Down a row at a time (the current frame five on) to the last row,
    // each screen waited for until its cells show.
    bool every = screen >= 0;
    for (int row = 1; row < 40 && every; ++row) {
      const std::string title = progtest::Title(server_->Display(), w);
      Key(w, "Down");
      every = WaitFor([&] { return progtest::Title(server_->Display(), w) != title; }, std::chrono::seconds(20)) &&
              WaitFor([&] { return Shown(progtest::Grab(display_, w), cells) == 25; }, std::chrono::seconds(120));
    }
    if (every) all = ms();
    std::printf("[ figure ] 200 raws, %s (%d cache files): first thumbnail %ld ms, first screen of 25 %ld ms, "
                "all 200 %ld ms; load average %s before, %s after\n",
                pass, cached, first, screen, all, before.c_str(), load().c_str());
    progtest::Close(display_, w);
    EXPECT_EQ(app->Wait(std::chrono::seconds(15)), 0) << Stderr();
  }
  const char* paired = std::getenv("QON_BENCH_PAIRED_PROGRAM");
  if (paired == nullptr || *paired == 0) return;
  const char* roundsText = std::getenv("QON_BENCH_ROUNDS");
  const int rounds = roundsText != nullptr && std::atoi(roundsText) > 0 ? std::atoi(roundsText) : 4;
  const char* own = std::getenv("QON_BENCH_PROGRAM");
  const std::string ownProgram = own != nullptr && *own != 0 ? own : QON_BRELMONTE_PROGRAM;
  for (int round = 0; round < rounds; ++round)
    for (const std::string& program : {ownProgram, std::string(paired)}) {
      const std::string before = load();
      const auto start = progtest::Clock::now();
      std::unique_ptr<Started> app;
      const Window w = Start(&app, folder, "   1/200", program, Splash::kAny);
      ASSERT_NE(w, 0u) << Stderr();
      const std::vector<Box> cells = Cells(w, 25, 25);
      long first = -1, screen = -1;
      WaitFor([&] {
        const int n = Shown(progtest::Grab(display_, w), cells);
        const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(progtest::Clock::now() - start).count());
        if (n > 0 && first < 0) first = ms;
        if (n == 25) screen = ms;
        return n == 25;
      }, std::chrono::seconds(60));
      std::printf("[ figure ] round %d, %s, cached: first thumbnail %ld ms, first screen of 25 %ld ms; "
                  "load average %s before, %s after\n",
                  round + 1, program.c_str(), first, screen, before.c_str(), load().c_str());
      progtest::Close(display_, w);
      EXPECT_EQ(app->Wait(std::chrono::seconds(15)), 0) << Stderr();
    }
}

// On an 800 x 600 screen without a window manager, the box above the grid
// shows all three lines of the current frame's information (name, date,
// settings): three lines of dark text, the last as high as the first (not
// cut at the box's bottom), and the box ends above the grid.
class BrelmonteProgramBrowserSmallX11 : public BrelmonteProgramBrowserX11 {
protected:
  ScreenSetup On() const override { return kSmall; }
};

TEST_F(BrelmonteProgramBrowserSmallX11, TheInformationBoxShowsItsThreeLines) {
  const std::string folder = MakeFolder(false);
  std::unique_ptr<Started> app;
  const Window w = Start(&app, folder, "   1/3");
  ASSERT_NE(w, 0u) << Stderr();
  std::string seen;
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<progtest::TreeNode> tree = progtest::WindowTree(display_, w);
    const progtest::TreeNode* box =
        progtest::FindNode(tree, [](const progtest::TreeNode& n) { return n.id == 1082 && n.visible; });
    // Its line breaks come through the tree as pairs of spaces.
    if (box == nullptr || box->text.find("IMG_0001") == std::string::npos ||
        box->text.rfind("  ") <= box->text.find("  ") + 1)
      return false;
    const Pixels p = progtest::Grab(display_, w);
    const Box grid = PainterBox(p);
    if (grid.Empty()) return false;
    // The heights of the runs of rows holding dark pixels inside the border.
    const Box inside{box->rect.left + 2, box->rect.top + 1, box->rect.right - 2, box->rect.bottom - 1};
    std::vector<int> bands;
    bool in = false;
    for (int y = inside.top; y < inside.bottom; ++y) {
      const bool d = Count(p, Box{inside.left, y, inside.right, y + 1}, Dark) > 0;
      if (d && !in) bands.push_back(0);
      if (d) ++bands.back();
      in = d;
    }
    seen = "box " + std::to_string(box->rect.top) + ".." + std::to_string(box->rect.bottom) + ", grid from " +
           std::to_string(grid.top) + ", bands of dark rows:";
    for (int b : bands) seen += " " + std::to_string(b);
    // The glyphs' lines: runs of a row or two are underscores or the tails
    // of letters below a line.
    std::vector<int> lines;
    for (int b : bands)
      if (b >= 3) lines.push_back(b);
    return lines.size() >= 3 && lines[2] * 10 >= lines[0] * 8 && box->rect.bottom <= grid.top;
  }, std::chrono::seconds(30))) << seen << Stderr();
  progtest::Close(display_, w);
  EXPECT_EQ(app->Wait(std::chrono::seconds(15)), 0) << Stderr();
}

// A 16-bit TIFF (as the debug menu's linear export writes them) shows its
// colour in the two-frame bands as in the grid, and the bands' picture
// settles.
TEST_F(BrelmonteProgramBrowserSmallX11, ASixteenBitTiffShowsItsColourInTheTwoFrameBandsAsInTheGrid) {
  const std::string folder = home.Folder("tiffs");
  ASSERT_EQ(std::system(("convert -size 120x80 xc:'rgb(200,60,30)' -depth 16 '" + folder + "/A.tif'").c_str()), 0);
  ASSERT_EQ(Capture("identify -format '%z' '" + folder + "/A.tif'"), "16");
  ASSERT_EQ(std::system(("convert -size 120x80 xc:'rgb(40,90,200)' '" + folder + "/B.jpg'").c_str()), 0);
  std::unique_ptr<Started> app;
  const Window w = Start(&app, folder, "   1/2");
  ASSERT_NE(w, 0u) << Stderr();
  const auto orange = [](uint32_t c) {
    return std::abs(int((c >> 16) & 0xFF) - 200) <= 16 && std::abs(int((c >> 8) & 0xFF) - 60) <= 16 &&
           std::abs(int(c & 0xFF) - 30) <= 16;
  };
  const auto magenta = [](uint32_t c) {
    return ((c >> 16) & 0xFF) > 150 && ((c >> 8) & 0xFF) < 110 && (c & 0xFF) > 150;
  };
  std::string seen;
  const std::vector<Box> cells = Cells(w, 25, 1);
  ASSERT_EQ(cells.size(), 1u);
  ASSERT_TRUE(WaitFor([&] {
    const Pixels p = progtest::Grab(display_, w);
    seen = std::to_string(Count(p, cells[0], orange)) + " orange pixels in the grid's cell";
    return Count(p, cells[0], orange) * 5 > long(cells[0].Width()) * cells[0].Height();
  }, std::chrono::seconds(30))) << seen << Stderr();

  ClickLayout(w, "2");
  const std::vector<Box> bands = Cells(w, 2, 1);
  ASSERT_EQ(bands.size(), 1u);
  // The band's picture square, left of its information box.
  const Box square{bands[0].left, bands[0].top, bands[0].left + bands[0].Height(), bands[0].bottom};
  long last = -1;
  ASSERT_TRUE(WaitFor([&] {
    const Pixels p = progtest::Grab(display_, w);
    const long now = Count(p, square, orange), stripes = Count(p, square, magenta);
    seen = std::to_string(now) + " orange and " + std::to_string(stripes) + " magenta pixels in the band's square";
    const bool settled = now == last;
    last = now;
    if (!settled) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return settled && stripes == 0 && now * 5 > long(square.Width()) * square.Height();
  }, std::chrono::seconds(30))) << seen << Stderr();
  progtest::Close(display_, w);
  EXPECT_EQ(app->Wait(std::chrono::seconds(15)), 0) << Stderr();
}

#endif  // QON_HAVE_X11_BACKEND
