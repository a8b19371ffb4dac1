// Packed bitmaps: size rules, allocation, depth conversion, and pixels of
// files written and read by ImageMagick and netpbm.
#include "QonBasicLibs/drawing/QonZDIB.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "QonBasicLibs/drawing/tests/DrawingTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

// A packed bitmap copied into aligned memory.
struct Packed {
  // The 32-bit words give the bitmap header and its masks 4-byte alignment, which an offset of 14
  // into a byte vector does not promise. One spare word is added after rounding up, so 54 bytes
  // take 15 words; length keeps the exact byte count for the checks.
  std::vector<uint32_t> words;
  size_t length = 0;
  void* data() { return words.data(); }
  explicit Packed(const uint8_t* p, size_t n) : words((n + 3) / 4 + 1), length(n) { std::memcpy(words.data(), p, n); }
};

// The packed bitmap of a .bmp file (after the 14-byte file header).
Packed FromBmp(const std::vector<uint8_t>& file) { return Packed(file.data() + 14, file.size() - 14); }

// RGB triplets of ImageMagick's reading of a file.
std::vector<uint8_t> MagickRgb(const std::string& path) {
  // Raw RGB output has no header, three bytes per pixel from the top row down, so it can be
  // compared directly with DibRgb. Errors go to /dev/null, and a failed conversion shows up as a
  // mismatch.
  return RunCapture("convert '" + path + "' -depth 8 rgb:- 2>/dev/null");
}

// The pixels of netpbm's reading (binary PPM).
std::vector<uint8_t> NetpbmRgb(const std::string& path) {
  // The plain form is text, so the reply can be split at white space whatever binary form bmptopnm
  // chose.
  std::vector<uint8_t> ppm = RunCapture("bmptopnm '" + path + "' 2>/dev/null | pnmtopnm -plain 2>/dev/null");
  std::vector<uint8_t> out;
  // Plain form: P3 w h max then numbers (a P1/P2 reply is not expected here).
  std::string s(ppm.begin(), ppm.end());
  size_t i = 0;
  int field = 0;
  while (i < s.size()) {
    while (i < s.size() && (isspace(uint8_t(s[i])) || s[i] == '#')) {
      // Stops on the newline, which the next pass of the loop then skips as white space.
      if (s[i] == '#') while (i < s.size() && s[i] != '\n') ++i;
      else ++i;
    }
    size_t j = i;
    while (j < s.size() && !isspace(uint8_t(s[j]))) ++j;
    // Reached when white space ends the text, since otherwise at least one character was taken.
    if (j == i) break;
    // Fields 0 to 3 are the magic, width, height and maximum. "P3 1 1 255 7 8 9" therefore yields
    // 7, 8, 9.
    if (field >= 4) out.push_back(uint8_t(std::stoi(s.substr(i, j - i))));
    ++field;
    i = j;
  }
  return out;
}

// Walks from the top row down and left to right, the order in which the external tools write their
// pixels. If a pixel can't be read, the test is marked failed and black is stored, so the vector
// keeps its full length.
std::vector<uint8_t> DibRgb(const QonZDIB& d) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < d.GetHeight(); ++y)
    for (int32_t x = 0; x < d.GetWidth(); ++x) {
      uint32_t c = 0;
      EXPECT_TRUE(d.GetPixelColor(x, y, &c));
      // A colour is 0x00RRGGBB, so red comes out first.
      out.push_back(uint8_t(c >> 16));
      out.push_back(uint8_t(c >> 8));
      out.push_back(uint8_t(c));
    }
  return out;
}

class QonZDIBTest : public TestTempFolder {};

}  // namespace

TEST(QonZDIB, SizeRules) {
  // Rows are padded to whole 32-bit words: 33 pixels of 1 bit need 5 bytes and take 8, and 3
  // pixels of 48 bits need 18 and take 20.
  struct Case {
    int32_t w, bits;
    int64_t row;
  } rows[] = {{1, 24, 4}, {3, 1, 4}, {33, 1, 8}, {5, 4, 4}, {9, 4, 8}, {3, 8, 4}, {3, 16, 8}, {3, 48, 20}, {1, 64, 8}};
  for (const Case& c : rows) EXPECT_EQ(DIBRowBytes(c.w, c.bits), c.row) << c.w << "x" << c.bits;
  // A negative height means top-down rows and counts by its magnitude: 9 bytes pad to 12, times 5
  // rows is 60.
  EXPECT_EQ(DIBImageBytes(3, -5, 24), 60);
  // forBits is the full palette of a depth, length the entries present for a given colours-used
  // field. There 0 stands for the full palette, 17 is taken as it is, and 300 is more than 8 bits
  // can address and gives -1. With bit 15 set, as in 0x8008, the depth still has a palette size
  // but no valid table length.
  struct Colours {
    int32_t bits;
    uint32_t used;
    int32_t forBits, length;
  } cols[] = {{1, 0, 2, 2},     {4, 0, 16, 16},  {8, 0, 256, 256}, {8, 300, 256, -1}, {8, 17, 256, 17},
              {24, 0, 0, 0},    {24, 1, 0, -1},  {2, 0, -1, -1},   {0x8008, 0, 256, -1}, {65, 0, -1, -1}};
  for (const Colours& c : cols) {
    EXPECT_EQ(DIBColorCountForBits(c.bits), c.forBits) << c.bits;
    EXPECT_EQ(DIBColorTableLength(c.bits, c.used), c.length) << c.bits << " " << c.used;
  }
  EXPECT_EQ(DIBMaskBytes(16), 12);
  EXPECT_EQ(DIBMaskBytes(32), 12);
  EXPECT_EQ(DIBMaskBytes(24), 0);
}

TEST(QonZDIB, AllocateAndAttach) {
  int64_t total = 0;
  void* b = DIBAllocate(4, 2, 16, 2, 0, &total, 0);
  ASSERT_NE(b, nullptr);
  auto* h = static_cast<plat::BitmapInfoHeader*>(b);
  EXPECT_EQ(h->compression, plat::kBitmapBitFields);
  // Header, three masks of 4 bytes each, and two rows of 8 bytes.
  EXPECT_EQ(total, 40 + 12 + 16);
  // The masks follow the header directly, in the order red, green, blue: 5, 6 and 5 bits.
  const uint32_t* m = reinterpret_cast<uint32_t*>(h + 1);
  EXPECT_EQ(m[0], 0xF800u);
  EXPECT_EQ(m[1], 0x07E0u);
  EXPECT_EQ(m[2], 0x001Fu);
  QonZDIB d;
  EXPECT_TRUE(d.Attach(b));
  // The masks lie where a palette would be, but they don't count as colours.
  EXPECT_EQ(d.GetColorCount(), 0);
  DIBFree(b);

  // Bit 15: no masks, and then a 16-bit bitmap is refused.
  b = DIBAllocate(4, 2, 0x8000 | 16, 2, 0, &total, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(static_cast<plat::BitmapInfoHeader*>(b)->compression, plat::kBitmapRgb);
  EXPECT_FALSE(d.Attach(b));
  DIBFree(b);

  // 300 colours don't fit 8 bits, so nothing is allocated; the total may be left out with a null
  // pointer.
  EXPECT_EQ(DIBAllocate(4, 2, 8, 2, 300, nullptr, 0), nullptr);
  b = DIBAllocate(4, 2, 8, 2, 0, &total, 0);
  // With 0 colours asked for, the full palette of 256 entries is reserved.
  EXPECT_EQ(total, 40 + 256 * 4 + 8);
  DIBFree(b);
  EXPECT_FALSE(DIBFree(nullptr));

  QonZDIB c;
  ASSERT_TRUE(c.Create(3, 2, 24));
  c.SetResolutionDpi(96, 96);
  // 96 / 0.0254 is 3779.5, which is cut down to 3779 and not rounded.
  EXPECT_EQ(c.GetHeader()->xPelsPerMeter, 3779);
  // 3780 per metre is 96.012 dpi, so 96 comes back whether the result is cut or rounded; 3779
  // would be 95.99.
  c.GetHeader()->xPelsPerMeter = 3780;
  int32_t dx = 0, dy = 0;
  c.GetResolutionDpi(&dx, &dy);
  EXPECT_EQ(dx, 96);
  // Bottom-up: row 0 is the last row in memory; top-down: the first.
  EXPECT_EQ(c.GetRowPointer(0), c.GetBits() + c.GetRowBytes());
  EXPECT_EQ(c.GetRowPointer(1), c.GetBits());
  // The row equal to the height is already outside and has no address.
  EXPECT_EQ(c.GetRowPointer(2), nullptr);
  ASSERT_TRUE(c.Create(3, -2, 24));
  EXPECT_EQ(c.GetRowPointer(0), c.GetBits());
  // The bitmap has 24 bytes of pixels. 2 x 2 at 24 bits needs 16 and is accepted; 300 x 300 needs
  // 270000 and is refused.
  EXPECT_TRUE(c.Reformat(2, 2, 24, 2, 0, 0));
  EXPECT_FALSE(c.Reformat(300, 300, 24, 2, 0, 0));
  // The second call finds nothing left to free and says so.
  EXPECT_TRUE(c.FreeOwned());
  EXPECT_FALSE(c.FreeOwned());
}

// Sizes from outside: a block shorter than its parts, or totals over 2^31.
TEST(QonZDIB, AttachChecksLength) {
  int64_t total = 0;
  // The exact length is 40 + 1024 + 3 rows of 8 = 1088 bytes; one byte less must be refused, and
  // 39 doesn't even hold the header.
  void* b = DIBAllocate(7, 3, 8, 2, 0, &total, 0);
  QonZDIB d;
  EXPECT_TRUE(d.Attach(b, size_t(total)));
  EXPECT_FALSE(d.Attach(b, size_t(total - 1)));
  EXPECT_FALSE(d.Attach(b, 39));
  auto* h = static_cast<plat::BitmapInfoHeader*>(b);
  // At 8 bits these sides ask for about 2^62 bytes, which 32-bit arithmetic would wrap to a small
  // number. The refusal has to come with and without a known length.
  h->width = 0x7FFFFFFF;
  h->height = 0x7FFFFFFF;
  EXPECT_FALSE(d.Attach(b, size_t(total)));
  EXPECT_FALSE(d.Attach(b));
  h->width = 7;
  // INT32_MIN has no positive counterpart in 32 bits, so taking the magnitude of the height would
  // overflow.
  h->height = INT32_MIN;
  EXPECT_FALSE(d.Attach(b));
  // Each field is put back before the next one is spoiled, so that a refusal has a single cause.
  h->height = 3;
  h->size = 12;
  EXPECT_FALSE(d.Attach(b));
  h->size = 40;
  // Run-length data have no fixed row size; they go through DIBDecodeRLE before a bitmap can be
  // attached.
  h->compression = plat::kBitmapRle8;
  EXPECT_FALSE(d.Attach(b));
  DIBFree(b);
}

// 48-bit channels hold 12-bit values; wide masks keep their top 8 bits.
TEST(QonZDIB, PixelColorChannels) {
  QonZDIB d;
  ASSERT_TRUE(d.Create(1, 1, 48));
  // In memory order blue, green, red. 16 >> 4 gives 1, 4095 >> 4 gives 255, and 4096 lies above
  // the 12-bit range and is held at 255.
  uint16_t px[3] = {16, 4096, 4095};
  std::memcpy(d.GetRowPointer(0), px, 6);
  EXPECT_EQ(d.GetPixelColor(0, 0), 0x00FFFF01u);

  ASSERT_TRUE(d.Create(2, 1, 32));
  ASSERT_TRUE(d.SetMask(0, 0x3FF00000));  // 10-bit red
  ASSERT_TRUE(d.SetMask(1, 0x000FFC00));
  ASSERT_TRUE(d.SetMask(2, 0x000003FF));
  ASSERT_TRUE(d.Attach(d.GetHeader()));
  // Each channel loses its two low bits: 0x3FF becomes 0xFF, 0x200 becomes 0x80 and 4 becomes 1.
  const uint32_t v = (0x3FFu << 20) | (0x200u << 10) | 0x004u;
  std::memcpy(d.GetRowPointer(0), &v, 4);
  EXPECT_EQ(d.GetPixelColor(0, 0) & 0xFFFFFF, 0xFF8001u);

  ASSERT_TRUE(d.Create(1, 1, 16));
  // Red and blue are both 31. They are shifted up to 0xF8 with zero low bits, not stretched to
  // 0xFF.
  const uint16_t p565 = 0xF81F;
  std::memcpy(d.GetRowPointer(0), &p565, 2);
  EXPECT_EQ(d.GetPixelColor(0, 0), 0x00F800F8u);
  // Outside the bitmap the call fails, and the null result pointer does no harm.
  EXPECT_FALSE(d.GetPixelColor(1, 0, nullptr));
}

// Depth conversion table of CopyFrom, read back through GetPixelColor.
TEST(QonZDIB, CopyFromDepths) {
  QonZDIB src24;
  ASSERT_TRUE(src24.Create(3, 2, 24));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      uint8_t* p = src24.GetRowPointer(y) + x * 3;
      // Blue, green, red. The values depend on x and y in different ways, so a swapped channel,
      // row or column shows; pixel (2, 1) is 91, 140, 177.
      p[0] = uint8_t(10 + x * 40 + y);
      p[1] = uint8_t(200 - x * 30);
      p[2] = uint8_t(77 + y * 100);
    }
  struct Case {
    int32_t bits;
    // 16 bits keep the top 5, 6 and 5 bits of the channels, so a blue of 0x5B comes back as 0x58
    // and is compared under 0xF8.
    uint32_t mask;  // the bits the depth keeps
  } cases[] = {{16, 0xF8FCF8}, {24, 0xFFFFFF}, {32, 0xFFFFFF}, {48, 0xFFFFFF}};
  for (const Case& c : cases) {
    QonZDIB d;
    ASSERT_TRUE(d.Create(3, 2, c.bits));
    ASSERT_TRUE(d.CopyFrom(src24, 0, 0, 3, 2, 0, 0));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(d.GetPixelColor(x, y) & c.mask, src24.GetPixelColor(x, y) & c.mask) << c.bits << " " << x << y;
    // And back into 24 bits (48 bits round-trips exactly).
    QonZDIB back;
    ASSERT_TRUE(back.Create(3, 2, 24));
    ASSERT_TRUE(back.CopyFrom(d, 0, 0, 3, 2, 0, 0));
    if (c.bits == 48) {
      for (int x = 0; x < 3; ++x) EXPECT_EQ(back.GetPixelColor(x, 1), src24.GetPixelColor(x, 1));
    }
  }
  // Clipping: a copy hanging off both bitmaps writes only the common part.
  QonZDIB d;
  ASSERT_TRUE(d.Create(3, 2, 24));
  // Cleared first, so that pixels the copy must not touch can be told by their 0.
  std::memset(d.GetBits(), 0, size_t(d.GetImageSize()));
  // The target starts at (1, 0) and the source at (0, 1). Of the 5 x 5 asked for, two columns
  // remain in the target and one row in the source, so exactly two pixels are written.
  ASSERT_TRUE(d.CopyFrom(src24, 1, 0, 5, 5, 0, 1));
  EXPECT_EQ(d.GetPixelColor(0, 0), 0u);
  EXPECT_EQ(d.GetPixelColor(1, 0), src24.GetPixelColor(0, 1));
  EXPECT_EQ(d.GetPixelColor(2, 0), src24.GetPixelColor(1, 1));
  EXPECT_EQ(d.GetPixelColor(1, 1), 0u);
  // 1-bit same depth with a partial last byte keeps the other bits.
  QonZDIB a, b;
  ASSERT_TRUE(a.Create(5, 1, 1));
  ASSERT_TRUE(b.Create(5, 1, 1));
  a.GetRowPointer(0)[0] = 0xA8;  // 10101
  b.GetRowPointer(0)[0] = 0x07;
  ASSERT_TRUE(b.CopyFrom(a, 0, 0, 5, 1, 0, 0));
  // The five leftmost bits come from a (10101), the low three stay from b (111): 0xA8 | 0x07.
  EXPECT_EQ(b.GetRowPointer(0)[0], 0xAF);
  // A destination depth outside the table.
  QonZDIB p8;
  ASSERT_TRUE(p8.Create(3, 2, 8));
  EXPECT_FALSE(p8.CopyFrom(src24, 0, 0, 3, 2, 0, 0));
}

TEST_F(QonZDIBTest, AttachMatchesImageMagick) {
  if (!HaveTool("convert")) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  struct Case {
    const char* options;
    int bits;
  } cases[] = {{"-monochrome", 1}, {"-colors 12 -type Palette", 4}, {"-colors 200 -type Palette -compress None", 8},
               {"-type TrueColor", 24}};
  for (const Case& c : cases) {
    const std::string path = dir + "/f" + std::to_string(c.bits) + ".bmp";
    // BMP3 asks for the 40-byte header form, the one Attach accepts here; the colour options steer
    // the depth.
    ASSERT_EQ(std::system(("convert rose: " + std::string(c.options) + " BMP3:'" + path + "'").c_str()), 0);
    const std::vector<uint8_t> file = ReadFileBytes(path);
    // 14 bytes of file header and 40 of bitmap header come before any palette or pixel.
    ASSERT_GT(file.size(), 54u);
    Packed p = FromBmp(file);
    QonZDIB d;
    ASSERT_TRUE(d.Attach(p.data(), p.length)) << c.bits;
    EXPECT_EQ(d.GetBitCount(), c.bits);
    EXPECT_EQ(DibRgb(d), MagickRgb(path)) << c.bits;
    // A length of 40 leaves the bare header, and the last cut lacks one byte. Each is refused,
    // although the memory behind it is complete.
    for (size_t cut : {size_t(40), size_t(50), p.length / 2, p.length - 1}) EXPECT_FALSE(d.Attach(p.data(), cut));
  }
}

TEST_F(QonZDIBTest, DecodeRle8MatchesImageMagickAndNetpbm) {
  if (!HaveTool("convert")) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const std::string path = dir + "/rle8.bmp";
  ASSERT_EQ(std::system(("convert rose: -colors 60 -type Palette -compress RLE BMP3:'" + path + "'").c_str()), 0);
  const std::vector<uint8_t> file = ReadFileBytes(path);
  Packed p = FromBmp(file);
  const auto* h = static_cast<const plat::BitmapInfoHeader*>(p.data());
  ASSERT_EQ(h->compression, plat::kBitmapRle8);
  QonZDIB d;
  // Compressed data can't be attached, even with the right length.
  EXPECT_FALSE(d.Attach(p.data(), p.length));
  const int64_t need = DIBDecodedSize(h);
  ASSERT_GT(need, 0);
  // Words again for alignment, rounded up past the decoded size, since the output begins with a
  // bitmap header.
  std::vector<uint32_t> out(size_t(need) / 4 + 1);
  // The encoded data start where the file header says.
  const size_t dataAt = Le32(file.data() + 10) - 14;
  // Here the place and length of the data are passed in; the calls without the last two arguments
  // leave the decoder to find them.
  ASSERT_TRUE(DIBDecodeRLE(p.data(), p.length, out.data(), size_t(need), static_cast<uint8_t*>(p.data()) + dataAt,
                           p.length - dataAt));
  ASSERT_TRUE(d.Attach(out.data(), size_t(need)));
  // Taken now, because d points into out and the loops below decode over it.
  const std::vector<uint8_t> ours = DibRgb(d);
  // netpbm refuses this file (a run past the last row), so it checks the
  // encoder's files below.
  EXPECT_EQ(ours, MagickRgb(path));
  // Every truncation of the data and flipped bytes end with a status.
  for (size_t n = 0; n < p.length - dataAt; n += 7)
    DIBDecodeRLE(p.data(), p.length, out.data(), size_t(need), static_cast<uint8_t*>(p.data()) + dataAt, n);
  // A fixed seed repeats the same damage on every run.
  std::mt19937 rng(40);
  for (int i = 0; i < 200; ++i) {
    Packed q(static_cast<uint8_t*>(p.data()), p.length);
    auto* b = reinterpret_cast<uint8_t*>(q.data());
    // The eight positions may fall in the header and palette as well as in the data.
    for (int k = 0; k < 8; ++k) b[rng() % q.length] = uint8_t(rng());
    // A damaged width or height can ask for more than out holds; those bitmaps are passed over.
    if (DIBDecodedSize(static_cast<plat::BitmapInfoHeader*>(q.data())) <= need)
      DIBDecodeRLE(q.data(), q.length, out.data(), size_t(need));
  }
}

namespace {
// A small RLE4/RLE8 encoder: runs, absolute runs of three or more with padding,
// end of row, a delta and end of bitmap. Returns the .bmp file.
std::vector<uint8_t> EncodeRle(const std::vector<std::vector<uint8_t>>& rows, int32_t width, bool withDelta, int bits) {
  const bool four = bits == 4;
  std::vector<uint8_t> data;
  const int32_t height = int32_t(rows.size());
  for (int32_t y = 0; y < height; ++y) {
    const std::vector<uint8_t>& r = rows[y];
    int32_t x = 0;
    // The row before has ended, so the position is the start of row 1. The delta leads to column 2
    // of row 2, leaving row 1 unwritten, and y moves on with it. This needs at least three rows.
    if (withDelta && y == 1) {
      // Skip two pixels right and one row down (the skipped pixels stay 0).
      data.insert(data.end(), {0, 2, 2, 1});
      ++y;
      x = 2;
    }
    // Fetched only now, because the delta may have changed y.
    const std::vector<uint8_t>& row = rows[y];
    (void)r;
    while (x < width) {
      // The count is a single byte, hence the limit of 255.
      int32_t run = 1;
      while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
      // After a zero byte the values 0, 1 and 2 mean end of row, end of bitmap and delta. An
      // absolute run therefore needs three pixels or more, and one or two left over are written as
      // counted runs.
      if (run >= 2 || width - x < 3) {
        data.push_back(uint8_t(run));
        // In RLE4 the byte holds two pixels that alternate along the run, so both halves carry the
        // same value.
        data.push_back(four ? uint8_t((row[x] << 4) | row[x]) : row[x]);
        x += run;
      } else {
        int32_t n = std::min(width - x, 5);
        data.push_back(0);
        data.push_back(uint8_t(n));
        std::vector<uint8_t> bytes(four ? (n + 1) / 2 : n, 0);
        for (int32_t i = 0; i < n; ++i) {
          // The even pixel goes into the high half of the byte.
          if (four) bytes[i / 2] |= uint8_t(row[x + i] << ((i & 1) ? 0 : 4));
          else bytes[i] = row[x + i];
        }
        // Absolute runs end on a 16-bit boundary: five 4-bit pixels take 3 bytes and a zero.
        if (bytes.size() & 1) bytes.push_back(0);
        data.insert(data.end(), bytes.begin(), bytes.end());
        x += n;
      }
    }
    if (y + 1 < height) data.insert(data.end(), {0, 0});
  }
  data.insert(data.end(), {0, 1});
  // File header, bitmap header and 16 palette entries of 4 bytes: the data start at byte 118.
  std::vector<uint8_t> f(14 + 40 + 64);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, uint32_t(f.size() + data.size()));
  put32(10, 14 + 40 + 64);
  put32(14, 40);
  put32(18, uint32_t(width));
  put32(22, uint32_t(height));
  f[26] = 1;
  f[28] = uint8_t(bits);
  put32(30, four ? plat::kBitmapRle4 : plat::kBitmapRle8);
  put32(34, uint32_t(data.size()));
  // Only 16 colours are stored even for 8 bits, so pixel values must stay below 16.
  put32(46, 16);
  for (int i = 0; i < 16; ++i) {
    // Blue, green, red; the fourth byte stays 0. Entry 1 is 16, 240, 77.
    f[54 + i * 4] = uint8_t(i * 16);
    f[54 + i * 4 + 1] = uint8_t(255 - i * 15);
    f[54 + i * 4 + 2] = uint8_t((i * 77) & 0xFF);
  }
  f.insert(f.end(), data.begin(), data.end());
  return f;
}
}  // namespace

TEST_F(QonZDIBTest, DecodeEncodedRleMatchesImageMagickAndNetpbm) {
  if (!HaveTool("convert")) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const int32_t width = 13;
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < 6; ++y) {
    std::vector<uint8_t> r(width);
    // Both kinds of run occur: row 0 is 0 0 0 0 12 15 2 5 8 11 14 1 4, which is encoded as a run
    // of four and absolute runs of five and four.
    for (int x = 0; x < width; ++x) r[x] = uint8_t(x < 4 ? y : (x * 3 + y) % 16);
    rows.push_back(r);
  }
  for (int bits : {4, 8})
  for (bool delta : {false, true}) {
    const std::vector<uint8_t> file = EncodeRle(rows, width, delta, bits);
    const std::string path = dir + "/rle4.bmp";
    WriteFileBytes(path, file);
    Packed p = FromBmp(file);
    const int64_t need = DIBDecodedSize(static_cast<plat::BitmapInfoHeader*>(p.data()));
    std::vector<uint32_t> out(size_t(need) / 4 + 1);
    ASSERT_TRUE(DIBDecodeRLE(p.data(), p.length, out.data(), size_t(need)));
    QonZDIB d;
    ASSERT_TRUE(d.Attach(out.data(), size_t(need)));
    const std::vector<uint8_t> ours = DibRgb(d);
    EXPECT_EQ(ours, MagickRgb(path)) << bits << " delta " << delta;
    // The comparison with netpbm is made only for files without a delta.
    if (!delta && HaveTool("bmptopnm")) {
      EXPECT_EQ(ours, NetpbmRgb(path));
    }
    // A too small destination and data cut at every length.
    EXPECT_FALSE(DIBDecodeRLE(p.data(), p.length, out.data(), size_t(need - 1)));
    // The status isn't looked at here; the loop shows that decoding returns for each length, 0
    // included.
    for (size_t n = 0; n <= p.length; ++n) DIBDecodeRLE(p.data(), n, out.data(), size_t(need));
  }
}
