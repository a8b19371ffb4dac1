// The lens-shading group (QonGDPShad, QonGDPSetShad) and the red/blue plane
// correction group against lateral colour fringes (QonGDPRB, QonGDPSetRB).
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

// --- Shading ----------------------------------------------------------------

class QonGDPShad : public QonGDPBase {
public:
  QonGDPShad() = default;
  QonGDPShad(const QonGDPShad& other) : QonGDPBase() { Assign(other); }
  QonGDPShad& operator=(const QonGDPShad& other) { return Assign(other); }
  ~QonGDPShad() override = default;

  // valid and title; values and curves only when the numbers pass.
  QonGDPShad& Assign(const QonGDPShad& other);
  // ShadFactor 0..2, ShadCos4 0..1, ShadAng and ShadAngDef 5..125 degrees,
  // ShadFactorAng -0.5..2: any outside gives -1 and stores nothing;
  // otherwise the numbers and each given curve are stored.
  int16_t SetValues(double factor, double cos4, const QonZSplineCurve* blue, const QonZSplineCurve* green,
                    const QonZSplineCurve* red, double angle, double factorAng, double angleDef);
  // The defaults; the curves stay.
  void ResetValues();
  // The preset comparison with other as the reference (QonGDPPresetEqual).
  bool IsEqual(const QonGDPShad& other) const;

  int16_t ReadIni(QonZIniFileIO* ini, const char* subSection);
  int16_t WriteIni(QonZIniFileIO* ini, const char* subSection) const;

  double ShadFactor = 1.0;
  double ShadCos4 = 1.0;
  QonZSplineCurve curves[3];  // blue, green, red
  double ShadFactorAng = 0.0;
  double ShadAng = QON_DP_DEG47;
  double ShadAngDef = QON_DP_DEG47;
};

class QonGDPSetShad : public QonGDPSetTemplate<QonGDPShad, QonGDPTypeDefine::_SHADING_METHOD, 13, 0> {
public:
  // A new copy (method and a share of the presets), owned by the caller.
  QonGDPSetShad* Dup() const { return new (std::nothrow) QonGDPSetShad(*this); }
  enum : int32_t { kNone = 0, kCamera, kManual, kSet, kCos4Ang, kPresetNone, kMid = 9, kHighHigh = 12 };
  // Method names in file order (NONE, MANUAL, CAMERA, ...), and the preset
  // sections in the same order.
  static const QonZIniEnumName kMethodNames[14];
  static const QonZIniEnumName kSections[14];

  // Same method and every preset equal (valid flag and values; titles
  // are not compared).
  bool IsEqual(const QonGDPSetShad& other) const;
  int16_t ReadIni(QonZIniFileIO* ini);
  int16_t WriteIni(QonZIniFileIO* ini) const;
  // -1 and nothing handed for a method outside 0..12, and for "MANUAL" and
  // "COS4ANG" without a camera record.
  int16_t SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* info) const;
  // The first valid of 9, 10, 8, 11, 7, 12, 6; -1 and out untouched when none.
  int16_t FindFirstValidPreset(int32_t* out) const;
};

// --- Red/blue ---------------------------------------------------------------

class QonGDPRB : public QonGDPBase {
public:
  QonGDPRB() = default;
  QonGDPRB(const QonGDPRB& other) : QonGDPBase() { Assign(other); }
  QonGDPRB& operator=(const QonGDPRB& other) { return Assign(other); }
  ~QonGDPRB() override = default;

  QonGDPRB& Assign(const QonGDPRB& other);
  // Independent parts: the factors when both lie in 0..1, each given curve,
  // the manual values when both lie in -1..1. 0 when the factors were
  // stored or a curve was given, else -1.
  int16_t SetValues(double factorR, double factorB, const QonZSplineCurve* red, const QonZSplineCurve* blue,
                    double manR, double manB);
  void ResetValues();
  // The preset comparison with other as the reference (QonGDPPresetEqual).
  bool IsEqual(const QonGDPRB& other) const;

  int16_t ReadIni(QonZIniFileIO* ini, const char* subSection);
  int16_t WriteIni(QonZIniFileIO* ini, const char* subSection) const;

  double RBFactor_R = 1.0;
  double RBFactor_B = 1.0;
  QonZSplineCurve redCurve;
  QonZSplineCurve blueCurve;
  double RBFactorMan_R = 0.0;
  double RBFactorMan_B = 0.0;
};

class QonGDPSetRB : public QonGDPSetTemplate<QonGDPRB, QonGDPTypeDefine::_RB_METHOD, 12, 0> {
public:
  // A new copy (method and a share of the presets), owned by the caller.
  QonGDPSetRB* Dup() const { return new (std::nothrow) QonGDPSetRB(*this); }
  enum : int32_t { kNone = 0, kCamera, kManual, kLinear, kPresetNone, kMid = 8, kHighHigh = 11 };
  // Raw-read mode for the camera's own lateral-colour curves.
  static constexpr int32_t kCameraCurvesMode = 10;
  static const QonZIniEnumName kMethodNames[13];
  static const QonZIniEnumName kSections[13];

  // Same method and every preset equal (valid flag and values; titles
  // are not compared).
  bool IsEqual(const QonGDPSetRB& other) const;
  int16_t ReadIni(QonZIniFileIO* ini);
  int16_t WriteIni(QonZIniFileIO* ini) const;
  // "CAMERA" hands preset 8's curves without a record, and with one the
  // camera-curves mode with its own factors.
  int16_t SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* info) const;
  // The first valid of 8, 9, 7, 10, 6, 11, 5.
  int16_t FindFirstValidPreset(int32_t* out) const;
};
