// The JFIF writer with its JFXX thumbnail, through its codec-layer encoder,
// against exiftool's reading of the segments and djpeg's decoding of the
// image and of the extracted thumbnail.
#include "codecs/formats/jpeg/QonB_EjpgJFXX.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/formats/jpeg/tests/JpegTestFiles.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::Output;
using qon_test::PnmSamples;
using qon_test::Sh;

// A field left at -1 means that Encode skips the setter, so the encoder's own default is what gets
// tested.
struct Settings {
  int32_t boxWidth = -1, boxHeight = -1;  // -1: the default box
  bool letterbox = false;
  uint8_t red = 0, green = 0, blue = 0;
  int exact = -1;  // -1: the default
  int32_t unit = -1;
  // Used for both axes, and only when unit is not negative.
  int32_t density = 0;
};

// A smooth picture, or noise, as padded blue-green-red rows.
std::vector<uint8_t> Picture(int32_t width, int32_t height, bool noise) {
  int64_t stride = (int64_t{width} * 3 + 3) & ~int64_t{3};
  std::vector<uint8_t> rows(static_cast<size_t>(stride * height));
  // The fixed seed gives the same noise on each run. The quality test depends on this, since the
  // thumbnail's compressed size decides where its quality ends.
  uint32_t seed = 12345;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = rows.data() + stride * y + x * 3;
      for (int c = 0; c < 3; ++c) {
        seed = seed * 1103515245u + 12345u;
        // The noise takes bits 16 to 23 of the generator. The gradient is cut to a byte and wraps
        // on large pictures: at x 2999, y 1999 the first channel is (2999 + 5997) / 16 = 562,
        // stored as 50.
        p[c] = noise ? static_cast<uint8_t>(seed >> 16) : static_cast<uint8_t>((x * (c + 1) + y * (3 - c)) / 16);
      }
    }
  }
  return rows;
}

class QonB_EjpgJFXXTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!qon_test::HaveJpegTools() || !Sh("command -v exiftool"))
      QON_SKIP_WITHOUT_TOOL("convert, cjpeg, djpeg, jpegtran or exiftool",
                            "imagemagick libjpeg-turbo-progs libimage-exiftool-perl");
    ASSERT_TRUE(dir_.Ok());
  }
  int32_t Encode(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rows,
                 const Settings& s) {
    QonBGFio file;
    // -100 and -101 mark failures of the file itself, to keep them apart from the encoder's own
    // statuses.
    if (file.Create(path.c_str()) != 0) return -100;
    // Declared after the file, so it is destroyed first and its stream pointer stays valid for its
    // whole life.
    QonBGEjpgJFXX encoder(&file);
    int32_t status = encoder.Open(1);
    if (status == 0) status = encoder.SetImageInfo(width, height, 24, 0);
    if (status == 0 && s.boxWidth >= 0) status = encoder.SetThumbnailBox(s.boxWidth, s.boxHeight);
    // Called for every picture, so even the default case passes through this setter, with
    // letterbox off and black.
    if (status == 0) status = encoder.SetThumbnailFit(s.letterbox, s.red, s.green, s.blue);
    if (status == 0 && s.exact >= 0) status = encoder.SetThumbnailExact(s.exact != 0);
    if (status == 0 && s.unit >= 0) status = encoder.SetDensity(s.density, s.density, s.unit);
    if (status == 0) status = encoder.BeginEncode(0);
    // Rows are stepped by the encoder's line size, which must equal the stride that Picture used.
    for (int32_t y = 0; status == 0 && y < height; ++y)
      status = encoder.WriteLine(rows.data() + static_cast<int64_t>(encoder.GetLineBytes()) * y);
    if (status == 0) status = encoder.EndEncode();
    // Close runs after a failure too, but an earlier status wins over its result.
    int32_t closed = encoder.Close();
    if (status == 0) status = closed;
    // The file is closed last, after the encoder has had its chance to write. The call stands
    // first in the condition so that it runs whatever the status is.
    if (file.Close() != 0 && status == 0) status = -101;
    return status;
  }
  // The thumbnail exiftool extracts.
  std::string Thumbnail(const std::string& path) {
    // Each call overwrites the same file, so a thumbnail must be read before the next one is
    // extracted.
    std::string thumb = dir_.File("thumb.jpg");
    if (!Sh("exiftool -b -ThumbnailImage " + path + " > " + thumb)) return "";
    return thumb;
  }
  qon_test::TempFolder dir_;
};

// The default keeps the proportions inside a 160 x 160 box: 2000 * 160 / 3000 = 106.67, cut to
// 106. With exact off the thumbnail has the full box size, either with coloured bars or with the
// picture filling the box.
TEST_F(QonB_EjpgJFXXTest, ThumbnailBoxesOfALargeImage) {
  std::vector<uint8_t> rows = Picture(3000, 2000, false);
  struct Case {
    const char* name;
    Settings settings;
    int width, height;
  };
  Settings letterbox;
  letterbox.letterbox = true;
  letterbox.red = 255;
  letterbox.green = 32;
  letterbox.exact = 0;
  Settings fill;
  fill.exact = 0;
  for (const Case& c : {Case{"default", Settings{}, 160, 106}, Case{"letterbox", letterbox, 160, 160},
                        Case{"fill", fill, 160, 160}}) {
    std::string out = dir_.File(std::string(c.name) + ".jpg");
    ASSERT_EQ(Encode(out, 3000, 2000, rows, c.settings), 0) << c.name;
    // The -G1 option prints the segment each tag came from, which is how the test tells a JFXX
    // thumbnail from one stored elsewhere.
    std::string tags = Output("exiftool -G1 -s -JFIFVersion -ThumbnailImage " + out);
    EXPECT_NE(tags.find("[JFIF]          JFIFVersion                     : 1.02"), std::string::npos) << tags;
    EXPECT_NE(tags.find("[JFXX]          ThumbnailImage"), std::string::npos) << tags;
    std::string thumb = Thumbnail(out);
    ASSERT_FALSE(thumb.empty());
    int w = 0, h = 0;
    std::string pixels = PnmSamples(Output("djpeg -ppm " + thumb), &w, &h);
    EXPECT_EQ(w, c.width) << c.name;
    EXPECT_EQ(h, c.height) << c.name;
    if (c.settings.letterbox) {
      // 27 rows of the letterbox colour above and below the picture; the
      // rows sharing a block with the picture are left out.
      for (int y : {0, 10, 23, 136, 150, 159}) {
        for (int x = 0; x < w; x += 37) {
          const uint8_t* p = reinterpret_cast<const uint8_t*>(pixels.data()) + (y * w + x) * 3;
          // JPEG is lossy, so the colour is checked within 12 steps; djpeg writes red first.
          EXPECT_NEAR(p[0], 255, 12) << y;
          EXPECT_NEAR(p[1], 32, 12) << y;
          EXPECT_NEAR(p[2], 0, 12) << y;
        }
      }
    }
  }
  // Box 0 x 0: no thumbnail, and the image decodes as with one.
  Settings none;
  // Zero passes the "not negative" test in Encode, so the box is really set to nothing instead of
  // being left at its default.
  none.boxWidth = none.boxHeight = 0;
  std::string plain = dir_.File("plain.jpg");
  ASSERT_EQ(Encode(plain, 3000, 2000, rows, none), 0);
  std::string tags = Output("exiftool -G1 -s -JFIFVersion -ThumbnailImage " + plain);
  EXPECT_NE(tags.find("1.01"), std::string::npos) << tags;
  EXPECT_EQ(tags.find("JFXX"), std::string::npos) << tags;
  // default.jpg comes from the first round of the loop above. Equal checksums of the decoded
  // pixels show that the thumbnail does not alter the main image.
  EXPECT_EQ(Output("djpeg -ppm " + plain + " | md5sum"), Output("djpeg -ppm " + dir_.File("default.jpg") + " | md5sum"));
}

TEST_F(QonB_EjpgJFXXTest, NoisyThumbnailStepsTheQualityDown) {
  // DQT segments of a stream, in order.
  auto tables = [](const std::string& jpeg) {
    std::string out;
    // The walk starts after the two-byte start marker and ends at the first byte that is not 0xFF.
    for (size_t i = 2; i + 4 < jpeg.size() && static_cast<uint8_t>(jpeg[i]) == 0xFF;) {
      uint8_t marker = static_cast<uint8_t>(jpeg[i + 1]);
      // The big-endian length counts its own two bytes but not the marker, so a whole segment is
      // length + 2 bytes.
      size_t length = static_cast<uint8_t>(jpeg[i + 2]) * 256u + static_cast<uint8_t>(jpeg[i + 3]);
      if (marker == 0xDB) out += jpeg.substr(i, length + 2);
      // Compressed data follows the start of scan, and it can't be walked by segment lengths.
      if (marker == 0xDA) break;
      i += length + 2;
    }
    return out;
  };
  // Quantisation tables depend on the quality and not on the picture, so an 8 x 8 image is enough
  // to get cjpeg's tables for comparison.
  std::string tiny = dir_.File("tiny.ppm");
  ASSERT_TRUE(qon_test::MakePpm(tiny, 8, 8));
  struct Case {
    int32_t size;
    int quality;  // the quality the thumbnail ends at
  };
  // Noise hardly compresses, so a larger thumbnail has to go to a lower quality before it fits.
  for (const Case& c : {Case{400, 35}, Case{600, 15}, Case{800, 0}}) {
    std::vector<uint8_t> rows = Picture(c.size, c.size, true);
    Settings s;
    // With the box as large as the image, the noise isn't averaged away by scaling down.
    s.boxWidth = s.boxHeight = c.size;
    std::string out = dir_.File("noise.jpg");
    ASSERT_EQ(Encode(out, c.size, c.size, rows, s), 0);
    std::string thumb = qon_test::ReadFile(Thumbnail(out));
    ASSERT_FALSE(thumb.empty());
    // A segment's 16-bit length allows 65535 bytes at most, and the thumbnail shares them with the
    // segment's own header fields.
    EXPECT_LE(thumb.size(), 65525u);
    // libjpeg treats quality 0 as 1, so 1 is asked for in its place. The -baseline switch keeps
    // table entries within 8 bits, which low qualities would otherwise exceed.
    std::string expected = tables(Output("cjpeg -baseline -quality " + std::to_string(c.quality < 1 ? 1 : c.quality) +
                                         " " + tiny + " 2>/dev/null"));
    EXPECT_EQ(tables(thumb), expected) << c.size;
  }
}

TEST_F(QonB_EjpgJFXXTest, DensityAndStates) {
  std::vector<uint8_t> rows = Picture(200, 120, false);
  Settings s;
  s.unit = 2;
  s.density = 11811;
  std::string out = dir_.File("d.jpg");
  ASSERT_EQ(Encode(out, 200, 120, rows, s), 0);
  // 11811 with unit 2 is stored as 118 dots per centimetre: 118.11 with the fraction dropped.
  EXPECT_EQ(Output("exiftool -s3 -XResolution -YResolution -ResolutionUnit " + out), "118\n118\ncm\n");

  QonBGFioMem memory;
  QonBGEjpgJFXX encoder(&memory);
  EXPECT_EQ(encoder.WriteLine(rows.data()), -1);
  ASSERT_EQ(encoder.Open(1), 0);
  EXPECT_EQ(encoder.Open(1), -1);
  // The refused depth leaves the encoder open, and the valid call after it still succeeds.
  EXPECT_EQ(encoder.SetImageInfo(200, 120, 32, 0), -2);
  ASSERT_EQ(encoder.SetImageInfo(200, 120, 24, 0), 0);
  EXPECT_EQ(encoder.WriteLine(rows.data()), -1);  // before BeginEncode
  EXPECT_EQ(encoder.EndEncode(), -1);
  char text[32];
  EXPECT_EQ(encoder.GetProperty(4, text, 1, 0, -1), 0);
  EXPECT_STREQ(text, "JPEG [*.jpeg]");
  // Items count from 0, so item 2 lies past the two extensions. The next check uses an id that has
  // no property.
  EXPECT_EQ(encoder.GetProperty(3, text, 2, 0, -1), -1);
  EXPECT_EQ(encoder.GetProperty(6, text, 0, 0, -1), -1);
}

// A codec stream that takes only part of each write.
class ShortStream : public QonBGFioMem {
public:
  // Half of each write is reported as taken, so 16 bytes give 8; a single byte counts as complete.
  // Nothing is stored.
  int32_t Write(const uint8_t*, int32_t count) override { return count > 1 ? count / 2 : count; }
};

// Each step up to EndEncode still answers 0, and the short write is reported by Close alone.
// Callers must therefore check the status of Close. Both paths, with and without a thumbnail, are
// tried.
TEST_F(QonB_EjpgJFXXTest, AShortWriteToTheOutputFailsTheClose) {
  std::vector<uint8_t> rows = Picture(64, 48, false);
  for (bool thumbnail : {false, true}) {
    ShortStream stream;
    QonBGEjpgJFXX encoder(&stream);
    ASSERT_EQ(encoder.Open(1), 0);
    ASSERT_EQ(encoder.SetImageInfo(64, 48, 24, 0), 0);
    if (!thumbnail) encoder.SetThumbnailBox(0, 0);
    ASSERT_EQ(encoder.BeginEncode(0), 0);
    for (int y = 0; y < 48; ++y) ASSERT_EQ(encoder.WriteLine(rows.data() + encoder.GetLineBytes() * y), 0);
    ASSERT_EQ(encoder.EndEncode(), 0);
    EXPECT_EQ(encoder.Close(), -1) << thumbnail;
    // A failing Close still leaves the encoder closed.
    EXPECT_FALSE(encoder.IsOpen());
  }
}

}  // namespace
