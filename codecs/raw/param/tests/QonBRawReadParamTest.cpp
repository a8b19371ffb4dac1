// The raw-read parameter block: equality, copies, group setters and the
// tone-table builder.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

using Mutation = std::function<void(QonBRawReadParam&)>;

constexpr int kN = QonBRawReadParam::kToneEntries;

std::vector<uint16_t> Ramp() {
  std::vector<uint16_t> r(kN);
  for (int k = 0; k < kN; ++k) r[k] = static_cast<uint16_t>(k);
  return r;
}

}  // namespace

TEST(QonBRawReadParam, DefaultsCompareEqualToCopiesAndEachOther) {
  QonBRawReadParam a, b;
  const QonBRawReadParam copy(a);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == copy);
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.colourMatrix.m[4], 1.0);
  EXPECT_EQ(a.sharpValues[1], 0);  // construction value, not the setter's reset 3
  EXPECT_EQ(a.readerKey, 0xFFFF);
  EXPECT_EQ(a.darkLevel, 0.0);
  EXPECT_EQ(a.GetDistortionBlend(), 0.5);
}

TEST(QonBRawReadParam, EqualityToleratesOnlyMatrixRowNoise) {
  struct Case {
    const char* name;
    Mutation change;
    bool equal;
  };
  const QonZVector2 pts[2] = {{0, 0}, {1, 1}};
  const Case cases[] = {
      {"1e-12 in a unit row of the colour matrix", [](QonBRawReadParam& p) { p.colourMatrix.m[1] = 1e-12; }, true},
      {"1e-12 in a unit row of the saturation matrix", [](QonBRawReadParam& p) { p.satMatrix.m[8] += 1e-12; },
       true},
      {"1e-6 in a unit row", [](QonBRawReadParam& p) { p.colourMatrix.m[1] = 1e-6; }, false},
      {"1e-6 in the saturation matrix", [](QonBRawReadParam& p) { p.satMatrix.m[3] = 1e-6; }, false},
      {"one tone-table entry", [](QonBRawReadParam& p) { p.toneTables[2][4087] = 1; }, false},
      {"gamma by 1e-15", [](QonBRawReadParam& p) { p.cmGamma += 1e-15; }, false},
      {"fifth white-balance value", [](QonBRawReadParam& p) { p.wbFifth = 1e-300; }, false},
      {"output scale", [](QonBRawReadParam& p) { p.outputScale = std::nextafter(1.0, 0.0); }, false},
      {"a curve-set gain", [](QonBRawReadParam& p) { p.baseCurveSet.gains[2] = 1.0 + 1e-15; }, false},
      {"a rotation value", [](QonBRawReadParam& p) { p.rotAffineValues[3] = -0.0 + 1e-300; }, false},
      {"a user-tone curve", [&](QonBRawReadParam& p) { p.userToneCurves[3].SetPoints(pts, 2, false); }, false},
      {"a linearisation curve", [&](QonBRawReadParam& p) { p.nlCurveSet.curves[0].SetPoints(pts, 2, false); },
       false},
      {"the reader key", [](QonBRawReadParam& p) { p.readerKey = 0; }, false},
      {"a channel level", [](QonBRawReadParam& p) { p.channelLevels[3] = 1; }, false},
      {"the dark level", [](QonBRawReadParam& p) { p.darkLevel = 1e-300; }, false},
      {"the distortion blend", [](QonBRawReadParam& p) { p.distortionBlend = 0.25; }, false},
      {"the reference count", [](QonBRawReadParam& p) { p.count = 4; }, true},
  };
  for (const Case& c : cases) {
    QonBRawReadParam a, b;
    c.change(b);
    EXPECT_EQ(a == b, c.equal) << c.name;
  }
}

TEST(QonBRawReadParam, CopiesOwnTheirPointsAndKeepTheirReferenceCount) {
  auto src = std::make_unique<QonBRawReadParam>();
  const QonZVector2 pts[3] = {{0.9, 0.2}, {0.1, 0.3}, {0.5, 0.4}};
  const QonBRawReadPointList list{3, pts};
  src->SetShadParam(2, nullptr, &list, &list, &list, nullptr);
  src->SetUserToneParam(5, 1, &list, nullptr, nullptr, nullptr, nullptr, nullptr, &list, nullptr);
  src->SetDistParam(1, nullptr, &list, nullptr, nullptr, nullptr, nullptr);
  src->count = 7;

  QonBRawReadParam copy(*src);
  EXPECT_EQ(copy.count, 0);
  QonBRawReadParam assigned;
  assigned.count = 3;
  assigned = *src;
  EXPECT_EQ(assigned.count, 3);
  EXPECT_EQ(src->count, 7);
  EXPECT_TRUE(assigned == *src);

  src.reset();
  for (const QonBRawReadParam* p : {&copy, &assigned}) {
    ASSERT_EQ(p->shadCurves[1].GetCount(), 3);
    EXPECT_EQ(p->shadCurves[1].GetPoints()[0].x, 0.9);  // not sorted
    ASSERT_EQ(p->userToneCurves[3].GetCount(), 3);
    EXPECT_EQ(p->distCurve.GetPoints()[2].x, 0.5);
  }
  EXPECT_TRUE(copy == assigned);
}

TEST(QonBRawReadParam, WhiteBalanceModeThousandFollowsTheStoredMode) {
  struct Case {
    int32_t before;
    int32_t after;
  };
  for (const Case c : {Case{1, 3}, Case{3, 3}, Case{2, 2}, Case{5, 2}, Case{6, 2}}) {
    QonBRawReadParam p;
    p.wbMode = c.before;
    const double a = 1.5, b = 0.75;
    p.SetWBParam(1000, &a, &b, nullptr, nullptr);
    double f1 = 0, f2 = 0;
    EXPECT_EQ(p.GetWBParam(&f1, &f2, nullptr, nullptr), c.after) << "from " << c.before;
    EXPECT_EQ(f1, a);
    EXPECT_EQ(f2, b);
    p.SetWBParam(1000, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(p.wbFactors[0], 1.0);
    EXPECT_EQ(p.wbFactors[1], 1.0);
  }
  QonBRawReadParam p;
  const double g1 = 6500, g2 = 3, f = 2;
  p.SetWBParam(6, &f, &f, &g1, &g2);
  EXPECT_EQ(p.wbFactors[0], 1.0);
  EXPECT_EQ(p.wbValues[0], 6500.0);
  p.SetWBParam(4, &f, &f, &g1, &g2);  // takes nothing
  EXPECT_EQ(p.wbValues[0], 0.0);
  EXPECT_EQ(p.wbFactors[1], 1.0);
}

TEST(QonBRawReadParam, GroupSettersFallBackAndReset) {
  const QonZVector2 pts[2] = {{0, 1}, {1, 0.5}};
  const QonBRawReadPointList list{2, pts};
  const double s = 0.5;

  QonBRawReadParam p;
  p.SetShadParam(2, &s, &list, &list, nullptr, nullptr);
  EXPECT_EQ(p.shadCurves[0].GetCount(), 2);
  EXPECT_EQ(p.shadCurves[2].GetCount(), 0);
  const double s2 = 0.25;
  p.SetShadParam(10, &s2, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(p.shadMode, 10);
  EXPECT_EQ(p.shadStrength, 0.25);
  EXPECT_EQ(p.shadCurves[1].GetCount(), 2);  // kept
  for (int32_t bad : {5, 7, 9, 11, -1}) {
    QonBRawReadParam q = p;
    q.SetShadParam(bad, &s, &list, &list, &list, nullptr);
    EXPECT_EQ(q.shadMode, 0) << bad;
    EXPECT_EQ(q.shadStrength, 1.0);
    EXPECT_EQ(q.shadCurves[1].GetCount(), 0);
  }
  const double extra = 3;
  p.SetShadParam(4, nullptr, nullptr, nullptr, nullptr, &extra);
  EXPECT_EQ(p.shadExtra, 3.0);
  EXPECT_EQ(p.shadStrength, 1.0);
  EXPECT_EQ(p.shadCurves[0].GetCount(), 0);

  int32_t a = 77, b = 88;
  uint8_t flag = 1;
  p.SetDAParam(201, &a, nullptr, nullptr, 5, 0);
  EXPECT_EQ(p.daMode, 200);
  EXPECT_EQ(p.daValues[0], 100);
  EXPECT_EQ(p.daValues[2], 0);
  p.SetDAParam(101, nullptr, &flag, nullptr, 0, 0);
  EXPECT_EQ(p.daMode, 100);
  p.SetDAParam(205, &a, nullptr, nullptr, 1, 2);
  EXPECT_EQ(p.daMode, 202);
  p.SetDAParam(203, &a, nullptr, &b, 1, 2);
  int32_t outs[4];
  uint8_t outFlag = 9;
  EXPECT_EQ(p.GetDAParam(&outs[0], &outFlag, &outs[1], &outs[2], &outs[3]), 203);
  EXPECT_EQ(outs[0], 77);
  EXPECT_EQ(outs[1], 88);
  EXPECT_EQ(outs[3], 2);
  EXPECT_EQ(outFlag, 0);

  p.satMode = 3;
  p.satLevel = 50;
  p.satMatrix.m[1] = 0.5;
  EXPECT_EQ(p.SetSatParam(2, -1, nullptr, 0), static_cast<int16_t>(0xFFFF));
  EXPECT_EQ(p.satMode, 3);
  EXPECT_EQ(p.satLevel, 100);
  EXPECT_EQ(p.satMatrix.m[1], 0.0);

  const double m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const double g = 1.8;
  p.SetCMParam(0, m, &g, nullptr);
  double outM[9], outG = 0;
  int32_t space = 0;
  EXPECT_EQ(p.GetCMParam(outM, &outG, &space), 0);
  EXPECT_EQ(outG, 1.0);
  EXPECT_EQ(outM[1], 0.0);
  EXPECT_EQ(space, -1);
  p.SetCMParam(150, m, nullptr, nullptr);
  EXPECT_EQ(p.colourMatrix.m[1], 2.0);
  EXPECT_EQ(p.cmGamma, 2.2);

  const int32_t v[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  p.SetSharpParam(10, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &flag, &v[7], &v[8], &v[9]);
  EXPECT_EQ(p.sharpValues[8], 9);
  EXPECT_EQ(p.sharpFlag, 1);
  EXPECT_EQ(p.sharpS10, 0);
  p.SetSharpParam(2, &v[0], nullptr, &v[2], nullptr, nullptr, nullptr, nullptr, &flag, nullptr, nullptr, nullptr);
  const int32_t reset[9] = {1, 3, 32, 112, 128, 64, 200, -1, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(p.sharpValues[i], reset[i]) << i;
  EXPECT_EQ(p.sharpFlag, 0);

  p.SetTmcParam(1, &a, &a, &a);
  EXPECT_EQ(p.tmcValues[0], 2);
  EXPECT_EQ(p.tmcValues[1], 0);
}

TEST(QonBRawReadParam, OutputScaleKeepsItsRange) {
  struct Case {
    double s;
    bool accepted;
  };
  for (const Case c : {Case{0.0001, true}, Case{1.0, true}, Case{0.5, true}, Case{0.00009, false},
                       Case{1.0000001, false}, Case{NAN, false}, Case{-1, false}}) {
    QonBRawReadParam p;
    p.outputScale = 0.25;
    EXPECT_EQ(p.SetOutputScale(c.s), c.accepted ? 0 : static_cast<int16_t>(0xFFFF)) << c.s;
    EXPECT_EQ(p.GetOutputScale(), c.accepted ? c.s : 0.25) << c.s;
  }
}

TEST(QonBRawReadParam, ToneTableFromWholeTablesAndTwoPointCurves) {
  const std::vector<uint16_t> ramp = Ramp();
  QonBRawReadParam p;
  EXPECT_EQ(p.SetToneTable(11999, ramp.data(), ramp.data(), ramp.data(), 4087, 4087), 0);
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < kN; ++k) ASSERT_EQ(p.toneTables[c][k], k) << c << " " << k;

  const uint16_t line[2] = {0, 65535};
  QonBRawReadParam q;
  EXPECT_EQ(q.SetToneTable(20001, line, line, line, 65535, 2), 0);
  EXPECT_EQ(q.toneTableMode, 20001);
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < kN; ++k) ASSERT_EQ(q.toneTables[c][k], k) << c << " " << k;

  // Whole-table entries above the scale saturate instead of wrapping.
  std::vector<uint16_t> high(kN, 65535);
  EXPECT_EQ(q.SetToneTable(10000, high.data(), ramp.data(), ramp.data(), 4095, 4087), 0);
  EXPECT_EQ(q.toneTables[0][10], 4087);
  EXPECT_EQ(q.toneTables[1][4087], 4087 * 4087 / 4095);
  const uint16_t over[2] = {0, 65535};
  EXPECT_EQ(q.SetToneTable(20001, over, over, over, 16383, 2), 0);
  EXPECT_EQ(q.toneTables[2][4087], 4087);
}

TEST(QonBRawReadParam, ToneTableRefusalsLeaveTheTables) {
  const std::vector<uint16_t> ramp = Ramp();
  struct Case {
    const char* name;
    int32_t mode;
    uint16_t maxValue;
    int32_t count;
    bool nullInput;
    int16_t status;
    int32_t modeAfter;
  };
  const Case cases[] = {
      {"one sample", 20002, 4087, 1, false, 0, 20000},
      {"no samples", 10500, 4087, 0, false, 0, 20000},
      {"mode that builds nothing", 999, 0, 17, true, 0, 999},
      {"zero scale, curve", 20001, 0, 17, false, static_cast<int16_t>(0xFFFF), 20001},
      {"zero scale, whole tables", 11999, 0, 4087, false, static_cast<int16_t>(0xFFFF), 11999},
      {"missing input", 20001, 4087, 4087, true, static_cast<int16_t>(0xFFFF), 20001},
  };
  for (const Case& c : cases) {
    QonBRawReadParam p;
    p.toneTables[1][7] = 1234;
    const QonBRawReadParam before = p;
    EXPECT_EQ(p.SetToneTable(c.mode, ramp.data(), c.nullInput ? nullptr : ramp.data(), ramp.data(), c.maxValue,
                             c.count),
              c.status)
        << c.name;
    EXPECT_EQ(p.toneTableMode, c.modeAfter) << c.name;
    p.toneTableMode = before.toneTableMode;
    EXPECT_TRUE(p == before) << c.name;
  }
}

TEST(QonBRawReadParam, ToneTableInterpolatesARisingCurveLinearly) {
  std::mt19937 rng(25);
  std::uniform_int_distribution<int> step(0, 4000);
  const int n = 17;
  uint16_t t[3][n];
  for (int c = 0; c < 3; ++c) {
    int v = 0;
    for (int i = 0; i < n; ++i) t[c][i] = static_cast<uint16_t>(v += step(rng));
  }
  const uint16_t maxValue = 65535;
  QonBRawReadParam p;
  ASSERT_EQ(p.SetToneTable(10000, t[0], t[1], t[2], maxValue, n), 0);
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < kN; ++k) {
      // Segment by segment between samples i / 16 and (i + 1) / 16.
      const double x = k / 4087.0 * (n - 1);
      const int i = std::min(static_cast<int>(x), n - 2);
      const double y0 = t[c][i] / double(maxValue), y1 = t[c][i + 1] / double(maxValue);
      const double y = y0 + (y1 - y0) * (x - i);
      const int expected = std::min(4087, static_cast<int>(std::floor(y * 4087 + 0.5)));
      ASSERT_NEAR(p.toneTables[c][k], expected, 1) << c << " " << k;
    }
  }
  EXPECT_EQ(p.toneTables[0][0], static_cast<uint16_t>(std::floor(t[0][0] / 65535.0 * 4087 + 0.5)));
}
