// The controller's painting shown through the X11 back end: a plain
// top-level window whose paint handler calls DrawPreview, under a private
// Xvfb. What the server shows (ImageMagick's import) equals the picture the
// same draw makes in a memory bitmap, byte for byte: a 5 x 5 window of
// frames with their mark icons, and a zoomed preview beside the histogram
// band. Skipped, saying so, without Xvfb or import.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Brelmonte/tests/BrelmonteFakeOps.h"
#include "Brelmonte/tests/BrelmonteMainDrawSupport.h"
#include "ui/MessageQueue.h"
#include "ui/Window.h"
#include "ui/WindowMessages.h"
#include "ui/x11/tests/XvfbFixture.h"
#include "platform/tests/RequiredTool.h"

namespace {

using breldraw::Canvas;
using breldraw::CellLayer;
using breldraw::DrawController;

constexpr int32_t kWidth = 420;
constexpr int32_t kHeight = 300;

// The main dialog's stand-in: paints the preview area (its whole client)
// through the controller.
class PreviewWindow : public plat::Window {
public:
  explicit PreviewWindow(BrelmonteMain* m) : m_(m) {}
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override {
    if (message == plat::kWmPaint) {
      plat::PaintContext pc(*this);
      const plat::Rect c = GetClientRect();
      m_->DrawPreview(&pc.Dc(), QonZRect(c.left, c.top, c.right, c.bottom));
      ++paints;
      return 0;
    }
    return plat::Window::WindowProc(message, w, l);
  }
  int32_t paints = 0;

private:
  BrelmonteMain* m_;
};

class BrelmonteMainX11 : public plat_test::XvfbFixture<800, 600> {
protected:
  void SetUp() override {
    plat_test::XvfbFixture<800, 600>::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (plat_test::FindOnPath("import").empty()) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
    ASSERT_TRUE(store.Ok());
    painter = std::make_unique<breldraw::Painter>();
    ASSERT_TRUE(painter->Ok());
  }
  void TearDown() override {
    painter.reset();
    plat_test::XvfbFixture<800, 600>::TearDown();
  }
  // The window's pixels as the server holds them, RGB rows.
  std::string Screen(PreviewWindow& w) {
    backend_->Sync();
    return plat_test::RunAndRead(
        {"import", "-display", server_->Display(), "-window", Id(w.Handle()), "-depth", "8", "rgb:-"});
  }
  static std::string Rgb(const Canvas& c) {
    std::string out;
    for (int32_t y = 0; y < c.bitmap->Height(); ++y)
      for (int32_t x = 0; x < c.bitmap->Width(); ++x) {
        const plat::ColorRef p = c.At(x, y);
        out += char(plat::RedOf(p));
        out += char(plat::GreenOf(p));
        out += char(plat::BlueOf(p));
      }
    return out;
  }
  // Shows the controller's preview area in a new top-level window, and
  // compares the server's picture with the memory draw.
  void ShowAndCompare(DrawController& m, const char* what) {
    PreviewWindow w(&m);
    ASSERT_TRUE(w.Create(0, what, plat::kWsPopup | plat::kWsVisible, plat::Rect{30, 40, 30 + kWidth, 40 + kHeight}, {}));
    for (int32_t i = 0; i < 5; ++i) Pump();
    EXPECT_GE(w.paints, 1);
    const std::string screen = Screen(w);
    Canvas c(kWidth, kHeight, 0x00FF00FF);
    ASSERT_EQ(0, m.DrawPreview(c.dc.get(), QonZRect(0, 0, kWidth, kHeight)));
    const std::string memory = Rgb(c);
    ASSERT_EQ(memory.size(), screen.size()) << what << ": import read no picture of the window";
    size_t differing = 0;
    for (size_t i = 0; i < memory.size(); ++i) differing += memory[i] != screen[i];
    EXPECT_EQ(0u, differing) << what;
    // Not a blank picture: the draw shows more than one colour.
    EXPECT_NE(c.CountOther(QonZRect(0, 0, kWidth, kHeight), c.At(kWidth - 1, kHeight - 1)), 0);
    w.DestroyWindow();
    Pump();
  }
  brelpreview::TileStore store;
  std::unique_ptr<breldraw::Painter> painter;
  brelfake::Scope fakes;
};

TEST_F(BrelmonteMainX11, GridWindowWithMarksShowsWhatTheMemoryDrawShows) {
  DrawController m;
  QonZObjRef icons(breldraw::MakeBitmapIconSet());
  m.SetMarkImages(icons.object);
  m.SetLayerCreationSuspended(true);
  m.OpenFrames(30);
  const uint32_t marks[] = {1 | 4 | 32, 2, 8 | 16, 63, 0, 4};
  for (int32_t i = 0; i < 30; ++i) m.GetFileData(i)->SetUserMark(int32_t(marks[i % 6]));
  m.SetPreviewRect(0, 0, kWidth, kHeight, 0);
  m.SetDisplayType(25, true, false);
  m.SetStartListIndex(0, 25, false);
  for (int32_t k = 0; k < 25; k += 2) {
    ASSERT_TRUE(m.SetCellLayer(k, CellLayer(0xFF000000u | uint32_t(0x0A1428 * (k + 1)))));
    ASSERT_EQ(0, m.UpdateMark(m.GetListData(k, 25), false));
  }
  ShowAndCompare(m, "grid");
}

TEST_F(BrelmonteMainX11, ZoomedPreviewBesideTheHistogramBandShowsWhatTheMemoryDrawShows) {
  DrawController m;
  m.histogram = breldraw::RampHistogram;
  m.OpenFrames(1);
  m.build = [] {
    auto* layer = new QonGLayer();
    QonZObjRef preview(new brelpreview::SizedPreview(QonZRect(0, 0, 400, 300)));
    layer->SetPreviewElement(&preview);
    QonZTccb* image = breldraw::MakeImage(40, 30, [](int32_t x, int32_t y) {
      return 0xFF000000u | (uint32_t(x * 6) << 16) | (uint32_t(y * 8) << 8) | uint32_t((x ^ y) & 1 ? 0xC0 : 0x20);
    });
    auto* e = new QonZBSBitmap(image);
    QonZScaleOffset s;
    s.SetXY(10.0, 0, 0);
    e->SetPlacement(s, nullptr);
    layer->InsertElement(e, -2, nullptr, nullptr, false, 0);
    return layer;
  };
  m.ShowPreview(kWidth, kHeight);
  ASSERT_NE(nullptr, m.GetPreviewLayer());
  // ShowPreview places the area at (10, 20); the window's client is the
  // area here.
  m.SetPreviewRect(0, 0, kWidth, kHeight, 0);
  m.SetPreviewPanelMode(3);
  m.SetZoomType(4, 0);  // 200 per cent
  EXPECT_NEAR(2.0, m.GetZoomTransform().GetScale(), 1e-9);
  ShowAndCompare(m, "zoomed preview");
}

}  // namespace
