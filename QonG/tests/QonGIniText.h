// INI objects from and to text, for the group tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/colour/QonZSplineCurve.h"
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

// A group set read from an INI text (an empty text reads an empty file),
// and written back to text.
template <class Set>
int16_t ReadText(Set& set, const std::string& text) {
  QonZIniFileIO ini;
  if (!text.empty()) {
    EXPECT_TRUE(IniFromText(&ini, text));
  }
  return set.ReadIni(&ini);
}

template <class Set>
std::string WriteText(const Set& set) {
  QonZIniFileIO ini;
  EXPECT_EQ(set.WriteIni(&ini), 0);
  return IniToText(&ini);
}

inline QonZSplineCurve Curve(std::initializer_list<QonZVector2> points) {
  QonZSplineCurve c;
  EXPECT_EQ(c.SetPoints(points.begin(), int32_t(points.size()), false), 0);
  return c;
}

}  // namespace qon_test
