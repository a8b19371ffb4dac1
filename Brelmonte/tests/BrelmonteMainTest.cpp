// The main controller's preview rectangle.
#include "Brelmonte/BrelmonteMain.h"

#include <gtest/gtest.h>

TEST(BrelmonteMain, PreviewRectIsStoredOnlyWhenItChanges) {
  BrelmonteMain m;
  EXPECT_EQ(m.GetTargetRect(), QonZRect(0, 0, 0, 0));
  EXPECT_FALSE(m.SetPreviewRect(0, 0, 0, 0, 1));  // equal to the initial one
  EXPECT_TRUE(m.SetPreviewRect(10, 20, 330, 260, 0));
  EXPECT_EQ(m.GetTargetRect(), QonZRect(10, 20, 330, 260));
  EXPECT_FALSE(m.SetPreviewRect(10, 20, 330, 260, 1));
  EXPECT_TRUE(m.SetPreviewRect(10, 20, 330, 261, 1));
  EXPECT_EQ(m.GetTargetRect(), QonZRect(10, 20, 330, 261));
}
