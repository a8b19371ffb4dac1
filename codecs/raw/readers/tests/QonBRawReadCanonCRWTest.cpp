// The CRW reader on files of the decompressor tests' writer: the lines of
// dcraw and LibRaw, the colour-filter shifts and damaged data.
#include <gtest/gtest.h>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "codecs/raw/decompress/QonZDecompressorCanon.h"
#include "codecs/raw/readers/QonBRawReadCanonCRW.h"
#include "codecs/raw/readers/tests/ReaderTestFiles.h"
#include "platform/tests/RequiredTool.h"

using namespace qon_readertest;

namespace {

// Builds the picture from fixed formulas, so two calls with the same arguments describe the same
// file and the tests can rebuild it at will.
CrwFile MakeCrw(int w, int h, bool lowBits) {
  CrwFile f;
  f.width = w;
  f.height = h;
  f.tableSet = 1;
  f.lowBits = lowBits;
  std::vector<uint16_t> v = Ramp(w, h, 3, 0x3FF);
  f.values = v;
  // The low bits run 0, 3, 2, 1 and repeat, so all four values occur and a shifted or dropped
  // low-bit block shows up in the comparison.
  for (size_t i = 0; i < v.size(); ++i) f.low.push_back(uint8_t(i * 7 % 4));
  return f;
}

// The values the decoder gives: 10 bits widened by the low bits or times 4.
Lines Expected(const CrwFile& f) {
  Lines out;
  for (int y = 0; y < f.height; ++y) {
    std::vector<uint16_t> l;
    for (int x = 0; x < f.width; ++x) {
      size_t i = size_t(y) * size_t(f.width) + size_t(x);
      // A 10-bit value of 1023 with low bits 3 becomes 1023 * 4 + 3 = 4095; without low bits it
      // becomes 4092.
      l.push_back(uint16_t(f.values[i] * 4 + (f.lowBits ? f.low[i] : 0)));
    }
    out.push_back(l);
  }
  return out;
}

}  // namespace

TEST(QonBRawReadCanonCRW, LinesEqualTheTools) {
  qon_test::TempFolder dir;
  for (bool lowBits : {false, true}) {
    CrwFile f = MakeCrw(128, 24, lowBits);  // the tools take no narrower file
    std::vector<uint8_t> file = WriteCrwWithRawData(f);
    // Starting at -2 makes the check below pass only if ReadLines really stored a 0.
    int16_t st = -2;
    Lines ours = ReadLines<QonBRawReadCanonCRW>(file, &st);
    ASSERT_EQ(st, 0) << lowBits;
    EXPECT_EQ(ours, Expected(f)) << lowBits;
    // Without the tools this round ends here, but the comparison with Expected has already been
    // made.
    if (!qon_test_tools::ToolPresent(HaveTool("dcraw") && HaveTool("unprocessed_raw"), "dcraw or unprocessed_raw",
                                     "dcraw libraw-bin"))
      continue;
    std::string path = dir.File(lowBits ? "low.crw" : "plain.crw");
    WriteAllBytes(path, file);
    // Without low bits the tools give the 10-bit values, we 12 bits.
    Lines tools = ours;
    // The division is exact, because without low bits each of our values is a multiple of 4: 4092
    // goes back to 1023.
    if (!lowBits)
      for (auto& l : tools)
        for (uint16_t& v : l) v /= 4;
    for (const Pnm& p : {RunDcraw(path), RunUnprocessedRaw(path)}) {
      ASSERT_EQ(p.width, f.width);
      ASSERT_EQ(p.height, f.height);
      EXPECT_EQ(tools, ToLines(p)) << lowBits;
    }
  }
}

TEST(QonBRawReadCanonCRW, ModelPairReachesTheDecompressor) {
  CrwFile f = MakeCrw(16, 8, false);
  std::vector<uint8_t> pair(8, 0);
  // The id fills the first four bytes in little-endian order; the other four stay zero.
  Put32(pair, 0, 0x80000175, false);
  f.extraRecords.push_back({0x5834, pair});
  for (bool withPair : {false, true}) {
    // The file without the record is the control: its id must be 0, which shows that the other id
    // comes from the record and is not a default.
    std::vector<uint8_t> file = WriteCrwWithRawData(withPair ? f : MakeCrw(16, 8, false));
    QonZStorageMemBrowse s(file.data(), int32_t(file.size()));
    QonBRawReadCanonCRW r;
    int32_t w = 0, h = 0;
    ASSERT_EQ(r.Open(&s, &w, &h, nullptr, nullptr, nullptr), 0);
    ASSERT_NE(r.GetDecompressor(), nullptr);
    EXPECT_EQ(r.GetDecompressor()->cameraModelId, withPair ? 0x80000175u : 0u);
    EXPECT_EQ(r.GetCfaPhase(), 0);
    EXPECT_EQ(r.Close(), 0);
    // Close must drop the decompressor, so a pointer taken from GetDecompressor must not be kept
    // beyond it. The storage has to stand at its start again.
    EXPECT_EQ(r.GetDecompressor(), nullptr);
    EXPECT_EQ(s.Tell(), 0);
  }
}

TEST(QonBRawReadCanonCRW, DamagedDataEndTheLines) {
  CrwFile f = MakeCrw(64, 32, false);
  std::vector<uint8_t> file = WriteCrwWithRawData(f);
  // Garbage from the third block of rows on: codes no table owns, or
  // values from data that are not the picture.
  std::vector<uint8_t> broken = file;
  const size_t dataAt = kCrwHeapStart + size_t(kCrwDataOffset);
  // The first 40 data bytes stay as written, so the damage begins inside the compressed picture
  // and not in front of it.
  for (size_t i = dataAt + 40; i < 16384; ++i) broken[i] = 0xFF;
  int16_t st = -2;
  Lines ours = ReadLines<QonBRawReadCanonCRW>(broken, &st);
  // Damage within the picture is not reported through the status, which stays 0; it shows only in
  // fewer than 32 lines.
  ASSERT_EQ(st, 0);
  EXPECT_LT(ours.size(), size_t(f.height));
}

TEST(QonBRawReadCanonCRW, OpenRefuses) {
  CrwFile zero = MakeCrw(16, 8, false);
  // The samples were already made for 16 x 8; only the stated width changes.
  zero.width = 0;
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {{"width 0", WriteCrwWithRawData(zero)},
               {"no raw data record", WriteCrw(MakeCrw(16, 8, false))},
               {"not a CRW", std::vector<uint8_t>(64, 7)}};
  for (const Case& c : cases) {
    QonZStorageMemBrowse s(c.file.data(), int32_t(c.file.size()));
    QonBRawReadCanonCRW r;
    // Null is passed for each output here, so a refusal must not depend on the caller asking for
    // the size.
    EXPECT_NE(r.Open(&s, nullptr, nullptr, nullptr, nullptr, nullptr), 0) << c.name;
    EXPECT_FALSE(r.IsOpen()) << c.name;
    EXPECT_EQ(r.GetDecompressor(), nullptr) << c.name;
  }
  std::vector<uint8_t> file = WriteCrwWithRawData(MakeCrw(16, 8, false));
  QonZStorageMemBrowse s(file.data(), int32_t(file.size()));
  QonBRawReadCanonCRW r;
  const int32_t area[4] = {0, 0, 8, 8};
  // This file has its raw data record and a normal size, so the crop area is what makes Open
  // return -1.
  EXPECT_EQ(r.Open(&s, nullptr, nullptr, area, nullptr, nullptr), -1);
  EXPECT_EQ(r.GetRawKind(), 220);
}
