// The general BMP reader and writer against ImageMagick and netpbm: files
// written by convert and ppmtobmp, and small files made here for what the
// tools do not write (RLE4, rows without padding, short files).
#include "codecs/formats/bmp/QonBGIOR_BMP.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/formats/bmp/QonBBmpFile.h"
#include "codecs/formats/bmp/QonBGIOW_BMP.h"
#include "codecs/formats/bmp/tests/BmpTestFiles.h"
#include "codecs/formats/devices/QonBMDevice.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::Sh;

// What one read produced. The status starts as a failure, and after a refused file only status and
// step carry meaning; the sizes stay 0 and the vectors empty.
struct ReadResult {
  int16_t status = -1;
  uint32_t step = 0;
  std::vector<uint8_t> info;
  int32_t width = 0, height = 0, bits = 0;
  std::vector<uint8_t> rows;  // in the order the reader delivered them
  std::vector<uint8_t> bgr;   // top-down colours
};

// Runs the reader through its whole sequence: device, open, line order, load, bitmap info, start,
// lines, unload, close. Each step up to the load runs only if the one before gave 0, so the
// returned status is that of the first failure. The device is declared before the reader and so
// outlives it.
ReadResult ReadBmp(const std::string& path, int32_t lineOrder = 1) {
  ReadResult out;
  QonBMDevice_MSDOS device;
  QonBGIOR_BMP r;
  r.SetDevice(&device);
  QonBSplitPath p(path.c_str());
  out.status = r.Open(&p, nullptr, 0);
  if (out.status == 0) out.status = r.SetLineOrder(lineOrder);
  if (out.status == 0) out.status = r.LoadImage(0);
  // Taken before any further call on the reader, so that it still belongs to the status returned
  // with it.
  out.step = r.GetLastStep();
  if (out.status != 0) return out;
  // Room for the largest block: 40 bytes of header, 12 of channel masks and 256 colours of 4
  // bytes, 1076 in all.
  out.info.assign(40 + 12 + 1024, 0);
  EXPECT_EQ(r.FillBitmapInfo(reinterpret_cast<plat::BitmapInfo*>(out.info.data())), 0);
  auto* h = reinterpret_cast<plat::BitmapInfoHeader*>(out.info.data());
  out.width = h->width;
  out.height = r.GetHeight();
  out.bits = h->bitCount;
  // Line order 1 delivers the top row first, which a bitmap header marks by a negative height;
  // order 2 is bottom-up with a positive one.
  EXPECT_EQ(h->height, lineOrder == 1 ? -out.height : out.height);
  const int32_t rowBytes = r.GetBytesPerLine();
  // Widened before multiplying, so the product is not computed in 32 bits.
  out.rows.resize(size_t(rowBytes) * out.height);
  int32_t got = 0;
  EXPECT_EQ(r.StartRead(), 0);
  EXPECT_NE(r.ReadLines(out.height, &got, out.rows.data()), nullptr);
  EXPECT_EQ(got, out.height);
  EXPECT_EQ(r.ReadLines(1, &got, out.rows.data()), nullptr) << "past the last line";
  // Colours top-down, whatever order the rows came in.
  std::vector<uint8_t> topDown = out.rows;
  // Bottom-up rows are turned over so that both orders compare with the same expected picture.
  // With 7 rows, row 0 here comes from delivered row 6.
  if (lineOrder == 2) {
    for (int32_t y = 0; y < out.height; ++y) {
      std::memcpy(topDown.data() + size_t(y) * rowBytes, out.rows.data() + size_t(out.height - 1 - y) * rowBytes,
                  size_t(rowBytes));
    }
  }
  out.bgr = qon_test::RowsToColours(out.info.data(), topDown, rowBytes, 3);
  r.UnloadImage();
  r.Close();
  return out;
}

// Channels of 16-bit pixels compared at their stored precision.
std::vector<uint8_t> Quantise(std::vector<uint8_t> bgr, int blueBits, int greenBits, int redBits) {
  // The shifts follow the byte order blue, green, red that i % 3 walks through. A 5-bit channel
  // loses 3 bits, so 77 becomes 9. Readers may widen 5 or 6 bits to 8 differently, and dropping
  // the low bits of both sides removes that difference.
  const int shifts[3] = {8 - blueBits, 8 - greenBits, 8 - redBits};
  for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = uint8_t(bgr[i] >> shifts[i % 3]);
  return bgr;
}

// Declared ahead because the fixture's Check takes a reference to it before the type is complete.
struct ToolCase;

// Every test gets a fresh fixture, and with it its own folder and source picture, so files written
// under the same names in different tests do not meet.
class QonBGIOR_BMPTest : public ::testing::Test {
protected:
  void Check(const ToolCase& c);
  void SetUp() override {
    if (!qon_test::HaveImageMagick()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
    ASSERT_TRUE(dir_.Ok());
    // A width of 13 forces padding in each row format used here: 39 bytes become 40 at 24 bits,
    // and 13 become 16 at 8 bits. The fixed seed is there to repeat the picture, and Check relies
    // on the 13 by 7 size.
    ASSERT_TRUE(Sh("convert -size 13x7 -seed 4 plasma:fractal " + Src()));
  }
  std::string Src() const { return dir_.File("src.png"); }
  qon_test::TempFolder dir_;
};

// One file made by an outside tool. The command must contain both {s} and {o}, and bits is the
// depth the reader should report after decoding. Check uses quantise only as a flag and then
// compares at 5-6-5.
struct ToolCase {
  const char* name;
  std::string command;  // {s}: source, {o}: output
  int32_t bits;
  int quantise;  // 0, or 5 for 5-6-5 pixels
};

TEST_F(QonBGIOR_BMPTest, WindowsFilesOfImageMagickReadAsItShowsThem) {
  const ToolCase cases[] = {
      {"24-bit", "convert {s} BMP3:{o}", 24, 0},
      {"8-bit", "convert {s} -colors 50 -type Palette BMP3:{o}", 8, 0},
      {"RLE8", "convert {s} -colors 50 -type Palette -compress RLE BMP3:{o}", 8, 0},
      {"5-6-5", "convert {s} -define bmp:subtype=RGB565 {o}", 16, 5},
      {"32-bit", "convert {s} -alpha on -channel A -fx 0.5 {o}", 32, 0},
  };
  // A fatal failure inside Check leaves only that call, so the remaining cases still run.
  for (const ToolCase& c : cases) Check(c);
}

TEST_F(QonBGIOR_BMPTest, Os2AndNetpbmFilesReadAsImageMagickShowsThem) {
  const ToolCase cases[] = {
      {"OS/2 24-bit", "convert {s} BMP2:{o}", 24, 0},
      {"OS/2 8-bit", "convert {s} -colors 50 -type Palette BMP2:{o}", 8, 0},
      {"netpbm 4-bit", "convert {s} -colors 12 ppm:- | ppmtobmp -bpp 4 > {o}", 4, 0},
      {"netpbm OS/2", "convert {s} ppm:- | ppmtobmp -os2 -bpp 24 > {o}", 24, 0},
  };
  for (const ToolCase& c : cases) Check(c);
}

// Makes the file with the case's command, lets ImageMagick decode it, then compares our reader's
// pixels with that in both line orders.
void QonBGIOR_BMPTest::Check(const ToolCase& c) {
  {
    SCOPED_TRACE(c.name);
    std::string out = dir_.File("x.bmp");
    std::string cmd = c.command;
    // Only the first occurrence is replaced. If the mark were absent, find would give npos and
    // replace would throw.
    cmd.replace(cmd.find("{s}"), 3, Src());
    cmd.replace(cmd.find("{o}"), 3, out);
    ASSERT_TRUE(Sh(cmd)) << cmd;
    // The expected pixels come from the finished BMP and not from the source picture, since
    // cutting the colours down already changed them.
    std::vector<uint8_t> expected = qon_test::MagickPixels(out, "bgr");
    for (int32_t order : {1, 2}) {
      ReadResult r = ReadBmp(out, order);
      ASSERT_EQ(r.status, 0) << "step " << r.step;
      EXPECT_EQ(r.width, 13);
      EXPECT_EQ(r.height, 7);
      EXPECT_EQ(r.bits, c.bits);
      if (c.quantise) {
        EXPECT_EQ(Quantise(r.bgr, 5, 6, 5), Quantise(expected, 5, 6, 5)) << "order " << order;
      } else {
        EXPECT_EQ(r.bgr, expected) << "order " << order;
      }
    }
  }
}

// RLE4 and 24-bit rows without padding, made here; both against ImageMagick.
TEST_F(QonBGIOR_BMPTest, SmallGeneratedFilesReadAsImageMagickShowsThem) {
  std::vector<uint8_t> palette;
  // Sixteen entries in the file's order of blue, green, red and a zero byte. The last is 240, 15,
  // 75, 0, so the indices map to distinct colours.
  for (int i = 0; i < 16; ++i) palette.insert(palette.end(), {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 5), 0});
  // 5 x 3, bottom row first: a run, an absolute run, a jump, end of bitmap.
  const std::vector<uint8_t> rle4 = {5, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, 2, 0x9A, 0, 2, 1, 0, 1, 0x33, 0, 0, 0, 1};
  // 24-bit rows of 15 bytes without their padding; ImageMagick reads the
  // padded twin.
  std::vector<uint8_t> unpadded, padded;
  // Two rows of 15 bytes, 30 in all, against 32 in the padded twin. The values run from 0 to 203
  // in steps of 7, so a row read from the wrong offset shows up.
  for (int y = 0; y < 2; ++y) {
    for (int i = 0; i < 15; ++i) unpadded.push_back(uint8_t((y * 15 + i) * 7));
    padded.insert(padded.end(), unpadded.end() - 15, unpadded.end());
    padded.push_back(0);
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    // Left empty where ImageMagick can read the file itself.
    std::vector<uint8_t> twin;  // what ImageMagick reads instead
  };
  // In the RLE4 data the bottom row is 1 2 1 2 1 from one run. The middle row is 3 4 5 6 7, stored
  // as three bytes and a fourth that pads them to an even count. The top row sets 9 and A, jumps
  // one column, sets a single 3 and ends early, so columns 2 and 4 are never written by the data.
  const Case cases[] = {
      {"RLE4", qon_test::TinyBmp(5, 3, 4, plat::kBitmapRle4, palette, rle4), {}},
      {"unpadded 24-bit", qon_test::TinyBmp(5, 2, 24, 0, {}, unpadded), qon_test::TinyBmp(5, 2, 24, 0, {}, padded)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir_.File("g.bmp");
    std::string twin = dir_.File("twin.bmp");
    ASSERT_TRUE(qon_test::WriteFile(path, c.file));
    ASSERT_TRUE(qon_test::WriteFile(twin, c.twin.empty() ? c.file : c.twin));
    std::vector<uint8_t> expected = qon_test::MagickPixels(twin, "bgr");
    // An empty answer from the tool ends the test here, before it is used as the reference.
    ASSERT_FALSE(expected.empty());
    for (int32_t order : {1, 2}) {
      ReadResult r = ReadBmp(path, order);
      ASSERT_EQ(r.status, 0) << "step " << r.step;
      EXPECT_EQ(r.bgr, expected);
    }
  }
}

// Files that are refused, and why.
TEST_F(QonBGIOR_BMPTest, InvalidFilesAreRefusedWithTheirStep) {
  // These are 29 bytes where two unpadded rows of 15 need 30.
  std::vector<uint8_t> pixels(5 * 3 * 2 - 1, 7);  // one byte short of unpadded rows
  // These are 31 bytes: enough for 30 unpadded, too few for 32 padded, and so matching neither
  // layout.
  std::vector<uint8_t> between(16 * 2 - 1, 7);    // more than unpadded, less than padded
  // Overwrites four bytes at an offset, lowest byte first, in a copy, so base stays intact for the
  // next case. The offsets used are the signature at 0, pixel offset at 10, width at 18, height at
  // 22, bit count at 28 and colour count at 46. The bit count is two bytes wide, so the low half
  // of the compression field is overwritten with it; in base that is 0 anyway.
  auto negative = [](std::vector<uint8_t> f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
    return f;
  };
  std::vector<uint8_t> palette(16 * 4, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int16_t status;
    uint32_t step;
  };
  // A valid file of two padded 16-byte rows, so each case derived from it fails only for the field
  // it changes.
  const std::vector<uint8_t> base = qon_test::TinyBmp(5, 2, 24, 0, {}, std::vector<uint8_t>(32, 1));
  // The size cases aim at arithmetic: 60000 by 60000 at 24 bits is 10.8 billion bytes, and a
  // 48-bit row of 0x40000000 pixels is about 6.4 billion, both beyond 32 bits. INT32_MIN has no
  // positive counterpart. The RLE cases each step outside once, such as a run of 9 in a row of 5
  // or a jump of 4 rows in an image of 3.
  const Case cases[] = {
      {"short of unpadded rows", qon_test::TinyBmp(5, 2, 24, 0, {}, pixels), QON_BMP_INVALID, QON_BMP_STEP_SHORT_UNPADDED},
      {"between unpadded and padded", qon_test::TinyBmp(5, 2, 24, 0, {}, between), QON_BMP_INVALID,
       QON_BMP_STEP_SHORT_PADDED},
      {"not BM", negative(base, 0, 0x4142), -1, QON_BMP_STEP_NOT_BMP},
      {"height INT32_MIN", negative(base, 22, 0x80000000u), QON_BMP_INVALID, QON_BMP_STEP_SHORT_UNPADDED},
      {"width 0", negative(base, 18, 0), QON_BMP_INVALID, QON_BMP_STEP_SHORT_UNPADDED},
      {"sizes past 2^31", negative(negative(base, 18, 60000), 22, 60000), QON_BMP_INVALID,
       QON_BMP_STEP_SHORT_UNPADDED},
      {"48-bit rows of 6 GB", negative(negative(negative(base, 28, 48), 18, 0x40000000u), 22, 0x7FFF7FFFu),
       QON_BMP_INVALID, QON_BMP_STEP_SHORT_UNPADDED},
      {"pixel offset past the end", negative(base, 10, 0x7FFFFFF0u), QON_BMP_INVALID, QON_BMP_STEP_SHORT_UNPADDED},
      {"pixel offset past the end of RLE", negative(qon_test::TinyBmp(5, 3, 4, 2, palette, {0, 1}), 10, 5000),
       QON_BMP_INVALID, QON_BMP_STEP_SHORT_UNPADDED},
      {"too many colours", negative(qon_test::TinyBmp(5, 2, 8, 0, {}, std::vector<uint8_t>(16, 1)), 46, 300), QON_BMP_INVALID, QON_BMP_STEP_COLOUR_TABLE},
      {"64 bits", negative(base, 28, 64), -1, QON_BMP_STEP_BITS},
      {"RLE run past its row", qon_test::TinyBmp(5, 3, 4, 2, palette, {9, 0x11, 0, 1}), -1, QON_BMP_STEP_RLE},
      {"RLE absolute run past its row", qon_test::TinyBmp(5, 3, 4, 2, palette, {0, 9, 1, 2, 3, 4, 5, 0, 0, 1}), -1,
       QON_BMP_STEP_RLE},
      {"RLE past the last row", qon_test::TinyBmp(5, 1, 4, 2, palette, {2, 0x11, 0, 0, 2, 0x11, 0, 1}), -1,
       QON_BMP_STEP_RLE},
      {"RLE jump past the image", qon_test::TinyBmp(5, 3, 4, 2, palette, {0, 2, 0, 4, 1, 0x11, 0, 1}), -1,
       QON_BMP_STEP_RLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir_.File("bad.bmp");
    ASSERT_TRUE(qon_test::WriteFile(path, c.file));
    ReadResult r = ReadBmp(path);
    EXPECT_EQ(r.status, c.status);
    // Several causes share one status, so the step is what proves the file was refused for the
    // intended reason.
    EXPECT_EQ(r.step, c.step);
  }
}

TEST_F(QonBGIOR_BMPTest, LineOrderOtherThanOneOrTwoIsRefused) {
  QonBGIOR_BMP r;
  // No device or file is needed for this check. The refused value must leave the order at 1, which
  // the last line confirms.
  EXPECT_EQ(r.SetLineOrder(3), -3);
  EXPECT_EQ(r.GetLastStep(), QON_BMP_STEP_BAD_ARGUMENT);
  EXPECT_EQ(r.GetLineOrder(), 1);
}

// Writes top-down rows from a top-down BITMAPINFO; ImageMagick and bmptopnm
// read the bottom-up file back to the same pixels.
TEST_F(QonBGIOR_BMPTest, WriterFromTopDownInfoMakesAFileTheToolsRead) {
  for (int32_t bits : {8, 24}) {
    SCOPED_TRACE(bits);
    const std::string src = dir_.File("w.bmp");
    ASSERT_TRUE(Sh("convert " + Src() + (bits == 8 ? " -colors 40 -type Palette" : "") + " BMP3:" + src));
    // Order 1 yields a negative height and top-down rows together, so the info and the rows passed
    // to the writer below agree.
    ReadResult in = ReadBmp(src, 1);
    ASSERT_EQ(in.status, 0);
    const std::string out = dir_.File("written.bmp");
    {
      // The writer lives in its own block and is closed there, so the file is finished before the
      // tools open it.
      QonBMDevice_MSDOS device;
      QonBGIOW_BMP w;
      w.SetDevice(&device);
      QonBSplitPath p(out.c_str());
      ASSERT_EQ(w.Create(&p, nullptr, 0), 0);
      ASSERT_EQ(w.SetImageCount(1), 0);
      ASSERT_EQ(w.BeginImage(0), 0);
      // The size covers the header and just the colours it counts: with 40 entries that is 40 +
      // 160 = 200 bytes. At 24 bits it is the header alone.
      const uint32_t infoSize = 40 + (bits == 8 ? 4 * reinterpret_cast<plat::BitmapInfoHeader*>(in.info.data())->clrUsed : 0);
      ASSERT_EQ(w.SetBitmapInfo(reinterpret_cast<plat::BitmapInfo*>(in.info.data()), infoSize), 0);
      ASSERT_EQ(w.BeginWrite(), 0);
      int32_t written = 0;
      // The rows go in with the row length the reader delivered, so reader and writer have to
      // agree on padding.
      ASSERT_EQ(w.WriteLines(in.height, &written, in.rows.data()), 0);
      EXPECT_EQ(written, in.height);
      EXPECT_EQ(w.WriteLines(1, &written, in.rows.data()), -1) << "every line is written";
      EXPECT_EQ(w.EndWrite(), 0);
      EXPECT_EQ(w.EndImage(), 0);
      ASSERT_EQ(w.Close(), 0);
    }
    std::vector<uint8_t> expected = qon_test::MagickPixels(src, "bgr");
    EXPECT_EQ(qon_test::MagickPixels(out, "bgr"), expected);
    // A second decoder, independent of ImageMagick's own BMP reading, has to see the same pixels.
    EXPECT_EQ(qon_test::Bytes(qon_test::Output("bmptopnm " + out + " | convert - -depth 8 bgr:-")), expected);
    EXPECT_EQ(ReadBmp(out, 1).bgr, expected);
  }
}

}  // namespace
