// The language selector and the software version text.
#include "QonG/QonGLibrarySwitches.h"

#include <atomic>

namespace {
std::atomic<int32_t> gLanguage{0};

QonZStringEx2& VersionText() {
  static QonZStringEx2* text = new QonZStringEx2();  // lives to the end of the process
  return *text;
}
}  // namespace

int16_t SetLanguage(int32_t language) {
  if (language != 0 && language != 1) return -1;
  gLanguage.store(language, std::memory_order_relaxed);
  return 0;
}

int32_t GetLanguage() { return gLanguage.load(std::memory_order_relaxed); }

int16_t SetSoftwareVersionText(const char* text) {
  if (text) {
    VersionText() = text;
  } else {
    VersionText().Empty();
  }
  return 0;
}

QonZStringEx2 GetSoftwareVersionText() { return QonZStringEx2(VersionText()); }
