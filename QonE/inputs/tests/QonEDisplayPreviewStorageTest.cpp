// The levels of a display preview share one open file: the first level's
// input opens it, each later level's input reads through the same storage.
// The original-size preview of a raw as the desktop program builds it
// (reductions 1, 2 and 4, the exposure warning on each level) must keep the
// file alive for every level still held, whatever order the levels are
// released in: the first level going first (as the preview's own release
// does when the view's layer is rebuilt) left the later levels' raw readers
// on a deleted storage.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonE/front/tests/FrontTestSupport.h"
#include "QonE/inputs/tests/InputTestSupport.h"
#include "QonE/preview/QonEBSPreview.h"
#include "codecs/raw/host/QonBRawDevelopPipeline.h"
#include "codecs/raw/host/tests/RawHostFakes.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "codecs/raw/readers/tests/ReaderTestFiles.h"

namespace {

class QonEDisplayPreviewStorage : public qontest::FrontTest {
protected:
  void SetUp() override {
    FrontTest::SetUp();
    // The develop pipeline is the application's; its stand-in develops
    // the reader's lines as they come.
    previousPipeline_ = QonBRawInstallDevelopPipelineFactory(rawhost_test::CreateFakePipeline);
    qon_rawtest::CrwFile f;
    f.width = 128, f.height = 32, f.tableSet = 1, f.lowBits = true;
    f.values = qon_readertest::Ramp(f.width, f.height, 3, 0x3FF);
    for (size_t i = 0; i < f.values.size(); ++i) f.low.push_back(uint8_t(i * 7 % 4));
    std::vector<uint8_t> camera(8, 0), shot(66, 0);
    qon_rawtest::Put32(camera, 0, 0x80000168, false);
    f.extraRecords.push_back({0x5834, camera});
    f.extraRecords.push_back({0x102a, shot});
    qon_rawtest::WriteAllBytes(Path("a.crw"), qon_readertest::WriteCrwWithRawData(f));
  }
  void TearDown() override {
    QonBRawInstallDevelopPipelineFactory(previousPipeline_);
    FrontTest::TearDown();
  }
  // The original-size preview as the program builds it; its levels into
  // levels (each a reference of its own).
  QonZObjRef Build(std::vector<QonZObjRef>* levels) {
    QonYPathSpecA path = PathSpec("a.crw");
    const QonBRawReadParam block;
    QonZObjRef holder;
    EXPECT_EQ(BuildDisplayPreview(&holder, path, 0x70000, &block, true, 1, false, QonZObjRef(), 0.05, 0.95), 0);
    auto* preview = static_cast<QonEBSPreview*>(holder.object);
    levels->clear();
    if (!preview) return holder;
    EXPECT_EQ(preview->GetLevelCount(), 3);
    for (int32_t i = 0; i < preview->GetLevelCount(); ++i) levels->push_back(preview->GetLevelServer(i));
    return holder;
  }
  static std::vector<uint8_t> Pixels(const QonZObjRef& level) {
    int16_t st = -2;
    std::vector<uint8_t> px = qontest::PullRows(static_cast<QonEImageServer*>(level.object), nullptr, &st);
    EXPECT_EQ(st, 0);
    EXPECT_FALSE(px.empty());
    return px;
  }

  QonBRawDevelopPipelineFactory previousPipeline_ = nullptr;
};

TEST_F(QonEDisplayPreviewStorage, EveryLevelKeepsTheFileWhateverTheReleaseOrder) {
  std::vector<QonZObjRef> levels;
  QonZObjRef first = Build(&levels);
  ASSERT_EQ(levels.size(), 3u);
  std::vector<std::vector<uint8_t>> expected;
  for (const QonZObjRef& level : levels) expected.push_back(Pixels(level));
  levels.clear();
  first.SetLocked(nullptr);
  // Orders of the levels' release; the first level's input opened the file.
  const std::vector<std::vector<int32_t>> orders = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}};
  for (const std::vector<int32_t>& order : orders) {
    SCOPED_TRACE(testing::Message() << "order " << order[0] << order[1] << order[2]);
    // The layer rebuilt: a new preview of the file is made while the old
    // one is shown, then the old one goes, its levels in the list's order.
    std::vector<QonZObjRef> oldLevels;
    QonZObjRef old = Build(&oldLevels);
    QonZObjRef now = Build(&levels);
    ASSERT_EQ(levels.size(), 3u);
    oldLevels.clear();
    old.SetLocked(nullptr);
    EXPECT_EQ(Pixels(levels[1]), expected[1]);
    // The new preview's levels go one by one; those still held read the
    // file as before.
    now.SetLocked(nullptr);
    std::vector<bool> held(3, true);
    for (const int32_t gone : order) {
      levels[size_t(gone)].SetLocked(nullptr);
      held[size_t(gone)] = false;
      for (size_t i = 0; i < 3; ++i) {
        if (!held[i]) continue;
        EXPECT_EQ(Pixels(levels[i]), expected[i]) << "level " << i << " after " << gone;
      }
    }
  }
}

}  // namespace
