// Tests of PictRead: PICT decoder over a byte stream and a QonZDIB.
#include "codecs/jpeg/PictRead.h"

#include <gtest/gtest.h>

#include "codecs/jpeg/tests/OlderDecoderTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

struct Decoded {
  int16_t info = -1, decode = -1;
  int width = 0, height = 0, bits = 0;
  Bytes rgb;  // top row first
};

class Progress : public PictProgressSink {
public:
  void Percent(int32_t p) override { percents.push_back(p); }
  std::vector<int32_t> percents;
};

Decoded DecodePict(const Bytes& file, Progress* progress = nullptr) {
  Decoded d;
  PictMemory stream(file);
  PictRead pict;
  pict.SetStream(&stream);
  pict.SetProgressSink(progress);
  PictRect r;
  d.info = pict.GetInfo(&r);
  if (d.info != 0) return d;
  QonZDIB* dib = pict.CreateBitmap(r.right - r.left, r.bottom - r.top);
  if (!dib) return d;
  d.decode = pict.Decode();
  d.width = dib->GetWidth();
  d.height = dib->GetHeight();
  d.bits = dib->GetBitCount();
  for (int y = 0; y < d.height; ++y) {
    const uint8_t* row = dib->GetRowPointer(y);
    for (int x = 0; x < d.width; ++x) {
      plat::RgbQuad q{};
      if (d.bits == 8) {
        dib->GetPaletteEntry(row[x], &q);
      } else {
        q = plat::RgbQuad{row[3 * x], row[3 * x + 1], row[3 * x + 2], 0};
      }
      d.rgb.insert(d.rgb.end(), {q.red, q.green, q.blue});
    }
  }
  return d;
}

// A version 2 picture: 512-byte header, size, frame, version and header
// opcodes; opcodes follow, each padded to an even length by Op.
struct Pict {
  Bytes b;
  explicit Pict(int16_t bottom, int16_t right) {
    b.assign(512, 0);
    PutBe(&b, 0, 2);
    for (int v : {0, 0, static_cast<int>(bottom), static_cast<int>(right)}) PutBe(&b, static_cast<uint16_t>(v), 2);
    b.insert(b.end(), {0x00, 0x11, 0x02, 0xFF});
    PutBe(&b, 0x0C00, 2);
    b.resize(b.size() + 24, 0);
  }
  void Op(uint16_t op, const Bytes& data = {}) {
    PutBe(&b, op, 2);
    b.insert(b.end(), data.begin(), data.end());
    if (b.size() % 2) b.push_back(0);
  }
  Bytes End() {
    Op(0x00FF);
    return b;
  }
};

// Pixel map fields after rowBytes and bounds (version 0, packSize 0, 72 dpi).
Bytes PixMap(bool withBase, uint16_t rowBytes, int16_t h, int16_t w, uint16_t packType, uint16_t pixelSize,
             uint16_t cmpCount) {
  Bytes p;
  if (withBase) PutBe(&p, 0xFF, 4);
  PutBe(&p, rowBytes | 0x8000, 2);
  for (int v : {0, 0, static_cast<int>(h), static_cast<int>(w)}) PutBe(&p, static_cast<uint16_t>(v), 2);
  PutBe(&p, 0, 2);
  PutBe(&p, packType, 2);
  PutBe(&p, 0, 4);
  PutBe(&p, 72u << 16, 4);
  PutBe(&p, 72u << 16, 4);
  PutBe(&p, pixelSize == 16 || pixelSize == 32 ? 16 : 0, 2);
  PutBe(&p, pixelSize, 2);
  PutBe(&p, cmpCount, 2);
  PutBe(&p, pixelSize == 32 ? 8 : pixelSize == 16 ? 5 : pixelSize, 2);
  PutBe(&p, 0, 12);
  return p;
}
void ColourTable(Bytes* p, const std::vector<std::array<uint16_t, 3>>& colours) {
  PutBe(p, 0, 4);
  PutBe(p, 0, 2);
  PutBe(p, static_cast<uint16_t>(colours.size() - 1), 2);
  for (size_t i = 0; i < colours.size(); ++i) {
    PutBe(p, static_cast<uint16_t>(i), 2);
    for (uint16_t c : colours[i]) PutBe(p, c, 2);
  }
}
void Rects(Bytes* p, int16_t h, int16_t w) {
  for (int k = 0; k < 2; ++k) {
    for (int v : {0, 0, static_cast<int>(h), static_cast<int>(w)}) PutBe(p, static_cast<uint16_t>(v), 2);
  }
  PutBe(p, 0, 2);
}
// Literal PackBits runs of at most 128 units of unit bytes.
Bytes Literal(const Bytes& data, size_t unit = 1) {
  Bytes out;
  for (size_t i = 0; i < data.size(); i += 128 * unit) {
    size_t n = std::min(data.size() - i, 128 * unit);
    out.push_back(static_cast<uint8_t>(n / unit - 1));
    out.insert(out.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + n));
  }
  return out;
}
void CountedRow(Bytes* p, uint16_t rowBytes, const Bytes& packed) {
  PutBe(p, static_cast<uint32_t>(packed.size()), rowBytes > 250 ? 2 : 1);
  p->insert(p->end(), packed.begin(), packed.end());
}

class PictReadTest : public JpegTempFolder {};

// ImageMagick writes PackBitsRect for 256 colours or fewer, DirectBitsRect
// with pack type 4 otherwise; the pixels are the ones it reads back.
TEST_F(PictReadTest, MagickPicturesDecodeToItsPixels) {
  if (!HaveTool("convert")) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  struct Case {
    const char* make;
    int bits;
  } cases[] = {
      {"-size 37x11 xc:red -fill blue -draw 'rectangle 5,2 20,8' -fill '#33cc77' -draw 'point 3,3'", 8},
      {"-size 37x11 plasma:fractal -seed 4", 24},
      {"-size 300x5 gradient:red-blue", 24},
      {"-size 260x3 xc:white -fill black -draw 'line 0,1 259,1'", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.make);
    std::string png = dir + "/x.png", pct = dir + "/x.pct";
    RunTool(std::string("convert ") + c.make + " '" + png + "' && convert '" + png + "' PICT:'" + pct + "'");
    Bytes file = ReadFileBytes(pct);
    ASSERT_GT(file.size(), 528u);
    Decoded d = DecodePict(file);
    ASSERT_EQ(d.info, 0);
    ASSERT_EQ(d.decode, 0);
    EXPECT_EQ(d.bits, c.bits);
    EXPECT_EQ(d.rgb, MagickRgb(pct));
  }
}

TEST(PictRead, DirectPixelsOfEveryPackType) {
  struct Case {
    const char* what;
    uint16_t packType, pixelSize, cmpCount;
    Bytes rows;  // two pixels, one row
  } cases[] = {
      {"type 0, 16 bits", 0, 16, 3, {0x7F, 0xFF, 0x42, 0x10}},
      {"type 1, 32 bits, alpha", 1, 32, 4, {9, 200, 100, 50, 9, 1, 2, 3}},
      {"type 1, 32 bits", 1, 32, 3, {200, 100, 50, 1, 2, 3}},
      {"type 2, 32 bits", 2, 32, 3, {200, 100, 50, 1, 2, 3}},
      // A run of two words.
      {"type 3, 16 bits", 3, 16, 3, {3, 0xFF, 0x7F, 0xFF, 0x42, 0x10}},
      {"type 4, 32 bits", 4, 32, 3, {6, 5, 200, 1, 100, 2, 50, 3}},
  };
  const Bytes want16 = {255, 255, 255, 132, 132, 132};
  const Bytes want32 = {200, 100, 50, 1, 2, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pict p(1, 2);
    Bytes data = PixMap(true, static_cast<uint16_t>(c.pixelSize / 8 * 2), 1, 2, c.packType, c.pixelSize, c.cmpCount);
    Rects(&data, 1, 2);
    if (c.packType == 3) {
      // Count byte, then a run header for two words and the word.
      data.insert(data.end(), {3, 0xFF, 0x7F, 0xFF});
    } else if (c.packType == 4) {
      data.insert(data.end(), {7, 5, 200, 1, 100, 2, 50, 3});
    } else {
      data.insert(data.end(), c.rows.begin(), c.rows.end());
    }
    p.Op(0x009A, data);
    Decoded d = DecodePict(p.End());
    ASSERT_EQ(d.info, 0);
    EXPECT_EQ(d.decode, 0);
    EXPECT_EQ(d.bits, 24);
    if (c.packType == 3) {
      EXPECT_EQ(d.rgb, (Bytes{255, 255, 255, 255, 255, 255}));
    } else {
      EXPECT_EQ(d.rgb, c.pixelSize == 16 ? want16 : want32);
    }
  }
}

// Indexed pictures: an 8-bit bitmap with the colour table as palette; 2-
// and 4-bit indexes; rowBytes 250 (count byte) and 251 (count word).
TEST(PictRead, IndexedPixelsRowBytesAndPalette) {
  const std::vector<std::array<uint16_t, 3>> colours = {
      {0, 0, 0}, {0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0, 0, 0xFFFF}, {0x8000, 0x8000, 0x8000}};
  for (uint16_t width : {250, 251}) {
    SCOPED_TRACE(width);
    Pict p(2, static_cast<int16_t>(width));
    Bytes data = PixMap(false, width, 2, static_cast<int16_t>(width), 0, 8, 1);
    ColourTable(&data, colours);
    Rects(&data, 2, static_cast<int16_t>(width));
    for (int r = 0; r < 2; ++r) {
      Bytes row(width);
      for (size_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>((x + r) % 5);
      CountedRow(&data, width, Literal(row));
    }
    p.Op(0x0098, data);
    Decoded d = DecodePict(p.End());
    ASSERT_EQ(d.info, 0);
    ASSERT_EQ(d.decode, 0);
    EXPECT_EQ(d.bits, 8);
    ASSERT_EQ(d.rgb.size(), size_t{width} * 2 * 3);
    EXPECT_EQ(Bytes(d.rgb.begin(), d.rgb.begin() + 6), (Bytes{0, 0, 0, 255, 0, 0}));
    // The last pixel of row 1 has index width % 5.
    const std::array<uint16_t, 3>& last = colours[width % 5];
    EXPECT_EQ(Bytes(d.rgb.end() - 3, d.rgb.end()),
              (Bytes{uint8_t(last[0] >> 8), uint8_t(last[1] >> 8), uint8_t(last[2] >> 8)}));
  }
  // 4-bit: 0x1E gives pixel 1 then 14; 2-bit: 0x1B gives 0, 1, 2, 3. rowBytes
  // below 8: stored as they are.
  struct Small {
    uint16_t depth;
    uint8_t byte;
    int16_t width;
    std::vector<int> indexes;
  } smalls[] = {{4, 0x1E, 2, {1, 14}}, {2, 0x1B, 4, {0, 1, 2, 3}}};
  for (const Small& s : smalls) {
    std::vector<std::array<uint16_t, 3>> grey;
    for (int i = 0; i < 16; ++i) grey.push_back({uint16_t(i * 0x1000), uint16_t(i * 0x1000), uint16_t(i * 0x1000)});
    Pict p(1, s.width);
    Bytes data = PixMap(false, 2, 1, s.width, 0, s.depth, 1);
    ColourTable(&data, grey);
    Rects(&data, 1, s.width);
    data.insert(data.end(), {s.byte, 0});
    p.Op(0x0098, data);
    Decoded d = DecodePict(p.End());
    ASSERT_EQ(d.decode, 0);
    for (size_t i = 0; i < s.indexes.size(); ++i) EXPECT_EQ(d.rgb[3 * i], s.indexes[i] * 16) << s.depth;
  }
}

// BitsRect: unpacked rows looked up in the colour table into a 24-bit
// bitmap; an index beyond the table reads black.
TEST(PictRead, BitsRectLooksUpColoursAndBlackBeyondTheTable) {
  Pict p(1, 3);
  Bytes data = PixMap(false, 4, 1, 3, 0, 8, 1);
  ColourTable(&data, {{0xFFFF, 0xFFFF, 0xFFFF}, {0x1200, 0x3400, 0x5600}});
  Rects(&data, 1, 3);
  data.insert(data.end(), {1, 0, 200, 0});
  p.Op(0x0090, data);
  Decoded d = DecodePict(p.End());
  ASSERT_EQ(d.decode, 0);
  EXPECT_EQ(d.bits, 24);
  EXPECT_EQ(d.rgb, (Bytes{0x12, 0x34, 0x56, 255, 255, 255, 0, 0, 0}));
}

// Opcodes skipped by their data: LongText with its pad byte, FrameSameRect
// without data, region opcodes by their size, comments, a pixel pattern.
TEST(PictRead, SkippedOpcodesKeepTheStreamInStep) {
  Pict p(1, 1);
  p.Op(0x0028, {0, 1, 0, 2, 3, 'a', 'b', 'c'});  // 9 bytes: one pad byte follows
  p.Op(0x0038);
  p.Op(0x0080, {0, 10, 0, 0, 0, 0, 0, 1, 0, 1});
  p.Op(0x0001, {0, 10, 0, 0, 0, 0, 0, 1, 0, 1});
  p.Op(0x00A1, {0, 100, 0, 3, 'x', 'y', 'z'});
  p.Op(0x002B, {1, 1, 2, 'h', 'i'});
  p.Op(0x001A, {1, 2, 3, 4, 5, 6});
  p.Op(0x0012, {0, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9});
  Bytes data = PixMap(true, 4, 1, 1, 1, 32, 3);
  Rects(&data, 1, 1);
  data.insert(data.end(), {10, 20, 30});
  p.Op(0x009A, data);
  Decoded d = DecodePict(p.End());
  ASSERT_EQ(d.info, 0);
  EXPECT_EQ(d.decode, 0);
  EXPECT_EQ(d.rgb, (Bytes{10, 20, 30}));
}

TEST(PictRead, StatusCodes) {
  // Opcode 0x0017 lies outside the table.
  Pict unknown(1, 1);
  unknown.Op(0x0017);
  PictMemory s1(unknown.End());
  PictRead a;
  a.SetStream(&s1);
  PictRect r;
  EXPECT_EQ(a.GetInfo(&r), 2);
  EXPECT_EQ(a.Decode(), 2);
  EXPECT_EQ(a.GetInfo(nullptr), 1);
  // Version 1: the frame as size, the decode refused.
  Bytes v1(512, 0);
  v1.insert(v1.end(), {0, 0, 0, 0, 0, 0, 0, 9, 0, 12, 0x00, 0x11, 0x01, 0xFF});
  PictMemory s2(v1);
  PictRead b;
  b.SetStream(&s2);
  EXPECT_EQ(b.GetInfo(&r), 0);
  EXPECT_EQ(r.bottom, 9);
  EXPECT_EQ(r.right, 12);
  EXPECT_EQ(b.Decode(), 4);
  // Not a picture start, a picture cut short, no stream.
  PictMemory s3(Bytes(600, 0));
  PictRead c;
  c.SetStream(&s3);
  EXPECT_EQ(c.GetInfo(&r), 6);
  Pict cut(4, 4);
  Bytes data = PixMap(true, 16, 4, 4, 1, 32, 3);
  Rects(&data, 4, 4);
  data.resize(data.size() + 20, 7);
  cut.Op(0x009A, data);
  PictMemory s4(cut.b);
  PictRead e;
  e.SetStream(&s4);
  EXPECT_EQ(e.GetInfo(&r), 0);
  ASSERT_NE(e.CreateBitmap(4, 4), nullptr);
  EXPECT_EQ(e.Decode(), 6);
  PictRead none;
  EXPECT_EQ(none.GetInfo(&r), 6);
  // Empty bounds end the decode with 6.
  Pict empty(2, 2);
  Bytes e2 = PixMap(true, 8, 0, 2, 1, 32, 3);
  Rects(&e2, 0, 2);
  empty.Op(0x009A, e2);
  PictMemory s5(empty.End());
  PictRead f;
  f.SetStream(&s5);
  ASSERT_NE(f.CreateBitmap(2, 2), nullptr);
  EXPECT_EQ(f.Decode(), 6);
}

// A second, larger pixel map writes into the bitmap sized by the first:
// clipped to it, the rest of its rows read and dropped.
TEST(PictRead, LargerSecondPixelMapIsClipped) {
  Pict p(2, 2);
  Bytes first = PixMap(true, 8, 2, 2, 1, 32, 3);
  Rects(&first, 2, 2);
  first.resize(first.size() + 12, 40);
  p.Op(0x009A, first);
  Bytes second = PixMap(true, 4 * 300, 300, 300, 1, 32, 3);
  Rects(&second, 300, 300);
  second.resize(second.size() + 300 * 300 * 3, 90);
  p.Op(0x009A, second);
  Progress progress;
  Decoded d = DecodePict(p.End(), &progress);
  ASSERT_EQ(d.decode, 0);
  EXPECT_EQ(d.width, 2);
  EXPECT_EQ(d.rgb, Bytes(12, 90));
  ASSERT_FALSE(progress.percents.empty());
  EXPECT_EQ(progress.percents.back(), 99);
}

}  // namespace
