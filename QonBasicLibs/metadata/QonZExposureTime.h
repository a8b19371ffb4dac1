// Exposure times as a photographer reads them on the camera: a time in
// seconds snapped to the nearest value of a fast series (1/4 .. 1/20000 s)
// or a tenths series (0,3 .. 60 s), and longer times in whole seconds.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStringEx2.h"

struct ExposureTimeRational {
  uint32_t numerator = 0;
  uint32_t denominator = 0;
};

// Caller-given series; both ascending. The built-in ones are used when none
// is given.
struct ExposureTimeTables {
  const uint32_t* fastSeries = nullptr;  // denominators of 1/n seconds
  uint32_t fastCount = 0;
  const uint32_t* tenthsSeries = nullptr;  // tenths of a second
  uint32_t tenthsCount = 0;
};

// (0, 0) for a time that is not positive, not a number or infinite, and when
// a caller-given series is empty.
void RoundExposureTime(ExposureTimeRational* out, double seconds, const ExposureTimeTables* tables);

// "1/250", "0,3" (comma as decimal mark), "4"; with denominatorOnly, the
// prefix followed by the bare denominator of a 1/n time. An empty text when
// the time cannot be rounded. "Bulb" for the value 1/0, which only a
// caller-given series containing 0 can produce.
QonZStringEx2 FormatExposureTime(double seconds, const ExposureTimeTables* tables, bool denominatorOnly,
                                 QonZStringEx2 prefix);
