// The raw information record of a RAW source: what the Bayer input learnt
// of the sensor data, handed to the image information record, which keeps
// its own copy. Reference counted; a copy is an independent record.
//
// Every item begins with a 16-bit word the record never interprets and a set
// flag (the file supplied the value); the value follows. The 58 items, in
// record order: defect list (1), TMC values (2), brightness and white
// balances (3-27), black levels (28), colour-space code (29), camera matrices
// (30-39), calibrations (40-43), tone curve (44), curve sets (45-47), picture
// settings and further camera matrices (48-53), shading and lateral colour
// curves (54, 55), distortion tables (56), chroma noise level (57) and the
// defect correction (58). A copy copies every item; the point list of the
// copy builds its own row index.
//
// How the develop parameters and the chain name these items:
// - leading white-balance entry (the as-shot setting): asShotWB (item 4);
// - the eleven camera presets E0..E10 (FINE, CLOUDY, SHADY,
//   FLUORESCENT_DAYLIGHT, FLUORESCENT_WHITE, FLUORESCENT_DAYTIMEWHITE,
//   TUNGSTEN, FLASH, AUTO, GRAY, ABSOLUTE): presetWB[0..10] (items 5, 7 ... 25),
//   each followed by its brightness presetBrightness[k] (items 6, 8 ... 26);
// - the twelfth entry (a second copy of the as-shot balance): asShotWB2 (27);
// - white-balance records 0, 1, 2 and 6 of the calibration: presetWB[0], [1],
//   [2], [6] (items 5, 7, 9, 17);
// - the stated colour space: colourSpace (item 29);
// - camera matrices M1..M10: cameraMatrix[0..9] (items 30-39); the sRGB,
//   Adobe RGB and ProPhoto RGB matrices are cameraMatrix[7], [8], [9] (M8-M10);
// - own colour data: the flag of calibration1Matrix (item 40);
// - illuminant 1: calibration1Matrix and calibration1WB (items 40, 41);
//   illuminant 2, given when calibration2Matrix is set: items 42, 43.
#pragma once

#include <cstdint>

#include <vector>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/colour/QonZSplineCurveSet3.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZVector2.h"
#include "QonBasicLibs/metadata/PixelPointList.h"

// A flag with no value.
struct QonERawFlagItem {
  uint16_t word = 0;
  uint8_t set = 0;
};

// One double, 1.0 by default.
struct QonERawValueItem {
  uint16_t word = 0;
  uint8_t set = 0;
  double value = 1.0;
};

// Gains applied to red and blue with green at 1, the colour temperature in
// kelvin and the deviation from the black-body line (-10.0: none given).
struct QonERawBalanceItem {
  uint16_t word = 0;
  uint8_t set = 0;
  double redGain = 1.0;
  double blueGain = 1.0;
  double kelvin = 0.0;
  double tint = -10.0;
};

// One signed 32-bit value, -1 by default.
struct QonERawNumberItem {
  uint16_t word = 0;
  uint8_t set = 0;
  int32_t value = -1;
};

// A 3x3 matrix, the identity by default.
struct QonERawMatrixItem {
  uint16_t word = 0;
  uint8_t set = 0;
  QonZMatrix3 matrix = QonZMatrix3::Identity;
};

// Positions of defective photosites, sorted by row with a row index.
struct QonERawPointListItem {
  uint16_t word = 0;
  uint8_t set = 0;
  PixelPointList points;
};

// The TMC stage's two values, meaningful only when set.
struct QonERawTmcItem {
  uint16_t word = 0;
  uint8_t set = 0;
  int32_t first = 0;
  int32_t second = 0;
};

// One tone curve.
struct QonERawCurveItem {
  uint16_t word = 0;
  uint8_t set = 0;
  QonZSplineCurve curve;
};

// One set of three curves (scale 100, range 65535, gains 1 by default).
struct QonERawCurveSetItem {
  uint16_t word = 0;
  uint8_t set = 0;
  QonZSplineCurveSet3 curves;
};

// A flag with N curves.
template <int N>
struct QonERawCurvesItem {
  uint16_t word = 0;
  uint8_t set = 0;
  QonZSplineCurve curves[N];
};

// Two tables of (x, y) points.
struct QonERawTwoTableItem {
  uint16_t word = 0;
  uint8_t set = 0;
  std::vector<QonZVector2> tables[2];
};

// The defect stage's mode and three values.
struct QonERawDefectCorrectionItem {
  uint16_t word = 0;
  uint8_t set = 0;
  int32_t mode = 0;
  double values[3] = {1.0, 0.0, 0.0};
};

class QonERawInfo : public QonZObjContents {
public:
  static constexpr int32_t kPresetCount = 11;
  static constexpr int32_t kCameraMatrixCount = 10;
  static constexpr int32_t kCurveSetCount = 3;
  static constexpr int32_t kFurtherMatrixCount = 3;

  QonERawInfo() = default;
  QonERawInfo(const QonERawInfo& other) = default;
  QonERawInfo& operator=(const QonERawInfo& other) = default;
  ~QonERawInfo() override = default;

  bool CanDelete() override { return true; }
  // A new independent copy, or null when memory runs out.
  virtual QonERawInfo* Clone() const;

  uint16_t headerWord = 0;  // copied only
  uint8_t headerByte = 0;   // copied only
  QonERawPointListItem defectList;                     // 1
  QonERawTmcItem tmc;                                  // 2
  QonERawValueItem asShotBrightness;                   // 3
  QonERawBalanceItem asShotWB;                         // 4
  QonERawBalanceItem presetWB[kPresetCount];           // 5, 7 ... 25
  QonERawValueItem presetBrightness[kPresetCount];     // 6, 8 ... 26
  QonERawBalanceItem asShotWB2;                        // 27
  uint16_t blackLevelWord = 0;                         // 28 (levels item)
  uint8_t blackLevelSet = 0;
  uint16_t blackLevels[4] = {0, 0, 0, 0};
  QonERawNumberItem colourSpace;                       // 29
  QonERawMatrixItem cameraMatrix[kCameraMatrixCount];  // 30-39
  QonERawMatrixItem calibration1Matrix;                // 40
  QonERawBalanceItem calibration1WB;                   // 41
  QonERawMatrixItem calibration2Matrix;                // 42
  QonERawBalanceItem calibration2WB;                   // 43
  QonERawCurveItem toneCurve;                          // 44
  QonERawCurveSetItem curveSet[kCurveSetCount];        // 45-47

  // The camera's picture settings (items 48, 52 and 53), each stored as 1, 3
  // or 5 for low, middle and high; the develop parameters pick their camera
  // presets from them: item 48 (Pentax maker-note tag 31) is the saturation
  // setting, item 52 (tag 33) the sharpness setting, item 53 (tag 32) the
  // contrast setting, which also stands for the camera's tone. A flag that
  // is not set means that the camera's setting is not known.
  QonERawNumberItem pictureSetting1;                   // 48: saturation
  QonERawMatrixItem furtherMatrix[kFurtherMatrixCount];  // 49-51: camera matrices 10-12
  QonERawNumberItem pictureSetting2;                   // 52: sharpness
  QonERawNumberItem pictureSetting3;                   // 53: contrast (tone)
  QonERawCurvesItem<3> shadingCurves;                  // 54
  QonERawCurvesItem<2> lateralColourCurves;            // 55: red, blue
  QonERawTwoTableItem distortionTables;                // 56
  QonERawNumberItem chromaNoiseLevel{0, 0, 0};         // 57
  QonERawDefectCorrectionItem defectCorrection;        // 58
};
