// Tests of QonYWaitCursor (shape): shows the wait cursor for the life of a
// scope.
#include <gtest/gtest.h>

#include "QonBasicLibs/QonY/QonYWaitCursor.h"
#include "ui/Cursor.h"

namespace {

// The hook a user interface installs: the count of open scopes becomes the
// layer's wait count.
TEST(QonYWaitCursor, ScopesShowTheLayersWaitCursor) {
  QonYWaitCursor::SetHook(plat::SetWaitCursorCount);
  plat::SetCursor(plat::CursorShape::Arrow);
  {
    QonYWaitCursor outer;
    EXPECT_EQ(plat::CurrentCursor(), plat::CursorShape::Wait);
    {
      QonYWaitCursor inner;
      EXPECT_EQ(plat::WaitCursorCount(), 2);
    }
    EXPECT_EQ(plat::CurrentCursor(), plat::CursorShape::Wait);
  }
  EXPECT_EQ(plat::CurrentCursor(), plat::CursorShape::Arrow);
  QonYWaitCursor::SetHook(nullptr);
}

}  // namespace
