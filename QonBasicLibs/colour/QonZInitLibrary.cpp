// Library start-up.
#include "QonBasicLibs/colour/QonZInitLibrary.h"

#include <clocale>
#include <cstring>
#include <mutex>

#include "QonBasicLibs/colour/QonZColorLookupTables.h"
#include "QonBasicLibs/colour/QonZPlanckianLocus.h"
#include "QonBasicLibs/core/QonZStringRef.h"

namespace {
// True when the numeric category accepts the name and keeps "." as the
// decimal point (a name may stand for a locale with a decimal comma).
bool SetNumericLocale(const char* name) {
  if (!std::setlocale(LC_NUMERIC, name)) return false;
  const std::lconv* lc = std::localeconv();
  return lc && lc->decimal_point && std::strcmp(lc->decimal_point, ".") == 0;
}
}  // namespace

int16_t QonZInitLibrary() {
  InitColorLookupTables();
  InitBlendTables();
  InitPlanckianLocusTables();
  QonZStringRef::SharedEmpty();

  // The locale is set by the first call only: setting it again would reload
  // the locale files at every start-up step, and would race with threads of
  // a later caller that already format or scan numbers.
  static std::once_flag once;
  static int16_t status = -1;
  std::call_once(once, [] {
    std::setlocale(LC_ALL, "");
    // The names the program has always tried first, then the "C" locale, which
    // every system has: numbers must always format and scan with ".".
    for (const char* name : {"us", "jpn", "australian", "uk", "C"}) {
      if (SetNumericLocale(name)) {
        status = 0;
        return;
      }
    }
  });
  return status;
}
