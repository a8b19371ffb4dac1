// Day elements, picture references, inside pictures and the day colours of
// the page maker.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "QonBasicLibs/QonY/text/CalendarDates.h"
#include "QonBasicLibs/QonY/text/QonYCalendarMaker.h"
#include "QonBasicLibs/QonY/text/QonYSchedule.h"

using Days = tagQONYCALENDARMAKER_ELEMENT_DAYS;
using Picture = tagQONYCALENDARMAKER_ELEMENT_PICTURE;

namespace {

bool SameDate(const Days& d, int32_t year, int32_t month, int32_t day) {
  return d.nYear == year && d.nMonth == month && d.nDay == day;
}

// Asks for the whole month's holidays and looks the day up in the list; the names are fetched only
// because the call fills both lists.
bool IsHoliday(int32_t year, int32_t month, int32_t day) {
  std::vector<int32_t> days;
  std::vector<std::string> names;
  GetMonthHolidays(year, month, &days, &names, nullptr);
  return std::find(days.begin(), days.end(), day) != days.end();
}

// The size is taken from the stored field, not from the argument, so a path cut to the field is
// measured as the shorter path it has become. A null path empties the field and gives size 0.
void SetPicturePath(Picture& p, const char* path) {
  QonYCopyCalendarText(p.szPath, sizeof p.szPath, path);
  p.nFileSize = QonYCalendarMaker::PictureFileSize(p.szPath);
}

}  // namespace

// Gives 0 for a null or empty path, for one that cannot be queried and for what is not a regular
// file, such as a folder. The result keeps the low 32 bits of the length, the width of the
// record's size field.
uint32_t QonYCalendarMaker::PictureFileSize(const char* path) {
  struct stat st;
  if (!path || !*path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return uint32_t(uint64_t(st.st_size));
}

void QonYCalendarMaker::GetScheduleTexts(int32_t year, int32_t month, int32_t day, std::string* holiday,
                                         std::string* title) const {
  ::QonYSchedule schedule;
  // When SetDate fails, both requested texts become empty instead of keeping their old contents; a
  // null output is skipped.
  const bool found = schedule.SetDate(year, month, day, nullptr);
  if (holiday) *holiday = found ? schedule.GetHoliday() : std::string();
  if (title) *title = found ? schedule.GetTitle() : std::string();
}

// Later tests overwrite earlier ones, so the order is the precedence: weekday, Saturday or Sunday,
// schedule holiday, month holiday. A Sunday that is in both holiday sources ends with m_crHoliday.
// Before 1900 the weekday is not asked for and the plain weekday colour is the start.
QonYCalendarColour QonYCalendarMaker::GetDayColour(int32_t year, int32_t month, int32_t day) const {
  QonYCalendarColour c = m_layout.m_crWeekday;
  if (year >= 1900) {
    const int32_t weekday = DayOfWeek(year, month, day);
    if (weekday == 6) c = m_layout.m_crSaturday;
    if (weekday == 0) c = m_layout.m_crSunday;
  }
  std::string holiday;
  GetScheduleTexts(year, month, day, &holiday, nullptr);
  if (!holiday.empty()) c = m_layout.m_crSchedule;
  if (IsHoliday(year, month, day)) c = m_layout.m_crHoliday;
  return c;
}

// Replaces the element of the same date in place, otherwise appends, and so adds no second element
// for a date. The lookup and the removal below rely on this: one searches from the front, the
// other from the back, and both stop at the first match.
void QonYCalendarMaker::SetDayElement(const Days& element) {
  for (Days& d : m_arDays)
    if (SameDate(d, element.nYear, element.nMonth, element.nDay)) {
      d = element;
      return;
    }
  m_arDays.push_back(element);
}

// The lists stay parallel: index i of each belongs to the same element. Without append they are
// cleared before the test for no elements, so a false result leaves them empty rather than stale.
bool QonYCalendarMaker::GetDayElementDates(std::vector<uint32_t>* years, std::vector<uint32_t>* months,
                                           std::vector<uint32_t>* days, bool append) const {
  if (!append) {
    for (std::vector<uint32_t>* a : {years, months, days})
      if (a) a->clear();
  }
  if (m_arDays.empty()) return false;
  for (const Days& d : m_arDays) {
    if (years) years->push_back(uint32_t(d.nYear));
    if (months) months->push_back(uint32_t(d.nMonth));
    if (days) days->push_back(uint32_t(d.nDay));
  }
  return true;
}

// True means the date has an element of its own. False still fills out, with a copy of the default
// day carrying the date and its computed colours, so callers must use the result to tell the two
// apart.
bool QonYCalendarMaker::GetDayElement(int32_t year, int32_t month, int32_t day, Days* out) const {
  for (const Days& d : m_arDays)
    if (SameDate(d, year, month, day)) {
      if (out) *out = d;
      return true;
    }
  if (!out) return false;
  Days filled = m_layout.m_defaultDay;
  filled.nYear = year;
  filled.nMonth = month;
  filled.nDay = day;
  filled.number.colour = GetDayColour(year, month, day);
  std::string holiday;
  GetScheduleTexts(year, month, day, &holiday, nullptr);
  // Same precedence as the holiday label: the schedule colour only when the name comes from the
  // schedule alone.
  filled.holiday.colour =
      !holiday.empty() && !IsHoliday(year, month, day) ? m_layout.m_crSchedule : m_layout.m_crHoliday;
  *out = filled;
  return false;
}

void QonYCalendarMaker::RemoveDayElement(int32_t year, int32_t month, int32_t day) {
  for (size_t i = m_arDays.size(); i-- > 0;)
    if (SameDate(m_arDays[i], year, month, day)) {
      m_arDays.erase(m_arDays.begin() + std::ptrdiff_t(i));
      return;
    }
}

// Swapping with an empty vector also releases the storage, which clear() would not have to do.
void QonYCalendarMaker::RemoveAllDayElements() { std::vector<Days>().swap(m_arDays); }

// ---- pictures ----

QonYCalendarMetafile QonYCalendarMaker::OpenPicture(const char* path) const {
  // A file that opens wins; otherwise the same text is looked up as the name of an inside picture.
  // The result is the caller's to delete.
  QonYCalendarMetafile m = path && *path ? QonYCalendarOpenMetafile(path, kMaxPictureFileBytes) : nullptr;
  return m ? m : CopyInsidePicture(path ? path : "");
}

void QonYCalendarMaker::SetPagePicturePath(const char* path) { SetPicturePath(m_layout.m_pagePicture, path); }

QonYCalendarMetafile QonYCalendarMaker::GetPagePicture() const { return OpenPicture(m_layout.m_pagePicture.szPath); }

// Changes the default day only; elements already stored keep the path copied into them.
void QonYCalendarMaker::SetDayPicturePath(const char* path) {
  SetPicturePath(m_layout.m_defaultDay.number.picture2, path);
}

// The date has no influence: the path comes from the given element, or from the default day when
// it is null.
QonYCalendarMetafile QonYCalendarMaker::GetDayPicture(int32_t, int32_t, int32_t, const Days* element) const {
  return OpenPicture((element ? *element : m_layout.m_defaultDay).number.picture2.szPath);
}

// Paths are compared byte for byte, so another spelling of the same file does not match. A null
// new path empties the matching fields.
void QonYCalendarMaker::ReplacePicturePath(const char* oldPath, const char* newPath) {
  if (!oldPath) return;
  if (std::strcmp(m_layout.m_pagePicture.szPath, oldPath) == 0) SetPagePicturePath(newPath);
  if (std::strcmp(m_layout.m_defaultDay.number.picture2.szPath, oldPath) == 0) SetDayPicturePath(newPath);
  for (Days& d : m_arDays) {
    Picture& p = d.number.picture2;
    if (std::strcmp(p.szPath, oldPath) == 0) QonYCopyCalendarText(p.szPath, sizeof p.szPath, newPath);
  }
}

QonYCalendarMetafile QonYCalendarMaker::CopyInsidePicture(const char* name) const {
  if (!name) return nullptr;
  // Searched from the end, so among equal names the later entry wins. The caller gets a copy and
  // can delete it without touching the stored picture.
  for (size_t i = m_arInsidePictures.size(); i-- > 0;)
    if (std::strcmp(m_arInsidePictures[i].szName, name) == 0)
      return QonYCalendarCopyMetafile(m_arInsidePictures[i].hMetafile);
  return nullptr;
}

uint32_t QonYCalendarMaker::GetInsidePictureSize(const char* name) const {
  if (!name) return 0;
  // Same search order as CopyInsidePicture, so the size belongs to the picture that one would
  // copy.
  for (size_t i = m_arInsidePictures.size(); i-- > 0;)
    if (std::strcmp(m_arInsidePictures[i].szName, name) == 0) return m_arInsidePictures[i].nFileSize;
  return 0;
}
