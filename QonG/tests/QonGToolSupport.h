// Runs python3 on a script for independent checks; the output, or "" with
// *ok false when python3 is missing or the script failed.
#pragma once

#include <stdio.h>
#include <unistd.h>

#include <string>

#include "platform/tests/TempFolder.h"

namespace qon_test {

inline std::string RunPython(const TempFolder& tmp, const std::string& script, bool* ok) {
  std::string path = tmp.File("check.py");
  if (FILE* f = fopen(path.c_str(), "wb")) {
    fwrite(script.data(), 1, script.size(), f);
    fclose(f);
  }
  std::string out;
  *ok = false;
  // Debian's interpreter when present (no shims in the way), else the PATH's.
  const char* python = QON_TEST_PYTHON;
  FILE* p = popen((std::string(python) + " '" + path + "' 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *ok = pclose(p) == 0;
  return out;
}

}  // namespace qon_test
