// Tests of QonYTextToMetal: turns text already drawn as a glyph image (a
// 32-bit tiled image whose alpha marks the glyphs) into a metallic relief.
#include "QonBasicLibs/QonY/text/QonYTextToMetal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/tests/QonYMetalTestSupport.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "platform/tests/RequiredTool.h"

namespace {

// The renderer with the rectangles a maker would give.
class Metal : public ::QonYTextToMetal {
public:
  // Plain members, so a test can change a rectangle before the call that asks for it through the
  // getters below.
  QonZRect draw{0, 0, 200, 100}, layout, text{0, 0, 200, 100};
  void GetDrawRect(QonZRect* out) const override { *out = draw; }
  void GetLayoutRect(QonZRect* out) const override { *out = layout; }
  void GetTextRect(QonZRect* out) const override { *out = text; }
};

// Builds glyph images and reads them back as flat row-by-row lists, so pixel (x, y) is at y * w +
// x. The name hides the tested class here, hence the leading "::" where its static methods are
// called.
class QonYTextToMetal : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(65536, 64, 4096);
  }
  // A w x h glyph image whose alpha is 255 where the mask says so.
  QonZTccb* Glyph(int32_t w, int32_t h, const std::vector<uint8_t>& mask, uint32_t colour = 0x00804020u) {
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    // Every pixel gets the same colour, inside the glyph or not, so only the top byte tells them
    // apart.
    for (size_t i = 0; i < px.size(); ++i) px[i] = colour | (mask[i] ? 0xFF000000u : 0);
    EXPECT_EQ(t->CopyBlocksFrom(QonZRect(0, 0, w, h), QonZRect(0, 0, w, h), px.data(), w, h), 0);
    return t;
  }
  std::vector<uint32_t> Pixels(QonZTccb* t, int32_t w, int32_t h) {
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) v.push_back(Get(t, x, y));
    return v;
  }
};

TEST_F(QonYTextToMetal, GridExtentStrengthAndKernel) {
  // The column count is that of the longest line, and a line break counts as one column of the
  // line it ends: "ab\n" has 3 columns but still 1 line. A double-byte or UTF-8 character counts
  // once, and an empty text has no columns or lines.
  struct Grid {
    const char* text;
    int32_t columns, lines;
  } grids[] = {{"ab", 2, 1},          {"\x82\xa0", 1, 1},      {"", 0, 0},          {"ab\n", 3, 1},
               {"ab\ncdef", 4, 2},    {"a\n\nb", 2, 3},        {"\x82\xa0z", 2, 1}, {"\xe6\x97\xa5", 1, 1}};
  for (const Grid& g : grids) {
    int32_t c = -1, l = -1;
    MeasureTextGrid(&c, &l, g.text);
    EXPECT_EQ(c, g.columns) << g.text;
    EXPECT_EQ(l, g.lines) << g.text;
  }
  // Extents are rounded up: at 45 degrees a 2 x 1 grid spans 3 * 0.707 = 2.12 both ways, giving 3
  // x 3. Right angles must come out exactly, without a tiny cosine remainder adding a cell. An
  // angle that is not a number counts as no turn.
  struct Turn {
    double angle;
    int32_t w, h;
  } turns[] = {{0, 2, 1}, {90, 1, 2}, {180, 2, 1}, {270, 1, 2}, {-270, 1, 2}, {450, 1, 2}, {45, 3, 3},
               {std::numeric_limits<double>::quiet_NaN(), 2, 1}};
  for (const Turn& t : turns) {
    int32_t w = -1, h = -1;
    RotatedExtent(2, 1, t.angle, &w, &h);
    EXPECT_EQ(w, t.w) << t.angle;
    EXPECT_EQ(h, t.h) << t.angle;
  }
  Metal m;
  // The strength is (depth * 58 / 255 + 5) * 8192 / 640 in whole numbers. For 127 that is 28 + 5 =
  // 33, then 270336 / 640 = 422.
  for (const auto& [depth, s] : std::vector<std::pair<int32_t, int32_t>>{{127, 422}, {0, 64}, {255, 806}}) {
    m.depth = depth;
    EXPECT_EQ(m.BlurStrength(), s) << depth;
  }
  m.depth = 127;
  // A cell of (200 / 2) * 3 * 20 / 100 = 60: d = 60 * 422 / 16384.
  int32_t cw = 0, ch = 0;
  m.CellSize("ab", QonZRect(0, 0, 200, 100), &cw, &ch);
  EXPECT_EQ(cw, 60);
  EXPECT_EQ(ch, 60);
  // The radius is 60 * 422 / 16384 = 1.55. Twice that plus 1 is 4.09, cut to 4 and then made odd,
  // which gives 5.
  EXPECT_EQ(m.KernelSize("ab", QonZRect(0, 0, 200, 100)), 5);
  for (int32_t side : {1, 50, 400, 3000, 100000}) {
    const int32_t k = m.KernelSize("ab", QonZRect(0, 0, side, side));
    // An odd size gives the kernel a centre pixel.
    EXPECT_EQ(k % 2, 1);
    EXPECT_GE(k, 3);
    EXPECT_LE(k, 63);
  }
  EXPECT_EQ(m.KernelSize("ab", QonZRect(0, 0, 100000, 100000)), 63);
  // Without columns or lines there is no cell, so even a huge rectangle gets the smallest kernel.
  EXPECT_EQ(m.KernelSize("", QonZRect(0, 0, 100000, 100000)), 3);
}

TEST_F(QonYTextToMetal, SupersamplingBelow801Pixels) {
  Metal m;
  const QonZScaleOffset identity;
  double scale = 0;
  QonZRect work, mapped;
  // 800 is the widest size that is still doubled.
  m.draw = QonZRect(0, 0, 800, 300);
  EXPECT_TRUE(m.PrepareSupersampling("a", identity, QonZRect(0, 0, 800, 300), QonZRect(100, 30, 400, 150), &scale,
                                     &work, &mapped));
  EXPECT_EQ(scale, 2.0);
  EXPECT_EQ(work, QonZRect(0, 0, 1600, 600));
  EXPECT_EQ(mapped, QonZRect(200, 60, 800, 300));
  m.draw = QonZRect(0, 0, 801, 300);
  // One pixel wider and the scale stays 1. Both outputs then equal the inner rectangle, while the
  // doubled case works on the whole draw area.
  EXPECT_FALSE(m.PrepareSupersampling("a", identity, QonZRect(0, 0, 801, 300), QonZRect(1, 2, 3, 4), &scale, &work,
                                      &mapped));
  EXPECT_EQ(scale, 1.0);
  EXPECT_EQ(work, QonZRect(1, 2, 3, 4));
  EXPECT_EQ(mapped, QonZRect(1, 2, 3, 4));
}

TEST_F(QonYTextToMetal, HeightFieldEqualsANumpyModel) {
  if (!qon_metal_test::HaveNumpy()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  constexpr int32_t kW = 40, kH = 24;
  std::vector<uint8_t> mask(size_t(kW) * kH, 0);
  // A solid block and a diagonal one pixel wide, thinner than the kernel. The diagonal touches the
  // top and bottom rows, so the model's repeated edge pixels matter too.
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) mask[size_t(y) * kW + x] = (x >= 6 && x < 18 && y >= 4 && y < 20) || (x - y == 15);
  QonZTccb* glyph = Glyph(kW, kH, mask);
  Metal m;
  m.gammaIndex = 2;
  // The kernel size follows this rectangle and the text, not the 40 x 24 image.
  const QonZRect dest(0, 0, 200, 100);
  std::vector<uint16_t> heights;
  const QonZRect work = ::QonYTextToMetal::WorkRect(glyph, QonZPoint(0, 0), false);
  ASSERT_EQ(work, QonZRect(0, 0, kW, kH));
  // With a radius of 1.55, 9 pixels of the 5 x 5 kernel count: the centre and its eight
  // neighbours. Where three of them lie under the glyph, the height is 3 * 32768 / 9 = 10922,
  // rounded down.
  ASSERT_EQ(m.HeightField("ab", glyph, dest, work, &heights), 0);
  // The model's numbers include the gamma table, so it has to be applied before comparing.
  m.ApplyGamma(&heights);
  std::ostringstream in;
  in << kW << ' ' << kH << '\n';
  for (uint8_t v : mask) in << int(v) << ' ';
  // Cell of a 2 x 1 grid over 200 x 100, strength of depth 127, disc mean
  // of 32768 under the glyphs, gamma 0.6.
  const std::string program = R"(
import sys, math
import numpy as np
w, h = map(int, sys.stdin.readline().split())
mask = np.array(sys.stdin.readline().split(), dtype=np.int64).reshape(h, w)
cell = max((200 // 2) * 3 * 20 // 100, (100 // 1) * 3 * 20 // 100)
s = (((127 * 58) // 255 + 5) * 8192) // 640
d = max(cell * s / 16384.0, 1.0)
k = min(max(int(2 * d + 1), 3), 63) | 1
c = k // 2
i, j = np.mgrid[0:k, 0:k]
disc = (np.sqrt(((i - c) ** 2 + (j - c) ** 2).astype(float)) <= d * 1.001).astype(np.int64)
src = np.pad(np.where(mask > 0, 32768, 0), c, mode='edge')
acc = sum(disc[r, q] * src[r:r + h, q:q + w] for r in range(k) for q in range(k))
mean = acc // disc.sum()
table = np.trunc((np.arange(65536) / 65536.0) ** 0.6 * 61440 + 4096).astype(np.int64)
print(k, ' '.join(map(str, table[mean].ravel())))
)";
  std::istringstream out(qon_metal_test::RunPython(dir, program, in.str()));
  int32_t k = 0;
  out >> k;
  EXPECT_EQ(k, m.KernelSize("ab", dest));
  std::vector<uint16_t> want(heights.size());
  for (auto& v : want) out >> v;
  // Stops on short or unreadable output, before zeros are compared as if they were heights.
  ASSERT_TRUE(out) << "model output";
  EXPECT_EQ(heights, want);
}

TEST_F(QonYTextToMetal, GammaTableOfEarlierRenders) {
  Metal m;
  std::vector<uint16_t> h = {0, 100, 32768, 65535};
  const std::vector<uint16_t> original = h;
  // Index 7 selects no table of its own but uses the one left in the renderer.
  m.gammaIndex = 7;  // before any render: the identity
  m.ApplyGamma(&h);
  EXPECT_EQ(h, original);
  m.gammaIndex = 1;
  // The gamma is applied in place, so each run starts from a new copy of the input.
  std::vector<uint16_t> once = original;
  m.ApplyGamma(&once);
  EXPECT_EQ(once[0], 4096);
  // Index 1 uses the exponent 0.3: 32768 / 65536 = 0.5, and 0.5 to the power 0.3 is 0.812, which
  // gives 54000.
  EXPECT_EQ(once[2], uint16_t(std::trunc(std::pow(0.5, 0.3) * 61440 + 4096)));
  m.gammaIndex = 7;
  std::vector<uint16_t> again = original;
  m.ApplyGamma(&again);
  // The table of index 1 has stayed in the object, so the result depends on the order of earlier
  // calls.
  EXPECT_EQ(again, once);
  // A copy carries the table.
  Metal copy(m);
  std::vector<uint16_t> copied = original;
  copy.ApplyGamma(&copied);
  EXPECT_EQ(copied, once);
}

TEST_F(QonYTextToMetal, WrittenPixels) {
  // Without antialiasing the opacity is scaled first and then made 0 or 255. So an opacity of 1 at
  // full strength becomes 255, while 128 scaled by 1 / 255 has already dropped to 0.
  struct Case {
    uint32_t in;
    int32_t opacity;
    uint8_t antialias;
    uint32_t out;
  } cases[] = {
      {0xFFFFFFFFu, 255, 1, 0xFFFFFFFEu},  // white and opaque: blue 254
      {0x00FFFFFFu, 255, 1, 0x00FFFFFFu},  // white but clear stays white
      {0x80102030u, 255, 1, 0x80102030u},
      {0x80102030u, 0, 1, 0x00102030u},
      {0x80102030u, 128, 1, 0x40102030u},  // 128 * 128 / 255 = 64
      {0x01102030u, 255, 0, 0xFF102030u},
      {0x80102030u, 1, 0, 0x00102030u},    // 128 / 255 = 0, then binary
  };
  QonZTccb* glyph = Glyph(7, 1, std::vector<uint8_t>(7, 0));
  std::vector<uint32_t> px;
  for (const Case& c : cases) px.push_back(c.in);
  for (size_t i = 0; i < px.size(); ++i) {
    Metal m;
    m.opacity = cases[i].opacity;
    m.antialias = cases[i].antialias;
    // Every pass writes all seven pixels with the settings of one case, and only that case's pixel
    // is checked.
    ASSERT_EQ(m.WriteResult(glyph, 7, 1, px.data()), 0);
    EXPECT_EQ(Get(glyph, int32_t(i), 0), cases[i].out) << i;
  }
}

TEST_F(QonYTextToMetal, RenderShadesTheGlyphsAndClearsTheBottomRow) {
  constexpr int32_t kW = 48, kH = 20;
  std::vector<uint8_t> mask(size_t(kW) * kH, 0);
  for (int32_t y = 3; y < 17; ++y)
    for (int32_t x = 5; x < 40; ++x) mask[size_t(y) * kW + x] = 1;
  // A new glyph image for each style, because rendering changes the image in place.
  for (int32_t style : {1, 2, 4}) {
    QonZTccb* glyph = Glyph(kW, kH, mask);
    const std::vector<uint32_t> before = Pixels(glyph, kW, kH);
    Metal m;
    m.style = style;
    // A text without characters leaves the image.
    EXPECT_EQ(m.RenderMetal("", glyph, QonZRect(0, 0, 240, 100), QonZPoint(0, 0), nullptr, false, nullptr, 1.0,
                            QonZPoint(0, 0)),
              0);
    // An empty text also returns 0, so only the pixels show that nothing was drawn.
    EXPECT_EQ(Pixels(glyph, kW, kH), before);
    ASSERT_EQ(m.RenderMetal("ab", glyph, QonZRect(0, 0, 240, 100), QonZPoint(0, 0), nullptr, false, PatternImage(9, 7),
                            1.0, QonZPoint(1, 1)),
              0);
    const std::vector<uint32_t> after = Pixels(glyph, kW, kH);
    EXPECT_NE(after, before) << style;
    for (int32_t x = 0; x < kW; ++x) EXPECT_EQ(after[size_t(kH - 1) * kW + x] >> 24, 0u) << style;
    // Opaque inside the glyph, with its shading.
    EXPECT_EQ(after[size_t(10) * kW + 20] >> 24, 255u) << style;
  }
}

TEST_F(QonYTextToMetal, TextureMarginsFollowTheOffset) {
  QonZTccb* texture = PatternImage(8, 6);
  std::vector<uint32_t> t;
  ::QonYTextToMetal::FillTextureBitmap(texture, 1.0, QonZPoint(2, 3), 12, 10, &t);
  ASSERT_EQ(t.size(), 120u);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 12; ++x) {
      // The offset is a margin on both sides: 12 - 2 * 2 = 8 columns and 10 - 2 * 3 = 4 rows are
      // filled, although the texture has 6 rows.
      const bool inside = x >= 2 && x < 10 && y >= 3 && y < 7;
      // Texture pixels become opaque, and the margin stays fully clear.
      EXPECT_EQ(t[size_t(y) * 12 + x], inside ? (Px(x - 2, y - 3) | 0xFF000000u) : 0u) << x << "," << y;
    }
  // Twice the size: every texture pixel covers two columns.
  ::QonYTextToMetal::FillTextureBitmap(texture, 2.0, QonZPoint(0, 0), 12, 10, &t);
  // Columns 4 and 5 both divide by 2 to texture column 2.
  EXPECT_EQ(t[5], Px(2, 0) | 0xFF000000u);
  EXPECT_EQ(t[4], Px(2, 0) | 0xFF000000u);
}

}  // namespace
