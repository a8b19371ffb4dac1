// The RGB codecs: files written from an ImageMagick picture against
// ImageMagick's raw RGB of it, raw files from ImageMagick with side files
// written here, the name and side-text rules, and the decoder's states.
#include "codecs/formats/legacy/QonBGDrgb.h"

#include <gtest/gtest.h>

#include "codecs/formats/legacy/tests/SideFileTestSupport.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::ReadFileText;
using qon_test::Sh;
using qon_test::Swapped;

// Checks an encoder and a decoder that keep a picture as bare red, green, blue bytes in one file
// and its width, height and two further numbers as text in a ".qpr" file beside it. Pictures go in
// and come back as blue, green, red, so tests swap the bytes before comparing with ImageMagick's
// output. The pixel file has no header, so a decoder can open only when the side text gives four
// usable numbers. Tests of the fixture work in a temporary folder that must exist before they
// start.
class QonBGDrgbTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir_.Ok()); }
  qon_test::TempFolder dir_;
};

TEST_F(QonBGDrgbTest, WrittenFilesHoldImageMagicksRawPixels) {
  std::string png;
  const std::string rgb = qon_test::RosePicture(dir_.Path(), 100, 50, &png);
  if (rgb.empty()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const std::string name = dir_.File("rose.rgb");
  QonBGErgb e(name.c_str());
  ASSERT_EQ(qon_test::WritePicture(e, 100, 50, Swapped(rgb)), 0);
  EXPECT_EQ(ReadFileText(dir_.File("rose.qpr")), "100 50 0 0");
  EXPECT_TRUE(ReadFileText(name) == rgb);
  QonBGDrgb d(dir_.File("rose.qpr").c_str());  // the side name gives the pair too
  const qon_test::ReadBack r = qon_test::ReadPicture(d);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.width, 100);
  EXPECT_EQ(r.height, 50);
  EXPECT_EQ(r.rowBytes, 300);
  EXPECT_TRUE(r.bgr == Swapped(rgb));
}

// The raw file holds 7 rows of 13 x 3 = 39 bytes with no padding, while the decoder reports 40
// bytes a row, rounded up to a multiple of four.
TEST_F(QonBGDrgbTest, ImageMagickRawFilesWithHandWrittenSideFiles) {
  std::string png;
  const std::string rgb = qon_test::RosePicture(dir_.Path(), 13, 7, &png);
  if (rgb.empty()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  ASSERT_TRUE(Sh("convert " + png + " -depth 8 rgb:" + dir_.File("raw.rgb")));
  ASSERT_TRUE(qon_test::WriteFile(dir_.File("raw.qpr"), qon_test::Bytes("13 7 7 9")));
  QonBGDrgb d(dir_.File("raw.rgb").c_str());
  const qon_test::ReadBack r = qon_test::ReadPicture(d);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.width, 13);
  EXPECT_EQ(r.rowBytes, 40);
  EXPECT_TRUE(r.bgr == Swapped(rgb));
  // Closed, the decoder keeps its names and reads the pair again.
  const qon_test::ReadBack again = qon_test::ReadPicture(d);
  ASSERT_EQ(again.status, 0);
  EXPECT_TRUE(again.bgr == r.bgr);
  // ReadPicture leaves the decoder closed, so it is opened once more before the third and fourth
  // side numbers are asked for.
  ASSERT_EQ(d.Open(), 0);
  EXPECT_EQ(d.Extra(0), 7);
  EXPECT_EQ(d.Extra(1), 9);
}

TEST(QonBGDrgb, NamesAndSideTexts) {
  qon_test::CheckNames(kQonBGRgbKind, {{"shot.rgb", "shot.rgb", "shot.qpr"},
                                       {"shot.qpr", "shot.rgb", "shot.qpr"},
                                       {"ab.xyz", "ab.rgb", "ab.qpr"},
                                       {"x.rgb", "", ""},
                                       {"shot.q0", "", ""},
                                       {"rgb", "", ""}});
  // The last case fails on the row size: 715827882 x 3 = 2147483646 still fits in 32 signed bits,
  // but rounding it up to a multiple of four gives 2147483648, one too many.
  qon_test::CheckSideTexts(kQonBGRgbKind, {{"100 50 0 0", 0, 100, 50},
                                           {"100 50 7 9", 0, 100, 50},
                                           {"\r\n 1\t2 3 4\r\n", 0, 1, 2},
                                           {"100 50", QON_BG_UNSUPPORTED, 0, 0},
                                           {"100 50 0", QON_BG_UNSUPPORTED, 0, 0},
                                           {"W 100 50 0 0", QON_BG_UNSUPPORTED, 0, 0},
                                           {"0 50 0 0", QON_BG_UNSUPPORTED, 0, 0},
                                           {"-4 50 0 0", QON_BG_UNSUPPORTED, 0, 0},
                                           {"715827882 1 0 0", QON_BG_UNSUPPORTED, 0, 0}});
}

TEST_F(QonBGDrgbTest, PixelsAreStoredRedGreenBlue) {
  const std::string name = dir_.File("one.rgb");
  QonBGErgb e(name.c_str());
  // One pixel with three different bytes shows the order directly: blue 1, green 2, red 3 must
  // reach the file as 3, 2, 1.
  ASSERT_EQ(qon_test::WritePicture(e, 1, 1, std::string("\x01\x02\x03", 3)), 0);
  EXPECT_EQ(ReadFileText(name), std::string("\x03\x02\x01", 3));
  QonBGDrgb d(name.c_str());
  EXPECT_EQ(qon_test::ReadPicture(d).bgr, std::string("\x01\x02\x03", 3));
  char text[16];
  EXPECT_EQ(e.GetProperty(QON_BG_PROP_FILTER_TEXT, text, 0, 0, -1), 0);
  EXPECT_STREQ(text, "RGB [*.rgb]");
}

TEST_F(QonBGDrgbTest, ShortRowsAndTheHeight) {
  const std::string name = dir_.File("s.rgb");
  // 16 bytes for a 2 x 3 picture: two whole rows of 6 and a third with just 4.
  ASSERT_TRUE(qon_test::WriteFile(name, std::vector<uint8_t>(2 * 3 * 3 - 2, 7)));
  ASSERT_TRUE(qon_test::WriteFile(dir_.File("s.qpr"), qon_test::Bytes("2 3 0 0")));
  QonBGDrgb d(name.c_str());
  ASSERT_EQ(d.Open(), 0);
  ASSERT_EQ(d.BeginDecode(0, -1), 0);
  // Two pixels take 6 bytes, padded to 8.
  uint8_t row[8];
  ASSERT_EQ(d.ReadLine(row), 0);
  ASSERT_EQ(d.ReadLine(row), 0);
  EXPECT_EQ(d.GetLinePosition(), 2);
  EXPECT_EQ(d.ReadLine(row), QON_BG_UNSUPPORTED);  // short: the line stays
  EXPECT_EQ(d.GetLinePosition(), 2);
  // The position may be set to the height itself, one past the last row; reading there gives the
  // past-the-end status, not the one for a short row.
  ASSERT_EQ(d.SetLinePosition(3), 0);
  EXPECT_EQ(d.ReadLine(row), QON_BG_PAST_END);
  char text[40];
  EXPECT_EQ(d.GetProperty(QON_BG_PROP_FILTER_TEXT, text, 0, 0, -1), 0);
  EXPECT_STREQ(text, "Device Independent Bitmap[*.rgb]");
  ASSERT_TRUE(qon_test::WriteFile(dir_.File("s.qpr"), qon_test::Bytes("2 3")));
  // A second decoder is used because the first is still open with the four numbers it read
  // earlier.
  QonBGDrgb fewer(name.c_str());
  EXPECT_EQ(fewer.Open(), QON_BG_UNSUPPORTED);
}

}  // namespace
