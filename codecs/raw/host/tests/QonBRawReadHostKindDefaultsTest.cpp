// Camera develop defaults per raw kind: levels, linearisation, matrices and
// the remaining fields, each checked against values computed here from the
// kind's constants.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "codecs/raw/host/QonBRawReadHost.h"
#include "codecs/raw/param/QonFDevelopParam.h"

namespace {

// Runs SetKindDefaults on a fresh develop record for one raw kind after another and compares the
// resulting fields with values worked out here. The helpers raise 8-bit levels, as fractions of
// 255, to a gamma, build 3x3 matrices from such levels, invert and multiply them, and truncate to
// integers. Fields that a kind has to leave alone get a sentinel before the call, so an unwanted
// write shows up as well as a missing one. No host or record passes from one case to the next.
double pw(double v, double g) { return std::pow(v / 255.0, g); }
// Truncates toward zero and does not round: 65535 / 2 = 32767.5 becomes 32767. The integer results
// are compared exactly, so the formulas below depend on this.
int32_t q(double x) { return static_cast<int32_t>(x); }

// A 3x3 inverse by cofactors, row by row.
std::vector<double> Inverse(const std::vector<double>& a) {
  // Expanded along the first row. The three rows must be linearly independent, since a zero
  // determinant would fill the result with infinities or NaNs.
  const double det = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
                     a[2] * (a[3] * a[7] - a[4] * a[6]);
  // These are the transposed cofactors: the second entry, row 0 column 1, is the cofactor of row 1
  // column 0.
  return {(a[4] * a[8] - a[5] * a[7]) / det, (a[2] * a[7] - a[1] * a[8]) / det, (a[1] * a[5] - a[2] * a[4]) / det,
          (a[5] * a[6] - a[3] * a[8]) / det, (a[0] * a[8] - a[2] * a[6]) / det, (a[2] * a[3] - a[0] * a[5]) / det,
          (a[3] * a[7] - a[4] * a[6]) / det, (a[1] * a[6] - a[0] * a[7]) / det, (a[0] * a[4] - a[1] * a[3]) / det};
}

// Ordinary product x * y of row-by-row matrices.
std::vector<double> Product(const std::vector<double>& x, const std::vector<double>& y) {
  // The sums build up in place, so the zero fill is needed. The product is not commutative; the
  // callers below pass the inverse first.
  std::vector<double> out(9, 0.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) out[3 * i + j] += x[3 * i + k] * y[3 * k + j];
  return out;
}

// Each inner list holds the three channel levels of one colour patch and becomes one matrix row.
// Three patches therefore give the nine entries that Inverse and Product expect.
std::vector<double> Rows(const std::vector<std::vector<int>>& rows, double g) {
  std::vector<double> m;
  for (const auto& r : rows)
    for (int v : r) m.push_back(pw(v, g));
  return m;
}

// The tolerance is absolute near zero and relative for large entries: 1e-9 for a wanted 0 and 4e-9
// for a wanted 3. The index printed on failure is 3 * row + column.
void ExpectMatrix(const QonZMatrix3& got, const std::vector<double>& want, const char* what) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(got.m[i], want[i], 1e-9 * (1 + std::fabs(want[i]))) << what << " " << i;
}

// One host with one record. Tests write starting values into the record before Do, which is how
// they tell a field that was set from one that was kept.
struct DefaultsRun {
  QonBRawReadHost host;
  QonFDevelopParam record;
  // The order is overall gain, red gain, blue gain; they end up in gainAll, gainRed and gainBlue.
  int16_t Do(double e, double g1, double g2, int32_t kind) { return host.SetKindDefaults(&record, e, g1, g2, kind); }
};

TEST(QonBRawReadHost, KindDefaultsPartExamples) {
  {
    DefaultsRun r;
    // Channel 0 is divided by the blue gain and channel 2 by the red one: 65535 / 0.5 = 131070 and
    // 65535 / 2 = 32767 after truncation. Channel 1 takes the overall gain only.
    ASSERT_EQ(r.Do(1.0, 2.0, 0.5, 40), 0);
    EXPECT_EQ(r.record.inputScale[0], 131070);
    EXPECT_EQ(r.record.inputScale[1], 65535);
    EXPECT_EQ(r.record.inputScale[2], 32767);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(r.record.saturation[c], 65535);
  }
  {
    DefaultsRun r;
    // 4095 / 2 = 2047.5 is cut to 2047. The white level 3965 is not divided by the overall gain.
    ASSERT_EQ(r.Do(2.0, 1.0, 1.0, 41), 0);
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(r.record.inputScale[c], 2047);
      EXPECT_EQ(r.record.saturation[c], 3965);
    }
  }
  {
    DefaultsRun r;
    r.record.inputScale[0] = 77;
    // Kind 220 has no defaults, so the call fails, yet it stores the gains first. A failed call
    // therefore does not leave the record as it was.
    EXPECT_EQ(r.Do(1.0, 2.0, 3.0, 220), static_cast<int16_t>(0xFFFF));
    EXPECT_EQ(r.record.gainRed, 2.0);  // gains are set even so
    EXPECT_EQ(r.record.gainBlue, 3.0);
    EXPECT_EQ(r.record.inputScale[0], 77);
  }
  {
    DefaultsRun r;
    // The scale of kind 1000 ignores all three gains; with 3, 5 and 7 it is still 4087.
    ASSERT_EQ(r.Do(3.0, 5.0, 7.0, 1000), 0);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(r.record.inputScale[c], 4087);
  }
  {
    DefaultsRun r;
    ASSERT_EQ(r.Do(1.0, 1.0, 1.0, 60), 0);
    // Kind 60 lays a factor of its own on each colour gain, 0.646 on blue and 1.588 on red. With
    // plain gains of 1 these factors are the whole divisor.
    EXPECT_EQ(r.record.inputScale[0], q(pw(142, 2.2) * 16383 / pw(235, 2.2) / 1.0 / 0.646));
    EXPECT_EQ(r.record.inputScale[2], q(pw(223, 2.2) * 16383 / pw(237, 2.2) / 1.0 / 1.588));
    EXPECT_EQ(r.record.gainRed, 1.0);  // the record keeps the plain gains
  }
  {
    DefaultsRun r;
    for (int c = 0; c < 3; ++c) {
      // A different value per channel, so that a channel copied onto another would show. Kind 200
      // keeps both fields and sets the white level alone.
      r.record.black[c] = 11 + c;
      r.record.inputScale[c] = 900 + c;
    }
    ASSERT_EQ(r.Do(2.0, 3.0, 4.0, 200), 0);
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(r.record.black[c], 11 + c);
      EXPECT_EQ(r.record.inputScale[c], 900 + c);
      EXPECT_EQ(r.record.saturation[c], 1023);
    }
  }
  {
    DefaultsRun r;
    // A preset count shows that kind 100 resets it, rather than leaving a zero that was there
    // already.
    r.record.matrixCount = 5;
    ASSERT_EQ(r.Do(1.0, 1.0, 1.0, 100), 0);
    EXPECT_EQ(r.record.inputScale[1], q(pw(185, 2.2) * 32767 / pw(222, 2.2)));
    EXPECT_EQ(r.record.matrixCount, 0);
  }
}

// Levels and white levels of every kind with defaults, from the formulas.
TEST(QonBRawReadHost, KindDefaultsLevels) {
  // A plain kind starts from M alone. The others scale M by the ratio of the patch level p to the
  // reference level r, both raised to the gamma g, channel by channel.
  struct Case {
    int32_t kind;
    bool plain;
    double M, g;
    int p[3], r[3];
    int32_t white;  // -1: not set
  };
  const Case cases[] = {
      {21, true, 32767, 0, {}, {}, 32767},
      {30, false, 65535, 1.8, {185, 214, 166}, {243, 244, 244}, -1},
      {40, true, 65535, 0, {}, {}, 65535},
      {41, true, 4095, 0, {}, {}, 3965},
      {50, false, 65535, 2.1, {135, 150, 179}, {225, 246, 265}, -1},
      {51, true, 4095, 0, {}, {}, 4095},
      {60, false, 16383, 2.2, {142, 220, 223}, {235, 235, 237}, -1},
      {70, true, 4095, 0, {}, {}, 4095},
      {74, true, 4095, 0, {}, {}, 4095},
      {72, true, 4096, 0, {}, {}, -1},
      {73, true, 4096, 0, {}, {}, -1},
      {80, false, 3967, 2.2, {227, 243, 162}, {237, 237, 237}, 3711},
      {90, false, 32767, 2.2, {234, 243, 223}, {249, 238, 237}, 32384},
      {100, false, 32767, 2.2, {162, 185, 142}, {222, 222, 222}, -1},
      {101, false, 32767, 2.2, {146, 190, 155}, {222, 222, 222}, -1},
  };
  // None of the three is 1 and they all differ, so a skipped division or swapped gains would
  // change the expected numbers.
  const double e = 1.25, gain1 = 1.7, gain2 = 0.8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    DefaultsRun r;
    for (int k = 0; k < 3; ++k) {
      // Sentinels: black has to become 0 for every kind in the table, while saturation stays at -7
      // where the row's white is -1.
      r.record.black[k] = 5;
      r.record.saturation[k] = -7;
    }
    ASSERT_EQ(r.Do(e, gain1, gain2, c.kind), 0);
    const double g1 = c.kind == 60 ? gain1 * 1.588 : gain1;
    const double g2 = c.kind == 60 ? gain2 * 0.646 : gain2;
    // Divisors in channel order, blue gain first and red gain last. For kind 60 they carry its
    // factors, while the record is checked further down for the plain gains.
    const double d[3] = {g2, 1.0, g1};
    for (int k = 0; k < 3; ++k) {
      // Kind 21 gives 32767 / 1.25 = 26213 in channel 1 and, divided by 1.7 as well, 15419 in
      // channel 2. Keep the order of the divisions: for kind 40, 65535 / 1.25 / 0.8 falls on a
      // whole number, where a rounding difference in the last bit can move the truncated result by
      // one.
      const int32_t want = c.plain ? (k == 1 ? q(c.M / e) : q(c.M / e / d[k]))
                                   : q(pw(c.p[k], c.g) * c.M / pw(c.r[k], c.g) / e / d[k]);
      EXPECT_EQ(r.record.inputScale[k], want) << k;
      EXPECT_EQ(r.record.black[k], 0);
      EXPECT_EQ(r.record.saturation[k], c.white == -1 ? -7 : c.white);
    }
    EXPECT_EQ(r.record.gainRed, gain1);
    EXPECT_EQ(r.record.gainBlue, gain2);
    EXPECT_EQ(r.record.gainAll, e);
    EXPECT_EQ(r.record.sharpRawStrength, 0);
  }
}

// Kinds fall into three groups: those that fill a point table, those that reset the count to 0 and
// those that leave the count alone.
TEST(QonBRawReadHost, KindDefaultsLinearisationPoints) {
  struct Case {
    int32_t kind;
    double g;
    // Two rows, the first and the last point of the kind. In each, the first three levels are the
    // inputs per channel and the last three the outputs.
    std::vector<std::vector<int>> rows;
  };
  const Case cases[] = {
      {30, 1.8, {{34, 33, 35, 21, 23, 23}, {185, 187, 187, 204, 206, 206}}},
      {60, 2.2, {{52, 51, 52, 27, 27, 29}, {250, 250, 252, 240, 242, 242}}},
      {80, 2.2, {{64, 64, 64, 30, 30, 30}, {237, 237, 238, 237, 237, 237}}},
      {90, 2.2, {{106, 100, 106, 50, 47, 50}, {249, 238, 237, 249, 238, 237}}},
      {100, 2.2, {{87, 85, 80, 31, 31, 31}, {221, 221, 221, 221, 221, 221}}},
  };
  // Runs parallel to cases by index, so a kind added there needs its point count at the same place
  // here.
  const int32_t counts[] = {4, 7, 6, 2, 10};
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.kind);
    DefaultsRun r;
    ASSERT_EQ(r.Do(1.0, 1.0, 1.0, c.kind), 0);
    // Has to stop the test on a mismatch, because the count serves as an array index below.
    ASSERT_EQ(r.record.linPointCount, counts[n]);
    // The first and the last row of the kind.
    const int32_t at[2] = {0, counts[n] - 1};
    for (int i = 0; i < 2; ++i)
      for (int k = 0; k < 3; ++k) {
        // Level 255 would land on 4087. The first point of kind 80 maps level 64 to 30, which is
        // stored as input 195 and output 36.
        EXPECT_EQ(r.record.linPoints[k][at[i]].input, q(pw(c.rows[i][k], c.g) * 4087));
        EXPECT_EQ(r.record.linPoints[k][at[i]].output, q(pw(c.rows[i][3 + k], c.g) * 4087));
      }
  }
  for (int32_t kind : {21, 40, 41, 51, 70, 72, 73, 74, 200}) {
    DefaultsRun r;
    r.record.linPointCount = 9;
    ASSERT_EQ(r.Do(1.0, 1.0, 1.0, kind), 0);
    EXPECT_EQ(r.record.linPointCount, 0) << kind;
  }
  for (int32_t kind : {50, 1000}) {
    DefaultsRun r;
    r.record.linPointCount = 9;
    ASSERT_EQ(r.Do(1.0, 1.0, 1.0, kind), 0);
    EXPECT_EQ(r.record.linPointCount, 9) << kind;
  }
}

TEST(QonBRawReadHost, KindDefaultsFittedPresets) {
  {
    DefaultsRun r;
    ASSERT_EQ(r.Do(1.0, 1.0, 1.0, 30), 0);
    ASSERT_EQ(r.record.matrixCount, 1);
    // The wanted colours of three patches, one per row; the next matrix holds what the camera
    // gives for the same patches. Inverse(camera) * wanted then carries each camera row exactly to
    // its wanted row.
    const auto a = Rows({{173, 77, 44}, {80, 162, 74}, {33, 44, 214}}, 1.8);
    const auto binv = Inverse(Rows({{137, 81, 50}, {94, 140, 95}, {62, 61, 170}}, 1.8));
    auto slot0 = Product(binv, a);
    // The factor of kind 30 goes on the colour matrix alone; selectMatrix is compared with the
    // unscaled inverse.
    for (double& v : slot0) v *= 0.8873873873873874;
    ExpectMatrix(r.record.colourMatrix[0], slot0, "kind 30 slot 0");
    ExpectMatrix(r.record.selectMatrix[0], binv, "kind 30 slot 16");
  }
  // Patches arranged in a circle. Each preset is fitted to grey and two neighbouring patches, so n
  // patches give n presets.
  struct Ring {
    int32_t kind;
    std::vector<int> greyWanted, greyCamera;
    std::vector<std::vector<int>> wanted, camera;
  };
  const Ring rings[] = {
      {60,
       {236, 236, 236},
       {236, 236, 236},
       {{147, 33, 50}, {190, 188, 111}, {97, 157, 64}, {80, 213, 221}, {152, 171, 206}, {45, 43, 194}, {144, 83, 201}},
       {{135, 63, 49}, {188, 184, 135}, {111, 146, 96}, {114, 205, 222}, {152, 171, 200}, {46, 64, 178},
        {136, 108, 189}}},
      {80,
       {236, 236, 236},
       {236, 236, 236},
       {{147, 33, 50}, {97, 157, 64}, {80, 213, 221}, {44, 148, 208}, {45, 43, 194}, {144, 83, 201}},
       {{128, 82, 59}, {108, 137, 106}, {116, 183, 212}, {63, 106, 172}, {46, 53, 132}, {127, 104, 149}}},
      {90,
       {249, 238, 237},
       {255, 245, 245},
       {{136, 74, 68}, {255, 217, 129}, {112, 190, 110}, {122, 243, 255}, {163, 179, 250}, {86, 67, 232},
        {147, 86, 252}},
       {{135, 95, 89}, {246, 217, 180}, {165, 186, 154}, {195, 236, 248}, {190, 198, 228}, {103, 115, 195},
        {151, 139, 211}}},
  };
  for (const Ring& ring : rings) {
    SCOPED_TRACE(ring.kind);
    DefaultsRun r;
    ASSERT_EQ(r.Do(1.0, 1.0, 1.0, ring.kind), 0);
    const int n = static_cast<int>(ring.wanted.size());
    // The expected matrix count comes from the patch list: seven for kinds 60 and 90, six for kind
    // 80.
    ASSERT_EQ(r.record.matrixCount, n);
    for (int i = 0; i < n; ++i) {
      const int next = (i + 1) % n;  // the last preset wraps round to patch 0
      const auto a = Rows({ring.greyWanted, ring.wanted[i], ring.wanted[next]}, 2.2);
      const auto binv = Inverse(Rows({ring.greyCamera, ring.camera[i], ring.camera[next]}, 2.2));
      ExpectMatrix(r.record.colourMatrix[i], Product(binv, a), "slot i");
      // A camera row times this inverse gives the weights of grey and the two patches that make up
      // the colour, so it depends on the order of the rows: grey, patch i, next patch.
      ExpectMatrix(r.record.selectMatrix[i], binv, "slot 16 + i");
    }
  }
}

TEST(QonBRawReadHost, KindDefaultsFixedMatrices) {
  struct Case {
    int32_t kind;
    std::vector<double> m;
  };
  const std::vector<double> m41 = {1.2976, -0.1125, -0.0202, -0.1976, 1.2135, -0.7581, -0.0999, -0.101, 1.7783};
  std::vector<double> m70 = {391, -78, 27, -110, 368, -178, -25, -34, 407};
  // The entries of kinds 70 and 74 are whole numbers over 255; 391, for instance, becomes about
  // 1.533.
  for (double& v : m70) v *= 1.0 / 255.0;
  const Case cases[] = {
      {21, {1.441, -0.271, 0.029, -0.456, 1.343, -0.57, 0.015, -0.072, 1.541}},
      {40, {1.92, -0.55, -0.16, -0.88, 1.71, -0.29, -0.04, -0.16, 1.45}},
      {41, m41},
      {200, m41},
      {51, {2.257, -0.33, 0.293, -1.225, 1.594, -1.746, -0.032, -0.263, 2.453}},
      {70, m70},
      {74, m70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    DefaultsRun r;
    ASSERT_EQ(r.Do(1.0, 1.0, 1.0, c.kind), 0);
    EXPECT_EQ(r.record.matrixCount, 1);
    ExpectMatrix(r.record.colourMatrix[0], c.m, "fixed");
  }
  DefaultsRun r50;
  r50.record.matrixCount = 3;
  ASSERT_EQ(r50.Do(1.0, 1.0, 1.0, 50), 0);
  EXPECT_EQ(r50.record.matrixCount, 3);  // kind 50 keeps the count
  ExpectMatrix(r50.record.colourMatrix[0], {1.4, -0.2, -0.2, -0.2, 1.4, -0.2, -0.2, -0.2, 1.4}, "kind 50");
  for (int32_t kind : {72, 73, 100, 101}) {
    DefaultsRun r;
    // A nonzero start shows that these kinds clear the count, unlike kind 50 above, which fills
    // slot 0 and keeps the count.
    r.record.matrixCount = 2;
    ASSERT_EQ(r.Do(1.0, 1.0, 1.0, kind), 0);
    EXPECT_EQ(r.record.matrixCount, 0) << kind;
  }
  DefaultsRun rgb;
  rgb.record.matrixCount = 2;
  // Marks one matrix entry as well as the count, since kind 1000 must touch neither.
  rgb.record.colourMatrix[0].m[4] = 9.0;
  ASSERT_EQ(rgb.Do(1.0, 1.0, 1.0, 1000), 0);
  EXPECT_EQ(rgb.record.matrixCount, 2);
  EXPECT_EQ(rgb.record.colourMatrix[0].m[4], 9.0);
}

TEST(QonBRawReadHost, KindDefaultsRemainingFields) {
  constexpr int K = -99;  // the field keeps the sentinel
  // K in a row means that the kind leaves the field alone. For flag and output the record is
  // preset to 77 instead, and the checks translate K to that value.
  struct Case {
    int32_t kind;
    int demosaicA, flag, dark;
    int s1, s2;
    int sw1a, sw1b, sw2a, sw2b;
    double gamma;
    int output;
  };
  const Case cases[] = {
      {21, 50, 0, 3, 768, 3, 0, 0, 0, 0, 2.2, 0},      {30, K, K, 3, 128, 7, 150, 20, 128, 40, 1.8, K},
      {40, K, K, 3, 0, 3, 0, 30, 128, 40, 2.2, 0},      {41, K, K, 3, 128, 3, 0, 30, 128, 40, 2.2, 0},
      {50, K, K, 2, K, K, K, K, K, K, 2.1, K},          {51, 300, 1, 3, 0, 3, 0, 30, 0, 40, 2.2, 0},
      {60, K, K, 3, 128, 3, 100, 30, 128, 40, 2.2, 0},  {70, K, K, 3, 64, 3, 100, 30, 128, 40, 2.2, 0},
      {74, K, K, 3, 64, 3, 100, 30, 128, 40, 2.2, 0},   {72, K, K, 3, 75, 5, 100, 30, 128, 40, 2.2, 0},
      {73, K, K, 3, 75, 5, 100, 30, 128, 40, 2.2, 0},   {80, K, K, 3, 128, 5, 100, 30, 128, 40, 2.2, 0},
      {90, K, K, 3, 140, 5, 100, 64, 144, 50, 2.2, K},  {100, K, K, 3, 0, 5, 144, 30, 128, 50, 2.2, K},
      {101, K, K, 3, 0, 5, 144, 30, 128, 50, 2.2, K},   {200, K, 1, 3, 346, 3, 0, 0, 0, 0, 2.2, 1},
      {1000, K, K, 3, K, K, K, K, K, K, 2.2, K},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    DefaultsRun r;
    QonFDevelopParam& p = r.record;
    // Everything starts from the sentinel, so a 0 found afterwards was written by the call.
    // mv0DirParam has to keep it for all the kinds listed.
    p.demosaicMethod = p.demosaicParam = p.mv0DirParam = p.refineCount = p.nrStrength = K;
    p.rdFlag = p.highlightHalve = 77;
    p.sharpOutStrength = p.sharpOutParam1 = p.noiseCutStrength = K;
    p.noiseCutParam[0] = p.noiseCutParam[2] = p.noiseCutParam[3] = K;
    p.sharpRawStrength = K;
    ASSERT_EQ(r.Do(1.0, 1.0, 1.0, c.kind), 0);
    EXPECT_EQ(p.demosaicMethod, 0);
    EXPECT_EQ(p.refineCount, 0);
    EXPECT_EQ(p.mv0DirParam, K);
    EXPECT_EQ(p.demosaicParam, c.demosaicA);
    EXPECT_EQ(p.rdFlag, c.flag == K ? 77 : c.flag);
    EXPECT_EQ(p.nrStrength, c.dark);
    EXPECT_EQ(p.sharpOutStrength, c.s1);
    EXPECT_EQ(p.sharpOutParam1, c.s2);
    EXPECT_EQ(p.noiseCutStrength, c.sw1a);
    EXPECT_EQ(p.noiseCutParam[0], c.sw1b);
    EXPECT_EQ(p.noiseCutParam[2], c.sw2a);
    EXPECT_EQ(p.noiseCutParam[3], c.sw2b);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p.outGammaValue[k], c.gamma);
    EXPECT_EQ(p.highlightHalve, c.output == K ? 77 : c.output);
    EXPECT_EQ(p.sharpRawStrength, 0);
  }
  // The seven sharpness values and the fine flag of kinds 21 and 200.
  for (auto [kind, s1] : {std::pair{21, 768}, std::pair{200, 346}}) {
    DefaultsRun r;
    ASSERT_EQ(r.Do(1.0, 1.0, 1.0, kind), 0);
    const QonFDevelopParam& p = r.record;
    // Kind 21 expects 768, 3, 2, 4, 0, 64, 200 and kind 200 expects 346, 3, 32, 112, 0, 64, 200.
    // The list of fields below must stay in the same order.
    const int32_t want[7] = {s1, 3, kind == 21 ? 2 : 32, kind == 21 ? 4 : 112, 0, 64, 200};
    const int32_t got[7] = {p.sharpOutStrength,   p.sharpOutParam1,     p.sharpOutMode,      p.smartSharpParam[0],
                            p.smartSharpParam[1], p.smartSharpParam[2], p.smartSharpParam[3]};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], want[i]) << kind << " s" << i + 1;
    EXPECT_EQ(p.lumaSharpenOn, 0);
  }
  DefaultsRun r80;
  ASSERT_EQ(r80.Do(1.0, 1.0, 1.0, 80), 0);
  EXPECT_EQ(r80.record.tmcParam.mode, 1);
  EXPECT_EQ(r80.record.tmcParam.coefficient, 25);
  for (int32_t kind : {21, 60}) {
    DefaultsRun r;
    // Starts away from 1.0 to show that both gammas are written. dgcParam tells the two kinds
    // apart: kind 60 clears it and kind 21 keeps the 5.
    r.record.gammaAValue = r.record.gammaBValue = 3.0;
    r.record.dgcParam = 5;
    ASSERT_EQ(r.Do(1.0, 1.0, 1.0, kind), 0);
    EXPECT_EQ(r.record.gammaAValue, 1.0);
    EXPECT_EQ(r.record.gammaBValue, 1.0);
    EXPECT_EQ(r.record.dgcParam, kind == 60 ? 0 : 5);
  }
}

TEST(QonBRawReadHost, KindDefaultsToneTables) {
  DefaultsRun r90;
  r90.record.outCurveOn = 1;
  ASSERT_EQ(r90.Do(1.0, 1.0, 1.0, 90), 0);
  // Kind 90 fills the tables and still switches the curve off, so filled tables do not mean that
  // the switch is on.
  EXPECT_EQ(r90.record.outCurveOn, 0);
  for (int c = 0; c < 3; ++c) {
    const uint16_t* t = r90.record.outCurveTable[c];
    // The ends have a little slack because the table comes from a curve; what must hold strictly
    // is that it does not fall anywhere over its 4088 entries.
    EXPECT_LE(t[0], 2);
    EXPECT_GE(t[4087], 4080);
    for (int k = 1; k < 4088; ++k) ASSERT_GE(t[k], t[k - 1]) << c << " " << k;
    EXPECT_EQ(0, std::memcmp(t, r90.record.outCurveTable[0], sizeof(r90.record.outCurveTable[0])));
  }
  // The curve bends the shadows down: (32, 20) of 255 is a control point.
  EXPECT_LT(r90.record.outCurveTable[1][513], 513);

  DefaultsRun r21;
  r21.record.outCurveOn = 1;
  ASSERT_EQ(r21.Do(1.0, 1.0, 1.0, 21), 0);
  EXPECT_EQ(r21.record.outCurveOn, 0);
  DefaultsRun r40;
  r40.record.outCurveOn = 1;
  // Kind 40 must leave both the switch and the table contents as they were, unlike kind 21, which
  // clears the switch.
  r40.record.outCurveTable[0][7] = 9;
  ASSERT_EQ(r40.Do(1.0, 1.0, 1.0, 40), 0);
  EXPECT_EQ(r40.record.outCurveOn, 1);
  EXPECT_EQ(r40.record.outCurveTable[0][7], 9);
}

TEST(QonBRawReadHost, KindDefaultsShadingOfKinds100And101) {
  struct Case {
    int32_t kind;
    double lastX[3], lastY[3];
  };
  const Case cases[] = {{100, {0.9893, 0.9892, 0.9893}, {4.0282, 4.239, 4.5435}},
                        {101, {0.9893, 0.9907, 0.9922}, {2.3142, 2.4315, 2.7227}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    DefaultsRun r;
    ASSERT_EQ(r.Do(1.0, 1.0, 1.0, c.kind), 0);
    EXPECT_EQ(r.record.rsScale[0], 0.997);
    EXPECT_EQ(r.record.rsScale[1], 1.004);
    for (int ch = 0; ch < 3; ++ch) {
      // Stops the test unless there are 32 points, since the checks below read up to index 31.
      ASSERT_EQ(r.record.stParam.count[ch], 32);
      const QonZVector2* p = r.record.stParam.points[ch];
      EXPECT_NEAR(p[0].x, 0.011, 0.001);
      EXPECT_EQ(p[0].y, 1.0);
      EXPECT_EQ(p[31].x, c.lastX[ch]);
      EXPECT_EQ(p[31].y, c.lastY[ch]);
      for (int j = 1; j < 32; ++j) {
        // From about 0.011 to 0.99 in 31 steps makes 0.032 on average. The wide tolerance is
        // needed because the steps are uneven: the first one of kind 100, channel 0, is 0.035 -
        // 0.0108 = 0.0242.
        EXPECT_NEAR(p[j].x - p[j - 1].x, 0.032, 0.009) << ch << " " << j;
        EXPECT_GT(p[j].y, p[j - 1].y) << ch << " " << j;
      }
    }
  }
  DefaultsRun r;
  ASSERT_EQ(r.Do(1.0, 1.0, 1.0, 100), 0);
  const QonZVector2* p = r.record.stParam.points[0];
  // The leading points are compared exactly, which pins the stored constants where the spacing
  // check above would let small changes pass.
  const double given[4][2] = {{0.0108, 1.0}, {0.035, 1.0031}, {0.0658, 1.0082}, {0.0976, 1.0166}};
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(p[j].x, given[j][0]);
    EXPECT_EQ(p[j].y, given[j][1]);
  }
}

TEST(QonBRawReadHost, KindDefaultsBlackPointCurveOfKind200) {
  DefaultsRun r;
  ASSERT_EQ(r.Do(1.5, 2.0, 0.5, 200), 0);
  for (int c = 0; c < 3; ++c) {
    const QonZSplineCurve& curve = r.record.toneCurve[c];
    // Three points must exist before the indexed reads below.
    ASSERT_EQ(curve.GetCount(), 3);
    // Normalised: the end point 1023 of the 1023 range lands on (1, 1).
    EXPECT_DOUBLE_EQ(curve.GetPoints()[2].x, 1.0);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[2].y, 1.0);
    EXPECT_EQ(curve.GetPoints()[0].x, 0.0);
    EXPECT_EQ(curve.GetPoints()[1].x, 0.0);
    // Points 0 and 1 share x = 0, so the stretch from point 1 to (1, 1) decides this value.
    // Getting 0.5 back means that it starts at y = 0 and the curve is the identity there.
    EXPECT_DOUBLE_EQ(curve.EvaluateLinear(0.5, false), 0.5);
    EXPECT_EQ(r.record.curveGain[c], 1.0);
  }
  // Only the product of range and percentage is fixed, not how it is split between the two fields.
  EXPECT_DOUBLE_EQ(r.record.curveRange * r.record.curvePercent / 100.0, 1023.0);
  // The gains go to the record's own fields; curveGain stays at 1.0 although none of the three is
  // 1.
  EXPECT_EQ(r.record.gainRed, 2.0);
  EXPECT_EQ(r.record.gainBlue, 0.5);
  EXPECT_EQ(r.record.gainAll, 1.5);
}

TEST(QonBRawReadHost, KindDefaultsRefuseKindsWithoutRoutine) {
  // Having a reader is not enough: kinds 22, 42, 52, 53, 61, 210 and 220 have a row with a creator
  // in the reader factory and are refused here all the same.
  for (int32_t kind : {-1, 0, 10, 20, 22, 42, 52, 53, 61, 210, 220, 999}) {
    DefaultsRun r;
    EXPECT_EQ(r.Do(1.0, 1.0, 1.0, kind), static_cast<int16_t>(0xFFFF)) << kind;
  }
  QonBRawReadHost host;
  // Kind 40 has defaults, so the failure can come only from the null record.
  EXPECT_EQ(host.SetKindDefaults(nullptr, 1.0, 1.0, 1.0, 40), static_cast<int16_t>(0xFFFF));
}

}  // namespace
