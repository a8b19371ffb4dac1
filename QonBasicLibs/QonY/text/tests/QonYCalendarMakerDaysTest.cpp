// Tests of QonYCalendarMaker (days): the calendar page maker.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "QonBasicLibs/QonY/text/tests/QonYCalendarMakerTestSupport.h"
#include "platform/tests/RequiredTool.h"

using namespace calendar_maker_test;
using Days = tagQONYCALENDARMAKER_ELEMENT_DAYS;

namespace {

constexpr QonYCalendarColour kWeekday = QonYMakeCalendarColour(1, 1, 1), kSaturday = QonYMakeCalendarColour(2, 2, 2),
                             kSunday = QonYMakeCalendarColour(3, 3, 3), kHoliday = QonYMakeCalendarColour(4, 4, 4),
                             kSchedule = QonYMakeCalendarColour(5, 5, 5);

class QonYCalendarMakerDays : public ::testing::Test {
protected:
  void SetUp() override {
    if (!HavePython3()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
    // The schedule file of the test's own folder; the first date fixes it.
    ::QonYSchedule::ResetFolderForTesting();
    WriteBytes(dir_.path + "/Schedule.ini",
               "[2000/ 4/ 5]\nHoliday=rest\nTitle=meeting\n[2000/ 5/ 3]\nHoliday=own\n[2000/ 4/ 9]\nHoliday=x\n");
    ::QonYSchedule s;
    ASSERT_TRUE(s.SetDate(2000, 1, 1, dir_.path.c_str()));
    m_.SetWeekdayColour(kWeekday), m_.SetSaturdayColour(kSaturday), m_.SetSundayColour(kSunday);
    m_.SetHolidayColour(kHoliday), m_.SetScheduleDayColour(kSchedule);
  }
  void TearDown() override { ::QonYSchedule::ResetFolderForTesting(); }

  static Days Element(int32_t y, int32_t mo, int32_t d, int32_t marker) {
    Days e;
    e.nYear = y, e.nMonth = mo, e.nDay = d, e.nDayAreaType = marker;
    return e;
  }

  TempDir dir_;
  ::QonYCalendarMaker m_;
};

TEST_F(QonYCalendarMakerDays, OneElementPerDateAndRemovalOfTheLast) {
  m_.SetDayElement(Element(2000, 4, 5, 1));
  m_.SetDayElement(Element(2000, 4, 6, 1));
  m_.SetDayElement(Element(2000, 4, 5, 3));
  std::vector<uint32_t> years = {99}, months, days;
  ASSERT_TRUE(m_.GetDayElementDates(&years, &months, &days, false));
  EXPECT_EQ(years, (std::vector<uint32_t>{2000, 2000}));
  EXPECT_EQ(days, (std::vector<uint32_t>{5, 6}));
  Days got;
  ASSERT_TRUE(m_.GetDayElement(2000, 4, 5, &got));
  EXPECT_EQ(got.nDayAreaType, 3);
  // Two elements of one date, as stored data may hold them: removal takes
  // the last, lookups see the first.
  std::vector<uint8_t> data(4020 + 2 * 2224);
  m_.GetLayoutData(data.data());
  data[4016] = 2;
  QonYWriteCalendarDays(Element(2001, 1, 1, 4), data.data() + 4020);
  QonYWriteCalendarDays(Element(2001, 1, 1, 5), data.data() + 4020 + 2224);
  m_.SetCalendarData(data.data(), data.size());
  m_.RemoveDayElement(2001, 1, 1);
  ASSERT_EQ(m_.DayElements().size(), 1u);
  EXPECT_EQ(m_.DayElements()[0].nDayAreaType, 4);
  m_.RemoveDayElement(2001, 1, 2);
  EXPECT_EQ(m_.DayElements().size(), 1u);
  // Counts beyond the block are refused: only the Reset remains.
  data[4016] = 3;
  m_.SetCalendarData(data.data(), data.size());
  EXPECT_TRUE(m_.DayElements().empty());
}

TEST_F(QonYCalendarMakerDays, DatesWithoutElements) {
  std::vector<uint32_t> years = {1}, months = {2}, days = {3};
  EXPECT_FALSE(m_.GetDayElementDates(&years, &months, &days, false));
  EXPECT_TRUE(years.empty() && months.empty() && days.empty());
  years = {1};
  EXPECT_FALSE(m_.GetDayElementDates(&years, nullptr, nullptr, true));
  EXPECT_EQ(years, std::vector<uint32_t>{1});
  m_.SetDayElement(Element(2000, 4, 5, 1));
  EXPECT_TRUE(m_.GetDayElementDates(&years, nullptr, nullptr, true));
  EXPECT_EQ(years, (std::vector<uint32_t>{1, 2000}));
}

// Days without element: false; with an out element the default day in the
// day colours (2000-04-01 Saturday, 04-02 Sunday, 04-29 a Saturday holiday,
// 04-05 a Wednesday with a schedule "Holiday" text, 05-03 a holiday with
// one, 04-09 a Sunday with one).
TEST_F(QonYCalendarMakerDays, FilledDefaultInTheDayColours) {
  EXPECT_FALSE(m_.GetDayElement(2000, 4, 3, nullptr));
  struct Case {
    int32_t month, day;
    QonYCalendarColour number, holiday;
  } cases[] = {
      {4, 3, kWeekday, kHoliday},  {4, 1, kSaturday, kHoliday},  {4, 2, kSunday, kHoliday},
      {4, 29, kHoliday, kHoliday}, {4, 5, kSchedule, kSchedule}, {5, 3, kHoliday, kHoliday},
      {4, 9, kSchedule, kSchedule},
  };
  for (const Case& c : cases) {
    Days e;
    EXPECT_FALSE(m_.GetDayElement(2000, c.month, c.day, &e));
    EXPECT_EQ(e.nYear, 2000);
    EXPECT_EQ(e.nMonth, c.month);
    EXPECT_EQ(e.nDay, c.day);
    EXPECT_EQ(e.nReserved, -1);
    EXPECT_EQ(e.number.colour, c.number) << c.month << "/" << c.day;
    EXPECT_EQ(e.holiday.colour, c.holiday) << c.month << "/" << c.day;
    EXPECT_EQ(e.number.rcArea, m_.LayoutData().m_defaultDay.number.rcArea);
  }
  std::string holiday, title;
  m_.GetScheduleTexts(2000, 4, 5, &holiday, &title);
  EXPECT_EQ(holiday, "rest");
  EXPECT_EQ(title, "meeting");
  m_.GetScheduleTexts(2000, 13, 40, &holiday, nullptr);
  EXPECT_EQ(holiday, "");
}

TEST_F(QonYCalendarMakerDays, PresetsOutOfRangeChangeNothing) {
  ASSERT_EQ(QonYCalendarMakerDataManager::GetAllAreaTypeCount(), 4);
  ASSERT_EQ(QonYCalendarMakerDataManager::GetDayAreaTypeCount(), 6);
  ASSERT_EQ(m_.SetAllAreaType(1), 1);
  std::vector<uint8_t> before = Layout(m_);
  for (int32_t t : {4, -1, 0x10004}) {
    m_.SetAllAreaType(t);
    EXPECT_EQ(Layout(m_), before) << t;
  }
  for (int32_t t : {6, -1}) {
    m_.SetDayAreaType(t);
    EXPECT_EQ(Layout(m_), before) << t;
  }
  EXPECT_EQ(m_.SetDayAreaType(5), 5);
  EXPECT_EQ(m_.LayoutData().m_defaultDay.holiday.rcArea, QonZRect(0, 50, 100, 75));
  // Page layout count 0: the area type replaces the whole word (the mode
  // goes), and the mode cannot be set.
  before = Layout(m_);
  before[3702] = 1;
  ASSERT_TRUE(m_.SetLayoutData(before.data(), before.size()));
  EXPECT_EQ(m_.GetLayoutMode(), 0);
  EXPECT_EQ(m_.SetLayoutMode(1), 0);
  EXPECT_EQ(Layout(m_), before);
  m_.SetAllAreaType(2);
  EXPECT_EQ(Layout(m_)[3702], 0);
  // Raised, the mode is its own half.
  ::QonYCalendarMaker::SetPageLayoutCount(1);
  EXPECT_EQ(m_.SetLayoutMode(1), 1);
  m_.SetAllAreaType(3);
  EXPECT_EQ(m_.GetLayoutMode(), 1);
  EXPECT_EQ(m_.GetAllAreaType(), 3);
  ::QonYCalendarMaker::SetPageLayoutCount(0);
}

TEST_F(QonYCalendarMakerDays, PicturePathsAndSizes) {
  const std::string emf = dir_.path + "/a.emf", other = dir_.path + "/b.emf";
  WriteEmfFixture(emf, 0, 0, 9, 9);
  WriteEmfFixture(other, 0, 0, 9, 9, 40);
  const uint32_t emfSize = uint32_t(FileBytes(emf).size()), otherSize = uint32_t(FileBytes(other).size());
  // Sizes as recorded: low 32 bits of a sparse file beyond 4 GiB; nothing
  // for folders, FIFOs and missing files.
  const std::string big = dir_.path + "/big.emf", fifo = dir_.path + "/fifo.emf";
  FILE* f = fopen(big.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const bool sparse = ftruncate(fileno(f), (off_t(1) << 32) + 5) == 0;
  fclose(f);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct {
    std::string path;
    uint32_t size;
  } cases[] = {{emf, emfSize}, {"", 0}, {dir_.path, 0}, {fifo, 0}, {dir_.path + "/missing.emf", 0}};
  for (const auto& c : cases) {
    m_.SetPagePicturePath(c.path.c_str());
    EXPECT_EQ(m_.LayoutData().m_pagePicture.nFileSize, c.size) << c.path;
    QonYCalendarMetafile p = m_.GetPagePicture();
    EXPECT_EQ(p != nullptr, c.path == emf) << c.path;
    if (p) {
      EXPECT_EQ(Bits(p), FileBytes(emf));
    }
    QonYCalendarDeleteMetafile(p);
  }
  if (sparse) {
    m_.SetPagePicturePath(big.c_str());
    EXPECT_EQ(m_.LayoutData().m_pagePicture.nFileSize, 5u);
    EXPECT_EQ(m_.GetPagePicture(), nullptr);  // beyond the size cap, not read
  }
  // Replacing: the setters measure again, the elements keep their sizes.
  m_.SetPagePicturePath(emf.c_str());
  m_.SetDayPicturePath(emf.c_str());
  Days e = Element(2000, 4, 5, 2);
  QonYCopyCalendarText(e.number.picture2.szPath, 260, emf.c_str());
  e.number.picture2.nFileSize = 77;
  QonYCopyCalendarText(e.number.picture1.szPath, 260, emf.c_str());
  m_.SetDayElement(e);
  m_.ReplacePicturePath(emf.c_str(), other.c_str());
  EXPECT_EQ(m_.GetPagePicturePath(), other);
  EXPECT_EQ(m_.LayoutData().m_pagePicture.nFileSize, otherSize);
  EXPECT_EQ(m_.GetDayPicturePath(), other);
  EXPECT_EQ(m_.LayoutData().m_defaultDay.number.picture2.nFileSize, otherSize);
  ASSERT_TRUE(m_.GetDayElement(2000, 4, 5, &e));
  EXPECT_STREQ(e.number.picture2.szPath, other.c_str());
  EXPECT_EQ(e.number.picture2.nFileSize, 77u);
  EXPECT_STREQ(e.number.picture1.szPath, emf.c_str());
  // A day picture: of the element when given, else of the default day;
  // missing files fall back to the inside copy of their name.
  QonYCalendarMetafile p = m_.GetDayPicture(2000, 4, 5, &e);
  EXPECT_EQ(Bits(p), FileBytes(other));
  QonYCalendarDeleteMetafile(p);
  m_.SetDayPicturePath("/missing/day.emf");
  EXPECT_EQ(m_.GetDayPicture(2000, 4, 6, nullptr), nullptr);
  m_.AppendInsidePicture("/missing/day.emf", 1, QonYCalendarOpenMetafile(emf.c_str(), 1 << 20));
  m_.AppendInsidePicture("/missing/day.emf", 2, QonYCalendarOpenMetafile(other.c_str(), 1 << 20));
  p = m_.GetDayPicture(2000, 4, 6, nullptr);
  EXPECT_EQ(Bits(p), FileBytes(other));  // the last of the name
  QonYCalendarDeleteMetafile(p);
  EXPECT_EQ(m_.GetInsidePictureSize("/missing/day.emf"), 2u);
  EXPECT_EQ(m_.CopyInsidePicture("/MISSING/day.emf"), nullptr);
}

// Rectangle getters raw and mapped; day-part getters read a given element.
TEST_F(QonYCalendarMakerDays, AccessorsMapIntoTheirParent) {
  std::vector<uint8_t> block = Layout(m_);
  const uint8_t title[16] = {0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 20, 0, 0, 0};
  std::memcpy(block.data(), title, 16);
  ASSERT_TRUE(m_.SetLayoutData(block.data(), block.size()));
  QonZRect r;
  const QonZRect parent(5, 5, 495, 495);
  EXPECT_EQ(*m_.GetTitleRect(&r), QonZRect(0, 0, 100, 20));
  EXPECT_EQ(*m_.GetTitleRect(&r, &parent), QonZRect(5, 5, 495, 103));
  EXPECT_EQ(*m_.GetWeekRect(&r, &parent), QonZRect(5, 68, 495, 103));
  EXPECT_EQ(*m_.GetDayAreaRect(&r, &parent), QonZRect(5, 103, 495, 495));
  Days e = m_.LayoutData().m_defaultDay;
  e.number.nAlign = 1, e.holiday.nAlign = 3, e.schedule.nAlign = 0;
  e.schedule.rcArea = QonZRect(10, 10, 50, 50);
  EXPECT_EQ(m_.GetNumberAlign(&e), 1);
  EXPECT_EQ(m_.GetNumberAlign(), 2);
  EXPECT_EQ(m_.GetHolidayAlign(&e), 3);
  EXPECT_EQ(m_.GetScheduleAlign(&e), 0);
  EXPECT_EQ(*m_.GetScheduleRect(&r, &parent, &e), QonZRect(54, 54, 250, 250));
  EXPECT_EQ(*m_.GetScheduleRect(&r), QonZRect(0, 75, 100, 100));
  QonYCalendarColour c = 0;
  EXPECT_EQ(*m_.GetSaturdayColour(&c), kSaturday);
}

}  // namespace
