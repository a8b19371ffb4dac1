// Reading .bmp files: ImageMagick writes the V2, V3 and V5 variants at
// every depth it offers, the rest (top-down, RLE4, 16-bit 5-5-5 and
// bit-field files with the 40-byte header, packed rows) is crafted here;
// ImageMagick's own reading of each file is the reference. Hostile headers
// must give a status.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemory.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "QonBasicLibs/drawing/QonZDIB.h"
#include "QonBasicLibs/drawing/tests/DrawingTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

int16_t ReadBytes(QonZDIB* d, std::vector<uint8_t> bytes) {
  QonZStorageMemory s(bytes.data(), int32_t(bytes.size()));
  return d->ReadBmp(&s);
}

void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

// A file with a 40-byte header (masks after it when given), the colour
// table and the pixel bytes as given.
std::vector<uint8_t> Craft(int32_t w, int32_t h, int bits, uint32_t compression, const std::vector<uint32_t>& table,
                           const std::vector<uint32_t>& masks, const std::vector<uint8_t>& pixels) {
  const size_t offset = 54 + masks.size() * 4 + table.size() * 4;
  std::vector<uint8_t> f(offset + pixels.size());
  f[0] = 'B';
  f[1] = 'M';
  Put32(f, 2, uint32_t(f.size()));
  Put32(f, 10, uint32_t(offset));
  Put32(f, 14, 40);
  Put32(f, 18, uint32_t(w));
  Put32(f, 22, uint32_t(h));
  Put16(f, 26, 1);
  Put16(f, 28, uint32_t(bits));
  Put32(f, 30, compression);
  Put32(f, 34, uint32_t(pixels.size()));
  Put32(f, 46, uint32_t(table.size()));
  size_t at = 54;
  for (uint32_t m : masks) Put32(f, at, m), at += 4;
  for (uint32_t c : table) Put32(f, at, c), at += 4;
  std::memcpy(f.data() + offset, pixels.data(), pixels.size());
  return f;
}

// Pixels of a crafted pattern: byte i of the pixel data is (i * 37 + 11).
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = uint8_t(i * 37 + 11);
  return p;
}

std::vector<uint32_t> Grey16() {
  std::vector<uint32_t> t;
  for (uint32_t i = 0; i < 16; ++i) t.push_back((i * 17) * 0x010101u + (i << 4 & 0xF0));
  return t;
}

class QonZDIBReadBmp : public TestTempFolder {
protected:
  // ImageMagick's RGBA of a file, or empty when it cannot read it.
  std::vector<uint8_t> MagickRgba(const std::string& path) {
    return RunCapture("convert '" + path + "' -depth 8 rgba:- 2>/dev/null");
  }
  // Reads the bytes both ways and compares every pixel (alpha too when asked).
  void ExpectLikeMagick(const std::vector<uint8_t>& bytes, const std::string& name, int wantBits, bool alpha) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/" + name + ".bmp";
    WriteFileBytes(path, bytes);
    const std::vector<uint8_t> want = MagickRgba(path);
    QonZDIB d;
    ASSERT_EQ(ReadBytes(&d, bytes), 0);
    EXPECT_EQ(d.GetBitCount(), wantBits);
    const int32_t w = d.GetWidth(), h = d.GetHeight();
    ASSERT_EQ(want.size(), size_t(w) * size_t(h) * 4);
    // Channels narrower than 8 bits (16-bit pixels) are widened differently
    // (ours shifts, ImageMagick repeats the top bits): compare the stored bits.
    uint8_t keep[3] = {0xFF, 0xFF, 0xFF};  // R, G, B
    if (wantBits == 16)
      for (int i = 0; i < 3; ++i) keep[i] = uint8_t(0xFF << (8 - std::min(8, __builtin_popcount(d.GetMask(i)))));
    int bad = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t c = d.GetPixelColor(x, y);
        const uint8_t* m = &want[(size_t(y) * w + x) * 4];
        const uint8_t ours[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
        bool same = !alpha || uint8_t(c >> 24) == m[3];
        for (int i = 0; i < 3; ++i) same = same && (ours[i] & keep[i]) == (m[i] & keep[i]);
        if (!same && ++bad < 4)
          ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " ours " << c << " magick " << Le32(m);
      }
    EXPECT_EQ(bad, 0);
  }
};

}  // namespace

struct MagickVariant {
  const char* format;
  bool many;  // more than 16 colours
  const char* options;
  int bits;
  uint32_t headerSize;
  bool alpha;
};

const MagickVariant kVariants[] = {
    {"BMP2", false, "-monochrome", 1, 12, false},
    {"BMP2", false, "-colors 16", 4, 12, false},
    {"BMP2", true, "-type palette", 8, 12, false},
    {"BMP2", true, "-type truecolor", 24, 12, false},
    {"BMP3", false, "-monochrome", 1, 40, false},
    {"BMP3", false, "-colors 16 -compress none", 4, 40, false},
    {"BMP3", true, "-type palette -compress none", 8, 40, false},
    {"BMP3", true, "-type palette -compress RLE", 8, 40, false},
    {"BMP3", true, "-type truecolor", 24, 40, false},
    {"BMP3", true, "-alpha set -channel A -evaluate set 50% +channel -define bmp3:alpha=true", 32, 40, true},
    {"BMP", false, "-monochrome", 1, 108, false},
    {"BMP", false, "-colors 16 -compress none", 4, 124, false},
    {"BMP", true, "-type palette -compress none", 8, 124, false},
    {"BMP", true, "-type palette -compress RLE", 8, 124, false},
    {"BMP", true, "-define bmp:subtype=RGB555", 16, 124, false},
    {"BMP", true, "-define bmp:subtype=RGB565", 16, 124, false},
    {"BMP", true, "-type truecolor", 24, 124, false},
    {"BMP", true, "-alpha set -channel A -evaluate set 50% +channel", 32, 124, true},
};

void PrintTo(const MagickVariant& v, std::ostream* os) { *os << v.format << " " << v.options; }

class QonZDIBReadBmpMagick : public QonZDIBReadBmp, public ::testing::WithParamInterface<MagickVariant> {};

TEST_P(QonZDIBReadBmpMagick, ReadsAsImageMagickReadsIt) {
  if (!HaveTool("convert")) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const MagickVariant& v = GetParam();
  // Odd width so that every depth has row padding; a few colours for the
  // 1- and 4-bit files, more than 16 for the 8-bit ones.
  const std::string png = dir + "/source.png";
  const std::string make = v.many ? "convert -size 11x23 gradient:red-blue -fill lime -draw 'point 1,1' -fill white "
                                    "-draw 'point 10,22' '" + png + "'"
                                  : "convert -size 9x5 gradient:red-blue -fill lime -draw 'point 1,1' '" + png + "'";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  const std::string out = dir + "/v.bmp";
  const std::string cmd = "convert '" + png + "' " + v.options + " " + v.format + ":'" + out + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const std::vector<uint8_t> bytes = ReadFileBytes(out);
  ASSERT_GT(bytes.size(), 30u);
  ASSERT_EQ(Le32(&bytes[14]), v.headerSize) << cmd;
  ExpectLikeMagick(bytes, "magick", v.bits, v.alpha);
}

INSTANTIATE_TEST_SUITE_P(Variants, QonZDIBReadBmpMagick, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<MagickVariant>& i) {
                           return std::string(i.param.format) + "_" + std::to_string(i.param.bits) + "bit_" +
                                  std::to_string(i.index);
                         });

TEST_F(QonZDIBReadBmp, CraftedFilesReadAsImageMagickReadsThem) {
  if (!HaveTool("convert")) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const int32_t w = 5, h = 3;
  // Top-down 24-bit rows.
  ExpectLikeMagick(Craft(w, -h, 24, 0, {}, {}, Pattern(16 * 3)), "topdown24", 24, false);
  // 16-bit without masks: 5-5-5.
  ExpectLikeMagick(Craft(w, h, 16, 0, {}, {}, Pattern(12 * 3)), "rgb555", 16, false);
  // Bit fields after a 40-byte header, 16 and 32 bits.
  ExpectLikeMagick(Craft(w, h, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, Pattern(12 * 3)), "fields565", 16, false);
  ExpectLikeMagick(Craft(w, h, 32, 3, {}, {0x0000FF00, 0x00FF0000, 0xFF000000}, Pattern(20 * 3)), "fields32", 32,
                   false);
  // RLE4: runs (two alternating indexes), an absolute run, end of line,
  // a delta, end of bitmap; the rest stays index 0.
  const std::vector<uint8_t> rle4 = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 2, 1, 1, 2, 0x77, 0, 1};
  ExpectLikeMagick(Craft(w, h, 4, 2, Grey16(), {}, rle4), "rle4", 4, false);
  // A 4-bit table shorter than 16 entries.
  ExpectLikeMagick(Craft(w, h, 4, 0, {0x0000FF, 0x00FF00, 0xFF0000}, {}, {0x01, 0x20, 0x10, 0, 0x22, 0x11, 0x00, 0, 0x12, 0x01, 0x20, 0}),
                   "table3", 4, false);
}

TEST_F(QonZDIBReadBmp, PackedRowsAndOneByteShort) {
  // 2 x 2 at 24 bits: 8 padded or 6 packed bytes per row.
  const std::vector<uint8_t> padded = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  const std::vector<uint8_t> packed = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  for (const auto& pixels : {padded, packed}) {
    QonZDIB d;
    ASSERT_EQ(ReadBytes(&d, Craft(2, 2, 24, 0, {}, {}, pixels)), 0);
    // Bottom-up: the first stored row is the bottom one.
    EXPECT_EQ(d.GetPixelColor(0, 1), 0x030201u);
    EXPECT_EQ(d.GetPixelColor(1, 1), 0x060504u);
    EXPECT_EQ(d.GetPixelColor(0, 0), 0x090807u);
    EXPECT_EQ(d.GetPixelColor(1, 0), 0x0C0B0Au);
  }
  std::vector<uint8_t> shortFile = Craft(2, 2, 24, 0, {}, {}, packed);
  shortFile.pop_back();
  QonZDIB d;
  EXPECT_EQ(ReadBytes(&d, shortFile), -10005);
}

TEST_F(QonZDIBReadBmp, HostileHeadersGiveAStatus) {
  const std::vector<uint8_t> ok = Craft(4, 4, 8, 0, std::vector<uint32_t>(256, 0x123456), {}, Pattern(16));
  struct Case {
    const char* what;
    size_t at;
    int width;  // 2 or 4 bytes
    uint32_t value;
    int16_t want;
  } cases[] = {
      {"not BM", 0, 2, 0x4142, -10005},
      {"header 64", 14, 4, 64, -10005},
      {"header 0", 14, 4, 0, -10005},
      {"width 0", 18, 4, 0, -10005},
      {"width negative", 18, 4, 0xFFFFFFFF, -10005},
      {"width huge", 18, 4, 0x7FFFFFFF, -10005},
      {"height 0", 22, 4, 0, -10005},
      {"height INT_MIN", 22, 4, 0x80000000, -10005},
      {"height huge", 22, 4, 0x7FFFFFFF, -10005},
      {"height huge top-down", 22, 4, 0x80000001, -10005},
      {"bit count 7", 28, 2, 7, -10005},
      {"bit count 0", 28, 2, 0, -10005},
      {"colours over 2^bits", 46, 4, 257, -10005},
      {"colours huge", 46, 4, 0xFFFFFFFE, -10005},
      {"offset past the end", 10, 4, 0xFFFFFF00, -10005},
      {"RLE4 at 8 bits", 30, 4, 2, -10005},
      {"bit fields at 8 bits", 30, 4, 3, -10005},
      {"JPEG inside", 30, 4, 4, -10005},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = ok;
    if (c.width == 2) Put16(f, c.at, c.value);
    else Put32(f, c.at, c.value);
    QonZDIB d;
    EXPECT_EQ(ReadBytes(&d, f), c.want) << c.what;
  }
  QonZDIB d;
  ASSERT_EQ(ReadBytes(&d, ok), 0);
  // Truncated files of every length give a status, never a read past them.
  for (size_t n = 1; n < ok.size(); n += 7) {
    QonZDIB t;
    EXPECT_NE(ReadBytes(&t, std::vector<uint8_t>(ok.begin(), ok.begin() + n)), 0) << n;
  }
  QonZDIB empty;
  EXPECT_EQ(ReadBytes(&empty, {}), -10005);
  // A core header whose table runs past the end.
  std::vector<uint8_t> core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0, 0, 2, 0, 2, 0, 1, 0, 8, 0};
  EXPECT_EQ(ReadBytes(&empty, core), -10005);
  // Run-length data claiming a huge image from a few bytes.
  const std::vector<uint32_t> table(256, 0x808080);
  EXPECT_EQ(ReadBytes(&empty, Craft(60000, 60000, 8, 1, table, {}, {0, 1})), -10005);
  EXPECT_EQ(ReadBytes(&empty, Craft(600, 600, 8, 1, table, {}, {0, 1})), 0);  // small enough to expand
  // A top-down run-length bitmap cannot be expanded.
  EXPECT_EQ(ReadBytes(&empty, Craft(4, -4, 8, 1, table, {}, {4, 1, 0, 1})), -10002);
}

TEST(QonZDIB, FillMaskedSelectsChannels) {
  const uint8_t colour[4] = {0x11, 0x22, 0x33, 0x44};
  struct Case {
    int bits;
    uint32_t mask;
    QonZRect rect;
    uint32_t inside;  // the pixel at (1, 1) afterwards (bytes 0..3)
  } cases[] = {
      {24, 0x00FF00FF, {0, 0, 3, 3}, 0x33AA11},     // channels 0 and 2, 1 kept
      {24, 0xFF000000, {0, 0, 3, 3}, 0xCCAAEE},     // alpha only without alpha: nothing
      {32, 0xFF000000, {0, 0, 3, 3}, 0x44CCAAEE},   // alpha only
      {32, 0xFFFFFFFF, {-5, -5, 2, 2}, 0x44332211}, // clipped to the bitmap
      {32, 0xFFFFFFFF, {2, 2, 9, 9}, 0xFFCCAAEE},   // (1, 1) outside the rectangle
      {32, 0, {0, 0, 3, 3}, 0xFFCCAAEE},
  };
  for (const Case& c : cases) {
    QonZDIB d;
    ASSERT_TRUE(d.Create(3, 3, c.bits));
    for (int32_t y = 0; y < 3; ++y) {
      uint8_t* row = d.GetRowPointer(y);
      for (int32_t x = 0; x < 3; ++x) {
        uint8_t* p = row + x * (c.bits / 8);
        p[0] = 0xEE, p[1] = 0xAA, p[2] = 0xCC;
        if (c.bits == 32) p[3] = 0xFF;
      }
    }
    ASSERT_EQ(d.FillMasked(c.rect, colour, c.mask), 0);
    uint64_t raw = 0;
    ASSERT_TRUE(d.GetPixelRaw(1, 1, &raw));
    EXPECT_EQ(uint32_t(raw), c.inside) << std::hex << c.mask;
  }
  QonZDIB none, eight;
  EXPECT_EQ(none.FillMasked({0, 0, 1, 1}, colour, 0xFF), -10001);
  EXPECT_EQ(none.FillMasked({0, 0, 1, 1}, colour, 0), 0);
  ASSERT_TRUE(eight.Create(2, 2, 8));
  EXPECT_EQ(eight.FillMasked({0, 0, 1, 1}, colour, 0xFF), -10002);
}
