// The develop-chain manager over DNGs written by dng_write.py and raw dumps:
// opening by kind, the option setters, hand-outs, clones and rebuilds.
#include "QonE/devchain/QonEDevelopISManager.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/bayer/QonEISInputBayerDNG.h"
#include "QonE/bayer/QonEISInputBayerGP.h"
#include "QonE/devchain/QonERawKind.h"
#include "QonE/devchain/tests/DevchainTestSupport.h"
#include "QonE/server/QonEImageServer.h"

namespace {

using qontest::DevchainTest;

class QonEDevelopISManagerTest : public DevchainTest {
protected:
  void TearDown() override {
    SetRawKindSwitches(true, true, true);
    DevchainTest::TearDown();
  }
};

QonEImageServer* Node(const QonZObjRef& h) { return static_cast<QonEImageServer*>(h.object); }

TEST_F(QonEDevelopISManagerTest, OpenSourcePicksTheInputByKind) {
  ASSERT_TRUE(MakeDng("a.dng", "--width 34 --height 24"));
  MakeDump("d.raw", 16, 8);
  for (const char* name : {"n.nef", "f.raf", "t.txt"}) std::ofstream(Path(name)) << "x";
  struct Case {
    const char* name;
    bool dumpBlock;
    int16_t status;
    int32_t classId;  // of the source on success
  } cases[] = {
      {"a.dng", false, 0, QonEISInputBayerDNG::kClassId},
      {"d.raw", true, 0, QonEISInputBayerGP::kClassId},
      // NEF has no input here; RAF and unknown kinds are switched off.
      {"n.nef", false, -1, 0},
      {"f.raf", false, static_cast<int16_t>(0xFFFF), 0},
      {"t.txt", false, static_cast<int16_t>(0xFFFF), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QonZObjRef m(new QonEDevelopISManager());
    auto* manager = static_cast<QonEDevelopISManager*>(m.object);
    if (c.dumpBlock) {
      const QonBRawReadParam block = qontest::DumpBlock(16, 8);
      manager->SetDevelopParam(&block, -2, true, 1);
    }
    QonYPathSpecA path = PathSpec(c.name);
    EXPECT_EQ(manager->OpenSource(path, nullptr, 0), c.status);
    QonZObjRef source;
    EXPECT_EQ(manager->GetSourceImageServer(&source), c.status == 0 ? 0 : -1);
    if (c.status == 0) {
      ASSERT_NE(source.object, nullptr);
      EXPECT_EQ(Node(source)->GetClassId(), c.classId);
    } else {
      EXPECT_EQ(source.object, nullptr);
    }
  }
}

TEST_F(QonEDevelopISManagerTest, SwitchedOffDngAndGpWithoutBlock) {
  ASSERT_TRUE(MakeDng("a.dng", "--width 34 --height 24"));
  MakeDump("d.raw", 16, 8);
  SetRawKindSwitches(false, true, true);
  QonEDevelopISManager manager;
  QonYPathSpecA dng = PathSpec("a.dng");
  EXPECT_EQ(manager.OpenSource(dng, nullptr, 0), static_cast<int16_t>(0xFFFF));
  SetRawKindSwitches(true, true, true);
  EXPECT_EQ(manager.OpenSource(dng, nullptr, 0), 0);
  // The factory itself: kind 110 needs a block.
  QonYPathSpecA dump = PathSpec("d.raw");
  QonZObjRef holder;
  EXPECT_EQ(QonEDevelopISManager::CreateBayerInput(&holder, dump, nullptr), -1);
  EXPECT_EQ(holder.object, nullptr);
  const QonBRawReadParam block = qontest::DumpBlock(16, 8);
  EXPECT_EQ(QonEDevelopISManager::CreateBayerInput(&holder, dump, &block), 0);
  ASSERT_NE(holder.object, nullptr);
  EXPECT_EQ(Node(holder)->GetClassId(), QonEISInputBayerGP::kClassId);
}

TEST_F(QonEDevelopISManagerTest, OpenSourceFromAStorageReadsFromItsStart) {
  ASSERT_TRUE(MakeDng("a.dng", "--width 34 --height 24"));
  QonYPathSpecA path = PathSpec("a.dng");
  const std::vector<uint8_t> bytes = qontest::ReadAll(Path("a.dng"));
  QonZStorageMemBrowse storage(bytes.data(), static_cast<int32_t>(bytes.size()));
  ASSERT_EQ(QonZStorageSeek(&storage, 100, 0), 0);
  QonEDevelopISManager manager;
  ASSERT_EQ(manager.OpenSource(path, &storage, 0), 0);
  QonZObjRef source;
  ASSERT_EQ(manager.GetSourceImageServer(&source), 0);
  QonZRect r;
  Node(source)->GetRect(&r);
  EXPECT_FALSE(r.IsEmpty());
  source.SetLocked(nullptr);
  // The manager's own holder as the out holder: no dead-lock.
  EXPECT_EQ(manager.GetSourceImageServer(&manager.SourceHolder()), 0);
}

TEST_F(QonEDevelopISManagerTest, ModeSettersRefuseValuesOutsideTheirRange) {
  QonEDevelopISManager manager;
  int32_t modes[3];
  ASSERT_EQ(manager.SetCacheModes(1, 0, 2), 0);
  for (auto bad : {std::array<int32_t, 3>{3, 0, 0}, std::array<int32_t, 3>{0, 0, 7}, std::array<int32_t, 3>{0, -1, 0}}) {
    EXPECT_EQ(manager.SetCacheModes(bad[0], bad[1], bad[2]), -1);
    manager.GetCacheModes(modes);
    EXPECT_EQ(modes[0], 1);
    EXPECT_EQ(modes[1], 0);
    EXPECT_EQ(modes[2], 2);
  }
  ASSERT_EQ(manager.SetPreGainModes(0, 1), 0);
  EXPECT_EQ(manager.SetPreGainModes(3, 1), -1);
  int32_t e = -5, w = -5;
  manager.GetPreGainModes(&e, nullptr);
  manager.GetPreGainModes(nullptr, &w);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(w, 1);
}

TEST_F(QonEDevelopISManagerTest, WithoutASourceEveryRequestFails) {
  QonEDevelopISManager manager;
  QonZObjRef out;
  EXPECT_EQ(manager.GetDevelopedImageServer(&out, false), static_cast<int16_t>(0xFFFF));
  EXPECT_EQ(out.object, nullptr);
  EXPECT_EQ(manager.GetSourceImageServer(&manager.SourceHolder()), -1);
  EXPECT_TRUE(manager.GetImageRect().IsEmpty());
  EXPECT_FALSE(manager.IsDataAtHand());
  EXPECT_EQ(manager.GetPreviewReduction(320), -1);
}

}  // namespace
