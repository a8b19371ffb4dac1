// The histogram and Exif information windows on a private Xvfb: each opens
// as a viewable X window (xwininfo), draws what its headless composition
// holds (import's screenshot), and is gone from the server once closed. The
// histogram's columns are read back from the screenshot: a ramp of counts
// gives the column heights of an independent model of the drawer, and the
// grey strip under them is on screen.
// Skipped, saying so, when Xvfb, import or xwininfo is not installed.
#if QON_HAVE_X11_BACKEND

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/BrelmonteFileData.h"
#include "Brelmonte/CDlgExifInfo.h"
#include "Brelmonte/CDlgHistogram.h"
#include "Brelmonte/tests/BrelmonteLibraryFixture.h"
#include "Brelmonte/tests/BrelmonteMainDrawSupport.h"
#include "Brelmonte/tests/CBrelTestSupport.h"
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "ui/ListView.h"
#include "ui/tests/DialogTestUtil.h"
#include "ui/x11/tests/XvfbFixture.h"

// Xlib (through the driver header) last: its macros must not reach our headers.
#include "Brelmonte/tests/X11DriverSupport.h"
#include "platform/tests/RequiredTool.h"

#ifndef QON_RESOURCES_DIR
#define QON_RESOURCES_DIR QON_GOLDEN_DIR "/../../../resources"
#endif

namespace fs = std::filesystem;

namespace {

using x11_drive::Differing;

bool Shell(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

class InfoWindowsX11 : public plat_test::XvfbFixture<800, 600> {
protected:
  bool HaveTools() {
    return !plat_test::FindOnPath("import").empty() && !plat_test::FindOnPath("xwininfo").empty();
  }
  std::string Shot(plat::Window& w) {
    backend_->Sync();
    return plat_test::RunAndRead(
        {"import", "-display", server_->Display(), "-window", Id(w.Handle()), "-depth", "8", "rgb:-"});
  }
  // xwininfo's map state of an X window; "" when the server knows no such
  // window.
  std::string MapState(const std::string& id) {
    backend_->Sync();
    int status = 0;
    const std::string info =
        plat_test::RunAndRead({"xwininfo", "-display", server_->Display(), "-id", id}, &status);
    if (status != 0) return "";
    const size_t at = info.find("Map State: ");
    return at == std::string::npos ? "?" : info.substr(at + 11, info.find('\n', at) - at - 11);
  }
};

// Equal counts in the three channels, rising linearly from left to right.
QonZObjRef Ramp() {
  auto* d = new QonDrawHistogramData;
  d->pixelCount = 0;
  for (int c = 0; c < 3; ++c) {
    d->bins[c].Alloc(256, true);
    for (int32_t i = 0; i < 256; ++i) *d->bins[c].At(i) = uint32_t(1000 + 40 * i);
  }
  for (int32_t i = 0; i < 256; ++i) d->pixelCount += 1000 + 40 * i;
  return QonZObjRef(d);
}

TEST_F(InfoWindowsX11, HistogramOpensDrawsItsColumnsAndCloses) {
  if (!HaveTools()) QON_SKIP_WITHOUT_TOOL("import or xwininfo", "imagemagick x11-utils");
  plat_test::DialogScope scope;  // the fonts and the shared layer painter
  cbrel_test::TileStore store;
  ASSERT_TRUE(store.Ok());
  breldraw::Painter painter;  // the display painter that the program's start sets up
  ASSERT_TRUE(painter.Ok());
  auto frame = std::make_unique<CDlgHistogram>();
  ASSERT_TRUE(frame->CreateFromTemplate(CDlgHistogram::Template(), plat::WindowHandle{}));
  frame->SetWindowPos(plat::WindowHandle{}, 50, 60, 400, 200, plat::kSwpNoZOrder);
  frame->ShowWindow(plat::kSwShow);
  Pump();
  frame->SetHistogramData(Ramp());
  Pump();
  const std::string id = Id(frame->Handle());
  EXPECT_EQ(MapState(id), "IsViewable");

  auto picture = plat_test::Picture(*frame);
  const std::string rgb = Shot(*frame);
  ASSERT_TRUE(picture);
  EXPECT_EQ(Differing(rgb, *picture), 0) << "import against the headless picture";
  ASSERT_EQ(rgb.size(), size_t(picture->Width()) * size_t(picture->Height()) * 3);

  // The plot's place in the X window.
  const plat::Rect window = frame->GetWindowRect();
  const QonZRect plot = frame->Child().m_plotRect;
  const plat::Point origin = frame->Child().ClientToScreen({plot.left, plot.top});
  const int32_t left = origin.x - window.left, top = origin.y - window.top;
  const int32_t W = plot.Width(), H = plot.Height();
  ASSERT_GT(W, 100);
  ASSERT_GT(H, 20);
  ASSERT_LE(left + W, picture->Width());
  // The plot and the grey strip below it end at the window's bottom edge.
  const plat::Point clientBottom = frame->ClientToScreen({0, frame->GetClientRect().bottom});
  EXPECT_EQ(top + H + CDlgHistogramChild::kStripHeight, clientBottom.y - window.top);
  ASSERT_LE(top + H + CDlgHistogramChild::kStripHeight, picture->Height());
  auto at = [&](int32_t x, int32_t y) {
    const size_t k = (size_t(top + y) * size_t(picture->Width()) + size_t(left + x)) * 3;
    return (uint32_t(uint8_t(rgb[k])) << 16) | (uint32_t(uint8_t(rgb[k + 1])) << 8) | uint8_t(rgb[k + 2]);
  };
  // A column's height: its rows, from the bottom, of full red (the red
  // plot lies over the others; the grid only adds to it).
  auto height = [&](int32_t x) {
    int32_t h = 0;
    while (h < H && (at(x, H - 1 - h) >> 16) == 255) ++h;
    return h;
  };
  std::vector<int32_t> columns;
  for (int32_t x = 3; x < W; x += W / 13) columns.push_back(x);
  std::vector<int32_t> heights;
  for (int32_t x : columns) heights.push_back(height(x));
  for (size_t i = 1; i < heights.size(); ++i) EXPECT_GE(heights[i], heights[i - 1]) << columns[i];
  EXPECT_GT(heights.front(), 0);
  EXPECT_LT(heights.back(), H);

  // The same columns of the independent model of the drawer: its automatic
  // scale, then its plot of the red channel.
  std::string counts;
  for (int32_t i = 0; i < 256; ++i) counts += " " + std::to_string(1000 + 40 * i);
  uint32_t pixels = 0;
  for (int32_t i = 0; i < 256; ++i) pixels += uint32_t(1000 + 40 * i);
  const std::string model = QON_GOLDEN_DIR "/../../../QonBasicLibs/drawing/tests/histogram_plot_model.py";
  const std::string scaleText = plat_test::RunAndRead(
      {"sh", "-c", "echo 'scale " + std::to_string(pixels) + " 256" + counts + " | 256" + counts + " | 256" + counts +
                       "' | " QON_TEST_PYTHON " '" + model + "'"});
  if (scaleText.empty()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  const std::string hex = plat_test::RunAndRead(
      {"sh", "-c", "echo 'plot 2 " + std::to_string(W) + " " + std::to_string(H) + " " + std::to_string(pixels) + " " +
                       scaleText.substr(0, scaleText.find('\n')) + " 256" + counts + "' | " QON_TEST_PYTHON " '" +
                       model + "'"});
  ASSERT_GE(hex.size(), size_t(W) * size_t(H) * 8);
  for (size_t i = 0; i < columns.size(); ++i) {
    int32_t want = 0;
    // Alpha of the model's pixel (x, y): hex digits 8 (y W + x) + 6, 7.
    while (want < H && hex.compare((size_t(H - 1 - want) * size_t(W) + size_t(columns[i])) * 8 + 6, 2, "ff") == 0)
      ++want;
    EXPECT_EQ(heights[i], want) << "column " << columns[i];
  }

  // The strip's bottom row on the server is the grey ramp (markers aside).
  for (int32_t x : {W / 10, W / 5, 4 * W / 5, 9 * W / 10}) {
    const uint32_t g = uint32_t(x * 255 / W);
    EXPECT_EQ(at(x, H + CDlgHistogramChild::kStripHeight - 1), (g << 16) | (g << 8) | g) << x;
  }

  frame->DestroyWindow();
  Pump();
  EXPECT_EQ(MapState(id), "");
}

TEST_F(InfoWindowsX11, ExifWindowOpensDrawsItsRowsAndCloses) {
  if (!HaveTools()) QON_SKIP_WITHOUT_TOOL("import or xwininfo", "imagemagick x11-utils");
  std::string dir = (fs::temp_directory_path() / "qon-exifx11-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  {
    plat_test::DialogScope scope;
    breltest::LibraryStart lib(dir, 64, false);
    ASSERT_TRUE(lib.Ok());
    const std::string f = dir + "/frame.jpg";
    const bool tagged = Shell("convert -size 32x24 xc:'#336699' '" + f + "'") &&
                        Shell("exiftool -q -overwrite_original -n -Make=Maker -Model=ModelX '" + f + "'");
    auto dlg = std::make_unique<CDlgExifInfo>(nullptr);
    ASSERT_TRUE(dlg->CreateFromTemplateId(CDlgExifInfo::kTemplateId, nullptr));
    dlg->ShowWindow(plat::kSwShow);
    Pump();
    const std::string id = Id(dlg->Handle());
    EXPECT_EQ(MapState(id), "IsViewable");
    std::unique_ptr<BrelmonteFileData> record;
    if (tagged) {
      QonYPathSpecA path;
      ASSERT_EQ(path.SetPath(f.c_str()), 0);
      record = std::make_unique<BrelmonteFileData>(&path, 1, 0);
      ASSERT_EQ(record->SelectFile(path), 0);
      dlg->SetFileData(record.get());
      bool model = false;
      for (int32_t r = 0; r < dlg->List()->GetItemCount(); ++r) model = model || dlg->List()->GetItemText(r, 1) == "ModelX";
      EXPECT_TRUE(model);
    }
    Pump();
    auto picture = dlg->Compose();
    ASSERT_TRUE(picture);
    EXPECT_EQ(Differing(Shot(*dlg), *picture), 0) << "import against the headless picture";
    dlg->DestroyWindow();
    Pump();
    EXPECT_EQ(MapState(id), "");
    dlg.reset();
    record.reset();
    if (!tagged) {
      fs::remove_all(dir);
      QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
    }
  }
  fs::remove_all(dir);
}

}  // namespace

#endif  // QON_HAVE_X11_BACKEND
