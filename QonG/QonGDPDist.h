// The lens-distortion group (QonGDPDist, QonGDPSetDist), the highlight hue
// saving group (QonGDPCL, QonGDPSetCL) and the rotation with keystone
// correction group (QonGDPRotAffine, QonGDPSetRotAffine).
#pragma once

#include <cstdint>
#include <new>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonG/QonGDPBase.h"
#include "QonG/QonGDPSetTemplate.h"
#include "QonG/QonGDPValueText.h"

class QonBRawReadParam;
class QonERawInfo;

// The 20-point curve of a manual distortion amount m (0.5: none): points
// (0.1 i, k x x x / x) for i = 1..20 with k = 0.4 (m - 0.5). -1 for no curve
// or m below 0; a failing set empties the curve and is returned.
int16_t MakeManualDistortionCurve(QonZSplineCurve* curve, double m);

// --- Distortion -------------------------------------------------------------

class QonGDPDist : public QonGDPBase {
public:
  QonGDPDist() = default;
  QonGDPDist(const QonGDPDist& other) : QonGDPBase() { Assign(other); }
  QonGDPDist& operator=(const QonGDPDist& other) { return Assign(other); }
  ~QonGDPDist() override = default;

  // valid and title, the three numbers when all pass, the curve always.
  QonGDPDist& Assign(const QonGDPDist& other);
  // DistFactor and DistMNFactor in 0..1 and DistPow5 in -0.5..0.5 are
  // stored together (else none, -1); a given curve then replaces the
  // item's (unsorted) and makes the result 0.
  int16_t SetValues(double factor, double mnFactor, const QonZSplineCurve* curve, double pow5);
  // The default numbers; the curve stays.
  void ResetValues();
  // The preset comparison with other as the reference (QonGDPPresetEqual).
  bool IsEqual(const QonGDPDist& other) const;

  int16_t ReadIni(QonZIniFileIO* ini, const char* subSection);
  int16_t WriteIni(QonZIniFileIO* ini, const char* subSection) const;

  double DistFactor = 1.0;
  double DistMNFactor = 0.5;
  QonZSplineCurve curve;
  double DistPow5 = 0.0;
};

class QonGDPSetDist : public QonGDPSetTemplate<QonGDPDist, QonGDPTypeDefine::_DISTORTION_METHOD, 12, 0> {
public:
  // A new copy (method and a share of the presets), owned by the caller.
  QonGDPSetDist* Dup() const { return new (std::nothrow) QonGDPSetDist(*this); }
  enum : int32_t { kNone = 0, kCamera, kManual, kPow3, kPresetNone, kMid = 8, kHighHigh = 11 };
  // In file order: NONE, MANUAL, CAMERA, POW3, then the presets.
  static const QonZIniEnumName kMethodNames[13];
  static const QonZIniEnumName kSections[13];

  // Same method and every preset equal (valid flag and values; titles
  // are not compared).
  bool IsEqual(const QonGDPSetDist& other) const;
  int16_t ReadIni(QonZIniFileIO* ini);
  int16_t WriteIni(QonZIniFileIO* ini) const;
  int16_t SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* info) const;
  // The first valid of 8, 9, 7, 10, 6, 11, 5.
  int16_t FindFirstValidPreset(int32_t* out) const;
};

// --- Highlight hue saving ---------------------------------------------------

class QonGDPCL : public QonGDPBase {
public:
  QonGDPCL() = default;
  QonGDPCL(const QonGDPCL& other) : QonGDPBase() { Assign(other); }
  QonGDPCL& operator=(const QonGDPCL& other) { return Assign(other); }
  ~QonGDPCL() override = default;

  // valid and title; the three levels only when all lie in 0..256.
  QonGDPCL& Assign(const QonGDPCL& other);
  void ResetValues();
  // The three levels (luminance, hue, highest) when all lie in 0..256: 0;
  // else -1 and nothing is set.
  int16_t SetLevels(int32_t luminance, int32_t hue, int32_t highest);

  int16_t ReadIni(QonZIniFileIO* ini, const char* subSection);
  int16_t WriteIni(QonZIniFileIO* ini, const char* subSection) const;

  int32_t LuminanceFact = 64;
  int32_t HueFact = 128;
  int32_t HighestFact = 0;
};

class QonGDPSetCL : public QonGDPSetTemplate<QonGDPCL, QonGDPTypeDefine::_CL_METHOD, 5, 3> {
public:
  // A new copy (method and a share of the presets), owned by the caller.
  QonGDPSetCL* Dup() const { return new (std::nothrow) QonGDPSetCL(*this); }
  enum : int32_t { kNone = 0, kSet, kHueSaveLow, kHueSaveMid, kHueSaveHigh };
  static const QonZIniEnumName kMethodNames[6];

  // Same method and every preset equal (valid flag and values; titles
  // are not compared).
  bool IsEqual(const QonGDPSetCL& other) const;
  int16_t ReadIni(QonZIniFileIO* ini);
  int16_t WriteIni(QonZIniFileIO* ini) const;
  int16_t SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* info) const;
  // The editor's levels: method "SET" with preset 1 taking each level that
  // lies in 0..256. -1 and no change while fewer than two presets are valid.
  int16_t ApplyEditedLevels(int32_t luminance, int32_t hue);
};

// --- Rotation and keystone correction ---------------------------------------

class QonGDPRotAffine : public QonGDPBase {
public:
  QonGDPRotAffine() = default;
  QonGDPRotAffine(const QonGDPRotAffine& other) : QonGDPBase() { Assign(other); }
  QonGDPRotAffine& operator=(const QonGDPRotAffine& other) { return Assign(other); }
  ~QonGDPRotAffine() override = default;

  // valid and title; all five values when the first three pass.
  QonGDPRotAffine& Assign(const QonGDPRotAffine& other);
  // Rotation within +-pi/4 and both factors within -1..1, else -1 and
  // nothing stored; the two shift angles are stored as given.
  int16_t SetValues(double rotate, double vertical, double horizontal, double shift, double shiftDef);
  // Clamped to 20..125 degrees; -1 and nothing stored for a value that is
  // not a number.
  int16_t SetShiftAng(double angle);
  int16_t SetShiftAngDef(double angle);
  void ResetValues();

  int16_t ReadIni(QonZIniFileIO* ini, const char* subSection);
  int16_t WriteIni(QonZIniFileIO* ini, const char* subSection) const;

  double RotateAng = 0.0;
  double VirticalAffineFactor = 0.0;
  double HorizontalAffineFactor = 0.0;
  double ShiftAng = QON_DP_DEG47;
  double ShiftAngDef = QON_DP_DEG47;
};

class QonGDPSetRotAffine : public QonGDPSetTemplate<QonGDPRotAffine, QonGDPTypeDefine::_ROTAFFINE_METHOD, 2, 0> {
public:
  // A new copy (method and a share of the presets), owned by the caller.
  QonGDPSetRotAffine* Dup() const { return new (std::nothrow) QonGDPSetRotAffine(*this); }
  enum : int32_t { kNone = 0, kManual = 1 };
  static const QonZIniEnumName kMethodNames[3];

  // Same method and every preset equal (valid flag and values; titles
  // are not compared).
  bool IsEqual(const QonGDPSetRotAffine& other) const;
  int16_t ReadIni(QonZIniFileIO* ini);
  int16_t WriteIni(QonZIniFileIO* ini) const;
  int16_t SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* info) const;
};
