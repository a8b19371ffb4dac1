// The file list's containers: a forward walk of the enumeration's item ids
// costs one step per node, the selection snapshot keeps its copies in order
// with their states and shares every thumbnail block, and the smaller
// containers.
#include "browser/QonNMultiFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "platform/ShellItemList.h"

namespace {

// Builds the raw item list of one name and frees it at the end of its scope. In the fill loop
// below that is the end of each turn, before the names are read back.
struct RawList {
  explicit RawList(const std::string& name) : bytes(plat::ItemListOfName(name.c_str(), name.size())) {}
  ~RawList() { plat::ItemListFree(bytes); }
  uint8_t* bytes;
};

// The fixture bears the name of the container under test, so inside a TEST_F the plain name means
// the fixture. The container itself has to be written with the leading ::, as the snapshot below
// is.
class QonNMultiFile : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(4096);
  }
  // A record with a painted thumbnail.
  void Fill(QonNFileListdata* r, const std::string& name) {
    r->name = name;
    r->path = dir + "/" + name;
    r->textWidth = 42;
    r->attributes = 0x20;
    QonZTccb* image = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    // A failed ASSERT leaves Fill, not the test that called it. The caller would go on with a
    // record that has no thumbnail.
    ASSERT_NE(image, nullptr);
    const uint32_t pixel = 0xFF8040u;
    // Ten pixels down a slope of one half: (0, 0), (16, 8) and so on to (144, 72).
    for (int32_t x = 0; x < 160; x += 16) ASSERT_EQ(image->SetPixel(x, x / 2, &pixel), 0);
    r->SetThumbnail(image);
  }
};

TEST_F(QonNMultiFile, ForwardWalkOfTheItemIdsTouchesEachNodeOnce) {
  QonNFileArray array;
  const RawList folder("pictures");
  std::unique_ptr<QonYshShellItemIDList> folderId(QonYshShellItemIDList::ConstructFromRaw(folder.bytes));
  array.SetFolder(folderId.get());
  constexpr int32_t kCount = 1000;
  for (int32_t i = 0; i < kCount; ++i) {
    const RawList item("f" + std::to_string(i));
    // The array has to hold its own copy of the id, since item frees its bytes when this turn ends
    // and the second loop reads the name later.
    ASSERT_TRUE(array.Add(item.bytes));
  }
  EXPECT_FALSE(array.Add(nullptr));
  ASSERT_EQ(array.GetCount(), kCount);
  for (int32_t i = 0; i < kCount; ++i) {
    const QonYshShellItemIDList* id = array.GetAt(i);
    ASSERT_NE(id, nullptr);
    ASSERT_EQ(plat::ItemListLastName(id->GetIDList()), "f" + std::to_string(i));
  }
  // One step per node over the whole walk. Starting again from the head for each index would cost
  // 1 + 2 + ... + 1000 = 500500 steps.
  EXPECT_EQ(array.GetWalkSteps(), kCount);
  EXPECT_EQ(array.GetAt(kCount - 1), array.GetAt(kCount - 1)) << "the cached node again, no step";
  EXPECT_EQ(array.GetWalkSteps(), kCount);
  EXPECT_EQ(array.GetAt(kCount), nullptr);
  EXPECT_EQ(array.GetAt(-1), nullptr);
  ASSERT_NE(array.GetFolder(), nullptr);
  EXPECT_EQ(plat::ItemListLastName(array.GetFolder()->GetIDList()), "pictures");
  // A new folder empties the array.
  array.SetFolder(nullptr);
  EXPECT_EQ(array.GetCount(), 0);
  EXPECT_EQ(array.GetFolder(), nullptr);
}

TEST_F(QonNMultiFile, CopiesInOrderWithTheirStatesAndNoPixelMemory) {
  QonNFileListdata off, on;
  Fill(&off, "a.jpg");
  Fill(&on, "b.jpg");
  // Taken after both thumbnails are painted, so a later difference could come from the copies
  // alone.
  const int32_t handles = sec->GetVirtualMemory()->GetUsedHandles();
  ::QonNMultiFile snapshot;
  // The result is the index of the new copy, counted over both states together: 0 for the
  // deselected one, then 1 for the selected one. A null record gives -1 and leaves the count at 2.
  EXPECT_EQ(snapshot.AddDeselected(&off), 0);
  EXPECT_EQ(snapshot.AddSelected(&on), 1);
  EXPECT_EQ(snapshot.AddSelected(nullptr), -1);
  EXPECT_EQ(snapshot.AddDeselected(nullptr), -1);
  ASSERT_EQ(snapshot.GetCount(), 2);
  EXPECT_EQ(snapshot.GetAt(0)->selectionState, QonNMultiFileData::kDeselected);
  EXPECT_EQ(snapshot.GetAt(0)->name, "a.jpg");
  EXPECT_EQ(snapshot.GetAt(1)->selectionState, QonNMultiFileData::kSelected);
  EXPECT_EQ(snapshot.GetAt(1)->name, "b.jpg");
  EXPECT_EQ(snapshot.GetAt(2), nullptr);
  EXPECT_EQ(snapshot.selectedCopies, 1);
  EXPECT_EQ(snapshot.deselectedCopies, 1);
  // Many copies of the same items (a select-all) add no block.
  for (int32_t i = 0; i < 2000; ++i) snapshot.AddSelected(i % 2 ? &on : &off);
  // The snapshot now holds 2002 copies, yet the handle count is that of the two source records.
  EXPECT_EQ(sec->GetVirtualMemory()->GetUsedHandles(), handles);
  ASSERT_NE(snapshot.GetAt(5)->thumbnail, nullptr);
  // Index 5 comes from the loop's i = 3, behind the two first copies, so it was made from on. Its
  // thumbnail is a separate object although it adds no memory block.
  EXPECT_NE(snapshot.GetAt(5)->thumbnail, on.thumbnail);
  // Clearing drops the thumbnail and marks the state, but the entry keeps its place in the
  // snapshot.
  snapshot.GetAt(0)->Clear();
  EXPECT_EQ(snapshot.GetAt(0)->selectionState, QonNMultiFileData::kCleared);
  EXPECT_EQ(snapshot.GetAt(0)->thumbnail, nullptr);
  snapshot.RemoveAll();
  EXPECT_EQ(snapshot.GetCount(), 0);
  EXPECT_EQ(snapshot.selectedCopies + snapshot.deselectedCopies, 0);
  EXPECT_EQ(snapshot.values[2], -1);

  // The list item record's own copy takes its two fields too.
  QonNFileListdata copy;
  copy.CopyListData(on);
  EXPECT_EQ(copy.textWidth, 42);
  EXPECT_EQ(copy.attributes, 0x20);
  EXPECT_NE(copy.thumbnail, nullptr);
  // A list of the selected records' copies.
  QonNFileDataList selected;
  // AddTail answers the new length, not the index: the first record gives 1 where AddSelected
  // would give 0.
  EXPECT_EQ(selected.AddTail(&on), 1);
  EXPECT_EQ(selected.AddTail(&off), 2);
  EXPECT_EQ(selected.AddTail(nullptr), -1);
  EXPECT_EQ(selected.GetAt(1)->name, "a.jpg");
  EXPECT_EQ(selected.GetAt(2), nullptr);
}

TEST_F(QonNMultiFile, PointerArrayAppends) {
  QonNPtrArray array;
  int a = 0, b = 0;
  EXPECT_EQ(array.Add(&a), 0);
  EXPECT_EQ(array.Add(&b), 1);
  EXPECT_EQ(array.GetAt(1), &b);
  EXPECT_EQ(array.GetAt(2), nullptr);
  EXPECT_EQ(array.value1 + array.value2, 0);
}

}  // namespace
