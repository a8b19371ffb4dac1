// Tests of QonYCalendarMaker (geometry): the calendar page maker.
#include <gtest/gtest.h>

#include <cstring>

#include "QonBasicLibs/QonY/text/tests/CalendarDrawingTestSupport.h"

using namespace calendar_maker_test;

namespace {

// A maker whose day area is the given per-cent rectangle, on the page.
void SetDayArea(::QonYCalendarMaker& m, const QonZRect& area) {
  std::vector<uint8_t> block = Layout(m);
  const int32_t v[4] = {area.left, area.top, area.right, area.bottom};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) block[1456 + 4 * i + k] = uint8_t(uint32_t(v[i]) >> (8 * k));
  ASSERT_TRUE(m.SetLayoutData(block.data(), block.size()));
}

void DeletePage(QonYCalendarMetafile mf) { QonYCalendarDeleteMetafile(mf); }

class QonYCalendarMakerGeometry : public ::testing::Test {
protected:
  void TearDown() override {
    ::QonYCalendarMaker::SetPageLayoutCount(0);
    ::QonYCalendarMaker::SetSixRowMonths(false);
  }
};

// A new maker answers for April 2000 on (0, 0, 500, 500); the full day area
// is (5, 5, 495, 495) in pixels, 6 rows of 81 pixels.
TEST_F(QonYCalendarMakerGeometry, AprilTwoThousandCells) {
  ::QonYCalendarMaker m;
  SetDayArea(m, QonZRect(0, 0, 100, 100));
  QonZRect r;
  struct Case {
    int32_t day;
    QonZRect want;
  } cases[] = {
      {1, {85, 1, 99, 17}},   // pixels (425, 5, 495, 86): row 0, column 6
      {2, {1, 17, 15, 33}},   // row 1, column 0
      {30, {1, 82, 15, 98}},  // row 5, column 0: top 5 + 490 * 5 / 6 = 413
      {0, {}},
      {31, {}},
      {-7, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(*m.GetDayCellRect(&r, c.day), c.want) << c.day;
  // The default day area (0, 20, 100, 100): day 1 in the last column, day 30
  // in the first, five rows below it.
  ::QonYCalendarMaker d;
  QonZRect one, thirty;
  d.GetDayCellRect(&one, 1);
  d.GetDayCellRect(&thirty, 30);
  EXPECT_EQ(one.left, (5 + 490 * 6 / 7) * 100 / 500);
  EXPECT_EQ(thirty.left, 1);
  EXPECT_EQ(thirty.top, (103 + 392 * 5 / 6) * 100 / 500);
}

// Rows: ceiling((n + w1) / 7), or 6 with the six-row switch; years before
// 1900 have no cells; a degenerate page answers (0, 0, 0, 0).
TEST_F(QonYCalendarMakerGeometry, RowsAndFaultyMonths) {
  struct Case {
    int32_t year, month, lastDay, wantRow;
  } cases[] = {{2009, 2, 28, 3}, {2000, 1, 31, 5}, {2000, 4, 30, 5}, {2005, 6, 30, 4}};
  for (const Case& c : cases) {
    ::QonYCalendarMaker m;
    SetDayArea(m, QonZRect(0, 0, 100, 100));
    m.SetYearMonth(c.year, c.month);
    QonZRect r;
    m.GetDayCellRect(&r, c.lastDay);
    const int32_t rows = c.wantRow + 1;
    EXPECT_EQ(r.top, (5 + 490 * c.wantRow / rows) * 100 / 500) << c.year << "/" << c.month;
    EXPECT_EQ(m.GetNeighbourDay(c.lastDay, 1), -1);
  }
  ::QonYCalendarMaker m;
  SetDayArea(m, QonZRect(0, 0, 100, 100));
  m.SetYearMonth(2009, 2);
  ::QonYCalendarMaker::SetSixRowMonths(true);
  QonZRect r;
  m.GetDayCellRect(&r, 28);
  EXPECT_EQ(r.top, (5 + 490 * 3 / 6) * 100 / 500);
  EXPECT_EQ(m.GetNeighbourDay(28, 1), -1);
  ::QonYCalendarMaker::SetSixRowMonths(false);
  m.SetYearMonth(1899, 5);
  EXPECT_EQ(*m.GetDayCellRect(&r, 3), QonZRect());
  EXPECT_EQ(m.GetNeighbourDay(3, 3), -1);
  const QonZRect degenerate(10, 10, 10, 300);
  DeletePage(m.MakePage(2000, 4, &degenerate, nullptr, nullptr, nullptr));
  EXPECT_EQ(*m.GetDayCellRect(&r, 3), QonZRect());
}

TEST_F(QonYCalendarMakerGeometry, Neighbours) {
  struct Row {
    int32_t year, month, day, direction, want;
  } rows[] = {
      {2009, 2, 1, 2, -1}, {2000, 4, 1, 2, -1}, {2000, 4, 2, 3, 3},  {2000, 4, 2, 2, -1}, {2000, 4, 8, 0, 1},
      {2000, 4, 1, 1, 8},  {2000, 4, 30, 1, -1}, {2000, 4, 24, 1, -1}, {2000, 4, 5, 4, 5},   {2000, 4, 7, 3, 8},
      {2000, 4, 8, 0, 1},  {2000, 4, 9, 0, 2},
  };
  for (const Row& c : rows) {
    ::QonYCalendarMaker m;
    m.SetYearMonth(c.year, c.month);
    EXPECT_EQ(m.GetNeighbourDay(c.day, c.direction), c.want) << c.month << "/" << c.day << " dir " << c.direction;
  }
  // The list: half = 16 of a 31-day month.
  ::QonYCalendarMaker::SetPageLayoutCount(1);
  ::QonYCalendarMaker m;
  m.SetYearMonth(2005, 1);
  ASSERT_EQ(m.SetLayoutMode(1), 1);
  struct List {
    int32_t day, direction, want;
  } list[] = {{16, 3, -1}, {1, 3, 17}, {17, 0, -1}, {17, 2, 1}, {16, 1, -1}, {31, 1, -1}, {15, 3, 31}, {2, 0, 1}};
  for (const List& c : list) EXPECT_EQ(m.GetNeighbourDay(c.day, c.direction), c.want) << c.day << " " << c.direction;
}

// The list rows, and pages that do not start at 0.
TEST_F(QonYCalendarMakerGeometry, ListRowsAndShiftedPages) {
  ::QonYCalendarMaker m;
  SetDayArea(m, QonZRect(0, 0, 100, 100));
  const QonZRect shifted(100, 100, 600, 600);
  DeletePage(m.MakePage(2000, 4, &shifted, nullptr, nullptr, nullptr));
  QonZRect r;
  // Pixels (525, 105, 595, 186): 20 per cent more than on a page at 0.
  EXPECT_EQ(*m.GetDayCellRect(&r, 1), QonZRect(105, 21, 119, 37));
  // The list: week and day areas united, k = 15 rows of a 30-day month.
  ::QonYCalendarMaker::SetPageLayoutCount(1);
  m.SetLayoutMode(1);
  m.SetYearMonth(2000, 4);
  EXPECT_EQ(*m.GetDayCellRect(&r, 1), QonZRect(21, 21, 70, 27));    // (105, 105) + (245 x 32)
  EXPECT_EQ(*m.GetDayCellRect(&r, 16), QonZRect(70, 21, 119, 27));  // second column
  EXPECT_EQ(*m.GetListDayCellRect(&r, 31), QonZRect());
}

}  // namespace
