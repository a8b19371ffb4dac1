// The page and label metafiles of the page maker: every label is a small
// metafile of its text drawn as a filled outline, placed into its area by
// the part's alignment; the page is the month grid (or the two-column list)
// of those labels and the pictures.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "QonBasicLibs/QonY/text/CalendarDates.h"
#include "QonBasicLibs/QonY/text/CalendarDrawing.h"
#include "QonBasicLibs/QonY/text/QonYCalendarMaker.h"
#include "platform/CodePage.h"

using Days = tagQONYCALENDARMAKER_ELEMENT_DAYS;

namespace {

// Characters of a code page 932 text.
size_t Characters(const std::string& s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    // A length below 1 still advances by one byte, otherwise the loop would not end.
    const int len = plat::CharLength(s.c_str() + i, plat::kCodePageShiftJis);
    i += size_t(len < 1 ? 1 : len);
  }
  return n;
}

// The label pattern: a metafile recorded against the display, the text in
// the part's font and one colour for pen and brush, sized by the sample
// (the text itself when the sample is empty).
QonYCalendarMetafile Label(const TextLogFont& logFont, QonYCalendarColour colour, const std::string& text,
                           const std::string& sample, double angle, QonZRect* target) {
  // Null when no recording context can be made; PageSet::Place accepts that and draws nothing.
  // Otherwise the caller owns the metafile.
  std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateEnhMetafile();
  if (!dc) return nullptr;
  const std::shared_ptr<plat::Font> font = plat::Font::Create(QonYFontDescription(logFont));
  const plat::ColorRef c = QonYCalendarColourRef(colour);
  DrawTextPath(dc.get(), text, font, plat::SolidPen(c, 1), plat::SolidBrush(c), sample.empty() ? nullptr : &sample,
               angle, target, nullptr);
  return dc->CloseEnhMetafile();
}

// The longest 32-bit value takes 11 characters and the zero byte, so 16 are enough.
std::string Number(int32_t d) {
  char buf[16];
  snprintf(buf, sizeof buf, "%d", d);
  return buf;
}

// A layer argument is both input and output: the metafile it holds on entry is deleted, so it must
// hold null or a handle the maker may delete. Setting it to null matters because Close leaves the
// output alone when the layer's context could not be made.
void TakeLayer(QonYCalendarMetafile* layer) {
  if (layer) {
    QonYCalendarDeleteMetafile(*layer);
    *layer = nullptr;
  }
}

// The metafiles of one page: main and the requested layers, each with the
// page corners recorded under R2_NOP.
struct PageSet {
  // A layer is null when it was not requested or could not be created; main can be null too, and
  // the methods below allow for that.
  std::unique_ptr<plat::DeviceContext> main, day, title, page;
  explicit PageSet(const QonZRect& r, bool wantDay, bool wantTitle, bool wantPage) {
    main = Make(r);
    if (wantDay) day = Make(r);
    if (wantTitle) title = Make(r);
    if (wantPage) page = Make(r);
  }
  // The raster operation leaves the destination unchanged, so the corners extend the recording to
  // the page's full size without leaving a mark. The previous operation, pen and brush are put
  // back before the context is handed out.
  static std::unique_ptr<plat::DeviceContext> Make(const QonZRect& r) {
    std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateEnhMetafile();
    if (!dc) return dc;
    const plat::Brush b = dc->SelectBrush(plat::StockBrush(plat::kStockWhiteBrush));
    const plat::Pen p = dc->SelectPen(plat::StockPen(plat::kStockWhitePen));
    const int32_t rop = dc->SetROP2(plat::kR2Nop);
    dc->SetPixel(r.left, r.top, 0xFFFFFF);
    dc->SetPixel(r.right, r.top, 0xFFFFFF);
    dc->SetPixel(r.right, r.bottom, 0xFFFFFF);
    dc->SetPixel(r.left, r.bottom, 0xFFFFFF);
    dc->SetROP2(rop);
    dc->SelectPen(p);
    dc->SelectBrush(b);
    return dc;
  }
  // What has no layer of its own goes into the main page, so content is not lost when a layer is
  // not requested.
  plat::DeviceContext* Or(const std::unique_ptr<plat::DeviceContext>& layer) const {
    return layer ? layer.get() : main.get();
  }
  // Places the metafile (when there is one) and deletes it.
  static void Place(plat::DeviceContext* dc, QonYCalendarMetafile m, const QonZRect& area, int32_t align) {
    // Takes ownership of the metafile and deletes it even when there is no context to play it
    // into; callers must not use the handle afterwards.
    if (!m) return;
    if (dc) PlayMetafileAligned(dc, m, &area, align);
    QonYCalendarDeleteMetafile(m);
  }
  // Ends the recordings and passes the handles to the caller. Nothing can be drawn through the set
  // after this.
  QonYCalendarMetafile Close(QonYCalendarMetafile* dayOut, QonYCalendarMetafile* titleOut,
                             QonYCalendarMetafile* pageOut) {
    if (day && dayOut) *dayOut = day->CloseEnhMetafile();
    if (title && titleOut) *titleOut = title->CloseEnhMetafile();
    if (page && pageOut) *pageOut = page->CloseEnhMetafile();
    return main ? main->CloseEnhMetafile() : nullptr;
  }
  // Drawn after the contents, so it needs the null brush: a filled rectangle would cover the page.
  void Frame(const QonZRect& r) {
    if (!main) return;
    const plat::Brush b = main->SelectBrush(plat::StockBrush(plat::kStockNullBrush));
    const plat::Pen p = main->SelectPen(plat::StockPen(plat::kStockBlackPen));
    main->Rectangle(r.left, r.top, r.right, r.bottom);
    main->SelectPen(p);
    main->SelectBrush(b);
  }
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!main) return;
    const plat::Pen p = main->SelectPen(plat::StockPen(plat::kStockBlackPen));
    main->MoveTo(x1, y1);
    main->LineTo(x2, y2);
    main->SelectPen(p);
  }
};

// Must stay equal to the margin in the geometry code, which works out cell positions from the
// stored page.
QonZRect Inner(const QonZRect& page) { return QonZRect(page.left + 5, page.top + 5, page.right - 5, page.bottom - 5); }

}  // namespace

// ---- label metafiles ----

QonYCalendarMetafile QonYCalendarMaker::MakeTitleMetafile(int32_t year, int32_t month) const {
  // The sizing text comes back together with the label and sets its scale in place of the label
  // itself.
  std::string sample;
  const std::string text = GetYearMonthLabel(year, month, nullptr, &sample);
  return Label(m_layout.m_title.font, m_layout.m_title.colour, text, sample, 0.0, nullptr);
}

// Coloured by column only, 0 being Sunday and 6 Saturday; holidays do not count here because a
// header stands for no single date.
QonYCalendarMetafile QonYCalendarMaker::MakeWeekHeaderMetafile(int32_t weekday) const {
  QonYCalendarColour c = m_layout.m_crWeekday;
  if (weekday == 6) c = m_layout.m_crSaturday;
  if (weekday == 0) c = m_layout.m_crSunday;
  std::string sample;
  const std::string text = GetWeekLabel(weekday, nullptr, &sample);
  return Label(m_layout.m_week.font, c, text, sample, 0.0, nullptr);
}

QonYCalendarMetafile QonYCalendarMaker::MakeWeekdayMetafile(int32_t year, int32_t month, int32_t day,
                                                            const Days* element) const {
  // Same colour choice as the day number, so the two agree in a list row. The font is that of the
  // week part even when the day has its own element.
  const QonYCalendarColour c = element ? element->number.colour : GetDayColour(year, month, day);
  std::string sample;
  const std::string text = GetWeekLabel(DayOfWeek(year, month, day), nullptr, &sample);
  return Label(m_layout.m_week.font, c, text, sample, 0.0, nullptr);
}

QonYCalendarMetafile QonYCalendarMaker::MakeNumberMetafile(int32_t year, int32_t month, int32_t day,
                                                           const Days* element, QonZRect* target) const {
  // The fixed sample "30" gives one-digit and two-digit days the same scale; without it a lone 7
  // would be sized by itself. This is the one label that passes on an angle and a target, through
  // which the caller learns where to play it.
  const Days& d = element ? *element : m_layout.m_defaultDay;
  const QonYCalendarColour c = element ? element->number.colour : GetDayColour(year, month, day);
  return Label(d.number.font, c, Number(day), "30", d.number.dAngle, target);
}

QonYCalendarMetafile QonYCalendarMaker::MakeHolidayMetafile(int32_t year, int32_t month, int32_t day,
                                                            const Days* element) const {
  std::vector<int32_t> days;
  std::vector<std::string> names;
  std::string sample, text;
  // The sample is asked for by month, not by day, so the holiday labels of a month start from the
  // same sizing text.
  GetMonthHolidays(year, month, &days, &names, &sample);
  QonYCalendarColour c = m_layout.m_crHoliday;
  // The index is held to the shorter of the two lists. The loop does not stop at a match, so when
  // a day is listed twice the last name is used.
  for (size_t i = 0; i < days.size() && i < names.size(); ++i)
    if (days[i] == day) text = names[i], c = m_layout.m_crHoliday;
  // The schedule's holiday is only a fallback for a day without a name from the month's list.
  if (text.empty()) {
    std::string holiday;
    GetScheduleTexts(year, month, day, &holiday, nullptr);
    if (!holiday.empty()) {
      text = holiday;
      c = m_layout.m_crSchedule;
      // Compared in characters, not bytes: three double-byte characters are six bytes but count as
      // 3, so they do not replace a sample of five single-byte letters.
      if (Characters(holiday) > Characters(sample)) sample = holiday;
    }
  }
  // The colour of a day's own element overrides both choices above, so this must come after them.
  if (element) c = element->holiday.colour;
  // Null tells the page that there is nothing to place.
  if (text.empty()) return nullptr;
  const Days& d = element ? *element : m_layout.m_defaultDay;
  return Label(d.holiday.font, c, text, sample, 0.0, nullptr);
}

QonYCalendarMetafile QonYCalendarMaker::MakeScheduleMetafile(int32_t year, int32_t month, int32_t day,
                                                             const Days* element) const {
  std::string title;
  GetScheduleTexts(year, month, day, nullptr, &title);
  if (title.empty()) return nullptr;
  std::vector<int32_t> days;
  std::vector<std::string> names;
  std::string sample;
  // The holiday sample is used here as well, so titles no longer than it share the scale of the
  // holiday labels; a longer title becomes its own sample. The colour comes from the schedule part
  // and does not follow the day's colour rules.
  GetMonthHolidays(year, month, &days, &names, &sample);
  if (Characters(title) > Characters(sample)) sample = title;
  const Days& d = element ? *element : m_layout.m_defaultDay;
  return Label(d.schedule.font, d.schedule.colour, title, sample, 0.0, nullptr);
}

// ---- pages ----

QonYCalendarMetafile QonYCalendarMaker::MakePage(int32_t year, int32_t month, const QonZRect* pageRect,
                                                 QonYCalendarMetafile* dayPictureLayer,
                                                 QonYCalendarMetafile* titleLayer,
                                                 QonYCalendarMetafile* pagePictureLayer) {
  // The list takes over before anything is stored or deleted here, because MakeListPage does those
  // steps itself.
  if (GetPageLayoutCount() >= 1 && GetLayoutMode() == 1)
    return MakeListPage(year, month, pageRect, dayPictureLayer, titleLayer, pagePictureLayer);
  // The page rectangle, year and month are kept in the maker because the cell and neighbour
  // queries answer for the page made last. A null rectangle means 500 by 500.
  m_rcPage = pageRect ? *pageRect : QonZRect(0, 0, 500, 500);
  m_nYear = year;
  m_nMonth = month;
  // The old layers must go before Close writes new handles over them, or they would leak.
  TakeLayer(dayPictureLayer), TakeLayer(titleLayer), TakeLayer(pagePictureLayer);
  PageSet set(m_rcPage, dayPictureLayer, titleLayer, pagePictureLayer);
  const QonZRect inner = Inner(m_rcPage);
  QonZRect titleArea, weekArea, dayArea;
  GetTitleRect(&titleArea, &inner);
  GetWeekRect(&weekArea, &inner);
  GetDayAreaRect(&dayArea, &inner);
  const int32_t w1 = DayOfWeek(year, month, 1), n = DaysInMonth(year, month);
  // A month before 1900 has no weekdays: no day cells.
  const int32_t rows = w1 < 0 ? 0 : GetSixRowMonths() ? 6 : (n + w1 + 6) / 7;
  // Contents of one metafile are painted in call order, so the page picture comes first and lies
  // under the labels.
  if (!inner.IsEmpty()) PageSet::Place(set.Or(set.page), GetPagePicture(), inner, 2);
  if (!titleArea.IsEmpty()) PageSet::Place(set.Or(set.title), MakeTitleMetafile(year, month), titleArea, GetTitleAlign());
  if (!weekArea.IsEmpty()) {
    const int64_t w = weekArea.Width();
    for (int32_t i = 0; i < 7; ++i) {
      // Multiplying before dividing spreads the remainder over the columns: in a width of 100,
      // column 3 starts at 42 and column 4 at 57, while each cell is 14 wide.
      const int32_t left = int32_t(weekArea.left + w * i / 7);
      const QonZRect cell(left, weekArea.top, int32_t(left + w / 7), weekArea.bottom);
      PageSet::Place(set.main.get(), MakeWeekHeaderMetafile(i), cell, GetWeekAlign());
    }
  }
  // Computed outside the test below because the grid lines need them as well.
  const int64_t W = dayArea.Width(), H = dayArea.Height();
  if (!dayArea.IsEmpty() && rows > 0) {
    // Starts below 1 to pass over the blanks before the 1st: with w1 = 3 the count begins at -2
    // and day 1 falls in column 3.
    int32_t d = 1 - w1;
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < 7; ++c, ++d) {
        const int32_t left = int32_t(dayArea.left + W * c / 7), top = int32_t(dayArea.top + H * r / rows);
        const QonZRect cell(left, top, int32_t(left + W / 7), int32_t(top + H / rows));
        // The day counter advances in the loop header, so skipping a blank cell keeps days and
        // columns in step.
        if (d < 1 || d > n) continue;
        Days element;
        // For a day without its own element the filled copy is dropped and null passed on, which
        // makes the label makers use the default day with computed colours.
        const bool own = GetDayElement(year, month, d, &element);
        const Days* e = own ? &element : nullptr;
        QonZRect numberArea, holidayArea, scheduleArea;
        GetNumberRect(&numberArea, &cell, e);
        GetHolidayRect(&holidayArea, &cell, e);
        GetScheduleRect(&scheduleArea, &cell, e);
        // Placed before the day's labels so that they stay readable on top of it when both go into
        // the main page.
        if (!cell.IsEmpty()) PageSet::Place(set.Or(set.day), GetDayPicture(year, month, d, e), cell, 2);
        if (!numberArea.IsEmpty()) {
          // The label answers where it must be played (its turned box).
          QonYCalendarMetafile number = MakeNumberMetafile(year, month, d, e, &numberArea);
          // Must follow the making of the number as a separate statement: that call may change
          // numberArea, and the placement has to see the result.
          PageSet::Place(set.main.get(), number, numberArea, GetNumberAlign(e));
        }
        if (!holidayArea.IsEmpty())
          PageSet::Place(set.main.get(), MakeHolidayMetafile(year, month, d, e), holidayArea, GetHolidayAlign(e));
        if (!scheduleArea.IsEmpty())
          PageSet::Place(set.main.get(), MakeScheduleMetafile(year, month, d, e), scheduleArea, GetScheduleAlign(e));
      }
  }
  // Frame and grid come last and go into the main page, over the labels already there.
  if (GetDrawFrame()) set.Frame(m_rcPage);
  if (GetDrawGrid()) {
    // Seven columns need eight lines, hence the inclusive bound.
    for (int32_t i = 0; i <= 7; ++i) {
      const int32_t x = int32_t(dayArea.left + W * i / 7);
      set.Line(x, dayArea.top, x, dayArea.bottom);
    }
    // The row test stands in the condition so that a month without rows skips the division by zero
    // below; it still gets its vertical lines.
    for (int32_t j = 0; rows > 0 && j <= rows; ++j) {
      const int32_t y = int32_t(dayArea.top + H * j / rows);
      set.Line(dayArea.left, y, dayArea.right, y);
    }
  }
  return set.Close(dayPictureLayer, titleLayer, pagePictureLayer);
}

QonYCalendarMetafile QonYCalendarMaker::MakeListPage(int32_t year, int32_t month, const QonZRect* pageRect,
                                                     QonYCalendarMetafile* dayPictureLayer,
                                                     QonYCalendarMetafile* titleLayer,
                                                     QonYCalendarMetafile* pagePictureLayer) {
  // Stored here too, since MakePage returns into this method before its own assignments.
  m_rcPage = pageRect ? *pageRect : QonZRect(0, 0, 500, 500);
  m_nYear = year;
  m_nMonth = month;
  TakeLayer(dayPictureLayer), TakeLayer(titleLayer), TakeLayer(pagePictureLayer);
  PageSet set(m_rcPage, dayPictureLayer, titleLayer, pagePictureLayer);
  const QonZRect inner = Inner(m_rcPage);
  QonZRect titleArea, weekArea, dayArea;
  GetTitleRect(&titleArea, &inner);
  GetWeekRect(&weekArea, &inner);
  GetDayAreaRect(&dayArea, &inner);
  // The list draws no weekday header, so the header's strip is joined to the day area and used for
  // rows.
  const QonZRect list = weekArea.GetUnionRect(dayArea);
  // Rounded up, so an odd month has its extra day in the left column: 31 days give 16 rows. The
  // geometry code halves the month the same way.
  const int32_t n = DaysInMonth(year, month), k = (n + 1) / 2;
  if (!inner.IsEmpty()) PageSet::Place(set.Or(set.page), GetPagePicture(), inner, 2);
  if (!titleArea.IsEmpty()) PageSet::Place(set.Or(set.title), MakeTitleMetafile(year, month), titleArea, GetTitleAlign());
  if (!list.IsEmpty() && k > 0) {
    const int64_t W = list.Width(), H = list.Height();
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t r = 0; r < k; ++r) {
        const int32_t d = 1 + c * k + r;
        // In a month of 31 days the last slot on the right computes 1 + 16 + 15 = 32 and stays
        // empty.
        if (d > n) continue;
        QonZRect row;
        // The inset of 2 and the width reduced by 5 keep the columns apart: a list 490 wide
        // starting at 0 has rows from 2 to 242 and from 247 to 487.
        row.SetOriginSize(int32_t(list.left + W * c / 2 + 2), int32_t(list.top + H * r / k), int32_t(W / 2 - 5),
                          int32_t(H / k));
        Days element;
        const bool own = GetDayElement(year, month, d, &element);
        const Days* e = own ? &element : nullptr;
        // The row is split by fixed shares of 100: 10 for the number, 10 for the weekday, 40 each
        // for holiday and schedule. The areas set in the layout for grid cells are not consulted
        // here, though the alignments still are.
        const QonZRect numberArea = MapAreaRect(row, QonZRect(0, 0, 10, 100));
        const QonZRect weekdayArea = MapAreaRect(row, QonZRect(10, 0, 20, 100));
        const QonZRect holidayArea = MapAreaRect(row, QonZRect(20, 0, 60, 100));
        const QonZRect scheduleArea = MapAreaRect(row, QonZRect(60, 0, 100, 100));
        if (!numberArea.IsEmpty()) {
          // In the list the day picture fills the number's area, not the whole row, and is placed
          // before the number so that it lies beneath.
          PageSet::Place(set.Or(set.day), GetDayPicture(year, month, d, e), numberArea, 2);
          // A copy, because the number maker may change its target while the row's own area stays
          // as computed.
          QonZRect target = numberArea;
          QonYCalendarMetafile number = MakeNumberMetafile(year, month, d, e, &target);
          PageSet::Place(set.main.get(), number, target, GetNumberAlign(e));
        }
        if (!weekdayArea.IsEmpty())
          PageSet::Place(set.main.get(), MakeWeekdayMetafile(year, month, d, e), weekdayArea, GetWeekAlign());
        if (!holidayArea.IsEmpty())
          PageSet::Place(set.main.get(), MakeHolidayMetafile(year, month, d, e), holidayArea, GetHolidayAlign(e));
        if (!scheduleArea.IsEmpty())
          PageSet::Place(set.main.get(), MakeScheduleMetafile(year, month, d, e), scheduleArea, GetScheduleAlign(e));
        // Reached only for slots that hold a day, so the empty slot of an odd month gets no line.
        if (GetDrawGrid()) set.Line(row.left, row.bottom, row.right, row.bottom);
      }
  }
  if (GetDrawFrame()) set.Frame(m_rcPage);
  return set.Close(dayPictureLayer, titleLayer, pagePictureLayer);
}
