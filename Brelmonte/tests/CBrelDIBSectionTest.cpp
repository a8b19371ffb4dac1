// The off-screen surface: its header, rows, releases and size checks, and
// its pixels as outside readers see them once written as a BMP file.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/CBrelDIBSection.h"
#include "platform/tests/TempFolder.h"
#include "ui/x11/tests/XvfbServer.h"
#include "platform/tests/RequiredTool.h"

namespace {

// A memory context for Create(), which refuses a null one. The caller owns it.
std::unique_ptr<plat::DeviceContext> Reference() { return plat::DeviceContext::CreateMemory(); }

// The surface as a BMP file: the 14-byte file header, then its block
// (header and masks) and its rows.
bool WriteBmp(const CBrelDIBSection& s, const std::string& path) {
  // A surface that holds nothing has no header, and then no file is written.
  const plat::BitmapInfoHeader* h = s.GetHeader();
  if (!h) return false;
  // The distance from the start of the header block to the rows. It is used both as the length of
  // the block copied and in the file's pixel offset, so the two must stay the same value.
  const int32_t offset = s.GetBitsOffset(3);
  // Widened before multiplying, so that a large surface does not overflow 32 bits.
  const int64_t image = int64_t(s.GetRowBytes()) * s.GetHeight();
  std::vector<uint8_t> out;
  // BMP numbers are little-endian; writing them byte by byte avoids any padding a struct would
  // bring. 0x1234 becomes 34 12, and u32 writes the low half first.
  auto u16 = [&](uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  out.push_back('B');
  out.push_back('M');
  // The rest of the file header: the size of the whole file, the reserved field and the offset of
  // the pixels from the start of the file.
  u32(uint32_t(14 + offset + image));
  u32(0);
  u32(uint32_t(14 + offset));
  const auto* block = reinterpret_cast<const uint8_t*>(s.HeaderBlock());
  out.insert(out.end(), block, block + offset);
  out.insert(out.end(), s.GetBits(), s.GetBits() + image);
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
  return bool(f);
}

}  // namespace

// A height given as 200 or -200 is stored as -200. Rows are rounded up to a multiple of four
// bytes: 5 pixels of 24 bits take 15 bytes and become 16, 3 take 9 and become 12, and 7 of 16 bits
// take 14 and become 16.
TEST(CBrelDIBSection, HeightIsAlwaysTopDownAndRowsArePaddedToFourBytes) {
  auto dc = Reference();
  struct Case {
    int32_t width, height, bits;
    int32_t signedHeight, rowBytes;
  } cases[] = {{5, 200, 24, -200, 16}, {5, -200, 24, -200, 16}, {3, 2, 24, -2, 12}, {3, 2, 32, -2, 12},
               {7, 1, 16, -1, 16}};
  for (const Case& c : cases) {
    CBrelDIBSection s;
    ASSERT_TRUE(s.Create(dc.get(), c.width, c.height, c.bits)) << c.width << "x" << c.height;
    EXPECT_EQ(s.GetHeightSigned(), c.signedHeight);
    EXPECT_EQ(s.GetRowBytes(), c.rowBytes);
    ASSERT_NE(s.GetBits(), nullptr);
    // The surface's pointer is the section's own memory, and that section is the bitmap selected
    // into the memory context, so writing bytes and drawing reach the same pixels.
    EXPECT_EQ(s.GetBits(), s.Section()->Bits());
    EXPECT_EQ(s.MemoryDC()->CurrentBitmap(), s.Section());
  }
}

TEST(CBrelDIBSection, ASecondCreateReleasesTheFirstAndAnEmptySurfaceFreesNothing) {
  auto dc = Reference();
  // The counter is shared by all surfaces, so it is reset before anything here is counted.
  CBrelDIBSection::ResetCounts();
  { CBrelDIBSection never; }
  EXPECT_EQ(CBrelDIBSection::FreedCount(), 0);
  {
    CBrelDIBSection s;
    ASSERT_TRUE(s.Create(dc.get(), 4, 4, 24));
    // A weak pointer does not keep the bitmap alive, so its expiry shows that the surface gave up
    // the last reference.
    std::weak_ptr<plat::Bitmap> first = s.Section();
    plat::DeviceContext* memory = s.MemoryDC();
    ASSERT_TRUE(s.Create(dc.get(), 8, 2, 32));
    EXPECT_EQ(CBrelDIBSection::FreedCount(), 1);
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(s.MemoryDC(), memory);  // one memory context
    EXPECT_EQ(s.GetWidth(), 8);
  }
  // The second section is freed as the surface leaves its scope: one release by the second Create,
  // one by the destructor.
  EXPECT_EQ(CBrelDIBSection::FreedCount(), 2);
}

// The two refusals differ. A null reference leaves an existing section alone, but a refused size
// drops it: the surface is still valid when the loop starts and is empty after its first case.
TEST(CBrelDIBSection, RefusedSizesAndANullReferenceAnswerFalseAndHoldNothing) {
  auto dc = Reference();
  CBrelDIBSection s;
  EXPECT_FALSE(s.Create(nullptr, 4, 4, 24));
  EXPECT_FALSE(s.IsValid());
  ASSERT_TRUE(s.Create(dc.get(), 4, 4, 24));
  EXPECT_FALSE(s.Create(nullptr, 4, 4, 24));  // left as it was
  EXPECT_TRUE(s.IsValid());
  // Sizes too large for 32-bit arithmetic (70000 * 70000 * 4 bytes is 19.6 billion), INT32_MIN,
  // which has no positive counterpart, zero and negative widths, a zero height, and depths that
  // are not accepted, 8 bits among them.
  struct Case {
    int32_t width, height, bits;
  } refused[] = {{INT32_MAX, INT32_MAX, 32}, {70000, 70000, 32}, {INT32_MAX, 1, 24}, {4, INT32_MIN, 24},
                 {0, 4, 24},               {4, 0, 24},           {-4, 4, 24},        {4, 4, 7},  {4, 4, 8}};
  for (const Case& c : refused) {
    EXPECT_FALSE(s.Create(dc.get(), c.width, c.height, c.bits)) << c.width << "x" << c.height << "x" << c.bits;
    EXPECT_FALSE(s.IsValid());
    EXPECT_EQ(s.GetBits(), nullptr);
    EXPECT_EQ(s.HeaderBlock(), nullptr);
    EXPECT_EQ(s.Section(), nullptr);
  }
}

TEST(CBrelDIBSection, BitBltFromTheMemoryContextCopiesThePixels) {
  auto dc = Reference();
  CBrelDIBSection s;
  ASSERT_TRUE(s.Create(dc.get(), 3, 2, 24));
  // Rows run from the top down, so one row length past the start is the second row from the top.
  uint8_t* row1 = s.GetBits() + s.GetRowBytes();
  row1[3] = 30, row1[4] = 20, row1[5] = 10;  // pixel (1, 1): blue, green, red
  auto target = plat::DeviceContext::CreateMemory();
  target->SelectBitmap(plat::Bitmap::CreateCompatible(3, 2));
  ASSERT_TRUE(target->BitBlt(0, 0, 3, 2, s.MemoryDC(), 0, 0, plat::kSrcCopy));
  EXPECT_EQ(target->GetPixel(1, 1), plat::Rgb(10, 20, 30));
  // The pixel above stays black. Had the rows been taken from the bottom up, the colour would have
  // landed here.
  EXPECT_EQ(target->GetPixel(1, 0), plat::Rgb(0, 0, 0));
}

TEST(CBrelDIBSection, WrittenAsBmpItIsReadByIdentifyAndAStructReaderTopDown) {
  auto dc = Reference();
  CBrelDIBSection s;
  ASSERT_TRUE(s.Create(dc.get(), 5, 3, 24));
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      // Blue tells the column and green the row, so a wrong stride, a flipped picture or swapped
      // channels would each change what the reader prints. The largest values, 160 and 200, fit a
      // byte.
      uint8_t* p = s.GetBits() + y * s.GetRowBytes() + x * 3;
      p[0] = uint8_t(x * 40), p[1] = uint8_t(y * 100), p[2] = 7;
    }
  qon_test::TempFolder tmp;
  const std::string path = tmp.Path() + "/surface.bmp";
  ASSERT_TRUE(WriteBmp(s, path));
  // Without identify only this check is left out; the struct reader below still runs.
  if (qon_test_tools::ToolPresent(!plat_test::FindOnPath("identify").empty(), "identify", "imagemagick")) {
    EXPECT_EQ(plat_test::RunAndRead({"identify", "-format", "%w %h", path}), "5 3");
  }
  if (plat_test::FindOnPath("python3").empty()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  // Reads the file by its header alone and prints the pixel in column 4 of each row as red, green,
  // blue. A negative height means the first stored row is the top one; a positive one would
  // reverse the order. The stride is worked out again here: (15 + 3) // 4 * 4 = 16.
  const char* reader =
      "import struct,sys\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "assert d[:2]==b'BM'\n"
      "off=struct.unpack_from('<I',d,10)[0]\n"
      "w,h=struct.unpack_from('<ii',d,18)\n"
      "bpp=struct.unpack_from('<H',d,28)[0]\n"
      "stride=(w*bpp//8+3)//4*4\n"
      "rows=range(abs(h)) if h<0 else range(h-1,-1,-1)\n"
      "out=[]\n"
      "for top,r in enumerate(rows):\n"
      "  b,g,rr=struct.unpack_from('<BBB',d,off+r*stride+4*3)\n"
      "  out.append('%d:%d,%d,%d'%(top,rr,g,b))\n"
      "print(w,abs(h),' '.join(out))\n";
  const std::string script = tmp.Path() + "/read.py";
  std::ofstream(script) << reader;
  // Column 4 gives blue 4 * 40 = 160 in every row, and green rises 0, 100, 200 from the top, which
  // shows the order of the rows.
  EXPECT_EQ(plat_test::RunAndRead({QON_TEST_PYTHON, script, path}), "5 3 0:7,0,160 1:7,100,160 2:7,200,160\n");
}
