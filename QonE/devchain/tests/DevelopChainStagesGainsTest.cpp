// White balance and exposure reach the developed lines exactly once, however
// the raw-domain stage and the residual gains share them; and the chain
// gives the same bytes on two threads with pipelining points as on one.
#include <gtest/gtest.h>

#include <vector>

#include "QonE/devchain/tests/DevelopChainStagesSupport.h"
#include "QonE/geometry/QonEZoomPort.h"

namespace {

using qontest::ChainStagesTest;
using qontest::NodeOf;
using qontest::PatchMean;
using qontest::PullWords;

class DevelopChainStagesGains : public ChainStagesTest {};

// The sum of both gain stages is what counts here. The lines are read right behind the residual
// gains, where the raw-domain share and the residual share have both been applied, and the three
// mode settings must agree there.
TEST_F(DevelopChainStagesGains, WhiteBalanceAndExposureApplyExactlyOnce) {
  ASSERT_TRUE(MakeDng("p.dng", std::string("--width 80 --height 24 --white 4095 ") + qontest::kPatches));
  for (int32_t method : {1000, 0}) {
    SCOPED_TRACE(::testing::Message() << "method " << method);
    QonBRawReadParam block = qontest::PlainBlock();
    block.SetDAParam(method, nullptr, nullptr, nullptr, 0, 0);
    // For the first grey patch, whose level is 800, green comes to 800 x 1.4 = 1120, red to 1120 x
    // 1.3 = 1456 and blue to 1120 x 0.8 = 896. All three stay below the white of 4095, so no
    // clipping disturbs the ratios.
    const double red = 1.3, blue = 0.8, exposure = 1.4;
    block.SetWBParam(2, &red, &blue, nullptr, nullptr);
    block.SetBrightnessParam(2, &exposure);
    ASSERT_TRUE(Open("p.dng", block));
    std::vector<std::vector<double>> means;
    for (int32_t mode : {0, 1, 2}) {
      ASSERT_EQ(manager_.SetPreGainModes(mode, mode), 0);
      ASSERT_EQ(Build(block), 0);
      QonEImageServer* behind = NodeOf(manager_.ChainState().nodes[residualGainNode]);
      ASSERT_NE(behind, nullptr);
      int32_t w = 0, h = 0;
      const std::vector<uint16_t> px = PullWords(behind, &w, &h);
      ASSERT_EQ(behind->GetPixelFormat(), 48);
      ASSERT_FALSE(px.empty());
      // Three means per patch, so channel c of patch k sits at 3k + c. Within a pixel blue comes
      // first and red last.
      std::vector<double> m;
      for (int32_t k = 0; k < qontest::kPatchCount; ++k)
        for (int32_t c = 0; c < 3; ++c) m.push_back(PatchMean(px, w, h, k, c));
      means.push_back(m);
    }
    // Grey: the gains show in the channels' ratios.
    EXPECT_NEAR(means[0][2] / means[0][1], 1.3, 0.02);
    EXPECT_NEAR(means[0][0] / means[0][1], 0.8, 0.02);
    // Samples stay on the input's 12-bit scale.
    EXPECT_NEAR(means[0][1], 800.0 * 1.4, 800.0 * 1.4 * 0.02);
    // Mode 0 is the reference for the other two. A gain lost or applied twice would move a ratio
    // by its whole factor, for example to 1.4 for the exposure, far outside the 1 % allowed.
    for (size_t mode = 1; mode < means.size(); ++mode)
      for (size_t i = 0; i < means[0].size(); ++i)
        EXPECT_NEAR(means[mode][i] / means[0][i], 1.0, 0.01) << "mode " << mode << " value " << i;
  }
}

TEST_F(DevelopChainStagesGains, TwoThreadsAndPipeliningGiveTheSameBytes) {
  ASSERT_TRUE(MakeDng("r.dng", "--width 96 --height 48 --white 4095 --maxraw 3000"));
  // The zoom needs a registered maker. It has to be in place before the chains are built, or the
  // output scale of 0.5 would give no zoom node.
  RegisterFZoomMaker(qontest::StepZoom::Make);
  // The three cases mix the optional noise stages: both levels set, chroma alone, and noise alone.
  const struct {
    int32_t method, noise, chroma;
  } cases[] = {{1000, 10, 20}, {205, 0, 20}, {201, 10, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "method " << c.method);
    QonBRawReadParam block = qontest::PlainBlock();
    const int32_t p = 100, q = 150;
    const uint8_t f = 0;
    block.SetDAParam(c.method, &p, &f, &q, c.noise, c.chroma);
    block.dcMode = 1;
    block.SetSharpParam(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr);
    const double factor = 1.0, cc = 1.0, e = 0.1, angle = 0.02, none = 0.0;
    const int32_t fit = 0, interp = 1;
    block.SetDistParam(3, &factor, nullptr, &fit, &interp, &cc, &e);
    block.SetRotAffineParam(1, &angle, &none, &none, &none);
    block.SetOutputScale(0.5);
    // The first index is the thread setting, the second the tap: 0 for the reduced image, 1 for
    // the end of the chain.
    std::vector<uint16_t> results[2][2];
    for (int threaded = 0; threaded < 2; ++threaded) {
      // Each run gets its own manager instead of the fixture's, so no stage or cached line of the
      // single-threaded run can reach the threaded one.
      QonEDevelopISManager m;
      m.SetStageTable(qontest::StagesToThirdCache());
      if (threaded) {
        m.SetMultiThread();
        m.SetStagePoints();
        for (int32_t point = 0; point < kStagePointCount; ++point) m.SetStagePoint(point, true);
      } else {
        m.SetSingleThread();
        m.ClearStagePoints();
      }
      m.SetDevelopParam(&block, 48, true, 1);
      QonYPathSpecA path = PathSpec("r.dng");
      ASSERT_EQ(m.OpenSource(path, nullptr, 0), 0);
      QonZObjRef end, reduced;
      ASSERT_EQ(m.GetDevelopedImageServer(&end, false), 0);
      ASSERT_EQ(m.GetReducedImageServer(&reduced), 0);
      ASSERT_NE(m.ChainState().nodes[fzoomNode].object, nullptr);
      ASSERT_NE(m.ChainState().nodes[distortionNode].object, nullptr);
      // Proves that a thread node really was put behind the demosaic. Without it the comparison
      // could pass on two chains that both run without pipelining.
      if (threaded) {
        EXPECT_NE(m.ThreadNodeHolder(kAfterDemosaic).object, nullptr);
      }
      results[threaded][0] = PullWords(NodeOf(reduced));
      results[threaded][1] = PullWords(NodeOf(end));
      // Two empty vectors compare equal, so a failed pull has to be caught before the comparison.
      ASSERT_FALSE(results[threaded][0].empty());
      ASSERT_FALSE(results[threaded][1].empty());
    }
    EXPECT_TRUE(results[0][0] == results[1][0]) << "reduced image";
    EXPECT_TRUE(results[0][1] == results[1][1]) << "zoomed tail";
  }
  RegisterFZoomMaker(nullptr);
}

}  // namespace
