// Key assignment: the text form, the built-in table, copies and comparison.
#include <gtest/gtest.h>

#include <string>

#include "QonG/QonGKeyAssign.h"

namespace {

using FK = QonGEnvironmentBase::FUNCTION_KEY;

// An assignment without pairs also writes with status 0 and gives an empty text.
std::string Text(const QonGKeyAssign& k) {
  QonZStringEx2 t;
  EXPECT_EQ(k.WriteText(&t), 0);
  return t.GetString();
}

TEST(QonGKeyAssign, ReadTextTakesPairsAndRefusesAnOddFieldCount) {
  // The text is a flat list of function and key numbers: "0,4,39,5" gives function 0 key 4 and
  // function 39 key 5. With an odd count such as "0,4,39" even the complete first pair is not
  // kept.
  struct Case {
    const char* text;
    int16_t status;
    int32_t pairs;
    const char* written;
  } cases[] = {
      {"0,4,39,5", 0, 2, "0,4,39,5"},
      {"0,4,39", -1, 0, ""},
      {"", -1, 0, ""},         // one empty field
      {"95,3,1,30", 0, 1, "1,30"},  // function 95 is skipped
      {"-1,2,1,x", 0, 1, "1,0"},    // non-numeric field is 0
      {"2,70", 0, 1, "2,70"},       // a key past the table is kept, unnamed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QonGKeyAssign k;
    k.AddKey(7, FK(1));  // replaced by every read
    EXPECT_EQ(k.ReadText(c.text), c.status);
    EXPECT_EQ(k.GetPairCount(), c.pairs);
    EXPECT_EQ(Text(k), c.written);
    // The key added before the read is gone in all the cases, refused texts included.
    EXPECT_EQ(k.GetKeyCount(7), 0);
  }
  QonGKeyAssign k;
  ASSERT_EQ(k.ReadText("0,4,39,5,0,11"), 0);
  // The pairs of function 0 stand apart in the text but are collected under it in reading order, 4
  // and then 11.
  EXPECT_EQ(k.GetKeyCount(0), 2);
  EXPECT_EQ(k.GetKey(0, 0), 4);
  EXPECT_EQ(k.GetKey(0, 1), 11);
  EXPECT_EQ(k.GetKey(0, 2), -1);  // index equal to the count
  EXPECT_EQ(k.GetKey(0, -1), -1);
  EXPECT_EQ(k.GetKey(90, 0), -1);
  // A function number outside 0 to 89 gives -1, while a valid function without keys gives 0, as
  // function 7 does above.
  EXPECT_EQ(k.GetKeyCount(-1), -1);
  EXPECT_EQ(k.GetKeyCount(90), -1);
  // Key numbers start at 0 for F1, so key 5 is F6.
  EXPECT_STREQ(QonGEnvironmentBase::GetKeyName(k.GetKey(39, 0)), "F6");
}

TEST(QonGKeyAssign, KeyNamesCoverTheTableAndNothingElse) {
  EXPECT_STREQ(QonGEnvironmentBase::GetKeyName(0), "F1");
  EXPECT_STREQ(QonGEnvironmentBase::GetKeyName(30), "Ctrl+S");
  EXPECT_STREQ(QonGEnvironmentBase::GetKeyName(47), "Ctrl+9");
  EXPECT_STREQ(QonGEnvironmentBase::GetKeyName(52), "Shift+←");
  EXPECT_STREQ(QonGEnvironmentBase::GetKeyName(56), "Ctrk++");
  EXPECT_STREQ(QonGEnvironmentBase::GetKeyName(64), "Shift+Delete");
  for (int32_t bad : {-1, 65, 1000, INT32_MIN}) EXPECT_STREQ(QonGEnvironmentBase::GetKeyName(bad), "");
  for (int32_t i = 0; i < QonGEnvironmentBase::kKeyCount; ++i) {
    // The key field of each row must equal its position, so a row put in at the wrong place fails
    // here.
    EXPECT_EQ(QonGEnvironmentBase::kKeyNames[i].key, i);
    EXPECT_EQ(QonGEnvironmentBase::kKeyNames[i].end, -1);
  }
}

TEST(QonGKeyAssign, BuiltInAssignmentWritesFunctionsInOrder) {
  QonGKeyAssign k;
  k.AddBuiltInKeys();
  EXPECT_EQ(k.GetPairCount(), 38);
  std::string text = Text(k);
  // rfind with position 0 matches only at the start of the text. Functions come in rising order;
  // those without keys, such as 2 to 6, are left out.
  EXPECT_EQ(text.rfind("0,4,1,30,7,1,8,2,9,3,", 0), 0u) << text;
  // Two keys of one function stay in the order they were added.
  EXPECT_EQ(k.GetKeyCount(17), 2);
  EXPECT_STREQ(QonGEnvironmentBase::GetKeyName(k.GetKey(17, 0)), "Shift+↑");
  EXPECT_STREQ(QonGEnvironmentBase::GetKeyName(k.GetKey(17, 1)), "Ctrk++");
  EXPECT_STREQ(QonGEnvironmentBase::GetKeyName(k.GetKey(62, 0)), "Delete");
  QonGKeyAssign back;
  ASSERT_EQ(back.ReadText(text.c_str()), 0);
  // Equality looks at key order too, so the text form must keep the order of a function's keys.
  EXPECT_TRUE(back.IsEqual(k));
}

TEST(QonGKeyAssign, EqualityDependsOnKeyOrderAndPairCount) {
  QonGKeyAssign a, b;
  a.AddKey(3, FK(1));
  a.AddKey(3, FK(2));
  b.AddKey(3, FK(2));
  b.AddKey(3, FK(1));
  EXPECT_FALSE(a.IsEqual(b));
  QonGKeyAssign c;
  c.Assign(a);
  EXPECT_TRUE(c.IsEqual(a));
  c.AddKey(95, FK(1));  // ignored: neither keys nor count change
  EXPECT_TRUE(c.IsEqual(a));
}

TEST(QonGKeyAssign, AssignKeepsItsDefaultCopyAndSurvivesItself) {
  QonGKeyAssign builtIn;
  builtIn.AddBuiltInKeys();
  QonGKeyAssign k;
  k.SetDefaultCopy(builtIn);
  ASSERT_NE(k.GetDefaultCopy(), nullptr);
  EXPECT_TRUE(k.GetDefaultCopy()->IsEqual(builtIn));
  // A default copy set from the default copy itself.
  k.SetDefaultCopy(*k.GetDefaultCopy());
  // The argument was the very copy being replaced, so its contents must be taken before the old
  // copy is let go.
  EXPECT_TRUE(k.GetDefaultCopy()->IsEqual(builtIn));

  QonGKeyAssign other;
  other.AddKey(0, FK(4));
  k.Assign(other);
  EXPECT_TRUE(k.IsEqual(other));
  // Assign takes over the pairs only: other was given no default copy, yet the one held by k
  // stays.
  EXPECT_TRUE(k.GetDefaultCopy()->IsEqual(builtIn));
  // Assigning to itself must not clear the keys before reading them.
  k.Assign(k);
  EXPECT_TRUE(k.IsEqual(other));
  EXPECT_EQ(k.GetKey(0, 0), 4);
}

}  // namespace
