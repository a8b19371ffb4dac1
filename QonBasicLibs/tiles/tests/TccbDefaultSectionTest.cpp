// Images made at the end of the host's default section by the creation
// function that loaders are handed.
#include "QonBasicLibs/tiles/TccbDefaultSection.h"

#include <gtest/gtest.h>

#include <cstring>

#include "TccbImageFileFixture.h"

namespace {

class TccbDefaultSection : public TccbImageFileTest {};

TEST_F(TccbDefaultSection, AppendsWithPatternIdAndName) {
  QonZTccb* first = New();
  const uint8_t pattern[4] = {9, 8, 7, 6};
  QonZTccb* t = CreateTccbInDefaultSection(4, pattern, 4, 42, "made");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(sec->GetTccb(-1), t);
  EXPECT_EQ(sec->GetTccb(0), first);
  EXPECT_EQ(t->GetId(), 42u);
  EXPECT_STREQ(t->GetName(), "made");
  uint8_t px[4] = {};
  t->GetPixel(-5, 1000, px);
  EXPECT_EQ(std::memcmp(px, pattern, 4), 0);
  EXPECT_EQ(CreateTccbInDefaultSection(0, nullptr, 0, 0, nullptr), nullptr);
  EXPECT_EQ(sec->GetCount(), 2);
}

TEST_F(TccbDefaultSection, NullWhileTheStoreIsDown) {
  QonXTccbHost::Term();
  EXPECT_EQ(CreateTccbInDefaultSection(4, nullptr, 0, 0, nullptr), nullptr);
}

}  // namespace
