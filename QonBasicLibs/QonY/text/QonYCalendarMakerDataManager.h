// Reader of the calendar definition file "CalendarData.ini" beside the
// program: the layout presets of the pages (process-wide tables that hold
// built-in defaults until Load), the default font, the year and week label
// formats and the holiday definitions. Texts are code page 932 bytes.
//
// The file is read through the profile reader, which keeps one parse per
// file; the label and holiday questions therefore read the file as it is
// now without parsing it again each time. Every read is bounded by its
// buffer (64 characters, 256 for holiday definitions), as the file's
// values are cut to it.
//
// Load and SetFilePath are meant for the first page maker of the process
// (one thread); the table readers may then be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZRect.h"

class QonYCalendarMakerDataManager {
public:
  static constexpr int32_t kMaxTypes = 32;
  static constexpr size_t kFontFaceSize = 128;

  virtual ~QonYCalendarMakerDataManager() = default;

  // The definition file: the program folder's "CalendarData.ini" unless a
  // path was set (null goes back to it).
  static std::string FilePath();
  static void SetFilePath(const char* path);

  // Fills the tables with the built-in defaults (they hold them from start).
  static void SetDefaults();
  // Reads the file into the tables; what it does not define stays.
  static void Load();
  // True when all four edge keys of the base key are present; only then is
  // out written.
  static bool ReadRect(const char* section, const char* baseKey, QonZRect* out, const char* path);
  // True when "AREA_ALL_AREA_TYPE_DEF" (resp. "AREA_DAY_AREA_TYPE_DEF") is
  // present; the type is its integer value. False for a null output.
  static bool GetAllAreaDefault(int32_t* type);
  static bool GetDayAreaDefault(int32_t* type);

  // Table readers; an index outside 0..31 gives the empty rectangle and 0.
  static int32_t GetAllAreaTypeCount();
  static QonZRect GetAllAreaYearRect(int32_t type);
  static QonZRect GetAllAreaWeekRect(int32_t type);
  static QonZRect GetAllAreaDaysRect(int32_t type);
  static int32_t GetDayAreaTypeCount();
  static QonZRect GetDayAreaNumberRect(int32_t type);
  static QonZRect GetDayAreaHolidayRect(int32_t type);
  static QonZRect GetDayAreaScheduleRect(int32_t type);
  static double GetDayAreaNumberAngle(int32_t type);
  static std::string GetDefaultFont();

  // "YEAR_TYPE_NUM" and "WEEK_TYPE_NUM" (0 when absent).
  static int32_t GetYearTypeCount();
  static int32_t GetWeekTypeCount();
  // Title text of a year type of the file; the sizing text when asked.
  static std::string GetYearLabel(int32_t year, int32_t month, int32_t yearType, std::string* sizing);
  // Weekday name (0 = Sunday) of a week type of the file, empty when absent;
  // the sizing text only when the type has a "_MAX" key.
  static std::string GetWeekLabel(int32_t weekday, int32_t weekType, std::string* sizing);
  // "HOLYDAY_DEFINE_USE" is exactly "ON" and the year is not before a
  // present "HOLYDAY_DEFINE_START_YEAR".
  static bool IsHolidayDefinitionUsed(int32_t year);
  // The month's holidays from the definitions, in the order found; false,
  // changing nothing, when either array is missing.
  static bool GetHolidays(int32_t year, int32_t month, std::vector<int32_t>* days, std::vector<std::string>* names,
                          std::string* sizingName);
};
