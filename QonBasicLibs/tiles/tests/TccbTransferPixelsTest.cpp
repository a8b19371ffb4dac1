// Transfer modes of the line writer, the over composite and the lookup
// table's run transfer.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "QonBasicLibs/tiles/TccbTransferPixels.h"
#include "QonBasicLibs/colour/QonZLookUpTable.h"

namespace {

using Px = std::array<uint8_t, 4>;

// Runs one pixel per case and checks the resulting bytes and the returned change flag separately.
// The flag need not mean that bytes differ: mode 51 with source alpha 0 leaves the destination as
// it was and still reports true.
TEST(TccbTransferPixels, ModesAndChangeReports) {
  const Px fill = {7, 8, 9, 10};
  struct Case {
    int32_t mode;
    Px dst, src, want;
    bool changed;
  };
  // Mode 96 scales the destination alpha by the source alpha: 200 x 128 / 255 = 100, while 255
  // keeps 200 and reports no change. In the last row source alpha 51 is one fifth, so 255 x 0.2 =
  // 51 and 255 x 0.8 = 204.
  const Case cases[] = {
      {1, {1, 2, 3, 128}, {50, 60, 70, 255}, {50, 60, 70, 128}, true},
      {1, {50, 60, 70, 128}, {50, 60, 70, 9}, {50, 60, 70, 128}, false},
      {16, {1, 2, 3, 4}, {9, 9, 9, 200}, {1, 2, 3, 200}, true},
      {16, {1, 2, 3, 200}, {9, 9, 9, 200}, {1, 2, 3, 200}, false},
      {4, {1, 2, 3, 4}, {0, 0, 0, 0}, {7, 8, 9, 4}, true},
      {64, {1, 2, 3, 4}, {0, 0, 0, 0}, {1, 2, 3, 10}, true},
      {68, {1, 2, 3, 4}, {0, 0, 0, 0}, {7, 8, 9, 10}, true},
      {96, {1, 2, 3, 200}, {0, 0, 0, 255}, {1, 2, 3, 200}, false},
      {96, {1, 2, 3, 200}, {0, 0, 0, 128}, {1, 2, 3, 100}, true},
      {17, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, false},
      {17, {1, 2, 3, 4}, {5, 6, 7, 8}, {5, 6, 7, 8}, true},
      {51, {10, 20, 30, 255}, {200, 100, 0, 0}, {10, 20, 30, 255}, true},      // source alpha 0
      {51, {10, 20, 30, 77}, {200, 100, 0, 255}, {200, 100, 0, 255}, true},    // opaque source
      {51, {10, 20, 30, 0}, {200, 100, 0, 9}, {200, 100, 0, 9}, true},         // transparent destination
      {51, {0, 0, 255, 255}, {255, 0, 0, 51}, {51, 0, 204, 255}, true},        // opaque destination
  };
  for (const Case& c : cases) {
    Px d = c.dst;
    EXPECT_EQ(TccbTransferPixels(d.data(), c.src.data(), 1, c.mode, 4, fill.data(), nullptr), c.changed) << c.mode;
    EXPECT_EQ(d, c.want) << c.mode;
  }
  Px d = {1, 2, 3, 4};
  const Px s = {9, 9, 9, 9};
  EXPECT_FALSE(TccbTransferPixels(d.data(), s.data(), 1, 1, 3, nullptr, nullptr));  // needs 4-byte pixels
  EXPECT_EQ(d, (Px{1, 2, 3, 4}));
}

TEST(TccbTransferPixels, OverCompositeWithBothAlphas) {
  // a = 255 x 51 + 128 x 204 = 39117; colour = (d x 128 x 204 + s x 51 x 255) / a.
  Px d = {100, 0, 250, 128};
  const Px s = {0, 200, 50, 51};
  // The expected bytes are about 66.8, 66.5 and 183.5, so the colours get a tolerance of 1 for
  // rounding. Alpha must match exactly, truncated: 39117 / 255 = 153.
  TccbAlphaOver(d.data(), s.data());
  EXPECT_NEAR(d[0], 100.0 * 128 * 204 / 39117, 1.0);
  EXPECT_NEAR(d[1], 200.0 * 51 * 255 / 39117, 1.0);
  EXPECT_NEAR(d[2], (250.0 * 128 * 204 + 50.0 * 51 * 255) / 39117, 1.0);
  EXPECT_EQ(d[3], 39117 / 255);
}

// Mode 85 hands the run to the table set's compositing.
TEST(TccbTransferPixels, TableSetRunTransfer) {
  LookUpTableSet set;
  set.BuildTables(0x1003);  // multiply
  // The two pixels differ only in source alpha, 255 and 0. The first must give 192 x 128 / 255 =
  // 96 in its low byte; the second must keep its whole word, top byte included.
  uint32_t src[2] = {0xFF808080u, 0x00808080u}, dst[2] = {0x11C0C0C0u, 0x11C0C0C0u};
  TccbTransferPixels(reinterpret_cast<uint8_t*>(dst), reinterpret_cast<const uint8_t*>(src), 2, 85, 4, nullptr, &set);
  EXPECT_EQ(dst[0] & 0xFF, 0xC0u * 0x80u / 255);
  EXPECT_EQ(dst[1], 0x11C0C0C0u);  // alpha 0 leaves the destination
}

}  // namespace
