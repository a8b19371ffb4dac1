// The lossless tile decoder against the streams of the lossless-JPEG tests'
// encoder, against dcraw on a tiled lossless DNG of such tiles, and the
// bounds of its row copies.
#include "QonE/front/QonEJLossLessDecoder.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/front/tests/FrontTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::RunTool;

// The suite is named after the class; the class itself is ::QonEJLossLessDecoder.
class QonEJLossLessDecoder : public qontest::FrontTest {
protected:
  // The caller fills the fields up to extra, and Encode fills bytes and samples. A row of samples
  // holds width x comps values.
  struct Stream {
    std::string name;
    int width, height, comps;
    std::string extra;  // one more option of the encoder, or empty
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> samples;  // rows, columns, components
  };
  // Every stream written by one run of the lossless-JPEG tests' encoder.
  bool Encode(std::vector<Stream>& streams) {
    // One Python program encodes all the streams: it sets sys.argv anew for each and calls main,
    // so the interpreter starts once. Names and options are pasted between single quotes and must
    // not contain a quote or a backslash.
    std::string script = "import sys\nsys.path.insert(0, '" + qontest::SourceRoot() +
                         "/codecs/jpeg/tests')\nimport ljpeg_encode\n";
    for (const Stream& s : streams) {
      script += "sys.argv = ['ljpeg_encode', '" + Path(s.name) + "', '" + Path(s.name + ".u16") + "', '--width', '" +
                std::to_string(s.width) + "', '--height', '" + std::to_string(s.height) + "', '--comps', '" +
                std::to_string(s.comps) + "'" + (s.extra.empty() ? "" : ", '" + s.extra + "'") +
                "]\nljpeg_encode.main()\n";
    }
    if (!RunTool({QON_TEST_PYTHON, "-c", script})) return false;
    for (Stream& s : streams) {
      // The encoder leaves two files per stream, the JPEG under the name itself and the samples it
      // coded under the name with .u16 added.
      s.bytes = qontest::ReadAll(Path(s.name));
      s.samples = qontest::ReadU16File(Path(s.name + ".u16"));
      if (s.bytes.empty()) return false;
    }
    return true;
  }
};

TEST_F(QonEJLossLessDecoder, DecodeTileGivesTheEncodersSamples) {
  // In mode 1 the two components of a 16 wide frame lie side by side as one channel, giving a tile
  // 32 wide. In mode 3 the three components stay together as a pixel, so the tile keeps the
  // frame's width of 9.
  struct Case {
    int width, height, comps;  // the stream's frame
    int32_t mode, format, tileWidth;
    const char* extra;
  } cases[] = {
      {16, 8, 2, 1, 17, 32, ""},
      {16, 8, 2, 1, -2, 32, "--predictor=6"},
      {9, 5, 3, 3, 48, 9, "--restart=4"},
  };
  std::vector<Stream> streams;
  for (const Case& c : cases)
    streams.push_back({"t" + std::to_string(streams.size()), c.width, c.height, c.comps, c.extra, {}, {}});
  ASSERT_TRUE(Encode(streams));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << c.comps << " components, format " << c.format);
    const std::vector<uint8_t>& stream = streams[i].bytes;
    const std::vector<uint16_t>& samples = streams[i].samples;
    QonZStorageMemBrowse storage(stream.data(), static_cast<int32_t>(stream.size()));
    ::QonEJLossLessDecoder d;
    ASSERT_EQ(d.DecodeTile(&storage, c.mode, c.format, c.tileWidth, c.height), 0);
    EXPECT_EQ(d.GetFormat(), c.format == -2 ? 17 : c.format);
    EXPECT_EQ(d.GetWidth(), c.tileWidth);
    // Counted in samples, not pixels: 32 for the first two cases and 9 x 3 = 27 for the last.
    const size_t perRow = static_cast<size_t>(c.tileWidth) * (c.comps == 3 ? 3 : 1);
    std::vector<uint16_t> got(perRow * c.height);
    // A count of -1 asks for the rest of the row from the given column, here the whole row.
    for (int y = 0; y < c.height; ++y) ASSERT_EQ(d.GetTileRow(&got[perRow * y], y, 0, -1), 0);
    EXPECT_EQ(got, samples);
  }
}

TEST_F(QonEJLossLessDecoder, FailuresLeaveTheDecoderEmpty) {
  std::vector<Stream> streams{{"t.ljpg", 8, 4, 2, "", {}, {}}};
  ASSERT_TRUE(Encode(streams));
  const std::vector<uint8_t>& stream = streams[0].bytes;
  std::vector<uint8_t> cut(stream.begin(), stream.begin() + stream.size() / 2);
  // The good stream is a frame of 8 x 4 with two components, so it fills a one-channel tile of 16
  // x 4, and each case departs from what fits. The huge tile would take 20000 x 20000 x 3 samples
  // of 2 bytes, 2.4 billion bytes, where 2^31 is about 2.15 billion.
  struct Case {
    const char* what;
    const std::vector<uint8_t>* bytes;
    int32_t mode, format, width, height;
  } cases[] = {
      {"format 16", &stream, 1, 16, 16, 4},
      {"three components asked of two", &stream, 3, 48, 8, 4},
      {"a component mode not the format's", &stream, 3, 17, 16, 4},
      {"a component mode not the format's", &stream, 1, 48, 8, 4},
      {"wider than the frame", &stream, 1, 17, 17, 4},
      {"taller than the frame", &stream, 1, 17, 16, 5},
      {"a tile of more than 2^31 bytes", &stream, 3, 48, 20000, 20000},
      {"cut short", &cut, 1, 17, 16, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QonZStorageMemBrowse ok(stream.data(), static_cast<int32_t>(stream.size()));
    ::QonEJLossLessDecoder d;
    // A good tile is decoded first, so the checks after the failing call show that it discards the
    // earlier result and does not merely leave a new decoder empty.
    ASSERT_EQ(d.DecodeTile(&ok, 1, 17, 16, 4), 0);
    QonZStorageMemBrowse storage(c.bytes->data(), static_cast<int32_t>(c.bytes->size()));
    EXPECT_EQ(d.DecodeTile(&storage, c.mode, c.format, c.width, c.height), -1);
    EXPECT_EQ(d.GetFormat(), -1);
    EXPECT_EQ(d.GetWidth(), 0);
    uint16_t row[16];
    // Row 0, column 0 and one sample would be valid for the first tile, so -1 here means its rows
    // are no longer served.
    EXPECT_EQ(d.GetTileRow(row, 0, 0, 1), -1);
  }
}

TEST_F(QonEJLossLessDecoder, GetTileRowStaysInsideTheTile) {
  // Two components of 128 columns make a one-channel row of 256 samples, the width that the cases
  // below work against.
  std::vector<Stream> streams{{"big.ljpg", 128, 256, 2, "--pattern=noise", {}, {}}};
  ASSERT_TRUE(Encode(streams));
  const std::vector<uint8_t>& stream = streams[0].bytes;
  const std::vector<uint16_t>& samples = streams[0].samples;
  QonZStorageMemBrowse storage(stream.data(), static_cast<int32_t>(stream.size()));
  ::QonEJLossLessDecoder d;
  ASSERT_EQ(d.DecodeTile(&storage, 1, 17, 256, 256), 0);
  // Column 200 plus 56 samples ends exactly at 256 and is copied, while 57 is refused whole, not
  // shortened. A negative count means the rest of the row: 56 samples from column 200, none from
  // column 256, which still succeeds, and a refusal from column 257.
  struct Case {
    int32_t row, column, count;
    int16_t status;
    int32_t copied;  // samples written
  } cases[] = {
      {255, 200, 56, 0, 56}, {256, 200, 56, -1, 0}, {255, 200, 57, -1, 0}, {-1, 0, 1, -1, 0},
      {0, -1, 1, -1, 0},     {10, 200, -1, 0, 56},  {10, 0, -5, 0, 256},   {10, 256, -1, 0, 0},
      {10, 257, -1, -1, 0},  {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << " " << c.column << " " << c.count);
    // The buffer is longer than a row, so the marker after the last copied sample can be checked
    // even when all 256 are copied.
    std::vector<uint16_t> out(300, 0xEEEE);
    EXPECT_EQ(d.GetTileRow(out.data(), c.row, c.column, c.count), c.status);
    // Refused cases have copied set to 0, so this loop never indexes samples with a negative row
    // or column, and the check after it then shows that the first element was left untouched.
    for (int32_t i = 0; i < c.copied; ++i) ASSERT_EQ(out[i], samples[size_t(c.row) * 256 + c.column + i]);
    EXPECT_EQ(out[c.copied], 0xEEEE) << "nothing past the row";
  }
}

// A DNG of lossless tiles: each tile decoded here at its offset gives the
// samples dcraw gives for the whole image.
TEST_F(QonEJLossLessDecoder, TiledDngDecodesAsDcrawDoes) {
  if (!HaveTools({"dcraw"})) QON_SKIP_WITHOUT_TOOL("dcraw", "dcraw");
  // Tiles of 32 x 16 over 48 x 40 make 2 across and 3 down. The right column has only 16 columns
  // inside the image and the bottom row only 8 lines.
  const int32_t w = 48, h = 40, tw = 32, th = 16;
  ASSERT_TRUE(qontest::WriteDng(dir_, "t.dng",
                                "--width 48 --height 40 --tile 32,16 --crop none --expect " + Path("t.u16")));
  const std::vector<uint8_t> file = qontest::ReadAll(Path("t.dng"));
  // The tile offsets of the raw IFD as libtiff reads them.
  TIFF* t = TIFFOpen(Path("t.dng").c_str(), "r");
  ASSERT_NE(t, nullptr);
  uint16_t n = 0;
  uint64_t* sub = nullptr;
  ASSERT_TRUE(TIFFGetField(t, TIFFTAG_SUBIFD, &n, &sub) && n > 0);
  // The raw image is in a sub-IFD, so its directory must be current before the tile tags are read.
  ASSERT_TRUE(TIFFSetSubDirectory(t, sub[0]));
  uint64_t* offsets = nullptr;
  ASSERT_TRUE(TIFFGetField(t, TIFFTAG_TILEOFFSETS, &offsets));
  const uint32_t tiles = TIFFNumberOfTiles(t);
  // The offsets array belongs to libtiff and does not outlive TIFFClose, so it is copied first.
  std::vector<uint64_t> at(offsets, offsets + tiles);
  TIFFClose(t);
  const int32_t across = (w + tw - 1) / tw;
  std::vector<uint16_t> image(size_t(w) * h);
  for (uint32_t i = 0; i < tiles; ++i) {
    QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
    // DecodeTile starts at the storage's current position, so the storage spans the whole file and
    // is moved to the tile.
    ASSERT_EQ(QonZStorageSeek(&storage, static_cast<int32_t>(at[i]), QON_SEEK_BEGIN), 0);
    ::QonEJLossLessDecoder d;
    ASSERT_EQ(d.DecodeTile(&storage, 1, 17, tw, th), 0) << "tile " << i;
    // Tiles are numbered row by row: tile 3 is the second of the second row and starts at x 32, y
    // 16.
    const int32_t x0 = (i % across) * tw, y0 = (i / across) * th;
    std::vector<uint16_t> row(tw);
    // Tiles are stored at full size, so both loops stop at the image edge to drop the padding.
    for (int32_t y = 0; y < th && y0 + y < h; ++y) {
      ASSERT_EQ(d.GetTileRow(row.data(), y, 0, tw), 0);
      for (int32_t x = 0; x < tw && x0 + x < w; ++x) image[size_t(y0 + y) * w + x0 + x] = row[x];
    }
  }
  std::string pgm = Path("t.pgm");
  // With -D and -4 dcraw writes the raw values as 16-bit samples, neither interpolated nor scaled,
  // and -c sends them to standard output, which is captured in the file.
  ASSERT_TRUE(RunTool({"dcraw", "-D", "-4", "-c", Path("t.dng")}, pgm));
  const std::vector<uint8_t> out = qontest::ReadAll(pgm);
  const std::string header = "P5\n48 40\n65535\n";
  // The size is checked before the header comparison and the sample loop, which both index into
  // the output.
  ASSERT_GE(out.size(), header.size() + image.size() * 2);
  ASSERT_EQ(std::memcmp(out.data(), header.data(), header.size()), 0);
  std::vector<uint16_t> dcraw(image.size());
  // PGM stores 16-bit samples with the high byte first.
  for (size_t i = 0; i < dcraw.size(); ++i)
    dcraw[i] = uint16_t(out[header.size() + 2 * i] << 8 | out[header.size() + 2 * i + 1]);
  EXPECT_EQ(image, dcraw);
  // The samples written along with the DNG are a second reference, independent of dcraw.
  EXPECT_EQ(image, qontest::ReadU16File(Path("t.u16")));
}

}  // namespace
