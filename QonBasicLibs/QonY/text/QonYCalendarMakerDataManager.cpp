// Reader of the calendar definition file "CalendarData.ini" beside the
// program.
#include "QonBasicLibs/QonY/text/QonYCalendarMakerDataManager.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "QonBasicLibs/QonY/QonYPrivateProfile.h"
#include "QonBasicLibs/QonY/text/CalendarDates.h"
#include "platform/DynamicLibrary.h"

namespace {

// Default size passed with each profile read; the holiday reads pass the larger kHolidayBuf, and
// the font read passes kFontFaceSize.
constexpr uint32_t kBuf = 64;
constexpr uint32_t kHolidayBuf = 256;
const char kDefaultFont[] = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";

// Preset tables shared by the whole process, indexed by type number. allCount and dayCount say how
// many leading entries are in use; the arrays themselves have room for 32.
struct Tables {
  int32_t allCount;
  QonZRect allYear[32], allWeek[32], allDays[32];
  int32_t dayCount;
  QonZRect dayNumber[32], dayHoliday[32], daySchedule[32];
  double dayAngle[32];
  char font[128];
  Tables() { Reset(); }
  // Blanks all 32 entries first and then fills in the built-in presets, so nothing from an earlier
  // Load survives beyond the built-in counts.
  void Reset() {
    *this = Tables(0);
    allCount = 4;
    // Rectangles are left, top, right, bottom in per cent. Types 0 and 1 stack title, weekday row
    // and day grid without overlap; in types 2 and 3 the title lies over the grid, for example 37
    // to 62 within 5 to 100.
    const QonZRect y[4] = {{0, 0, 100, 6}, {0, 0, 100, 5}, {0, 37, 100, 62}, {0, 0, 100, 100}};
    const QonZRect w[4] = {{0, 13, 100, 20}, {0, 10, 100, 15}, {0, 0, 100, 5}, {0, 0, 100, 5}};
    const QonZRect d[4] = {{0, 20, 100, 100}, {0, 15, 100, 100}, {0, 5, 100, 100}, {0, 5, 100, 100}};
    for (int i = 0; i < 4; ++i) allYear[i] = y[i], allWeek[i] = w[i], allDays[i] = d[i];
    dayCount = 6;
    // The same index in n, h, s and a describes one day type. Type 3 gives the number the whole
    // cell and leaves the holiday and schedule parts with zero height.
    const QonZRect n[6] = {{0, 0, 100, 50}, {0, 50, 100, 100}, {0, 25, 100, 75},
                           {0, 0, 100, 100}, {0, 0, 100, 50}, {0, 0, 100, 50}};
    const QonZRect h[6] = {{0, 50, 100, 75}, {0, 0, 100, 25}, {0, 0, 100, 25},
                           {0, 0, 100, 0}, {0, 50, 100, 75}, {0, 50, 100, 75}};
    const QonZRect s[6] = {{0, 75, 100, 100}, {0, 25, 100, 50}, {0, 75, 100, 100},
                           {0, 0, 100, 0}, {0, 75, 100, 100}, {0, 75, 100, 100}};
    // Types 4 and 5 repeat the rectangles of type 0 and differ from it just in the angle of the
    // number.
    const double a[6] = {0, 0, 0, 0, -45, 45};
    for (int i = 0; i < 6; ++i) dayNumber[i] = n[i], dayHoliday[i] = h[i], daySchedule[i] = s[i], dayAngle[i] = a[i];
    snprintf(font, sizeof font, "%s", kDefaultFont);
  }

private:
  // Supplies the blank object that Reset assigns from. The default constructor cannot serve there:
  // it calls Reset itself, so the two would recurse without end.
  explicit Tables(int) : allCount(0), dayCount(0), dayAngle{}, font{} {}
};

// Built with the built-in presets on the first call, so the getters have usable values even before
// Load has run.
Tables& T() {
  static Tables t;
  return t;
}

std::mutex gPathMutex;
std::string gPath;  // empty: the program folder's file

// Callers take an empty result as "key not there", so a key with an empty value is handled like an
// absent one.
std::string Read(const char* section, const char* key, const std::string& path, uint32_t size = kBuf) {
  return QonYGetPrivateProfileString(section, key, path.c_str(), size);
}

// Optional blanks and sign, then decimal digits; no digits give 0. Values
// beyond 32 bits saturate.
int32_t ToInt(const std::string& s) {
  errno = 0;
  long v = strtol(s.c_str(), nullptr, 10);
  // These checks matter where long has 64 bits; where it has 32, strtol already stops at the same
  // limits.
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int32_t>(v);
}

std::string Fmt(const char* format, const char* a, int32_t b) {
  char key[160];
  snprintf(key, sizeof key, format, a, b);
  return key;
}
// Also used for formats with a single number: the callers then pass 0 as b, which snprintf
// ignores. Keys longer than 159 bytes are cut.
std::string Fmt(const char* format, int32_t a, int32_t b) {
  char key[160];
  snprintf(key, sizeof key, format, a, b);
  return key;
}

// Tests against the table length, not the loaded count. An index past the count but below 32 gives
// whatever that entry holds; other indexes give a default rectangle.
QonZRect Get(const QonZRect* table, int32_t i) { return i >= 0 && i < 32 ? table[i] : QonZRect(); }

}  // namespace

// Returns a copy made under the lock, so a later SetFilePath cannot disturb a read in progress.
// The file name is appended directly, which requires the program folder to end with its separator.
std::string QonYCalendarMakerDataManager::FilePath() {
  std::lock_guard<std::mutex> lock(gPathMutex);
  return gPath.empty() ? plat::ProgramFolder() + "CalendarData.ini" : gPath;
}

// Null or an empty path goes back to the program folder's file. Labels, defaults and holidays
// follow the new path at their next call, while the preset tables keep their contents until Load.
void QonYCalendarMakerDataManager::SetFilePath(const char* path) {
  std::lock_guard<std::mutex> lock(gPathMutex);
  gPath = path ? path : "";
}

// Load overlays the file on the current tables, so call this first when values of an earlier file
// must not remain.
void QonYCalendarMakerDataManager::SetDefaults() { T().Reset(); }

// All four edges are collected before out is written, so a missing edge gives false and leaves out
// as it was. Out may be null to test just for presence. An edge with text but no digits counts as
// 0.
bool QonYCalendarMakerDataManager::ReadRect(const char* section, const char* baseKey, QonZRect* out,
                                            const char* path) {
  if (!section || !baseKey || !path) return false;
  static const char* const kEdges[4] = {"_LEFT", "_TOP", "_RIGHT", "_BOTTOM"};
  int32_t v[4];
  for (int e = 0; e < 4; ++e) {
    std::string s = Read(section, (std::string(baseKey) + kEdges[e]).c_str(), path);
    if (s.empty()) return false;
    v[e] = ToInt(s);
  }
  if (out) out->Set(v[0], v[1], v[2], v[3]);
  return true;
}

// Each of the three groups is replaced independently: an absent or non-positive count keeps that
// group's present entries and count, and an absent font keeps the present face.
void QonYCalendarMakerDataManager::Load() {
  const std::string path = FilePath();
  Tables& t = T();
  std::string s = Read("AREA_ALL_AREA_TYPE", "AREA_ALL_AREA_TYPE_NUM", path);
  if (!s.empty() && ToInt(s) > 0) {
    // The clamp keeps the index inside the arrays, so kMaxTypes must not exceed their length of
    // 32.
    const int32_t n = ToInt(s) > kMaxTypes ? kMaxTypes : ToInt(s);
    t.allCount = n;
    for (int32_t i = 0; i < n; ++i) {
      const std::string name = Fmt("AREA_ALL_AREA_TYPE_%03d", i, 0);
      // Each rectangle is blanked before the read because ReadRect leaves its output alone on
      // failure; otherwise an incomplete definition would show the previous preset under the new
      // number.
      QonZRect* rects[3] = {&t.allYear[i], &t.allWeek[i], &t.allDays[i]};
      const char* parts[3] = {"_YEAR", "_WEEK", "_DAYS"};
      for (int k = 0; k < 3; ++k) {
        *rects[k] = QonZRect();
        ReadRect("AREA_ALL_AREA_TYPE", (name + parts[k]).c_str(), rects[k], path.c_str());
      }
    }
  }
  s = Read("AREA_DAY_AREA_TYPE", "AREA_DAY_AREA_TYPE_NUM", path);
  if (!s.empty() && ToInt(s) > 0) {
    const int32_t n = ToInt(s) > kMaxTypes ? kMaxTypes : ToInt(s);
    t.dayCount = n;
    for (int32_t i = 0; i < n; ++i) {
      const std::string name = Fmt("AREA_DAY_AREA_TYPE_%03d", i, 0);
      QonZRect* rects[3] = {&t.dayNumber[i], &t.dayHoliday[i], &t.daySchedule[i]};
      const char* parts[3] = {"_NUMB", "_HOLY", "_SCHE"};
      for (int k = 0; k < 3; ++k) {
        *rects[k] = QonZRect();
        ReadRect("AREA_DAY_AREA_TYPE", (name + parts[k]).c_str(), rects[k], path.c_str());
      }
      const std::string angle = Read("AREA_DAY_AREA_TYPE", (name + "_NUMB_ROTATE").c_str(), path);
      t.dayAngle[i] = angle.empty() ? 0.0 : strtod(angle.c_str(), nullptr);
    }
  }
  s = Read("DEFINE", "DEFAULT_FONT", path, kFontFaceSize);
  if (!s.empty()) snprintf(t.font, sizeof t.font, "%s", s.c_str());
}

// Reads the file at each call and leaves type untouched on false. The number is not compared with
// the count of presets, so the caller has to do that.
bool QonYCalendarMakerDataManager::GetAllAreaDefault(int32_t* type) {
  if (!type) return false;
  const std::string s = Read("AREA_ALL_AREA_TYPE", "AREA_ALL_AREA_TYPE_DEF", FilePath());
  if (s.empty()) return false;
  *type = ToInt(s);
  return true;
}

bool QonYCalendarMakerDataManager::GetDayAreaDefault(int32_t* type) {
  if (!type) return false;
  const std::string s = Read("AREA_DAY_AREA_TYPE", "AREA_DAY_AREA_TYPE_DEF", FilePath());
  if (s.empty()) return false;
  *type = ToInt(s);
  return true;
}

int32_t QonYCalendarMakerDataManager::GetAllAreaTypeCount() { return T().allCount; }
QonZRect QonYCalendarMakerDataManager::GetAllAreaYearRect(int32_t i) { return Get(T().allYear, i); }
QonZRect QonYCalendarMakerDataManager::GetAllAreaWeekRect(int32_t i) { return Get(T().allWeek, i); }
QonZRect QonYCalendarMakerDataManager::GetAllAreaDaysRect(int32_t i) { return Get(T().allDays, i); }
int32_t QonYCalendarMakerDataManager::GetDayAreaTypeCount() { return T().dayCount; }
QonZRect QonYCalendarMakerDataManager::GetDayAreaNumberRect(int32_t i) { return Get(T().dayNumber, i); }
QonZRect QonYCalendarMakerDataManager::GetDayAreaHolidayRect(int32_t i) { return Get(T().dayHoliday, i); }
QonZRect QonYCalendarMakerDataManager::GetDayAreaScheduleRect(int32_t i) { return Get(T().daySchedule, i); }
double QonYCalendarMakerDataManager::GetDayAreaNumberAngle(int32_t i) {
  return i >= 0 && i < 32 ? T().dayAngle[i] : 0.0;
}
std::string QonYCalendarMakerDataManager::GetDefaultFont() { return T().font; }

int32_t QonYCalendarMakerDataManager::GetYearTypeCount() {
  return ToInt(Read("YEAR_TYPE", "YEAR_TYPE_NUM", FilePath()));
}
int32_t QonYCalendarMakerDataManager::GetWeekTypeCount() { return ToInt(Read("DEFINE", "WEEK_TYPE_NUM", FilePath())); }

// Joins the items of the year type in order, up to the first empty one, so their numbers must run
// without gaps. An item is a digit set, a month set or literal text.
std::string QonYCalendarMakerDataManager::GetYearLabel(int32_t year, int32_t month, int32_t yearType,
                                                       std::string* sizing) {
  const std::string path = FilePath();
  std::string label, size;
  // Items are numbered with three digits: the list ends at 999 at the latest.
  for (int32_t k = 0; k < 1000; ++k) {
    const std::string item = Read("YEAR_TYPE", Fmt("YEAR_TYPE_%03d_%03d", yearType, k).c_str(), path);
    if (item.empty()) break;
    if (item.compare(0, 10, "YEAR_TYPE_") == 0) {
      // Splits the year into four digits, each looked up as its own text: 2024 gives th 2, hu 0,
      // te (2024 - 2000) / 10 = 2 and un 4, and the digit 2 reads the item's key ending in _002.
      const int32_t th = year / 1000, hu = (year - 1000 * th) / 100, te = (year - 100 * (hu + 10 * th)) / 10,
                    un = year % 10;
      for (int32_t digit : {th, hu, te, un}) {
        const std::string v = Read("DEFINE", Fmt("%s_%03d", item.c_str(), digit).c_str(), path);
        label += v;
        size += v;
      }
    } else if (item.compare(0, 11, "MONTH_TYPE_") == 0) {
      // Month keys count from 0, so April reads the one ending in _003. The sample takes the _MAX
      // text instead, which keeps its month portion the same for all months.
      label += Read("DEFINE", Fmt("%s_%03d", item.c_str(), month - 1).c_str(), path);
      size += Read("DEFINE", (item + "_MAX").c_str(), path);
    } else {
      label += item;
      size += item;
    }
  }
  if (sizing) *sizing = size;
  return label;
}

// Unlike GetYearLabel, this leaves sizing as it was when the file has no _MAX text, so the caller
// should set it beforehand.
std::string QonYCalendarMakerDataManager::GetWeekLabel(int32_t weekday, int32_t weekType, std::string* sizing) {
  const std::string path = FilePath();
  const std::string label = Read("DEFINE", Fmt("WEEK_TYPE_%03d_%03d", weekType, weekday).c_str(), path);
  if (sizing) {
    const std::string max = Read("DEFINE", Fmt("WEEK_TYPE_%03d_MAX", weekType, 0).c_str(), path);
    if (!max.empty()) *sizing = max;
  }
  return label;
}

// The switch must be exactly "ON", in capitals. Without a start year the definitions apply to all
// years.
bool QonYCalendarMakerDataManager::IsHolidayDefinitionUsed(int32_t year) {
  const std::string path = FilePath();
  if (Read("HOLYDAY_DEFINE", "HOLYDAY_DEFINE_USE", path) != "ON") return false;
  const std::string start = Read("HOLYDAY_DEFINE", "HOLYDAY_DEFINE_START_YEAR", path);
  return start.empty() || year >= ToInt(start);
}

// Fills days and names in parallel: the same index belongs to the same holiday. Entries follow the
// order of the file, not the date, with substitute days at the end. True with empty lists means
// that the month has none.
bool QonYCalendarMakerDataManager::GetHolidays(int32_t year, int32_t month, std::vector<int32_t>* days,
                                               std::vector<std::string>* names, std::string* sizingName) {
  if (!days || !names) return false;
  const std::string path = FilePath();
  auto read = [&](const std::string& key) { return Read("HOLYDAY_DEFINE", key.c_str(), path, kHolidayBuf); };
  days->clear();
  names->clear();
  const int32_t n = ToInt(read("HOLYDAY_DEFINE_NUM"));
  if (sizingName) {
    const std::string max = read("HOLYDAY_DEFINE_MAX");
    if (!max.empty()) *sizingName = max;
  }
  const std::string substitute = read("HOLYDAY_DEFINE_SUNDAY_HOLYDAY_NEXT");
  // Three-digit item numbers: at most 1000 definitions.
  for (int32_t i = 0; i < n && i < 1000; ++i) {
    const std::string prefix = Fmt("HOLYDAY_DEFINE_%03d_", i, 0);
    const std::string m = read(prefix + "MONTH");
    if (m.empty() || ToInt(m) != month) continue;
    const std::string ys = read(prefix + "YEAR_START"), ye = read(prefix + "YEAR_END");
    // Both year limits are required and inclusive; a definition lacking either is skipped.
    if (ys.empty() || ye.empty() || year < ToInt(ys) || year > ToInt(ye)) continue;
    const std::string dayText = read(prefix + "DAY");
    if (dayText.empty()) continue;
    int32_t d = ToInt(dayText);
    const int32_t y = year - 1980;
    // A plain number is used as it stands; the keywords replace it with a computed day. For 2024,
    // y is 44: A gives int(31.4996) - 11 = 20 and B gives int(33.9053) - 11 = 22. The third Monday
    // is the second plus 7, or -1 before 1900.
    if (dayText == "HOLYDAY_DEFINE_ALGORITHM_A")
      d = static_cast<int32_t>(20.8431 + 0.242194 * y) - y / 4;
    else if (dayText == "HOLYDAY_DEFINE_ALGORITHM_B")
      d = static_cast<int32_t>(23.2488 + 0.242194 * y) - y / 4;
    else if (dayText == "HOLYDAY_DEFINE_MONDAY_SECOND")
      d = SecondMonday(year, month);
    else if (dayText == "HOLYDAY_DEFINE_MONDAY_THIRD")
      d = year < 1900 ? -1 : SecondMonday(year, month) + 7;
    const std::string name = read(prefix + "HOLYDAYNAME");
    // Skipped before either push, so that the two lists stay the same length.
    if (name.empty()) continue;
    days->push_back(d);
    names->push_back(name);
  }
  if (!substitute.empty()) {
    // A holiday on Sunday the 11th adds the 12th under the substitute name, unless the 12th is
    // already listed. The loop also visits the days it appends, but those are Mondays and add
    // nothing further.
    for (size_t k = 0; k < days->size(); ++k) {
      // Held by value because the push_back below may move the vector's storage.
      const int32_t d = (*days)[k];
      if (DayOfWeek(year, month, d) != 0) continue;
      bool taken = false;
      for (int32_t e : *days) taken = taken || e == d + 1;
      if (!taken) {
        days->push_back(d + 1);
        names->push_back(substitute);
      }
    }
  }
  return true;
}
