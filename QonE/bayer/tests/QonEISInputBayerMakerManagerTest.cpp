// The DCR, Panasonic and MEF inputs opened through the develop-chain
// manager by the RAW kind of their files (MEF with its switch on), pulled
// whole from the end of the manager's chain frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonE/bayer/QonEISInputBayerDCR.h"
#include "QonE/bayer/QonEISInputBayerMEF.h"
#include "QonE/bayer/QonEISInputBayerPana.h"
#include "QonE/bayer/tests/ManagerPullSupport.h"
#include "QonE/bayer/tests/QonEISInputBayerMakerTestFiles.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/devchain/QonERawKind.h"
#include "QonE/devchain/tests/DevchainTestSupport.h"

namespace {

using namespace qon_makertest;

class QonEISInputBayerMakerManagerTest : public qontest::DevchainTest {
protected:
  void TearDown() override {
    SetRawKindSwitches(true, true, true);
    qontest::DevchainTest::TearDown();
  }
};

TEST_F(QonEISInputBayerMakerManagerTest, FixturesDevelopThroughTheManager) {
  DcrFile dcr;
  dcr.photometric = 32803;
  dcr.width = 64;
  dcr.height = 32;
  dcr.values = Ramp(64, 32, 1);
  DcrPlan plan;
  plan.model = "DCS 760";
  plan.images = {PlainRgbImage(4, 2, std::vector<uint16_t>(24, 9), false), KodakCodedImage(dcr, false)};
  PanaFile pana;
  pana.width = 64;
  pana.height = 32;
  pana.values = Ramp(64, 32, 2);
  pana.left = 2;
  pana.top = 2;
  pana.right = 61;
  pana.bottom = 29;
  MefFile mef;
  mef.width = 64;
  mef.height = 32;
  mef.values = Ramp(64, 32, 3);
  mef.rgb16.assign(size_t(mef.rgbWidth * mef.rgbHeight * 3), 100);
  mef.rgb8.assign(size_t(mef.rgbWidth * mef.rgbHeight * 3), 10);
  struct Case {
    const char* name;
    int32_t classId;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"a.dcr", QonEISInputBayerDCR::kClassId, WriteKodakDcr(plan)},
      {"a.raw", QonEISInputBayerPanaRAW::kClassId, WritePana(pana)},
      {"a.mef", QonEISInputBayerMEF::kClassId, WriteMef(mef)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAllBytes(Path(c.name), c.bytes);
    SetRawKindSwitches(true, true, true);
    QonYPathSpecA path = PathSpec(c.name);
    ASSERT_NO_FATAL_FAILURE(qontest::OpenByKindAndPullTheChain(path, c.classId));
    // And through the whole develop chain into 8-bit BGRA.
    std::vector<uint8_t> pixels;
    QonZRect r;
    ASSERT_NO_FATAL_FAILURE(qontest::DevelopByKindToFormat32(path, c.classId, nullptr, &pixels, &r));
  }
  // MEF opens only with its switch on.
  SetRawKindSwitches(true, true, false);
  QonZObjRef m(new QonEDevelopISManager());
  QonYPathSpecA path = PathSpec("a.mef");
  EXPECT_NE(static_cast<QonEDevelopISManager*>(m.object)->OpenSource(path, nullptr, 0), 0);
}

}  // namespace
