// Three per-channel tone curves (channels 0, 1, 2 = blue, green, red) with a
// scale, a range and three gains, and the operations that evaluate, fill and
// compose such sets.
//
// A curve works in normalised units: channel k is divided by its factor
// before the curve and multiplied by it after. With base = range * scale *
// gains[2] / 100 the factors are base * gains[1] (channel 0), base (channel 1)
// and base * gains[0] (channel 2).
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/core/QonZVector2.h"

struct QonZSplineCurveSet3 {
  QonZSplineCurve curves[3];
  double scale = 100.0;
  double range = 65535.0;
  double gains[3] = {1.0, 1.0, 1.0};

  // Empty curves, scale 100, range 65535, gains 1.
  QonZSplineCurveSet3() = default;
  QonZSplineCurveSet3(const QonZSplineCurveSet3& other) { *this = other; }
  // Copies the curves' points without sorting and the five numbers.
  QonZSplineCurveSet3& operator=(const QonZSplineCurveSet3& other) {
    if (&other == this) return *this;
    for (int i = 0; i < 3; ++i) curves[i].SetPoints(other.curves[i].GetPoints(), other.curves[i].GetCount(), false);
    scale = other.scale;
    range = other.range;
    for (int i = 0; i < 3; ++i) gains[i] = other.gains[i];
    return *this;
  }

  // True when one of the curves has 2 points or more.
  bool HasCurves() const;
};

// Back to the state of a new set: empty curves, scale 100, range 65535,
// gains 1.
void InitCurveSet(QonZSplineCurveSet3& set);
// Stores range, scale and the three gains; returns 0.
int16_t SetCurveRangeAndGains(QonZSplineCurveSet3& set, double range, double scale, double g0, double g1, double g2);
// out_k = curve k at (c_k / factor_k) times factor_k, linear and unclamped;
// out may be c. Returns out.
double* EvaluateCurveSet(const QonZSplineCurveSet3& set, double* out, const double* c);
// Each point becomes factor * (x / range, (y / y_ref) * (x_ref / range)),
// the reference being the first point of largest x, so that it lands on the
// diagonal. out may be points.
void ScaleCurvePoints(QonZVector2* out, const QonZVector2* points, double range, int32_t n, double factor);
// Sets the three curves from point lists in channel units, each scaled into
// the set's normalised units and sorted. -1 without change when a list is
// empty or memory is short; else the first failure of SetPoints, or 0.
int16_t SetCurveSetPoints(QonZSplineCurveSet3& set, const QonZVector2* p0, int32_t n0, const QonZVector2* p1,
                          int32_t n1, const QonZVector2* p2, int32_t n2);
// Sets each curve from its own list as given (unsorted); a missing list (null
// or no points) empties its curve. The first failure of SetPoints, or 0.
int16_t SetCurveSetCurves(QonZSplineCurveSet3& set, const QonZVector2* p0, int32_t n0, const QonZVector2* p1,
                          int32_t n1, const QonZVector2* p2, int32_t n2);
// All three curves from one list, unsorted; no list (null or no points)
// empties all three. 0, or the first failure of SetPoints.
int16_t SetCurveSetPointsAll(QonZSplineCurveSet3& set, const QonZVector2* points, int32_t count);
// out curve k = set's curve k applied after other's curve k; out takes the
// set's five numbers. out may be either operand. Returns out.
QonZSplineCurveSet3& ComposeCurveSets(const QonZSplineCurveSet3& set, QonZSplineCurveSet3& out,
                                      const QonZSplineCurveSet3& other);
// Equal curves and exactly equal five numbers (a NaN differs).
bool IsCurveSetEqual(const QonZSplineCurveSet3& a, const QonZSplineCurveSet3& b);
