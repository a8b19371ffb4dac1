// The system's function curve: control points (x, y) kept sorted by x,
// evaluated piecewise linearly or smoothly through an embedded spline, with
// builders of standard curves, derived curves and INI storage.
//
// Linear evaluation only writes the search-start hint, a relaxed atomic that
// every evaluation range-checks, so one curve may be evaluated linearly from
// several threads. The first smooth evaluation fits the spline and writes the
// whole object: fit (or evaluate smoothly once) before sharing a curve.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "QonBasicLibs/colour/QonZSpline.h"
#include "QonBasicLibs/core/QonZVector2.h"

class QonZIniFileIO;

class QonZSplineCurve {
public:
  QonZSplineCurve() = default;
  QonZSplineCurve(const QonZSplineCurve& other);
  // Copies the other's points without sorting.
  QonZSplineCurve& operator=(const QonZSplineCurve& other);
  ~QonZSplineCurve() { FreePoints(); }

  int32_t GetCount() const { return count_; }
  const QonZVector2* GetPoints() const { return points_.get(); }

  // Frees the points (count 0); hint and built flag are left as they are.
  void FreePoints();
  // n = 0 empties the curve; n < 0 or n = 1 give -1 without change. With
  // sort the points are ordered by x. Points sharing the first x take the
  // smallest of their y, points sharing the last x the largest (the end
  // points themselves keep theirs).
  int16_t SetPoints(const QonZVector2* points, int32_t n, bool sort);
  // The old points followed by the new ones, set with sorting.
  int16_t AddPoints(const QonZVector2* points, int32_t m);

  // Piecewise linear value; fewer than 2 points give X. With clamp, X outside
  // the points gives the end y as it is, and other values are limited to [0, 1].
  double EvaluateLinear(const double& X, bool clamp) const;
  // Spline value (fitted on first use); 0.0 while the fit fails. Outside the
  // points the curve extends along its end tangent.
  double EvaluateSmooth(const double& X, bool clamp);
  int16_t BuildSpline();

  // Points (sx x, sy y); for sx <= 0 in reverse order so that x still increases.
  int16_t SetScaled(const QonZSplineCurve& source, double sx, double sy);
  // Points (x, 1 / ((1/y - 1) g + 1)): the odds y / (1 - y) divided by g.
  // -1 without change when that denominator is zero or undefined.
  int16_t SetOddsScaled(const QonZSplineCurve& source, double g);
  // Points (y, x), sorted.
  int16_t SetInverse(const QonZSplineCurve& source);
  int16_t SetTwoSegmentPower(int32_t n, double g, double p, double s);
  // n points (i / (n - 1), y) of a contrast curve around the pivot, y being
  // endValue x (p (x / p)^factor) below the pivot p and endValue x (1 -
  // (1 - p)((1 - x) / (1 - p))^factor) above it: continuous and rising, of
  // slope factor at the pivot and the identity for factor 1. -1 without
  // change for n below 4, a factor that is not positive or a pivot outside
  // (0, 1).
  int16_t SetContrastCurve(int32_t n, double factor, double pivot, double endValue);
  int16_t SetBT709Curve(int32_t n, double s);
  // sRGB transfer curve with its linear part up to 0.0034.
  int16_t SetSRGBCurve(int32_t n, double s);
  // Removes points that a straight line replaces within the tolerance; the
  // first two and last three points always stay. 0 when nothing was done.
  int16_t Simplify(double tolerance);
  // Resamples every step with a five-tap mean over the window, then simplifies.
  // -1 for a step that is not positive or a sample count that is too large.
  int16_t Smooth(double window, double step, double tolerance);
  bool IsEqual(const QonZSplineCurve& other) const;
  // This curve applied after g: this(g(x)).
  QonZSplineCurve Compose(const QonZSplineCurve& g) const;

  // Reads the count key (one integer) and the points key (x0, y0, x1, y1, ...)
  // of the section named (ignoring case); the points are set with sorting.
  // -1 for a missing argument, section or key, a count below 1 or above
  // kMaxIniPoints, or a number of values other than 2 x count.
  int16_t LoadFromIni(QonZIniFileIO* ini, const char* section, const char* countKey, const char* pointsKey);
  // Writes the count and (when there are points) the points, making the
  // section when it is missing.
  int16_t SaveToIni(QonZIniFileIO* ini, const char* section, const char* countKey, const char* pointsKey) const;
  static constexpr int32_t kMaxIniPoints = 1 << 20;

private:
  // Installs an owned array of n sorted-or-not points.
  int16_t Install(std::unique_ptr<QonZVector2[]> points, int32_t n, bool sort);
  // Points (s u, s f(u)) for u = i / (n - 1).
  template <class F>
  int16_t SetGenerated(int32_t n, double s, F f);

  int32_t count_ = 0;
  std::unique_ptr<QonZVector2[]> points_;
  mutable std::atomic<int32_t> hint_{-1};
  bool built_ = false;
  QonZSpline spline_;
};
