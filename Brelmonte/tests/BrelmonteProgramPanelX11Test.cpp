// The desktop program on a private Xvfb, as a photographer meets it: a
// throwaway home with no settings of its own (the shipped ones count), a
// folder holding copies of the corpus raws and the bundled sample, and the
// window at the size it opens with without a window manager. The frame is
// opened by a double click; the develop panel's controls are found in the
// program's window tree and driven by XTest (xdotool): at first start the
// panel and the main dialog's exposure box show the frame's automatic
// exposure, the one its picture is developed with (one step up brightens
// it, one step down gives the opened picture back); the exposure
// slider's arrow, its edit (a typed value and Enter) and its thumb dragged
// each brighten the preview's pixels; the white-balance preset "白熱電球"
// makes it bluer; Ctrl+Z takes that back; the next frame and back again
// (F12, F11) show the raised value and the brighter picture, and the frame's
// parameter file holds it; Ctrl+S writes a JPEG as bright as the preview
// (djpeg decodes it, ImageMagick measures it); with automatic apply
// switched off on the develop page an edit leaves the preview alone until
// "プレビューに反映", which applies it and writes the parameter file.
// Skipped, saying so, without Xvfb, xdotool, djpeg, identify or the corpus.
#if QON_HAVE_X11_BACKEND
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Brelmonte/CMenuFunction.h"
#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonG/QonGDPSetBrightness.h"
#include "QonG/QonGDevelopParam.h"
#include "platform/tests/RequiredTool.h"
#include "ui/SystemColors.h"
#include "ui/x11/tests/XvfbServer.h"
// Last: it brings in Xlib, whose macros would clash with the project's names.
#include "Brelmonte/tests/BrelmonteProgramX11Support.h"

namespace fs = std::filesystem;

namespace {

using progtest::Box;
using progtest::Capture;
using progtest::Clock;
using progtest::FindNode;
using progtest::kPainterBackground;
using progtest::LoadAverage;
using progtest::PainterBox;
using progtest::Pixels;
using progtest::Started;
using progtest::TreeNode;
using progtest::WaitFor;

// Mean (0..1) of each channel over a box's pixels other than the painter's
// background.
struct Colour {
  double r = 0, g = 0, b = 0;
  long n = 0;
  double Mean() const { return (r + g + b) / 3.0; }
};
Colour MeanOf(const Pixels& p, const Box& box) {
  Colour c;
  for (int y = std::max(0, box.top); y < std::min(p.height, box.bottom); ++y)
    for (int x = std::max(0, box.left); x < std::min(p.width, box.right); ++x) {
      const uint32_t v = p.At(x, y);
      if (progtest::IsPainterBackground(v)) continue;
      c.r += double((v >> 16) & 0xFF), c.g += double((v >> 8) & 0xFF), c.b += double(v & 0xFF);
      ++c.n;
    }
  if (c.n) c.r /= 255.0 * double(c.n), c.g /= 255.0 * double(c.n), c.b /= 255.0 * double(c.n);
  return c;
}

class BrelmonteProgramPanelX11 : public progtest::ServerSuite {
protected:
  static void SetUpTestSuite() {
    StartServer(1600, 1000);
  }
  void SetUp() override {
    if (server_ == nullptr || server_->Display().empty() || display_ == nullptr)
      QON_SKIP_WITHOUT_TOOL("Xvfb", "xvfb");
    if (plat_test::FindOnPath("xdotool").empty()) QON_SKIP_WITHOUT_TOOL("xdotool", "xdotool");
    if (plat_test::FindOnPath("djpeg").empty()) QON_SKIP_WITHOUT_TOOL("djpeg", "libjpeg-turbo-progs");
    if (plat_test::FindOnPath("identify").empty()) QON_SKIP_WITHOUT_TOOL("identify", "imagemagick");
    ASSERT_FALSE(home.Path().empty());
    env = progtest::ProgramEnvironment(server_->Display(), home.Path());
    errPath = home.Path() + "/stderr.txt";
    x = "DISPLAY='" + server_->Display() + "' xdotool ";
  }
  void PanelEditsReachThePreviewTheParameterFileUndoAndTheSavedJpeg();
  void DroppedWbListTakesItsEndsLinesAndEscape(Window w);
  std::string Stderr() const { return apptest::ReadFile(errPath); }
  int Run(const std::string& command) const { return std::system((x + command).c_str()); }
  int Click(Window w, int cx, int cy, int repeat = 1) const {
    return Run("mousemove --window " + std::to_string(w) + " " + std::to_string(cx) + " " + std::to_string(cy) +
               " click --repeat " + std::to_string(repeat) + " --delay 80 1");
  }
  int ClickIn(Window w, const TreeNode& n) const {
    return Click(w, (n.rect.left + n.rect.right) / 2, (n.rect.top + n.rect.bottom) / 2);
  }
  // A left-button drag by the pointer in window coordinates, in steps.
  int Drag(Window w, int fromX, int fromY, int toX, int toY) const {
    const std::string id = std::to_string(w);
    std::string command = "mousemove --window " + id + " " + std::to_string(fromX) + " " + std::to_string(fromY) +
                          " sleep 0.1 mousedown 1 sleep 0.1";
    for (int i = 1; i <= 5; ++i)
      command += " mousemove --window " + id + " " + std::to_string(fromX + (toX - fromX) * i / 5) + " " +
                 std::to_string(fromY + (toY - fromY) * i / 5) + " sleep 0.05";
    return Run(command + " mouseup 1");
  }
  static Window DroppedList(Window main) { return progtest::DroppedList(display_, main); }
  // The program started on a folder of the bundled sample alone (app_), its
  // main window in *w, sized width x height when given; *w stays 0 (the
  // test skipped or failed) when the sample is missing or no window comes.
  void StartOnTheSample(Window* w, int width = 0, int height = 0) {
    const fs::path bundled = fs::path(QON_RESOURCES_DIR) / "sample" / "canon_powershot_g2_CRW_0304.CRW";
    if (!fs::exists(bundled)) GTEST_SKIP() << "the bundled sample is missing";
    const std::string folder = home.Folder("raws");
    fs::copy_file(bundled, folder + bundled.filename().string());
    app_ = std::make_unique<Started>(std::vector<std::string>{QON_BRELMONTE_PROGRAM, folder}, env, errPath);
    ASSERT_TRUE(app_->Running());
    Window found = 0;
    ASSERT_TRUE(WaitFor([&] { return (found = progtest::FindMainWindow(display_)) != 0; }, std::chrono::seconds(20)))
        << Stderr();
    if (width != 0) {
      XMoveResizeWindow(display_, found, 0, 0, unsigned(width), unsigned(height));
      XSync(display_, False);
      ASSERT_TRUE(WaitFor([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(display_, found, &a) && a.width == width && a.height == height;
      }, std::chrono::seconds(10)));
    }
    *w = found;
  }
  // The first cell double-clicked: the preview shows its frame (the title
  // tells the zoom).
  bool OpenThePreview(Window w) const {
    Box cells;
    return WaitFor([&] { return !(cells = PainterBox(progtest::Grab(display_, w))).Empty(); },
                   std::chrono::seconds(30)) &&
           Click(w, cells.left + std::min(40, cells.Width() / 2), cells.top + cells.Height() / 2, 2) == 0 &&
           WaitFor([&] { return progtest::Title(server_->Display(), w).find("%)") != std::string::npos; },
                   std::chrono::seconds(20));
  }
  void SlidersTakeTheWheelAndArrowsAndFieldsCommitOnTab(int width, int height);

  apptest::Scratch home;
  std::unique_ptr<Started> app_;
  std::vector<std::string> env;
  std::string errPath;
  std::string x;
};

}  // namespace

// The workflow on the screen the suite started: a panel edit reaches the
// preview, the parameter file, undo and the saved JPEG.
void BrelmonteProgramPanelX11::PanelEditsReachThePreviewTheParameterFileUndoAndTheSavedJpeg() {
  const fs::path corpus = QON_TEST_CORPUS_DIR;
  const fs::path bundled = fs::path(QON_RESOURCES_DIR) / "sample" / "canon_powershot_g2_CRW_0304.CRW";
  if (!fs::exists(bundled)) GTEST_SKIP() << "the bundled sample is missing";
  std::vector<fs::path> raws;
  for (const char* kind : {"CRW", "NEF", "DNG"})
    if (fs::is_directory(corpus / kind))
      for (const auto& e : fs::directory_iterator(corpus / kind))
        if (e.is_regular_file()) raws.push_back(e.path());
  if (raws.empty()) GTEST_SKIP() << "corpus raws missing (" << corpus << ")";
  const std::string folder = home.Folder("raws");
  fs::copy_file(bundled, folder + bundled.filename().string());
  for (const fs::path& r : raws) fs::copy_file(r, folder + r.filename().string());
  const std::string count = std::to_string(raws.size() + 1);
  // The bundled sample sorts first.
  const std::string base = folder + bundled.stem().string();

  Window w = 0;
  Started app({QON_BRELMONTE_PROGRAM, folder}, env, errPath);
  ASSERT_TRUE(app.Running());
  ASSERT_TRUE(WaitFor([&] { return (w = progtest::FindMainWindow(display_)) != 0; }, std::chrono::seconds(20)))
      << Stderr();
  const auto titled = [&](const std::string& end) {
    return WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, end); }, std::chrono::seconds(20));
  };
  ASSERT_TRUE(titled("   1/" + count)) << progtest::Title(server_->Display(), w);
  Box cells;
  ASSERT_TRUE(WaitFor([&] { return !(cells = PainterBox(progtest::Grab(display_, w))).Empty(); },
                      std::chrono::seconds(30)))
      << Stderr();
  ASSERT_EQ(Click(w, cells.left + std::min(40, cells.Width() / 2), cells.top + cells.Height() / 2, 2), 0);
  ASSERT_TRUE(titled("%)   1/" + count)) << progtest::Title(server_->Display(), w);

  // The preview: the painter's area once the frame shows.
  Box preview;
  Colour shown;
  const auto grabPreview = [&] {
    const Pixels p = progtest::Grab(display_, w);
    preview = progtest::ShownBox(p);
    shown = preview.Empty() ? Colour{} : MeanOf(p, preview);
    return shown;
  };
  // Settled: two grabs 300 ms apart that agree.
  const auto settle = [&] {
    double last = -1;
    return WaitFor([&] {
      const double now = grabPreview().n > 1000 ? shown.Mean() : -2;
      const bool same = std::abs(now - last) < 0.002;
      last = now;
      if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(280));
      return same;
    }, std::chrono::seconds(30));
  };
  ASSERT_TRUE(settle()) << Stderr();
  const Colour original = shown;
  std::printf("[ figure ] preview mean %.4f (r %.4f b %.4f)\n", original.Mean(), original.r, original.b);

  std::vector<TreeNode> tree;
  const TreeNode* exposure = nullptr;
  const auto findExposure = [&] {
    tree = progtest::WindowTree(display_, w);
    exposure = FindNode(tree, [](const TreeNode& n) { return n.type == "CBrelExposureEditSliderCtrl"; });
    return exposure != nullptr;
  };
  ASSERT_TRUE(findExposure());
  const auto part = [&](const char* type, int id) {
    return FindNode(tree, [&](const TreeNode& n) { return n.type == type && n.id == id && n.visible; },
                    exposure->handle);
  };
  const auto editText = [&] {
    findExposure();
    const TreeNode* e = part("CBrelEdit", 1004);
    return e ? e->text : std::string("?");
  };
  // Each way of raising the exposure: the picture brightens within 1.5 s
  // (on a machine that is not overloaded; a loaded one only within 20 s),
  // times the wait scale of a tree whose instrumented program draws slower.
  const bool loaded = LoadAverage() > double(std::thread::hardware_concurrency());
  const double quickMs = 1500.0 * progtest::WaitScale();
  const auto brightens = [&](const char* how, double than) {
    const Clock::time_point from = Clock::now();
    const bool done = WaitFor([&] { return grabPreview().Mean() > than + 0.01; }, std::chrono::seconds(20));
    const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
    std::printf("[ figure ] %s: brighter after %ld ms (load %.1f)\n", how, ms, LoadAverage());
    EXPECT_TRUE(done) << how;
    if (!loaded) {
      EXPECT_LE(double(ms), quickMs) << how;
    }
    EXPECT_TRUE(settle());
    return shown;
  };

  // At first start the panel and the main dialog's exposure box show the
  // frame's automatic exposure, the one its picture is developed with:
  // one step up by the arrow brightens the picture, one step down gives
  // the opened picture back.
  std::string automatic;
  EXPECT_TRUE(WaitFor([&] {
    automatic = editText();
    return !std::isnan(progtest::ShownValue(automatic)) && progtest::ShownValue(automatic) != 0.0;
  }, std::chrono::seconds(20))) << "the panel shows \"" << automatic << "\"";
  const double resolved = progtest::ShownValue(automatic);
  const progtest::ShownExposure atStart = progtest::ExposureShown(tree);
  std::printf("[ figure ] exposure at first start: panel %s, box %s\n", automatic.c_str(), atStart.box.c_str());
  EXPECT_TRUE(atStart.boxEnabled);
  EXPECT_NEAR(progtest::ShownValue(atStart.box), resolved, 1e-9) << atStart.box;
  ASSERT_TRUE(settle());
  const Colour opened = shown;
  EXPECT_NEAR(opened.Mean(), original.Mean(), 0.003);
  const TreeNode* up = part("CBrelTccbButton", 1002);
  ASSERT_NE(up, nullptr);
  const int upX = (up->rect.left + up->rect.right) / 2, upY = (up->rect.top + up->rect.bottom) / 2;
  ASSERT_EQ(Click(w, upX, upY), 0);
  EXPECT_TRUE(WaitFor([&] { return grabPreview().Mean() > opened.Mean() + 0.003; }, std::chrono::seconds(20)))
      << "one step up did not brighten the preview (" << opened.Mean() << " to " << shown.Mean() << ")";
  ASSERT_TRUE(settle());
  const Colour stepped = shown;
  EXPECT_NEAR(progtest::ShownValue(editText()), resolved + 0.1, 1e-9) << editText();
  EXPECT_NEAR(progtest::ShownValue(progtest::ExposureShown(tree).box), resolved + 0.1, 1e-9);
  const TreeNode* stepDown = part("CBrelTccbButton", 1003);
  ASSERT_NE(stepDown, nullptr);
  ASSERT_EQ(ClickIn(w, *stepDown), 0);
  EXPECT_TRUE(WaitFor([&] { return grabPreview().Mean() < stepped.Mean() - 0.003; }, std::chrono::seconds(20)));
  ASSERT_TRUE(settle());
  EXPECT_NEAR(shown.Mean(), opened.Mean(), 0.002) << "one step down from one up is not the opened picture";
  EXPECT_NEAR(progtest::ShownValue(editText()), resolved, 1e-9) << editText();

  // The arrow: three steps up.
  ASSERT_EQ(Click(w, upX, upY, 3), 0);
  const Colour byArrow = brightens("arrow", opened.Mean());
  EXPECT_NEAR(progtest::ShownValue(editText()), resolved + 0.3, 1e-9) << editText();

  // The edit: a typed value and Enter.
  const TreeNode* edit = part("CBrelEdit", 1004);
  ASSERT_NE(edit, nullptr);
  ASSERT_EQ(ClickIn(w, *edit), 0);
  ASSERT_EQ(Run("key End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace type 1.0"), 0);
  ASSERT_EQ(Run("key Return"), 0);
  const Colour byEdit = brightens("typed value", byArrow.Mean());
  EXPECT_EQ(editText(), "+1.0");

  // The slider: its thumb (the run of the face colour across its middle
  // row) dragged to the right.
  ASSERT_TRUE(findExposure());
  const TreeNode* slider = part("CBrelSliderCtrl", 1004);
  ASSERT_NE(slider, nullptr);
  const Pixels p = progtest::Grab(display_, w);
  const int row = (slider->rect.top + slider->rect.bottom) / 2;
  const uint32_t face = plat::GetSysColor(plat::kColorButtonFace);
  const uint32_t face24 = (plat::RedOf(face) << 16) | (plat::GreenOf(face) << 8) | plat::BlueOf(face);
  int from = -1, to = -1;
  for (int cx = slider->rect.left; cx < slider->rect.right; ++cx)
    if (p.At(cx, row) == face24) {
      if (from < 0) from = cx;
      to = cx;
    } else if (from >= 0) {
      break;
    }
  ASSERT_GE(from, 0) << "no slider thumb";
  ASSERT_EQ(Drag(w, (from + to) / 2, row, slider->rect.right - 2, row), 0);
  const Colour byDrag = brightens("slider dragged", byEdit.Mean());
  const std::string raised = editText();
  EXPECT_NE(raised, "+1.0");

  // The white balance "白熱電球": the preview turns bluer.
  const TreeNode* wbCombo = FindNode(tree, [](const TreeNode& n) { return n.id == 1172 && n.visible; });
  ASSERT_NE(wbCombo, nullptr);
  ASSERT_TRUE(wbCombo->enabled);
  ASSERT_EQ(ClickIn(w, *wbCombo), 0);
  Window list = 0;
  ASSERT_TRUE(WaitFor([&] { return (list = DroppedList(w)) != 0; }, std::chrono::seconds(5)));
  XWindowAttributes la;
  ASSERT_TRUE(XGetWindowAttributes(display_, list, &la));
  // Its last entry: the lowest colour temperature of the presets.
  ASSERT_EQ(Click(list, la.width / 2, la.height - 8), 0);
  EXPECT_TRUE(WaitFor([&] {
    const Colour c = grabPreview();
    return c.b - c.r > byDrag.b - byDrag.r + 0.05;
  }, std::chrono::seconds(20))) << "the preview did not turn bluer";
  ASSERT_TRUE(settle());
  std::printf("[ figure ] 白熱電球: blue - red %.4f, before %.4f\n", shown.b - shown.r, byDrag.b - byDrag.r);

  // Ctrl+Z takes the white balance back: the picture as before it.
  ASSERT_EQ(Run("windowfocus --sync " + std::to_string(w) + " key ctrl+z"), 0);
  EXPECT_TRUE(WaitFor([&] {
    const Colour c = grabPreview();
    return std::abs((c.b - c.r) - (byDrag.b - byDrag.r)) < 0.01 && std::abs(c.Mean() - byDrag.Mean()) < 0.01;
  }, std::chrono::seconds(20))) << "undo did not bring the picture back";
  ASSERT_TRUE(settle());
  EXPECT_EQ(editText(), raised);

  // The next frame and back: the raised value and the brighter picture.
  ASSERT_EQ(Run("key F12"), 0);
  ASSERT_TRUE(titled("%)   2/" + count));
  ASSERT_EQ(Run("key F11"), 0);
  ASSERT_TRUE(titled("%)   1/" + count));
  // A loaded machine may show the frame's quick picture for a while before
  // its develop arrives: what counts is the picture it comes to.
  EXPECT_TRUE(WaitFor([&] { return grabPreview().n > 1000 && std::abs(shown.Mean() - byDrag.Mean()) < 0.01; },
                      std::chrono::seconds(30)))
      << "preview mean " << shown.Mean() << ", the raised picture's " << byDrag.Mean();
  ASSERT_TRUE(settle());
  EXPECT_NEAR(shown.Mean(), byDrag.Mean(), 0.01);
  EXPECT_EQ(editText(), raised);
  // The frame's parameter file holds it (written when the frame was left).
  QonGDevelopParam stored;
  QonYPathSpecA mvd;
  ASSERT_EQ(mvd.SetText((base + ".mvd").c_str()), 0);
  ASSERT_EQ(stored.ReadFile(mvd), 0);
  const QonGDPBrightness* bias = stored.brightness.GetAt(stored.brightness.GetMethod());
  ASSERT_NE(bias, nullptr);
  std::printf("[ figure ] parameter file: exposure %+.2f EV, panel %s\n", bias->BiasEV, raised.c_str());
  EXPECT_GT(bias->BiasEV, 1.05);

  // Ctrl+S develops and saves; Enter takes the offered name.
  ASSERT_EQ(Run("key ctrl+s"), 0);
  ASSERT_TRUE(WaitFor([&] { return !Capture(x + "search --onlyvisible --name '現像と保存' 2>/dev/null").empty(); },
                      std::chrono::seconds(10)))
      << Stderr();
  ASSERT_EQ(Run("key Return"), 0);
  const std::string jpeg = base + ".jpg";
  std::string decoded;
  ASSERT_TRUE(WaitFor([&] {
    decoded = Capture("djpeg -outfile /dev/null '" + jpeg + "' 2>&1 && echo decoded");
    return decoded == "decoded\n";
  }, std::chrono::seconds(60))) << decoded << Stderr();
  const double saved = std::stod(Capture("identify -format '%[fx:mean]' '" + jpeg + "'"));
  std::printf("[ figure ] saved JPEG mean %.4f, preview %.4f, at first %.4f\n", saved, shown.Mean(), original.Mean());
  EXPECT_NEAR(saved, shown.Mean(), 0.03);

  // Automatic apply switched off on the develop page: a step down changes
  // the panel only; "プレビューに反映" then darkens the preview and writes
  // the parameter file.
  const auto pageTree = [&](int page) {
    tree = progtest::WindowTree(display_, w);
    const TreeNode* b = FindNode(tree, [&](const TreeNode& n) { return n.id == 1184 + page && n.visible; });
    return b;
  };
  const TreeNode* developButton = pageTree(5);
  ASSERT_NE(developButton, nullptr);
  ASSERT_EQ(ClickIn(w, *developButton), 0);
  const TreeNode* autoApply = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    tree = progtest::WindowTree(display_, w);
    autoApply = FindNode(tree, [](const TreeNode& n) { return n.id == 1157 && n.visible && n.text == "自動反映"; });
    return autoApply != nullptr;
  }, std::chrono::seconds(5))) << [&] {
    std::string all;
    for (const TreeNode& n : tree)
      if (n.visible && n.depth >= 3) all += n.type + " " + std::to_string(n.id) + " " + n.text + "\n";
    return all;
  }();
  ASSERT_EQ(ClickIn(w, *autoApply), 0);
  ASSERT_TRUE(settle());
  const Colour beforeStep = shown;
  ASSERT_TRUE(findExposure());
  const TreeNode* down = part("CBrelTccbButton", 1003);
  ASSERT_NE(down, nullptr);
  ASSERT_EQ(Click(w, (down->rect.left + down->rect.right) / 2, (down->rect.top + down->rect.bottom) / 2, 5), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_NEAR(grabPreview().Mean(), beforeStep.Mean(), 0.005) << "the preview followed with automatic apply off";
  EXPECT_EQ(editText(), "+1.5");
  tree = progtest::WindowTree(display_, w);
  const TreeNode* apply =
      FindNode(tree, [](const TreeNode& n) { return n.id == 1177 && n.visible && n.text == "プレビューに反映"; });
  ASSERT_NE(apply, nullptr);
  ASSERT_EQ(ClickIn(w, *apply), 0);
  EXPECT_TRUE(WaitFor([&] { return grabPreview().Mean() < beforeStep.Mean() - 0.01; }, std::chrono::seconds(20)))
      << "\"プレビューに反映\" did not darken the preview";
  QonGDevelopParam applied;
  ASSERT_EQ(applied.ReadFile(mvd), 0);
  const QonGDPBrightness* appliedBias = applied.brightness.GetAt(applied.brightness.GetMethod());
  ASSERT_NE(appliedBias, nullptr);
  EXPECT_NEAR(appliedBias->BiasEV, 1.5, 0.01);

  progtest::Close(display_, w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(20)), 0) << Stderr();
}

TEST_F(BrelmonteProgramPanelX11, PanelEditsReachThePreviewTheParameterFileUndoAndTheSavedJpeg) {
  PanelEditsReachThePreviewTheParameterFileUndoAndTheSavedJpeg();
}

// The same on the smallest screen, where the develop panel takes half the
// window.
class BrelmonteProgramPanelSmallX11 : public BrelmonteProgramPanelX11 {
protected:
  static void SetUpTestSuite() { StartServer(800, 600); }
};

TEST_F(BrelmonteProgramPanelSmallX11, PanelEditsReachThePreviewTheParameterFileUndoAndTheSavedJpeg) {
  PanelEditsReachThePreviewTheParameterFileUndoAndTheSavedJpeg();
}

namespace {

// The panel of the tree and its descendants that are shown.
struct PanelView {
  const TreeNode* panel = nullptr;
  const TreeNode* vBar = nullptr;
  std::vector<const TreeNode*> shown;
};
PanelView ViewOf(const std::vector<TreeNode>& tree) {
  PanelView v;
  v.panel = FindNode(tree, [](const TreeNode& n) { return n.type == "brelwin::CDlgControlProductVer10" && n.visible; });
  if (v.panel == nullptr) return v;
  v.vBar = FindNode(tree, [](const TreeNode& n) { return n.type == "plat::ScrollBar" && n.id == 1901 && n.visible; },
                    v.panel->handle);
  for (const TreeNode& n : tree)
    if (n.visible && &n != v.panel && FindNode(tree, [&](const TreeNode& m) { return &m == &n; }, v.panel->handle))
      v.shown.push_back(&n);
  return v;
}

std::string Describe(const TreeNode& n) {
  return n.type + " " + std::to_string(n.id) + " \"" + n.text + "\" at " + std::to_string(n.rect.left) + "," +
         std::to_string(n.rect.top) + "-" + std::to_string(n.rect.right) + "," + std::to_string(n.rect.bottom);
}

// A control's text must fit it: statics, buttons and the panel's own
// labels (edits and combos scroll their text; a slider's text is unseen).
bool HasLabel(const TreeNode& n) {
  return !n.text.empty() && (n.type == "plat::Static" || n.type == "plat::Button" || n.type == "CStColorText" ||
                             n.type == "CBrelTccbButton" || n.type == "CBrelButton");
}

}  // namespace

// At the window's size without a window manager and at 1600 x 1000: each
// of the six pages is chosen by its button (the third among them), and
// every control of the panel lies inside the window's client area and
// inside the panel's column, in full view at the top of the panel or when
// its bar has scrolled to the bottom; every label is at least as wide as
// its text; the method combos and the sliders of the white-balance,
// sharpness and tone pages take input (the colour page's only for a manual
// saturation).
// Pictures of the pages go beside the test program.
class BrelmonteProgramPanelLayoutX11 : public BrelmonteProgramPanelX11 {
protected:
  // A press on a scroll bar's track near its top (a page up) or bottom.
  int ClickBar(Window w, const TreeNode& bar, bool up) const {
    return Click(w, (bar.rect.left + bar.rect.right) / 2, up ? bar.rect.top + 20 : bar.rect.bottom - 20);
  }
  void CheckAtSize(int width, int height) {
    const fs::path bundled = fs::path(QON_RESOURCES_DIR) / "sample" / "canon_powershot_g2_CRW_0304.CRW";
    if (!fs::exists(bundled)) GTEST_SKIP() << "the bundled sample is missing";
    const std::string folder = home.Folder("raws");
    fs::copy_file(bundled, folder + bundled.filename().string());
    const fs::path crw = fs::path(QON_TEST_CORPUS_DIR) / "CRW";
    if (fs::is_directory(crw))
      for (const auto& e : fs::directory_iterator(crw)) fs::copy_file(e.path(), folder + e.path().filename().string());
    const fs::path shots = fs::read_symlink("/proc/self/exe").parent_path() / "panel-screenshots";
    fs::create_directories(shots);
    const bool canShoot = !plat_test::FindOnPath("import").empty();

    Window w = 0;
    Started app({QON_BRELMONTE_PROGRAM, folder}, env, errPath);
    ASSERT_TRUE(app.Running());
    ASSERT_TRUE(WaitFor([&] { return (w = progtest::FindMainWindow(display_)) != 0; }, std::chrono::seconds(20)))
        << Stderr();
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display_, w, &a));
    if (a.width != width || a.height != height) {
      XMoveResizeWindow(display_, w, 0, 0, unsigned(width), unsigned(height));
      XSync(display_, False);
    }
    std::vector<TreeNode> tree;
    ASSERT_TRUE(WaitFor([&] {
      tree = progtest::WindowTree(display_, w);
      XWindowAttributes now;
      return XGetWindowAttributes(display_, w, &now) && now.width == width && now.height == height && !tree.empty() &&
             tree[0].rect.Width() > width - 10 && ViewOf(tree).panel != nullptr;
    }, std::chrono::seconds(10))) << "the window did not take " << width << "x" << height;
    const Box client = tree[0].rect;
    // The frame opened, so that the pages show its groups.
    Box cells;
    ASSERT_TRUE(WaitFor([&] { return !(cells = PainterBox(progtest::Grab(display_, w))).Empty(); },
                        std::chrono::seconds(30)));
    ASSERT_EQ(Click(w, cells.left + std::min(40, cells.Width() / 2), cells.top + cells.Height() / 2, 2), 0);
    ASSERT_TRUE(WaitFor([&] { return progtest::Title(server_->Display(), w).find("%)") != std::string::npos; },
                        std::chrono::seconds(20)));

    const char* const pages[] = {"CDlgProduct1", "CDlgProduct2", "CDlgProduct3",
                                 "CDlgProduct4", "CDlgProduct5", "CDlgProduct6"};
    for (int page = 0; page < 6; ++page) {
      SCOPED_TRACE(std::string(pages[page]) + " at " + std::to_string(width) + "x" + std::to_string(height));
      // To the top, where the page buttons are.
      PanelView v = ViewOf(tree = progtest::WindowTree(display_, w));
      ASSERT_NE(v.panel, nullptr);
      if (v.vBar) {
        for (int i = 0; i < 8; ++i) ASSERT_EQ(ClickBar(w, *v.vBar, true), 0);
        tree = progtest::WindowTree(display_, w);
      }
      const TreeNode* button = FindNode(tree, [&](const TreeNode& n) {
        return n.id == 1184 + page && n.type == "plat::Button" && n.visible;
      });
      ASSERT_NE(button, nullptr);
      ASSERT_EQ(ClickIn(w, *button), 0);
      ASSERT_TRUE(WaitFor([&] {
        tree = progtest::WindowTree(display_, w);
        return FindNode(tree, [&](const TreeNode& n) { return n.type == pages[page] && n.visible; }) != nullptr;
      }, std::chrono::seconds(5)));
      // Seen whole at the top, or at the bottom once scrolled.
      std::vector<std::string> unseen, cut, greyed;
      std::map<uint64_t, std::string> pending;
      for (int pass = 0; pass < 2; ++pass) {
        v = ViewOf(tree);
        ASSERT_NE(v.panel, nullptr);
        const Box& column = v.panel->rect;
        EXPECT_TRUE(column.left >= client.left && column.right <= client.right && column.top >= client.top &&
                    column.bottom <= client.bottom)
            << "the panel " << Describe(*v.panel) << " outside the client area";
        for (const TreeNode* n : v.shown) {
          // The bars, the page and the empty places the composites took.
          if (n->type == "plat::ScrollBar" || n->type.rfind("CDlgProduct", 0) == 0 ||
              (n->type == "plat::Static" && n->text.empty()))
            continue;
          const bool inside = n->rect.left >= column.left && n->rect.right <= column.right &&
                              n->rect.top >= column.top && n->rect.bottom <= column.bottom &&
                              n->rect.left >= client.left && n->rect.right <= client.right;
          if (pass == 0 && !inside) pending[n->handle] = Describe(*n);
          if (pass == 1 && inside) pending.erase(n->handle);
          if (pass == 0 && HasLabel(*n) && n->textWidth > n->rect.Width())
            cut.push_back(Describe(*n) + " needs " + std::to_string(n->textWidth));
          // With one frame open and ready the method combos and the
          // sliders of the parameter pages take input.
          if (pass == 0 && !n->takesInput &&
              ((n->type == "CComboBox4CtrlProduct" && n->id >= 1172 && n->id <= 1175) ||
               (n->type == "CBrelEditSliderCtrl" && page >= 1 && page <= 3)))
            greyed.push_back(Describe(*n));
        }
        if (canShoot)
          Capture("DISPLAY='" + server_->Display() + "' import -window " + std::to_string(w) + " '" +
                  (shots / (std::to_string(width) + "x" + std::to_string(height) + "-page" + std::to_string(page + 1) +
                            (pass ? "-scrolled" : "") + ".png")).string() + "'");
        if (pass == 1 || v.vBar == nullptr) break;
        for (int i = 0; i < 8; ++i) ASSERT_EQ(ClickBar(w, *v.vBar, false), 0);
        tree = progtest::WindowTree(display_, w);
      }
      for (const auto& [handle, what] : pending) unseen.push_back(what);
      EXPECT_TRUE(unseen.empty()) << unseen.size() << " controls never in full view, first " << unseen.front();
      EXPECT_TRUE(cut.empty()) << cut.size() << " labels narrower than their texts, first " << cut.front();
      EXPECT_TRUE(greyed.empty()) << greyed.size() << " controls greyed, first " << greyed.front();
    }
    progtest::Close(display_, w);
    EXPECT_EQ(app.Wait(std::chrono::seconds(20)), 0) << Stderr();
  }
};

TEST_F(BrelmonteProgramPanelLayoutX11, EveryPageAndControlInViewAtTheStartSize) { CheckAtSize(800, 600); }

TEST_F(BrelmonteProgramPanelLayoutX11, EveryPageAndControlInViewAt1600x1000) { CheckAtSize(1600, 1000); }

namespace {

// A shown number, "+1/3" and the like read as the fraction.
double ValueOfText(const std::string& text) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return progtest::ShownValue(text);
  const double num = progtest::ShownValue(text.substr(0, slash)), den = progtest::ShownValue(text.substr(slash + 1));
  return den > 0 ? num / den : std::nan("");
}

}  // namespace

// At the start size, the panel's sliders and fields as the hands meet
// them, on one frame with automatic apply (the shipped setting): each row
// of the table steps the exposure slider by the wheel over its slider or
// its spin edit (down raises, up lowers) or by an arrow key on the focused
// slider; its shown value moves by the steps, the preview brightens or
// darkens, and the panel does not scroll. Then a value typed into the
// exposure page's fine adjustment and left by Tab is applied: the preview
// follows, the field loses the focus colours and the exposure total reads
// the slider's value plus the adjustment. Last, 現像パラメータの初期化
// (Ctrl+X) shows the frame's automatic exposure again, in the panel, its
// total and the main dialog's box, which takes input.
void BrelmonteProgramPanelX11::SlidersTakeTheWheelAndArrowsAndFieldsCommitOnTab(int width, int height) {
  Window w = 0;
  StartOnTheSample(&w, width, height);
  if (w == 0) return;
  ASSERT_TRUE(OpenThePreview(w)) << Stderr();

  // The preview's mean once two grabs 300 ms apart agree.
  double mean = -1;
  const auto settle = [&] {
    double last = -2;
    const bool same = WaitFor([&] {
      const Pixels p = progtest::Grab(display_, w);
      const Box b = progtest::ShownBox(p);
      const Colour c = b.Empty() ? Colour{} : MeanOf(p, b);
      const double now = c.n > 1000 ? c.Mean() : -1;
      const bool agree = now >= 0 && std::abs(now - last) < 0.002;
      last = now;
      if (!agree) std::this_thread::sleep_for(std::chrono::milliseconds(280));
      return agree;
    }, std::chrono::seconds(30));
    mean = last;
    return same;
  };
  std::vector<TreeNode> tree;
  // The exposure composite (caption "") or the composite with the caption.
  const auto composite = [&](const std::string& caption) -> const TreeNode* {
    if (caption.empty())
      return FindNode(tree, [](const TreeNode& n) { return n.type == "CBrelExposureEditSliderCtrl" && n.visible; });
    for (const TreeNode& n : tree)
      if (n.type == "CBrelEditSliderCtrl" && n.visible &&
          FindNode(tree, [&](const TreeNode& m) { return m.parent == n.handle && m.text == caption; }, n.handle))
        return &n;
    return nullptr;
  };
  const auto partOf = [&](const TreeNode* c, const char* type, int id) {
    return c == nullptr ? nullptr
                        : FindNode(tree, [&](const TreeNode& n) { return n.type == type && n.id == id && n.visible; },
                                   c->handle);
  };
  const auto valueOf = [&](const std::string& caption) {
    tree = progtest::WindowTree(display_, w);
    const TreeNode* e = partOf(composite(caption), "CBrelEdit", 1004);
    return e ? ValueOfText(e->text) : std::nan("");
  };
  const auto totalShown = [&] {
    tree = progtest::WindowTree(display_, w);
    const TreeNode* t = partOf(composite(""), "plat::Static", 1249);
    return t ? ValueOfText(t->text) : std::nan("");
  };
  // The frame's automatic exposure in the panel and the main box.
  double automatic = std::nan("");
  ASSERT_TRUE(WaitFor([&] { return !std::isnan(automatic = valueOf("")) && automatic != 0.0; },
                      std::chrono::seconds(20)));
  // The sliders take input once the frame is ready.
  ASSERT_TRUE(WaitFor([&] {
    tree = progtest::WindowTree(display_, w);
    const TreeNode* s = partOf(composite(""), "CBrelSliderCtrl", 1004);
    return s != nullptr && s->takesInput;
  }, std::chrono::seconds(20)));
  ASSERT_TRUE(settle()) << Stderr();
  const double fineAtStart = valueOf("露出微調整");
  ASSERT_FALSE(std::isnan(fineAtStart)) << "no fine adjustment on the exposure page";
  const double boxAtStart = ValueOfText(progtest::ExposureShown(tree).box);
  std::printf("[ figure ] at start: exposure %+.2f, fine %+.2f, total %+.2f, box %+.2f\n", automatic, fineAtStart,
              totalShown(), boxAtStart);

  struct Row {
    const char* what;
    bool overEdit;       // the pointer over the spin edit's field, else over the slider
    const char* action;  // xdotool, after the pointer moved there
    double steps;        // of 0.1
  };
  const Row rows[] = {
      {"wheel down over the slider", false, "click --repeat 2 --delay 200 5", 2},
      {"wheel up over the slider", false, "click --repeat 2 --delay 200 4", -2},
      {"wheel down over the spin edit", true, "click 5", 1},
      {"wheel up over the spin edit", true, "click 4", -1},
      {"Right twice on the focused slider", false, "key Right Right", 2},
      {"Left twice on the focused slider", false, "key Left Left", -2},
      {"Down on the focused slider", false, "key Down", 1},
      {"Up on the focused slider", false, "key Up", -1},
  };
  // Nothing over the exposure slider: the start-up splash, which stays on
  // top, has gone.
  const Clock::time_point uncoveredFrom = Clock::now();
  ASSERT_TRUE(WaitFor([&] {
    const TreeNode* s = partOf(composite(""), "CBrelSliderCtrl", 1004);
    if (s == nullptr) return false;
    int wx = 0, wy = 0;
    Window child = 0, root = 0, parent = 0;
    Window* kids = nullptr;
    unsigned n = 0;
    XTranslateCoordinates(display_, w, DefaultRootWindow(display_), s->rect.left, s->rect.top, &wx, &wy, &child);
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &kids, &n)) return false;
    bool covered = false;
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (kids[i] == w || !XGetWindowAttributes(display_, kids[i], &a) || a.map_state != IsViewable) continue;
      covered = covered || (a.x < wx + s->rect.Width() && wx < a.x + a.width && a.y < wy + s->rect.Height() &&
                            wy < a.y + a.height);
    }
    if (kids != nullptr) XFree(kids);
    return !covered;
  }, std::chrono::seconds(20)));
  std::printf("[ figure ] the slider uncovered after %ld ms more\n",
              long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - uncoveredFrom).count()));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const double before = valueOf("");
    const TreeNode* c = composite("");
    ASSERT_NE(c, nullptr);
    const Box place = c->rect;
    const TreeNode* at = row.overEdit ? partOf(c, "CBrelEdit", 1004) : partOf(c, "CBrelSliderCtrl", 1004);
    ASSERT_NE(at, nullptr);
    const double was = mean;
    ASSERT_EQ(Run("mousemove --window " + std::to_string(w) + " " + std::to_string((at->rect.left + at->rect.right) / 2) +
                  " " + std::to_string((at->rect.top + at->rect.bottom) / 2) + " sleep 0.1 " + row.action),
              0);
    const double expected = before + 0.1 * row.steps;
    double now = before;
    EXPECT_TRUE(WaitFor([&] { return std::abs((now = valueOf("")) - expected) < 1e-6; }, std::chrono::seconds(10)))
        << "shown " << now << ", expected " << expected << Stderr();
    EXPECT_TRUE(WaitFor([&] {
      settle();
      return row.steps > 0 ? mean > was + 0.002 : mean < was - 0.002;
    }, std::chrono::seconds(20))) << "preview mean " << was << " to " << mean;
    tree = progtest::WindowTree(display_, w);
    const TreeNode* after = composite("");
    ASSERT_NE(after, nullptr) << Stderr();
    EXPECT_EQ(after->rect.top, place.top) << "the panel scrolled";
    EXPECT_NEAR(totalShown(), now + fineAtStart, 0.006);
    std::printf("[ figure ] %s: %+.2f to %+.2f, preview %.4f to %.4f\n", row.what, before, now, was, mean);
    std::fflush(stdout);
  }

  // Before the panel scrolls to the fine adjustment: the white balance's
  // list, its choice given back by Escape.
  DroppedWbListTakesItsEndsLinesAndEscape(w);
  ASSERT_TRUE(settle());
  // The combo showed its page: the exposure page again.
  tree = progtest::WindowTree(display_, w);
  const TreeNode* exposurePage = FindNode(tree, [](const TreeNode& n) { return n.id == 1184 && n.visible; });
  ASSERT_NE(exposurePage, nullptr);
  ASSERT_EQ(ClickIn(w, *exposurePage), 0);
  ASSERT_TRUE(WaitFor([&] {
    tree = progtest::WindowTree(display_, w);
    return composite("露出微調整") != nullptr;
  }, std::chrono::seconds(10)));

  // The fine adjustment typed and left by Tab, twice.
  const double exposure = valueOf("");
  for (const double typed : {0.5, 0.25}) {
    SCOPED_TRACE("fine adjustment " + std::to_string(typed));
    tree = progtest::WindowTree(display_, w);
    const PanelView v = ViewOf(tree);
    const TreeNode* fine = composite("露出微調整");
    ASSERT_NE(fine, nullptr);
    if (v.vBar != nullptr && fine->rect.bottom > v.panel->rect.bottom) {
      for (int i = 0; i < 8; ++i)
        ASSERT_EQ(Click(w, (v.vBar->rect.left + v.vBar->rect.right) / 2, v.vBar->rect.bottom - 20), 0);
      tree = progtest::WindowTree(display_, w);
      fine = composite("露出微調整");
      ASSERT_NE(fine, nullptr);
    }
    const TreeNode* field = partOf(fine, "CBrelEdit", 1004);
    ASSERT_NE(field, nullptr);
    const Box box = field->rect;
    // The field's focus colours (red on pink), counted in its box.
    const auto focusPixels = [&] {
      const Pixels p = progtest::Grab(display_, w);
      int n = 0;
      for (int y = std::max(0, box.top); y < std::min(p.height, box.bottom); ++y)
        for (int x = std::max(0, box.left); x < std::min(p.width, box.right); ++x) n += p.At(x, y) == 0xD0A0A0;
      return n;
    };
    const double was = mean;
    // (valueOf reads the tree again: field points into the old one.)
    const double previous = valueOf("露出微調整");
    ASSERT_EQ(Click(w, (box.left + box.right) / 2, (box.top + box.bottom) / 2), 0);
    EXPECT_TRUE(WaitFor([&] { return focusPixels() > 0; }, std::chrono::seconds(5))) << "the field shows no focus";
    ASSERT_EQ(Run("key ctrl+a type " + std::to_string(typed).substr(0, 4)), 0);
    ASSERT_EQ(Run("key Tab"), 0);
    double now = previous;
    EXPECT_TRUE(WaitFor([&] { return std::abs((now = valueOf("露出微調整")) - typed) < 1e-6; },
                        std::chrono::seconds(10)))
        << "the field shows " << now;
    EXPECT_TRUE(WaitFor([&] { return focusPixels() == 0; }, std::chrono::seconds(5))) << "the focus stayed";
    EXPECT_TRUE(WaitFor([&] {
      settle();
      return typed > previous ? mean > was + 0.004 : mean < was - 0.004;
    }, std::chrono::seconds(20))) << "preview mean " << was << " to " << mean;
    EXPECT_NEAR(totalShown(), exposure + typed, 0.006) << "the total does not read what is applied";
    EXPECT_NEAR(valueOf(""), exposure, 1e-6);
    std::printf("[ figure ] fine adjustment %s by Tab: total %+.2f, preview %.4f to %.4f\n",
                std::to_string(typed).substr(0, 4).c_str(), totalShown(), was, mean);
  }

  // 現像パラメータの初期化 after a wheel notch over the slider (which gives it
  // the focus), by its shortcut and by a click on its menu item.
  const plat::MenuPtr bar = CMenuFunction::CreateMenuBar();
  for (const bool byMenu : {false, true}) {
    SCOPED_TRACE(byMenu ? "reset clicked in the menu" : "reset by Ctrl+X");
    tree = progtest::WindowTree(display_, w);
    const TreeNode* slider = partOf(composite(""), "CBrelSliderCtrl", 1004);
    ASSERT_NE(slider, nullptr);
    ASSERT_EQ(Run("mousemove --window " + std::to_string(w) + " " +
                  std::to_string((slider->rect.left + slider->rect.right) / 2) + " " +
                  std::to_string((slider->rect.top + slider->rect.bottom) / 2) + " sleep 0.1 click 5 sleep 0.5" +
                  (byMenu ? "" : " key ctrl+x")),
              0);
    if (byMenu) {
      ASSERT_TRUE(progtest::ClickMenuItem(display_, x, w, *bar, 32868)) << "no reset item to click";
    }
    progtest::ShownExposure shown;
    double total = std::nan("");
    EXPECT_TRUE(WaitFor([&] {
      total = totalShown();
      shown = progtest::ExposureShown(tree);
      return shown.boxEnabled && std::abs(ValueOfText(shown.box) - boxAtStart) < 1e-6 &&
             std::abs(ValueOfText(shown.panel) - automatic) < 1e-6 && std::abs(total - boxAtStart) < 0.006;
    }, std::chrono::seconds(20))) << "after the reset: panel " << shown.panel << ", total " << total << ", box "
                                  << shown.box << (shown.boxEnabled ? "" : " (greyed)");
    EXPECT_NEAR(valueOf("露出微調整"), fineAtStart, 1e-6);
    std::printf("[ figure ] after the reset%s: panel %s, total %+.2f, box %s\n", byMenu ? " by the menu" : "",
                shown.panel.c_str(), total, shown.box.c_str());
  }

  progtest::Close(display_, w);
  EXPECT_EQ(app_->Wait(std::chrono::seconds(20)), 0) << Stderr();
}

// The panel's white-balance list dropped by a click: End chooses its last
// item, where Down stays; Home its first, where Up stays; each choice
// shows in the field at once while the list stays down; Escape closes it
// on the choice it had before. The field's text read from the window tree.
void BrelmonteProgramPanelX11::DroppedWbListTakesItsEndsLinesAndEscape(Window w) {
  const auto field = [&] {
    const std::vector<TreeNode> tree = progtest::WindowTree(display_, w);
    const TreeNode* n = FindNode(tree, [](const TreeNode& t) { return t.id == 1172 && t.visible; });
    return n != nullptr ? *n : TreeNode{};
  };
  const TreeNode combo = field();
  ASSERT_NE(combo.handle, 0u);
  ASSERT_TRUE(WaitFor([&] { return field().takesInput; }, std::chrono::seconds(20)));
  const std::string before = combo.text;
  ASSERT_EQ(ClickIn(w, combo), 0);
  ASSERT_TRUE(WaitFor([&] { return DroppedList(w) != 0; }, std::chrono::seconds(5)));
  enum Expect { kLast, kFirst, kBefore };
  struct Row {
    const char* key;
    Expect shows;
    bool dropped;
  };
  const Row rows[] = {{"End", kLast, true},   {"Down", kLast, true},  {"Home", kFirst, true},
                      {"Up", kFirst, true},   {"End", kLast, true},   {"Escape", kBefore, false}};
  std::string last, first;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    const std::string was = field().text;
    ASSERT_EQ(Run(std::string("key ") + row.key), 0);
    // The first End and Home tell the ends (an end may be the choice
    // before: then the text stays); later rows must show them again.
    std::string& end = row.shows == kLast ? last : first;
    if (row.shows != kBefore && end.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      WaitFor([&] { return (end = field().text) != was; }, std::chrono::seconds(3));
      end = field().text;
      continue;
    }
    const std::string want = row.shows == kBefore ? before : end;
    std::string now;
    EXPECT_TRUE(WaitFor([&] { return (now = field().text) == want; }, std::chrono::seconds(10)))
        << "shows \"" << now << "\", not \"" << want << "\"";
    EXPECT_EQ(WaitFor([&] { return (DroppedList(w) != 0) == row.dropped; }, std::chrono::seconds(5)), true);
  }
  EXPECT_NE(first, last) << "End and Home chose the same item";
  std::printf("[ figure ] the dropped white-balance list: first \"%s\", last \"%s\", before \"%s\"\n",
              first.c_str(), last.c_str(), before.c_str());
}

TEST_F(BrelmonteProgramPanelSmallX11, SlidersTakeTheWheelAndArrowsAndFieldsCommitOnTab) {
  SlidersTakeTheWheelAndArrowsAndFieldsCommitOnTab(0, 0);
}

TEST_F(BrelmonteProgramPanelX11, SlidersTakeTheWheelAndArrowsAndFieldsCommitOnTab) {
  SlidersTakeTheWheelAndArrowsAndFieldsCommitOnTab(1600, 1000);
}

#if QON_HAVE_XTEST
#include <X11/extensions/XTest.h>

// From an exposure step on the panel (a click on its arrow, by XTest) to
// the preview repainted with the new picture, for the bundled sample in a
// window the size of the screen: twenty steps, up and down in turn, each
// after the last has settled; the median is printed and, unless the
// machine is overloaded, at most 300 ms.
TEST_F(BrelmonteProgramPanelX11, ExposureStepToRepaintedPreviewMedianOfTwenty) {
  Window w = 0;
  StartOnTheSample(&w, 1600, 1000);
  if (w == 0) return;
  ASSERT_TRUE(OpenThePreview(w)) << Stderr();
  // The preview's box, once settled.
  Box preview;
  double last = -1;
  ASSERT_TRUE(WaitFor([&] {
    const Pixels p = progtest::Grab(display_, w);
    preview = progtest::ShownBox(p);
    const double now = preview.Empty() ? -2 : MeanOf(p, preview).Mean();
    const bool same = std::abs(now - last) < 0.001;
    last = now;
    if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return same;
  }, std::chrono::seconds(30)));
  // The preview's pixels alone, as the server holds them.
  const auto meanNow = [&] {
    XImage* image = XGetImage(display_, w, preview.left, preview.top, unsigned(preview.Width()),
                              unsigned(preview.Height()), AllPlanes, ZPixmap);
    if (image == nullptr) return -1.0;
    double sum = 0;
    long n = 0;
    for (int y = 0; y < preview.Height(); y += 2)
      for (int x = 0; x < preview.Width(); x += 2) {
        const uint32_t v = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
        if (progtest::IsPainterBackground(v)) continue;
        sum += double((v >> 16) & 0xFF) + double((v >> 8) & 0xFF) + double(v & 0xFF);
        ++n;
      }
    XDestroyImage(image);
    return n ? sum / (3.0 * 255.0 * double(n)) : -1.0;
  };
  // The panel's controls may still be coming up on a loaded machine.
  std::vector<TreeNode> tree;
  const TreeNode* exposure = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    tree = progtest::WindowTree(display_, w);
    exposure = FindNode(tree, [](const TreeNode& n) { return n.type == "CBrelExposureEditSliderCtrl"; });
    return exposure != nullptr;
  }, std::chrono::seconds(20)));
  const auto arrow = [&](int id) {
    return FindNode(tree, [&](const TreeNode& n) { return n.type == "CBrelTccbButton" && n.id == id && n.visible; },
                    exposure->handle);
  };
  const TreeNode* up = arrow(1002);
  const TreeNode* down = arrow(1003);
  ASSERT_TRUE(up && down);
  int wx = 0, wy = 0;
  Window child = 0;
  XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &wx, &wy, &child);
  std::vector<double> ms;
  for (int i = 0; i < 20; ++i) {
    const TreeNode* b = i % 2 == 0 ? up : down;
    const double before = meanNow();
    XTestFakeMotionEvent(display_, DefaultScreen(display_), wx + (b->rect.left + b->rect.right) / 2,
                         wy + (b->rect.top + b->rect.bottom) / 2, 0);
    XTestFakeButtonEvent(display_, 1, True, 0);
    XTestFakeButtonEvent(display_, 1, False, 0);
    XFlush(display_);
    const Clock::time_point from = Clock::now();
    const bool changed = WaitFor([&] { return std::abs(meanNow() - before) > 0.004; }, std::chrono::seconds(20));
    ms.push_back(double(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - from).count()) / 1000.0);
    ASSERT_TRUE(changed) << "step " << i << " did not repaint the preview";
    // Settled before the next step (the refined pass after the quick one).
    double prev = -1;
    WaitFor([&] {
      const double now = meanNow();
      const bool same = std::abs(now - prev) < 0.0005;
      prev = now;
      if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(150));
      return same;
    }, std::chrono::seconds(10));
  }
  std::sort(ms.begin(), ms.end());
  const double median = (ms[9] + ms[10]) / 2.0;
  std::printf("[ figure ] exposure step to repainted preview (%dx%d): median %.0f ms of 20 (min %.0f, max %.0f), "
              "load %.1f\n",
              preview.Width(), preview.Height(), median, ms.front(), ms.back(), LoadAverage());
  // The bound holds the program as built for use (a sanitized one repaints
  // several times slower; its figure is still printed).
#if !defined(__SANITIZE_ADDRESS__)
  if (LoadAverage() <= double(std::thread::hardware_concurrency())) {
    EXPECT_LE(median, 300.0);
  }
#endif
  progtest::Close(display_, w);
  EXPECT_EQ(app_->Wait(std::chrono::seconds(20)), 0) << Stderr();
}
#endif  // QON_HAVE_XTEST

#endif  // QON_HAVE_X11_BACKEND
