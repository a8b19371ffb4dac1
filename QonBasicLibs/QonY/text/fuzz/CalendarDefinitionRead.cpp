// Fuzz target: any bytes as the calendar definition file are loaded into the
// preset tables and asked for labels and holidays; every answer stays inside
// its buffer bounds and the tables inside their 32 entries.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/CalendarDates.h"
#include "QonBasicLibs/QonY/text/QonYCalendarMakerDataManager.h"

namespace {
// mkdtemp fills in the X's in place, so this array must stay writable; RemoveDir later reads the
// finished name from it.
char gDir[] = "/tmp/qon_calfuzz_XXXXXX";
// Runs at process exit. The file goes first because rmdir refuses a directory that is not empty.
void RemoveDir() {
  unlink((std::string(gDir) + "/CalendarData.ini").c_str());
  rmdir(gDir);
}
// The static lambda makes the directory once per process, and later inputs overwrite the same
// file. If mkdtemp fails, the path stays empty for the whole run and the target returns before it
// opens a file.
std::string FilePath() {
  static const std::string path = [] {
    if (!mkdtemp(gDir)) return std::string();
    atexit(RemoveDir);
    return std::string(gDir) + "/CalendarData.ini";
  }();
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string path = FilePath();
  if (path.empty()) return 0;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  QonYCalendarMakerDataManager::SetFilePath(path.c_str());
  // The manager is called without an object, so no new instance gives a fresh start: the defaults
  // are set again for each input, before Load reads the file.
  QonYCalendarMakerDataManager::SetDefaults();
  QonYCalendarMakerDataManager::Load();
  const int32_t all = QonYCalendarMakerDataManager::GetAllAreaTypeCount();
  const int32_t day = QonYCalendarMakerDataManager::GetDayAreaTypeCount();
  if (all < 1 || all > 32 || day < 1 || day > 32) abort();
  if (QonYCalendarMakerDataManager::GetDefaultFont().size() > 127) abort();
  std::string sizing;
  for (int32_t type = 0; type < 2; ++type) {
    QonYCalendarMakerDataManager::GetYearLabel(2005, 7, type, &sizing);
    QonYCalendarMakerDataManager::GetWeekLabel(3, type, &sizing);
  }
  std::vector<int32_t> days;
  std::vector<std::string> names;
  for (int32_t month = 1; month <= 12; ++month) {
    GetMonthHolidays(2005, month, &days, &names, &sizing);
    // Entry i of names belongs to entry i of days, so the two lists must be equally long.
    if (days.size() != names.size()) abort();
    for (const std::string& n : names)
      if (n.size() > 255) abort();
  }
  int32_t t;
  QonYCalendarMakerDataManager::GetAllAreaDefault(&t);
  QonYCalendarMakerDataManager::GetDayAreaDefault(&t);
  return 0;
}
