// The lens-correction items' IsEqual: one table over shading, distortion
// and red/blue items; values near within 1e-10 of the other item's value,
// the valid flag exact, NaN never equal, curves by their point count and
// points. Also the highlight item's three levels.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "QonG/QonGDPDist.h"
#include "QonG/QonGDPShad.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/tests/QonGDevelopParamSets.h"

namespace {
// One item kind: "this" and "other" made with a value v in one of its
// fields (each field in turn), compared.
struct Kind {
  const char* name;
  int fields;
  // Sets field f of a fresh pair (this, other) to (t, a); true when equal.
  std::function<bool(int f, double t, double a)> equal;
  std::function<bool(bool validThis, bool validOther)> validEqual;
  std::function<bool(int thisPoints, int otherPoints)> curveEqual;
};

template <class Item>
double* Field(Item& i, int f);
template <>
double* Field(QonGDPShad& i, int f) {
  double* p[] = {&i.ShadFactor, &i.ShadCos4, &i.ShadAng, &i.ShadFactorAng, &i.ShadAngDef};
  return p[f];
}
template <>
double* Field(QonGDPDist& i, int f) {
  double* p[] = {&i.DistFactor, &i.DistMNFactor, &i.DistPow5};
  return p[f];
}
template <>
double* Field(QonGDPRB& i, int f) {
  double* p[] = {&i.RBFactor_R, &i.RBFactor_B, &i.RBFactorMan_R, &i.RBFactorMan_B};
  return p[f];
}
QonZSplineCurve* CurveOf(QonGDPShad& i) { return &i.curves[1]; }
QonZSplineCurve* CurveOf(QonGDPDist& i) { return &i.curve; }
QonZSplineCurve* CurveOf(QonGDPRB& i) { return &i.blueCurve; }

void Points(QonZSplineCurve* c, int n) {
  std::vector<QonZVector2> p;
  for (int k = 0; k < n; ++k) p.push_back({double(k) / (n - 1), double(k) / (n - 1)});
  c->SetPoints(p.data(), n, false);
}

template <class Item>
Kind KindOf(const char* name, int fields) {
  Kind k{name, fields, nullptr, nullptr, nullptr};
  k.equal = [](int f, double t, double a) {
    Item self, other;
    *Field(self, f) = t;
    *Field(other, f) = a;
    return self.IsEqual(other);
  };
  k.validEqual = [](bool vt, bool va) {
    Item self, other;
    self.valid = vt;
    other.valid = va;
    return self.IsEqual(other);
  };
  k.curveEqual = [](int nt, int na) {
    Item self, other;
    Points(CurveOf(self), nt);
    Points(CurveOf(other), na);
    return self.IsEqual(other);
  };
  return k;
}
}  // namespace

TEST(QonGDPLensItemEqual, ValuesFlagsNaNsAndCurvesForEachItem) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A pair where the relative tolerance of the other item's value decides:
  // t lies within 1e-10 of a, a does not lie within 1e-10 of t.
  const double a = 1.002326, t = a - std::fabs(1e-10 * a);
  struct Value {
    const char* what;
    double self, other;
    bool want;
  } values[] = {
      {"both 0", 0.0, 0.0, true},
      {"-0 against 0", -0.0, 0.0, true},
      {"tiny against 0", 1e-300, 0.0, false},
      {"1e-10 of the other's value", 1024.0 + 1e-10 * 1024.0, 1024.0, true},
      {"1e-9 of the other's value", 1024.0 + 1e-9 * 1024.0, 1024.0, false},
      {"below by 1e-10", -2048.0 - 1e-10 * 2048.0, -2048.0, true},
      {"the reference decides", t, a, true},
      {"the reference decides, swapped", a, t, false},
      {"NaN here", nan, 1.0, false},
      {"NaN there", 1.0, nan, false},
      {"NaN on both", nan, nan, false},
  };
  for (const Kind& k : {KindOf<QonGDPShad>("shading", 5), KindOf<QonGDPDist>("distortion", 3),
                        KindOf<QonGDPRB>("red/blue", 4)}) {
    for (int f = 0; f < k.fields; ++f)
      for (const Value& v : values) EXPECT_EQ(k.equal(f, v.self, v.other), v.want) << k.name << " field " << f << ": " << v.what;
    EXPECT_TRUE(k.validEqual(true, true)) << k.name;
    EXPECT_FALSE(k.validEqual(true, false)) << k.name;
    EXPECT_FALSE(k.validEqual(false, true)) << k.name;
    EXPECT_TRUE(k.curveEqual(3, 3)) << k.name;
    EXPECT_FALSE(k.curveEqual(3, 4)) << k.name;
    EXPECT_FALSE(k.curveEqual(2, 5)) << k.name;
  }
}

TEST(QonGDPLensItemEqual, HighlightLevelsAreSetOnlyWhenAllLieInRange) {
  struct Case {
    int32_t l, h, x;
    int16_t want;
  } cases[] = {{0, 128, 256, 0}, {10, 20, 30, 0}, {-1, 20, 30, -1}, {10, 257, 30, -1}, {10, 20, 1000, -1}};
  for (const Case& c : cases) {
    QonGDPCL item;
    EXPECT_EQ(item.SetLevels(c.l, c.h, c.x), c.want) << c.l << " " << c.h << " " << c.x;
    if (c.want == 0) {
      EXPECT_EQ(item.LuminanceFact, c.l);
      EXPECT_EQ(item.HueFact, c.h);
      EXPECT_EQ(item.HighestFact, c.x);
    } else {
      EXPECT_EQ(item.LuminanceFact, 64);
      EXPECT_EQ(item.HueFact, 128);
      EXPECT_EQ(item.HighestFact, 0);
    }
  }
}

// Two raw sets whose shading, distortion and red/blue groups keep the same
// method and whose presets differ only within the tolerance: Compare
// reports no lens group; a difference in the automatic white-balance
// preset besides gives bit 24 and nothing else.
TEST(QonGDPLensItemEqual, CompareWithEqualLensPresetsReportsOnlyTheAutomaticBit) {
  const QonGDevelopParam base = qon_test::EditedSet();
  ASSERT_NE(base.isRaw, 0);
  QonGDevelopParam near = base;
  for (int32_t i = 0; i < QonGDPSetShad::kCount; ++i) {
    QonGDPShad* s = near.shad.presets.GetAtForWrite(i);
    s->ShadFactor += std::fabs(s->ShadFactor) * 1e-11;
  }
  for (int32_t i = 0; i < QonGDPSetDist::kCount; ++i) {
    QonGDPDist* d = near.dist.presets.GetAtForWrite(i);
    d->DistFactor += std::fabs(d->DistFactor) * 1e-11;
  }
  for (int32_t i = 0; i < QonGDPSetRB::kCount; ++i) {
    QonGDPRB* r = near.rb.presets.GetAtForWrite(i);
    r->RBFactor_R += std::fabs(r->RBFactor_R) * 1e-11;
  }
  ASSERT_EQ(near.shad.method, base.shad.method);
  EXPECT_EQ(near.Compare(base), 0u);
  EXPECT_EQ(base.Compare(near), 0u);
  near.wb.presets.GetAtForWrite(3)->WBR = 1.9;
  EXPECT_EQ(near.Compare(base), QON_DP_DIFF_AUTO_ONLY);
  EXPECT_EQ(base.Compare(near), QON_DP_DIFF_AUTO_ONLY);
  // Beyond the tolerance the lens group's own bit comes.
  near.dist.presets.GetAtForWrite(int32_t(near.dist.method))->DistFactor += 1e-3;
  EXPECT_EQ(near.Compare(base), QON_DP_DIFF_AUTO_ONLY | QonGDevelopParamGroupBits[QON_DP_DIST]);
}
