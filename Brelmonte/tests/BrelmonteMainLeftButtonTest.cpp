// The preview's left button: the picked rectangle, the zoom-in tool, which
// tool stays after a pick, the double click and the remembered points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Brelmonte/tests/BrelmonteMainToolsDouble.h"

namespace {

// Drives the preview's left-button handlers on one opened raw frame and checks what a press does
// to measurement, zoom, tool mode and stored points. Each test calls Open first, since Window
// needs the current placement and zoom to turn an image point into a press position. Drags and
// measurement results are scripted on the controller before the press that uses them.
class BrelmonteMainLeftButton : public breltools::ToolsTest {
protected:
  // One 64 x 48 frame shown at scale 10 (fitted into 640 x 480 at (10, 20)).
  void Open() {
    OpenRaw({"a.nef"});
    ShowPreview();
  }
  // The window point of image point (x, y) plus a fraction of a pixel.
  QonZPoint Window(double x, double y) {
    // Both transforms are read at call time, so a point computed before a zoom change goes stale.
    // At the opening scale (20.5, 10.5) gives 20.5 * 10 + 10 = 215 and 10.5 * 10 + 20 = 125, well
    // inside image pixel (20, 10) even after the floor.
    const QonZScaleOffset t = m->GetPreviewLayer()->GetPreviewPlacement().Compose(m->GetZoomTransform());
    const QonZVector2 w = t.Transform(QonZVector2(x, y));
    return QonZPoint(int32_t(std::floor(w.x)), int32_t(std::floor(w.y)));
  }
};

TEST_F(BrelmonteMainLeftButton, AOnePixelPickUsesThreeByThreeGrownRightAndDownFirst) {
  Open();
  m->scriptMeasure = true;
  m->measureStatus = -1;
  const QonZPoint p = Window(20.5, 10.5);
  // Equal corners make a drag of no size on image pixel (20, 10). Growing right and down gives
  // 20..22 by 10..12, then left and up 19..22 by 9..12, right and bottom excluded.
  m->rectDrags.push_back(QonZRect(p.x, p.y, p.x, p.y));
  m->PicViewLButtonDown(nullptr, p.x, p.y, 3, 0, false);
  ASSERT_EQ(m->measuredRects.size(), 1u);
  EXPECT_EQ(m->measuredRects[0], QonZRect(19, 9, 22, 12));
  // The failed measurement is the grey point's warning.
  ASSERT_FALSE(m->boxes.empty());
  EXPECT_EQ(m->boxes.back().text, "指定された点では、ホワイトバランスは取れません");
  EXPECT_EQ(m->boxes.back().icon, plat::MessageIcon::Warning);
  // A cancelled drag does nothing.
  m->PicViewLButtonDown(nullptr, p.x, p.y, 4, 0, false);
  EXPECT_EQ(m->measuredRects.size(), 1u);
}

TEST_F(BrelmonteMainLeftButton, ZoomInStepsToTheNextFixedZoom) {
  Open();
  struct Case {
    double scale;
    double want;
  };
  // A zoom on a step moves to the one above (1.0 to 2.0), one between steps goes up to the nearest
  // (0.3 to 0.5), and 4.0 stays.
  const Case cases[] = {{4.0, 4.0}, {0.3, 0.5}, {0.2, 0.25}, {1.0, 2.0}, {2.5, 4.0}};
  for (const Case& c : cases) {
    m->ZoomLayer(QonZPoint(300, 200), c.scale, true);
    ASSERT_DOUBLE_EQ(m->GetZoomFactor(), c.scale);
    m->PicViewLButtonDown(nullptr, 300, 200, 2, 0, true);
    EXPECT_DOUBLE_EQ(m->GetZoomFactor(), c.want) << c.scale;
  }
}

TEST_F(BrelmonteMainLeftButton, ThePickToolStaysByTheSettingAndShiftButNeverAfterAKeyboardPick) {
  Open();
  m->scriptMeasure = true;
  struct Case {
    bool continuous;
    int32_t flags;
    bool fromMouse;
    int32_t mode;  // after the pick
  };
  // For a mouse pick, flag 4 inverts the setting: mode 3 stays when exactly one of them is on.
  // With fromMouse false it stays regardless, even for the last row, whose mouse twin ends in 0.
  const Case cases[] = {{false, 0, true, 0}, {false, 4, true, 3}, {true, 0, true, 3},
                        {true, 4, true, 0},  {false, 0, false, 3}, {true, 4, false, 3}};
  for (const Case& c : cases) {
    QonGEnvironment e = m->GetEnvironment();
    e.EnableContinuousSpuit = c.continuous;
    m->SetEnvironment(e);
    m->SetLayerMode(0, true);
    m->SetLayerMode(3, true);
    const QonZPoint p = Window(30, 20);
    m->rectDrags.push_back(QonZRect(p.x, p.y, p.x + 40, p.y + 40));
    m->PicViewLButtonDown(nullptr, p.x, p.y, -1, c.flags, c.fromMouse);
    EXPECT_EQ(m->GetLayerMode(), c.mode) << c.continuous << " " << c.flags << " " << c.fromMouse;
  }
}

TEST_F(BrelmonteMainLeftButton, DoubleClickTogglesBetweenFitAndOneHundredPercentAtThePoint) {
  Open();
  const double fit = m->GetZoomFactor();
  ASSERT_NE(fit, 1.0);
  const QonZPoint p = Window(16, 12);
  m->PicViewLButtonDblClk(nullptr, p.x, p.y, -1);
  EXPECT_EQ(m->GetZoomType(), 6);
  EXPECT_DOUBLE_EQ(m->GetZoomFactor(), 1.0);
  // The clicked image point is now at the centre of the picture area.
  const QonZRect area = m->GetPicViewRect();
  const QonZScaleOffset t = m->GetPreviewLayer()->GetPreviewPlacement().Compose(m->GetZoomTransform());
  const QonZVector2 at = t.Transform(QonZVector2(16.0, 12.0));
  EXPECT_NEAR(at.x, (area.left + area.right) / 2.0, 10.0);
  EXPECT_NEAR(at.y, (area.top + area.bottom) / 2.0, 10.0);
  m->PicViewLButtonDblClk(nullptr, 300, 200, -1);
  EXPECT_DOUBLE_EQ(m->GetZoomFactor(), fit);
}

TEST_F(BrelmonteMainLeftButton, AFifthPointerClickDropsTheFirst) {
  Open();
  std::vector<QonZPoint> image;
  for (int32_t i = 0; i < 5; ++i) {
    const QonZPoint p = Window(5.5 + 3 * i, 7.5);
    QonZPoint q;
    ASSERT_EQ(m->GetImagePoint(p.x, p.y, nullptr, &q), 0);
    image.push_back(q);
    m->PicViewLButtonDown(nullptr, p.x, p.y, 0, 0, true);
    EXPECT_EQ(m->GetClickedPointCount(), std::min(i + 1, 4));
  }
  ASSERT_EQ(m->GetClickedPointCount(), 4);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(m->GetClickedPoint(i), image[size_t(i) + 1]) << i;
  // With equal points the shifted comparison above would pass whichever click had been dropped.
  EXPECT_NE(image[0], image[1]);
}

}  // namespace
