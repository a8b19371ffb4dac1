// PackBits unpacking: runs, literals, the cuts at either end and the bytes
// it leaves alone.
#include "QonBasicLibs/core/QonZPackBits.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A control byte from 0 to 127 copies that many bytes plus one: 2 takes 'a', 'b', 'c'. A negative
// one repeats the next byte one time more than its magnitude: -2 gives three 'x'. 0x80 is no
// exception and gives 1 + 128 = 129 bytes. A final byte with no data after it writes nothing.
TEST(QonZPackBitsTest, UnpacksAndCutsAtBothEnds) {
  struct Case {
    const char* what;
    Bytes src;
    int32_t capacity;
    Bytes want;  // the bytes written; the rest of dest keeps 0xEE
  };
  const Case cases[] = {
      {"literal then run", {2, 'a', 'b', 'c', uint8_t(-2), 'x'}, 16, {'a', 'b', 'c', 'x', 'x', 'x'}},
      {"-128 repeats 129 times", {0x80, 7}, 200, Bytes(129, 7)},
      {"run cut to the room", {uint8_t(-9), 1}, 4, {1, 1, 1, 1}},
      {"literal cut to the room", {4, 1, 2, 3, 4, 5}, 2, {1, 2}},
      {"literal cut to the source", {9, 1, 2, 3}, 16, {1, 2, 3}},
      {"last single byte ignored", {0, 5, 3}, 16, {5}},
      {"single byte source", {0}, 16, {}},
      {"full dest does not stop the walk", {uint8_t(-3), 1, 0, 2}, 4, {1, 1, 1, 1}},
      {"nothing to write into", {uint8_t(-3), 1}, 0, {}},
  };
  for (const Case& c : cases) {
    // Eight bytes beyond the stated capacity catch a write past the end, which the loop below
    // would find as a changed 0xEE.
    Bytes dest(size_t(c.capacity) + 8, 0xEE);
    const int32_t n = DecodePackBits(dest.data(), c.capacity, c.src.data(), int32_t(c.src.size()));
    ASSERT_EQ(n, int32_t(c.want.size())) << c.what;
    EXPECT_EQ(Bytes(dest.begin(), dest.begin() + n), c.want) << c.what;
    for (size_t i = size_t(n); i < dest.size(); ++i) ASSERT_EQ(dest[i], 0xEE) << c.what << " at " << i;
  }
}

TEST(QonZPackBitsTest, MatchesTheTiffPackBitsExample) {
  // The worked example of the TIFF 6.0 document, section 9.
  const Bytes packed = {0xFE, 0xAA, 0x02, 0x80, 0x00, 0x2A, 0xFD, 0xAA, 0x03, 0x80, 0x00, 0x2A, 0x22, 0xF7, 0xAA};
  // Traced by control byte: 0xFE gives 3 bytes, 0x02 copies 3, 0xFD gives 4, 0x03 copies 4 and
  // 0xF7 gives 10, together 24. The buffer has exactly that size.
  const Bytes unpacked = {0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x80, 0x00,
                          0x2A, 0x22, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  Bytes dest(unpacked.size());
  EXPECT_EQ(DecodePackBits(dest.data(), int32_t(dest.size()), packed.data(), int32_t(packed.size())),
            int32_t(unpacked.size()));
  EXPECT_EQ(dest, unpacked);
}

}  // namespace
