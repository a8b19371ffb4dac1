// The rules of the chain's stages on a DNG of patches whose record the
// tests fill (defects, green balance, shading, lateral colour, distortion,
// chroma noise) and on a DNG input that reports a four-colour layout and
// asks for vertical doubling: which stages are in the chain, which nodes a
// change keeps, and which settings fail the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "QonE/bayer/QonEISInputBayerDNG.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV16.h"
#include "QonE/devchain/tests/DevelopChainStagesSupport.h"
#include "QonE/develop/QonEISFilterCromaNR.h"
#include "QonE/develop/QonEISFilterSmartSharp2.h"
#include "QonE/geometry/QonEISFilter2xV.h"
#include "QonE/geometry/QonEISFilterDistortion.h"
#include "QonE/geometry/QonEISFilterFZoom.h"
#include "QonE/geometry/QonEZoomPort.h"
#include "QonE/rawstages/QonEISDevelopDemosaic43A.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "codecs/raw/mv2/QonZMV2.h"

namespace {

using qontest::ChainStagesTest;
using qontest::NodeOf;
using qontest::PullWords;

// Build returns an int16_t, so failure reads as -1. Compared with a plain 0xFFFF, which is the int
// 65535, it would never match after promotion; the cast brings both sides to -1.
constexpr int16_t kFailed = static_cast<int16_t>(0xFFFF);

// The DNG input with a layout code and vertical doubling the test chooses.
class LayoutDng : public QonEISInputBayerDNG {
public:
  // The manager creates the input itself through Make, so a test has no object to configure
  // beforehand. The statics carry the choice instead, and a negative pattern falls through to the
  // layout the file reports.
  int32_t GetBayerPattern() override { return pattern >= 0 ? pattern : QonEISInputBayerDNG::GetBayerPattern(); }
  int32_t NeedsVerticalDoubling() override { return doubling; }
  static QonEISInputBayerBase* Make() { return new LayoutDng(); }
  static inline int32_t pattern = -1;
  static inline int32_t doubling = 0;
};

// Each test starts with a 48 x 16 patch DNG already open through LayoutDng and a plain block, then
// changes block_ or the record and builds again on the same manager. Comparing stage objects
// between two builds shows what a change renews.
class DevelopChainStagesRules : public ChainStagesTest {
protected:
  // The base is set up first because the file and the manager come from it. The maker must be
  // swapped before Open, which creates the input, and the statics are reset because they outlive a
  // single test.
  void SetUp() override {
    ChainStagesTest::SetUp();
    previous_ = QonEDevelopISManager::SetBayerInputMaker(120, LayoutDng::Make);
    LayoutDng::pattern = -1;
    LayoutDng::doubling = 0;
    ASSERT_TRUE(MakeDng("p.dng", std::string("--width 48 --height 16 --white 4095 ") + qontest::kPatches));
    block_ = qontest::PlainBlock();
    ASSERT_TRUE(Open("p.dng", block_));
  }
  // The makers are registered outside the manager and would leak into later tests. The zoom maker
  // is cleared here even for tests that never set one, and the base goes down last.
  void TearDown() override {
    QonEDevelopISManager::SetBayerInputMaker(120, previous_);
    RegisterFZoomMaker(nullptr);
    ChainStagesTest::TearDown();
  }
  // Hides the base's Build so that a test cannot build with a block other than the one it has been
  // changing.
  int16_t Build() { return ChainStagesTest::Build(block_); }
  // A reference into the manager's own record, so a write through it takes effect at the next
  // Build.
  QonERawInfo& Record() { return *manager_.GetRawInfoOfImage(); }
  void SetDemosaic(int32_t method, int32_t p, int32_t q, int32_t n, int32_t s) {
    const uint8_t f = 0;
    block_.SetDAParam(method, &p, &f, &q, n, s);
  }

  QonBRawReadParam block_;
  QonEDevelopISManager::BayerInputMaker previous_ = nullptr;
};

TEST(DevelopChainStagesRuleValues, GainSteppingNoiseScalingAndNearness) {
  // The values fit rounding the base-2 logarithm to the nearest multiple of 0.3. For 1.2 it is
  // 0.263, which goes up to 0.3; for 1.1 it is 0.138, which goes down to 0 and gives 1.0. A gain
  // of 0 has no logarithm and stays 0.
  const struct {
    double gain, stepped;
  } steps[] = {{1.2, std::pow(2.0, 0.3)}, {1.1, 1.0},  {0.8, std::pow(2.0, -0.3)},
               {1.02, 1.0},               {1.05, 1.0}, {0.0, 0.0}};
  for (const auto& c : steps) EXPECT_DOUBLE_EQ(QuantiseGainToSteps(c.gain), c.stepped) << c.gain;
  // In each row the total is user times camera, as in 0.4 x 7.5 = 3.0. The result is the camera
  // part, doubled for a large user part (5.0), halved for a small one (0.3) and unchanged in
  // between (0.4 and 2.0).
  const struct {
    double total, user, camera, overall;
  } exposure[] = {{5.0, 5.0, 1.0, 2.0}, {0.3, 0.3, 1.0, 0.5}, {2.0, 2.0, 1.0, 1.0}, {3.0, 0.4, 7.5, 7.5}};
  for (const auto& c : exposure)
    EXPECT_DOUBLE_EQ(ExposureStepGain(c.total, c.user, c.camera), c.overall) << c.total << " " << c.user;
  // Scaling cuts toward zero: 10 x 1.26 = 12.6 gives 12, and the negative case -12. Products
  // outside the int range stop at its ends, and a gain that is not a number gives 0.
  const struct {
    int32_t n;
    double gain;
    int32_t scaled;
  } noise[] = {{10, 1.26, 12},
               {10, -1.26, -12},
               {INT_MAX, 2.0, INT_MAX},
               {INT_MAX, -2.0, INT_MIN},
               {5, std::numeric_limits<double>::quiet_NaN(), 0},
               {7, 1.0, 7}};
  for (const auto& c : noise) EXPECT_EQ(ScaleNoiseLevel(c.n, c.gain), c.scaled) << c.n << " x " << c.gain;
  // The tolerance lies between these two relative differences, 1e-11 and 1e-9.
  EXPECT_TRUE(NearRelative(1.0 + 1e-11, 1.0));
  EXPECT_FALSE(NearRelative(1.0 + 1e-9, 1.0));
}

TEST_F(DevelopChainStagesRules, ShrinkKeepsDefectsToTwoAndGreenBalanceToOne) {
  const double hot[3] = {1.0, 0.0, 0.0};
  block_.SetHotPixelParam(1, &hot[0], &hot[1], &hot[2]);
  const int32_t kind = 4, first = 10, second = 20;
  block_.SetTmcParam(2, &kind, &first, &second);
  const struct {
    int32_t shrink;
    bool defects, tmc;
  } cases[] = {{1, true, true}, {2, true, false}, {4, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shrink);
    block_.SetShrinkFactor(c.shrink);
    ASSERT_EQ(Build(), 0);
    // Comparing two booleans checks presence and absence alike, so a stage that wrongly stays in
    // the chain fails just as a missing one does.
    EXPECT_EQ(At(defectsNode) != nullptr, c.defects);
    EXPECT_EQ(At(tmcNode) != nullptr, c.tmc);
  }
  // The last case left both stages out at shrink 4, so full size has to be built again before
  // their values are checked.
  block_.SetShrinkFactor(1);
  ASSERT_EQ(Build(), 0);
  const auto* d = ValuesAt<QonEDefectsValues>(defectsNode);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->level, 11);
  const auto* t = ValuesAt<QonETmcValues>(tmcNode);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->first, 10);
  EXPECT_EQ(t->second, 20);
  // The record's defect correction overrides the block: method 5, level 33.
  Record().defectCorrection.set = 1;
  Record().defectCorrection.mode = 5;
  ASSERT_EQ(Build(), 0);
  EXPECT_EQ(ValuesAt<QonEDefectsValues>(defectsNode)->level, 33);
  // The camera's TMC values (method 1) and the methods that fail.
  Record().tmc.set = 1;
  Record().tmc.first = 3;
  Record().tmc.second = 0;
  block_.SetTmcParam(1, nullptr, nullptr, nullptr);
  ASSERT_EQ(Build(), 0);
  EXPECT_EQ(ValuesAt<QonETmcValues>(tmcNode)->first, 3);
  const int32_t kind2 = 2;
  block_.SetTmcParam(2, &kind2, &first, &second);
  EXPECT_EQ(Build(), kFailed);
  block_.SetTmcParam(3, nullptr, nullptr, nullptr);
  EXPECT_EQ(Build(), kFailed);
  // Kind 4 built before with 10 and 20, so here it is the negative first value that makes the
  // build fail.
  const int32_t negative = -1;
  block_.SetTmcParam(2, &kind, &negative, &first);
  EXPECT_EQ(Build(), kFailed);
}

TEST_F(DevelopChainStagesRules, WhiteBalanceInStepsKeepsTheRawStage) {
  manager_.SetPreGainModes(2, 2);
  double red = 1.2, blue = 0.8;
  block_.SetWBParam(2, &red, &blue, nullptr, nullptr);
  ASSERT_EQ(Build(), 0);
  const auto* nl = ValuesAt<QonENonlinearValues>(nonlinearNode);
  ASSERT_NE(nl, nullptr);
  // Index 0 is red and index 1 blue. The raw stage takes the stepped gain, 2^0.3 = 1.231 for red,
  // and the residual stage the rest, 1.2 / 1.231 = 0.975, so that their product is again the 1.2
  // asked for.
  EXPECT_DOUBLE_EQ(nl->gains[0], std::pow(2.0, 0.3));
  EXPECT_DOUBLE_EQ(nl->gains[1], std::pow(2.0, -0.3));
  const auto* rg = ValuesAt<QonEResidualGainValues>(residualGainNode);
  ASSERT_NE(rg, nullptr);
  EXPECT_DOUBLE_EQ(rg->gains[0] * nl->gains[0], 1.2);

  // Red 1.02 and the 1.05 that follows both step to 1.0, so the raw stage sees no change between
  // the two builds. Blue stays at 0.8, which keeps the raw stage in the chain at all.
  red = 1.02;
  block_.SetWBParam(2, &red, &blue, nullptr, nullptr);
  ASSERT_EQ(Build(), 0);
  // Holding references keeps the old stages alive. A new stage then cannot land on a freed address
  // and pass for the old one when the pointers are compared.
  QonZObjRef nonlinear = Held(nonlinearNode);
  QonZObjRef demosaic = Held(mv16Node);
  QonZObjRef residual = Held(residualGainNode);
  ASSERT_NE(nonlinear.object, nullptr);
  red = 1.05;
  block_.SetWBParam(2, &red, &blue, nullptr, nullptr);
  ASSERT_EQ(Build(), 0);
  EXPECT_EQ(At(nonlinearNode), nonlinear.object);
  EXPECT_EQ(At(mv16Node), demosaic.object);
  // The whole change from 1.02 to 1.05 falls to the residual gains, so that stage is the one
  // renewed while the costlier ones before it are kept.
  EXPECT_NE(At(residualGainNode), residual.object);
  EXPECT_DOUBLE_EQ(ValuesAt<QonEResidualGainValues>(residualGainNode)->gains[0], 1.05);

  // Exposure in steps: user part 5 doubles the camera part, 0.3 halves it.
  for (auto [factor, overall] : {std::pair{5.0, 2.0}, std::pair{0.3, 0.5}}) {
    // Index 2 is the exposure. Of a factor of 5.0 the raw stage takes 2.0 and leaves 2.5; of 0.3
    // it takes 0.5 and leaves 0.6.
    block_.SetBrightnessParam(2, &factor);
    ASSERT_EQ(Build(), 0);
    EXPECT_DOUBLE_EQ(ValuesAt<QonENonlinearValues>(nonlinearNode)->gains[2], overall);
    EXPECT_DOUBLE_EQ(ValuesAt<QonEResidualGainValues>(residualGainNode)->gains[2], factor / overall);
  }

  // Neutral offsets and gains and no linearisation: no raw stage.
  red = blue = 1.0;
  const double one = 1.0;
  block_.SetWBParam(2, &red, &blue, nullptr, nullptr);
  block_.SetBrightnessParam(2, &one);
  ASSERT_EQ(Build(), 0);
  EXPECT_EQ(At(nonlinearNode), nullptr);
  // The computed values remain even though the stage was left out. Whether a stage is in the chain
  // must therefore be asked with At, not with ValuesAt.
  EXPECT_NE(ValuesAt<QonENonlinearValues>(nonlinearNode), nullptr);
}

TEST_F(DevelopChainStagesRules, BlackLevelsAtWhiteOrAWhiteOfZeroFailTheBuild) {
  Record().blackLevelSet = 1;
  // Offsets are fractions of the white level: 256 / 4095 is about 0.0625.
  for (uint16_t& k : Record().blackLevels) k = 256;
  ASSERT_EQ(Build(), 0);
  const auto* nl = ValuesAt<QonENonlinearValues>(nonlinearNode);
  ASSERT_NE(nl, nullptr);
  EXPECT_NEAR(nl->offsets[0], 256.0 / 4095, 1e-12);
  ASSERT_NE(At(nonlinearNode), nullptr);
  // A black level equal to white gives an offset of 1.0, which leaves no range to stretch, so the
  // build fails instead of dividing by zero.
  for (uint16_t& k : Record().blackLevels) k = 4095;
  EXPECT_EQ(Build(), kFailed);
  // The dark level lowers every offset; below 0 it is 0.
  for (uint16_t& k : Record().blackLevels) k = 0;
  block_.darkLevel = 0.01;
  // The failed build before this one leaves the manager usable: valid values are enough for the
  // next build to succeed.
  ASSERT_EQ(Build(), 0);
  EXPECT_EQ(ValuesAt<QonENonlinearValues>(nonlinearNode)->offsets[2], 0.0);
  // A negative dark level raises the offset, and it counts one and a half times: with black levels
  // of 0, -0.01 gives 0 + 1.5 x 0.01 = 0.015.
  block_.darkLevel = -0.01;
  ASSERT_EQ(Build(), 0);
  EXPECT_NEAR(ValuesAt<QonENonlinearValues>(nonlinearNode)->offsets[0], 0.015, 1e-12);
}

TEST_F(DevelopChainStagesRules, AFourColourLayoutGetsANewStageEveryBuildAndKeepsTheRest) {
  LayoutDng::pattern = 4;
  // SetUp opened the file with its own layout, so it has to be opened again for the input to
  // report layout 4.
  ASSERT_TRUE(Open("p.dng", block_));
  const double hot[3] = {1.0, 0.0, 0.0};
  block_.SetHotPixelParam(1, &hot[0], &hot[1], &hot[2]);
  ASSERT_EQ(Build(), 0);
  QonZObjRef first = Held(kSlotDemosaic43A);
  ASSERT_NE(first.object, nullptr);
  EXPECT_TRUE(InChain(540));
  QonZObjRef defects = Held(defectsNode);
  QonZObjRef demosaic = Held(mv16Node);
  // The class list is kept to show that replacing the stage changes neither the order nor the
  // number of stages.
  const std::vector<int32_t> classes = manager_.ListChainClasses();
  // Nothing has changed since the last build, yet the four-colour stage is a new object. The
  // defect stage and the demosaic around it must stay the same objects all the same.
  ASSERT_EQ(Build(), 0);
  EXPECT_NE(At(kSlotDemosaic43A), first.object);
  EXPECT_EQ(At(defectsNode), defects.object);
  EXPECT_EQ(At(mv16Node), demosaic.object);
  EXPECT_EQ(manager_.ListChainClasses(), classes);
  LayoutDng::pattern = -1;
  ASSERT_TRUE(Open("p.dng", block_));
  ASSERT_EQ(Build(), 0);
  EXPECT_EQ(At(kSlotDemosaic43A), nullptr);
}

TEST_F(DevelopChainStagesRules, ShadingAndLateralColourByMethod) {
  const double f = 1.0;
  block_.SetShadParam(1, &f, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(Build(), 0);
  // Method 1 draws on the curves of the image info. While there are none, the build still succeeds
  // and the stage is merely absent.
  EXPECT_EQ(At(shadingNode), nullptr);
  const QonZVector2 pts[3] = {{0.0, 1.0}, {0.5, 0.9}, {1.0, 0.7}};
  QonZSplineCurve c;
  c.SetPoints(pts, 3, false);
  manager_.GetImageInfo()->SetCurves(&c, nullptr, nullptr);
  ASSERT_EQ(Build(), 0);
  ASSERT_NE(At(shadingNode), nullptr);
  const auto* sv = ValuesAt<QonEShadingValues>(shadingNode);
  // The curve given as the first argument of SetCurves is found at index 2 of the stage's values.
  EXPECT_TRUE(sv->curves[2].IsEqual(c));
  // The record's curves (method 10), the angle (4) and an unknown method.
  block_.SetShadParam(10, &f, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(Build(), 0);
  // The image info still holds its curve here, but method 10 does not fall back on it: without the
  // record's curves there is no shading stage.
  EXPECT_EQ(At(shadingNode), nullptr);
  Record().shadingCurves.set = 1;
  for (auto& rc : Record().shadingCurves.curves) rc = c;
  ASSERT_EQ(Build(), 0);
  EXPECT_NE(At(shadingNode), nullptr);
  const double angle = 0.8;
  block_.SetShadParam(4, &f, nullptr, nullptr, nullptr, &angle);
  ASSERT_EQ(Build(), 0);
  EXPECT_EQ(ValuesAt<QonEShadingValues>(shadingNode)->angle, 0.8);
  // Set directly, past the setter. An unknown shading method fails the whole build, unlike an
  // unknown lateral colour method further down, which just drops its stage.
  block_.shadMode = 7;
  EXPECT_EQ(Build(), kFailed);
  // Left at 7, the method would make every later build of this test fail.
  block_.shadMode = 0;

  // RB with both factors 0 stays in the chain.
  const double zero = 0.0;
  block_.SetRBParam(2, &zero, &zero, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(Build(), 0);
  ASSERT_NE(At(rbNode), nullptr);
  EXPECT_EQ(ValuesAt<QonERbValues>(rbNode)->kind, 0);
  EXPECT_EQ(ValuesAt<QonERbValues>(rbNode)->kernelSize, 5);
  QonZObjRef demosaic = Held(mv16Node);
  // An unlisted method, or the camera's curves the file lacks, drop it and
  // renew what follows.
  for (int32_t method : {10, 7}) {
    SCOPED_TRACE(method);
    // Each round first brings the stage back with method 2, so that its disappearance, and the
    // renewal of the demosaic behind it, are due to the method under test.
    block_.SetRBParam(2, &zero, &zero, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(Build(), 0);
    demosaic = Held(mv16Node);
    block_.rbMode = method;
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(At(rbNode), nullptr);
    EXPECT_NE(At(mv16Node), demosaic.object);
    EXPECT_FALSE(InChain(360));
  }
  // With the camera's curves method 10 is the curve form.
  Record().lateralColourCurves.set = 1;
  const QonZVector2 shift[2] = {{0.0, 0.0}, {1.0, 0.001}};
  // The curves shift by 0.001 at the outer end and by nothing in the centre. Together with factors
  // of 1.0 they select kind 2, where the factor form above gave kind 0.
  for (auto& rc : Record().lateralColourCurves.curves) rc.SetPoints(shift, 2, false);
  const double r = 1.0;
  block_.SetRBParam(10, &r, &r, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(Build(), 0);
  ASSERT_NE(At(rbNode), nullptr);
  EXPECT_EQ(ValuesAt<QonERbValues>(rbNode)->kind, 2);
}

TEST_F(DevelopChainStagesRules, DemosaicMethodsThatBuildAndThatFail) {
  // The engine has no tables loaded. That is enough here, because the loop builds chains without
  // pulling any lines through them.
  QonZObjRef engine(new QonZMV2());
  SetEngineDevelopCore(engine.object);
  for (int32_t method : {0, 1, 2, 3, 4, 5, 9, 10, 100, 101, 200, 201, 202, 203, 204, 205, 300, 1000}) {
    block_.SetDAParam(method, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(Build(), 0) << method;
  }
  for (int32_t method : {6, 7, 8, 11, -1, 206}) {
    block_.SetDAParam(method, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(Build(), kFailed) << method;
  }
  // Method 300 built a moment ago with the engine registered. Taking the engine away is the one
  // difference, and the same method now fails.
  SetEngineDevelopCore(nullptr);
  block_.SetDAParam(300, nullptr, nullptr, nullptr, 0, 0);
  EXPECT_EQ(Build(), kFailed);
  // DC methods.
  block_.SetDAParam(1000, nullptr, nullptr, nullptr, 0, 0);
  for (auto [dc, ok] : {std::pair{0, true}, {1, true}, {3, true}, {1000, true}, {4, false}, {-1, false}}) {
    block_.dcMode = dc;
    EXPECT_EQ(Build() == 0, ok) << "dc " << dc;
  }
}

TEST_F(DevelopChainStagesRules, NoiseLevelPreprocessChangeAndChromaStrength) {
  // The overall raw gain 1.26 (exposure applied in the raw domain) makes NR 10 a 12.
  manager_.SetPreGainModes(0, 2);
  const double gain = 1.26;
  block_.SetBrightnessParam(2, &gain);
  block_.dcMode = 1;
  SetDemosaic(203, 100, 150, 10, 0);
  ASSERT_EQ(Build(), 0);
  ASSERT_NE(At(nrNode), nullptr);
  // 10 x 1.26 = 12.6, cut to 12: noise grows with the gain applied before the stage, so its level
  // is scaled along with it.
  EXPECT_EQ(ValuesAt<QonEDemosaicValues>(nrNode)->noise, 12);
  EXPECT_EQ(static_cast<QonEISDevelopDemosaicMV16*>(NodeOf(manager_.ChainState().nodes[mv16Node]))
                ->GetGradientThreshold(),
            50);
  QonZObjRef nr = Held(nrNode);
  QonZObjRef pre = Held(mv16PreNode);
  QonZObjRef mv = Held(mv16Node);
  // One value moves from 150 to 151. Noise reduction does not use it and keeps its stage, while
  // the preprocess does and is renewed together with the demosaic behind it.
  SetDemosaic(203, 100, 151, 10, 0);
  ASSERT_EQ(Build(), 0);
  EXPECT_EQ(At(nrNode), nr.object);
  EXPECT_NE(At(mv16PreNode), pre.object);
  EXPECT_NE(At(mv16Node), mv.object);
  SetDemosaic(203, 100, 151, 0, 0);
  ASSERT_EQ(Build(), 0);
  EXPECT_EQ(At(nrNode), nullptr);

  // Chroma strength: the MV16 path gets the three chroma stages with the
  // residual gains before them; MV15 ends in the back end; above 256 fails.
  SetDemosaic(205, 100, 150, 0, 20);
  ASSERT_EQ(Build(), 0);
  for (int32_t s : {cnrPreNode, cnrHNode, cnrVNode}) EXPECT_NE(At(s), nullptr) << s;
  EXPECT_EQ(At(mv1xBackEndNode), nullptr);
  const std::vector<int32_t> ids = manager_.ListChainClasses();
  // An id that is not in the list gets the position past the end. A missing residual gain stage,
  // class 471, would therefore fail the order check below instead of passing it.
  const auto pos = [&ids](int32_t id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  EXPECT_LT(pos(471), pos(QonEISFilterCromaNRPreprocess::kClassId));
  SetDemosaic(201, 100, 150, 0, 20);
  ASSERT_EQ(Build(), 0);
  for (int32_t id : {QonEISFilterCromaNRPreprocess::kClassId, QonEISFilterCromaNRH::kClassId,
                     QonEISFilterCromaNRV::kClassId})
    EXPECT_FALSE(InChain(id)) << id;
  EXPECT_NE(At(mv1xBackEndNode), nullptr);
  SetDemosaic(205, 100, 150, 0, 257);
  EXPECT_EQ(Build(), kFailed);
  // -1 takes the record's chroma noise level.
  Record().chromaNoiseLevel.set = 1;
  Record().chromaNoiseLevel.value = 7;
  SetDemosaic(205, 100, 150, 0, -1);
  ASSERT_EQ(Build(), 0);
  EXPECT_EQ(ValuesAt<QonEChromaValues>(cnrVNode)->strength, 7);
}

TEST_F(DevelopChainStagesRules, ShrinkOneTwoOneRenewsTheBranchBothTimes) {
  block_.dcMode = 1;
  ASSERT_EQ(Build(), 0);
  const int32_t branch[] = {mv16PreNode, mv16Node, dcNode, mv1xBackEndNode};
  std::vector<QonZObjRef> before;
  // The references must live until the end of the test, because the rebuilt stages are compared
  // with these objects after two more builds.
  for (int32_t s : branch) before.push_back(Held(s));
  block_.SetShrinkFactor(2);
  ASSERT_EQ(Build(), 0);
  QonZObjRef half = Held(halfBLNode);
  ASSERT_NE(half.object, nullptr);
  for (int32_t s : branch) EXPECT_EQ(At(s), nullptr) << s;
  block_.SetShrinkFactor(1);
  ASSERT_EQ(Build(), 0);
  EXPECT_EQ(At(halfBLNode), nullptr);
  // A stage must be back and must be a new object. Returning to shrink 1 does not revive the
  // stages of the first build.
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_NE(At(branch[i]), nullptr);
    EXPECT_NE(At(branch[i]), before[i].object);
  }
  EXPECT_EQ(manager_.ChainState().branchKind, 1);
}

TEST_F(DevelopChainStagesRules, SharpeningDoublingDistortionAndZoom) {
  block_.SetSharpParam(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr);
  ASSERT_EQ(Build(), 0);
  auto* sharp = dynamic_cast<QonEISFilterSmartSharp2*>(NodeOf(manager_.ChainState().nodes[sharpNode]));
  ASSERT_NE(sharp, nullptr);
  int32_t p[8] = {};
  // Read from the stage itself and then from the values kept for it, to show that the parameters
  // really reached the filter.
  sharp->GetParam(&p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7]);
  EXPECT_EQ(p[0], 400);
  EXPECT_EQ(ValuesAt<QonESharpValues>(sharpNode)->values[0], 400);
  block_.sharpMode = 5;
  EXPECT_EQ(Build(), kFailed);
  block_.sharpMode = 0;

  // Distortion, method 2 with an empty curve.
  const struct {
    double factor, c, e, rotation;
    int32_t fit;
    bool built, curveForm;
    int32_t fitMode;
  } cases[] = {{1.0, 0.5, 0.0, 0.0, 0, false, false, 2}, {1.0, 1.0, 0.0, 0.0, 0, true, false, 2},
               {1.0, 0.5, 0.0, 0.01, 1, true, true, 4},  {0.0, 1.0, 0.0, 0.0, 0, false, false, 2},
               {1.0, 1.0, 0.0, 0.0, 2, true, false, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.factor << " " << c.c << " " << c.rotation << " fit " << c.fit);
    const int32_t interp = 1;
    block_.SetDistParam(2, &c.factor, nullptr, &c.fit, &interp, &c.c, &c.e);
    const double none = 0.0;
    block_.SetRotAffineParam(1, &c.rotation, &none, &none, &none);
    ASSERT_EQ(Build(), 0);
    auto* d = dynamic_cast<QonEISFilterDistortion*>(NodeOf(manager_.ChainState().nodes[distortionNode]));
    ASSERT_EQ(d != nullptr, c.built);
    // Rows without a stage end here, so their last two columns are not compared with anything.
    if (!d) continue;
    EXPECT_EQ(ValuesAt<QonEDistortionValues>(distortionNode)->curveForm, c.curveForm);
    EXPECT_EQ(d->GetFitMode(), c.fitMode);
    // Fit mode 3 fills what the frame leaves uncovered with grey.
    const QonZBuffer<uint8_t>* fill = d->GetFillPixel();
    // Six bytes are one pixel of three 16-bit samples. The check works both ways: such a fill must
    // exist in mode 3 and must not in the others.
    ASSERT_EQ(fill != nullptr && fill->GetCount() == 6, c.fitMode == 3);
    if (fill && fill->GetCount() == 6) {
      uint16_t grey[3];
      // The fill is a byte buffer, so the samples are copied out instead of being read through a
      // cast pointer, which could break alignment and aliasing rules.
      std::memcpy(grey, fill->GetData(), 6);
      EXPECT_EQ(grey[0], 737);
      EXPECT_EQ(grey[2], 737);
    }
    EXPECT_TRUE(InChain(d->GetClassId()));
  }
  // A perspective without an angle of view cannot be set up: the stage is
  // left out and the build goes on.
  {
    const double factor = 1.0, c = 1.0, e = 0.0, tilt = 0.1, none = 0.0;
    block_.SetDistParam(3, &factor, nullptr, nullptr, nullptr, &c, &e);
    block_.SetRotAffineParam(1, &none, &tilt, &none, &none);
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(At(distortionNode), nullptr);
    EXPECT_FALSE(InChain(QonEISFilterDistortion::kClassId));
    // Pulling lines shows that the chain is properly joined where the stage was left out.
    QonZObjRef end;
    ASSERT_EQ(manager_.GetDevelopedImageServer(&end, false), 0);
    EXPECT_FALSE(PullWords(NodeOf(end)).empty());
  }
  // The camera's two tables blended by the block's weight.
  Record().distortionTables.set = 1;
  Record().distortionTables.tables[0] = {{0.0, 0.0}, {1.0, 0.02}};
  Record().distortionTables.tables[1] = {{0.0, 0.0}, {1.0, 0.04}};
  block_.distortionBlend = 0.25;
  const double one = 1.0, none = 0.0;
  block_.SetDistParam(10, &one, nullptr, nullptr, nullptr, nullptr, nullptr);
  block_.SetRotAffineParam(1, &none, &none, &none, &none);
  ASSERT_EQ(Build(), 0);
  const auto* dv = ValuesAt<QonEDistortionValues>(distortionNode);
  ASSERT_NE(dv, nullptr);
  ASSERT_EQ(dv->curve.GetCount(), 2);
  // The weight belongs to the first table and its remainder to the second: 0.25 x 0.02 + 0.75 x
  // 0.04 = 0.035. Swapped weights would give 0.025.
  EXPECT_DOUBLE_EQ(dv->curve.GetPoints()[1].y, 0.25 * 0.02 + 0.75 * 0.04);
  block_.SetDistParam(0, &one, nullptr, nullptr, nullptr, nullptr, nullptr);

  // Vertical doubling with point 10 behind the distortion.
  LayoutDng::doubling = 1;
  ASSERT_TRUE(Open("p.dng", block_));
  // The point has to be set before Build, which creates the thread node checked below.
  manager_.SetStagePoint(kAfter2xV, true);
  ASSERT_EQ(Build(), 0);
  auto* dv2 = dynamic_cast<QonEISFilter2xV*>(NodeOf(manager_.ChainState().nodes[doubleVNode]));
  ASSERT_NE(dv2, nullptr);
  int32_t mode = -1;
  dv2->GetMode(&mode);
  EXPECT_EQ(mode, 1);
  EXPECT_NE(manager_.ThreadNodeHolder(kAfter2xV).object, nullptr);

  // A zoom of exactly 1.0 leaves the zoom out.
  RegisterFZoomMaker(qontest::StepZoom::Make);
  ASSERT_EQ(Build(), 0);
  EXPECT_EQ(At(fzoomNode), nullptr);
  block_.SetOutputScale(0.5);
  ASSERT_EQ(Build(), 0);
  ASSERT_NE(At(fzoomNode), nullptr);
  QonZObjRef end;
  ASSERT_EQ(manager_.GetDevelopedImageServer(&end, false), 0);
  int32_t w = 0, h = 0;
  EXPECT_FALSE(PullWords(NodeOf(end), &w, &h).empty());
  // The width is 48 x 0.5 = 24. The height is first doubled and then halved, 16 x 2 x 0.5 = 16, so
  // both stages must have worked.
  EXPECT_EQ(w, 24);
  EXPECT_EQ(h, 16);
}

TEST_F(DevelopChainStagesRules, AnRgbSourceTakesChromaStagesOnlyForTheMv16Methods) {
  ASSERT_TRUE(MakeDng("l.dng", std::string("--width 40 --height 16 --linear --white 4095 ") + qontest::kPatches));
  ASSERT_TRUE(Open("l.dng", block_));
  block_.daMode = 202;
  block_.daValues[3] = 3;
  ASSERT_EQ(Build(), 0);
  for (int32_t s : {cnrPreNode, cnrHNode, cnrVNode}) ASSERT_NE(At(s), nullptr) << s;
  // A newly made stage supplies the default colour axis. For an RGB source the stage in the chain
  // must still have it, and since both come from the same default, exact comparison is right.
  QonEISFilterCromaNRV fresh;
  double a0 = 0, a1 = 0, b0 = 0, b1 = 0;
  fresh.GetColorAxis(&a0, &a1);
  static_cast<QonEISFilterCromaNR*>(NodeOf(manager_.ChainState().nodes[cnrVNode]))->GetColorAxis(&b0, &b1);
  EXPECT_EQ(a0, b0);
  EXPECT_EQ(a1, b1);
  EXPECT_TRUE(InChain(QonEISFilterCromaNRV::kClassId));
  // The strength of 3 is unchanged, so it is the method that removes the chroma stages.
  SetDemosaic(201, 100, 150, 0, 3);
  ASSERT_EQ(Build(), 0);
  for (int32_t s : {cnrPreNode, cnrHNode, cnrVNode}) EXPECT_EQ(At(s), nullptr) << s;
}

}  // namespace
