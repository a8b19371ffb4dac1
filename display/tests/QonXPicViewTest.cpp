// Sampling the colour under a window pixel of a layer: by the element's
// type in modes 0 and 1, by rendering in mode 2.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "display/QonXLayerDisp.h"
#include "display/QonXPicView.h"
#include "display/tests/DisplayTestSupport.h"

namespace {

// Copies the four bytes into a word in memory order, so that a sampled colour can be compared with
// Px in one step.
uint32_t AsWord(const uint8_t c[4]) {
  uint32_t v;
  std::memcpy(&v, c, 4);
  return v;
}

// An element of a type that the sampling by type does not handle.
class OtherElement : public QonZBSBase {
public:
  int32_t GetObjectType() override { return 32; }
};

class QonXPicViewTest : public DisplayTest {
protected:
  void SetUp() override {
    DisplayTest::SetUp();
    display = std::make_unique<QonXLayerDisp>(&painter);
    view.display = display.get();
    QonZTccb* source = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    std::vector<uint32_t> px(40 * 30);
    // Each pixel gets the value Px gives for its own position, so a sample can be traced back to
    // the pixel it was taken from.
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) px[size_t(y * 40 + x)] = Px(x, y);
    ASSERT_EQ(source->CopyBlocksFrom(QonZRect(0, 0, 40, 30), QonZRect(0, 0, 40, 30), px.data(), 40, 30), 0);
    ASSERT_EQ(layer.InsertElement(new QonZBSBitmap(source), -2, nullptr, nullptr, true, 0), 0);
    layer.SetCurrentIndex(0);
  }
  void TearDown() override {
    // The layer is a member and outlives TearDown, so its elements are removed here, while the
    // display and the base fixture they rely on still exist.
    layer.DeleteAllElements(nullptr, nullptr);
    display.reset();
    DisplayTest::TearDown();
  }

  std::unique_ptr<QonXLayerDisp> display;
  QonXPicView view;
  QonZLayer layer;
};

TEST_F(QonXPicViewTest, BitmapColourPerModeUnderTheView) {
  // A pixel p lies at offset + 2 * p: pixel (7, 11) starts at window (24, 42). The point (25, 43)
  // is still inside it, since 15 / 2 and 23 / 2 round down to 7 and 11. The last case is the
  // bitmap's last pixel, at (88, 78).
  ASSERT_EQ(display->LayerZoomUpdate(QonZScaleOffset(2.0, QonZVector2(10, 20))), 0);
  struct Case {
    int32_t mode;
    int32_t x, y;
    uint32_t want;
  } cases[] = {
      {0, 10 + 2 * 7, 20 + 2 * 11, Px(7, 11)},
      {1, 10 + 2 * 7 + 1, 20 + 2 * 11 + 1, Px(7, 11)},
      {1, 10 + 2 * 39, 20 + 2 * 29, Px(39, 29)},
  };
  for (const Case& c : cases) {
    uint8_t colour[4] = {0, 0, 0, 255};
    EXPECT_EQ(view.GetColorAt(colour, c.x, c.y, &layer, c.mode, nullptr), 0) << c.mode;
    EXPECT_EQ(AsWord(colour), c.want) << c.mode << " " << c.x << "," << c.y;
  }
  // Mode 1 off the bitmap finds no element.
  uint8_t colour[4] = {0, 0, 0, 255};
  // (5, 5) lies left of and above the view's offset (10, 20), so it misses the bitmap.
  EXPECT_EQ(view.GetColorAt(colour, 5, 5, &layer, 1, nullptr), QonXPicView::kNothing);
}

TEST_F(QonXPicViewTest, RenderedColourInModeTwo) {
  ASSERT_EQ(display->LayerZoomUpdate(QonZScaleOffset(1.0, QonZVector2(3, 4))), 0);
  QonZTccb* scratch = Kept(NewImage());
  uint8_t colour[4] = {0, 0, 0, 255};
  // At scale 1 with offset (3, 4), window point (15, 13) is pixel (12, 9). Mode 2 takes the colour
  // from a rendering, for which the scratch image is passed.
  EXPECT_EQ(view.GetColorAt(colour, 3 + 12, 4 + 9, &layer, 2, scratch), 0);
  EXPECT_EQ(AsWord(colour), Px(12, 9));
}

TEST_F(QonXPicViewTest, OtherTypesAndNoElementGiveNothing) {
  QonZLayer other;
  ASSERT_EQ(other.InsertElement(new OtherElement, -2, nullptr, nullptr, true, 0), 0);
  // This layer has a current element of the wrong type, while the empty one has none at all; both
  // end in the same result.
  other.SetCurrentIndex(0);
  QonZLayer empty;
  uint8_t colour[4] = {0, 0, 0, 255};
  EXPECT_EQ(view.GetColorAt(colour, 1, 1, &other, 0, nullptr), QonXPicView::kNothing);
  EXPECT_EQ(view.GetColorAt(colour, 1, 1, &empty, 0, nullptr), QonXPicView::kNothing);
  EXPECT_EQ(view.GetColorAt(colour, 1, 1, &empty, 1, nullptr), QonXPicView::kNothing);
  // The colour still has its starting value after three calls, so a caller may fill in a default
  // beforehand.
  EXPECT_EQ(AsWord(colour), 0xFF000000u);
  EXPECT_EQ(view.PickElementAt(1, 1, &empty, true), -1);
}

}  // namespace
