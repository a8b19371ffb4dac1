// Equality of the seventeen groups' preset sets: the rules every set
// shares, and the fields that decide per group.
#include <gtest/gtest.h>

#include "QonG/QonGDevelopParamEquality.h"
#include "QonG/tests/QonGIniText.h"

namespace {

template <class Set>
class QonGSetEquality : public ::testing::Test {};

using AllSets = ::testing::Types<QonGDPSetTmc, QonGDPSetDA, QonGDPSetDC, QonGDPSetNonLinear, QonGDPSetBrightness,
                                 QonGDPSetWB, QonGDPSetSharp, QonGDPSetTone, QonGDPSetCM, QonGDPSetSat, QonGDPSetShad,
                                 QonGDPSetDist, QonGDPSetUserTone, QonGDPSetCL, QonGDPSetRB, QonGDPSetHotPixel,
                                 QonGDPSetRotAffine>;
TYPED_TEST_SUITE(QonGSetEquality, AllSets);

}  // namespace

TYPED_TEST(QonGSetEquality, MethodValidFlagsDecideAndTitlesDoNot) {
  using Set = TypeParam;
  const Set fresh;
  {
    Set b;
    EXPECT_TRUE(fresh.IsEqual(b));
    // A copy shares the presets and stays equal; a written copy too until a
    // value changes.
    Set c(fresh);
    c.presets.GetAtForWrite(Set::kDefaultMethod)->title = "another title";
    EXPECT_TRUE(fresh.IsEqual(c));
    EXPECT_TRUE(c.IsEqual(fresh));
  }
  {
    Set b;
    b.method = static_cast<typename Set::MethodType>((Set::kDefaultMethod + 1) % Set::kCount);
    EXPECT_FALSE(fresh.IsEqual(b));
  }
  for (int32_t i : {0, Set::kCount - 1}) {
    Set b;
    auto* p = b.presets.GetAtForWrite(i);
    p->valid = p->valid ? 0 : 1;
    EXPECT_FALSE(fresh.IsEqual(b)) << i;
    EXPECT_FALSE(b.IsEqual(fresh)) << i;
  }
}

TEST(QonGSetEquality, ValuesCompareNearOrExactlyAsTheirKindSays) {
  // Doubles: near within 1e-10 of the other's value.
  QonGDPSetBrightness a, b;
  a.presets.GetAtForWrite(0)->BiasEV = 1.0;
  b.presets.GetAtForWrite(0)->BiasEV = 1.0 + 1e-12;
  EXPECT_TRUE(a.IsEqual(b));
  b.presets.GetAtForWrite(0)->BiasEV = 1.0 + 1e-9;
  EXPECT_FALSE(a.IsEqual(b));

  // Integers exactly; a difference in a preset that is valid in neither
  // set still counts.
  QonGDPSetSharp s, t;
  t.presets.GetAtForWrite(5)->SharpFactor = 513;
  EXPECT_FALSE(s.IsEqual(t));

  // White balance: gains count only when both presets hold gains.
  QonGDPSetWB w, x;
  for (QonGDPSetWB* set : {&w, &x}) {
    QonGDPWB* p = set->presets.GetAtForWrite(QonGDPSetWB::kFine);
    p->gainsFlag = 0;
    p->Kelvin = 5200;
  }
  x.presets.GetAtForWrite(QonGDPSetWB::kFine)->WBR = 2.5;
  EXPECT_TRUE(w.IsEqual(x));
  x.presets.GetAtForWrite(QonGDPSetWB::kFine)->gainsFlag = 1;
  EXPECT_FALSE(w.IsEqual(x));

  // Curves by their points; one more point differs.
  QonGDPSetDist d, e;
  d.presets.GetAtForWrite(2)->curve = qon_test::Curve({{0, 0}, {1, 0.02}});
  e.presets.GetAtForWrite(2)->curve = qon_test::Curve({{0, 0}, {1, 0.02}});
  EXPECT_TRUE(d.IsEqual(e));
  e.presets.GetAtForWrite(2)->curve = qon_test::Curve({{0, 0}, {0.5, 0.01}, {1, 0.02}});
  EXPECT_FALSE(d.IsEqual(e));

  // Colour matrix: only the first refCount references are looked at.
  QonGDPSetCM m, n;
  QonGDPCM* ref = n.presets.GetAtForWrite(3);
  *ref->refEstimateVals.GetAtForWrite(4) = 0.5;
  EXPECT_TRUE(m.IsEqual(n));
  ref->refCount = 5;
  m.presets.GetAtForWrite(3)->refCount = 5;
  EXPECT_FALSE(m.IsEqual(n));
}
