// The schedule and personal holiday texts of one date, from "Schedule.ini"
// (one section per date named "%4d/%2d/%2d", keys "Title" and "Holiday",
// code page 932 texts of up to 511 bytes).
//
// The schedule folder is process-wide: the first date set fixes it, to the
// folder given or else the program's folder; it never changes afterwards.
// The file is never looked for in the current directory.
#pragma once

#include <cstdint>
#include <string>

class QonYSchedule {
public:
  QonYSchedule() = default;
  virtual ~QonYSchedule() = default;

  // Checks the date (month 0 to 12, day 1 up to the month's length; month 0
  // counts as 31 days), stores it and reads its texts. False, changing
  // nothing (the folder included), for an invalid date.
  bool SetDate(int32_t year, int32_t month, int32_t day, const char* folder);
  std::string GetTitle() const { return title_; }
  std::string GetHoliday() const { return holiday_; }
  int32_t GetYear() const { return year_; }
  int32_t GetMonth() const { return month_; }
  int32_t GetDay() const { return day_; }

  // The schedule folder, empty until the first date is set.
  static std::string GetFolder();
  // Test-only: empties the schedule folder.
  static void ResetFolderForTesting();

private:
  int32_t year_ = 0;
  int32_t month_ = 0;
  int32_t day_ = 0;
  std::string title_;
  std::string holiday_;
};
