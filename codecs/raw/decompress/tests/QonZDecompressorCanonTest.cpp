// The CRW decompressor against files of known values: dcraw and LibRaw
// decode the same files to the same values, and synthetic streams cover the
// block rules, the low-bits decision and damaged data.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "codecs/raw/decompress/QonZDecompressorCanon.h"
#include "codecs/raw/decompress/tests/RawTestFiles.h"
#include "codecs/raw/decompress/tests/RawTestStorage.h"
#include "codecs/raw/decompress/tests/RawToolSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_rawtest::CrwFile;

// Smooth 10-bit values with noise, so that runs, long and short codes occur.
CrwFile MakeCrw(int width, int height, int set, bool lowBits, uint32_t seed) {
  CrwFile f;
  f.width = width;
  f.height = height;
  f.tableSet = set;
  f.lowBits = lowBits;
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int v = 300 + (x * 3 + y * 5) % 400;
      if (rng() % 3 == 0) v += int(rng() % 200) - 100;
      if (rng() % 97 == 0) v = int(rng() % 1024);
      if ((x / 64) % 5 == 2) v = 600;  // flat stretches: runs of zeros and end-of-block
      f.values.push_back(uint16_t(v));
      f.low.push_back(uint8_t(rng() & 3));
    }
  }
  return f;
}

// The rows we decode from the file, the camera model id set before the first
// row; damage answered through *damage.
std::vector<uint16_t> Decode(const std::vector<uint8_t>& file, int width, int height, int set, uint32_t modelId,
                             uint32_t* damage = nullptr, bool* lowBits = nullptr, int64_t dataEnd = -1) {
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  storage.Seek(int32_t(qon_rawtest::kCrwHeapStart), QON_SEEK_BEGIN);
  QonZDecompressorCanon dec;
  CrwDecodeParam param;
  param.tableSet = uint32_t(set);
  param.dataOffset = qon_rawtest::kCrwDataOffset;
  EXPECT_EQ(dec.Begin(&storage, &param, sizeof param), 0);
  dec.cameraModelId = modelId;
  dec.SetDataEnd(dataEnd);
  std::vector<uint16_t> out(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) EXPECT_EQ(dec.ReadLine(out.data() + size_t(y) * size_t(width), width, height), 0);
  if (damage) *damage = dec.GetDamage();
  if (lowBits) *lowBits = dec.HasLowBits();
  dec.End();
  return out;
}

std::vector<uint16_t> Expected(const CrwFile& f) {
  std::vector<uint16_t> e;
  for (size_t i = 0; i < f.values.size(); ++i) e.push_back(uint16_t(f.values[i] * 4 + (f.lowBits ? f.low[i] : 0)));
  return e;
}

TEST(QonZDecompressorCanon, TheRecordsEndBoundsTheStreamAndValuesStayInTenBits) {
  struct Case {
    const char* name;
    int64_t endFromCodes;  // the record's end from the codes' end
    uint8_t between;       // the bytes from the codes' end to the record's end
    bool outOfRange;       // one value above 1023
    uint32_t damage;
  };
  const Case cases[] = {
      {"the codes exactly", 0, 0, false, 0},
      {"zero bytes after the codes", 200, 0x00, false, 0},
      {"fill bytes after the codes", 200, 0xFF, false, 0},
      {"a few bytes after the codes", 12, 0x5A, false, 0},
      {"codes after the codes", 200, 0x5A, false, QON_RAW_DAMAGE_ENDED_SHORT},
      {"a record short of the codes", -8, 0, false, QON_RAW_DAMAGE_DATA_ENDED},
      {"a value above 1023", 0, 0, true, QON_RAW_DAMAGE_IMPOSSIBLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrwFile f = MakeCrw(128, 24, 1, true, 5);
    if (c.outOfRange) f.values[700] = 1100;
    std::vector<uint8_t> file = qon_rawtest::WriteCrw(f);
    const size_t codesEnd = qon_rawtest::kCrwHeapStart + size_t(qon_rawtest::kCrwDataOffset) + 128 * 24 / 4 +
                            qon_rawtest::EncodeCrwData(f.values, 128, 24, 1).size();
    const int64_t end = int64_t(codesEnd) + c.endFromCodes;
    ASSERT_LT(size_t(end) + 64, file.size());
    for (int64_t i = int64_t(codesEnd); i < end; ++i) file[size_t(i)] = c.between;
    uint32_t damage = 7;
    const std::vector<uint16_t> out = Decode(file, 128, 24, 1, 0, &damage, nullptr, end);
    EXPECT_EQ(damage, c.damage);
    if (c.damage == 0) {
      EXPECT_EQ(out, Expected(f));
    }
  }
}

TEST(QonZDecompressorCanon, AMarkerOnlyEndsTheCodes) {
  // The camera ends the codes with an end marker (0xFF 0xD9); the same two
  // bytes written over codes inside the stream are damage.
  CrwFile f = MakeCrw(128, 24, 1, true, 5);
  const std::vector<uint8_t> intact = qon_rawtest::WriteCrw(f);
  const size_t codesStart = qon_rawtest::kCrwHeapStart + size_t(qon_rawtest::kCrwDataOffset) + 128 * 24 / 4;
  const size_t codesEnd = codesStart + qon_rawtest::EncodeCrwData(f.values, 128, 24, 1).size();
  struct Case {
    const char* name;
    size_t at;
    uint32_t damage;
  };
  const Case cases[] = {
      {"after the codes", codesEnd, 0},
      {"inside the codes", codesStart + (codesEnd - codesStart) / 2, QON_RAW_DAMAGE_MARKER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = intact;
    file[c.at] = 0xFF;
    file[c.at + 1] = 0xD9;
    uint32_t damage = 7;
    const std::vector<uint16_t> out = Decode(file, 128, 24, 1, 0, &damage, nullptr, int64_t(codesEnd) + 2);
    EXPECT_EQ(damage & QON_RAW_DAMAGE_MARKER, c.damage);
    if (c.damage == 0) {
      EXPECT_EQ(damage, 0u);
      EXPECT_EQ(out, Expected(f));
    }
  }
}

TEST(QonZDecompressorCanon, MatchesDcrawAndLibRawForEveryTableSet) {
  bool dcraw = qon_rawtest::HaveTool("dcraw"), libraw = qon_rawtest::HaveTool("unprocessed_raw");
  qon_test::TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  for (int set = 0; set < 3; ++set) {
    for (bool lowBits : {false, true}) {
      SCOPED_TRACE("set " + std::to_string(set) + (lowBits ? " with low bits" : " without low bits"));
      CrwFile f = MakeCrw(128, 24, set, lowBits, uint32_t(set * 2 + lowBits));
      std::vector<uint8_t> file = qon_rawtest::WriteCrw(f);
      std::vector<uint16_t> expected = Expected(f);
      uint32_t damage = 1;
      bool decided = !lowBits;
      EXPECT_EQ(Decode(file, f.width, f.height, set, 0, &damage, &decided), expected);
      EXPECT_EQ(damage, 0u);
      EXPECT_EQ(decided, lowBits);
      // The tools give 10-bit values where the data carry no low bits.
      std::vector<uint16_t> tools = expected;
      if (!lowBits)
        for (uint16_t& v : tools) v /= 4;
      std::string path = tmp.File("s" + std::to_string(set) + (lowBits ? "l" : "n") + ".crw");
      qon_rawtest::WriteAllBytes(path, file);
      if (dcraw) {
        qon_rawtest::Pnm p = qon_rawtest::RunDcraw(path);
        ASSERT_EQ(p.width, f.width);
        ASSERT_EQ(p.height, f.height);
        EXPECT_EQ(p.values, tools);
      }
      if (libraw) {
        qon_rawtest::Pnm p = qon_rawtest::RunUnprocessedRaw(path);
        ASSERT_EQ(p.width, f.width);
        ASSERT_EQ(p.height, f.height);
        EXPECT_EQ(p.values, tools);
      }
    }
  }
  if (!dcraw || !libraw) QON_SKIP_WITHOUT_TOOL("unprocessed_raw or dcraw", "libraw-bin dcraw");
}

}  // namespace

namespace {

using qon_rawtest::CrwEncoder;
using qon_rawtest::FailingStorage;

// Rows decoded from raw Huffman data placed at 540 of a blank file (no low
// bits: a model id that has none).
std::vector<uint16_t> DecodeStream(const std::vector<uint8_t>& data, int width, int height, uint32_t* damage) {
  std::vector<uint8_t> file(540, 0);
  file.insert(file.end(), data.begin(), data.end());
  file.resize(file.size() + 64, 0);
  return Decode(file, width, height, 0, 0x1100000, damage);
}

TEST(QonZDecompressorCanon, RoundTripsWidthsAcrossBlockAndRowEnds) {
  // 96 and 40: blocks run across row ends and the bases restart mid-block;
  // 20 rows: the last 8-row group is cut short.
  struct Case {
    int width, height, set;
    bool lowBits;
  } cases[] = {{96, 16, 1, false}, {40, 20, 2, true}, {8, 8, 0, false}, {64, 32, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    CrwFile f = MakeCrw(c.width, c.height, c.set, c.lowBits, uint32_t(c.width));
    uint32_t damage = 1;
    EXPECT_EQ(Decode(qon_rawtest::WriteCrw(f), c.width, c.height, c.set, 0, &damage), Expected(f));
    EXPECT_EQ(damage, 0u);
  }
}

TEST(QonZDecompressorCanon, WidthNotMultipleOfEightDecodesWholeBlocksOnly) {
  // 100 columns: 12 blocks cover 768 of the 800 values of each 8 rows; the
  // rest of the row buffer was never decoded and stays 0.
  CrwFile f = MakeCrw(100, 16, 0, false, 5);
  std::vector<uint16_t> expected = Expected(f);
  for (size_t i = 0; i < expected.size(); ++i)
    if (i % 800 >= 768) expected[i] = 0;
  uint32_t damage = 1;
  EXPECT_EQ(Decode(qon_rawtest::WriteCrw(f), 100, 16, 0, 0, &damage), expected);
  EXPECT_EQ(damage, 0u);
}

TEST(QonZDecompressorCanon, TableSetAboveTwoCountsAsTwo) {
  CrwFile f = MakeCrw(64, 8, 2, false, 9);
  EXPECT_EQ(Decode(qon_rawtest::WriteCrw(f), 64, 8, 7, 0), Expected(f));
}

TEST(QonZDecompressorCanon, RunPastTheBlockEndStoresNothing) {
  // Block 0: first difference 0 (symbol 0 does not end the block), three
  // runs of sixteen zeros, then run 15 with one bit, which carries the
  // position to 64: the bit is read and thrown away, and block 1 follows in
  // step.
  CrwEncoder enc(64, 0);
  enc.Symbol(true, 0);
  for (int k = 0; k < 3; ++k) enc.Symbol(false, 0xF0);
  enc.Symbol(false, 0xF1);
  enc.Bits(1, 1);
  int32_t flat[64];
  std::fill(std::begin(flat), std::end(flat), 512);
  enc.Follow(flat);
  std::vector<uint16_t> rest;
  for (int b = 1; b < 8; ++b) {
    int32_t v[64];
    for (int i = 0; i < 64; ++i) v[i] = 100 + b * 50 + (i * 13) % 97;
    enc.Block(v);
    rest.insert(rest.end(), v, v + 64);
  }
  uint32_t damage = 1;
  std::vector<uint16_t> out = DecodeStream(enc.Finish(), 64, 8, &damage);
  EXPECT_EQ(damage, 0u);
  EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + 64), std::vector<uint16_t>(64, 2048));
  for (uint16_t& v : rest) v = uint16_t(v * 4);
  EXPECT_EQ(std::vector<uint16_t>(out.begin() + 64, out.end()), rest);
}

TEST(QonZDecompressorCanon, CodeNoSymbolOwnsEndsTheBlockAndIsReported) {
  // Sixteen one bits are no code of a later-coefficient table.
  CrwEncoder enc(64, 0);
  enc.Symbol(true, 3);
  enc.Bits(7, 3);
  enc.Bits(0xFFFF, 16);
  int32_t v[64];
  std::fill(std::begin(v), std::end(v), 519);
  v[0] = 519;
  enc.Follow(v);  // the block ended after its first difference: 512 + 7 on even places
  for (int i = 1; i < 64; i += 2) v[i] = 512;
  uint32_t damage = 0;
  std::vector<uint16_t> out = DecodeStream(enc.Finish(), 64, 8, &damage);
  EXPECT_EQ(damage & QON_RAW_DAMAGE_UNKNOWN_CODE, QON_RAW_DAMAGE_UNKNOWN_CODE);
  EXPECT_EQ(out[0], 519 * 4);
  EXPECT_EQ(out[1], 512 * 4);
}

TEST(QonZDecompressorCanon, CameraModelIdDecidesLowBitsBeforeTheScan) {
  CrwFile with = MakeCrw(64, 8, 0, true, 1), without = MakeCrw(64, 8, 0, false, 2);
  std::vector<uint8_t> withFile = qon_rawtest::WriteCrw(with), withoutFile = qon_rawtest::WriteCrw(without);
  struct Case {
    uint32_t id;
    int lowBits;  // 1 yes, 0 no, -1 as the data say
  } cases[] = {{0x1100000, 0},  {0x1110000, 0},  {0x1120000, 0},  {0x3010000, 0},    {0x4040000, 0},
               {0x1140000, 1},  {0x1190000, 1},  {0x1210000, 1},  {0x1290000, 1},    {0x1310000, 1},
               {0x1370000, 1},  {0x1400000, 1},  {0x1668000, 1},  {0x80000168, 1},   {0x80000170, 1},
               {0, -1},         {0x1150000, -1}, {0xFFFFFFFF, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    bool a = false, b = true;
    Decode(withFile, 64, 8, 0, c.id, nullptr, &a);
    Decode(withoutFile, 64, 8, 0, c.id, nullptr, &b);
    EXPECT_EQ(a, c.lowBits != 0);
    EXPECT_EQ(b, c.lowBits == 1);
  }
}

TEST(QonZDecompressorCanon, TruncatedDataKeepRowsAndReportDamage) {
  CrwFile f = MakeCrw(128, 24, 1, false, 3);
  std::vector<uint8_t> file = qon_rawtest::WriteCrw(f);
  size_t end = 540 + qon_rawtest::EncodeCrwData(f.values, 128, 24, 1).size();
  // Data ending exactly where the codes end are whole, though the bit
  // buffer reads ahead.
  for (size_t cut : {end, end - 3, end / 2 + 300, size_t(600)}) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> part(file.begin(), file.begin() + long(cut));
    uint32_t damage = 0;
    std::vector<uint16_t> out = Decode(part, 128, 24, 1, 0x1100000, &damage);
    EXPECT_EQ(damage, cut == end ? 0u : QON_RAW_DAMAGE_DATA_ENDED);
    if (cut == end) {
      EXPECT_EQ(out, Expected(f));
    }
  }
  // A storage that fails in the middle of the data.
  FailingStorage storage(file, int32_t(end / 2));
  storage.Seek(26, QON_SEEK_BEGIN);
  QonZDecompressorCanon dec;
  CrwDecodeParam param{1, 0, 514};
  ASSERT_EQ(dec.Begin(&storage, &param, sizeof param), 0);
  dec.cameraModelId = 0x1100000;
  std::vector<uint16_t> row(128);
  for (int y = 0; y < 24; ++y) EXPECT_EQ(dec.ReadLine(row.data(), 128, 24), 0);
  EXPECT_EQ(dec.GetDamage(), QON_RAW_DAMAGE_DATA_ENDED);
}

TEST(QonZDecompressorCanon, ShortLowBitsReadLeavesTenBitRows) {
  CrwFile f = MakeCrw(64, 16, 0, true, 4);
  std::vector<uint8_t> file = qon_rawtest::WriteCrw(f);
  // The low bits of rows 8..15 start at 26 + 2 x 64; reads there fail, the
  // Huffman data (further on) stay readable for a listed model (no scan).
  struct Window : FailingStorage {
    using FailingStorage::FailingStorage;
    int16_t Read(void* dst, int32_t* length) override {
      if (Tell() >= 26 + 128 && Tell() < 540) {
        *length = 0;
        return QON_STORAGE_ERR_READ;
      }
      return FailingStorage::Read(dst, length);
    }
  } storage(file, int32_t(file.size()));
  storage.Seek(26, QON_SEEK_BEGIN);
  QonZDecompressorCanon dec;
  CrwDecodeParam param{0, 0, 514};
  ASSERT_EQ(dec.Begin(&storage, &param, sizeof param), 0);
  dec.cameraModelId = 0x1140000;
  std::vector<uint16_t> out(64 * 16);
  for (int y = 0; y < 16; ++y) dec.ReadLine(out.data() + 64 * y, 64, 16);
  EXPECT_EQ(dec.GetDamage(), QON_RAW_DAMAGE_LOW_BITS_SHORT);
  std::vector<uint16_t> expected = Expected(f);
  for (size_t i = 64 * 8; i < expected.size(); ++i) expected[i] = f.values[i];
  EXPECT_EQ(out, expected);
}

TEST(QonZDecompressorCanon, RefusesMissingStorageOrShortParameters) {
  std::vector<uint8_t> file(1024, 0);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonZDecompressorCanon dec;
  CrwDecodeParam param;
  EXPECT_EQ(dec.Begin(nullptr, &param, sizeof param), -1);
  EXPECT_EQ(dec.Begin(&storage, &param, 11), -1);
  EXPECT_EQ(dec.Begin(&storage, nullptr, 12), -1);
  // Rows without a begun image are zeros, reported as missing data.
  std::vector<uint16_t> row(16, 7);
  EXPECT_EQ(dec.ReadLine(row.data(), 16, 8), 0);
  EXPECT_EQ(row, std::vector<uint16_t>(16, 0));
  EXPECT_EQ(dec.GetDamage(), QON_RAW_DAMAGE_DATA_ENDED);
  EXPECT_EQ(dec.End(), 0);
}

TEST(QonZDecompressorCanon, DataStartPast32BitsReadsNothing) {
  std::vector<uint8_t> file(1024, 0);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonZDecompressorCanon dec;
  CrwDecodeParam param{0, 0, 0x7FFFFF00};
  ASSERT_EQ(dec.Begin(&storage, &param, sizeof param), 0);
  dec.cameraModelId = 0x1140000;
  std::vector<uint16_t> row(64, 7);
  // The low-bits area pushes the data start past 32 bits: nothing to read.
  EXPECT_EQ(dec.ReadLine(row.data(), 64, 0x7FFFFFFF), 0);
  EXPECT_TRUE(dec.GetDamage() & QON_RAW_DAMAGE_DATA_ENDED);
}

}  // namespace
