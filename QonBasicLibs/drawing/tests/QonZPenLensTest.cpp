// Lens and eraser pens: equivalences with the metal and lens shadings,
// dispersion factors, refused lens rectangles, lowering and highlights.
#include "QonBasicLibs/drawing/QonZPenLens.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Target, source and height buffer share this size, and all are indexed as y * kW + x.
constexpr int32_t kW = 24, kH = 16;

// A relief with slopes in both directions and a source picture with
// distinct pixels.
template <class Pen>
struct Relief {
  std::vector<uint32_t> target = std::vector<uint32_t>(kW * kH, 0x80402010);
  std::vector<uint32_t> source = std::vector<uint32_t>(kW * kH);
  Pen pen;
  Relief() {
    // Pixel 100 gets red 188, green 100 and blue 44. Values recur after 256 pixels, but neighbours
    // in a row or column differ, so a displaced lookup shows up in the result.
    for (int32_t i = 0; i < kW * kH; ++i) source[i] = 0xFF000000u | uint32_t(i * 7 % 256) << 16 | uint32_t(i % 256) << 8 | uint32_t(i * 3 % 256);
    // The target is set before the height buffer, which is given no size of its own here. EXPECT
    // is used because the ASSERT macros return from the function, which a constructor does not
    // allow.
    EXPECT_EQ(pen.Reset(), 0);
    EXPECT_EQ(pen.SetDrawTarget(target.data(), kW, kH), 0);
    EXPECT_EQ(pen.SetupHeightBuffer(0, nullptr), 0);
    uint16_t* h = pen.GetHeightBuffer();
    // Heights stay at or below 5000 + 20700 + 22500 + 1200 = 49400, so the cast to 16 bits does
    // not wrap. The remainder term roughens the slope, so gradients differ from pixel to pixel.
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) h[y * kW + x] = uint16_t(5000 + x * 900 + y * 1500 + (x * y % 5) * 300);
  }
  void Source() { EXPECT_EQ(pen.SetSourceImage(source.data(), kW, kH, 0, 0, 0, 0), 0); }
  // Heights are written directly into the pen's buffer without a brush stroke, so the shading has
  // to be asked for explicitly.
  void Draw() { pen.Redraw(nullptr, nullptr); }
};

// Keeps the constructor's exact grey ramp, the table a fresh pen material has.
void MakeLens(QonZPenLensMaterial& m, int32_t enabled, int32_t dispersion) {
  m.enabled = enabled;
  m.SetLensAttribute(255, 192, 96, 128, dispersion);
}

TEST(QonZPenLens, DisabledLensDrawsWhatTheMetalPenDraws) {
  Relief<QonZPenMetal> metal;
  Relief<QonZPenLens> lens;
  lens.Source();
  QonZPenLensMaterial off;
  // Source picture and dispersion are both set, yet with enabled at 0 neither may influence the
  // result.
  MakeLens(off, 0, 64);
  ASSERT_EQ(lens.pen.SetLensMaterial(&off), 0);
  metal.Draw();
  lens.Draw();
  EXPECT_EQ(metal.target, lens.target);
  // Rules out a match between two targets that were left at their start colour.
  EXPECT_NE(metal.target, std::vector<uint32_t>(kW * kH, 0x80402010));
}

TEST(QonZPenLens, ResetDerivesDispersionFromTheDefaultMaterial) {
  QonZPenLens pen;
  ASSERT_EQ(pen.Reset(), 0);
  // The factors lie around 32768, moved up and down by half the dispersion. The default gives 32
  // each way, and the 9 set below gives 4, as the half is cut off.
  EXPECT_EQ(pen.GetDispersionUp(), 32800);
  EXPECT_EQ(pen.GetDispersionDown(), 32736);
  QonZPenLensMaterial m;
  MakeLens(m, 1, 9);
  pen.SetLensMaterial(&m);
  EXPECT_EQ(pen.GetDispersionUp(), 32772);
  EXPECT_EQ(pen.GetDispersionDown(), 32764);
  QonZPenLensMaterial out;
  EXPECT_EQ(pen.GetLensMaterial(&out), 0);
  EXPECT_EQ(out.dispersion, 9);
  EXPECT_EQ(pen.GetLensMaterial(nullptr), -10001);
}

TEST(QonZPenLens, EmptyLensRectanglesAreRefused) {
  QonZPenLens pen;
  pen.Reset();
  uint32_t px[4] = {};
  // The four values before the last two are left, top, right and bottom. Here left equals right,
  // and in the next call top equals bottom; either makes the rectangle empty.
  EXPECT_EQ(pen.SetSourceImageRect(px, 2, 2, 0, 0, 1, 1, 1, 2, 0, 0), -10002);
  EXPECT_EQ(pen.SetSourceImageRect(px, 2, 2, 0, 0, 0, 3, 2, 3, 0, 0), -10002);
  EXPECT_EQ(pen.SetSourceImageRect(px, 2, 2, 0, 0, 0, 0, 2, 2, 0, 0), 0);
}

TEST(QonZPenLens, FlatGlassWithoutDispersionShowsTheSourceBelow) {
  Relief<QonZPenLens> lens;
  lens.Source();
  // Equal heights mean no slope, so nothing bends the view and each pixel should show the source
  // pixel at its own position.
  std::fill(lens.pen.GetHeightBuffer(), lens.pen.GetHeightBuffer() + kW * kH, uint16_t(20000));
  QonZPenLensMaterial clear;
  MakeLens(clear, 1, 0);
  clear.SetLensAttribute(256, 0, 96, 128, 0);  // full transmission, no reflection
  lens.pen.SetLensMaterial(&clear);
  lens.Draw();
  // One row at the top, two at the bottom and one column at each side are left out of the
  // comparison.
  for (int32_t y = 1; y < kH - 2; ++y)
    for (int32_t x = 1; x < kW - 1; ++x) {
      uint32_t s = lens.source[y * kW + x] & 0xFFFFFF, t = lens.target[y * kW + x] & 0xFFFFFF;
      // A blue of 255 comes out as 254, as at pixel 85, where 85 * 3 is 255. The other channels
      // are expected unchanged, and subtracting from a full low byte cannot borrow from them.
      if ((s & 0xFF) == 255) s -= 1;
      ASSERT_EQ(t, s) << x << "," << y;
    }
}

TEST(QonZPenMetaEraser, DepthOneWithoutHighlightIsTheLensShading) {
  Relief<QonZPenLens> lens;
  Relief<QonZPenMetaEraser> eraser;
  lens.Source();
  eraser.Source();
  QonZPenLensMaterial m;
  MakeLens(m, 1, 64);
  lens.pen.SetLensMaterial(&m);
  eraser.pen.SetLensMaterial(&m);
  lens.pen.shadingMode = eraser.pen.shadingMode = 2;
  lens.Draw();
  eraser.Draw();
  EXPECT_EQ(lens.target, eraser.target);
  // A highlight only brightens.
  Relief<QonZPenMetaEraser> shiny;
  shiny.Source();
  shiny.pen.SetLensMaterial(&m);
  shiny.pen.shadingMode = 2;
  shiny.pen.specular = 1;
  shiny.pen.specularExponent = 1;
  shiny.Draw();
  bool brighter = false;
  for (int32_t i = 0; i < kW * kH; ++i) {
    // Channels are compared one at a time, because a packed comparison would let a rise in red
    // hide a loss in green or blue. Alpha is left out.
    for (int k = 0; k < 3; ++k) ASSERT_GE((shiny.target[i] >> (8 * k)) & 0xFF, (eraser.target[i] >> (8 * k)) & 0xFF);
    brighter = brighter || shiny.target[i] != eraser.target[i];
  }
  EXPECT_TRUE(brighter);
}

TEST(QonZPenMetaEraser, FlatReliefGetsNoHighlightAndOtherDepthsUseTheMetalShading) {
  Relief<QonZPenMetaEraser> a, b;
  for (auto* r : {&a, &b}) {
    r->Source();
    std::fill(r->pen.GetHeightBuffer(), r->pen.GetHeightBuffer() + kW * kH, uint16_t(30000));
  }
  // Highlights are switched on for b alone, so any difference inside the border would come from
  // them.
  b.pen.specular = 1;
  a.Draw();
  b.Draw();
  for (int32_t y = 1; y < kH - 2; ++y)
    for (int32_t x = 1; x < kW - 1; ++x) ASSERT_EQ(a.target[y * kW + x], b.target[y * kW + x]);
  Relief<QonZPenMetal> metal;
  Relief<QonZPenMetaEraser> deep;
  deep.Source();
  // A depth other than 1 selects the metal shading, even with a source picture set. The factor of
  // 4096 keeps the slopes as they are, so the result can equal a plain metal pen's exactly.
  deep.pen.depth = 2.0;
  deep.pen.depthFactor = 4096;  // factor 1: the slopes stay
  metal.Draw();
  deep.Draw();
  EXPECT_EQ(metal.target, deep.target);
}

TEST(QonZPenMetaEraser, ErasingLowersHeightsNeverBelowZero) {
  Relief<QonZPenMetaEraser> r;
  r.Source();
  r.pen.erase = 1;
  ASSERT_EQ(r.pen.SetPenSize(7), 0);
  // A copy is needed because erasing changes the buffer in place.
  const std::vector<uint16_t> before(r.pen.GetHeightBuffer(), r.pen.GetHeightBuffer() + kW * kH);
  for (int n = 0; n < 50; ++n)
    for (int32_t y = -12; y < kH + 12; y += 3)
      for (int32_t x = -12; x < kW + 12; x += 3) r.pen.DrawAt(x, y, nullptr);
  const uint16_t* h = r.pen.GetHeightBuffer();
  // Heights are unsigned, so going below zero would wrap to a large number and show up here as a
  // height above its start value.
  for (int32_t i = 0; i < kW * kH; ++i) ASSERT_LE(h[i], before[i]);
  // This point starts at 5000 + 10800 + 12000 + 300 = 28100, so reaching 0 shows that repeated
  // passes add up and then stop at the floor.
  EXPECT_EQ(h[8 * kW + 12], 0);
}

}  // namespace
