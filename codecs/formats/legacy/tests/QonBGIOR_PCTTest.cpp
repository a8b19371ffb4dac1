// Tests of QonBGIOR_PCT: the PICT reader.
#include "codecs/formats/legacy/QonBGIOR_PCT.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "codecs/formats/pcx/tests/PcxTestSupport.h"
#include "codecs/formats/tiff/tests/TiffTestFiles.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::Output;
using qon_test::Sh;

// Runs the PICT reader on pictures made by tools, on tiny ones built here and on a corpus folder,
// with ImageMagick's decoding as the reference for pixels. A read goes through Open, LoadImage,
// BeginRead and then ReadLines, and each stage can refuse with a status and a step number that
// says why. The line order is set before Open and decides whether the top or the bottom row comes
// first. Opened keeps the file bytes next to the reader, declared first so that they outlive it.
struct Opened {
  std::vector<uint8_t> bytes;
  QonBGIOR_PCT reader;
  explicit Opened(std::vector<uint8_t> file, int32_t order = 1) : bytes(std::move(file)) {
    reader.SetLineOrder(order);
    EXPECT_EQ(reader.Open(nullptr, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
  }
};

// A version-2 picture of the frame that draws nothing.
std::vector<uint8_t> EmptyPicture(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  // A PICT file starts with 512 bytes that are not part of the picture. After them come a 16-bit
  // size, left at 0 here, and the frame as top, left, bottom, right.
  std::vector<uint8_t> b(512, 0);
  for (int16_t v : {int16_t(0), top, left, bottom, right}) {
    // PICT numbers are stored high byte first.
    b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    b.push_back(static_cast<uint8_t>(v));
  }
  // The version opcode 0x0011 with 0x02FF for version 2, then 0x00FF, which ends the picture.
  b.insert(b.end(), {0x00, 0x11, 0x02, 0xFF, 0x00, 0xFF});
  return b;
}

// All rows as blue, green, red bytes, in the reader's line order.
std::string Rows(QonBGIOR_PCT& reader, int32_t width, int32_t height) {
  std::string bgr;
  std::vector<uint8_t> row(static_cast<size_t>(DIBRowBytes(width, 24)));
  int32_t got = 0;
  for (int32_t y = 0; y < height; ++y) {
    // An empty string stands for any failed row, so a comparison with a picture that has pixels
    // fails.
    if (reader.ReadLines(1, &got, row.data()) == nullptr || got != 1) return "";
    // Copies the pixels without the padding: 39 of 40 bytes for a width of 13.
    bgr.append(reinterpret_cast<const char*>(row.data()), static_cast<size_t>(3 * width));
  }
  return bgr;
}

TEST(QonBGIOR_PCT, ReadsTruecolourPicturesFromImageMagickInBothLineOrders) {
  if (!Sh("command -v convert")) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  // Rows of 13 pixels are stored unpacked, rows of 100 packed.
  for (const char* size : {"13x6", "100x3"}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(Sh("cd " + dir.Path() + " && convert -size " + size +
                   " xc: +noise Random -depth 8 x.png && convert x.png -type truecolor PICT:x.pct"));
    std::vector<uint8_t> bytes = qon_test::Bytes(qon_test::ReadFileText(dir.File("x.pct")));
    // The reference is decoded from the same PICT file, not from the source picture, so that
    // whatever the writing changed is the same on both sides.
    const std::string expected = Output("convert PICT:" + dir.File("x.pct") + " -depth 8 bgr:-");
    ASSERT_FALSE(expected.empty());
    for (int32_t order : {1, 2}) {
      SCOPED_TRACE(order);
      Opened o(bytes, order);
      ASSERT_EQ(o.reader.LoadImage(0), 0) << o.reader.GetLastStep();
      int32_t w = 0, h = 0;
      ASSERT_EQ(o.reader.GetOutputSize(&w, &h, -2), 0);
      ASSERT_EQ(o.reader.SetOutputSize(w, h), 0);
      ASSERT_EQ(o.reader.BeginRead(), 0) << o.reader.GetLastStep();
      const plat::BitmapInfo* info = o.reader.GetBitmapInfo();
      ASSERT_NE(info, nullptr);
      // A negative height in the bitmap header means rows from the top down, a positive one from
      // the bottom up.
      EXPECT_EQ(info->header.height, order == 1 ? -h : h);
      std::string rows = Rows(o.reader, w, h);
      // Line order 2 delivers the bottom row first; putting the rows back in top-down order lets
      // both orders share one expected picture.
      if (order == 2) {
        std::string flipped;
        for (int32_t y = h - 1; y >= 0; --y) flipped += rows.substr(static_cast<size_t>(3 * w * y), 3 * w);
        rows = flipped;
      }
      EXPECT_TRUE(rows == expected);
      EXPECT_EQ(o.reader.EndRead(), 0);
      EXPECT_EQ(o.reader.UnloadImage(), 0);
      // With nothing loaded, unloading answers -6 and step 9000.
      EXPECT_EQ(o.reader.UnloadImage(), -6);
      EXPECT_EQ(o.reader.GetLastStep(), 9000u);
    }
  }
}

// Two independent writers make the palette pictures, so the refusal does not hang on one tool's
// way of storing them. It comes at LoadImage, before a read can begin.
TEST(QonBGIOR_PCT, RefusesPalettePicturesWithStep9007) {
  if (!Sh("command -v convert && command -v ppmtopict"))
    QON_SKIP_WITHOUT_TOOL("convert or ppmtopict", "imagemagick netpbm");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  ASSERT_TRUE(qon_test::MakeSourcePictures(dir.Path(), 12, 4));
  for (const char* make : {"convert x16.bmp PICT:x.pct", "ppmtopict x16.ppm > x.pct"}) {
    SCOPED_TRACE(make);
    ASSERT_TRUE(Sh("cd " + dir.Path() + " && " + make));
    Opened o(qon_test::Bytes(qon_test::ReadFileText(dir.File("x.pct"))));
    EXPECT_EQ(o.reader.LoadImage(0), -1);
    EXPECT_EQ(o.reader.GetLastStep(), 9007u);
    EXPECT_FALSE(o.reader.IsImageLoaded(0));
  }
}

TEST(QonBGIOR_PCT, TakesItsSizeFromTheFrame) {
  // 220 - 20 = 200 wide and 110 - 10 = 100 high: the frame's corner is not at 0, so the size has
  // to be a difference.
  Opened o(EmptyPicture(10, 20, 110, 220));
  EXPECT_EQ(o.reader.UnloadImage(), -6);
  ASSERT_EQ(o.reader.LoadImage(0), 0) << o.reader.GetLastStep();
  int32_t w = 0, h = 0;
  for (int32_t mode : {-3, -2, -1, 0}) {
    ASSERT_EQ(o.reader.GetOutputSize(&w, &h, mode), 0);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
  }
  EXPECT_EQ(o.reader.GetOutputSize(&w, &h, 1), -3);
  EXPECT_EQ(o.reader.GetLastStep(), 1004u);
  // The two sides exchanged, which the reader does not accept as its size.
  EXPECT_EQ(o.reader.SetOutputSize(100, 200), -3);
  // Frames turned inside out, and no picture at all.
  const std::vector<std::vector<uint8_t>> bad = {EmptyPicture(110, 20, 10, 220), EmptyPicture(10, 220, 110, 20),
                                                 std::vector<uint8_t>(100, 0)};
  for (const auto& file : bad) {
    Opened b(file);
    EXPECT_EQ(b.reader.LoadImage(0), -1);
    EXPECT_EQ(b.reader.GetLastStep(), 9001u);
  }
}

// At the end of the picture the two ways of calling differ. Without a buffer the caller gets a
// null pointer; with one it gets its own buffer back and a count of 0, so such a caller has to
// look at the count and not at the pointer.
TEST(QonBGIOR_PCT, HandsOutRowsWithANullBufferUpToTheLastOnly) {
  Opened o(EmptyPicture(0, 0, 3, 2));
  uint8_t row[8];
  // Starts at a value other than 0, to show that the failing call resets the count.
  int32_t got = 5;
  EXPECT_EQ(o.reader.ReadLines(1, &got, row), nullptr);  // no bitmap yet
  EXPECT_EQ(got, 0);
  EXPECT_EQ(o.reader.GetLastStep(), 9006u);
  ASSERT_EQ(o.reader.LoadImage(0), 0);
  ASSERT_EQ(o.reader.BeginRead(), 0);
  // The count pointer may be null as well.
  uint8_t* first = o.reader.ReadLines(2, nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  // Five rows are asked for with one left of three; the call still succeeds and the line stops at
  // 3.
  EXPECT_NE(o.reader.ReadLines(5, nullptr, nullptr), nullptr);  // the one row left
  EXPECT_EQ(o.reader.GetCurrentLine(), 3);
  EXPECT_EQ(o.reader.ReadLines(1, nullptr, nullptr), nullptr);
  EXPECT_EQ(o.reader.ReadLines(1, &got, row), row);
  EXPECT_EQ(got, 0);
}

TEST(QonBGIOR_PCT, BothVariantsAnswerTheirTexts) {
  struct Case {
    int32_t variant;
    const char* extension;
    const char* filter;
  };
  // The variant changes the extension and the filter text, and the class name is that same filter
  // text.
  for (const Case& c : {Case{0, "pic", "PICT Images [*.pic]"}, Case{1, "pct", "PICT Images [*.pct]"}}) {
    QonBGIOR_PCT r;
    ASSERT_EQ(r.SetVariant(c.variant), 0);
    char name[64];
    // A null buffer is refused with its own status, -7.
    EXPECT_EQ(r.GetClassName(nullptr), -7);
    ASSERT_EQ(r.GetClassName(name), 0);
    EXPECT_STREQ(name, c.filter);
    QonBTypedValue v;
    ASSERT_EQ(r.GetPropertyByIndex(0, &v), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(v.GetData()), c.extension);
    ASSERT_EQ(r.GetPropertyByIndex(1, &v), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(v.GetData()), c.filter);
    EXPECT_EQ(r.GetPropertyByIndex(2, &v), 0);
    EXPECT_EQ(r.GetProperty(0x73000009, &v), -1);
    EXPECT_EQ(r.GetPropertyByIndex(3, &v), -1);
  }
  QonBGIOR_PCT r;
  EXPECT_EQ(r.SetVariant(2), -1);
}

// Two readers keep their own bitmap information.
TEST(QonBGIOR_PCT, EachReaderHasItsOwnBitmapInformation) {
  Opened a(EmptyPicture(0, 0, 5, 7));
  Opened b(EmptyPicture(0, 0, 9, 3));
  ASSERT_EQ(a.reader.LoadImage(0), 0);
  ASSERT_EQ(b.reader.LoadImage(0), 0);
  const plat::BitmapInfo* ia = a.reader.GetBitmapInfo();
  const plat::BitmapInfo* ib = b.reader.GetBitmapInfo();
  ASSERT_NE(ia, nullptr);
  ASSERT_NE(ib, nullptr);
  EXPECT_NE(ia, ib);
  // Both are looked at after both loads: information shared between readers would show the second
  // picture's width, 3, here too.
  EXPECT_EQ(ia->header.width, 7);
  EXPECT_EQ(ib->header.width, 3);
}

}  // namespace

namespace {

TEST(QonBGIOR_PCT, ReadsCorpusFilesAsImageMagickDoesOrRefusesThem) {
  const std::string root = std::string(QON_TEST_CORPUS_DIR) + "/PICT";
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no corpus";
  if (!Sh("command -v convert")) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  // Decoded, but not as ImageMagick shows them: the 72-dpi frames of these
  // two (201 x 201) are smaller than their pixel images (270 x 269), which
  // ImageMagick shows whole; the 16-bit pixels of the third are widened to
  // 8 bits otherwise by the decoder.
  const std::set<std::string> unlike = {"twelvemonkeys_16bit.pict", "twelvemonkeys_32bit.pict",
                                        "twelvemonkeys_mire16.pict"};
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    const std::string path = entry.path().string();
    SCOPED_TRACE(path);
    Opened o(qon_test::Bytes(qon_test::ReadFileText(path)));
    // A file may be refused, but just with the steps for a bad picture (9001) or for contents the
    // reader does not take (9007); another step fails the test.
    if (o.reader.LoadImage(0) != 0) {
      EXPECT_TRUE(o.reader.GetLastStep() == 9001u || o.reader.GetLastStep() == 9007u) << o.reader.GetLastStep();
      continue;
    }
    if (o.reader.BeginRead() != 0) {
      EXPECT_EQ(o.reader.GetLastStep(), 9005u);
      continue;
    }
    int32_t w = 0, h = 0;
    ASSERT_EQ(o.reader.GetOutputSize(&w, &h, 0), 0);
    const std::string expected = Output("convert 'PICT:" + path + "' -depth 8 bgr:- 2>/dev/null");
    // The files listed above are still loaded and begun, and just their pixels go uncompared. The
    // same holds for files from which ImageMagick gives no output.
    if (expected.empty() || unlike.count(entry.path().filename().string())) continue;
    EXPECT_TRUE(Rows(o.reader, w, h) == expected) << w << " x " << h;
  }
}

}  // namespace
