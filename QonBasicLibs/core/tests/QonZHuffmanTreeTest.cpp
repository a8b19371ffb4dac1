// Tests of QonZHuffmanTree: the adaptive Huffman model shared by the stream
// coder's two directions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZHuffmanTree.h"
#include "QonZHuffmanReference.h"

namespace {

// Codes a text to bytes, with Decode as its mirror: both start from a fresh tree with the same
// interval and update it after each text byte, so the two trees stay in step. The tests compare
// these bytes with a reference coder and feed them back through Decode, which relies on the
// closing end symbol to stop.
std::vector<uint8_t> Code(const std::string& text, int32_t interval) {
  QonZHuffmanTree tree;
  tree.Initialize(interval);
  std::vector<uint8_t> out;
  QonZHuffmanBitWriter w(&out);
  for (unsigned char ch : text) {
    tree.EncodeSymbol(ch, &w);
    tree.UpdateModel(ch);
  }
  tree.EncodeSymbol(QonZHuffmanTree::kEndSymbol, &w);
  w.Flush();
  return out;
}

struct VectorSource : QonZHuffmanByteSource {
  explicit VectorSource(const std::vector<uint8_t>& b) : bytes(b) {}
  int32_t NextByte() override { return pos < bytes.size() ? bytes[pos++] : -1; }
  // Held by reference, so the vector must outlive the source.
  const std::vector<uint8_t>& bytes;
  size_t pos = 0;
};

// Decodes to the end symbol; false when the decoder refuses the bits.
bool Decode(const std::vector<uint8_t>& code, int32_t interval, std::string* text) {
  QonZHuffmanTree tree;
  tree.Initialize(interval);
  VectorSource src(code);
  QonZHuffmanBitReader r(&src);
  text->clear();
  for (;;) {
    const int32_t c = tree.DecodeSymbol(&r);
    if (c < 0) return false;
    if (c == QonZHuffmanTree::kEndSymbol) return true;
    text->push_back(static_cast<char>(c));
    tree.UpdateModel(c);
  }
}

std::string Sample(size_t n) {
  std::string s;
  uint32_t x = 12345;
  const char* words[] = {"Exposure=", "0.25\r\n", "[Develop]\r\n", "Tone", "Curve=", "1,2,3 "};
  while (s.size() < n) {
    x = x * 214013 + 2531011;
    s += words[(x >> 16) % 6];
    if ((x >> 8) % 5 == 0) s.push_back(static_cast<char>(x >> 24));  // odd bytes too
  }
  // The loop can overshoot: Sample(1) first appends the 11 characters of "[Develop]\r\n", then
  // keeps only "[".
  s.resize(n);
  return s;
}

}  // namespace

TEST(HuffmanTree, EmptyTextIsOneZeroByte) {
  EXPECT_EQ(Code("", 32767), std::vector<uint8_t>{0x00});
}

TEST(HuffmanTree, MatchesReferenceCoderAndRoundTrips) {
  const struct { size_t len; int32_t interval; } cases[] = {
      {1, 32767}, {300, 32767}, {5000, 7}, {40000, 32767}, {20000, 1}, {3000, -1},
  };
  for (const auto& c : cases) {
    const std::string text = Sample(c.len);
    const std::vector<uint8_t> code = Code(text, c.interval);
    // A round trip alone would miss a mistake made alike in both directions.
    EXPECT_EQ(code, huffref::ReferenceCode(text, c.interval)) << c.len << "/" << c.interval;
    std::string back;
    ASSERT_TRUE(Decode(code, c.interval, &back)) << c.len;
    EXPECT_EQ(back, text);
  }
}

TEST(HuffmanTree, AllByteValuesFillTheTableExactly) {
  std::string text;
  // 7 is odd, so each run of 256 steps visits every byte value once and the text holds each value
  // three times; i = 37 gives 259 & 0xFF = 3.
  for (int i = 0; i < 256 * 3; ++i) text.push_back(static_cast<char>((i * 7) & 0xFF));
  const std::vector<uint8_t> code = Code(text, 100);
  EXPECT_EQ(code, huffref::ReferenceCode(text, 100));
  std::string back;
  ASSERT_TRUE(Decode(code, 100, &back));
  EXPECT_EQ(back, text);
}

TEST(HuffmanTree, RefusesEscapeOfKnownByteAndEarlyEnd) {
  // A hostile stream escapes 'A' twice; the second must be refused rather
  // than add nodes (repeated, it would run past the node table).
  QonZHuffmanTree tree;
  tree.Initialize(0);
  std::vector<uint8_t> bytes;
  QonZHuffmanBitWriter w(&bytes);
  tree.EncodeSymbol('A', &w);
  // Builds the second escape by hand: the escape code, then the byte as 8 raw bits.
  tree.EncodeSymbol(QonZHuffmanTree::kEscapeSymbol, &w);
  w.PutBits('A', 8);
  w.Flush();

  QonZHuffmanTree dec;
  dec.Initialize(0);
  VectorSource src(bytes);
  QonZHuffmanBitReader r(&src);
  EXPECT_EQ(dec.DecodeSymbol(&r), 'A');
  // No UpdateModel call comes between the two decodes, so DecodeSymbol itself must have recorded
  // 'A' for this refusal.
  EXPECT_EQ(dec.DecodeSymbol(&r), -1);
  EXPECT_EQ(dec.NextFreeNode(), 5);

  std::string out;
  EXPECT_FALSE(Decode({}, 10, &out));
  std::vector<uint8_t> cut = Code(Sample(500), 10);
  // The lost half includes the end symbol, so Decode has to return false when the bytes run out.
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(Decode(cut, 10, &out));
}
