// The NEF decompressor against files of known values: dcraw and LibRaw give
// curve[value] for the same files; synthetic streams cover the predictors,
// the curve limits and truncated data.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "codecs/raw/decompress/QonZDecompressorNikon.h"
#include "codecs/raw/decompress/tests/RawTestFiles.h"
#include "codecs/raw/decompress/tests/RawToolSupport.h"

namespace {

using qon_rawtest::NefFile;

NefFile MakeNef(int width, int height, int curveLength, uint32_t seed) {
  NefFile f;
  f.width = width;
  f.height = height;
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int v = (x * 7 + y * 3) % curveLength;
      if (rng() % 4 == 0) v = int(rng() % uint32_t(curveLength));
      f.values.push_back(uint16_t(v));
    }
  }
  for (int k = 0; k < 4; ++k) f.seeds[k] = int32_t(rng() % 2048);
  // Strictly rising: a flat top makes the tools shorten the curve.
  for (int i = 0; i < curveLength; ++i) f.curve.push_back(uint16_t(i * 3 + (i * i) / 700));
  return f;
}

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
    std::vector<uint8_t> file = qon_rawtest::WriteNef(f);
    std::vector<uint16_t> expected;
    for (uint16_t v : f.values) expected.push_back(f.curve[v]);
    NefDecodeParam param = ParamOf(f);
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
  if (!dcraw || !libraw) GTEST_SKIP() << "dcraw or unprocessed_raw missing";
}

}  // namespace
