// The Photoshop document encoder: its two layouts byte by byte, and the
// documents as ImageMagick reads them.
#include "codecs/formats/psd/QonBGEpsd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/formats/tiff/tests/TiffTestFiles.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Both tools are needed: convert gives the pixels and identify the layer's label.
bool HaveConvert() { return qon_test::Sh("command -v convert && command -v identify"); }

// Encodes rows (bits / 8 bytes a pixel, rows packed and padded) into path.
void Encode(const std::string& path, int32_t w, int32_t h, int32_t bits, const std::vector<std::vector<uint8_t>>& rows) {
  // Shows the order of calls the encoder expects. A failed assertion here leaves only this helper;
  // the calling test goes on.
  QonBGEpsd e(path.c_str());
  ASSERT_EQ(e.Open(1), 0);
  ASSERT_EQ(e.SetImageInfo(w, h, bits, 0), 0);
  ASSERT_EQ(e.BeginEncode(0), 0);
  for (const auto& r : rows) {
    std::vector<uint8_t> line(r);
    // The rows in the tests hold pixels alone, so the padding up to the encoder's line size is
    // added as zeros.
    line.resize(e.GetLineBytes());
    ASSERT_EQ(e.WriteLine(line.data()), 0);
  }
  ASSERT_EQ(e.EndEncode(), 0);
  ASSERT_EQ(e.Close(), 0);
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  const std::string text = qon_test::ReadFileText(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Hex(const char* text) {
  std::vector<uint8_t> out;
  // Spaces may stand only between whole bytes; a single digit left at the end is ignored.
  for (const char* p = text; p[0] && p[1];) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::strtoul(std::string(p, 2).c_str(), nullptr, 16)));
    p += 2;
  }
  return out;
}

TEST(QonBGEpsd, TwentyFourBitsGiveAPlainRgbDocument) {
  qon_test::TempFolder dir;
  const std::string path = dir.File("a.psd");
  // Pixels (B, G, R): (1, 2, 3) and (4, 5, 6).
  Encode(path, 2, 1, 24, {{1, 2, 3, 4, 5, 6}});
  // The 26-byte header gives 3 channels, height 1, width 2, depth 8 and mode 3. Three empty
  // sections and compression 0 follow, then the planes red 3 6, green 2 5 and blue 1 4.
  const std::vector<uint8_t> expected = Hex(
      "38425053 0001 000000000000 0003 00000001 00000002 0008 0003"
      " 00000000 00000000 00000000 0000 0306 0205 0104");
  EXPECT_EQ(FileBytes(path), expected);
}

TEST(QonBGEpsd, ThirtyTwoBitsGiveOneLayerAndTheImageOverWhite) {
  qon_test::TempFolder dir;
  const std::string path = dir.File("b.psd");
  Encode(path, 1, 1, 32, {{0, 0, 255, 0}});  // red, fully transparent
  const std::vector<uint8_t> bytes = FileBytes(path);
  std::string blend;
  // Ten pairs of black and white ranges make 40 bytes, the length 28 in hexadecimal that stands
  // before them.
  for (int i = 0; i < 10; ++i) blend += "0000FFFF";
  // The lengths nest: 88 (136 bytes) is the layer information's 4-byte length, its 80 (128 bytes)
  // and the empty global mask's 4 bytes. The layer keeps red with alpha 0, while the merged planes
  // are white.
  const std::vector<uint8_t> expected = Hex(
      ("38425053 0001 000000000000 0004 00000001 00000001 0008 0003 00000000 00000000"
       " 00000088 00000080 FFFF 00000000 00000000 00000001 00000001 0004"
       " FFFF00000003 000000000003 000100000003 000200000003 3842494D 6E6F726D FF000000"
       " 00000038 00000000 00000028 " +
       blend + " 074C415945522D31 000000 0000FF 000000 000000 00000000 0000 FF FF FF FF")
          .c_str());
  EXPECT_EQ(bytes.size(), 180u);
  EXPECT_EQ(bytes, expected);
}

TEST(QonBGEpsd, StatusesOfMisuse) {
  qon_test::TempFolder dir;
  QonBGEpsd e(dir.File("c.psd").c_str());
  EXPECT_EQ(e.WriteLine(nullptr), 1004);
  EXPECT_EQ(e.Open(2), 1002);
  ASSERT_EQ(e.Open(1), 0);
  EXPECT_EQ(e.Open(1), 1007);
  EXPECT_EQ(e.SetImageInfo(4, 4, 8, 0), 1002);
  // One more than the largest side of 30000.
  EXPECT_EQ(e.SetImageInfo(30001, 1, 24, 0), 1002);
  ASSERT_EQ(e.SetImageInfo(4, 4, 32, 0), 0);
  ASSERT_EQ(e.SetImageInfo(2, 1, 24, 0), 0);  // the first planes are released
  EXPECT_EQ(e.EndEncode(), 1006);
  ASSERT_EQ(e.BeginEncode(0), 0);
  EXPECT_EQ(e.BeginEncode(0), 1009);
  const uint8_t line[8] = {};
  EXPECT_EQ(e.WriteLine(line), 0);
  // The image has a single row, so the second is refused.
  EXPECT_EQ(e.WriteLine(line), 1013);
  char text[32];
  EXPECT_EQ(e.GetProperty(4, text, 0, 0, -1), 0);
  EXPECT_STREQ(text, "PSD [*.psd]");
  // Closing succeeds although the encoding begun above was never ended.
  EXPECT_EQ(e.Close(), 0);
}

TEST(QonBGEpsd, UnwrittenRowsAreZero) {
  qon_test::TempFolder dir;
  const std::string path = dir.File("d.psd");
  Encode(path, 1, 2, 24, {{9, 9, 9}});
  const std::vector<uint8_t> bytes = FileBytes(path);
  // Forty bytes before the pixels and three planes of two rows. Red comes first, so byte 40 is its
  // row 0 and byte 41 the row never written.
  ASSERT_EQ(bytes.size(), 46u);
  EXPECT_EQ(bytes[41], 0);  // red of row 1
}

TEST(QonBGEpsd, AFileThatCannotBeMadeIsRefusedAtOpen) {
  QonBGEpsd e("/nonexistent-folder/x.psd");
  EXPECT_NE(e.Open(1), 0);
}

TEST(QonBGEpsd, ImageMagickReadsTheMergedImageAndTheLayer) {
  if (!HaveConvert()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  qon_test::TempFolder dir;
  const std::string path = dir.File("e.psd");
  // (B, G, R, A): red transparent, green half, blue opaque.
  Encode(path, 3, 1, 32, {{0, 0, 255, 0, 0, 255, 0, 128, 255, 0, 0, 255}});
  const std::string merged = qon_test::Output("convert '" + path + "[0]' -depth 8 rgb:-");
  // Over white, transparent red becomes white, green at alpha 128 has 255 - 128 = 127 (7F) in red
  // and blue, and opaque blue is unchanged.
  const std::string mergedExpected = {'\xff', '\xff', '\xff', '\x7f', '\xff', '\x7f', '\x00', '\x00', '\xff'};
  EXPECT_EQ(merged, mergedExpected);
  const std::string layer = qon_test::Output("convert '" + path + "[1]' -depth 8 rgba:-");
  // The layer keeps its unblended colours and alpha. The list form is needed because a plain
  // literal would end at the first zero byte.
  const std::string layerExpected = {'\xff', 0, 0, 0, 0, '\xff', 0, '\x80', 0, 0, '\xff', '\xff'};
  EXPECT_EQ(layer, layerExpected);
  EXPECT_NE(qon_test::Output("identify -format '%[label]' '" + path + "[1]'").find("LAYER-1"), std::string::npos);
}

}  // namespace
