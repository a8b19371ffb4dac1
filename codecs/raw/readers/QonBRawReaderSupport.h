// Small pieces the storage-based raw line readers share.
#pragma once

#include <cstdint>

class QonZTiffExif;

// The colour-filter phase (0 red, 1 green-red, 2 green-blue, 3 blue first)
// of main-chain IFD ifd (CFARepeatPatternDim 2 x 2 and CFAPattern), else of
// the Exif CFAPattern; 0 when neither gives a 2 x 2 phase. A negative ifd
// skips the main chain.
int32_t ReadCfaPhase(QonZTiffExif* exif, int32_t ifd);

// The 3 x 3 identity, row by row.
void SetIdentityMatrix(double m[9]);
