// Preset sets: defaults, index checks, sharing and copy-on-write, merging.
#include "QonG/QonGDPSetTemplate.h"

#include <gtest/gtest.h>

#include <thread>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonG/tests/QonGDPTestItem.h"

using qon_test::TestItem;
using qon_test::TestSet;

namespace {

// Checks how a four-preset set stores, shares and combines its presets, using values a test can
// tell apart from the default 1.0 and the reset 0.5. Copies of a set point at one counted preset
// array; the first write through a copy gives it an array of its own, so the tests watch both the
// values and the share count. Merging and copying work on two sets and depend on which presets are
// valid and on the method selected in each. The last test repeats copy, write and assignment from
// two threads against one source set.
TestItem Preset(double a, int32_t b, bool valid, const char* title = "") {
  TestItem it;
  it.SetValues(a, b);
  it.valid = valid ? 1 : 0;
  it.title = title;
  return it;
}

}  // namespace

TEST(QonGDPSetTemplate, NewSetSelectsItsDefaultMethodWithOnlyThatPresetValid) {
  TestSet s;
  EXPECT_EQ(s.GetMethod(), 1);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(s.GetAt(i), nullptr);
    EXPECT_EQ(s.GetAt(i)->valid, i == 1 ? 1 : 0) << i;
    EXPECT_EQ(s.GetAt(i)->a, 1.0);
  }
  EXPECT_FALSE(s.HasSeveralValidPresets());
}

TEST(QonGDPSetTemplate, IndexesOutsideTheGroupAreRefused) {
  TestSet s;
  TestItem item = Preset(3.0, 7, true);
  // -1 and 4 are the nearest values on either side of the valid range 0..3.
  for (int bad : {-1, 4}) {
    EXPECT_EQ(s.GetAt(bad), nullptr);
    EXPECT_EQ(s.SetAt(bad, &item), -25001);
    EXPECT_EQ(s.SetMethod(bad), -25001);
  }
  EXPECT_EQ(s.GetMethod(), 1);
  // The refused writes carried 3.0, so a preset that no longer reads 1.0 would show that one of
  // them landed.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.GetAt(i)->a, 1.0);
}

TEST(QonGDPSetTemplate, CopiesSharePresetsUntilOneWrites) {
  TestSet first;
  {
    TestSet copy(first);
    EXPECT_TRUE(copy.presets.SharesWith(first.presets));
    EXPECT_EQ(first.presets.GetShareCount(), 2);
    TestItem item = Preset(4.0, 9, true, "mine");
    // The write separates the two sets: the count of 2 on the common array becomes 1 on the old
    // array and 1 on the new one.
    ASSERT_EQ(copy.SetAt(0, &item), 0);
    EXPECT_FALSE(copy.presets.SharesWith(first.presets));
    EXPECT_EQ(first.presets.GetShareCount(), 1);
    EXPECT_EQ(copy.presets.GetShareCount(), 1);
    EXPECT_EQ(copy.GetAt(0)->a, 4.0);
    EXPECT_STREQ(copy.GetAt(0)->title.GetString(), "mine");
    // Preset 1 was valid from the start and preset 0 has just become valid, which makes two.
    EXPECT_TRUE(copy.HasSeveralValidPresets());
  }
  // Read after the copy is gone, so this also shows that destroying the copy left the source's
  // array intact.
  EXPECT_EQ(first.GetAt(0)->a, 1.0);
  EXPECT_EQ(first.GetAt(0)->valid, 0);
}

TEST(QonGDPSetTemplate, DuplicateOutlivesItsSource) {
  QonZObjRef holder;
  {
    TestSet source;
    TestItem item = Preset(2.5, 3, true, "kept");
    source.SetAt(3, &item);
    TestSet* dup = source.Dup();
    ASSERT_NE(dup, nullptr);
    // The duplicate does not inherit a reference count; it starts at 0 and is then handed to the
    // holder, which lives longer than the source.
    EXPECT_EQ(dup->count, 0);
    holder.SetLocked(dup);
  }
  auto* dup = static_cast<TestSet*>(holder.object);
  EXPECT_EQ(dup->GetAt(3)->a, 2.5);
  EXPECT_STREQ(dup->GetAt(3)->title.GetString(), "kept");
  // The source gave up its share when its scope ended, so the duplicate is the sole user of the
  // array.
  EXPECT_EQ(dup->presets.GetShareCount(), 1);
}

TEST(QonGDPSetTemplate, ResetPresetKeepsItsTitle) {
  TestSet s;
  TestItem item = Preset(6.0, 50, true, "Daylight");
  s.SetAt(2, &item);
  // A null item means reset. The value becomes 0.5 from ResetValues, not the 1.0 of a new item,
  // which tells the two states apart.
  ASSERT_EQ(s.SetAt(2, nullptr), 0);
  EXPECT_EQ(s.GetAt(2)->valid, 0);
  EXPECT_EQ(s.GetAt(2)->a, 0.5);
  EXPECT_EQ(s.GetAt(2)->b, 0);
  EXPECT_STREQ(s.GetAt(2)->title.GetString(), "Daylight");
}

TEST(QonGDPSetTemplate, StoredValuesPassTheGroupChecks) {
  TestSet s;
  TestItem bad;
  bad.a = 11.0;  // outside the range, bypassing the setter
  bad.b = 5;
  bad.valid = 1;
  ASSERT_EQ(s.SetAt(0, &bad), 0);
  EXPECT_EQ(s.GetAt(0)->valid, 1);
  // Copying an item runs its values through SetValues again. That refuses 11.0 together with the
  // 5, so the old pair stays, while the valid flag, which belongs to the base part, is still
  // copied.
  EXPECT_EQ(s.GetAt(0)->a, 1.0);  // the failing pair is not taken
}

// Each row: this set's preset, the other set's preset, the expected result.
struct MergeCase {
  const char* what;
  // Decides whether the automatic rule applies: in TestSet index 2 is automatic, 0 and 3 are not.
  int index;
  bool mineValid, theirsValid;
  const char* theirTitle;
  // 2.0 means our value stayed, 7.0 that the other set's value was taken.
  double expectA;
  bool expectValid;
  const char* expectTitle;
};

TEST(QonGDPSetTemplate, MergeFillsWhatThisSetDoesNotDefine) {
  const MergeCase cases[] = {
      {"not valid here: whole copy", 0, false, true, "Other", 7.0, true, "Other"},
      {"valid in both: values stay, title taken", 0, true, true, "Other", 2.0, true, "Other"},
      {"valid here only, not automatic: nothing", 3, true, false, "Other", 2.0, true, "Mine"},
      {"valid here only, automatic: title taken", 2, true, false, "Other", 2.0, true, "Other"},
      {"valid here only, automatic, empty title: kept", 2, true, false, "", 2.0, true, "Mine"},
  };
  for (const MergeCase& c : cases) {
    TestSet mine, theirs;
    TestItem m = Preset(2.0, 1, c.mineValid, "Mine");
    TestItem t = Preset(7.0, 2, c.theirsValid, c.theirTitle);
    mine.SetAt(c.index, &m);
    theirs.SetAt(c.index, &t);
    ASSERT_EQ(mine.MergePresets(&theirs), 0) << c.what;
    const TestItem* got = mine.GetAt(c.index);
    EXPECT_EQ(got->a, c.expectA) << c.what;
    EXPECT_EQ(got->valid, c.expectValid ? 1 : 0) << c.what;
    EXPECT_STREQ(got->title.GetString(), c.expectTitle) << c.what;
  }
  TestSet s;
  EXPECT_EQ(s.MergePresets(nullptr), -1);
}

TEST(QonGDPSetTemplate, MergeTakesTheOtherMethodOnlyWhenOursIsUndefinedAndNotAutomatic) {
  struct {
    int ourMethod;
    bool ourPresetValid;
    int expect;
  } cases[] = {{1, true, 1}, {0, false, 3}, {2, false, 2}};
  for (auto c : cases) {
    TestSet mine, theirs;
    // None of our methods in the table is 3, so a result of 3 can only come from the other set.
    theirs.SetMethod(3);
    mine.SetMethod(c.ourMethod);
    TestItem it = Preset(1.0, 0, c.ourPresetValid);
    mine.SetAt(c.ourMethod, &it);
    TestItem none = Preset(1.0, 0, false);
    theirs.SetAt(c.ourMethod, &none);  // keeps the other preset from filling ours
    mine.MergePresets(&theirs);
    EXPECT_EQ(mine.GetMethod(), c.expect) << c.ourMethod;
  }
}

TEST(QonGDPSetTemplate, CopyValidPresetsNeedsTheOtherMethodDefinedHere) {
  TestSet mine, theirs;
  theirs.SetMethod(3);
  TestItem t = Preset(9.0, 9, true);
  theirs.SetAt(3, &t);
  theirs.SetAt(1, &t);
  // Method 3 is selected there but preset 3 is not valid here, so the whole call is refused.
  // Preset 1, valid in both sets, is not copied either.
  EXPECT_EQ(mine.CopyValidPresets(&theirs), -1);
  EXPECT_EQ(mine.GetMethod(), 1);
  EXPECT_EQ(mine.GetAt(1)->a, 1.0);

  TestItem m = Preset(2.0, 2, true);
  mine.SetAt(3, &m);
  ASSERT_EQ(mine.CopyValidPresets(&theirs), 0);
  EXPECT_EQ(mine.GetMethod(), 3);
  EXPECT_EQ(mine.GetAt(3)->a, 9.0);
  EXPECT_EQ(mine.GetAt(1)->a, 9.0);
  EXPECT_EQ(mine.GetAt(0)->valid, 0);
  EXPECT_EQ(mine.CopyValidPresets(nullptr), -1);
}

TEST(QonGDPSetTemplate, SelfAssignmentChangesNothing) {
  TestSet s;
  s.SetMethod(2);
  s = *&s;
  EXPECT_EQ(s.GetMethod(), 2);
  // Releasing the array before taking it again would drop its last share here; the count must stay
  // 1 and the lock must be free afterwards.
  EXPECT_EQ(s.presets.GetShareCount(), 1);
  EXPECT_EQ(s.presets.lock, 0);
  TestSet other;
  other = s;
  EXPECT_EQ(s.presets.GetShareCount(), 2);
  EXPECT_EQ(other.GetMethod(), 2);
}

TEST(QonGDPSetTemplateStress, TwoThreadsWriteTheirCopiesOfOneSharedSet) {
  TestSet shared;
  auto work = [&shared](int seed) {
    for (int round = 0; round < 2000; ++round) {
      TestSet mine(shared);
      // The values run from 0 to 9 and so stay within 0..10; SetValues would refuse anything
      // larger.
      TestItem it = Preset((round % 10) + 0.0, seed, true);
      mine.SetAt(round % 4, &it);
      TestSet again(mine);
      // Gives up the share in the array of this round and takes one in the common array, while the
      // other thread may be doing the same.
      again = shared;
    }
  };
  std::thread a(work, 1), b(work, 2);
  a.join();
  b.join();
  // Valid only after both joins, when every copy made by the threads is destroyed. A lost
  // increment or decrement would leave a count other than 1.
  EXPECT_EQ(shared.presets.GetShareCount(), 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(shared.GetAt(i)->a, 1.0);
}
