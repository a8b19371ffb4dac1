// Tests of QonZStringList: list of 8-bit texts.
#include <gtest/gtest.h>

#include <string>

#include "QonBasicLibs/core/QonZStringList.h"

namespace {

int g_made = 0;
int g_destroyed = 0;

struct CountedElement : QonZStringListElement {
  explicit CountedElement(const char* t) : QonZStringListElement(t) { ++g_made; }
  ~CountedElement() override { ++g_destroyed; }
};

struct CountingList : QonZStringList {
  QonZStringListElement* CreateElement(const char* text) override { return new CountedElement(text); }
};

TEST(StringList, AddsCopiesAndReadsByIndex) {
  std::string source = "zero";
  QonZStringList list;
  EXPECT_TRUE(list.Add(source.c_str()));
  source = "changed";
  for (const char* t : {"one", "", "three"}) EXPECT_TRUE(list.Add(t));
  ASSERT_EQ(list.GetCount(), 4);
  const char* want[] = {"zero", "one", "", "three"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list.GetAt(i), want[i]) << i;
  EXPECT_EQ(list.GetCachedIndex(), 3);
  EXPECT_EQ(list.GetAt(1), "one");  // back again: not one step from the cache
  EXPECT_EQ(list.GetAt(-1).GetLength(), 0);
  EXPECT_EQ(list.GetAt(4).GetLength(), 0);
}

TEST(StringList, MakesNodesThroughCreateElementAndDeletesThem) {
  g_made = g_destroyed = 0;
  {
    CountingList list;
    list.Add("a");
    list.Add("b");
    EXPECT_EQ(list.GetAt(1), "b");
  }
  EXPECT_EQ(g_made, 2);
  EXPECT_EQ(g_destroyed, 2);
}

}  // namespace
