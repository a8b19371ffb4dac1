// The develop side of the desktop program on a private Xvfb of 1600 x 1000
// under openbox, in one program start on a folder holding the bundled
// sample and a corpus raw, with a throwaway home. The window is widened so
// that the main dialog's controls are all in view; the frame is opened by
// a double click. Then, driven by XTest (xdotool):
// - the panel's exposure and the main dialog's exposure box are the
//   frame's automatic one, one step up brightens the preview and one down
//   gives the opened picture back;
// - develop and save (Ctrl+S, the save dialog's button clicked) writes a
//   JPEG; "Exif-TIFF" chosen in the output settings (the Settings menu's
//   entry, its radio button and OK clicked) is what the save dialog then
//   offers and writes: tiffinfo reads a TIFF of 8 bits whose pixels match
//   the JPEG's (ImageMagick compares them); "TIFF16" chosen through the
//   save dialog's own settings button writes 16 bits;
// - the tone presets "ローキー" and "ハイキー" darken and brighten the
//   preview;
// - an exposure typed into the develop panel brightens the preview and
//   brings the dialog's own exposure box into use;
// - the histogram window (its shortcut Ctrl+H) opens inside the work
//   area, clear of the menu bar, follows a raised exposure and moves when
//   its title bar is dragged;
// - at +2 EV the highlight warning (the "HighL" button) marks the clipped
//   area of the preview, as the server's pixels show, and the idle program
//   blinking it stays under 1 % of a core at the window's opening size.
// Skipped, saying so, without Xvfb, xdotool, openbox, ImageMagick, djpeg,
// tiffinfo or the corpus.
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
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
#include "platform/tests/RequiredTool.h"
#include "ui/x11/tests/XvfbServer.h"
// Last: it brings in Xlib, whose macros would clash with the project's names.
#include "Brelmonte/tests/BrelmonteProgramX11Support.h"

namespace fs = std::filesystem;

namespace {

using progtest::Box;
using progtest::Capture;
using progtest::Clock;
using progtest::CpuTicks;
using progtest::FindNode;
using progtest::LoadAverage;
using progtest::MeanBrightness;
using progtest::kPainterBackground;
using progtest::PainterBox;
using progtest::Pixels;
using progtest::Started;
using progtest::TreeNode;
using progtest::WaitFor;

bool White(uint32_t c) { return ((c >> 16) & 0xFF) >= 250 && ((c >> 8) & 0xFF) >= 250 && (c & 0xFF) >= 250; }
bool Dark(uint32_t c) { return ((c >> 16) & 0xFF) < 60 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) < 60; }

using progtest::ScreenBoxOf;

class BrelmonteProgramDevelopX11 : public progtest::ServerSuite {
protected:
  static void SetUpTestSuite() {
    StartServer(1600, 1000);
    managed_ = true;
  }
  void SetUp() override {
    if (server_ == nullptr || server_->Display().empty() || display_ == nullptr)
      QON_SKIP_WITHOUT_TOOL("Xvfb", "xvfb");
    for (const auto& [tool, package] :
         {std::pair{"xdotool", "xdotool"}, std::pair{"openbox", "openbox"}, std::pair{"compare", "imagemagick"},
          std::pair{"identify", "imagemagick"}, std::pair{"djpeg", "libjpeg-turbo-progs"},
          std::pair{"tiffinfo", "libtiff-tools"}, std::pair{"xprop", "x11-utils"}})
      if (plat_test::FindOnPath(tool).empty()) QON_SKIP_WITHOUT_TOOL(tool, package);
    ASSERT_FALSE(home.Path().empty());
    env = progtest::ProgramEnvironment(server_->Display(), home.Path());
    errPath = home.Path() + "/stderr.txt";
    x = "DISPLAY='" + server_->Display() + "' xdotool ";
    if (!managed_) return;
    wm_ = progtest::StartWindowManager(plat_test::FindOnPath("openbox"), server_->Display(), env,
                                       home.Path() + "/openbox.txt");
    ASSERT_TRUE(wm_) << apptest::ReadFile(home.Path() + "/openbox.txt");
  }
  std::string Stderr() const { return apptest::ReadFile(errPath); }
  int Run(const std::string& command) const { return std::system((x + command).c_str()); }
  int Click(Window w, int cx, int cy, int repeat = 1) const {
    return Run("mousemove --window " + std::to_string(w) + " " + std::to_string(cx) + " " + std::to_string(cy) +
               " click --repeat " + std::to_string(repeat) + " --delay 80 1");
  }
  int ClickIn(Window w, const TreeNode& n) const {
    return Click(w, (n.rect.left + n.rect.right) / 2, (n.rect.top + n.rect.bottom) / 2);
  }
  // The program's top-level window of that title (0 when none within 10 s).
  static Window WindowTitled(const std::string& title) {
    Window found = 0;
    WaitFor([&] {
      for (Window w : progtest::ProgramWindows(display_))
        if (progtest::Title(server_->Display(), w) == title) return (found = w) != 0;
      return false;
    }, std::chrono::seconds(10));
    return found;
  }
  static bool Gone(Window w) {
    return WaitFor([&] {
      const std::vector<Window> shown = progtest::ProgramWindows(display_);
      return std::find(shown.begin(), shown.end(), w) == shown.end();
    }, std::chrono::seconds(10));
  }
  // The control of that id, shown, in a window's tree, waited for while a
  // window just mapped lists its controls (null when none comes).
  static std::vector<TreeNode> tree_;
  static const TreeNode* Control(Window w, int id) {
    const TreeNode* found = nullptr;
    WaitFor([&] {
      tree_ = progtest::WindowTree(display_, w);
      return (found = FindNode(tree_, [id](const TreeNode& n) { return n.id == id && n.visible; })) != nullptr;
    }, std::chrono::seconds(5));
    return found;
  }
  // Ctrl+S, the offered name checked, "保存" clicked, optionally after the
  // dialog's own settings chose a radio button; the written file's path.
  std::string DevelopAndSave(Window main, const std::string& folder, const std::string& extension,
                             int formatRadio = 0, const std::string& name = "") {
    if (Run("windowfocus --sync " + std::to_string(main) + " key ctrl+s") != 0) return "";
    const Window save = WindowTitled("現像と保存");
    if (save == 0) return "";
    if (formatRadio != 0) {
      const TreeNode* settings = Control(save, 1250);
      if (settings == nullptr || ClickIn(save, *settings) != 0) return "";
      const Window format = WindowTitled("現像結果保存設定");
      if (format == 0) return "";
      const TreeNode* radio = Control(format, formatRadio);
      if (radio == nullptr || ClickIn(format, *radio) != 0) return "";
      const TreeNode* ok = Control(format, 1);
      if (ok == nullptr || ClickIn(format, *ok) != 0 || !Gone(format)) return "";
    }
    const TreeNode* edit = Control(save, 1113);
    if (edit == nullptr) return "";
    std::string offered = edit->text;
    EXPECT_TRUE(offered.size() > extension.size() &&
                offered.compare(offered.size() - extension.size(), extension.size(), extension) == 0)
        << "the save dialog offers " << offered;
    if (!name.empty()) {
      if (ClickIn(save, *edit) != 0 || Run("key End shift+Home type '" + name + "'") != 0) return "";
      offered = name;
    }
    const TreeNode* button = Control(save, 1);
    if (button == nullptr || ClickIn(save, *button) != 0 || !Gone(save)) return "";
    return folder + offered;
  }

  apptest::Scratch home;
  std::vector<std::string> env;
  std::string errPath;
  std::string x;
  std::unique_ptr<Started> wm_;
  static inline bool managed_ = false;
};

std::vector<TreeNode> BrelmonteProgramDevelopX11::tree_;

// The smallest screen, without a window manager.
class BrelmonteProgramDevelopSmallX11 : public BrelmonteProgramDevelopX11 {
protected:
  static void SetUpTestSuite() {
    StartServer(800, 600);
    managed_ = false;
  }
};

}  // namespace

TEST_F(BrelmonteProgramDevelopX11, SavesTiffAsChosenShowsTheHighlightWarningAndTheHistogramFollows) {
  const fs::path bundled = fs::path(QON_RESOURCES_DIR) / "sample" / "canon_powershot_g2_CRW_0304.CRW";
  const fs::path corpusRaw = fs::path(QON_TEST_CORPUS_DIR) / "CRW" / "digicam_corpus_G2_CRW_0313.CRW";
  if (!fs::exists(bundled)) GTEST_SKIP() << "the bundled sample is missing";
  if (!fs::exists(corpusRaw)) GTEST_SKIP() << "the corpus raw is missing: " << corpusRaw;
  const std::string folder = home.Folder("raws");
  fs::copy_file(bundled, folder + bundled.filename().string());
  fs::copy_file(corpusRaw, folder + corpusRaw.filename().string());
  const std::string base = folder + bundled.stem().string();

  Window w = 0;
  Started app({QON_BRELMONTE_PROGRAM, folder}, env, errPath);
  ASSERT_TRUE(app.Running());
  ASSERT_TRUE(WaitFor([&] { return (w = progtest::FindMainWindow(display_)) != 0; }, std::chrono::seconds(20)))
      << Stderr();
  const auto titled = [&](const std::string& end) {
    return WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, end); }, std::chrono::seconds(20));
  };
  ASSERT_TRUE(titled("   1/2")) << progtest::Title(server_->Display(), w);
  // Wide enough for every control of the main dialog.
  ASSERT_EQ(Run("windowsize --sync " + std::to_string(w) + " 1500 900 windowmove --sync " + std::to_string(w) +
                " 20 40"),
            0);
  Box cells;
  ASSERT_TRUE(WaitFor([&] {
    const Pixels p = progtest::Grab(display_, w);
    return p.width == 1500 && !(cells = PainterBox(p)).Empty();
  }, std::chrono::seconds(30))) << Stderr();
  ASSERT_EQ(Click(w, cells.left + std::min(40, cells.Width() / 2), cells.top + cells.Height() / 2, 2), 0);
  ASSERT_TRUE(titled("%)   1/2")) << progtest::Title(server_->Display(), w);

  Box preview;
  double mean = -1;
  const auto grabPreview = [&] {
    const Pixels p = progtest::Grab(display_, w);
    preview = progtest::ShownBox(p);
    mean = preview.Empty() ? -1.0 : MeanBrightness(p, preview);
    return p;
  };
  // Settled: the same picture for 1.5 s (a frame shows its quick picture
  // first, then its develop, coarse and then refined).
  const auto settle = [&] {
    double last = -2;
    int same = 0;
    return WaitFor([&] {
      grabPreview();
      same = mean >= 0 && std::abs(mean - last) < 0.002 ? same + 1 : 0;
      last = mean;
      if (same < 5) std::this_thread::sleep_for(std::chrono::milliseconds(280));
      return same >= 5;
    }, std::chrono::seconds(40));
  };
  const auto exposureControl = [&](const std::string& type, int id) -> const TreeNode* {
    tree_ = progtest::WindowTree(display_, w);
    const TreeNode* slider =
        FindNode(tree_, [](const TreeNode& n) { return n.type == "CBrelExposureEditSliderCtrl" && n.visible; });
    if (slider == nullptr) return nullptr;
    return FindNode(tree_, [&](const TreeNode& n) { return n.type == type && n.visible && (id < 0 || n.id == id); },
                    slider->handle);
  };
  // --- at first start the panel and the main dialog's exposure box show
  // the frame's automatic exposure, which the picture is developed with:
  // one step up brightens it, one step down gives the opened picture back.
  progtest::ShownExposure atStart;
  EXPECT_TRUE(WaitFor([&] {
    atStart = progtest::ExposureShown(progtest::WindowTree(display_, w));
    const double v = progtest::ShownValue(atStart.panel);
    return !std::isnan(v) && v != 0.0;
  }, std::chrono::seconds(20))) << "the panel shows \"" << atStart.panel << "\"";
  std::printf("[ figure ] exposure at first start: panel %s, box %s\n", atStart.panel.c_str(), atStart.box.c_str());
  const double automatic = progtest::ShownValue(atStart.panel);
  EXPECT_TRUE(atStart.boxEnabled);
  EXPECT_NEAR(progtest::ShownValue(atStart.box), automatic, 1e-9) << atStart.box;
  ASSERT_TRUE(settle()) << Stderr();
  const double opened = mean;
  for (const int arrow : {1002, 1003}) {
    const double before = mean;
    const TreeNode* button = exposureControl("CBrelTccbButton", arrow);
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(ClickIn(w, *button), 0);
    EXPECT_TRUE(WaitFor([&] {
      grabPreview();
      return arrow == 1002 ? mean > before + 0.003 : mean < before - 0.003;
    }, std::chrono::seconds(20))) << "the step by " << arrow << " left the preview at " << mean;
    ASSERT_TRUE(settle());
    const double expected = automatic + (arrow == 1002 ? 0.1 : 0.0);
    const progtest::ShownExposure now = progtest::ExposureShown(progtest::WindowTree(display_, w));
    EXPECT_NEAR(progtest::ShownValue(now.panel), expected, 1e-9) << now.panel;
    EXPECT_NEAR(progtest::ShownValue(now.box), expected, 1e-9) << now.box;
  }
  EXPECT_NEAR(mean, opened, 0.002) << "one step down from one up is not the opened picture";
  const double shownMean = mean;

  // --- single-frame saves: the JPEG, then the output settings' Exif-TIFF,
  // then TIFF16 from the save dialog's own settings.
  const std::string jpeg = DevelopAndSave(w, folder, ".jpg");
  ASSERT_EQ(jpeg, base + ".jpg") << Stderr();
  ASSERT_TRUE(WaitFor([&] { return Capture("djpeg -outfile /dev/null '" + jpeg + "' 2>&1 && echo ok") == "ok\n"; },
                      std::chrono::seconds(60)))
      << Stderr();
  ASSERT_EQ(Run("windowfocus --sync " + std::to_string(w) + " key alt+o e"), 0);
  const Window output = WindowTitled("現像結果保存設定");
  ASSERT_NE(output, 0u) << "the output settings did not open";
  const TreeNode* exifTiff = Control(output, 1086);
  ASSERT_NE(exifTiff, nullptr);
  ASSERT_EQ(ClickIn(output, *exifTiff), 0);
  const TreeNode* ok = Control(output, 1);
  ASSERT_NE(ok, nullptr);
  ASSERT_EQ(ClickIn(output, *ok), 0);
  ASSERT_TRUE(Gone(output));
  const std::string tiff = DevelopAndSave(w, folder, ".tif");
  ASSERT_EQ(tiff, base + ".tif") << Stderr();
  std::string info;
  ASSERT_TRUE(WaitFor([&] {
    info = Capture("tiffinfo '" + tiff + "' 2>&1");
    return info.find("Image Width:") != std::string::npos &&
           Capture("identify -format ok '" + tiff + "[0]' 2>/dev/null") == "ok";
  }, std::chrono::seconds(60))) << info << Stderr();
  EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
  EXPECT_NE(info.find("EXIF"), std::string::npos) << info;
  // The same picture as the JPEG (the file's first page; the second is its
  // thumbnail): a small root-mean-square difference (JPEG's loss), and the
  // preview's brightness.
  const std::string rmse = Capture("compare -metric RMSE '" + tiff + "[0]' '" + jpeg + "' null: 2>&1");
  const size_t open = rmse.find('(');
  ASSERT_NE(open, std::string::npos) << rmse;
  const double difference = std::stod(rmse.substr(open + 1));
  const double tiffMean = std::stod(Capture("identify -format '%[fx:mean]' '" + tiff + "[0]'"));
  std::printf("[ figure ] TIFF against JPEG: RMSE %.4f; TIFF mean %.4f, preview %.4f\n", difference, tiffMean,
              shownMean);
  EXPECT_LT(difference, 0.03);
  EXPECT_NEAR(tiffMean, shownMean, 0.02);
  const std::string sixteen = DevelopAndSave(w, folder, ".tif", 1088, "sixteen.tif");
  ASSERT_EQ(sixteen, folder + "sixteen.tif") << Stderr();
  ASSERT_TRUE(WaitFor([&] { return Capture("identify -format ok '" + sixteen + "[0]' 2>/dev/null") == "ok"; },
                      std::chrono::seconds(60)))
      << Stderr();
  info = Capture("tiffinfo '" + sixteen + "' 2>&1");
  EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
  EXPECT_NEAR(std::stod(Capture("identify -format '%[fx:mean]' '" + sixteen + "[0]'")), tiffMean, 0.01);

  // --- the tone presets of the panel's "調子" list (ローコントラスト,
  // 標準, ハイコントラスト, ローキー, ハイキー): low key darkens the
  // picture, high key brightens it.
  const auto chooseTone = [&](int item) {
    const TreeNode* tone = Control(w, 1174);
    if (tone == nullptr || ClickIn(w, *tone) != 0) return false;
    Window list = 0;
    if (!WaitFor([&] { return (list = progtest::DroppedList(display_, w)) != 0; }, std::chrono::seconds(5)))
      return false;
    XWindowAttributes la;
    if (!XGetWindowAttributes(display_, list, &la)) return false;
    const int row = la.height / 5;
    return Click(list, la.width / 2, row * item + row / 2) == 0 && settle();
  };
  ASSERT_TRUE(chooseTone(3));
  const double lowKey = mean;
  ASSERT_TRUE(chooseTone(4));
  const double highKey = mean;
  ASSERT_TRUE(chooseTone(1));
  const double standard = mean;
  std::printf("[ figure ] preview mean: low key %.4f, standard %.4f (before %.4f), high key %.4f\n", lowKey,
              standard, shownMean, highKey);
  EXPECT_LT(lowKey, standard - 0.01);
  EXPECT_GT(highKey, standard + 0.01);
  EXPECT_NEAR(standard, shownMean, 0.01);

  // --- an exposure typed into the panel reaches the dialog's exposure box.
  const auto typeExposure = [&](const char* value) {
    const TreeNode* edit = exposureControl("CBrelEdit", -1);
    return edit != nullptr && ClickIn(w, *edit) == 0 &&
           Run(std::string("key End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace type ") + value) == 0 &&
           Run("key Return") == 0;
  };
  ASSERT_TRUE(typeExposure("1.0"));
  const double before = shownMean;
  EXPECT_TRUE(WaitFor([&] { return grabPreview(), mean > before + 0.03; }, std::chrono::seconds(20)));
  ASSERT_TRUE(settle());
  // (Greyed before while the frame's automatic exposure was unresolved.)
  const TreeNode* box = nullptr;
  EXPECT_TRUE(WaitFor([&] { return (box = Control(w, 1051)) != nullptr && box->enabled; }, std::chrono::seconds(5)))
      << "the dialog's exposure box stayed greyed";

  // --- the histogram window: inside the work area and clear of the menu
  // bar, it follows a raised exposure and moves by its title bar.
  ASSERT_EQ(Run("windowfocus --sync " + std::to_string(w) + " key ctrl+h"), 0);
  const Window histogram = WindowTitled("ヒストグラム");
  ASSERT_NE(histogram, 0u) << "the histogram window did not open";
  Box placed;
  ASSERT_TRUE(WaitFor([&] { return !(placed = ScreenBoxOf(display_, histogram)).Empty(); },
                      std::chrono::seconds(5)));
  const std::string workArea = Capture("xprop -display '" + server_->Display() + "' -root _NET_WORKAREA");
  int wl = 0, wt = 0, ww = 0, wh = 0;
  ASSERT_EQ(std::sscanf(workArea.c_str() + std::min(workArea.find('='), workArea.size()) + 1, "%d, %d, %d, %d", &wl,
                        &wt, &ww, &wh),
            4)
      << workArea;
  const Box main = ScreenBoxOf(display_, w);
  EXPECT_TRUE(placed.left >= wl && placed.top >= wt && placed.right <= wl + ww && placed.bottom <= wt + wh)
      << "histogram at " << placed.left << "," << placed.top << "-" << placed.right << "," << placed.bottom;
  // Below the main window's menu bar and toolbar (its top 60 pixels).
  EXPECT_TRUE(placed.top >= main.top + 60 || placed.left >= main.right || placed.bottom <= main.top)
      << "the histogram window covers the menu bar";
  const Pixels first = progtest::Grab(display_, histogram);
  ASSERT_GT(first.width, 0);
  ASSERT_TRUE(typeExposure("2.0"));
  EXPECT_TRUE(WaitFor([&] {
    const Pixels now = progtest::Grab(display_, histogram);
    long differ = 0;
    if (now.width == first.width && now.height == first.height)
      for (size_t i = 0; i < now.rgb.size(); ++i) differ += now.rgb[i] != first.rgb[i] ? 1 : 0;
    return differ > 200;
  }, std::chrono::seconds(20))) << "the histogram window did not follow the exposure";
  const int grabX = (placed.left + placed.right) / 2, grabY = placed.top - 8;
  ASSERT_EQ(Run("mousemove " + std::to_string(grabX) + " " + std::to_string(grabY) +
                " sleep 0.2 mousedown 1 sleep 0.2 mousemove " + std::to_string(grabX - 150) + " " +
                std::to_string(grabY + 60) + " sleep 0.2 mousemove " + std::to_string(grabX - 300) + " " +
                std::to_string(grabY + 120) + " sleep 0.2 mouseup 1"),
            0);
  EXPECT_TRUE(WaitFor([&] {
    const Box moved = ScreenBoxOf(display_, histogram);
    return std::abs(moved.left - (placed.left - 300)) <= 4 && std::abs(moved.top - (placed.top + 120)) <= 4;
  }, std::chrono::seconds(5))) << "the histogram window did not move";
  ASSERT_EQ(Run("windowfocus --sync " + std::to_string(w) + " key ctrl+h"), 0);
  ASSERT_TRUE(Gone(histogram));

  // --- the highlight warning at +2 EV: the clipped pixels are marked (the
  // warning blinks once a second), and the idle program stays under 1 %.
  ASSERT_TRUE(settle());
  Pixels plain = grabPreview();
  const Box picture = preview;
  std::vector<size_t> clipped;
  for (int y = picture.top; y < picture.bottom; ++y)
    for (int x2 = picture.left; x2 < picture.right; ++x2)
      if (White(plain.At(x2, y))) clipped.push_back(size_t(y) * size_t(plain.width) + size_t(x2));
  std::printf("[ figure ] %zu clipped pixels at +2 EV\n", clipped.size());
  ASSERT_GT(clipped.size(), 20000u);
  const TreeNode* highlight = Control(w, 1058);
  ASSERT_NE(highlight, nullptr);
  ASSERT_EQ(ClickIn(w, *highlight), 0);
  // Moved off the preview: the pixel readout would keep the program busy.
  ASSERT_EQ(Run("mousemove --window " + std::to_string(w) + " " + std::to_string(highlight->rect.right + 40) + " " +
                std::to_string(highlight->rect.top)),
            0);
  size_t marked = 0;
  EXPECT_TRUE(WaitFor([&] {
    const Pixels p = progtest::Grab(display_, w);
    marked = 0;
    for (size_t i : clipped) marked += Dark(p.rgb[i]) ? 1 : 0;
    return marked > clipped.size() * 9 / 10;
  }, std::chrono::seconds(5))) << marked << " of " << clipped.size() << " clipped pixels marked";
  // Pixels with no channel near clipping are left as they were.
  const Pixels shown = progtest::Grab(display_, w);
  long changed = 0, kept = 0;
  for (int y = picture.top; y < picture.bottom; y += 3)
    for (int x2 = picture.left; x2 < picture.right; x2 += 3) {
      const uint32_t c = plain.At(x2, y);
      if (progtest::IsPainterBackground(c) || ((c >> 16) & 0xFF) >= 240 || ((c >> 8) & 0xFF) >= 240 || (c & 0xFF) >= 240)
        continue;
      (shown.At(x2, y) == c ? kept : changed) += 1;
    }
  EXPECT_GT(kept, changed * 20) << changed << " unclipped pixels changed, " << kept << " kept";
  // Idle CPU over 10 s, blinking, at this size and at the size the window
  // opens with (800 x 600), where it is held to 1 % of a core (a machine
  // loaded beyond its cores stretches every paint).
  const auto idleTicks = [&](const char* size) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long ticks0 = CpuTicks(app.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const long ticks = CpuTicks(app.Pid()) - ticks0;
    std::printf("[ figure ] idle at %s with the highlight warning on: %ld ticks of %ld per second in 10 s "
                "(load %.1f)\n",
                size, ticks, ::sysconf(_SC_CLK_TCK), LoadAverage());
    return ticks;
  };
  idleTicks("1500x900");
  ASSERT_EQ(Run("windowsize --sync " + std::to_string(w) + " 800 600"), 0);
  const long ticks = idleTicks("800x600");
  const bool loaded = LoadAverage() > double(std::thread::hardware_concurrency());
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(ticks, ::sysconf(_SC_CLK_TCK) / 10 * (loaded ? 3 : 1));
#else
  // A sanitized paint of the blink costs several times as much; the bound
  // left is the one a program that keeps rendering or spinning breaks (it
  // takes a whole core).
  EXPECT_LT(ticks, ::sysconf(_SC_CLK_TCK) * 10 / 4 * (loaded ? 2 : 1));
#endif
  ASSERT_EQ(Run("windowsize --sync " + std::to_string(w) + " 1500 900"), 0);
  ASSERT_TRUE(WaitFor([&] { return progtest::Grab(display_, w).width == 1500; }, std::chrono::seconds(10)));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // Off again: the clipped area shows white for good.
  highlight = Control(w, 1058);
  ASSERT_NE(highlight, nullptr);
  ASSERT_EQ(ClickIn(w, *highlight), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const Pixels after = progtest::Grab(display_, w);
  size_t white = 0;
  for (size_t i : clipped) white += White(after.rgb[i]) ? 1 : 0;
  EXPECT_GT(white, clipped.size() * 9 / 10);

  progtest::Close(display_, w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(20)), 0) << Stderr();
}

// On an 800 x 600 screen without a window manager, where the main window
// fills the screen: the histogram window (Ctrl+H) opens inside the screen,
// clear of the menu bar and toolbar, shows the frame's histogram and moves
// when dragged by its background.
TEST_F(BrelmonteProgramDevelopSmallX11, TheHistogramWindowOpensInsideTheScreenBelowTheMenusAndMoves) {
  const fs::path bundled = fs::path(QON_RESOURCES_DIR) / "sample" / "canon_powershot_g2_CRW_0304.CRW";
  if (!fs::exists(bundled)) GTEST_SKIP() << "the bundled sample is missing";
  const std::string folder = home.Folder("raws");
  fs::copy_file(bundled, folder + bundled.filename().string());
  Window w = 0;
  Started app({QON_BRELMONTE_PROGRAM, folder}, env, errPath);
  ASSERT_TRUE(app.Running());
  ASSERT_TRUE(WaitFor([&] { return (w = progtest::FindMainWindow(display_)) != 0; }, std::chrono::seconds(20)))
      << Stderr();
  ASSERT_TRUE(WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, "   1/1"); },
                      std::chrono::seconds(20)));
  Box cells;
  ASSERT_TRUE(WaitFor([&] { return !(cells = PainterBox(progtest::Grab(display_, w))).Empty(); },
                      std::chrono::seconds(30)));
  ASSERT_EQ(Click(w, cells.left + std::min(40, cells.Width() / 2), cells.top + cells.Height() / 2, 2), 0);
  ASSERT_TRUE(WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, "%)   1/1"); },
                      std::chrono::seconds(20)));
  ASSERT_EQ(Run("windowfocus --sync " + std::to_string(w) + " key ctrl+h"), 0);
  const Window histogram = WindowTitled("ヒストグラム");
  ASSERT_NE(histogram, 0u) << "the histogram window did not open";
  const Box placed = ScreenBoxOf(display_, histogram);
  const Box main = ScreenBoxOf(display_, w);
  EXPECT_TRUE(placed.left >= 0 && placed.top >= 0 && placed.right <= 800 && placed.bottom <= 600)
      << "histogram at " << placed.left << "," << placed.top << "-" << placed.right << "," << placed.bottom;
  EXPECT_GE(placed.top, main.top + 60) << "the histogram window covers the menu bar";
  // Its plot shows colour (the three channels' curves).
  EXPECT_TRUE(WaitFor([&] {
    const Pixels p = progtest::Grab(display_, histogram);
    long coloured = 0;
    for (uint32_t c : p.rgb) {
      const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
      coloured += std::max({r, g, b}) - std::min({r, g, b}) > 100 ? 1 : 0;
    }
    return coloured > 500;
  }, std::chrono::seconds(20))) << "the histogram window shows no histogram";
  // Without a title bar it moves by a drag on its own background: a point
  // of its client area that no control covers, clear of the sizing edges.
  const std::vector<TreeNode> parts = progtest::WindowTree(display_, histogram);
  ASSERT_FALSE(parts.empty());
  int fx = -1, fy = -1;
  for (int y = 8; y < parts.front().rect.Height() - 8 && fx < 0; y += 2)
    for (int x2 = 8; x2 < parts.front().rect.Width() - 8 && fx < 0; x2 += 2)
      if (!FindNode(parts, [&](const TreeNode& n) {
            return n.depth >= 1 && n.visible && x2 >= n.rect.left - 2 && x2 < n.rect.right + 2 &&
                   y >= n.rect.top - 2 && y < n.rect.bottom + 2;
          }))
        fx = x2, fy = y;
  ASSERT_GE(fx, 0) << "no free background in the histogram window";
  const int sx = placed.left + fx, sy = placed.top + fy;
  ASSERT_EQ(Run("mousemove " + std::to_string(sx) + " " + std::to_string(sy) + " sleep 0.2 mousedown 1 sleep 0.2 " +
                "mousemove " + std::to_string(sx - 60) + " " + std::to_string(sy + 40) + " sleep 0.2 mousemove " +
                std::to_string(sx - 120) + " " + std::to_string(sy + 80) + " sleep 0.2 mouseup 1"),
            0);
  EXPECT_TRUE(WaitFor([&] {
    const Box moved = ScreenBoxOf(display_, histogram);
    return std::abs(moved.left - (placed.left - 120)) <= 2 && std::abs(moved.top - (placed.top + 80)) <= 2;
  }, std::chrono::seconds(5))) << "the histogram window did not move; pressed at " << fx << "," << fy;
  progtest::Close(display_, w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(20)), 0) << Stderr();
}

#endif  // QON_HAVE_X11_BACKEND
