// The develop record of the classic pipeline: the plain parameter block that
// one raw read fills (pipeline defaults, then the reader's camera defaults,
// then the user's settings through QonBRawReadParam::SetToDevelopRecord) and
// the pipeline reads while it develops the frame.
//
// The pipeline itself lives above the raw readers; the structure and the
// parameter blocks of its two mosaic stages are declared here so that the
// readers can fill them. Channels are 0 blue, 1 green, 2 red.
//
// Where each field comes from in QonBRawReadParam::SetToDevelopRecord (the
// readers' own names of the record fields in brackets):
//   toneCurve, curvePercent, curveRange, curveGain   [linearisation curve set]
//                       <- the block's linearisation set, when it has curves
//   gainRed, gainBlue, gainAll   [gain 1, gain 2, exposure gain]
//                       <- white-balance factors f1, f2 and the brightness
//                          factor (products, or the plain factors with curves)
//   black               [black levels]        not touched
//   inputScale          [channel levels]      <- white balance and brightness
//   linPointCount, linPoints [linearisation points] not touched
//   saturation          [white levels]        not touched
//   tmcParam mode, coefficient, a, b [Tmc values]  <- Tmc group
//   hotPixels           [raw-information header] not touched
//   stParam counts and points [shading]       <- shading group (1 / y gains)
//   rsScale, sharpRawStrength [measured values and the word after them]
//                                             not touched
//   demosaicMethod, demosaicParam, rdFlag, mv0DirParam, mv0Param2, refineCount
//                       [demosaic method, a, flag, b, c, variant] <- DA group
//   nrStrength          [dark-level method]   <- DC mode 0..3
//   olNoiseCutOn        [extra flag]          <- extra-switch flag
//   matrixCount, colourMatrix (slots 0-15), selectMatrix (slots 16-31)
//                       [matrix count, 32 matrices] <- CM and saturation
//   sharpOutStrength, sharpOutParam1, sharpOutMode, smartSharpParam[0..5],
//   lumaSharpenOn       [s1, s2, s3, s4..s9, fine flag] <- sharpness group
//   noiseCutStrength, noiseCutParam[0], noiseCutParam[1]  [first switch]
//   noiseCutParam[2], noiseCutParam[3]                    [second switch]
//   dgcOn, dgcParam     [third switch on-flag and value]
//   outCurveTable, outCurveOn [tone tables and valid flag] <- tone tables
//   outGammaValue       [gammas]              <- CM gamma
//   highlightHalve      [output flag]         <- output switch 1 / 2
//   gammaAValue, gammaBValue [two factors]    not touched
//   shrinkFactor, outputMode [shrink factor, read mode]
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/core/QonZVector2.h"
#include "QonBasicLibs/metadata/PixelPointList.h"

// Parameter block of the neighbour-difference (TMC) stage: 68 words of which
// the stage reads the first four; the stage is built when coefficient > 0.
struct TMCParam {
  int32_t mode = 3;         // 0 above, 1 below, 2 left, 3 right, 4 green balance
  int32_t coefficient = 0;  // leak fraction in 1/256 (modes 0-3)
  int32_t a = 0;            // weight of the vertical neighbour sum (mode 4)
  int32_t b = 0;            // weight of the horizontal neighbour sum (mode 4)
  int32_t unused[64] = {};
};

// Parameter block of the radial shading (ST) stage.
struct STParam {
  static constexpr int32_t kMaxPoints = 64;
  // Optical centre in full-image pixels; -100000 or less means the image centre.
  double centreX = -100000.0;
  double centreY = -100000.0;
  // Points per channel curve; a channel with fewer than 2 is left unchanged.
  int32_t count[3] = {0, 0, 0};
  // Per channel: x = radius as a fraction of the half diagonal, y = gain.
  QonZVector2 points[3][kMaxPoints] = {};
};

// The counts and limits of the maker notes' hot-pixel list, without its
// pixels (the develop parameters hold no pixel storage).
struct QonFDevelopHotPixels {
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t largestX = 0;
  int32_t largestY = 0;
};

struct QonFDevelopParam {
  static constexpr int32_t kMaxLinPoints = 32;
  static constexpr int32_t kMatrixSlots = 16;
  static constexpr int32_t kToneEntries = 4088;

  struct LinPoint {
    int32_t input = 0;   // 0..4087
    int32_t output = 0;  // 0..4087
  };

  QonZSplineCurve toneCurve[3];
  double curvePercent = 100.0;
  double curveRange = 65535.0;
  double curveGain[3] = {1.0, 1.0, 1.0};
  double gainRed = 1.0;
  double gainBlue = 1.0;
  double gainAll = 1.0;
  int32_t black[3] = {0, 0, 0};
  int32_t inputScale[3] = {65535, 65535, 65535};
  int32_t linPointCount = 0;
  LinPoint linPoints[3][kMaxLinPoints] = {};
  int32_t saturation[3] = {0, 0, 0};
  TMCParam tmcParam;
  QonFDevelopHotPixels hotPixels;
  // The camera's defect pixels with their row index (readers that know them).
  PixelPointList pixelPoints;
  STParam stParam;
  double rsScale[2] = {1.0, 1.0};
  int32_t sharpRawStrength = 30;
  int32_t demosaicMethod = 0;
  int32_t demosaicParam = 100;
  uint8_t rdFlag = 0;
  int32_t mv0DirParam = 200;
  int32_t mv0Param2 = 0;
  int32_t refineCount = 0;
  int32_t nrStrength = 3;
  uint8_t olNoiseCutOn = 0;
  int32_t matrixCount = 0;
  QonZMatrix3 colourMatrix[kMatrixSlots];
  QonZMatrix3 selectMatrix[kMatrixSlots];
  uint8_t ccOn = 0;
  int32_t sharpOutStrength = 0;
  int32_t sharpOutParam1 = 9;
  int32_t sharpOutMode = -1;
  int32_t smartSharpParam[6] = {112, 0, 0, 0, -1, 0};
  uint8_t lumaSharpenOn = 1;
  int32_t noiseCutStrength = 0;
  int32_t noiseCutParam[4] = {30, 128, 255, 30};
  uint8_t dgcOn = 0;
  int32_t dgcParam = 0;
  uint16_t outCurveTable[3][kToneEntries] = {};
  uint8_t outCurveOn = 0;
  double outGammaValue[3] = {1.8, 1.8, 1.8};
  uint8_t highlightHalve = 1;
  uint8_t highlightScaled = 0;
  int32_t highlightGain = 0;
  int32_t highlightCompress = 0;
  uint16_t unusedWord = 0;  // not read by the pipeline
  uint8_t unusedByte = 0;   // not read by the pipeline
  double gammaAValue = 1.0;
  double gammaBValue = 1.0;
  int32_t shrinkFactor = 1;
  int32_t outputMode = 0;
  uint8_t reserved[256] = {};

  // Colour-matrix slot i of 0..31: slots 16 and up are the selection matrices.
  QonZMatrix3& MatrixSlot(int32_t i) { return i < kMatrixSlots ? colourMatrix[i] : selectMatrix[i - kMatrixSlots]; }
  static constexpr int32_t kMatrixSlotCount = 2 * kMatrixSlots;
};

// The stage defaults: mode 3, everything else 0.
void SetDefaultParam(TMCParam& param);
// The stage defaults: centre -100000 (image centre), no points.
void SetDefaultParam(STParam& param);
// Every field back to its default, the curves without points.
void SetDefaultParam(QonFDevelopParam& param);
