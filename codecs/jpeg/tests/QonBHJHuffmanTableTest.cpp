// Huffman decode tables: sizes, canonical codes, refused tables.
#include <gtest/gtest.h>

#include "codecs/jpeg/QonBHJHuffmanTable.h"

namespace {

QonBHJHuffmanSpec Spec(std::vector<uint32_t> counts) {
  QonBHJHuffmanSpec s;
  for (size_t i = 0; i < counts.size(); ++i) s.counts[i] = counts[i];
  for (int i = 0; i < 256; ++i) s.values[i] = static_cast<uint8_t>(i);
  return s;
}

}  // namespace

TEST(QonBHJHuffmanTable, BuildsOrRefuses) {
  struct Case {
    const char* name;
    std::vector<uint32_t> counts;
    bool built;
    int32_t maxLength;
  } cases[] = {
      {"one code of length 1", {1}, true, 1},
      {"empty table", {}, true, 1},
      {"full length 1", {2}, true, 1},
      {"over-subscribed at length 1", {3}, false, 1},
      {"over-subscribed at length 3", {1, 2, 3}, false, 3},
      {"longest code 16 bits", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, true, 16},
      {"more than 256 symbols", {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 2}, false, 11},
      {"256 symbols in 8 bits", {0, 0, 0, 0, 0, 0, 0, 256}, true, 8},
  };
  for (const Case& c : cases) {
    QonBHJHuffmanTable t;
    EXPECT_EQ(t.Build(Spec(c.counts)), c.built) << c.name;
    EXPECT_EQ(t.IsBuilt(), c.built) << c.name;
    if (c.built) {
      EXPECT_EQ(t.maxLength, c.maxLength) << c.name;
    }
  }
  // A refused spec leaves no look-up behind even after a good build.
  QonBHJHuffmanTable t;
  ASSERT_TRUE(t.Build(Spec({1})));
  EXPECT_FALSE(t.Build(Spec({5})));
  EXPECT_FALSE(t.IsBuilt());
}

TEST(QonBHJHuffmanTable, StandardLuminanceDcCodes) {
  // Counts of the usual luminance DC table: codes 00, 010..110, 1110, 11110, ...
  QonBHJHuffmanTable t;
  ASSERT_TRUE(t.Build(Spec({0, 1, 5, 1, 1, 1, 1, 1, 1}), true));
  ASSERT_EQ(t.maxLength, 9);
  struct Code {
    uint32_t bits;
    int length;
    uint8_t symbol;
  } codes[] = {{0b00, 2, 0},       {0b010, 3, 1},        {0b110, 3, 5},         {0b1110, 4, 6},
               {0b11110, 5, 7},    {0b111110, 6, 8},      {0b1111110, 7, 9},     {0b11111110, 8, 10},
               {0b111111110, 9, 11}};
  for (const Code& c : codes) {
    for (uint32_t tail = 0; tail < (1u << (9 - c.length)); ++tail) {
      int32_t length = 0;
      uint32_t bits = ((c.bits << (9 - c.length)) | tail) << 23;
      EXPECT_EQ(t.Decode(bits, &length), c.symbol);
      EXPECT_EQ(length, c.length);
    }
  }
  // Value bits from the same look-ahead when the code and s bits fit in it:
  // size 1 after 010 with value bit 0 is -1, size 5 after 110 with 10011 is 19.
  // The patterns are the first 9 bits of the look-ahead.
  constexpr int kUp = QonBHJHuffmanTable::kLookBits - 9;
  static_assert(kUp >= 0 && QonBHJHuffmanTable::kLookBits < 18);
  EXPECT_EQ(t.fast[0b010000000 << kUp], (-1 * 65536) | (1 << 8) | 4);
  EXPECT_EQ(t.fast[0b110100110 << kUp], (19 << 16) | (5 << 8) | 8);
  EXPECT_EQ(t.fast[0], 0);                      // size 0 has no value bits
  EXPECT_EQ(t.fast[0b111111100 << kUp], 0);  // size 10 after an 8-bit code: 18 bits
  // The all-ones pattern no code covers reads as the last symbol.
  int32_t length = 0;
  EXPECT_EQ(t.Decode(0xFFFFFFFFu, &length), 11u);
  EXPECT_EQ(length, 9);
}

TEST(QonBHJHuffmanTable, LongCodesAndRepeatedSymbols) {
  // Lengths 1, 2, then one code each of 12 and 16 bits: 0, 10, 110000000000,
  // 1100000000010000. Symbol 7 is listed twice (codes 0 and 10).
  QonBHJHuffmanSpec s;
  s.counts[0] = 1;
  s.counts[1] = 1;
  s.counts[11] = 1;
  s.counts[15] = 1;
  s.values[0] = 7;
  s.values[1] = 7;
  s.values[2] = 0x21;
  s.values[3] = 0x35;
  QonBHJHuffmanTable t;
  ASSERT_TRUE(t.Build(s));
  struct Case {
    uint32_t bits;
    uint32_t symbol;
    int32_t length;
  } cases[] = {{0x00000000u, 7, 1},
               {0x80000000u, 7, 2},
               {0b110000000000u << 20, 0x21, 12},
               {0b1100000000010000u << 16, 0x35, 16},
               {0xF0000000u, 0x35, 16}};  // not a code: the last symbol
  for (const Case& c : cases) {
    int32_t length = 0;
    EXPECT_EQ(t.Decode(c.bits, &length), c.symbol) << std::hex << c.bits;
    EXPECT_EQ(length, c.length) << std::hex << c.bits;
  }
}
