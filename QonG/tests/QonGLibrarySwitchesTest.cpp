// The language selector, the software version text and the engine version.
#include "QonG/QonGLibrarySwitches.h"

#include <gtest/gtest.h>

TEST(QonGLibrarySwitches, LanguageTakesOnlyItsTwoValues) {
  EXPECT_EQ(GetLanguage(), 0);
  EXPECT_EQ(SetLanguage(1), 0);
  EXPECT_EQ(SetLanguage(2), -1);
  EXPECT_EQ(SetLanguage(-1), -1);
  EXPECT_EQ(GetLanguage(), 1);
  // The language outlives the test, so 0 is put back; otherwise a repeated run in the same process
  // would begin with 1.
  EXPECT_EQ(SetLanguage(0), 0);
}

TEST(QonGLibrarySwitches, VersionTextAndEngineVersionBeforeTheStart) {
  EXPECT_EQ(GetEngineVersion(), -1);
  EXPECT_STREQ(GetSoftwareVersionText().GetString(), "");
  EXPECT_EQ(SetSoftwareVersionText("1.0.3"), 0);
  EXPECT_STREQ(GetSoftwareVersionText().GetString(), "1.0.3");
  // Null is accepted as a text and clears the stored one, which also restores the empty start this
  // test expects.
  EXPECT_EQ(SetSoftwareVersionText(nullptr), 0);
  EXPECT_STREQ(GetSoftwareVersionText().GetString(), "");
}
