// Library start-up under several locale environments.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QonBasicLibs/colour/QonZColorLookupTables.h"
#include "QonBasicLibs/colour/QonZInitLibrary.h"
#include "QonBasicLibs/colour/QonZPlanckianLocus.h"

namespace {
// Runs start-up with LC_ALL set to name and checks tables and number format;
// the exit code tells the parent what went wrong.
[[noreturn]] void StartUnder(const char* name) {
  setenv("LC_ALL", name, 1);
  if (QonZInitLibrary() != 0) std::_Exit(1);
  if (QonZInitLibrary() != 0) std::_Exit(2);
  if (SqrtTable8[65025] != 255 || Gamma18Table[128] != 73) std::_Exit(3);
  QonZVector2 xy;
  if (KelvinToChromaticity(xy, 6500, 0) != 0) std::_Exit(4);
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", 1.25);
  if (std::strcmp(text, "1.25") != 0) std::_Exit(5);
  if (std::strtod("2.5", nullptr) != 2.5) std::_Exit(6);
  std::_Exit(0);
}
}  // namespace

TEST(InitLibrary, SucceedsUnderEveryLocaleEnvironment) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The plain locales, whatever else is installed, and locales with a
  // decimal comma where the system has them.
  std::vector<std::string> names = {"C", "C.UTF-8", "POSIX", "de_DE.UTF-8", "fr_FR.UTF-8", "ja_JP.UTF-8",
                                    "en_US.UTF-8", "no_such_locale"};
  for (const auto& n : names) {
    EXPECT_EXIT(StartUnder(n.c_str()), testing::ExitedWithCode(0), "") << n;
  }
}
