// Kernel cases worth naming on their own: the packings of white at half
// alpha, channels that no dither may lift, the phases of one blue value,
// alpha 0 and 255 in every mixing method, the random lookup kind at its
// ends, a one-pixel error-diffusion row, empty destinations, and 16.16 steps
// against exact division.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "display/QonXPixelKernels.h"
#include "display/ui/QonXTccbDisp.h"
#include "platform/Random15.h"

namespace {

const QonXKernelClass kAll[] = {kKernelReference, kKernelSse, kKernelP6Mmx, kKernelCmov,
                                kKernel3DNow,     kKernelAmdMmx, kKernelMmx, kKernelBasic};

class QonXPixelKernelsEdge : public ::testing::Test {
protected:
  void SetUp() override {
    QonXTccbDisp::BuildDisplayPalette(1.8, 1.8, 1.8);
    QonXTccbDisp::InitDitherTables();
    QonXGetDispTables().ditherOriginX = 0;
    QonXGetDispTables().ditherOriginY = 0;
  }
};

uint16_t Word(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

TEST_F(QonXPixelKernelsEdge, WhiteAtHalfAlphaInEachPacking) {
  const uint32_t px[8] = {0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF,
                          0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF};
  for (QonXKernelClass c : kAll) {
    uint32_t out32[8] = {};
    QonXKernelsFor(c, 32, false).copyBlock(8, 1, px, reinterpret_cast<uint8_t*>(out32), 32);
    EXPECT_EQ(out32[7], 0x00FFFFFFu) << c;
    uint8_t out16[16] = {};
    QonXKernelsFor(c, 16, false).copyBlock(8, 1, px, out16, 16);
    EXPECT_EQ(Word(out16 + 14), 0xFFFF) << c;
    uint32_t work[2] = {0x80FFFFFF, 0x80FFFFFF};
    QonXKernelsFor(c, 15, true).workToDisplay(2, 1, reinterpret_cast<uint8_t*>(work),
                                              reinterpret_cast<uint8_t*>(work), 8, 8);
    EXPECT_EQ(Word(reinterpret_cast<uint8_t*>(work)), 0xFFDF) << c;  // bit 5, the lowest green bit, clear
  }
}

TEST_F(QonXPixelKernelsEdge, LowChannelsStayZeroOnEveryDitherPhase) {
  // Blue 7, green 3, red 7: below one step of their fields.
  std::vector<uint32_t> src(16, 0xFF070307);
  for (QonXKernelClass c : kAll) {
    for (int32_t oy = 0; oy < 4; ++oy) {
      QonXGetDispTables().ditherOriginY = oy;
      QonXGetDispTables().ditherOriginX = oy * 3;
      std::vector<uint8_t> d16(32, 0xAA);
      QonXKernelsFor(c, 0x8010, false).scaleBlock(4, 4, src.data(), 4, 4, d16.data(), 8);
      std::vector<uint32_t> work(src);
      QonXKernelsFor(c, 0x800F, true).workToDisplay(4, 4, reinterpret_cast<uint8_t*>(work.data()),
                                                    reinterpret_cast<uint8_t*>(work.data()), 16, 16);
      for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(Word(d16.data() + 2 * i), 0) << c << " " << i;
        EXPECT_EQ(Word(reinterpret_cast<uint8_t*>(work.data()) + (i / 4) * 16 + (i % 4) * 2), 0) << c << " " << i;
      }
    }
  }
}

TEST_F(QonXPixelKernelsEdge, Blue0x0CDropsOnOnePhaseOfFour) {
  // CopyBlock takes the phase inside the block: (x & 1) * 8 + (y & 1).
  const uint32_t src[4] = {0xFF00000C, 0xFF00000C, 0xFF00000C, 0xFF00000C};
  uint8_t out[8] = {};
  QonXKernelsFor(kKernelReference, 0x8010, false).copyBlock(2, 2, src, out, 4);
  EXPECT_EQ(Word(out + 0), 0);  // phase 0
  EXPECT_EQ(Word(out + 2), 1);  // phase 8
  EXPECT_EQ(Word(out + 4), 1);  // phase 1
  EXPECT_EQ(Word(out + 6), 1);  // phase 9
}

TEST_F(QonXPixelKernelsEdge, OddHeightInvertsTheRowPhaseOfTheFastDitheredClasses) {
  // Blue 0x0C drops only at phase 0: row 0 of a 3-row block drops in the
  // classes that count rows still to go only where (3 - 0) is even: never.
  std::vector<uint32_t> src(2 * 3, 0xFF00000C);
  const struct {
    QonXKernelClass c;
    bool inverted;
  } cases[] = {{kKernelReference, false}, {kKernelSse, true},  {kKernelP6Mmx, true}, {kKernelCmov, true},
               {kKernel3DNow, true},      {kKernelAmdMmx, true}, {kKernelMmx, false}, {kKernelBasic, false}};
  for (const auto& k : cases) {
    uint8_t out[12] = {};
    QonXKernelsFor(k.c, 0x8010, false).scaleBlock(2, 3, src.data(), 2, 3, out, 4);
    EXPECT_EQ(Word(out + 0), k.inverted ? 1 : 0) << k.c;  // row 0, column 0
    EXPECT_EQ(Word(out + 4), k.inverted ? 0 : 1) << k.c;  // row 1, column 0
  }
}

TEST_F(QonXPixelKernelsEdge, AlphaZeroLeavesAndAlphaFullCopiesInEveryMethod) {
  const uint32_t dest = 0x00336699;
  for (QonXKernelClass c : kAll) {
    for (uint32_t depth : {24u, 32u}) {
      const QonXKernelTable t = QonXKernelsFor(c, depth, false);
      for (uint32_t a : {0u, 255u}) {
        const uint32_t src[4] = {a << 24 | 0xC0A080, a << 24 | 0xC0A080, a << 24 | 0xC0A080, a << 24 | 0xC0A080};
        for (int part = 0; part < 2; ++part) {
          uint32_t d[4] = {dest, dest, dest, dest};
          uint8_t d24[12];
          for (int i = 0; i < 4; ++i) std::memcpy(d24 + 3 * i, &d[i], 3);
          uint8_t* out = depth == 32 ? reinterpret_cast<uint8_t*>(d) : d24;
          if (part == 0)
            t.blendScaleBlock(2, 2, src, 2, 2, out, depth == 32 ? 8 : 6);
          else
            t.blendScaleBlockPart(0, 0, 2, 2, 2, 2, src, 2, 2, out, depth == 32 ? 8 : 6);
          uint32_t got = 0;
          std::memcpy(&got, out, depth == 32 ? 4 : 3);
          EXPECT_EQ(got, a == 0 ? dest : 0xC0A080u) << c << " depth " << depth << " part " << part;
        }
      }
    }
    // 5-6-5: the table method leaves at 0 and 1 and packs at 255.
    const QonXKernelTable t16 = QonXKernelsFor(c, 16, false);
    for (uint32_t a : {0u, 1u, 255u}) {
      const uint32_t src[1] = {a << 24 | 0xC0A080};
      uint8_t d[2] = {0x34, 0x12};
      t16.blendScaleBlockPart(0, 0, 1, 1, 1, 1, src, 1, 1, d, 2);
      EXPECT_EQ(Word(d), a == 255 ? ((0x80 >> 3) | (0xA0 & 0xFC) << 3 | (0xC0 & 0xF8) << 8) : 0x1234) << c << a;
    }
  }
}

TEST_F(QonXPixelKernelsEdge, RandomLookupAtNoAndFullWeight) {
  std::vector<uint8_t> table(65536);
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(255 - (i & 0xFF));
  uint32_t weights[256] = {};
  weights[0xFF] = 0x800000;  // full
  QonXTccbDisp::SetLookUpTables(0x5000, table.data(), table.data(), table.data(), weights);
  const uint32_t src[2] = {0x00102030, 0xFF102030};  // alpha 0 (weight 0), alpha 255 (full)
  uint32_t d[2] = {0xAB445566, 0xAB445566};
  plat::SeedRandom15(0);
  QonXKernelsFor(kKernelSse, 32, false).lookUp[4](0, 0, 2, 1, 2, 1, src, 2, 1, reinterpret_cast<uint8_t*>(d), 8);
  EXPECT_EQ(d[0], 0xAB445566u);           // weight 0 leaves the pixel
  EXPECT_EQ(d[1], 0xABEFDFCFu);           // T[s] per channel, alpha byte kept
  const int32_t next = plat::Random15();  // no draw was made
  plat::SeedRandom15(0);
  EXPECT_EQ(next, plat::Random15());
}

TEST_F(QonXPixelKernelsEdge, TheGeneratorSpans15Bits) {
  plat::SeedRandom15(0);
  int32_t lo = 1 << 20, hi = -1;
  for (int i = 0; i < 100000; ++i) {
    const int32_t r = plat::Random15();
    lo = r < lo ? r : lo;
    hi = r > hi ? r : hi;
  }
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 32767);
}

TEST_F(QonXPixelKernelsEdge, OnePixelRowSendsItsErrorOnlyBelow) {
  // Two rows of one pixel: the second row's input is its source plus the
  // first pixel's error x 9 / 32.
  const uint32_t src[2] = {0xFF404040, 0xFF404040};
  uint8_t out[2] = {};
  QonXKernelsFor(kKernelReference, 0x8008, false).copyBlock(1, 2, src, out, 1);
  const uint8_t (*pal)[4] = QonXTccbDisp::GetDisplayPalette();
  const QonXDispTables& t = QonXGetDispTables();
  EXPECT_EQ(out[0], t.blueIndex[0x40] + t.greenIndex[0x40] + t.redIndex[0x40]);
  int32_t v[3];
  for (int k = 0; k < 3; ++k) v[k] = 0x40 + (0x40 - pal[out[0]][k]) * 9 / 32;
  EXPECT_EQ(out[1], t.blueIndex[v[0]] + t.greenIndex[v[1]] + t.redIndex[v[2]]);
}

TEST_F(QonXPixelKernelsEdge, EmptyDestinationsDoNothing) {
  const uint32_t src[64] = {};
  uint8_t dst[256];
  std::memset(dst, 0x5A, sizeof dst);
  for (QonXKernelClass c : kAll)
    for (uint32_t mode : {8u, 0x8008u, 16u, 0x8010u, 24u, 32u}) {
      const QonXKernelTable t = QonXKernelsFor(c, mode, false);
      for (int32_t w : {0, -3})
        for (int32_t h : {0, 4}) {
          EXPECT_EQ(t.copyBlock(w, h, src, dst, 32), 0u);
          EXPECT_EQ(t.scaleBlock(8, 8, src, w, h, dst, 32), 0u);
          EXPECT_EQ(t.blendScaleBlock(8, 8, src, w, h, dst, 32), 0u);
          EXPECT_EQ(t.scaleBlockPart(0, 0, 1, 1, 8, 8, src, w, h, dst, 32), 0u);  // empty scaled block
          EXPECT_EQ(t.blendScaleBlockPart(0, 0, w, h, 8, 8, src, 8, 8, dst, 32), 0u);
          EXPECT_EQ(t.lookUp[0](0, 0, 1, 1, 8, 8, src, w, h, dst, 32), 0u);
        }
      // A part reaching past the scaled block is refused too.
      EXPECT_EQ(t.scaleBlockPart(6, 0, 4, 1, 8, 8, src, 8, 8, dst, 32), 0u);
    }
  for (uint8_t b : dst) ASSERT_EQ(b, 0x5A);
}

TEST_F(QonXPixelKernelsEdge, FixedStepsCanFallOneSourcePixelShortOfExactDivision) {
  // A 3-pixel row scaled to 9: pixel 3 is source 1 exactly, but 3 x 21845
  // (the truncated step) >> 16 is 0.
  const uint32_t src[3] = {0x000000, 0x111111, 0x222222};
  uint32_t exact[9] = {}, fixed[9] = {};
  QonXKernelsFor(kKernelReference, 32, false).scaleBlockPart(0, 0, 9, 1, 3, 1, src, 9, 1,
                                                              reinterpret_cast<uint8_t*>(exact), 36);
  QonXKernelsFor(kKernelSse, 32, false).scaleBlockPart(0, 0, 9, 1, 3, 1, src, 9, 1,
                                                        reinterpret_cast<uint8_t*>(fixed), 36);
  EXPECT_EQ(exact[3], 0x111111u);
  EXPECT_EQ(fixed[3], 0x000000u);
  EXPECT_EQ(exact[8], fixed[8]);
}
