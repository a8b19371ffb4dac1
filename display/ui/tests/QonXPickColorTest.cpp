// The colour a layer display shows at a window point, read back through its
// view: compared with what the display painted on the headless screen, at
// several scales and offsets, and refused outside the image.
#include <gtest/gtest.h>

#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "display/ui/QonXLayerDisp.h"
#include "display/ui/QonXPickColor.h"
#include "display/ui/tests/DisplayTestSupport.h"

namespace {

class PickDisplayedColor : public DisplayTest {
protected:
  // Over a 40 x 30 image red reaches 39 x 5 = 195 and green 29 x 7 = 203, so neither wraps and no
  // two pixels share a colour: a read one pixel off shows up.
  static uint32_t Px(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 5 % 256) << 16 | uint32_t(y * 7 % 256) << 8 | 0x40u; }
};

}  // namespace

TEST_F(PickDisplayedColor, AnswersThePaintedPixelUnderEveryViewAndFailsOutsideTheImage) {
  struct Case {
    double scale, ox, oy;
  };
  for (const Case& c : {Case{1.0, 0, 0}, Case{1.0, 17, -5}, Case{2.0, 10, 6}, Case{3.0, -20, 4}}) {
    SCOPED_TRACE(c.scale);
    SCOPED_TRACE(c.ox);
    // The layer's bitmap element takes the image over.
    QonZTccb* image = MakeImage(0, 0, 40, 30, Px);
    images.pop_back();
    QonZLayer layer;
    ASSERT_EQ(layer.InsertElement(new QonZBSBitmap(image), -2, nullptr, nullptr, true, 0), 0);
    QonXLayerDisp d(&painter);
    QonZScaleOffset view;
    ASSERT_EQ(view.SetXY(c.scale, c.ox, c.oy), 0);
    d.LayerZoomUpdate(view);
    // The background's blue is 3 while every image pixel has blue 0x40, so bare screen cannot pass
    // for the image.
    ClearScreen(plat::Rgb(1, 2, 3));
    ASSERT_EQ(d.DrawLayer(screen.get(), QonZRect(0, 0, kScreenW, kScreenH), &layer), 0);
    int32_t inside = 0;
    for (int32_t y = 0; y < 120; y += 3)
      for (int32_t x = 0; x < 140; x += 3) {
        uint8_t got[4] = {9, 9, 9, 9};
        const int16_t status = ::PickDisplayedColor(&d, got, x, y, image);
        // The centre of the window pixel is mapped back. At scale 3 and offset -20, x = 0 gives
        // 20.5 / 3 = 6.83, inside column 6; at scale 2 and offset 10, x = 9 gives -0.25, outside.
        const double ix = (x + 0.5 - c.ox) / c.scale, iy = (y + 0.5 - c.oy) / c.scale;
        const bool in = ix >= 0 && iy >= 0 && ix < 40 && iy < 30;
        ASSERT_EQ(status, in ? 0 : QON_XPICK_ERR_OUTSIDE) << x << "," << y;
        if (!in) {
          EXPECT_EQ(got[0], 9);  // left as it was
          continue;
        }
        ++inside;
        const uint32_t shown = ScreenAt(x, y);
        // The answer is ordered blue, green, red, so got[2] moves up to the red position of the
        // screen word.
        ASSERT_EQ(uint32_t(got[2]) << 16 | uint32_t(got[1]) << 8 | got[0], shown) << x << "," << y;
        EXPECT_EQ(got[3], 255);
      }
    // Guards against a view that leaves nearly every sample outside, where the colour comparison
    // would hardly run.
    EXPECT_GT(inside, 20);
  }
}

TEST_F(PickDisplayedColor, WithoutAnImageOrOutOfRangeViewsItFails) {
  uint8_t got[4] = {0, 0, 0, 0};
  // The cast selects the overload that takes a display; the calls below use the one that takes a
  // view.
  EXPECT_EQ(::PickDisplayedColor(static_cast<const QonXLayerDisp*>(nullptr), got, 0, 0, nullptr),
            QON_XPICK_ERR_NO_IMAGE);
  QonZTccb* image = MakeImage(0, 0, 4, 4, Px);
  QonZScaleOffset far;
  // Dividing 1000 by this scale gives about 1e303, far beyond int32_t, and must still be answered
  // as outside.
  ASSERT_EQ(far.SetXY(1e-300, 0, 0), 0);
  for (int32_t x : {INT32_MIN, -1, 4, INT32_MAX})
    EXPECT_EQ(::PickDisplayedColor(QonZScaleOffset(), got, x, 0, image), QON_XPICK_ERR_OUTSIDE) << x;
  EXPECT_EQ(::PickDisplayedColor(far, got, 1000, 1000, image), QON_XPICK_ERR_OUTSIDE);
  EXPECT_EQ(::PickDisplayedColor(QonZScaleOffset(), got, 3, 3, image), 0);
  // Pixel (3, 3) has red 3 x 5 = 15 and green 3 x 7 = 21.
  EXPECT_EQ(got[2], 15);
  EXPECT_EQ(got[1], 21);
}
