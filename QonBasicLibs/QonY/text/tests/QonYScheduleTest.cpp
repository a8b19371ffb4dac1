// Tests of QonYSchedule: the schedule and personal holiday texts of one date,
// from "Schedule.ini" (one section per date named "%4d/%2d/%2d", keys "Title"
// and "Holiday", code page 932 texts of up to 511 bytes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYSchedule.h"
#include "QonBasicLibs/QonY/text/tests/CalendarTestSupport.h"
#include "platform/DynamicLibrary.h"
#include "platform/tests/RequiredTool.h"

using namespace calendar_test;

namespace {

// The schedule file's lines in CP932, encoded by python3 once.
const std::vector<std::string>& Fixture() {
  static const std::vector<std::string> lines =
      Cp932({"[2005/ 7/ 7]", "Title=七夕の会", "Holiday=休み", "[2005/07/07]", "Title=wrong form", "[2004/ 2/29]",
             "Title=leap", "[2005/ 7/ 8]", "Title="});
  return lines;
}

class QonYSchedule : public ::testing::Test {
protected:
  void SetUp() override {
    if (!HavePython3()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
    ::QonYSchedule::ResetFolderForTesting();
    std::string fixture;
    for (const std::string& line : Fixture()) fixture += line + "\r\n";
    WriteBytes(first_.path + "/Schedule.ini", fixture);
    WriteBytes(second_.path + "/Schedule.ini", "[2005/ 7/ 7]\nTitle=second folder\n");
  }
  void TearDown() override {
    ::QonYSchedule::ResetFolderForTesting();
    plat::SetProgramFolderForTesting(nullptr);
  }
  TempDir first_, second_;
};

TEST_F(QonYSchedule, SectionFormAndFirstFolderKept) {
  ::QonYSchedule s;
  ASSERT_TRUE(s.SetDate(2005, 7, 7, first_.path.c_str()));
  // The fixture's lines, encoded by python3: "Title=" and "Holiday=" are ASCII.
  const std::vector<std::string> cp = {Fixture()[1].substr(6), Fixture()[2].substr(8)};
  EXPECT_EQ(s.GetTitle(), cp[0]);
  EXPECT_EQ(s.GetHoliday(), cp[1]);
  // Another folder later: the first one's file is still read.
  ::QonYSchedule t;
  ASSERT_TRUE(t.SetDate(2005, 7, 7, second_.path.c_str()));
  EXPECT_EQ(t.GetTitle(), cp[0]);
  EXPECT_EQ(::QonYSchedule::GetFolder(), first_.path);
  // An empty value and a missing section give empty texts.
  ASSERT_TRUE(s.SetDate(2005, 7, 8, nullptr));
  EXPECT_EQ(s.GetTitle(), "");
  EXPECT_EQ(s.GetHoliday(), "");
}

TEST_F(QonYSchedule, InvalidDatesChangeNothing) {
  ::QonYSchedule s;
  ASSERT_TRUE(s.SetDate(2004, 2, 29, first_.path.c_str()));
  EXPECT_EQ(s.GetTitle(), "leap");
  struct Case {
    int y, m, d;
  } refused[] = {{2005, 2, 29}, {2005, 13, 1}, {2005, -1, 1}, {2005, 4, 31}, {2005, 1, 0}, {2005, 0, 32}};
  for (const Case& c : refused) {
    EXPECT_FALSE(s.SetDate(c.y, c.m, c.d, second_.path.c_str())) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(s.GetYear(), 2004);
    EXPECT_EQ(s.GetMonth(), 2);
    EXPECT_EQ(s.GetDay(), 29);
    EXPECT_EQ(s.GetTitle(), "leap");
  }
  EXPECT_TRUE(s.SetDate(2005, 0, 31, nullptr));
}

TEST_F(QonYSchedule, WithoutFolderTheProgramFolderNotTheCurrentDirectory) {
  // A refused date fixes no folder.
  ::QonYSchedule s;
  EXPECT_FALSE(s.SetDate(2005, 2, 29, first_.path.c_str()));
  EXPECT_EQ(::QonYSchedule::GetFolder(), "");
  plat::SetProgramFolderForTesting(second_.path.c_str());
  ASSERT_TRUE(s.SetDate(2005, 7, 7, nullptr));
  EXPECT_EQ(s.GetTitle(), "second folder");
  EXPECT_EQ(::QonYSchedule::GetFolder(), second_.path);
}

}  // namespace
