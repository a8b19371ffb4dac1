// The size probes against identify, and on TIFFs put together here whose
// size tags sit where only a walk over the directories finds them.
#include "codecs/formats/devices/QonBImageSizeProbe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/formats/bmp/tests/BmpTestFiles.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::Sh;

// A TIFF with two directories: the first holds only a tag 254, the second
// the width (SHORT) and height (LONG).
std::vector<uint8_t> TwoDirectoryTiff(bool big, uint16_t version) {
  std::vector<uint8_t> f;
  // Writes in the chosen byte order: 321 is 0x0141, so big-endian gives 01 41 and little-endian 41
  // 01.
  auto p16 = [&](uint16_t v) {
    if (big) {
      f.push_back(uint8_t(v >> 8));
      f.push_back(uint8_t(v));
    } else {
      f.push_back(uint8_t(v));
      f.push_back(uint8_t(v >> 8));
    }
  };
  // The halves change places as well as the bytes: 123456 is 0x0001E240, stored as 00 01 E2 40 or
  // 40 E2 01 00.
  auto p32 = [&](uint32_t v) {
    if (big) {
      p16(uint16_t(v >> 16));
      p16(uint16_t(v));
    } else {
      p16(uint16_t(v));
      p16(uint16_t(v >> 16));
    }
  };
  f.push_back(big ? 'M' : 'I');
  f.push_back(big ? 'M' : 'I');
  p16(version);
  p32(8);
  // A directory takes 2 bytes for the count, 12 for each entry and 4 for the next offset. This one
  // therefore ends at 8 + 2 + 12 + 4 = 26, where the second begins.
  p16(1);  // first directory at 8: one entry, next at 26
  p16(254), p16(4), p32(1), p32(0);
  p32(26);
  p16(2);  // second directory at 26
  // A SHORT fills the first two bytes of the four-byte value field in either byte order, so the
  // zero padding follows it.
  p16(256), p16(3), p32(1), p16(321), p16(0);
  p16(257), p16(4), p32(1), p32(123456);
  p32(0);
  return f;
}

TEST(QonBImageSizeProbeTest, TiffSizeTagsInTheSecondDirectory) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int32_t answer;
  };
  std::vector<uint8_t> cut = TwoDirectoryTiff(true, 42);
  // The second directory's count takes bytes 26 and 27 and the width entry 28 to 39, so the cut
  // keeps the width and loses the height.
  cut.resize(40);
  std::vector<uint8_t> looped = TwoDirectoryTiff(false, 42);
  // The next offset sits at 8 + 2 + 12 = 22. In little-endian order its low byte comes first, so 8
  // goes there.
  looped[22] = 8;  // the first directory's next offset points at itself
  looped[23] = looped[24] = looped[25] = 0;
  const Case cases[] = {
      {"big-endian", TwoDirectoryTiff(true, 42), 1},
      {"little-endian", TwoDirectoryTiff(false, 42), 1},
      {"version 43", TwoDirectoryTiff(true, 43), 0},
      {"cut in the second directory", cut, 0},
      {"directories in a loop", looped, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("t.tif");
    ASSERT_TRUE(qon_test::WriteFile(path, c.file));
    uint32_t w = 0, h = 0;
    EXPECT_EQ(GetTiffImageSize(path.c_str(), &w, &h), c.answer);
    // The sizes are checked only for files the probe accepts; for the others the answer alone
    // counts.
    if (c.answer) {
      EXPECT_EQ(w, 321u);
      EXPECT_EQ(h, 123456u);
    }
  }
  uint32_t w = 0, h = 0;
  EXPECT_EQ(GetTiffImageSize(dir.File("missing.tif").c_str(), &w, &h), 0);
}

TEST(QonBImageSizeProbeTest, SizesEqualWhatIdentifySays) {
  if (!qon_test::HaveImageMagick()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  struct Case {
    const char* file;
    const char* options;
    bool bmp;
  };
  const Case cases[] = {
      {"a.tif", "-size 37x21 xc:red", false},
      {"b.tif", "-size 5x300 gradient: -define tiff:endian=msb", false},
      {"c.bmp", "-size 37x21 xc:red BMP3:", true},
      {"d.bmp", "-size 9x4 xc:blue -colors 2 -type Palette BMP2:", true},
      {"e.bmp", "-size 12x7 xc:green -define bmp:subtype=RGB565", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.File(c.file);
    // An option text ending in ":" is a format prefix and must touch the path, as in
    // "BMP3:/dir/c.bmp". The others need a space between the last option and the path.
    ASSERT_TRUE(Sh(std::string("convert ") + c.options + (c.bmp && std::string(c.options).back() == ':' ? "" : " ") +
                   path));
    uint32_t w = 0, h = 0;
    EXPECT_EQ(c.bmp ? GetBmpImageSize(path.c_str(), &w, &h) : GetTiffImageSize(path.c_str(), &w, &h), 1);
    EXPECT_EQ(std::to_string(w) + " " + std::to_string(h),
              qon_test::Output("identify -format \"%w %h\" " + path));
  }
}

TEST(QonBImageSizeProbeTest, BmpProbeFollowsTheReaderRules) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  // Five 24-bit pixels are 15 bytes, so this is two bare rows. Padded to multiples of four they
  // would take 2 * 16 = 32 bytes.
  std::vector<uint8_t> unpadded(15 * 2, 9);
  std::vector<uint8_t> notBm = qon_test::TinyBmp(5, 2, 24, 0, {}, std::vector<uint8_t>(32, 0));
  // Breaks the second signature byte while the pixel data keeps its full padded length, so the
  // signature is the reason for the refusal.
  notBm[1] = 'A';
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int32_t answer;
  };
  // The limit for uncompressed data is the unpadded size: 30 bytes pass and 29 fail. The RLE file
  // passes with two data bytes, as compressed rows have no fixed length.
  const Case cases[] = {
      {"rows without padding", qon_test::TinyBmp(5, -2, 24, 0, {}, unpadded), 1},
      {"one byte short", qon_test::TinyBmp(5, 2, 24, 0, {}, std::vector<uint8_t>(29, 0)), 0},
      {"not BM", notBm, 0},
      {"RLE shorter than its rows", qon_test::TinyBmp(5, 2, 8, 1, std::vector<uint8_t>(16, 0), {0, 1}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("p.bmp");
    ASSERT_TRUE(qon_test::WriteFile(path, c.file));
    uint32_t w = 0, h = 0;
    EXPECT_EQ(GetBmpImageSize(path.c_str(), &w, &h), c.answer);
    if (c.answer) {
      EXPECT_EQ(w, 5u);
      // Holds for the file with height -2 too: the probe reports the height without its sign.
      EXPECT_EQ(h, 2u);
    }
  }
}

}  // namespace
