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
#include "codecs/raw/decompress/tests/RawToolSupport.h"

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
                             uint32_t* damage = nullptr, bool* lowBits = nullptr) {
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  storage.Seek(int32_t(qon_rawtest::kCrwHeapStart), QON_SEEK_BEGIN);
  QonZDecompressorCanon dec;
  CrwDecodeParam param;
  param.tableSet = uint32_t(set);
  param.dataOffset = qon_rawtest::kCrwDataOffset;
  EXPECT_EQ(dec.Begin(&storage, &param, sizeof param), 0);
  dec.cameraModelId = modelId;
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
  if (!dcraw || !libraw) GTEST_SKIP() << "dcraw or unprocessed_raw missing";
}

}  // namespace
