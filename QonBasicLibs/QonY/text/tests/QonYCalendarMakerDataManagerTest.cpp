// Tests of QonYCalendarMakerDataManager: reader of the calendar definition
// file "CalendarData.ini" beside the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/CalendarDates.h"
#include "QonBasicLibs/QonY/text/QonYCalendarMakerDataManager.h"
#include "QonBasicLibs/QonY/text/tests/CalendarTestSupport.h"
#include "platform/tests/RequiredTool.h"

using namespace calendar_test;
using M = QonYCalendarMakerDataManager;

namespace {

// Writes small definition files, points the static data manager at them and compares what it
// answers. The manager's state is shared by the whole process, so the fixture sets the path and
// the defaults before each test and resets both afterwards. Area types and the default font reach
// their getters through Load, while labels, default types and holidays are asked for without it
// and follow the file as it stands at the call. Text goes into the file as CP932: Write encodes
// it, and WriteBytes takes text that is already encoded.
class QonYCalendarMakerDataManager : public ::testing::Test {
protected:
  void SetUp() override {
    if (!HavePython3()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
    path_ = dir_.path + "/CalendarData.ini";
    M::SetFilePath(path_.c_str());
    M::SetDefaults();
  }
  void TearDown() override {
    // Without this reset a later test in the same process would start with this test's path and
    // loaded types.
    M::SetFilePath(nullptr);
    M::SetDefaults();
  }
  void Write(const std::string& utf8) { WriteCp932(path_, utf8); }
  TempDir dir_;
  std::string path_;
};

// Builds the four keys of one rectangle: base "R" gives R_LEFT, R_TOP, R_RIGHT and R_BOTTOM, one
// per line.
std::string Rect4(const std::string& base, int l, int t, int r, int b) {
  return base + "_LEFT=" + std::to_string(l) + "\n" + base + "_TOP=" + std::to_string(t) + "\n" + base +
         "_RIGHT=" + std::to_string(r) + "\n" + base + "_BOTTOM=" + std::to_string(b) + "\n";
}

// The count is capped at 32, a value that is zero, negative or no number leaves the 4 of the
// defaults, and a leading blank before the number is accepted.
TEST_F(QonYCalendarMakerDataManager, AllAreaTypeCounts) {
  struct Case {
    const char* num;
    int32_t count;
  } cases[] = {{"40", 32}, {"0", 4}, {"abc", 4}, {"-3", 4}, {" 2", 2}};
  for (const Case& c : cases) {
    // The defaults must return in each round; otherwise the 32 from the first case could still
    // stand when "0" is expected to give 4.
    M::SetDefaults();
    std::string text = "[AREA_ALL_AREA_TYPE]\nAREA_ALL_AREA_TYPE_NUM=" + std::string(c.num) + "\n";
    text += Rect4("AREA_ALL_AREA_TYPE_031_YEAR", 1, 2, 3, 4);
    Write(text);
    M::Load();
    EXPECT_EQ(M::GetAllAreaTypeCount(), c.count) << c.num;
  }
  // With 40 all 32 types were read: type 31 from the file, the others empty.
  EXPECT_EQ(M::GetAllAreaTypeCount(), 2);
  M::SetDefaults();
  Write("[AREA_ALL_AREA_TYPE]\nAREA_ALL_AREA_TYPE_NUM=40\n" + Rect4("AREA_ALL_AREA_TYPE_031_YEAR", 1, 2, 3, 4));
  M::Load();
  EXPECT_EQ(M::GetAllAreaYearRect(31), QonZRect(1, 2, 3, 4));
  EXPECT_EQ(M::GetAllAreaYearRect(0), QonZRect());
  // Type 32 is one past the last and gives an empty rectangle.
  EXPECT_EQ(M::GetAllAreaYearRect(32), QonZRect());
}

TEST_F(QonYCalendarMakerDataManager, DayAreaTypesMissingKeyAndFont) {
  std::string text = "[AREA_DAY_AREA_TYPE]\nAREA_DAY_AREA_TYPE_NUM=2\n";
  text += Rect4("AREA_DAY_AREA_TYPE_000_NUMB", 0, 0, 100, 40);
  // With one of its four keys missing the rectangle is dropped as a whole: the result is all
  // zeros, not the three sides that were given.
  text += "AREA_DAY_AREA_TYPE_000_HOLY_LEFT=0\nAREA_DAY_AREA_TYPE_000_HOLY_TOP=40\n"
          "AREA_DAY_AREA_TYPE_000_HOLY_RIGHT=100\n";  // no bottom key
  text += Rect4("AREA_DAY_AREA_TYPE_001_SCHE", 5, 6, 7, 8);
  text += "AREA_DAY_AREA_TYPE_001_NUMB_ROTATE= -12.5\n";
  Write(text);
  M::Load();
  // The count of 2 does not limit the getters, as types 2 to 5 below still answer with their
  // built-in values.
  EXPECT_EQ(M::GetDayAreaTypeCount(), 2);
  EXPECT_EQ(M::GetDayAreaNumberRect(0), QonZRect(0, 0, 100, 40));
  EXPECT_EQ(M::GetDayAreaHolidayRect(0), QonZRect(0, 0, 0, 0));
  EXPECT_EQ(M::GetDayAreaScheduleRect(1), QonZRect(5, 6, 7, 8));
  EXPECT_EQ(M::GetDayAreaNumberAngle(1), -12.5);
  // Built-in types 2 to 5 stay.
  EXPECT_EQ(M::GetDayAreaNumberRect(2), QonZRect(0, 25, 100, 75));
  EXPECT_EQ(M::GetDayAreaHolidayRect(3), QonZRect(0, 0, 100, 0));
  EXPECT_EQ(M::GetDayAreaNumberAngle(4), -45.0);
  EXPECT_EQ(M::GetDayAreaNumberAngle(5), 45.0);
  // No "DEFAULT_FONT": the built-in face stays; a file's face replaces it.
  const std::vector<std::string> fonts = Cp932({"ＭＳ Ｐゴシック", "ＭＳ 明朝"});
  EXPECT_EQ(M::GetDefaultFont(), fonts[0]);
  // The face is already CP932, so it must go through WriteBytes; Write would encode it a second
  // time.
  WriteBytes(path_, "[DEFINE]\nDEFAULT_FONT=" + fonts[1] + "\n");
  M::Load();
  EXPECT_EQ(M::GetDefaultFont(), fonts[1]);
}

TEST_F(QonYCalendarMakerDataManager, ReadRectAndDefaultTypes) {
  Write("[S]\n" + Rect4("R", -1, 2, 300, 4) + "[AREA_ALL_AREA_TYPE]\nAREA_ALL_AREA_TYPE_DEF=3\n"
        "[AREA_DAY_AREA_TYPE]\nAREA_DAY_AREA_TYPE_DEF=\n");
  QonZRect r(9, 9, 9, 9);
  EXPECT_TRUE(M::ReadRect("S", "R", &r, path_.c_str()));
  EXPECT_EQ(r, QonZRect(-1, 2, 300, 4));
  r = QonZRect(9, 9, 9, 9);
  // No key of "Q" exists, so the call fails and leaves the caller's rectangle as it was.
  EXPECT_FALSE(M::ReadRect("S", "Q", &r, path_.c_str()));
  EXPECT_EQ(r, QonZRect(9, 9, 9, 9));
  int32_t type = -7;
  EXPECT_TRUE(M::GetAllAreaDefault(&type));
  EXPECT_EQ(type, 3);
  // The failed call must not touch its output, so type still holds the 3 from the call before.
  EXPECT_FALSE(M::GetDayAreaDefault(&type));  // empty value: absent
  EXPECT_EQ(type, 3);
  EXPECT_FALSE(M::GetAllAreaDefault(nullptr));
}

TEST_F(QonYCalendarMakerDataManager, YearAndWeekLabels) {
  // The file's lines and the expected texts, encoded by python3 in one run.
  const std::vector<std::string> lines = {"[YEAR_TYPE]", "YEAR_TYPE_NUM=1", "YEAR_TYPE_000_000=YEAR_TYPE_KANJI",
                                          "YEAR_TYPE_000_001=年 \"\"", "YEAR_TYPE_000_002=\" 年 \"",
                                          "YEAR_TYPE_000_003=MONTH_TYPE_KANJI", "YEAR_TYPE_000_005=never", "[DEFINE]",
                                          "WEEK_TYPE_NUM=2", "YEAR_TYPE_KANJI_000=〇", "YEAR_TYPE_KANJI_002=二",
                                          "YEAR_TYPE_KANJI_005=五", "MONTH_TYPE_KANJI_006=七月",
                                          "MONTH_TYPE_KANJI_MAX=十二月", "WEEK_TYPE_000_000=日", "WEEK_TYPE_000_MAX=水",
                                          "WEEK_TYPE_001_006=Sat"};
  // The expected texts are appended to the lines so that one encoding run covers both; cp later
  // picks out the last four.
  std::vector<std::string> all = lines;
  for (const char* t : {"二〇〇五年 \"\" 年 七月", "二〇〇五年 \"\" 年 十二月", "日", "水"}) all.push_back(t);
  const std::vector<std::string> encoded = Cp932(all);
  std::string file;
  for (size_t i = 0; i < lines.size(); ++i) file += encoded[i] + "\n";
  WriteBytes(path_, file);
  const std::vector<std::string> cp(encoded.begin() + lines.size(), encoded.end());
  std::string sizing = "old";
  // The label is joined from numbered pieces. YEAR_TYPE_KANJI turns 2005 digit by digit into 二〇〇五.
  // Piece 001 keeps its inner quotes, while 002 loses its enclosing quotes but keeps the blanks
  // inside them. MONTH_TYPE_KANJI looks up month 7 under 006, as its keys count from 0. Piece 004
  // is absent, so joining stops there and "never" is not reached.
  EXPECT_EQ(M::GetYearLabel(2005, 7, 0, &sizing), cp[0]);
  // The sizing text is built from the same pieces but takes the _MAX entry for the month, 十二月 in
  // place of 七月. It replaces the old content.
  EXPECT_EQ(sizing, cp[1]);
  // Only year type 0 is defined, so type 1 gives an empty label.
  EXPECT_EQ(M::GetYearLabel(2005, 7, 1, nullptr), "");
  EXPECT_EQ(M::GetYearTypeCount(), 1);
  EXPECT_EQ(M::GetWeekTypeCount(), 2);
  sizing = "old";
  EXPECT_EQ(M::GetWeekLabel(0, 0, &sizing), cp[2]);
  EXPECT_EQ(sizing, cp[3]);
  sizing = "old";
  // The arguments are day, then type, the reverse of the key's order: day 6 of type 1 is
  // WEEK_TYPE_001_006.
  EXPECT_EQ(M::GetWeekLabel(6, 1, &sizing), "Sat");
  EXPECT_EQ(sizing, "old");  // no "_MAX": left as it was
  EXPECT_EQ(M::GetWeekLabel(5, 1, nullptr), "");
}

TEST_F(QonYCalendarMakerDataManager, HolidayDefinitionSwitch) {
  struct Case {
    const char* text;
    int32_t year;
    bool used;
  } cases[] = {
      {"HOLYDAY_DEFINE_USE=ON\n", 1950, true},
      {"HOLYDAY_DEFINE_USE=on\n", 2005, false},
      {"HOLYDAY_DEFINE_USE=ON \nHOLYDAY_DEFINE_START_YEAR=2010\n", 2009, false},
      {"HOLYDAY_DEFINE_USE=ON\nHOLYDAY_DEFINE_START_YEAR=2010\n", 2010, true},
      {"HOLYDAY_DEFINE_USE=OFF\n", 2010, false},
  };
  // The file is rewritten without a Load in between, so the switch has to be read at the call. It
  // must be "ON" in capitals, no start year means no lower limit for 1950, and the start year
  // itself already counts.
  for (const Case& c : cases) {
    Write(std::string("[HOLYDAY_DEFINE]\n") + c.text);
    EXPECT_EQ(M::IsHolidayDefinitionUsed(c.year), c.used) << c.text << c.year;
  }
}

// One holiday definition as text for the file. A null member leaves its key out, which is how the
// tests make incomplete definitions.
struct Def {
  const char *month, *start, *end, *day, *name;
};

// The file's text; sub and max are the substitute and sizing names (CP932).
std::string Defs(const std::vector<Def>& defs, const std::string& sub, const std::string& max) {
  // The sizing name and the number of definitions are written in every case; the substitute key is
  // left out when sub is empty.
  std::string t = "[HOLYDAY_DEFINE]\nHOLYDAY_DEFINE_USE=ON\nHOLYDAY_DEFINE_MAX=" + max + "\nHOLYDAY_DEFINE_NUM=" +
                  std::to_string(defs.size()) + "\n";
  if (!sub.empty()) t += "HOLYDAY_DEFINE_SUNDAY_HOLYDAY_NEXT=" + sub + "\n";
  char p[32];
  for (size_t i = 0; i < defs.size(); ++i) {
    // The number is padded to three digits, so the fifth definition's keys start with
    // HOLYDAY_DEFINE_004_.
    snprintf(p, sizeof p, "HOLYDAY_DEFINE_%03d_", static_cast<int>(i));
    const Def& d = defs[i];
    if (d.month) t += std::string(p) + "MONTH=" + d.month + "\n";
    if (d.start) t += std::string(p) + "YEAR_START=" + d.start + "\n";
    if (d.end) t += std::string(p) + "YEAR_END=" + d.end + "\n";
    if (d.day) t += std::string(p) + "DAY=" + d.day + "\n";
    if (d.name) t += std::string(p) + "HOLYDAYNAME=" + d.name + "\n";
  }
  return t;
}

TEST_F(QonYCalendarMakerDataManager, HolidayDefinitions) {
  const char* A = "HOLYDAY_DEFINE_ALGORITHM_A";
  const char* B = "HOLYDAY_DEFINE_ALGORITHM_B";
  const std::vector<std::string> names = Cp932({"振替休日", "長い祝日"});
  const std::string& sub = names[0];
  // In May "noStart" lacks its start year and day 21 lacks its name, so neither may show up in any
  // result. The day "word" is no number and is read as 0, but that definition stays in the list.
  WriteBytes(path_, Defs({{"3", "1900", "2099", A, "a"},
              {"9", "1900", "2099", B, "b"},
              {"1", "1900", "2099", "HOLYDAY_DEFINE_MONDAY_SECOND", "m2"},
              {"7", "1800", "2099", "HOLYDAY_DEFINE_MONDAY_THIRD", "m3"},
              {"5", "2000", "2010", "3", "x"},
              {"5", "2000", "2010", "4", "y"},
              {"5", "2011", "2020", "15", "old"},
              {"5", nullptr, "2099", "20", "noStart"},
              {"5", "2000", "2099", "21", nullptr},
              {"5", "2000", "2099", "word", "zero"},
              {"8", "1900", "2099", "10", "s"},
              {"6", "1900", "2099", "30", "last"}},
                         sub, names[1]));
  struct Case {
    int32_t year, month;
    std::vector<int32_t> days;
    std::vector<std::string> names;
  } cases[] = {
      {2005, 3, {20, 21}, {"a", sub}},  // 20 March 2005 is a Sunday
      {2008, 3, {20}, {"a"}},
      {1999, 3, {21, 22}, {"a", sub}},
      {2005, 9, {23}, {"b"}},
      {2012, 9, {22}, {"b"}},
      {2006, 1, {9}, {"m2"}},
      {2005, 7, {18}, {"m3"}},
      {1899, 7, {-1}, {"m3"}},
      {2009, 5, {3, 4, 0}, {"x", "y", "zero"}},  // Sunday 3 May, 4 taken: nothing added
      {2015, 5, {15, 0}, {"old", "zero"}},
      {2013, 6, {30, 31}, {"last", sub}},  // a Sunday on the month's last day
  };
  // The days come in the order of the definitions, not sorted, as {3, 4, 0} for May 2009 shows. A
  // substitute is added only when the day after a Sunday holiday is free: in March 1999 the 21st
  // is a Sunday and brings the 22nd, while in May 2009 the 4th is taken. July 1899 lies within the
  // definition's years but has no computed Monday, so its day is -1 and the name is still listed.
  for (const Case& c : cases) {
    // The lists start with junk entries to show that a call replaces their content and does not
    // append to it.
    std::vector<int32_t> days{99};
    std::vector<std::string> got{"stale"};
    EXPECT_TRUE(M::GetHolidays(c.year, c.month, &days, &got, nullptr));
    EXPECT_EQ(days, c.days) << c.year << "-" << c.month;
    EXPECT_EQ(got, c.names) << c.year << "-" << c.month;
  }
  // Sunday 10 May 2015 with a free 11th: 10 and the substitute 11.
  WriteBytes(path_, Defs({{"5", "2015", "2015", "10", "s"}}, sub, names[1]));
  std::vector<int32_t> days;
  std::vector<std::string> got;
  std::string sizing;
  // This goes through the general month function, which has to answer from the file because the
  // definitions are switched on. The sizing text is the HOLYDAY_DEFINE_MAX name, whatever holidays
  // the month has.
  EXPECT_TRUE(GetMonthHolidays(2015, 5, &days, &got, &sizing));
  EXPECT_EQ(days, (std::vector<int32_t>{10, 11}));
  EXPECT_EQ(got, (std::vector<std::string>{"s", sub}));
  EXPECT_EQ(sizing, names[1]);
  // Without the substitute key a Sunday adds nothing.
  WriteBytes(path_, Defs({{"5", "2015", "2015", "10", "s"}}, "", names[1]));
  EXPECT_TRUE(M::GetHolidays(2015, 5, &days, &got, nullptr));
  EXPECT_EQ(days, (std::vector<int32_t>{10}));
  // The list of days is required: with null in its place the call reports failure.
  EXPECT_FALSE(M::GetHolidays(2015, 5, nullptr, &got, nullptr));
}

}  // namespace
