// Shared filter holders: the holder keeps its own copy of the filter and
// deletes it with the last reference.
#include <gtest/gtest.h>

#include "QonBasicLibs/core/QonZFilterHolder.h"
#include "QonBasicLibs/core/QonZIncrementCount.h"

namespace {

// Number of Filter objects alive. Each test's local Filter is destroyed at its end, which brings
// the count back to 0 for the next test.
int g_alive = 0;

class Filter : public QonZFilterObject {
public:
  explicit Filter(bool copyable) : copyable_(copyable) { ++g_alive; }
  ~Filter() override { --g_alive; }
  // Copies pass through the counting constructor, so a leaked one shows in g_alive. Null means
  // that the filter cannot be copied.
  QonZFilterObject* Copy() const override { return copyable_ ? new Filter(true) : nullptr; }

private:
  bool copyable_;
};

TEST(QonZFilterHolderTest, CopyIsSharedUntilTheLastRelease) {
  Filter f(true);
  ASSERT_EQ(g_alive, 1);
  QonZFilterHolder* h = QonZFilterHolder::Make(&f);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h->GetFilter(), &f);
  EXPECT_EQ(g_alive, 2);
  // Returns its argument and raises the count from 1 to 2. The first Release therefore keeps the
  // copy and the second deletes it; a null holder passes through.
  EXPECT_EQ(IncrementCount(h), h);
  EXPECT_EQ(h->GetCount(), 2);
  EXPECT_EQ(h->Release(), 0);
  EXPECT_EQ(g_alive, 2);
  EXPECT_EQ(h->Release(), 0);
  EXPECT_EQ(g_alive, 1);
  EXPECT_EQ(IncrementCount(static_cast<QonZFilterHolder*>(nullptr)), nullptr);
}

TEST(QonZFilterHolderTest, NoHolderWithoutACopy) {
  Filter f(false);
  EXPECT_EQ(QonZFilterHolder::Make(&f), nullptr);
  EXPECT_EQ(QonZFilterHolder::Make(nullptr), nullptr);
  EXPECT_EQ(g_alive, 1);
}

}  // namespace
