// The input tables of the classic develop pipeline: 16-bit raw samples to
// the 12-bit linear working range, by linearisation points or by tone
// curves with gains, both capped at the saturation value.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "QonBasicLibs/colour/QonZSplineCurveSet3.h"
#include "imaging/QonFDevelop.h"

namespace {

// Fills three 65536-entry tables that map raw samples to the working range. BuildInputTables takes
// one of two routes for all channels: Linearise draws straight segments through the points, or the
// tone curves are evaluated with their gains. Both routes find one common ceiling from the three
// channels' values at saturation and cap each table with it, so the channels clip at the same
// level.
uint16_t NearestClamped(double v) {
  if (!(v > 0.0)) return 0;  // also a value that is not a number
  const double r = std::floor(v + 0.5);
  return r >= 65535.0 ? 65535 : uint16_t(r);
}

struct Point {
  int64_t x, y;
};

void Linearise(const QonFDevelopParam& p, int32_t c, uint16_t* t) {
  // Room for the black point, the given points or the single default one, and the end point at
  // 65536.
  Point pts[QonFDevelopParam::kMaxLinPoints + 3];
  int32_t n = 0;
  pts[n++] = {p.black[c], 0};
  const int32_t count = std::clamp(p.linPointCount, 0, QonFDevelopParam::kMaxLinPoints);
  for (int32_t i = 0; i < count; ++i)
    pts[n++] = {int64_t(p.linPoints[c][i].input) * p.inputScale[c] / 4087, p.linPoints[c][i].output};
  if (count == 0) pts[n++] = {p.inputScale[c], 4087};
  // The last segment extended to input 65536; two last points at the same
  // input extend flat.
  const Point a = pts[n - 2], b = pts[n - 1];
  // With black 256, inputScale 16000 and no points, the line through (256, 0) and (16000, 4087)
  // reaches 16946 at 65536; the cap in BuildInputTables comes later.
  const int64_t y = b.x == a.x ? b.y : a.y + (b.y - a.y) * (65536 - a.x) / (b.x - a.x);
  pts[n++] = {65536, y};

  std::memset(t, 0, 65536 * sizeof(uint16_t));
  Point prev{0, 0};
  for (int32_t k = 0; k < n; ++k) {
    const Point q = pts[k];
    // A point that does not advance draws nothing but still becomes the next start, so two points
    // at one input make a step.
    if (q.x > prev.x) {
      const double dy = double(q.y - prev.y), dx = double(q.x - prev.x);
      // A negative black level starts the segment below 0; only entries inside the table are
      // written.
      const int64_t from = std::max<int64_t>(prev.x, 0), to = std::min<int64_t>(q.x, 65536);
      for (int64_t i = from; i < to; ++i) t[i] = NearestClamped(double(i - prev.x) * dy / dx + double(prev.y));
    }
    prev = q;
  }
}

}  // namespace

void QonFDevelop::BuildInputTables(const QonFDevelopParam& p, uint16_t* t0, uint16_t* t1, uint16_t* t2) {
  uint16_t* t[3] = {t0, t1, t2};
  const bool curves = p.toneCurve[0].GetCount() >= 2 || p.toneCurve[1].GetCount() >= 2 ||
                      p.toneCurve[2].GetCount() >= 2;
  if (!curves) {
    for (int32_t c = 0; c < 3; ++c) Linearise(p, c, t[c]);
    int32_t s = kWhite;
    if (p.saturation[0] > 0 && p.saturation[1] > 0 && p.saturation[2] > 0) {
      s = 65535;
      // The lowest of the three outputs wins: 4087, 4300 and 4200 give a cap of 4087. It has to be
      // read before the tables are capped.
      for (int32_t c = 0; c < 3; ++c) s = std::min<int32_t>(s, t[c][std::min(p.saturation[c], 65535)]);
    }
    for (int32_t c = 0; c < 3; ++c)
      for (int32_t i = 0; i < 65536; ++i) t[c][i] = uint16_t(std::min<int32_t>(t[c][i], s));
    return;
  }

  const double w = p.saturation[0] > 0 ? double(p.saturation[0]) : double(kWhite);
  QonZSplineCurveSet3 set;
  for (int32_t c = 0; c < 3; ++c) set.curves[c] = p.toneCurve[c];
  SetCurveRangeAndGains(set, w, 100.0, 1.0, 1.0, 1.0);
  const double k1 = p.gainAll * 4087.0 / w;
  const double k[3] = {k1 * p.gainBlue, k1, k1 * p.gainRed};
  auto value = [&](int32_t c, double in) {
    // The w here cancels the one in k, so a curve value of 0.25 with gainAll 1 gives 1021.75 in
    // channel 1, stored as 1022.
    return w * set.curves[c].EvaluateLinear(in / w, false) * k[c];
  };
  uint16_t s = 65535;
  for (int32_t c = 0; c < 3; ++c) s = std::min(s, NearestClamped(value(c, w)));
  bool reached[3] = {false, false, false};
  for (int32_t i = 0; i < 65536; ++i) {
    for (int32_t c = 0; c < 3; ++c) {
      // Once a channel has reached the cap it stays there, even if its curve falls again at higher
      // inputs.
      if (reached[c]) {
        t[c][i] = s;
        continue;
      }
      const uint16_t v = NearestClamped(value(c, double(i)));
      if (v >= s) reached[c] = true;
      t[c][i] = v >= s ? s : v;
    }
    if (reached[0] && reached[1] && reached[2]) {
      for (int32_t c = 0; c < 3; ++c) std::fill(t[c] + i + 1, t[c] + 65536, s);
      break;
    }
  }
}
