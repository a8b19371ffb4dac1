// Where a day lies on the page last stored in the maker, and which day lies
// next to it: the month grid and the two-column list.
#include "QonBasicLibs/QonY/text/CalendarDates.h"
#include "QonBasicLibs/QonY/text/CalendarDrawing.h"
#include "QonBasicLibs/QonY/text/QonYCalendarMaker.h"

namespace {

struct Month {
  int32_t w1;    // weekday of the 1st, -1 before 1900
  int32_t n;     // days
  int32_t rows;  // grid rows
  int32_t k;     // list rows
};

// Rounds the leading blanks plus the days up to whole weeks: 31 days from a Saturday give (31 + 6
// + 6) / 7 = 6 rows, 28 days from a Sunday give 4. The list puts the odd day on the left, so 31
// days make 16 rows. With w1 at -1 the row count means nothing, and the grid methods test w1
// before using it.
Month MonthOf(int32_t year, int32_t month) {
  Month m;
  m.w1 = DayOfWeek(year, month, 1);
  m.n = DaysInMonth(year, month);
  m.rows = QonYCalendarMaker::GetSixRowMonths() ? 6 : (m.n + m.w1 + 6) / 7;
  m.k = (m.n + 1) / 2;
  return m;
}

// Must keep the same margin of 5 as the page drawing, or the answers no longer match the drawn
// cells.
QonZRect Inner(const QonZRect& page) { return QonZRect(page.left + 5, page.top + 5, page.right - 5, page.bottom - 5); }

// A cell of the page in per cent of the page, measured from coordinate 0.
QonZRect PerCent(const QonZRect& page, int32_t left, int32_t top, int32_t width, int32_t height) {
  // Widened to 64 bits before the multiplication by 100. On a page 500 wide, a cell at 76 with
  // width 70 becomes 15 to 29; fractions are dropped.
  const int64_t pw = page.Width(), ph = page.Height();
  if (pw == 0 || ph == 0) return QonZRect();
  const int32_t l = int32_t(int64_t(left) * 100 / pw), t = int32_t(int64_t(top) * 100 / ph);
  return QonZRect(l, t, int32_t(l + int64_t(width) * 100 / pw), int32_t(t + int64_t(height) * 100 / ph));
}

}  // namespace

QonZRect* QonYCalendarMaker::GetDayCellRect(QonZRect* out, int32_t day) const {
  if (!out) return out;
  if (GetLayoutMode() == 1) return GetListDayCellRect(out, day);
  const Month m = MonthOf(m_nYear, m_nMonth);
  *out = QonZRect();
  if (m.w1 < 0 || day < 1 || day > m.n || m.rows <= 0) return out;
  const QonZRect inner = Inner(m_rcPage);
  QonZRect a;
  GetDayAreaRect(&a, &inner);
  // Index of the cell counted from the top left. With the 1st on a Wednesday (w1 = 3), day 15 has
  // index 17: row 2, column 3.
  const int32_t i = m.w1 + day - 1, row = i / 7, column = i % 7;
  const int64_t w = a.Width(), h = a.Height();
  *out = PerCent(m_rcPage, int32_t(a.left + w * column / 7), int32_t(a.top + h * row / m.rows), int32_t(w / 7),
                 int32_t(h / m.rows));
  return out;
}

QonZRect* QonYCalendarMaker::GetListDayCellRect(QonZRect* out, int32_t day) const {
  if (!out) return out;
  const Month m = MonthOf(m_nYear, m_nMonth);
  *out = QonZRect();
  if (day < 1 || day > m.n || m.k <= 0) return out;
  const QonZRect inner = Inner(m_rcPage);
  QonZRect week, days;
  GetWeekRect(&week, &inner);
  GetDayAreaRect(&days, &inner);
  // The list fills the week strip and the day area together, as MakeListPage does. The cell here
  // is the plain half-width slot, without the small inset of the drawn row.
  const QonZRect a = week.GetUnionRect(days);
  // With 31 days and 16 rows, day 20 is in column 1, row 3.
  const int32_t column = (day - 1) / m.k, row = (day - 1) % m.k;
  const int64_t w = a.Width(), h = a.Height();
  QonZRect cell;
  cell.SetOriginSize(int32_t(a.left + w * column / 2), int32_t(a.top + h * row / m.k), int32_t(w / 2),
                     int32_t(h / m.k));
  *out = PerCent(m_rcPage, cell.left, cell.top, cell.Width(), cell.Height());
  return out;
}

// Directions are 0 up, 1 down, 2 left, 3 right; another value gives the day itself. There is no
// wrapping: a step off the grid or onto a blank cell gives -1.
int32_t QonYCalendarMaker::GetNeighbourDay(int32_t day, int32_t direction) const {
  if (GetLayoutMode() == 1) return GetListNeighbourDay(day, direction);
  const Month m = MonthOf(m_nYear, m_nMonth);
  if (m.w1 < 0 || day < 1 || day > m.n) return -1;
  const int32_t i = m.w1 + day - 1;
  int32_t row = i / 7, column = i % 7;
  if (direction == 0) --row;
  if (direction == 1) ++row;
  if (direction == 2) --column;
  if (direction == 3) ++column;
  const int32_t candidate = row * 7 - m.w1 + column + 1;
  // The column test is needed besides the day range: with w1 = 3, a step right from day 4 (column
  // 6) computes candidate 5, a valid day that lies at the start of the next row.
  if (column < 0 || row < 0 || column >= 7 || row >= m.rows || candidate < 1 || candidate > m.n) return -1;
  return candidate;
}

int32_t QonYCalendarMaker::GetListNeighbourDay(int32_t day, int32_t direction) const {
  const Month m = MonthOf(m_nYear, m_nMonth);
  const int32_t half = m.k;
  if (half <= 0 || day < 1 || day > m.n) return -1;
  int32_t column = (day - 1) / half, position = (day - 1) % half;
  if (direction == 0) --position;
  if (direction == 1) ++position;
  if (direction == 2) --column;
  if (direction == 3) ++column;
  const int32_t candidate = column * half + position + 1;
  // With 31 days, day 20 leads left to 4. A step down from 16 computes 17, the top of the other
  // column, and is refused by the position test; a step right from 16 computes 32 and is refused
  // by the day range.
  if (column < 0 || column > 1 || position < 0 || position >= half || candidate < 1 || candidate > m.n) return -1;
  return candidate;
}
