// The white-balance group: one preset item per method (QonGDPWB) and the set
// of 46 methods (QonGDPSetWB).
//
// A preset states the balance either as red and blue gains relative to green
// (gains flag 1) or as a colour temperature with a deviation from the
// black-body locus (gains flag 0); both carry two adjustment multipliers and
// an OB shift. Camera presets (4..14) take their gains from the frame's
// camera record, temperature presets (23..45) are turned into gains through
// the colour-matrix group's calibration.
#pragma once

#include <cstdint>
#include <new>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonG/QonGDPBase.h"
#include "QonG/QonGDPSetTemplate.h"

class QonBRawReadParam;
class QonERawInfo;
class QonGDPSetCM;

class QonGDPWB : public QonGDPBase {
public:
  QonGDPWB() = default;
  QonGDPWB(const QonGDPWB& other) : QonGDPBase() { Assign(other); }
  QonGDPWB& operator=(const QonGDPWB& other) { return Assign(other); }
  ~QonGDPWB() override = default;

  // valid, title, Kelvin, DeltaBlackBody, OBShift and the gains flag as they
  // are; then the source's gains and adjustments through SetValues when it
  // holds gains, else only its adjustments.
  QonGDPWB& Assign(const QonGDPWB& other);

  // Both in 0.0..9.9, else -1. A pair near-equal to the stored one while the
  // gains flag is set changes nothing; otherwise the pair is stored with
  // Kelvin -1.0 and DeltaBlackBody 0.0. The gains flag becomes 1.
  int16_t SetWB(double red, double blue);
  // Both in 0.25..4.0, else -1.
  int16_t SetWBAdjust(double red, double blue);
  // -0.1..0.1, else -1.
  int16_t SetOBShift(double value);
  // SetWB, SetWBAdjust, SetOBShift in order, stopping at the first -1.
  int16_t SetValues(double wbr, double wbb, double adjustR, double adjustB, double obShift);
  // Gains and adjustments 1.0 with the gains flag set, OB shift 0; valid and
  // the title stay.
  void ResetValues();

  int16_t ReadIni(QonZIniFileIO* ini, const char* subSection);
  // Only a valid preset that holds gains is written.
  int16_t WriteIni(QonZIniFileIO* ini, const char* subSection) const;

  double WBR = 1.0;
  double WBB = 1.0;
  double WBRAdjust = 1.0;
  double WBBAdjust = 1.0;
  uint8_t gainsFlag = 1;
  double Kelvin = -1.0;
  double DeltaBlackBody = 0.0;
  double OBShift = 0.0;
};

class QonGDPSetWB : public QonGDPSetTemplate<QonGDPWB, QonGDPTypeDefine::_WB_METHOD, 46, 0> {
public:
  enum : int32_t {
    kNone = 0,
    kCamera = 1,
    kSet = 2,
    kAuto = 3,
    kFirstCameraPreset = 4,
    kLastCameraPreset = 14,
    kFirstLightPreset = 15,
    kLastLightPreset = 22,
    kFirstTemperaturePreset = 23,
    kFine = 24,
    kLastTemperaturePreset = 45,
  };

  // Title of the shooting-time preset made from the camera record.
  static const char* const kShootingTimeTitle;
  // The 46 (name, value) pairs in value order, ended by a null name.
  static const QonZIniEnumName kMethodNames[47];

  QonGDPSetWB() = default;
  QonGDPSetWB(const QonGDPSetWB& other) = default;
  QonGDPSetWB& operator=(const QonGDPSetWB& other) = default;
  ~QonGDPSetWB() override = default;

  QonGDPSetWB* Dup() const { return new (std::nothrow) QonGDPSetWB(*this); }
  bool IsAutoMethod(int32_t m) const override { return m == kAuto; }

  // Same method and every preset equal (valid flag and values; titles
  // are not compared).
  bool IsEqual(const QonGDPSetWB& other) const;
  int16_t ReadIni(QonZIniFileIO* ini);
  int16_t WriteIni(QonZIniFileIO* ini) const;

  // Hands the current preset to the block (the record is not used); -1 and
  // nothing handed over for a method outside 0..45.
  int16_t SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* info);

  // Fills the shooting-time, camera and temperature presets for one frame;
  // -1 when both arguments are null.
  int16_t ResolveCameraPresets(const QonERawInfo* info, const QonGDPSetCM* cm);

  // Copies the balance between frames through the colour temperature
  // (target and source calibrations), the adjustments and the titles.
  int16_t CopyFrom(const QonGDPSetWB* source, const QonGDPSetCM* targetCM, const QonGDPSetCM* sourceCM,
                   bool balance, bool adjustments, bool sameCamera, bool titles);

  // Current preset's values; 0.0 for a method outside 0..45 or a preset
  // that holds no usable value.
  double GetWBR() const;
  double GetWBB() const;
  double GetWBRAdjust() const;
  double GetWBBAdjust() const;

  // Positions in the panels' lists of valid camera (4..14) and light
  // (15..22) presets; 0 or -1.
  int16_t GetCameraPresetPosition(int32_t method, int32_t* position) const;
  int16_t GetCameraPresetAt(int32_t position, int32_t* method) const;
  int16_t GetLightPresetPosition(int32_t method, int32_t* position) const;
  int16_t GetLightPresetAt(int32_t position, int32_t* method) const;

private:
  const QonGDPWB* Current() const;
  int16_t PresetPosition(int32_t first, int32_t last, int32_t method, int32_t* position) const;
  int16_t PresetAt(int32_t first, int32_t last, int32_t position, int32_t* method) const;
};
