// The raw information record of a RAW source: what the Bayer input learnt
// of the sensor data, handed to the image information record, which keeps
// its own copy. Reference counted; a copy is an independent record.
//
// Every item begins with a 16-bit word the record never interprets and a set
// flag (the file supplied the value); the value follows. The items held so
// far are the white balances, brightness values, colour-space code, camera
// matrices and calibration illuminants (items 3 to 43, numbered in record
// order) and the camera's picture settings (items 48, 52, 53); later items
// are added in their places.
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

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZObjContents.h"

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

class QonERawInfo : public QonZObjContents {
public:
  static constexpr int32_t kPresetCount = 11;
  static constexpr int32_t kCameraMatrixCount = 10;

  QonERawInfo() = default;
  QonERawInfo(const QonERawInfo& other) = default;
  QonERawInfo& operator=(const QonERawInfo& other) = default;
  ~QonERawInfo() override = default;

  bool CanDelete() override { return true; }
  // A new independent copy, or null when memory runs out.
  virtual QonERawInfo* Clone() const;

  uint16_t headerWord = 0;  // copied only
  uint8_t headerByte = 0;   // copied only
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

  // The camera's picture settings (items 48, 52 and 53), each stored as 1, 3
  // or 5 for low, middle and high; the develop parameters pick their camera
  // presets from them: item 48 (Pentax maker-note tag 31) is the saturation
  // setting, item 52 (tag 33) the sharpness setting, item 53 (tag 32) the
  // contrast setting, which also stands for the camera's tone. A flag that
  // is not set means that the camera's setting is not known.
  QonERawNumberItem pictureSetting1;  // item 48: saturation
  QonERawNumberItem pictureSetting2;  // item 52: sharpness
  QonERawNumberItem pictureSetting3;  // item 53: contrast (tone)
};
