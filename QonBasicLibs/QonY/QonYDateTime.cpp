// Day-count dates: conversions between the day count and calendar fields.
#include "QonBasicLibs/QonY/QonYDateTime.h"

#include <cmath>
#include <ctime>

namespace {
// Days from 1970-01-01 to 1899-12-30 subtracted: 1970-01-01 is day 25569.
constexpr int64_t kUnixEpochDay = 25569;
constexpr double kMaxDays = 2958465.0;  // 9999-12-31
constexpr double kMinDays = -657434.0;  // 0100-01-01
}  // namespace

// Counts in years that begin in March, so that a leap day is the last day of its year, and in eras
// of 400 years or 146097 days. For 1970-01-01 the year becomes 1969, era 4, year of era 369, day
// of year 306 and day of era 135080; 584388 + 135080 - 719468 + 25569 is 25569.
int64_t QonYDateTime::DaysFromCivil(int64_t y, int32_t m, int32_t d) {
  y -= m <= 2;
  // Division rounds towards zero, so a negative year is shifted first to get the era below it.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + kUnixEpochDay;
}

// The inverse of DaysFromCivil. Day 0 gives era 4, day of era 109511, year of era 299 and day of
// year 304, which is 1899-12-30.
void QonYDateTime::CivilFromDays(int64_t days, int64_t* year, int32_t* month, int32_t* day) {
  int64_t z = days - kUnixEpochDay + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Five months from March on have 153 days together, so this finds the month from 0 for March to
  // 11 for February. January and February belong to the next calendar year, hence the added 1
  // below.
  int64_t mp = (5 * doy + 2) / 153;
  int32_t d = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  int32_t m = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  *year = yoe + era * 400 + (m <= 2);
  *month = m;
  *day = d;
}

bool QonYDateTime::SetDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                               int32_t second) {
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month is tested before it indexes the table. February has 29 there, so the 29th needs the
  // separate leap test: 1900-02-29 is refused and 2000-02-29 accepted.
  bool ok = year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1] &&
            !(month == 2 && day == 29 && !leap) && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 &&
            second >= 0 && second < 60;
  if (!ok) {
    // A refused date does not keep the earlier value: the status makes Split fail, and the getters
    // then return -1.
    value_ = 0.0;
    status_ = 1;
    return false;
  }
  int64_t d = DaysFromCivil(year, month, day);
  double frac = (hour * 3600 + minute * 60 + second) / 86400.0;
  // Before the zero day the fraction still counts forward from midnight,
  // written with the day's sign: -1.25 is 1899-12-29 06:00.
  value_ = d >= 0 ? static_cast<double>(d) + frac : static_cast<double>(d) - frac;
  status_ = 0;
  return true;
}

bool QonYDateTime::SetCurrentTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local)) {
    status_ = 1;
    return false;
  }
  // The C library counts years from 1900 and months from 0, unlike SetDateTime.
  return SetDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                     local.tm_sec);
}

QonYDateTime QonYDateTime::GetCurrentTime() {
  QonYDateTime t;
  // The result is not checked here; a failure stays in the status of the returned object.
  t.SetCurrentTime();
  return t;
}

bool QonYDateTime::Split(int64_t* day, int32_t* secondOfDay) const {
  // The extra day at each end lets in the time of day on the last and first dates, such as
  // 2958465.75 for 9999-12-31 18:00.
  if (status_ != 0 || !std::isfinite(value_) || value_ > kMaxDays + 1 || value_ < kMinDays - 1) return false;
  // Truncating towards zero matches the way SetDateTime writes days before the zero day: -1.25
  // splits into day -1 and 0.25, which is 21600 seconds or 06:00.
  double whole = std::trunc(value_);
  int64_t d = static_cast<int64_t>(whole);
  int64_t s = std::llround(std::fabs(value_ - whole) * 86400.0);
  if (s >= 86400) {  // rounding reached the next midnight
    s -= 86400;
    d += value_ >= 0 ? 1 : -1;
  }
  *day = d;
  *secondOfDay = static_cast<int32_t>(s);
  return true;
}

// Defines one getter that splits the value anew and returns expr, which may use y, m, dd and s.
// The casts to void keep the compiler from warning about those that an expr leaves out.
#define QONY_DATE_PART(Name, expr)              \
  int32_t QonYDateTime::Name() const {          \
    int64_t d;                                  \
    int32_t s;                                  \
    if (!Split(&d, &s)) return -1;              \
    int64_t y;                                  \
    int32_t m, dd;                              \
    CivilFromDays(d, &y, &m, &dd);              \
    (void)y, (void)m, (void)dd, (void)s;        \
    return static_cast<int32_t>(expr);          \
  }

// For 45296 seconds the last three give 12, 34 and 56.
QONY_DATE_PART(GetYear, y)
QONY_DATE_PART(GetMonth, m)
QONY_DATE_PART(GetDay, dd)
QONY_DATE_PART(GetHour, s / 3600)
QONY_DATE_PART(GetMinute, s / 60 % 60)
QONY_DATE_PART(GetSecond, s % 60)
#undef QONY_DATE_PART
