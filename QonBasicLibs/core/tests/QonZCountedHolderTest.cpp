// Counted holder of a cloned object: the copy lives until the last release.
#include "QonBasicLibs/core/QonZCountedHolder.h"

#include <gtest/gtest.h>

namespace {
// Checks that a holder owns a clone of the object given to Create, and that the clone dies with
// the last Release. The count of live objects is shared by both tests, so each resets it first.
int g_alive = 0;

struct FakeConverter {
  explicit FakeConverter(int v, bool failClone = false) : value(v), failClone(failClone) { ++g_alive; }
  virtual ~FakeConverter() { --g_alive; }
  // Adding 100 tells the clone from its original: 7 becomes 107.
  virtual FakeConverter* Clone() { return failClone ? nullptr : new FakeConverter(value + 100); }
  int value;
  bool failClone;
};
}  // namespace

TEST(QonZCountedHolder, HoldsACopyUntilTheLastRelease) {
  g_alive = 0;
  {
    FakeConverter original(7);
    auto* h = QonZCountedHolder<FakeConverter>::Create(&original);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetCount(), 1);
    ASSERT_NE(h->Get(), nullptr);
    EXPECT_NE(h->Get(), &original);
    EXPECT_EQ(h->Get()->value, 107);
    EXPECT_EQ(g_alive, 2);
    h->AddRef();
    // The count goes from 2 to 1, so the clone must survive this call.
    EXPECT_EQ(h->Release(), 0);
    EXPECT_EQ(h->GetCount(), 1);
    EXPECT_EQ(g_alive, 2);
    EXPECT_EQ(h->Release(), 0);  // deletes the copy and the holder
    EXPECT_EQ(g_alive, 1);
  }
  EXPECT_EQ(g_alive, 0);
}

TEST(QonZCountedHolder, FailedCloneHoldsNothing) {
  g_alive = 0;
  FakeConverter original(1, true);
  auto* h = QonZCountedHolder<FakeConverter>::Create(&original);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Get(), nullptr);
  EXPECT_EQ(h->Release(), 0);
  auto* empty = QonZCountedHolder<FakeConverter>::Create(nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Get(), nullptr);
  EXPECT_EQ(empty->Release(), 0);
  // Only the original is left; neither holder added an object.
  EXPECT_EQ(g_alive, 1);
}
