// Tile-image node: filling with SetTccb and LoadFromServer, pulling lines,
// and every orientation against ImageMagick's -auto-orient.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServerTccb.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::PatternSource;

// Installs an image-information prototype around each test, because nodes get their own record by
// cloning it and GetImageInfo returns null without one. TearDown takes it away again so that no
// later test inherits it.
class QonEImageServerTccbTest : public qontest::EngineTest {
protected:
  void SetUp() override { SetImageInfoPrototype(new QonEImageInfo()); }
  void TearDown() override { SetImageInfoPrototype(nullptr); }

  // A tile image of w x h pixels of bpp bytes holding PatternByte values.
  static QonZTccb* PatternTccb(int32_t w, int32_t h, int32_t bpp) {
    // The caller owns the result and must end it with DeleteSelf. The px buffer holds one pixel
    // and is reused for each SetPixel.
    QonZTccb* t = CreateEngineTccb(bpp);
    std::vector<uint8_t> px(bpp);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        for (int32_t b = 0; b < bpp; ++b) px[b] = qontest::PatternByte(x, y, b);
        t->SetPixel(x, y, px.data());
      }
    return t;
  }
};

TEST_F(QonEImageServerTccbTest, FreshNode) {
  QonEImageServerTccb n;
  EXPECT_EQ(n.GetClassId(), 102);
  // An empty tile node answers format -1 and 0 bits, the reverse of a filter without a source,
  // which answers 0 and -1.
  EXPECT_EQ(n.GetPixelFormat(), -1);
  EXPECT_EQ(n.GetBitsPerPixel(), 0);
  EXPECT_EQ(n.GetBytesPerPixel(), 0);
  EXPECT_EQ(n.BeginRect(nullptr, nullptr), QonEImageServer::kFail);
  EXPECT_EQ(n.GetTccb(), nullptr);
}

TEST_F(QonEImageServerTccbTest, SetTccbDerivesWhatIsNotGiven) {
  struct Case {
    int32_t bpp, format;
    uint16_t max;
    // Only the bytes per pixel are known, and the rest is derived from them: 4 gives format 32
    // with maximum 255, and 8 gives format 64 with maximum 65535. With 2 the format is 16, but
    // bits and maximum stay 0.
    int32_t bits;
  } cases[] = {{4, 32, 255, 32}, {8, 64, 65535, 64}, {2, 16, 0, 0}};
  const int32_t before = TccbCount();
  for (const Case& c : cases) {
    QonZTccb* t = PatternTccb(9, 7, c.bpp);
    QonEImageServerTccb n;
    ASSERT_EQ(n.SetTccb(t, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_NE(n.GetTccb(), t);  // a copy
    // The caller's image goes before anything is checked, so every answer below has to come from
    // the node's own copy.
    t->DeleteSelf();
    EXPECT_EQ(n.GetPixelFormat(), c.format);
    EXPECT_EQ(n.GetBitsPerPixel(), c.bits);
    uint16_t mx[4];
    n.GetMaxPixel(mx);
    for (uint16_t v : mx) EXPECT_EQ(v, c.max) << c.bpp;
    QonZRect b;
    n.GetBounds(&b);
    EXPECT_EQ(b, QonZRect(0, 0, 9, 7));
    EXPECT_EQ(n.ReadRect(nullptr, nullptr), 0);
    // Here ReleaseTccb ends the read but keeps the image, which is the node's content. The base
    // node, by contrast, has no tile image left after it.
    EXPECT_EQ(n.ReleaseTccb(), 0);
    EXPECT_NE(n.GetTccb(), nullptr);
  }
  EXPECT_EQ(TccbCount(), before);  // every copy went with its node

  // Given bounds keep only that part of the image.
  QonZTccb* t = PatternTccb(9, 7, 4);
  QonEImageServerTccb n;
  const QonZRect part(2, 1, 6, 5);
  const int32_t fmt = 32, bayer = 3;
  const uint16_t lo[4] = {1, 2, 3, 4}, hi[4] = {5, 6, 7, 8};
  // Values that are given win over derived ones: the maximum becomes 5 to 8 here, where 4 bytes
  // per pixel alone would give 255.
  ASSERT_EQ(n.SetTccb(t, &part, lo, hi, &fmt, &bayer), 0);
  t->DeleteSelf();
  QonZRect valid;
  n.GetTccb()->GetRect(&valid);
  // The kept part stays at its place (2,1)-(6,5) and is not moved to the origin.
  EXPECT_EQ(valid, part);
  EXPECT_EQ(n.GetBayerPattern(), 3);
  uint16_t got[4];
  n.GetMinPixel(got);
  EXPECT_EQ(got[3], 4);
  n.GetMaxPixel(got);
  EXPECT_EQ(got[0], 5);
}

TEST_F(QonEImageServerTccbTest, LinesAndSkippedLines) {
  QonZTccb* t = PatternTccb(9, 7, 4);
  QonEImageServerTccb n;
  n.SetTccb(t, nullptr, nullptr, nullptr, nullptr, nullptr);
  t->DeleteSelf();
  // Columns 1 to 7, since right and bottom are exclusive: 7 pixels of 4 bytes make the 28-byte
  // lines below.
  const QonZRect r(1, 2, 8, 7);
  ASSERT_EQ(n.BeginRect(&r, nullptr), 0);
  std::vector<uint8_t> line(7 * 4), want(7 * 4);
  PatternSource ref(9, 7, 32);
  ASSERT_EQ(n.ReadLine(nullptr), 0);  // row 2 skipped
  ASSERT_EQ(n.ReadLine(line.data()), 0);
  // The first line delivered must be row 3, which shows that the null read before it consumed row
  // 2. The rectangle is then closed with three of its five rows unread.
  ref.Row(3, 1, 8, want.data());
  EXPECT_EQ(line, want);
  EXPECT_EQ(n.EndRect(), 0);
}

TEST_F(QonEImageServerTccbTest, LoadFromServerTurnsAndMovesToTheOrigin) {
  PatternSource s(400, 300, 32);
  s.GetImageInfo()->SetOrientation(3);
  QonEImageServerTccb n;
  const QonZRect r(10, 20, 310, 220);
  // The 1 after the rectangle asks for pixels, the 0 after the null leaves the record's
  // orientation 3 out of account, 6 is the turn, and the last 1 moves the result to the origin.
  // The 300 x 200 part therefore becomes 200 x 300 at (0,0).
  ASSERT_EQ(n.LoadFromServer(&s, &r, 1, nullptr, 0, 6, 1), 0);
  QonZRect b;
  n.GetBounds(&b);
  EXPECT_EQ(b, QonZRect(0, 0, 200, 300));
  EXPECT_EQ(n.GetImageInfo()->GetOrientation(), 1);
  EXPECT_EQ(n.GetPixelFormat(), 32);
  EXPECT_EQ(n.GetBayerPattern(), 2);
  // Orientation 6: source row 20 becomes the rightmost column, top down.
  uint8_t px[4];
  // Source column 10 + k lands in row k and source row 20 + k in column 199 - k. So (10,20) goes
  // to (199,0), and (309,219) to (0,299).
  ASSERT_EQ(n.GetTccb()->GetPixel(199, 0, px), 0);
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), s.Pixel(10, 20));
  ASSERT_EQ(n.GetTccb()->GetPixel(0, 299, px), 0);
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), s.Pixel(309, 219));
  EXPECT_EQ(s.begins, s.ends);

  // Composed with the record's orientation 3: 3 then 6 is 8.
  QonEImageServerTccb m;
  ASSERT_EQ(m.LoadFromServer(&s, &r, 1, nullptr, 1, 6, 0), 0);
  // Without the move to the origin the turned image keeps its corner at (10,20) and covers rows 20
  // to 319, so its bottom left pixel is (10,319).
  ASSERT_EQ(m.GetTccb()->GetPixel(10, 319, px), 0);  // orientation 8: first row up the left column
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), s.Pixel(10, 20));
}

TEST_F(QonEImageServerTccbTest, LoadFromServerWithoutPixels) {
  PatternSource s(40, 30, 64);
  QonEImageServerTccb n;
  const QonZRect r(5, 5, 25, 15);
  // With the pixel argument 0 the source is never begun. The node takes over bounds and format,
  // while its tile image exists but has no valid area.
  ASSERT_EQ(n.LoadFromServer(&s, &r, 0, nullptr, 0, 1, 0), 0);
  EXPECT_EQ(s.begins, 0);
  QonZRect b, valid;
  n.GetBounds(&b);
  EXPECT_EQ(b, r);
  n.GetTccb()->GetRect(&valid);
  EXPECT_TRUE(valid.IsEmpty());
  EXPECT_EQ(n.GetPixelFormat(), 64);
}

TEST_F(QonEImageServerTccbTest, Loads48BitSourcesOnlyUpright) {
  PatternSource s(30, 20, 48);
  QonEImageServerTccb n;
  ASSERT_EQ(n.LoadFromServer(&s, nullptr, 1, nullptr, 0, 1, 0), 0);
  EXPECT_EQ(n.GetPixelFormat(), 48);
  // 48-bit pixels are stored in 8-byte tile pixels, so node format and tile format differ and
  // ReadLine has to narrow each pixel to 6 bytes.
  EXPECT_EQ(n.GetTccb()->GetBytesPerPixel(), 8);
  EXPECT_EQ(s.GetTccb(), nullptr);  // released after the copy
  // Lines come out at the node's 6 bytes a pixel.
  ASSERT_EQ(n.BeginRect(nullptr, nullptr), 0);
  // The extra 8 bytes guard the end. Copying a whole 8-byte tile pixel for the last one, which
  // starts at byte 174, would overwrite byte 180.
  std::vector<uint8_t> line(30 * 6 + 8, 0xEE), want(30 * 6);
  ASSERT_EQ(n.ReadLine(line.data()), 0);
  s.Row(0, 0, 30, want.data());
  EXPECT_EQ(std::vector<uint8_t>(line.begin(), line.begin() + 180), want);
  EXPECT_EQ(line[180], 0xEE);
  n.EndRect();

  QonEImageServerTccb turned;
  EXPECT_EQ(turned.LoadFromServer(&s, nullptr, 1, nullptr, 0, 3, 0), QonEImageServer::kFail);
  PatternSource s24(30, 20, 24);
  EXPECT_EQ(turned.LoadFromServer(&s24, nullptr, 1, nullptr, 0, 6, 0), QonEImageServer::kFail);
  EXPECT_EQ(turned.GetTccb(), nullptr);
  EXPECT_EQ(turned.LoadFromServer(nullptr, nullptr, 1, nullptr, 0, 1, 0), QonEImageServer::kFail);
}

TEST_F(QonEImageServerTccbTest, OrientationsMatchImageMagickAutoOrient) {
  if (!qontest::RunTool({"convert", "-version"}) || !qontest::RunTool({"exiftool", "-ver"}))
    QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
  // Width and height differ, so an orientation that forgets to swap them can't pass.
  const int32_t w = 7, h = 4;
  PatternSource s(w, h, 32);
  // The same pixels as an RGB file: our channel order is blue, green, red.
  std::vector<uint8_t> rgb;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const std::vector<uint8_t> p = s.Pixel(x, y);
      rgb.insert(rgb.end(), {p[2], p[1], p[0]});
    }
  const std::string dir = Folder(), raw = dir + "/in.rgb", tif = dir + "/in.tif";
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(rgb.data()), rgb.size());
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  // Raw RGB has no header, so size and depth must be given on the command line.
  ASSERT_TRUE(qontest::RunTool({"convert", "-size", size, "-depth", "8", "rgb:" + raw, "-compress", "none", tif}));
  for (int o = 1; o <= 8; ++o) {
    const std::string tagged = dir + "/o" + std::to_string(o) + ".tif", out = dir + "/o" + std::to_string(o) + ".rgb";
    // -n makes exiftool take the orientation as a number, and -o writes a new file, so all eight
    // start from the same untagged pixels.
    ASSERT_TRUE(qontest::RunTool({"exiftool", "-q", "-n", "-Orientation=" + std::to_string(o), "-o", tagged, tif}));
    ASSERT_TRUE(qontest::RunTool({"convert", tagged, "-auto-orient", "-depth", "8", "rgb:" + out}));
    const std::vector<uint8_t> want = qontest::ReadAll(out);

    QonEImageServerTccb n;
    ASSERT_EQ(n.LoadFromServer(&s, nullptr, 1, nullptr, 0, o, 0), 0);
    QonZRect b;
    n.GetBounds(&b);
    ASSERT_EQ(n.BeginRect(nullptr, nullptr), 0);
    // The width comes from the turned bounds: 7 for orientations 1 to 4, and 4 for 5 to 8, where
    // the sides are swapped.
    std::vector<uint8_t> got, line(b.Width() * 4);
    for (int32_t y = b.top; y < b.bottom; ++y) {
      ASSERT_EQ(n.ReadLine(line.data()), 0);
      // Puts blue, green, red back into file order and drops the fourth byte. The result is 84
      // bytes for every orientation, so the comparison rests on the order of the pixels.
      for (int32_t x = 0; x < b.Width(); ++x) got.insert(got.end(), {line[4 * x + 2], line[4 * x + 1], line[4 * x]});
    }
    n.EndRect();
    EXPECT_EQ(got, want) << "orientation " << o;
  }
}

}  // namespace
