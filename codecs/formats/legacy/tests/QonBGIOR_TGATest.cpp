// Tests of QonBGIOR_TGA: the Targa reader.
#include "codecs/formats/legacy/QonBGIOR_TGA.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/formats/pcx/tests/PcxTestSupport.h"
#include "codecs/formats/tiff/tests/TiffTestFiles.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::Output;
using qon_test::Sh;

// Runs the Targa reader on files from several tools, on small ones built here and on a corpus
// folder, comparing pixels with ImageMagick's. There is no separate load call: GetOutputSize
// answers from the header, and SetOutputSize with that same size decodes the picture and reports
// pixels that cannot be read. Rows can be fetched after that, in either line order, and StartRead
// goes back to the first one. Opened holds the file bytes beside the reader, declared first so
// that they outlive it.
struct Opened {
  std::vector<uint8_t> bytes;
  QonBGIOR_TGA reader;
  explicit Opened(std::vector<uint8_t> file) : bytes(std::move(file)) {
    EXPECT_EQ(reader.Open(nullptr, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
  }
};

// An uncompressed true-colour Targa header of the size, with pixel bytes.
std::vector<uint8_t> MakeTga(int width, int height, size_t pixelBytes) {
  // The fixed 18-byte Targa header. Byte 2 is the image type, bytes 12 to 15 are width and height
  // with the low byte first, and byte 16 is the bits per pixel.
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;
  out[12] = static_cast<uint8_t>(width), out[13] = static_cast<uint8_t>(width >> 8);
  out[14] = static_cast<uint8_t>(height), out[15] = static_cast<uint8_t>(height >> 8);
  out[16] = 24;
  // The pixel count is the caller's and is not checked against the size, so files with missing
  // rows can be made. The fill value goes to the new bytes alone; the header keeps its own.
  out.resize(18 + pixelBytes, 0x5A);
  return out;
}

// The picture as blue, green, red bytes, top row first, in line order 1, or
// bottom row first in line order 2.
std::string Rows(QonBGIOR_TGA& reader, int32_t order, int32_t width, int32_t height) {
  // Set after the picture has been decoded, so one reader can be read in order 1 and then in order
  // 2.
  reader.SetLineOrder(order);
  plat::BitmapInfo info{};
  // The sign of the height has to follow the line order: negative for top row first, positive for
  // bottom row first.
  if (reader.FillBitmapInfo(&info) != 0 || info.header.height != (order == 1 ? -height : height)) return "";
  std::string bgr;
  // Without this a second call on the same reader would begin where the first one ended, past the
  // last row.
  reader.StartRead();
  int32_t got = 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = reader.ReadLines(1, &got, nullptr);
    if (row == nullptr || got != 1) return "";
    // Leaves out the padding: 21 bytes of each 24-byte row for a width of 7.
    bgr.append(reinterpret_cast<const char*>(row), static_cast<size_t>(3 * width));
  }
  return bgr;
}

std::string FlipRows(const std::string& bgr, int32_t width, int32_t height) {
  std::string out;
  for (int32_t y = height - 1; y >= 0; --y) out += bgr.substr(static_cast<size_t>(3 * width * y), 3 * width);
  return out;
}

TEST(QonBGIOR_TGA, ReadsToolFilesOfEveryTypeInBothLineOrders) {
  if (!Sh("command -v convert && command -v pamtotga"))
    QON_SKIP_WITHOUT_TOOL("convert or pamtotga", "imagemagick netpbm");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  ASSERT_TRUE(qon_test::MakeSourcePictures(dir.Path(), 7, 5));
  struct Case {
    const char* make;  // from the source pictures to t<i>.tga
    int type;
  };
  const Case cases[] = {
      {"convert x16.bmp t0.tga", 1},
      {"convert x.ppm -type truecolor t1.tga", 2},
      {"convert x.ppm -colorspace gray t2.tga", 3},
      {"convert x16.bmp -compress RLE t3.tga", 9},
      {"convert x.ppm -type truecolor -compress RLE t4.tga", 10},
      {"convert x.ppm -colorspace gray -compress RLE t5.tga", 11},
      {"pamtotga -rgb -norle x.ppm > t6.tga", 2},
      {"pamtotga -rgb x.ppm > t7.tga", 10},
      {"pamtotga -cmap x16.ppm > t8.tga", 9},
  };
  const size_t count = std::size(cases);
  std::string make = "cd " + dir.Path(), names;
  for (size_t i = 0; i < count; ++i) {
    // Parentheses keep each command's redirection to itself, and && makes the whole line fail when
    // one file cannot be made.
    make += std::string(" && (") + cases[i].make + ") 2>/dev/null";
    names += " t" + std::to_string(i) + ".tga";
  }
  ASSERT_TRUE(Sh(make));
  // Oriented as each header says.
  const std::string expected = Output("cd " + dir.Path() + " && convert" + names + " -auto-orient -depth 8 bgr:-");
  // One picture is 7 x 5 x 3 = 105 bytes. ImageMagick writes the nine one after another, so
  // picture i starts at i x 105.
  ASSERT_EQ(expected.size(), count * 105);
  for (size_t i = 0; i < count; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.make);
    std::vector<uint8_t> bytes = qon_test::Bytes(qon_test::ReadFileText(dir.File("t" + std::to_string(i) + ".tga")));
    ASSERT_GT(bytes.size(), 18u);
    // Makes sure the tool wrote the intended type, since otherwise a case could pass without
    // reaching its decoding path.
    EXPECT_EQ(bytes[2], c.type);
    Opened o(bytes);
    int32_t w = 0, h = 0;
    ASSERT_EQ(o.reader.GetOutputSize(&w, &h, 0), 0);
    ASSERT_EQ(w * 10 + h, 75);
    EXPECT_EQ(o.reader.SetOutputSize(5, 7), -3);  // swapped
    EXPECT_EQ(o.reader.GetLastStep(), 1004u);
    ASSERT_EQ(o.reader.SetOutputSize(7, 5), 0);
    // A successful call clears the step left by the refused one.
    EXPECT_EQ(o.reader.GetLastStep(), 0u);
    const std::string picture = expected.substr(i * 105, 105);
    EXPECT_TRUE(Rows(o.reader, 1, 7, 5) == picture);
    EXPECT_TRUE(Rows(o.reader, 2, 7, 5) == FlipRows(picture, 7, 5));
  }
}

// For 4 x 4 the exchanged size is the same size, while for 4 x 2 it is refused.
TEST(QonBGIOR_TGA, TakesTheSwappedSizeOnlyWhenSquare) {
  Opened square(MakeTga(4, 4, 48));
  EXPECT_EQ(square.reader.SetOutputSize(4, 4), 0);
  Opened wide(MakeTga(4, 2, 24));
  EXPECT_EQ(wide.reader.SetOutputSize(2, 4), -3);
  EXPECT_EQ(wide.reader.SetOutputSize(4, 2), 0);
}

TEST(QonBGIOR_TGA, APictureThatDoesNotDecodeIsNotHandedOut) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    uint32_t step;
  };
  // 4 x 3 pixels need 36 bytes and 20 are there, so the second row is cut short. The other header
  // asks for 65535 x 65535 x 3 bytes, about 12.9 billion, which is more than 32 bits can count,
  // and is refused with a step of its own.
  const std::vector<Case> cases = {
      {"rows missing", MakeTga(4, 3, 20), 11000},
      {"65535 x 65535 pixels", MakeTga(65535, 65535, 30), 1003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Opened o(c.file);
    int32_t w = 0, h = 0;
    // The size is still answered, because the header is whole; the failure shows when the picture
    // is decoded.
    ASSERT_EQ(o.reader.GetOutputSize(&w, &h, -1), 0);
    EXPECT_EQ(o.reader.SetOutputSize(w, h), -1);
    EXPECT_EQ(o.reader.GetLastStep(), c.step);
    plat::BitmapInfo info{};
    // After a failed decode neither the bitmap information nor a row is given out.
    EXPECT_EQ(o.reader.FillBitmapInfo(&info), -1);
    EXPECT_EQ(o.reader.ReadLines(1, nullptr, nullptr), nullptr);
  }
  Opened bad(std::vector<uint8_t>(18, 0));  // image type 0
  int32_t w = 0, h = 0;
  EXPECT_EQ(bad.reader.GetOutputSize(&w, &h, 0), -1);
  EXPECT_EQ(bad.reader.GetLastStep(), 11001u);
  // The size matches the zeros left by the failed query, and is refused all the same.
  EXPECT_EQ(bad.reader.SetOutputSize(0, 0), -1);
}

TEST(QonBGIOR_TGA, StopsAtTheLastLine) {
  Opened o(MakeTga(2, 3, 18));
  ASSERT_EQ(o.reader.SetOutputSize(2, 3), 0);
  int32_t w = 0, h = 0;
  EXPECT_EQ(o.reader.GetOutputSize(&w, &h, 1), -3);
  // The refused mode leaves both sizes at 0.
  EXPECT_EQ(w + h, 0);
  // Three rows of 2 x 3 = 6 bytes, padded to 8.
  uint8_t rows[3 * 8];
  int32_t got = 0;
  // Five rows asked for, three delivered; a shorter count is not an error as long as one row was
  // left.
  ASSERT_EQ(o.reader.ReadLines(5, &got, rows), rows);
  EXPECT_EQ(got, 3);
  // At the end the result is null even though the caller passes a buffer.
  EXPECT_EQ(o.reader.ReadLines(1, &got, rows), nullptr);
  EXPECT_EQ(o.reader.GetLastStep(), 11002u);
  QonBTypedValue v;
  ASSERT_EQ(o.reader.GetPropertyByIndex(1, &v), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(v.GetData()), "Targa[*.tga]");
}

}  // namespace

namespace {

TEST(QonBGIOR_TGA, ReadsCorpusFilesAsImageMagickDoes) {
  const std::string root = std::string(QON_TEST_CORPUS_DIR) + "/TGA";
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no corpus";
  if (!Sh("command -v convert")) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    const std::string path = entry.path().string();
    SCOPED_TRACE(path);
    Opened o(qon_test::Bytes(qon_test::ReadFileText(path)));
    // A file is decoded as ImageMagick does, or refused with a status (the
    // decoder takes no 16-bit grey, for one).
    int32_t w = 0, h = 0;
    // Refusals are accepted at two points, each with its one step: 11001 when the header is not
    // taken, 11000 when the pixels do not decode.
    if (o.reader.GetOutputSize(&w, &h, 0) != 0) {
      EXPECT_EQ(o.reader.GetLastStep(), 11001u);
      continue;
    }
    if (o.reader.SetOutputSize(w, h) != 0) {
      EXPECT_EQ(o.reader.GetLastStep(), 11000u);
      continue;
    }
    EXPECT_TRUE(Rows(o.reader, 1, w, h) == Output("convert '" + path + "' -auto-orient -depth 8 bgr:-"));
  }
}

}  // namespace
