// INI objects from and to text, for the group tests.
#pragma once

#include <cstdint>
#include <string>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"

namespace qon_test {

inline bool IniFromText(QonZIniFileIO* ini, const std::string& text) {
  QonZStorageMemoryWrite src;
  int32_t n = static_cast<int32_t>(text.size());
  src.Write(text.data(), &n);
  src.Seek(0, QON_SEEK_BEGIN);
  return ini->ReadStorage(&src) == 0;
}

inline std::string IniToText(QonZIniFileIO* ini) {
  QonZStorageMemoryWrite out;
  ini->Write(&out);
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

}  // namespace qon_test
