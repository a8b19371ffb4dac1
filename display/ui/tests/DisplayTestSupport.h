// A tile section of 64 x 64 blocks, a painter set up on the headless 32-bit
// screen (reference kernels) and helpers to fill images and read the screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "display/ui/QonXTccbDisp.h"
#include "ui/DeviceContext.h"

class DisplayTest : public TccbTest {
protected:
  static constexpr int32_t kScreenW = 320;
  static constexpr int32_t kScreenH = 240;

  void SetUp() override {
    TccbTest::SetUp();
    Start(16384, 256);
    ASSERT_TRUE(plat::DeviceContext::SetScreenSize(kScreenW, kScreenH, 32));
    screen = plat::DeviceContext::CreateScreen();
    QonXTccbDisp::OverrideCapabilityWord(true, 0);
    QonZTccb* probe = NewImage();
    ASSERT_EQ(painter.SetupTarget(screen.get(), probe, 32, 192, 192, false), 0);
    sec->DeleteTccb(probe);
  }
  void TearDown() override {
    painter.ReleaseTarget();
    QonXTccbDisp::OverrideCapabilityWord(false);
    for (QonZTccb* t : images) sec->DeleteTccb(t);
    screen.reset();
    plat::DeviceContext::SetScreenSize(1920, 1080, 32);
    TccbTest::TearDown();
  }
  // A 4-byte image the fixture deletes.
  QonZTccb* NewImage() {
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    EXPECT_NE(t, nullptr);
    return t;
  }
  QonZTccb* Kept(QonZTccb* t) {
    images.push_back(t);
    return t;
  }
  // An image of w x h pixels at (x0, y0) with pixel(x, y) (BGRA as uint32).
  template <class F>
  QonZTccb* MakeImage(int32_t x0, int32_t y0, int32_t w, int32_t h, F pixel) {
    QonZTccb* t = Kept(NewImage());
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) px[size_t(y) * size_t(w) + size_t(x)] = pixel(x, y);
    EXPECT_EQ(t->CopyBlocksFrom(QonZRect(x0, y0, x0 + w, y0 + h), QonZRect(0, 0, w, h), px.data(), w, h), 0);
    return t;
  }
  // The screen pixel as 0x00RRGGBB.
  uint32_t ScreenAt(int32_t x, int32_t y) {
    const plat::ColorRef c = screen->GetPixel(x, y);
    return plat::RedOf(c) << 16 | plat::GreenOf(c) << 8 | plat::BlueOf(c);
  }
  void ClearScreen(plat::ColorRef c) { screen->FillSolidRect(plat::Rect{0, 0, kScreenW, kScreenH}, c); }
  // Writes a rectangle of the screen as a binary PPM.
  void SaveScreenPpm(const std::string& path, const QonZRect& r) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "P6\n%d %d\n255\n", r.Width(), r.Height());
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) {
        const plat::ColorRef c = screen->GetPixel(x, y);
        const uint8_t rgb[3] = {uint8_t(plat::RedOf(c)), uint8_t(plat::GreenOf(c)), uint8_t(plat::BlueOf(c))};
        std::fwrite(rgb, 1, 3, f);
      }
    std::fclose(f);
  }
  static std::string Run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
    return out;
  }

  QonXTccbDisp painter;
  std::unique_ptr<plat::DeviceContext> screen;
  std::vector<QonZTccb*> images;
};
