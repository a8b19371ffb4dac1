// Back-end colour kernels: the Part's worked pixels of the highlight step,
// the plain and dithered lookups, the fourth word of the 64 variant, the
// matrix taken from the block, and the eight loops against a per-pixel
// form of the steps on random lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "QonBasicLibs/colour/QonZColorConversionBlock.h"
#include "QonE/server/QonEBackEndConversion.h"

namespace {

// A block of value limit `limit` whose tables are built and then replaced by
// known contents: T_c[i] = i (or i + 7c with distinct), U_c[i] = i.
void Prepare(QonZColorConversionBlock& b, double limit, int32_t factor, bool distinct = false) {
  // The factor and the tone range go in before BuildTables, which makes the tables that the loops
  // below overwrite.
  b.fineTableFactor = factor;
  b.outputMaximum = factor == 16 ? 255 : -1;
  b.SetToneRange(limit);
  b.BuildTables();
  // A failed ASSERT here ends only this helper. The calling test runs on, so its later failures
  // may just follow from this one.
  ASSERT_TRUE(b.TablesValid());
  for (int c = 0; c < 3; ++c) {
    // With identity contents an output word is the table index itself, so tests read off the index
    // arithmetic directly. The 7c offset also shows which channel's table was used.
    for (int32_t i = 0; i < b.outputTables[c].GetCount(); ++i)
      *b.outputTables[c].At(i) = uint16_t(distinct ? i + 7 * c : i);
    for (int32_t i = 0; i < b.fineOutputTables[c].GetCount(); ++i) *b.fineOutputTables[c].At(i) = uint16_t(i);
  }
}

// As ReferencePixel reads these, a negative p switches the highlight step off. p and s are slopes
// in 256ths for the part of a sample above limit.
void Highlight(QonZColorConversionBlock& b, int32_t p, int32_t s, int32_t limit) {
  b.stageValues[0] = p;
  b.stageValues[1] = s;
  b.stageValues[2] = limit;
}

// px is taken by value, since the conversion works in place and the tests reuse their inputs. Its
// length must be a multiple of three.
std::vector<uint16_t> Run48(QonZColorConversionBlock& b, std::vector<uint16_t> px, bool matrix = false,
                            int32_t row = 0) {
  EXPECT_EQ(ApplyBackEndConversionLine48(&b, px.data(), int32_t(px.size() / 3), 0, matrix, row), 0);
  return px;
}

TEST(ApplyBackEndConversionLine48, DefaultBlockLooksUpEachSample) {
  QonZColorConversionBlock b;
  Prepare(b, 255, 1, true);
  // The index is limited before the lookup, so 300 reads entry 255. In channel 1, 255 gives 255 +
  // 7 = 262, and in channel 2, 65535 gives 255 + 14 = 269.
  EXPECT_EQ(Run48(b, {0, 10, 20, 300, 255, 65535}), (std::vector<uint16_t>{0, 17, 34, 255, 262, 269}));
}

TEST(ApplyBackEndConversionLine48, HighlightStepKeepsHueAndTotal) {
  QonZColorConversionBlock b;
  Prepare(b, 65535, 1);
  Highlight(b, 0, 256, 1000);
  // Limiting 1200 to 1000 gives a target total of 2700, so e = 2700 - 2000 = 700, and d = 2400 -
  // 900 - 800 = 700. Channel 1 becomes (300 * 700 + 400 * 1000) / 700 = 871 and channel 2 (400 *
  // 700 + 300 * 1000) / 700 = 828, both truncated.
  EXPECT_EQ(Run48(b, {1200, 900, 800}), (std::vector<uint16_t>{1000, 871, 828}));
  EXPECT_EQ(Run48(b, {500, 600, 700}), (std::vector<uint16_t>{500, 600, 700}));
  // The largest channel decides, ties going to channel 2, then channel 1.
  EXPECT_EQ(Run48(b, {800, 900, 1200}), (std::vector<uint16_t>{828, 871, 1000}));
  EXPECT_EQ(Run48(b, {900, 1200, 800}), (std::vector<uint16_t>{871, 1000, 828}));
  for (int32_t p : {0, 128, 256, 5000})
    for (int32_t s : {64, 128, 256, 1000}) {
      Highlight(b, p, s, 1000);
      // With all three channels above the limit there is no hue left to keep, so each becomes the
      // limit whatever p and s are.
      EXPECT_EQ(Run48(b, {1200, 1100, 1050}), (std::vector<uint16_t>{1000, 1000, 1000})) << p << " " << s;
      EXPECT_EQ(Run48(b, {500, 600, 700}), (std::vector<uint16_t>{500, 600, 700}));
    }
  // The limit also stops at the table's end.
  Highlight(b, 0, 256, 0x7FFFFFFF);
  EXPECT_EQ(Run48(b, {65535, 65535, 65535}), (std::vector<uint16_t>{65535, 65535, 65535}));
}

TEST(ApplyBackEndConversionLine48, DitheredLookupIndices) {
  QonZColorConversionBlock b;
  Prepare(b, 255, 16);
  // Row 0 dithers 0, 8, 2, 10; row 1 12, 4, 14, 6; rows repeat every 4.
  EXPECT_EQ(Run48(b, {100, 100, 100, 100, 100, 100}), (std::vector<uint16_t>{1600, 1600, 1600, 1608, 1608, 1608}));
  // Row 5 uses dither row 5 & 3 = 1, so the two pixels get 16 * 100 + 12 and 16 * 100 + 4. All
  // channels of a pixel share one dither value.
  EXPECT_EQ(Run48(b, {100, 100, 100, 100, 100, 100}, false, 5), (std::vector<uint16_t>{1612, 1612, 1612, 1604, 1604, 1604}));
  // Indices are limited to the table.
  const int32_t n2 = b.fineOutputTables[0].GetCount();
  EXPECT_EQ(Run48(b, {65535, 0, 0}), (std::vector<uint16_t>{uint16_t(n2 - 1), 0, 0}));
}

TEST(ApplyBackEndConversionLine64, KeepsTheFourthWord) {
  QonZColorConversionBlock b;
  Prepare(b, 255, 1, true);
  std::vector<uint16_t> px = {1, 2, 3, 4444, 5, 6, 7, 65535};
  ASSERT_EQ(ApplyBackEndConversionLine64(&b, px.data(), 2, 0, 0, 0), 0);
  // 4444 and 65535 lie far above the value limit of 255, so they would change if they went through
  // a lookup.
  EXPECT_EQ(px, (std::vector<uint16_t>{1, 9, 17, 4444, 5, 13, 21, 65535}));
}

TEST(ApplyBackEndConversionLine48, MatrixIsScaledThenOutputMatrix) {
  QonZColorConversionBlock b;
  const QonZMatrix3 colour{0.8, 0.1, 0.1, 0.2, 0.7, 0.1, 0.0, 0.3, 0.7};
  const double red = 1.5, blue = 0.75;
  b.SetMatrixAndGains(&colour, &red, &blue, nullptr);
  const QonZMatrix3 output{1.1, -0.05, -0.05, 0.0, 1.0, 0.0, -0.1, 0.0, 1.1};
  b.SetOutputMatrix(&output);
  ASSERT_TRUE(b.GetBackEndMatrixFlag());
  Prepare(b, 65535, 1);
  const std::vector<uint16_t> in = {10000, 20000, 30000};
  const std::vector<uint16_t> got = Run48(b, in, true);
  double v[3] = {10000, 20000, 30000};
  // The order matters because matrix products do not commute: colour and gains first, then the
  // output matrix.
  b.scaledMatrix.MultiplyVector(v, v);
  b.outputMatrix.MultiplyVector(v, v);
  // The fixed-point matrix counts in 1024ths. An error of half a unit in each coefficient moves a
  // result by up to 60000 / 2048, about 29, and truncation adds a little more.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], v[c], 40) << c;

  QonZColorConversionBlock neutral;
  EXPECT_FALSE(neutral.GetBackEndMatrixFlag());
}

// The Part's steps for one pixel, written out plainly in 64 bits.
void ReferencePixel(const QonZColorConversionBlock& b, bool matrix, int32_t x, int32_t row, uint16_t* px) {
  static const int kD[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
  const int64_t s = b.fineTableFactor, n = b.outputTables[0].GetCount(), n2 = 16 * (n + 1);
  const int64_t f = b.fineStep, g = b.fineCountPerStep;
  const int64_t p = b.stageValues[0], hs = b.stageValues[1];
  int64_t lim = std::min<int64_t>(b.stageValues[2], n - 1);
  // The limit must be in the same units as the samples, which are multiplied by f on this path.
  if (s == 16 && p >= 0) lim *= f;
  int64_t u[3];
  for (int c = 0; c < 3; ++c) {
    if (matrix) {
      const int32_t* m = b.fixedBackEndMatrix + 3 * c;
      // The divisor sets the units of the result: whole samples for scale 1, sixteenths for scale
      // 16 without the highlight step (1024 / 16 = 64), and f-ths with it.
      const int64_t divisor = s == 1 ? 1024 : p < 0 ? 1024 / s : 1024 / f;
      u[c] = (m[0] * int64_t(px[0]) + m[1] * int64_t(px[1]) + m[2] * int64_t(px[2])) / divisor;
    } else {
      u[c] = (s == 16 && p >= 0) ? f * px[c] : px[c];
    }
  }
  if (p >= 0) {
    // Negative matrix coefficients can push a channel below zero. It is raised to zero before the
    // largest is picked and the total is taken.
    for (int64_t& v : u) v = std::max<int64_t>(v, 0);
    const int64_t top = std::max({u[0], u[1], u[2]});
    if (top > lim) {
      if (u[0] > lim && u[1] > lim && u[2] > lim) {
        u[0] = u[1] = u[2] = lim;
      } else {
        int64_t r[3];
        for (int c = 0; c < 3; ++c) {
          r[c] = u[c];
          if (u[c] > lim) {
            // r holds the samples that set the target total, while u keeps the ratios between
            // channels. For 1200 with limit 1000 and p = 128, r is 1000 + 200 * 128 / 256 = 1100.
            r[c] = p > 0 ? lim + (u[c] - lim) * p / 256 : lim;
            if (hs != 256) u[c] = lim + (u[c] - lim) * hs / 256;
          }
        }
        // The largest channel ends at lim and the other two share e + lim, so before rounding the
        // pixel's total equals that of r.
        const int64_t e = r[0] + r[1] + r[2] - 2 * lim;
        const int xi = (u[2] >= u[0] && u[2] >= u[1]) ? 2 : (u[0] > u[1] ? 0 : 1);
        const int yi = xi == 0 ? 1 : 0, zi = xi == 2 ? 1 : 2;
        // As xi is the largest, d is zero only if all three are equal. That happens when s shrinks
        // the excess to nothing beside channels already at the limit, and the pixel then stays at
        // lim.
        const int64_t d = 2 * u[xi] - u[yi] - u[zi];
        if (d != 0) {
          const int64_t y = ((u[xi] - u[yi]) * e + (u[xi] - u[zi]) * lim) / d;
          const int64_t z = ((u[xi] - u[zi]) * e + (u[xi] - u[yi]) * lim) / d;
          // A large p can raise the target total beyond what three channels at the limit can hold,
          // so both results are clamped.
          u[yi] = std::clamp<int64_t>(y, 0, lim);
          u[zi] = std::clamp<int64_t>(z, 0, lim);
          u[xi] = lim;
        }
      }
    }
  }
  const int64_t dither = kD[(x & 3) + 4 * (row & 3)];
  for (int c = 0; c < 3; ++c) {
    if (s == 1) {
      int64_t k = u[c];
      // Only this path needs the clamp: after the highlight step the samples already lie in 0 to
      // lim, and lim is at most n - 1.
      if (p < 0) k = std::clamp<int64_t>(k, 0, n - 1);
      px[c] = *b.outputTables[c].At(int32_t(k));
    } else if (p < 0) {
      // The matrix result is already in sixteenths, so only a plain sample is multiplied by 16.
      const int64_t k = std::clamp<int64_t>(matrix ? u[c] + dither : 16 * u[c] + dither, 0, n2 - 1);
      px[c] = *b.fineOutputTables[c].At(int32_t(k));
    } else {
      px[c] = *b.fineOutputTables[c].At(int32_t(g * u[c] + dither));
    }
  }
}

TEST(ApplyBackEndConversionLine48, EightLoopsAgreeWithThePerPixelSteps) {
  std::mt19937 rng(42);
  // The rows sum to 1, so greys stay grey, while the negative terms drive saturated pixels below
  // zero and above the limit.
  const QonZMatrix3 colour{1.3, -0.2, -0.1, -0.3, 1.4, -0.1, 0.05, -0.35, 1.3};
  // Pre-scales 16, 4 and 1 for table scale 16; the full 16-bit range plain.
  for (double limit : {1000.0, 4095.0, 10000.0, 65535.0})
    for (int32_t factor : {1, 16})
      for (int32_t p : {-1, 0, 100, 256, 100000})
        for (bool matrix : {false, true}) {
          if (factor == 16 && limit > 10000) continue;
          QonZColorConversionBlock b;
          b.SetMatrixAndGains(&colour, nullptr, nullptr, nullptr);
          b.fineTableFactor = factor;
          b.outputMaximum = factor == 16 ? 255 : -1;
          b.SetToneRange(limit);
          // s falls on both sides of 256, the value that leaves the excess unchanged, and the
          // limit stays below the tone range.
          Highlight(b, p, int32_t(rng() % 600), int32_t(rng() % int32_t(limit)));
          b.BuildTables();
          const int32_t count = 777, row = int32_t(rng() % 9);
          std::vector<uint16_t> line(3 * count);
          // About a sixth of the draws exceed the limit. For 65535 the draws reach 78641 and wrap
          // into 16 bits.
          for (uint16_t& v : line) v = uint16_t(rng() % uint32_t(limit * 1.2));
          std::vector<uint16_t> want = line;
          // The expected pixels and the wide copy must be made before the calls below, which
          // overwrite their input.
          for (int32_t x = 0; x < count; ++x) ReferencePixel(b, matrix, x, row, &want[3 * x]);
          std::vector<uint16_t> wide(4 * count);
          for (int32_t x = 0; x < count; ++x) {
            std::copy_n(&line[3 * x], 3, &wide[4 * x]);
            wide[4 * x + 3] = uint16_t(x);
          }
          ASSERT_EQ(ApplyBackEndConversionLine48(&b, line.data(), count, 0, matrix, row), 0);
          ASSERT_EQ(ApplyBackEndConversionLine64(&b, wide.data(), count, 0, matrix, row), 0);
          // Mismatches are counted so that a broken loop reports once per setting, not up to 2331
          // times.
          int bad = 0;
          for (int32_t x = 0; x < count; ++x)
            for (int c = 0; c < 3; ++c) bad += line[3 * x + c] != want[3 * x + c] || wide[4 * x + c] != want[3 * x + c];
          EXPECT_EQ(bad, 0) << "limit " << limit << " factor " << factor << " P " << p << " matrix " << matrix;
        }
}

TEST(ApplyBackEndConversionLine48, RefusesWhatItCannotConvert) {
  QonZColorConversionBlock b;
  uint16_t px[3] = {1, 2, 3};
  EXPECT_EQ(ApplyBackEndConversionLine48(nullptr, px, 1, 0, 0, 0), int16_t(0xFFFF));
  b.fineTableFactor = 3;  // builds no valid tables
  EXPECT_EQ(ApplyBackEndConversionLine48(&b, px, 1, 0, 0, 0), int16_t(0xFFFF));
  // The block still has the bad factor, so an empty line succeeds before the tables matter.
  EXPECT_EQ(ApplyBackEndConversionLine48(&b, px, 0, 0, 0, 0), 0);
}

}  // namespace
