// The colour-matrix group: one preset item per method (QonGDPCM) and the set
// of 45 methods (QonGDPSetCM), with the colour-temperature calibration of the
// whole parameter set and the presets built from the camera's colour data.
//
// Matrices are held in the engine's order: pixel components B, G, R as a row
// vector, output = pixel x matrix. Files write them in RGB order ("MatrixR"
// is the row of coefficients by which camera R, G, B make output R); element
// (i, j) of the engine's form is element (2-j, 2-i) of the RGB form.
// A preset may name a parent preset, whose effective matrix applies first.
#pragma once

#include <cstdint>
#include <new>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZArrayContainer.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/core/QonZVector2.h"
#include "QonG/QonGDPBase.h"
#include "QonG/QonGDPSetTemplate.h"

class QonBRawReadParam;
class QonERawInfo;
class QonZWBCalc;

class QonGDPCM : public QonGDPBase {
public:
  static constexpr int32_t kMaxReferences = 16;
  // A black-body deviation that is not given (compared exactly).
  static constexpr double kNoDeviation = -10.0;

  QonGDPCM() = default;
  // valid, title and every field; the seven holders by reference.
  QonGDPCM(const QonGDPCM& other);
  QonGDPCM& operator=(const QonGDPCM& other);
  ~QonGDPCM() override;

  // The item defaults; valid and the title stay.
  void ResetValues();

  // Checked setter: matrix (engine's order, null = identity) invertible,
  // gamma 0.2..5.0, colour space -1..2, then the matrix references; -1 on
  // the first failed check (a failed reference keeps what SetMatrixReferences
  // stored). On success also the parent, the matrix, the estimate, the
  // gamma and the colour space.
  int16_t SetValues(const QonZMatrix3* matrix, double gamma, int32_t colorSpace, double estimate, int32_t count,
                    const QonZMatrix3* refs, const QonZVector2* refGains, const double* refEstimates,
                    int32_t parent);
  // count < 1: no references. A count above 16 or null arrays: -1 and no
  // change. Entries are checked and stored in order (each matrix
  // invertible, each gain 0..9.9); the first bad one gives -1 with refCount
  // unchanged.
  int16_t SetMatrixReferences(int32_t count, const QonZMatrix3* refs, const QonZVector2* refGains,
                              const double* refEstimates);
  // The base white balance of the calibration and up to 16 base references;
  // releases the calculator. -1 for a bad base value (nothing else changes)
  // or a bad reference (the references before it stay).
  int16_t SetBaseWB(const QonZVector2* baseGains, double kelvin, double deviation, int32_t count,
                    const QonZVector2* refGains, const double* refKelvins, const double* refDeviations);

  // The preset's own matrix for the white balance gains (R, B), or null:
  // interpolated between the references, or re-weighted in true-colour mode.
  void GetMatrix(QonZMatrix3* out, const QonZVector2* gains) const;

  // The merge step: the other's title, and its base block unless both hold
  // a base white balance. -1 without an item.
  int16_t MergeFrom(const QonGDPCM* other);
  void MergeFrom(const QonGDPCM& other) { MergeFrom(&other); }

  int16_t ReadIni(QonZIniFileIO* ini, const char* subSection);
  int16_t WriteIni(QonZIniFileIO* ini, const char* subSection) const;

  // Makes sure a calculator is held: 0, or the calculator's set-up code.
  int16_t BuildWBCalc() const;
  // A reference to the held calculator in out (empty when none is held).
  void GetWBCalc(QonZObjRef* out) const;
  // The deviations within -0.1..0.1 for which the temperature converts,
  // refined to the tolerance; -1 when none does.
  int16_t GetDeltaRange(double* lo, double* hi, double kelvin, double tolerance) const;

  int32_t parentMethod = 0;
  QonZMatrix3 matrix = QonZMatrix3::Identity;
  double estimateVal = -1.0;
  double gamma = 2.2;
  int32_t colorSpace = -1;
  uint8_t trueColor = 0;
  double wbR = 1.0;
  double wbB = 1.0;
  QonZVector2 baseWB{0.0, 0.0};
  double baseKelvin = 0.0;
  double deltaBlackBody = 0.0;
  int32_t refCount = 0;
  QonZArrayContainer<QonZMatrix3, kMaxReferences> refMatrices;
  QonZArrayContainer<QonZVector2, kMaxReferences> refWB;
  QonZArrayContainer<double, kMaxReferences> refEstimateVals;
  int32_t baseRefCount = 0;
  QonZArrayContainer<QonZVector2, kMaxReferences> baseRefWB;
  QonZArrayContainer<double, kMaxReferences> baseRefKelvin;
  QonZArrayContainer<double, kMaxReferences> baseRefDelta;
  // Built on demand from the calibration, shared by copies; mutable because
  // building it changes no value of the preset.
  mutable QonZObjRef wbCalc;

private:
  void CopyFields(const QonGDPCM& other);
};

// One colour-space title of the set.
struct QonGDPCMSpaceTitle {
  QonZStringEx2 text;
  int32_t colorSpace = -1;
};

class QonGDPSetCM : public QonGDPSetTemplate<QonGDPCM, QonGDPTypeDefine::_CM_METHOD, 45, 0> {
public:
  enum : int32_t {
    kNone = 0,
    kCamera = 1,
    kSet = 2,
    kPresetSRGB = 3,
    kCameraSRGB = 28,
    kDngSRGB = 31,
    kLastDng = 44,
  };

  // (name, value) of the 45 methods and of the colour spaces -1..2, each
  // in value order, ended by a null name.
  static const QonZIniEnumName kMethodNames[46];
  static const QonZIniEnumName kColorSpaceNames[5];
  // INI sub-section of each method's preset.
  static const char* const kSectionNames[45];
  // 3D colour-table code of each method, 0 for none.
  static const int32_t k3DCodes[45];

  QonGDPSetCM() = default;
  QonGDPSetCM(const QonGDPSetCM& other);
  QonGDPSetCM& operator=(const QonGDPSetCM& other);
  ~QonGDPSetCM() override = default;

  QonGDPSetCM* Dup() const { return new (std::nothrow) QonGDPSetCM(*this); }

  // Same method and every preset equal (valid flag and values; titles
  // are not compared).
  bool IsEqual(const QonGDPSetCM& other) const;
  int16_t ReadIni(QonZIniFileIO* ini);
  int16_t WriteIni(QonZIniFileIO* ini) const;

  // The current preset's effective matrix, gamma and colour space into the
  // block; -1 and the block untouched for a method outside 0..44 or a
  // matrix that cannot be computed.
  int16_t SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* info) const;

  // Effective matrix of a method's preset (parents included); -1 outside 0..44.
  int16_t CalcMatrix(QonZMatrix3* out, int32_t m, const QonZVector2* gains) const;
  // Effective matrix of one preset: the parent chain's matrix followed by the
  // preset's own. -1 for a parent outside 0..44, not valid, or a chain that
  // runs longer than 45 links (a cycle).
  int16_t CalcItemMatrix(QonZMatrix3* out, const QonGDPCM* item, const QonZVector2* gains) const;

  // The method of the same kind in colour space 0 (sRGB) or 1 (Adobe RGB).
  static int32_t GetMethodForColorSpace(int32_t m, int32_t colorSpace);

  // Calibration preset: 3 when valid, else 31 when valid, else none.
  const QonGDPCM* GetCalibrationPreset() const;
  int16_t KelvinToWB(double* redGain, double* blueGain, double kelvin, double deviation) const;
  int16_t WBToKelvin(double* kelvin, double redGain, double blueGain, double* deviation) const;
  int16_t GetDeltaRange(double* lo, double* hi, double kelvin, double tolerance) const;
  // The calibration's calculator and its effective matrix without gains.
  int16_t GetWBCalculator(QonZObjRef* holder, QonZMatrix3* matrix) const;

  // Adapts the presets to the frame's camera; -1 without a record.
  int16_t SetupCameraPresets(const QonERawInfo* info);
  int16_t CopyMethod(const QonGDPSetCM* other, bool takeColorSpace, bool takeMatrixKind);
  int16_t CopyFrom(const QonGDPSetCM* other, const QonERawInfo* info, bool takeColorSpace, bool takeMatrixKind);

  int32_t csTitleCount = 0;
  QonGDPCMSpaceTitle csTitles[2];

private:
  QonGDPCM* Write(int32_t index) { return presets.GetAtForWrite(index); }
};

bool IsValidCMColorSpace(int32_t code);
// The name tables, built once (constant tables here).
const QonZIniEnumName* InitCMMethodNames();
const QonZIniEnumName* InitColorSpaceNames();
// Thousandths as a value and back (rounded, saturated to 32 bits).
double MilliToUnit(int32_t milli);
int32_t UnitToMilli(const double* value);
