// The desktop program on one private Xvfb for the suite, with a throwaway
// home whose settings ask for automatic apply, started on a folder holding
// a copy of the bundled sample: the develop panel is widened by its
// splitter, the frame is opened by a double click, and the exposure fine
// adjustment of the panel's exposure page is dragged by the pointer
// (xdotool, XTest). The
// preview follows brighter, and the JPEG that the File menu's develop and
// save writes is brighter than the preview was before the drag (djpeg
// decodes it, ImageMagick measures it). Skipped, saying so, without Xvfb,
// xdotool, import, identify or djpeg.
#if QON_HAVE_X11_BACKEND
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
#include "display/ui/QonXTccbDisp.h"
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
using progtest::Rgb24;
using progtest::Thumbs;

// The longest run of pixels that are not the dialog face across the middle
// row, left of limit, and down its middle: the preview area.
Box PreviewBox(const Pixels& p, int limit) {
  const uint32_t face = Rgb24(plat::GetSysColor(plat::kColorButtonFace));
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
  longest(std::min(limit, p.width), [&](int x) { return p.At(x, row) != face; }, &b.left, &b.right);
  const int column = (b.left + b.right) / 2;
  longest(p.height, [&](int y) { return p.At(column, y) != face; }, &b.top, &b.bottom);
  return b.Width() > 100 && b.Height() > 100 ? b : Box{};
}

// The splitter between the main dialog and the panel: the run of exactly
// five pixels of the window colour across the middle row (-1: none).
int SplitterOf(const Pixels& p) {
  const uint32_t white = Rgb24(plat::GetSysColor(plat::kColorWindow));
  const int row = p.height / 2;
  for (int x = p.width - 1, end = -1; x >= 0; --x) {
    const bool in = p.At(x, row) == white;
    if (in && end < 0) end = x;
    if (!in && end >= 0) {
      if (end - x == 5) return x + 1;
      end = -1;
    }
  }
  return -1;
}

class BrelmonteProgramExposureX11 : public progtest::ServerSuite {
protected:
  static void SetUpTestSuite() {
    // Wide enough that the window grows in place around the panel.
    StartServer(3000, 1400);
  }
  void SetUp() override {
    if (server_ == nullptr || server_->Display().empty() || display_ == nullptr) QON_SKIP_WITHOUT_TOOL("Xvfb", "xvfb");
    for (const auto& [tool, package] :
         {std::pair{"xdotool", "xdotool"}, std::pair{"import", "imagemagick"}, std::pair{"identify", "imagemagick"},
          std::pair{"djpeg", "libjpeg-turbo-progs"}})
      if (plat_test::FindOnPath(tool).empty()) QON_SKIP_WITHOUT_TOOL(tool, package);
    ASSERT_FALSE(home.Path().empty());
    env = progtest::ProgramEnvironment(server_->Display(), home.Path());
    errPath = home.Path() + "/stderr.txt";
    x = "DISPLAY='" + server_->Display() + "' xdotool ";
  }
  static Window FindMainWindow() { return progtest::FindMainWindow(display_); }
  static std::string Title(Window w) { return progtest::Title(server_->Display(), w); }
  static bool TitleEndsWith(Window w, const std::string& end) {
    return progtest::TitleEndsWith(server_->Display(), w, end);
  }
  static void Close(Window w) { progtest::Close(display_, w); }
  static Pixels Grab(Window w) { return progtest::Grab(display_, w); }
  std::string Stderr() const { return apptest::ReadFile(errPath); }
  // A left-button drag by the pointer in window coordinates, in steps.
  int Drag(Window w, int fromX, int fromY, int toX, int toY) {
    const std::string id = std::to_string(w);
    std::string command = x + "mousemove --window " + id + " " + std::to_string(fromX) + " " + std::to_string(fromY) +
                          " sleep 0.1 mousedown 1 sleep 0.1";
    for (int i = 1; i <= 4; ++i)
      command += " mousemove --window " + id + " " + std::to_string(fromX + (toX - fromX) * i / 4) + " " +
                 std::to_string(fromY + (toY - fromY) * i / 4) + " sleep 0.05";
    return std::system((command + " mouseup 1").c_str());
  }

  apptest::Scratch home;
  std::vector<std::string> env;
  std::string errPath;
  std::string x;
};

}  // namespace

TEST_F(BrelmonteProgramExposureX11, DraggingTheExposureFineAdjustmentBrightensThePreviewAndTheSavedJpeg) {
  const std::string folder = home.Folder("raws");
  const std::string sample = folder + "canon_powershot_g2_CRW_0304.CRW";
  const fs::path bundled = fs::path(QON_RESOURCES_DIR) / "sample" / "canon_powershot_g2_CRW_0304.CRW";
  if (!fs::exists(bundled)) GTEST_SKIP() << "the bundled sample is missing";
  fs::copy_file(bundled, sample);

  // The settings ask for automatic apply; the program takes its defaults
  // for the rest.
  const std::string settings = home.Path() + "/data/QON/MORVELIN Vantor 1.0/MVDUser0.ini";
  fs::create_directories(fs::path(settings).parent_path());
  {
    FILE* f = std::fopen(settings.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("[ENVIRONMENT]\r\nAutoPreview=TRUE\r\n", f);
    std::fclose(f);
  }

  Window w = 0;
  Started app({QON_BRELMONTE_PROGRAM, folder}, env, errPath);
  ASSERT_TRUE(app.Running());
  ASSERT_TRUE(WaitFor([&] { return (w = FindMainWindow()) != 0; }, std::chrono::seconds(20))) << Stderr();
  ASSERT_TRUE(WaitFor([&] { return TitleEndsWith(w, "   1/1"); }, std::chrono::seconds(10))) << Title(w);
  const std::string id = std::to_string(w);
  // Grown in place (the server is wide enough), then the panel widened to
  // show its whole exposure page.
  XResizeWindow(display_, w, 1660, 960);
  XSync(display_, False);
  Pixels p;
  int split = -1;
  ASSERT_TRUE(WaitFor([&] {
    p = Grab(w);
    split = p.width == 1660 ? SplitterOf(p) : -1;
    return split > 1000;
  }, std::chrono::seconds(10)));
  ASSERT_EQ(Drag(w, split + 2, p.height / 2, 702, p.height / 2), 0);
  ASSERT_TRUE(WaitFor([&] {
    p = Grab(w);
    split = SplitterOf(p);
    return split > 0 && split < 720;
  }, std::chrono::seconds(5))) << "splitter at " << split;

  // A double click on the cell opens the frame.
  Box cells;
  ASSERT_TRUE(WaitFor([&] { return !(cells = PainterBox(Grab(w))).Empty(); }, std::chrono::seconds(20))) << Stderr();
  const int cx = cells.left + std::min(60, cells.Width() / 2), cy = cells.top + cells.Height() / 2;
  ASSERT_EQ(std::system((x + "mousemove --window " + id + " " + std::to_string(cx) + " " + std::to_string(cy) +
                         " click --repeat 2 --delay 80 1").c_str()),
            0);
  ASSERT_TRUE(WaitFor([&] { return TitleEndsWith(w, "%)   1/1"); }, std::chrono::seconds(10))) << Title(w);
  // The preview settles (painted coarse first, then refined).
  double mean = -1;
  const auto settled = [&] {
    double last = -2;
    return WaitFor([&] {
      const Pixels shown = Grab(w);
      const Box area = PreviewBox(shown, split);
      mean = area.Empty() ? -1 : progtest::PictureMean(shown, area, 1001);
      const bool same = mean >= 0 && std::abs(mean - last) < 0.002;
      last = mean >= 0 ? mean : -2;
      return same;
    }, std::chrono::seconds(20));
  };
  ASSERT_TRUE(settled()) << Stderr();
  const double before = mean;
  std::printf("[ figure ] preview mean %.4f\n", before);

  // The fine adjustment's thumb: of the panel's thumbs the lowest down is
  // the exposure page's fine adjustment (-1.0 .. +1.0), under its noise
  // level.
  p = Grab(w);
  std::vector<Box> thumbs = Thumbs(p, split);
  ASSERT_GE(thumbs.size(), 2u);
  const Box fine = *std::max_element(thumbs.begin(), thumbs.end(), [](const Box& a, const Box& b) {
    return a.top < b.top;
  });
  const int tx = (fine.left + fine.right) / 2, ty = (fine.top + fine.bottom) / 2;
  ASSERT_EQ(Drag(w, tx, ty, tx + 40, ty), 0);
  // The thumb followed the pointer.
  EXPECT_TRUE(WaitFor([&] {
    for (const Box& b : Thumbs(Grab(w), split))
      if (std::abs(b.top - fine.top) <= 2 && b.left >= fine.left + 30) return true;
    return false;
  }, std::chrono::seconds(5)));
  const Clock::time_point dragged = Clock::now();
  ASSERT_TRUE(WaitFor([&] {
    const Pixels shown = Grab(w);
    const Box area = PreviewBox(shown, split);
    return !area.Empty() && progtest::PictureMean(shown, area) > before + 0.03;
  }, std::chrono::seconds(20))) << "the preview did not follow the drag";
  ASSERT_TRUE(settled());
  const double brighter = mean;
  std::printf("[ figure ] fine adjustment dragged: preview mean %.4f after %ld ms\n", brighter,
              long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - dragged).count()));
  EXPECT_GT(brighter, before + 0.04);

  // Develop and save through the File menu (its fourth entry); Enter takes
  // the offered name.
  ASSERT_EQ(std::system((x + "windowfocus --sync " + id + " key alt+f").c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(std::system((x + "key Down Down Down Return").c_str()), 0);
  ASSERT_TRUE(WaitFor([&] { return !Capture(x + "search --onlyvisible --name '現像と保存' 2>/dev/null").empty(); },
                      std::chrono::seconds(10)))
      << Stderr();
  ASSERT_EQ(std::system((x + "key Return").c_str()), 0);
  const std::string jpeg = folder + "canon_powershot_g2_CRW_0304.jpg";
  std::string decoded;
  ASSERT_TRUE(WaitFor([&] {
    decoded = Capture("djpeg -outfile /dev/null '" + jpeg + "' 2>&1 && echo decoded");
    return decoded == "decoded\n";
  }, std::chrono::seconds(30))) << decoded << Stderr();
  const double saved = std::stod(Capture("identify -format '%[fx:mean]' '" + jpeg + "'"));
  std::printf("[ figure ] saved JPEG mean %.4f, the preview's before the drag %.4f\n", saved, before);
  EXPECT_GT(saved, before + 0.03);

  Close(w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(15)), 0) << Stderr();
}

#endif  // QON_HAVE_X11_BACKEND
