// The PNG decoder and encoder against ImageMagick, pngcheck and zlib: files
// written by convert, small files for the forms
// convert will not write (2- and 4-bit palettes with tRNS, grey with tRNS)
// made here, and encoded files checked chunk by chunk.
#include "codecs/formats/png/QonBGDpng.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "codecs/formats/bmp/tests/BmpTestFiles.h"
#include "codecs/formats/codec/QonBGDecodeNoExifDLL.h"
#include "codecs/formats/codec/QonBGEncodeNoExifDLL.h"
#include "codecs/formats/png/QonBGEpng.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::Sh;

// The outcome of one full decode. status holds the answer of Open or BeginDecode, whichever failed
// first, and the other fields are filled only as far as decoding got, so a caller must check
// status before comparing pixels.
struct Decoded {
  int32_t status = -1;
  int32_t width = 0, height = 0, rowBytes = 0, bits = 0;
  std::vector<uint8_t> rows;
  std::vector<uint8_t> colours;  // BGR, or BGRA for 32 bits
};

// Runs the decoder through its whole call order: Open, header, palette, BeginDecode, rows,
// EndDecode, Close. Only a failing Open or BeginDecode comes back in status; a failure of any
// other call is reported on the spot as a failed expectation.
Decoded Decode(const std::string& path) {
  Decoded out;
  QonBGDpng d(path.c_str());
  out.status = d.Open();
  if (out.status != 0) return out;
  EXPECT_EQ(d.GetImageInfo(&out.width, &out.height, &out.rowBytes, &out.bits, nullptr, 0, -1), 0);
  // The 1024 bytes leave room for a full table of 256 entries of four bytes.
  std::vector<uint8_t> info(40 + 12 + 1024, 0);
  EXPECT_EQ(d.GetBitmapInfo(reinterpret_cast<plat::BitmapInfoHeader*>(info.data()), 0, -1), 0);
  auto* h = reinterpret_cast<plat::BitmapInfoHeader*>(info.data());
  // The table the rows index is the decoder's palette.
  if (out.bits <= 8) h->clrUsed = uint32_t(d.GetPaletteCount(0, -1));
  out.status = d.BeginDecode(0, -1);
  if (out.status != 0) return out;
  out.rows.resize(size_t(out.rowBytes) * out.height);
  for (int32_t y = 0; y < out.height; ++y) EXPECT_EQ(d.ReadLine(out.rows.data() + size_t(y) * out.rowBytes), 0);
  // One read beyond the last row must be refused. The row buffer is passed again because nothing
  // should be written to it.
  EXPECT_EQ(d.ReadLine(out.rows.data()), QON_BG_PAST_END);
  EXPECT_EQ(d.EndDecode(), 0);
  EXPECT_EQ(d.Close(), 0);
  // Rows become plain colours here, through the table at 8 bits or less, so that files of
  // different depths compare with the same kind of pixel list. The decoder is already closed; info
  // and rows are the test's own copies.
  out.colours = qon_test::RowsToColours(info.data(), out.rows, out.rowBytes, out.bits == 32 ? 4 : 3);
  return out;
}

// ImageMagick's pixels, BGR or BGRA, 8 bits (16-bit files: the high byte of
// each sample, as the decoder keeps it).
std::vector<uint8_t> Expected(const std::string& path, bool alpha, bool sixteen) {
  // At 16 bits each sample arrives as two bytes with the high one second, so the loop below keeps
  // the odd positions: 0x1234 comes as 34 12 and leaves 12.
  std::vector<uint8_t> v = qon_test::MagickPixels(path, alpha ? "bgra" : "bgr", sixteen ? "-depth 16" : "-depth 8");
  if (!sixteen) return v;
  std::vector<uint8_t> high;
  for (size_t i = 1; i < v.size(); i += 2) high.push_back(v[i]);
  return high;
}

// A PNG put together here, for the forms convert does not write: colour
// type 0 or 3, bit depth, palette (r g b ...), tRNS bytes, the samples.
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  // PNG numbers are big-endian: the shifts run 24, 16, 8, 0, so 13 is written as 00 00 00 0D.
  for (int i = 3; i >= 0; --i) out->push_back(uint8_t(v >> (8 * i)));
}

// Appends one chunk: length, type, data, CRC. The length counts the data alone, while the CRC
// covers type and data, which is why both are first joined in body. Empty data gives length 0 and
// a CRC over the four type letters, as IEND needs.
void Chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, uint32_t(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out->insert(out->end(), body.begin(), body.end());
  Put32(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// samples holds w * h values row by row, and each must fit in depth bits, since a larger one would
// spill into its neighbour. The result is never interlaced.
std::vector<uint8_t> TinyPng(uint32_t w, uint32_t h, uint8_t colourType, uint8_t depth, const std::vector<uint8_t>& plte,
                             const std::vector<uint8_t>& trns, const std::vector<int>& samples) {
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < h; ++y) {
    // Every row starts with its filter byte; 0 means the samples follow unfiltered.
    raw.push_back(0);
    uint32_t acc = 0, bits = 0;
    for (uint32_t x = 0; x < w; ++x) {
      // Samples are packed from the high bits down. At depth 2 the samples 0, 1, 2, 3 give 00 01
      // 10 11, the byte 0x1B. Bits already written stay in acc, but the cast to a byte cuts them
      // off.
      acc = (acc << depth) | uint32_t(samples[y * w + x]);
      bits += depth;
      while (bits >= 8) raw.push_back(uint8_t(acc >> (bits -= 8)));
    }
    // The bits left over move to the top of a last byte, so the next row begins on a byte
    // boundary. Five 2-bit samples therefore take two bytes, the second holding one sample and six
    // zero bits.
    if (bits) raw.push_back(uint8_t(acc << (8 - bits)));
  }
  // compressBound gives the worst-case size; compress then stores the real one in zn, and the
  // resize drops the unused tail, which would otherwise end up in IDAT.
  std::vector<uint8_t> z(compressBound(uLong(raw.size())));
  uLongf zn = uLongf(z.size());
  compress(z.data(), &zn, raw.data(), uLong(raw.size()));
  z.resize(zn);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  Put32(&ihdr, w);
  Put32(&ihdr, h);
  // Depth, colour type, then compression, filter and interlace methods, all 0. With width and
  // height this makes the 13 bytes of IHDR.
  ihdr.insert(ihdr.end(), {depth, colourType, 0, 0, 0});
  Chunk(&out, "IHDR", ihdr);
  // The order matters: tRNS refers to the palette and so follows PLTE, and both must precede IDAT.
  // An empty vector leaves its chunk out.
  if (!plte.empty()) Chunk(&out, "PLTE", plte);
  if (!trns.empty()) Chunk(&out, "tRNS", trns);
  Chunk(&out, "IDAT", z);
  Chunk(&out, "IEND", {});
  return out;
}

// Chunk names in order, and whether every row's filter byte is 0.
std::string ChunksAndFilters(const std::string& f) {
  std::string names;
  std::vector<uint8_t> idat;
  auto be32 = [&](size_t at) {
    return (uint32_t(uint8_t(f[at])) << 24) | (uint32_t(uint8_t(f[at + 1])) << 16) |
           (uint32_t(uint8_t(f[at + 2])) << 8) | uint8_t(f[at + 3]);
  };
  // Starts behind the 8-byte signature. A chunk takes 12 bytes besides its data (length, type,
  // CRC), so IHDR at 8 with 13 data bytes puts the next chunk at 33.
  for (size_t p = 8; p + 12 <= f.size();) {
    const uint32_t n = be32(p);
    const std::string type = f.substr(p + 4, 4);
    names += (names.empty() ? "" : " ") + type;
    // Several IDAT chunks form one zlib stream, so their data is joined before it is inflated.
    if (type == "IDAT") idat.insert(idat.end(), f.begin() + long(p + 8), f.begin() + long(p + 8 + n));
    p += 12 + n;
  }
  // IHDR's data begins at 16: width at 16, height at 20, depth at 24, colour type at 25.
  const uint32_t w = be32(16), h = be32(20);
  // Bytes of a row with its filter byte. Type 2 has three samples a pixel, the others used here
  // one: 9 pixels of 8-bit RGB give 1 + 27 = 28, of palette indices 1 + 9 = 10.
  const uint32_t row = 1 + (w * (uint8_t(f[25]) == 2 ? 3 : 1) * uint8_t(f[24]) + 7) / 8;
  std::vector<uint8_t> raw(size_t(row) * h);
  uLongf rn = uLongf(raw.size());
  // The data must inflate to exactly h rows. If it does not, the answer is also " filtered", so
  // that word can mean damaged data too.
  bool filtersNone = uncompress(raw.data(), &rn, idat.data(), uLong(idat.size())) == Z_OK && rn == raw.size();
  for (uint32_t y = 0; y < h && filtersNone; ++y) filtersNone = raw[size_t(y) * row] == 0;
  return names + (filtersNone ? " unfiltered" : " filtered");
}

// One picture and what the decoder should make of it. bits is the depth expected from the decoder,
// not the depth in the file; 32 also makes Check compare alpha. sixteen tells that the file holds
// 16-bit samples.
struct DecodeCase {
  const char* name;
  std::string convert;  // {s} source, {r} alpha ramp, {o} output; empty: the file below
  std::vector<uint8_t> file;
  int32_t bits;
  bool sixteen;
};

class QonBGDpngTest : public ::testing::Test {
protected:
  // The fixed seed keeps the source picture the same from run to run. Its 11 pixels take 33 bytes
  // at 24 bits, which rows padded to four bytes extend to 36, so padding is exercised. The ramp
  // serves as alpha channel.
  void SetUp() override {
    if (!qon_test::HaveImageMagick()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
    ASSERT_TRUE(dir_.Ok());
    ASSERT_TRUE(Sh("convert -size 11x6 -seed 9 plasma:fractal " + Src()));
    ASSERT_TRUE(Sh("convert -size 11x6 gradient:white-black " + dir_.File("ramp.png")));
  }
  void Check(const DecodeCase& c);
  std::string Src() const { return dir_.File("src.png"); }
  std::string Ramp() const { return dir_.File("ramp.png"); }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir_.File(name);
    EXPECT_TRUE(qon_test::WriteFile(path, bytes));
    return path;
  }
  qon_test::TempFolder dir_;
};

// The depths show the decoder's choices: grey with alpha and an 8-bit palette with tRNS both come
// out as 32-bit colour with alpha.
TEST_F(QonBGDpngTest, DecodesFilesOfImageMagickAsItShowsThem) {
  const DecodeCase cases[] = {
      {"PNG8", "convert {s} PNG8:{o}", {}, 8, false},
      {"PNG24", "convert {s} PNG24:{o}", {}, 24, false},
      {"grey+alpha", "convert {s} -colorspace gray {r} -alpha off -compose CopyOpacity -composite "
                     "-depth 8 -define png:color-type=4 {o}", {}, 32, false},
      {"palette with tRNS at 8 bits", "convert {s} -colors 20 -transparent \"$(convert {s} -colors 20 -format "
                                      "'%[pixel:p{0,0}]' info:)\" PNG8:{o}", {}, 32, false},
  };
  for (const DecodeCase& c : cases) Check(c);
}

// Samples of 16 bits are reduced to 8, so 48, 64 and 16 bits a pixel come out as 24, 32 and 8.
TEST_F(QonBGDpngTest, DecodesSixteenBitFilesOfImageMagickAsItShowsThem) {
  const DecodeCase cases[] = {
      {"PNG48", "convert {s} -depth 16 PNG48:{o}", {}, 24, true},
      {"PNG64", "convert {s} {r} -alpha off -compose CopyOpacity -composite -depth 16 PNG64:{o}", {}, 32, true},
      {"16-bit grey", "convert {s} -colorspace gray -depth 16 -define png:color-type=0 {o}", {}, 8, true},
  };
  for (const DecodeCase& c : cases) Check(c);
}

TEST_F(QonBGDpngTest, DecodesSmallWrittenFilesAsImageMagickShowsThem) {
  // 5 x 2 pictures.
  const std::vector<uint8_t> pal4 = {10, 20, 30, 200, 100, 50, 0, 255, 0, 255, 255, 255};
  // Ten samples that use all four 2-bit values, serving as palette indices in some cases and as
  // grey levels in another. The 2-bit files are expected at 4 bits. In the short-table case tRNS
  // has three entries for four colours, and the fourth colour counts as opaque.
  const std::vector<int> quarters = {0, 1, 2, 3, 0, 3, 2, 1, 0, 3};
  const DecodeCase cases[] = {
      {"2-bit palette", "", TinyPng(5, 2, 3, 2, pal4, {}, quarters), 4, false},
      {"palette with tRNS at 8 bits, short table", "", TinyPng(5, 2, 3, 8, pal4, {0, 128, 255}, quarters), 32, false},
      {"2-bit grey", "", TinyPng(5, 2, 0, 2, {}, {}, quarters), 4, false},
      {"1-bit grey", "", TinyPng(5, 2, 0, 1, {}, {}, {0, 1, 1, 0, 1, 1, 0, 0, 1, 0}), 1, false},
      {"8-bit grey with tRNS", "", TinyPng(5, 2, 0, 8, {}, {0, 77}, {0, 77, 200, 77, 255, 1, 2, 3, 4, 77}), 32, false},
  };
  for (const DecodeCase& c : cases) Check(c);
}

// Builds or writes the case's file, decodes it and compares it with ImageMagick's reading of the
// same file. A failed ASSERT leaves only this function, so the caller's loop goes on with the next
// case.
void QonBGDpngTest::Check(const DecodeCase& c) {
  {
    SCOPED_TRACE(c.name);
    std::string path;
    if (c.convert.empty()) {
      path = Write("w.png", c.file);
    } else {
      path = dir_.File("c.png");
      std::string cmd = c.convert;
      // {s} may occur more than once in a command, so it is replaced until none is left; {o} must
      // occur exactly once, as replace throws when it is not found.
      for (size_t at; (at = cmd.find("{s}")) != std::string::npos;) cmd.replace(at, 3, Src());
      for (size_t at; (at = cmd.find("{r}")) != std::string::npos;) cmd.replace(at, 3, Ramp());
      cmd.replace(cmd.find("{o}"), 3, path);
      ASSERT_TRUE(Sh(cmd)) << cmd;
    }
    Decoded d = Decode(path);
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d.bits, c.bits);
    EXPECT_EQ(d.colours, Expected(path, c.bits == 32, c.sixteen));
  }
}

// At 4 bits a palette's tRNS is dropped: indices through the table.
TEST_F(QonBGDpngTest, FourBitPaletteWithTransparencyStaysFourBits) {
  const std::string path =
      Write("t4.png", TinyPng(5, 2, 3, 4, {10, 20, 30, 200, 100, 50}, {0}, {0, 1, 1, 0, 1, 1, 0, 0, 1, 0}));
  Decoded d = Decode(path);
  ASSERT_EQ(d.status, 0);
  EXPECT_EQ(d.bits, 4);
  EXPECT_EQ(d.colours, Expected(path, false, false));
  // Two pixels share a byte, the left one in the high half: indices 0, 1 give 0x01 and 1, 0 give
  // 0x10.
  EXPECT_EQ(d.rows[0], 0x01);
  EXPECT_EQ(d.rows[1], 0x10);
}

TEST_F(QonBGDpngTest, Adam7EqualsItsNonInterlacedTwin) {
  for (const char* form : {"PNG24:", "PNG8:", "-depth 16 PNG48:"}) {
    SCOPED_TRACE(form);
    const std::string plain = dir_.File("p.png"), laced = dir_.File("i.png");
    ASSERT_TRUE(Sh("convert " + Src() + " " + form + plain + " && convert " + Src() + " -interlace PNG " + form + laced));
    ASSERT_NE(qon_test::Output("pngcheck " + laced).find("interlaced"), std::string::npos);
    Decoded a = Decode(plain), b = Decode(laced);
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    // Colours are compared, not raw rows, so the two files may order their palettes differently.
    EXPECT_EQ(a.colours, b.colours);
  }
}

TEST_F(QonBGDpngTest, DamagedFilesFailWithAStatus) {
  const std::string good = dir_.File("g.png");
  ASSERT_TRUE(Sh("convert " + Src() + " PNG24:" + good));
  const std::string bytes = qon_test::ReadFileText(good);
  struct Case {
    const char* name;
    std::string file;
    int32_t open, decode;
  };
  // A text chunk after the pixels that claims 2 GB: skipped, never allocated.
  std::string hugeText = bytes.substr(0, bytes.size() - 12) + std::string("\x78\x00\x00\x25tEXtabc", 11);
  // open and decode are the expected answers of Open and BeginDecode; decode is ignored where Open
  // fails. The 33 bytes of "header only" are the signature and IHDR. The text chunk replaces the
  // 12 bytes of IEND, and its string needs the explicit length 11 because it contains zero bytes.
  const Case cases[] = {
      {"three bytes", bytes.substr(0, 3), QON_BG_STREAM_FAILED, 0},
      {"not a PNG", "GIF89a....", QON_BG_UNSUPPORTED, 0},
      {"header only", bytes.substr(0, 33), QON_BG_UNSUPPORTED, 0},
      {"cut in the pixels", bytes.substr(0, bytes.size() - 40), 0, QON_BG_UNSUPPORTED},
      {"2 GB text chunk", hugeText, 0, QON_BG_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File("bad.png");
    ASSERT_TRUE(qon_test::WriteFile(path, qon_test::Bytes(c.file)));
    QonBGDpng d(path.c_str());
    EXPECT_EQ(d.Open(), c.open);
    if (c.open == 0) {
      EXPECT_EQ(d.BeginDecode(0, -1), c.decode);
    }
  }
}

// Encodes through the encoder or the encoder front end's "png" row.
std::string EncodeAll(const std::string& path, int32_t bits, const std::vector<uint8_t>& rows, int32_t w, int32_t h,
                      const std::vector<uint8_t>& palette, bool frontEnd) {
  // Both encoders are built but only the chosen one is opened; the call lambda below sends each
  // step to that one.
  QonBGEncodeNoExifDLL front(true);
  QonBGEpng own(path.c_str());
  if (frontEnd) {
    EXPECT_EQ(front.OpenFile(path.c_str(), 1, 0), 0);
  } else {
    EXPECT_EQ(own.Open(1), 0);
  }
  auto call = [&](auto f) { return frontEnd ? f(front) : f(own); };
  EXPECT_EQ(call([&](auto& e) { return e.SetImageInfo(w, h, bits, 0); }), 0);
  // The palette goes to the encoder itself, never to the front end, so callers must pass an empty
  // one with frontEnd.
  if (!palette.empty()) {
    EXPECT_EQ(own.SetPalette(palette.data(), int32_t(palette.size())), 0);
  }
  EXPECT_EQ(call([&](auto& e) { return e.BeginEncode(0); }), 0);
  const int32_t rowBytes = int32_t(DIBRowBytes(w, bits));
  for (int32_t y = 0; y < h; ++y) {
    EXPECT_EQ(call([&](auto& e) { return e.WriteLine(rows.data() + size_t(y) * rowBytes); }), 0);
  }
  // After h lines the encoder must refuse another.
  EXPECT_EQ(call([&](auto& e) { return e.WriteLine(rows.data()); }), QON_BG_PAST_END);
  EXPECT_EQ(call([&](auto& e) { return e.EndEncode(); }), 0);
  EXPECT_EQ(call([&](auto& e) { return e.Close(); }), 0);
  return path;
}

TEST_F(QonBGDpngTest, EncodedFilesHoldExactlyTheirChunksAndReadBack) {
  if (!Sh("command -v pngcheck")) QON_SKIP_WITHOUT_TOOL("pngcheck", "pngcheck");
  const int32_t w = 9, h = 4;
  for (bool frontEnd : {false, true}) {
    for (int32_t bits : {8, 24}) {
      SCOPED_TRACE(std::string(frontEnd ? "front end " : "encoder ") + std::to_string(bits));
      if (frontEnd && bits == 8) continue;  // the front end passes no palette
      const int32_t rowBytes = int32_t(DIBRowBytes(w, bits));
      std::vector<uint8_t> rows(size_t(rowBytes) * h);
      // Wraps round the byte range, so at 8 bits some indices lie beyond the 200 colours supplied:
      // i = 7 gives 206.
      for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 29 + 3);
      std::vector<uint8_t> palette;
      if (bits == 8) {
        // Entries are blue, green, red, 0. Only 200 are given, so the 256 reported by pngcheck
        // prove that the encoder fills up the table.
        for (int i = 0; i < 200; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(i * 7), uint8_t(255 - i), 0});
      }
      const std::string path = EncodeAll(dir_.File("e.png"), bits, rows, w, h, palette, frontEnd);
      const std::string check = qon_test::Output("pngcheck -v " + path);
      EXPECT_NE(check.find("No errors detected"), std::string::npos) << check;
      if (bits == 8) {
        EXPECT_NE(check.find("256 palette entries"), std::string::npos) << check;
      }
      EXPECT_NE(check.find("0x0 pixels/meter"), std::string::npos) << check;
      EXPECT_EQ(ChunksAndFilters(qon_test::ReadFileText(path)),
                bits == 8 ? "IHDR PLTE pHYs IDAT IEND unfiltered" : "IHDR pHYs IDAT IEND unfiltered");
      // ImageMagick's pixels against what the rows mean.
      std::vector<uint8_t> info(40 + 12 + 1024, 0);
      auto* hd = reinterpret_cast<plat::BitmapInfoHeader*>(info.data());
      hd->size = 40;
      hd->width = w;
      // A negative height marks the rows as top-down, the order in which they were written.
      hd->height = -h;
      hd->planes = 1;
      hd->bitCount = uint16_t(bits);
      if (bits == 8) {
        // Covers the whole table, so indices from 200 up find the zeroed entries, black.
        hd->clrUsed = 256;
        std::memcpy(info.data() + 40, palette.data(), palette.size());
      }
      EXPECT_EQ(qon_test::MagickPixels(path, "bgr"), qon_test::RowsToColours(info.data(), rows, rowBytes, 3));
    }
  }
}

TEST(QonBGEpngTest, RefusesOtherDepthsAndSizesRows) {
  QonBGEpng e("/nonexistent-folder/x.png");
  EXPECT_EQ(e.Open(2), QON_BG_BAD_ARGUMENT);
  // Open succeeds although the folder is missing, because the file is written only when encoding
  // ends; the failure shows at EndEncode.
  ASSERT_EQ(e.Open(1), 0);
  EXPECT_EQ(e.SetImageInfo(3, 2, 32, 0), QON_BG_BAD_ARGUMENT);
  EXPECT_EQ(e.SetImageInfo(3, 2, 24, 0), 0);
  // Three pixels take 9 bytes, padded to 12.
  EXPECT_EQ(e.GetLineBytes(), 12);
  ASSERT_EQ(e.BeginEncode(0), 0);
  const uint8_t row[12] = {};
  EXPECT_EQ(e.WriteLine(row), 0);
  EXPECT_EQ(e.EndEncode(), QON_BG_LIBRARY_FAILED) << "the folder does not exist";
}

}  // namespace
