// Tests of CodePage: multibyte code pages of this platform.
#include "platform/CodePage.h"

#include <gtest/gtest.h>

// Checks the process-wide code page setting, then character lengths under explicitly named code
// pages. The first test puts UTF-8 back at its end, so the changed setting does not leak into
// other tests.
TEST(CodePage, SystemCodePageAndAliases) {
  EXPECT_EQ(plat::SystemCodePage(), plat::kCodePageUtf8);
  EXPECT_FALSE(plat::SetSystemCodePage(12345));
  EXPECT_EQ(plat::SystemCodePage(), plat::kCodePageUtf8);
  ASSERT_TRUE(plat::SetSystemCodePage(plat::kCodePageShiftJis));
  for (int alias : {-1, 0, 1, 3}) EXPECT_EQ(plat::ResolveCodePage(alias), 932);
  EXPECT_EQ(plat::ResolveCodePage(65001), 65001);
  ASSERT_TRUE(plat::SetSystemCodePage(plat::kCodePageUtf8));
}

TEST(CodePage, CharacterLengths) {
  // In 932 the trail byte 0x5C belongs to its character although it is also an ASCII backslash. A
  // cut-off UTF-8 sequence counts 2, stopping before the letter.
  struct Case {
    int codePage;
    const char* text;
    int length;
  } cases[] = {
      {932, "", 0},          {932, "a", 1},        {932, "\x95\x5C", 2}, {932, "\x82", 1},
      {932, "\xA0\xA0", 1},  {932, "\xFD\x40", 1}, {65001, "\xC3\xA9", 2},
      {65001, "\xE3\x81\x82", 3}, {65001, "\xF0\x9F\x98\x80", 4}, {65001, "\xE3\x81" "a", 2},
      {65001, "\x80", 1},    {65001, "\xC0\x80", 1}, {1252, "\xE9", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::CharLength(c.text, c.codePage), c.length) << c.codePage;
}
