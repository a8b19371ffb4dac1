// Every demosaic path of the full stage table develops a DNG of grey and
// colour patches to 48-bit lines, keeping the grey patches grey; the
// reduced branch halves and quarters the frame; a linear DNG takes the
// RGB-source branch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/devchain/tests/DevelopChainStagesSupport.h"
#include "QonE/develop/QonEISDevelopDemosaicHalfBL.h"
#include "QonE/geometry/QonEISFilterPyramid.h"
#include "QonE/server/QonEEngineObjects.h"
#include "codecs/raw/mv2/QonZMV2.h"

namespace {

using qontest::ChainStagesTest;
using qontest::NodeOf;
using qontest::PatchMean;
using qontest::PullWords;

// An MV2 engine with empty tables (it then interpolates bilinearly).
QonZObjRef EmptyTablesEngine() {
  std::vector<uint8_t> b;
  for (uint32_t n : {256u, 1024u}) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(n >> (8 * i)));
    b.resize(b.size() + 4 * n, 0);
  }
  auto* e = new QonZMV2();
  QonZObjRef ref(e);
  QonZStorageMemBrowse s(b.data(), int32_t(b.size()));
  EXPECT_EQ(e->LoadTables(&s), 0);
  return ref;
}

class DevelopChainStagesPaths : public ChainStagesTest {};

TEST_F(DevelopChainStagesPaths, EveryPathDevelopsGreyPatchesGrey) {
  ASSERT_TRUE(MakeDng("p.dng", std::string("--width 80 --height 24 --white 4095 ") + qontest::kPatches));
  QonZObjRef engine = EmptyTablesEngine();
  SetEngineDevelopCore(engine.object);
  const int32_t methods[] = {0, 9, 10, 100, 200, 202, 204, 300};
  for (int32_t method : methods) {
    SCOPED_TRACE(::testing::Message() << "method " << method);
    QonBRawReadParam block = qontest::PlainBlock();
    block.SetDAParam(method, nullptr, nullptr, nullptr, 0, 0);
    block.dcMode = 1;
    ASSERT_TRUE(Open("p.dng", block));
    QonZObjRef end;
    ASSERT_EQ(manager_.GetDevelopedImageServer(&end, false), 0);
    ASSERT_EQ(NodeOf(end)->GetPixelFormat(), 48);
    int32_t w = 0, h = 0;
    const std::vector<uint16_t> px = PullWords(NodeOf(end), &w, &h);
    ASSERT_EQ(w, 80);
    ASSERT_EQ(h, 24);
    // The plain path shows each site's own colour on black: a 2 x 2 cell
    // holds one red and one blue site to two greens.
    const double redBlueWeight = method == 9 ? 2.0 : 1.0;
    for (int32_t k : {0, 4}) {
      const double g = PatchMean(px, w, h, k, 1);
      ASSERT_GT(g, 0.0);
      EXPECT_NEAR(redBlueWeight * PatchMean(px, w, h, k, 0) / g, 1.0, 0.02) << "patch " << k;
      EXPECT_NEAR(redBlueWeight * PatchMean(px, w, h, k, 2) / g, 1.0, 0.02) << "patch " << k;
    }
    // The red patch stays red, the blue one blue.
    EXPECT_GT(PatchMean(px, w, h, 1, 2), 1.5 * PatchMean(px, w, h, 1, 0));
    EXPECT_GT(PatchMean(px, w, h, 3, 0), 1.5 * PatchMean(px, w, h, 3, 2));
  }
  SetEngineDevelopCore(nullptr);
}

TEST_F(DevelopChainStagesPaths, ShrinkHalvesAndQuartersTheFrame) {
  ASSERT_TRUE(MakeDng("p.dng", std::string("--width 80 --height 24 --white 4095 ") + qontest::kPatches));
  QonBRawReadParam block = qontest::PlainBlock();
  ASSERT_TRUE(Open("p.dng", block));
  for (int32_t shrink : {2, 4}) {
    SCOPED_TRACE(shrink);
    block.SetShrinkFactor(shrink);
    ASSERT_EQ(Build(block), 0);
    EXPECT_NE(At(halfBLNode), nullptr);
    QonZObjRef reduced;
    ASSERT_EQ(manager_.GetReducedImageServer(&reduced), 0);
    int32_t w = 0, h = 0;
    const std::vector<uint16_t> px = PullWords(NodeOf(reduced), &w, &h);
    EXPECT_EQ(w, 80 / shrink);
    EXPECT_EQ(h, 24 / shrink);
    ASSERT_FALSE(px.empty());
    const double g = PatchMean(px, w, h, 0, 1);
    EXPECT_NEAR(PatchMean(px, w, h, 0, 2) / g, 1.0, 0.02);
  }
}

TEST_F(DevelopChainStagesPaths, ALinearDngTakesTheRgbSourceBranch) {
  ASSERT_TRUE(MakeDng("l.dng", std::string("--width 40 --height 16 --linear --white 4095 ") + qontest::kPatches));
  QonBRawReadParam block = qontest::PlainBlock();
  ASSERT_TRUE(Open("l.dng", block));
  QonZObjRef end;
  ASSERT_EQ(manager_.GetDevelopedImageServer(&end, false), 0);
  for (int32_t s = demosaic0Node; s <= mv20Node; ++s) EXPECT_EQ(At(s), nullptr) << s;
  EXPECT_EQ(At(mv1xBackEndNode), nullptr);
  EXPECT_NE(At(residualGainNode), nullptr);
  int32_t w = 0, h = 0;
  EXPECT_FALSE(PullWords(NodeOf(end), &w, &h).empty());
  EXPECT_EQ(w, 40);
  // Shrink 2 takes the pyramid.
  block.SetShrinkFactor(2);
  ASSERT_EQ(Build(block), 0);
  ASSERT_NE(At(pyramidNode), nullptr);
  EXPECT_EQ(At(halfBLNode), nullptr);
  QonZObjRef reduced;
  ASSERT_EQ(manager_.GetReducedImageServer(&reduced), 0);
  EXPECT_EQ(NodeOf(reduced)->GetClassId(), QonEISFilterPyramid::kClassId);
}

}  // namespace
