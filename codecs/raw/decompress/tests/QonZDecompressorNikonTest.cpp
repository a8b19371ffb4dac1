// The NEF decompressor against files of known values: dcraw and LibRaw give
// curve[value] for the same files; synthetic streams cover the predictors,
// the curve limits and truncated data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStopRequest.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "codecs/raw/decompress/QonZDecompressorNikon.h"
#include "codecs/raw/decompress/tests/RawTestFiles.h"
#include "codecs/raw/decompress/tests/RawTestStorage.h"
#include "codecs/raw/decompress/tests/RawToolSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_rawtest::NefFile;

// Checks the decoder on samples whose curve indices are known beforehand. On the usual path
// MakeNef makes samples, seeds and a curve, the test-side writer codes them as a file or a bare
// stream, ParamOf passes on seeds and curve, and Decode runs Begin, one ReadLine per row,
// GetDamage and End. Two results are kept apart: the status a call returns, which stays 0 for
// damaged data, and the damage flags, which tell what was wrong with it. Tests that need an empty
// row, another storage or calls out of order drive the decoder themselves.
NefFile MakeNef(int width, int height, int curveLength, uint32_t seed) {
  NefFile f;
  f.width = width;
  f.height = height;
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int v = (x * 7 + y * 3) % curveLength;
      // About one sample in four jumps to a random index, which brings in long differences. In the
      // plain pattern, samples two columns apart differ by just 14 until the modulo wraps.
      if (rng() % 4 == 0) v = int(rng() % uint32_t(curveLength));
      f.values.push_back(uint16_t(v));
    }
  }
  // WriteNef stores each seed in 16 bits, so seeds must stay within that range; these run from 0
  // to 2047.
  for (int k = 0; k < 4; ++k) f.seeds[k] = int32_t(rng() % 2048);
  // Strictly rising: a flat top makes the tools shorten the curve.
  for (int i = 0; i < curveLength; ++i) f.curve.push_back(uint16_t(i * 3 + (i * i) / 700));
  return f;
}

// Rows are packed without gaps, row y starting at y * width. The checks are EXPECT because ASSERT
// works only in functions that return void; a failed call is therefore recorded and decoding goes
// on. Damage is read after the last row and before End.
std::vector<uint16_t> Decode(const std::vector<uint8_t>& file, size_t offset, int width, int height,
                             const NefDecodeParam* param, uint32_t* damage = nullptr) {
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  storage.Seek(int32_t(offset), QON_SEEK_BEGIN);
  QonZDecompressorNikon dec;
  EXPECT_EQ(dec.Begin(&storage, param), 0);
  std::vector<uint16_t> out(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) EXPECT_EQ(dec.ReadLine(out.data() + size_t(y) * size_t(width), width), 0);
  if (damage) *damage = dec.GetDamage();
  EXPECT_EQ(dec.End(), 0);
  return out;
}

// The result points into f.curve, so f must outlive it and its curve must not grow meanwhile. The
// strip length and row count keep their defaults.
NefDecodeParam ParamOf(const NefFile& f) {
  NefDecodeParam p;
  for (int k = 0; k < 4; ++k) p.seeds[k] = f.seeds[k];
  p.curve = f.curve.data();
  p.curveLength = int32_t(f.curve.size());
  return p;
}

TEST(QonZDecompressorNikon, MatchesDcrawAndLibRaw) {
  bool dcraw = qon_rawtest::HaveTool("dcraw"), libraw = qon_rawtest::HaveTool("unprocessed_raw");
  qon_test::TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  for (int width : {160, 162}) {
    SCOPED_TRACE("width " + std::to_string(width));
    NefFile f = MakeNef(width, 24, 683, uint32_t(width));
    // WriteNef also sets f.dataOffset, so it has to run before Decode uses that offset. With 683
    // curve entries the maker note takes 1414 bytes, and 1024 + 64 + 1414 rounds up to a strip at
    // 4096.
    std::vector<uint8_t> file = qon_rawtest::WriteNef(f);
    std::vector<uint16_t> expected;
    for (uint16_t v : f.values) expected.push_back(f.curve[v]);
    NefDecodeParam param = ParamOf(f);
    // Starts at a non-zero value, so the check for 0 also shows that Decode wrote it.
    uint32_t damage = 1;
    EXPECT_EQ(Decode(file, f.dataOffset, f.width, f.height, &param, &damage), expected);
    EXPECT_EQ(damage, 0u);
    std::string path = tmp.File("w" + std::to_string(width) + ".nef");
    qon_rawtest::WriteAllBytes(path, file);
    if (dcraw) {
      qon_rawtest::Pnm p = qon_rawtest::RunDcraw(path);
      ASSERT_EQ(p.width, f.width);
      ASSERT_EQ(p.height, f.height);
      EXPECT_EQ(p.values, expected);
    }
    if (libraw) {
      qon_rawtest::Pnm p = qon_rawtest::RunUnprocessedRaw(path);
      ASSERT_EQ(p.width, f.width);
      ASSERT_EQ(p.height, f.height);
      EXPECT_EQ(p.values, expected);
    }
  }
  // Comes after the loop so that a missing tool costs only its own comparison: the checks against
  // the known values have already run for both widths.
  if (!dcraw || !libraw) QON_SKIP_WITHOUT_TOOL("unprocessed_raw or dcraw", "libraw-bin dcraw");
}

}  // namespace

namespace {

// Decodes a bare stream (no file around it).
std::vector<uint16_t> DecodeStream(const std::vector<uint8_t>& data, int width, int height,
                                   const NefDecodeParam* param, uint32_t* damage = nullptr) {
  return Decode(data, 0, width, height, param, damage);
}

TEST(QonZDecompressorNikon, WithoutCurveSeedsAreIgnoredAndValuesScaled) {
  NefFile f = MakeNef(34, 6, 4096, 7);
  int32_t zero[4] = {0, 0, 0, 0};
  // Coded from zero seeds. Since every sample builds on one of the four seeds, a decoder that
  // applied the 1000 to 1003 given below would be wrong throughout the image, not just in its
  // first columns.
  std::vector<uint8_t> data = qon_rawtest::EncodeNefData(f.values, 34, 6, zero);
  std::vector<uint16_t> expected;
  for (uint16_t v : f.values) expected.push_back(uint16_t(v * 4));
  EXPECT_EQ(DecodeStream(data, 34, 6, nullptr), expected);
  NefDecodeParam noCurve;
  for (int k = 0; k < 4; ++k) noCurve.seeds[k] = 1000 + k;
  EXPECT_EQ(DecodeStream(data, 34, 6, &noCurve), expected);
}

// A curve of 100 entries (1000 + i) and its parameter block with the seeds.
struct HundredEntryCurve {
  explicit HundredEntryCurve(const int32_t seeds[4]) {
    for (int i = 0; i < 100; ++i) curve.push_back(uint16_t(1000 + i));
    std::copy(seeds, seeds + 4, p.seeds);
    // Taken only once the vector is filled, because push_back may move its buffer.
    p.curve = curve.data();
    p.curveLength = 100;
  }
  std::vector<uint16_t> curve;
  // Points into this object's own curve. A copy of the struct would still point at the original's
  // buffer, so the tests use it where it was built.
  NefDecodeParam p;
};

TEST(QonZDecompressorNikon, CurveEndsClampNegativeAndLargeValues) {
  // Values below 0 give entry 0, values at or past the curve length the last.
  std::vector<int32_t> values = {-5, 3, 7, 200, 99, 100, -1, 0, 12, 400, 50, 1};
  int32_t seeds[4] = {10, 20, 30, 40};
  // The encoder predicts from the unclamped values, so the decoder may clamp only its output. The
  // 7 in column 2 is coded as +12 from -5; a predictor clamped to 0 would turn it into 12.
  std::vector<uint8_t> data = qon_rawtest::EncodeNefData(values, 6, 2, seeds);
  const HundredEntryCurve c(seeds);
  const std::vector<uint16_t>& curve = c.curve;
  const NefDecodeParam& p = c.p;
  std::vector<uint16_t> expected;
  // For example -5 gives entry 0, which is 1000, 12 gives 1012, and 200 gives the last entry,
  // 1099.
  for (int32_t v : values) expected.push_back(curve[size_t(std::clamp(v, 0, 99))]);
  EXPECT_EQ(DecodeStream(data, 6, 2, &p), expected);
}

TEST(QonZDecompressorNikon, ValuesPastTheCurveAreDamage) {
  // The camera quantises every sample to an entry of its curve: a value
  // past the curve's end (still 12-bit) comes only from damaged data.
  const int32_t seeds[4] = {10, 20, 30, 40};
  const HundredEntryCurve c(seeds);
  // The last valid index, the first one past the end, and one far past it. The other samples lie
  // within 0 to 99, so this one alone decides the damage.
  for (int32_t top : {99, 100, 700}) {
    SCOPED_TRACE(top);
    const std::vector<int32_t> values = {3, 7, 50, top, 99, 0, 12, 40, 50, 1};
    uint32_t damage = 7;
    DecodeStream(qon_rawtest::EncodeNefData(values, 5, 2, seeds), 5, 2, &c.p, &damage);
    EXPECT_EQ(damage, top < 100 ? 0u : QON_RAW_DAMAGE_IMPOSSIBLE);
  }
}

TEST(QonZDecompressorNikon, EmptyRowStillSwitchesThePredictorPair) {
  // Row 0 has no columns; row 1 then runs on from the odd-row seeds.
  std::vector<uint16_t> values = {500, 600, 510, 590, 520};
  int32_t seeds[4] = {100, 200, 480, 620};
  // Coded as row 1, so the first two differences are 500 - 480 = 20 and 600 - 620 = -20. If the
  // empty row did not switch the pair, the first sample would come out as 100 + 20 = 120.
  std::vector<uint8_t> data = qon_rawtest::EncodeNefData(values, 5, 1, seeds, 1);
  std::vector<uint16_t> curve(1024);
  // An identity curve, so the output can be compared with the indices directly.
  for (size_t i = 0; i < curve.size(); ++i) curve[i] = uint16_t(i);
  NefDecodeParam p;
  std::copy(seeds, seeds + 4, p.seeds);
  p.curve = curve.data();
  p.curveLength = 1024;
  QonZStorageMemBrowse storage(data.data(), int32_t(data.size()));
  QonZDecompressorNikon dec;
  ASSERT_EQ(dec.Begin(&storage, &p), 0);
  std::vector<uint16_t> row(5);
  EXPECT_EQ(dec.ReadLine(row.data(), 0), 0);
  EXPECT_EQ(dec.ReadLine(row.data(), 5), 0);
  EXPECT_EQ(row, values);
  EXPECT_EQ(dec.GetDamage(), 0u);
}

TEST(QonZDecompressorNikon, TruncatedDataReportDamage) {
  NefFile f = MakeNef(64, 16, 4096, 11);
  std::vector<uint8_t> data = qon_rawtest::EncodeNefData(f.values, 64, 16, f.seeds);
  NefDecodeParam p = ParamOf(f);
  // The whole stream, the last two bytes missing, a third of it, and nothing at all. Decode
  // expects status 0 from every call even for the empty stream: missing data show only in the
  // damage.
  for (size_t cut : {data.size(), data.size() - 2, data.size() / 3, size_t(0)}) {
    SCOPED_TRACE(cut);
    uint32_t damage = 7;
    std::vector<uint8_t> part(data.begin(), data.begin() + long(cut));
    std::vector<uint16_t> out = DecodeStream(part, 64, 16, &p, &damage);
    EXPECT_EQ(damage, cut == data.size() ? 0u : QON_RAW_DAMAGE_DATA_ENDED);
  }
  // A storage that fails part way must look like truncated data: rows still return 0 and the same
  // flag is set.
  qon_rawtest::FailingStorage storage(data, int32_t(data.size() / 2));
  QonZDecompressorNikon dec;
  ASSERT_EQ(dec.Begin(&storage, &p), 0);
  std::vector<uint16_t> row(64);
  for (int y = 0; y < 16; ++y) EXPECT_EQ(dec.ReadLine(row.data(), 64), 0);
  EXPECT_EQ(dec.GetDamage(), QON_RAW_DAMAGE_DATA_ENDED);
}

TEST(QonZDecompressorNikon, TheStripsLengthBoundsTheStreamAndValuesStayInTwelveBits) {
  NefFile f = MakeNef(64, 16, 4096, 12);
  const std::vector<uint8_t> data = qon_rawtest::EncodeNefData(f.values, 64, 16, f.seeds);
  const std::vector<uint8_t> codes(200, 0x5A);
  std::vector<uint8_t> padding(300, 0);
  std::fill(padding.begin() + 150, padding.end(), uint8_t(0xFF));
  struct Case {
    const char* name;
    std::vector<uint8_t> after;  // bytes after the codes, inside the length
    int64_t shorter;             // the length given short of the codes by this
    int32_t seedShift;           // the predictors decoded off by this
    uint32_t damage;
  };
  // Bytes left over are not damage in themselves: 12 more bytes of codes pass, and so do 300 bytes
  // of zeros and 0xFF, while 200 bytes of codes are reported.
  const Case cases[] = {
      {"the codes exactly", {}, 0, 0, 0},
      {"a little more than the codes", std::vector<uint8_t>(codes.begin(), codes.begin() + 12), 0, 0, 0},
      {"zero and fill bytes after the codes", padding, 0, 0, 0},
      {"codes after the codes", codes, 0, 0, QON_RAW_DAMAGE_ENDED_SHORT},
      {"a length short of the codes", {}, 8, 0, QON_RAW_DAMAGE_DATA_ENDED},
      {"values above 4095", {}, 0, 4096, QON_RAW_DAMAGE_IMPOSSIBLE},
      {"values below 0", {}, 0, -4096, QON_RAW_DAMAGE_IMPOSSIBLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> stream = data;
    stream.insert(stream.end(), c.after.begin(), c.after.end());
    // What follows the length in the storage is not the stream's.
    stream.insert(stream.end(), codes.begin(), codes.end());
    NefDecodeParam p = ParamOf(f);
    // The coded differences stay as they are, so the shift reaches every sample: index 0 decodes
    // as 4096, or with the negative shift 4095 decodes as -1. No sample stays within 0 to 4095.
    for (int32_t& s : p.seeds) s += c.seedShift;
    // The storage holds at least 200 bytes beyond this length, so only the length can stop the
    // decoder here.
    p.dataBytes = int64_t(data.size() + c.after.size()) - c.shorter;
    p.rows = 16;
    uint32_t damage = 0;
    const std::vector<uint16_t> out = DecodeStream(stream, 64, 16, &p, &damage);
    EXPECT_EQ(damage, c.damage);
    // Pixels are compared only for undamaged cases; for the others the flag alone is checked.
    if (c.damage == 0) {
      std::vector<uint16_t> expected;
      for (uint16_t v : f.values) expected.push_back(f.curve[v]);
      EXPECT_EQ(out, expected);
    }
  }
}

TEST(QonZDecompressorNikon, RowsPastTheDataAreZerosAndAStopRequestEndsTheRows) {
  // A frame far wider than its data: once they end, the rows are zeros,
  // not values decoded from padding.
  NefFile f = MakeNef(64, 4, 4096, 13);
  const std::vector<uint8_t> data = qon_rawtest::EncodeNefData(f.values, 64, 4, f.seeds);
  const NefDecodeParam p = ParamOf(f);
  const int wide = 3 * QON_RAW_CHECK_COLUMNS;
  uint32_t damage = 0;
  const std::vector<uint16_t> out = DecodeStream(data, wide, 3, &p, &damage);
  EXPECT_EQ(damage, QON_RAW_DAMAGE_DATA_ENDED);
  // Row 0 is left out: it holds the decoded samples, and past column 63 they were coded for rows
  // of 64, so they match no known values.
  EXPECT_EQ(std::vector<uint16_t>(out.begin() + wide, out.end()), std::vector<uint16_t>(size_t(2 * wide), 0));
  // The stop request is for the whole process: it is made in a child.
  EXPECT_EXIT(
      {
        QonZStorageMemBrowse storage(data.data(), int32_t(data.size()));
        QonZDecompressorNikon dec;
        std::vector<uint16_t> row(64);
        bool ok = dec.Begin(&storage, &p) == 0 && dec.ReadLine(row.data(), 64) == 0;
        QonZRequestStop();
        ok = ok && dec.ReadLine(row.data(), 64) == QON_RAW_STATUS_STOPPED &&
             (dec.GetDamage() & QON_RAW_DAMAGE_STOPPED) != 0;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A failed Begin leaves the decoder without an image, just as End does, and ReadLine then returns
// -1. A null parameter block is accepted, a null storage is not.
TEST(QonZDecompressorNikon, RowsNeedABegunImage) {
  std::vector<uint8_t> data(64, 0);
  QonZStorageMemBrowse storage(data.data(), int32_t(data.size()));
  QonZDecompressorNikon dec;
  std::vector<uint16_t> row(8);
  EXPECT_EQ(dec.Begin(nullptr, nullptr), -1);
  EXPECT_EQ(dec.ReadLine(row.data(), 8), -1);
  ASSERT_EQ(dec.Begin(&storage, nullptr), 0);
  EXPECT_EQ(dec.ReadLine(row.data(), 8), 0);
  EXPECT_EQ(dec.End(), 0);
  EXPECT_EQ(dec.ReadLine(row.data(), 8), -1);
  // The storage is not rewound, so this pass starts wherever the first one left it. Only the
  // status is checked, which is 0 even when the data have run out.
  ASSERT_EQ(dec.Begin(&storage, nullptr), 0);  // begun again
  EXPECT_EQ(dec.ReadLine(row.data(), 8), 0);
}

}  // namespace
