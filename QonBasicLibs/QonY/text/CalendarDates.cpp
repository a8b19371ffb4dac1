// Gregorian date arithmetic of the calendar pages and the holidays of a month.
#include "QonBasicLibs/QonY/text/CalendarDates.h"

#include <algorithm>

#include "QonBasicLibs/QonY/text/QonYCalendarMakerDataManager.h"

namespace {

bool IsLeap(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Built-in holiday names, code page 932.
const char kNewYear[] = "\x8C\xB3\x93\xFA";
// Names are kept as bytes, since the callers expect code page 932 whatever the encoding of this
// source.
const char kComingOfAge[] = "\x90\xAC\x90\x6C\x82\xCC\x93\xFA";
const char kFoundation[] = "\x8C\x9A\x8D\x91\x8B\x4C\x94\x4F\x82\xCC\x93\xFA";
const char kVernal[] = "\x8F\x74\x95\xAA\x82\xCC\x93\xFA";
const char kEmperor[] = "\x93\x56\x8D\x63\x92\x61\x90\xB6\x93\xFA";
const char kGreenery[] = "\x82\xDD\x82\xC7\x82\xE8\x82\xCC\x93\xFA";
const char kShowa[] = "\x8F\xBA\x98\x61\x82\xCC\x93\xFA";
const char kConstitution[] = "\x8C\x9B\x96\x40\x8B\x4C\x94\x4F\x93\xFA";
const char kChildren[] = "\x82\xB1\x82\xC7\x82\xE0\x82\xCC\x93\xFA";
const char kMarine[] = "\x8A\x43\x82\xCC\x93\xFA";
const char kAged[] = "\x8C\x68\x98\x56\x82\xCC\x93\xFA";
const char kAutumnal[] = "\x8F\x48\x95\xAA\x82\xCC\x93\xFA";
const char kSports[] = "\x91\xCC\x88\xE7\x82\xCC\x93\xFA";
const char kCulture[] = "\x95\xB6\x89\xBB\x82\xCC\x93\xFA";
const char kLabour[] = "\x8B\xCE\x98\x4A\x8A\xB4\x8E\xD3\x82\xCC\x93\xFA";
const char kBetween[] = "\x8D\x91\x96\xAF\x82\xCC\x8B\x78\x93\xFA";
const char kSubstitute[] = "\x90\x55\x91\xD6";

// The day of March or September on which the equinox falls, depending on the base. The yearly
// drift is added to the 1980 base and truncated, then one day is taken off per four years. For
// 2024 and base 20.8431: y = 44, 20.8431 + 10.6565 = 31.4996, truncated to 31, minus 11 gives 20.
int32_t Equinox(int32_t year, double base) {
  const int32_t y = year - 1980;
  return static_cast<int32_t>(base + 0.242194 * y) - y / 4;
}

}  // namespace

int32_t DaysInMonth(int32_t year, int32_t month) {
  if (month == 2) return IsLeap(year) ? 29 : 28;
  if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
  return 31;
}

int32_t DayOfWeek(int32_t year, int32_t month, int32_t day) {
  if (year < 1900) return -1;
  // Days from 1 January 1900 in 64 bits, so that far years cannot overflow.
  const int64_t y = year - 1;
  // Leap days between 1900 and the start of the year: those up to the previous year less the 460
  // up to 1899. For 2024 this is 490 - 460 = 30, so n = 365 * 124 + 30 = 45290, a multiple of 7,
  // and 1 January is a Monday.
  const int64_t leaps = (y / 4 - y / 100 + y / 400) - (1899 / 4 - 1899 / 100 + 1899 / 400);
  int64_t n = 365 * int64_t(year - 1900) + leaps;
  for (int32_t m = 1; m < month && m <= 12; ++m) n += DaysInMonth(year, m);
  // The day may lie outside the month: it simply counts on or back from the first. A negative sum
  // leaves a negative remainder, which is moved into 0..6.
  const int64_t r = (n + day) % 7;  // 1 January 1900 (n 0, day 1) is a Monday
  return static_cast<int32_t>(r < 0 ? r + 7 : r);
}

int32_t SecondMonday(int32_t year, int32_t month) {
  // Indexed by the weekday of the first. If that is a Sunday, Mondays fall on 2 and 9; if a
  // Tuesday, on 7 and 14. The -1 for early years must be caught before indexing.
  static const int32_t kTable[7] = {9, 8, 14, 13, 12, 11, 10};
  const int32_t w = DayOfWeek(year, month, 1);
  return w < 0 ? -1 : kTable[w];
}

bool GetMonthHolidays(int32_t year, int32_t month, std::vector<int32_t>* days, std::vector<std::string>* names,
                      std::string* sizingName) {
  if (!days || !names) return false;
  days->clear();
  names->clear();
  // A year covered by the definition file takes its holidays from there alone; neither the
  // built-in days nor the substitute and in-between rules below are applied.
  if (QonYCalendarMakerDataManager::IsHolidayDefinitionUsed(year))
    return QonYCalendarMakerDataManager::GetHolidays(year, month, days, names, sizingName);
  auto add = [&](int32_t d, const char* name) {
    days->push_back(d);
    names->push_back(name);
  };
  auto in = [](int32_t y, int32_t a, int32_t b) { return y >= a && y <= b; };
  auto has = [&](int32_t d) { return std::find(days->begin(), days->end(), d) != days->end(); };
  switch (month) {
    case 1:
      add(1, kNewYear);
      if (in(year, 1980, 1999)) add(15, kComingOfAge);
      if (in(year, 2000, 2037)) add(SecondMonday(year, 1), kComingOfAge);
      break;
    case 2: add(11, kFoundation); break;
    case 3: add(Equinox(year, 20.8431), kVernal); break;
    case 4:
      if (in(year, 1980, 1988)) add(29, kEmperor);
      if (in(year, 1989, 2006)) add(29, kGreenery);
      if (in(year, 2007, 2037)) add(29, kShowa);
      break;
    case 5:
      add(3, kConstitution);
      // From 1986 to 2006 the 4th is not listed here but can still come from the rules below, as
      // the day between the 3rd and the 5th or as a substitute.
      if (in(year, 2007, 2037)) add(4, kGreenery);
      add(5, kChildren);
      break;
    case 7:
      if (in(year, 1996, 2002)) add(20, kMarine);
      if (in(year, 2003, 2037)) add(SecondMonday(year, 7) + 7, kMarine);
      break;
    case 9:
      if (in(year, 1980, 2002)) add(15, kAged);
      if (in(year, 2003, 2037)) add(SecondMonday(year, 9) + 7, kAged);
      add(Equinox(year, 23.2488), kAutumnal);
      break;
    case 10:
      if (in(year, 1980, 1999)) add(10, kSports);
      if (in(year, 2000, 2037)) add(SecondMonday(year, 10), kSports);
      break;
    case 11:
      add(3, kCulture);
      add(23, kLabour);
      break;
    case 12:
      if (in(year, 1989, 2037)) add(23, kEmperor);
      break;
    default: break;
  }
  if (sizingName) *sizingName = kLabour;
  if (in(year, 1980, 2006)) {
    for (size_t i = 0; i < days->size(); ++i) {
      // Copied out, and the loop runs by index, because add may reallocate the array being walked.
      // Added days are Mondays, so they trigger nothing further.
      const int32_t d = (*days)[i];
      if (DayOfWeek(year, month, d) == 0 && !has(d + 1)) add(d + 1, kSubstitute);
    }
  } else if (in(year, 2007, 2037)) {
    const int32_t last = DaysInMonth(year, month);
    for (size_t i = 0; i < days->size(); ++i) {
      if (DayOfWeek(year, month, (*days)[i]) != 0) continue;
      // From 2007 the substitute moves past a run of holidays. In May 2009 the 3rd is a Sunday and
      // the 4th and 5th are taken, so the 6th is added.
      int32_t d = (*days)[i] + 1;
      while (d <= last && has(d)) ++d;
      if (d <= last) add(d, kSubstitute);
    }
  }
  if (in(year, 1986, 2037)) {
    // The count is fixed first so that days added here form no new pairs. This pass must follow
    // the substitutes, since a substitute already occupying the middle day blocks it. Example: in
    // September 2009 the 21st and 23rd are holidays, so the 22nd is added.
    const size_t n = days->size();
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) {
        // Substitutes are recognised by their name's text, so that name must differ from every
        // real holiday's.
        if ((*names)[i] == kSubstitute || (*names)[j] == kSubstitute) continue;
        const int32_t d = (*days)[i];
        if ((*days)[j] - d == 2 && !has(d + 1) && DayOfWeek(year, month, d + 1) != 0) add(d + 1, kBetween);
      }
  }
  return true;
}
