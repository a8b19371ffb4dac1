// The codec-layer BMP decoder, DIB decoder and BMP encoder: decoding files
// of ImageMagick through file and memory streams, and encoded files read
// back by ImageMagick and bmptopnm.
#include "codecs/formats/bmp/QonBGDbmp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/formats/bmp/tests/BmpTestFiles.h"
#include "codecs/formats/codec/QonBGDecodeNoExifDLL.h"
#include "codecs/formats/codec/QonBGFio.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::Sh;

// Result of one decoding run. When Open fails only status is meaningful and the rest keeps its
// zeros and empty vectors.
struct Decoded {
  int32_t status = -1;
  int32_t width = 0, height = 0, rowBytes = 0, bits = 0;
  std::vector<uint8_t> info;
  std::vector<uint8_t> bgr;
};

// Opens, then moves the stream elsewhere before reading the rows: the rows
// must not depend on the stream's block.
Decoded Decode(QonBGFioBase* stream) {
  Decoded out;
  QonBGDbmp d(stream);
  out.status = d.Open();
  if (out.status != 0) return out;
  EXPECT_EQ(d.GetImageInfo(&out.width, &out.height, &out.rowBytes, &out.bits, nullptr, 0, -1), 0);
  uint8_t scratch[16];
  // Uses both forms of Read, the one that lends a block and the one that copies into scratch, so
  // the stream's position and its current block have both changed before the first row is read.
  stream->Seek(0, QON_BG_SEEK_START);
  const uint8_t* block = nullptr;
  stream->Read(nullptr, 16, &block);
  stream->Read(scratch, 16, nullptr);
  // Room for the largest information block: header, three masks and 256 colours of 4 bytes, 1076
  // bytes in all. RowsToColours copies that much whatever the depth, so a smaller vector would be
  // read past its end.
  out.info.assign(40 + 12 + 1024, 0);
  EXPECT_EQ(d.GetBitmapInfo(reinterpret_cast<plat::BitmapInfoHeader*>(out.info.data()), 0, -1), 0);
  EXPECT_EQ(d.BeginDecode(0, -1), 0);
  std::vector<uint8_t> rows(size_t(out.rowBytes) * out.height);
  for (int32_t y = 0; y < out.height; ++y) EXPECT_EQ(d.ReadLine(rows.data() + size_t(y) * out.rowBytes), 0);
  // One call more than there are rows must answer the end and not repeat a row.
  EXPECT_EQ(d.ReadLine(rows.data()), QON_BG_PAST_END);
  EXPECT_EQ(d.EndDecode(), 0);
  EXPECT_EQ(d.Close(), 0);
  out.bgr = qon_test::RowsToColours(out.info.data(), rows, out.rowBytes, 3);
  return out;
}

// Gives each test a folder of its own with an 11x6 source picture. At 24 bits a row has 33 bytes
// of pixels and is padded to 36, so a decoder that ignores row padding shows up.
class QonBGDbmpTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!qon_test::HaveImageMagick()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
    ASSERT_TRUE(dir_.Ok());
    // The fixed seed keeps the picture the same from run to run.
    ASSERT_TRUE(Sh("convert -size 11x6 -seed 9 plasma:fractal " + Src()));
  }
  std::string Src() const { return dir_.File("src.png"); }
  qon_test::TempFolder dir_;
};

TEST_F(QonBGDbmpTest, DecodesThroughFileAndMemoryStreamsAsImageMagickShowsThem) {
  // Covers true colour, a palette, run-length data and the older OS/2 header.
  const char* forms[] = {"BMP3:", "-colors 30 -type Palette BMP3:", "-colors 30 -type Palette -compress RLE BMP3:",
                         "BMP2:"};
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    const std::string path = dir_.File("d.bmp");
    ASSERT_TRUE(Sh("convert " + Src() + " " + form + path));
    // Taken from the bitmap and not from the source picture, because the reduction to 30 colours
    // changes the pixels.
    const std::vector<uint8_t> expected = qon_test::MagickPixels(path, "bgr");
    QonBGFio file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 0);
    Decoded a = Decode(&file);
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(a.width, 11);
    EXPECT_EQ(a.height, 6);
    EXPECT_EQ(a.bgr, expected);
    std::string bytes = qon_test::ReadFileText(path);
    QonBGFioMem memory(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
    // Same bytes through the other kind of stream, so a difference here points at the stream
    // handling and not at the format.
    EXPECT_EQ(Decode(&memory).bgr, expected);
  }
}

TEST_F(QonBGDbmpTest, FrontEndFindsTheDecoderByExtensionAndContent) {
  // The second name has an extension that does not belong to bitmaps, so that copy can only be
  // recognised by its content.
  const std::string named = dir_.File("a.bmp"), unnamed = dir_.File("a.xyz");
  ASSERT_TRUE(Sh("convert " + Src() + " BMP3:" + named + " && cp " + named + " " + unnamed));
  for (const std::string& path : {named, unnamed}) {
    QonBGDecodeNoExifDLL front;
    ASSERT_EQ(front.OpenFile(path.c_str(), 0), 0) << path;
    int32_t w = 0, h = 0;
    EXPECT_EQ(front.GetImageInfo(&w, &h, nullptr, nullptr, nullptr, 0, -1), 0);
    EXPECT_EQ(w, 11);
    EXPECT_EQ(h, 6);
    char text[64] = {};
    EXPECT_EQ(front.GetProperty(QON_BG_PROP_FILTER_TEXT, text, 0, 0, -1), 0);
    EXPECT_STREQ(text, "Windows,OS/2 Bitmap[*.bmp]");
    EXPECT_EQ(front.Close(), 0);
  }
}

// "BA" differs in the second letter only, and "B" is a stream of a single byte, too short to hold
// a signature.
TEST(QonBGDbmpSignatureTest, OnlyBMIsABitmap) {
  for (const char* sig : {"BM", "BA", "B"}) {
    QonBGFioMem m(reinterpret_cast<const uint8_t*>(sig), int32_t(std::strlen(sig)));
    QonBGDbmp d(&m);
    EXPECT_EQ(d.CheckSignature(), std::string(sig) == "BM") << sig;
  }
}

// The property query is made on the closed decoder on purpose: the filter text must be available
// without a successful Open.
TEST(QonBGDdibTest, NeverOpens) {
  QonBGDdib d;
  EXPECT_EQ(d.Open(), QON_BG_EXCEPTION);
  EXPECT_FALSE(d.IsOpen());
  EXPECT_EQ(d.Close(), QON_BG_NOT_OPEN);
  char text[64] = {};
  EXPECT_EQ(d.GetProperty(QON_BG_PROP_FILTER_TEXT, text, 0, 0, -1), 0);
  EXPECT_STREQ(text, "Device Independent Bitmap[*.dib]");
}

// Reads a little-endian value from the highest byte down: the bytes 36 04 00 00 (hexadecimal) give
// 0x436, or 1078. The uint8_t cast keeps a negative char from spreading its sign over the upper
// bits.
uint32_t Le32(const std::string& f, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(f[at + size_t(i)]);
  return v;
}

// Encodes width x height pixels given top-down and returns the file.
std::string Encode(const std::string& path, int32_t width, int32_t height, int32_t bits, const std::vector<uint8_t>& rows,
                   const std::vector<uint8_t>& palette) {
  QonBGFio file;
  EXPECT_EQ(file.Create(path.c_str()), 0);
  QonBGEbmp e(&file);
  EXPECT_EQ(e.Open(1), 0);
  EXPECT_EQ(e.SetImageInfo(width, height, bits, 0), 0);
  if (!palette.empty()) {
    // The palette and the resolution are set before BeginEncode, because that call writes the
    // header and the palette to the file.
    EXPECT_EQ(e.SetPalette(palette.data(), int32_t(palette.size())), 0);
  }
  QonBGResolution res;
  res.unit = 2;
  // The two resolutions differ so that swapped axes would be noticed. The caller finds them
  // unchanged at offsets 38 and 42 of the file.
  res.x = 3780;
  res.y = 2835;
  EXPECT_EQ(e.SetProperty(QON_BG_PROP_RESOLUTION, &res, 0, 0, -1), 0);
  EXPECT_EQ(e.BeginEncode(0), 0);
  // Asked of the encoder, so rows must be laid out with its padded line length.
  const int32_t rowBytes = e.GetLineBytes();
  for (int32_t y = 0; y < height; ++y) EXPECT_EQ(e.WriteLine(rows.data() + size_t(y) * rowBytes), 0);
  // The encoder has counted its lines and refuses one beyond the height.
  EXPECT_EQ(e.WriteLine(rows.data()), -1) << "every line is written";
  EXPECT_EQ(e.EndEncode(), 0);
  EXPECT_EQ(e.Close(), 0);
  EXPECT_EQ(file.Close(), 0);
  return qon_test::ReadFileText(path);
}

TEST_F(QonBGDbmpTest, EncodedFilesReadBackByImageMagickAndNetpbm) {
  const int32_t w = 7, h = 3;
  struct Case {
    int32_t bits;
    uint32_t pixelOffset;
  };
  // The pixels follow 54 bytes of headers plus what the depth needs: 54 + 1024 = 1078 with a
  // palette at 8 bits, 54 + 12 = 66 with masks at 16 and 32 bits, and 54 alone at 24 bits.
  for (const Case& c : {Case{8, 1078}, Case{16, 66}, Case{24, 54}, Case{32, 66}}) {
    SCOPED_TRACE(c.bits);
    // Rows are padded to 4 bytes: 7 pixels take 8, 16, 24 and 28 bytes at 8, 16, 24 and 32 bits.
    const int32_t rowBytes = int32_t(DIBRowBytes(w, c.bits));
    std::vector<uint8_t> rows(size_t(rowBytes) * h);
    // The step is odd, so the values run through all 256 before repeating, and swapped rows or
    // channels change the result. Padding bytes get values too and must not show up in the pixels.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 37 + 11);
    std::vector<uint8_t> palette;
    if (c.bits == 8) {
      // The three channels of an entry follow different rules, so a wrong channel order is seen:
      // entry 2 is 2, 253, 6.
      for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0});
    }
    const std::string path = dir_.File("e.bmp");
    const std::string f = Encode(path, w, h, c.bits, rows, palette);
    ASSERT_GE(f.size(), 54u);
    EXPECT_EQ(Le32(f, 10), c.pixelOffset);
    EXPECT_EQ(Le32(f, 38), 3780u);
    EXPECT_EQ(Le32(f, 42), 2835u);
    // Compression 3 announces the masks after the header; the other depths are stored as plain
    // rows.
    EXPECT_EQ(Le32(f, 30), c.bits == 16 || c.bits == 32 ? 3u : 0u);
    if (c.bits == 16) {
      // The red mask of the 5-6-5 layout, the same as in the header built below.
      EXPECT_EQ(Le32(f, 54), 0xF800u);
    }
    // What the rows mean, through a header of our own making.
    std::vector<uint8_t> info(40 + 12 + 1024, 0);
    auto* hd = reinterpret_cast<plat::BitmapInfoHeader*>(info.data());
    hd->size = 40;
    hd->width = w;
    // Negative because the test's rows are top-down, while the encoder stores them bottom-up.
    hd->height = -h;
    hd->planes = 1;
    hd->bitCount = uint16_t(c.bits);
    // At 32 bits the plain form already means blue, green, red and an unused byte, so no masks are
    // needed here although the file carries them.
    hd->compression = c.bits == 16 ? 3 : 0;
    hd->sizeImage = uint32_t(rowBytes * h);
    hd->clrUsed = c.bits == 8 ? 256 : 0;
    if (c.bits == 16) {
      const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
      std::memcpy(info.data() + 40, masks, 12);
    }
    if (c.bits == 8) std::memcpy(info.data() + 40, palette.data(), 1024);
    std::vector<uint8_t> expected = qon_test::RowsToColours(info.data(), rows, rowBytes, 3);
    std::vector<uint8_t> magick = qon_test::MagickPixels(path, "bgr");
    if (c.bits == 16) {
      for (size_t i = 0; i < magick.size(); ++i) {
        // Programs widen 5 and 6 bits to 8 in different ways, so only the stored bits are
        // compared. A 5-bit 10 may become 80 or 82, and both give 10 after the shift by 3. Green,
        // at index 1 of each pixel, has 6 bits and is shifted by 2.
        const int shift = i % 3 == 1 ? 2 : 3;
        EXPECT_EQ(magick[i] >> shift, expected[i] >> shift) << i;
      }
    } else {
      EXPECT_EQ(magick, expected);
    }
    // A second, independent reader for the depths written without masks.
    if (c.bits == 8 || c.bits == 24) {
      EXPECT_EQ(qon_test::Bytes(qon_test::Output("bmptopnm " + path + " | convert - -depth 8 bgr:-")), expected);
    }
  }
}

// Open comes first because the later refusals are meant for an open encoder: a second image, a
// depth of 12, a zero width and a picture too large.
TEST(QonBGEbmpTest, RefusesWhatItCannotWrite) {
  QonBGFioMem m;
  QonBGEbmp e(&m);
  EXPECT_EQ(e.Open(2), -1);
  ASSERT_EQ(e.Open(1), 0);
  EXPECT_EQ(e.SetImageInfo(3, 2, 24, 1), -1);
  EXPECT_EQ(e.SetImageInfo(3, 2, 12, 0), -1);
  EXPECT_EQ(e.SetImageInfo(0, 2, 24, 0), -1);
  // This picture would need 60000 * 60000 * 4 = 14.4 billion bytes, more than the 32-bit size
  // fields of the format can hold.
  EXPECT_EQ(e.SetImageInfo(60000, 60000, 32, 0), -1);
  EXPECT_EQ(e.WriteLine(reinterpret_cast<const uint8_t*>("abc")), -1) << "not encoding";
  EXPECT_EQ(e.BeginEncode(1), -1);
}

}  // namespace
