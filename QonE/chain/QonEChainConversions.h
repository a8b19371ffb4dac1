// Conversions of the raw-read parameter block and the RAW information record
// into the values the develop chain applies. Plain functions without state;
// 0 on success, -1 (0xFFFF) on failure.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZMatrix3.h"

class QonBRawReadParam;
class QonEImageServer;
class QonERawInfo;
class QonZSplineCurve;

// The white-balance gains (red, blue; green 1) the develop applies for the
// block's white-balance mode: 1.0 for mode 0, the block's own gains for mode
// 2, a camera entry alone (modes 1, 4, 10, 12 ... 28) or the block's gains
// times a camera entry (modes 3, 5, 11, 13 ... 29). -1 and the outputs left
// alone for an unknown mode or an entry the record lacks (no record, or the
// entry's flag clear), and for a gain that is 0 or below or not finite
// (some cameras store 0.0), which would reach the logarithms and divisions
// of the develop stages. Either output may be null. The develop parameters use
// it as the gains a colour matrix is computed for (GetWBGainsForMatrix).
int16_t GetWhiteBalancePreGains(double* redGain, double* blueGain, const QonBRawReadParam* block,
                                const QonERawInfo* info);

// The exposure gains (total, user part, camera part) for the block's
// exposure mode: 0 none, 1 the camera's gain, 2 the block's factor, 3 their
// product. -1 and the outputs left alone for another mode, for modes 1 and 3
// without a record whose camera exposure is set, and for a gain that is 0
// or below or not finite. Each output may be null.
int16_t GetExposurePreGains(double* total, double* userPart, double* cameraPart, const QonBRawReadParam* block,
                            const QonERawInfo* info);

// The colour matrix, gamma and colour-space index for the block's
// colour-matrix mode, from the block's matrix and factor and the record's
// camera matrices (Mk is cameraMatrix[k - 1]; M1's index is the record's
// colour-space code). A product with Mk gives Mk x M. -1 for an unknown
// mode or a required matrix the record lacks. Each output may be null.
int16_t GetColorMatrixAndGamma(QonZMatrix3* matrix, double* gamma, int32_t* index, const QonBRawReadParam* block,
                               const QonERawInfo* info);

// True when any of the three pairs of 3-vectors is not near.
bool AreVectorTriplesDifferent(const double a[3][3], const double b[3][3]);
// Empties the curve (sorting requested).
void ClearCurve(QonZSplineCurve& curve);
// At least 2 points.
bool HasCurvePoints(const QonZSplineCurve& curve);
bool AreCurvesDifferent(const QonZSplineCurve& a, const QonZSplineCurve& b);
// Two lists of count (x, y) pairs of 16-bit values: equal counts and equal
// pairs in order; two empty lists are equal.
bool ArePixelListsEqual(int32_t countA, const uint16_t* a, int32_t countB, const uint16_t* b);
// The node itself when it is the GP Bayer input (class id 451), else null.
QonEImageServer* AsGPInput(QonEImageServer* node);
// The distortion stage's edge kind: 4 for 1, else 2.
int32_t DistortionEdgeKind(int32_t a);
// The distortion stage's interpolation kind: 2 for 0, 5 for 2, else 3.
int32_t DistortionInterpolationKind(int32_t b);
