// Colour conversion block: neutral identity, table sizes and rounding,
// fixed-point rows, setters, pixel conversion against the double chain,
// copy and comparison, shared table building.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "QonBasicLibs/colour/QonZColorConversionBlock.h"

namespace {
QonZSplineCurveSet3 SetWith(const std::vector<QonZVector2>& p) {
  QonZSplineCurveSet3 s;
  // The three channels get the same points. A refused point list is reported here but does not
  // stop the calling test.
  for (QonZSplineCurve& c : s.curves) EXPECT_EQ(c.SetPoints(p.data(), int32_t(p.size()), true), 0);
  return s;
}
}  // namespace

TEST(ColorConversionBlock, NeutralBlockIsIdentityOnPixels) {
  QonZColorConversionBlock b;
  std::vector<uint8_t> p8(256 * 4);
  // Channel 1 runs downwards against the others, so swapped channels would show. The buffer is
  // converted in place, and each flag combination works on the result of the one before.
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < 4; ++k) p8[4 * v + k] = uint8_t(k == 1 ? 255 - v : v);
  const std::vector<uint8_t> want8 = p8;
  for (bool matrix : {false, true})
    for (bool table : {false, true}) {
      ASSERT_EQ(b.ConvertPixels8(p8.data(), 256, 0, matrix, table), 0);
      EXPECT_EQ(p8, want8);
    }

  ASSERT_EQ(b.SetToneRange(65535), 0);
  std::vector<uint16_t> p16(65536 * 4);
  for (int v = 0; v < 65536; ++v)
    for (int k = 0; k < 4; ++k) p16[4 * v + k] = uint16_t(k == 2 ? 65535 - v : (v * (k + 1)) & 0xFFFF);
  const std::vector<uint16_t> want16 = p16;
  ASSERT_EQ(b.ConvertPixels16(p16.data(), 65536, 0, true, true), 0);
  EXPECT_EQ(p16, want16);
  EXPECT_EQ(b.inputTable.GetCount(), 65536);
}

TEST(ColorConversionBlock, TableSizeFollowsTheValueLimit) {
  struct Case {
    double limit;
    int32_t entries;
  };
  for (const Case& c : {Case{255, 256}, Case{255.0000000001, 256}, Case{255.5, 257}, Case{65535, 65536},
                        Case{1e9, 65536}, Case{-4, 1}}) {
    QonZColorConversionBlock b;
    b.SetToneRange(c.limit);
    b.BuildTables();
    EXPECT_TRUE(b.TablesValid());
    // The limit is rounded up and one entry is added, so 255.5 gives 257, while an excess as small
    // as 1e-10 is ignored. The count stays between 1 and 65536, whatever the limit.
    EXPECT_EQ(b.inputTable.GetCount(), c.entries) << c.limit;
    EXPECT_EQ(b.outputTables[2].GetCount(), c.entries) << c.limit;
    EXPECT_EQ(b.fineOutputTables[0].GetCount(), 0);
  }
}

TEST(ColorConversionBlock, FixedPointRowsKeepGreys) {
  QonZColorConversionBlock b;
  // Column 0 of the double matrix becomes integer row 0.
  QonZMatrix3 m(0.3, 0.5, 0.2, 0.3, 0.25, 0.45, 0.4, 0.25, 0.35);
  b.SetInputMatrix(&m);
  EXPECT_EQ(b.inputMatrixFlag, 1);
  b.BuildTables();
  // With 1024 standing for 1.0, the entries 0.3, 0.3 and 0.4 become 307, 307 and 410. They add up
  // to exactly 1024, and this is what brings a gray pixel back to its own value.
  EXPECT_EQ(b.fixedInputMatrix[0], 307);
  EXPECT_EQ(b.fixedInputMatrix[1], 307);
  EXPECT_EQ(b.fixedInputMatrix[2], 410);
  for (int r = 0; r < 3; ++r)
    EXPECT_EQ(b.fixedInputMatrix[3 * r] + b.fixedInputMatrix[3 * r + 1] + b.fixedInputMatrix[3 * r + 2], 1024);
  std::vector<uint8_t> p(256 * 4);
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < 4; ++k) p[4 * v + k] = uint8_t(v);
  b.ConvertPixels8(p.data(), 256, 0, true, false);
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < 3; ++k) ASSERT_EQ(p[4 * v + k], v) << v;

  // Out-of-range entries saturate; results are limited to the table.
  QonZMatrix3 big(1e9, 0, 0, -1e9, 1, 0, 0, 0, 1);
  b.SetInputMatrix(&big);
  b.BuildTables();
  // The product 1e9 * 1024 does not fit 32 bits and is held at the largest integer. The pixel
  // result is then far above the table and ends at 255, and the fourth byte passes unchanged.
  EXPECT_EQ(b.fixedInputMatrix[0], INT32_MAX);
  uint8_t px[4] = {200, 10, 10, 7};
  b.ConvertPixels8(px, 1, 0, true, false);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[3], 7);
}

TEST(ColorConversionBlock, GammaWithLinearToe) {
  struct Case {
    double gamma;
    bool toe;
    int value;
    uint16_t want;
  };
  // 16-bit limit: x = 100 / 65535. x^2 L = 0.15 but the toe x / 16 gives 6.25;
  // x^0.5 L = 2560 but the toe 16 x gives 1600.
  for (const Case& c : {Case{2, true, 100, 6}, Case{2, false, 100, 0}, Case{0.5, true, 100, 1600},
                        Case{0.5, false, 100, 2560}, Case{0.5, true, 65535, 65535}}) {
    QonZColorConversionBlock b;
    b.SetToneRange(65535);
    b.SetGamma(c.gamma);
    b.linearToe = c.toe;
    b.BuildTables();
    // Above gamma 1 the toe is a lower bound, so 6.25 wins over 0.15 and rounds to 6. Below 1 it
    // is an upper bound, so 1600 wins over 2560. At the top of the range the curve gives the limit
    // itself.
    EXPECT_EQ(*b.inputTable.At(c.value), c.want) << c.gamma << c.toe;
  }
  // 8-bit: input 1 maps through min(sqrt(1/255), 16/255).
  QonZColorConversionBlock b;
  b.SetGamma(0.5);
  double in[3] = {1, 1, 1}, out[3];
  b.SetGamma(0.5);
  b.ConvertColor(out, in);  // the output stage undoes the gamma
  EXPECT_NEAR(out[0], 1.0, 1e-9);
  b.BuildTables();
  // The root gives 255 * sqrt(1 / 255) = 15.97, just under the toe's 16, and the table entry is
  // rounded to 16.
  EXPECT_EQ(*b.inputTable.At(1), std::floor(std::min(std::sqrt(1 / 255.0), 16 / 255.0) * 255 + 0.5));
}

TEST(ColorConversionBlock, MatrixAndGains) {
  QonZColorConversionBlock b;
  const QonZMatrix3 m(0.9, 0.1, 0, 0.05, 0.9, 0.05, 0, 0.2, 0.8);
  const double red = 1.8, blue = 1.3, green = 2.0;
  // Red and blue are passed relative to green and stored multiplied by it, blue first: 1.3 * 2 =
  // 2.6, then 2.0, then 1.8 * 2 = 3.6.
  b.SetMatrixAndGains(&m, &red, &blue, &green);
  EXPECT_DOUBLE_EQ(b.gains[0], 2.6);
  EXPECT_DOUBLE_EQ(b.gains[1], 2.0);
  EXPECT_DOUBLE_EQ(b.gains[2], 3.6);
  EXPECT_EQ(b.scaledMatrixFlag, 1);
  // Gains first, then the matrix.
  const double c[3] = {10, 20, 30};
  const double g[3] = {26, 40, 108};
  double want[3], got[3];
  m.MultiplyVector(want, g);
  b.scaledMatrix.MultiplyVector(got, c);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-12);
  // A green gain alone rescales all three.
  const double g2 = 1.0;
  // Null arguments keep what is set. The ratios 1.8 and 1.3 survive the new green gain and are
  // read back unchanged, together with the matrix before scaling.
  b.SetMatrixAndGains(nullptr, nullptr, nullptr, &g2);
  QonZMatrix3 mo;
  double r, bl, gg;
  b.GetMatrixAndGains(&mo, &r, &bl, &gg);
  EXPECT_DOUBLE_EQ(r, 1.8);
  EXPECT_DOUBLE_EQ(bl, 1.3);
  EXPECT_EQ(gg, 1.0);
  EXPECT_EQ(mo.m[7], 0.2);
  b.ResetMatrix();
  EXPECT_EQ(b.scaledMatrixFlag, 0);
  EXPECT_EQ(b.gains[2], 1.0);
}

TEST(ColorConversionBlock, CurveSetSettersTakeTheBlocksNumbers) {
  QonZColorConversionBlock b;
  b.SetToneParams(1.0, 4095, 0, nullptr, 80, 1.1, 1.2, 1.3);
  QonZSplineCurveSet3 s = SetWith({{0, 0}, {0.5, 0.6}, {1, 1}});
  // The set arrives with numbers of its own. Set 1 must drop them for the block's 4095, 80 and 1.1
  // to 1.3. Set 3 gets the range 1.0 and none of the block's scale or gains, so a later change of
  // the tone range leaves it alone.
  SetCurveRangeAndGains(s, 65535, 100, 1, 1, 1);
  b.SetCurveSet1(&s);
  b.SetCurveSet3(&s);
  EXPECT_EQ(b.curveSet1Enabled, 1);
  EXPECT_EQ(b.curveSet1.range, 4095);
  EXPECT_EQ(b.curveSet1.scale, 80);
  EXPECT_EQ(b.curveSet1.gains[2], 1.3);
  EXPECT_EQ(b.curveSet3.range, 1.0);
  EXPECT_EQ(b.curveSet3.scale, 100);
  EXPECT_EQ(b.curveSet3.gains[0], 1.0);
  QonZSplineCurveSet3 got;
  b.GetCurveSet1(got);
  EXPECT_TRUE(IsCurveSetEqual(got, b.curveSet1));
  b.SetToneRange(255);
  EXPECT_EQ(b.curveSet1.range, 255);
  EXPECT_EQ(b.curveSet3.range, 1.0);
  b.SetCurveSet1(nullptr);
  EXPECT_EQ(b.curveSet1Enabled, 0);
  EXPECT_EQ(b.curveSet1.curves[2].GetCount(), 0);
}

TEST(ColorConversionBlock, ExponentAndMatrixPairs) {
  QonZColorConversionBlock b;
  b.BuildTables();
  EXPECT_EQ(b.SetExponent(-0.5), int16_t(0xFFFF));
  // An exponent this close to 1 is stored as exactly 1 with its flag off, so the step counts as
  // unused.
  EXPECT_EQ(b.SetExponent(1 + 1e-12), 0);
  EXPECT_EQ(b.exponent, 1.0);
  EXPECT_EQ(b.exponentFlag, 0);
  EXPECT_EQ(b.SetExponent(2.2), 0);
  EXPECT_EQ(b.exponentFlag, 1);
  EXPECT_TRUE(b.TablesValid());  // the exponent setters leave the tables alone

  const QonZMatrix3 singular(1, 2, 3, 2, 4, 6, 0, 0, 1);
  const QonZMatrix3 m(2, 0, 0, 0, 4, 0, 1, 0, 1);
  // With one matrix given, the other is set to its inverse. Passing a vector through both must
  // return it, and the second call works in place on w.
  ASSERT_EQ(b.SetInputOutputMatrices(&m, nullptr), 0);
  EXPECT_EQ(b.inputMatrixFlag, 1);
  EXPECT_EQ(b.outputMatrixFlag, 1);
  double v[3] = {3, 5, 7}, w[3];
  b.inputMatrix.MultiplyVector(w, v);
  b.outputMatrix.MultiplyVector(w, w);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(w[k], v[k], 1e-12);
  EXPECT_EQ(b.SetInputOutputMatrices(&singular, nullptr), -10101);
  EXPECT_EQ(b.SetInputOutputMatrices(nullptr, &singular), -10101);
  // The singular matrix was refused before anything was stored, so the earlier pair is still
  // there. Two null pointers then switch both steps off.
  EXPECT_EQ(b.inputMatrix.m[0], 2.0);
  EXPECT_EQ(b.SetInputOutputMatrices(nullptr, nullptr), 0);
  EXPECT_EQ(b.inputMatrixFlag + b.outputMatrixFlag, 0);
}

// 16-bit pixel conversion follows steps 1 to 3 of the double chain.
TEST(ColorConversionBlock, PixelsFollowTheDoubleChain) {
  QonZColorConversionBlock b;
  const QonZVector2 base[3] = {{0, 0}, {0.3, 0.5}, {1, 1}};
  b.SetToneParams(0.8, 65535, 3, base, 100, 1, 1, 1);
  // Multiples of 1/1024, so that the fixed-point rows are exact.
  const QonZMatrix3 m(0.75, 0.125, 0.125, 0.125, 0.625, 0.25, 0.0625, 0.1875, 0.75);
  b.SetInputMatrix(&m);
  QonZSplineCurveSet3 s = SetWith({{0, 0}, {0.25, 0.4}, {1, 1}});
  b.SetCurveSet1(&s);
  b.BuildTables();
  for (int v : {0, 1, 300, 5000, 20000, 40000, 65535}) {
    const double c[3] = {double(v), double(65535 - v), double(v / 2)};
    double a[3], want[3];
    for (int k = 0; k < 3; ++k) a[k] = *b.inputTable.At(int(c[k]));
    m.MultiplyVector(want, a);
    // The matrix result is cut to a whole number within the table before the curves see it, so the
    // expected value has to be cut at the same point. The tolerance of 1.5 covers the rounding of
    // the output.
    for (int k = 0; k < 3; ++k) want[k] = std::clamp(std::trunc(want[k]), 0.0, 65535.0);
    EvaluateCurveSet(b.curveSet1, want, want);
    uint16_t px[4] = {uint16_t(c[0]), uint16_t(c[1]), uint16_t(c[2]), 99};
    b.ConvertPixels16(px, 1, 0, true, true);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[k], want[k], 1.5) << v << " " << k;
    EXPECT_EQ(px[3], 99);
  }
  // The input table itself against the double formula.
  for (int v : {0, 77, 1000, 30000, 65535}) {
    // The gamma of 0.8 is below 1, so the toe of 16 * x limits the power from above. The inverse
    // base curve comes after this step, and rounding to a table entry comes last.
    const double x = std::min(std::pow(v / 65535.0, 0.8), 16 * v / 65535.0);
    const double want = std::clamp(b.inverseBaseCurve.EvaluateLinear(x, false) * 65535, 0.0, 65535.0);
    EXPECT_EQ(*b.inputTable.At(v), std::floor(want + 0.5)) << v;
  }
}

TEST(ColorConversionBlock, FineOutputTables) {
  struct Case {
    double limit;
    int32_t step;
  };
  for (const Case& c : {Case{255, 16}, Case{1024, 8}, Case{4095, 4}, Case{4096, 2}, Case{65535, 1}}) {
    QonZColorConversionBlock b;
    b.SetToneRange(c.limit);
    b.fineTableFactor = 16;
    b.outputMaximum = 2 * int32_t(c.limit);
    b.BuildTables();
    ASSERT_TRUE(b.TablesValid());
    const int32_t n = b.GetTableMax();
    // There are 16 entries for each of n + 2 values, so limit 255 gives 257 * 16 = 4112. The last
    // entry holds the output maximum, 510 in that case, and is cut to 65535 where twice the limit
    // exceeds 16 bits.
    ASSERT_EQ(b.fineOutputTables[1].GetCount(), (n + 2) * 16);
    EXPECT_EQ(b.fineStep, c.step);
    EXPECT_EQ(b.fineCountPerStep, 16 / c.step);
    EXPECT_EQ(*b.fineOutputTables[1].At(0), 0);
    EXPECT_EQ(*b.fineOutputTables[2].At((n + 2) * 16 - 1), std::min(65535, 2 * n));
  }
  // Other factors build tables but leave them invalid; conversion still works.
  QonZColorConversionBlock b;
  b.fineTableFactor = 3;
  uint8_t px[8] = {1, 2, 3, 4, 250, 251, 252, 253};
  EXPECT_EQ(b.ConvertPixels8(px, 2, 0, true, true), 0);
  EXPECT_FALSE(b.TablesValid());
  EXPECT_EQ(px[5], 251);
}

TEST(ColorConversionBlock, CopyAndCompare) {
  QonZColorConversionBlock a, b;
  EXPECT_FALSE(a != b);
  a.BuildTables();
  EXPECT_FALSE(a != b);  // tables never take part

  // A copy takes the settings but not the tables, and it has to build its own. Assignment also
  // discards tables the target had, because they belong to its old settings.
  QonZColorConversionBlock c = a;
  EXPECT_FALSE(c.TablesValid());
  EXPECT_EQ(c.inputTable.GetCount(), 0);
  EXPECT_TRUE(a.TablesValid());
  b.BuildTables();
  b = a;
  EXPECT_FALSE(b.TablesValid());
  EXPECT_EQ(b.inputTable.GetCount(), 0);

  // One more point in any curve of any set makes a difference.
  for (int set = 0; set < 4; ++set) {
    QonZColorConversionBlock d = a;
    QonZSplineCurveSet3* sets[4] = {&d.curveSet1, &d.curveSet2, &d.curveSet3, &d.curveSet4};
    const QonZVector2 p[2] = {{0, 0}, {1, 1}};
    // These two points describe a straight line, but the comparison looks at the points and not at
    // the resulting shape, so the added pair already counts as a difference.
    sets[set]->curves[set % 3].SetPoints(p, 2, false);
    EXPECT_TRUE(d != a) << set;
    d = a;
    EXPECT_TRUE(d == a);
  }
  struct Case {
    double rel;
    bool differs;
  };
  // Numbers are compared with a relative tolerance that lies between 1e-12 and 1e-8. The exponent,
  // the gamma and the tone gains are changed one at a time to show that they all follow it.
  for (const Case& k : {Case{1e-12, false}, Case{1e-8, true}}) {
    QonZColorConversionBlock d = a, e = a;
    d.SetExponent(2.0);
    e.SetExponent(2.0 * (1 + k.rel));
    EXPECT_EQ(d != e, k.differs) << k.rel;
    e = d;
    e.gamma = 1.0 * (1 + k.rel);
    EXPECT_EQ(d != e, k.differs) << k.rel;
    e = d;
    e.toneGains[1] = 1.0 + k.rel;
    EXPECT_EQ(d != e, k.differs) << k.rel;
  }
  QonZColorConversionBlock d = a;
  d.stageValues[2] = 5;
  EXPECT_TRUE(d != a);
  d = a;
  // NaN must count as a difference. A test of the form "distance greater than tolerance" would be
  // false for it and would call the blocks equal.
  d.gamma = NAN;
  EXPECT_TRUE(d != a);
  d = a;
  d.SetBaseCurve(2, std::vector<QonZVector2>{{0, 0.1}, {1, 1}}.data());
  EXPECT_TRUE(d != a);
  d.InitColorConversionBlock();
  EXPECT_FALSE(d != QonZColorConversionBlock());
}

// Threads converting through one fresh block share one table build.
TEST(ColorConversionBlockStress, ThreadsShareOneTableBuild) {
  QonZColorConversionBlock b;
  b.SetToneRange(65535);
  b.SetGamma(0.45);
  const QonZMatrix3 m(0.8, 0.1, 0.1, 0.1, 0.7, 0.2, 0.05, 0.15, 0.8);
  b.SetInputMatrix(&m);
  std::vector<uint16_t> line(2000 * 4);
  for (size_t i = 0; i < line.size(); ++i) line[i] = uint16_t(i * 37);
  std::vector<uint16_t> want = line;
  {
    // The reference result comes from a copy, so the tables of b are still unbuilt when the
    // threads start and they meet in the first build.
    QonZColorConversionBlock single = b;
    single.ConvertPixels16(want.data(), 2000, 0, true, false);
  }
  std::vector<std::vector<uint16_t>> out(8, line);
  std::vector<std::thread> threads;
  for (auto& o : out) threads.emplace_back([&b, &o] {
    for (int r = 0; r < 5; ++r) {
      // Each round converts a fresh copy of the thread's own line, and o is replaced after the
      // last round alone. Block b is the one object the threads share.
      std::vector<uint16_t> l = o;
      b.ConvertPixels16(l.data(), 2000, 0, true, false);
      if (r == 4) o = l;
    }
  });
  for (auto& t : threads) t.join();
  for (auto& o : out) EXPECT_EQ(o, want);
}
