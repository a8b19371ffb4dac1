// The schedule and personal holiday texts of one date, from "Schedule.ini"
// (one section per date named "%4d/%2d/%2d", keys "Title" and "Holiday", code
// page 932 texts of up to 511 bytes).
#include "QonBasicLibs/QonY/text/QonYSchedule.h"

#include <cstdio>
#include <mutex>

#include "QonBasicLibs/QonY/QonYPrivateProfile.h"
#include "QonBasicLibs/QonY/text/CalendarDates.h"
#include "platform/DynamicLibrary.h"

namespace {
std::mutex gFolderMutex;
std::string gFolder;
constexpr uint32_t kTextBuf = 512;
}  // namespace

bool QonYSchedule::SetDate(int32_t year, int32_t month, int32_t day, const char* folder) {
  if (month < 0 || month > 12 || day < 1) return false;
  if (day > (month == 0 ? 31 : DaysInMonth(year, month))) return false;
  year_ = year;
  month_ = month;
  day_ = day;
  title_.clear();
  holiday_.clear();
  std::string dir;
  {
    std::lock_guard<std::mutex> lock(gFolderMutex);
    if (gFolder.empty()) {
      gFolder = folder && *folder ? folder : plat::ProgramFolder();
      while (gFolder.size() > 1 && gFolder.back() == '/') gFolder.pop_back();
    }
    dir = gFolder;
  }
  // Without any folder there is no file to read: never the current directory.
  if (dir.empty()) return true;
  char section[48];
  snprintf(section, sizeof section, "%4d/%2d/%2d", year, month, day);
  const std::string path = dir + "/Schedule.ini";
  title_ = QonYGetPrivateProfileString(section, "Title", path.c_str(), kTextBuf);
  holiday_ = QonYGetPrivateProfileString(section, "Holiday", path.c_str(), kTextBuf);
  return true;
}

std::string QonYSchedule::GetFolder() {
  std::lock_guard<std::mutex> lock(gFolderMutex);
  return gFolder;
}

void QonYSchedule::ResetFolderForTesting() {
  std::lock_guard<std::mutex> lock(gFolderMutex);
  gFolder.clear();
}
