// Tests of QonBGIOW_PCX: the PCX writer, also the DCX writer in DCX mode.
#include "codecs/formats/pcx/QonBGIOW_PCX.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codecs/formats/pcx/QonBGIOR_PCX.h"
#include "codecs/formats/pcx/tests/PcxTestSupport.h"
#include "codecs/formats/tiff/tests/TiffTestFiles.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::MemoryWrite;
using qon_test::Output;
using qon_test::Sh;

// A top-down picture of random pixels with a random palette, and its
// BITMAPINFO.
struct Picture {
  int32_t width, height, bits;
  std::vector<uint8_t> info;    // header and colour table
  std::vector<uint8_t> pixels;  // rows of DIB row bytes

  Picture(int32_t w, int32_t h, int32_t b, uint32_t seed, std::vector<plat::RgbQuad> colours = {})
      : width(w), height(h), bits(b) {
    std::mt19937 random(seed);
    const int32_t count = b <= 8 ? 1 << b : 0;
    info.assign(40 + 4 * static_cast<size_t>(count), 0);
    auto* header = reinterpret_cast<plat::BitmapInfoHeader*>(info.data());
    header->size = 40;
    header->width = w;
    header->height = -h;
    header->planes = 1;
    header->bitCount = static_cast<uint16_t>(b);
    header->xPelsPerMeter = header->yPelsPerMeter = 2835;  // 72 dpi
    auto* table = reinterpret_cast<plat::RgbQuad*>(info.data() + 40);
    for (int32_t i = 0; i < count; ++i)
      table[i] = i < static_cast<int32_t>(colours.size())
                     ? colours[static_cast<size_t>(i)]
                     : plat::RgbQuad{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    pixels.resize(static_cast<size_t>(RowBytes() * h));
    for (uint8_t& p : pixels) p = static_cast<uint8_t>(random());
  }
  int32_t RowBytes() const { return static_cast<int32_t>(DIBRowBytes(width, bits)); }
  const plat::BitmapInfo* Info() const { return reinterpret_cast<const plat::BitmapInfo*>(info.data()); }

  // Red, green, blue bytes, top row first.
  std::string Rgb() const {
    std::string rgb;
    auto* table = reinterpret_cast<const plat::RgbQuad*>(info.data() + 40);
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* row = pixels.data() + static_cast<size_t>(y * RowBytes());
      for (int32_t x = 0; x < width; ++x) {
        plat::RgbQuad c;
        if (bits == 24) {
          c = {row[3 * x], row[3 * x + 1], row[3 * x + 2], 0};
        } else {
          int32_t index = bits == 8 ? row[x] : bits == 4 ? (row[x / 2] >> (x & 1 ? 0 : 4)) & 15
                                                         : (row[x / 8] >> (7 - x % 8)) & 1;
          c = table[index];
        }
        rgb += static_cast<char>(c.red);
        rgb += static_cast<char>(c.green);
        rgb += static_cast<char>(c.blue);
      }
    }
    return rgb;
  }
};

// Writes the pictures as one PCX (one picture) or a DCX.
std::vector<uint8_t> Write(const std::vector<const Picture*>& pages, bool dcx) {
  MemoryWrite stream;
  QonBGIOW_PCX writer;
  writer.SetDcxMode(dcx);
  EXPECT_EQ(writer.OpenOnStream(&stream), 0);
  EXPECT_EQ(writer.SetImageCount(static_cast<int32_t>(pages.size())), 0);
  for (size_t i = 0; i < pages.size(); ++i) {
    const Picture& p = *pages[i];
    EXPECT_EQ(writer.SetBitmapInfo(p.Info(), static_cast<uint32_t>(p.info.size())), 0);
    EXPECT_EQ(writer.BeginImage(static_cast<int32_t>(i)), 0);
    int32_t written = 0;
    // In two calls: the first row, then all the rest (and more than there are).
    EXPECT_EQ(writer.WriteLines(1, &written, p.pixels.data()), 0);
    EXPECT_EQ(writer.WriteLines(p.height + 5, &written, p.pixels.data() + p.RowBytes()), p.height > 1 ? 0 : -1);
    EXPECT_EQ(writer.WriteLines(1, &written, p.pixels.data()), -1);  // every row is written
    EXPECT_EQ(written, -1);
    EXPECT_EQ(writer.EndImage(), 0);
  }
  EXPECT_EQ(writer.Close(), 0);
  return stream.bytes;
}

std::string ReadBack(const std::vector<uint8_t>& bytes, bool dcx, int32_t page) {
  QonBGIOR_PCX reader;
  reader.SetDcxMode(dcx);
  if (reader.Open(nullptr, bytes.data(), static_cast<int32_t>(bytes.size())) != 0) return "";
  if (reader.LoadImage(page) != 0) return "";
  return qon_test::PageAsRgb(reader);
}

bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

TEST(QonBGIOW_PCX, FilesOfEveryDepthReadBackInImageMagickAndNetpbm) {
  if (!Sh("command -v convert && command -v pcxtoppm"))
    QON_SKIP_WITHOUT_TOOL("convert or pcxtoppm", "imagemagick netpbm");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  struct Case {
    int32_t width, bits;
  };
  // Odd widths give odd bytes per line (3 x 24 bits, 5 x 8 bits), which the
  // writer keeps.
  const Case cases[] = {{3, 24}, {13, 24}, {5, 8}, {11, 8}, {5, 4}, {21, 4}, {13, 1}, {40, 1}};
  // Every file is written and read back here, then by both tools in one
  // run each (ImageMagick shows 1-bit files with bit 0 white, whatever the
  // colours, so it reads only the others).
  std::string all, allButOneBit, names, namesButOneBit;
  const std::vector<plat::RgbQuad> blackWhite = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::to_string(c.width) + " wide at " + std::to_string(c.bits) + " bits");
    Picture p(c.width, 4, c.bits, static_cast<uint32_t>(c.width * 100 + c.bits),
              c.bits == 1 ? blackWhite : std::vector<plat::RgbQuad>{});
    std::vector<uint8_t> bytes = Write({&p}, false);
    ASSERT_GT(bytes.size(), 128u);
    EXPECT_EQ(bytes[66] | bytes[67] << 8, c.bits == 24 || c.bits == 8 ? c.width : (c.width + 7) / 8);
    const std::string name = "w" + std::to_string(i) + ".pcx";
    ASSERT_TRUE(Save(dir.File(name), bytes));
    EXPECT_TRUE(ReadBack(bytes, false, 0) == p.Rgb());
    all += p.Rgb();
    names += " " + name;
    if (c.bits != 1) {
      allButOneBit += p.Rgb();
      namesButOneBit += " " + name;
    }
  }
  const std::string cd = "cd " + dir.Path() + " && ";
  EXPECT_TRUE(Output(cd + "for f in" + names + "; do pcxtoppm $f 2>/dev/null; done | convert ppm:- -depth 8 rgb:-") ==
              all);
  EXPECT_TRUE(Output(cd + "convert" + namesButOneBit + " -depth 8 rgb:-") == allButOneBit);
}

TEST(QonBGIOW_PCX, OneBitPicturesKeepTheirLightAndDark) {
  // Readers show bit 0 black and bit 1 white: the bits are inverted when
  // colour 0 is the brighter.
  struct Case {
    plat::RgbQuad c0, c1;
    bool inverted;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {255, 255, 255, 0}, false},
      {{255, 255, 255, 0}, {0, 0, 0, 0}, true},
      {{0, 255, 255, 0}, {40, 0, 0, 0}, true},    // yellow over dark blue
      {{255, 0, 0, 0}, {255, 255, 255, 0}, false},  // blue under white
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inverted);
    Picture p(16, 1, 1, 7, {c.c0, c.c1});
    p.pixels[0] = 0x0F;
    p.pixels[1] = 0x33;
    std::vector<uint8_t> bytes = Write({&p}, false);
    QonBPcxLineDecoder decoder(bytes.data() + 128, static_cast<int64_t>(bytes.size()) - 128);
    uint8_t line[2];
    ASSERT_EQ(decoder.Decode(line, 2), 2);
    EXPECT_EQ(line[0], c.inverted ? 0xF0 : 0x0F);
    EXPECT_EQ(line[1], c.inverted ? 0xCC : 0x33);
  }
}

TEST(QonBGIOW_PCX, OnlyEightBitPagesEndWithTheColourTrailer) {
  for (int32_t bits : {1, 4, 8, 24}) {
    SCOPED_TRACE(bits);
    Picture p(4, 2, bits, 1);
    std::fill(p.pixels.begin(), p.pixels.end(), 0);  // every plane line one run
    std::vector<uint8_t> bytes = Write({&p}, false);
    // Coded bytes of a row: a lone zero byte per 1-bit plane byte, a run
    // code and its byte per 4-byte plane line.
    const size_t perRow = bits == 1 ? 1 : bits == 4 ? 4 : bits == 8 ? 2 : 6;
    const size_t coded = 128 + 2 * perRow;
    ASSERT_EQ(bytes.size(), coded + (bits == 8 ? 769 : 0));
    if (bits == 8) {
      EXPECT_EQ(bytes[coded], 12);
      const auto* table = reinterpret_cast<const plat::RgbQuad*>(p.info.data() + 40);
      EXPECT_EQ(bytes[coded + 1 + 3 * 255], table[255].red);
      EXPECT_EQ(bytes[coded + 3 + 3 * 255], table[255].blue);
    }
  }
}

TEST(QonBGIOW_PCX, DcxFilesOfSeveralPagesReadBackInImageMagick) {
  Picture a(9, 3, 24, 1), b(6, 5, 8, 2), c(7, 2, 4, 3);
  std::vector<uint8_t> bytes = Write({&a, &b, &c}, true);
  ASSERT_GT(bytes.size(), 4100u);
  EXPECT_EQ(QonBGetLE32(bytes.data()), 0x3ADE68B1u);
  EXPECT_EQ(QonBGetLE32(bytes.data() + 4), 4100u);
  EXPECT_GT(QonBGetLE32(bytes.data() + 8), 4100u);
  EXPECT_EQ(QonBGetLE32(bytes.data() + 16), 0u);
  EXPECT_EQ(bytes[4100], 10);
  const Picture* pages[] = {&a, &b, &c};
  for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(ReadBack(bytes, true, i) == pages[i]->Rgb()) << i;
  if (!Sh("command -v convert")) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  ASSERT_TRUE(Save(dir.File("w.dcx"), bytes));
  EXPECT_TRUE(Output("convert " + dir.File("w.dcx") + " -depth 8 rgb:-") == a.Rgb() + b.Rgb() + c.Rgb());
}

TEST(QonBGIOW_PCX, RefusesWhatItCannotWrite) {
  Picture p(4, 2, 8, 1);
  MemoryWrite stream;
  QonBGIOW_PCX writer;
  int32_t written = 0;
  EXPECT_EQ(writer.SetImageCount(2), -1);  // one image in a PCX file
  EXPECT_EQ(writer.SetImageCount(1), 0);
  EXPECT_EQ(writer.BeginImage(0), -1);  // no stream
  ASSERT_EQ(writer.OpenOnStream(&stream), 0);
  std::vector<uint8_t> bottomUp = p.info;
  reinterpret_cast<plat::BitmapInfoHeader*>(bottomUp.data())->height = 2;
  EXPECT_EQ(writer.SetBitmapInfo(reinterpret_cast<const plat::BitmapInfo*>(bottomUp.data()),
                                 static_cast<uint32_t>(bottomUp.size())),
            -1);
  EXPECT_EQ(writer.SetBitmapInfo(nullptr, 40), -1);
  EXPECT_EQ(writer.SetBitmapInfo(p.Info(), 0), -1);
  ASSERT_EQ(writer.SetBitmapInfo(p.Info(), static_cast<uint32_t>(p.info.size())), 0);
  EXPECT_EQ(writer.WriteLines(1, &written, p.pixels.data()), -1);  // no image begun
  EXPECT_EQ(written, -1);
  EXPECT_EQ(writer.BeginImage(1), -1);
  ASSERT_EQ(writer.BeginImage(0), 0);
  EXPECT_EQ(writer.BeginImage(0), -1);
  EXPECT_EQ(writer.WriteLines(0, &written, p.pixels.data()), -1);
  EXPECT_EQ(writer.WriteLines(1, &written, nullptr), -1);
  stream.failAfter = 100;  // the header does not fit
  EXPECT_EQ(writer.WriteLines(1, &written, p.pixels.data()), -1);
  EXPECT_EQ(written, -1);

  QonBGIOW_PCX dcx;
  dcx.SetDcxMode(1);
  MemoryWrite dcxStream;
  ASSERT_EQ(dcx.OpenOnStream(&dcxStream), 0);
  EXPECT_EQ(dcx.SetImageCount(1025), -1);
  ASSERT_EQ(dcx.SetImageCount(3), 0);
  EXPECT_EQ(dcx.BeginImage(1), -1);  // pages come in order
  char name[64];
  ASSERT_EQ(dcx.GetClassName(name), 0);
  EXPECT_STREQ(name, "QonBGIOW_DCX");
}

}  // namespace
