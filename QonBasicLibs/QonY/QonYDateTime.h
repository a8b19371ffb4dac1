// A local date and time as a day count: days since 1899-12-30 with the time
// of day as the fraction (the form spreadsheets and automation interfaces
// use), with a status (0 = valid).
#pragma once

#include <cstdint>

class QonYDateTime {
public:
  QonYDateTime() = default;
  explicit QonYDateTime(double days) : value_(days) {}
  virtual ~QonYDateTime() = default;

  // The current local time in whole seconds; true when valid.
  bool SetCurrentTime();
  static QonYDateTime GetCurrentTime();
  // From calendar fields (month 1-12); an impossible date marks the value
  // invalid and gives false.
  bool SetDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

  double GetValue() const { return value_; }
  void SetValue(double days) {
    value_ = days;
    status_ = 0;
  }
  int32_t GetStatus() const { return status_; }
  void SetStatus(int32_t status) { status_ = status; }
  bool IsValid() const { return status_ == 0; }

  // The calendar parts, or -1 when the value is not valid.
  int32_t GetYear() const;
  int32_t GetMonth() const;
  int32_t GetDay() const;
  int32_t GetHour() const;
  int32_t GetMinute() const;
  int32_t GetSecond() const;

  // Days since 1899-12-30 of a civil date, and back (proleptic Gregorian).
  static int64_t DaysFromCivil(int64_t year, int32_t month, int32_t day);
  static void CivilFromDays(int64_t days, int64_t* year, int32_t* month, int32_t* day);

private:
  // Whole day and second of the day; false when invalid or out of range.
  bool Split(int64_t* day, int32_t* secondOfDay) const;

  double value_ = 0.0;
  int32_t status_ = 0;
};
