// What the DNG output tells the metadata builder about its raw data: the
// photometric interpretation, the 2 x 2 colour filter pattern and layout,
// and two colour matrices with their calibration illuminants.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/metadata/QonZTiffExifTypeDefine.h"

class QonZTiffExifDNGWriteInfo : public QonZObjContents, public QonZTiffExifTypeDefine {
public:
  QonZTiffExifDNGWriteInfo() = default;
  ~QonZTiffExifDNGWriteInfo() override = default;

  uint32_t photometric = 34892;       // tag 262 of the raw IFD (linear raw)
  int32_t cfaPattern = 0;             // 0..11, the codes below
  uint32_t cfaLayout = 1;             // tag 50711 (1 rectangular)
  QonZMatrix3 colorMatrix1 = QonZMatrix3::Identity;  // tag 50721, held row by row
  QonZMatrix3 colorMatrix2 = QonZMatrix3::Identity;  // tag 50722
  uint32_t calibrationIlluminant1 = 17;  // standard light A
  uint32_t calibrationIlluminant2 = 21;  // D65
};

// The four colours (0 red, 1 green, 2 blue, 3 cyan, 4 magenta, 5 yellow) of a
// pattern code at top left, top right, bottom left, bottom right; codes 0-3
// have three colour planes, 4-11 four.
extern const uint8_t QonZDngCfaPatterns[12][4];
int16_t QonZDngFourPlaneMatrix(double out[12]);
