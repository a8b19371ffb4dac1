// The raw-read parameter block: the one value object that carries a frame's
// develop settings (white balance, exposure, colour matrix, tone, sharpening,
// shading, ...) from the develop-parameter set to the raw readers.
//
// The block is a plain data holder, copied by value wherever a consistent
// snapshot is needed. Each develop-parameter group has a mode-coded setter and
// a getter. Every setter stores the mode (or the fallback mode it names),
// resets the group's values as it says, then copies the values the mode takes
// from the non-null pointers; a null pointer leaves the reset value. Getters
// return the mode and write each value only through a non-null pointer.
// Setters answer 0, or 0xFFFF where they say so.
//
// The only computing operations are the tone-table builder and the
// conversion into the classic pipeline's develop record.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZColor3DTypeDefine.h"
#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/colour/QonZSplineCurveSet3.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZVector2.h"

struct QonFDevelopParam;

// A point list argument: count (x, y) pairs. A list fills a curve without
// sorting.
struct QonBRawReadPointList {
  int32_t count = 0;
  const QonZVector2* points = nullptr;
};

class QonBRawReadParam : public QonZObjContents, public QonZColor3DTypeDefine {
public:
  static constexpr int32_t kToneEntries = 4088;  // entries of one tone table (0..4087)
  static constexpr uint16_t kFailure = 0xFFFF;

  QonBRawReadParam() = default;
  // The base part starts fresh (no references); every field is copied, the
  // curves by their points.
  QonBRawReadParam(const QonBRawReadParam& other) = default;
  // Member-wise copy; the base part (reference count) is left alone.
  QonBRawReadParam& operator=(const QonBRawReadParam& other) = default;
  ~QonBRawReadParam() override = default;

  // Every integer and byte field equal, every double exactly equal, every
  // curve with the same points, the colour and saturation matrices equal
  // row by row within 1e-10 of the first operand's row length, and the tone
  // tables equal word for word. The base part is not compared.
  bool operator==(const QonBRawReadParam& other) const;
  bool operator!=(const QonBRawReadParam& other) const { return !(*this == other); }

  // --- Setters and getters, one pair per group --------------------------

  // Values reset to 2, 0, 0; mode 2 takes a, b, c.
  int16_t SetTmcParam(int32_t mode, const int32_t* a, const int32_t* b, const int32_t* c);
  int32_t GetTmcParam(int32_t* a, int32_t* b, int32_t* c) const;

  // Mode 0: strength 1, curves emptied. 1 and 3: strength (1 when null),
  // curves emptied. 2: the three curves from the lists (a null list empties
  // its curve) and the strength. 4: extra (0 when null), then as 1. 10:
  // strength, curves kept. Any other mode is stored as 0 and acts as 0.
  int16_t SetShadParam(int32_t mode, const double* strength, const QonBRawReadPointList* list1,
                       const QonBRawReadPointList* list2, const QonBRawReadPointList* list3, const double* extra);
  // The curves are handed out as copies of the points.
  int32_t GetShadParam(double* strength, QonZSplineCurve* curve1, QonZSplineCurve* curve2, QonZSplineCurve* curve3,
                       double* extra) const;

  // 101: a and flag (mode 100 when either is null). 201: a, b and c (mode 200
  // when a or b is null). 203 and 205: a, b, c and d (mode 202 when a or b is
  // null). Other modes are stored and take nothing.
  int16_t SetDAParam(int32_t mode, const int32_t* a, const uint8_t* flag, const int32_t* b, int32_t c, int32_t d);
  int32_t GetDAParam(int32_t* a, uint8_t* flag, int32_t* b, int32_t* c, int32_t* d) const;

  // Dark-level mode (0 to 3 are converted).
  int16_t SetDCParam(int32_t mode);

  // Factors reset to 1, values to 0. 1000: the mode becomes 3 when it was 1
  // or 3, else 2, and the call goes on as that mode. 2, 3, 5 and the odd
  // modes 11 to 25 take f1 and f2; 6 takes g1 and g2.
  int16_t SetWBParam(int32_t mode, const double* f1, const double* f2, const double* g1, const double* g2);
  int32_t GetWBParam(double* f1, double* f2, double* g1, double* g2) const;

  // Factor reset to 1; 2 and 3 take it.
  int16_t SetBrightnessParam(int32_t mode, const double* factor);
  int32_t GetBrightnessParam(double* factor) const;

  // Matrix reset to the identity, gamma to the value or 2.2, space to the
  // value or -1. 2 and 101 to 199 copy the matrix (row by row) when given;
  // 0 forces gamma 1.
  int16_t SetCMParam(int32_t mode, const double* matrix, const double* gamma, const int32_t* space);
  int32_t GetCMParam(double* matrix, double* gamma, int32_t* space) const;
  // The back end's precision switch: the engine-version flag (1 asks for
  // the fine output tables).
  int32_t GetBackEndMode() const { return engineVersionFlag; }

  // Copies a set's curves and five numbers; null empties the three curves
  // and keeps the numbers.
  int16_t SetNLParam(const QonZSplineCurveSet3* set);
  QonZSplineCurveSet3 GetNLParam() const { return nlCurveSet; }

  // Level reset to 100, matrix to the identity. 2 and 101: the level, which
  // must be 0 or more (else 0xFFFF and the mode is not stored). 3: the
  // matrix when given. 40: the value. Other modes are stored only.
  int16_t SetSatParam(int32_t mode, int32_t level, const double* matrix, int32_t value);
  int32_t GetSatParam(int32_t* level, double* matrix, int32_t* value) const;

  // s1..s9 reset to 0, 3, 32, 112, 128, 64, 200, -1, 0, flag and s10 to 0.
  // 2 and 3: s1, s2. 10, 11 and 101: s3 to s7, flag, s8, s9, s1, s2. 20: s10.
  int16_t SetSharpParam(int32_t mode, const int32_t* s1, const int32_t* s2, const int32_t* s3, const int32_t* s4,
                        const int32_t* s5, const int32_t* s6, const int32_t* s7, const uint8_t* flag,
                        const int32_t* s8, const int32_t* s9, const int32_t* s10);
  int32_t GetSharpParam(int32_t* s1, int32_t* s2, int32_t* s3, int32_t* s4, int32_t* s5, int32_t* s6, int32_t* s7,
                        uint8_t* flag, int32_t* s8, int32_t* s9, int32_t* s10) const;

  // Mode 0 leaves the values; any other mode stores each given value.
  int16_t SetHotPixelParam(int32_t mode, const double* a, const double* b, const double* c);
  int32_t GetHotPixelParam(double* a, double* b, double* c) const;
  int16_t SetRotAffineParam(int32_t mode, const double* a, const double* b, const double* c, const double* d);
  int32_t GetRotAffineParam(double* a, double* b, double* c, double* d) const;

  // 2: the base curve from the list when given. 13: the base curve set from
  // the given set. Other modes are stored only.
  int16_t SetToneCurveParam(int32_t mode, const QonBRawReadPointList* list, const QonZSplineCurveSet3* set);
  int32_t GetToneCurveParam(QonZSplineCurve* curve, QonZSplineCurveSet3* set) const;

  // 2: c1, c2, c3. 10: v.
  int16_t SetContrastParam(int32_t mode, const double* c1, const double* c2, const double* c3, const int32_t* v);
  int32_t GetContrastParam(double* c1, double* c2, double* c3, int32_t* v) const;

  // Every given value is stored, whatever the mode.
  int16_t SetDistParam(int32_t mode, const double* factor, const QonBRawReadPointList* list, const int32_t* i1,
                       const int32_t* i2, const double* d1, const double* d2);
  int32_t GetDistParam(double* factor, QonZSplineCurve* curve, int32_t* i1, int32_t* i2, double* d1,
                       double* d2) const;
  int16_t SetCLParam(int32_t mode, const int32_t* x1, const int32_t* x2, const int32_t* x3);
  int32_t GetCLParam(int32_t* x1, int32_t* x2, int32_t* x3) const;
  int16_t SetRBParam(int32_t mode, const double* a, const double* b, const QonBRawReadPointList* list1,
                     const QonBRawReadPointList* list2, const double* c, const double* d);
  int32_t GetRBParam(double* a, double* b, QonZSplineCurve* curve1, QonZSplineCurve* curve2, double* c,
                     double* d) const;

  // Black level and word stored; each given list replaces its curve (the RGB
  // curve, then the three channel curves); each given type is stored.
  int16_t SetUserToneParam(int32_t black, uint16_t word, const QonBRawReadPointList* list0, const int32_t* type0,
                           const QonBRawReadPointList* list1, const int32_t* type1, const QonBRawReadPointList* list2,
                           const int32_t* type2, const QonBRawReadPointList* list3, const int32_t* type3);
  // The group has no mode: answers the stored word.
  int32_t GetUserToneParam(int32_t* black, QonZSplineCurve* curve0, int32_t* type0, QonZSplineCurve* curve1,
                           int32_t* type1, QonZSplineCurve* curve2, int32_t* type2, QonZSplineCurve* curve3,
                           int32_t* type3) const;

  // --- Single operations --------------------------------------------------

  // Factor (1, 2 or 4) by which the readers reduce width and height.
  int16_t SetShrinkFactor(int32_t factor);
  // Stores every value in order; null words or values4 store zeros.
  int16_t SetAppendix(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, const uint16_t* words,
                      int32_t a6, const int32_t* values4, int32_t a7, double d1, double d2, double d3);
  // Stored when 0.0001 <= s <= 1.0; else 0xFFFF and the old value stays.
  int16_t SetOutputScale(double s);
  double GetOutputScale() const { return outputScale; }
  int16_t SetEngineVersionFlag(int32_t v);
  double GetDistScale() const { return distScale; }
  // The weight of the camera's first distortion table against its second.
  double GetDistortionBlend() const { return distortionBlend; }
  uint16_t GetReaderKey() const { return readerKey; }
  // Copies the four levels when out is given; answers the mode.
  int32_t GetChannelLevels(uint16_t* out) const;
  // Hands out the two values; answers the flag byte.
  uint8_t GetSpareValues(int32_t* a, int32_t* b) const;
  // Copies each table (4088 entries) into each given buffer; answers the mode.
  int32_t GetToneTables(uint16_t* t0, uint16_t* t1, uint16_t* t2) const;

  // Fills the three tone tables (0..4087 scale) from three sampled curves on
  // a 0..maxValue scale; t0 feeds table 0 and so on. Only the modes 10000 to
  // 10999, 11000 to 11999, 20001 and 20002 build; others are only stored.
  // count 4087: the inputs are whole tables of 4088 entries. count 1 or less:
  // the mode becomes 20000 (no table). Otherwise count evenly spaced samples,
  // interpolated linearly. Results above 4087 are clamped to 4087. A maxValue
  // of 0, a missing input or no memory: 0xFFFF, tables unchanged.
  int16_t SetToneTable(int32_t mode, const uint16_t* t0, const uint16_t* t1, const uint16_t* t2, uint16_t maxValue,
                       int32_t count);

  // Overlays the block's settings onto a develop record that already holds
  // the pipeline's and the camera's defaults; a group whose mode is not
  // converted leaves its fields. Answers 0 (0xFFFF for a null record).
  int16_t SetToDevelopRecord(QonFDevelopParam* record) const;

  // --- Fields, in order ---------------------------------------------------

  // Tmc (neighbour-difference correction).
  int32_t tmcMode = 1;
  int32_t tmcValues[3] = {0, 0, 0};
  // Shading.
  int32_t shadMode = 0;
  double shadStrength = 0.0;
  QonZSplineCurve shadCurves[3];
  double shadExtra = 0.0;
  // Demosaic and dark level.
  int32_t daMode = 1000;
  int32_t dcMode = 1000;
  int32_t daValues[4] = {100, 150, 0, 0};  // a, b, c, d
  uint8_t daFlag = 0;
  // White balance.
  int32_t wbMode = 1;
  double wbFactors[2] = {1.0, 1.0};     // f1, f2
  double wbValues[2] = {5500.0, 0.0};   // g1, g2
  double wbFifth = 0.0;                 // copied and compared only
  // Brightness.
  int32_t brightnessMode = 1;
  double brightnessFactor = 1.0;
  // Colour matrix.
  int32_t cmMode = 1;
  QonZMatrix3 colourMatrix = QonZMatrix3::Identity;
  double cmGamma = 2.2;
  int32_t colourSpace = -1;
  // The 3-D colour map the output stages apply (0: none).
  int32_t colourMapNumber = 0;
  // Linearisation.
  QonZSplineCurveSet3 nlCurveSet;
  // Saturation.
  int32_t satMode = 0;
  int32_t satLevel = 100;
  QonZMatrix3 satMatrix = QonZMatrix3::Identity;
  int32_t satValue = 0;
  // Sharpness.
  int32_t sharpMode = 1;
  int32_t sharpValues[9] = {0, 0, 32, 112, 128, 64, 200, -1, 0};  // s1..s9
  uint8_t sharpFlag = 0;
  int32_t sharpS10 = 0;
  // Extra switches: written by no setter, read by the conversion.
  uint8_t extraFlag = 0;
  int32_t switch1Mode = 0;
  int32_t switch1Values[3] = {0, 30, 128};
  int32_t switch2Mode = 0;
  int32_t switch2Values[2] = {0, 30};
  int32_t switch3Mode = 1;
  int32_t switch3Value = 0;
  // Tone tables, channels 0, 1, 2, on a 0..4087 scale.
  int32_t toneTableMode = 999;
  uint16_t toneTables[3][kToneEntries] = {};
  // Output.
  int32_t outputSwitch = 0;
  int32_t shrinkFactor = 1;
  int32_t developSwitches[2] = {0, 0};  // written and read by the raw-kind dispatcher
  int32_t readMode = 0;
  uint16_t readerKey = 0xFFFF;
  // Appendix (raw layout values of the develop-parameter set).
  int32_t appendixValues[5] = {0, 4008, 5344, 4097, 0};
  uint16_t appendixWords[4] = {0, 0, 0, 0};
  int32_t appendixWhite = 4095;
  int32_t appendixRect[4] = {0, 0, 0, 0};
  int32_t appendixLineSize = -1;
  double appendixLens[3] = {0.0, 0.0, 0.0};
  // Tone: base curve and contrast.
  int32_t toneCurveMode = 0;
  QonZSplineCurve baseCurve;
  QonZSplineCurveSet3 baseCurveSet;
  int32_t contrastMode = 0;
  double contrastValues[3] = {1.0, 0.461, 1.0};
  int32_t contrastValue = 0;
  // Distortion.
  int32_t distMode = 0;
  double distFactor = 1.0;
  QonZSplineCurve distCurve;
  int32_t distInts[2] = {0, 1};
  double distScale = 1.0;
  double distDoubles[2] = {0.5, 0.0};
  // CL (highlight).
  int32_t clMode = 0;
  int32_t clValues[3] = {0, 0, 0};
  // RB (chromatic aberration).
  int32_t rbMode = 0;
  double rbValues1[2] = {0.0, 0.0};
  QonZSplineCurve rbCurves[2];
  double rbValues2[2] = {0.0, 0.0};
  // User tone.
  int32_t userToneBlack = 0;
  uint16_t userToneWord = 0;
  QonZSplineCurve userToneCurves[4];
  int32_t userToneTypes[4] = {1, 1, 1, 1};
  // Spare.
  uint8_t spareFlag = 0;
  int32_t spareValues[2] = {0, 0};
  // Hot pixels.
  int32_t hotPixelMode = 0;
  double hotPixelValues[3] = {1.0, 0.0, 0.0};
  // Channel levels.
  int32_t channelLevelMode = 0;
  uint16_t channelLevels[4] = {0, 0, 0, 0};
  // Engine and colour-matrix variant (written directly by the
  // develop-parameter set: 10, 20, 21, 30, 110, 120, 121 or 130).
  int32_t engineVersionFlag = 0;
  int32_t cmVariant = 0;
  // Rotation and perspective.
  int32_t rotAffineMode = 0;
  double rotAffineValues[4] = {0.0, 0.0, 0.0, 0.0};
  // Output scale.
  double outputScale = 1.0;
  // Dark level in units of the full scale, taken off every channel before
  // the develop (the develop-parameter set fills it).
  double darkLevel = 0.0;
  // Blend of the camera's two distortion tables (the develop-parameter set
  // fills it).
  double distortionBlend = 0.5;
};
