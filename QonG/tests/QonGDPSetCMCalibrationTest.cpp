// Colour-temperature calibration and the presets built from the camera's
// colour data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "QonBasicLibs/colour/QonZWBCalc.h"
#include "QonE/bayer/QonEISInputBayerDNG.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonG/QonGDPCM.h"
#include "platform/tests/RequiredTool.h"

namespace {

// A set whose preset 3 is the built-in preset for cameras without colour data.
QonGDPSetCM BuiltInSet() {
  QonGDPSetCM set;
  QonERawInfo none;
  EXPECT_EQ(set.SetupCameraPresets(&none), 0);
  return set;
}

QonERawInfo TwoIlluminants(double k1, double k2, double tint1 = 0.001, double tint2 = 0.002) {
  QonERawInfo info;
  info.calibration1Matrix.set = 1;
  info.calibration1Matrix.matrix = QonZMatrix3(1.3, -0.2, 0.0, -0.1, 1.2, -0.2, -0.2, 0.0, 1.2);
  info.calibration1WB = {0, 1, 1.1, 2.4, k1, tint1};
  info.calibration2Matrix.set = 1;
  info.calibration2Matrix.matrix = QonZMatrix3(1.6, -0.3, 0.1, -0.2, 1.4, -0.3, -0.4, -0.1, 1.2);
  info.calibration2WB = {0, 1, 2.0, 1.5, k2, tint2};
  return info;
}

// A shell command's standard output; empty when it failed.
std::string CommandText(const std::string& command) {
  std::string out;
  FILE* f = popen((command + " 2>/dev/null").c_str(), "r");
  if (f == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  return pclose(f) == 0 ? out : std::string();
}

bool HaveTool(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

bool SameMatrix(const QonZMatrix3& a, const QonZMatrix3& b) {
  for (int k = 0; k < 9; ++k)
    if (a.m[k] != b.m[k]) return false;
  return true;
}

}  // namespace

TEST(QonGDPSetCM, CameraWithoutColourDataGetsTheBuiltInPreset) {
  QonGDPSetCM set;
  QonGDPCM dng;
  dng.valid = 1;
  set.SetAt(31, &dng);
  set.SetAt(40, &dng);
  QonERawInfo none;
  ASSERT_EQ(set.SetupCameraPresets(&none), 0);
  const QonGDPCM* p = set.GetAt(3);
  ASSERT_EQ(p->valid, 1);
  // Engine columns are the file's rows: each sums to 1.
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(p->matrix.m[j] + p->matrix.m[3 + j] + p->matrix.m[6 + j], 1.0, 1e-12) << j;
  EXPECT_EQ(p->matrix.m[8], 1.6111536368287);  // RGB (0, 0) is engine (2, 2)
  EXPECT_EQ(p->matrix.m[0], 1.23533713676264);
  EXPECT_EQ(p->colorSpace, 0);
  EXPECT_EQ(p->gamma, 2.2);
  EXPECT_EQ(p->baseWB.x, 1.40386728112865);
  EXPECT_EQ(p->baseWB.y, 1.6820730846001);
  EXPECT_EQ(p->baseKelvin, 4860.0);
  EXPECT_EQ(p->deltaBlackBody, 0.003);
  const std::string standard = "\xe6\xa8\x99\xe6\xba\x96\xe8\x89\xb2\x28\xe6\x9c\xaa\xe5\xaf\xbe\xe5\xbf\x9c\xe3\x82\xab\xe3\x83\xa1\xe3\x83\xa9\x29";
  const std::string memory = "\xe8\xa8\x98\xe6\x86\xb6\xe8\x89\xb2\xef\xbc\x91\x28\xe6\x9c\xaa\xe5\xaf\xbe\xe5\xbf\x9c\xe3\x82\xab\xe3\x83\xa1\xe3\x83\xa9\x29";
  const std::string skin = "\xe7\xbe\x8e\xe8\x82\x8c\xe8\x89\xb2\xef\xbc\x91\x28\xe6\x9c\xaa\xe5\xaf\xbe\xe5\xbf\x9c\xe3\x82\xab\xe3\x83\xa1\xe3\x83\xa9\x29";
  for (int i : {3, 11}) EXPECT_EQ(set.GetAt(i)->title.GetString(), standard) << i;
  for (int i : {4, 12}) EXPECT_EQ(set.GetAt(i)->title.GetString(), memory) << i;
  for (int i : {5, 13}) EXPECT_EQ(set.GetAt(i)->title.GetString(), skin) << i;
  EXPECT_EQ(set.GetAt(4)->valid, 0);  // titles only: the other presets keep their values and flags
  for (int i = 31; i <= 44; ++i) EXPECT_EQ(set.GetAt(i)->valid, 0) << i;

  // A set whose preset 3 is valid keeps its matrix and title.
  QonGDPSetCM own;
  QonGDPCM mine;
  const QonZMatrix3 m(2, 0, 0, 0, 1, 0, 0, 0, 1);
  ASSERT_EQ(mine.SetValues(&m, 2.2, 0, -1, 0, nullptr, nullptr, nullptr, 0), 0);
  mine.valid = 1;
  mine.title = "mine";
  own.SetAt(3, &mine);
  own.SetAt(31, &dng);
  ASSERT_EQ(own.SetupCameraPresets(&none), 0);
  EXPECT_TRUE(SameMatrix(own.GetAt(3)->matrix, m));
  EXPECT_STREQ(own.GetAt(3)->title.GetString(), "mine");
  EXPECT_EQ(own.GetAt(31)->valid, 0);
  EXPECT_EQ(own.SetupCameraPresets(nullptr), -1);
}

TEST(QonGDPSetCM, TheIlluminantNearerToD65InMiredBuildsDngSRGB) {
  struct Case {
    double k1, k2;
    bool second;
  } cases[] = {{2856, 6504, true}, {5000, 8000, true}, {5000, 5000, true}, {6504, 2856, false}, {8000, 5000, false}};
  for (const Case& c : cases) {
    QonGDPSetCM set;
    const QonERawInfo info = TwoIlluminants(c.k1, c.k2);
    ASSERT_EQ(set.SetupCameraPresets(&info), 0);
    const QonGDPCM* p = set.GetAt(31);
    ASSERT_EQ(p->valid, 1);
    const QonERawMatrixItem& chosen = c.second ? info.calibration2Matrix : info.calibration1Matrix;
    const QonERawBalanceItem& w = c.second ? info.calibration2WB : info.calibration1WB;
    EXPECT_TRUE(SameMatrix(p->matrix, chosen.matrix)) << c.k1 << "/" << c.k2;
    EXPECT_EQ(p->baseKelvin, w.kelvin);
    EXPECT_EQ(p->baseWB.x, w.redGain);
    EXPECT_EQ(p->refCount, 2);
    EXPECT_EQ(p->baseRefCount, 2);
    EXPECT_EQ(*p->baseRefKelvin.GetAt(0), c.k1);
    EXPECT_EQ(p->colorSpace, 0);
  }
}

TEST(QonGDPSetCM, IlluminantsWithoutDeviationOrTemperature) {
  // A chosen illuminant without a deviation takes 0 and keeps its base block.
  QonGDPSetCM set;
  QonERawInfo info = TwoIlluminants(2856, 6504, 0.001, -10.0);
  ASSERT_EQ(set.SetupCameraPresets(&info), 0);
  EXPECT_EQ(set.GetAt(31)->baseKelvin, 6504);
  EXPECT_EQ(set.GetAt(31)->deltaBlackBody, 0.0);
  EXPECT_EQ(*set.GetAt(31)->baseRefDelta.GetAt(1), -10.0);
  double r = 0, b = 0;
  EXPECT_EQ(set.KelvinToWB(&r, &b, 5000, 0), 0);

  // One illuminant: its matrix and base block, -10 taken as 0.
  QonGDPSetCM single;
  QonERawInfo one = TwoIlluminants(5000, 0, -10.0);
  one.calibration2Matrix.set = 0;
  ASSERT_EQ(single.SetupCameraPresets(&one), 0);
  EXPECT_EQ(single.GetAt(31)->refCount, 0);
  EXPECT_EQ(single.GetAt(31)->baseKelvin, 5000);
  EXPECT_EQ(single.GetAt(31)->deltaBlackBody, 0.0);

  // A second illuminant at 0 K: -1 and nothing changes.
  QonGDPSetCM zero;
  zero.SetMethod(5);
  const QonERawInfo bad = TwoIlluminants(5000, 0);
  EXPECT_EQ(zero.SetupCameraPresets(&bad), -1);
  EXPECT_EQ(zero.GetAt(31)->valid, 0);
  EXPECT_EQ(zero.GetMethod(), 5);
}

TEST(QonGDPSetCM, CameraWithColourDataButNoBuiltInPresetsMovesToDngSRGB) {
  QonGDPSetCM set;
  QonGDPCM p;
  p.valid = 1;
  set.SetAt(5, &p);
  set.SetAt(20, &p);
  set.SetMethod(5);
  const QonERawInfo info = TwoIlluminants(2856, 6504);
  ASSERT_EQ(set.SetupCameraPresets(&info), 0);
  for (int i = 3; i <= 27; ++i) EXPECT_EQ(set.GetAt(i)->valid, 0) << i;
  EXPECT_EQ(set.GetMethod(), 31);
  // Running it again gives the same presets.
  ASSERT_EQ(set.SetupCameraPresets(&info), 0);
  EXPECT_EQ(set.GetMethod(), 31);
  EXPECT_TRUE(SameMatrix(set.GetAt(31)->matrix, info.calibration2Matrix.matrix));
}

// A camera DNG calibrated under standard light A and D65: the DNG input
// fills the record from both, and DngSRGB is built from the D65 one, whose
// inverse is the camera-to-sRGB matrix that LibRaw derives from the file.
TEST(QonGDPSetCM, DngCorpusFillsDngSRGBFromItsSecondMatrix) {
  const std::string dng = std::string(QON_TEST_CORPUS_DIR) + "/DNG/twelvemonkeys_test_BMPCC.dng";
  if (!std::filesystem::is_regular_file(dng)) GTEST_SKIP() << "the corpus DNG is absent";
  if (!HaveTool("exiftool")) QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
  if (!HaveTool("raw-identify")) QON_SKIP_WITHOUT_TOOL("raw-identify", "libraw-bin");
  // The file's illuminants: 17 (standard light A) first, 21 (D65) second.
  ASSERT_EQ(CommandText("exiftool -n -s3 -CalibrationIlluminant1 -CalibrationIlluminant2 '" + dng + "'"),
            "17\n21\n");

  QonEISInputBayerDNG input;
  ASSERT_EQ(input.Open(dng.c_str(), -2, 0), 0);
  const QonERawInfo* record = input.GetImageInfo()->GetRawInfo();
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(record->calibration1Matrix.set);
  ASSERT_TRUE(record->calibration2Matrix.set);
  // The temperatures of the illuminants' white points (A 2856 K, D65 near
  // 6500 K).
  EXPECT_NEAR(record->calibration1WB.kelvin, 2856, 20);
  EXPECT_NEAR(record->calibration2WB.kelvin, 6504, 20);

  QonGDPSetCM set;
  ASSERT_EQ(set.SetupCameraPresets(record), 0);
  const QonGDPCM* p = set.GetAt(31);
  ASSERT_EQ(p->valid, 1);
  EXPECT_TRUE(SameMatrix(p->matrix, record->calibration2Matrix.matrix));
  EXPECT_EQ(p->baseKelvin, record->calibration2WB.kelvin);
  EXPECT_EQ(p->baseWB.x, record->calibration2WB.redGain);
  EXPECT_EQ(p->baseWB.y, record->calibration2WB.blueGain);
  EXPECT_EQ(p->refCount, 2);
  EXPECT_EQ(*p->baseRefKelvin.GetAt(0), record->calibration1WB.kelvin);
  EXPECT_EQ(p->colorSpace, 0);

  const std::string identify = CommandText("raw-identify -v '" + dng + "'");
  const size_t at = identify.find("Camera2RGB matrix (mode: 1):");
  ASSERT_NE(at, std::string::npos) << identify;
  std::istringstream in(identify.substr(at + 28));
  double theirs[9];
  for (double& v : theirs) ASSERT_TRUE(in >> v);
  QonZMatrix3 rgb;
  p->matrix.Reversed(rgb);
  // The stored rows are the columns of the column-vector matrix; LibRaw
  // prints four decimals of its own arithmetic.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) EXPECT_NEAR(rgb.m[3 * col + row], theirs[3 * row + col], 2e-3) << row << col;

  // The same record run again gives the same preset.
  ASSERT_EQ(set.SetupCameraPresets(record), 0);
  EXPECT_TRUE(SameMatrix(set.GetAt(31)->matrix, record->calibration2Matrix.matrix));
}

TEST(QonGDPSetCM, FourCameraRecordsCalibrateAndConvertBothWays) {
  QonGDPSetCM set = BuiltInSet();
  // Camera records whose gains the uncalibrated model puts at other
  // temperatures: the calibration has to bend the model to meet them.
  const int records[4] = {0, 1, 2, 6};
  const double kelvins[4] = {5200, 6500, 7500, 3200};
  const double shifts[4] = {1.04, 0.97, 1.06, 0.95};
  const double tints[4] = {0.002, -0.003, 0.004, 0.001};
  QonERawInfo info;
  for (int i = 0; i < 4; ++i) {
    QonERawBalanceItem& e = info.presetWB[records[i]];
    ASSERT_EQ(set.KelvinToWB(&e.redGain, &e.blueGain, kelvins[i] * shifts[i], tints[i] + 0.001), 0);
    e.set = 1;
    e.kelvin = kelvins[i];
    e.tint = tints[i];
  }
  ASSERT_EQ(set.SetupCameraPresets(&info), 0);
  const QonGDPCM* p = set.GetAt(3);
  ASSERT_EQ(p->baseRefCount, 4);
  EXPECT_EQ(p->baseKelvin, 5200);
  for (int i = 0; i < 4; ++i) {
    const QonERawBalanceItem& e = info.presetWB[records[i]];
    double r = 0, b = 0;
    ASSERT_EQ(set.KelvinToWB(&r, &b, kelvins[i], tints[i]), 0) << kelvins[i];
    EXPECT_NEAR(r, e.redGain, 1e-6 * e.redGain) << kelvins[i];
    EXPECT_NEAR(b, e.blueGain, 1e-6 * e.blueGain) << kelvins[i];
    double k = 0, d = 0;
    ASSERT_EQ(set.WBToKelvin(&k, e.redGain, e.blueGain, &d), 0) << kelvins[i];
    EXPECT_NEAR(k, kelvins[i], 1e-3 * kelvins[i]) << kelvins[i];
    EXPECT_NEAR(d, tints[i], 1e-4) << kelvins[i];
  }
  // A record without a deviation of its own, or one that is missing, leaves
  // the calibration as it was.
  QonERawInfo partial = info;
  partial.presetWB[6].set = 0;
  QonGDPSetCM other = BuiltInSet();
  ASSERT_EQ(other.SetupCameraPresets(&partial), 0);
  EXPECT_EQ(other.GetAt(3)->baseRefCount, 0);
  EXPECT_EQ(other.GetAt(3)->baseKelvin, 4860);
}

TEST(QonGDPSetCM, ConversionsNeedACalibrationPreset) {
  QonGDPSetCM set;
  double r = 7, k = 7;
  EXPECT_EQ(set.KelvinToWB(&r, nullptr, 5000, 0), -1);
  EXPECT_EQ(set.WBToKelvin(&k, 1.5, 1.5, nullptr), -1);
  EXPECT_EQ(set.GetDeltaRange(&r, nullptr, 5000, 1e-4), -1);
  QonZObjRef holder;
  EXPECT_EQ(set.GetWBCalculator(&holder, nullptr), -1);
  EXPECT_EQ(r, 7);
  EXPECT_EQ(k, 7);

  // One base reference alone still sets the calculator up.
  QonGDPSetCM one = BuiltInSet();
  QonGDPCM p = *one.GetAt(3);
  const QonZVector2 base = p.baseWB, ref(1.3, 1.8);
  const double refKelvin = 5000, refDelta = 0.001;
  ASSERT_EQ(p.SetBaseWB(&base, p.baseKelvin, p.deltaBlackBody, 1, &ref, &refKelvin, &refDelta), 0);
  one.SetAt(3, &p);
  EXPECT_EQ(one.KelvinToWB(&r, nullptr, 5500, 0), 0);
  QonZMatrix3 m;
  ASSERT_EQ(one.GetWBCalculator(&holder, &m), 0);
  ASSERT_NE(holder.object, nullptr);
  EXPECT_TRUE(SameMatrix(m, one.GetAt(3)->matrix));
  // A new matrix drops the calculator built from the old primaries.
  QonGDPCM changed = *one.GetAt(3);
  ASSERT_NE(changed.wbCalc.object, nullptr);
  const QonZMatrix3 other(1.2, 0, 0, 0, 1, 0, 0, 0, 0.8);
  ASSERT_EQ(changed.SetValues(&other, 2.2, 0, -1, 0, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(changed.wbCalc.object, nullptr);
}

TEST(QonGDPSetCM, DeltaRangeStaysWithinTheLimitsAndMeetsTheTolerance) {
  QonGDPSetCM set = BuiltInSet();
  QonZObjRef holder;
  ASSERT_EQ(set.GetWBCalculator(&holder, nullptr), 0);
  const QonZWBCalc* calc = static_cast<QonZWBCalc*>(holder.object);
  for (double kelvin : {3000.0, 5000.0, 9000.0}) {
    double lo = 9, hi = 9;
    ASSERT_EQ(set.GetDeltaRange(&lo, &hi, kelvin, 1e-5), 0) << kelvin;
    EXPECT_LE(-0.1, lo);
    EXPECT_LE(lo, hi);
    EXPECT_LE(hi, 0.1);
    EXPECT_EQ(calc->KelvinToGains(nullptr, nullptr, kelvin, lo), 0);
    EXPECT_EQ(calc->KelvinToGains(nullptr, nullptr, kelvin, hi), 0);
    if (lo > -0.1) {
      EXPECT_NE(calc->KelvinToGains(nullptr, nullptr, kelvin, lo - 2e-5), 0) << kelvin;
    }
    if (hi < 0.1) {
      EXPECT_NE(calc->KelvinToGains(nullptr, nullptr, kelvin, hi + 2e-5), 0) << kelvin;
    }
    // A tolerance of 0 still ends.
    EXPECT_EQ(set.GetDeltaRange(&lo, &hi, kelvin, 0), 0);
  }
  double lo = 9;
  EXPECT_EQ(set.GetDeltaRange(&lo, nullptr, -1.0, 1e-4), -1);
  EXPECT_EQ(lo, 9);
}

TEST(QonGDPSetCM, CopyMethodAndCopyFrom) {
  QonGDPSetCM mine, theirs;
  QonGDPCM p;
  p.valid = 1;
  p.colorSpace = 1;
  mine.SetAt(11, &p);
  mine.SetAt(4, &p);
  mine.SetMethod(4);
  theirs.SetMethod(11);
  ASSERT_EQ(mine.CopyMethod(&theirs, true, false), 0);
  EXPECT_EQ(mine.GetMethod(), 12);
  theirs.SetMethod(30);
  EXPECT_EQ(mine.CopyMethod(&theirs, true, true), -1);
  EXPECT_EQ(mine.GetMethod(), 12);
  EXPECT_EQ(mine.CopyMethod(&theirs, false, false), 0);

  // Copying whole presets valid in both sets, then the camera's presets.
  QonGDPSetCM source = BuiltInSet();
  QonGDPSetCM target = BuiltInSet();
  QonGDPCM changed = *source.GetAt(3);
  changed.gamma = 1.8;
  source.SetAt(3, &changed);
  source.SetMethod(3);
  QonERawInfo none;
  ASSERT_EQ(target.CopyFrom(&source, &none, true, true), 0);
  EXPECT_EQ(target.GetMethod(), 3);
  EXPECT_EQ(target.GetAt(3)->gamma, 1.8);
}

TEST(QonGDPSetCM, MergingTakesTheTitleAndABaseBlockOnlyWhereOneIsMissing) {
  QonGDPSetCM definitions = BuiltInSet();
  QonGDPSetCM file;
  QonGDPCM noBase, withBase;
  const QonZMatrix3 m(2, 0, 0, 0, 1, 0, 0, 0, 1);
  ASSERT_EQ(noBase.SetValues(&m, 1.8, 1, -1, 0, nullptr, nullptr, nullptr, 0), 0);
  noBase.valid = 1;
  withBase = noBase;
  const QonZVector2 base(1.1, 1.2);
  ASSERT_EQ(withBase.SetBaseWB(&base, 5000, 0.0, 0, nullptr, nullptr, nullptr), 0);
  file.SetAt(3, &noBase);
  QonGDPCM theirs4 = *definitions.GetAt(3);
  theirs4.title = "four";
  definitions.SetAt(4, &theirs4);
  file.SetAt(4, &withBase);
  ASSERT_EQ(file.MergePresets(&definitions), 0);
  const QonGDPCM* p3 = file.GetAt(3);
  EXPECT_EQ(p3->baseKelvin, 4860);  // took the definitions' base block
  EXPECT_EQ(p3->gamma, 1.8);        // kept its own matrix values
  EXPECT_EQ(p3->matrix.m[0], 2.0);
  const QonGDPCM* p4 = file.GetAt(4);
  EXPECT_EQ(p4->baseKelvin, 5000);  // both had one: kept
  EXPECT_STREQ(p4->title.GetString(), "four");
  EXPECT_EQ(file.GetAt(11)->valid, definitions.GetAt(11)->valid);
}

TEST(QonGDPSetCM, CopiesSharingAPresetBuildItsCalculatorConcurrentlyThread) {
  const QonGDPSetCM base = BuiltInSet();
  for (int round = 0; round < 20; ++round) {
    QonGDPSetCM a(base), b(base);
    QonGDPCM fresh = *base.GetAt(3);
    fresh.wbCalc.SetLocked(nullptr);
    a.SetAt(3, &fresh);  // a private array with an empty calculator ...
    QonGDPSetCM c(a);    // ... shared with c
    double r1 = 0, r2 = 0;
    std::thread t([&] { c.KelvinToWB(&r1, nullptr, 5600, 0); });
    a.KelvinToWB(&r2, nullptr, 5600, 0);
    t.join();
    EXPECT_EQ(r1, r2);
    EXPECT_GT(r1, 0);
  }
}
