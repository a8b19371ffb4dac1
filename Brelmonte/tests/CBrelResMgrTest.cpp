// The panels' resource images: the checked-in ".qlf" files against the
// python3 generator that draws them (and its own reading of their
// headers), loading them, failures, lookups, and the buttons recoloured.
#include "Brelmonte/CBrelResMgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "Brelmonte/CBrelLayerFile.h"
#include "Brelmonte/CBrelTccbButton.h"
#include "Brelmonte/tests/CBrelTestSupport.h"
#include "Brelmonte/tests/ControlPngSources.h"
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/drawing/LayerImageFile.h"
#include "ui/SystemColors.h"

namespace {
namespace fs = std::filesystem;
// These tests compare three things: pixel dumps the generator writes, the packed files in the
// resource folder, and what the manager returns after loading them. The suite setup makes the
// dumps once, and each test's setup stops the test if that run failed or the tile store did not
// start. The store belongs to the fixture, so layers and managers local to a test body are gone
// before it ends. With the update variable set to 1, setup also rewrites the packed files in the
// source folder before the test body runs.
const std::string kInstall = QON_RESOURCES_DIR;
const std::string kRes = kInstall + "/res";
const char* const kFiles[] = {"cmnres.qlf", "btninc.qlf", "btndec.qlf", "btnmenu.qlf", "mark.qlf"};

// The process id in the name keeps parallel runs apart, and whatever an earlier process with the
// same id left there is removed first. The caller deletes the folder.
std::string TempDir(const std::string& name) {
  const char* t = std::getenv("QON_TEST_TMP");
  fs::path p = fs::path(t ? t : "/tmp") / (name + "_" + std::to_string(getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

// Returns the raw status of std::system, so callers compare it only with 0. The generator's output
// is discarded, which leaves this status as the only sign of failure.
int Python(const std::string& args) {
  return std::system((QON_TEST_PYTHON " " + kRes + "/make_resources.py " + args + " >/dev/null 2>&1").c_str());
}

// The pixels are in the order CopyRectPixels fills its buffer, because the two vectors are
// compared whole.
struct Drawn {
  std::string name;
  int32_t left = 0, top = 0, w = 0, h = 0;
  std::vector<uint32_t> pixels;
};

// The generator's images of one file.
std::vector<Drawn> ReadPixels(const std::string& path) {
  // A file that cannot be opened reads as empty and gives an empty list, which the caller's count
  // check then catches.
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Drawn> out;
  size_t at = 0;
  // Reads low byte first and moves the shared position on, so the order of the calls below is the
  // file's field order. Bytes 0x34 0x12 give 0x1234.
  auto u16 = [&]() {
    const uint32_t v = uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
    at += 2;
    return v;
  };
  // A record is a name length, the name, four 16-bit fields, then 4 bytes per pixel. Only the
  // start of a record is checked against the end of the data, so records must be complete.
  while (at + 2 <= b.size()) {
    Drawn d;
    const uint32_t n = u16();
    d.name.assign(reinterpret_cast<const char*>(&b[at]), n);
    at += n;
    // The cast through int16_t restores the sign of an offset: 0xFFFE becomes -2. Width and height
    // stay unsigned.
    d.left = int16_t(u16());
    d.top = int16_t(u16());
    d.w = int32_t(u16());
    d.h = int32_t(u16());
    for (int32_t i = 0; i < d.w * d.h; ++i, at += 4)
      d.pixels.push_back(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                         uint32_t(b[at + 3]) << 24);
    out.push_back(std::move(d));
  }
  return out;
}

// Loads one file without going through the manager. The caller owns the layer.
QonZLayer* LoadQlf(const std::string& path) {
  return LoadLayerImageFile(path.c_str(), 1, 0xFF, 4, nullptr, 0, 0, nullptr, 0, 0, nullptr, false, false, false,
                            false, false, nullptr);
}

class CBrelResMgrTest : public ::testing::Test {
protected:
  // The generator runs once for the suite.
  static void SetUpTestSuite() {
    // The path is stored before the generator runs because teardown removes that folder even if
    // the run fails.
    pixels = TempDir("respixels");
    drawnOk = Python("--pixels " + pixels) == 0;
  }
  static void TearDownTestSuite() { fs::remove_all(pixels); }
  void SetUp() override {
    ASSERT_TRUE(store.Ok());
    ASSERT_TRUE(drawnOk) << QON_TEST_PYTHON " is needed";
    const char* update = std::getenv("QON_UPDATE_RESOURCES");
    if (update && std::string(update) == "1") {
      // The PNG sources drawn again, then packed.
      ASSERT_EQ(Python("--png " + kRes + "/png"), 0);
      for (const char* f : kFiles) {
        std::vector<QonZBSBitmap*> elements;
        // Drops the four characters of ".qlf", so "btninc.qlf" takes its sources from the folder
        // "png/btninc".
        const std::string stem = std::string(f).substr(0, std::string(f).size() - 4);
        for (const cbrel_test::PngSource& d : cbrel_test::ReadPngSources(kRes + "/png/" + stem))
          elements.push_back(cbrel_test::BitmapOf(d));
        ASSERT_FALSE(elements.empty()) << f;
        auto layer = cbrel_test::LayerOf(elements);
        ASSERT_EQ(CBrelWriteLayerFile((kRes + "/" + f).c_str(), layer.get()), 0) << f;
      }
    }
  }
  plat_test::DialogScope scope;
  cbrel_test::TileStore store;
  // Static because the suite-wide setup has no fixture object; each test gets a new fixture but
  // sees the same dumps.
  static inline std::string pixels;
  static inline bool drawnOk = false;
};
}  // namespace

TEST_F(CBrelResMgrTest, FilesHoldWhatTheGeneratorDraws) {
  EXPECT_EQ(Python("--check " + kRes), 0);
  for (const char* f : kFiles) {
    SCOPED_TRACE(f);
    const std::vector<Drawn> drawn = ReadPixels(pixels + "/" + f + ".pixels");
    std::unique_ptr<QonZLayer> layer(LoadQlf(kRes + "/" + f));
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->GetCount(), int32_t(drawn.size()));
    // Elements are matched by index, so the order in the packed file must be the order the
    // generator draws in.
    for (int32_t i = 0; i < layer->GetCount(); ++i) {
      auto* b = static_cast<QonZBSBitmap*>(layer->GetElement(i));
      ASSERT_EQ(b->GetObjectType(), QonZBSBitmap::kType);
      EXPECT_STREQ(b->GetName(), drawn[size_t(i)].name.c_str());
      QonZRect r;
      b->GetTccb(-1)->GetRect(&r);
      ASSERT_EQ(r, QonZRect(drawn[size_t(i)].left, drawn[size_t(i)].top, drawn[size_t(i)].left + drawn[size_t(i)].w,
                            drawn[size_t(i)].top + drawn[size_t(i)].h));
      std::vector<uint32_t> px(drawn[size_t(i)].pixels.size());
      // The source rectangle keeps the image's own offset while the target starts at (0, 0), so
      // the buffer lines up with the dump whatever left and top are.
      ASSERT_EQ(b->GetTccb(-1)->CopyRectPixels(r, QonZRect(0, 0, r.right - r.left, r.bottom - r.top), px.data(),
                                               r.right - r.left, r.bottom - r.top),
                0);
      EXPECT_EQ(px, drawn[size_t(i)].pixels) << i;
    }
  }
  // The check notices a broken file.
  const std::string broken = TempDir("resbroken");
  for (const char* f : kFiles) fs::copy_file(kRes + "/" + f, broken + "/" + f);
  // Only one of the five copies is cut, by 3 bytes, so the check has to fail on a single damaged
  // file.
  fs::resize_file(broken + "/btninc.qlf", fs::file_size(broken + "/btninc.qlf") - 3);
  EXPECT_NE(Python("--check " + broken), 0);
  fs::remove_all(broken);
}

TEST_F(CBrelResMgrTest, LoadsTheInstalledImagesAndLooksThemUp) {
  CBrelResMgr m;
  EXPECT_FALSE(m.IsLoaded());
  ASSERT_EQ(m.LoadResources(kInstall), 0);
  EXPECT_TRUE(m.IsLoaded());
  for (const char* n : {"INCBUTTON", "DECBUTTON", "MENUBUTTON", "MARKIMAGE"}) EXPECT_NE(m.GetImage(n), nullptr) << n;
  // Image names are case-sensitive, and a tile name such as PROD_LPF is not an image name;
  // FindTile finds it further down.
  for (const char* n : {"incbutton", "IncButton", "PROD_LPF", ""}) EXPECT_EQ(m.GetImage(n), nullptr) << n;
  EXPECT_EQ(m.GetImage("INCBUTTON")->GetCount(), 8);
  // The arrows point the way they step: black pixels per column fall
  // towards the tip (right for the increment, left for the decrement).
  for (const char* n : {"INCBUTTON", "DECBUTTON"}) {
    auto* b = static_cast<QonZBSBitmap*>(m.GetImage(n)->GetElement(0));
    QonZRect r;
    b->GetTccb(-1)->GetRect(&r);
    std::vector<int32_t> columns;
    for (int32_t x = r.left; x < r.right; ++x) {
      int32_t black = 0;
      for (int32_t y = r.top; y < r.bottom; ++y) black += cbrel_test::PixelOf(b, x, y) == 0xFF000000u;
      // Columns without black are left out, so the margins around the arrow do not count.
      if (black) columns.push_back(black);
    }
    // The decrement arrow counts 1, 3, 5, 7 from left to right; reversed, it matches the same list
    // as the increment arrow.
    if (std::string(n) == "DECBUTTON") std::reverse(columns.begin(), columns.end());
    EXPECT_EQ(columns, (std::vector<int32_t>{7, 5, 3, 1})) << n;
  }
  for (const char* n : {"PROD_LPF", "PROD_EXPOSURE", "PROD2_COLOR_TEMP", "HILIGHT_HIGHEST_FACT"})
    EXPECT_NE(m.FindTile(n), nullptr) << n;
  EXPECT_EQ(m.FindTile("prod_lpf"), nullptr);
  EXPECT_EQ(m.GetCount(), 7);
  m.Clear();
  EXPECT_FALSE(m.IsLoaded());
  EXPECT_EQ(m.GetImage("INCBUTTON"), nullptr);
  // The installation folder as a path object, with and without the
  // closing slash.
  QonYPathSpecA install, installSlash, nowhere;
  ASSERT_EQ(install.SetPath(kInstall.c_str()), 0);
  ASSERT_EQ(installSlash.SetPath((kInstall + "/").c_str()), 0);
  ASSERT_EQ(nowhere.SetPath((kInstall + "/nowhere").c_str()), 0);
  EXPECT_EQ(CBrelResMgr().LoadResources(installSlash), 0);
  // Loads into the manager that was just cleared, which shows it can be used again.
  EXPECT_EQ(m.LoadResources(install), 0);
  EXPECT_NE(m.GetImage("MARKIMAGE"), nullptr);
  EXPECT_EQ(CBrelResMgr().LoadResources(nowhere), CBrelResMgr::kNotInstalled);
  EXPECT_EQ(CBrelResMgr().LoadResources(QonYPathSpecA()), CBrelResMgr::kNotInstalled);
}

// Loading stops at the first missing file but keeps the earlier images. The mark file is present
// in this folder, yet its image stays null because the menu file before it is missing.
TEST_F(CBrelResMgrTest, MissingFilesAnswerNotInstalledAndKeepWhatLoaded) {
  const std::string folder = TempDir("resmissing");
  fs::create_directories(folder + "/res");
  for (const char* f : kFiles)
    if (std::string(f) != "btnmenu.qlf") fs::copy_file(kRes + "/" + f, folder + "/res/" + f);
  CBrelResMgr m;
  EXPECT_EQ(m.LoadResources(folder), CBrelResMgr::kNotInstalled);
  EXPECT_TRUE(m.IsLoaded());
  EXPECT_NE(m.GetImage("INCBUTTON"), nullptr);
  EXPECT_NE(m.GetImage("DECBUTTON"), nullptr);
  EXPECT_EQ(m.GetImage("MENUBUTTON"), nullptr);
  EXPECT_EQ(m.GetImage("MARKIMAGE"), nullptr);  // never tried
  CBrelResMgr none;
  EXPECT_EQ(none.LoadResources(folder + "/nowhere"), CBrelResMgr::kNotInstalled);
  EXPECT_FALSE(none.IsLoaded());
  // A common file that is no container.
  std::ofstream(folder + "/res/cmnres.qlf", std::ios::trunc) << "not a container";
  EXPECT_EQ(none.LoadResources(folder), CBrelResMgr::kNotInstalled);
  fs::remove_all(folder);
}

TEST_F(CBrelResMgrTest, InstalledButtonsKeepNoReferenceColourUnderAnotherColourTable) {
  CBrelResMgr m;
  ASSERT_EQ(m.LoadResources(kInstall), 0);
  plat_test::Probe parent;
  ASSERT_TRUE(parent.Create(0, "panel", 0, plat::Rect{0, 0, 200, 100}, plat::WindowHandle{}));
  parent.ShowWindow(plat::kSwShow);
  // The replacement table is shared by all buttons, not held per button, and stays set through
  // every redraw below. Indexes it does not list fall through to the layer's own colours.
  CBrelTccbButton::SetSysColorSource([](int32_t index) {
    switch (index) {
      case plat::kColorButtonHighlight: return plat::Rgb(250, 250, 190);
      case plat::kColorButtonFace: return plat::Rgb(60, 90, 120);
      case plat::kColorButtonShadow: return plat::Rgb(30, 50, 70);
      case plat::kColor3dDarkShadow: return plat::Rgb(5, 10, 15);
      case plat::kColorGrayText: return plat::Rgb(150, 60, 60);
      default: return plat::GetSysColor(index);
    }
  });
  const std::set<plat::ColorRef> references = {plat::Rgb(255, 255, 255), plat::Rgb(236, 233, 216),
                                               plat::Rgb(172, 168, 153), plat::Rgb(113, 111, 100),
                                               plat::Rgb(128, 128, 128)};
  for (const char* n : {"INCBUTTON", "DECBUTTON", "MENUBUTTON"}) {
    CBrelTccbButton b;
    ASSERT_TRUE(b.Create(plat::Rect{10, 10, 40, 40}, parent.Handle(), 7, m.GetImage(n)));
    EXPECT_TRUE(b.FitToImage());
    // Runs through every combination of the three state bits.
    for (uint32_t state = 0; state < 8; ++state) {
      b.SetState(state);
      b.Redraw();
      auto bitmap = b.ClientBitmap();
      int32_t found = 0;
      for (int32_t y = 0; y < bitmap->Height(); ++y)
        for (int32_t x = 0; x < bitmap->Width(); ++x) found += int32_t(references.count(bitmap->GetPixel(x, y)));
      EXPECT_EQ(found, 0) << n << " state " << state;
      // The corner is the shadow colour only when bit 1 is set and bit 4 is not, so in states 1
      // and 3. The other six states show the highlight.
      EXPECT_EQ(bitmap->GetPixel(0, 0), state & 1 && !(state & 4) ? plat::Rgb(30, 50, 70) : plat::Rgb(250, 250, 190));
    }
  }
  // Restores the default source, since a static setting would otherwise carry over into later
  // tests.
  CBrelTccbButton::SetSysColorSource(nullptr);
  // The manager's own images stay in the reference colours.
  uint32_t p = 0;
  // Recolouring must work on the button's own copies: after three buttons were made from these
  // images, the corner pixel is still reference white.
  static_cast<QonZBSBitmap*>(m.GetImage("INCBUTTON")->GetElement(0))->GetTccb(-1)->GetPixel(0, 0, &p);
  EXPECT_EQ(p, cbrel_test::Argb(255, 255, 255));
  parent.DestroyWindow();
}
