// The raw-domain groups ahead of the demosaic: the demosaic method with its
// precision and levels (QonGDPDA, QonGDPSetDA), the dark-level method
// (QonGDPDC, QonGDPSetDC; its presets carry no values) and the
// linearisation curves (QonGDPNonLinear, QonGDPSetNonLinear).
#pragma once

#include <cstdint>
#include <new>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/colour/QonZSplineCurveSet3.h"
#include "QonG/QonGDPBase.h"
#include "QonG/QonGDPSetTemplate.h"

class QonBRawReadParam;
class QonERawInfo;

// --- Demosaic ---------------------------------------------------------------

class QonGDPDA : public QonGDPBase {
public:
  QonGDPDA() = default;
  QonGDPDA(const QonGDPDA& other) : QonGDPBase() { AssignChecked(other); }
  QonGDPDA& operator=(const QonGDPDA& other) { return AssignChecked(other); }
  ~QonGDPDA() override = default;

  // valid and title, then all four values when precision, noise level and
  // low-pass level lie in their ranges.
  QonGDPDA& AssignChecked(const QonGDPDA& other);
  // Precision 0..999, noise level 0..200, low-pass level 1..3: else -1 and
  // nothing stored. The LPF level is stored as given.
  int16_t SetValues(int32_t precision, int32_t noise, int32_t lowpass, int32_t lpf);
  void ResetValues();

  int16_t ReadIni(QonZIniFileIO* ini, const char* subSection);
  int16_t WriteIni(QonZIniFileIO* ini, const char* subSection) const;

  int32_t demosaicPrecision = 800;
  int32_t rawNRLevel = 0;
  int32_t lowpassLevel = 1;
  int32_t lpfLevel = 0;
};

class QonGDPSetDA : public QonGDPSetTemplate<QonGDPDA, QonGDPTypeDefine::_DA_METHOD, 9, 6> {
public:
  // A new copy (method and a share of the presets), owned by the caller.
  QonGDPSetDA* Dup() const { return new (std::nothrow) QonGDPSetDA(*this); }
  enum : int32_t {
    kBayer = 0,
    kNearest,
    kBilinear,
    kLowpass,
    kMorvelin10,
    kMorvelin15,
    kMorvelin16,
    kMorvelin17,
    kMorvelin20,
  };
  static const QonZIniEnumName kMethodNames[10];

  // Same method and every preset equal (valid flag and values; titles
  // are not compared).
  bool IsEqual(const QonGDPSetDA& other) const;
  int16_t ReadIni(QonZIniFileIO* ini);
  int16_t WriteIni(QonZIniFileIO* ini) const;
  // Hands the current preset's demosaic code and values; -1 and nothing
  // handed for a method outside 0..8. The record is not used.
  int16_t SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* info) const;
  // Takes other's method and, in every preset valid in both sets, the
  // values whose flag is set (precision, noise, low-pass, LPF level).
  int16_t CopyValues(const QonGDPSetDA* other, bool precision, bool noise, bool lowpass, bool lpf);
};

// --- Dark level -------------------------------------------------------------

class QonGDPDC : public QonGDPBase {
public:
  QonGDPDC() = default;
  QonGDPDC(const QonGDPDC& other) = default;
  QonGDPDC& operator=(const QonGDPDC& other) = default;
  ~QonGDPDC() override = default;

  void ResetValues() {}
  // valid := 1 when the sub-section exists.
  int16_t ReadIni(QonZIniFileIO* ini, const char* subSection);
  // A valid preset writes its empty sub-section.
  int16_t WriteIni(QonZIniFileIO* ini, const char* subSection) const;
};

class QonGDPSetDC : public QonGDPSetTemplate<QonGDPDC, QonGDPTypeDefine::_DC_METHOD, 4, 2> {
public:
  enum : int32_t { kNone = 0, kAvg, kFixAvg, kFix };
  static const QonZIniEnumName kMethodNames[5];
  // Raw-read dark-level mode of each method.
  static const int32_t kModes[4];

  // Same method and every preset equal (valid flag and values; titles
  // are not compared).
  bool IsEqual(const QonGDPSetDC& other) const;
  int16_t ReadIni(QonZIniFileIO* ini);
  int16_t WriteIni(QonZIniFileIO* ini) const;
  int16_t SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* info) const;
};

// --- Linearisation ----------------------------------------------------------

class QonGDPNonLinear : public QonGDPBase {
public:
  QonGDPNonLinear() = default;
  QonGDPNonLinear(const QonGDPNonLinear& other) : QonGDPBase() { CopyValues(other); }
  QonGDPNonLinear& operator=(const QonGDPNonLinear& other) {
    if (&other != this) CopyValues(other);
    return *this;
  }
  ~QonGDPNonLinear() override = default;

  // valid, title, curves, range values and gains.
  void CopyValues(const QonGDPNonLinear& other);
  // A record with a curve of 2 points or more gives its curves (unsorted),
  // ranges and gains; otherwise the three curves are emptied. Always 0.
  int16_t SetValue(const QonZSplineCurveSet3* record);
  // The three curves emptied; ranges and gains stay.
  void ResetValues();
  bool HasCurves() const { return curves.HasCurves(); }

  int16_t ReadIni(QonZIniFileIO* ini, const char* subSection);
  int16_t WriteIni(QonZIniFileIO* ini, const char* subSection) const;

  // Blue, green, red; then the two range values and the gains.
  QonZSplineCurveSet3 curves;
};

class QonGDPSetNonLinear : public QonGDPSetTemplate<QonGDPNonLinear, QonGDPTypeDefine::_NL_METHOD, 2, 0> {
public:
  enum : int32_t { kNone = 0, kSet = 1 };
  static const QonZIniEnumName kMethodNames[3];

  // Same method and every preset equal (valid flag and values; titles
  // are not compared).
  bool IsEqual(const QonGDPSetNonLinear& other) const;
  int16_t ReadIni(QonZIniFileIO* ini);
  int16_t WriteIni(QonZIniFileIO* ini) const;
  int16_t SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* info) const;
};

// The method name tables of the demosaic, dark-level and linearisation
// groups, in value order and ended by a null name (constant tables here).
const QonZIniEnumName* InitDAMethodNames();
const QonZIniEnumName* InitDCMethodNames();
const QonZIniEnumName* InitNLMethodNames();
