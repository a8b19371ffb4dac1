// The preview's reference panels: their geometry, the picture area they
// leave, the refit when the panel changes, the gradation bar against a
// model of the ramp, golden pictures of the three panels, and the held
// histogram that is recomputed only when a group that changes it changed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Brelmonte/tests/BrelmonteFakeOps.h"
#include "Brelmonte/tests/BrelmonteMainDrawSupport.h"
#include "QonG/QonGDevelopParam.h"
#include "ui/tests/GoldenImage.h"

namespace {

using breldraw::Canvas;
using breldraw::DrawController;

constexpr plat::ColorRef kSentinel = 0x00FF00FF;

class BrelmonteMainPanels : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(store.Ok());
    ASSERT_TRUE(painter.Ok());
  }
  brelpreview::TileStore store;
  breldraw::Painter painter;
  brelfake::Scope fakes;
  DrawController m;
};

TEST_F(BrelmonteMainPanels, PanelsOfAnEightHundredBySixHundredArea) {
  const QonZRect a(20, 10, 820, 610);
  struct Case {
    int32_t mode;
    QonZRect picture;
  };
  const std::vector<Case> cases = {
      {-1, a},
      {1, QonZRect(50, 40, 790, 580)},  // frame 30
      {2, QonZRect(20, 10, 820, 550)},  // bar 60
      {3, QonZRect(20, 10, 820, 490)},  // band 120
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    m.SetPreviewPanelMode(c.mode);
    EXPECT_EQ(c.mode, m.GetPreviewPanelMode());
    EXPECT_EQ(c.picture, m.TakeOffPreviewPanel(a, a, nullptr)) << "laid out without drawing";
    Canvas canvas(840, 620, kSentinel);
    EXPECT_EQ(c.picture, m.TakeOffPreviewPanel(a, a, canvas.dc.get()));
    // The panel paints the area less the picture, and nothing else.
    EXPECT_EQ(0, canvas.CountOther(c.picture, kSentinel)) << "the picture area is left alone";
    EXPECT_EQ(0, canvas.CountOther(QonZRect(0, 0, 840, 10), kSentinel));
    EXPECT_EQ(0, canvas.CountOther(QonZRect(0, 610, 840, 620), kSentinel));
    if (c.mode == 1) {
      EXPECT_EQ(0, canvas.CountOther(QonZRect(20, 10, 820, 40), plat::Rgb(192, 192, 192)));
      EXPECT_EQ(0, canvas.CountOther(QonZRect(790, 10, 820, 610), plat::Rgb(192, 192, 192)));
    }
    if (c.mode == 3) {
      // The histogram box (l + 10, b - 110) to (l + 246, b - 10) on white.
      const QonZRect box(30, 500, 266, 600);
      EXPECT_EQ(plat::Rgb(255, 255, 255), canvas.At(29, 550));
      EXPECT_EQ(plat::Rgb(255, 255, 255), canvas.At(100, 499));
      EXPECT_EQ(plat::Rgb(255, 255, 255), canvas.At(266, 550));
      EXPECT_EQ(plat::Rgb(255, 255, 255), canvas.At(100, 600));
      EXPECT_NE(plat::Rgb(255, 255, 255), canvas.At(30, 500));
      EXPECT_NE(plat::Rgb(255, 255, 255), canvas.At(265, 599));
      EXPECT_EQ(0, canvas.CountOther(QonZRect(266, 490, 820, 610), plat::Rgb(255, 255, 255)))
          << "the box keeps its 236 pixels whatever the width";
      EXPECT_GT(canvas.CountOther(box, plat::Rgb(255, 255, 255)), 236 * 100 / 2);
    }
  }
}

// The bar is the ramp scaled to the width: column x shows the grey of
// ramp column (x - l) x 256 / w, in a band of h / 10 rows.
TEST_F(BrelmonteMainPanels, GradationBarShowsTheRampAcrossTheWidth) {
  const QonZRect a(7, 3, 519, 403);  // 512 x 400: two pixels per ramp column, a bar of 40
  Canvas canvas(530, 410, kSentinel);
  EXPECT_EQ(QonZRect(7, 3, 519, 363), m.DrawGradationBar(a, a, canvas.dc.get()));
  int32_t worst = 0;
  for (int32_t y = 363; y < 403; ++y)
    for (int32_t x = 7; x < 519; ++x) {
      const plat::ColorRef p = canvas.At(x, y);
      const int32_t model = (x - 7) / 2;
      ASSERT_EQ(plat::RedOf(p), plat::GreenOf(p));
      ASSERT_EQ(plat::RedOf(p), plat::BlueOf(p));
      worst = std::max(worst, std::abs(int32_t(plat::RedOf(p)) - model));
    }
  EXPECT_LE(worst, 1);
  EXPECT_EQ(0, canvas.CountOther(QonZRect(0, 0, 530, 363), kSentinel));
  EXPECT_EQ(0, canvas.CountOther(QonZRect(0, 403, 530, 410), kSentinel));
  // The second display keeps its own placement.
  EXPECT_FALSE(m.GetSecondLayerDisp().GetView() != QonZScaleOffset());
  // A clip cuts the bar.
  Canvas clipped(530, 410, kSentinel);
  m.DrawGradationBar(a, QonZRect(100, 0, 200, 380), clipped.dc.get());
  EXPECT_EQ(0, clipped.CountOther(QonZRect(200, 0, 530, 410), kSentinel));
  EXPECT_EQ(0, clipped.CountOther(QonZRect(100, 380, 200, 410), kSentinel));
  EXPECT_EQ(100 * 17, clipped.CountOther(QonZRect(0, 0, 530, 410), kSentinel));
}

// The preview of a frame whose picture cannot be made, in each panel mode:
// the panel, and the background with the failure in its middle.
TEST_F(BrelmonteMainPanels, GoldenPanelsBesideAnEmptyPreview) {
  m.OpenFrames(1);
  m.failDisplay = true;
  m.histogram = breldraw::RampHistogram;
  m.ShowPreview(300, 200);
  ASSERT_EQ(nullptr, m.GetPreviewLayer());
  const char* names[] = {"BrelmonteMainPanels_frame", "BrelmonteMainPanels_bar", "BrelmonteMainPanels_hist"};
  for (int32_t mode = 1; mode <= 3; ++mode) {
    SCOPED_TRACE(mode);
    m.SetPreviewPanelMode(mode);
    Canvas c(320, 240, kSentinel);
    ASSERT_EQ(0, m.DrawPreview(c.dc.get(), QonZRect(0, 0, 320, 240)));
    EXPECT_GOLDEN(*c.bitmap, names[mode - 1]);
    const QonZRect picture = m.GetPicViewRect();
    const QonZRect top(picture.left, picture.top, picture.right, picture.top + picture.Height() / 5);
    EXPECT_EQ(0, c.CountOther(top, plat::ColorRef(m.GetBackgroundColour())));
    EXPECT_GT(c.CountOther(picture, plat::ColorRef(m.GetBackgroundColour())), 0);
    EXPECT_FALSE(m.GetPreviewFailure().empty());
  }
}

TEST_F(BrelmonteMainPanels, APanelChangeRefitsUnderFitAndKeepsAFixedScale) {
  m.OpenFrames(1);
  m.ShowPreview(800, 600);  // the frame 400 x 300 at (10, 20)
  ASSERT_NE(nullptr, m.GetPreviewLayer());
  ASSERT_EQ(0, m.GetZoomType());
  EXPECT_NEAR(2.0, m.GetZoomTransform().GetScale(), 1e-9);
  m.TakeInvalidated();
  m.SetPreviewPanelMode(3);
  EXPECT_EQ(QonZRect(10, 20, 810, 500), m.GetPicViewRect());
  EXPECT_NEAR(1.6, m.GetZoomTransform().GetScale(), 1e-9) << "refitted into 800 x 480";
  EXPECT_EQ(std::vector<int32_t>{-1}, m.TakeInvalidated());
  m.SetPreviewPanelMode(-1);
  EXPECT_EQ(QonZRect(10, 20, 810, 620), m.GetPicViewRect());
  EXPECT_NEAR(2.0, m.GetZoomTransform().GetScale(), 1e-9);

  m.SetZoomType(3, 0);  // 100 per cent
  const double fixed = m.GetZoomTransform().GetScale();
  EXPECT_NEAR(1.0, fixed, 1e-9);
  m.SetPreviewPanelMode(1);
  EXPECT_EQ(QonZRect(40, 50, 780, 590), m.GetPicViewRect());
  EXPECT_NEAR(fixed, m.GetZoomTransform().GetScale(), 1e-9);

  // The list layouts show no panel: a cell of the bottom row, where the
  // panel was, is drawn whole by the short form.
  m.SetDisplayType(25, true, false);
  m.SetStartListIndex(0, 25, false);
  ASSERT_TRUE(m.SetCellLayer(20, breldraw::CellLayer(0xFF30A0E0)));
  QonZRect cell;
  m.GetKomaRect(&cell, 20);
  Canvas c(820, 640, kSentinel);
  EXPECT_EQ(0, m.DrawKoma(c.dc.get(), 20));
  EXPECT_EQ(0, c.CountOther(QonZRect(cell.left, cell.bottom - 20, cell.right, cell.bottom), kSentinel) -
                   cell.Width() * 20);
}

// The held histogram: computed once, still valid (1) while no group that
// changes it changed, computed again after a tone change.
TEST_F(BrelmonteMainPanels, HistogramIsComputedAgainOnlyAfterAChangeThatMatters) {
  m.histogram = breldraw::RampHistogram;
  QonZObjRef out;
  EXPECT_EQ(-10001, m.CalcHistogram()) << "no current frame";
  m.GetHistogramData(&out);
  EXPECT_EQ(nullptr, out.object);
  EXPECT_EQ(0, m.histogramComputations);

  m.OpenFrames(2);
  for (int32_t i = 0; i < 2; ++i) {
    QonGDevelopParam set;
    ASSERT_LE(m.GetFileData(i)->SetDevelopParam(&set), 1);
    m.GetFileData(i)->NoWrite = 1;
  }
  m.SetCurrentIndex(0);
  QonGDevelopParam* p = m.GetFileData(0)->GetDevelopParam();
  ASSERT_NE(nullptr, p);
  ASSERT_FALSE(p->NeedsAutoScan());

  EXPECT_EQ(0, m.CalcHistogram());
  EXPECT_EQ(1, m.histogramComputations);
  EXPECT_EQ(1, m.CalcHistogram()) << "still valid";
  ASSERT_EQ(0, p->sharp.SetMethod((p->sharp.GetMethod() + 1) % QonGDPSetSharp::kCount));
  EXPECT_EQ(1, m.CalcHistogram()) << "sharpness leaves the histogram";
  EXPECT_EQ(1, m.histogramComputations);
  ASSERT_EQ(0, p->tone.SetMethod((p->tone.GetMethod() + 1) % QonGDPSetTone::kCount));
  EXPECT_EQ(0, m.CalcHistogram());
  EXPECT_EQ(2, m.histogramComputations);
  EXPECT_EQ(1, m.CalcHistogram());
  int32_t rect[4] = {0, 0, 10, 10};
  ASSERT_EQ(0, p->SetOutputRect(rect));
  EXPECT_EQ(0, m.CalcHistogram()) << "a new output rectangle";
  EXPECT_EQ(3, m.histogramComputations);

  // Another frame with equal parameters is computed for itself.
  m.SetCurrentIndex(1);
  EXPECT_EQ(0, m.CalcHistogram());
  EXPECT_EQ(4, m.histogramComputations);

  // A failure keeps the last result and is tried again next time.
  m.GetHistogramData(&out);
  QonZObjContents* last = out.object;
  ASSERT_NE(nullptr, last);
  int32_t other[4] = {2, 2, 30, 30};
  ASSERT_EQ(0, m.GetFileData(1)->GetDevelopParam()->SetOutputRect(other));
  m.histogramStatus = -5;
  EXPECT_EQ(-5, m.CalcHistogram());
  EXPECT_EQ(-5, m.CalcHistogram());
  EXPECT_EQ(6, m.histogramComputations);
  m.GetHistogramData(&out);
  EXPECT_EQ(last, out.object);

  // Without a current frame the last result is still handed out.
  m.histogramStatus = 0;
  m.SetCurrentIndex(-1);
  QonZObjRef again;
  m.GetHistogramData(&again);
  EXPECT_EQ(last, again.object);
}

}  // namespace
