// The user interface's locale.
#include "platform/Locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

namespace plat {

std::string SetUpLocale() {
  const char* name = std::setlocale(LC_CTYPE, "");
  // nl_langinfo describes the locale just set, so it must follow setlocale; the short circuit
  // skips it after a failure.
  if (!name || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) name = std::setlocale(LC_CTYPE, "C.UTF-8");
  std::setlocale(LC_NUMERIC, "C");
  return name ? name : "C";
}

}  // namespace plat
