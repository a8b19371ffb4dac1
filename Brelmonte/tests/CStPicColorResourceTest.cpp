// The colour picker's shipped chart "col.qlf" of the installation folder:
// the checked-in file against the python3 generator that draws it, and
// the white-balance page of the detailed dialog, given the installation
// folder, picking the generator's colours from it. With
// QON_UPDATE_RESOURCES=1 the file is packed again from the generator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/CBrelLayerFile.h"
#include "Brelmonte/CDlgControlPages.h"
#include "Brelmonte/tests/CBrelTestSupport.h"
#include "Brelmonte/tests/CDlgControlFakes.h"
#include "Brelmonte/tests/ControlPngSources.h"
#include "QonBasicLibs/drawing/LayerImageFile.h"

namespace {
namespace fs = std::filesystem;
const std::string kInstall = QON_RESOURCES_DIR;
// Built from the constant above, which is initialised first because it is defined earlier in the
// same file.
const std::string kChart = kInstall + "/col.qlf";

// The generator's chart: its element name, place and 0xAARRGGBB pixels.
bool Draw(cbrel_test::PngSource* out) {
  const char* t = std::getenv("QON_TEST_TMP");
  // The process id in the name keeps test processes running side by side from overwriting each
  // other's pixels.
  const fs::path file = fs::path(t ? t : "/tmp") / ("col_" + std::to_string(getpid()) + ".pixels");
  const std::string command =
      QON_TEST_PYTHON " '" + kInstall + "/make_col.py' --pixels '" + file.string() + "' 2>/dev/null";
  // A missing interpreter and a failing script both end here with a nonzero status; the script's
  // own messages are discarded.
  if (std::system(command.c_str()) != 0) return false;
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(file);
  size_t at = 0;
  // Reads a little-endian 16-bit value. Past the end it yields 0 but still moves on, so a file cut
  // short in its header fails one of the size checks below instead of being read out of bounds.
  auto u16 = [&] {
    const uint32_t v = at + 2 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 : 0;
    at += 2;
    return v;
  };
  const uint32_t n = u16();
  if (at + n > b.size()) return false;
  out->name.assign(reinterpret_cast<const char*>(&b[at]), n);
  at += n;
  // The cast restores the sign, so a stored 0xFFFF becomes -1; width and height stay unsigned.
  out->left = int16_t(u16());
  out->top = int16_t(u16());
  out->w = int32_t(u16());
  out->h = int32_t(u16());
  // The rest must be exactly four bytes a pixel, with nothing missing or left over: a 102 by 102
  // chart needs 41616 bytes.
  if (b.size() != at + size_t(out->w) * size_t(out->h) * 4) return false;
  // The bytes come as blue, green, red, alpha, so the bytes 00 00 FF FF become 0xFFFF0000, an
  // opaque red.
  for (; at < b.size(); at += 4)
    out->pixels.push_back(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                          uint32_t(b[at + 3]) << 24);
  return true;
}

class CStPicColorResource : public dlgc_test::DialogFixture {
protected:
  // The generator runs once for the whole suite. Its result is only kept here; SetUp reports a
  // failure in each test, before the dialog is set up.
  static void SetUpTestSuite() { drawnOk = Draw(&drawn); }
  void SetUp() override {
    ASSERT_TRUE(drawnOk) << QON_TEST_PYTHON " is needed";
    dlgc_test::DialogFixture::SetUp();
    const char* update = std::getenv("QON_UPDATE_RESOURCES");
    // The file is rewritten before the test body runs, so in this mode the tests already read the
    // new chart.
    if (update && std::string(update) == "1") {
      QonZBSBitmap* element = cbrel_test::BitmapOf(drawn);
      ASSERT_NE(element, nullptr);
      auto layer = cbrel_test::LayerOf({element});
      ASSERT_EQ(CBrelWriteLayerFile(kChart.c_str(), layer.get()), 0);
    }
  }
  // The generator's colour at a chart point as the page shows it.
  static std::string Expected(int32_t x, int32_t y) {
    // Rows are stored from the top one after another, so (0, 50) is pixel 50 * 102 + 0 = 5100. The
    // point is not checked and must lie inside the chart.
    const uint32_t p = drawn.pixels[size_t(y) * size_t(drawn.w) + size_t(x)];
    char text[48];
    std::snprintf(text, sizeof text, "R=%u, G=%u, B=%u", (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    return text;
  }
  static inline cbrel_test::PngSource drawn;
  static inline bool drawnOk = false;
};

}  // namespace

TEST_F(CStPicColorResource, TheShippedChartHoldsWhatTheGeneratorDraws) {
  ASSERT_EQ(drawn.w, 102);
  ASSERT_EQ(drawn.h, 102);
  std::unique_ptr<QonZLayer> layer(LoadLayerImageFile(kChart.c_str(), 1, 0xFF, 4, nullptr, 0, 0, nullptr, 0, 0,
                                                      nullptr, false, false, false, false, false, nullptr));
  ASSERT_NE(layer, nullptr) << kChart;
  ASSERT_EQ(layer->GetCount(), 1);
  // The layer keeps the element, so this pointer is good only as long as the layer is.
  auto* b = dynamic_cast<QonZBSBitmap*>(layer->GetElement(0));
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->GetName(), drawn.name.c_str());
  QonZRect r;
  b->GetTccb(-1)->GetRect(&r);
  // The right and bottom edges are exclusive: left plus 102, not 101.
  ASSERT_EQ(r, QonZRect(drawn.left, drawn.top, drawn.left + drawn.w, drawn.top + drawn.h));
  std::vector<uint32_t> px(drawn.pixels.size());
  // The source rectangle is in the layer's coordinates and the target starts at 0,0, so the buffer
  // lines up with the generator's pixels whatever the chart's place. It must already have its full
  // size.
  ASSERT_EQ(b->GetTccb(-1)->CopyRectPixels(r, QonZRect(0, 0, drawn.w, drawn.h), px.data(), drawn.w, drawn.h), 0);
  EXPECT_EQ(px, drawn.pixels);
}

TEST_F(CStPicColorResource, TheWhiteBalancePagePicksTheShippedChartsColours) {
  // The folder is set before the dialog is shown, so that the page has it when it loads the chart.
  dlg->m_resourceFolder = kInstall;
  Show(*panel_test::Fixture());
  PageButton(1);
  auto* page = dynamic_cast<brelwin::CDlgControl2*>(dlg->CurrentPage());
  ASSERT_NE(page, nullptr);
  CStPicColor* picker = page->Picker();
  ASSERT_NE(picker, nullptr);
  ASSERT_NE(picker->m_chart, nullptr) << "the page did not load " << kChart;
  // Corners, a hue at full colour, a dark one and the grey ramp.
  const struct {
    int32_t x, y;
  } points[] = {{0, 0}, {101, 101}, {0, 50}, {30, 50}, {60, 75}, {95, 40}, {45, 20}};
  for (const auto& p : points) {
    // The chart is drawn unscaled from the picker's corner, so a chart point serves directly as
    // the mouse position; 101 is the last column and row.
    picker->SendMessage(plat::kWmLButtonDown, plat::kMkLButton, plat::MakeLParam(p.x, p.y));
    picker->SendMessage(plat::kWmLButtonUp, 0, plat::MakeLParam(p.x, p.y));
    EXPECT_EQ(dlgc_test::TextOf(*page, brelwin::CDlgControl2::kIdPickedColour), Expected(p.x, p.y))
        << p.x << "," << p.y;
  }
  // These fixed colours pin the generator itself, since the loop above takes its expected values
  // from the generator's own pixels.
  EXPECT_EQ(Expected(0, 50), "R=255, G=0, B=0");
  EXPECT_EQ(Expected(0, 0), "R=255, G=255, B=255");
  EXPECT_EQ(Expected(101, 101), "R=0, G=0, B=0");
}
