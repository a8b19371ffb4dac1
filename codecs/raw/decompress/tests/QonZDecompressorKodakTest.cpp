// The DCR decompressor against files of known values: dcraw and LibRaw
// decode the CFA files, dcraw the coded YCbCr and RGB files, to the same
// values; synthetic streams cover plain RGB blocks, odd widths, the curve
// limits and storage errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "codecs/raw/decompress/QonZDecompressorKodak.h"
#include "codecs/raw/decompress/tests/RawTestFiles.h"
#include "codecs/raw/decompress/tests/RawTestStorage.h"
#include "codecs/raw/decompress/tests/RawToolSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_rawtest::DcrFile;

// Values of the given bits with smooth parts and noise.
DcrFile MakeDcr(int photometric, int width, int height, int bits, uint32_t seed) {
  // The generator has a fixed seed, so a given set of arguments gives the same picture on each run
  // and a failure can be repeated.
  DcrFile f;
  f.photometric = photometric;
  f.width = width;
  f.height = height;
  std::mt19937 rng(seed);
  int max = (1 << bits) - 1;
  // RGB stores three values per pixel in f.values. CFA and YCbCr store one, with YCbCr chroma kept
  // apart in f.cb and f.cr.
  int channels = photometric == 2 ? 3 : 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        // With 12 bits, max is 4095 and the smooth part runs from 511 to 2557, so it never leaves
        // the range. About a third of the values are then replaced by noise over the full 0..max.
        int v = (x * 5 + y * 9 + c * 100) % (max / 2) + max / 8;
        if (rng() % 3 == 0) v = int(rng() % uint32_t(max + 1));
        f.values.push_back(uint16_t(v));
      }
    }
  }
  if (photometric == 6) {
    // Each 2x2 group of pixels shares one Cb and one Cr, and odd sizes round up: 255x25 needs 128
    // x 13 entries. KnownPixels must use the same rounding to find them again.
    int pairs = (width + 1) / 2, rowPairs = (height + 1) / 2;
    for (int i = 0; i < pairs * rowPairs; ++i) {
      f.cb.push_back(uint16_t(rng() % 200));
      f.cr.push_back(uint16_t(rng() % 200));
    }
  }
  return f;
}

// Plain blocks start with a value whose top nibble is above 12.
void MakePlain(DcrFile& f, int row, int block) {
  // Call this before WriteDcr, since both the block list and the changed value go into the file.
  // The index counts one value per pixel and 256 pixels per block, so it fits CFA only: width 258,
  // row 0, block 1 is value 256, the first of a two-pixel block.
  f.plainBlocks.push_back({row, block});
  f.values[size_t(row) * size_t(f.width) + size_t(block) * 256] = 0xE12;
}

// What one pass over a file gave: the rows end to end, one status per ReadLine call, and the
// damage flags read before End.
struct Decoded {
  std::vector<uint16_t> values;
  std::vector<int16_t> statuses;
  uint32_t damage = 0;
};

// A negative rows reads the whole image. A larger count than f.height would write past the values,
// which are sized for the image's own height.
Decoded Decode(const std::vector<uint8_t>& file, const DcrFile& f, int rows = -1) {
  Decoded d;
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  // Begin is given no offset, so the storage has to stand at the first data byte beforehand.
  storage.Seek(int32_t(f.dataOffset), QON_SEEK_BEGIN);
  QonZDecompressorKodak dec;
  EXPECT_EQ(dec.Begin(&storage, 65000, f.photometric, f.width, f.height, f.bigEndian), 0);
  // A CFA row has one value per pixel, while YCbCr and RGB rows have three interleaved ones.
  size_t per = size_t(f.width) * (f.photometric == 32803 ? 1 : 3);
  d.values.assign(per * size_t(f.height), 0);
  for (int y = 0; y < (rows < 0 ? f.height : rows); ++y) d.statuses.push_back(dec.ReadLine(d.values.data() + per * size_t(y)));
  d.damage = dec.GetDamage();
  dec.End();
  return d;
}

// Our YCbCr and RGB pixels as the tool's RGB: YCbCr through its colour rule,
// RGB with the stream's channel order restored.
std::vector<uint16_t> AsToolRgb(const std::vector<uint16_t>& ours, int photometric) {
  std::vector<uint16_t> rgb;
  for (size_t i = 0; i + 2 < ours.size(); i += 3) {
    if (photometric == 2) {
      rgb.insert(rgb.end(), {ours[i + 2], ours[i + 1], ours[i]});
      continue;
    }
    // The row buffer is unsigned, so chroma goes back through int16_t to recover negative
    // differences.
    int y = ours[i], cb = int16_t(ours[i + 1]), cr = int16_t(ours[i + 2]);
    // For Y 1000, Cb 100 and Cr 50, the shift gives 152 >> 2 = 38, so g is 962, b is 1062 and r is
    // 1012. The clamp matters for dark pixels: Y 0 with both chroma values at 199 gives g = -100,
    // which becomes 0.
    int g = y - ((cb + cr + 2) >> 2), b = g + cb, r = g + cr;
    for (int v : {r, g, b}) rgb.push_back(uint16_t(std::clamp(v, 0, 4095)));
  }
  return rgb;
}

// The pixels we should decode: YCbCr as (Y, Cb, Cr), RGB as the stream's
// three values reversed.
std::vector<uint16_t> KnownPixels(const DcrFile& f) {
  std::vector<uint16_t> out;
  int pairs = (f.width + 1) / 2;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      size_t i = size_t(y) * size_t(f.width) + size_t(x);
      if (f.photometric == 6) {
        // Rows 2k and 2k+1 use the same chroma row. At width 255 the pixel x 254, y 3 takes entry
        // 1 * 128 + 127 = 255.
        size_t c = size_t(y / 2) * size_t(pairs) + size_t(x / 2);
        out.insert(out.end(), {f.values[i], f.cb[c], f.cr[c]});
      } else {
        out.insert(out.end(), {f.values[3 * i + 2], f.values[3 * i + 1], f.values[3 * i]});
      }
    }
  }
  return out;
}

TEST(QonZDecompressorKodak, CfaMatchesDcrawAndLibRaw) {
  bool dcraw = qon_rawtest::HaveTool("dcraw"), libraw = qon_rawtest::HaveTool("unprocessed_raw");
  qon_test::TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  // Both widths leave a short last block after the full 256 pixels: 4 pixels for 260 and 132 for
  // 388.
  for (int width : {260, 388}) {
    SCOPED_TRACE("width " + std::to_string(width));
    DcrFile f = MakeDcr(32803, width, 24, 12, uint32_t(width));
    MakePlain(f, 1, 0);
    MakePlain(f, 5, 1);
    std::vector<uint8_t> file = qon_rawtest::WriteDcr(f);
    ASSERT_TRUE(f.ok);
    Decoded d = Decode(file, f);
    // MakePlain changed f.values itself, so the plain blocks need no special case in the
    // comparison.
    EXPECT_EQ(d.values, f.values);
    EXPECT_EQ(d.statuses, std::vector<int16_t>(size_t(f.height), 0));
    EXPECT_EQ(d.damage, 0u);
    std::string path = tmp.File("w" + std::to_string(width) + ".dcr");
    qon_rawtest::WriteAllBytes(path, file);
    if (dcraw) {
      qon_rawtest::Pnm p = qon_rawtest::RunDcraw(path);
      ASSERT_EQ(p.width, f.width);
      ASSERT_EQ(p.height, f.height);
      EXPECT_EQ(p.values, f.values);
    }
    if (libraw) {
      qon_rawtest::Pnm p = qon_rawtest::RunUnprocessedRaw(path);
      ASSERT_EQ(p.width, f.width);
      ASSERT_EQ(p.height, f.height);
      EXPECT_EQ(p.values, f.values);
    }
  }
  // The skip comes last so that the comparison with the known values runs even where a tool is
  // missing.
  if (!dcraw || !libraw) QON_SKIP_WITHOUT_TOOL("unprocessed_raw or dcraw", "libraw-bin dcraw");
}

TEST(QonZDecompressorKodak, CodedYCbCrAndRgbMatchDcraw) {
  if (!qon_rawtest::HaveTool("dcraw")) QON_SKIP_WITHOUT_TOOL("dcraw", "dcraw");
  qon_test::TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  struct Case {
    int photometric, width;
  } cases[] = {{6, 256}, {2, 256}, {2, 260}, {2, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.photometric) + " width " + std::to_string(c.width));
    // YCbCr stays at 10 bits so that Y plus chroma is at most 1023 + 199 = 1222, far below the
    // 4095 clamp in AsToolRgb.
    DcrFile f = MakeDcr(c.photometric, c.width, 24, c.photometric == 6 ? 10 : 12, uint32_t(c.width));
    f.stripByteCounts = false;
    std::vector<uint8_t> file = qon_rawtest::WriteDcr(f);
    ASSERT_TRUE(f.ok);
    Decoded d = Decode(file, f);
    EXPECT_EQ(d.statuses, std::vector<int16_t>(size_t(f.height), 0));
    EXPECT_EQ(d.values, KnownPixels(f));
    std::string path = tmp.File("k" + std::to_string(c.photometric) + "w" + std::to_string(c.width) + ".dcr");
    qon_rawtest::WriteAllBytes(path, file);
    qon_rawtest::Pnm p = qon_rawtest::RunDcraw(path);
    ASSERT_EQ(p.width, f.width);
    ASSERT_EQ(p.height, f.height);
    ASSERT_EQ(p.channels, 3);
    // The tool only gives RGB, so our pixels are converted before the comparison. They were
    // already checked unconverted against KnownPixels, which separates a decoding error from one
    // in the colour rule.
    EXPECT_EQ(p.values, AsToolRgb(d.values, c.photometric));
  }
}

}  // namespace

namespace {

TEST(QonZDecompressorKodak, RoundTripsOddWidthsAndPlainBlocks) {
  struct Case {
    int photometric, width, height;
    std::vector<std::pair<int, int>> plain;
    bool bigEndian;
  } cases[] = {
      {32803, 258, 6, {{0, 1}, {2, 0}}, false},  // a 2-pixel last block, plain too
      {32803, 261, 5, {{1, 1}}, true},           // odd width; plain values big-endian
      {32803, 4, 3, {{2, 0}}, false},            // n mod 8 = 4 blocks, coded and plain
      {32803, 3, 2, {}, false},
      {6, 255, 25, {}, false},  // odd width and height
      {6, 2, 2, {}, false},
      {2, 259, 4, {{1, 0}, {2, 1}, {3, 0}}, false},  // plain RGB blocks
      {2, 1, 3, {{1, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.photometric) + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    DcrFile f = MakeDcr(c.photometric, c.width, c.height, 12, uint32_t(c.width + c.height));
    f.bigEndian = c.bigEndian;
    // Only CFA needs a marking first value. For RGB the block is just listed, as MakePlain's index
    // would land on the wrong value with three values per pixel.
    for (auto [row, block] : c.plain) {
      if (c.photometric == 32803) {
        MakePlain(f, row, block);
      } else {
        f.plainBlocks.push_back({row, block});
      }
    }
    std::vector<uint8_t> file = qon_rawtest::WriteDcr(f);
    ASSERT_TRUE(f.ok);
    Decoded d = Decode(file, f);
    EXPECT_EQ(d.statuses, std::vector<int16_t>(size_t(f.height), 0));
    EXPECT_EQ(d.damage, 0u);
    EXPECT_EQ(d.values, c.photometric == 32803 ? f.values : KnownPixels(f));
  }
}

TEST(QonZDecompressorKodak, ShorterCurveClampsToItsLastEntry) {
  DcrFile f = MakeDcr(32803, 64, 2, 12, 3);
  std::vector<uint8_t> file = qon_rawtest::WriteDcr(f);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  storage.Seek(int32_t(f.dataOffset), QON_SEEK_BEGIN);
  QonZDecompressorKodak dec;
  ASSERT_EQ(dec.Begin(&storage, 65000, 32803, 64, 2, 0), 0);
  ASSERT_EQ(dec.curve.GetCount(), 4096);
  // The curve is replaced after Begin, which fills in its own 4096 entries, and before the first
  // row is read.
  dec.curve.Alloc(100, true);
  for (int i = 0; i < 100; ++i) dec.curve.GetData()[i] = uint16_t(5000 + i);
  std::vector<uint16_t> row(64);
  for (int y = 0; y < 2; ++y) {
    ASSERT_EQ(dec.ReadLine(row.data()), 0);
    // A value of 50 gives 5050, and 99 or more gives 5099. The smooth values start at 511 and so
    // all clamp; only noise below 99 picks an earlier entry.
    for (int x = 0; x < 64; ++x) EXPECT_EQ(row[size_t(x)], 5000 + std::min<int>(f.values[size_t(y * 64 + x)], 99));
  }
  // One more row than the image has.
  EXPECT_EQ(dec.ReadLine(row.data()), -1);
}

// A read error must come back as the row's status, set the damage flag, and leave the row position
// where it was, for all three kinds.
TEST(QonZDecompressorKodak, StorageErrorEndsTheRowUncounted) {
  for (int kind : {32803, 6, 2}) {
    SCOPED_TRACE(kind);
    DcrFile f = MakeDcr(kind, 300, 4, 10, 8);
    std::vector<uint8_t> file = qon_rawtest::WriteDcr(f);
    // Fail within the second row (pair), past its first block.
    int32_t failAt = int32_t(f.dataOffset + (file.size() - f.dataOffset) * 5 / 8);
    qon_rawtest::FailingStorage storage(file, failAt);
    storage.Seek(int32_t(f.dataOffset), QON_SEEK_BEGIN);
    QonZDecompressorKodak dec;
    ASSERT_EQ(dec.Begin(&storage, 65000, kind, 300, 4, 0), 0);
    size_t per = kind == 32803 ? 300 : 900;
    std::vector<uint16_t> row(per);
    // The loop keeps the first status that is not 0, so the check below can tell a storage error
    // from the -1 of a refused call.
    int16_t st = 0;
    int rows = 0;
    while ((st = dec.ReadLine(row.data())) == 0) ++rows;
    EXPECT_EQ(st, QON_STORAGE_ERR_READ);
    EXPECT_LT(rows, 4);
    EXPECT_EQ(dec.GetDamage(), QON_RAW_DAMAGE_DATA_ENDED);
    // The failed row is not counted: asking again reads again.
    int32_t reads = storage.reads;
    EXPECT_EQ(dec.ReadLine(row.data()), QON_STORAGE_ERR_READ);
    // A higher read count shows that the second call went back to the storage and did not just
    // repeat a stored status.
    EXPECT_GT(storage.reads, reads);
  }
}

// Two rows share their chroma and are decoded together: the even row's call reads the data for
// both, and the odd row's call hands out what is already in memory.
TEST(QonZDecompressorKodak, SecondRowOfAYCbCrPairComesWithoutReading) {
  DcrFile f = MakeDcr(6, 20, 4, 10, 6);
  std::vector<uint8_t> file = qon_rawtest::WriteDcr(f);
  qon_rawtest::FailingStorage storage(file, int32_t(file.size()));
  storage.Seek(int32_t(f.dataOffset), QON_SEEK_BEGIN);
  QonZDecompressorKodak dec;
  ASSERT_EQ(dec.Begin(&storage, 0, 6, 20, 4, 0), 0);
  std::vector<uint16_t> row(60);
  std::vector<uint16_t> known = KnownPixels(f);
  for (int y = 0; y < 4; ++y) {
    // The count is taken anew before each row, so the check on odd rows covers that one call
    // alone.
    int32_t reads = storage.reads;
    ASSERT_EQ(dec.ReadLine(row.data()), 0);
    if (y & 1) {
      EXPECT_EQ(storage.reads, reads);
    }
    EXPECT_EQ(row, std::vector<uint16_t>(known.begin() + 60 * y, known.begin() + 60 * (y + 1)));
  }
}

// One decompressor goes through refused calls, a begun image, End and a new Begin. No row is ever
// decoded, so the zero bytes in the storage do not matter.
TEST(QonZDecompressorKodak, BeginAndReadLineRefuseWrongStates) {
  std::vector<uint8_t> data(64, 0);
  QonZStorageMemBrowse storage(data.data(), int32_t(data.size()));
  QonZDecompressorKodak dec;
  std::vector<uint16_t> row(24);
  EXPECT_EQ(dec.ReadLine(row.data()), -1);
  for (int kind : {0, 1, 3, 32767, 32804}) EXPECT_EQ(dec.Begin(&storage, 65000, kind, 8, 2, 0), -1);
  EXPECT_EQ(dec.Begin(nullptr, 65000, 2, 8, 2, 0), -1);
  // The refused Begin calls above must leave the object unbegun, or this one would be refused as
  // well.
  ASSERT_EQ(dec.Begin(&storage, 65000, 2, 8, 2, 0), 0);
  // A second Begin without End between is refused, even with the same parameters.
  EXPECT_EQ(dec.Begin(&storage, 65000, 2, 8, 2, 0), -1);
  dec.End();
  EXPECT_EQ(dec.ReadLine(row.data()), -1);
  EXPECT_EQ(dec.curve.GetCount(), 0);
  // After End the same object takes an image of another kind. It is then destroyed while still
  // begun, so the destructor also has to cope without End.
  ASSERT_EQ(dec.Begin(&storage, 65000, 32803, 8, 2, 0), 0);
}

}  // namespace
