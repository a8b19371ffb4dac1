// Sets the process time zone (TZ) for one test and puts the old one back.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <string>

namespace qon_test {

class ScopedTimeZone {
public:
  explicit ScopedTimeZone(const char* zone) {
    const char* old = getenv("TZ");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (hadOld_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
  bool hadOld_ = false;
  std::string old_;
};

}  // namespace qon_test
