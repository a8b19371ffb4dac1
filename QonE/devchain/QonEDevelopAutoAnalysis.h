// Automatic exposure and white balance through the develop-chain manager:
// one scan of the undeveloped data (the first cache or the source, behind
// a bilinear demosaic for raw data), kept until the file record clears it,
// and the answers computed from it. The manager's methods live in
// QonEDevelopAutoAnalysis.cpp; the pure parts are here for the tests.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZRect.h"

class QonEISScanAutoResult;
class QonZWBCalc;

// left <= x < right and top <= y < bottom.
bool RectContainsPoint(const QonZRect& rect, int32_t x, int32_t y);

// The scan node's luminance weights (channels 0 blue, 1 green, 2 red) for a
// scan context: each row of the matrix times the vector, channel 0 times
// the 6500 K blue gain and channel 2 times the red gain; they sum to 4096.
// False (weights untouched) without a calculator or when its gains fail.
bool ComputeScanWeights(int32_t weights[3], const QonZWBCalc* calculator, const QonZMatrix3& matrix,
                        const double vector[3]);

// Exposure correction in EV from the cells of a scan result: the mean
// against the clip value aimed at 18 %, limited to [lower, upper]; the upper
// limit when the mean is 0. -1 when a channel has no counted pixel.
int16_t ExposureFromGrid(double* out, const QonEISScanAutoResult& result, const QonZWBCalc* calculator,
                         const QonZMatrix3& matrix, const double vector[3], double lower, double upper);
