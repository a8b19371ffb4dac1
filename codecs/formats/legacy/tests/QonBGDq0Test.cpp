// The Q0 codecs: files written from an ImageMagick picture against
// ImageMagick's raw RGB of it, raw files from ImageMagick with side files
// written here, the name and side-text rules, and the decoder's states.
#include "codecs/formats/legacy/QonBGDq0.h"

#include <gtest/gtest.h>

#include "codecs/formats/codec/QonBGDecodeNoExifDLL.h"
#include "codecs/formats/codec/QonBGEncodeNoExifDLL.h"
#include "codecs/formats/legacy/tests/SideFileTestSupport.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::ReadFileText;
using qon_test::Sh;
using qon_test::Swapped;

class QonBGDq0Test : public ::testing::Test {
protected:
  // A fatal failure in SetUp keeps gtest from running the test body, so no test works without its
  // folder.
  void SetUp() override { ASSERT_TRUE(dir_.Ok()); }
  qon_test::TempFolder dir_;
};

TEST_F(QonBGDq0Test, WrittenFilesHoldImageMagicksRawPixels) {
  std::string png;
  const std::string rgb = qon_test::RosePicture(dir_.Path(), 640, 480, &png);
  if (rgb.empty()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  ASSERT_EQ(rgb.size(), 640u * 480 * 3);
  const std::string name = dir_.File("rose.q0");
  QonBGEq0 e(name.c_str());
  // WritePicture takes rows in blue, green, red order, so ImageMagick's RGB is swapped first; the
  // encoder swaps it back and the file must equal the original bytes.
  ASSERT_EQ(qon_test::WritePicture(e, 640, 480, Swapped(rgb)), 0);
  EXPECT_EQ(ReadFileText(dir_.File("rose.fal")),
            "F_ALL(V1.00)\r\n  640  480    0    0\r\n   1.00   255   255   255   0\r\n");
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing two strings of 921600 bytes.
  EXPECT_TRUE(ReadFileText(name) == rgb);
  QonBGDq0 d(name.c_str());
  const qon_test::ReadBack r = qon_test::ReadPicture(d);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.width, 640);
  EXPECT_EQ(r.height, 480);
  EXPECT_EQ(r.rowBytes, 1920);
  EXPECT_EQ(r.bits, 24);
  EXPECT_TRUE(r.bgr == Swapped(rgb));
  EXPECT_EQ(r.afterLast, QON_BG_PAST_END);  // after row 479
}

TEST_F(QonBGDq0Test, ImageMagickRawFilesWithHandWrittenSideFiles) {
  std::string png;
  // The width of 37 makes rows of 111 bytes, which the decoder pads to 112; the 640-pixel picture
  // needs no padding.
  const std::string rgb = qon_test::RosePicture(dir_.Path(), 37, 11, &png);
  if (rgb.empty()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  ASSERT_TRUE(Sh("convert " + png + " -depth 8 rgb:" + dir_.File("raw.q0")));
  // The first word may be anything, and spaces and line ends both separate the fields; what
  // follows the two sizes may be missing.
  for (const char* side : {"F_ALL(V1.00)\r\n   37   11    0    0\r\n   1.00   255   255   255   0\r\n",
                           "OTHERWORD 37 11", "  \r\n LEADING\r\n37\r\n11"}) {
    SCOPED_TRACE(side);
    ASSERT_TRUE(qon_test::WriteFile(dir_.File("raw.fal"), qon_test::Bytes(side)));
    QonBGDq0 d(dir_.File("raw.xy").c_str());  // any two-letter extension names the pair
    const qon_test::ReadBack r = qon_test::ReadPicture(d);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.width, 37);
    EXPECT_EQ(r.rowBytes, 112);
    EXPECT_TRUE(r.bgr == Swapped(rgb));
  }
}

TEST(QonBGDq0, NamesAndSideTexts) {
  // Each row holds the name given, then the expected picture and side file names; empty names mean
  // a refusal. The extension must have two characters, and a one-letter stem as in a.q0 is refused
  // while ab.q0 is accepted.
  qon_test::CheckNames(kQonBGQ0Kind, {{"photo.q0", "photo.q0", "photo.fal"},
                                      {"photo.xy", "photo.q0", "photo.fal"},
                                      {"ab.q0", "ab.q0", "ab.fal"},
                                      {"a.q0", "", ""},
                                      {"photo.rgb", "", ""},
                                      {"photoq0", "", ""},
                                      {nullptr, "", ""}});
  // Both sizes must be there and be positive. The width 715827882 is the edge case: three bytes a
  // pixel make 2147483646, which still fits an int32_t, but padding the row to a multiple of four
  // makes 2147483648, which doesn't.
  qon_test::CheckSideTexts(kQonBGQ0Kind, {{"F_ALL(V1.00)  640  480    0    0", 0, 640, 480},
                                          {"W 1 2", 0, 1, 2},
                                          {"   W 3 4", 0, 3, 4},
                                          {"W 5", QON_BG_UNSUPPORTED, 0, 0},
                                          {"W", QON_BG_UNSUPPORTED, 0, 0},
                                          {"", QON_BG_UNSUPPORTED, 0, 0},
                                          {"W 0 5", QON_BG_UNSUPPORTED, 0, 0},
                                          {"W 5 -1", QON_BG_UNSUPPORTED, 0, 0},
                                          {"W 715827882 1", QON_BG_UNSUPPORTED, 0, 0},
                                          {"W 99999999999 1", QON_BG_UNSUPPORTED, 0, 0},
                                          {"W x 5", QON_BG_UNSUPPORTED, 0, 0}});
}

TEST_F(QonBGDq0Test, PixelsAreStoredRedGreenBlue) {
  const std::string name = dir_.File("one.q0");
  QonBGEq0 e(name.c_str());
  ASSERT_EQ(qon_test::WritePicture(e, 1, 1, std::string("\x01\x02\x03", 3)), 0);
  // The file is exactly three bytes long: the padding of the row stays out of it.
  EXPECT_EQ(ReadFileText(name), std::string("\x03\x02\x01", 3));
  QonBGDq0 d(name.c_str());
  EXPECT_EQ(qon_test::ReadPicture(d).bgr, std::string("\x01\x02\x03", 3));
}

TEST_F(QonBGDq0Test, DecoderStates) {
  const std::string name = dir_.File("s.q0");
  // 17 bytes, where three rows of 6 need 18. Open doesn't mind; only reading row 2 fails.
  ASSERT_TRUE(qon_test::WriteFile(name, std::vector<uint8_t>(2 * 3 * 3 - 1, 7)));  // the last row is short
  ASSERT_TRUE(qon_test::WriteFile(dir_.File("s.fal"), qon_test::Bytes("F 2 3 0 0")));
  QonBGDq0 d(name.c_str());
  uint8_t row[8];
  EXPECT_EQ(d.BeginDecode(0, -1), QON_BG_NOT_OPEN);
  ASSERT_EQ(d.Open(), 0);
  EXPECT_EQ(d.Open(), QON_BG_ALREADY_OPEN);
  EXPECT_EQ(d.ReadLine(row), QON_BG_NOT_DECODING);
  // There is a single image, so index 0 is the only one accepted.
  EXPECT_EQ(d.BeginDecode(1, -1), QON_BG_BAD_ARGUMENT);
  ASSERT_EQ(d.BeginDecode(0, -1), 0);
  ASSERT_EQ(d.SetLinePosition(2), 0);
  EXPECT_EQ(d.ReadLine(row), QON_BG_UNSUPPORTED);
  // The failed read doesn't move the position.
  EXPECT_EQ(d.GetLinePosition(), 2);
  EXPECT_EQ(d.SetLinePosition(4), QON_BG_BAD_ARGUMENT);
  // Unlike a failed MAG decode, a short row doesn't block later seeks and reads.
  ASSERT_EQ(d.SetLinePosition(1), 0);
  EXPECT_EQ(d.ReadLine(row), 0);
  EXPECT_EQ(d.GetLinePosition(), 2);
  char text[40];
  EXPECT_EQ(d.GetProperty(QON_BG_PROP_FILTER_TEXT, text, 0, 0, -1), 0);
  EXPECT_STREQ(text, "Device Independent Bitmap[*.q0]");
  EXPECT_EQ(d.Close(), 0);
  // Close released the names: the decoder is spent.
  EXPECT_EQ(d.Open(), QON_BG_NO_STREAM);
  EXPECT_FALSE(d.IsOpen());
  // The constructor can't report that the name gives no file pair, so the refusal comes from Open.
  QonBGDq0 none("a.q0");
  EXPECT_EQ(none.Open(), QON_BG_NO_STREAM);
  QonBGDq0 missing(dir_.File("missing.q0").c_str());
  // Only failure is checked here, not a particular code.
  EXPECT_NE(missing.Open(), 0);
  EXPECT_FALSE(missing.IsOpen());
}

TEST_F(QonBGDq0Test, EncoderStates) {
  QonBGEq0 e(dir_.File("e.q0").c_str());
  uint8_t row[8] = {};
  EXPECT_EQ(e.Open(0), QON_BG_BAD_ARGUMENT);
  EXPECT_EQ(e.WriteLine(row), QON_BG_NOT_OPEN);
  ASSERT_EQ(e.Open(1), 0);
  EXPECT_EQ(e.Open(1), QON_BG_ALREADY_OPEN);
  // Of the sizes and depths tried here, only positive sizes at 24 bits with a last argument of 0
  // are accepted.
  EXPECT_EQ(e.SetImageInfo(2, 1, 8, 0), QON_BG_BAD_ARGUMENT);
  EXPECT_EQ(e.SetImageInfo(0, 1, 24, 0), QON_BG_BAD_ARGUMENT);
  EXPECT_EQ(e.SetImageInfo(2, 1, 24, 1), QON_BG_BAD_ARGUMENT);
  ASSERT_EQ(e.SetImageInfo(2, 1, 24, 0), 0);
  // Two pixels make 6 bytes, padded to 8.
  EXPECT_EQ(e.GetLineBytes(), 8);
  EXPECT_EQ(e.WriteLine(row), QON_BG_NOT_ENCODING);
  EXPECT_EQ(e.BeginEncode(1), QON_BG_BAD_ARGUMENT);
  ASSERT_EQ(e.BeginEncode(0), 0);
  EXPECT_EQ(e.BeginEncode(0), QON_BG_ALREADY_ENCODING);
  EXPECT_EQ(e.WriteLine(row), 0);
  // The image has one row, so the second write is refused and the position stays at 1.
  EXPECT_EQ(e.WriteLine(row), QON_BG_PAST_END);
  EXPECT_EQ(e.GetLinePosition(), 1);
  char text[16];
  EXPECT_EQ(e.GetProperty(QON_BG_PROP_FILTER_TEXT, text, 0, 0, -1), 0);
  EXPECT_STREQ(text, "Q0 [*.q0]");
  EXPECT_EQ(e.EndEncode(), 0);
  EXPECT_EQ(e.EndEncode(), QON_BG_NOT_ENCODING);
  EXPECT_EQ(e.Close(), 0);
  EXPECT_EQ(e.Close(), QON_BG_NOT_OPEN);
  // The side file states the size given, written or not.
  ASSERT_EQ(e.Open(1), 0);
  ASSERT_EQ(e.SetImageInfo(3, 9, 24, 0), 0);
  ASSERT_EQ(e.BeginEncode(0), 0);
  // Close is accepted in the middle of encoding, with none of the nine rows written.
  ASSERT_EQ(e.Close(), 0);
  EXPECT_EQ(ReadFileText(dir_.File("e.fal")),
            "F_ALL(V1.00)\r\n    3    9    0    0\r\n   1.00   255   255   255   0\r\n");
  // With both names given, they are used as they are, and the rule about two-character extensions
  // doesn't apply.
  QonBGEq0 given(dir_.File("p.bin").c_str(), dir_.File("side.txt").c_str());
  ASSERT_EQ(qon_test::WritePicture(given, 1, 1, "abc"), 0);
  EXPECT_EQ(ReadFileText(dir_.File("p.bin")), "cba");
  QonBGEq0 unnamed("a.q0");
  EXPECT_EQ(unnamed.Open(1), -1);
}

TEST_F(QonBGDq0Test, TheFrontEndsFindQ0ByExtension) {
  const std::string name = dir_.File("front.q0");
  QonBGEncodeNoExifDLL writer;
  ASSERT_EQ(writer.OpenFile(name.c_str(), 1, 0), 0);
  ASSERT_EQ(writer.SetImageInfo(2, 2, 24, 0), 0);
  ASSERT_EQ(writer.BeginEncode(0), 0);
  // Two rows of 8 bytes: 6 of pixels and 2 of padding.
  const uint8_t rows[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  int32_t written = 0;
  ASSERT_EQ(writer.WriteLines(rows, 2, &written), 0);
  EXPECT_EQ(written, 2);
  ASSERT_EQ(writer.EndEncode(), 0);
  ASSERT_EQ(writer.Close(), 0);
  QonBGDecodeNoExifDLL reader;
  ASSERT_EQ(reader.OpenFile(name.c_str(), 0), 0);
  int32_t w = 0, h = 0;
  ASSERT_EQ(reader.GetImageInfo(&w, &h, nullptr, nullptr, nullptr, 0, -1), 0);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
  ASSERT_EQ(reader.BeginDecode(0, -1), 0);
  uint8_t row[8] = {};
  ASSERT_EQ(reader.ReadLine(row), 0);
  ASSERT_EQ(reader.ReadLine(row), 0);
  // The second read overwrote the first, so row holds the second line. Only its 6 pixel bytes are
  // compared, not the padding.
  EXPECT_EQ(std::vector<uint8_t>(row, row + 6), std::vector<uint8_t>(rows + 8, rows + 14));
  EXPECT_EQ(reader.Close(), 0);
}

}  // namespace
