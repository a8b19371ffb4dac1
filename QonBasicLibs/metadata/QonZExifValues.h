// Small Exif value helpers: points mapped through an orientation, APEX
// aperture and shutter-speed values, base-2 logarithm and power, and the
// display texts of an F-number, an exposure time and an exposure bias.
// Texts always use "." as the decimal point; the bias signs are the
// full-width minus and plus of code page 932, kept as their bytes.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

// Full-width minus and plus of code page 932.
inline constexpr char kExifBiasMinus[] = "\x81\x7C";
inline constexpr char kExifBiasPlus[] = "\x81\x7B";

// The point of the rectangle (right and bottom exclusive) in the frame the
// orientation produces, plus the origin; codes outside 2..8 act as 1.
QonZPoint OrientPointInRect(const QonZRect& rect, const QonZPoint& point, int32_t orientation,
                            const QonZPoint& origin);

// The no-value marker (-1e10) passes through unchanged.
double ApertureValueToFNumber(double av);
double ShutterSpeedValueToExposureTime(double tv);
double Log2(double x);
double Pow2(double x);

QonZStringEx2 FormatFNumberText(double fNumber);
QonZStringEx2 FormatExposureTimeText(double seconds);
QonZStringEx2 FormatExposureBiasText(double ev);
