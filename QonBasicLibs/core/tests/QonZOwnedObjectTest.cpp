// Releasing the object of a two-word holder.
#include "QonBasicLibs/core/QonZOwnedObject.h"

#include <gtest/gtest.h>

namespace {
struct Counted : QonZObjContents {
  explicit Counted(int* deaths) : deaths_(deaths) {}
  ~Counted() override { ++*deaths_; }
  int* deaths_;
};
}  // namespace

// Release deletes only when held is set, then clears both fields, which makes a second call
// harmless.
TEST(QonZOwnedObject, ReleasesOnlyWhatItHolds) {
  int deaths = 0;
  QonZOwnedObjectHolder owning{new Counted(&deaths), 1};
  ReleaseOwnedObject(&owning);
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(owning.object, nullptr);
  EXPECT_EQ(owning.held, 0);
  ReleaseOwnedObject(&owning);
  EXPECT_EQ(deaths, 1);

  // Not held, so release must leave both the pointer and this stack object alone. Its own
  // destructor writes to deaths later, so deaths has to be declared first.
  Counted borrowed(&deaths);
  QonZOwnedObjectHolder lending{&borrowed, 0};
  ReleaseOwnedObject(&lending);
  EXPECT_EQ(lending.object, &borrowed);
  EXPECT_EQ(deaths, 1);

  QonZOwnedObjectHolder empty{nullptr, 1};
  ReleaseOwnedObject(&empty);
  EXPECT_EQ(empty.held, 0);
  ReleaseOwnedObject(nullptr);
}
