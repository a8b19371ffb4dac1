// Band painting on the headless 32-bit screen: scale 1 against ImageMagick,
// background strips, negative block positions, the scale at which one image
// goes through the stacked path, block alpha classes, a stacked pair
// against a python model, and a band that holds no block.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZMemVirtual.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "display/ui/tests/DisplayTestSupport.h"

namespace {

// Paints small generated images through a painter onto an in-memory screen, then reads pixels back
// and compares them with values worked out independently. MakeImage fills an image from a
// callback, At gives its scale and screen position, one of the Paint calls draws it, and ScreenAt
// returns the result as red, green, blue without alpha. That is why expected pixels are masked
// with 0xFFFFFF. Tests that look for untouched or background pixels clear the screen to a known
// colour first, because a stale pixel could otherwise pass for a painted one.
class QonXTccbDispPaintTest : public DisplayTest {
protected:
  // Blit hook that counts the copies and lets them go on.
  static uint32_t CountBlits(uint32_t, plat::DeviceContext*, const plat::Rect*, const plat::Point*,
                             plat::DeviceContext*) {
    // The hook is a plain function with no object behind it, so the count has to be static and a
    // test must zero it before each paint it measures.
    ++blits;
    // The low 16 bits decide: nonzero continues with the copy, zero would stop it and leave the
    // screen unpainted.
    return 1;
  }
  static int32_t blits;
};
int32_t QonXTccbDispPaintTest::blits = 0;

QonZScaleOffset At(double scale, double x, double y) {
  QonZScaleOffset t;
  // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot be used
  // in a function that returns one.
  EXPECT_EQ(t.SetXY(scale, x, y), 0);
  return t;
}

// A file that cannot be opened yields an empty vector, not an error, so callers check the size
// before they index into it.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

TEST_F(QonXTccbDispPaintTest, ScaleOneEqualsTheSourceImage) {
  const std::string src = dir + "/src.ppm", win = dir + "/win.ppm";
  Run("convert -size 150x100 -seed 7 plasma:fractal -depth 8 " + src + " 2>&1");
  const std::vector<uint8_t> ppm = ReadFile(src);
  // The header must match byte for byte, because the pixel data is located by its length: 3 + 8 +
  // 4 = 15 bytes.
  const std::string head = "P6\n150 100\n255\n";
  ASSERT_GT(ppm.size(), head.size());
  ASSERT_EQ(std::string(ppm.begin(), ppm.begin() + long(head.size())), head);
  const uint8_t* rgb = ppm.data() + head.size();
  QonZTccb* image = MakeImage(0, 0, 150, 100, [&](int32_t x, int32_t y) {
    // Rows are 150 * 3 = 450 bytes with no padding, so pixel (2, 1) starts at byte 456 after the
    // header.
    const uint8_t* p = rgb + (size_t(y) * 150 + size_t(x)) * 3;
    // The file stores red first while the image wants blue in the low byte, so the order is turned
    // round and alpha is set to opaque.
    return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16 | 0xFF000000u;
  });
  const QonZScaleOffset t = At(1.0, 17, 9);
  const QonZRect window(17, 9, 167, 109);
  ASSERT_EQ(painter.PaintImage(screen.get(), window, image, &t), 0);
  SaveScreenPpm(win, window);
  // The AE metric counts differing pixels, so "0" means that all 15000 are identical; null:
  // discards the difference picture.
  EXPECT_EQ(Run("compare -metric AE " + src + " " + win + " null: 2>&1"), "0");
}

TEST_F(QonXTccbDispPaintTest, ImageSmallerThanTheRectangleGetsFourStrips) {
  painter.fillOutside = 1;
  painter.backgroundColour = plat::Rgb(10, 20, 30);
  QonZTccb* image = MakeImage(0, 0, 40, 30, [](int32_t x, int32_t y) { return Px(x, y); });
  const QonZScaleOffset t = At(1.0, 50, 50);
  ClearScreen(plat::Rgb(255, 255, 255));
  ASSERT_EQ(painter.PaintImage(screen.get(), QonZRect(20, 20, 140, 120), image, &t), 0);
  const uint32_t bg = 0x0A141E;
  // The image covers x 50 to 89 and y 50 to 79. The points test two corners of the rectangle, each
  // strip, the image's first and last pixels, and two points just outside. The right edge is
  // exclusive, so x = 140 keeps the clear colour.
  struct Case {
    int32_t x, y;
    uint32_t want;
  } cases[] = {
      {20, 20, bg},   {139, 119, bg}, {30, 60, bg},   {100, 60, bg},  {60, 30, bg}, {60, 90, bg},
      {50, 50, Px(0, 0) & 0xFFFFFF},  {89, 79, Px(39, 29) & 0xFFFFFF}, {19, 19, 0xFFFFFF}, {140, 60, 0xFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(ScreenAt(c.x, c.y), c.want) << c.x << "," << c.y;

  // An image beside the rectangle leaves all of it background.
  ClearScreen(plat::Rgb(255, 255, 255));
  const QonZScaleOffset away = At(1.0, 200, 200);
  ASSERT_EQ(painter.PaintImage(screen.get(), QonZRect(20, 20, 60, 60), image, &away), 0);
  EXPECT_EQ(ScreenAt(20, 20), bg);
  EXPECT_EQ(ScreenAt(59, 59), bg);

  // No image: the rectangle is filled only with fill-outside set.
  ClearScreen(plat::Rgb(255, 255, 255));
  painter.fillOutside = 0;
  EXPECT_EQ(painter.PaintImage(screen.get(), QonZRect(0, 0, 10, 10), nullptr, nullptr), 0);
  EXPECT_EQ(ScreenAt(5, 5), 0xFFFFFFu);
  painter.fillOutside = 1;
  EXPECT_EQ(painter.PaintImage(screen.get(), QonZRect(0, 0, 10, 10), nullptr, nullptr), 0);
  EXPECT_EQ(ScreenAt(5, 5), bg);
}

TEST_F(QonXTccbDispPaintTest, NegativeCoordinatesLieInBlockMinusOne) {
  // The callback counts from the image's first pixel, so subtracting 70 and 10 makes the pixel at
  // image position (x, y) hold Px(x, y).
  QonZTccb* image = MakeImage(-70, -10, 100, 40, [](int32_t x, int32_t y) { return Px(x - 70, y - 10); });
  // Blocks are 64 pixels and the division rounds down: -64 is the first pixel of block -1 and -65
  // falls in block -2. Rounding toward zero would put -1 in block 0.
  struct Case {
    int32_t x, column;
  } cases[] = {{-1, -1}, {-64, -1}, {-65, -2}, {0, 0}, {63, 0}, {64, 1}};
  for (const Case& c : cases) {
    // 99 is no expected answer, so a call that leaves its outputs unwritten fails.
    int32_t column = 99, row = 99;
    image->PixelToBlock(c.x, c.x, &column, &row);
    EXPECT_EQ(column, c.column) << c.x;
    EXPECT_EQ(row, c.column) << c.x;
  }
  // Moves image corner (-70, -10) to screen (10, 10), so the 100 x 40 rectangle below fits the
  // image exactly.
  const QonZScaleOffset t = At(1.0, 80, 20);
  ASSERT_EQ(painter.PaintImage(screen.get(), QonZRect(10, 10, 110, 50), image, &t), 0);
  for (int32_t x : {-70, -65, -64, -1, 0, 29})
    for (int32_t y : {-10, -1, 0, 29}) EXPECT_EQ(ScreenAt(x + 80, y + 20), Px(x, y) & 0xFFFFFF) << x << "," << y;
}

TEST_F(QonXTccbDispPaintTest, AboveSixteenOneImageGoesThroughTheStackedPath) {
  QonZTccb* image = MakeImage(0, 0, 32, 32, [](int32_t x, int32_t y) { return Px(x, y); });
  painter.blitHook = CountBlits;
  painter.blitHookContext = 0;
  // The scaled path sends the 300 x 240 area as one piece of the band
  // surface; the stacked path goes band by band (192 x 192).
  struct Case {
    // 16 itself still takes the scaled path. Just above it, 300 x 240 needs two bands across and
    // two down, hence 4 copies.
    double scale;
    int32_t blits;
  } cases[] = {{16.0, 1}, {16.0001, 4}};
  for (const Case& c : cases) {
    blits = 0;
    const QonZScaleOffset t = At(c.scale, 0, 0);
    ASSERT_EQ(painter.PaintImageArea(screen.get(), QonZRect(0, 0, 300, 240), image, &t), 0);
    EXPECT_EQ(blits, c.blits) << c.scale;
    EXPECT_EQ(ScreenAt(0, 0), Px(0, 0) & 0xFFFFFF);
    // 299 / 16 = 18.7 and 230 / 16 = 14.4, so this screen pixel shows source pixel (18, 14) at
    // both scales.
    EXPECT_EQ(ScreenAt(299, 230), Px(18, 14) & 0xFFFFFF);
  }
  painter.blitHook = nullptr;
}

TEST_F(QonXTccbDispPaintTest, TransparentBlocksSkippedOpaqueCopied) {
  QonZTccb* bottom = MakeImage(0, 0, 192, 64, [](int32_t, int32_t) { return 0xFFFF0000u; });  // red
  // Block 0 fully transparent green, block 1 opaque blue, block 2 mixed.
  QonZTccb* top = MakeImage(0, 0, 192, 64, [](int32_t x, int32_t y) -> uint32_t {
    // The colour under zero alpha is green on purpose: it would show on screen if the block were
    // copied instead of skipped.
    if (x < 64) return 0x0000FF00u;
    if (x < 128) return 0xFF0000FFu;
    // An odd x + y is opaque blue and an even one transparent, so (131, 10) shows blue and (130,
    // 10) the red below.
    return (x + y) % 2 ? 0xFF0000FFu : 0x000000FFu;
  });
  QonZTccb* const images[2] = {bottom, top};
  const QonZScaleOffset* const placements[2] = {nullptr, nullptr};
  ASSERT_EQ(painter.PaintImages(screen.get(), QonZRect(0, 0, 192, 64), images, placements, 2), 0);
  EXPECT_EQ(ScreenAt(10, 10), 0xFF0000u);
  EXPECT_EQ(ScreenAt(70, 10), 0x0000FFu);
  EXPECT_EQ(ScreenAt(130, 10), 0xFF0000u);
  EXPECT_EQ(ScreenAt(131, 10), 0x0000FFu);
  QonZMemVirtual* memory = sec->GetVirtualMemory();
  // As the three blocks show, 2 is fully transparent, 3 fully opaque and 1 mixed. The painter's
  // answer and the class kept under the block's handle must agree.
  const uint8_t want[3] = {2, 3, 1};
  for (int32_t c = 0; c < 3; ++c) {
    EXPECT_EQ(QonXTccbDisp::GetBlockAlphaClass(top, c, 0), want[c]);
    EXPECT_EQ(memory->GetBlockClass(top->GetBlockHandle(c, 0)), want[c]);
  }
}

TEST_F(QonXTccbDispPaintTest, StackedPairEqualsTheModel) {
  constexpr int32_t w = 150, h = 90;
  std::mt19937 rng(11);
  std::vector<uint32_t> a(w * h), b(w * h);
  // The bottom image is forced opaque while the top keeps random alpha, so blending runs over many
  // alpha values. The fixed seed repeats the same pixels in each run.
  for (uint32_t& p : a) p = rng() | 0xFF000000u;
  for (uint32_t& p : b) p = rng();
  QonZTccb* bottom = MakeImage(0, 0, w, h, [&](int32_t x, int32_t y) { return a[size_t(y * w + x)]; });
  QonZTccb* top = MakeImage(0, 0, w, h, [&](int32_t x, int32_t y) { return b[size_t(y * w + x)]; });
  const std::string pa = dir + "/a.raw", pb = dir + "/b.raw", po = dir + "/out.raw";
  // The temporary stream closes at the end of the statement, so the data is on disk before the
  // model reads it.
  std::ofstream(pa, std::ios::binary).write(reinterpret_cast<const char*>(a.data()), long(a.size() * 4));
  std::ofstream(pb, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size() * 4));
  Run(std::string(QON_TEST_PYTHON " ") + QON_DISPLAY_TEST_DIR + "/stack_blend_model.py " + pa + " " + pb + " " +
      std::to_string(w) + " " + std::to_string(h) + " " + po);
  const std::vector<uint8_t> want = ReadFile(po);
  // The model's exit is not looked at; a run that wrote no output is caught here, as 150 * 90 * 3
  // = 40500 bytes are expected.
  ASSERT_EQ(want.size(), size_t(w * h * 3));

  const QonZScaleOffset t = At(1.0, 30, 20);
  QonZTccb* const images[2] = {bottom, top};
  const QonZScaleOffset* const placements[2] = {&t, &t};
  ASSERT_EQ(painter.PaintImages(screen.get(), QonZRect(30, 20, 30 + w, 20 + h), images, placements, 2), 0);
  // Mismatches are counted and reported once, as a check per pixel could print 13500 failures.
  int32_t wrong = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* m = &want[size_t(y * w + x) * 3];
      const uint32_t expect = uint32_t(m[0]) << 16 | uint32_t(m[1]) << 8 | m[2];
      wrong += ScreenAt(30 + x, 20 + y) != expect;
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(QonXTccbDispPaintTest, BandWithoutAWholeBlockPaintsNothing) {
  QonZTccb* image = MakeImage(0, 0, 64, 64, [](int32_t x, int32_t y) { return Px(x, y); });
  QonZTccb* probe = NewImage();
  painter.ReleaseTarget();
  // The image supplies the block size, and a requested size of 0 by 0 gives a band of 0 by 0.
  ASSERT_EQ(painter.SetupTarget(screen.get(), probe, 32, 0, 0, false), 0);
  sec->DeleteTccb(probe);
  ClearScreen(plat::Rgb(1, 2, 3));
  const QonZScaleOffset one = At(1.0, 0, 0), half = At(0.5, 0, 0);
  // Scale one, a reduced scale and the image list are each tried, since all three must report
  // failure and leave the screen alone.
  EXPECT_EQ(painter.PaintImageArea(screen.get(), QonZRect(0, 0, 64, 64), image, &one), QonXTccbDisp::kFailed);
  EXPECT_EQ(painter.PaintImageArea(screen.get(), QonZRect(0, 0, 64, 64), image, &half), QonXTccbDisp::kFailed);
  QonZTccb* const images[1] = {image};
  const QonZScaleOffset* const placements[1] = {&one};
  EXPECT_EQ(painter.PaintImages(screen.get(), QonZRect(0, 0, 64, 64), images, placements, 1),
            QonXTccbDisp::kFailed);
  EXPECT_EQ(ScreenAt(10, 10), 0x010203u);
}

TEST_F(QonXTccbDispPaintTest, BlocksWiderThanTheBandPaintNothing) {
  // A second store whose blocks are 1024 pixels wide: the band, at most
  // 512 wide, holds none of them.
  QonZTccbManager wide;
  // A 4 MiB block of 4-byte pixels holds 1048576 of them, which is 1024 x 1024.
  ASSERT_EQ(wide.InitRealMemory(int64_t{4} << 22, nullptr, 0, 1 << 22), 0);
  QonZTccbSection* section = wide.CreateSection(int64_t{4} << 22, "wide", dir.c_str(), nullptr, int64_t{8} << 22);
  ASSERT_NE(section, nullptr);
  QonZTccb* image = section->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->GetBlockWidth(), 1024);
  painter.ReleaseTarget();
  ASSERT_EQ(painter.SetupTarget(screen.get(), image, 32, 192, 192, false), 0);
  ClearScreen(plat::Rgb(1, 2, 3));
  const QonZScaleOffset one = At(1.0, 0, 0);
  EXPECT_EQ(painter.PaintImage(screen.get(), QonZRect(0, 0, 64, 64), image, &one), QonXTccbDisp::kFailed);
  EXPECT_EQ(ScreenAt(10, 10), 0x010203u);
  // Taken down in reverse order of set-up: the painter's target, then the image, then the store
  // that holds its blocks.
  painter.ReleaseTarget();
  section->DeleteTccb(image);
  wide.Term();
}
