// The NEF, PEF, ORF, MRW and ERF inputs opened through the develop-chain
// manager by the RAW kind of their file names, and pulled whole from the
// end of its chain (which holds the chain's frame: pipelining points and
// caches).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonE/bayer/QonEISInputBayerERF.h"
#include "QonE/bayer/QonEISInputBayerMRW.h"
#include "QonE/bayer/QonEISInputBayerNEF.h"
#include "QonE/bayer/QonEISInputBayerORF.h"
#include "QonE/bayer/QonEISInputBayerPEF.h"
#include "QonE/bayer/tests/ManagerPullSupport.h"
#include "QonE/bayer/tests/QonEISInputBayerPackedTestFiles.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/devchain/tests/DevchainTestSupport.h"

namespace {

using namespace qon_makertest;

// Gives each input class a plain function that fits the manager's maker type. The new object is
// handed over as a raw pointer, and nothing in this test deletes it.
template <class Input>
QonEISInputBayerBase* Make() {
  return new Input();
}

class QonEISInputBayerPackedManagerTest : public qontest::DevchainTest {};

TEST_F(QonEISInputBayerPackedManagerTest, FixturesDevelopThroughTheManager) {
  NefLayout nef;
  nef.width = 64;
  nef.height = 24;
  nef.values = Ramp(64, 24, 1);
  PefFile pef;
  pef.width = 64;
  pef.height = 24;
  pef.values = Ramp(64, 24, 2);
  // Leaves a margin of 2 on every side: columns 2 to 61 of 64 and rows 2 to 21 of 24.
  pef.left = 2;
  pef.top = 2;
  pef.visibleWidth = 60;
  pef.visibleHeight = 20;
  OrfFile orf;
  orf.width = 64;
  orf.height = 24;
  orf.values = Ramp(64, 24, 3);
  MrwFile mrw;
  mrw.width = 64;
  mrw.height = 24;
  mrw.values = Ramp(64, 24, 4);
  ErfFile erf;
  erf.width = 64;
  erf.height = 24;
  erf.values = Ramp(64, 24, 5);
  // The extension of the name and the kind must belong together: the maker is set for the kind,
  // while the manager finds the kind from the file name.
  struct Case {
    const char* name;
    int32_t kind;
    QonEDevelopISManager::BayerInputMaker maker;
    int32_t classId;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"a.nef", 212, Make<QonEISInputBayerNEF>, QonEISInputBayerNEF::kClassId, WriteNefLayout(nef)},
      {"a.pef", 242, Make<QonEISInputBayerPEF>, QonEISInputBayerPEF::kClassId, WritePef(pef)},
      {"a.orf", 222, Make<QonEISInputBayerORF>, QonEISInputBayerORF::kClassId, WriteOrf(orf)},
      {"a.mrw", 232, Make<QonEISInputBayerMRW>, QonEISInputBayerMRW::kClassId, WriteMrw(mrw)},
      {"a.erf", 302, Make<QonEISInputBayerERF>, QonEISInputBayerERF::kClassId, WriteErf(erf)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAllBytes(Path(c.name), c.bytes);
    // The table of makers is static, so the old entry is kept and put back after the pull.
    const auto previous = QonEDevelopISManager::SetBayerInputMaker(c.kind, c.maker);
    // An EXPECT, so the loop goes on and still restores the entry.
    EXPECT_NE(previous, nullptr) << "the manager's own table has no maker for kind " << c.kind;
    {
      QonYPathSpecA path = PathSpec(c.name);
      // An ASSERT here would return from the test at once and leave the replaced maker in place
      // for later tests.
      EXPECT_NO_FATAL_FAILURE(qontest::OpenByKindAndPullTheChain(path, c.classId));
    }
    QonEDevelopISManager::SetBayerInputMaker(c.kind, previous);
  }
}

// The same five inputs through the whole develop chain into 8-bit BGRA:
// with the camera's own settings, and with a neutral develop, where a flat
// mosaic (every photosite alike) stays grey.
TEST_F(QonEISInputBayerPackedManagerTest, FlatFixturesDevelopGreyIntoFormat32) {
  const int w = 64, h = 24;
  // One mosaic of 64 * 24 = 1536 equal values serves all five files. 1500 is well inside the
  // 12-bit range of 0 to 4095.
  const std::vector<uint16_t> flat(size_t(w * h), 1500);
  NefLayout nef;
  nef.width = w;
  nef.height = h;
  nef.values = flat;
  PefFile pef;
  pef.width = w;
  pef.height = h;
  pef.values = flat;
  pef.left = 2;
  pef.top = 2;
  pef.visibleWidth = 60;
  pef.visibleHeight = 20;
  OrfFile orf;
  orf.width = w;
  orf.height = h;
  orf.values = flat;
  MrwFile mrw;
  mrw.width = w;
  mrw.height = h;
  mrw.values = flat;
  ErfFile erf;
  erf.width = w;
  erf.height = h;
  erf.values = flat;
  struct Case {
    const char* name;
    int32_t classId;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"f.nef", QonEISInputBayerNEF::kClassId, WriteNefLayout(nef)},
      {"f.pef", QonEISInputBayerPEF::kClassId, WritePef(pef)},
      {"f.orf", QonEISInputBayerORF::kClassId, WriteOrf(orf)},
      {"f.mrw", QonEISInputBayerMRW::kClassId, WriteMrw(mrw)},
      {"f.erf", QonEISInputBayerERF::kClassId, WriteErf(erf)},
  };
  const QonBRawReadParam neutral = qontest::NeutralBlock();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAllBytes(Path(c.name), c.bytes);
    QonYPathSpecA path = PathSpec(c.name);
    // Shared by both develops below. The checks come after the second, so they look at the neutral
    // picture.
    std::vector<uint8_t> pixels;
    QonZRect r;
    // With null for the settings the camera's own are used. This run only has to succeed, since a
    // camera's white balance may tint a flat mosaic.
    ASSERT_NO_FATAL_FAILURE(qontest::DevelopByKindToFormat32(path, c.classId, nullptr, &pixels, &r));
    ASSERT_NO_FATAL_FAILURE(qontest::DevelopByKindToFormat32(path, c.classId, &neutral, &pixels, &r));
    // Equal photosites give equal channels only if no step of the neutral chain favours a colour,
    // and the small limit leaves room for rounding.
    EXPECT_LT(qontest::CentreGreySpread(pixels, r), 0.02);
    // Neither black nor clipped: the check would hold trivially.
    const uint8_t centre = pixels[(size_t(r.Height() / 2) * r.Width() + r.Width() / 2) * 4 + 1];
    // The index is the middle row times the width plus the middle column, times 4 bytes a pixel;
    // the added 1 picks green in BGRA. For a 60 by 20 result it is (10 * 60 + 30) * 4 + 1 = 2521.
    EXPECT_GT(centre, 10);
    EXPECT_LT(centre, 245);
  }
}

}  // namespace
