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

// Whether a width x height frame read from a file may be served: sides of
// 1..65535 samples and 2^28 samples in all (far beyond any sensor), and,
// when dataBytes is not negative, those bytes can hold it at bitsPer64
// bits for every 64 samples at least (the densest coding of the data).
// Readers ask it before they allocate a line or loop over rows.
bool QonBRawFrameSizeFits(int64_t width, int64_t height, int64_t dataBytes = -1, int64_t bitsPer64 = 0);
