// The saturation group (INI prefix SAT_): colour saturation as a 3x3 colour
// matrix in the engine's order (pixel B, G, R as a row vector times the
// matrix).
#pragma once

#include <cstdint>
#include <new>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonG/QonGDPBase.h"
#include "QonG/QonGDPSetTemplate.h"

class QonBRawReadParam;
class QonERawInfo;

class QonGDPSat : public QonGDPBase {
public:
  QonGDPSat() = default;
  QonGDPSat(const QonGDPSat& other);
  QonGDPSat& operator=(const QonGDPSat& other);
  bool CanDelete() override { return true; }

  void ResetValues() {
    M = QonZMatrix3::Identity;
    ManualSet = -1.0;
  }
  // Null takes the identity. -1 and nothing stored for a matrix that cannot
  // be inverted (or holds or inverts to a non-finite number) or a factor
  // below 0.0 other than -1.0 (or not finite). ManualSet becomes 1.0
  // for no matrix with the factor -1.0, else the factor.
  int16_t SetMatrix(const QonZMatrix3* matrix, double factor);
  // The matrix (identity for null) when it can be inverted; else -1 and
  // nothing stored.
  int16_t SetMatrixChecked(const QonZMatrix3* matrix);

  // "MatrixR", "MatrixG", "MatrixB" hold the matrix transposed with its
  // element order reversed (element j of key k is M[2 - j][2 - k]); a short
  // or missing key or a singular matrix gives the identity. "ManualSet"
  // (written only when at least 0.0): missing -1.0, below 0.0 or not a
  // finite number gives 1.0.
  int16_t ReadIni(QonZIniFileIO* ini, const char* subSection);
  int16_t WriteIni(QonZIniFileIO* ini, const char* subSection) const;

  QonZMatrix3 M = QonZMatrix3::Identity;
  double ManualSet = -1.0;  // -1.0: not set
};

// 0 "NONE", 1 "CAMERA" (a preset picked from the camera's saturation
// setting), 2 "SET_MATRIX", 3 "MANUAL" (from ManualSet), 4 "MONO" (fixed),
// 5 "MONO2", 6..12 "PRESET_LOWLOW" .. "PRESET_HIGHHIGH".
class QonGDPSetSat : public QonGDPSetTemplate<QonGDPSat, QonGDPTypeDefine::_SAT_METHOD, 13, 0> {
public:
  // A new copy (method and a share of the presets), owned by the caller.
  QonGDPSetSat* Dup() const { return new (std::nothrow) QonGDPSetSat(*this); }
  static const QonZIniEnumName kMethodNames[];
  static constexpr int32_t kCamera = 1;
  static constexpr int32_t kPresetMid = 9;

  bool CanDelete() override { return true; }

  // Same method and every preset equal (valid flag and values; titles
  // are not compared).
  bool IsEqual(const QonGDPSetSat& other) const;
  int16_t ReadIni(QonZIniFileIO* ini);
  int16_t WriteIni(QonZIniFileIO* ini) const;
  // The matrix the current method stands for; -1 and out untouched for a
  // method outside the group. Valid flags are not consulted.
  int16_t GetEffectiveMatrix(QonZMatrix3* out, const QonERawInfo* info) const;
  // Method 0: saturation mode 0; others: mode 3 with the effective matrix.
  int16_t SetToRawReadParam(QonBRawReadParam* param, const QonERawInfo* info) const;
  // Without the camera's saturation setting preset 1 becomes not valid, and
  // method 1 moves to preset 9 when that is valid, else to 0. Always 0.
  int16_t ResolveCameraPresets(const QonERawInfo& info);
  // The first valid preset of 9, 10, 8, 11, 7, 12, 6; -1 when none is.
  int16_t FindFirstValidPreset(int32_t* out) const;
};
