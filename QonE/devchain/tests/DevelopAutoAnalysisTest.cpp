// Automatic exposure and white balance through the manager on flat and
// stepped DNGs without black level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "QonBasicLibs/colour/QonZColorSpace.h"
#include "QonBasicLibs/colour/QonZWBCalc.h"
#include "QonE/devchain/QonEDevelopAutoAnalysis.h"
#include "QonE/devchain/QonEDevelopChainStages.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/devchain/tests/DevchainTestSupport.h"
#include "QonE/engine/QonEISScanAuto.h"

namespace {

// A camera model neutral at 5200 K with gains (1, 1) and sRGB primaries.
QonZObjRef Calculator() {
  // The raw pointer is kept beside the reference because Setup belongs to the concrete type, while
  // callers get only the reference and cast its object back when they need the calculator.
  auto* wb = new QonZWBCalc();
  QonZObjRef ref(wb);
  QonZVector2 primaries[3];
  GetSRGBChromaticities(primaries, nullptr);
  const QonZVector2 gains(1.0, 1.0);
  const double kelvin = 5200, deviation = 0;
  EXPECT_EQ(wb->Setup(&gains, &kelvin, &deviation, primaries, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      0, nullptr, nullptr, nullptr),
            0);
  return ref;
}

constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// The three parts sum to 1, so a neutral grey keeps its level when it is weighted with this
// vector.
constexpr double kVector[3] = {0.1, 0.6, 0.3};

class DevelopAutoAnalysis : public qontest::DevchainTest {
protected:
  // The real stage table is used here, with no stage points and one thread, so any threading in a
  // scan comes from the scan's own setting and not from the chain.
  void SetUp() override {
    DevchainTest::SetUp();
    manager_.SetStageTable(MakeDevelopStageTable());
    manager_.ClearStagePoints();
    manager_.SetSingleThread();
  }
  // Can be called repeatedly on the one manager; each call replaces the source that the next
  // analysis reads. The result is a bool so that a test can stop on a failed open.
  bool Open(const std::string& name) {
    QonYPathSpecA path = PathSpec(name);
    return manager_.OpenSource(path, nullptr, 0) == 0;
  }
  QonEDevelopISManager manager_;
};

TEST_F(DevelopAutoAnalysis, ExposureByGridOnFlatGreys) {
  struct Case {
    const char* name;
    const char* level;  // R:G:B of the flat frame
    double ev;
  };
  // Level 737 is 0.18 of white 4095 and needs no correction. Level 369 is half of that, and
  // log2(737 / 369) is 0.998, within 0.01 of one stop. Black has no finite answer, so it ends at
  // the upper limit of 5.0 passed to the call.
  const Case cases[] = {{"g18.dng", "737:737:737", 0.0}, {"g9.dng", "369:369:369", 1.0}, {"black.dng", "0:0:0", 5.0}};
  std::vector<std::pair<std::string, std::string>> files;
  for (const Case& c : cases) files.emplace_back(c.name, std::string("--width 64 --height 48 --white 4095 --patches ") + c.level);
  ASSERT_TRUE(qontest::WriteDngs(dir_, files));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Open(c.name));
    double e = -99;
    ASSERT_EQ(manager_.CalcAutoExposure(&e, -2.0, 5.0, 0), 0);
    EXPECT_NEAR(e, c.ev, 0.01);
    // With a calculator the clip and mean vectors go through the matrix.
    manager_.SetScanContext(Calculator(), kIdentity, kVector, 8, 160);
    // Results are held between calls, so they are dropped here; otherwise the second exposure
    // could be answered from the scan made without the calculator.
    manager_.ClearAnalysisResults();
    ASSERT_EQ(manager_.CalcAutoExposure(&e, -2.0, 5.0, 0), 0);
    EXPECT_NEAR(e, c.ev, 0.1);
  }
  double e = 0;
  // The last argument selects the method. This file gets answers with 0 and 10, while 5 is refused
  // with -1.
  EXPECT_EQ(manager_.CalcAutoExposure(&e, -2.0, 5.0, 5), -1);
}

TEST_F(DevelopAutoAnalysis, WhiteBalanceGivesBackTheCastAndResultsStayCached) {
  QonZObjRef calc = Calculator();
  double red = 0, blue = 0;
  // These gains are both the recipe for the picture and the expected answer. If red were 2.0, the
  // top red sample would be 1500, and multiplying it by 2.0 gives back the green 3000.
  ASSERT_EQ(static_cast<QonZWBCalc*>(calc.object)->KelvinToGains(&red, &blue, 3200.0, 0.0), 0);
  // A grey zigzag as the camera sees it under the cast: red and blue
  // divided by the gains that neutralise them.
  const std::string top =
      std::to_string(int(3000 / red)) + ":3000:" + std::to_string(int(3000 / blue));
  ASSERT_TRUE(MakeDng("cast.dng", "--width 320 --height 160 --white 4095 --zigzag 16 --gradient " + top));
  ASSERT_TRUE(Open("cast.dng"));
  double r = 0, b = 0;
  EXPECT_EQ(manager_.CalcAutoWhiteBalance(&r, &b, 0.1, 9.9), -1);  // no scan context
  ASSERT_EQ(manager_.SetScanContext(calc, kIdentity, kVector, 8, 160), 0);
  ASSERT_EQ(manager_.CalcAutoWhiteBalance(&r, &b, 0.1, 9.9), 0);
  // The ratio makes the tolerance relative: each gain may be off by 5 percent, whatever its size.
  // This leaves room for the truncation to whole sample levels and for the scan's own averaging.
  EXPECT_NEAR(r / red, 1.0, 0.05);
  EXPECT_NEAR(b / blue, 1.0, 0.05);

  // One scan serves every answer until the results are cleared.
  QonZObjRef first, again;
  ASSERT_EQ(manager_.RunAnalysisScan(&first), 0);
  ASSERT_EQ(manager_.RunAnalysisScan(&again), 0);
  EXPECT_EQ(first.object, again.object);
  double e1 = 0, e2 = 0;
  ASSERT_EQ(manager_.CalcAutoExposure(&e1, -2.0, 5.0, 10), 0);
  ASSERT_EQ(manager_.CalcAutoExposure(&e2, -2.0, 5.0, 10), 0);
  // Exact equality is intended, since both answers are worked out from the same held scan.
  EXPECT_EQ(e1, e2);
  ASSERT_EQ(manager_.ClearAnalysisResults(), 0);
  ASSERT_EQ(manager_.RunAnalysisScan(&again), 0);
  // The reference in first still holds the old result, so a new scan cannot turn up at the same
  // address and hide a missing renewal.
  EXPECT_NE(first.object, again.object);
}

// A frame scanned on threads (its raw lines read ahead on a thread of their
// own, the demosaic split) gives the one-thread scan's answers exactly.
TEST_F(DevelopAutoAnalysis, ThreadedScanGivesTheOneThreadAnswers) {
  // The threshold is a static setting shared by the whole test program. A destructor restores it
  // even when an ASSERT leaves the test early.
  struct Restore {
    ~Restore() { QonEISScanAuto::SetThreadedPixels(QonEISScanAuto::kThreadedPixels); }
  } restore;
  struct Case {
    const char* name;
    const char* args;
  };
  const Case cases[] = {
      {"zigzag.dng", "--width 640 --height 480 --white 4095 --zigzag 16 --gradient 900:2600:1700"},
      {"patches.dng", "--width 333 --height 211 --white 4095 --patches 3000:200:1200"},
  };
  struct Answer {
    // The statuses start as failures, so a file that does not open is reported as a failed status
    // and not compared as a pair of equal zero answers.
    int16_t exposureStatus = -1, balanceStatus = -1;
    double exposure = 0, red = 0, blue = 0;
  };
  auto scan = [&](const std::string& name, int64_t threadedPixels) {
    QonEISScanAuto::SetThreadedPixels(threadedPixels);
    Answer a;
    if (!Open(name)) return a;
    manager_.SetScanContext(Calculator(), kIdentity, kVector, 8, 160);
    manager_.ClearAnalysisResults();
    a.exposureStatus = manager_.CalcAutoExposure(&a.exposure, -2.0, 5.0, 0);
    // Cleared again so that white balance runs a scan of its own under the chosen threshold and
    // does not reuse the one made for exposure.
    manager_.ClearAnalysisResults();
    a.balanceStatus = manager_.CalcAutoWhiteBalance(&a.red, &a.blue, 0.1, 9.9);
    return a;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(MakeDng(c.name, c.args));
    const Answer one = scan(c.name, QonEISScanAuto::kThreadedPixels);
    // A threshold of one pixel is reached by both frames, 640 x 480 and the odd-sized 333 x 211.
    // The answers are then compared without tolerance, so the split may not change even the last
    // bit.
    const Answer threaded = scan(c.name, 1);
    ASSERT_EQ(one.exposureStatus, 0);
    ASSERT_EQ(one.balanceStatus, 0);
    EXPECT_EQ(threaded.exposureStatus, 0);
    EXPECT_EQ(threaded.balanceStatus, 0);
    EXPECT_EQ(threaded.exposure, one.exposure);
    EXPECT_EQ(threaded.red, one.red);
    EXPECT_EQ(threaded.blue, one.blue);
  }
}

TEST(DevelopAutoAnalysisWeights, WeightsSumTo4096) {
  QonZObjRef calc = Calculator();
  const auto* wb = static_cast<const QonZWBCalc*>(calc.object);
  // The rows of each matrix sum to 1, and the second matrix has negative entries, so the sum is
  // also checked with terms that cancel.
  const QonZMatrix3 matrices[] = {QonZMatrix3::Identity,
                                  QonZMatrix3(1.5, -0.3, -0.2, -0.2, 1.4, -0.2, 0.1, -0.6, 1.5),
                                  QonZMatrix3(0.2, 0.3, 0.5, 0.1, 0.8, 0.1, 0.6, 0.3, 0.1)};
  const double vectors[][3] = {{0.1, 0.6, 0.3}, {0.3333, 0.3333, 0.3334}, {0.0722, 0.7152, 0.2126}};
  for (const QonZMatrix3& m : matrices) {
    for (const auto& v : vectors) {
      int32_t w[3] = {0, 0, 0};
      ASSERT_TRUE(ComputeScanWeights(w, wb, m, v));
      // Rounding each weight alone would not guarantee this. For 0.1, 0.6 and 0.3 of 4096 it gives
      // 410 + 2458 + 1229 = 4097, and truncating gives 4094.
      EXPECT_EQ(w[0] + w[1] + w[2], 4096);
    }
  }
  int32_t w[3] = {1, 2, 3};
  EXPECT_FALSE(ComputeScanWeights(w, nullptr, QonZMatrix3::Identity, vectors[0]));
  EXPECT_EQ(w[0], 1);  // without a calculator the node keeps its own
}

TEST(DevelopAutoAnalysisWeights, RectContainsPoint) {
  // Left and top belong to the rectangle, right and bottom do not: columns 2 to 4 and rows 3 to 6
  // are inside.
  const QonZRect r(2, 3, 5, 7);
  EXPECT_TRUE(RectContainsPoint(r, 2, 3));
  EXPECT_TRUE(RectContainsPoint(r, 4, 6));
  EXPECT_FALSE(RectContainsPoint(r, 5, 3));
  EXPECT_FALSE(RectContainsPoint(r, 2, 7));
  EXPECT_FALSE(RectContainsPoint(r, 1, 4));
}

}  // namespace
