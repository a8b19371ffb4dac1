// The gamma tables against an independent Python model of their formulas,
// entry for entry, and the line conversions of the filter run context.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/colour/GammaDecodeTable.h"
#include "imaging/filters/FilterGammaContext.h"
#include "imaging/filters/GammaDecodeTable16.h"
#include "imaging/filters/GammaEncodeTable.h"
#include "imaging/filters/tests/FilterTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Compares gamma tables with a Python model of the same formulas and checks the line conversions
// that use such tables. Each case gives three gammas, three gains and the limit flag; ExpectModel
// sends all cases to the model as text, builds a table from the same values and compares every
// entry. Further tests pin known entries, the decode and encode round trip, and how lines treat
// alpha and samples past the table's end. The 12-bit side runs from 0 to 4087, the last index of a
// 4088-entry table.
struct TableCase {
  const char* name;
  double gammas[3];
  int gains[3];
  int limit;
};

const TableCase kCases[] = {
    {"defaults", {1.8, 1.8, 1.8}, {255, 255, 255}, 0},
    {"defaults with limit", {1.8, 1.8, 1.8}, {255, 255, 255}, 1},
    {"gains 255 255 128", {1.8, 1.8, 1.8}, {255, 255, 128}, 0},
    {"gains 255 255 128 with limit", {1.8, 1.8, 1.8}, {255, 255, 128}, 1},
    {"mixed gammas and gains", {2.2, 1.0, 0.45}, {200, 90, 255}, 1},
};

// kind picks the formula in the model, and entries is the table length per channel. Each case
// becomes one input line, such as "enc8 1.8 1.8 1.8 255 255 128 0", and one output line of 3 x
// entries integers, channel after channel.
template <class Table>
void ExpectModel(const char* kind, int32_t entries) {
  std::ostringstream input;
  for (const TableCase& c : kCases) {
    input << kind;
    // The stream prints six significant digits, so a gamma with more would reach the model rounded
    // while the table gets the full value.
    for (double g : c.gammas) input << ' ' << g;
    for (int g : c.gains) input << ' ' << g;
    input << ' ' << c.limit << '\n';
  }
  std::vector<std::vector<int64_t>> models;
  if (!filtertest::RunModel("gamma_model.py", input.str(), &models)) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  ASSERT_EQ(models.size(), std::size(kCases));
  for (size_t n = 0; n < models.size(); ++n) {
    const TableCase& c = kCases[n];
    const std::vector<int64_t>& model = models[n];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(model.size(), size_t(3 * entries));
    auto t = std::make_unique<Table>();
    t->Init(c.gammas[0], c.gammas[1], c.gammas[2], uint8_t(c.gains[0]), uint8_t(c.gains[1]), uint8_t(c.gains[2]),
            uint8_t(c.limit));
    int32_t wrong = 0;
    for (int32_t ch = 0; ch < 3; ++ch)
      for (int32_t i = 0; i < entries; ++i)
        if (t->GetTable(ch)[i] != model[size_t(ch) * entries + i] && wrong++ < 5)
          ADD_FAILURE() << "channel " << ch << " entry " << i << ": " << t->GetTable(ch)[i] << " model "
                        << model[size_t(ch) * entries + i];
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace

TEST(GammaEncodeTable, EqualsThePythonModelEntryForEntry) { ExpectModel<GammaEncodeTable>("enc8", 4088); }

TEST(GammaEncodeTable, DefaultEndsAtZeroAnd255AndLimitKeepsBelowTheIdentity) {
  GammaEncodeTable t;
  EXPECT_EQ(t.Get(0, 0), 0);
  EXPECT_EQ(t.Get(0, 4087), 255);
  GammaEncodeTable limited;
  limited.Init(1.8, 1.8, 1.8, 255, 255, 255, 1);
  // The limit caps entry i at i, which matters at the dark end where the encode curve rises
  // steeply: without it entry 1 encodes to 3.
  for (int32_t i = 0; i < 256; ++i) EXPECT_LE(limited.Get(1, i), i) << i;
  EXPECT_EQ(limited.Get(2, 4087), 255);
}

TEST(GammaDecodeTable16, EqualsThePythonModelEntryForEntry) { ExpectModel<GammaDecodeTable16>("dec16", 4088); }

TEST(GammaDecodeTable16, EncodeVariantEqualsItsModelAndIgnoresTheLimit) {
  ExpectModel<GammaEncodeTable16>("enc16", 4088);
  GammaEncodeTable16 a, b;
  b.Init(1.8, 1.8, 1.8, 255, 255, 255, 1);
  // The first table is left as constructed and the second is set with the limit on, so equality
  // needs both the constructor's defaults to be 1.8 and 255 and the limit to have no effect.
  for (int32_t i = 0; i < 4088; ++i) ASSERT_EQ(a.Get(0, i), b.Get(0, i)) << i;
  EXPECT_EQ(a.Get(0, 4087), 4087);
  GammaDecodeTable16 d;
  EXPECT_EQ(d.Get(0, 4087), 4087);
  EXPECT_EQ(d.Get(0, 0), 0);
}

TEST(FilterGammaContext, DecodeTablesEqualThePythonModelAndTheKnownEntries) {
  ExpectModel<GammaDecodeTable>("dec8", 256);
  FilterGammaContext& context = GetFilterGammaContext();
  ASSERT_NE(context.decodeTable, nullptr);
  ASSERT_NE(context.encodeTable, nullptr);
  EXPECT_EQ(context.decodeTable->Get(0, 0), 0);
  // The 1.8 power of 128/255, times 4087, is about 1181.98, which rounds to 1182.
  EXPECT_EQ(context.decodeTable->Get(1, 128), 1182);
  EXPECT_EQ(context.decodeTable->Get(2, 255), 4087);
  EXPECT_EQ(context.encodeTable->Get(0, 4087), 255);
  GammaDecodeTable limited;
  limited.Init(1.8, 1.8, 1.8, 255, 255, 255, 1);
  // With the limit a code decodes to at least itself. From 9 on the curve is above that line: 9
  // gives about 9.9, rounded to 10.
  for (int i = 0; i <= 8; ++i) EXPECT_EQ(limited.Get(0, uint8_t(i)), i);
  EXPECT_EQ(limited.Get(0, 9), 10);
  GammaDecodeTable gains;
  gains.Init(1.8, 1.8, 1.8, 255, 255, 128, 0);
  // The channel with the smallest gain keeps the full range and the others shrink in proportion:
  // 4087 x 128 / 255 is about 2051.5, so 2052.
  EXPECT_EQ(gains.Get(0, 255), 2052);
  EXPECT_EQ(gains.Get(1, 255), 2052);
  EXPECT_EQ(gains.Get(2, 255), 4087);
}

TEST(FilterGammaContext, RoundTripLosesOnlyCodesOneAndTwoWithoutTheLimits) {
  FilterGammaContext plain(1.8, 1.8, 1.8, 255, 255, 255, 1.8, 1.8, 1.8, 255, 255, 255);
  GammaDecodeTable decode;
  GammaEncodeTable encode;
  decode.Init(1.8, 1.8, 1.8, 255, 255, 255, 1);
  encode.Init(1.8, 1.8, 1.8, 255, 255, 255, 1);
  // This context borrows its tables, hence ownsTables 0. They are declared before it and so
  // outlive it.
  FilterGammaContext limited(&decode, &encode);
  EXPECT_EQ(limited.ownsTables, 0);
  EXPECT_EQ(plain.ownsTables, 1);
  for (int32_t ch = 0; ch < 3; ++ch)
    for (int32_t i = 0; i < 256; ++i) {
      const int32_t back = plain.encodeTable->Get(ch, plain.decodeTable->Get(ch, uint8_t(i)));
      if (i == 1 || i == 2) {
        // 1 decodes to 0, 2 to 1 (which encodes to 3).
        EXPECT_EQ(plain.decodeTable->Get(ch, uint8_t(i)), i - 1) << i;
        EXPECT_NE(back, i) << i;
      } else {
        EXPECT_EQ(back, i) << ch << " " << i;
      }
      // Both limits together rescue the dark codes: 2 decodes to 2 instead of 1, and encode entry
      // 2 is held down to 2.
      EXPECT_EQ(limited.encodeTable->Get(ch, limited.decodeTable->Get(ch, uint8_t(i))), i) << ch << " " << i;
    }
}

TEST(FilterGammaContext, LineConversions) {
  const GammaDecodeTable& decode = *GetFilterGammaContext().decodeTable;
  const GammaEncodeTable& encode = *GetFilterGammaContext().encodeTable;
  const uint8_t px32[8] = {0, 128, 255, 255, 10, 20, 30, 0};
  // Alpha does not go through the gamma table: 0 becomes 7, where a colour of 0 stays 0, and 255
  // becomes 4087. The 48-bit form has no alpha sample.
  struct {
    const char* name;
    int32_t bits;
    std::vector<uint16_t> want;
  } decodes[] = {
      {"32 to 64", 64, {0, 1182, 4087, 4087, decode.Get(0, 10), decode.Get(1, 20), decode.Get(2, 30), 7}},
      {"32 to 48", 48, {0, 1182, 4087, decode.Get(0, 10), decode.Get(1, 20), decode.Get(2, 30)}},
  };
  for (const auto& c : decodes) {
    // The filler makes a sample that the conversion failed to write show up in the comparison.
    std::vector<uint16_t> got(c.want.size(), 0xAAAA);
    (c.bits == 64 ? DecodeLine32To64 : DecodeLine32To48)(decode, got.data(), px32, 2);
    EXPECT_EQ(got, c.want) << c.name;
  }
  uint8_t px24[6] = {};
  DropAlpha32To24(px24, px32, 2);
  EXPECT_EQ(std::vector<uint8_t>(px24, px24 + 6), (std::vector<uint8_t>{0, 128, 255, 10, 20, 30}));

  // Samples above 4087, here 4088 and 5000, would index past the table, so they must come out as
  // 255, in colour and alpha alike.
  const uint16_t px64[8] = {5000, 4087, 0, 4087, 1182, 4088, 100, 5000};
  uint8_t out[8];
  std::memset(out, 0x5A, sizeof out);
  EncodeLine64To32(encode, out, px64, 2);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8),
            (std::vector<uint8_t>{255, 255, 0, 255, 128, 255, encode.Get(2, 100), 255}));
  // The 48-bit source has no alpha, so the fourth byte of each output pixel keeps its 0x5A; even
  // 65535 is clamped.
  const uint16_t px48[6] = {5000, 0, 1182, 4087, 65535, 7};
  std::memset(out, 0x5A, sizeof out);
  EncodeLine48To32(encode, out, px48, 2);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8),
            (std::vector<uint8_t>{255, 0, 128, 0x5A, 255, 255, encode.Get(2, 7), 0x5A}));

  // Alpha from a byte plane with a stride of 3, then without a plane.
  const uint8_t plane[9] = {11, 0, 0, 22, 0, 0, 33, 0, 0};
  const uint8_t rgb[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  uint8_t wide[12];
  std::memset(wide, 0x77, sizeof wide);
  ExpandLine24To32(wide, rgb, 3, plane, 3);
  EXPECT_EQ(std::vector<uint8_t>(wide, wide + 12), (std::vector<uint8_t>{1, 2, 3, 11, 4, 5, 6, 22, 7, 8, 9, 33}));
  std::memset(wide, 0x77, sizeof wide);
  // Without a plane the alpha bytes are left as they were, so a caller that needs a defined alpha
  // has to set it.
  ExpandLine24To32(wide, rgb, 3, nullptr, 0);
  EXPECT_EQ(std::vector<uint8_t>(wide, wide + 12),
            (std::vector<uint8_t>{1, 2, 3, 0x77, 4, 5, 6, 0x77, 7, 8, 9, 0x77}));
}
