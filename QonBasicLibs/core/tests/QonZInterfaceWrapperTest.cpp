// Interface-wrapper registry lookups.
#include "QonBasicLibs/core/QonZInterfaceWrapper.h"

#include <gtest/gtest.h>

namespace {

// Counts wrapper calls; Tag1 and Tag2 move the pointer by 1 or 2, so a lookup's result shows which
// one ran.
int calls = 0;
void* Tag1(void* o) { ++calls; return static_cast<char*>(o) + 1; }
void* Tag2(void* o) { ++calls; return static_cast<char*>(o) + 2; }

TEST(QonZInterfaceWrapper, FindsFirstMatchingIdOnly) {
  QonZInterfaceId a{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
  QonZInterfaceId b = a;
  b.bytes[15] = 0;  // differs in the last word only
  QonZInterfaceId c = a;
  char obj[4];
  calls = 0;
  EXPECT_EQ(QonZInterfaceWrapperFind(&a, obj), nullptr);
  EXPECT_EQ(calls, 0);
  {
    QonZInterfaceWrapperEntry e1(&a, Tag1);
    QonZInterfaceWrapperEntry e2(&c, Tag2);  // same id, later: never reached
    // c is a separate object with a's bytes, so ids match by contents, and obj + 1 shows that e1
    // won.
    EXPECT_EQ(QonZInterfaceWrapperFind(&c, obj), obj + 1);
    EXPECT_EQ(QonZInterfaceWrapperFind(&b, obj), nullptr);
    EXPECT_EQ(calls, 1);
  }
  // Both entries were destroyed with the block, so their id is no longer found.
  EXPECT_EQ(QonZInterfaceWrapperFind(&a, obj), nullptr);
  EXPECT_EQ(QonZInterfaceWrapperFind(nullptr, obj), nullptr);
}

}  // namespace
