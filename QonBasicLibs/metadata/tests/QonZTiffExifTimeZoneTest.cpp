// The date and time texts that outputs write when they stamp the current
// time (DateTime, DateTimeOriginal, DateTimeDigitized) follow the process's
// time zone: run under two zones nine hours apart, each text equals what
// date(1) prints in that zone, and the two differ by the zones' offset.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonBasicLibs/metadata/QonZTiffExifTag.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Sets TZ for the process and for the tools it starts; gives back the old
// zone when it ends.
class ZoneScope {
public:
  explicit ZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (hadOld_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  bool hadOld_ = false;
  std::string old_;
};

std::string DateNow() {
  std::string out;
  FILE* f = popen("date '+%Y:%m:%d %H:%M:%S'", "r");
  if (f == nullptr) return out;
  char buf[64] = {};
  if (std::fgets(buf, sizeof buf, f)) out = buf;
  pclose(f);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Seconds of an Exif date text read as universal time; -1 when it is none.
long long AsSeconds(const std::string& text) {
  std::tm tm{};
  if (std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec) != 6)
    return -1;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<long long>(timegm(&tm));
}

struct Stamp {
  std::string before, tag, exif, after;
};

// The stamps of a tag and of the metadata object's DateTime between two
// readings of date(1) in the same zone.
Stamp StampsIn(const char* zone) {
  ZoneScope scope(zone);
  Stamp s;
  s.before = DateNow();
  QonZTiffExifTag t;
  EXPECT_EQ(0, t.SetDateTimeNow(36867));
  s.tag.assign(reinterpret_cast<const char*>(t.GetData()));
  QonZTiffExif exif;
  exif.InsertIfd(QonZTiffExifIFD(), -1);
  EXPECT_EQ(0, exif.SetDateTime(nullptr, 0));
  s.exif = exif.GetDateTimeText(0).GetString();
  s.after = DateNow();
  return s;
}

TEST(QonZTiffExifTimeZone, CurrentTimeStampsFollowTheZone) {
  if (DateNow().empty()) QON_SKIP_WITHOUT_TOOL("date", "coreutils");
  const Stamp tokyo = StampsIn("Asia/Tokyo");
  const Stamp utc = StampsIn("UTC0");
  for (const Stamp* s : {&tokyo, &utc}) {
    for (const std::string* text : {&s->tag, &s->exif}) {
      SCOPED_TRACE(*text);
      ASSERT_EQ(text->size(), 19u);
      const long long at = AsSeconds(*text);
      EXPECT_GE(at, AsSeconds(s->before));
      EXPECT_LE(at, AsSeconds(s->after));
    }
  }
  // Tokyo is nine hours ahead of universal time (no daylight saving); the
  // two runs lie a few seconds apart at most.
  const long long apart = AsSeconds(tokyo.tag) - AsSeconds(utc.tag);
  EXPECT_GE(apart, 9 * 3600 - 60);
  EXPECT_LE(apart, 9 * 3600);
}

}  // namespace
