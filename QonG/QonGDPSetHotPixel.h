// The hot-pixel group (INI prefix HOTPIXEL_): the level of the hot-pixel
// removal in the defect stage and its three thresholds.
#pragma once

#include <cstdint>
#include <new>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonG/QonGDPBase.h"
#include "QonG/QonGDPSetTemplate.h"

class QonBRawReadParam;
class QonERawInfo;

class QonGDPHotPixel : public QonGDPBase {
public:
  QonGDPHotPixel() = default;
  QonGDPHotPixel(const QonGDPHotPixel& other);
  QonGDPHotPixel& operator=(const QonGDPHotPixel& other);
  bool CanDelete() override { return true; }

  void ResetValues() { SetValues(1.0, 0.0, 0.0); }
  // Each in 0.0..1.0 (NaN refused); -1 and nothing stored otherwise.
  int16_t SetValues(double whiteTh, double blackTh, double allowanceFact);
  static bool InRanges(double whiteTh, double blackTh, double allowanceFact);

  // "WhiteTh" (missing: 1.0), "BlackTh", "AllowanceFact" (missing: 0.0);
  // anything outside 0.0..1.0, or a missing sub-section, gives 1.0, 0.0,
  // 0.0. The preset is valid after every read; always 0.
  int16_t ReadIni(QonZIniFileIO* ini, const char* subSection);
  int16_t WriteIni(QonZIniFileIO* ini, const char* subSection) const;

  double WhiteTh = 1.0;        // bright threshold, fraction of the white level
  double BlackTh = 0.0;        // dark threshold, fraction of the white level
  double AllowanceFact = 0.0;  // widening of the neighbours' range
};

// 0 "NONE", 1 "L11", 2 "L12", 3 "L22", 4 "L23", 5 "L33".
class QonGDPSetHotPixel : public QonGDPSetTemplate<QonGDPHotPixel, QonGDPTypeDefine::_HOTPIXEL_METHOD, 6, 0> {
public:
  // A new copy (method and a share of the presets), owned by the caller.
  QonGDPSetHotPixel* Dup() const { return new (std::nothrow) QonGDPSetHotPixel(*this); }
  static const QonZIniEnumName kMethodNames[];

  bool CanDelete() override { return true; }

  // Same method and every preset equal (valid flag and values; titles
  // are not compared).
  bool IsEqual(const QonGDPSetHotPixel& other) const;
  int16_t ReadIni(QonZIniFileIO* ini);
  int16_t WriteIni(QonZIniFileIO* ini) const;
  // Method 0: hot-pixel method 0 (the block keeps its fractions); 1..5: the
  // method with its preset's three values. -1 and nothing handed outside.
  int16_t SetToRawReadParam(QonBRawReadParam* param, const QonERawInfo* info) const;
  int16_t CopyChosenValues(const QonGDPSetHotPixel* source, bool whiteTh, bool blackTh, bool allowanceFact);
};
