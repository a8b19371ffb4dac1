// Tests of QonZHuffman: adaptive-Huffman coded streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZHuffman.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonZHuffmanReference.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Contents(QonZStorageMemoryWrite& m) { return Bytes(m.GetData(), m.GetData() + m.GetSize()); }

// Without a status pointer the encoding has to succeed; with one, the caller gets the status and
// judges it.
Bytes EncodeText(const std::string& text, int32_t force, int32_t interval = 32767, int32_t type = 300,
                 int32_t subtype = 1, int16_t* status = nullptr) {
  QonZStorageMemBrowse src(text.data(), static_cast<int32_t>(text.size()));
  QonZStorageMemoryWrite dst;
  const int16_t st = QonZHuffman().Encode(&src, &dst, force, interval, type, subtype);
  if (status) *status = st;
  else EXPECT_EQ(st, 0);
  return Contents(dst);
}

struct Decoded {
  int16_t status;
  std::string text;
  // 99 and -99 are marks that show whether Decode wrote its outputs at all.
  uint8_t order = 99;
  int32_t subtype = -99;
  int32_t positionAfterFailure = -1;
};

// The default subtype -1 accepts a chunk of any subtype and reports the one found.
Decoded DecodeBytes(const Bytes& b, int32_t type = 300, int32_t subtype = -1) {
  QonZStorageMemBrowse src(b.data(), static_cast<int32_t>(b.size()));
  QonZStorageMemoryWrite dst;
  Decoded d;
  d.status = QonZHuffman().Decode(&src, &dst, type, subtype, &d.order, &d.subtype);
  d.text.assign(reinterpret_cast<const char*>(dst.GetData()), dst.GetSize());
  if (d.status != 0) d.positionAfterFailure = src.Tell();
  return d;
}

void Put32(Bytes* b, uint32_t v, bool big = false) {
  // The shift runs 24, 16, 8, 0 for big-endian output and 0, 8, 16, 24 otherwise.
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (big ? 24 - 8 * i : 8 * i)));
}

// A stream written by hand from the format: header, one chunk, body.
Bytes Stream(uint32_t type, uint32_t subtype, uint8_t flag, const Bytes& body, bool big = false,
             int64_t sizeAdjust = 0, uint32_t headerSize = 20) {
  const std::string title = "QON Multi purpose file format.\x1A";
  Bytes b(title.begin(), title.end());
  b.resize(64, 0);
  Put32(&b, big ? 1 : 0, big);
  Put32(&b, 1, big);
  Put32(&b, 76, big);
  // The 21 bytes are the 20-byte chunk header and the flag. sizeAdjust makes the stored size
  // disagree with the body on purpose of the refusal tests.
  Put32(&b, static_cast<uint32_t>(21 + body.size() + sizeAdjust), big);
  Put32(&b, 1, big);
  Put32(&b, type, big);
  Put32(&b, subtype, big);
  Put32(&b, headerSize, big);
  // Flag 0 means that the body is the plain text, 1 that it is an interval followed by coded bits.
  b.push_back(flag);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// Coded body: interval then the reference coder's bits.
Bytes CodedBody(const std::string& text, uint32_t interval, bool big = false) {
  Bytes b;
  // Only the interval follows the stream's byte order; the coded bits are the same in both.
  Put32(&b, interval, big);
  const Bytes bits = huffref::ReferenceCode(text, static_cast<int>(interval));
  b.insert(b.end(), bits.begin(), bits.end());
  return b;
}

// Makes n bytes of repeatable key=value lines. Unsigned overflow wraps, so the sequence is the
// same everywhere, and the few distinct characters make the text compress well.
std::string Text(size_t n) {
  std::string s;
  uint32_t x = 7;
  while (s.size() < n) {
    x = x * 214013 + 2531011;
    s += "Key" + std::to_string((x >> 16) % 97) + "=" + std::to_string((x >> 8) % 1000) + "\r\n";
  }
  s.resize(n);
  return s;
}

}  // namespace

TEST(Huffman, EmptyTextIsTheTwentySixByteChunk) {
  const Bytes b = EncodeText("", 1);
  ASSERT_EQ(b.size(), 76u + 26);
  // 26 bytes are 20 of chunk header, the flag, 4 of interval and 1 of bits. 0xFF 0x7F is 32767,
  // and the end symbol is a single 0 bit in the first tree, padded to 0x00.
  EXPECT_EQ(b, Stream(300, 1, 1, {0xFF, 0x7F, 0, 0, 0x00}));
  const Decoded d = DecodeBytes(b);
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.text, "");
  EXPECT_EQ(d.subtype, 1);
  EXPECT_EQ(d.order, 0);
}

TEST(Huffman, TextsRoundTripAndMatchTheReferenceCoder) {
  // 32767 symbols just use up the interval without a halving. 100000 symbols pass it three times,
  // so the rebuilt trees are compared as well.
  for (size_t n : {size_t{0}, size_t{1}, size_t{32767}, size_t{100000}}) {
    const std::string text = Text(n);
    const Bytes coded = EncodeText(text, 1);
    EXPECT_EQ(coded, Stream(300, 1, 1, CodedBody(text, 32767))) << n;
    EXPECT_EQ(DecodeBytes(coded).text, text) << n;

    // Unforced: the shorter body wins, both decode.
    const Bytes chosen = EncodeText(text, 0, 5, 300, 0);
    // A coded body needs 4 bytes for the interval before its first bit, so texts of 0 and 1 bytes
    // are shorter when stored plain.
    const bool stored = n < 2;
    EXPECT_EQ(chosen, stored ? Stream(300, 0, 0, Bytes(text.begin(), text.end())) : Stream(300, 0, 1, CodedBody(text, 5)))
        << n;
    const Decoded d = DecodeBytes(chosen, 300, 0);
    EXPECT_EQ(d.status, 0) << n;
    EXPECT_EQ(d.text, text) << n;
  }
}

TEST(Huffman, FindsTheChunkByTypeAndSubtype) {
  const std::string text = "Exposure=0.5";
  Bytes b = Stream(5, 1, 0, {'j', 'u', 'n', 'k'});
  const Bytes wanted = Stream(300, 7, 1, CodedBody(text, 32767));
  // Leaves out the second stream's 76-byte file header, so that its chunk follows the first in the
  // same container.
  b.insert(b.end(), wanted.begin() + 76, wanted.end());  // a second chunk

  // The first chunk has type 5, so a search for 300 has to step over it. When nothing matches,
  // found stays at -99: the subtype output is not touched.
  const struct { int32_t type, subtype; int16_t status; int32_t found; } cases[] = {
      {300, -1, 0, 7}, {300, 7, 0, 7}, {300, 1, -10605, -99}, {302, -1, -10605, -99}, {5, 1, 0, 1},
  };
  for (const auto& c : cases) {
    const Decoded d = DecodeBytes(b, c.type, c.subtype);
    EXPECT_EQ(d.status, c.status) << c.type << "/" << c.subtype;
    EXPECT_EQ(d.subtype, c.found);
    if (c.status == 0) EXPECT_EQ(d.text, c.type == 5 ? "junk" : text);
    else EXPECT_EQ(d.positionAfterFailure, 0);  // put back for a retry
  }
}

TEST(Huffman, ByteSwappedTwinDecodesAlike) {
  const std::string text = Text(3000);
  // An interval of 100 over 3000 symbols makes the decoder halve many times, which fails at once
  // if the interval is read in the wrong byte order.
  const Decoded coded = DecodeBytes(Stream(300, 1, 1, CodedBody(text, 100, true), true));
  EXPECT_EQ(coded.status, 0);
  EXPECT_EQ(coded.text, text);
  EXPECT_EQ(coded.order, 1);
  EXPECT_EQ(coded.subtype, 1);
  const Decoded stored = DecodeBytes(Stream(300, 2, 0, {'a', 'b'}, true));
  EXPECT_EQ(stored.text, "ab");
  EXPECT_EQ(stored.subtype, 2);
}

TEST(Huffman, RefusesFaultyStreams) {
  const std::string text = Text(500);
  const Bytes good = Stream(300, 1, 1, CodedBody(text, 64));
  Bytes badSig = good;
  badSig[3] = '_';
  Bytes v2 = good;
  // Byte 68 is the low byte of the version, right after the 64 bytes of text and the order
  // integer.
  v2[68] = 2;
  Bytes zeroInterval = Stream(300, 1, 1, CodedBody(text, 0));
  Bytes cutBits = good;
  // The cut takes the end symbol away, so the decoder runs out of input before it can finish.
  cutBits.resize(cutBits.size() - 20);
  // In the size cases the stored numbers contradict each other: a header size of 40 in a chunk of
  // 22 bytes, or 21 - 21 = 0 for a chunk that has to be skipped, where adding the size would never
  // move on.
  const struct { const char* what; Bytes stream; } cases[] = {
      {"signature", badSig},
      {"version", v2},
      {"flag", Stream(300, 1, 2, {1, 2, 3, 4, 5})},
      {"coded body without interval", Stream(300, 1, 1, {1, 2, 3})},
      {"header size beyond the chunk", Stream(300, 1, 0, {'a'}, false, 0, 40)},
      {"header size below 20", Stream(300, 1, 0, {'a'}, false, 0, 4)},
      {"zero interval", zeroInterval},
      // The coded bits run on past the chunk into what follows.
      {"chunk ends inside the bits", Stream(300, 1, 1, CodedBody(text, 64), false, -10)},
      {"truncated bits", cutBits},
      {"non-matching chunk of size 0", Stream(5, 1, 0, {}, false, -21)},
  };
  for (const auto& c : cases) {
    const Decoded d = DecodeBytes(c.stream);
    EXPECT_NE(d.status, 0) << c.what;
    // A failed Decode also puts the source back to where it started.
    EXPECT_EQ(d.positionAfterFailure, 0) << c.what;
  }
  // Every truncation of a good stream fails cleanly.
  for (size_t n = 0; n < good.size(); n += 7) {
    const Decoded d = DecodeBytes(Bytes(good.begin(), good.begin() + n));
    EXPECT_NE(d.status, 0) << n;
  }
  int16_t st = 0;
  // Passing &st keeps EncodeText from demanding success. The encoder refuses interval 0 with -1,
  // just as the decoder refuses a stream that carries it.
  EncodeText("abc", 1, 0, 300, 1, &st);
  EXPECT_EQ(st, -1);
}
