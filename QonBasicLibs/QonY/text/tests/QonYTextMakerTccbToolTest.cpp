// Tests of QonYTextMakerTccbTool: how the inside of a text is coloured before
// the glyph mask gives it its opacity.
#include "QonBasicLibs/QonY/text/QonYTextMakerTccbTool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/tests/QonYMetalTestSupport.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Fills small tiled images with a texture, a gradient or a plain colour and reads single pixels
// back. Each image starts with one known pixel value, so a pixel outside the band that was written
// shows up, as does a changed opacity. The gradient and the record layout are checked against
// Python programs that compute or pack the same data independently. Inside this namespace the
// plain class name means the fixture, so the class under test is reached through the alias Tool.
class QonYTextMakerTccbTool : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(65536, 64, 4096);
  }
  // A w x h image filled with one pixel value.
  QonZTccb* Filled(int32_t w, int32_t h, uint32_t px) {
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    std::vector<uint32_t> all(size_t(w) * size_t(h), px);
    EXPECT_EQ(t->CopyBlocksFrom(QonZRect(0, 0, w, h), QonZRect(0, 0, w, h), all.data(), w, h), 0);
    return t;
  }
};

using Tool = ::QonYTextMakerTccbTool;

// The top byte 0x5A is neither clear nor opaque. Texture and gradient fills must turn it into 0,
// while a solid fill must leave it at 0x5A.
constexpr uint32_t kBackground = 0x5A123456u;

TEST_F(QonYTextMakerTccbTool, TextureRepeatsFromTheDestinationsOrigin) {
  Tool tool;
  QonZTccb* dest = Filled(24, 16, kBackground);
  EXPECT_EQ(tool.FillTexture(dest, 5, 3, 15, 10), 0) << "no texture";
  QonZTccb* empty = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  // An image without pixels is accepted with 1, so the refusal comes only from the fill that
  // follows.
  EXPECT_EQ(tool.SetTexture(empty), 1);
  EXPECT_EQ(tool.FillTexture(dest, 5, 3, 15, 10), 0) << "a texture without pixels";
  EXPECT_EQ(tool.SetTexture(nullptr), 0);
  EXPECT_NE(tool.GetTexture(), nullptr) << "null keeps the texture";
  // The two refused fills above must not have touched the band's first pixel.
  EXPECT_EQ(Get(dest, 5, 3), kBackground);

  // The 3 x 2 texture is smaller than the band in both directions, so the fill has to repeat it
  // across and down.
  QonZTccb* texture = PatternImage(3, 2);
  ASSERT_EQ(tool.SetTexture(texture), 1);
  // The tool holds an image of its own, not the caller's.
  EXPECT_NE(tool.GetTexture(), texture);
  // A band of 10 x 7 at (5, 3); fractional edges widen to whole pixels.
  ASSERT_EQ(tool.FillTexture(dest, 5.5, 3, 14.2, 10), 1);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 24; ++x) {
      // The left edge 5.5 goes down to 5 and the right edge 14.2 goes up to 15. Right and bottom
      // are exclusive.
      const bool inside = x >= 5 && x < 15 && y >= 3 && y < 10;
      // The repeat is counted from pixel (0, 0) of the destination, not from the band's corner:
      // (5, 3) shows texture pixel (2, 1). The opacity byte is written as 0.
      EXPECT_EQ(Get(dest, x, y), inside ? Px(x % 3, y % 2) & 0x00FFFFFFu : kBackground) << x << "," << y;
    }
  // The copy's texture is its own: it outlives the original tool and the
  // original image.
  auto* copy = new Tool(tool);
  EXPECT_NE(copy->GetTexture(), tool.GetTexture());
  EXPECT_NE(copy->GetTexture(), nullptr);
  // Both other images go before the copy draws, so a copy that shared either of them would fail
  // here.
  tool.ReleaseTexture();
  texture->DeleteSelf();
  QonZTccb* second = Filled(6, 4, kBackground);
  ASSERT_EQ(copy->FillTexture(second, 0, 0, 6, 4), 1);
  // 4 % 3 = 1 and 3 % 2 = 1.
  EXPECT_EQ(Get(second, 4, 3), Px(1, 1) & 0x00FFFFFFu);
  // Counted after the second image was made, so deleting the copy is the only change in between.
  const int32_t before = sec->GetCount();
  delete copy;
  EXPECT_EQ(sec->GetCount(), before - 1) << "the texture goes with its tool";
}

TEST_F(QonYTextMakerTccbTool, GradientEqualsTheFormula) {
  if (!qon_metal_test::HaveNumpy()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  Tool tool;
  // The order is top left, top right, bottom left, bottom right. The fourth bytes 1 to 4 must not
  // reach the image, since the model's pixels have a zero opacity byte.
  const uint8_t corners[4][4] = {{10, 200, 30, 1}, {250, 0, 90, 2}, {0, 60, 255, 3}, {128, 128, 5, 4}};
  for (int i = 0; i < 4; ++i) std::copy_n(corners[i], 4, tool.corner[i]);
  // A height or width of 0 counts as 1. With width 6 the third case reaches x = 8, where 8 / 6
  // lies past the right corners, so the colour is extrapolated and clipped to 0 to 255.
  struct Case {
    double l, t, r, b, height, width;
  } cases[] = {{2, 1, 12, 9, 8, 10}, {0, 0, 5, 4, 0, 0}, {3.5, 2.2, 9, 7, 20, 6}};
  std::ostringstream in, want;
  for (const Case& c : cases) in << c.l << ' ' << c.t << ' ' << c.r << ' ' << c.b << ' ' << c.height << ' ' << c.width << '\n';
  // The gradient runs from the destination's origin over one text size.
  const std::string program = R"(
import sys, math
import numpy as np
corner = np.array([[10, 200, 30], [250, 0, 90], [0, 60, 255], [128, 128, 5]], dtype=float)
for line in sys.stdin:
    l, t, r, b, th, tw = map(float, line.split())
    th = th or 1.0
    tw = tw or 1.0
    x0, y0, x1, y1 = math.floor(l), math.floor(t), math.ceil(r), math.ceil(b)
    ys = np.arange(y0, y1, dtype=float)[:, None, None] / th
    xs = np.arange(x0, x1, dtype=float)[None, :, None] / tw
    L = corner[2] * ys + corner[0] * (1 - ys)
    R = corner[3] * ys + corner[1] * (1 - ys)
    v = np.clip(np.trunc(R * xs + L * (1 - xs)), 0, 255).astype(int)
    print(x0, y0, x1, y1, ' '.join(str(int(p[0]) | int(p[1]) << 8 | int(p[2]) << 16) for p in v.reshape(-1, 3)))
)";
  std::istringstream out(qon_metal_test::RunPython(dir, program, in.str()));
  for (const Case& c : cases) {
    QonZTccb* dest = Filled(16, 12, kBackground);
    ASSERT_EQ(tool.FillGradient(dest, c.l, c.t, c.r, c.b, c.height, c.width), 1);
    int32_t x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    // The model prints four edges per case and then one number per pixel, row by row, so the loops
    // must read in that same order.
    out >> x0 >> y0 >> x1 >> y1;
    ASSERT_GE(x1, x0) << "model output";
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) {
        uint32_t px = 0;
        out >> px;
        EXPECT_EQ(Get(dest, x, y), px) << x << "," << y;
      }
    // The rounded-up right edge is exclusive.
    EXPECT_EQ(Get(dest, x1, y0), kBackground);
  }
  // A band that cannot be opened draws nothing.
  EXPECT_EQ(tool.FillGradient(Filled(4, 4, 0), 3, 3, 3, 3, 10, 10), 0);
}

TEST_F(QonYTextMakerTccbTool, SolidKeepsTheOpacity) {
  Tool tool;
  QonZTccb* dest = Filled(8, 8, kBackground);
  // Success is 0 here, whereas the texture and gradient fills return 1.
  EXPECT_EQ(tool.FillSolid(dest, QonZRect(2, 2, 5, 6), 1, 2, 3), 0);
  // The first colour argument lands in the lowest byte.
  EXPECT_EQ(Get(dest, 2, 2), 0x5A030201u);
  EXPECT_EQ(Get(dest, 4, 5), 0x5A030201u);
  EXPECT_EQ(Get(dest, 5, 5), kBackground);
}

TEST_F(QonYTextMakerTccbTool, RecordFieldsAgainstAStructReader) {
  if (!qon_metal_test::HavePython()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  // A record packed by the table: fill mode, corners as red, green, blue,
  // opacity, and a shape the tool leaves alone.
  const std::string program = R"(
import struct, sys
rec = bytearray(range(152))
struct.pack_into('<i', rec, 128, 2)
for off, c in zip((132, 136, 140, 144), ((1, 2, 3, 4), (250, 251, 252, 253), (0, 128, 255, 7), (9, 8, 7, 6))):
    struct.pack_into('<4B', rec, off, *c)
struct.pack_into('<i', rec, 148, 5)
print(rec.hex())
)";
  const std::string packed = qon_metal_test::RunPython(dir, program, "");
  TextLayoutBlock rec;
  ASSERT_GE(packed.size(), 304u);
  // Two hex digits make one byte, hence the 304 characters required above.
  for (size_t i = 0; i < 152; ++i) rec.bytes[i] = uint8_t(std::stoi(packed.substr(2 * i, 2), nullptr, 16));
  Tool tool;
  tool.LoadFrom(rec);
  EXPECT_EQ(tool.fillMode, 2);
  // Loading swaps the first and third byte of each corner: 1, 2, 3, 4 in the record becomes 3, 2,
  // 1, 4.
  const uint8_t want[4][4] = {{3, 2, 1, 4}, {252, 251, 250, 253}, {255, 128, 0, 7}, {7, 8, 9, 6}};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(tool.corner[i][k], want[i][k]) << i << "," << k;
  // Saved into a fresh record: bytes 128 to 147 come back unchanged and
  // every other byte stays as it was.
  TextLayoutBlock out;
  std::fill(std::begin(out.bytes), std::end(out.bytes), 0xEE);
  // Saving has to swap the bytes back. It writes 20 bytes, four for the mode and four for each
  // corner, and leaves the shape at 148 alone.
  tool.SaveTo(&out);
  const std::string check = R"(
import sys
a = bytes.fromhex(sys.stdin.readline().strip())
b = bytes.fromhex(sys.stdin.readline().strip())
print(a[128:148] == b[128:148], all(v == 0xEE for v in b[:128] + b[148:]))
)";
  EXPECT_EQ(qon_metal_test::RunPython(dir, check, qon_metal_test::Hex(rec.bytes, 152) + "\n" + qon_metal_test::Hex(out.bytes, 152) + "\n"),
            "True True\n");
}

}  // namespace
