// The tone group (INI prefix TONE_): contrast, contrast centre, contrast
// gamma and a base curve, with presets chosen by hand, from fixed presets
// or from the camera's own contrast setting.
#pragma once

#include <cstdint>
#include <new>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonG/QonGDPBase.h"
#include "QonG/QonGDPSetTemplate.h"

class QonBRawReadParam;
class QonERawInfo;

class QonGDPTone : public QonGDPBase {
public:
  // Base curves.
  enum : int32_t { kCurveNone = 0, kCurveCamera = 1, kCurveBT709 = 2 };
  static const QonZIniEnumName kBaseCurveNames[];

  QonGDPTone() = default;
  QonGDPTone(const QonGDPTone& other);
  QonGDPTone& operator=(const QonGDPTone& other);
  bool CanDelete() override { return true; }

  void ResetValues() { SetValues(1.0, 0.461, 1.0, kCurveNone); }
  // Contrast and gamma in 0.2..5.0, centre in 0.0..1.0, base curve 0..2;
  // -1 and nothing stored when any one is outside.
  int16_t SetValues(double contrast, double center, double gamma, int32_t baseCurve);
  static bool InRanges(double contrast, double center, double gamma, int32_t baseCurve);

  // Keys "Contrast", "ContrastCenter", "ContrastGamma", "BaseCurve" (a
  // base-curve name); a missing or outside value takes its default.
  int16_t ReadIni(QonZIniFileIO* ini, const char* subSection);
  int16_t WriteIni(QonZIniFileIO* ini, const char* subSection) const;

  double Contrast = 1.0;
  double ContrastCenter = 0.461;
  double ContrastGamma = 1.0;
  int32_t BaseCurve = kCurveNone;
};

// 0 "NONE", 1 "CAMERA", 2 "SET", 3..11 "CAMERA_PRESET_LOWLOW" ..
// "CAMERA_PRESET_HIGHKEY", 12..20 "PRESET_LOWLOW" .. "PRESET_HIGHKEY".
// Methods 1 and 3..11 depend on the camera's tone setting.
class QonGDPSetTone : public QonGDPSetTemplate<QonGDPTone, QonGDPTypeDefine::_TONE_METHOD, 21, 0> {
public:
  // A new copy (method and a share of the presets), owned by the caller.
  QonGDPSetTone* Dup() const { return new (std::nothrow) QonGDPSetTone(*this); }
  static const QonZIniEnumName kMethodNames[];
  static constexpr int32_t kPresetMid = 15;
  static bool IsCameraMethod(int32_t m) { return m == 1 || (m >= 3 && m <= 11); }

  bool CanDelete() override { return true; }

  // The group text; preset 0 not valid after the read gets the defaults.
  // Same method and every preset equal (valid flag and values; titles
  // are not compared).
  bool IsEqual(const QonGDPSetTone& other) const;
  int16_t ReadIni(QonZIniFileIO* ini);
  int16_t WriteIni(QonZIniFileIO* ini) const;
  // Method 0: no tone table, base curve 0, contrast mode 0. Others: contrast
  // mode 2 with the preset's three values and the base-curve mode (0, 1, or
  // 3 for ITU-R BT.709). "CAMERA" picks presets 3..9 from the camera's
  // contrast code 0..6, else (or without a record) preset 15. -1 and nothing
  // handed for a method outside the group.
  int16_t SetToRawReadParam(QonBRawReadParam* param, const QonERawInfo* info) const;
  // The values whose flag is set, into every preset valid in both sets that
  // does not depend on the camera (stored only when all four pass).
  int16_t CopyChosenValues(const QonGDPSetTone* source, bool contrast, bool center, bool gamma, bool baseCurve);
  // Without the camera's tone setting, the camera-dependent presets become
  // not valid, and a method naming one moves to preset 15 when that is
  // valid, else to 0. Always 0.
  int16_t ResolveCameraPresets(const QonERawInfo& info);
};
