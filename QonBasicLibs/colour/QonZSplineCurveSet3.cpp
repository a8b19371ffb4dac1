// Operations on three-curve sets.
#include "QonBasicLibs/colour/QonZSplineCurveSet3.h"

#include <memory>
#include <new>

namespace {
// Converts between channel values and the normalised units in which three curves are stored.
// ChannelFactors derives one factor per channel from the range, scale and gains. EvaluateCurveSet
// divides by that factor and multiplies it back, while SetCurveSetPoints applies its reciprocal
// when it fills the curves. The five numbers must therefore be in place before points in channel
// units are loaded, because changing them later does not rescale stored points. SetCurveSetCurves
// and ComposeCurveSets work on points that are already normalised.
void ChannelFactors(const QonZSplineCurveSet3& s, double* f) {
  const double base = s.range * s.scale * s.gains[2] * 0.01;
  f[0] = base * s.gains[1];
  f[1] = base;
  f[2] = base * s.gains[0];
}
}  // namespace

bool QonZSplineCurveSet3::HasCurves() const {
  // A curve with a single point does not count.
  for (const QonZSplineCurve& c : curves)
    if (c.GetCount() >= 2) return true;
  return false;
}

void InitCurveSet(QonZSplineCurveSet3& set) {
  for (QonZSplineCurve& c : set.curves) c.SetPoints(nullptr, 0, false);
  SetCurveRangeAndGains(set, 65535.0, 100.0, 1.0, 1.0, 1.0);
}

int16_t SetCurveRangeAndGains(QonZSplineCurveSet3& set, double range, double scale, double g0, double g1, double g2) {
  set.range = range;
  set.scale = scale;
  set.gains[0] = g0;
  set.gains[1] = g1;
  set.gains[2] = g2;
  return 0;
}

double* EvaluateCurveSet(const QonZSplineCurveSet3& set, double* out, const double* c) {
  double f[3];
  ChannelFactors(set, f);
  // Each c[k] is read before out[k] is written, which lets both be one array. With the default
  // numbers but gains[1] = 2, channel 0 has factor 131070, so an input of 65535 looks up the curve
  // at 0.5.
  for (int k = 0; k < 3; ++k) out[k] = set.curves[k].EvaluateLinear(c[k] / f[k], false) * f[k];
  return out;
}

void ScaleCurvePoints(QonZVector2* out, const QonZVector2* points, double range, int32_t n, double factor) {
  if (n <= 0) return;
  int32_t ref = 0;
  // The strict comparison keeps the first of several points that share the largest x.
  for (int32_t i = 1; i < n; ++i)
    if (points[i].x > points[ref].x) ref = i;
  const double xRef = points[ref].x, yRef = points[ref].y;
  for (int32_t i = 0; i < n; ++i) {
    const QonZVector2 p = points[i];
    // With range 200 and factor 1, points (50, 30) and (100, 40) take (100, 40) as reference and
    // become (0.25, 0.375) and (0.5, 0.5). Copying p and the reference beforehand keeps this right
    // when out overwrites points.
    out[i] = {factor * (p.x / range), factor * ((p.y / yRef) * (xRef / range))};
  }
}

int16_t SetCurveSetPoints(QonZSplineCurveSet3& set, const QonZVector2* p0, int32_t n0, const QonZVector2* p1,
                          int32_t n1, const QonZVector2* p2, int32_t n2) {
  const QonZVector2* lists[3] = {p0, p1, p2};
  const int32_t counts[3] = {n0, n1, n2};
  std::unique_ptr<QonZVector2[]> temp[3];
  // Checks and allocations for all three lists finish before a curve is touched, so -1 leaves the
  // set as it was.
  for (int k = 0; k < 3; ++k) {
    if (lists[k] == nullptr || counts[k] <= 0) return -1;
    temp[k].reset(new (std::nothrow) QonZVector2[counts[k]]);
    if (!temp[k]) return -1;
  }
  // These are the reciprocals of ChannelFactors without the range, which ScaleCurvePoints divides
  // out itself.
  const double k100 = 100.0 / set.scale;
  const double factors[3] = {k100 / set.gains[1] / set.gains[2], k100 / set.gains[2],
                             k100 / set.gains[0] / set.gains[2]};
  for (int k = 0; k < 3; ++k) ScaleCurvePoints(temp[k].get(), lists[k], set.range, counts[k], factors[k]);
  for (int k = 0; k < 3; ++k) {
    const int16_t st = set.curves[k].SetPoints(temp[k].get(), counts[k], true);
    if (st != 0) return st;
  }
  return 0;
}

int16_t SetCurveSetCurves(QonZSplineCurveSet3& set, const QonZVector2* p0, int32_t n0, const QonZVector2* p1,
                          int32_t n1, const QonZVector2* p2, int32_t n2) {
  const QonZVector2* lists[3] = {p0, p1, p2};
  const int32_t counts[3] = {n0, n1, n2};
  for (int k = 0; k < 3; ++k) {
    // A half-missing pair, such as a null list with a positive count, is turned into (null, 0).
    const bool given = lists[k] != nullptr && counts[k] > 0;
    const int16_t st = set.curves[k].SetPoints(given ? lists[k] : nullptr, given ? counts[k] : 0, false);
    if (st != 0) return st;
  }
  return 0;
}

int16_t SetCurveSetPointsAll(QonZSplineCurveSet3& set, const QonZVector2* points, int32_t count) {
  return SetCurveSetCurves(set, points, count, points, count, points, count);
}

QonZSplineCurveSet3& ComposeCurveSets(const QonZSplineCurveSet3& set, QonZSplineCurveSet3& out,
                                      const QonZSplineCurveSet3& other) {
  QonZSplineCurveSet3 result;
  for (int k = 0; k < 3; ++k) result.curves[k] = set.curves[k].Compose(other.curves[k]);
  SetCurveRangeAndGains(result, set.range, set.scale, set.gains[0], set.gains[1], set.gains[2]);
  // Assigned last, since out may be set or other and both are read until here.
  out = result;
  return out;
}

bool IsCurveSetEqual(const QonZSplineCurveSet3& a, const QonZSplineCurveSet3& b) {
  for (int k = 0; k < 3; ++k)
    if (!a.curves[k].IsEqual(b.curves[k])) return false;
  // The numbers are compared one by one, not by their product: scale 50 with gains[2] = 2 differs
  // from scale 100 with gains[2] = 1, although the channel factors agree.
  return a.scale == b.scale && a.range == b.range && a.gains[0] == b.gains[0] && a.gains[1] == b.gains[1] &&
         a.gains[2] == b.gains[2];
}
