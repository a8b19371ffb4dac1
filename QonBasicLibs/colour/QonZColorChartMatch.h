// Turning a measured chart into a colour conversion: white-balance gains
// from a reference gray patch, optional per-channel tone curves through the
// gray patches, and a colour matrix fitted to the coloured patches.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZVector2.h"

class QonZColorChart;
class QonZColorConversionBlock;
class QonZColorMatrix;

// The fit's target of one matching (the fitter, the working primaries and
// the error the fit reaches), owned by the caller.
class QonZColorMatchTarget {
public:
  // Derives gains, curves (with grayCurves and 2 gray patches or more) and
  // the matrix from the chart's measurements and writes them into out.
  // range and scale are the working curve set's numbers (scale 0 or below:
  // 100). 0, or 0xFFFF without measurements, with 1 or 2 usable coloured
  // patches or without a fitter; else the status of the curve or fit step.
  int16_t MatchChartToConversion(QonZColorConversionBlock& out, const QonZColorChart& chart, bool grayCurves,
                                 double range, double scale);

  QonZColorMatrix* fitter = nullptr;  // not owned
  double fitError = 0;                // root-mean-square error of the fit
  QonZVector2 targetPrimaries[3];
  uint8_t useTargetPrimaries = 0;
};
