// The parametric spline, extended so that exactly two points make a straight
// segment (parameter 0 at the first point, 1 at the second). Every operation
// answers for the segment itself or passes to the spline; the segment-aware
// forms hide the spline's own so that no caller reaches those on a segment.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZSpline.h"
#include "QonBasicLibs/core/QonZPolygon2.h"
#include "QonBasicLibs/core/QonZVector2.h"

class QonZSpline2 : public QonZSpline {
public:
  QonZSpline2() = default;
  ~QonZSpline2() override = default;

  // Two points: a segment, 2. Otherwise the spline's set-up (the number of
  // samples, 0 on failure).
  int32_t BuildFromList(QonZPolygon2& points, double spacing, int32_t count);
  int32_t BuildFromArrays(int32_t n, const double* xs, const double* ys, double spacing, int32_t count);
  // Parameter of data point i; -1.0 out of range.
  double KnotParam(int32_t i) const;
  // The point (and derivative) at t; a segment answers false outside 0..1.
  bool Evaluate(double t, QonZVector2* point, double* dx, double* dy) const;
  bool FirstSample(QonZVector2* point, double* dx, double* dy);
  bool NextSample(QonZVector2* point, double* dx, double* dy);
  bool NextSampleXY(double* x, double* y, double* dx, double* dy);
  // 2 for a segment; for a spline trunc(ceil(1 / step)).
  int32_t SampleCount() const;
  void Clear();

  bool IsSegment() const { return segment_ != 0; }
  bool IsBuilt() const { return segment_ != 0 || kind_ != 0; }
  // Length of the curve (the chord for a segment).
  double GetLength() const { return totalLength_; }

  // The spline's forms are reached only through the segment-aware ones.
  int32_t SetPoints(int32_t n, const double* x, const double* y, double stepLength, int32_t stepCount) = delete;
  bool GetPointAt(double t, double* x, double* y, double* dxdt, double* dydt) const = delete;
  double GetParameter(int32_t i) const = delete;

private:
  void MakeSegment(const QonZVector2& a, const QonZVector2& b);

  uint8_t segment_ = 0;
  QonZVector2 first_;
  QonZVector2 second_;
  uint8_t samplePending_ = 0;
};
