// The spline of the spline graph: a parametric natural cubic spline through
// points in the plane, parameter the chord length normalised to 0 .. 1,
// walked at an even parameter step from the first point to the last (the
// last point at exactly parameter 1). The fit and walk are QonZSpline's;
// this is the graph's interface to it.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZSpline.h"

class ParametricSpline : private QonZSpline {
public:
  ParametricSpline() = default;

  // Keeps the arrays for the same count; false for a count below 3.
  bool Allocate(int32_t count) { return QonZSpline::Allocate(count); }
  void Release() { Clear(); }
  // The number of points the walk hands out: ceil(1 / parameter step) + 1,
  // the step being step / chord length, or 1 / (samples - 1) for a step of
  // 0.0. 0 when refused: a step of 0.0 with fewer than 3 samples, a
  // negative step or sample count, fewer than 3 points, fewer than two
  // segments of non-zero length or any segment of zero length (merge
  // coincident neighbours first), points that are not finite.
  int32_t SetPoints(int32_t count, const double* x, const double* y, double step, int32_t samples) {
    return QonZSpline::SetPoints(count, x, y, step, samples);
  }
  // 1 with the next point of the walk; 0 before a successful SetPoints and
  // after the last point, nothing written then.
  int32_t NextPoint(double* x, double* y);
  // The parameter step and the parameter of point i (-1 outside).
  double GetStep() const { return dt_; }
  double GetParameter(int32_t i) const { return QonZSpline::GetParameter(i); }
  int32_t GetCount() const { return QonZSpline::GetCount(); }
};
