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
  ASSERT_TRUE(t.Build(Spec({0, 1, 5, 1, 1, 1, 1, 1, 1})));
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
      EXPECT_EQ(t.lookup[(c.bits << (9 - c.length)) | tail], c.symbol);
    }
    EXPECT_EQ(t.codeLength[c.symbol], static_cast<uint32_t>(c.length));
  }
  // Value bits from the same look-ahead when the code and s bits fit in 9.
  EXPECT_EQ(t.extraMask[0], 0u);
  EXPECT_EQ(t.extraMask[1], 1u);
  EXPECT_EQ(t.extraMask[5], 0x1Fu);
  EXPECT_EQ(t.extraMask[6], 0u);
  EXPECT_EQ(t.extraMask[11], 0u);
}
