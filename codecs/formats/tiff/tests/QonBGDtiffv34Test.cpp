// The TIFF decoder against ImageMagick's reading of the same files, made on
// the spot with convert and tiffcp; and on small files put together byte
// by byte for what the tools will not write.
#include "codecs/formats/tiff/QonBGDtiffv34.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/formats/codec/QonBGFio.h"
#include "codecs/formats/tiff/tests/TiffTestFiles.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::Bytes;
using qon_test::Output;
using qon_test::Sh;
using qon_test::TinyTiff;

// Checks decoded pixels, palettes and status codes, both on files made by command-line tools and
// on tiny TIFFs built in memory. Most tests go through DecodeAll, which runs a decoder from Open
// to Close and gathers the results in this struct. Tool-made images are compared with
// ImageMagick's raw output for the same file, so the expected pixels are not stored here. The
// fixture class skips its tests when the tools are absent, while the plain tests need none of
// them. Tests of call order and refusals drive the decoder directly.
struct Decoded {
  int32_t status = -1;
  int32_t width = 0, height = 0, rowBytes = 0, bits = 0, format = 0;
  std::vector<uint8_t> pixels;  // rows without their padding
  std::vector<uint8_t> palette;
};

// Opens, reads every row and closes; status is the first failure.
Decoded DecodeAll(QonBGDtiffv34& d) {
  Decoded out;
  out.status = d.Open();
  if (out.status != 0) return out;
  d.GetImageInfo(&out.width, &out.height, &out.rowBytes, &out.bits, &out.format, 0, -1);
  // Four bytes per entry, in the order blue, green, red and a fourth byte.
  out.palette.resize(static_cast<size_t>(d.GetPaletteCount(0, -1)) * 4);
  if (!out.palette.empty()) d.GetPalette(out.palette.data(), 0, -1);
  out.status = d.BeginDecode(0, -1);
  // Bytes of a row that carry pixels, rounded up: 19 pixels at 1 bit need 3, and 33 pixels at 24
  // bits need 99. Whatever follows in the row buffer is padding and is left out of pixels.
  size_t used = (static_cast<size_t>(out.width) * out.bits + 7) / 8;
  std::vector<uint8_t> row(static_cast<size_t>(out.rowBytes));
  for (int32_t y = 0; y < out.height && out.status == 0; ++y) {
    out.status = d.ReadLine(row.data());
    out.pixels.insert(out.pixels.end(), row.begin(), row.begin() + static_cast<ptrdiff_t>(used));
  }
  // EndDecode runs only after success, so an earlier failure is not overwritten. Close runs either
  // way once Open has succeeded.
  if (out.status == 0) out.status = d.EndDecode();
  d.Close();
  return out;
}

Decoded DecodeFile(const std::string& path) {
  QonBGDtiffv34 d(path.c_str());
  return DecodeAll(d);
}

// Grey values of an 8-bit palette image, through its palette.
std::vector<uint8_t> GreyThroughPalette(const Decoded& d) {
  std::vector<uint8_t> out;
  // Takes the first byte of the entry, blue; in a grey palette the three colours are equal, so one
  // stands for all.
  for (uint8_t index : d.pixels) out.push_back(d.palette[index * 4u]);
  return out;
}

class QonBGDtiffv34Test : public ::testing::Test {
protected:
  void SetUp() override {
    // Checked before each test of this fixture, ahead of any command being run.
    if (!qon_test::HaveTools()) QON_SKIP_WITHOUT_TOOL("convert, tiffcp or tiffdump", "imagemagick libtiff-tools");
    ASSERT_TRUE(dir_.Ok());
  }
  std::string Make(const std::string& name, const std::string& convertArgs) {
    std::string path = dir_.File(name);
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns a string.
    EXPECT_TRUE(Sh("convert " + convertArgs + " " + path)) << convertArgs;
    return path;
  }
  qon_test::TempFolder dir_;
};

TEST_F(QonBGDtiffv34Test, GreyRampsReadAsImageMagickShowsThem) {
  for (const char* polarity : {"min-is-black", "min-is-white"}) {
    std::string f = Make(std::string(polarity) + ".tif", std::string("-size 37x5 gradient:black-white -depth 8 -type "
                                                                     "Grayscale -define quantum:polarity=") +
                                                             polarity);
    Decoded d = DecodeFile(f);
    ASSERT_EQ(d.status, 0) << polarity;
    EXPECT_EQ(d.bits, 8);
    ASSERT_EQ(d.palette.size(), 256u * 4);
    // The ramp runs 0..255 for black-is-zero and 255..0 for white-is-zero.
    bool white = std::strcmp(polarity, "min-is-white") == 0;
    // For white-is-zero, entry 1 must be 254 and entry 255 must be 0.
    for (int i : {0, 1, 128, 255}) EXPECT_EQ(d.palette[i * 4], white ? 255 - i : i) << polarity << " " << i;
    // The indexes alone would not show a polarity error; looking them up in the palette gives the
    // grey that a viewer would see.
    EXPECT_EQ(GreyThroughPalette(d), Bytes(Output("convert " + f + " -depth 8 gray:-"))) << polarity;
  }
}

TEST_F(QonBGDtiffv34Test, BilevelGetsBlackAndWhite) {
  std::string f = Make("bilevel.tif", "-size 19x3 pattern:checkerboard -monochrome -depth 1");
  Decoded d = DecodeFile(f);
  ASSERT_EQ(d.status, 0);
  ASSERT_EQ(d.bits, 1);
  // Two entries of four bytes each.
  ASSERT_EQ(d.palette.size(), 8u);
  std::string grey = Output("convert " + f + " -depth 8 gray:-");
  ASSERT_EQ(grey.size(), 19u * 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 19; ++x) {
      // The leftmost pixel is the highest bit. For x = 10 this takes byte 1 of the row and shifts
      // right by 5; the shift binds tighter than the mask.
      int bit = d.pixels[static_cast<size_t>(y) * 3 + x / 8] >> (7 - x % 8) & 1;
      EXPECT_EQ(d.palette[bit * 4], static_cast<uint8_t>(grey[static_cast<size_t>(y) * 19 + x])) << x << "," << y;
    }
  }
}

TEST_F(QonBGDtiffv34Test, PaletteImageReadsThroughItsColourMap) {
  std::string f = Make("palette.tif", "-size 64x8 plasma:fractal -depth 8 -colors 200 -type Palette");
  Decoded d = DecodeFile(f);
  ASSERT_EQ(d.status, 0);
  ASSERT_EQ(d.bits, 8);
  std::string rgb = Output("convert " + f + " -depth 8 rgb:-");
  ASSERT_EQ(rgb.size(), d.pixels.size() * 3);
  // ImageMagick rounds a 16-bit map entry to 8 bits, the decoder takes its
  // high byte: they may differ by one.
  for (size_t i = 0; i < d.pixels.size(); ++i) {
    const uint8_t* entry = &d.palette[d.pixels[i] * 4u];
    for (int c = 0; c < 3; ++c) {
      int magick = static_cast<uint8_t>(rgb[i * 3 + c]);
      // The palette runs blue, green, red and the reference red, green, blue, hence 2 - c. A map
      // value of 0x12FF shows the tolerance: its high byte is 18, while rounding 4863 / 257 gives
      // 19.
      ASSERT_LE(std::abs(entry[2 - c] - magick), 1) << i << " " << c;
    }
  }
}

TEST_F(QonBGDtiffv34Test, ColourRowsComeOutInDibOrderInBothByteOrders) {
  // Each row pairs a source image with the raw ImageMagick layout that the decoder must match byte
  // for byte. 24-bit and 32-bit pixels come out blue first, while 48-bit pixels keep red first.
  // The msb files must give the same low-byte-first samples as their counterparts.
  struct Case {
    const char* name;
    const char* args;
    const char* magick;  // ImageMagick's raw output in our layout
    int32_t bits, format;
  } cases[] = {
      {"rgb.tif", "-size 33x7 plasma:fractal -depth 8 -type TrueColor", "-depth 8 bgr:-", 24, 0},
      {"rgbmm.tif", "-size 33x7 plasma:fractal -depth 8 -type TrueColor -define tiff:endian=msb", "-depth 8 bgr:-", 24, 0},
      {"rgba.tif", "-size 33x7 plasma:fractal -depth 8 -type TrueColorAlpha -channel A -fx 0.5", "-depth 8 bgra:-",
       32, -1},
      {"grey16.tif", "-size 33x7 gradient: -depth 16 -type Grayscale", "-depth 16 -endian LSB gray:-", 16, 263},
      {"grey16mm.tif", "-size 33x7 gradient: -depth 16 -type Grayscale -define tiff:endian=msb", "-depth 16 -endian LSB gray:-",
       16, 263},
      {"rgb48.tif", "-size 33x7 gradient:red-blue -depth 16 -type TrueColor", "-depth 16 -endian LSB rgb:-", 48, 265},
  };
  for (const Case& c : cases) {
    std::string f = Make(c.name, c.args);
    Decoded d = DecodeFile(f);
    ASSERT_EQ(d.status, 0) << c.name;
    EXPECT_EQ(d.bits, c.bits) << c.name;
    EXPECT_EQ(d.format, c.format) << c.name;
    EXPECT_EQ(d.pixels, Bytes(Output("convert " + f + " " + c.magick))) << c.name;
  }
}

TEST_F(QonBGDtiffv34Test, RefusedAndUnreadableLayoutsAnswerAStatus) {
  std::string plain = Make("plain.tif", "-size 40x40 plasma:fractal -depth 8 -type TrueColor");
  struct Case {
    // Passed to tiffcp, which rewrites the same picture with another compression; open is the
    // status expected from Open.
    const char* tiffcp;
    int32_t open;
  } cases[] = {{"-c lzw", QON_BG_REFUSED}, {"-c zip", QON_BG_REFUSED}, {"-c packbits", 0}};
  for (const Case& c : cases) {
    std::string f = dir_.File("copy.tif");
    ASSERT_TRUE(Sh(std::string("tiffcp ") + c.tiffcp + " " + plain + " " + f));
    QonBGDtiffv34 d(f.c_str());
    EXPECT_EQ(d.Open(), c.open) << c.tiffcp;
    // The reason for a refusal is read separately, through GetLastError.
    if (c.open == QON_BG_REFUSED) {
      EXPECT_EQ(d.GetLastError(), 6);
    }
  }
  // PackBits reads like the uncompressed original.
  std::string packed = dir_.File("packed.tif");
  ASSERT_TRUE(Sh("tiffcp -c packbits " + plain + " " + packed));
  // PackBits is lossless, so the pixels must be identical and not merely close.
  EXPECT_EQ(DecodeFile(packed).pixels, DecodeFile(plain).pixels);
  // Tiles cannot be read by rows: a status, not a crash.
  std::string tiled = dir_.File("tiled.tif");
  // TIFF requires tile sides to be multiples of 16, so this is the smallest tile allowed.
  ASSERT_TRUE(Sh("tiffcp -t -w 16 -l 16 " + plain + " " + tiled));
  Decoded t = DecodeFile(tiled);
  // Does not pin down which step fails, since DecodeAll reports the first failure from Open,
  // BeginDecode or ReadLine.
  EXPECT_NE(t.status, 0);
}

TEST_F(QonBGDtiffv34Test, FileWithoutSampleTagsTakesTheDefaults) {
  // One bit per sample and one sample are the TIFF defaults.
  TinyTiff t;
  // Tags are given by number: 256 width, 257 height, 259 compression and 262 photometric. Tags 258
  // (bits per sample) and 277 (samples per pixel) are left out on purpose.
  t.Short(256, {16});
  t.Short(257, {2});
  t.Short(259, {1});
  t.Short(262, {1});
  // Sixteen pixels at one bit make two bytes per row, so these four bytes are two full rows.
  t.Pixels({0xF0, 0x0F, 0xAA, 0x55});
  std::vector<uint8_t> bytes = t.Build();
  QonBGFioMem stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  QonBGDtiffv34 d(&stream);
  Decoded out = DecodeAll(d);
  ASSERT_EQ(out.status, 0);
  EXPECT_EQ(out.bits, 1);
  EXPECT_EQ(out.pixels, (std::vector<uint8_t>{0xF0, 0x0F, 0xAA, 0x55}));
}

TEST(QonBGDtiffv34, ColourMapsOfEightAndSixteenBits) {
  // Entries of 0..255 (older writers) read by their low byte; 16-bit maps,
  // scaled by 257 or by 256, by their high byte.
  for (uint16_t scale : {1, 256, 257}) {
    TinyTiff t(scale == 256);
    t.Short(256, {2});
    t.Short(257, {1});
    t.Short(258, {8});
    t.Short(262, {3});
    // A TIFF colour map holds all reds, then all greens, then all blues, 256 of each.
    std::vector<uint16_t> map(768, 0);
    // For the scales 1, 256 and 257 this stores 255, 65280 and 65535, and each must read back as
    // 255.
    map[1] = static_cast<uint16_t>(255 * scale);        // red of entry 1
    map[256 + 2] = static_cast<uint16_t>(128 * scale);  // green of entry 2
    t.Short(320, map);
    t.Pixels({1, 2});
    std::vector<uint8_t> bytes = t.Build();
    QonBGFioMem stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    QonBGDtiffv34 d(&stream);
    Decoded out = DecodeAll(d);
    ASSERT_EQ(out.status, 0) << scale;
    ASSERT_EQ(out.palette.size(), 1024u);
    // Red is the third byte of an entry, so entry 1 has it at offset 6; the green of entry 2 below
    // is at offset 9.
    EXPECT_EQ(out.palette[1 * 4 + 2], 255) << scale;
    EXPECT_EQ(out.palette[2 * 4 + 1], 128) << scale;
  }
}

TEST(QonBGDtiffv34, StateAndSignatureRules) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  struct Sig {
    std::vector<uint8_t> bytes;
    bool tiff;
  } sigs[] = {{{'I', 'I', 0, 0, 0, 0, 0, 0}, true},
              {{'M', 'M', 1, 2, 3, 4, 5, 6}, true},
              {{'I', 'M', 0, 0, 0, 0, 0, 0}, false},
              {{'I', 'I', 42, 0, 8, 0, 0}, false}};
  for (const Sig& s : sigs) {
    std::string f = dir.File("sig");
    ASSERT_TRUE(qon_test::WriteFile(f, s.bytes));
    QonBGDtiffv34 d(f.c_str());
    EXPECT_EQ(d.CheckSignature(), s.tiff) << s.bytes.size();
  }
  TinyTiff t;
  t.Short(256, {3});
  t.Short(257, {1});
  t.Short(258, {8});
  t.Short(262, {1});
  t.Pixels({1, 2, 3});
  std::vector<uint8_t> bytes = t.Build();
  QonBGFioMem stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  QonBGDtiffv34 d(&stream);
  EXPECT_FALSE(d.CheckSignature());  // no path
  // Three 8-bit pixels, with a fourth byte for the padding of the row.
  uint8_t row[4];
  // Calls made before Open must answer a status rather than touch a handle that does not exist
  // yet.
  EXPECT_EQ(d.ReadLine(row), QON_BG_NOT_OPEN);
  EXPECT_EQ(d.Close(), QON_BG_NOT_OPEN);
  ASSERT_EQ(d.Open(), 0);
  EXPECT_EQ(d.Open(), QON_BG_ALREADY_OPEN);
  EXPECT_EQ(d.ReadLine(row), QON_BG_NOT_DECODING);
  // Image 1 does not exist here, and resolution -4 is refused although -1 is accepted. Neither
  // refusal starts a decode, so the valid call after them still succeeds.
  EXPECT_EQ(d.BeginDecode(1, -1), QON_BG_BAD_ARGUMENT);
  EXPECT_EQ(d.BeginDecode(0, -4), QON_BG_BAD_ARGUMENT);
  ASSERT_EQ(d.BeginDecode(0, -1), 0);
  EXPECT_EQ(d.BeginDecode(0, -1), QON_BG_ALREADY_DECODING);
  // A null row is refused without using up the line: the next read succeeds and the position is
  // then 1.
  EXPECT_EQ(d.ReadLine(nullptr), QON_BG_BAD_ARGUMENT);
  ASSERT_EQ(d.ReadLine(row), 0);
  EXPECT_EQ(d.GetLinePosition(), 1);
  // The image has a single row.
  EXPECT_EQ(d.ReadLine(row), QON_BG_PAST_END);
  char text[64];
  EXPECT_EQ(d.GetProperty(QON_BG_PROP_FILTER_TEXT, text, 0, 0, -1), 0);
  EXPECT_STREQ(text, "Tag Image File Format[*.tif]");
  EXPECT_EQ(d.EndDecode(), 0);
  // Ending a decode does not close the file, so the answer is about decoding and not about being
  // open, and Close still succeeds.
  EXPECT_EQ(d.EndDecode(), QON_BG_NOT_DECODING);
  EXPECT_EQ(d.Close(), 0);
}

TEST(QonBGDtiffv34, LayoutsWithoutARowConversionAnswer1011) {
  // Three 12-bit samples open but have no row form of their own.
  TinyTiff t;
  t.Short(256, {2});
  t.Short(257, {1});
  t.Short(258, {12, 12, 12});
  t.Short(277, {3});
  t.Short(262, {2});
  // Two pixels of three 12-bit samples are 72 bits, which is nine bytes.
  t.Pixels(std::vector<uint8_t>(9, 0));
  std::vector<uint8_t> bytes = t.Build();
  QonBGFioMem stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  QonBGDtiffv34 d(&stream);
  ASSERT_EQ(d.Open(), 0);
  ASSERT_EQ(d.BeginDecode(0, -1), 0);
  uint8_t row[16];
  // The refusal comes from the first row read; Open and BeginDecode accept the layout.
  EXPECT_EQ(d.ReadLine(row), QON_BG_UNSUPPORTED);
}

}  // namespace
