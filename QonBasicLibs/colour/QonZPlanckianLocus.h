// Colour-temperature model: correlated colour temperature (kelvin, or mired =
// 1,000,000 / kelvin) with a deviation from the black-body locus, to and from
// chromaticity. It rests on a built-in table of the Planckian locus in the
// CIE 1960 (u, v) plane (mired 0 to 640 in steps of 10) with its isotherms.
//
// The deviation is a distance in (u, v) from the locus along the isotherm;
// positive values lie on the side of larger v. Statuses: 0 success, 0xFFFF
// (-1) failure, -10101 singular. Optional outputs may be null; outputs are
// written only on success.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZVector2.h"

// Builds the process-wide locus curves and isotherm crossing points once;
// later calls return 0 at once. A build that fails is tried again next time.
int16_t InitPlanckianLocusTables();

// out = 1,000,000 / value (kelvin to mired or back); 0xFFFF for value <= 0.
int16_t KelvinToMired(double& out, double value);
// CIE 1960 (u, v) of a mired in 0 .. 640 and a deviation.
int16_t MiredToUV(QonZVector2& out, double mired, double deviation);
// Mired and deviation of a (u, v) point; -1 when it lies in no segment.
int16_t UVToMired(double* mired, const QonZVector2& uv, double* deviation);
int16_t KelvinToChromaticity(QonZVector2& out, double kelvin, double deviation);
int16_t ChromaticityToMired(double* mired, const QonZVector2& xy, double* deviation);
int16_t ChromaticityToKelvin(double* kelvin, const QonZVector2& xy, double* deviation);
// Normalised linear RGB (see ChromaticityToRGB) of a colour temperature.
int16_t KelvinToRGB(double* rgb, const QonZVector2* primaries, const QonZVector2& white, double kelvin,
                    double deviation);
int16_t RGBToKelvin(double* kelvin, const double* rgb, const QonZVector2* primaries, const QonZVector2& white,
                    double* deviation);
