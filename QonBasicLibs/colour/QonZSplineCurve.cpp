// Function curves: setting, evaluation, standard and derived curves.
#include "QonBasicLibs/colour/QonZSplineCurve.h"

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/QonY/QonZIniFileIOSection.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace {
// Gives null instead of throwing when memory runs out, which lets the callers answer with a
// status.
std::unique_ptr<QonZVector2[]> NewPoints(int32_t n) {
  return std::unique_ptr<QonZVector2[]>(new (std::nothrow) QonZVector2[n]);
}

// p (u / p)^g below the pivot p, 1 - (1 - p)((1 - u) / (1 - p))^g above:
// continuous and rising, slope g at the pivot, the identity for g = 1.
double TwoSegmentPower(double u, double g, double p) {
  // With g = 2 and p = 0.5, u = 0.25 gives 0.125 and u = 0.75 gives 0.875. The test for u at the
  // pivot also keeps p = 0 and p = 1 from dividing by zero, since in 0 .. 1 the branch concerned
  // is then reached by no other u.
  const double q = 1.0 - p;
  if (std::fabs(u - p) <= std::fabs(1e-10 * p)) return u;
  if (u < p) return p * std::pow(u / p, g);
  return 1.0 - q * std::pow((1.0 - u) / q, g);
}
}  // namespace

// Only the points are copied, not the fit or the search hint; the copy fits its own spline at its
// first smooth evaluation.
QonZSplineCurve::QonZSplineCurve(const QonZSplineCurve& other) { SetPoints(other.points_.get(), other.count_, false); }

QonZSplineCurve& QonZSplineCurve::operator=(const QonZSplineCurve& other) {
  if (&other != this) SetPoints(other.points_.get(), other.count_, false);
  return *this;
}

void QonZSplineCurve::FreePoints() {
  if (!points_) return;
  points_.reset();
  count_ = 0;
}

int16_t QonZSplineCurve::SetPoints(const QonZVector2* points, int32_t n, bool sort) {
  if (n == 0) {
    FreePoints();
    count_ = 0;
    hint_.store(-1, std::memory_order_relaxed);
    built_ = false;
    return 0;
  }
  if (n < 0 || n == 1 || !points) return -1;
  // The points are copied before the old array is released, so the argument may point into this
  // curve's own points.
  auto copy = NewPoints(n);
  if (!copy) return -1;
  std::copy(points, points + n, copy.get());
  return Install(std::move(copy), n, sort);
}

// Common last step of the setters; takes over the array and needs n of at least 1. Without sort
// the order is not checked, so the caller must deliver rising x, on which the searches in both
// evaluators depend.
int16_t QonZSplineCurve::Install(std::unique_ptr<QonZVector2[]> pts, int32_t n, bool sort) {
  QonZVector2* p = pts.get();
  bool unordered = false;
  for (int32_t i = 0; i + 1 < n && !unordered; ++i) unordered = p[i].x > p[i + 1].x;
  if (sort && unordered) {
    if (n < 16) {
      for (int32_t i = 0; i < n - 1; ++i)
        for (int32_t j = i + 1; j < n; ++j)
          if (p[i].x > p[j].x) std::swap(p[i], p[j]);
    } else {
      // A stable sort keeps points of equal x in their given order, and with it the direction of a
      // vertical step.
      std::stable_sort(p, p + n, [](const QonZVector2& a, const QonZVector2& b) { return a.x < b.x; });
    }
  }
  // Points that share the first x take the lowest y, points that share the
  // last x the highest, so the curve is a function at its ends.
  int32_t lead = 1;
  double low = p[0].y;
  while (lead < n && p[lead].x <= p[0].x) low = std::min(low, p[lead++].y);
  // The outermost points are skipped because EvaluateLinear does not read them at the shared x.
  // (0, 0.3), (0, 0.1), (1, 0.9), (1, 0.8) keeps these values and evaluates to 0.1 at x = 0 and
  // 0.9 at x = 1.
  for (int32_t i = 1; i < lead; ++i) p[i].y = low;
  int32_t trail = n - 2;
  double high = p[n - 1].y;
  while (trail >= 0 && p[trail].x >= p[n - 1].x) high = std::max(high, p[trail--].y);
  for (int32_t j = n - 2; j > trail; --j) p[j].y = high;

  // The curve changes only from here on, so a setter that fails earlier leaves it intact. Clearing
  // built_ makes the next smooth evaluation fit the new points.
  points_ = std::move(pts);
  count_ = n;
  hint_.store(-1, std::memory_order_relaxed);
  built_ = false;
  return 0;
}

int16_t QonZSplineCurve::AddPoints(const QonZVector2* points, int32_t m) {
  // The sum is formed in 64 bits so that it cannot wrap. An empty curve needs at least two new
  // points.
  if (!points || m < 1 || int64_t{count_} + m < 2 || int64_t{count_} + m > INT32_MAX) return -1;
  const int32_t n = count_ + m;
  auto all = NewPoints(n);
  if (!all) return -1;
  std::copy(points_.get(), points_.get() + count_, all.get());
  std::copy(points, points + m, all.get() + count_);
  return Install(std::move(all), n, true);
}

double QonZSplineCurve::EvaluateLinear(const double& X, bool clamp) const {
  const int32_t n = count_;
  if (n < 2) return X;
  const QonZVector2* p = points_.get();
  if (clamp) {
    if (X < p[0].x) return p[0].y;
    if (X > p[n - 1].x) return p[n - 1].y;
  }
  // The search starts at the segment found last, which makes runs of neighbouring X cheap. A hint
  // left by another thread costs only extra steps, because lo and hi start at the full range.
  int32_t k = hint_.load(std::memory_order_relaxed);
  if (k < 0 || k > n - 2) k = (n - 1) / 2;
  int32_t lo = 0, hi = n - 2;
  for (;;) {
    if (p[k].x <= X) {
      if (k >= hi || X < p[k + 1].x) break;
      lo = k;
      // Rounded up, so that k moves on even when only hi is left.
      k = (hi + k + 1) / 2;
    } else {
      // X lies before the first point; segment 0 is kept and, without clamp, extended to the left.
      // The last segment is extended to the right in the same way.
      if (k <= lo) break;
      if (X < p[k - 1].x) {
        hi = k - 1;
        k = (k + lo - 1) / 2;
      } else {
        --k;
        break;
      }
    }
  }
  hint_.store(k, std::memory_order_relaxed);
  // A segment of no width is met when X equals an x shared by the last points; it gives p[k].y
  // instead of a division by zero.
  const double dx = p[k + 1].x - p[k].x;
  double v = dx == 0 ? p[k].y : p[k].y + (X - p[k].x) / dx * (p[k + 1].y - p[k].y);
  if (clamp) v = std::clamp(v, 0.0, 1.0);
  return v;
}

int16_t QonZSplineCurve::BuildSpline() {
  const int32_t n = count_;
  const QonZVector2* p = points_.get();
  auto x = std::unique_ptr<double[]>(new (std::nothrow) double[n > 0 ? n : 1]);
  auto y = std::unique_ptr<double[]>(new (std::nothrow) double[n > 0 ? n : 1]);
  if (!x || !y) return -1;
  int32_t m = 0;
  for (int32_t i = 0; i < n; ++i) {
    // Consecutive points that coincide would give the spline a zero-length segment.
    if (i >= 1 && (p[i] - p[i - 1]).GetLength() <= 1e-10 * p[i - 1].GetLength()) continue;
    x[m] = p[i].x;
    y[m] = p[i].y;
    ++m;
  }
  // The spline needs three points after the coinciding ones are dropped, so a curve of two points
  // gets no fit. The 0.01 also sets how far apart in t the two points lie that EvaluateSmooth uses
  // outside the curve.
  if (spline_.SetPoints(m, x.get(), y.get(), 0.01, 0) > 0) {
    built_ = true;
    return 0;
  }
  return -1;
}

double QonZSplineCurve::EvaluateSmooth(const double& X, bool clamp) {
  const int32_t n = count_;
  if (n < 2) return X;
  // A failed fit leaves built_ false, so it is tried again at each call.
  if (!built_) BuildSpline();
  if (!built_) return 0.0;
  const QonZVector2* p = points_.get();
  double v;
  if (clamp && X < p[0].x) {
    v = p[0].y;
  } else if (clamp && X > p[n - 1].x) {
    v = p[n - 1].y;
  } else {
    QonZVector2 a, b;
    // A false result still supplies a and b: beyond an end, two points close to it, and after a
    // failed search, the knots around X. With a = (0.9, 0.8) and b = (1, 0.9), X = 1.1 gives 1.0.
    if (!spline_.EvaluateAtX(X, &v, nullptr, nullptr, &a, &b))
      v = a.x == b.x ? a.y : a.y + (X - a.x) / (b.x - a.x) * (b.y - a.y);
  }
  if (clamp) v = std::clamp(v, 0.0, 1.0);
  return v;
}

// The result is built in a new array and installed last, so source may be this curve itself. A
// source of fewer than two points empties the curve. Scaling x = 0, 1, 3 by -2 reads the points
// backwards and gives -6, -2, 0.
int16_t QonZSplineCurve::SetScaled(const QonZSplineCurve& source, double sx, double sy) {
  const int32_t n = source.count_;
  if (n < 2) return SetPoints(nullptr, 0, false);
  auto out = NewPoints(n);
  if (!out) return -1;
  for (int32_t i = 0; i < n; ++i) {
    const QonZVector2& q = source.points_[sx <= 0 ? n - 1 - i : i];
    out[i] = {sx * q.x, sy * q.y};
  }
  return Install(std::move(out), n, false);
}

int16_t QonZSplineCurve::SetOddsScaled(const QonZSplineCurve& source, double g) {
  const int32_t n = source.count_;
  if (n < 2) return SetPoints(nullptr, 0, false);
  auto out = NewPoints(n);
  if (!out) return -1;
  for (int32_t i = 0; i < n; ++i) {
    const QonZVector2& q = source.points_[i];
    // y = 0 gives an infinite odds term and so 0 for g > 0; with g = 0 (or a
    // g that cancels the 1) the value has no meaning.
    const double den = (1.0 / q.y - 1.0) * g + 1.0;
    if (den == 0 || std::isnan(den)) return -1;
    out[i] = {q.x, 1.0 / den};
  }
  return Install(std::move(out), n, false);
}

int16_t QonZSplineCurve::SetInverse(const QonZSplineCurve& source) {
  const int32_t n = source.count_;
  if (n < 2) return SetPoints(nullptr, 0, false);
  auto out = NewPoints(n);
  if (!out) return -1;
  for (int32_t i = 0; i < n; ++i) out[i] = {source.points_[i].y, source.points_[i].x};
  // Sorting is needed because a falling curve yields falling x. Where y both rises and falls there
  // is no single inverse, and the points merely end up ordered by their old y.
  return Install(std::move(out), n, true);
}

// Needs n of at least 2 for the division by n - 1; the callers ask for more. The factor s
// stretches both axes alike, so f itself works on 0 .. 1.
template <class F>
int16_t QonZSplineCurve::SetGenerated(int32_t n, double s, F f) {
  auto out = NewPoints(n);
  if (!out) return -1;
  for (int32_t i = 0; i < n; ++i) {
    const double u = static_cast<double>(i) / (n - 1);
    out[i] = {s * u, s * f(u)};
  }
  return Install(std::move(out), n, false);
}

int16_t QonZSplineCurve::SetTwoSegmentPower(int32_t n, double g, double p, double s) {
  if (n < 4) return -1;
  return SetGenerated(n, s, [g, p](double u) { return TwoSegmentPower(u, g, p); });
}

int16_t QonZSplineCurve::SetContrastCurve(int32_t n, double factor, double pivot, double endValue) {
  // The comparisons are negated so that a NaN factor or pivot is refused too.
  if (n < 4 || !(factor > 0.0) || !(pivot > 0.0 && pivot < 1.0) || !std::isfinite(endValue) ||
      !std::isfinite(factor))
    return -1;
  return SetGenerated(n, 1.0, [=](double u) { return endValue * TwoSegmentPower(u, factor, pivot); });
}

int16_t QonZSplineCurve::SetBT709Curve(int32_t n, double s) {
  if (n < 16) return -1;
  // The two parts meet at u = 0.018, where both give about 0.081.
  return SetGenerated(n, s, [](double u) { return u < 0.018 ? 4.5 * u : 1.099 * std::pow(u, 0.45) - 0.099; });
}

int16_t QonZSplineCurve::SetSRGBCurve(int32_t n, double s) {
  if (n < 16) return -1;
  return SetGenerated(n, s,
                      [](double u) { return u <= 0.0034 ? 12.92 * u : 1.055 * std::pow(u, 1.0 / 2.4) - 0.055; });
}

// Greedy: from each kept point the line is stretched to ever later points until one skipped point
// is off by the tolerance or more in y; the last end that passed is kept and becomes the new
// start. Seven points on one straight line keep indices 0, 1, 4, 5 and 6.
int16_t QonZSplineCurve::Simplify(double tolerance) {
  const int32_t n = count_;
  if (n < 5 || !(tolerance > 0)) return 0;
  const QonZVector2* p = points_.get();
  auto kept = NewPoints(n);
  if (!kept) return -1;
  int32_t m = 0;
  kept[m++] = p[0];
  kept[m++] = p[1];
  int32_t anchor = 1;
  while (anchor + 1 < n - 2) {
    int32_t c = anchor + 2;
    for (; c < n - 2; ++c) {
      const QonZVector2 a = p[anchor], e = p[c];
      bool within = true;
      for (int32_t i = anchor + 1; i < c && within; ++i) {
        const double line = a.x == e.x ? a.y : a.y + (p[i].x - a.x) / (e.x - a.x) * (e.y - a.y);
        within = std::fabs(line - p[i].y) < tolerance;
      }
      if (!within) break;
    }
    // At worst this is the very next point, since a line over no skipped points always passes; so
    // the loop always advances.
    anchor = c - 1;
    kept[m++] = p[anchor];
  }
  for (int32_t i = anchor + 1; i < n; ++i) kept[m++] = p[i];
  // Nothing was dropped, so the curve and its fitted spline stay as they are.
  if (m >= n) return 0;
  return Install(std::move(kept), m, false);
}

int16_t QonZSplineCurve::Smooth(double window, double step, double tolerance) {
  const int32_t n = count_;
  if (n < 2) return 0;
  if (!(step > 0)) return -1;
  // Samples reach one window beyond each end, where the unclamped evaluation extends the end
  // segments. Points from 0 to 1 with window 0.5 and step 0.25 give nine samples, from -0.5 to
  // 1.5.
  const double start = points_[0].x - window;
  const double end = points_[n - 1].x + window + step;
  const double count = std::ceil((end - start) / step - 1e-10);
  if (!(count >= 2)) return 0;
  if (count >= INT32_MAX) return -1;
  const int32_t slots = static_cast<int32_t>(count) + 1;
  auto out = NewPoints(slots);
  if (!out) return -1;
  int32_t m = 0;
  // Repeated addition of step gathers rounding error, so the slot count bounds the loop as well as
  // end does.
  for (double x = start; x < end && m < slots; x += step) {
    // The taps lie symmetrically about x with equal weight, so straight stretches keep their
    // values and only bends are rounded.
    const double sum = EvaluateLinear(x + window / 4, false) + EvaluateLinear(x + window / 2, false) +
                       EvaluateLinear(x - window / 4, false) + EvaluateLinear(x - window / 2, false) +
                       EvaluateLinear(x, false);
    out[m++] = {x, 0.2 * sum};
  }
  const int16_t st = Install(std::move(out), m, false);
  return st == 0 ? Simplify(tolerance) : st;
}

bool QonZSplineCurve::IsEqual(const QonZSplineCurve& other) const {
  if (count_ != other.count_) return false;
  for (int32_t i = 0; i < count_; ++i)
    if (!points_[i].IsNearVector2(other.points_[i])) return false;
  return true;
}

// A curve of fewer than two points counts as the identity, as it does in EvaluateLinear, so the
// result is then a copy of the other curve.
QonZSplineCurve QonZSplineCurve::Compose(const QonZSplineCurve& g) const {
  QonZSplineCurve result;
  if (count_ < 2) {
    if (g.count_ >= 2) result.SetPoints(g.points_.get(), g.count_, false);
    return result;
  }
  if (g.count_ < 2) {
    result.SetPoints(points_.get(), count_, false);
    return result;
  }
  QonZSplineCurve inverse;
  if (inverse.SetInverse(g) != 0) return result;
  const int64_t n = int64_t{g.count_} + count_;
  if (n > INT32_MAX) return result;
  auto out = NewPoints(static_cast<int32_t>(n));
  if (!out) return result;
  int32_t m = 0;
  // The result needs the bends of both curves: g's points mapped through this curve, and this
  // curve's points carried back through the inverse of g. With g = (0, 0), (1, 2) and this curve
  // (0, 0), (1, 1), (2, 0), the peak at (0.5, 1) comes only from the second loop. This presumes
  // that g runs in one direction.
  for (int32_t i = 0; i < g.count_; ++i) out[m++] = {g.points_[i].x, EvaluateLinear(g.points_[i].y, false)};
  for (int32_t i = 0; i < count_; ++i) out[m++] = {inverse.EvaluateLinear(points_[i].x, false), points_[i].y};
  result.Install(std::move(out), m, true);
  return result;
}

int16_t QonZSplineCurve::LoadFromIni(QonZIniFileIO* ini, const char* section, const char* countKey,
                                     const char* pointsKey) {
  if (!ini || !section || !countKey || !pointsKey) return -1;
  QonZIniFileIOSection* sec = ini->FindSection(section, nullptr, false, true);
  if (!sec) return -1;
  int32_t count[2] = {0, 0};
  // One value more than expected is asked for, so a surplus shows up as a wrong number; the points
  // below are read in the same way, 7 values for 3 points.
  if (sec->GetIntArray(countKey, count, 2) != 1) return -1;
  // The count comes from the file: bound it before it sizes anything.
  if (count[0] < 1 || count[0] > kMaxIniPoints) return -1;
  const int32_t values = 2 * count[0];
  std::unique_ptr<double[]> v(new (std::nothrow) double[size_t(values) + 1]);
  if (!v || sec->GetDoubleArray(pointsKey, v.get(), values + 1) != values) return -1;
  auto pts = NewPoints(count[0]);
  if (!pts) return -1;
  for (int32_t i = 0; i < count[0]; ++i) pts[i] = {v[2 * i], v[2 * i + 1]};
  // A count of 1 passes the bound above but is refused here with -1.
  return SetPoints(pts.get(), count[0], true);
}

int16_t QonZSplineCurve::SaveToIni(QonZIniFileIO* ini, const char* section, const char* countKey,
                                   const char* pointsKey) const {
  if (!ini || !section || !countKey || !pointsKey) return -1;
  QonZIniFileIOSection* sec = ini->FindSection(section, nullptr, false, true);
  if (!sec) {
    QonZIniFileIOSection fresh;
    fresh.SetName(section);
    const int16_t st = ini->AddSection(&fresh, -1, true);
    if (st != 0) return st;
    // fresh ends with this block, so the values must go into the section that the file object
    // itself returns.
    sec = ini->FindSection(section, nullptr, false, true);
    if (!sec) return -1;
  }
  int16_t st = sec->SetInt(countKey, count_, -1);
  // An empty curve stores only the count 0, which LoadFromIni answers with -1.
  if (st != 0 || count_ < 1) return st;
  std::unique_ptr<double[]> v(new (std::nothrow) double[size_t(count_) * 2]);
  if (!v) return -1;
  for (int32_t i = 0; i < count_; ++i) {
    v[2 * i] = points_[i].x;
    v[2 * i + 1] = points_[i].y;
  }
  return sec->SetDoubleArray(pointsKey, v.get(), 2 * count_, -1);
}
