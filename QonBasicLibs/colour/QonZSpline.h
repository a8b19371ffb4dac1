// Parametric natural cubic spline through an ordered run of 2-D points.
//
// The parameter t is the chord length from the first point, normalised to
// 0 .. 1; x(t) and y(t) are independent natural cubic splines over the same
// knots. Function curves ask for y at an abscissa (EvaluateAtX, by bisection
// on x(t)); paths are walked in steps of nearly equal length.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZPolygon2.h"
#include "QonBasicLibs/core/QonZVector2.h"

class QonZSpline {
public:
  QonZSpline() = default;
  virtual ~QonZSpline() { Clear(); }
  QonZSpline(const QonZSpline&) = delete;
  QonZSpline& operator=(const QonZSpline&) = delete;

  // False for n < 3; keeps the arrays when n equals the current count.
  bool Allocate(int32_t n);
  // Set-up from n points; returns the number of walking positions, 0 on
  // failure (fewer than 3 points, fewer than two segments of non-zero length,
  // a segment of zero length, negative step length or count, or a step
  // length of 0 with a step count below 3).
  // Points beyond +-kMaxCoordinate (or not finite) are refused.
  static constexpr double kMaxCoordinate = 1e9;
  int32_t SetPoints(int32_t n, const double* x, const double* y, double stepLength, int32_t stepCount);
  // The same with the polygon's points in list order.
  int32_t SetPoints(QonZPolygon2& points, double stepLength, int32_t stepCount);
  // y at abscissa X for points with increasing x. False when X lies outside
  // the points or the search fails; a and b (when both given) then receive
  // two points to interpolate between.
  bool EvaluateAtX(double X, double* y, double* dxdt, double* dydt, QonZVector2* a, QonZVector2* b) const;
  bool GetFirstPoint(QonZVector2& p, double* dxdt, double* dydt);
  bool GetNextPoint(double* x, double* y, double* dxdt, double* dydt);
  bool GetNextPoint(QonZVector2& p, double* dxdt, double* dydt);
  // The point at t in [0, 1]; (0, 0) before a set-up.
  bool GetPointAt(double t, double* x, double* y, double* dxdt, double* dydt) const;
  // t_i, or -1.0 outside 0 .. n-1.
  double GetParameter(int32_t i) const;
  void Clear();

  int32_t GetCount() const { return count_; }

protected:
  bool BuildParameters();
  void SolveNatural(const double* v, double* M);
  // One coordinate at parameter u; derivative when wanted.
  double EvaluateCoordinate(const double* v, const double* M, double u, double* derivative) const;
  // The point at u; (0, 0) and untouched derivatives when not set up.
  QonZVector2 PointAt(double u, double* dxdt, double* dydt) const;
  // Segment k (0 .. n-2) holding u in the ascending array a.
  int32_t FindSegment(const double* a, double u) const;

  int32_t count_ = 0;
  QonZBuffer<double> h_, slope_, diag_, t_, d2x_, d2y_, x_, y_;
  double stepRequest_ = 0;
  double totalLength_ = 0;
  double dt_ = 0;
  double current_ = 0;
  int32_t sampleCount_ = 0;
  int32_t kind_ = 0;  // 0 not set up, 1 set up (open curve)
};
