// Tests of Bitmap: memory bitmaps of the drawing layer.
#include "ui/Bitmap.h"

#include <gtest/gtest.h>

#include <climits>

#include "ui/DeviceContext.h"
#include "ui/tests/DrawingTestUtil.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

struct Format {
  const char* name;
  int32_t bits;
  uint32_t masks[3];  // zero: the depth's default layout
};

const Format kFormats[] = {
    {"555", 16, {0, 0, 0}},
    {"565", 16, {0xF800, 0x07E0, 0x001F}},
    {"24", 24, {0, 0, 0}},
    {"32", 32, {0, 0, 0}},
};

std::shared_ptr<plat::Bitmap> Make(const Format& f, int32_t w, int32_t h) {
  if (f.masks[0]) return plat::Bitmap::CreateSection(w, h, f.bits, f.masks[0], f.masks[1], f.masks[2]);
  return plat::Bitmap::CreateSection(w, h, f.bits);
}

// Writes 40 files (4 formats, 2 row orders, 5 widths), decodes them in one call and compares.
// Widths 1 to 5 vary the row padding: at 24 bits the rows hold 3, 6, 9, 12 and 15 bytes and are
// stored as 4, 8, 12, 12 and 16.
TEST(Bitmap, PatternSetThroughTheLayerDecodesInImageMagickToTheSamePixels) {
  if (!qon_test::HaveProgram("convert")) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  qon_test::TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  struct Written {
    std::string name;
    std::unique_ptr<plat::DeviceContext> dc;
    int32_t w, h;
  };
  // The contexts outlive the loop below, whose local bitmap pointers do not, so the second pass
  // can still read the pixels through them.
  std::vector<Written> written;
  std::vector<std::string> paths;
  for (const Format& f : kFormats) {
    for (int32_t order : {1, -1}) {
      for (int32_t w = 1; w <= 5; ++w) {
        const int32_t h = 3;
        Written one{std::string(f.name) + (order < 0 ? " top-down" : " bottom-up") + " width " + std::to_string(w),
                    plat::DeviceContext::CreateMemory(), w, h};
        std::shared_ptr<plat::Bitmap> b = Make(f, w, order * h);
        ASSERT_TRUE(b) << one.name;
        one.dc->SelectBitmap(b);
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x)
            one.dc->SetPixel(x, y, plat::Rgb(40 * x + 37 * y + 3, 255 - 50 * x, 90 * y + 17 * x + 250));
        // paths and written grow in step, because the decoded bytes come back as one run and are
        // matched to the bitmaps by position alone.
        paths.push_back(tmp.File(std::to_string(paths.size()) + ".bmp"));
        ASSERT_TRUE(qon_test::WriteBmp(*b, paths.back()));
        written.push_back(std::move(one));
      }
    }
  }
  const std::vector<uint8_t> rgba = qon_test::MagickRgba(paths);
  size_t at = 0;
  for (const Written& one : written) {
    SCOPED_TRACE(one.name);
    ASSERT_LE(at + size_t(4 * one.w * one.h), rgba.size());
    // The expected colour is read back with GetPixel, not computed again: a 16-bit pixel keeps 5
    // or 6 bits a channel and cannot return every colour that was set.
    for (int32_t y = 0; y < one.h; ++y)
      for (int32_t x = 0; x < one.w; ++x, at += 4)
        EXPECT_EQ(plat::Rgb(rgba[at], rgba[at + 1], rgba[at + 2]), one.dc->GetPixel(x, y)) << x << "," << y;
  }
  // Nothing may be left over: 4 bytes times 3 rows times widths 1 + 2 + 3 + 4 + 5 gives 180 bytes
  // for each format and order, 1440 in all.
  EXPECT_EQ(at, rgba.size());
}

TEST(Bitmap, ColourReferencesSwapRedAndBlueIntoPixelBytes) {
  for (int32_t bits : {24, 32}) {
    auto b = plat::Bitmap::CreateSection(2, -1, bits);
    ASSERT_TRUE(b);
    b->SetPixel(1, 0, 0xFF0000);  // blue
    // The second pixel starts 3 or 4 bytes into the row; blue, the high byte of the colour
    // reference, comes first in it.
    const uint8_t* px = b->Row(0) + bits / 8;
    EXPECT_EQ(px[0], 0xFF);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 0);
  }
}

TEST(Bitmap, RowOrderFollowsTheSignOfTheHeight) {
  auto up = plat::Bitmap::CreateSection(1, 2, 32);
  auto down = plat::Bitmap::CreateSection(1, -2, 32);
  up->SetPixel(0, 0, 0x0000FF);
  down->SetPixel(0, 0, 0x0000FF);
  // A row is 4 bytes here and red is byte 2 of a pixel, so the top row's red is byte 6 bottom-up
  // and byte 2 top-down.
  EXPECT_EQ(up->Bits()[4 + 2], 0xFF);  // top row stored last
  EXPECT_EQ(down->Bits()[2], 0xFF);    // top row stored first
}

TEST(Bitmap, QueryGivesPositiveHeightAndPaddedRows) {
  auto b = plat::Bitmap::CreateSection(5, -3, 24);
  const plat::BitmapDescription d = b->Describe();
  EXPECT_EQ(d.width, 5);
  EXPECT_EQ(d.height, 3);
  EXPECT_EQ(d.widthBytes, 16);
  EXPECT_EQ(d.planes, 1);
  EXPECT_EQ(d.bitsPixel, 24);
  EXPECT_EQ(d.bits, b->Bits());
  auto c = plat::Bitmap::CreateCompatible(3, 2);
  EXPECT_EQ(c->BitCount(), 32);
  EXPECT_LT(c->Header().height, 0);
}

TEST(Bitmap, SizesAreCheckedIn64BitsAndRefusedOnOverflow) {
  // Rows round up to 4 bytes: 33 pixels of 1 bit need 5 bytes and take 8. INT32_MIN is a height
  // with no positive counterpart in 32 bits.
  struct Case {
    int32_t w, h, bits;
    int64_t rowBytes;  // -1 refused
  } cases[] = {
      {1, 1, 1, 4},
      {33, 1, 1, 8},
      {3, 1, 4, 4},
      {5, 1, 24, 16},
      {INT32_MAX, 1, 32, -1},
      {1 << 20, 1 << 12, 32, -1},  // 2^34 bytes
      {100, INT32_MIN, 24, -1},
      {0, 5, 24, -1},
      {5, 0, 24, -1},
      {5, 5, 12, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "x" + std::to_string(c.bits));
    const int64_t image = plat::BitmapImageBytes(c.w, c.h, c.bits);
    if (c.rowBytes < 0) {
      EXPECT_EQ(image, -1);
      EXPECT_FALSE(plat::Bitmap::CreateSection(c.w, c.h, c.bits));
    } else {
      EXPECT_EQ(image, c.rowBytes * c.h);
    }
  }
}

TEST(Bitmap, HeadersWithBadMasksTablesOrLengthsAreRefused) {
  const uint32_t overlapping[3] = {0xF800, 0x0FE0, 0x001F};
  // 0xF400 has bits 15 to 12 and 10 but not 11, so the mask is not one run of bits.
  const uint32_t gap[3] = {0xF000 | 0x0400, 0x03E0, 0x001F};
  const uint32_t fine[3] = {0xF800, 0x07E0, 0x001F};
  std::vector<uint8_t> ok = qon_test::DibInfo(4, 4, 16, fine);
  std::vector<uint8_t> indexed = qon_test::DibInfo(4, 4, 8, nullptr, std::vector<plat::RgbQuad>(256));
  struct Case {
    std::vector<uint8_t> info;
    // May be less than the size of info, to give a block cut short. 52 is the 40-byte header and
    // three 4-byte masks.
    size_t length;
    bool accepted;
  } cases[] = {
      {ok, ok.size(), true},
      {ok, ok.size() - 1, false},  // masks cut short
      {qon_test::DibInfo(4, 4, 16, overlapping), 52, false},
      {qon_test::DibInfo(4, 4, 16, gap), 52, false},
      {qon_test::DibInfo(4, 4, 24, fine), 52, false},  // no masks at 24 bits
      {indexed, indexed.size(), true},
      {indexed, indexed.size() - 4, false},  // table cut short
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    auto b = plat::Bitmap::CreateSection(reinterpret_cast<const plat::BitmapInfo*>(cases[i].info.data()),
                                         cases[i].length);
    EXPECT_EQ(bool(b), cases[i].accepted);
  }
}

}  // namespace
