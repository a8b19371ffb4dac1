// The develop chain's parameter conversions: exposure and white-balance
// pre-gains, colour matrix and gamma, and the small comparisons.
#include "QonE/chain/QonEChainConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "QonBasicLibs/colour/QonZColorConversionBlock.h"
#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/colour/QonZSplineCurveSet3.h"
#include "QonE/bayer/QonEISInputBayerGP.h"
#include "QonE/chain/QonERawInfo.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

// Mk x M written out: element (i, j) = sum over k of Mk(i, k) M(k, j).
QonZMatrix3 Product(const QonZMatrix3& left, const QonZMatrix3& right) {
  // The sums build up with += and are never assigned first, so a default-constructed matrix has to
  // start with all nine elements at zero.
  QonZMatrix3 out;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) out.m[3 * i + j] += left.m[3 * i + k] * right.m[3 * k + j];
  return out;
}

// Compares with an absolute tolerance, because a product summed in another order can differ in its
// last bits. The streamed i names the failing element: row i / 3, column i % 3.
void ExpectMatrix(const QonZMatrix3& a, const QonZMatrix3& b) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.m[i], b.m[i], 1e-12) << i;
}

// Camera matrix k: distinct, not symmetric.
QonZMatrix3 CameraMatrix(int k) {
  // Element i is the identity's plus 0.01 * k * (i + 1): for k = 2, element 0 is 1.02, element 1
  // is 0.04 and element 3 is 0.08. Since elements 1 and 3 differ, a transposed matrix or a swapped
  // product order shows up in the results.
  QonZMatrix3 m;
  for (int i = 0; i < 9; ++i) m.m[i] = (i == 0 || i == 4 || i == 8 ? 1.0 : 0.0) + 0.01 * k * (i + 1);
  return m;
}

// A record with all ten camera matrices set, k counting from 1 as in M1..M10. The colour-space
// code 1 is the index expected with M1, and 1.5 is the camera part of the exposure gains. The
// white-balance entries stay unset.
QonERawInfo RecordWithMatrices() {
  QonERawInfo info;
  for (int k = 1; k <= QonERawInfo::kCameraMatrixCount; ++k) {
    info.cameraMatrix[k - 1].set = 1;
    info.cameraMatrix[k - 1].matrix = CameraMatrix(k);
  }
  info.colourSpace.set = 1;
  info.colourSpace.value = 1;
  info.asShotBrightness.set = 1;
  info.asShotBrightness.value = 1.5;
  return info;
}

}  // namespace

// The factor is 2.0 in every row, so modes 0 and 1 also show that it is ignored there. Mode 3
// multiplies both parts: 2.0 * 1.5 = 3.0.
TEST(DevelopParamConversion, ExposurePreGainsByMode) {
  const QonERawInfo info = RecordWithMatrices();
  struct Case {
    int32_t mode;
    double factor;
    double total, user, camera;
  } cases[] = {{0, 2.0, 1.0, 1.0, 1.0}, {1, 2.0, 1.5, 1.0, 1.5}, {2, 2.0, 2.0, 2.0, 1.0}, {3, 2.0, 3.0, 2.0, 1.5}};
  for (const Case& c : cases) {
    QonBRawReadParam block;
    block.SetBrightnessParam(c.mode, &c.factor);
    // Starting at 0 proves that the neutral gains of 1.0 are really written and not just left out.
    double t = 0, u = 0, k = 0;
    ASSERT_EQ(GetExposurePreGains(&t, &u, &k, &block, &info), 0) << c.mode;
    EXPECT_DOUBLE_EQ(t, c.total) << c.mode;
    EXPECT_DOUBLE_EQ(u, c.user) << c.mode;
    EXPECT_DOUBLE_EQ(k, c.camera) << c.mode;
  }
}

TEST(DevelopParamConversion, ExposureFailuresLeaveTheOutputsAlone) {
  QonERawInfo zero = RecordWithMatrices();
  zero.asShotBrightness.value = 0.0;  // as some cameras store it
  // Only the flag is cleared and the value stays 1.5, so mode 1 must fail on the flag alone. The
  // mode 2 rows use this record too, but there the block's factor is what fails.
  QonERawInfo unset = RecordWithMatrices();
  unset.asShotBrightness.set = 0;
  // NaN compares false with everything, so a test for "0 or below" would not catch it; it needs
  // the check for finite values.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    int32_t mode;
    double factor;
    const QonERawInfo* record;
  } cases[] = {{1, 1.0, nullptr}, {3, 2.0, nullptr}, {1, 1.0, &unset}, {4, 1.0, &zero}, {-1, 1.0, &zero},
               {1, 1.0, &zero},   {3, 2.0, &zero},   {2, 0.0, &unset}, {2, -1.0, &unset}, {2, nan, &unset},
               {3, inf, &unset}};
  for (const Case& c : cases) {
    QonBRawReadParam block;
    // The fields are set directly, so the invalid modes and factors reach the function exactly as
    // listed, whatever the setter would do with them.
    block.brightnessMode = c.mode;
    block.brightnessFactor = c.factor;
    // No row yields 7, so an output that still holds it was not written. All values must therefore
    // be checked before the first one is stored.
    double t = 7, u = 7, k = 7;
    EXPECT_EQ(GetExposurePreGains(&t, &u, &k, &block, c.record), -1) << c.mode << " " << c.factor;
    EXPECT_EQ(t, 7);
    EXPECT_EQ(u, 7);
    EXPECT_EQ(k, 7);
  }
}

TEST(DevelopParamConversion, WhiteBalanceGainsThatCannotBeDividedByFail) {
  QonERawInfo info;
  // Only red is unusable here; blue is a valid 1.2. Modes 1 and 3 must still fail as a whole and
  // leave blue alone too.
  info.asShotWB.set = 1;
  info.asShotWB.redGain = 0.0;
  info.asShotWB.blueGain = 1.2;
  info.presetWB[9].set = 1;
  info.presetWB[9].redGain = 2.0;
  info.presetWB[9].blueGain = 0.5;
  struct Case {
    int32_t mode;
    double f1, f2;
    int16_t status;
  } cases[] = {{1, 1.0, 1.0, -1},
               {3, 1.0, 1.0, -1},
               {2, -0.5, 1.0, -1},
               {2, std::numeric_limits<double>::infinity(), 1.0, -1},
               {27, 1.5, 2.0, 0},
               {27, 0.0, 2.0, -1}};
  for (const Case& c : cases) {
    // Mode 27 multiplies preset 9 by the block's gains: red 2.0 * 1.5 = 3.0, blue 0.5 * 2.0 = 1.0.
    // With a block gain of 0.0 the red product is 0, so the same valid entry ends in a failure.
    QonBRawReadParam block;
    block.wbMode = c.mode;
    block.wbFactors[0] = c.f1;
    block.wbFactors[1] = c.f2;
    double r = 7, b = 7;
    EXPECT_EQ(GetWhiteBalancePreGains(&r, &b, &block, &info), c.status) << c.mode << " " << c.f1;
    if (c.status == 0) {
      EXPECT_DOUBLE_EQ(r, 3.0);  // E9 times the block's gains
      EXPECT_DOUBLE_EQ(b, 1.0);
    } else {
      EXPECT_EQ(r, 7);
      EXPECT_EQ(b, 7);
    }
  }
}

// A missing camera matrix has two outcomes. Methods 1, 500 and 505 succeed with the identity,
// gamma 2.2 and index -1, while methods 10 and 103 return -1. Methods 100, 101 and 102 multiply
// the camera matrix by the block's and the gammas with each other, 1.8 * 2.2 = 3.96; method 103
// gives M10 alone with gamma 2.2.
TEST(DevelopParamConversion, ColorMatrixAndGammaByMethod) {
  const QonERawInfo full = RecordWithMatrices();
  QonERawInfo noEntries;
  const QonZMatrix3 blockMatrix(1.2, -0.1, -0.1, -0.2, 1.3, -0.1, 0.0, -0.3, 1.3);
  const QonZMatrix3& I = QonZMatrix3::Identity;
  struct Case {
    int32_t method;
    const QonERawInfo* record;
    // Matters for method 2, which passes the block's index on: 2 stays 2, but 3 comes back as -1.
    int32_t blockIndex;
    int16_t status;
    // In rows with status -1 the matrix, gamma and index are only fillers; the loop never compares
    // them.
    QonZMatrix3 matrix;
    double gamma;  // with the block's factor 1.8
    int32_t index;
  } cases[] = {
      {0, &full, -1, 0, I, 1.0, -1},  // the setter stores 1.0 for method 0
      {1, &full, -1, 0, CameraMatrix(1), 2.2, 1},
      {1, &noEntries, -1, 0, I, 2.2, -1},
      {100, &full, -1, 0, Product(CameraMatrix(1), blockMatrix), 1.8 * 2.2, 1},
      {2, &full, 2, 0, blockMatrix, 1.8, 2},
      {2, &full, 3, 0, blockMatrix, 1.8, -1},
      {10, &full, -1, 0, CameraMatrix(8), 2.2, 0},
      {10, &noEntries, -1, -1, I, 0, 0},
      {101, &full, -1, 0, Product(CameraMatrix(8), blockMatrix), 1.8 * 2.2, 0},
      {11, &full, -1, 0, CameraMatrix(9), 2.2, 1},
      {102, &full, -1, 0, Product(CameraMatrix(9), blockMatrix), 1.8 * 2.2, 1},
      {12, &full, -1, 0, CameraMatrix(10), 2.2, 2},
      {103, &full, -1, 0, CameraMatrix(10), 2.2, 2},
      {103, &noEntries, -1, -1, I, 0, 0},
      {500, &full, -1, 0, CameraMatrix(2), 2.2, 0},
      {500, &noEntries, -1, 0, I, 2.2, -1},
      {503, &full, -1, 0, CameraMatrix(5), 2.2, 1},
      {504, &full, -1, 0, CameraMatrix(6), 2.2, 0},
      {505, &noEntries, -1, 0, I, 2.2, -1},
      {7, &full, -1, -1, I, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    QonBRawReadParam block;
    const double gamma = 1.8;
    block.SetCMParam(c.method, blockMatrix.m, &gamma, &c.blockIndex);
    // Methods outside the setter's copying range take the matrix directly.
    block.colourMatrix = blockMatrix;
    if (c.method == 0) block.cmGamma = 1.0;
    // Zero differs from every expected matrix, the identity included, so a matrix that was not
    // written fails the comparison.
    QonZMatrix3 m = QonZMatrix3::Zero;
    double g = -5;
    int32_t index = -5;
    ASSERT_EQ(GetColorMatrixAndGamma(&m, &g, &index, &block, c.record), c.status);
    if (c.status != 0) {
      EXPECT_EQ(g, -5);
      EXPECT_EQ(index, -5);
      continue;
    }
    ExpectMatrix(m, c.matrix);
    EXPECT_DOUBLE_EQ(g, c.gamma);
    EXPECT_EQ(index, c.index);
  }
  // Every output may be left out.
  QonBRawReadParam block;
  // The null arguments leave out matrix, gamma and index; method 1 needs none of them, as it takes
  // its matrix from the record.
  block.SetCMParam(1, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetColorMatrixAndGamma(nullptr, nullptr, nullptr, &block, &full), 0);
}

TEST(DevelopParamConversion, CurveSetPointsAllAndSetCurves) {
  // The points are out of order in x on purpose: if the call sorted them, the first x would be 0.0
  // and not 0.5.
  const QonZVector2 p[3] = {{0.5, 0.4}, {0.0, 0.0}, {1.0, 1.0}};
  QonZSplineCurveSet3 set;
  ASSERT_EQ(SetCurveSetPointsAll(set, p, 3), 0);
  for (const QonZSplineCurve& c : set.curves) {
    ASSERT_EQ(c.GetCount(), 3);
    EXPECT_EQ(c.GetPoints()[0].x, 0.5);  // kept in the given order
  }
  EXPECT_TRUE(HasCurvePoints(set.curves[1]));
  ASSERT_EQ(SetCurveSetPointsAll(set, nullptr, 0), 0);
  for (const QonZSplineCurve& c : set.curves) EXPECT_EQ(c.GetCount(), 0);
  EXPECT_FALSE(HasCurvePoints(set.curves[1]));
  // A missing list empties only its own curve.
  ASSERT_EQ(SetCurveSetPointsAll(set, p, 3), 0);
  // Each curve takes a pointer and a count. The first gets two points, the second has a count of 3
  // but no list, and the third has a list but a count of 0; both of the latter end up empty and
  // the call still succeeds.
  ASSERT_EQ(SetCurveSetCurves(set, p, 2, nullptr, 3, p, 0), 0);
  EXPECT_EQ(set.curves[0].GetCount(), 2);
  EXPECT_EQ(set.curves[1].GetCount(), 0);
  EXPECT_EQ(set.curves[2].GetCount(), 0);
  QonZSplineCurve a, b;
  a.SetPoints(p, 2, false);
  EXPECT_TRUE(AreCurvesDifferent(a, b));
  // A copy must compare equal to its source, and clearing a afterwards works on a alone.
  b = a;
  EXPECT_FALSE(AreCurvesDifferent(a, b));
  ClearCurve(a);
  EXPECT_EQ(a.GetCount(), 0);
}

TEST(DevelopParamConversion, SmallComparisonsAndCodes) {
  // The counts are in pairs, not values. The lists differ only in their fourth value, so they are
  // equal for one pair and different for two.
  const uint16_t l1[4] = {1, 2, 3, 4}, l2[4] = {1, 2, 3, 5};
  EXPECT_TRUE(ArePixelListsEqual(0, nullptr, 0, nullptr));
  EXPECT_TRUE(ArePixelListsEqual(2, l1, 2, l1));
  EXPECT_FALSE(ArePixelListsEqual(2, l1, 2, l2));
  EXPECT_TRUE(ArePixelListsEqual(1, l1, 1, l2));
  EXPECT_FALSE(ArePixelListsEqual(1, l1, 2, l1));
  const double a[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  double b[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  EXPECT_FALSE(AreVectorTriplesDifferent(a, b));
  // The change sits in the last of the three vectors, so the comparison has to reach that pair and
  // treat a difference of 1e-6 as not near.
  b[2][1] += 1e-6;
  EXPECT_TRUE(AreVectorTriplesDifferent(a, b));
  for (auto [in, out] : {std::pair{0, 2}, std::pair{1, 4}, std::pair{2, 2}}) EXPECT_EQ(DistortionEdgeKind(in), out);
  for (auto [in, out] : {std::pair{0, 2}, std::pair{1, 3}, std::pair{2, 5}, std::pair{9, 3}})
    EXPECT_EQ(DistortionInterpolationKind(in), out);
  QonEISInputBayerGP gp;
  EXPECT_EQ(AsGPInput(&gp), &gp);
  // Null has to be caught before the node is asked for its class id.
  EXPECT_EQ(AsGPInput(nullptr), nullptr);
}

// The develop-state block the build compares: any curve of any set counts,
// the derived tables do not, and arrays it does not own outlive it.
TEST(DevelopParamConversion, DevelopStateBlockComparesCurvesNotTables) {
  const QonZColorConversionBlock base;
  const QonZVector2 p[2] = {{0, 0}, {1, 1}};
  for (int set = 0; set < 4; ++set) {
    for (int curve = 0; curve < 3; ++curve) {
      // Each of the 12 rounds starts from a fresh copy of base, so a single curve is the only
      // difference and a curve missed by the comparison is named by set and curve.
      QonZColorConversionBlock d = base;
      QonZSplineCurveSet3* sets[4] = {&d.curveSet1, &d.curveSet2, &d.curveSet3, &d.curveSet4};
      sets[set]->curves[curve].SetPoints(p, 2, false);
      EXPECT_TRUE(d != base) << set << " " << curve;
    }
  }
  QonZColorConversionBlock built = base;
  built.BuildTables();
  ASSERT_TRUE(built.TablesValid());
  EXPECT_FALSE(built != base);

  auto* block = new QonZColorConversionBlock();
  // With false the block does not own the array, so the test must release it itself.
  uint16_t* data = block->inputTable.Alloc(8, false);
  ASSERT_NE(data, nullptr);
  for (int i = 0; i < 8; ++i) data[i] = static_cast<uint16_t>(100 + i);
  // The block lives on the heap so that it can be destroyed before the array is read. If its
  // destructor released the array, the loop below would read freed memory and the final delete
  // would free it twice.
  delete block;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(data[i], 100 + i);
  ::operator delete[](data);
}
