// Conversions of single colours between CIE XYZ, chromaticity (x, y), xyY,
// u'v'Y, L*u*v*, L*a*b* and linear RGB spaces given by three primaries and a
// white point; the built-in illuminants, sRGB and Adobe RGB (1998) primaries
// and luma weights; and the RGB/XYZ matrix builders.
//
// Colours are arrays of three doubles; chromaticities are QonZVector2;
// primaries are three QonZVector2 in the order red, green, blue. Statuses:
// 0 success, 0xFFFF failure, -10101 singular (collinear primaries). A divisor
// of magnitude at most 1e-10 counts as zero. Outputs are written only on success.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZVector2.h"

// Illuminants 0 A, 1 B, 2 C, 3 D50, 4 D55, 5 D65, 6 D75.
int16_t GetStandardIlluminant(QonZVector2& out, int32_t index);
int16_t GetSRGBChromaticities(QonZVector2* primaries, QonZVector2* white);
int16_t GetAdobeRGBChromaticities(QonZVector2* primaries, QonZVector2* white);
// Blue, green, red.
void GetLumaWeights(double* out);

int16_t XYZToChromaticity(QonZVector2& out, const double* xyz);
int16_t XYZToxyY(double* out, const double* xyz);
int16_t xyYToXYZ(double* out, const double* xyY);
int16_t ChromaticityToUVPrime(QonZVector2& out, const QonZVector2& xy);
int16_t UVPrimeToChromaticity(QonZVector2& out, const QonZVector2& uv);
int16_t XYZToUVPrimeY(double* out, const double* xyz);
int16_t UVPrimeYToXYZ(double* out, const double* uvY);
int16_t XYZToLuv(double* out, const double* xyz, const double* whiteXyz);
int16_t LuvToXYZ(double* out, const double* luv, const double* whiteXyz);
int16_t XYZToLab(double* out, const double* xyz, const double* whiteXyz);
int16_t LabToXYZ(double* out, const double* lab, const double* whiteXyz);

// Normalised linear RGB of a chromaticity: the white gives (1/3, 1/3, 1/3).
int16_t ChromaticityToRGB(double* rgb, const QonZVector2& xy, const QonZVector2* primaries,
                          const QonZVector2& white);
int16_t RGBToChromaticity(QonZVector2& out, const double* rgb, const QonZVector2* primaries,
                          const QonZVector2& white);
int16_t SRGBChromaticityToRGB(double* rgb, const QonZVector2& xy);
int16_t SRGBToChromaticity(QonZVector2& out, const double* rgb);
int16_t AdobeRGBChromaticityToRGB(double* rgb, const QonZVector2& xy);
// The sRGB chromaticity of each of three RGB colours; stops at the first failure.
int16_t SRGBTriplesToChromaticities(QonZVector2* out, const double* rgb9);

// Row k holds the XYZ of primary k at full strength; RGB (1, 1, 1) maps to
// three times the white's (x, y, 1 - x - y).
int16_t BuildRGBToXYZMatrix(QonZMatrix3& out, const QonZVector2* primaries, const QonZVector2& white);
int16_t BuildXYZToRGBMatrix(QonZMatrix3& out, const QonZVector2* primaries, const QonZVector2& white);
// RGB of space 1 to RGB of space 2 through XYZ, without chromatic adaptation.
int16_t BuildRGBToRGBMatrix(QonZMatrix3& out, const QonZVector2* primaries1, QonZVector2 white1,
                            const QonZVector2* primaries2, QonZVector2 white2);

// (radius sin angle, radius cos angle) + offset; polar is (radius, angle).
int16_t PolarToPoint(QonZVector2& out, const QonZVector2& polar, const QonZVector2& offset);
double* MultiplyMatrixVector(double* out, const QonZMatrix3& m, const double* v);
QonZMatrix3& MultiplyMatrices(QonZMatrix3& out, const QonZMatrix3& first, const QonZMatrix3& second);
