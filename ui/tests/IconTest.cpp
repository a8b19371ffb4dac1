// Tests of Icon: icons and cursors of the drawing layer.
#include "ui/Icon.h"

#include <gtest/gtest.h>

#include "ui/SystemColors.h"

namespace {

// Checks copying in both directions: changing the source bitmap after Create, or a bitmap returned
// by GetInfo, must not alter the icon.
TEST(Icon, KeepsAndHandsOutCopies) {
  plat::IconInfo info;
  info.hotX = 3;
  info.hotY = 4;
  info.mask = plat::Bitmap::CreateSection(8, 8, 1);
  info.colour = plat::Bitmap::CreateSection(8, 8, 24);
  info.colour->SetPixel(2, 2, 0x0000FF);
  auto icon = plat::Icon::Create(info);
  ASSERT_TRUE(icon);
  info.colour->SetPixel(2, 2, 0x00FF00);  // the icon holds its own copy
  const plat::IconInfo a = icon->GetInfo(), b = icon->GetInfo();
  EXPECT_TRUE(a.isIcon);
  EXPECT_EQ(a.hotX, 3);
  EXPECT_EQ(a.hotY, 4);
  // Compares the pointers: each GetInfo call returns bitmaps of its own.
  EXPECT_NE(a.colour, b.colour);
  EXPECT_NE(a.colour, info.colour);
  EXPECT_EQ(a.colour->GetPixel(2, 2), 0x0000FFu);
  a.colour->SetPixel(2, 2, 0);
  EXPECT_EQ(icon->GetInfo().colour->GetPixel(2, 2), 0x0000FFu);
}

// Each case breaks one condition: a mask of 8 bits instead of 1, a colour bitmap one row taller
// than the mask, then no colour bitmap beside a valid mask.
TEST(Icon, RefusesMasksThatAreNotOneBitOrDoNotMatch) {
  plat::IconInfo info;
  info.mask = plat::Bitmap::CreateSection(8, 8, 8);
  info.colour = plat::Bitmap::CreateSection(8, 8, 24);
  EXPECT_FALSE(plat::Icon::Create(info));
  info.mask = plat::Bitmap::CreateSection(8, 8, 1);
  info.colour = plat::Bitmap::CreateSection(8, 9, 24);
  EXPECT_FALSE(plat::Icon::Create(info));
  info.colour = nullptr;
  EXPECT_FALSE(plat::Icon::Create(info));
}

// The hot spot must lie on an opaque pixel of the cursor, and an id that is not a standard cursor
// gives null.
TEST(Icon, StandardCursorsHaveTheirHotSpotsOnTheShape) {
  struct Case {
    int32_t id, hotX, hotY;
  } cases[] = {{plat::kCursorArrow, 0, 0}, {plat::kCursorWait, 15, 15}};
  for (const Case& c : cases) {
    auto cursor = plat::LoadStandardCursor(c.id);
    ASSERT_TRUE(cursor);
    const plat::IconInfo info = cursor->GetInfo();
    EXPECT_FALSE(info.isIcon);
    EXPECT_EQ(info.hotX, c.hotX);
    EXPECT_EQ(info.hotY, c.hotY);
    EXPECT_EQ(info.mask->GetPixel(c.hotX, c.hotY), 0u);    // opaque at the hot spot
    EXPECT_EQ(info.mask->GetPixel(31, 31), 0xFFFFFFu);  // transparent in the corner
  }
  EXPECT_FALSE(plat::LoadStandardCursor(1));
}

// Only the reference value is replaced by the system's button face; another colour passes through
// unchanged. Indexes without a colour, such as 31 and -1, give 0.
TEST(SystemColors, ButtonFaceStandsInForTheReference) {
  EXPECT_EQ(plat::ResolveButtonFace(plat::kButtonFaceReference), plat::GetSysColor(plat::kColorButtonFace));
  EXPECT_EQ(plat::ResolveButtonFace(0x00FF0000), 0x00FF0000u);
  EXPECT_EQ(plat::GetSysColor(31), 0u);
  EXPECT_EQ(plat::GetSysColor(-1), 0u);
}

}  // namespace
