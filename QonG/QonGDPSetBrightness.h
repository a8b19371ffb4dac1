// The exposure-bias group (INI prefix DG_): the bias of a frame in EV, set
// by hand or filled by the automatic scan of the image, and the
// process-wide exposure-bias limits that the white-point calculation
// clamps to.
#pragma once

#include <cstdint>
#include <new>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonG/QonGDPBase.h"
#include "QonG/QonGDPSetTemplate.h"

class QonBRawReadParam;
class QonERawInfo;

// Sets the exposure-bias limits from the engine version: -2.0..+2.0 EV for
// engine version 10, -3.0..+3.0 otherwise (also before the library starts).
// Every default construction of a brightness item calls it, on whatever
// thread; the pair is kept in relaxed atomics.
void SetBiasEVLimits();
// The current limits (lower, upper) in EV.
void GetBiasEVLimits(double* lower, double* upper);

class QonGDPBrightness : public QonGDPBase {
public:
  static constexpr double kBiasMin = -10.0, kBiasMax = 10.0;
  static constexpr double kAdjustMin = -1.0, kAdjustMax = 1.0;

  QonGDPBrightness() { SetBiasEVLimits(); }
  QonGDPBrightness(const QonGDPBrightness& other);
  QonGDPBrightness& operator=(const QonGDPBrightness& other);
  bool CanDelete() override { return true; }

  void ResetValues() {
    BiasEV = 0.0;
    BiasEVAdjust = 0.0;
  }
  // The effective bias.
  double GetBias() const { return BiasEV + BiasEVAdjust; }

  // Keys "BiasEV", "BiasEVAdjust". The preset is valid only when "BiasEV"
  // is there: an automatic preset written before its scan comes back
  // unresolved. Values outside their ranges are checked together and both
  // become 0.0. 0, or -25002 for a missing sub-section.
  int16_t ReadIni(QonZIniFileIO* ini, const char* subSection);
  int16_t WriteIni(QonZIniFileIO* ini, const char* subSection) const;

  double BiasEV = 0.0;
  double BiasEVAdjust = 0.0;
};

// The brightness item's value setter: BiasEV in -10.0..10.0 and BiasEVAdjust
// in -1.0..1.0 (bounds included) are stored and 0 returned; otherwise -1 and
// nothing is stored.
int16_t CheckParamRanges(QonGDPBrightness* item, double biasEV, double biasEVAdjust);

// Method 0 "RELATIVE_CAMERA" (the bias held in the preset), 1
// "RELATIVE_CAMERA_AUTO" (the result of the automatic scan once resolved).
class QonGDPSetBrightness
    : public QonGDPSetTemplate<QonGDPBrightness, QonGDPTypeDefine::_BRIGHTNESS_METHOD, 2, 0> {
public:
  // A new copy (method and a share of the presets), owned by the caller.
  QonGDPSetBrightness* Dup() const { return new (std::nothrow) QonGDPSetBrightness(*this); }
  static const QonZIniEnumName kMethodNames[];

  bool CanDelete() override { return true; }
  bool IsAutoMethod(int32_t m) const override { return m == 1; }

  // The group text; no group default: a preset absent from the text stays
  // not valid. 0, -25002 or -25001.
  // Same method and every preset equal (valid flag and values; titles
  // are not compared).
  bool IsEqual(const QonGDPSetBrightness& other) const;
  int16_t ReadIni(QonZIniFileIO* ini);
  int16_t WriteIni(QonZIniFileIO* ini) const;
  // Exposure mode 3 with the gain 2^(BiasEV + BiasEVAdjust) of the current
  // method's preset (its valid flag is not consulted); -1 and nothing handed
  // for a method outside the group.
  int16_t SetToRawReadParam(QonBRawReadParam* param, const QonERawInfo* info) const;
  // Takes the source's method and, in the presets valid in both sets that
  // are not automatic, the values whose flag is set (stored only when both
  // pass their ranges). No flag: 0 and no change. -1 and no change when the
  // source's method is outside the group or names a preset that is not valid
  // here (an automatic method passes).
  int16_t CopyChosenValues(const QonGDPSetBrightness* source, bool biasEV, bool biasEVAdjust);
};
