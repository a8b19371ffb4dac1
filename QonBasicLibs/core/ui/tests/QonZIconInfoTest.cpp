// Icon information holder: filled from an icon, emptied by Clear, Set and
// the destructor, with the bitmaps let go of each time.
#include "QonBasicLibs/core/ui/QonZIconInfo.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
std::shared_ptr<plat::Icon> MakeIcon(int32_t hx, int32_t hy, int32_t size) {
  plat::IconInfo info;
  info.hotX = hx;
  info.hotY = hy;
  info.mask = plat::Bitmap::CreateSection(size, size, 1);
  info.colour = plat::Bitmap::CreateSection(size, size, 24);
  return plat::Icon::Create(info);
}
}  // namespace

TEST(QonZIconInfo, FillsClearsAndRefills) {
  auto first = MakeIcon(3, 4, 8), second = MakeIcon(1, 2, 16);
  ASSERT_TRUE(first && second);
  QonZIconInfo empty;
  EXPECT_FALSE(empty.IsIcon());
  EXPECT_EQ(empty.GetMask(), nullptr);
  EXPECT_EQ(empty.GetColour(), nullptr);

  QonZIconInfo info(first.get());
  EXPECT_TRUE(info.IsIcon());
  EXPECT_EQ(info.GetHotX(), 3);
  EXPECT_EQ(info.GetHotY(), 4);
  ASSERT_NE(info.GetMask(), nullptr);
  EXPECT_EQ(info.GetMask()->Width(), 8);
  std::weak_ptr<plat::Bitmap> oldMask = info.GetInfo().mask, oldColour = info.GetInfo().colour;

  info.Set(second.get());  // the first icon's bitmaps go
  EXPECT_TRUE(oldMask.expired());
  EXPECT_TRUE(oldColour.expired());
  EXPECT_EQ(info.GetHotX(), 1);
  ASSERT_NE(info.GetColour(), nullptr);
  EXPECT_EQ(info.GetColour()->Width(), 16);

  oldMask = info.GetInfo().mask;
  info.Set(nullptr);
  EXPECT_TRUE(oldMask.expired());
  EXPECT_FALSE(info.IsIcon());
  EXPECT_EQ(info.GetHotX(), 0);
  EXPECT_EQ(info.GetMask(), nullptr);

  info.Set(first.get());
  info.Clear();
  EXPECT_EQ(info.GetColour(), nullptr);
}

TEST(QonZIconInfo, DestructorLetsGoOfTheBitmaps) {
  auto icon = MakeIcon(0, 0, 4);
  ASSERT_TRUE(icon);
  std::weak_ptr<plat::Bitmap> mask;
  {
    QonZIconInfo info(icon.get());
    mask = info.GetInfo().mask;
    EXPECT_FALSE(mask.expired());
  }
  EXPECT_TRUE(mask.expired());
}
