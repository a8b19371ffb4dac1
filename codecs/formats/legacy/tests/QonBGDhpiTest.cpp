// The HPI decoder on files made from the layout: header flags, row sizes,
// the row position across EndDecode and BeginDecode.
#include "codecs/formats/legacy/QonBGDhpi.h"

#include <gtest/gtest.h>

#include "codecs/formats/codec/QonBGFio.h"
#include "codecs/formats/legacy/tests/LegacyTestFiles.h"

namespace {

using qon_test::ByteVector;
using qon_test::HpiFile;

// Pixel bytes 0, 1, 2 ... for the rows of an image.
ByteVector Ramp(size_t n) {
  ByteVector b(n);
  // The step of 3 shares no factor with 256, so no value repeats within 256 bytes and swapped
  // channels or shifted rows show up.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 3 + 1);
  return b;
}

TEST(QonBGDhpi, FlagsDecideThePixelSizeAndWhereTheRowsStart) {
  struct Case {
    uint16_t flags;
    int32_t open;
    int32_t bits;
  } cases[] = {
      {0x0000, 0, 24},  {0x1000, 0, 24},  {0x0080, 0, 32},  {0x1080, 0, 32},  {0x0100, 0, 24},
      {0x0020, 0, 24},  {0x000F, 0, 24},  {0x8000, -1, 0},  {0x4000, -1, 0},  {0x2000, -1, 0},
      {0x0800, -1, 0},  {0x0400, -1, 0},  {0x0200, -1, 0},  {0x0040, -1, 0},  {0x0010, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // Bit 0x80 alone sets the pixel size: 0x1080 still means 4 bytes, and 0x000F leaves it at 3.
    const int32_t w = 5, h = 3, pixelBytes = c.flags & 0x80 ? 4 : 3;
    const ByteVector rows = Ramp(static_cast<size_t>(w * h * pixelBytes));
    const ByteVector file = HpiFile(c.flags, w, h, rows);
    QonBGFioMem stream(file.data(), static_cast<int32_t>(file.size()));
    QonBGDhpi d(&stream);
    ASSERT_EQ(d.Open(), c.open);
    if (c.open != 0) {
      EXPECT_FALSE(d.IsOpen());
      continue;
    }
    // The format starts at 9 so that the 0 expected below proves the call wrote it.
    int32_t width = 0, height = 0, rowBytes = 0, bits = 0, format = 9;
    ASSERT_EQ(d.GetImageInfo(&width, &height, &rowBytes, &bits, &format, 0, -1), 0);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(bits, c.bits);
    // Rows handed out are padded to a multiple of four: 5 pixels of 3 bytes make 15, rounded up to
    // 16, while 5 of 4 bytes make 20 as they are.
    EXPECT_EQ(rowBytes, pixelBytes == 3 ? 16 : 20);
    EXPECT_EQ(format, 0);
    ASSERT_EQ(d.BeginDecode(0, -1), 0);
    for (int32_t y = 0; y < h; ++y) {
      uint8_t out[20] = {};
      ASSERT_EQ(d.ReadLine(out), 0);
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* in = rows.data() + (y * w + x) * pixelBytes;
        const uint8_t* o = out + x * pixelBytes;
        // The decoder swaps the first and third byte of each stored pixel; a fourth byte passes
        // through unchanged.
        EXPECT_EQ(o[0], in[2]);
        EXPECT_EQ(o[1], in[1]);
        EXPECT_EQ(o[2], in[0]);
        if (pixelBytes == 4) {
          EXPECT_EQ(o[3], in[3]);
        }
      }
      // Each row takes width x pixel bytes of the stream, no padding.
      EXPECT_EQ(stream.Tell(), (c.flags & 0x1000 ? 12032 : 32) + (y + 1) * w * pixelBytes);
    }
    uint8_t out[20];
    EXPECT_EQ(d.ReadLine(out), QON_BG_PAST_END);
  }
}

TEST(QonBGDhpi, ShortFilesAndRows) {
  // The rows hold 17 bytes: 12 for the first row and 5 of the 12 that the second needs.
  const ByteVector file = HpiFile(0, 4, 2, Ramp(4 * 3 + 5));  // the second row is short
  // One byte less than the 32-byte header, so Open itself has to fail.
  QonBGFioMem header(file.data(), 31);
  QonBGDhpi cut(&header);
  EXPECT_EQ(cut.Open(), -1);

  QonBGFioMem stream(file.data(), static_cast<int32_t>(file.size()));
  QonBGDhpi d(&stream);
  ASSERT_EQ(d.Open(), 0);
  ASSERT_EQ(d.BeginDecode(0, -1), 0);
  uint8_t out[16];
  ASSERT_EQ(d.ReadLine(out), 0);
  EXPECT_EQ(d.ReadLine(out), -1);
  // A failed read leaves the position on the row that failed.
  EXPECT_EQ(d.GetLinePosition(), 1);
}

TEST(QonBGDhpi, TheRowPositionSurvivesEndDecode) {
  const int32_t w = 2, h = 4;
  const ByteVector rows = Ramp(static_cast<size_t>(w * h * 3));
  const ByteVector file = HpiFile(0, w, h, rows);
  QonBGFioMem stream(file.data(), static_cast<int32_t>(file.size()));
  QonBGDhpi d(&stream);
  ASSERT_EQ(d.Open(), 0);
  uint8_t out[8];
  ASSERT_EQ(d.BeginDecode(0, -1), 0);
  ASSERT_EQ(d.ReadLine(out), 0);
  ASSERT_EQ(d.ReadLine(out), 0);
  ASSERT_EQ(d.EndDecode(), 0);
  ASSERT_EQ(d.BeginDecode(0, -1), 0);
  ASSERT_EQ(d.ReadLine(out), 0);
  // Byte 2 of the output is byte 0 of the stored pixel because of the swap; here that is rows[12],
  // which is 37. A position reset by BeginDecode would give rows[0], which is 1.
  EXPECT_EQ(out[2], rows[2 * w * 3]);  // row 2
  ASSERT_EQ(d.SetLinePosition(0), 0);
  ASSERT_EQ(d.ReadLine(out), 0);
  EXPECT_EQ(out[2], rows[0]);
  EXPECT_EQ(d.SetLinePosition(h + 1), QON_BG_BAD_ARGUMENT);
  EXPECT_EQ(d.SetLinePosition(-1), QON_BG_BAD_ARGUMENT);
  ASSERT_EQ(d.SetLinePosition(h - 1), 0);
  ASSERT_EQ(d.ReadLine(out), 0);
  EXPECT_EQ(out[2], rows[(h - 1) * w * 3]);
  EXPECT_EQ(d.ReadLine(out), QON_BG_PAST_END);
  // The position is already past the last row, so this result also shows that the null check comes
  // before the end check.
  EXPECT_EQ(d.ReadLine(nullptr), QON_BG_BAD_ARGUMENT);
  EXPECT_EQ(d.Close(), 0);
  EXPECT_EQ(d.ReadLine(out), QON_BG_NOT_OPEN);
  EXPECT_EQ(d.SetLinePosition(0), QON_BG_NOT_OPEN);
  char text[40];
  // The filter text is still answered after Close, unlike reading and seeking.
  EXPECT_EQ(d.GetProperty(QON_BG_PROP_FILTER_TEXT, text, 0, 0, -1), 0);
  EXPECT_STREQ(text, "Device Independent Bitmap[*.hpi]");
}

}  // namespace
