// Engine start-up and shut-down: ICC entries from profile files, the tile
// store with fake file adapters, prototypes, the develop core and the
// shared picker calculator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/tiles/QonZImageFileIORead.h"
#include "QonBasicLibs/tiles/QonZImageFileIOWrite.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonE/engine/QonEEngineStartup.h"
#include "QonE/geometry/QonEZoomPortPlain.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/tests/EngineTestSupport.h"
#include "platform/PrivateWorkFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

constexpr int16_t kFail = -1;
const std::string kIccFolder = "/usr/share/color/icc/";  // icc-profiles-free

// Adapters that only count themselves.
int g_readers = 0, g_writers = 0;
// The constructor and destructor move g_readers, so it holds the number of readers alive at the
// moment. The other methods are stubs that fail, return null or do nothing, as no test reads an
// image through this class.
struct FakeReader : QonZImageFileIORead {
  FakeReader() { ++g_readers; }
  ~FakeReader() override { --g_readers; }
  QonZImageFileIOLayerInfo* NewLayerInfo() override { return nullptr; }
  void DeleteLayerInfo(QonZImageFileIOLayerInfo*) override {}
  QonZImageFileIORead* Clone() override { return nullptr; }
  // Frees the reader passed in, not this object; the destructor then lowers the count.
  void Delete(QonZImageFileIORead* r) override { delete r; }
  int16_t OpenMemory(const void*, uint32_t, const char*) override { return -1; }
  int16_t Close() override { return 0; }
  int16_t ReadLayerInfo(QonZImageFileIOLayerInfo*, int32_t) override { return -1; }
  int16_t BeginRead(int32_t, int32_t, int32_t) override { return -1; }
  const uint8_t* ReadLine() override { return nullptr; }
  void EndRead() override {}
};
// The writer's counterpart, counted in g_writers in the same way.
struct FakeWriter : QonZImageFileIOWrite {
  FakeWriter() { ++g_writers; }
  ~FakeWriter() override { --g_writers; }
  QonZImageFileIOLayerInfo* NewLayerInfo() override { return nullptr; }
  void DeleteLayerInfo(QonZImageFileIOLayerInfo*) override {}
  QonZImageFileIOWrite* Clone() override { return nullptr; }
  void Delete(QonZImageFileIOWrite* w) override { delete w; }
  int16_t OpenMemory(const char*) override { return -1; }
  int16_t Close() override { return 0; }
  int16_t BeginWrite(QonZImageFileIOLayerInfo*, int32_t) override { return -1; }
  int16_t WriteLine(const uint8_t*) override { return -1; }
  void EndWrite() override {}
  const uint8_t* GetMemoryData() override { return nullptr; }
  uint32_t GetMemorySize() override { return 0; }
  void FreeMemory() override {}
};
// Both makers return null unless the two pointers are set and the last argument is 1. A count of 1
// after a start therefore also proves what the start passed to them.
const QonEFileAdapterFactory kFakes = {
    [](QonBMDeviceAccess* d, QonBGIORAccess* r, int32_t o) -> QonZImageFileIORead* {
      return d && r && o == 1 ? new FakeReader() : nullptr;
    },
    [](QonBMDeviceAccess* d, QonBGIOWAccess* w, int32_t o) -> QonZImageFileIOWrite* {
      return d && w && o == 1 ? new FakeWriter() : nullptr;
    }};

// A null buffer counts as different, and the sizes are compared first so that std::equal never
// runs past the shorter side.
bool SameBytes(const QonZBuffer<uint8_t>* b, const std::vector<uint8_t>& want) {
  return b && b->GetCount() == static_cast<int32_t>(want.size()) &&
         std::equal(want.begin(), want.end(), b->GetData());
}

// The engine's state belongs to the process and not to the fixture. SetUp therefore insists that
// no tile store is left over, and TearDown shuts the engine down and withdraws the adapter factory
// even when a test stopped early at an ASSERT.
class QonEEngineStartup : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(QonXTccbHost::IsInitialised());
    for (const char* n : {"sRGB.icc", "compatibleWithAdobeRGB1998.icc", "Gray.icc", "ITULab.icc", "LStar-RGB.icc"})
      if (!std::filesystem::exists(kIccFolder + n)) QON_SKIP_WITHOUT_TOOL("the free ICC profiles", "icc-profiles-free");
    folder_ = qontest::MakeTempFolder();
  }
  void TearDown() override {
    TermImageServerEngine();
    SetEngineFileAdapterFactory(nullptr);
    std::filesystem::remove_all(folder_);
  }
  static std::string Icc(const char* name) { return kIccFolder + name; }
  std::string folder_;
};

TEST_F(QonEEngineStartup, IccEntriesFromFiles) {
  const std::string p[5] = {Icc("sRGB.icc"), Icc("compatibleWithAdobeRGB1998.icc"), Icc("Gray.icc"),
                            Icc("ITULab.icc"), Icc("LStar-RGB.icc")};
  // These pointers borrow from the strings in p, which must outlive the calls.
  const char* five[5] = {p[0].c_str(), p[1].c_str(), p[2].c_str(), p[3].c_str(), p[4].c_str()};
  ASSERT_EQ(InitImageServerEngine(nullptr, nullptr, 0, five, 5, nullptr, 0), 0);
  // Five paths go in but only entries 0 to 2 are filled; entry 3 stays null although a readable
  // file was given for it.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SameBytes(GetIccProfileBuffer(i), qontest::ReadAll(p[i]))) << i;
  EXPECT_EQ(GetIccProfileBuffer(3), nullptr);

  // A null entry frees its data and the loading goes on.
  const char* gap[3] = {p[2].c_str(), nullptr, p[0].c_str()};
  // This start follows the first without a shut-down between them, so entry 1 still holds data
  // that the null must free. Entries 0 and 2 change places: grey first, sRGB last.
  ASSERT_EQ(InitImageServerEngine(nullptr, nullptr, 0, gap, 3, nullptr, 0), 0);
  EXPECT_TRUE(SameBytes(GetIccProfileBuffer(0), qontest::ReadAll(p[2])));
  EXPECT_EQ(GetIccProfileBuffer(1), nullptr);
  EXPECT_TRUE(SameBytes(GetIccProfileBuffer(2), qontest::ReadAll(p[0])));

  // An unreadable profile stops the loading (the later entry keeps its data,
  // the failed one too) but not the start.
  const std::string missing = folder_ + "/missing.icc";
  const std::string empty = folder_ + "/empty.icc";
  // Opening and closing the stream creates a file of zero bytes.
  std::ofstream(empty).close();
  // Before this call entry 0 is grey, entry 1 is null and entry 2 is sRGB. The loading stops at
  // entry 0, so ITULab never reaches entry 1, which is still null afterwards.
  const char* bad[3] = {missing.c_str(), p[3].c_str(), p[4].c_str()};
  EXPECT_EQ(InitImageServerEngine(nullptr, nullptr, 0, bad, 3, nullptr, 0), 0);
  EXPECT_TRUE(SameBytes(GetIccProfileBuffer(0), qontest::ReadAll(p[2])));
  EXPECT_EQ(GetIccProfileBuffer(1), nullptr);
  const char* blank[1] = {empty.c_str()};
  // An empty file counts as unreadable too, so entry 0 keeps the grey profile.
  EXPECT_EQ(InitImageServerEngine(nullptr, nullptr, 0, blank, 1, nullptr, 0), 0);
  EXPECT_TRUE(SameBytes(GetIccProfileBuffer(0), qontest::ReadAll(p[2])));

  // Shut-down frees the three entries and the prototypes.
  EXPECT_NE(std::unique_ptr<QonEImageInfo>(CloneImageInfoPrototype()), nullptr);
  EXPECT_EQ(TermImageServerEngine(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(GetIccProfileBuffer(i), nullptr);
  EXPECT_EQ(std::unique_ptr<QonEImageInfo>(CloneImageInfoPrototype()), nullptr);
  EXPECT_EQ(CloneTiffExifPrototype(), nullptr);
}

namespace {
// Stands for the maker of another layer. It builds the same class as the start's own zoom, so only
// its survival after the shut-down tells the two apart.
QonEZoomPort* MakeLayerZoom() { return new QonEZoomPortPlain(); }
}  // namespace

// The start gives the develop chain a zoom of its own when no other layer
// registered one, and the shut-down takes only that one away.
TEST_F(QonEEngineStartup, PlainZoomUnlessAnotherIsRegistered) {
  // Clears an earlier registration, which would keep the start from adding its own zoom.
  RegisterFZoomMaker(nullptr);
  ASSERT_EQ(InitImageServerEngine(nullptr, nullptr, 0, nullptr, 0, nullptr, 0), 0);
  std::unique_ptr<QonEZoomPort> zoom(CreateFZoom());
  EXPECT_NE(dynamic_cast<QonEZoomPortPlain*>(zoom.get()), nullptr);
  EXPECT_EQ(TermImageServerEngine(), 0);
  EXPECT_EQ(std::unique_ptr<QonEZoomPort>(CreateFZoom()), nullptr);

  RegisterFZoomMaker(&MakeLayerZoom);
  ASSERT_EQ(InitImageServerEngine(nullptr, nullptr, 0, nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(TermImageServerEngine(), 0);
  EXPECT_NE(std::unique_ptr<QonEZoomPort>(CreateFZoom()), nullptr);
  // The registration outlives the shut-down and TearDown does not touch it, so the test must
  // remove it itself.
  RegisterFZoomMaker(nullptr);
}

TEST_F(QonEEngineStartup, StoreAndAdaptersInThePrivateWorkFolder) {
  // Without an adapter factory the start ends in 0xFFFF after the store.
  EXPECT_EQ(InitImageServerEngine(nullptr, nullptr, 1, nullptr, 0, nullptr, 0), kFail);
  EXPECT_EQ(GetEngineFileReader(), nullptr);
  EXPECT_EQ(std::unique_ptr<QonEImageInfo>(CloneImageInfoPrototype()), nullptr);  // nothing after the adapters
  // The store came up before the start failed, so a shut-down is still due and succeeds.
  EXPECT_EQ(TermImageServerEngine(), 0);

  SetEngineFileAdapterFactory(&kFakes);
  QonEImageInfo proto;
  // Orientation 6 marks this prototype; finding it in the clone below shows that the start took
  // the caller's object.
  proto.SetOrientation(6);
  ASSERT_EQ(InitImageServerEngine(&proto, nullptr, 1, nullptr, 0, nullptr, 1), 0);
  ASSERT_TRUE(QonXTccbHost::IsInitialised());
  std::string work = plat::PrivateWorkFolder();
  // The swap folder is reported with a closing slash, so the expected path needs one as well.
  if (work.back() != '/') work += '/';
  EXPECT_EQ(std::string(QonXTccbHost::GetSwapFolder()), work);
  // Copied into a string because the name is still needed by files() after the store has shut
  // down.
  const std::string instance = QonXTccbHost::GetInstanceName();
  // Counts the files in the work folder whose names begin with this instance's name, so files of
  // other processes there do not disturb the result.
  auto files = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(work))
      if (e.path().filename().string().rfind(instance, 0) == 0) ++n;
    return n;
  };
  EXPECT_GE(files(), 2);  // the lock file and the section's swap file
  EXPECT_EQ(g_readers, 1);
  EXPECT_EQ(g_writers, 1);
  EXPECT_EQ(QonXTccbHost::GetReaderPrototype(), GetEngineFileReader());
  EXPECT_EQ(QonXTccbHost::GetWriterPrototype(), GetEngineFileWriter());
  std::unique_ptr<QonEImageInfo> clone(CloneImageInfoPrototype());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetOrientation(), 6);

  // A second start replaces the adapters.
  ASSERT_EQ(InitImageServerEngine(nullptr, nullptr, 1, nullptr, 0, nullptr, 0), 0);
  // The second start made another reader, so a count of 1 means that the first was deleted; a
  // leaked one would give 2.
  EXPECT_EQ(g_readers, 1);

  EXPECT_EQ(TermImageServerEngine(), 0);
  EXPECT_FALSE(QonXTccbHost::IsInitialised());
  EXPECT_EQ(files(), 0);
  // Neither count can be negative here, so a sum of 0 means that both adapters are gone.
  EXPECT_EQ(g_readers + g_writers, 0);
  EXPECT_EQ(QonXTccbHost::GetReaderPrototype(), nullptr);
  // A shut-down without a start answers the store's status.
  EXPECT_EQ(TermImageServerEngine(), QonXTccbHost::Term());
}

TEST_F(QonEEngineStartup, DevelopCoreAndPickerHolders) {
  const std::string missing = folder_ + "/core.dat";
  QonYPathSpecA path;
  path.SetPath(missing.c_str());
  // The core file was never written, so the path is valid in form but loading it fails. Unlike an
  // unreadable ICC profile, this makes the whole start fail.
  const int16_t st = InitImageServerEngine(nullptr, nullptr, 0, nullptr, 0, &path, 0);
  EXPECT_NE(st, 0);
  QonZObjRef core;
  EXPECT_EQ(GetEngineDevelopCore(&core), kFail);

  QonZObjRef a, b, c;
  // The calculator is available even though the start above failed, and both calls must give the
  // same object.
  ASSERT_EQ(GetWBTargetCalc(&a), 0);
  ASSERT_EQ(GetWBTargetCalc(&b), 0);
  EXPECT_NE(a.object, nullptr);
  EXPECT_EQ(a.object, b.object);
  TermImageServerEngine();
  ASSERT_EQ(GetWBTargetCalc(&c), 0);
  // The reference a still keeps the old calculator alive, so its address cannot be reused and
  // comparing the pointers is a sound test for a new object.
  EXPECT_NE(c.object, a.object);  // the shut-down released the shared one
}

}  // namespace
