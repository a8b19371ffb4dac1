// Map modes: isotropic adjustment, origins, extents and signs for points,
// clip rectangles, drawing and paths.
#include "ui/MapMode.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/DeviceContext.h"

namespace {

using plat::Point;
using plat::Rect;
using plat::Size;

// The axis with the larger viewport-to-window ratio is cut to match the other. For window
// 1000x2000 and viewport -400x400 the ratios are 0.4 and 0.2, so x drops to 1000 * 0.2 = 200 and
// keeps its minus sign.
TEST(MapMode, IsotropicShrinksTheLargerScaleKeepingSigns) {
  const struct {
    Size window, viewport, want;
  } cases[] = {
      {{2000, 1000}, {400, 400}, {400, 200}},
      {{2000, -1000}, {400, 400}, {400, 200}},
      {{1000, 2000}, {-400, 400}, {-200, 400}},
      {{1000, 1000}, {300, -300}, {300, -300}},
      {{100000, 1}, {10, 10}, {10, 1}},  // never below 1 in size
      {{3, 7}, {100, 100}, {43, 100}},  // 100 * 3 / 7 rounded
  };
  for (const auto& c : cases) {
    auto dc = plat::DeviceContext::CreateMemory();
    // SetMapMode returns the previous mode, so this also checks that a new context starts in
    // kMmText.
    EXPECT_EQ(dc->SetMapMode(plat::kMmIsotropic), plat::kMmText);
    EXPECT_TRUE(dc->SetWindowExt(c.window.cx, c.window.cy));
    EXPECT_TRUE(dc->SetViewportExt(c.viewport.cx, c.viewport.cy));
    // The adjustment shows up in the viewport extent alone; the window extent stays as it was set.
    EXPECT_EQ(dc->GetViewportExt(), c.want) << c.window.cx << "x" << c.window.cy;
    EXPECT_EQ(dc->GetWindowExt(), c.window);
  }
}

TEST(MapMode, ModesAndExtents) {
  auto dc = plat::DeviceContext::CreateMemory();
  // An unknown mode gives 0 and leaves the current mode in place.
  EXPECT_EQ(dc->SetMapMode(99), 0);
  EXPECT_EQ(dc->GetMapMode(), plat::kMmText);
  // Extents are ignored in kMmText.
  EXPECT_TRUE(dc->SetViewportExt(5, 5));
  EXPECT_EQ(dc->GetViewportExt(), (Size{1, 1}));
  EXPECT_EQ(dc->SetMapMode(plat::kMmAnisotropic), plat::kMmText);
  // A zero extent is refused, since the mapping divides by the window extent.
  EXPECT_FALSE(dc->SetWindowExt(0, 4));
  EXPECT_TRUE(dc->SetWindowExt(4, 3));
  EXPECT_TRUE(dc->SetViewportExt(8, -9));
  EXPECT_EQ(dc->GetViewportExt(), (Size{8, -9}));
  EXPECT_EQ(dc->SetMapMode(plat::kMmText), plat::kMmAnisotropic);
  // Returning to kMmText brings the extents back to 1x1, so the 4x3 set above is no longer
  // reported.
  EXPECT_EQ(dc->GetWindowExt(), (Size{1, 1}));
  // Entering the isotropic mode: tenths of millimetres, y up, square pixels.
  dc->SetMapMode(plat::kMmIsotropic);
  EXPECT_GT(dc->GetWindowExt().cx, 0);
  EXPECT_LT(dc->GetViewportExt().cy, 0);
  Point p[2] = {{0, 0}, {1000, 1000}};
  dc->LPtoDP(p, 2);
  // 1000 tenths of a millimetre at 254 per inch and 96 pixels per inch make about 377.95 pixels.
  // Taking differences cancels any origin, and y is subtracted the other way round because it
  // points up.
  EXPECT_NEAR(p[1].x - p[0].x, 1000 * 96 / 254.0, 1);
  EXPECT_NEAR(p[0].y - p[1].y, 1000 * 96 / 254.0, 1);
}

TEST(MapMode, ScreenResolutionIsNinetySixDpi) {
  auto dc = plat::DeviceContext::CreateMemory();
  EXPECT_EQ(dc->GetDeviceCaps(plat::kCapLogPixelsX), 96);
  EXPECT_EQ(dc->GetDeviceCaps(plat::kCapLogPixelsY), 96);
  const auto screen = plat::DeviceContext::Screen().CurrentBitmap();
  ASSERT_TRUE(screen);
  EXPECT_EQ(dc->GetDeviceCaps(plat::kCapHorzSize), int(std::lround(screen->Width() * 25.4 / 96)));
  EXPECT_EQ(dc->GetDeviceCaps(plat::kCapVertSize), int(std::lround(screen->Height() * 25.4 / 96)));
  // 320 * 96 / 720 is 42.67, which rounds to 43. A zero divisor gives -1 rather than a fault.
  EXPECT_EQ(plat::MulDiv(320, 96, 720), 43);
  EXPECT_EQ(plat::MulDiv(-5, 1, 2), -3) << "halves away from zero";
  EXPECT_EQ(plat::MulDiv(1, 1, 0), -1);
}

// One table of origins, extents and signs: a logical point and a logical
// clip rectangle, with the pixels worked out by hand.
TEST(MapMode, OriginsExtentsAndSignsForPointsAndClip) {
  // Each device value is (logical - wo) * ve / we + vo. In the row with window extent -4, x = 90
  // gives (90 - 100) * 2 / -4 + 50 = 55. Clip edges 92 and 100 land on 54 and 50, and are swapped
  // to keep left below right.
  const struct {
    int mode;
    Point wo, vo;
    Size we, ve;
    Point logical, device;
    Rect clip, deviceClip;
  } cases[] = {
      {plat::kMmText, {0, 0}, {0, 0}, {1, 1}, {1, 1}, {7, 9}, {7, 9}, {1, 2, 30, 40}, {1, 2, 30, 40}},
      {plat::kMmText, {10, 20}, {3, 4}, {1, 1}, {1, 1}, {7, 9}, {0, -7}, {10, 20, 30, 40}, {3, 4, 23, 24}},
      {plat::kMmAnisotropic, {0, 0}, {0, 0}, {10, 10}, {20, 30}, {7, 9}, {14, 27}, {0, 0, 10, 10}, {0, 0, 20, 30}},
      // A y axis pointing up: the clip's edges come out ordered.
      {plat::kMmAnisotropic, {0, 0}, {0, 100}, {1, 1}, {1, -1}, {7, 9}, {7, 91}, {0, 0, 10, 10}, {0, 90, 10, 100}},
      {plat::kMmAnisotropic, {100, 0}, {50, 50}, {-4, 2}, {2, 1}, {90, 6}, {55, 53}, {92, 0, 100, 4}, {50, 50, 54, 52}},
      // Rounding to the nearest pixel, halves upward.
      {plat::kMmAnisotropic, {0, 0}, {0, 0}, {4, 4}, {1, 1}, {6, -6}, {2, -1}, {0, 0, 6, 2}, {0, 0, 2, 1}},
      {plat::kMmIsotropic, {0, 0}, {0, 0}, {2000, 1000}, {400, 400}, {1000, 500}, {200, 100}, {0, 0, 2000, 1000},
       {0, 0, 400, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " window org " << c.wo.x << "," << c.wo.y);
    auto dc = plat::DeviceContext::CreateMemory();
    dc->SelectBitmap(plat::Bitmap::CreateSection(1000, -1000, 32));
    // The mode has to be set before the extents, because kMmText ignores them.
    dc->SetMapMode(c.mode);
    dc->SetWindowExt(c.we.cx, c.we.cy);
    dc->SetViewportExt(c.ve.cx, c.ve.cy);
    dc->SetWindowOrg(c.wo.x, c.wo.y);
    dc->SetViewportOrg(c.vo.x, c.vo.y);
    Point p = c.logical;
    ASSERT_TRUE(dc->LPtoDP(&p, 1));
    EXPECT_EQ(p, c.device);
    ASSERT_TRUE(dc->DPtoLP(&p, 1));
    // Going back to logical units loses what rounding dropped, so the tolerance is the logical
    // width of one pixel plus 1. With extents 4 and 1, x = 6 maps to pixel 2 and returns as about
    // 8, within 5.
    EXPECT_NEAR(p.x, c.logical.x, std::abs(c.we.cx / c.ve.cx) + 1);
    dc->IntersectClipRect(c.clip);
    plat::Region clip;
    // The clip was given in logical units but is read back in device pixels.
    ASSERT_TRUE(dc->GetClipRegion(&clip));
    EXPECT_EQ(clip.Bounds(), c.deviceClip);
  }
}

TEST(MapMode, DrawingAndPathsAreMapped) {
  auto dc = plat::DeviceContext::CreateMemory();
  auto bits = plat::Bitmap::CreateSection(50, -50, 32);
  dc->SelectBitmap(bits);
  dc->SetMapMode(plat::kMmAnisotropic);
  dc->SetWindowExt(1, 1);
  dc->SetViewportExt(2, 3);
  dc->SetViewportOrg(1, 1);
  // Pixels are x * 2 + 1 and y * 3 + 1, so the rectangle covers (3, 4) up to but not including (7,
  // 10). The last filled pixel is (6, 9).
  dc->FillRect(Rect{1, 1, 3, 3}, plat::SolidBrush(0x0000FF));
  EXPECT_EQ(bits->GetPixel(3, 4), 0x0000FFu);
  EXPECT_EQ(bits->GetPixel(6, 9), 0x0000FFu);
  EXPECT_EQ(bits->GetPixel(7, 9), 0u);
  EXPECT_EQ(bits->GetPixel(6, 10), 0u);
  // The context's GetPixel maps its arguments, so (1, 1) reads bitmap pixel (3, 4); the bitmap's
  // own GetPixel takes raw pixels.
  EXPECT_EQ(dc->GetPixel(1, 1), 0x0000FFu);
  dc->SetPixel(10, 10, 0x00FF00);
  EXPECT_EQ(bits->GetPixel(21, 31), 0x00FF00u);
  // A path records pixels and reads back in the mapping of the moment.
  dc->BeginPath();
  dc->MoveTo(2, 2);
  dc->LineTo(4, 6);
  dc->EndPath();
  Point pts[2];
  uint8_t types[2];
  ASSERT_EQ(dc->GetPath(pts, types, 2), 2);
  EXPECT_EQ(pts[1], (Point{4, 6}));
  dc->SetMapMode(plat::kMmText);
  // The viewport origin also applies in kMmText, so it must be cleared for GetPath to give raw
  // pixels: (2, 2) was recorded as (5, 7) and (4, 6) as (9, 19).
  dc->SetViewportOrg(0, 0);
  ASSERT_EQ(dc->GetPath(pts, types, 2), 2);
  EXPECT_EQ(pts[0], (Point{5, 7}));
  EXPECT_EQ(pts[1], (Point{9, 19}));
}

}  // namespace
