// The GIF and plain-TIFF writer: the TIFF byte layout, libtiff's and
// ImageMagick's reading of it, GIFs as giftopnm and ImageMagick read them,
// row order and the close answers.
#include "codecs/formats/gif/QonBGIOW_DC1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "codecs/formats/tiff/tests/TiffTestFiles.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// The pixel (x, y) of the test pictures, as blue, green, red.
void Colour(int x, int y, uint8_t* bgr) {
  bgr[0] = static_cast<uint8_t>(x * 40);
  bgr[1] = static_cast<uint8_t>(y * 16);
  bgr[2] = static_cast<uint8_t>(200 - x - y);
}

// Writes a w x h picture (rows handed over top first; a positive height
// declares them bottom-up) and answers Close's status.
int16_t Save(int32_t format, const std::string& path, int32_t w, int32_t h, bool topDown, int32_t lines = -1,
             const uint8_t* transparent = nullptr) {
  QonBGIOW_DC1 writer;
  EXPECT_EQ(writer.SelectFormat(format), 0);
  QonBSplitPath split(path.c_str());
  // The file is written at Close from the path; no device stream is needed.
  writer.SetUseDevice(false);
  EXPECT_EQ(writer.SetPath(&split), 0);
  EXPECT_EQ(writer.Create(&split, nullptr, 0), 0);
  EXPECT_EQ(writer.BeginImage(0), 0);
  if (transparent) {
    QonBTypedValue v;
    const uint8_t value[4] = {transparent[0], transparent[1], transparent[2], 1};
    v.SetTypedValue(QON_PROP_TRANSPARENT, 4, value);
    EXPECT_EQ(writer.SetOption(QON_PROP_TRANSPARENT, &v), 0);
  }
  plat::BitmapInfo info{};
  info.header.size = 40;
  info.header.width = w;
  info.header.height = topDown ? -h : h;
  info.header.planes = 1;
  info.header.bitCount = 24;
  EXPECT_EQ(writer.SetBitmapInfo(&info, 40), 0);
  const int32_t rowBytes = (24 * w + 31) / 32 * 4;
  if (lines < 0) lines = h;
  for (int32_t y = 0; y < lines; ++y) {
    std::vector<uint8_t> row(rowBytes, 0);
    for (int32_t x = 0; x < w; ++x) Colour(x, y, &row[3 * x]);
    int32_t written = 0;
    EXPECT_EQ(writer.WriteLines(1, &written, row.data()), 0);
    EXPECT_EQ(written, 1);
  }
  return writer.Close();
}

// The picture's pixels as RGB bytes, top row first, as Save handed them.
std::string ExpectedRgb(int32_t w, int32_t h, bool topDown) {
  std::string out;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t line = topDown ? y : h - 1 - y;
    for (int32_t x = 0; x < w; ++x) {
      uint8_t bgr[3];
      Colour(x, line, bgr);
      out += static_cast<char>(bgr[2]);
      out += static_cast<char>(bgr[1]);
      out += static_cast<char>(bgr[0]);
    }
  }
  return out;
}

TEST(QonBGIOW_DC1, TiffStripLayout) {
  qon_test::TempFolder dir;
  struct Case {
    int32_t w, h;
    uint32_t directory;
  } cases[] = {{2, 1, 44}, {5, 16, 30 + 8 * 3 + 3 * 5 * 16}, {3, 9, 30 + 16 + 81}};
  for (const Case& c : cases) {
    const std::string path = dir.File("t.tif");
    ASSERT_EQ(Save(QON_DC1_FORMAT_TIFF, path, c.w, c.h, true), 0);
    const std::string b = qon_test::ReadFileText(path);
    EXPECT_EQ(b.size(), c.directory + 2 + 14 * 12 + 4);
    EXPECT_EQ(Le32(b, 4), c.directory);
    const uint32_t strips = c.h / 8 + 1;
    for (uint32_t s = 0; s < strips; ++s) {
      EXPECT_EQ(Le32(b, 30 + 4 * s), 30 + 8 * strips + s * 24 * c.w);
      EXPECT_EQ(Le32(b, 30 + 4 * strips + 4 * s), s + 1 < strips ? 24u * c.w : (c.h % 8) * 3u * c.w);
    }
  }
}

TEST(QonBGIOW_DC1, TiffReadsCleanInLibtiffAndPixelExactInImageMagick) {
  if (!qon_test::HaveTools()) QON_SKIP_WITHOUT_TOOL("convert, tiffcp or tiffdump", "imagemagick libtiff-tools");
  qon_test::TempFolder dir;
  struct Case {
    int32_t w, h;
    bool topDown;
  } cases[] = {{2, 1, true}, {7, 5, false}, {6, 16, true}, {9, 19, false}};
  for (const Case& c : cases) {
    const std::string path = dir.File("p.tif");
    ASSERT_EQ(Save(QON_DC1_FORMAT_TIFF, path, c.w, c.h, c.topDown), 0);
    const std::string errors = qon_test::Output("tiffinfo -D '" + path + "' 2>&1 >/dev/null; echo end");
    EXPECT_EQ(errors, "end\n") << c.w << "x" << c.h;
    EXPECT_EQ(qon_test::Output("convert '" + path + "' -depth 8 rgb:-"), ExpectedRgb(c.w, c.h, c.topDown))
        << c.w << "x" << c.h;
  }
}

TEST(QonBGIOW_DC1, GifReadsBackWithTheTransparentColourTransparent) {
  if (!qon_test::Sh("command -v convert && command -v giftopnm"))
    QON_SKIP_WITHOUT_TOOL("giftopnm or convert", "netpbm imagemagick");
  qon_test::TempFolder dir;
  const std::string path = dir.File("g.gif");
  uint8_t key[3];
  Colour(1, 2, key);  // line 2 of the bottom-up picture is its row 0
  ASSERT_EQ(Save(QON_DC1_FORMAT_GIF, path, 4, 3, false, -1, key), 0);
  // Few colours: the reduction keeps them all.
  const std::string ppm = qon_test::Output("giftopnm '" + path + "' 2>/dev/null | convert ppm:- -depth 8 rgb:-");
  const std::string expected = ExpectedRgb(4, 3, false);
  ASSERT_EQ(ppm.size(), expected.size());
  for (size_t i = 0; i < ppm.size(); ++i) {
    if (i / 3 == 1) continue;  // the transparent pixel's colour is not kept
    EXPECT_EQ(ppm[i], expected[i]) << i;
  }
  const std::string alpha = qon_test::Output("convert '" + path + "' -alpha extract -depth 8 gray:-");
  ASSERT_EQ(alpha.size(), 12u);
  for (size_t i = 0; i < alpha.size(); ++i) EXPECT_EQ(static_cast<uint8_t>(alpha[i]), i == 1 ? 0 : 255) << i;
}

TEST(QonBGIOW_DC1, CloseAnswers) {
  qon_test::TempFolder dir;
  // A GIF missing lines writes no file and says so.
  EXPECT_EQ(Save(QON_DC1_FORMAT_GIF, dir.File("short.gif"), 4, 4, true, 2), -1);
  EXPECT_EQ(qon_test::ReadFileText(dir.File("short.gif")).size(), 0u);
  QonBGIOW_DC1 never;
  EXPECT_EQ(never.Close(), -1);
  EXPECT_EQ(never.SelectFormat(4), -1);
}

TEST(QonBGIOW_DC1, BitmapInfoAndLineIntake) {
  QonBGIOW_DC1 writer;
  ASSERT_EQ(writer.SelectFormat(QON_DC1_FORMAT_TIFF), 0);
  plat::BitmapInfo info{};
  info.header.size = 40;
  info.header.width = 2;
  info.header.height = 3;
  info.header.planes = 1;
  info.header.bitCount = 24;
  EXPECT_EQ(writer.SetBitmapInfo(&info, 40), -1);  // BeginImage first
  ASSERT_EQ(writer.BeginImage(0), 0);
  info.header.bitCount = 32;
  EXPECT_EQ(writer.SetBitmapInfo(&info, 40), -1);
  EXPECT_EQ(writer.GetBitmapInfoSize(), 0);
  info.header.bitCount = 24;
  ASSERT_EQ(writer.SetBitmapInfo(&info, 40), 0);
  std::vector<uint8_t> lines(8 * 5, 0);
  for (int i = 0; i < 5; ++i) lines[8 * i] = static_cast<uint8_t>(10 + i);
  int32_t written = 0;
  ASSERT_EQ(writer.WriteLines(5, &written, lines.data()), 0);
  EXPECT_EQ(written, 3);
  EXPECT_EQ(writer.WriteLines(1, &written, lines.data()), -1);
  uint8_t px[3];
  ASSERT_EQ(writer.Picture()->ReadPixels(0, 2, px, 3, 1, 0), 0);
  EXPECT_EQ(px[0], 10);  // the first line of a bottom-up picture is its last row
  ASSERT_EQ(writer.Picture()->ReadPixels(0, 0, px, 3, 1, 0), 0);
  EXPECT_EQ(px[0], 12);
  char name[64];
  ASSERT_EQ(writer.GetClassName(name), 0);
  EXPECT_STREQ(name, "Tag Image Format[*.TIF]");
}

TEST(QonBGIOW_DC1, TwoThreadsClosingKeepTheirPictures) {
  if (!qon_test::Sh("command -v convert")) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  qon_test::TempFolder dir;
  int16_t a = -2, b = -2;
  std::thread one([&] { a = Save(QON_DC1_FORMAT_GIF, dir.File("a.gif"), 30, 20, true); });
  std::thread two([&] { b = Save(QON_DC1_FORMAT_TIFF, dir.File("b.tif"), 20, 30, false); });
  one.join();
  two.join();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(qon_test::Output("identify -format '%w %h' '" + dir.File("a.gif") + "'"), "30 20");
  EXPECT_EQ(qon_test::Output("convert '" + dir.File("b.tif") + "' -depth 8 rgb:-"), ExpectedRgb(20, 30, false));
}

TEST(QonBGIOW_DC1, PhasePositions) {
  EXPECT_EQ(QonBDC1PhasePosition(0, 50), 112);
  EXPECT_EQ(QonBDC1PhasePosition(1, 100), 225);
  EXPECT_EQ(QonBDC1PhasePosition(2, 3), 300);
  EXPECT_EQ(QonBDC1PhasePosition(7, 40), 410);
}

}  // namespace
