// The camera develop defaults that the CRW, MRW, NEF, ORF and Mamiya
// cropping readers hand the develop record: the user's white-balance, gain,
// saturation, colour-matrix and filter choices resolved against the
// camera's values, the record's white levels, black-level curves, colour
// and filter blocks (and, for ORF, the tone tables), then the parameter
// block's own conversion.
//
// Record fields written (the develop record's own names):
//   saturation[0..2]                    <- the white level (three white levels)
//   toneCurve, curvePercent 100, curveRange white, curveGain 1
//                                       <- black-level curves (0,0), (black,0),
//                                          (white,white); blacks 4th, 2nd, 1st
//   gainRed, gainBlue, gainAll, black[0] <- R, B, G and 0
//   sharpRawStrength, demosaicMethod, demosaicParam, rdFlag, mv0DirParam,
//   mv0Param2, refineCount, nrStrength, matrixCount, colourMatrix[0]
//                                       <- colour block values 1..9 and the matrix
//   sharpOutStrength, sharpOutParam1, sharpOutMode, smartSharpParam[0..3],
//   lumaSharpenOn, smartSharpParam[4..5] <- filter block 384, 3, 32, 112, 0, 64,
//                                          200, 0 (byte), 0, 0
//   outCurveTable, outCurveOn           <- ORF tone tables (others clear the flag)
//   outGammaValue[0..2]                 <- the colour matrix's gamma
#pragma once

#include <cstdint>

class QonBRawReadParam;
struct QonFDevelopParam;

enum class QonBRawDevelopFamily {
  kPlain,    // CRW, MRW, NEF
  kOlympus,  // ORF
  kMamiya,   // the Mamiya cropping readers
};

// The camera's values a reader holds after Open.
struct QonBRawCameraDevelop {
  QonBRawDevelopFamily family = QonBRawDevelopFamily::kPlain;
  double gains[3] = {1.0, 1.0, 1.0};  // red, blue, green level
  double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  uint16_t black[4] = {0, 0, 0, 0};
  int32_t white = 4095;
  int32_t isoSpeed = 100;    // ORF: scales the automatic filter levels
  int32_t toneSetting = 1;   // ORF: the maker note's tone table
};

// The fixed matrix of the Mamiya backs (row by row).
const double* MamiyaCameraMatrix();

// The tone-table index of a selector (0, 1, 2 and their 10000, 11000
// forms; the 20000 forms give 0), else the file's setting.
int32_t OlympusToneIndex(int32_t selector, int32_t fileSetting);

// Fills the record from the camera values and a copy of param, writes the
// colour-space index to *flag (-1, 0 sRGB, 1 Adobe RGB, 2 the third) and
// answers the parameter block's conversion status.
int16_t PrepareCameraDevelop(const QonBRawCameraDevelop& camera, QonFDevelopParam* record,
                             const QonBRawReadParam* param, int32_t* flag);
