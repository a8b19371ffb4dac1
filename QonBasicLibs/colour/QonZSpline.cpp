// Natural cubic spline fit, evaluation, abscissa search and walking.
#include "QonBasicLibs/colour/QonZSpline.h"

#include <climits>
#include <cmath>

// count_ leaves 0 only once all eight arrays exist, so a count of 3 or more means that each of
// them has room. A failure part way through releases what was obtained.
bool QonZSpline::Allocate(int32_t n) {
  if (n < 3) return false;
  if (n == count_) return true;
  Clear();
  QonZBuffer<double>* arrays[] = {&h_, &slope_, &diag_, &t_, &d2x_, &d2y_, &x_, &y_};
  for (auto* a : arrays) {
    if (!a->Alloc(n + 1, true)) {
      Clear();
      return false;
    }
  }
  count_ = n;
  return true;
}

void QonZSpline::Clear() {
  QonZBuffer<double>* arrays[] = {&h_, &slope_, &diag_, &t_, &d2x_, &d2y_, &x_, &y_};
  for (auto* a : arrays) a->Alloc(0, true);
  count_ = 0;
}

int32_t QonZSpline::SetPoints(int32_t n, const double* x, const double* y, double stepLength, int32_t stepCount) {
  if ((stepLength == 0 && stepCount < 3) || stepLength < 0 || stepCount < 0) return 0;
  if (!x || !y) return 0;
  // Coordinates from a settings file may be anything: points that are not
  // finite or so large that the walk's step count leaves 32 bits are refused.
  for (int32_t i = 0; i < n; ++i)
    if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || std::fabs(x[i]) > kMaxCoordinate ||
        std::fabs(y[i]) > kMaxCoordinate) {
      kind_ = 0;
      return 0;
    }
  // An n below 3 is refused before Allocate touches the arrays, so an earlier fit survives that
  // refusal.
  if (!std::isfinite(stepLength) || !Allocate(n)) return 0;
  stepRequest_ = stepLength;
  sampleCount_ = stepCount;
  for (int32_t i = 0; i < n; ++i) {
    x_.GetData()[i] = x[i];
    y_.GetData()[i] = y[i];
  }
  if (!BuildParameters()) {
    // The point copies are already replaced: the old fit no longer matches them.
    kind_ = 0;
    return 0;
  }
  // dt_ is the walking step as a share of the curve, since t runs from 0 to 1. A step length of
  // 0.25 on a total length of 2 gives 0.125 and so ceil(8) + 1 = 9 positions. With a step length
  // of 0 the count decides: 5 gives dt_ = 0.25 and again 5 positions. A step length other than 0
  // overrides the count.
  dt_ = stepLength != 0 ? stepLength / totalLength_ : 1.0 / (stepCount - 1);
  const double steps = std::ceil(1.0 / dt_) + 1;
  // The test is made in double and negated, so NaN and values beyond 32 bits are caught before the
  // cast, which would be undefined for them.
  if (!(steps >= 1 && steps <= static_cast<double>(INT32_MAX))) {
    kind_ = 0;
    return 0;
  }
  // One step before the start, so that the first GetNextPoint lands on t = 0.
  current_ = -dt_;
  kind_ = 1;
  sampleCount_ = static_cast<int32_t>(steps);
  return sampleCount_;
}

int32_t QonZSpline::SetPoints(QonZPolygon2& points, double stepLength, int32_t stepCount) {
  const int32_t n = points.GetCount();
  if (n < 3) return 0;
  QonZBuffer<double> x(n, true), y(n, true);
  if (!x.GetData() || !y.GetData()) return 0;
  for (int32_t i = 0; i < n; ++i) {
    const QonZVector2 p = points.GetPoint(i);
    x.GetData()[i] = p.x;
    y.GetData()[i] = p.y;
  }
  return SetPoints(n, x.GetData(), y.GetData(), stepLength, stepCount);
}

bool QonZSpline::BuildParameters() {
  const int32_t n = count_;
  double* t = t_.GetData();
  const double* x = x_.GetData();
  const double* y = y_.GetData();
  t[0] = 0;
  int32_t moving = 0;
  for (int32_t i = 1; i < n; ++i) {
    const double dx = x[i] - x[i - 1], dy = y[i] - y[i - 1];
    t[i] = t[i - 1] + std::sqrt(dx * dx + dy * dy);
    if (dx != 0 || dy != 0) ++moving;
  }
  // A zero-length segment between moving ones would divide by zero in the
  // slopes, so it is refused like a run of coinciding points.
  if (moving < 2 || moving != n - 1) return false;
  totalLength_ = t[n - 1];
  if (totalLength_ == 0) return false;
  for (int32_t i = 1; i < n; ++i) t[i] /= totalLength_;
  // Sets the last knot to exactly 1, because the walk and GetPointAt use 1.0 as the end of the
  // curve.
  t[n - 1] = 1.0;
  SolveNatural(x, d2x_.GetData());
  SolveNatural(y, d2y_.GetData());
  return true;
}

// Tridiagonal solve of the natural spline; the right-hand side is the plain
// difference of slopes (no factor 6), matching the evaluation formula, so M
// holds the second derivatives divided by 6.
void QonZSpline::SolveNatural(const double* v, double* M) {
  const int32_t n = count_;
  const double* t = t_.GetData();
  double* h = h_.GetData();
  double* s = slope_.GetData();
  double* d = diag_.GetData();
  M[0] = M[n - 1] = 0;
  // Needs strictly rising knots, which BuildParameters has ensured by refusing zero-length
  // segments; h[i] is a divisor here.
  for (int32_t i = 0; i <= n - 2; ++i) {
    h[i] = t[i + 1] - t[i];
    s[i] = (v[i + 1] - v[i]) / h[i];
  }
  // M[1 .. n-2] carry the eliminated right-hand sides until the back substitution.
  M[1] = (s[1] - s[0]) - h[0] * M[0];
  d[1] = 2 * (t[2] - t[0]);
  // Forward elimination: row i loses its term in M[i - 1], so d and M must be filled in rising
  // order. With three points the loop does not run and M[1] is the only unknown. Knots 0, 0.5, 1
  // with values 0, 1, 0 give slopes 2 and -2, M[1] = -4, d[1] = 2 and finally M[1] = -2.
  for (int32_t i = 2; i <= n - 2; ++i) {
    const double f = h[i - 1] / d[i - 1];
    M[i] = (s[i] - s[i - 1]) - f * M[i - 1];
    d[i] = 2 * (t[i + 1] - t[i - 1]) - f * h[i - 1];
  }
  M[n - 2] -= h[n - 2] * M[n - 1];
  for (int32_t j = n - 2; j >= 1; --j) M[j] = (M[j] - h[j] * M[j + 1]) / d[j];
}

// Finds the first element that is not below u and returns the segment ending there. In {0, 0.4,
// 1}, u = 0.4 gives segment 0 and u = 0.5 gives segment 1. Values outside the array fall to the
// first or last segment, so k + 1 is a valid index in either case.
int32_t QonZSpline::FindSegment(const double* a, double u) const {
  int32_t lo = 0, hi = count_ - 1;
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (a[mid] >= u) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo > 0 ? lo - 1 : 0;
}

double QonZSpline::EvaluateCoordinate(const double* v, const double* M, double u, double* derivative) const {
  const double* t = t_.GetData();
  const int32_t k = FindSegment(t, u);
  const double h = t[k + 1] - t[k];
  const double d = u - t[k];
  const double s = (v[k + 1] - v[k]) / h;
  // Cubic in d, the distance from knot k. As M is a sixth of the second derivative, the quadratic
  // coefficient is 3 M[k]. For the knots 0, 0.5, 1 with values 0, 1, 0 and M = {0, -2, 0}, u =
  // 0.25 gives s = 2, c1 = 3, c3 = -4 and the value 0.6875. Outside 0 .. 1 the end cubic simply
  // continues.
  const double c1 = s - (2 * M[k] + M[k + 1]) * h;
  const double c3 = (M[k + 1] - M[k]) / h;
  if (derivative) *derivative = c1 + d * (6 * M[k] + 3 * d * c3);
  return v[k] + d * (c1 + d * (3 * M[k] + d * c3));
}

QonZVector2 QonZSpline::PointAt(double u, double* dxdt, double* dydt) const {
  if (kind_ != 1 || count_ < 3) return {0, 0};
  const double x = EvaluateCoordinate(x_.GetData(), d2x_.GetData(), u, dxdt);
  const double y = EvaluateCoordinate(y_.GetData(), d2y_.GetData(), u, dydt);
  return {x, y};
}

bool QonZSpline::EvaluateAtX(double X, double* y, double* dxdt, double* dydt, QonZVector2* a,
                             QonZVector2* b) const {
  if (kind_ != 1 || count_ < 3) return false;
  const int32_t n = count_;
  const double* xs = x_.GetData();
  const double* ys = y_.GetData();
  const double* t = t_.GetData();
  const bool both = a && b;
  // Offset in t between the end point and the second point handed back when X lies outside, so
  // that the caller can extend the curve in its end direction.
  const double e = stepRequest_ > 0 ? stepRequest_ : 0.01;
  if (X < xs[0]) {
    if (both) {
      *a = {xs[0], ys[0]};
      *b = PointAt(e, nullptr, nullptr);
    }
    return false;
  }
  if (X > xs[n - 1]) {
    if (both) {
      *a = PointAt(t[n - 1] - e, nullptr, nullptr);
      *b = {xs[n - 1], ys[n - 1]};
    }
    return false;
  }
  const int32_t k = FindSegment(xs, X);
  double u;
  // An X on a knot takes the knot's own t and needs no search. The tolerance is relative, so a
  // knot at x = 0 must match exactly.
  if (std::fabs(X - xs[k]) <= std::fabs(1e-10 * xs[k])) {
    u = t[k];
  } else if (std::fabs(X - xs[k + 1]) <= std::fabs(1e-10 * xs[k + 1])) {
    u = t[k + 1];
  } else {
    // Bisection on x(t) inside the segment; it relies on x rising with t there, since the sign of
    // xu - X alone picks the half to keep.
    double lo = t[k], hi = t[k + 1];
    u = lo + (hi - lo) * 0.5;
    for (int halvings = 0;; ++halvings) {
      const double xu = EvaluateCoordinate(xs, d2x_.GetData(), u, dxdt);
      if (std::fabs(xu - X) <= std::fabs(1e-10 * xu)) break;
      // The relative tolerance shrinks to nothing for X near 0 and may never be met, so the search
      // is bounded. On giving up, the segment's two knots are handed back for linear interpolation
      // and *y is not written.
      if (halvings == 100) {
        if (both) {
          *a = {xs[k], ys[k]};
          *b = {xs[k + 1], ys[k + 1]};
        }
        return false;
      }
      if (xu < X) {
        lo = u;
      } else {
        hi = u;
      }
      u = lo + (hi - lo) * 0.5;
    }
  }
  *y = EvaluateCoordinate(ys, d2y_.GetData(), u, dydt);
  return true;
}

// Restarts the walk at t = 0, so the next GetNextPoint returns the second position, not the first
// again.
bool QonZSpline::GetFirstPoint(QonZVector2& p, double* dxdt, double* dydt) {
  if (kind_ != 1) return false;
  p = PointAt(0.0, dxdt, dydt);
  current_ = 0.0;
  return true;
}

bool QonZSpline::GetNextPoint(double* x, double* y, double* dxdt, double* dydt) {
  QonZVector2 p;
  if (!GetNextPoint(p, dxdt, dydt)) return false;
  *x = p.x;
  *y = p.y;
  return true;
}

bool QonZSpline::GetNextPoint(QonZVector2& p, double* dxdt, double* dydt) {
  if (kind_ == 0 || current_ >= 1.0) return false;
  double u = current_ + dt_;
  // The last step is usually shorter than dt_; cutting it at 1 makes the walk end exactly on the
  // last point, after which the test above stops it.
  if (u > 1.0) u = 1.0;
  p = PointAt(u, dxdt, dydt);
  current_ = u;
  return true;
}

bool QonZSpline::GetPointAt(double t, double* x, double* y, double* dxdt, double* dydt) const {
  if (t < 0 || t > 1) return false;
  const QonZVector2 p = PointAt(t, dxdt, dydt);
  *x = p.x;
  *y = p.y;
  return true;
}

double QonZSpline::GetParameter(int32_t i) const {
  if (i < 0 || i >= count_) return -1.0;
  return t_.GetData()[i];
}
