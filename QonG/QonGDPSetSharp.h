// The sharpness group (INI prefix SHARP_): sharpening strength and detail
// with the noise reduction that goes with it.
#pragma once

#include <cstdint>
#include <new>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonG/QonGDPBase.h"
#include "QonG/QonGDPSetTemplate.h"

class QonBRawReadParam;
class QonERawInfo;

class QonGDPSharp : public QonGDPBase {
public:
  QonGDPSharp() = default;
  QonGDPSharp(const QonGDPSharp& other);
  QonGDPSharp& operator=(const QonGDPSharp& other);
  bool CanDelete() override { return true; }

  void ResetValues() { SetValues(512, 768, 8, 128, 0); }
  // SharpFactor and SharpDetail 0..1024, NoiseLevel 0..50, NRFactor and
  // AntiCromaFactor 0..256; -1 and nothing stored when any is outside.
  int16_t SetValues(int32_t sharpFactor, int32_t sharpDetail, int32_t noiseLevel, int32_t nrFactor,
                    int32_t antiCromaFactor);
  static bool InRanges(int32_t sharpFactor, int32_t sharpDetail, int32_t noiseLevel, int32_t nrFactor,
                       int32_t antiCromaFactor);

  // One key per field; a missing or outside value takes its default.
  int16_t ReadIni(QonZIniFileIO* ini, const char* subSection);
  int16_t WriteIni(QonZIniFileIO* ini, const char* subSection) const;

  int32_t SharpFactor = 512;
  int32_t SharpDetail = 768;
  int32_t NoiseLevel = 8;
  int32_t NRFactor = 128;
  int32_t AntiCromaFactor = 0;
};

// 0 "NONE", 1 "AUTO", 2 "MANUAL", 3 "CAMERA" (a preset picked from the
// camera's sharpness setting), 4 "PNONE", 5..11 "LOWLOW" .. "HIGHHIGH".
class QonGDPSetSharp : public QonGDPSetTemplate<QonGDPSharp, QonGDPTypeDefine::_SHARP_METHOD, 12, 0> {
public:
  // A new copy (method and a share of the presets), owned by the caller.
  QonGDPSetSharp* Dup() const { return new (std::nothrow) QonGDPSetSharp(*this); }
  static const QonZIniEnumName kMethodNames[];
  static constexpr int32_t kCamera = 3;
  static constexpr int32_t kMid = 8;

  bool CanDelete() override { return true; }

  // Same method and every preset equal (valid flag and values; titles
  // are not compared).
  bool IsEqual(const QonGDPSetSharp& other) const;
  int16_t ReadIni(QonZIniFileIO* ini);
  int16_t WriteIni(QonZIniFileIO* ini) const;
  // Method 0: sharpening off. Others: mode 11 with the ten values computed
  // from the preset ("CAMERA": presets 5..11 by the camera's code 0..6,
  // else preset 8). -1 and nothing handed for a method outside the group.
  int16_t SetToRawReadParam(QonBRawReadParam* param, const QonERawInfo* info) const;
  int16_t CopyChosenValues(const QonGDPSetSharp* source, bool sharpFactor, bool sharpDetail, bool noiseLevel,
                           bool nrFactor, bool antiCromaFactor);
  // Without the camera's sharpness setting preset 3 becomes not valid, and
  // method 3 moves to preset 8 when that is valid, else to 0. Always 0.
  int16_t ResolveCameraPresets(const QonERawInfo& info);
  // The first valid preset of 8, 9, 7, 10, 6, 11, 5 into *method; -1 and
  // no change when none is.
  int16_t FindFirstValidPreset(int32_t* out) const;
};
