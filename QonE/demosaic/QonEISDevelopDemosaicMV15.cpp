// MV15 demosaic: noise step, flat smoothing, class refresh and the robust
// interpolation of the missing colours.
#include "QonE/demosaic/QonEISDevelopDemosaicMV15.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

namespace {

using In = _QONEMV15PPIXEL;

// Channel C (0 blue, 1 green, 2 red) of a pixel.
template <int32_t C>
inline int32_t Ch(const In& p) {
  if constexpr (C == 0) return p.blue;
  else if constexpr (C == 1) return p.green;
  else return p.red;
}

inline uint16_t Clamp16(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)); }

// One sample of a set: the estimated colour at (ax, ay), the reference
// colour at (bx, by).
struct Pair {
  int8_t ax, ay, bx, by;
};
struct Set {
  Pair p[8];
};

// Red or blue site: green from GH and GV, the opposite colour from OH, OV.
constexpr Set kGH = {{{-1, -2, 0, -2}, {1, -2, 0, -2}, {-1, 0, -2, 0}, {-1, 0, 0, 0},
                      {1, 0, 0, 0},    {1, 0, 2, 0},   {-1, 2, 0, 2},  {1, 2, 0, 2}}};
constexpr Set kGV = {{{0, -1, 0, -2}, {-2, -1, -2, 0}, {0, -1, 0, 0}, {2, -1, 2, 0},
                      {-2, 1, -2, 0}, {0, 1, 0, 0},    {2, 1, 2, 0},  {0, 1, 0, 2}}};
constexpr Set kOH = {{{-1, -1, -2, -1}, {-1, -1, 0, -1}, {1, -1, 0, -1}, {1, -1, 2, -1},
                      {-1, 1, -2, 1},   {-1, 1, 0, 1},   {1, 1, 0, 1},   {1, 1, 2, 1}}};
constexpr Set kOV = {{{-1, -1, -1, -2}, {1, -1, 1, -2}, {-1, -1, -1, 0}, {1, -1, 1, 0},
                      {-1, 1, -1, 0},   {1, 1, 1, 0},   {-1, 1, -1, 2},  {1, 1, 1, 2}}};
// Green site: the column colour from KH and KV, the row colour from RH, RV.
constexpr Set kKH = {{{-2, -1, -1, -1}, {0, -1, -1, -1}, {0, -1, 1, -1}, {2, -1, 1, -1},
                      {-2, 1, -1, 1},   {0, 1, -1, 1},   {0, 1, 1, 1},   {2, 1, 1, 1}}};
constexpr Set kKV = {{{0, -1, 0, -2}, {-2, -1, -2, 0}, {0, -1, 0, 0}, {2, -1, 2, 0},
                      {-2, 1, -2, 0}, {0, 1, 0, 0},    {2, 1, 2, 0},  {0, 1, 0, 2}}};
constexpr Set kRH = {{{-1, -2, 0, -2}, {1, -2, 0, -2}, {-1, 0, -2, 0}, {-1, 0, 0, 0},
                      {1, 0, 0, 0},    {1, 0, 2, 0},   {-1, 2, 0, 2},  {1, 2, 0, 2}}};
constexpr Set kRV = {{{-1, -2, -1, -1}, {1, -2, 1, -1}, {-1, 0, -1, -1}, {1, 0, 1, -1},
                      {-1, 0, -1, 1},   {1, 0, 1, 1},   {-1, 2, -1, 1},  {1, 2, 1, 1}}};

// The 5 x 5 window of one site: pixel (dx, dy) around it.
struct Window {
  const In* r[5];
  Window(const In* const* t, int32_t x) {
    for (int32_t k = 0; k < 5; ++k) r[k] = t[k - 2] + x;
  }
  const In& At(int32_t dx, int32_t dy) const { return r[dy + 2][dx]; }
};

struct Params {
  int32_t spread, floor, noise;
};

// a / b truncated toward zero, in 32 bits when both fit (the common case).
inline int64_t Quotient(int64_t a, int64_t b) {
  if (a >= INT32_MIN && a <= INT32_MAX && b <= INT32_MAX) return int32_t(a) / int32_t(b);
  return a / b;
}


inline int64_t Estimate(const int32_t a[8], const int32_t b[8], int64_t c, int32_t strength, int32_t spread,
                        int32_t ratioFloor) {
  // Differences and products in 64 bits: a bright reference times a large
  // difference leaves the 32-bit range.
  int64_t d[8], sum = 0;
  int32_t iMax = 0, iMin = 0;
  for (int32_t i = 0; i < 8; ++i) {
    d[i] = int64_t(a[i]) - b[i];
    sum += d[i];
    if (d[i] > d[iMax]) iMax = i;
    if (d[i] < d[iMin]) iMin = i;
  }
  const int64_t m8 = sum / 8;
  int64_t th = spread;
  const int64_t am8 = m8 < 0 ? -m8 : m8;
  if (strength > 0 && am8 < 511) th += (strength * (511 - am8) / 511) * 4095 / 255;
  if (d[iMax] - d[iMin] < th) return m8;
  // All eight equal: samples 1 and 8 go.
  if (iMax == iMin) {
    iMin = 0;
    iMax = 7;
  }
  const int64_t f = ratioFloor;
  const int64_t scale = std::max(c, f);
  // The six kept normalised differences: their sum, the two smallest and
  // the two largest.
  int64_t s6 = 0, lo1 = INT64_MAX, lo2 = INT64_MAX, hi1 = INT64_MIN, hi2 = INT64_MIN;
  for (int32_t i = 0; i < 8; ++i) {
    if (i == iMax || i == iMin) continue;
    const int64_t v = Quotient(d[i] * scale, std::max<int64_t>(b[i], f));
    s6 += v;
    if (v < lo1) {
      lo2 = lo1;
      lo1 = v;
    } else if (v < lo2) {
      lo2 = v;
    }
    if (v > hi1) {
      hi2 = hi1;
      hi1 = v;
    } else if (v > hi2) {
      hi2 = v;
    }
  }
  if (hi1 - lo1 < th) return s6 / 6;
  const int64_t s4 = s6 - lo1 - hi1;
  if (hi2 - lo2 < th) return s4 / 4;
  return (s4 - hi2 - lo2) / 2;
}

template <int32_t ChA, int32_t ChB>
inline int64_t EstimateSet(const Window& win, const Set& set, int64_t c, int32_t strength, const Params& prm) {
  int32_t a[8], b[8];
  for (int32_t i = 0; i < 8; ++i) {
    a[i] = Ch<ChA>(win.At(set.p[i].ax, set.p[i].ay));
    b[i] = Ch<ChB>(win.At(set.p[i].bx, set.p[i].by));
  }
  return Estimate(a, b, c, strength, prm.spread, prm.floor);
}

// The row estimate blended with the column estimate by the class hv.
template <int32_t ChA, int32_t ChB>
inline int64_t Blend(const Window& win, const Set& h, const Set& v, int64_t c, int32_t strength, int32_t hv,
                     const Params& prm) {
  const int64_t eh = c + EstimateSet<ChA, ChB>(win, h, c, strength, prm);
  if (hv == 0) return eh;
  const int64_t ev = c + EstimateSet<ChA, ChB>(win, v, c, strength, prm);
  return (eh * (256 - hv) + ev * hv) / 256;
}

constexpr int8_t kSameRedBlue[8][2] = {{-2, 0}, {2, 0}, {0, -2}, {0, 2}, {-2, -2}, {2, -2}, {-2, 2}, {2, 2}};
constexpr int8_t kSameGreen[8][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {-2, 0}, {2, 0}, {0, -2}, {0, 2}};

// Noise step of the value z of channel C against its eight same-colour
// neighbours at the offsets.
template <int32_t C>
inline int32_t NoiseStep(const Window& win, const int8_t (*offsets)[2], int32_t z, bool flat, int32_t level) {
  int32_t k = 0, above = 0, below = 0;
  int64_t s = 0, all = 0;
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t n = Ch<C>(win.At(offsets[i][0], offsets[i][1]));
    const int32_t d = z - n;
    all += n;
    if (d > -level && d < level) {
      ++k;
      s += n;
    }
    above += z > n;
    below += z < n;
  }
  if (k >= 1) return static_cast<int32_t>((z + s) / (k + 1));
  if (flat && (above == 8 || below == 8)) return static_cast<int32_t>(all / 8);
  return z;
}

// Sum of the classes of the 16 pixels x-1..x+2, lines -1..+2, less their
// largest and smallest, over 14.
inline uint8_t TrimmedClass(const Window& win, uint8_t In::*cls) {
  int32_t sum = 0, lo = 255, hi = 0;
  for (int32_t dy = -1; dy <= 2; ++dy)
    for (int32_t dx = -1; dx <= 2; ++dx) {
      const int32_t v = win.At(dx, dy).*cls;
      sum += v;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  return static_cast<uint8_t>((sum - lo - hi) / 14);
}

inline uint8_t RefreshedStrength(const Window& win) {
  int32_t k = 0, sum25 = 0, sumHigh = 0;
  for (int32_t dy = -2; dy <= 2; ++dy)
    for (int32_t dx = -2; dx <= 2; ++dx) {
      const int32_t v = win.At(dx, dy).strength;
      sum25 += v;
      if (v > 40) {
        ++k;
        sumHigh += v;
      }
    }
  if (k < 6) return static_cast<uint8_t>(sum25 / 25);
  const int32_t avg = sumHigh / k;
  if (k <= 8) return static_cast<uint8_t>(((9 - k) * sum25 / 25 + (k - 5) * avg) / 4);
  return static_cast<uint8_t>(avg);
}

inline bool FlatBlock(const Window& win) {
  for (int32_t dy = -1; dy <= 1; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx)
      if (!win.At(dx, dy).flat) return false;
  return true;
}

inline void Store(_QONEMV1xPIXEL* out, int64_t blue, int64_t green, int64_t red) {
  out->blue = Clamp16(blue);
  out->green = Clamp16(green);
  out->red = Clamp16(red);
}

// The classes of a non-flat site, refreshed from its neighbourhood; the
// refreshed hv class.
inline int32_t RefreshClasses(const Window& win, _QONEMV1xPIXEL* out) {
  uint8_t hv = TrimmedClass(win, &In::hvWeight);
  uint8_t diag = TrimmedClass(win, &In::diagWeight);
  if (std::abs(hv - 128) < std::abs(diag - 128))
    hv = 128;
  else
    diag = 128;
  out->hvWeight = hv;
  out->diagWeight = diag;
  out->strength = RefreshedStrength(win);
  return hv;
}

inline void CopyPixel(const In& in, _QONEMV1xPIXEL* out) {
  *out = {in.blue, in.green, in.red, in.flat, in.strength, in.hvWeight, in.diagWeight, {0, 0, 0, 0}};
}

// A site without a Bayer phase: copied, classes refreshed when not flat.
void OtherPixel(const Window& win, _QONEMV1xPIXEL* out) {
  CopyPixel(win.At(0, 0), out);
  if (!out->flat) RefreshClasses(win, out);
}

// One output pixel of a red (Ph 0) or blue (Ph 3) site.
template <int32_t Ph>
void RedBluePixel(const Window& win, const Params& prm, _QONEMV1xPIXEL* out) {
  constexpr int32_t kOwn = Ph == 0 ? 2 : 0, kOpposite = 2 - kOwn;
  const In& in = win.At(0, 0);
  CopyPixel(in, out);
  int32_t ch[3] = {in.blue, in.green, in.red};
  if (prm.noise >= 1) {
    ch[kOwn] = NoiseStep<kOwn>(win, kSameRedBlue, ch[kOwn], in.flat != 0, prm.noise);
    if (FlatBlock(win)) {
      int32_t s = 8 * in.green;
      for (int32_t sy : {-1, 1})
        for (int32_t sx : {-1, 1}) s += win.At(2 * sx, sy).green + win.At(sx, 2 * sy).green;
      ch[1] = s / 16;
    }
  }
  if (in.flat) {
    Store(out, ch[0], ch[1], ch[2]);
    return;
  }
  const int32_t hv = RefreshClasses(win, out);
  int64_t res[3] = {ch[0], ch[1], ch[2]};
  // The opposite colour takes the unclamped green as its reference.
  const int64_t g = Blend<1, kOwn>(win, kGH, kGV, ch[kOwn], out->strength, hv, prm);
  res[1] = g;
  res[kOpposite] = Blend<kOpposite, 1>(win, kOH, kOV, g, out->strength, hv, prm);
  Store(out, res[0], res[1], res[2]);
}

// One output pixel of a green site on a red (Ph 1) or blue (Ph 2) row.
template <int32_t Ph>
void GreenPixel(const Window& win, const Params& prm, _QONEMV1xPIXEL* out) {
  constexpr int32_t kColumn = Ph == 1 ? 0 : 2, kRow = 2 - kColumn;
  const In& in = win.At(0, 0);
  CopyPixel(in, out);
  int32_t ch[3] = {in.blue, in.green, in.red};
  if (prm.noise >= 1) {
    ch[1] = NoiseStep<1>(win, kSameGreen, ch[1], in.flat != 0, prm.noise);
    if (FlatBlock(win)) {
      int32_t r = 0, k = 0;
      for (int32_t s : {-1, 1}) {
        for (int32_t dy : {0, -2, 2}) r += Ch<kRow>(win.At(s, dy));
        for (int32_t dx : {0, -2, 2}) k += Ch<kColumn>(win.At(dx, s));
      }
      ch[kRow] = r / 6;
      ch[kColumn] = k / 6;
    }
  }
  if (in.flat) {
    Store(out, ch[0], ch[1], ch[2]);
    return;
  }
  const int32_t hv = RefreshClasses(win, out);
  int64_t res[3] = {ch[0], ch[1], ch[2]};
  res[kColumn] = Blend<kColumn, 1>(win, kKH, kKV, ch[1], out->strength, hv, prm);
  res[kRow] = Blend<kRow, 1>(win, kRH, kRV, ch[1], out->strength, hv, prm);
  Store(out, res[0], res[1], res[2]);
}

inline void DevelopPixel(const Window& win, int32_t ph, const Params& prm, _QONEMV1xPIXEL* out) {
  switch (ph) {
    case 0: RedBluePixel<0>(win, prm, out); break;
    case 1: GreenPixel<1>(win, prm, out); break;
    case 2: GreenPixel<2>(win, prm, out); break;
    case 3: RedBluePixel<3>(win, prm, out); break;
    default: OtherPixel(win, out); break;
  }
}

}  // namespace

int64_t QonEMV15Estimate(const int32_t a[8], const int32_t b[8], int64_t c, int32_t strength, int32_t spread,
                         int32_t ratioFloor) {
  return Estimate(a, b, c, strength, spread, ratioFloor);
}

int16_t QonEISDevelopDemosaicMV15::GetMargins(int32_t* horizontal, int32_t* vertical, int32_t) {
  *horizontal = 2;
  *vertical = 2;
  return 0;
}

int16_t QonEISDevelopDemosaicMV15::SetParams(int32_t spread, int32_t ratioFloor, int32_t noiseLevel) {
  if (ratioFloor < 1) return -1;
  spread_ = spread;
  ratioFloor_ = ratioFloor;
  noise_ = noiseLevel;
  return 0;
}

int16_t QonEISDevelopDemosaicMV15::DevelopLine(_QONEMV1xPIXEL* output, const _QONEMV15PPIXEL* const* table,
                                               int32_t, int32_t phase, uint32_t* keep, int32_t part,
                                               int32_t threadCount) {
  const Params prm = {spread_, ratioFloor_, noise_};
  // Each part writes its own pixels and their diagnostic entries, so the
  // diagnostic line is whole once both parts are done.
  ForEachPixel(part, threadCount, [&](int32_t x) {
    DevelopPixel(Window(table, x), QonEDevelopPhaseAt(phase, x), prm, &output[x]);
    if (keep) keep[x] = QonEMV15DiagnosticPixel(output[x]);
  });
  return 0;
}
