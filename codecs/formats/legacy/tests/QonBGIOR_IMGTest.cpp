// Tests of QonBGIOR_IMG: the reader of the collage program's ".img" pictures.
#include "codecs/formats/legacy/QonBGIOR_IMG.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An IMG file: the size header, then width x height x 3 bytes whose value
// is their offset in the pixels (mod 251), plus extra bytes (negative:
// fewer).
std::vector<uint8_t> MakeImg(int32_t width, int32_t height, int32_t extra = 0) {
  // Width in bytes 0 to 3 and height in bytes 4 to 7, lowest byte first.
  std::vector<uint8_t> out(8);
  for (int i = 0; i < 4; ++i) {
    // Going through uint32_t keeps the shifts defined for negative sizes too: -1 is written as FF
    // FF FF FF.
    out[i] = static_cast<uint8_t>(static_cast<uint32_t>(width) >> (8 * i));
    out[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (8 * i));
  }
  // Signed 64-bit, so a negative product can be made up by extra: 4 x -1 x 3 + 24 leaves 12 pixel
  // bytes.
  int64_t pixels = int64_t{width} * height * 3 + extra;
  for (int64_t i = 0; i < pixels; ++i) out.push_back(static_cast<uint8_t>(i % 251));
  return out;
}

// The vector is declared before the reader, so it is filled first and destroyed last, and the
// pointer passed to Open stays valid for the reader's whole life. The constructor uses EXPECT
// because gtest's ASSERT macros return from the function, which a constructor does not allow.
struct Opened {
  std::vector<uint8_t> bytes;
  QonBGIOR_IMG reader;
  explicit Opened(std::vector<uint8_t> file) : bytes(std::move(file)) {
    EXPECT_EQ(reader.Open(nullptr, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
  }
};

TEST(QonBGIOR_IMG, LoadsOnlyFilesOfExactlyTheHeadersSize) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int16_t result;
  };
  // The 8 header bytes and 6 - 2 = 4 pixel bytes; the header is then overwritten with the huge
  // width and height 2.
  std::vector<uint8_t> wraps = MakeImg(2, 1, -2);  // 12 bytes
  // 0x55555556 x 2 x 3 + 8 is 12 in 32 bits: the size must not wrap.
  const uint8_t bigWidth[4] = {0x56, 0x55, 0x55, 0x55};
  std::memcpy(wraps.data(), bigWidth, 4);
  wraps[4] = 2;
  // Two cases have a length that agrees with a careless sum. Width 0 needs 0 pixel bytes and has
  // none, and the height of -1 comes with the 12 bytes that 4 x 1 pixels would take. Both must be
  // refused for the size itself.
  const std::vector<Case> cases = {
      {"exact", MakeImg(7, 3), 0},
      {"one byte more", MakeImg(7, 3, 1), -1},
      {"one byte less", MakeImg(7, 3, -1), -1},
      {"a size that wraps in 32 bits", wraps, -1},
      {"width and height 2^31 - 1", {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3}, -1},
      {"width 0", MakeImg(0, 3), -1},
      {"negative height", MakeImg(4, -1, 12 + 12), -1},
      {"a short header", std::vector<uint8_t>(6, 1), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Opened o(c.file);
    EXPECT_EQ(o.reader.LoadImage(0), c.result);
    // The step tells success (7001) from a refused size (7007); a header cut short counts as the
    // latter.
    EXPECT_EQ(o.reader.GetLastStep(), c.result == 0 ? 7001u : 7007u);
  }
}

TEST(QonBGIOR_IMG, AcceptsOnlyImageIndexesMinus3Minus2And0) {
  for (int32_t index : {-3, -2, 0, -1, 1}) {
    SCOPED_TRACE(index);
    Opened o(MakeImg(2, 2));
    const bool accepted = index == -3 || index == -2 || index == 0;
    EXPECT_EQ(o.reader.LoadImage(index), accepted ? 0 : -1);
    if (!accepted) {
      EXPECT_EQ(o.reader.GetLastStep(), 1004u);
    }
  }
}

// Rows of 5 pixels are 15 bytes in the file and 16 when handed out, so the image size is 3 x 16 =
// 48. The negative height marks the top row as first.
TEST(QonBGIOR_IMG, HandsOutPaddedTopDownRows) {
  Opened o(MakeImg(5, 3));
  ASSERT_EQ(o.reader.LoadImage(0), 0);
  plat::BitmapInfo info{};
  ASSERT_EQ(o.reader.FillBitmapInfo(&info), 0);
  EXPECT_EQ(info.header.width, 5);
  EXPECT_EQ(info.header.height, -3);
  EXPECT_EQ(info.header.bitCount, 24);
  EXPECT_EQ(info.header.sizeImage, 48u);
  EXPECT_EQ(o.reader.GetBytesPerLine(), 16);
  int32_t w = 0, h = 0;
  EXPECT_EQ(o.reader.GetOutputSize(&w, &h, -3), 0);
  EXPECT_EQ(w * 10 + h, 53);
  EXPECT_EQ(o.reader.GetOutputSize(&w, &h, 1), -1);
  // Width and height exchanged: the reader does not scale, so a size other than the picture's own
  // is refused.
  EXPECT_EQ(o.reader.SetOutputSize(3, 5), -1);
  EXPECT_EQ(o.reader.SetOutputSize(5, 3), 0);
  ASSERT_EQ(o.reader.BeginRead(), 0);
  ASSERT_EQ(o.reader.StartRead(), 0);
  int32_t got = 0;
  uint8_t* rows = o.reader.ReadLines(2, &got, nullptr);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(got, 2);
  for (int32_t row = 0; row < 2; ++row) {
    // The file has no padding, so row 1 starts at offset 15 there but at 16 in the output.
    for (int32_t i = 0; i < 15; ++i) EXPECT_EQ(rows[16 * row + i], (15 * row + i) % 251);
    EXPECT_EQ(rows[16 * row + 15], 0);  // the reader's own buffer pads with 0
  }
  // Past the last row: the one row left, and step 7006.
  uint8_t mine[64];
  std::memset(mine, 0xAA, sizeof mine);
  ASSERT_EQ(o.reader.ReadLines(3, &got, mine), mine);
  EXPECT_EQ(got, 1);
  EXPECT_EQ(o.reader.GetLastStep(), 7006u);
  // Row 2 starts at pixel offset 2 x 15 = 30, which is also its first byte's value.
  EXPECT_EQ(mine[0], 30);
  EXPECT_EQ(mine[15], 0xAA);  // a caller's padding is left as it was
  // StartRead goes back to the top, so the next row begins with value 0 again.
  ASSERT_EQ(o.reader.StartRead(), 0);
  ASSERT_NE(o.reader.ReadLines(1, &got, mine), nullptr);
  EXPECT_EQ(mine[0], 0);
  EXPECT_EQ(o.reader.EndRead(), 0);
  EXPECT_EQ(o.reader.UnloadImage(), 0);
  // Unloading succeeds once for a load; after that there is no picture to start reading from
  // either.
  EXPECT_EQ(o.reader.UnloadImage(), -1);
  EXPECT_EQ(o.reader.StartRead(), -1);
  EXPECT_EQ(o.reader.GetLastStep(), 7000u);
}

TEST(QonBGIOR_IMG, AnswersItsTexts) {
  QonBGIOR_IMG r;
  char name[64];
  ASSERT_EQ(r.GetClassName(name), 0);
  EXPECT_STREQ(name, "QonBGIOR_IMG");
  QonBTypedValue v;
  ASSERT_EQ(r.GetPropertyByIndex(1, &v), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(v.GetData()), "WrenCollage2 image file[*.img]");
  ASSERT_EQ(r.GetPropertyByIndex(0, &v), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(v.GetData()), "img");
  EXPECT_EQ(r.GetPropertyByIndex(2, &v), -1);
  EXPECT_EQ(r.LoadImage(0), -1);  // not open: no stream
  EXPECT_EQ(r.GetLastStep(), 7004u);
}

}  // namespace
