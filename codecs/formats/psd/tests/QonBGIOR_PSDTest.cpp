// The Photoshop document reader against ImageMagick's documents and its
// reading of them, and patched copies for the refusals.
#include "codecs/formats/psd/QonBGIOR_PSD.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/formats/tiff/tests/TiffTestFiles.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

// The lookup runs no conversion; a false result makes the tests that need ImageMagick skip.
bool HaveMagick() { return qon_test::Sh("command -v convert"); }

// A document's bytes opened from memory.
struct Doc {
  // Declared before the reader, so it is built first and destroyed last: the pointer handed to
  // Open stays valid for the reader's whole life.
  std::string bytes;
  QonBGIOR_PSD reader;
  // A value none of the tests expects from Open, whose expected results here are 0 and -1.
  int16_t open = -100;
  explicit Doc(std::string b) : bytes(std::move(b)) {
    open = reader.Open(nullptr, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  }
};

// Page index as 4-byte BGRA (or 1-byte indexes) pixels, rows top first.
std::string Page(QonBGIOR_PSD& r, int32_t index) {
  // Failures come back as readable text instead of pixels, so a comparison with expected bytes
  // fails and prints the reason.
  if (r.LoadImage(index) != 0) return "load failed";
  std::string out;
  // The pixel size is worked out from the row length: a 7 pixel page with rows of 28 bytes or more
  // is taken as BGRA, and one with rows of 8 bytes as indexes.
  const int32_t bpp = r.GetBytesPerLine() >= r.GetWidth() * 4 ? 4 : 1;
  for (int32_t y = 0; y < r.GetHeight(); ++y) {
    int32_t got = 0;
    const uint8_t* row = r.ReadLines(1, &got, nullptr);
    if (!row || got != 1) return "read failed";
    // Just the pixels are kept, so padding at the end of a row does not reach the result. A 7 x 5
    // BGRA page gives 140 bytes.
    out.append(reinterpret_cast<const char*>(row), static_cast<size_t>(r.GetWidth()) * bpp);
  }
  r.UnloadImage();
  return out;
}

// A small picture with several colours and a soft alpha, made by ImageMagick.
const char* kSource = "-size 7x5 gradient:red-blue \\( -size 7x5 gradient:white-black \\) -alpha off -compose "
                      "copyopacity -composite -depth 8";

// Each case writes the same picture in another colour space or compression, then compares page 0
// byte by byte with what ImageMagick reads from the file.
TEST(QonBGIOR_PSD, MergedImageMatchesImageMagick) {
  if (!HaveMagick()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  qon_test::TempFolder dir;
  struct Case {
    const char* name;
    const char* options;
    const char* map;  // how ImageMagick hands out the merged image
  } cases[] = {
      {"rgb-raw", "-alpha off -compress None", "bgra"},
      {"rgb-rle", "-alpha off -compress RLE", "bgra"},
      {"grey-rle", "-alpha off -colorspace gray -compress RLE", "bgra"},
      {"grey-raw", "-alpha off -colorspace gray -compress None", "bgra"},
      {"cmyk", "-alpha off -fx 'u*0+0.4' -colorspace cmyk -compress RLE", "bgra"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File(std::string(c.name) + ".psd");
    ASSERT_TRUE(qon_test::Sh(std::string("convert ") + kSource + " " + c.options + " '" + path + "'")) << c.name;
    // Index [0] picks the merged image. Alpha is forced to 100%, so the comparison also demands
    // that the reader fills the fourth byte of its pixels with 255.
    const std::string expected =
        qon_test::Output("convert '" + path + "[0]' -alpha off -colorspace srgb -alpha on -channel A -evaluate set 100% +channel -depth 8 " + c.map + ":-");
    Doc d(qon_test::ReadFileText(path));
    ASSERT_EQ(d.open, 0) << c.name << " step " << d.reader.GetLastStep();
    ASSERT_EQ(d.reader.LoadImage(0), 0);
    EXPECT_EQ(d.reader.GetWidth(), 7);
    EXPECT_EQ(d.reader.GetHeight(), 5);
    // Page loads and unloads the image itself, so the load made for the size checks is ended
    // first.
    d.reader.UnloadImage();
    const std::string got = Page(d.reader, 0);
    ASSERT_EQ(got.size(), expected.size()) << c.name;
    int worst = 0;
    // The casts matter where char is signed: 0x7F and 0x80 are one level apart, but as signed
    // values they would differ by 255.
    for (size_t i = 0; i < got.size(); ++i)
      worst = std::max(worst, std::abs(static_cast<uint8_t>(got[i]) - static_cast<uint8_t>(expected[i])));
    // One level of difference in a byte is accepted, and a difference of two fails the case.
    EXPECT_LE(worst, 1) << c.name;
  }
}

// Indexes alone say little, as two writers may order a palette differently, so the test looks each
// index up in the palette and compares the resulting colour.
TEST(QonBGIOR_PSD, IndexedDocumentGivesPaletteRows) {
  if (!HaveMagick()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  qon_test::TempFolder dir;
  const std::string path = dir.File("pal.psd");
  const std::string png = dir.File("pal.png");
  // This ImageMagick writes indexed documents it cannot read back itself:
  // the colours come from the quantised picture it wrote them from.
  ASSERT_TRUE(qon_test::Sh(std::string("convert ") + kSource + " -alpha off -colors 6 '" + png + "'"));
  ASSERT_TRUE(qon_test::Sh("convert '" + png + "' -type palette '" + path + "'"));
  const std::string expected = qon_test::Output("convert '" + png + "' -depth 8 bgr:-");
  Doc d(qon_test::ReadFileText(path));
  ASSERT_EQ(d.open, 0) << d.reader.GetLastStep();
  // Mode 2 is the indexed colour mode of the Photoshop header.
  ASSERT_EQ(d.reader.GetColourMode(), 2);
  ASSERT_EQ(d.reader.LoadImage(0), 0);
  // 40 bytes of bitmap header and 256 palette entries of 4 bytes: 40 + 1024 = 1064. The size stays
  // the same though the picture has at most 6 colours.
  ASSERT_EQ(d.reader.GetBitmapInfoSize(), 1064);
  std::vector<uint8_t> info(1064);
  ASSERT_EQ(d.reader.FillBitmapInfo(reinterpret_cast<plat::BitmapInfo*>(info.data())), 0);
  d.reader.UnloadImage();
  const std::string indexes = Page(d.reader, 0);
  // One index byte stands against three colour bytes: 35 indexes for 7 x 5 pixels against 105
  // bytes.
  ASSERT_EQ(indexes.size() * 3, expected.size());
  for (size_t i = 0; i < indexes.size(); ++i) {
    // Index 5 leads to offset 60. Without the cast an index above 127 could turn negative and
    // point before the palette. Entries hold blue, green and red first, the order asked of
    // ImageMagick.
    const uint8_t* entry = &info[40 + 4 * static_cast<uint8_t>(indexes[i])];
    for (int k = 0; k < 3; ++k) EXPECT_EQ(entry[k], static_cast<uint8_t>(expected[3 * i + k])) << i;
  }
}

TEST(QonBGIOR_PSD, LayersMatchImageMagick) {
  if (!HaveMagick()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  qon_test::TempFolder dir;
  const std::string path = dir.File("layers.psd");
  // Two layers of different sizes and positions.
  ASSERT_TRUE(qon_test::Sh(std::string("convert \\( ") + kSource + " \\) \\( " + kSource +
                           " \\) \\( -size 3x2 xc:'#20408080' -repage +2+1 \\) -compress RLE '" + path + "'"));
  Doc d(qon_test::ReadFileText(path));
  ASSERT_EQ(d.open, 0) << d.reader.GetLastStep();
  const int32_t pages = d.reader.GetImageCount();
  ASSERT_GE(pages, 3);
  // Page 0 is the merged image, so layers begin at page 1, and ImageMagick's number in brackets
  // counts the same way.
  for (int32_t page = 1; page < pages; ++page) {
    const std::string expected =
        qon_test::Output("convert '" + path + "[" + std::to_string(page) + "]' -depth 8 bgra:-");
    ASSERT_EQ(Page(d.reader, page), expected) << page;
  }
  // The last page is the 3 x 2 picture, the one placed away from the corner.
  ASSERT_EQ(d.reader.LoadImage(pages - 1), 0);
  int32_t x = -1, y = -1;
  // For a layer page this call gives the layer's position: the offset +2+1 comes back as x 2 and y
  // 1. The start values of -1 would show an output left unwritten.
  d.reader.GetResolution(&x, &y);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 1);
  EXPECT_EQ(d.reader.GetWidth(), 3);
}

// A tiny raw RGB document of one pixel, built byte by byte.
std::string TinyDocument(uint16_t depth = 8, uint16_t mode = 3) {
  std::string b = "8BPS";
  auto put16 = [&b](uint16_t v) {
    // Photoshop files are big-endian, so the high byte goes first.
    b += static_cast<char>(v >> 8);
    b += static_cast<char>(v);
  };
  auto put32 = [&](uint32_t v) {
    put16(v >> 16);
    put16(v & 0xFFFF);
  };
  put16(1);
  b.append(6, '\0');
  put16(3);
  put32(1);
  put32(1);
  put16(depth);
  put16(mode);
  put32(0);
  put32(0);
  put32(0);
  put16(0);
  // Samples are stored plane by plane, so these are the red, green and blue values of the single
  // pixel.
  b += "\x10\x20\x30";
  return b;
}

// Covers bytes in front of the signature, a refused depth, a refused colour mode and a file cut
// off at byte 30, just before the second section length. Each refusal is told apart by its step
// number.
TEST(QonBGIOR_PSD, PatchedHeaders) {
  struct Case {
    std::string bytes;
    int16_t open;
    uint32_t step;
  } cases[] = {
      {std::string(128, 'x') + TinyDocument(), 0, 3000},
      {std::string(256, 'x') + TinyDocument(), -1, 3015},
      {TinyDocument(16), -1, 3016},
      {TinyDocument(8, 9), -1, 3019},
      {TinyDocument().substr(0, 30), -1, 3003},
  };
  for (const Case& c : cases) {
    Doc d(c.bytes);
    EXPECT_EQ(d.open, c.open) << c.bytes.size();
    // The step is compared for refusals alone, so the 3000 in the accepted row is not checked.
    if (c.open != 0) {
      EXPECT_EQ(d.reader.GetLastStep(), c.step) << c.bytes.size();
    }
  }
  // Opening is not enough: the pixel must also be found behind the 128 leading bytes. Red 0x10,
  // green 0x20 and blue 0x30 come out as 30 20 10 with an opaque alpha of FF.
  Doc ok(std::string(128, 'x') + TinyDocument());
  EXPECT_EQ(Page(ok.reader, 0), std::string("\x30\x20\x10\xff", 4));
}

TEST(QonBGIOR_PSD, NegativeLayerCountGivesItsAbsoluteValueOfLayers) {
  std::string doc = TinyDocument();
  // Layer and mask section: a layer count of -3, three empty layers.
  std::string layers;
  auto put16 = [&layers](uint16_t v) {
    layers += static_cast<char>(v >> 8);
    layers += static_cast<char>(v);
  };
  auto put32 = [&](uint32_t v) {
    put16(v >> 16);
    put16(v & 0xFFFF);
  };
  // 0xFFFD is -3 in 16-bit two's complement.
  put16(0xFFFD);
  for (int i = 0; i < 3; ++i) {
    // Four zero sides make the rectangle empty, and the channel count after it is zero too, so a
    // record takes 16 + 2 + 8 + 4 + 4 = 34 bytes and no channel data follows the records.
    for (int k = 0; k < 4; ++k) put32(0);
    put16(0);
    layers += "8BIMnorm";
    // The explicit length is needed, since a plain literal would end at its first zero byte and
    // add just one byte.
    layers += std::string("\xff\0\0\0", 4);
    put32(0);
  }
  std::string section;
  const uint32_t li = static_cast<uint32_t>(layers.size());
  std::string lengths;
  // The outer length also covers the inner length field. The layer data is 2 + 3 * 34 = 104 bytes,
  // so the two fields hold 108 and 104.
  for (uint32_t v : {li + 4, li}) {
    for (int s = 24; s >= 0; s -= 8) lengths += static_cast<char>(v >> s);
  }
  // Replaces the four zero bytes at offset 34, the empty layer section's length, and keeps the
  // compression word and pixel bytes from offset 38 on.
  doc = doc.substr(0, 34) + lengths + layers + doc.substr(38);
  Doc d(doc);
  ASSERT_EQ(d.open, 0) << d.reader.GetLastStep();
  // Three layers and the merged image make four pages.
  EXPECT_EQ(d.reader.GetImageCount(), 4);
  ASSERT_EQ(d.reader.LoadImage(2), 0);  // an empty layer has the merged size, all zero
  EXPECT_EQ(d.reader.GetWidth(), 1);
  int32_t got = 0;
  const uint8_t* row = d.reader.ReadLines(1, &got, nullptr);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(row), 4), std::string(4, '\0'));
}

}  // namespace

namespace {

// Big-endian byte writer for the hand-made documents below.
struct Bytes {
  // The writers append here and return the object itself, so a chain of calls reads in the order
  // of the bytes in the file.
  std::string b;
  Bytes& u16(uint16_t v) {
    b += static_cast<char>(v >> 8);
    b += static_cast<char>(v);
    return *this;
  }
  // The high half goes first, which keeps the whole value big-endian.
  Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
  Bytes& raw(const std::string& s) {
    b += s;
    return *this;
  }
};

// The defaults describe a document the reader accepts, so a test changes just the fields it is
// about. The values are written as given, without checks, which lets a test claim sizes the data
// does not have.
struct LayerDoc {
  int32_t top = 0, left = 0, bottom = 1, right = 1;
  uint16_t channels = 1;
  uint32_t channelLength = 3;  // compression word and one byte
  uint16_t compression = 0;
  std::string resources;
  uint16_t mode = 3;
  std::string modeData;
};

// A 1 x 1 RGB document with one layer of one channel.
std::string Build(const LayerDoc& d) {
  Bytes layer;
  // One layer, then its rectangle in the order top, left, bottom, right.
  layer.u16(1).u32(d.top).u32(d.left).u32(d.bottom).u32(d.right).u16(d.channels);
  // Channels are numbered from 0 and carry the claimed length, which need not match the bytes
  // written further down.
  for (uint16_t c = 0; c < d.channels; ++c) layer.u16(c).u32(d.channelLength);
  layer.raw("8BIMnorm").raw(std::string("\xff\0\0\0", 4)).u32(0);
  for (uint16_t c = 0; c < d.channels; ++c) {
    layer.u16(d.compression);
    if (d.compression == 1) {
      // The row's packed length of 2, then the PackBits bytes: 00 announces one literal byte, and
      // 7F is that byte. With the compression word the channel takes 6 bytes, while a raw one
      // takes 3.
      layer.u16(2).raw(std::string("\0\x7f", 2));
    } else {
      layer.raw("\x7f");
    }
  }
  Bytes doc;
  doc.raw("8BPS").u16(1).raw(std::string(6, '\0')).u16(3).u32(1).u32(1).u16(8).u16(d.mode);
  doc.u32(static_cast<uint32_t>(d.modeData.size())).raw(d.modeData);
  doc.u32(static_cast<uint32_t>(d.resources.size())).raw(d.resources);
  // The outer length includes the inner length field. With the default layer the data is 45 bytes,
  // so the fields hold 49 and 45.
  doc.u32(static_cast<uint32_t>(layer.b.size()) + 4).u32(static_cast<uint32_t>(layer.b.size())).raw(layer.b);
  // The merged image keeps three raw bytes whatever mode is set; in an indexed document the first
  // of them is the pixel's index.
  doc.u16(0).raw("\x10\x20\x30");
  return doc.b;
}

// The sides follow the file's order, not x before y: Layer(0, 5, 1, 1) has left 5 and right 1, a
// width of -4.
LayerDoc Layer(int32_t top, int32_t left, int32_t bottom, int32_t right, uint16_t channels = 1,
               uint32_t channelLength = 3, uint16_t compression = 0) {
  LayerDoc d;
  d.top = top;
  d.left = left;
  d.bottom = bottom;
  d.right = right;
  d.channels = channels;
  d.channelLength = channelLength;
  d.compression = compression;
  return d;
}

// Sizes that cannot be right must be refused by Open itself, before a page is loaded. The raw and
// RLE documents hold the same sample and must give the same pixel.
TEST(QonBGIOR_PSD, SizesFromTheFileAreChecked) {
  struct Case {
    const char* what;
    LayerDoc doc;
    int16_t open;
  } cases[] = {
      {"plain", Layer(0, 0, 1, 1), 0},
      {"negative width", Layer(0, 5, 1, 1), -1},
      {"side above 30000", Layer(0, 0, 30001, 1), -1},
      {"57 channels", Layer(0, 0, 1, 1, 57), -1},
      {"channel data past the file", Layer(0, 0, 1, 1, 1, 0x7FFFFFF0), -1},
      {"RLE channel", Layer(0, 0, 1, 1, 1, 6, 1), 0},
  };
  for (const Case& c : cases) {
    Doc d(Build(c.doc));
    EXPECT_EQ(d.open, c.open) << c.what;
    if (d.open == 0) {
      // The layer has channel 0 alone, so just red is 7F. The missing green, blue and alpha
      // channels come out as FF.
      EXPECT_EQ(Page(d.reader, 1), std::string("\xff\xff\x7f\xff", 4)) << c.what;
    }
  }
}

TEST(QonBGIOR_PSD, ZipLayerChannelsRefuseTheirPage) {
  LayerDoc zip;
  // Build writes the plain single byte for this value, as it packs data for compression 1 alone.
  zip.compression = 2;
  Doc d(Build(zip));
  // A layer that cannot be decoded does not spoil the document: Open accepts it, its own page is
  // refused with step 3014, and the merged image still loads afterwards.
  ASSERT_EQ(d.open, 0);
  EXPECT_NE(d.reader.LoadImage(1), 0);
  EXPECT_EQ(d.reader.GetLastStep(), 3014u);
  EXPECT_EQ(d.reader.LoadImage(0), 0);
}

TEST(QonBGIOR_PSD, ResourceWalkStopsAtTheSectionEnd) {
  LayerDoc d;
  // A resolution of 300 dpi, then a resource claiming more than the section.
  Bytes r;
  // The data is 16 bytes: a 16.16 fixed-point resolution and two unit words, once for each
  // direction. Shifting 300 by 16 bits puts it in the whole-number half.
  r.raw("8BIM").u16(1005).u16(0).u32(16).u32(300 << 16).u16(1).u16(1).u32(300 << 16).u16(1).u16(1);
  // This resource claims 1000 bytes where the section has none left. The resolution read before it
  // must survive, and Open must not fail.
  r.raw("8BIM").u16(1036).u16(0).u32(1000);
  d.resources = r.b;
  Doc doc(Build(d));
  ASSERT_EQ(doc.open, 0) << doc.reader.GetLastStep();
  ASSERT_EQ(doc.reader.LoadImage(0), 0);
  std::vector<uint8_t> info(52);
  ASSERT_EQ(doc.reader.FillBitmapInfo(reinterpret_cast<plat::BitmapInfo*>(info.data())), 0);
  int32_t ppm = 0;
  // Offset 24 of the bitmap header is the horizontal resolution in pixels per metre.
  std::memcpy(&ppm, &info[24], 4);
  // An inch is 254 tenths of a millimetre, so 300 dpi gives 3000000 / 254 = 11811 in whole
  // numbers.
  EXPECT_EQ(ppm, 300 * 10000 / 254);
}

TEST(QonBGIOR_PSD, PaletteIsCappedAt256Entries) {
  LayerDoc d;
  d.mode = 2;
  d.channels = 0;
  // 300 entries a colour: red 1, green 2, blue 3, each beyond 256 set to 9.
  std::string data;
  // The map is stored as a run of 300 reds, then the greens, then the blues, 900 bytes in all.
  for (int c = 0; c < 3; ++c) data += std::string(256, static_cast<char>(c + 1)) + std::string(44, '\x09');
  d.modeData = data;
  Doc doc(Build(d));
  ASSERT_EQ(doc.open, 0) << doc.reader.GetLastStep();
  ASSERT_EQ(doc.reader.LoadImage(0), 0);
  std::vector<uint8_t> info(1064);
  ASSERT_EQ(doc.reader.FillBitmapInfo(reinterpret_cast<plat::BitmapInfo*>(info.data())), 0);
  // The last entry starts at 40 + 1020 = 1060. It must hold blue 3, green 2, red 1 and a zero; a 9
  // here would mean that a value from beyond entry 256 got in.
  EXPECT_EQ(info[40 + 4 * 255 + 0], 3);
  EXPECT_EQ(info[40 + 4 * 255 + 1], 2);
  EXPECT_EQ(info[40 + 4 * 255 + 2], 1);
  EXPECT_EQ(info[40 + 4 * 255 + 3], 0);
  int32_t got = 0;
  const uint8_t* row = doc.reader.ReadLines(1, &got, nullptr);
  ASSERT_NE(row, nullptr);
  // The index comes from the first of the three stored bytes.
  EXPECT_EQ(row[0], 0x10);
}

}  // namespace

namespace {

// A 1 x 1 document whose resource 1033 holds the JPEG with the given sizes
// in its header (claimed), followed by extra bytes of resource data.
std::string ThumbnailDocument(const std::string& jpeg, uint32_t width, uint32_t height, uint32_t claimed = 0) {
  Bytes data;
  // Rows are rounded up to a multiple of four: 21 pixels take 63 bytes and get 64, while 20 pixels
  // take 60 and stay at 60.
  const uint32_t stride = (width * 3 + 3) & ~3u;
  data.u32(1).u32(width).u32(height).u32(stride).u32(stride * height);
  // A claimed size of 0 means the JPEG's real size; another value is written as it is, so the
  // header can promise more than the resource holds.
  data.u32(claimed ? claimed : static_cast<uint32_t>(jpeg.size())).u16(24).u16(1).raw(jpeg);
  Bytes r;
  r.raw("8BIM").u16(1033).u16(0).u32(static_cast<uint32_t>(data.b.size())).raw(data.b);
  // Resource data is padded to an even length. The pad byte is not counted in the length field,
  // and as the resource header is 12 bytes, the total is odd exactly when the data is.
  if (r.b.size() % 2) r.raw(std::string(1, '\0'));
  LayerDoc d;
  d.resources = r.b;
  return Build(d);
}

TEST(QonBGIOR_PSD, ThumbnailDecodesCloseToDjpeg) {
  if (!qon_test::Sh("command -v convert && command -v cjpeg && command -v djpeg"))
    QON_SKIP_WITHOUT_TOOL("convert, cjpeg or djpeg", "imagemagick libjpeg-turbo-progs");
  qon_test::TempFolder dir;
  const std::string ppm = dir.File("t.ppm"), jpg = dir.File("t.jpg");
  ASSERT_TRUE(qon_test::Sh("convert -size 21x13 gradient:orange-navy -depth 8 '" + ppm + "'"));
  ASSERT_TRUE(qon_test::Sh("cjpeg -quality 90 '" + ppm + "' > '" + jpg + "'"));
  const std::string jpeg = qon_test::ReadFileText(jpg);
  // The older decoder upsamples chroma by repetition, as djpeg -nosmooth.
  const std::string rgb = qon_test::Output("djpeg -nosmooth -ppm '" + jpg + "' | convert ppm:- rgb:-");
  ASSERT_EQ(rgb.size(), 21u * 13 * 3);

  Doc d(ThumbnailDocument(jpeg, 21, 13));
  ASSERT_EQ(d.open, 0) << d.reader.GetLastStep();
  const int32_t stride = (21 * 3 + 3) & ~3;
  // 40 bytes of header and 13 rows of 64 bytes make 872.
  ASSERT_EQ(d.reader.GetThumbnailSize(), 40 + stride * 13);
  EXPECT_EQ(d.reader.GetThumbnailSize(), 40 + stride * 13);  // held, not read again
  std::vector<uint8_t> dib(static_cast<size_t>(d.reader.GetThumbnailSize()));
  ASSERT_EQ(d.reader.GetThumbnail(dib.data()), 0);
  int32_t height = 0;
  std::memcpy(&height, &dib[8], 4);
  EXPECT_EQ(height, -13);  // rows top first
  int worst = 0;
  // Rows are 64 bytes apart in the bitmap but 63 in djpeg's output, so the two offsets are worked
  // out separately. The samples are compared without a swap, so the thumbnail's bytes run red,
  // green, blue.
  for (int y = 0; y < 13; ++y)
    for (int i = 0; i < 21 * 3; ++i)
      worst = std::max(worst, std::abs(dib[40 + y * stride + i] - static_cast<uint8_t>(rgb[(y * 21) * 3 + i])));
  EXPECT_LE(worst, 2);

  // A damaged thumbnail must not make the document unreadable: Open succeeds and the thumbnail
  // size is 0. The last case keeps the first 200 bytes of the JPEG and overwrites the rest, so the
  // JPEG has to be longer than that.
  struct Bad {
    const char* what;
    std::string doc;
  } bad[] = {
      {"sizes differ from the JPEG's", ThumbnailDocument(jpeg, 20, 13)},
      {"data passes the resource", ThumbnailDocument(jpeg, 21, 13, static_cast<uint32_t>(jpeg.size()) + 9)},
      {"broken JPEG", ThumbnailDocument(jpeg.substr(0, 200) + std::string(jpeg.size() - 200, '\x55'), 21, 13)},
  };
  for (const Bad& b : bad) {
    Doc doc(b.doc);
    ASSERT_EQ(doc.open, 0) << b.what;
    EXPECT_EQ(doc.reader.GetThumbnailSize(), 0) << b.what;
  }
  // A document without the resource answers in the same way as one with a damaged thumbnail.
  Doc none(Build(LayerDoc{}));
  EXPECT_EQ(none.reader.GetThumbnailSize(), 0);
}

}  // namespace
