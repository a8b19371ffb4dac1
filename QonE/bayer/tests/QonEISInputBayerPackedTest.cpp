// The shared packed layouts: pairs, groups of ten both ways, the cut of a
// visible rectangle and the strip check.
#include "QonE/bayer/QonEISInputBayerPacked.h"

#include <gtest/gtest.h>

#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"

namespace {

using namespace QonEPackedLayout;

TEST(QonEISInputBayerPacked, PairsAreBigEndian) {
  const uint8_t bytes[] = {0xAB, 0xCD, 0xEF, 0x12, 0x34, 0x56};
  uint16_t out[4] = {};
  UnpackPairs(bytes, 0, 4, out);
  EXPECT_EQ(std::vector<uint16_t>(out, out + 4), (std::vector<uint16_t>{0xABC, 0xDEF, 0x123, 0x456}));
  // Starting at value 1 enters a pair at its second half: the low nibble of 0xCD and all of 0xEF
  // give 0xDEF, and the next value begins a new three-byte pair.
  UnpackPairs(bytes, 1, 2, out);
  EXPECT_EQ(out[0], 0xDEF);
  EXPECT_EQ(out[1], 0x123);
}

TEST(QonEISInputBayerPacked, GroupsSkipTheirSixteenthByte) {
  std::vector<uint8_t> group(32, 0);
  // Value k of each group is k + 100 x group, big-endian and little-endian.
  std::vector<uint8_t> be = group, le = group;
  for (int g = 0; g < 2; ++g)
    for (int t = 0; t < 5; ++t) {
      const uint16_t a = uint16_t(2 * t + 100 * g), b = uint16_t(2 * t + 1 + 100 * g);
      uint8_t* p = be.data() + 16 * g + 3 * t;
      // Value 100 with 101 is 0x064 and 0x065: 06 40 65 here, and 64 50 06 in the little-endian
      // form below.
      p[0] = uint8_t(a >> 4), p[1] = uint8_t((a & 15) << 4 | b >> 8), p[2] = uint8_t(b);
      uint8_t* q = le.data() + 16 * g + 3 * t;
      q[0] = uint8_t(a), q[1] = uint8_t((a >> 8) | (b & 15) << 4), q[2] = uint8_t(b >> 4);
    }
  // The spare bytes are set to all ones so that a reader taking one for pixel data gives a wrong
  // value; the real values stop at 109.
  be[15] = be[31] = le[15] = le[31] = 0xFF;
  // The spans start on even and odd values and on a group's first and last value; {9, 3} crosses
  // the spare byte after a single value.
  struct Span {
    int first, n;
  } spans[] = {{0, 20}, {9, 3}, {19, 1}, {3, 14}, {10, 10}};
  for (const Span& s : spans)
    for (bool little : {false, true}) {
      std::vector<uint16_t> out(size_t(s.n));
      UnpackGroups(little ? le.data() : be.data(), s.first, s.n, little, out.data());
      for (int i = 0; i < s.n; ++i) {
        const int v = s.first + i;
        EXPECT_EQ(out[size_t(i)], v % 10 + 100 * (v / 10)) << little << " " << s.first << " " << i;
      }
    }
}

TEST(QonEISInputBayerPacked, VisibleRectanglesAreCutToTheFrame) {
  const QonZRect raw(0, 0, 100, 50);
  struct Case {
    QonZRect in, out;
  } cases[] = {{QonZRect(2, 3, 90, 40), QonZRect(2, 3, 90, 40)},
               {QonZRect(2, 3, 120, 40), QonZRect(2, 3, 100, 40)},
               {QonZRect(-4, 0, 96, 50), QonZRect(0, 0, 96, 50)},
               {QonZRect(200, 0, 300, 50), QonZRect(0, 0, 0, 0)}};
  // A rectangle wholly outside the frame must come back as all zeros, not as an inverted or
  // edge-hugging one.
  for (const Case& c : cases) EXPECT_EQ(CutVisible(c.in, raw), c.out);
}

TEST(QonEISInputBayerPacked, StripsMustHoldTheirRows) {
  std::vector<uint8_t> file(1000, 0);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonZBuffer<uint32_t> counts;
  counts.Alloc(2, true);
  *counts.At(0) = 300;
  *counts.At(1) = 300;
  // Three rows of 100 bytes need exactly the 300 counted.
  EXPECT_EQ(CheckStrips(&storage, {100, 400}, &counts, {3, 3}, 100), 0);
  EXPECT_EQ(CheckStrips(&storage, {100, 400}, &counts, {3, 4}, 100), -1);   // past its count
  EXPECT_EQ(CheckStrips(&storage, {100, 800}, nullptr, {3, 3}, 100), -1);   // past the file
  // Without counts only the file's end limits a strip: 700 + 300 ends exactly at 1000 and passes.
  EXPECT_EQ(CheckStrips(&storage, {100, 700}, nullptr, {3, 3}, 100), 0);
}

}  // namespace
