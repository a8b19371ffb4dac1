// Tests of TargaDecoder: truevision Targa decoder.
#include "codecs/jpeg/TargaDecoder.h"

#include <gtest/gtest.h>

#include "codecs/jpeg/tests/OlderDecoderTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

struct Decoded {
  int32_t code = -1;
  uint32_t width = 0, height = 0;
  Bytes rgb;  // top row first
};

// Decodes through TargaDIBWriter into a bottom-up DIB and turns it into
// red, green, blue rows from the top.
Decoded DecodeTga(const Bytes& file) {
  Decoded d;
  TargaMemory dec(file);
  if (dec.GetInfo(nullptr, nullptr, &d.width, &d.height) != 0) return d;
  JDIBHeader h{static_cast<int32_t>(d.width), static_cast<int32_t>(d.height), 24, 0};
  const int64_t stride = JDIBRowStride24(h.width);
  Bytes dib(static_cast<size_t>(stride * h.height), 0xEE);
  TargaDIBWriter w(&h, dib.data());
  d.code = dec.Decode(&w);
  for (int32_t y = 0; y < h.height; ++y) {
    const uint8_t* row = dib.data() + (h.height - 1 - y) * stride;
    for (int32_t x = 0; x < h.width; ++x) d.rgb.insert(d.rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
  }
  return d;
}

// An 18-byte header.
Bytes TgaHeader(uint8_t mapType, uint8_t type, uint16_t first, uint16_t length, uint8_t entryBits, uint16_t w,
                uint16_t h, uint8_t depth, uint8_t descriptor, uint8_t idLength = 0) {
  Bytes b = {idLength, mapType, type};
  PutLe(&b, first, 2);
  PutLe(&b, length, 2);
  b.push_back(entryBits);
  PutLe(&b, 0, 2);
  PutLe(&b, 0, 2);
  PutLe(&b, w, 2);
  PutLe(&b, h, 2);
  b.push_back(depth);
  b.push_back(descriptor);
  return b;
}

class TargaDecoderTest : public JpegTempFolder {
protected:
  void ExpectLikeMagick(const Bytes& file, int tolerance = 0) {
    std::string path = dir + "/x.tga";
    WriteFileBytes(path, file);
    Bytes ref = MagickRgb(path);
    Decoded d = DecodeTga(file);
    ASSERT_EQ(d.code, 0);
    ASSERT_EQ(d.rgb.size(), ref.size());
    for (size_t i = 0; i < ref.size(); ++i) ASSERT_LE(std::abs(d.rgb[i] - ref[i]), tolerance) << "byte " << i;
  }
};

// ImageMagick writes each class raw and run-length encoded; the pixels must
// be the ones it reads back.
TEST_F(TargaDecoderTest, MagickFilesOfEveryTypeDecodeToItsPixels) {
  if (!HaveTool("convert")) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  struct Case {
    const char* options;
    int type;
    int depth;
  } cases[] = {
      {"-type Palette", 1, 8},          {"", 2, 24},
      {"-alpha set -channel A -fx 0.5 +channel", 2, 32},
      {"-type Grayscale", 3, 8},        {"-type Palette -compress RLE", 9, 8},
      {"-compress RLE", 10, 24},        {"-alpha set -channel A -fx 0.5 +channel -compress RLE", 10, 32},
      {"-type Grayscale -compress RLE", 11, 8},
  };
  // A picture with runs (a flat rectangle) between pixels that all differ
  // (a gradient across the other axis), few enough colours for a palette.
  std::string src = dir + "/src.png";
  RunTool("convert -size 37x11 gradient:red-blue -rotate 90 -fill '#33cc77' -draw 'rectangle 5,2 20,8' "
          "-fill '#102030' -draw 'line 0,10 10,0' '" + src + "'");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::string tga = dir + "/m.tga";
    RunTool("convert '" + src + "' " + c.options + " '" + tga + "'");
    Bytes file = ReadFileBytes(tga);
    ASSERT_GE(file.size(), 18u);
    ASSERT_EQ(file[2], c.type);
    ASSERT_EQ(file[16], c.depth);
    ExpectLikeMagick(file);
  }
}

// 5-5-5 pixels, the four origins and a colour map starting at entry 250.
TEST_F(TargaDecoderTest, HandMadeLayoutsDecodeLikeMagick) {
  if (!HaveTool("convert")) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const uint16_t pixels555[6] = {0x7FFF, 0x0421, 0x7C00, 0x03E0, 0x001F, 0x4210};
  for (uint8_t descriptor : {0x00, 0x10, 0x20, 0x30}) {
    SCOPED_TRACE(descriptor);
    Bytes f = TgaHeader(0, 2, 0, 0, 0, 3, 2, 16, descriptor);
    for (uint16_t p : pixels555) PutLe(&f, p, 2);
    // ImageMagick rounds 5-bit values where the decoder truncates.
    ExpectLikeMagick(f, 1);
    Bytes rgb24 = TgaHeader(0, 2, 0, 0, 0, 3, 2, 24, descriptor);
    for (int i = 0; i < 18; ++i) rgb24.push_back(static_cast<uint8_t>(i * 13));
    ExpectLikeMagick(rgb24);
  }
  Bytes mapped = TgaHeader(1, 1, 250, 6, 24, 4, 2, 8, 0x20);
  for (int i = 0; i < 6; ++i) mapped.insert(mapped.end(), {uint8_t(10 * i), uint8_t(100 + i), uint8_t(200 + i)});
  for (uint8_t idx : {250, 251, 252, 253, 254, 255, 250, 255}) mapped.push_back(idx);
  ExpectLikeMagick(mapped);
}

TEST(TargaDecoderValues, FiveBitComponentsExpandByTruncation) {
  Bytes f = TgaHeader(0, 2, 0, 0, 0, 2, 1, 16, 0x20);
  PutLe(&f, 0x7FFF, 2);
  PutLe(&f, 0x0421, 2);
  Decoded d = DecodeTga(f);
  ASSERT_EQ(d.code, 0);
  EXPECT_EQ(d.rgb, (Bytes{255, 255, 255, 8, 8, 8}));
}

// Run packets 0x85 (six equal pixels) and raw packets 0x02 (three pixels),
// and a packet that runs on past the row end into the next row.
TEST_F(TargaDecoderTest, RunLengthPacketsAcrossRowEnds) {
  Bytes f = TgaHeader(0, 10, 0, 0, 0, 4, 3, 24, 0x20);
  f.push_back(0x85);
  f.insert(f.end(), {1, 2, 3});  // six pixels: row 0 and half of row 1
  f.push_back(0x02);
  f.insert(f.end(), {4, 5, 6, 7, 8, 9, 10, 11, 12});  // rest of row 1, first of row 2
  f.push_back(0x82);
  f.insert(f.end(), {13, 14, 15});
  Decoded d = DecodeTga(f);
  ASSERT_EQ(d.code, 0);
  Bytes want = {3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4, 9, 8, 7,
                12, 11, 10, 15, 14, 13, 15, 14, 13, 15, 14, 13};
  EXPECT_EQ(d.rgb, want);
  if (HaveTool("convert")) ExpectLikeMagick(f);
}

TEST(TargaDecoderValues, RefusedHeadersAndDepths) {
  struct Case {
    Bytes header;
    int32_t code;
  } cases[] = {
      {TgaHeader(0, 2, 0, 0, 0, 0, 4, 24, 0), 1},     // width 0
      {TgaHeader(0, 2, 0, 0, 0, 4, 0, 24, 0), 1},     // height 0
      {TgaHeader(0, 4, 0, 0, 0, 4, 4, 24, 0), 1},     // class 4
      {TgaHeader(0, 0x12, 0, 0, 0, 4, 4, 24, 0), 1},  // run-length flag 2
      {TgaHeader(0, 3, 0, 0, 0, 4, 4, 16, 0), 2},     // grey of 16 bits
      {TgaHeader(0, 2, 0, 0, 0, 4, 4, 8, 0), 2},      // true colour of 8 bits
      {TgaHeader(1, 1, 0, 2, 24, 4, 4, 24, 0), 2},    // colour-mapped of 24 bits
      {Bytes{0, 0, 2}, 1},                            // short header
  };
  for (const Case& c : cases) {
    TargaMemory dec(c.header);
    uint32_t w = 0;
    EXPECT_EQ(dec.GetInfo(nullptr, nullptr, &w, nullptr), c.code);
  }
  // A colour map in a true-colour image, and a colour-mapped image without one.
  Bytes mapInTrueColour = TgaHeader(1, 2, 0, 2, 16, 1, 1, 16, 0);
  TargaMemory a(mapInTrueColour);
  EXPECT_EQ(a.Decode(nullptr), 2);
  TargaMemory b(TgaHeader(0, 1, 0, 0, 0, 1, 1, 8, 0));
  EXPECT_EQ(b.Decode(nullptr), 2);
}

TEST(TargaDecoderValues, ColourMapFromEntry250AndIndexesOutsideIt) {
  Bytes f = TgaHeader(1, 1, 250, 10, 32, 3, 1, 8, 0x20);
  for (int i = 0; i < 10; ++i) f.insert(f.end(), {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2), 0});
  f.insert(f.end(), {3, 100, 251});  // entries below the map's first are black
  Decoded d = DecodeTga(f);
  ASSERT_EQ(d.code, 0);
  EXPECT_EQ(d.rgb, (Bytes{0, 0, 0, 0, 0, 0, 3, 2, 1}));
  // 16-bit indexes beyond the 260 entries read entry 0.
  Bytes g = TgaHeader(1, 1, 250, 10, 24, 2, 1, 16, 0x20);
  for (int i = 0; i < 10; ++i) g.insert(g.end(), {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2)});
  PutLe(&g, 259, 2);
  PutLe(&g, 5000, 2);
  d = DecodeTga(g);
  ASSERT_EQ(d.code, 0);
  EXPECT_EQ(d.rgb, (Bytes{11, 10, 9, 0, 0, 0}));
}

// A short file ends the decode with 5; the rows before it stay.
TEST(TargaDecoderValues, ShortDataEndsWithCode5KeepingEarlierRows) {
  Bytes f = TgaHeader(0, 3, 0, 0, 0, 2, 3, 8, 0x20, 3);
  f.insert(f.end(), {'a', 'b', 'c'});
  f.insert(f.end(), {10, 20, 30});  // one and a half rows
  Decoded d = DecodeTga(f);
  EXPECT_EQ(d.code, 5);
  EXPECT_EQ(Bytes(d.rgb.begin(), d.rgb.begin() + 6), (Bytes{10, 10, 10, 20, 20, 20}));
  EXPECT_EQ(d.rgb[6], 0xEE);  // the second row was never written
}

TEST(TargaDecoderValues, ProgressOncePerPercentAndCancel) {
  Bytes f = TgaHeader(0, 3, 0, 0, 0, 1, 200, 8, 0);
  f.resize(f.size() + 200, 7);
  TargaMemory dec(f);
  ASSERT_EQ(dec.Decode(nullptr), 0);
  ASSERT_FALSE(dec.percents.empty());
  for (size_t i = 1; i < dec.percents.size(); ++i) EXPECT_GT(dec.percents[i], dec.percents[i - 1]);
  EXPECT_EQ(dec.percents.back(), 100);
  TargaMemory cancel(f);
  cancel.cancelAt = 40;
  EXPECT_EQ(cancel.Decode(nullptr), 4);
}

// The DIB writer: bottom-up rows, mirroring, rows outside ignored, pixels
// beyond the bitmap width dropped.
TEST(TargaDIBWriter, RowsBottomUpMirroredAndClipped) {
  JDIBHeader h{2, 2, 24, 0};
  Bytes dib(16, 0);
  TargaDIBWriter w(&h, dib.data());
  const uint8_t row[12] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
  w.PutRow(0, row, 3, false);
  w.PutRow(1, row, 3, true);
  w.PutRow(2, row, 3, false);
  w.PutRow(-1, row, 3, false);
  EXPECT_EQ(dib, (Bytes{7, 8, 9, 4, 5, 6, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0}));
  EXPECT_EQ(w.GetStride(), 8);
}

}  // namespace
