// The codec-layer JPEG encoder against cjpeg's bytes, exiftool's reading of
// the density and djpeg's decoding of the camera layout.
#include "codecs/formats/jpeg/QonBGEjpgv6.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/formats/jpeg/tests/JpegTestFiles.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::Sh;

// Padded blue-green-red rows (or BGRx rows with 32 bits) of PPM samples.
std::vector<uint8_t> BgrRows(const std::string& rgb, int width, int height, int bits) {
  int bpp = bits / 8;
  // Rows of 24 bits are rounded up to four bytes: 83 pixels take 249 bytes and the stride is 252.
  // At 32 bits the stride is 332 and needs no rounding.
  int stride = bits == 32 ? width * 4 : (width * 3 + 3) & ~3;
  // Padding and the fourth byte of BGRx pixels keep the value 0xEE, so an encoder that let them
  // into the picture would no longer match cjpeg.
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * height, 0xEE);
  // Index 2 - c reverses each triple: output byte 0 is taken from sample 2, the blue one.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) rows[y * stride + x * bpp + c] = static_cast<uint8_t>(rgb[(y * width + x) * 3 + 2 - c]);
  return rows;
}

struct Options {
  int quality = -1;  // -1: the encoder's default
  bool progressive = false;
  bool exif = false;
  QonBGResolution resolution;
  int bits = 24;
};

class QonBGEjpgv6Test : public ::testing::Test {
protected:
  void SetUp() override {
    if (!qon_test::HaveJpegTools())
      QON_SKIP_WITHOUT_TOOL("convert, cjpeg, djpeg or jpegtran", "imagemagick libjpeg-turbo-progs");
    ASSERT_TRUE(dir_.Ok());
    ppm_ = dir_.File("in.ppm");
    ASSERT_TRUE(qon_test::MakePpm(ppm_, width_, height_));
    rgb_ = qon_test::PnmSamples(qon_test::ReadFile(ppm_));
    // 83 x 45 x 3 is 11205 samples. BgrRows indexes the string by these dimensions without
    // checking, so a short one has to stop the test here.
    ASSERT_EQ(rgb_.size(), static_cast<size_t>(width_ * height_ * 3));
  }
  // Encodes the PPM into out; the status of the first failing step.
  int32_t Encode(const std::string& out, const Options& o) {
    QonBGFio file;
    // -100 and -101 are this helper's own codes for a file that cannot be created or closed; other
    // values come from the encoder.
    if (file.Create(out.c_str()) != 0) return -100;
    QonBGEjpgv6 encoder(&file);
    int32_t status = encoder.Open(1);
    if (status == 0) status = encoder.SetImageInfo(width_, height_, o.bits, 0);
    // Reserved15 sets the quality. A negative option skips the call, which leaves the encoder's
    // default of 80 to be tested.
    if (status == 0 && o.quality >= 0) status = encoder.Reserved15(static_cast<uint32_t>(o.quality));
    if (status == 0) status = encoder.SetProperty(QON_BG_PROP_OPTION11, nullptr, o.progressive, 0, -1);
    if (status == 0) status = encoder.SetProperty(QON_BG_PROP_EXIF_LAYOUT, nullptr, o.exif, 0, -1);
    if (status == 0) status = encoder.SetProperty(QON_BG_PROP_RESOLUTION, &o.resolution, 0, 0, -1);
    if (status == 0) status = encoder.BeginEncode(0);
    std::vector<uint8_t> rows = BgrRows(rgb_, width_, height_, o.bits);
    for (int y = 0; status == 0 && y < height_; ++y) status = encoder.WriteLine(rows.data() + y * encoder.GetLineBytes());
    if (status == 0) status = encoder.EndEncode();
    // Close runs after a failed step too, but its status is returned only when the earlier steps
    // and the closing of the file succeeded.
    int32_t closed = encoder.Close();
    if (file.Close() != 0 && status == 0) status = -101;
    return status != 0 ? status : closed;
  }
  std::string Cjpeg(const std::string& args) { return qon_test::Output("cjpeg " + args + " " + ppm_); }

  qon_test::TempFolder dir_;
  std::string ppm_, rgb_;
  // Neither side is a multiple of 8, so the blocks at the right and bottom edges are partial, and
  // 24-bit rows need padding.
  int width_ = 83, height_ = 45;
};

TEST_F(QonBGEjpgv6Test, BytesEqualCjpeg) {
  struct Case {
    Options options;
    std::string cjpeg;
  };
  Options q75, q80p, defaults, bgrx, q90;
  q75.quality = 75;
  q80p.quality = 80;
  q80p.progressive = true;
  bgrx.bits = 32;
  q90.quality = 90;
  q90.progressive = true;
  // The default options and the BGRx rows are both held against -quality 80: the first pins the
  // default quality, the second shows that the pixel layout leaves the output unchanged.
  for (const Case& c : {Case{q75, "-quality 75"}, Case{q80p, "-quality 80 -progressive"}, Case{defaults, "-quality 80"},
                        Case{bgrx, "-quality 80"}, Case{q90, "-quality 90 -progressive"}}) {
    std::string out = dir_.File("out.jpg");
    ASSERT_EQ(Encode(out, c.options), 0) << c.cjpeg;
    std::string expected = Cjpeg(c.cjpeg);
    // Without this an encoder that wrote nothing would equal a cjpeg that failed.
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(qon_test::ReadFile(out) == expected) << c.cjpeg;
  }
}

TEST_F(QonBGEjpgv6Test, QualityIsClamped) {
  QonBGFioMem memory;
  QonBGEjpgv6 encoder(&memory);
  EXPECT_EQ(encoder.GetQuality(), 80);
  encoder.Reserved15(0);
  EXPECT_EQ(encoder.GetQuality(), 1);
  encoder.Reserved15(150);
  EXPECT_EQ(encoder.GetQuality(), 100);
  // Status -1 is expected for 16 bits a pixel, for a last argument other than 0, and for opening
  // with 2.
  EXPECT_EQ(encoder.SetImageInfo(10, 10, 16, 0), -1);
  EXPECT_EQ(encoder.SetImageInfo(10, 10, 24, 1), -1);
  EXPECT_EQ(encoder.Open(2), -1);
}

TEST_F(QonBGEjpgv6Test, ResolutionIsWrittenInDotsPerInch) {
  if (!Sh("command -v exiftool")) QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
  struct Case {
    QonBGResolution resolution;
    std::string shown;
  };
  // Unit 2 counts dots per metre: 11811 x 0.0254 is 299.9994, which is cut to 299, not rounded to
  // 300. Unit 1 is already per inch, and unit 0 is written as 1 x 1 without a unit.
  for (const Case& c : {Case{{2, 11811, 11811}, "299 299 inches"}, Case{{1, 300, 300}, "300 300 inches"},
                        Case{{0, 500, 500}, "1 1 None"}}) {
    Options o;
    o.resolution = c.resolution;
    std::string out = dir_.File("r.jpg");
    ASSERT_EQ(Encode(out, o), 0);
    std::string shown = qon_test::Output("exiftool -s3 -XResolution -YResolution -ResolutionUnit " + out);
    // exiftool prints one value a line, so the last newline becomes the trailing space expected
    // below.
    for (char& ch : shown)
      if (ch == '\n') ch = ' ';
    EXPECT_EQ(shown, c.shown + " ") << c.resolution.unit;
  }
}

TEST_F(QonBGEjpgv6Test, CameraLayoutHasOneDqtAndOneDht) {
  Options o;
  o.exif = true;
  std::string out = dir_.File("exif.jpg");
  ASSERT_EQ(Encode(out, o), 0);
  std::string bytes = qon_test::ReadFile(out);
  ASSERT_GT(bytes.size(), 140u);
  // The length 0x0084 is 132: two length bytes and two tables of 1 + 64 bytes in one segment. The
  // explicit size 6 is needed because the literal contains a zero byte.
  const std::string head("\xFF\xD8\xFF\xDB\x00\x84", 6);
  EXPECT_EQ(bytes.substr(0, 6), head);
  // The DHT of the standard tables follows the DQT: 418 bytes long.
  size_t dht = 2 + 2 + 132;
  // The offset is 136, after the 2-byte start marker, the 2-byte DQT marker and its 132 bytes.
  // 0x01A2 is 418.
  EXPECT_EQ(bytes.substr(dht, 4), std::string("\xFF\xC4\x01\xA2", 4));
  EXPECT_EQ(static_cast<uint8_t>(bytes[dht + 2 + 418 + 1]), 0xC0);  // SOF0 next
  // No other table segment, and djpeg decodes it as cjpeg's file.
  size_t sos = bytes.find("\xFF\xDA");
  int dqts = 0, dhts = 0;
  // Counting stops at the scan header, so compressed data is not searched for table markers.
  for (size_t i = 0; i + 1 < sos; ++i) {
    dqts += bytes.compare(i, 2, "\xFF\xDB") == 0;
    dhts += bytes.compare(i, 2, "\xFF\xC4") == 0;
  }
  EXPECT_EQ(dqts, 1);
  EXPECT_EQ(dhts, 1);
  std::string cjpeg = dir_.File("c.jpg");
  ASSERT_TRUE(qon_test::WriteFile(cjpeg, Cjpeg("-quality 80")));
  // Pixels are compared, not bytes, because the segments are arranged differently from cjpeg's.
  EXPECT_EQ(qon_test::Output("djpeg -ppm " + out), qon_test::Output("djpeg -ppm " + cjpeg));

  // With progressive output as well the first line fails.
  o.progressive = true;
  EXPECT_EQ(Encode(out, o), -1);
}

}  // namespace
