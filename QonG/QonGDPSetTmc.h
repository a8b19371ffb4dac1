// The green-balance group (INI prefix TMC_): the two factors that balance
// the two green sites of the Bayer quad.
#pragma once

#include <cstdint>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonG/QonGDPBase.h"
#include "QonG/QonGDPSetTemplate.h"

class QonBRawReadParam;
class QonERawInfo;

// A decimal integer ("%d": leading blanks, a sign, digits) from the start
// of the text: 0 with the value, else -1 and out untouched. A number beyond
// the 32-bit range is read as the nearest 32-bit bound, so that range
// checks still reject it.
int16_t ParseIntText(const char* text, int32_t* out);

class QonGDPTmc : public QonGDPBase {
public:
  static constexpr int32_t kMax = 999;

  QonGDPTmc() = default;
  QonGDPTmc(const QonGDPTmc& other);
  QonGDPTmc& operator=(const QonGDPTmc& other);
  bool CanDelete() override { return true; }

  void ResetValues() {
    FactGrB = 0;
    FactGbR = 0;
  }
  // Both in 0..999, else -1 and nothing stored.
  int16_t SetValues(int32_t factGrB, int32_t factGbR);

  // "FactGrB", "FactGbR": both present and in range are stored, otherwise
  // both become 0. -25002 for a missing sub-section (not valid then).
  int16_t ReadIni(QonZIniFileIO* ini, const char* subSection);
  int16_t WriteIni(QonZIniFileIO* ini, const char* subSection) const;

  int32_t FactGrB = 0;  // 1/16384 units
  int32_t FactGbR = 0;
};

// 0 "NONE", 1 "DEFAULT", 2 "CAMERA", 3 "SET".
class QonGDPSetTmc : public QonGDPSetTemplate<QonGDPTmc, QonGDPTypeDefine::_TMC_METHOD, 4, 0> {
public:
  static const QonZIniEnumName kMethodNames[];

  bool CanDelete() override { return true; }

  // The group text; without "TMC_NONE" preset 0 gets 0, 0 and is valid.
  // Same method and every preset equal (valid flag and values; titles
  // are not compared).
  bool IsEqual(const QonGDPSetTmc& other) const;
  int16_t ReadIni(QonZIniFileIO* ini);
  int16_t WriteIni(QonZIniFileIO* ini) const;
  // Methods 1..3: green-balance mode 2, kind word 4 and the method's preset's
  // two factors; any other method: mode 0. The setter's result (0).
  int16_t SetToRawReadParam(QonBRawReadParam* param, const QonERawInfo* info) const;
};
