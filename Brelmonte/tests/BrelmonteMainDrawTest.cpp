// Painting the preview area: the flat fills round the cells, cells with and
// without layers, the preview layer, re-entry turned into invalidation,
// golden pictures of a 5 x 5 window and of bands, and the display thread
// across a change of frame: its areas of the frame left, and its tile being
// read, which the change does not wait for.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "Brelmonte/tests/BrelmonteFakeOps.h"
#include "Brelmonte/tests/BrelmonteMainDrawSupport.h"
#include "QonBasicLibs/QonY/text/TextObjectServices.h"
#include "QonBasicLibs/drawing/DrawingObjectServices.h"
#include "QonE/preview/tests/SlowLineSource.h"
#include "QonE/server/QonEImageServerTccb.h"
#include "QonG/ui/QonGLayerDisp.h"
#include "platform/Threads.h"
#include "ui/tests/GoldenImage.h"

namespace {

using breldraw::Canvas;
using breldraw::CellLayer;
using breldraw::DrawController;

constexpr plat::ColorRef kSentinel = 0x00FF00FF;  // magenta: never painted by the controller

// A develop preview of one colour over a w x h image, as the develop chain
// gives one: its level is an image node.
QonEBSPreview* SolidPreview(int32_t w, int32_t h, uint32_t argb) {
  QonZTccb* image = breldraw::MakeImage(w, h, [=](int32_t, int32_t) { return argb; });
  if (image == nullptr) return nullptr;
  QonZObjRef node(new QonEImageServerTccb());
  auto* server = static_cast<QonEImageServerTccb*>(node.object);
  const int16_t st = server->SetTccb(image, nullptr, nullptr, nullptr, nullptr, nullptr);
  image->DeleteSelf();
  if (st != 0) return nullptr;
  auto* preview = new QonEBSPreview();
  preview->SetImageServer(server);
  return preview;
}

// The window's area-ready callback that delivers nothing: what the thread
// renders stays queued until the test draws it.
class HeldAreas : public QonGLayerDispThreadCallBack {
public:
  bool CanDelete() override { return true; }
  void OnAreaReady() override {}
};

bool WaitUntil(const std::function<bool()>& ready) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    plat::SleepMs(2);
  }
  return true;
}

class BrelmonteMainDraw : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(store.Ok());
    ASSERT_TRUE(painter.Ok());
  }
  // n frames in a layout of the type over (0, 0, w, h), the window at 0,
  // without requests for their layers.
  void Layout(int32_t type, int32_t n, int32_t w, int32_t h) {
    m.SetLayerCreationSuspended(true);
    m.OpenFrames(n);
    m.SetPreviewRect(0, 0, w, h, 0);
    m.SetDisplayType(type, true, false);
    m.SetStartListIndex(0, type, false);
    m.TakeInvalidated();
  }
  // Two frames whose layers hold the preview made for each frame index, the
  // preview shown at 200 x 150 and the display thread running over it with
  // a callback that delivers nothing (what it renders stays queued).
  void StartDisplay(const std::function<QonEBSPreview*(int32_t)>& previewOf) {
    m.OpenFrames(2);
    m.build = [this, previewOf] {
      auto* layer = new QonGLayer();
      QonZObjRef preview(previewOf(m.GetCurrentFileData()->fileIndex));
      layer->SetPreviewElement(&preview);
      return layer;
    };
    m.ShowPreview(200, 150);
    ASSERT_NE(nullptr, m.GetPreviewLayer());
    m.GetLayerDisp().SetRenderArea(QonZRect(10, 20, 210, 170));
    m.GetLayerDisp().SetCallBack(&held);
    m.SetLayerDispActive(true);
  }
  void TearDown() override {
    m.SetLayerDispActive(false);
    m.GetLayerDisp().SetCallBack(nullptr);
  }
  brelpreview::TileStore store;
  breldraw::Painter painter;
  brelfake::Scope fakes;
  DrawController m;
  QonZObjRef held{new HeldAreas};
};

// The 5 x 5 window: cells 0, 1, 7 and 24 with coloured layers, cell 3 with
// an empty layer, the rest without; the band right of the grid is the
// background.
TEST_F(BrelmonteMainDraw, GoldenGridWindowWithFilledEmptyAndMissingCells) {
  Layout(25, 30, 300, 220);
  ASSERT_GE(m.GetCellCount(), 25);
  ASSERT_TRUE(m.SetCellLayer(0, CellLayer(0xFFE03030)));
  ASSERT_TRUE(m.SetCellLayer(1, CellLayer(0xFF30A0E0)));
  ASSERT_TRUE(m.SetCellLayer(7, CellLayer(0xFFF0D020)));
  ASSERT_TRUE(m.SetCellLayer(24, CellLayer(0xFF40C040)));
  ASSERT_TRUE(m.SetCellLayer(3, new QonGLayer()));
  Canvas c(300, 220, kSentinel);
  EXPECT_EQ(0, m.DrawPreview(c.dc.get(), QonZRect(0, 0, 300, 220)));
  EXPECT_GOLDEN(*c.bitmap, "BrelmonteMainDraw_grid25");

  QonZRect used, cell2, cell3;
  m.GetUsedPreviewRect(&used);
  m.GetKomaRect(&cell2, 2);
  m.GetKomaRect(&cell3, 3);
  EXPECT_EQ(0, c.CountOther(QonZRect(used.right, 0, 300, 220), plat::ColorRef(m.GetBackgroundColour())));
  EXPECT_EQ(0, c.CountOther(cell2, 0)) << "a cell without a layer is black";
  // The empty layer shows the display's own background, not black.
  EXPECT_EQ(0, c.CountOther(cell3, c.At(cell3.left, cell3.top)));
  EXPECT_NE(0u, c.At(cell3.left, cell3.top));
  EXPECT_EQ(c.CountOther(QonZRect(0, 0, 300, 220), kSentinel), 300 * 220) << "every pixel painted";
  EXPECT_TRUE(m.TakeInvalidated().empty());
  EXPECT_FALSE(m.IsDrawing());
}

// Clips against the used rectangle: only the bands of the clip outside it
// are filled, and cells are cut to the clip.
TEST_F(BrelmonteMainDraw, FillsOnlyTheClipsBandsOutsideTheCells) {
  struct Case {
    const char* name;
    int32_t type, w, h;
    QonZRect clip;
  };
  const std::vector<Case> cases = {
      {"25: clip right of the grid", 25, 300, 220, QonZRect(220, 10, 290, 200)},
      {"5: below the bands", 5, 320, 203, QonZRect(0, 0, 320, 203)},
      {"5: clip over the last band's edge", 5, 320, 203, QonZRect(50, 150, 200, 203)},
      {"25: clip across the grid's right edge", 25, 300, 220, QonZRect(150, 30, 260, 90)},
      {"1000: clip over everything", 1000, 603, 400, QonZRect(0, 0, 603, 400)},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    DrawController h;
    h.SetLayerCreationSuspended(true);
    h.OpenFrames(40);
    h.SetPreviewRect(0, 0, cs.w, cs.h, 0);
    h.SetDisplayType(cs.type, true, false);
    h.SetStartListIndex(0, cs.type, false);
    for (int32_t k = 0; k < h.GetCellCount(); ++k) h.SetCellLayer(k, CellLayer(0xFF2040C0));
    Canvas c(cs.w, cs.h, kSentinel);
    ASSERT_EQ(0, h.DrawPreview(c.dc.get(), cs.clip));
    QonZRect used;
    h.GetUsedPreviewRect(&used);
    const plat::ColorRef bg = plat::ColorRef(h.GetBackgroundColour());
    for (int32_t y = 0; y < cs.h; ++y)
      for (int32_t x = 0; x < cs.w; ++x) {
        const bool inClip = x >= cs.clip.left && x < cs.clip.right && y >= cs.clip.top && y < cs.clip.bottom;
        const bool inUsed = x >= used.left && x < used.right && y >= used.top && y < used.bottom;
        const plat::ColorRef p = c.At(x, y);
        if (!inClip) {
          ASSERT_EQ(kSentinel, p) << "painted outside the clip at " << x << "," << y;
        } else if (!inUsed) {
          ASSERT_EQ(bg, p) << "band at " << x << "," << y;
        } else {
          ASSERT_NE(kSentinel, p) << "cell left unpainted at " << x << "," << y;
          ASSERT_NE(bg, p) << "cell filled with the background at " << x << "," << y;
        }
      }
  }
}

// A cell shown again by itself (a thumbnail that arrived) in the partly
// shown last row of the thumbnail list is cut at the preview area's bottom:
// the status bar's place below stays as it was.
TEST_F(BrelmonteMainDraw, ACellDrawnAloneEndsAtThePreviewAreasEdge) {
  Layout(1000, 40, 603, 400);  // cells 100 x 145: the third row ends at 435
  ASSERT_GE(m.GetCellCount(), 18);
  plat::DeviceContext* dc = m.GetDrawDC();
  dc->FillRect(plat::Rect{0, 0, 640, 480}, plat::SolidBrush(kSentinel));
  m.ReleaseDrawDC(dc);
  for (int32_t k = 0; k < m.GetCellCount(); ++k) {
    ASSERT_TRUE(m.SetCellLayer(k, CellLayer(0xFF2040C0)));
    m.DrawKomaNow(k);
  }
  const auto& b = *m.DrawnBitmap();
  int32_t inside = 0, below = 0;
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 600; ++x)
      if ((b.GetPixel(x, y) & 0xFFFFFF) != kSentinel) ++(y < 400 ? inside : below);
  EXPECT_EQ(inside, 600 * 400);
  EXPECT_EQ(below, 0);
}

// A caption far wider and taller than its small cell of the 5 x 5 grid
// (a long name at the captions' size, placed below the picture) is drawn
// only inside the cell: its neighbours and the row below keep what they
// showed; inside the cell the caption's ink shows.
TEST_F(BrelmonteMainDraw, ACaptionWiderThanItsCellIsCutAtTheCellsEdges) {
  // The program's own text rendering, the services before given back.
  struct RealText {
    DrawingObjectServices saved = GetDrawingObjectServices();
    RealText() { QonYInstallTextObjectServices(); }
    ~RealText() { SetDrawingObjectServices(&saved); }
  } real;
  Layout(25, 10, 400, 300);
  ASSERT_GE(m.GetCellCount(), 7);
  plat::DeviceContext* dc = m.GetDrawDC();
  dc->FillRect(plat::Rect{0, 0, 640, 480}, plat::SolidBrush(kSentinel));
  m.ReleaseDrawDC(dc);
  QonGLayer* layer = CellLayer(0xFFFFFFFF);
  QonZScaleOffset placement;
  ASSERT_EQ(placement.SetIntOffset(3.0, QonZPoint(20, 900)), 0);
  ASSERT_EQ(layer->AppendText("digicam_corpus_G2_CRW_0313_and_a_much_longer_name.CRW", &placement,
                              "\xEF\xBC\xAD\xEF\xBC\xB3\xE3\x80\x80\xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D", 128),
            0);
  ASSERT_TRUE(m.SetCellLayer(1, layer));
  m.DrawKomaNow(1);
  QonZRect cell;
  m.GetKomaRect(&cell, 1);
  ASSERT_FALSE(cell.IsEmpty());
  const auto& b = *m.DrawnBitmap();
  int32_t outside = 0, ink = 0;
  for (int32_t y = 0; y < 300; ++y)
    for (int32_t x = 0; x < 400; ++x) {
      const uint32_t v = b.GetPixel(x, y) & 0xFFFFFF;
      const bool in = x >= cell.left && x < cell.right && y >= cell.top && y < cell.bottom;
      if (!in && v != kSentinel) ++outside;
      if (in && v != kSentinel && v != 0xFFFFFF) ++ink;
    }
  EXPECT_EQ(outside, 0) << "cell " << cell.left << "," << cell.top << " - " << cell.right << "," << cell.bottom;
  EXPECT_GT(ink, 20);
}

TEST_F(BrelmonteMainDraw, TypeFiveFillsOnlyTheRemainderBelowItsBands) {
  Layout(5, 8, 320, 203);
  QonZRect used;
  m.GetUsedPreviewRect(&used);
  EXPECT_EQ(QonZRect(0, 0, 320, 200), used);
  for (int32_t k = 0; k < 5; ++k) ASSERT_TRUE(m.SetCellLayer(k, CellLayer(0xFF000000u | uint32_t(0x303030 * (k + 1)))));
  Canvas c(320, 203, kSentinel);
  ASSERT_EQ(0, m.DrawPreview(c.dc.get(), QonZRect(0, 0, 320, 203)));
  EXPECT_EQ(0, c.CountOther(QonZRect(0, 200, 320, 203), plat::ColorRef(m.GetBackgroundColour())));
  EXPECT_GOLDEN(*c.bitmap, "BrelmonteMainDraw_bands5");
}

TEST_F(BrelmonteMainDraw, ADrawArrivingDuringADrawInvalidatesAndPaintsNothing) {
  Layout(25, 30, 300, 220);
  for (int32_t k = 0; k < 25; ++k) m.SetCellLayer(k, CellLayer(0xFFE03030));
  Canvas c(300, 220, kSentinel);
  m.SetDrawingByte(true);
  EXPECT_EQ(0, m.DrawKoma(c.dc.get(), 7, QonZRect(0, 0, 300, 220)));
  EXPECT_EQ(std::vector<int32_t>{7}, m.TakeInvalidated());
  EXPECT_EQ(0, c.CountOther(QonZRect(0, 0, 300, 220), kSentinel));
  EXPECT_TRUE(m.IsDrawing()) << "the running draw still owns the byte";
  m.SetDrawingByte(false);
  // Once the draw ended the cell paints again.
  EXPECT_EQ(0, m.DrawKoma(c.dc.get(), 7, QonZRect(0, 0, 300, 220)));
  EXPECT_TRUE(m.TakeInvalidated().empty());
  QonZRect cell;
  m.GetKomaRect(&cell, 7);
  EXPECT_EQ(0, c.CountOther(QonZRect(0, 0, 300, 220), kSentinel) - cell.Width() * cell.Height());

  // In the preview the whole preview is invalidated.
  DrawController p;
  p.OpenFrames(1);
  p.ShowPreview(200, 150);
  ASSERT_NE(nullptr, p.GetPreviewLayer());
  Canvas d(240, 200, kSentinel);
  p.TakeInvalidated();
  p.SetDrawingByte(true);
  EXPECT_EQ(0, p.DrawPreview(d.dc.get(), QonZRect(0, 0, 240, 200)));
  EXPECT_EQ(std::vector<int32_t>{-1}, p.TakeInvalidated());
  EXPECT_EQ(0, d.CountOther(QonZRect(0, 0, 240, 200), kSentinel));
}

TEST_F(BrelmonteMainDraw, BeforeAnythingIsOpenedTheWholeAreaIsBackground) {
  m.SetPreviewRect(10, 5, 110, 85, 0);
  ASSERT_EQ(-1, m.GetDisplayType());
  Canvas c(120, 90, kSentinel);
  ASSERT_EQ(0, m.DrawPreview(c.dc.get(), QonZRect(20, 20, 30, 30)));
  EXPECT_EQ(0, c.CountOther(QonZRect(10, 5, 110, 85), plat::ColorRef(m.GetBackgroundColour())));
  EXPECT_EQ(120 * 90 - 100 * 80, c.CountOther(QonZRect(0, 0, 120, 90), plat::ColorRef(m.GetBackgroundColour())));
}

// The preview layer under the zoom: a frame of 400 x 300 whose picture is
// a colour square, fitted into 200 x 150 at (10, 20).
TEST_F(BrelmonteMainDraw, GoldenPreviewLayerUnderTheZoom) {
  m.OpenFrames(1);
  m.build = [] {
    auto* layer = new QonGLayer();
    QonZObjRef preview(new brelpreview::SizedPreview(QonZRect(0, 0, 400, 300)));
    layer->SetPreviewElement(&preview);
    QonZTccb* image = breldraw::MakeImage(40, 30, [](int32_t x, int32_t y) {
      return 0xFF000000u | (uint32_t(x * 6) << 16) | (uint32_t(y * 8) << 8) | 0x40u;
    });
    auto* e = new QonZBSBitmap(image);
    QonZScaleOffset s;
    s.SetXY(10.0, 0, 0);
    e->SetPlacement(s, nullptr);
    layer->InsertElement(e, -2, nullptr, nullptr, false, 0);
    return layer;
  };
  m.ShowPreview(200, 150);
  ASSERT_NE(nullptr, m.GetPreviewLayer());
  Canvas c(220, 180, kSentinel);
  ASSERT_EQ(0, m.DrawPreview(c.dc.get(), QonZRect(0, 0, 220, 180)));
  EXPECT_GOLDEN(*c.bitmap, "BrelmonteMainDraw_preview");
  // Outside the preview area nothing is painted; the layer display's own
  // placement is the zoom afterwards.
  EXPECT_EQ(kSentinel, c.At(5, 5));
  EXPECT_EQ(kSentinel, c.At(215, 175));
  EXPECT_FALSE(m.GetLayerDisp().GetView() != m.GetZoomTransform());
}

TEST_F(BrelmonteMainDraw, WithoutAPreviewLayerTheBackgroundShowsAndTheGridByteFollowsTheGrid) {
  m.OpenFrames(1);
  m.failDisplay = true;
  m.ShowPreview(200, 150);
  ASSERT_EQ(nullptr, m.GetPreviewLayer());
  Canvas c(220, 180, kSentinel);
  ASSERT_EQ(0, m.DrawPreview(c.dc.get(), QonZRect(0, 0, 220, 180)));
  // The frame that cannot be shown says so in the middle, on the background.
  const std::string failure = m.GetPreviewFailure();
  ASSERT_GE(failure.size(), 13u);
  EXPECT_EQ(failure.substr(failure.size() - 13), "\r\nError画像");
  EXPECT_EQ(0, c.CountOther(QonZRect(10, 20, 210, 60), plat::ColorRef(m.GetBackgroundColour())));
  EXPECT_EQ(0, c.CountOther(QonZRect(10, 150, 210, 170), plat::ColorRef(m.GetBackgroundColour())));
  EXPECT_GT(c.CountOther(QonZRect(10, 60, 210, 150), plat::ColorRef(m.GetBackgroundColour())), 20);
  EXPECT_EQ(kSentinel, c.At(5, 5));

  // The layer display's grid-off byte is the opposite of the grid switch
  // after a rendered-area paint.
  EXPECT_EQ(1, m.GetLayerDisp().gridOff);
  m.SetTrimGrid(true);
  m.DrawThreadRenderingArea();
  EXPECT_EQ(0, m.GetLayerDisp().gridOff);
  m.SetTrimGrid(false);
  m.DrawThreadRenderingArea();
  EXPECT_EQ(1, m.GetLayerDisp().gridOff);
}

// A cell draw lends the layer display the cell's placement and gives its
// own back.
TEST_F(BrelmonteMainDraw, ACellDrawGivesTheDisplayItsPlacementBack) {
  Layout(100, 120, 500, 400);
  ASSERT_TRUE(m.SetCellLayer(13, CellLayer(0xFF30A0E0)));
  QonZScaleOffset own;
  own.SetXY(2.5, 7, 9);
  m.GetLayerDisp().LayerZoomUpdate(own);
  Canvas c(500, 400, kSentinel);
  EXPECT_EQ(0, m.DrawKoma(c.dc.get(), 13, QonZRect(0, 0, 500, 400)));
  EXPECT_FALSE(m.GetLayerDisp().GetView() != own);
  QonZRect cell;
  m.GetKomaRect(&cell, 13);
  // The square sits at 100 units from the cell's corner, 600 units wide.
  const double s = double(cell.Height()) / 1111.0;
  const int32_t x = cell.left + int32_t(100 * s) + 2, y = cell.top + int32_t(100 * s) + 2;
  EXPECT_EQ(plat::Rgb(0x30, 0xA0, 0xE0), c.At(x, y));
  EXPECT_EQ(kSentinel, c.At(cell.right + 1, cell.top + 1)) << "nothing beyond the cell";
  // A clip outside the cell paints nothing.
  Canvas d(500, 400, kSentinel);
  EXPECT_EQ(0, m.DrawKoma(d.dc.get(), 13, QonZRect(0, 0, cell.left, 400)));
  EXPECT_EQ(0, d.CountOther(QonZRect(0, 0, 500, 400), kSentinel));
  // An empty cell is not painted by DrawKoma.
  EXPECT_EQ(0, m.DrawKoma(d.dc.get(), 14, QonZRect(0, 0, 500, 400)));
  EXPECT_EQ(0, d.CountOther(QonZRect(0, 0, 500, 400), kSentinel));
}

// The display thread has rendered areas of frame 0 and queued them (their
// callback not yet delivered) when frame 1 becomes current: none of them
// is drawn over frame 1 afterwards, and frame 1's own areas come from the
// thread, which runs again.
TEST_F(BrelmonteMainDraw, AreasQueuedForTheFrameLeftAreNotDrawnOverTheFrameEntered) {
  const uint32_t colours[2] = {0xFFE02020, 0xFF2040E0};
  ASSERT_NO_FATAL_FAILURE(StartDisplay([&](int32_t frame) { return SolidPreview(400, 300, colours[frame]); }));
  QonGLayerDisp& display = m.GetLayerDisp();

  Canvas first(220, 180, kSentinel);
  ASSERT_EQ(0, m.DrawPreview(first.dc.get(), QonZRect(0, 0, 220, 180)));
  ASSERT_TRUE(WaitUntil([&] { return display.GetQueuedCount() > 0; })) << "frame 0 was not rendered";

  m.SelectFileIndex(1, false, true, true, 0);
  ASSERT_EQ(1, m.GetCurrentFileData()->fileIndex);
  EXPECT_TRUE(display.IsActive());
  Canvas late(220, 180, kSentinel);
  ASSERT_EQ(0, display.RedrawFromThread(late.dc.get()));
  EXPECT_EQ(0, late.CountOther(QonZRect(0, 0, 220, 180), kSentinel)) << "an area of frame 0 was drawn";

  // Frame 1's layer: what the thread renders for it is frame 1.
  ASSERT_EQ(0, m.RequestCreateLayer(true));
  const uint32_t passes = display.GetFinishedPasses();
  Canvas next(220, 180, kSentinel);
  ASSERT_EQ(0, m.DrawPreview(next.dc.get(), QonZRect(0, 0, 220, 180)));
  ASSERT_TRUE(WaitUntil([&] { return display.GetFinishedPasses() > passes; })) << "frame 1 was not rendered";
  ASSERT_EQ(0, display.RedrawFromThread(next.dc.get()));
  EXPECT_EQ(plat::Rgb(0x20, 0x40, 0xE0), next.At(110, 95));
  EXPECT_EQ(220 * 180, next.CountOther(QonZRect(0, 0, 220, 180), plat::Rgb(0xE0, 0x20, 0x20)))
      << "frame 0's colour shows";
}

// Frame 0's picture comes from a slow develop chain (a read of about six
// seconds) that the display thread is reading when frame 1 is chosen: the
// change does not wait for the read, which is given up.
TEST_F(BrelmonteMainDraw, AFrameChangeDoesNotWaitForTheTileBeingRendered) {
  QonZObjRef slowRef(new qontest::SlowLineSource(400, 300, 20));
  auto* slow = static_cast<qontest::SlowLineSource*>(slowRef.object);
  ASSERT_NO_FATAL_FAILURE(StartDisplay([&](int32_t frame) {
    if (frame != 0) return SolidPreview(400, 300, 0xFF2040E0);
    QonEBSPreview* p = CreateBrowserPreviewObject();
    if (p) p->SetImageServers(&slowRef, 1);
    return p;
  }));
  Canvas first(220, 180, kSentinel);
  ASSERT_EQ(0, m.DrawPreview(first.dc.get(), QonZRect(0, 0, 220, 180)));
  ASSERT_TRUE(WaitUntil([&] { return slow->linesRead.load() > 0; })) << "frame 0 was not being rendered";

  const auto t0 = std::chrono::steady_clock::now();
  m.SelectFileIndex(1, false, true, true, 0);
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_EQ(1, m.GetCurrentFileData()->fileIndex);
  EXPECT_LT(waited, 2000) << "the frame change waited for the tile";
  EXPECT_LT(slow->linesRead.load(), 300) << "the read ran to its end";
  EXPECT_TRUE(m.GetLayerDisp().IsActive());
}

}  // namespace
