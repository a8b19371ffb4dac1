// The desktop program end to end on one private Xvfb for the suite, with a
// throwaway home: started on a folder of test-made raws and a copy of the
// bundled sample it lists the frames (the title counts them) and draws
// their pictures in the cells (read back from the server's pixels); a
// double click by XTest opens the first frame, whose preview comes close to
// what the develop tool makes of the same raw; "+1.0" chosen in the main
// dialog's exposure list brightens it; the File menu's develop-and-save and
// Enter write its JPEG (djpeg and exiftool read it back, and it is brighter
// than the develop tool's); a second start hands its file over to the
// first, closing the window exits with 0 and leaves a settings file
// python3's configparser reads; the command `make run-app` runs starts the
// program on the sample; Ctrl+H shows and hides the histogram window. With
// the debug switch, the debug menu's develop-time report and single timed
// develop reach standard error, and its generic-format entry opens a raw
// file without header that python3 writes, its size typed into the layout
// dialog: the preview shows its gradient. The times it takes are printed,
// not asserted.
// Skipped, saying so, without Xvfb, xprop, import or python3.
#if QON_HAVE_X11_BACKEND
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
#include "display/ui/QonXTccbDisp.h"
#include "ui/Dialog.h"
#include "ui/DialogUnits.h"
#include "ui/Font.h"
#include "ui/SystemColors.h"
#include "ui/x11/tests/XvfbServer.h"
// Last: it brings in Xlib, whose macros would clash with the project's names.
#include "Brelmonte/tests/BrelmonteProgramX11Support.h"
#include "platform/tests/RequiredTool.h"

namespace fs = std::filesystem;

namespace {

using progtest::Box;
using progtest::Capture;
using progtest::kPainterBackground;
using progtest::PainterBox;
using progtest::Pixels;
using progtest::Started;
using progtest::WaitFor;
using progtest::Clock;

std::string Python() { return std::string(QON_TEST_PYTHON); }

// The source tree: the folder that holds resources/.
std::string SourceDir() { return fs::path(QON_RESOURCES_DIR).parent_path().string(); }

// The develop tool of the same build ("" when it was not built).
std::string DevelopTool() {
  const fs::path tool = fs::path(QON_BRELMONTE_PROGRAM).parent_path().parent_path() / "tools/develop/develop";
  return ::access(tool.c_str(), X_OK) == 0 ? tool.string() : std::string();
}

long Ms(Clock::time_point from) {
  return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
}

// Mean and standard deviation (0..1, over the three channels) of the
// pixels of a box that are not the painter's background.
struct Stats {
  long count = 0;
  double mean = 0, deviation = 0;
};

Stats Measure(const Pixels& p, const Box& b) {
  Stats s;
  double sum = 0, squares = 0;
  for (int y = std::max(0, b.top); y < std::min(p.height, b.bottom); ++y)
    for (int x = std::max(0, b.left); x < std::min(p.width, b.right); ++x) {
      const uint32_t c = p.At(x, y);
      if (progtest::IsPainterBackground(c)) continue;
      for (int shift : {16, 8, 0}) {
        const double v = double((c >> shift) & 0xFF) / 255.0;
        sum += v;
        squares += v * v;
      }
      ++s.count;
    }
  if (s.count > 0) {
    const double n = 3.0 * double(s.count);
    s.mean = sum / n;
    s.deviation = std::sqrt(std::max(0.0, squares / n - s.mean * s.mean));
  }
  return s;
}

// The bounding box of the painter's background: the cells with pictures,
// or the preview area around its picture.

// The preview area: the longest run of pixels other than the dialog's face
// colour across the middle row, and down the middle of that run.
Box PreviewBox(const Pixels& p) {
  const plat::ColorRef c = plat::GetSysColor(plat::kColorButtonFace);
  const uint32_t face = (plat::RedOf(c) << 16) | (plat::GreenOf(c) << 8) | plat::BlueOf(c);
  const auto longest = [](int n, const std::function<bool(int)>& inside, int* from, int* to) {
    *from = *to = 0;
    for (int i = 0, start = -1; i <= n; ++i) {
      if (i < n && inside(i)) {
        if (start < 0) start = i;
      } else if (start >= 0) {
        if (i - start > *to - *from) *from = start, *to = i;
        start = -1;
      }
    }
  };
  if (p.width == 0) return Box{};
  Box b;
  const int row = p.height / 2;
  longest(p.width, [&](int x) { return p.At(x, row) != face; }, &b.left, &b.right);
  const int column = (b.left + b.right) / 2;
  longest(p.height, [&](int y) { return p.At(column, y) != face; }, &b.top, &b.bottom);
  return b.Width() > 100 && b.Height() > 100 ? b : Box{};
}

// Dialog units of the main dialog's template font in pixels.
plat::Rect DialogPixels(const plat::Rect& units) {
  plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
  plat::FontDescription d;
  d.height = plat::DialogFontPixels(9);
  d.faceName = "ＭＳ Ｐゴシック";
  const std::shared_ptr<plat::Font> font = plat::Font::Create(d);
  const plat::DialogBaseUnits base = font ? plat::DialogBaseUnitsOf(*font) : plat::DialogBaseUnits{7, 13};
  return plat::MapDialogRect(units, base);
}

class BrelmonteProgramX11 : public progtest::ServerSuite {
protected:
  static void SetUpTestSuite() {
    StartServer(1920, 1200);
  }
  void SetUp() override {
    if (server_ == nullptr || server_->Display().empty() || display_ == nullptr) QON_SKIP_WITHOUT_TOOL("Xvfb", "xvfb");
    for (const auto& [tool, package] :
         {std::pair{"xprop", "x11-utils"}, std::pair{"import", "imagemagick"}, std::pair{"identify", "imagemagick"}})
      if (plat_test::FindOnPath(tool).empty()) QON_SKIP_WITHOUT_TOOL(tool, package);
    if (Python().empty()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
    ASSERT_FALSE(home.Path().empty());
    env = progtest::ProgramEnvironment(server_->Display(), home.Path());
    errPath = home.Path() + "/stderr.txt";
  }
  static Window FindMainWindow() { return progtest::FindMainWindow(display_); }
  static std::string Title(Window w) { return progtest::Title(server_->Display(), w); }
  static bool TitleEndsWith(Window w, const std::string& end) {
    return progtest::TitleEndsWith(server_->Display(), w, end);
  }
  static void Close(Window w) { progtest::Close(display_, w); }
  static Pixels Grab(Window w) { return progtest::Grab(display_, w); }
  std::string Stderr() const { return apptest::ReadFile(errPath); }
  // The mapped pop-up windows (menus, drop lists) on the screen.
  static std::vector<Window> Popups() {
    std::vector<Window> found;
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable && a.override_redirect)
        found.push_back(children[i]);
    }
    if (children) XFree(children);
    return found;
  }

  apptest::Scratch home;
  std::vector<std::string> env;
  std::string errPath;
};

}  // namespace

TEST_F(BrelmonteProgramX11, DrawsOpensDevelopsAndSavesAFrameTakesASecondStartsFileAndExitsWithZero) {
  const std::string folder = home.Folder("raws");
  const std::string sample = folder + "canon_powershot_g2_CRW_0304.CRW";
  const fs::path bundled = fs::path(QON_RESOURCES_DIR) / "sample" / "canon_powershot_g2_CRW_0304.CRW";
  if (!fs::exists(bundled)) GTEST_SKIP() << "the bundled sample is missing";
  fs::copy_file(bundled, sample);
  const std::string writer = SourceDir() + "/QonE/bayer/tests/dng_write.py";
  for (const char* name : {"IMG_0001.dng", "IMG_0002.dng"})
    ASSERT_EQ(std::system((Python() + " '" + writer + "' '" + folder + name + "' --width 64 --height 48 >/dev/null").c_str()), 0);
  // The same raw as the develop tool makes it.
  double developed = -1;
  if (const std::string tool = DevelopTool(); !tool.empty()) {
    const std::string out = home.Path() + "/developed.jpg";
    if (std::system(("'" + tool + "' '" + sample + "' '" + out + "' >/dev/null 2>&1").c_str()) == 0)
      developed = std::stod(Capture("identify -format '%[fx:mean]' '" + out + "'"));
  }

  Window w = 0;
  // The cells draw their pictures: the first one of the row of three is
  // neither black nor uniform.
  Pixels shown;
  Box cells;
  const auto firstCellShows = [&] {
    shown = Grab(w);
    cells = PainterBox(shown);
    if (cells.Empty()) return false;
    const Stats s = Measure(shown, Box{cells.left, cells.top, cells.left + cells.Width() / 3, cells.bottom});
    return s.count > 100 && s.mean > 0.05 && s.deviation > 0.05;
  };
  // A first session lists the frames, draws them and ends with 0 when the
  // window closes; it leaves the frames' parameter files behind.
  {
    const Clock::time_point start = Clock::now();
    Started session({QON_BRELMONTE_PROGRAM, folder}, env, errPath);
    ASSERT_TRUE(session.Running());
    ASSERT_TRUE(WaitFor([&] { return (w = FindMainWindow()) != 0; }, std::chrono::seconds(20))) << Stderr();
    std::printf("[ figure ] start to main window: %ld ms\n", Ms(start));
    // The three frames are listed, the first one current.
    ASSERT_TRUE(WaitFor([&] { return TitleEndsWith(w, "   1/3"); }, std::chrono::seconds(10))) << Title(w);
    ASSERT_TRUE(WaitFor(firstCellShows, std::chrono::seconds(20))) << Stderr();
    std::printf("[ figure ] start to the first cell drawn: %ld ms\n", Ms(start));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(sample.substr(0, sample.size() - 4) + ".mvd"); },
                        std::chrono::seconds(10)));
    Close(w);
    EXPECT_EQ(session.Wait(std::chrono::seconds(15)), 0) << Stderr();
  }
  // The next session goes on from there.
  Started first({QON_BRELMONTE_PROGRAM, folder}, env, errPath);
  ASSERT_TRUE(first.Running());
  ASSERT_TRUE(WaitFor([&] { return (w = FindMainWindow()) != 0; }, std::chrono::seconds(20))) << Stderr();
  ASSERT_TRUE(WaitFor([&] { return TitleEndsWith(w, "   1/3"); }, std::chrono::seconds(10))) << Title(w);
  ASSERT_TRUE(WaitFor(firstCellShows, std::chrono::seconds(20))) << Stderr();
  // The window's picture is kept with the test's output.
  const std::string shot = fs::absolute("BrelmonteProgramX11_window.png").string();
  ASSERT_EQ(std::system(("import -display '" + server_->Display() + "' -window " + std::to_string(w) + " '" + shot +
                         "' 2>/dev/null").c_str()),
            0);
  EXPECT_GT(std::stod(Capture("identify -format '%[fx:standard_deviation]' '" + shot + "'")), 0.01);

  const bool xdotool = !plat_test::FindOnPath("xdotool").empty();
  const std::string x = "DISPLAY='" + server_->Display() + "' xdotool ";
  const std::string id = std::to_string(w);
  double before = -1;
  if (xdotool) {
    // Wide enough for the main dialog's exposure controls beside the panel.
    const Box small = cells;
    XResizeWindow(display_, w, 1270, 860);
    XSync(display_, False);
    WaitFor([&] { return firstCellShows() && cells.Width() != small.Width(); }, std::chrono::seconds(5));
    // A double click on the first cell opens it alone, fitted.
    const int cx = cells.left + cells.Width() / 6, cy = cells.top + cells.Height() / 2;
    ASSERT_EQ(std::system((x + "mousemove --window " + id + " " + std::to_string(cx) + " " + std::to_string(cy) +
                           " click --repeat 2 --delay 80 1").c_str()),
              0);
    ASSERT_TRUE(WaitFor([&] { return TitleEndsWith(w, "%)   1/3"); }, std::chrono::seconds(10))) << Title(w);
    // The preview settles (it is painted coarse first, then refined).
    Box area;
    Stats seen;
    const auto settled = [&](double* mean) {
      double last = -1;
      return WaitFor([&] {
        const Pixels p = Grab(w);
        area = PreviewBox(p);
        seen = area.Empty() ? Stats{} : Measure(p, area);
        const bool same = seen.count > 1000 && seen.deviation > 0.05 && std::abs(seen.mean - last) < 0.002;
        last = seen.count > 1000 ? seen.mean : -1;
        *mean = seen.mean;
        return same;
      }, std::chrono::seconds(20));
    };
    const auto seenText = [&] {
      return "area " + std::to_string(area.left) + "," + std::to_string(area.top) + " " + std::to_string(area.Width()) +
             "x" + std::to_string(area.Height()) + ": " + std::to_string(seen.count) + " pixels, mean " +
             std::to_string(seen.mean) + ", deviation " + std::to_string(seen.deviation);
    };
    ASSERT_TRUE(settled(&before)) << seenText() << Stderr();
    std::printf("[ figure ] preview mean %.4f, the develop tool's %.4f\n", before, developed);
    if (developed >= 0) {
      EXPECT_NEAR(before, developed, 0.05);
    }

    // "+1.0", the first entry of the exposure list: the combo box spans
    // template units 490 to 528 across; down, it is the run of the edit's
    // window colour in that column above the preview.
    const plat::Rect combo = DialogPixels(plat::Rect{490, 25, 528, 37});
    int top = 0, bottom = 0;
    {
      const Pixels p = Grab(w);
      const plat::ColorRef c = plat::GetSysColor(plat::kColorWindow);
      const uint32_t white = (plat::RedOf(c) << 16) | (plat::GreenOf(c) << 8) | plat::BlueOf(c);
      for (int y = 0, start = -1; y <= area.top && p.width > combo.left + 4; ++y) {
        if (y < area.top && p.At(combo.left + 4, y) == white) {
          if (start < 0) start = y;
        } else if (start >= 0) {
          if (y - start > bottom - top) top = start, bottom = y;
          start = -1;
        }
      }
    }
    ASSERT_GT(bottom - top, 5) << "no combo box at " << combo.left + 4;
    const std::vector<Window> popupsBefore = Popups();
    ASSERT_EQ(std::system((x + "mousemove --window " + id + " " + std::to_string(combo.right - 6) + " " +
                           std::to_string((top + bottom) / 2) + " click 1").c_str()),
              0);
    Window list = 0;
    ASSERT_TRUE(WaitFor([&] {
      for (Window p : Popups())
        if (std::find(popupsBefore.begin(), popupsBefore.end(), p) == popupsBefore.end()) list = p;
      return list != 0;
    }, std::chrono::seconds(5))) << "clicked at " << combo.right - 6 << "," << (top + bottom) / 2;
    XWindowAttributes la;
    ASSERT_TRUE(XGetWindowAttributes(display_, list, &la));
    const Clock::time_point chosen = Clock::now();
    ASSERT_EQ(std::system((x + "mousemove " + std::to_string(la.x + 12) + " " + std::to_string(la.y + 7) + " click 1")
                              .c_str()),
              0);
    double brighter = -1;
    ASSERT_TRUE(WaitFor([&] {
      const Pixels p = Grab(w);
      const Box b = PreviewBox(p);
      return !b.Empty() && Measure(p, b).mean > before + 0.03;
    }, std::chrono::seconds(20)));
    const long firstChange = Ms(chosen);
    ASSERT_TRUE(settled(&brighter)) << seenText();
    std::printf("[ figure ] exposure +1.0 to the preview redrawn: %ld ms (first change), %ld ms (settled); mean %.4f\n",
                firstChange, Ms(chosen), brighter);
    EXPECT_GT(brighter, before + 0.05);

    // Ctrl+H shows the histogram window and hides it again.
    const std::string histogram = x + "search --onlyvisible --name '^ヒストグラム' 2>/dev/null";
    EXPECT_TRUE(Capture(histogram).empty());
    ASSERT_EQ(std::system((x + "windowfocus --sync " + id + " key ctrl+h").c_str()), 0);
    EXPECT_TRUE(WaitFor([&] { return !Capture(histogram).empty(); }, std::chrono::seconds(5))) << Stderr();
    ASSERT_EQ(std::system((x + "windowfocus --sync " + id + " key ctrl+h").c_str()), 0);
    EXPECT_TRUE(WaitFor([&] { return Capture(histogram).empty(); }, std::chrono::seconds(5))) << Stderr();
  }

  // Develop and save through the File menu: its fourth entry, the save
  // dialog offering the source's name with ".jpg" in the source's folder,
  // Enter takes it.
  if (xdotool && !plat_test::FindOnPath("djpeg").empty()) {
    ASSERT_EQ(std::system((x + "windowfocus --sync " + id + " key alt+f").c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(std::system((x + "key Down Down Down Return").c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return !Capture(x + "search --onlyvisible --name '現像と保存' 2>/dev/null").empty(); },
                        std::chrono::seconds(10)))
        << Stderr();
    ASSERT_EQ(std::system((x + "key Return").c_str()), 0);
    const std::string jpeg = folder + "canon_powershot_g2_CRW_0304.jpg";
    std::string decoded;
    EXPECT_TRUE(WaitFor([&] {
      decoded = Capture("djpeg -outfile /dev/null '" + jpeg + "' 2>&1 && echo decoded");
      return decoded == "decoded\n";
    }, std::chrono::seconds(30))) << decoded << Stderr();
    if (qon_test_tools::ToolPresent(!plat_test::FindOnPath("exiftool").empty(), "exiftool", "libimage-exiftool-perl")) {
      EXPECT_EQ(Capture("exiftool -s3 -Model -CustomRendered '" + jpeg + "'"), "Canon PowerShot G2\nCustom\n");
    }
    // Saved with the exposure raised: brighter than the develop tool's.
    if (developed >= 0 && before >= 0) {
      EXPECT_GT(std::stod(Capture("identify -format '%[fx:mean]' '" + jpeg + "'")), developed + 0.03);
    }
  }

  // A second start hands its file to the first and ends at once.
  Started second({QON_BRELMONTE_PROGRAM, sample}, env, errPath);
  ASSERT_TRUE(second.Running());
  EXPECT_EQ(second.Wait(std::chrono::seconds(5)), 0);
  ASSERT_TRUE(WaitFor([&] { return TitleEndsWith(w, "   1/1"); }, std::chrono::seconds(10))) << Title(w);

  Close(w);
  EXPECT_EQ(first.Wait(std::chrono::seconds(15)), 0) << Stderr();
  const std::string settings = home.Path() + "/data/QON/MORVELIN Vantor 1.0/MVDUser0.ini";
  ASSERT_TRUE(fs::exists(settings));
  const std::string read = Capture(Python() +
                                   " -c \"import configparser,sys; c=configparser.RawConfigParser(); "
                                   "c.optionxform=str; c.read(sys.argv[1], encoding='utf-8'); "
                                   "print(c.get('ENVIRONMENT','FileType'))\" '" + settings + "' 2>&1");
  EXPECT_EQ(read, "EXIF_JPEG422\n");
  // The opened folder and file are the newest of their histories.
  const std::string histories = Capture(Python() +
                                        " -c \"import configparser,sys; c=configparser.RawConfigParser(); "
                                        "c.optionxform=str; c.read(sys.argv[1], encoding='utf-8'); "
                                        "print(c.get('DIRECTORY','HISTORY00').endswith(sys.argv[2])); "
                                        "print(sys.argv[3] in c.get('FILE','HISTORY00'))\" '" + settings + "' '" +
                                        folder + "' 'canon_powershot_g2_CRW_0304.CRW' 2>&1");
  EXPECT_EQ(histories, "True\nTrue\n");

  // A start without names opens the recent folder, the File menu's last
  // entry (Up from its first one).
  if (xdotool) {
    Started third({QON_BRELMONTE_PROGRAM}, env, errPath);
    ASSERT_TRUE(third.Running());
    ASSERT_TRUE(WaitFor([&] { return (w = FindMainWindow()) != 0; }, std::chrono::seconds(20))) << Stderr();
    EXPECT_EQ(Title(w).find("   1/"), std::string::npos) << Title(w);
    ASSERT_EQ(std::system((x + "windowfocus --sync " + std::to_string(w) + " key alt+f").c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(std::system((x + "key Up Return").c_str()), 0);
    EXPECT_TRUE(WaitFor([&] { return Title(w).find("   1/") != std::string::npos; }, std::chrono::seconds(10)))
        << Title(w);
    Close(w);
    EXPECT_EQ(third.Wait(std::chrono::seconds(15)), 0) << Stderr();
  }
}

TEST_F(BrelmonteProgramX11, TheRunAppCommandStartsTheProgramOnTheSample) {
  if (plat_test::FindOnPath("make").empty()) QON_SKIP_WITHOUT_TOOL("make", "make");
  // The command the target runs after building, as make prints it.
  std::string command = Capture("make -s -n -C '" + SourceDir() + "' run-app 2>/dev/null");
  command = command.substr(0, command.find_last_not_of('\n') + 1);
  command = command.substr(command.rfind('\n') + 1);
  const std::string program = "build/Brelmonte/brelmonte ";
  ASSERT_EQ(command.rfind(program, 0), 0u) << command;
  const std::string folder = command.substr(program.size());
  EXPECT_EQ(fs::canonical(folder), fs::canonical(fs::path(QON_RESOURCES_DIR) / "sample"));
  // Run with the program that was built (the tree may be built elsewhere).
  Started app({QON_BRELMONTE_PROGRAM, folder}, env, errPath, SourceDir());
  ASSERT_TRUE(app.Running());
  Window w = 0;
  ASSERT_TRUE(WaitFor([&] { return (w = FindMainWindow()) != 0; }, std::chrono::seconds(20))) << Stderr();
  EXPECT_TRUE(WaitFor([&] { return TitleEndsWith(w, "   1/1"); }, std::chrono::seconds(10))) << Title(w);
  Close(w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(15)), 0) << Stderr();
}

TEST_F(BrelmonteProgramX11, TheDebugMenuTimesTheFramesDevelopAndOpensARawFileWithoutHeader) {
  if (plat_test::FindOnPath("xdotool").empty()) QON_SKIP_WITHOUT_TOOL("xdotool", "xdotool");
  // The debug switch in the user's settings.
  const std::string user = home.Path() + "/data/QON/MORVELIN Vantor 1.0";
  fs::create_directories(user);
  std::ofstream(user + "/MVDUser0.ini") << "[ENVIRONMENT]\nuDebugFlag=2\n";
  const std::string frame = home.Folder("raws") + "/IMG_0001.dng";
  const std::string writer = SourceDir() + "/QonE/bayer/tests/dng_write.py";
  ASSERT_EQ(std::system((Python() + " '" + writer + "' '" + frame + "' --width 64 --height 48 >/dev/null").c_str()), 0);
  Started app({QON_BRELMONTE_PROGRAM, frame}, env, errPath);
  ASSERT_TRUE(app.Running());
  Window w = 0;
  ASSERT_TRUE(WaitFor([&] { return (w = FindMainWindow()) != 0; }, std::chrono::seconds(20))) << Stderr();
  ASSERT_TRUE(WaitFor([&] { return TitleEndsWith(w, "   1/1"); }, std::chrono::seconds(10))) << Title(w);
  // "1/1 現像" of the debug menu, the bar's last (Left from the File
  // menu): its fourth entry, after the two timing modes and a separator.
  const std::string x = "DISPLAY='" + server_->Display() + "' xdotool ";
  ASSERT_EQ(std::system((x + "windowfocus --sync " + std::to_string(w) + " key alt+f").c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(std::system((x + "key Left Down Down Return").c_str()), 0);
  std::string report;
  ASSERT_TRUE(WaitFor([&] {
    report = Stderr();
    return report.find("---- パラレルマルチスレッド情報 ----") != std::string::npos;
  }, std::chrono::seconds(20))) << report;
  // The develop's line: its size and times agree with one another.
  const size_t at = report.find("現像サイズ ");
  ASSERT_NE(at, std::string::npos) << report;
  // The number after a label of the line (-1 without it).
  const std::string line = report.substr(at, report.find('\n', at) - at);
  const auto after = [&](const std::string& label) {
    const size_t p = line.find(label);
    return p == std::string::npos ? -1 : std::atoi(line.c_str() + p + label.size());
  };
  const int width = after("現像サイズ "), height = after(" x "), ms = after("現像時間:"),
            perLine = after("１ラインあたりの実質処理時間:"), perPixel = after("１ピクセルあたりの実質処理時間:");
  ASSERT_TRUE(width > 0 && height > 0 && ms >= 0 && perLine >= 0 && perPixel >= 0) << line;
  std::printf("[ figure ] debug develop 1/1: %d x %d in %d ms\n", width, height, ms);
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
  EXPECT_GE(ms, 0);
  EXPECT_LE(int64_t(ms) * 1000 / height, perLine + 1);
  EXPECT_EQ(perPixel, int64_t(perLine) * 1000 / width);
  EXPECT_NE(report.find("---- パイプラインマルチスレッド情報 ----\n"), std::string::npos);
  EXPECT_NE(report.find("●[終段処理] 処理時間:"), std::string::npos);
  // "ThreadTest", three entries further: one develop timed.
  ASSERT_EQ(std::system((x + "windowfocus --sync " + std::to_string(w) + " key alt+f").c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(std::system((x + "key Left Down Down Down Down Down Return").c_str()), 0);
  EXPECT_TRUE(WaitFor([&] { return Stderr().find("brelmonte: 現像時間\nTIME=") != std::string::npos; },
                      std::chrono::seconds(20)))
      << Stderr();

  // "汎用ﾌｫｰﾏｯﾄを開く", after the dumps: a raw file without header that
  // python3 writes (16-bit little-endian, 64 x 48, a gradient with a
  // checker), its path typed into the file dialog and its size into the
  // layout dialog; the frame opens and its preview is not uniform.
  const std::string raw = home.Folder("raws") + "/gp.raw";
  ASSERT_EQ(std::system((Python() + " -S -c \"import struct,sys; open(sys.argv[1],'wb').write(b''.join("
                         "struct.pack('<H', (x * 1000 + y * 300 + (2000 if (x // 8 + y // 8) % 2 else 0)) % 65536) "
                         "for y in range(48) for x in range(64)))\" '" + raw + "'").c_str()),
            0);
  ASSERT_EQ(std::system((x + "windowfocus --sync " + std::to_string(w) + " key alt+f").c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::string downs;
  // (The greyed shading-test entry is passed over.)
  for (int i = 0; i < 11; ++i) downs += " Down";
  ASSERT_EQ(std::system((x + "key Left" + downs + " Return").c_str()), 0);
  ASSERT_TRUE(WaitFor([&] { return !Capture(x + "search --onlyvisible --name 'all Files|ファイル' 2>/dev/null").empty(); },
                      std::chrono::seconds(10)))
      << Stderr();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The name box by its mnemonic; the dialog starts in the folder of the
  // newest file of the history, the frame's.
  ASSERT_EQ(std::system((x + "key alt+n").c_str()), 0);
  ASSERT_EQ(std::system((x + "type --delay 5 gp.raw").c_str()), 0);
  ASSERT_EQ(std::system((x + "key Return").c_str()), 0);
  ASSERT_TRUE(WaitFor([&] { return !Capture(x + "search --onlyvisible --name '汎用フォーマットオプション' 2>/dev/null").empty(); },
                      std::chrono::seconds(10)))
      << Stderr();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Width, height; the header, line size and depth (16bit(Little)) as
  // proposed; the white level of the samples.
  ASSERT_EQ(std::system((x + "type --delay 5 64").c_str()), 0);
  ASSERT_EQ(std::system((x + "key Tab").c_str()), 0);
  ASSERT_EQ(std::system((x + "type --delay 5 48").c_str()), 0);
  ASSERT_EQ(std::system((x + "key Tab Tab Tab Tab Tab").c_str()), 0);
  ASSERT_EQ(std::system((x + "type --delay 5 65535").c_str()), 0);
  ASSERT_EQ(std::system((x + "key Return").c_str()), 0);
  // The gradient rises from the left: its first quarter is darker than
  // its second.
  double left = -1, next = -1;
  EXPECT_TRUE(WaitFor([&] {
    const Pixels p = Grab(w);
    const Box b = PreviewBox(p);
    if (b.Empty()) return false;
    const int q = b.Width() / 4;
    left = Measure(p, Box{b.left, b.top, b.left + q, b.bottom}).mean;
    next = Measure(p, Box{b.left + q, b.top, b.left + 2 * q, b.bottom}).mean;
    return next > left + 0.05;
  }, std::chrono::seconds(20))) << left << " " << next << " " << Stderr();
  Close(w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(15)), 0) << Stderr();
}

#endif  // QON_HAVE_X11_BACKEND
