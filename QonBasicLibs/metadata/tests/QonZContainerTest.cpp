// Byte items and their holder: the zero byte after the data, plain clones,
// growth ten slots at a time and removal at either end.
#include "QonBasicLibs/metadata/QonZContainer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The pointer from GetData tells a holder that was never given data (null) from one given zero
// bytes, which still owns a buffer with its closing zero. GetLength leaves that extra byte out.
TEST(QonZContainerTest, DataKeepAZeroByteAfterThemAndClonesArePlain) {
  QonZContainer empty;
  EXPECT_EQ(empty.GetData(), nullptr);
  empty.SetData(reinterpret_cast<const uint8_t*>(""), 0);
  ASSERT_NE(empty.GetData(), nullptr);
  EXPECT_EQ(empty.GetData()[0], 0);
  EXPECT_EQ(empty.GetLength(), 0u);
  EXPECT_TRUE(empty.IsOwner());

  const uint8_t text[] = {'a', 'b', 'c'};
  QonZContainer c;
  c.SetData(text, 3);
  // The source array has no zero at its end, so this comparison holds only because SetData
  // appended one.
  EXPECT_STREQ(reinterpret_cast<const char*>(c.GetData()), "abc");
  std::unique_ptr<QonZContainer> clone(c.Clone());
  ASSERT_NE(clone, nullptr);
  // A clone must have its own buffer: sharing the pointer would tie its data to the lifetime of
  // the source.
  EXPECT_NE(clone->GetData(), c.GetData());
  EXPECT_EQ(clone->GetSize(), 3);
  empty = c;
  EXPECT_EQ(empty.GetLength(), 3u);
}

TEST(QonZContainerTest, HolderGrowsTenSlotsAtATime) {
  QonZContainerHolder h;
  const struct {
    int32_t items;
    int32_t capacity;
  } steps[] = {{1, 10}, {10, 10}, {11, 20}, {21, 30}};
  int32_t added = 0;
  // Capacity is the count rounded up to a multiple of ten: the 11th item moves it from 10 to 20,
  // the 21st to 30. Add returns the index of the new item, so it runs level with the counter.
  for (const auto& s : steps) {
    while (added < s.items) ASSERT_EQ(h.Add(new QonZContainer()), added++);
    EXPECT_EQ(h.GetCount(), s.items);
    EXPECT_EQ(h.GetCapacity(), s.capacity) << s.items << " items";
  }
  EXPECT_EQ(h.Add(nullptr), -1);
}

TEST(QonZContainerTest, RemoveAtClosesTheGapAndIgnoresOutsideIndexes) {
  QonZContainerHolder h;
  QonZContainer* items[3];
  for (auto& p : items) h.Add(p = new QonZContainer());
  for (int32_t outside : {-1, 3}) {
    h.RemoveAt(outside);
    EXPECT_EQ(h.GetCount(), 3);
    EXPECT_EQ(h.GetAt(outside), nullptr);
  }
  h.RemoveAt(0);
  EXPECT_EQ(h.GetCount(), 2);
  EXPECT_EQ(h.GetAt(0), items[1]);
  EXPECT_EQ(h.GetAt(1), items[2]);
  EXPECT_EQ(h.GetAt(2), nullptr);
  // Removing an item keeps the slots, while DeleteAll gives them back as well.
  EXPECT_EQ(h.GetCapacity(), 10);
  h.DeleteAll();
  EXPECT_EQ(h.GetCount(), 0);
  EXPECT_EQ(h.GetCapacity(), 0);
}

}  // namespace
