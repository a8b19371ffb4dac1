// Conversions of the calendar time stamp and its stored form.
#include "QonBasicLibs/core/QonZTime.h"

#include <ctime>
#include <limits>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "platform/FileSystem.h"

int16_t QonZTime::SetCurrent() {
  time_ = static_cast<int64_t>(std::time(nullptr));
  return 0;
}

int16_t QonZTime::SetFromFileModified(const char* path) {
  plat::PathStatus st;
  if (!path || !plat::QueryPathStatus(path, &st)) return -1;
  time_ = st.writeTime;
  return 0;
}

namespace {

std::tm LocalFields(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                    int32_t dst) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = dst;
  return tm;
}

// The instant t shows the fields again (and the flag, when dst is 0 or 1).
bool ReadsBackAs(std::time_t t, const std::tm& fields, int32_t dst) {
  std::tm back{};
  if (!localtime_r(&t, &back)) return false;
  return (dst < 0 || back.tm_isdst == dst) && back.tm_year == fields.tm_year && back.tm_mon == fields.tm_mon &&
         back.tm_mday == fields.tm_mday && back.tm_hour == fields.tm_hour && back.tm_min == fields.tm_min &&
         back.tm_sec == fields.tm_sec;
}

// The instant of the fields read with the given daylight-saving flag, when
// that reading exists.
bool ExactReading(const std::tm& fields, int32_t dst, std::time_t* out) {
  std::tm tm = fields;
  tm.tm_isdst = dst;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1) || !ReadsBackAs(t, fields, dst)) return false;
  *out = t;
  return true;
}

}  // namespace

int16_t QonZTime::SetLocal(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                           int32_t second, int32_t dst) {
  std::tm tm = LocalFields(year, month, day, hour, minute, second, dst == 0 ? 0 : dst == 1 ? 1 : -1);
  const std::time_t t = std::mktime(&tm);
  time_ = static_cast<int64_t>(t);
  return t == static_cast<std::time_t>(-1) ? -1 : 0;
}

int16_t QonZTime::FromLocal(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                            int32_t dst, int64_t* out, int64_t* otherReading) {
  if (!out) return -1;
  // Years outside int's tm_year range cannot be handed to the library.
  if (year < -100000 || year > 100000) return -1;
  const int32_t flag = dst == 0 || dst == 1 ? dst : -1;
  std::tm tm = LocalFields(year, month, day, hour, minute, second, flag);
  const std::tm fields = tm;
  const std::time_t t = std::mktime(&tm);
  // -1 is also one second before 1970 UTC: accepted when it reads back.
  if (t == static_cast<std::time_t>(-1) && !ReadsBackAs(t, fields, -1)) return -1;
  int64_t other = static_cast<int64_t>(t);
  if (flag == -1) {
    // Both flags give an exact reading only in the hour that repeats.
    std::time_t standard = 0, summer = 0;
    if (ExactReading(fields, 0, &standard) && ExactReading(fields, 1, &summer) && standard != summer)
      other = static_cast<int64_t>(t == standard ? summer : standard);
  }
  *out = static_cast<int64_t>(t);
  if (otherReading) *otherReading = other;
  return 0;
}

int16_t QonZTime::GetLocal(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
                           int32_t* second) const {
  if (time_ == kInvalid) return -1;
  const std::time_t t = static_cast<std::time_t>(time_);
  std::tm tm{};
  // The reentrant form needs no process-wide result area and so no lock.
  if (!localtime_r(&t, &tm)) return -1;
  if (year) *year = tm.tm_year + 1900;
  if (month) *month = tm.tm_mon + 1;
  if (day) *day = tm.tm_mday;
  if (hour) *hour = tm.tm_hour;
  if (minute) *minute = tm.tm_min;
  if (second) *second = tm.tm_sec;
  return 0;
}

int16_t QonZTime::WriteTo(QonZFileFormat* container) const {
  const bool fits = time_ >= std::numeric_limits<int32_t>::min() && time_ <= std::numeric_limits<int32_t>::max();
  const int32_t stored = fits ? static_cast<int32_t>(time_) : -1;
  uint8_t b[16] = {};
  QonZFileFormat::PutUInt32(b, 1);
  QonZFileFormat::PutUInt32(b + 4, static_cast<uint32_t>(stored));
  return container->WriteData(b, sizeof b);
}

int16_t QonZTime::ReadFrom(QonZFileFormat* container) {
  uint8_t b[16];
  const int16_t st = container->ReadData(b, sizeof b);
  if (st != 0) return st;
  if (container->GetUInt32(b) != 1) return -10708;
  time_ = static_cast<int32_t>(container->GetUInt32(b + 4));
  return 0;
}
