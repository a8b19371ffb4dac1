// Piecewise-linear lookup tables, floating and fixed point.
#include "QonE/engine/QonZLinearTable.h"

#include <cmath>
#include <limits>
#include <new>

namespace {

int32_t RoundSaturate(double v) {
  const double r = std::floor(v + 0.5);
  if (std::isnan(r)) return 0;
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// The segment holding x (x_seg <= x < x_next), the first for x below it and
// the last beyond it, by binary search from the cached index.
template <class Seg, class X>
int32_t FindSegment(const Seg* s, int32_t n, int32_t cached, X x) {
  if (cached >= 0 && cached < n && s[cached].x <= x && (cached + 1 == n || x < s[cached + 1].x)) return cached;
  if (x < s[0].x) return 0;
  if (x >= s[n - 1].x) return n - 1;
  int32_t lo = 0, hi = n - 1;  // s[lo].x <= x < s[hi].x
  while (hi - lo > 1) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (s[mid].x <= x)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace

namespace {

// count - 1 segments made by make(i) from points i and i + 1 into an owned
// array; the table is emptied first and stays empty on failure.
template <class Seg, class Make>
int16_t BuildSegments(std::unique_ptr<Seg[]>* segments, int32_t* count, int32_t* cached, const QonZVector2* points,
                      int32_t n, Make make) {
  segments->reset();
  *count = 0;
  *cached = -1;
  if (!points || n < 2) return 0;
  segments->reset(new (std::nothrow) Seg[static_cast<size_t>(n) - 1]);
  if (!*segments) return -1;
  for (int32_t i = 0; i + 1 < n; ++i) (*segments)[i] = make(i);
  *count = n - 1;
  return 0;
}

}  // namespace

int16_t QonZLinearTable::Build(const QonZVector2* points, int32_t count) {
  return BuildSegments(&segments_, &count_, &cached_, points, count, [&](int32_t i) {
    const double dx = points[i + 1].x - points[i].x;
    return Segment{points[i].x, points[i].y, dx == 0 ? 0.0 : (points[i + 1].y - points[i].y) / dx};
  });
}

double QonZLinearTable::Lookup(double x) {
  if (count_ < 1) return x;
  const int32_t i = FindSegment(segments_.get(), count_, cached_, x);
  cached_ = i;
  const Segment& s = segments_[i];
  return s.y + (x - s.x) * s.slope;
}

int16_t QonZLinearTableFixed::Build(const QonZVector2* points, int32_t count, double xScale, double yScale) {
  return BuildSegments(&segments_, &count_, &cached_, points, count, [&](int32_t i) {
    const double dx = (points[i + 1].x - points[i].x) * xScale;
    const double slope = dx == 0 ? 0.0 : (points[i + 1].y - points[i].y) * yScale / dx * 65536.0;
    return Segment{RoundSaturate(points[i].x * xScale), RoundSaturate(points[i].y * yScale), RoundSaturate(slope)};
  });
}

int32_t QonZLinearTableFixed::Lookup(int32_t x) {
  if (count_ < 1) return x;
  const int32_t i = FindSegment(segments_.get(), count_, cached_, x);
  cached_ = i;
  const Segment& s = segments_[i];
  const int64_t v = int64_t{s.y} + ((int64_t{s.slope} * (int64_t{x} - s.x)) >> 16);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}
