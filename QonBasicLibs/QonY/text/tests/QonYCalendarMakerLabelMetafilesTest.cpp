// Tests of QonYCalendarMaker (label metafiles): the calendar page maker.
#include <gtest/gtest.h>

#include "QonBasicLibs/QonY/text/tests/CalendarDrawingTestSupport.h"

using namespace calendar_drawing_test;
using namespace calendar_maker_test;
using Days = tagQONYCALENDARMAKER_ELEMENT_DAYS;

namespace {

constexpr QonYCalendarColour kWeekday = QonYMakeCalendarColour(10, 20, 30), kSaturday = QonYMakeCalendarColour(0, 0, 200),
                             kSunday = QonYMakeCalendarColour(200, 0, 0), kHoliday = QonYMakeCalendarColour(0, 160, 0),
                             kSchedule = QonYMakeCalendarColour(150, 0, 150);

std::set<plat::ColorRef> Only(QonYCalendarColour c) { return {QonYCalendarColourRef(c)}; }

class QonYCalendarMakerLabelMetafiles : public ::testing::Test {
protected:
  void SetUp() override {
    plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
    ::QonYSchedule::ResetFolderForTesting();
    WriteBytes(dir_.path + "/Schedule.ini", "[2000/ 5/ 3]\nHoliday=own rest day\n[2000/ 4/ 5]\nHoliday=rest\nTitle=meeting\n");
    ::QonYSchedule s;
    ASSERT_TRUE(s.SetDate(2000, 1, 1, dir_.path.c_str()));
    m_.SetWeekdayColour(kWeekday), m_.SetSaturdayColour(kSaturday), m_.SetSundayColour(kSunday);
    m_.SetHolidayColour(kHoliday), m_.SetScheduleDayColour(kSchedule);
  }
  void TearDown() override { ::QonYSchedule::ResetFolderForTesting(); }

  // The ink colours of a label rendered at its own size; the metafile is
  // deleted.
  static std::set<plat::ColorRef> Inks(QonYCalendarMetafile mf) {
    EXPECT_NE(mf, nullptr);
    const std::set<plat::ColorRef> inks = RenderAtOwnSize(mf).Inks();
    QonYCalendarDeleteMetafile(mf);
    return inks;
  }

  TempDir dir_;
  ::QonYCalendarMaker m_;
};

// Every day number is sized by "30": its bounds are the box of "30" in the
// number part's font, whatever the day.
TEST_F(QonYCalendarMakerLabelMetafiles, NumbersAreSizedByThirty) {
  const auto font = plat::Font::Create(QonYFontDescription(m_.LayoutData().m_defaultDay.number.font));
  ASSERT_NE(font, nullptr);
  std::unique_ptr<plat::DeviceContext> mem = plat::DeviceContext::CreateMemory();
  mem->SelectFont(font);
  const plat::Size thirty = mem->GetTextExtent("30");
  for (int32_t day : {1, 7, 30, 31}) {
    QonYCalendarMetafile mf = m_.MakeNumberMetafile(2000, 4, day, nullptr, nullptr);
    EXPECT_EQ(Bounds(mf), (plat::Rect{0, 0, thirty.cx, thirty.cy})) << day;
    EXPECT_FALSE(RenderAtOwnSize(mf).Inks().empty());
    QonYCalendarDeleteMetafile(mf);
  }
}

// Day colours of the labels: a holiday with a schedule "Holiday" text shows
// the holiday's name in the holiday colour (the same label as a year where
// the date has no schedule text); a day with only the schedule text shows
// it, and its number, in the schedule colour; a Sunday holiday's number
// takes the holiday colour.
TEST_F(QonYCalendarMakerLabelMetafiles, DayColoursOfTheLabels) {
  QonYCalendarMetafile a = m_.MakeHolidayMetafile(2000, 5, 3, nullptr), b = m_.MakeHolidayMetafile(2001, 5, 3, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Bits(a), Bits(b));
  QonYCalendarDeleteMetafile(b);
  EXPECT_EQ(Inks(a), Only(kHoliday));
  EXPECT_EQ(Inks(m_.MakeHolidayMetafile(2000, 4, 5, nullptr)), Only(kSchedule));
  EXPECT_EQ(Inks(m_.MakeNumberMetafile(2000, 4, 5, nullptr, nullptr)), Only(kSchedule));
  EXPECT_EQ(Inks(m_.MakeNumberMetafile(2001, 2, 11, nullptr, nullptr)), Only(kHoliday));
  EXPECT_EQ(Inks(m_.MakeNumberMetafile(2000, 4, 1, nullptr, nullptr)), Only(kSaturday));
  EXPECT_EQ(Inks(m_.MakeNumberMetafile(2000, 4, 2, nullptr, nullptr)), Only(kSunday));
  EXPECT_EQ(Inks(m_.MakeNumberMetafile(2000, 4, 3, nullptr, nullptr)), Only(kWeekday));
  EXPECT_EQ(Inks(m_.MakeWeekdayMetafile(2000, 4, 1, nullptr)), Only(kSaturday));
  EXPECT_EQ(m_.MakeHolidayMetafile(2000, 4, 3, nullptr), nullptr);
  EXPECT_EQ(m_.MakeScheduleMetafile(2000, 4, 3, nullptr), nullptr);
  EXPECT_EQ(Inks(m_.MakeScheduleMetafile(2000, 4, 5, nullptr)), Only(QonYMakeCalendarColour(0, 0, 0)));
}

// The header's colours follow the column alone; the week part's own colour
// is not used.
TEST_F(QonYCalendarMakerLabelMetafiles, WeekHeaderColoursDependOnNoDate) {
  std::vector<uint8_t> block = Layout(m_);
  block[728 + 16] = 0x33, block[728 + 17] = 0x66, block[728 + 18] = 0x99;  // week part colour
  ASSERT_TRUE(m_.SetLayoutData(block.data(), block.size()));
  const QonYCalendarColour want[7] = {kSunday, kWeekday, kWeekday, kWeekday, kWeekday, kWeekday, kSaturday};
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(Inks(m_.MakeWeekHeaderMetafile(i)), Only(want[i])) << i;
  const QonYCalendarMetafile title = m_.MakeTitleMetafile(2000, 4);
  EXPECT_EQ(Inks(title), Only(QonYMakeCalendarColour(127, 127, 127)));
}

// With a day element given, its own colours are the only ones used.
TEST_F(QonYCalendarMakerLabelMetafiles, ElementColoursReplaceThePageColours) {
  Days e = m_.LayoutData().m_defaultDay;
  e.number.colour = QonYMakeCalendarColour(1, 2, 3);
  e.holiday.colour = QonYMakeCalendarColour(4, 5, 6);
  e.schedule.colour = QonYMakeCalendarColour(7, 8, 9);
  EXPECT_EQ(Inks(m_.MakeNumberMetafile(2000, 5, 3, &e, nullptr)), Only(e.number.colour));
  EXPECT_EQ(Inks(m_.MakeWeekdayMetafile(2000, 5, 3, &e)), Only(e.number.colour));
  EXPECT_EQ(Inks(m_.MakeHolidayMetafile(2000, 5, 3, &e)), Only(e.holiday.colour));
  EXPECT_EQ(Inks(m_.MakeHolidayMetafile(2000, 4, 5, &e)), Only(e.holiday.colour));
  EXPECT_EQ(Inks(m_.MakeScheduleMetafile(2000, 4, 5, &e)), Only(e.schedule.colour));
  // A turned number answers its turned box as the place to play it.
  e.number.dAngle = 90;
  QonZRect target(0, 0, 100, 20);
  QonYCalendarMetafile turned = m_.MakeNumberMetafile(2000, 4, 3, &e, &target);
  // Same centre, width and height scaled inversely (the product kept).
  EXPECT_NEAR(target.left + target.Width() / 2.0, 50, 1);
  EXPECT_NEAR(target.top + target.Height() / 2.0, 10, 1);
  EXPECT_NEAR(double(target.Width()) * target.Height(), 2000, 130);
  EXPECT_NE(target, QonZRect(0, 0, 100, 20));
  QonYCalendarDeleteMetafile(turned);
}

}  // namespace
