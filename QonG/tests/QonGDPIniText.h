// INI texts in and out of an INI object for the group tests.
#pragma once

#include <string>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"

namespace qon_test {

inline bool ReadIniText(QonZIniFileIO* ini, const std::string& text) {
  QonZStorageMemoryWrite src;
  int32_t n = static_cast<int32_t>(text.size());
  src.Write(text.data(), &n);
  src.Seek(0, QON_SEEK_BEGIN);
  return ini->ReadStorage(&src) == 0;
}

inline std::string WriteIniText(QonZIniFileIO* ini) {
  QonZStorageMemoryWrite out;
  ini->Write(&out);
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

// Lines joined with CR LF, one after the last line too.
inline std::string CrLf(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\r\n";
  return s;
}

}  // namespace qon_test
