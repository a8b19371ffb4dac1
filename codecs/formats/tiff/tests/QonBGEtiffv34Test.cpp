// The TIFF encoder: files written through the encoder front end, checked
// with tiffinfo, tiffdump and ImageMagick's compare.
#include "codecs/formats/tiff/QonBGEtiffv34.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/formats/codec/QonBGEncodeNoExifDLL.h"
#include "codecs/formats/tiff/QonBGDtiffv34.h"
#include "codecs/formats/tiff/tests/TiffTestFiles.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::Bytes;
using qon_test::Output;
using qon_test::Sh;

// Runs images through the encoder and judges the files with libtiff's tools, ImageMagick or the
// QonBGDtiffv34 reader. The fixture tests go through Encode, which drives the front end from
// OpenFile to Close and returns at the first nonzero status, with rows laid out by Pad. The two
// plain tests at the end drive QonBGEtiffv34 directly on a QonBGFio, to see the status of calls
// made out of order or with bad values. The fixture needs the command line tools, the plain tests
// only a temporary folder.
constexpr uint32_t kTiffEncoderId = 7;

// Rows of width x bytesPerPixel bytes, padded to 4.
std::vector<uint8_t> Pad(const std::vector<uint8_t>& raw, int width, int height, int bytesPerPixel) {
  // Rounds the row up to a multiple of 4: 37 pixels of 3 bytes use 111 bytes and take 112, while
  // 37 pixels of 6 bytes use 222 and take 224.
  size_t used = static_cast<size_t>(width) * bytesPerPixel, padded = (used + 3) / 4 * 4;
  std::vector<uint8_t> out(padded * height, 0);
  // raw must hold at least used * height bytes, which is why the colour tests assert its size
  // first. The padding keeps the 0 that out was filled with.
  for (int y = 0; y < height; ++y) std::copy_n(raw.begin() + y * used, used, out.begin() + y * padded);
  return out;
}

// Writes an image through the front end; 0 or the first failing status.
int32_t Encode(const std::string& path, int width, int height, int bits, const std::vector<uint8_t>& rows,
               const std::vector<uint8_t>& palette = {}, const int32_t* format = nullptr) {
  QonBGEncodeNoExifDLL front(true);
  int32_t status = front.OpenFile(path.c_str(), 1, kTiffEncoderId);
  if (status != 0) return status;
  if ((status = front.SetImageInfo(width, height, bits, 0)) != 0) return status;
  // The length is in bytes, not entries: sixteen entries are passed as 64. Palette and pixel
  // format both go in between SetImageInfo and BeginEncode.
  if (!palette.empty()) front.GetEncoder()->SetPalette(palette.data(), static_cast<int32_t>(palette.size()));
  if (format && (status = front.SetProperty(QON_TIFF_PROP_PIXEL_FORMAT, format, 0, 0, -1)) != 0) return status;
  if ((status = front.BeginEncode(0)) != 0) return status;
  int32_t written = 0;
  if ((status = front.WriteLines(rows.data(), height, &written)) != 0) return status;
  if ((status = front.EndEncode()) != 0) return status;
  return front.Close();
}

class QonBGEtiffv34Test : public ::testing::Test {
protected:
  void SetUp() override {
    // HaveTools looks only for convert, tiffcp and tiffdump, so the two further tools used here
    // are looked up separately.
    if (!qon_test::HaveTools() || !Sh("command -v compare && command -v tiffinfo"))
      QON_SKIP_WITHOUT_TOOL("convert, tiffcp, tiffdump, compare or tiffinfo", "imagemagick libtiff-tools");
    ASSERT_TRUE(dir_.Ok());
  }
  // The number of pixels that differ between two images.
  std::string Differences(const std::string& a, const std::string& b) {
    // compare prints its count on stderr and exits nonzero when the images differ. Without the
    // redirection there would be no text to read, and without the final true Output would drop the
    // count and return an empty string.
    return Output("compare -metric AE " + a + " " + b + " null: 2>&1; true");
  }
  qon_test::TempFolder dir_;
};

TEST_F(QonBGEtiffv34Test, ColourImagesEqualTheirSource) {
  const int w = 37, h = 5;
  // 24 bits: BGR rows in, RGB stored.
  std::string bgr = Output("convert -size 37x5 plasma:fractal -depth 8 bgr:-");
  // Output gives an empty string when the command fails, so this stops the test before Pad reads
  // 37 x 5 x 3 = 555 bytes.
  ASSERT_EQ(bgr.size(), size_t{w} * h * 3);
  std::string src = dir_.File("src24.png"), ours = dir_.File("ours24.tif");
  ASSERT_TRUE(qon_test::WriteFile(dir_.File("src.bgr"), Bytes(bgr)));
  // The reference is made from the captured bytes, because plasma is random and a second run would
  // draw another picture.
  ASSERT_TRUE(Sh("convert -size 37x5 -depth 8 bgr:" + dir_.File("src.bgr") + " " + src));
  ASSERT_EQ(Encode(ours, w, h, 24, Pad(Bytes(bgr), w, h, 3)), 0);
  EXPECT_EQ(Differences(src, ours), "0");
  // 48 bits: 16-bit RGB samples stored as given.
  std::string rgb48 = Output("convert -size 37x5 gradient:red-blue -depth 16 -endian LSB rgb:-");
  ASSERT_EQ(rgb48.size(), size_t{w} * h * 6);
  std::string src48 = dir_.File("src48.png"), ours48 = dir_.File("ours48.tif");
  ASSERT_TRUE(qon_test::WriteFile(dir_.File("src.rgb"), Bytes(rgb48)));
  ASSERT_TRUE(Sh("convert -size 37x5 -depth 16 -endian LSB rgb:" + dir_.File("src.rgb") + " " + src48));
  int32_t format = 265;
  ASSERT_EQ(Encode(ours48, w, h, 48, Pad(Bytes(rgb48), w, h, 6), {}, &format), 0);
  EXPECT_EQ(Differences(src48, ours48), "0");
  // With format 265 a 24-bit row is stored unchanged.
  std::string raw = dir_.File("raw24.tif");
  ASSERT_EQ(Encode(raw, w, h, 24, Pad(Bytes(bgr), w, h, 3), {}, &format), 0);
  // The bytes went in as blue, green, red and are read back under the label rgb, so equality with
  // bgr shows that no swap took place.
  EXPECT_EQ(Output("convert " + raw + " -depth 8 rgb:-"), bgr);
}

TEST_F(QonBGEtiffv34Test, PaletteImageKeepsFullRedAndItsTags) {
  const int w = 5, h = 3;
  // Sixteen entries (blue, green, red, 0): entry i grey i x 17, entry 1 red.
  std::vector<uint8_t> palette;
  for (int i = 0; i < 16; ++i) palette.insert(palette.end(), {uint8_t(i * 17), uint8_t(i * 17), uint8_t(i * 17), 0});
  // Entry 1 starts at byte 1 x 4, so these are its blue, green and red bytes.
  palette[4] = 0, palette[5] = 0, palette[6] = 255;
  std::vector<uint8_t> indexes;
  for (int i = 0; i < w * h; ++i) indexes.push_back(static_cast<uint8_t>(i % 16));
  std::string ours = dir_.File("pal.tif");
  ASSERT_EQ(Encode(ours, w, h, 8, Pad(indexes, w, h, 1), palette), 0);
  std::string expected;
  // Turns each palette entry round into the red, green, blue order that convert writes.
  for (uint8_t i : indexes) expected += {char(palette[i * 4 + 2]), char(palette[i * 4 + 1]), char(palette[i * 4])};
  EXPECT_EQ(Output("convert " + ours + " -depth 8 rgb:-"), expected);
  // The map is 16-bit; entries past the palette are 0.
  std::string dump = Output("tiffdump " + ours);
  // The map has 3 x 256 = 768 values, all reds first. Entry 0 gives 0, entry 1 gives 65535, and
  // entry 2 is grey 34, widened as 34 x 257 = 8738.
  EXPECT_NE(dump.find("Colormap (320) SHORT (3) 768<0 65535 8738"), std::string::npos) << dump;
  QonBGDtiffv34 d(ours.c_str());
  ASSERT_EQ(d.Open(), 0);
  std::vector<uint8_t> back(1024);
  ASSERT_EQ(d.GetPalette(back.data(), 0, -1), 0);
  EXPECT_EQ(back[6], 255);
  EXPECT_EQ(back[4], 0);
  EXPECT_EQ(back[16 * 4 + 2], 0);
}

TEST_F(QonBGEtiffv34Test, OneUncompressedDirectoryWithOurTexts) {
  // A row takes 2100 bytes, so 8192 / 2100 gives 3 rows to a strip and 40 rows need 14 strips.
  const int w = 700, h = 40;  // several strips
  std::vector<uint8_t> rows(static_cast<size_t>((w * 3 + 3) / 4 * 4) * h, 0x40);
  std::string ours = dir_.File("tags.tif");
  ASSERT_EQ(Encode(ours, w, h, 24, rows), 0);
  std::string info = Output("tiffinfo " + ours);
  EXPECT_NE(info.find("Compression Scheme: None"), std::string::npos) << info;
  EXPECT_NE(info.find("ImageDescription: QonBG"), std::string::npos) << info;
  EXPECT_NE(info.find("Software: QonBG"), std::string::npos) << info;
  // libtiff's default: 8 KiB strips.
  EXPECT_NE(info.find("Rows/Strip: " + std::to_string(8192 / (w * 3))), std::string::npos) << info;
  std::string dump = Output("tiffdump " + ours);
  EXPECT_NE(dump.find("Directory 0:"), std::string::npos);
  EXPECT_EQ(dump.find("Directory 1:"), std::string::npos);
  // A next offset of 0 ends the chain of directories.
  EXPECT_NE(dump.find("next 0 (0)"), std::string::npos);
}

TEST(QonBGEtiffv34, Refusals) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  QonBGFio file;
  ASSERT_EQ(file.Create(dir.File("r.tif").c_str()), 0);
  QonBGEtiffv34 e(&file);
  // The refused call must leave the encoder closed, since the next Open(1) is expected to succeed.
  EXPECT_EQ(e.Open(2), QON_BG_BAD_ARGUMENT);
  ASSERT_EQ(e.Open(1), 0);
  EXPECT_EQ(e.Open(1), QON_BG_ALREADY_OPEN);
  EXPECT_EQ(e.SetImageInfo(4, 2, 16, 0), QON_BG_BAD_ARGUMENT);
  // 48 bits need format 257 or 265.
  ASSERT_EQ(e.SetImageInfo(4, 2, 48, 0), 0);
  // The missing format is reported here and not by SetImageInfo, which accepts 48 bits by itself.
  EXPECT_EQ(e.BeginEncode(0), QON_BG_LIBRARY_FAILED);
  ASSERT_EQ(e.Close(), 0);
  // Constructing without a stream is allowed; the refusal comes from Open.
  QonBGEtiffv34 none(nullptr);
  EXPECT_EQ(none.Open(1), QON_BG_NO_STREAM);
}

TEST(QonBGEtiffv34, WritingPastTheHeightAnswers1013) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  QonBGFio file;
  ASSERT_EQ(file.Create(dir.File("h.tif").c_str()), 0);
  QonBGEtiffv34 e(&file);
  ASSERT_EQ(e.Open(1), 0);
  ASSERT_EQ(e.SetImageInfo(3, 2, 24, 0), 0);
  EXPECT_EQ(e.WriteLine(nullptr), QON_BG_NOT_DECODING);
  ASSERT_EQ(e.BeginEncode(0), 0);
  // Three pixels of 3 bytes are 9 bytes, padded to 12.
  uint8_t row[12] = {};
  EXPECT_EQ(e.WriteLine(row), 0);
  EXPECT_EQ(e.WriteLine(row), 0);
  // Both rows of the height of 2 are written, so the third is refused and the line position must
  // stay at 2.
  EXPECT_EQ(e.WriteLine(row), QON_BG_PAST_END);
  EXPECT_EQ(e.GetLinePosition(), 2);
  EXPECT_EQ(e.EndEncode(), 0);
  EXPECT_EQ(e.EndEncode(), QON_BG_NOT_ENCODING);
  EXPECT_EQ(e.Close(), 0);
}

}  // namespace
