// The 3D colour-map manager over coded map files the tests write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/colour/tests/Color3DMappingFixtures.h"
#include "QonE/engine/QonE3DCMManager.h"
#include "QonE/engine/QonEEngineStartup.h"
#include "QonE/server/tests/EngineTestSupport.h"

namespace {

using c3dtest::Bytes;

// Each test gets its own temporary folder, so maps take the real road: Stream codes a table, Write
// puts it on disk, Add loads it through the manager and FirstNode reads one node back. With offset
// 0 that node is 1000, so 1000 + offset tells which of several files the manager holds.
class QonE3DCMManagerTest : public ::testing::Test {
protected:
  void SetUp() override { folder_ = qontest::MakeTempFolder(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Write(const std::string& name, const Bytes& b) {
    const std::string path = folder_ + "/" + name;
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before the caller gets the path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    return path;
  }
  static int16_t Add(QonE3DCMManager& m, const std::string& path) {
    QonYPathSpecA p;
    p.SetPath(path.c_str());
    return m.AddFromFile(p);
  }
  // The first node's channel 0 of the map with the id.
  static int32_t FirstNode(const QonE3DCMManager& m, int32_t id) {
    QonZObjRef ref;
    // An unknown id gives -1, which equals none of the node values the tests expect.
    if (m.Find(&ref, id, nullptr) != 0) return -1;
    return static_cast<QonZColor3DMapping*>(ref.object)->GetTable()->NodeAt(0, 0, 0).value[0];
  }

  std::string folder_;
};

// The offset goes onto every node and channel, so two streams with one id differ in their table
// values alone.
Bytes Stream(int32_t id, uint16_t offset) {
  return c3dtest::CodedStream(
      c3dtest::TableData([offset](int c, int r, int g, int b) {
        return static_cast<uint16_t>(c3dtest::Linear(c, r, g, b) + offset);
      }),
      id);
}

TEST_F(QonE3DCMManagerTest, SameIdKeepsTheSecondAndTheSeventeenthIsRefused) {
  QonE3DCMManager m;
  // 77 lies outside the sixteen table positions, so a failed Find that wrote an index would show.
  int32_t index = 77;
  QonZObjRef untouched;
  EXPECT_EQ(m.Find(&untouched, 5, &index), -1);  // empty manager
  EXPECT_EQ(index, 77);
  EXPECT_EQ(untouched.object, nullptr);

  ASSERT_EQ(Add(m, Write("a.m3d", Stream(5, 0))), 0);
  ASSERT_EQ(Add(m, Write("b.m3d", Stream(5, 7))), 0);
  EXPECT_EQ(m.GetCount(), 1);
  EXPECT_EQ(FirstNode(m, 5), 1000 + 7);

  // Fifteen more ids fill the table; a seventeenth id is refused.
  const Bytes plain = c3dtest::TableData(c3dtest::Linear);
  // Ids 10 to 24 join id 5, which makes 1 + 15 = 16 entries.
  for (int32_t id = 10; id < 25; ++id) {
    const Bytes coded = c3dtest::CodedStream(plain, id);
    QonZStorageMemBrowse s(coded.data(), static_cast<int32_t>(coded.size()));
    ASSERT_EQ(m.AddFromStorage(&s), 0) << id;
  }
  EXPECT_EQ(m.GetCount(), 16);
  EXPECT_EQ(Add(m, Write("c.m3d", Stream(99, 0))), -1);
  EXPECT_EQ(m.GetCount(), 16);
  EXPECT_EQ(m.Find(nullptr, 99, nullptr), -1);
  // A known id still replaces in a full table.
  ASSERT_EQ(Add(m, Write("d.m3d", Stream(5, 3))), 0);
  EXPECT_EQ(FirstNode(m, 5), 1003);
  // Id 5 holds position 0 and was replaced in place, so ids 10 to 24 keep positions 1 to 15.
  EXPECT_EQ(m.Find(nullptr, 24, &index), 0);
  EXPECT_EQ(index, 15);
}

TEST_F(QonE3DCMManagerTest, BrokenFilesFailAndLeaveTheTable) {
  QonE3DCMManager m;
  ASSERT_EQ(Add(m, Write("ok.m3d", Stream(3, 0))), 0);
  const Bytes good = Stream(4, 0);
  const Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  Bytes flipped = good;
  // The first 40 bytes stay whole; after them one byte in 97 has four bits inverted.
  for (size_t i = 40; i < flipped.size(); i += 97) flipped[i] ^= 0x5A;
  EXPECT_NE(Add(m, Write("cut.m3d", cut)), 0);
  EXPECT_NE(Add(m, Write("flipped.m3d", flipped)), 0);
  EXPECT_NE(Add(m, Write("empty.m3d", {})), 0);
  EXPECT_NE(Add(m, folder_ + "/missing.m3d"), 0);
  EXPECT_EQ(m.GetCount(), 1);
  EXPECT_EQ(FirstNode(m, 3), 1000);
}

TEST_F(QonE3DCMManagerTest, EngineHolderLooksMapsUp) {
  QonZObjRef out;
  EXPECT_EQ(GetEngine3DColorMap(&out, 3), -1);  // no manager
  auto* m = new QonE3DCMManager();
  QonZObjRef held(m);
  ASSERT_EQ(Add(*m, Write("e.m3d", Stream(3, 0))), 0);
  ASSERT_EQ(SetEngine3DColorMapManager(&held), 0);
  // Map 3 is present here, so this failure comes from the null output alone.
  EXPECT_EQ(GetEngine3DColorMap(nullptr, 3), -1);
  EXPECT_EQ(GetEngine3DColorMap(&out, 4), -1);
  ASSERT_EQ(GetEngine3DColorMap(&out, 3), 0);
  EXPECT_NE(out.object, nullptr);
  EXPECT_EQ(SetEngine3DColorMapManager(nullptr), 0);
  // A fresh reference takes the failing lookup, so out keeps its map for the last check.
  QonZObjRef gone;
  EXPECT_EQ(GetEngine3DColorMap(&gone, 3), -1);
  EXPECT_NE(static_cast<QonZColor3DMapping*>(out.object)->GetTable(), nullptr);  // still held here
}

}  // namespace
