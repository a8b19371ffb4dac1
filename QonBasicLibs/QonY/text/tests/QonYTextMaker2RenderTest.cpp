// Tests of QonYTextMaker2 (render): the outline maker of the text layers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYTextMaker2.h"
#include "QonBasicLibs/QonY/text/tests/QonYTextMaker2TestSupport.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "ui/DeviceContext.h"
#include "ui/KeyState.h"

using namespace qon_text_test;

namespace {

// Most tests put polygons straight into a maker with Synthetic, render into an image and read
// single pixels back, so the expected values follow from plain geometry and not from a font's
// shapes.
class QonYTextMaker2Render : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(65536, 64, 4096);
    UseProgramFonts();
  }
  QonZTccb* Image() { return sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr); }
  // Alpha is the top byte of a pixel; textColour[0] ends up in the lowest.
  static uint8_t Alpha(uint32_t px) { return uint8_t(px >> 24); }
};

// A synthetic outline: text rectangle of side `side` output units,
// reference extent refSide outline units, the polygons all in line 0.
void Synthetic(QonYTextMaker2* m, int32_t side, int32_t refSide, const std::vector<std::vector<plat::Point>>& polys) {
  // The ratio of side to refSide sets the scale: 60 and 1200 give 20 outline units per output
  // pixel, 60 and 60 give one.
  m->textRect = QonZRect(0, 0, side, side);
  m->refWidth = m->refHeight = m->pathWidth = m->pathHeight = refSide;
  m->lineCount = 1;
  m->lineHeight = refSide;
  SetPolygons(m, polys);
}

// At one unit per pixel the right and bottom edges are exclusive: Square(0, 0, 3, 2) covers x 0 to
// 2 and y 0 to 1.
std::vector<plat::Point> Square(int32_t l, int32_t t, int32_t r, int32_t b) { return {{l, t}, {r, t}, {r, b}, {l, b}}; }

TEST_F(QonYTextMaker2Render, FactorTable) {
  QonYTextMaker2 m;
  const struct {
    int32_t height;
    double factor;
  } cases[] = {{2, 6}, {3, 5}, {9, 5}, {10, 4}, {24, 4}, {25, 3}, {49, 3}, {50, 2}, {99, 2}, {100, 1}, {500, 1}};
  // The heights sit on both sides of each step: 3 to 9 give 5, 10 to 24 give 4, 25 to 49 give 3,
  // 50 to 99 give 2, and 100 gives 1.
  for (const auto& c : cases) EXPECT_EQ(m.ChooseOversampling(QonZRect(0, 0, 1000, c.height), "A"), c.factor) << c.height;
  // Two lines halve the cell; an empty text has none.
  EXPECT_EQ(m.ChooseOversampling(QonZRect(0, 0, 1000, 120), "A\nB"), 2);
  EXPECT_EQ(m.ChooseOversampling(QonZRect(0, 0, 1000, 120), ""), 1);
  // At 90 degrees the cell is the width per byte of the longest line.
  m.angle = 90;
  // 36 pixels over 4 bytes make a cell of 9, which gives 5; the height of 1000 plays no part at
  // this angle.
  EXPECT_EQ(m.ChooseOversampling(QonZRect(0, 0, 36, 1000), "ABCD"), 5);
  m.angle = 0;
  m.textRect = QonZRect(0, 0, 60, 60);
  const QonZScaleOffset identity;
  EXPECT_TRUE(m.PrepareOversampling("A", identity, m.textRect, QonZRect(0, 0, 10, 10)).supersampled);
  m.oversample = 0;
  // The cell is still 60 pixels, which would give factor 2, so only oversample = 0 turns
  // supersampling off. The band is then the requested rectangle itself.
  const QonYOversampling o = m.PrepareOversampling("A", identity, m.textRect, QonZRect(0, 0, 10, 10));
  EXPECT_FALSE(o.supersampled);
  EXPECT_EQ(o.band, QonZRect(0, 0, 10, 10));
}

TEST_F(QonYTextMaker2Render, ThreeOfFourCoveredGive191) {
  QonYTextMaker2 m;
  // Factor 2 (60-pixel cell); 10 outline units per bitmap pixel: an L of
  // three bitmap pixels in the first 2 x 2 block.
  Synthetic(&m, 60, 1200, {{{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}});
  m.textColour[0] = 40, m.textColour[1] = 50, m.textColour[2] = 60, m.textColour[3] = 255;
  QonZTccb* t = Image();
  // The text matters here only for the choice of factor; the shape drawn is the polygon set above.
  ASSERT_EQ(m.Render("A", t, QonZRect(0, 0, 8, 8), QonZScaleOffset()), 1);
  // Three of four bitmap pixels give 255 * 3 / 4 = 191.25, cut to 191 or 0xBF. The colour bytes
  // stay 60, 50, 40: coverage goes into alpha alone and does not darken them.
  EXPECT_EQ(Get(t, 0, 0), 0xBF3C3228u);
  EXPECT_EQ(Alpha(Get(t, 1, 0)), 0);
  EXPECT_EQ(Alpha(Get(t, 0, 1)), 0);
  // Unsupersampled, the pixel is covered or not.
  m.oversample = 0;
  Synthetic(&m, 60, 60, {Square(0, 0, 3, 2)});
  ASSERT_EQ(m.Render("A", t, QonZRect(0, 0, 8, 8), QonZScaleOffset()), 1);
  EXPECT_EQ(Alpha(Get(t, 2, 1)), 255);
  EXPECT_EQ(Alpha(Get(t, 3, 1)), 0);
  EXPECT_EQ(Alpha(Get(t, 2, 2)), 0);
}

TEST_F(QonYTextMaker2Render, BandBelowTheLastLineDrawsNothing) {
  QonYTextMaker2 m;
  m.SetFaceName("IPAPGothic");
  ASSERT_EQ(m.MakeOutline(nullptr, "HH", 1), 1);
  QonZTccb* t = Image();
  const QonZRect tr = m.GetTextRect();
  // Counts pixels with any alpha at all, not just full ones, so a faint edge would also break the
  // zero expected below.
  auto opaque = [&](const QonZRect& r) {
    int n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) n += Alpha(Get(t, x, y)) != 0;
    return n;
  };
  const QonZRect below(0, tr.bottom + 5, tr.right, tr.bottom + 25);
  // An area without text is still a successful call.
  ASSERT_EQ(m.Render("HH", t, below, QonZScaleOffset()), 1);
  EXPECT_EQ(opaque(below), 0);
  // The counterpart to the empty band: it shows that the outline does draw, so the zero above is
  // not due to an empty path.
  ASSERT_EQ(m.Render("HH", t, tr, QonZScaleOffset()), 1);
  EXPECT_GT(opaque(tr), tr.Width() * tr.Height() / 10);
}

// Counts passes and the mask pixels of each; its bands only count, or fail.
class CountingMaker : public QonYTextMaker2 {
public:
  // Repeats the pass's own preparation to learn its mask size, then hands the pass to the base
  // class unchanged.
  int32_t RenderPart(const char* text, QonZTccb* image, const QonZRect& r, const QonZScaleOffset& p) override {
    const QonYOversampling o = PrepareOversampling(text, p, p.TransformRect(textRect), r);
    // Mask rows are counted in whole groups of four pixels: a width of 2101 counts as 2104.
    const int64_t w4 = (int64_t{o.band.Width()} + 3) / 4 * 4;
    passPixels.push_back(w4 * o.band.Height());
    passRows += r.Height();
    return QonYTextMaker2::RenderPart(text, image, r, p);
  }
  // Replaces the drawing, so large passes cost little. Bands are numbered from 1, and the default
  // failAt of -1 therefore never matches.
  int32_t RenderBand(const char*, QonZTccb*, const QonZRect&, const QonZScaleOffset&) override {
    return ++bands == failAt ? 0 : 1;
  }
  std::vector<int64_t> passPixels;
  int64_t passRows = 0;
  int32_t bands = 0;
  int32_t failAt = -1;
};

TEST_F(QonYTextMaker2Render, LargeRectanglesAreCutIntoPasses) {
  // The rectangle drawn is the same in both cases, but side decides the factor. Factor 1 needs
  // 2100 * 2100, about 4.4 million mask pixels; factor 2 doubles both directions to about 17.6
  // million.
  const struct {
    int32_t side;  // 2100: factor 1; 60: factor 2
    size_t passes;
  } cases[] = {{2100, 2}, {60, 5}};
  for (const auto& c : cases) {
    CountingMaker m;
    Synthetic(&m, c.side, 2100, {Square(0, 0, 10, 10)});
    QonZTccb* t = Image();
    const QonZRect r(0, 0, 2100, 2100);
    ASSERT_EQ(m.Render("A", t, r, QonZScaleOffset()), 1);
    EXPECT_EQ(m.passPixels.size(), c.passes) << c.side;
    for (int64_t px : m.passPixels) EXPECT_LE(px, QonYTextMaker2::kPassPixels) << c.side;
    // The heights must add up to the full rectangle; a gap or an overlap between passes would
    // change the sum.
    EXPECT_EQ(m.passRows, 2100);
    // A failing band fails the call, also in an early pass.
    CountingMaker f;
    Synthetic(&f, c.side, 2100, {Square(0, 0, 10, 10)});
    f.failAt = 1;
    EXPECT_EQ(f.Render("A", t, r, QonZScaleOffset()), 0) << c.side;
    // The passes after the failed one still run; the failure shows only in the return value.
    EXPECT_EQ(f.passPixels.size(), c.passes);
  }
}

TEST_F(QonYTextMaker2Render, GradientAndTextureFollowImageCoordinates) {
  QonYTextMaker2 m;
  Synthetic(&m, 100, 100, {Square(0, 0, 100, 100)});
  const uint8_t corners[4][4] = {{0, 10, 200, 255}, {100, 20, 0, 255}, {50, 250, 100, 255}, {250, 0, 30, 255}};
  std::memcpy(m.corner, corners, sizeof corners);
  m.fillMode = 1;
  QonZTccb* t = Image();
  // Starts away from the origin, so colours computed relative to the band would differ from the
  // expected ones.
  const QonZRect r(10, 20, 90, 70);
  ASSERT_EQ(m.Render("A", t, r, QonZScaleOffset()), 1);
  for (int32_t y : {20, 45, 69})
    for (int32_t x : {10, 33, 89}) {
      const uint32_t px = Get(t, x, y);
      const double tv = y / 100.0, s = x / 100.0;
      for (int c = 0; c < 3; ++c) {
        // Blends down the left and right edges first, then across, and cuts the fraction. Byte 0
        // at (10, 20): left 10, right 80 + 50 = 130, result 9 + 13 = 22.
        const double left = corners[0][c] * (1 - tv) + corners[2][c] * tv;
        const double right = corners[1][c] * (1 - tv) + corners[3][c] * tv;
        EXPECT_EQ(int((px >> (8 * c)) & 0xFF), int(left * (1 - s) + right * s)) << x << "," << y << " byte " << c;
      }
      EXPECT_EQ(Alpha(px), 255);
    }

  // A texture of 3 x 2 repeats from the image origin, not from the band.
  QonZTccb* texture = PatternImage(3, 2);
  ASSERT_TRUE(m.SetTexture(texture));
  m.fillMode = 2;
  ASSERT_EQ(m.Render("A", t, r, QonZScaleOffset()), 1);
  // These columns and rows reach each texel of the 3 x 2 texture. At (10, 20) the texel is (1, 0);
  // counted from the band it would be (0, 0).
  for (int32_t y : {20, 21, 45})
    for (int32_t x : {10, 11, 12, 50})
      EXPECT_EQ(Get(t, x, y) & 0xFFFFFF, Px(x % 3, y % 2) & 0xFFFFFF) << x << "," << y;

  // Without a texture, fill mode 2 draws in the text colour.
  ASSERT_TRUE(m.SetTexture(nullptr));
  m.textColour[0] = 7, m.textColour[1] = 8, m.textColour[2] = 9;
  ASSERT_EQ(m.Render("A", t, r, QonZScaleOffset()), 1);
  EXPECT_EQ(Get(t, 40, 40), 0xFF090807u);
}

TEST_F(QonYTextMaker2Render, UnbuiltOutlineClears) {
  QonYTextMaker2 m;
  // The image starts out filled, so that clearing inside the rectangle and leaving the outside
  // alone can both be seen.
  QonZTccb* t = PatternImage(20, 20);
  ASSERT_EQ(m.Render("A", t, QonZRect(2, 2, 10, 10), QonZScaleOffset()), 1);
  EXPECT_EQ(Get(t, 5, 5), 0u);
  EXPECT_EQ(Get(t, 15, 15), Px(15, 15));
}

TEST_F(QonYTextMaker2Render, ShiftDrawsEveryFigureOfTheVisibleLines) {
  QonYTextMaker2 m;
  m.lineCount = 1;
  m.lineHeight = 50;
  SetPolygons(&m, {Square(0, 0, 10, 10), Square(150, 0, 160, 10)});
  auto dc = plat::DeviceContext::CreateMemory(nullptr);
  // Each call starts on a fresh black bitmap, so a figure from an earlier draw cannot be mistaken
  // for a new one. The clip reaches only to x 50 and leaves out the second square.
  auto draw = [&] {
    dc->SelectBitmap(plat::Bitmap::CreateCompatible(200, 50));
    dc->FillRect(plat::Rect{0, 0, 200, 50}, plat::BlackBrush());
    EXPECT_EQ(m.DrawPath(dc.get(), m.pathPoints.data(), m.pathTypes.data(), m.pathCount, 1, QonZRect(0, 0, 50, 50)), 1);
    return std::make_pair(dc->GetPixel(5, 5), dc->GetPixel(155, 5));
  };
  auto plain = draw();
  EXPECT_EQ(plain.first, 0xFFFFFFu);
  EXPECT_EQ(plain.second, 0u);  // culled: outside the clip
  // Key 16 is Shift. The key state outlives the draw, so it is released after each use to keep
  // later draws unaffected.
  plat::SetKeyDown(16, true);
  auto held = draw();
  plat::SetKeyDown(16, false);
  EXPECT_EQ(held.second, 0xFFFFFFu);
  // A figure record naming points beyond the path draws nothing.
  m.figures[1].last = 1000;
  // Shift is held so that the clip cannot be what hides the second figure. The path has only 8
  // points, so index 1000 lies beyond it.
  plat::SetKeyDown(16, true);
  EXPECT_EQ(draw().second, 0u);
  plat::SetKeyDown(16, false);
}

}  // namespace
