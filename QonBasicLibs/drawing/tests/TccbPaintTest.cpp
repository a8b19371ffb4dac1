// Painting into tiled images: fills, frames, lines, area scan conversion
// against ImageMagick's polygon fill, and the conversions.
#include "QonBasicLibs/drawing/TccbPaint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/drawing/QonZArea.h"
#include "QonBasicLibs/drawing/QonZDIB.h"
#include "QonBasicLibs/drawing/tests/DrawingTestSupport.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "platform/tests/RequiredTool.h"

namespace {
// Paints into small tiled images and reads the result back pixel by pixel. SetUp readies the
// section, Image makes a canvas by filling a rectangle, and a test then works on it and compares
// Get with known pixel values. The rotated area is the exception: its reference is a picture drawn
// by ImageMagick's convert. Since the canvases come from TccbFillRect, an error in that fill shows
// up in other tests too.
class TccbPaint : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(4096);
  }
  // A w x h image of 4-byte pixels, all `fill`, valid over the whole.
  QonZTccb* Image(int32_t w, int32_t h, uint32_t fill = 0, int32_t bpp = 4) {
    QonZTccb* t = sec->CreateTccb(bpp, nullptr, 0, -1, 0, nullptr);
    EXPECT_NE(t, nullptr);
    // Holds the value twice, so one buffer serves pixels of 4 and of 8 bytes; an 8-byte pixel is
    // then fill repeated.
    uint8_t px[8];
    std::memcpy(px, &fill, 4);
    std::memcpy(px + 4, &fill, 4);
    EXPECT_EQ(TccbFillRect(t, {0, 0, w, h}, px), 0);
    return t;
  }
};

// Keeps the high byte of each 16-bit channel, stored low byte first: 0x1100 lies as 00 11 and
// gives 0x11. With four channels a pixel, n pixels read 8n bytes and write 4n.
struct Converter : QonZTccbConvert64to32 {
  int16_t ConvertLine(uint8_t* out, const uint8_t* in, int32_t n) override {
    for (int32_t i = 0; i < n * 4; ++i) out[i] = in[2 * i + 1];
    return 0;
  }
};
}  // namespace

TEST_F(TccbPaint, FillFrameAndLine) {
  QonZTccb* t = Image(6, 6, 0x11111111);
  const uint32_t f = 0xFF0000FF, s = 0xFF00FF00, p = 0xFFFFFFFF;
  // Left equals right, so the rectangle is empty: the call succeeds and the pixel at its corner
  // stays.
  EXPECT_EQ(TccbFillRect(t, {5, 5, 5, 10}, &p), 0);
  EXPECT_EQ(Get(t, 5, 5), 0x11111111u);
  // The first colour takes the top row and the left column up to their ends, the second what
  // remains of the right column and bottom row; the centre is untouched.
  ASSERT_EQ(TccbFrameRect(t, {0, 0, 3, 3}, &f, &s), 0);
  const uint32_t want[3][3] = {{f, f, f}, {f, 0x11111111, s}, {f, s, s}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Get(t, x, y), want[y][x]) << x << "," << y;
  QonZTccb* l = Image(6, 4);
  // The longer axis sets the pixel count: four steps in x, with y at 0, 0.5, 1 and 1.5 cut to 0,
  // 0, 1, 1. The end point (4, 2) is left out.
  ASSERT_EQ(TccbDrawLine(l, {0, 0}, {4, 2}, &p), 0);
  int set = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) set += Get(l, x, y) == p;
  EXPECT_EQ(set, 4);
  for (QonZPoint q : {QonZPoint{0, 0}, {1, 0}, {2, 1}, {3, 1}}) EXPECT_EQ(Get(l, q.x, q.y), p);
  EXPECT_NE(Get(l, 4, 2), p);
  // A null image counts as nothing to draw, not as an error.
  EXPECT_EQ(TccbDrawLine(nullptr, {0, 0}, {1, 1}, &p), 0);
  // A line of no length sets its one pixel (it used to divide by zero).
  QonZTccb* dot = Image(3, 3);
  ASSERT_EQ(TccbDrawLine(dot, {1, 2}, {1, 2}, &p), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Get(dot, x, y) == p, x == 1 && y == 2) << x << "," << y;
}

TEST_F(TccbPaint, PlainAreaInsideAndOutside) {
  QonZArea a;
  // Fractional edges take in the pixel they cut: 10.7 still includes row 10, although that row's
  // centre at 10.5 lies outside. The edge at 20.0 ends with pixel 19.
  a.SetRect({10.2, 10.7, 20.0, 20.0});
  const uint8_t opacity = 255;
  for (bool inside : {true, false}) {
    QonZTccb* t = Image(32, 28, 0x00112233);
    // With an opacity but no colour, just the alpha byte changes: 0x00112233 becomes 0xFF112233.
    // With inside false the pixels around the area get it instead.
    ASSERT_EQ(PaintAreaToTccb(t, &a, nullptr, nullptr, &opacity, nullptr, inside, nullptr, 0), 0);
    for (int y = 0; y < 28; ++y)
      for (int x = 0; x < 32; ++x) {
        const bool in = x >= 10 && x < 20 && y >= 10 && y < 20;
        EXPECT_EQ(Get(t, x, y), (in == inside) ? 0xFF112233u : 0x00112233u) << inside << " " << x << "," << y;
      }
  }
  QonZTccb* wide = Image(4, 4, 0, 8);
  const uint8_t colour[3] = {1, 2, 3};
  EXPECT_EQ(PaintAreaToTccb(wide, &a, nullptr, colour, nullptr, nullptr, true, nullptr, 0), kTccbPaintNot4Bytes);
}

// A rotated rectangle differs from ImageMagick's non-antialiased polygon
// fill only on boundary pixels.
TEST_F(TccbPaint, RotatedAreaMatchesImageMagick) {
  if (!HaveTool("convert")) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const int32_t w = 72, h = 64;
  for (double angle : {10.0, 30.0, 45.0, 72.5, 135.0}) {
    QonZAreaRectRotate a;
    a.SetRect({14.3, 20.5, 55.7, 41.2});
    a.SetAngle(angle);
    QonZTccb* t = Image(w, h, 0xFF000000);
    const uint8_t white[3] = {255, 255, 255};
    ASSERT_EQ(PaintAreaToTccb(t, &a, nullptr, white, nullptr, nullptr, true, nullptr, 0), 0);
    std::unique_ptr<QonZPolygon2> o(a.GetOutline());
    std::ostringstream poly;
    // The default of six significant digits would shift the corners that convert receives as text.
    poly.precision(10);
    for (int i = 0; i < o->GetCount(); ++i) poly << o->GetPoint(i).x << "," << o->GetPoint(i).y << " ";
    // Without antialiasing the picture is pure black and white, and gray at depth 8 sends one raw
    // byte per pixel, so the output must be exactly w * h bytes.
    const std::vector<uint8_t> im =
        RunCapture("convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                   " xc:black +antialias -fill white -draw 'polygon " + poly.str() + "' -depth 8 gray:-");
    ASSERT_EQ(im.size(), size_t(w * h));
    std::vector<uint8_t> ours(size_t(w * h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ours[size_t(y * w + x)] = (Get(t, x, y) & 0xFF) ? 255 : 0;
    // True if a neighbour in the 3 x 3 block, clipped to the image, has another value, which means
    // the pixel lies on an edge of the shape.
    auto touchesOther = [&](const std::vector<uint8_t>& img, int x, int y) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int u = x + dx, v = y + dy;
          if (u >= 0 && v >= 0 && u < w && v < h && img[size_t(v * w + u)] != img[size_t(y * w + x)]) return true;
        }
      return false;
    };
    int differing = 0, inside = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        inside += ours[size_t(y * w + x)] != 0;
        if (ours[size_t(y * w + x)] == im[size_t(y * w + x)]) continue;
        ++differing;
        EXPECT_TRUE(touchesOther(im, x, y) || touchesOther(ours, x, y)) << angle << ": " << x << "," << y;
      }
    // The rectangle measures 41.4 x 20.7, about 857 pixels at any angle, so 600 catches a fill
    // that is missing or far too small.
    EXPECT_GT(inside, 600) << angle;
    EXPECT_LT(differing, inside / 5) << angle;
  }
}

TEST_F(TccbPaint, RgbBufferAndCompare) {
  QonZTccb* t = Image(2, 1);
  // Stored as 01 02 03 FF, blue first; the buffer has red first and drops alpha, hence 3, 2, 1.
  const uint32_t a = 0xFF030201, b = 0xFF060504;
  ASSERT_EQ(t->SetPixel(0, 0, &a), 0);
  ASSERT_EQ(t->SetPixel(1, 0, &b), 0);
  QonZBuffer<uint8_t> buf;
  ASSERT_EQ(TccbToRgbBuffer(t, &buf, nullptr), 0);
  ASSERT_EQ(buf.GetCount(), 6);
  EXPECT_EQ(std::vector<uint8_t>(buf.GetData(), buf.GetData() + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
  QonZTccb* wide = sec->CreateTccb(8, nullptr, 0, -1, 0, nullptr);
  // The three colour channels come out in reverse order, but the two bytes within a channel keep
  // their stored order: 0x0506 gives 6, 5. The fourth channel is dropped.
  const uint16_t px[4] = {0x0102, 0x0304, 0x0506, 0xFFFF};
  ASSERT_EQ(TccbFillRect(wide, {0, 0, 1, 1}, px), 0);
  ASSERT_EQ(TccbToRgbBuffer(wide, &buf, nullptr), 0);
  EXPECT_EQ(std::vector<uint8_t>(buf.GetData(), buf.GetData() + 6), (std::vector<uint8_t>{6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(TccbToRgbBuffer(nullptr, &buf, nullptr), -1);

  // Equal images: deviation 0 (nothing divided by zero), bounds all 0.
  QonZTccb* x = Image(5, 4, 0x80402010);
  QonZTccb* y = Image(5, 4, 0x80402010);
  // Start values that no correct result has, so an output left unwritten fails the checks below.
  int64_t count = -1, equal = -1;
  double dev = -1;
  int32_t mx[4];
  QonZRect bounds{1, 1, 1, 1};
  ASSERT_EQ(TccbCompare(x, y, &count, &equal, &dev, mx, &bounds, nullptr, nullptr), 0);
  EXPECT_EQ(count, 20);
  EXPECT_EQ(equal, 20);
  EXPECT_EQ(dev, 0.0);
  EXPECT_EQ(bounds, QonZRect(0, 0, 0, 0));
  // One pixel differs by 3 in its lowest byte, the other by 4 in the next one (0x20 to 0x1C).
  const uint32_t d1 = 0x80402013, d2 = 0x80402010 - 0x00000400;
  ASSERT_EQ(y->SetPixel(1, 2, &d1), 0);
  ASSERT_EQ(y->SetPixel(3, 1, &d2), 0);
  ASSERT_EQ(TccbCompare(x, y, &count, &equal, &dev, mx, &bounds, nullptr, nullptr), 0);
  EXPECT_EQ(equal, 18);
  // The squares are averaged over the two differing pixels, not over all 20.
  EXPECT_DOUBLE_EQ(dev, std::sqrt((9.0 + 16.0) / 2));
  EXPECT_EQ(mx[0], 3);
  EXPECT_EQ(mx[1], 4);
  // The changed pixels (1, 2) and (3, 1) span columns 1 to 3 and rows 1 to 2; right and bottom are
  // exclusive.
  EXPECT_EQ(bounds, QonZRect(1, 1, 4, 3));
}

TEST_F(TccbPaint, FlipsReplaceDibAndConvert) {
  QonZTccb* t = Image(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint32_t v = Px(x, y);
      ASSERT_EQ(t->SetPixel(x, y, &v), 0);
    }
  ASSERT_EQ(TccbFlipHorizontal(t, nullptr), 0);
  EXPECT_EQ(Get(t, 0, 1), Px(2, 1));
  ASSERT_EQ(TccbFlipVertical(t, nullptr), 0);
  // Both flips together turn the image by half a turn, so opposite corners swap and the centre
  // stays.
  EXPECT_EQ(Get(t, 0, 0), Px(2, 2));
  EXPECT_EQ(Get(t, 1, 1), Px(1, 1));
  const uint32_t from = Px(1, 1), to = 0xFFABCDEF;
  ASSERT_EQ(TccbReplaceColor(t, &from, &to, nullptr), 0);
  EXPECT_EQ(Get(t, 1, 1), to);
  EXPECT_EQ(Get(t, 0, 0), Px(2, 2));

  QonZDIB dib;
  ASSERT_TRUE(dib.Create(2, 2, 24));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      uint8_t* p = dib.GetRowPointer(y) + x * 3;
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = 9;
    }
  QonZTccb* d = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  ASSERT_EQ(DibToTccb(dib, d, false), 0);
  // The bytes 1, 0, 9 keep their order and rows keep their numbers; alpha is set to 255.
  EXPECT_EQ(Get(d, 1, 0), 0xFF090001u);
  EXPECT_EQ(Get(d, 0, 1), 0xFF090100u);

  QonZTccb* wide = sec->CreateTccb(8, nullptr, 0, -1, 0, nullptr);
  const uint16_t px[4] = {0x1100, 0x2200, 0x3300, 0xFF00};
  ASSERT_EQ(TccbFillRect(wide, {0, 0, 4, 2}, px), 0);
  QonZTccb* narrow = Image(4, 2);
  Converter c;
  ASSERT_EQ(TccbConvert64To32(narrow, wide, {0, 0, 4, 2}, &c, nullptr), 0);
  EXPECT_EQ(Get(narrow, 3, 1), 0xFF332211u);
  // With source and target swapped the pixel sizes do not fit, and the call fails.
  EXPECT_EQ(TccbConvert64To32(wide, narrow, {0, 0, 4, 2}, &c, nullptr), -1);
}
