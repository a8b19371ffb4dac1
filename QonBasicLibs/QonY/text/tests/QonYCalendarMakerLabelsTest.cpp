// Tests of QonYCalendarMaker (labels): the calendar page maker.
#include <gtest/gtest.h>

#include "QonBasicLibs/QonY/text/tests/QonYCalendarMakerTestSupport.h"
#include "platform/tests/RequiredTool.h"

using namespace calendar_maker_test;

namespace {

class QonYCalendarMakerLabels : public ::testing::Test {
protected:
  void SetUp() override {
    if (!HavePython3()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  }
};

// Built-in year and week types against python3's encode('cp932') of the
// expected texts; "-" marks a sample that must stay as it was.
TEST_F(QonYCalendarMakerLabels, BuiltInTypesAsCp932) {
  struct Case {
    bool week;
    int32_t type, year, month;  // month: the weekday for week labels
    const char* text;
    const char* sample;
  } cases[] = {
      {false, 0, 2000, 4, "2000年4月", "2000年12月"},
      {false, 1, 2005, 5, "2005年 May", "2005年 September"},
      {false, 2, 2005, 11, "2005 November", "2005 September"},
      {false, 3, 2005, 6, "二ＯＯ五年 水無月", "二ＯＯ五年 水無月"},
      {false, 3, 1980, 12, "一九八Ｏ年 師走", "一九八Ｏ年 水無月"},
      {false, 4, 2005, 7, "2005/7", "2005/12"},
      {false, 5, 2005, 1, "1", "12"},
      {false, 6, 2005, 2, "2月", "12月"},
      {false, 7, 2005, 3, "March", "September"},
      {false, 8, 2005, 1, "睦月", "水無月"},
      {false, -1, 2005, 1, "", "-"},
      {false, 9, 2005, 1, "", "-"},
      {false, 1, 2005, 13, "2005年 ", "2005年 September"},  // no month name outside 1..12
      {false, 3, 10000, 1, "", ""},                          // kanji digits cover 0..9999
      {true, 1, 0, 3, "WED", "WED"},
      {true, 0, 0, 0, "日", "水"},
      {true, 0, 0, 6, "土", "水"},
      {true, 2, 0, 5, "Friday", "Wednesday"},
      {true, 1, 0, 7, "", "WED"},
      {true, 3, 0, 1, "", "-"},
  };
  std::vector<std::string> utf8;
  for (const Case& c : cases) utf8.push_back(c.text), utf8.push_back(c.sample);
  const std::vector<std::string> cp = Cp932(utf8);
  ::QonYCalendarMaker m;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::string sample = "-";
    const std::string text = c.week ? m.GetWeekLabel(c.month, &c.type, &sample)
                                    : m.GetYearMonthLabel(c.year, c.month, &c.type, &sample);
    EXPECT_EQ(Hex(text), Hex(cp[2 * i])) << i;
    EXPECT_EQ(Hex(sample), Hex(cp[2 * i + 1])) << i;
  }
  // Without a type the parts' own types count (0 after Reset).
  EXPECT_EQ(m.GetYearMonthLabel(2000, 4), cp[0]);
  m.SetWeekType(1);
  EXPECT_EQ(m.GetWeekLabel(3), "WED");
}

// The definition file's year types count while "YEAR_TYPE_NUM" is above the
// type: 12 with type 9 takes the file's type, 3 with type 5 the built-in.
TEST_F(QonYCalendarMakerLabels, DefinitionFileTypesWhileTheCountIsAbove) {
  struct Case {
    const char* num;
    int32_t type;
    const char* text;
  } cases[] = {{"12", 9, "file9"}, {"3", 5, "4"}, {"0", 1, "2005 April"}, {"12", 1, ""}};
  for (const Case& c : cases) {
    DefinitionFile file(std::string("[YEAR_TYPE]\nYEAR_TYPE_NUM=") + c.num +
                        "\nYEAR_TYPE_009_000=file9\n[DEFINE]\nWEEK_TYPE_NUM=2\nWEEK_TYPE_001_003=mid\n");
    ::QonYCalendarMaker m;
    std::string sample;
    const std::string text = m.GetYearMonthLabel(2005, 4, &c.type, &sample);
    if (std::string(c.num) == "0") {
      int32_t two = 2;
      EXPECT_EQ(m.GetYearMonthLabel(2005, 4, &two), c.text);
    } else {
      EXPECT_EQ(text, c.text) << c.num << " " << c.type;
    }
    const int32_t week = 1;
    EXPECT_EQ(m.GetWeekLabel(3, &week), "mid");
  }
}

}  // namespace
