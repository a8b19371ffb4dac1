// The GIF decoder against ImageMagick's and netpbm's reading of files they
// wrote, and on files put together here for what the tools will not write
// (odd code streams, blocks in unusual places).
#include "codecs/formats/gif/QonBGDgif.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/formats/codec/QonBGDecodeNoExifDLL.h"
#include "codecs/formats/codec/QonBGFio.h"
#include "codecs/formats/gif/tests/GifTestFiles.h"
#include "codecs/formats/tiff/tests/TiffTestFiles.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::GifBuilder;
using qon_test::GreyTable;
using qon_test::LzwCodes;
using qon_test::Output;
using qon_test::Sh;

struct Decoded {
  int32_t open = -1, begin = -1;
  int32_t width = 0, height = 0, rowBytes = 0, bits = 0;
  std::vector<uint8_t> indexes;  // rows without their padding
  std::vector<uint8_t> palette;
  int32_t transparent = -1, transparentIndex = -1;
  int32_t afterLast = 0;  // ReadLine after the last row
};

Decoded Decode(QonBGDgif& d) {
  Decoded out;
  out.open = d.Open();
  if (out.open != 0) return out;
  d.GetImageInfo(&out.width, &out.height, &out.rowBytes, &out.bits, nullptr, 0, -1);
  out.palette.resize(static_cast<size_t>(d.GetPaletteCount(0, -1)) * 4);
  d.GetPalette(out.palette.data(), 0, -1);
  d.GetProperty(QON_BG_PROP_GIF_TRANSPARENT, &out.transparent, 0, 0, -1);
  d.GetProperty(QON_BG_PROP_GIF_TRANSPARENT_INDEX, &out.transparentIndex, 0, 0, -1);
  out.begin = d.BeginDecode(0, -1);
  if (out.begin != 0) return out;
  std::vector<uint8_t> row(static_cast<size_t>(out.rowBytes) + 1);
  for (int32_t y = 0; y < out.height; ++y) {
    EXPECT_EQ(d.ReadLine(row.data()), 0);
    out.indexes.insert(out.indexes.end(), row.begin(), row.begin() + out.width);
  }
  out.afterLast = d.ReadLine(row.data());
  EXPECT_EQ(d.EndDecode(), 0);
  EXPECT_EQ(d.Close(), 0);
  return out;
}

Decoded DecodeBytes(const std::vector<uint8_t>& bytes) {
  QonBGFioMem stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  QonBGDgif d(&stream);
  return Decode(d);
}

Decoded DecodeFile(const std::string& path) {
  QonBGFioMemMap stream;
  EXPECT_EQ(stream.OpenFile(path.c_str()), 0) << path;
  QonBGDgif d(&stream);
  Decoded out = Decode(d);
  stream.CloseFile();
  return out;
}

// Red, green, blue of every pixel through the palette.
std::string Rgb(const Decoded& d) {
  std::string out;
  for (uint8_t i : d.indexes) {
    out.push_back(static_cast<char>(d.palette[i * 4u + 2]));
    out.push_back(static_cast<char>(d.palette[i * 4u + 1]));
    out.push_back(static_cast<char>(d.palette[i * 4u]));
  }
  return out;
}

// The pixels of a binary PPM (maximum 255).
std::string PpmPixels(const std::string& ppm) {
  size_t at = 0;
  for (int32_t fields = 0; fields < 4 && at < ppm.size();) {
    while (at < ppm.size() && isspace(static_cast<unsigned char>(ppm[at]))) ++at;
    while (at < ppm.size() && !isspace(static_cast<unsigned char>(ppm[at]))) ++at;
    ++fields;
  }
  return at < ppm.size() ? ppm.substr(at + 1) : "";
}

class QonBGDgifTools : public ::testing::Test {
protected:
  void SetUp() override {
    if (!Sh("command -v convert && command -v giftopnm && command -v pamtogif"))
      QON_SKIP_WITHOUT_TOOL("convert, giftopnm or pamtogif", "imagemagick netpbm");
    ASSERT_TRUE(dir_.Ok());
  }
  qon_test::TempFolder dir_;
};

struct MagickCase {
  const char* name;
  const char* args;
  bool transparent;
};

class QonBGDgifMagick : public QonBGDgifTools, public ::testing::WithParamInterface<MagickCase> {};

TEST_P(QonBGDgifMagick, ReadsAsConvertAndGiftopnmShowIt) {
  const MagickCase& c = GetParam();
  const std::string path = dir_.File(std::string(c.name) + ".gif");
  ASSERT_TRUE(Sh(std::string("convert ") + c.args + " " + path));
  Decoded d = DecodeFile(path);
  ASSERT_EQ(d.open, 0);
  ASSERT_EQ(d.begin, 0);
  EXPECT_EQ(d.bits, 8);
  EXPECT_EQ(d.rowBytes, (d.width + 3) / 4 * 4);
  EXPECT_EQ(d.afterLast, QON_BG_PAST_END);
  EXPECT_EQ(Rgb(d), PpmPixels(Output("giftopnm " + path + " 2>/dev/null | ppmtoppm")));
  if (c.transparent) {
    // convert shows transparent pixels black: giftopnm is the reference.
    EXPECT_EQ(d.transparent, 1);
    EXPECT_EQ(d.transparentIndex, d.indexes[4 * d.width + 4]);
    EXPECT_NE(d.transparentIndex, d.indexes[0]);
  } else {
    EXPECT_EQ(d.transparent, 0);
    EXPECT_EQ(Rgb(d), Output("convert " + path + "[0] -depth 8 rgb:-"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, QonBGDgifMagick,
    ::testing::Values(MagickCase{"global", "-size 37x23 gradient:red-blue -colors 64", false},
                      MagickCase{"interlaced", "-size 41x29 gradient:yellow-navy -colors 200 -interlace GIF", false},
                      MagickCase{"narrow", "-size 1x40 gradient:white-black", false},
                      MagickCase{"transparent",
                                 "-size 20x10 xc:red -fill blue -draw \"rectangle 3,3 8,6\" -transparent blue", true}),
    [](const ::testing::TestParamInfo<MagickCase>& info) { return std::string(info.param.name); });

TEST_F(QonBGDgifTools, NetpbmFilesGiveBackTheirPixels) {
  // 33 x 17 pixels of 120 colours.
  std::string ppm = "P6\n33 17\n255\n";
  for (int32_t i = 0; i < 33 * 17; ++i) {
    const int32_t c = i * 7 % 120;
    ppm.push_back(static_cast<char>(c * 2));
    ppm.push_back(static_cast<char>(c % 5 * 40));
    ppm.push_back(static_cast<char>(c / 8 * 15));
  }
  ASSERT_TRUE(qon_test::WriteFile(dir_.File("src.ppm"), qon_test::Bytes(ppm)));
  for (const char* options : {"", "-interlace"}) {
    SCOPED_TRACE(options);
    const std::string gif = dir_.File("n.gif");
    ASSERT_TRUE(Sh(std::string("pamtogif ") + options + " " + dir_.File("src.ppm") + " > " + gif));
    Decoded d = DecodeFile(gif);
    ASSERT_EQ(d.begin, 0);
    EXPECT_EQ(d.width, 33);
    EXPECT_EQ(d.height, 17);
    EXPECT_EQ(Rgb(d), PpmPixels(ppm));
    EXPECT_EQ(Rgb(d), PpmPixels(Output("giftopnm " + gif + " 2>/dev/null")));
    EXPECT_EQ(Rgb(d), Output("convert " + gif + "[0] -depth 8 rgb:-"));
  }
}

TEST_F(QonBGDgifTools, OnlyTheFirstFrameIsImageZero) {
  const std::string path = dir_.File("frames.gif");
  ASSERT_TRUE(Sh("convert -size 8x6 xc:red xc:blue xc:lime " + path));
  QonBGFioMemMap stream;
  ASSERT_EQ(stream.OpenFile(path.c_str()), 0);
  QonBGDgif d(&stream);
  ASSERT_EQ(d.Open(), 0);
  int32_t w = 0, value = 0;
  EXPECT_EQ(d.GetImageCount(), 1);
  EXPECT_EQ(d.GetImageInfo(&w, nullptr, nullptr, nullptr, nullptr, 1, -1), QON_BG_BAD_ARGUMENT);
  EXPECT_EQ(d.GetProperty(QON_BG_PROP_GIF_TRANSPARENT, &value, 0, 1, -1), QON_BG_BAD_ARGUMENT);
  EXPECT_EQ(d.BeginDecode(1, -1), QON_BG_BAD_ARGUMENT);
  d.Close();
  Decoded first = DecodeFile(path);
  std::string red;
  for (int32_t i = 0; i < 8 * 6; ++i) red.append("\xff\0\0", 3);
  EXPECT_EQ(Rgb(first), red);
}

// The test-side encoder against ImageMagick first, so that the code-width
// steps it writes are the ones every reader expects.
TEST_F(QonBGDgifTools, FullCodeTableReadsAsImageMagickReadsIt) {
  const int32_t w = 211, h = 97;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
  uint32_t seed = 12345;
  for (uint8_t& p : pixels) {
    seed = seed * 1103515245u + 12345u;
    p = static_cast<uint8_t>(seed >> 24);
  }
  const std::vector<int32_t> codes = LzwCodes(pixels, 8);
  ASSERT_GT(codes.size(), 4096u + 500u);  // the table fills and 12-bit codes follow
  const std::vector<uint8_t> file = GifBuilder().Screen(w, h, GreyTable(256)).Descriptor(w, h).Image(8, pixels).Trailer();
  ASSERT_TRUE(qon_test::WriteFile(dir_.File("full.gif"), file));
  std::string grey;
  for (uint8_t p : pixels) grey.append(3, static_cast<char>(p));
  ASSERT_EQ(Output("convert " + dir_.File("full.gif") + " -depth 8 rgb:-"), grey);
  Decoded d = DecodeBytes(file);
  ASSERT_EQ(d.begin, 0);
  EXPECT_EQ(d.indexes, pixels);
}

TEST(QonBGDgif, GeneratedFilesOfEveryCodeSize) {
  for (int32_t m = 2; m <= 8; ++m) {
    SCOPED_TRACE(m);
    const int32_t w = 23, h = 31, colours = 1 << m;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * i / 7) % colours);
    const int32_t table = colours < 2 ? 2 : colours;
    Decoded d = DecodeBytes(GifBuilder().Screen(w, h, GreyTable(table)).Descriptor(w, h).Image(m, pixels).Trailer());
    ASSERT_EQ(d.begin, 0);
    EXPECT_EQ(d.indexes, pixels);
  }
}

TEST(QonBGDgif, BlocksAroundTheImage) {
  const std::vector<uint8_t> pixels(6 * 4, 1);
  const std::vector<uint8_t> local = {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3};  // padded to 4 entries
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int32_t transparent, index;
    uint8_t red1;  // red of entry 1
  } cases[] = {
      {"local palette replaces the global one",
       GifBuilder().Screen(6, 4, GreyTable(2)).Descriptor(6, 4, false, local).Image(2, pixels).Trailer(), 0, 0, 40},
      {"comment after the control block",
       GifBuilder().Screen(6, 4, GreyTable(2)).Control({1, 0, 0, 7}).Comment("made here").Descriptor(6, 4)
           .Image(2, pixels).Trailer(),
       1, 7, 255},
      {"flag clear still reports the index",
       GifBuilder().Screen(6, 4, GreyTable(2)).Control({0, 0, 0, 5}).Descriptor(6, 4).Image(2, pixels).Trailer(), 0,
       5, 255},
      {"control block too short for an index",
       GifBuilder().Screen(6, 4, GreyTable(2)).Control({1, 0, 0}).Descriptor(6, 4).Image(2, pixels).Trailer(), 0, 0,
       255},
      {"no GIF signature",
       GifBuilder("XYZ12a").Screen(6, 4, GreyTable(2)).Descriptor(6, 4).Image(2, pixels).Trailer(), 0, 0, 255},
      {"stray bytes before the image descriptor",
       GifBuilder().Screen(6, 4, GreyTable(2)).Raw({0, 0x3B, 9}).Descriptor(6, 4).Image(2, pixels).Trailer(), 0, 0,
       255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d = DecodeBytes(c.file);
    ASSERT_EQ(d.begin, 0);
    EXPECT_EQ(d.indexes, pixels);
    EXPECT_EQ(d.transparent, c.transparent);
    EXPECT_EQ(d.transparentIndex, c.index);
    ASSERT_GE(d.palette.size(), 8u);
    EXPECT_EQ(d.palette[6], c.red1);
  }
}

// Each case: the codes of a 4 x 3 image of code size 2 and the indexes the
// decoder makes of them (rows the codes do not reach stay 0).
TEST(QonBGDgif, CodeStreams) {
  auto same = [](uint8_t v) { return std::vector<uint8_t>(12, v); };
  std::vector<uint8_t> ramp = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2};
  std::vector<int32_t> rampCodes = LzwCodes(ramp, 2);
  std::vector<int32_t> noClear(rampCodes.begin() + 1, rampCodes.end());
  std::vector<int32_t> noEnd(rampCodes.begin(), rampCodes.end() - 1);
  std::vector<uint8_t> longer = ramp;
  longer.insert(longer.end(), {3, 3, 3, 0, 0, 1});
  std::vector<uint8_t> firstRow = {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* name;
    std::vector<int32_t> codes;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"plain", rampCodes, ramp},
      // 1, then 6, 7 and 8, each the next free code: the previous string
      // followed by its own first byte (1 + 2 + 3 + 4 pixels), then "11"
      {"code equal to the next free code", {4, 1, 6, 7, 8, 6, 5}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"no clear code first", noClear, ramp},
      {"no end code", noEnd, ramp},
      {"data past the last row", LzwCodes(longer, 2), ramp},
      {"clear in the middle", {4, 0, 1, 2, 3, 4, 3, 2, 1, 0, 4, 1, 1, 2, 2, 5}, ramp},
      {"a non-root code after a clear ends the data", {4, 6, 1, 2, 5}, same(0)},
      {"an undefined code ends the data", {4, 0, 1, 2, 3, 12, 1, 1, 5}, firstRow},
      {"only a clear and the end", {4, 5}, same(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d = DecodeBytes(GifBuilder().Screen(4, 3, GreyTable(4)).Descriptor(4, 3).Codes(2, c.codes).Trailer());
    ASSERT_EQ(d.begin, 0);
    EXPECT_EQ(d.indexes, c.expected);
  }
}

TEST(QonBGDgif, DataEndingWithoutEndCodeOrTerminator) {
  // The stream ends right after the last data byte: no end code, no zero
  // block, no trailer. Every pixel the codes hold is still decoded.
  std::vector<uint8_t> pixels(7 * 5);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 4);
  for (size_t block : {255u, 3u, 1u}) {
    SCOPED_TRACE(block);
    GifBuilder b;
    b.Screen(7, 5, GreyTable(4)).Descriptor(7, 5);
    std::vector<uint8_t> file = b.Bytes();
    file.push_back(2);
    const std::vector<uint8_t> data =
        qon_test::SubBlocks(qon_test::PackCodes(LzwCodes(pixels, 2, false), 2), false, block);
    file.insert(file.end(), data.begin(), data.end());
    Decoded d = DecodeBytes(file);
    ASSERT_EQ(d.begin, 0);
    EXPECT_EQ(d.indexes, pixels);
  }
}

TEST(QonBGDgif, InterlacedRowsFillInPassOrder) {
  // Stream row k holds the value order[k] + 1; cutting the data after k
  // rows shows which rows the first k fill.
  const int32_t order[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  for (int32_t rows = 1; rows <= 10; ++rows) {
    SCOPED_TRACE(rows);
    std::vector<uint8_t> pixels;
    for (int32_t k = 0; k < rows; ++k) pixels.insert(pixels.end(), 3, static_cast<uint8_t>(order[k] + 1));
    Decoded d =
        DecodeBytes(GifBuilder().Screen(3, 10, GreyTable(16)).Descriptor(3, 10, true).Image(4, pixels).Trailer());
    ASSERT_EQ(d.begin, 0);
    for (int32_t y = 0; y < 10; ++y) {
      bool filled = false;
      for (int32_t k = 0; k < rows; ++k) filled = filled || order[k] == y;
      EXPECT_EQ(d.indexes[static_cast<size_t>(y) * 3], filled ? y + 1 : 0) << "row " << y;
    }
  }
}

TEST(QonBGDgif, LongStringsInNarrowAndWideImages) {
  struct Case {
    int32_t w, h;
  } cases[] = {{1, 300}, {65000, 2}, {65535, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    std::vector<uint8_t> pixels(static_cast<size_t>(c.w) * c.h, 2);
    pixels.back() = 1;
    Decoded d = DecodeBytes(GifBuilder().Screen(c.w, c.h, GreyTable(4)).Descriptor(c.w, c.h).Image(2, pixels).Trailer());
    ASSERT_EQ(d.begin, 0);
    EXPECT_EQ(d.indexes, pixels);
  }
}

TEST(QonBGDgif, BrokenFilesAnswerAStatus) {
  const std::vector<uint8_t> pixels(4, 1);
  GifBuilder head;
  head.Screen(2, 2, GreyTable(2)).Descriptor(2, 2);
  std::vector<uint8_t> good = GifBuilder().Screen(2, 2, GreyTable(2)).Descriptor(2, 2).Image(2, pixels).Trailer();
  auto codeSize = [&](int32_t m) {
    std::vector<uint8_t> f = head.Bytes();
    f.push_back(static_cast<uint8_t>(m));
    f.insert(f.end(), {1, 0x55, 0, 0x3B});
    return f;
  };
  std::vector<uint8_t> shortTable = GifBuilder().Screen(2, 2).Raw({0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0x81, 1, 2}).Bytes();
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int32_t open, begin;
  } cases[] = {
      {"only the screen", std::vector<uint8_t>(good.begin(), good.begin() + 19), QON_BG_UNSUPPORTED, 0},
      {"twelve bytes", std::vector<uint8_t>(good.begin(), good.begin() + 12), QON_BG_UNSUPPORTED, 0},
      {"no code size after the descriptor", head.Bytes(), 0, QON_BG_STREAM_FAILED},
      {"code size 0", codeSize(0), 0, QON_BG_UNSUPPORTED},
      {"code size 12", codeSize(12), 0, QON_BG_UNSUPPORTED},
      {"code size 11", codeSize(11), 0, 0},
      {"short local table", shortTable, 0, QON_BG_STREAM_FAILED},
      {"extension cut short", GifBuilder().Screen(2, 2).Raw({0x21, 0xFE, 9, 'a'}).Bytes(), QON_BG_UNSUPPORTED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d = DecodeBytes(c.file);
    EXPECT_EQ(d.open, c.open);
    if (c.open == 0) {
      EXPECT_EQ(d.begin, c.begin);
    }
  }
}

TEST(QonBGDgif, Lifecycle) {
  const std::vector<uint8_t> pixels = {0, 1, 1, 0, 1, 0};
  const std::vector<uint8_t> file = GifBuilder().Screen(3, 2, GreyTable(2)).Descriptor(3, 2).Image(2, pixels).Trailer();
  QonBGFioMem stream(file.data(), static_cast<int32_t>(file.size()));
  QonBGDgif d(&stream);
  uint8_t row[4] = {};
  EXPECT_EQ(d.BeginDecode(0, -1), QON_BG_NOT_OPEN);
  EXPECT_EQ(d.ReadLine(row), QON_BG_NOT_OPEN);
  ASSERT_EQ(d.Open(), 0);
  EXPECT_EQ(d.Open(), QON_BG_ALREADY_OPEN);
  EXPECT_EQ(d.ReadLine(row), QON_BG_NOT_DECODING);
  EXPECT_EQ(d.BeginDecode(0, -4), QON_BG_BAD_ARGUMENT);
  ASSERT_EQ(d.BeginDecode(0, -3), 0);
  EXPECT_EQ(d.BeginDecode(0, -1), QON_BG_ALREADY_DECODING);
  EXPECT_EQ(d.ReadLine(nullptr), QON_BG_BAD_ARGUMENT);
  EXPECT_EQ(d.SetLinePosition(1), 0);
  EXPECT_EQ(d.GetLinePosition(), 1);
  ASSERT_EQ(d.ReadLine(row), 0);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 3), std::vector<uint8_t>({0, 1, 0}));
  EXPECT_EQ(d.SetLinePosition(-1), 0);
  EXPECT_EQ(d.ReadLine(row), QON_BG_PAST_END);
  EXPECT_EQ(d.EndDecode(), 0);
  EXPECT_EQ(d.EndDecode(), QON_BG_NOT_DECODING);
  EXPECT_EQ(d.GetLinePosition(), 0);
  // Decoded anew from the start of the stream.
  ASSERT_EQ(d.BeginDecode(0, -1), 0);
  ASSERT_EQ(d.ReadLine(row), 0);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 3), std::vector<uint8_t>({0, 1, 1}));
  char text[32] = {};
  int32_t count = 0;
  EXPECT_EQ(d.GetProperty(QON_BG_PROP_EXTENSION_COUNT, &count, 0, 0, -1), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(d.GetProperty(QON_BG_PROP_EXTENSION, text, 0, 0, -1), 0);
  EXPECT_STREQ(text, "gif");
  EXPECT_EQ(d.GetProperty(QON_BG_PROP_FILTER_TEXT, text, 0, 0, -1), 0);
  EXPECT_STREQ(text, "GIF[*.gif]");
  EXPECT_EQ(d.GetProperty(QON_BG_PROP_FILTER_TEXT, text, 1, 0, -1), QON_BG_BAD_ARGUMENT);
  EXPECT_EQ(d.GetProperty(99, text, 0, 0, -1), QON_BG_BAD_ARGUMENT);
  EXPECT_EQ(d.Close(), 0);
  EXPECT_EQ(d.Close(), QON_BG_NOT_OPEN);
  EXPECT_EQ(d.GetImageInfo(nullptr, nullptr, nullptr, nullptr, nullptr, 0, -1), QON_BG_NOT_OPEN);
  // The palette outlives Close.
  EXPECT_EQ(d.GetPaletteCount(0, -1), 2);
}

TEST(QonBGDgif, EncoderWritesNothing) {
  QonBGFioMem sink;
  QonBGEgif e(&sink);
  int32_t v = 0;
  uint8_t row[4] = {};
  EXPECT_EQ(e.Open(1), -1);
  EXPECT_FALSE(e.IsOpen());
  EXPECT_EQ(e.SetImageInfo(2, 2, 8, 0), -1);
  EXPECT_EQ(e.GetImageInfo(&v, &v, &v, &v, &v, 0, -1), -1);
  EXPECT_EQ(e.SetProperty(1, &v, 0, 0, -1), -1);
  EXPECT_EQ(e.GetProperty(QON_BG_PROP_EXTENSION_COUNT, &v, 0, 0, -1), -1);
  EXPECT_EQ(e.BeginEncode(0), -1);
  EXPECT_EQ(e.WriteLine(row), -1);
  EXPECT_EQ(e.GetLineBytes(), -1);
  EXPECT_EQ(e.EndEncode(), -1);
  EXPECT_FALSE(e.IsEncoding());
  EXPECT_EQ(e.GetLinePosition(), -1);
  EXPECT_EQ(e.Close(), -1);
}

TEST_F(QonBGDgifTools, TheFrontEndOpensGifFilesByExtension) {
  const std::string path = dir_.File("front.gif");
  ASSERT_TRUE(Sh("convert -size 5x3 xc:red " + path));
  QonBGDecodeNoExifDLL front;
  ASSERT_EQ(front.OpenFile(path.c_str(), 0), 0);
  int32_t w = 0, h = 0, bits = 0;
  EXPECT_EQ(front.GetImageInfo(&w, &h, nullptr, &bits, nullptr, 0, -1), 0);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(front.Close(), 0);
}

}  // namespace
