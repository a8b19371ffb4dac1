// CR LF texts for the group tests, beside the INI text helpers.
#pragma once

#include <initializer_list>
#include <string>

#include "QonG/tests/QonGIniText.h"

namespace qon_test {

// Lines joined with CR LF, one after the last line too.
inline std::string CrLf(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\r\n";
  return s;
}

}  // namespace qon_test
