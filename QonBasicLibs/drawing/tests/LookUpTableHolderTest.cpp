// Opacity holder: when a set exists, request codes and the alpha table.
#include "QonBasicLibs/drawing/LookUpTableHolder.h"

#include <gtest/gtest.h>

namespace {

// Reads entry i of table 3 as a 32-bit factor. The holder must have a set, so check GetSet first.
uint32_t Alpha(const LookUpTableHolder& h, int i) {
  return reinterpret_cast<const uint32_t*>(h.GetSet()->GetTable(3)->GetData())[i];
}

// A set exists only while it has an effect: plain opacity 255 needs none, and GetOpacity still
// answers 255 without it.
TEST(LookUpTableHolder, OpacityRuleCreatesAndDropsTheSet) {
  LookUpTableHolder h;
  EXPECT_EQ(h.GetSet(), nullptr);
  h.SetOpacity(255);
  EXPECT_EQ(h.GetSet(), nullptr);
  EXPECT_EQ(h.GetOpacity(), 255);

  h.SetOpacity(128);
  ASSERT_NE(h.GetSet(), nullptr);
  EXPECT_EQ(h.GetSet()->GetType(), LookUpTableHolder::kRequestPlain);
  // Entry i stands for i * 128 / 255; full strength is 255 * 32897.
  const uint32_t step = LookUpTableSet::kFullFactor / 255;
  EXPECT_EQ(Alpha(h, 0), 0u);
  // The division drops the fraction before scaling: 100 * 128 / 255 is 50, so the entry is 50 *
  // 32897 = 1644850.
  EXPECT_EQ(Alpha(h, 100), (100u * 128 / 255) * step);
  EXPECT_EQ(Alpha(h, 255), 128u * step);

  h.SetOpacity(255);
  EXPECT_EQ(h.GetSet(), nullptr);

  // Threshold alpha keeps a set even when opaque.
  h.SetAlphaMode(1);
  h.SetThreshold(10);
  h.SetOpacity(255);
  ASSERT_NE(h.GetSet(), nullptr);
  // The threshold itself still counts as transparent: 10 gives 0 and 11 full strength.
  EXPECT_EQ(Alpha(h, 10), 0u);
  EXPECT_EQ(Alpha(h, 11), 255u * step);
}

TEST(LookUpTableHolder, RequestCodes) {
  // Code 4096 leaves the holder as it is, and 4097 drops the set unless keep is true. Other codes
  // create a set of that type, even 0x801, which is answered with false.
  const struct {
    bool startWithSet;
    uint32_t code;
    bool keep;
    bool answer;
    bool setAfter;
  } cases[] = {
      {false, 4096, false, true, false}, {true, 4096, false, true, true},  {true, 4097, true, true, true},
      {true, 4097, false, true, false},  {false, 4097, false, true, false}, {false, 5, false, true, true},
      {false, 0x801, false, false, true},
  };
  for (const auto& c : cases) {
    LookUpTableHolder h;
    if (c.startWithSet) {
      ASSERT_NE(h.GetOrCreate(), nullptr);
    }
    EXPECT_EQ(h.HandleRequest(c.code, c.keep), c.answer) << c.code;
    EXPECT_EQ(h.GetSet() != nullptr, c.setAfter) << c.code;
    if (c.setAfter && c.code != 4096 && c.code != 4097) {
      EXPECT_EQ(h.GetSet()->GetType(), c.code);
    }
  }
}

TEST(LookUpTableHolder, CopyGivesOwnSet) {
  LookUpTableHolder a, b;
  a.SetOpacity(10);
  b.CopyFrom(a);
  ASSERT_NE(b.GetSet(), nullptr);
  EXPECT_NE(b.GetSet(), a.GetSet());
  EXPECT_EQ(b.GetOpacity(), 10);
  // Copying from a holder without a set also removes the set that b had.
  LookUpTableHolder none;
  b.CopyFrom(none);
  EXPECT_EQ(b.GetSet(), nullptr);
}

}  // namespace
