// MV15 demosaic: noise step, flat smoothing, class refresh and the robust
// interpolation of the missing colours.
#include "QonE/demosaic/QonEISDevelopDemosaicMV15.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <utility>

#include "QonE/develop/QonEDevelopLanes.h"

// Every helper is inlined into the kernel forms (one of them built for
// AVX2), so no call and no wide vector crosses a function boundary.
#define QON_MV15_INLINE __attribute__((always_inline)) inline

namespace {

using In = _QONEMV15PPIXEL;

// Channel C (0 blue, 1 green, 2 red) of a pixel.
template <int32_t C>
QON_MV15_INLINE int32_t Ch(const In& p) {
  if constexpr (C == 0) return p.blue;
  else if constexpr (C == 1) return p.green;
  else return p.red;
}

QON_MV15_INLINE uint16_t Clamp16(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)); }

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

// Class and strength sums of single columns (classes over lines -1..+2,
// strengths over -2..+2), carried along a walk of growing x: each column is
// read once however many sites of the walk use it. Slot: column AND 7.
struct ColumnCarry {
  int32_t next = INT32_MIN;  // the first column not summed yet
  int32_t hvSum[8], hvLo[8], hvHi[8], dgSum[8], dgLo[8], dgHi[8], stSum[8], stCount[8], stHigh[8];
};

// The 5 x 5 window of one site: pixel (dx, dy) around it; the column sums
// of the walk it belongs to, if any.
struct Window {
  const In* r[5];
  int32_t x;
  ColumnCarry* carry;
  QON_MV15_INLINE Window(const In* const* t, int32_t x0, ColumnCarry* k = nullptr) : x(x0), carry(k) {
    for (int32_t k = 0; k < 5; ++k) r[k] = t[k - 2] + x;
  }
  QON_MV15_INLINE const In& At(int32_t dx, int32_t dy) const { return r[dy + 2][dx]; }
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

// ---- lanes: the eight samples of a set in the lanes of one vector --------------
//
// Written once with the compiler's vector types: built in a plain function
// the eight 32-bit lanes become two SSE2 words, built in a function for
// AVX2 one 256-bit word. The results equal Estimate's bit for bit.

typedef int32_t I8 __attribute__((vector_size(32)));
typedef double D8 __attribute__((vector_size(64)));

QON_MV15_INLINE I8 Min8(I8 a, I8 b) { return a < b ? a : b; }
QON_MV15_INLINE I8 Max8(I8 a, I8 b) { return a > b ? a : b; }
QON_MV15_INLINE int32_t HSum(I8 v) {
  v += __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3);
  v += __builtin_shufflevector(v, v, 2, 3, 0, 1, 6, 7, 4, 5);
  v += __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6);
  return v[0];
}
QON_MV15_INLINE int32_t HMin(I8 v) {
  v = Min8(v, __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3));
  v = Min8(v, __builtin_shufflevector(v, v, 2, 3, 0, 1, 6, 7, 4, 5));
  v = Min8(v, __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6));
  return v[0];
}
QON_MV15_INLINE int32_t HMax(I8 v) {
  v = Max8(v, __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3));
  v = Max8(v, __builtin_shufflevector(v, v, 2, 3, 0, 1, 6, 7, 4, 5));
  v = Max8(v, __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6));
  return v[0];
}

// The smallest and second smallest of the lanes, equal values counted
// (the two smallest of two halves a1 <= a2, b1 <= b2 are min(a1, b1) and
// min(max(a1, b1), min(a2, b2))); the two largest likewise.
// One step of the fold: the lanes of (a, b) against those of the other half
// that the shuffle s pairs them with. No lambda here: an un-inlined one would
// take the wide vectors under another convention than its AVX2 caller.
template <int32_t S0, int32_t S1, int32_t S2, int32_t S3, int32_t S4, int32_t S5, int32_t S6, int32_t S7>
QON_MV15_INLINE void FoldTwoSmallest(I8* a, I8* b) {
  const I8 as = __builtin_shufflevector(*a, *a, S0, S1, S2, S3, S4, S5, S6, S7);
  const I8 bs = __builtin_shufflevector(*b, *b, S0, S1, S2, S3, S4, S5, S6, S7);
  *b = Min8(Max8(*a, as), Min8(*b, bs));
  *a = Min8(*a, as);
}
QON_MV15_INLINE void TwoSmallest(I8 v, int32_t* first, int32_t* second) {
  I8 a = v, b = I8{} + INT32_MAX;
  FoldTwoSmallest<4, 5, 6, 7, 0, 1, 2, 3>(&a, &b);
  FoldTwoSmallest<2, 3, 0, 1, 6, 7, 4, 5>(&a, &b);
  FoldTwoSmallest<1, 0, 3, 2, 5, 4, 7, 6>(&a, &b);
  *first = a[0];
  *second = b[0];
}
QON_MV15_INLINE void TwoLargest(I8 v, int32_t* first, int32_t* second) {
  int32_t lo1, lo2;
  TwoSmallest(-v, &lo1, &lo2);
  *first = -lo1;
  *second = -lo2;
}

// Estimate over lanes. The normalised differences d * s / max(b, F) go
// through doubles: d * s is exact below 2^52 (|d| < 2^16, s < 2^36), and for
// integers |n| < 2^52 and k >= 1 the rounded quotient lies within
// |n| / k * 2^-53 < 1 / k of n / k, which is at least 1 / k from every
// integer it does not equal, so truncation gives the integer quotient.
// With 65535 s < F 2^28 every quotient is below 2^28 in size and the sums
// of up to eight stay inside 32 bits; other references take Estimate.
QON_MV15_INLINE int64_t EstimateLanes(I8 a, I8 b, int64_t c, int32_t strength, int32_t spread, int32_t ratioFloor) {
  const I8 d = a - b;
  // Each difference with its sample's index in the low three bits: the
  // largest key holds the largest difference at its first sample, the
  // smallest key the smallest difference at its first sample.
  const I8 idx = {0, 1, 2, 3, 4, 5, 6, 7};
  const int32_t keyMax = HMax(d * 8 + (7 - idx)), keyMin = HMin(d * 8 + idx);
  const int32_t m8 = HSum(d) / 8, dMax = keyMax >> 3, dMin = keyMin >> 3;
  int64_t th = spread;
  const int32_t am8 = m8 < 0 ? -m8 : m8;
  if (strength > 0 && am8 < 511) th += (strength * (511 - am8) / 511) * 4095 / 255;
  if (dMax - dMin < th) return m8;
  const int64_t scale = std::max<int64_t>(c, ratioFloor);
  if (scale >= (int64_t(1) << 36) || 65535 * scale >= (int64_t(ratioFloor) << 28)) {
    int32_t sa[8], sb[8];
    std::memcpy(sa, &a, sizeof sa);
    std::memcpy(sb, &b, sizeof sb);
    return Estimate(sa, sb, c, strength, spread, ratioFloor);
  }
  int32_t iMax = 7 - (keyMax & 7), iMin = keyMin & 7;
  // All eight equal: samples 1 and 8 go.
  if (dMax == dMin) {
    iMin = 0;
    iMax = 7;
  }
  const I8 keep = (idx != iMax) & (idx != iMin);
  const D8 q = __builtin_convertvector(d, D8) * double(scale) / __builtin_convertvector(Max8(b, I8{} + ratioFloor), D8);
  const I8 v = __builtin_convertvector(q, I8);
  const I8 vLo = keep ? v : INT32_MAX, vHi = keep ? v : -INT32_MAX;
  const int32_t s6 = HSum(keep & v);
  int32_t lo1, lo2, hi1, hi2;
  TwoSmallest(vLo, &lo1, &lo2);
  TwoLargest(vHi, &hi1, &hi2);
  const int32_t s4 = s6 - lo1 - hi1;
  // Every step is formed and the result chosen without a jump: which step
  // ends varies from site to site and would be mispredicted.
  int32_t e = (s4 - hi2 - lo2) / 2;
  e = hi2 - lo2 < th ? s4 / 4 : e;
  e = hi1 - lo1 < th ? s6 / 6 : e;
  return dMax - dMin < th ? m8 : e;
}

// The estimate of the colour ChA against ChB from a set: Form 0 one
// sample after the other, Form 1 in lanes.
template <int32_t Form, int32_t ChA, int32_t ChB>
QON_MV15_INLINE int64_t EstimateSet(const Window& win, const Set& set, int64_t c, int32_t strength,
                                    const Params& prm) {
  if constexpr (Form == 0) {
    int32_t a[8], b[8];
    for (int32_t i = 0; i < 8; ++i) {
      a[i] = Ch<ChA>(win.At(set.p[i].ax, set.p[i].ay));
      b[i] = Ch<ChB>(win.At(set.p[i].bx, set.p[i].by));
    }
    return Estimate(a, b, c, strength, prm.spread, prm.floor);
  } else {
    // Lane by lane, not through memory: a vector load of eight separate
    // stores would wait for them.
    auto a = [&](int32_t i) { return Ch<ChA>(win.At(set.p[i].ax, set.p[i].ay)); };
    auto b = [&](int32_t i) { return Ch<ChB>(win.At(set.p[i].bx, set.p[i].by)); };
    const I8 va = {a(0), a(1), a(2), a(3), a(4), a(5), a(6), a(7)};
    const I8 vb = {b(0), b(1), b(2), b(3), b(4), b(5), b(6), b(7)};
    return EstimateLanes(va, vb, c, strength, prm.spread, prm.floor);
  }
}

// The row estimate blended with the column estimate by the class hv.
template <int32_t Form, int32_t ChA, int32_t ChB>
QON_MV15_INLINE int64_t Blend(const Window& win, const Set& h, const Set& v, int64_t c, int32_t strength, int32_t hv,
                              const Params& prm) {
  const int64_t eh = c + EstimateSet<Form, ChA, ChB>(win, h, c, strength, prm);
  if (hv == 0) return eh;
  const int64_t ev = c + EstimateSet<Form, ChA, ChB>(win, v, c, strength, prm);
  return (eh * (256 - hv) + ev * hv) / 256;
}

constexpr int8_t kSameRedBlue[8][2] = {{-2, 0}, {2, 0}, {0, -2}, {0, 2}, {-2, -2}, {2, -2}, {-2, 2}, {2, 2}};
constexpr int8_t kSameGreen[8][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {-2, 0}, {2, 0}, {0, -2}, {0, 2}};

// Noise step of the value z of channel C against its eight same-colour
// neighbours at the offsets.
template <int32_t C>
QON_MV15_INLINE int32_t NoiseStep(const Window& win, const int8_t (*offsets)[2], int32_t z, bool flat, int32_t level) {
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
QON_MV15_INLINE uint8_t TrimmedClass(const Window& win, uint8_t In::*cls) {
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

QON_MV15_INLINE uint8_t RefreshedStrength(const Window& win) {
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

QON_MV15_INLINE bool FlatBlock(const Window& win) {
  for (int32_t dy = -1; dy <= 1; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx)
      if (!win.At(dx, dy).flat) return false;
  return true;
}

QON_MV15_INLINE void Store(_QONEMV1xPIXEL* out, int64_t blue, int64_t green, int64_t red) {
  out->blue = Clamp16(blue);
  out->green = Clamp16(green);
  out->red = Clamp16(red);
}

// The classes of a non-flat site, refreshed from its neighbourhood; the
// refreshed hv class. Form 1 takes column sums carried along the walk.
template <int32_t Form>
QON_MV15_INLINE int32_t RefreshClasses(const Window& win, _QONEMV1xPIXEL* out) {
  uint8_t hv, diag;
  if constexpr (Form == 0) {
    hv = TrimmedClass(win, &In::hvWeight);
    diag = TrimmedClass(win, &In::diagWeight);
    out->strength = RefreshedStrength(win);
  } else {
    // The sums of columns x - 2..x + 2 not summed yet, then their totals.
    ColumnCarry& k = *win.carry;
    for (int32_t c = std::max(k.next, win.x - 2); c <= win.x + 2; ++c) {
      const int32_t dx = c - win.x, slot = c & 7;
      int32_t hs = 0, hl = 255, hh = 0, ds = 0, dl = 255, dh = 0, ss = 0, sc = 0, sh = 0;
      for (int32_t dy = -1; dy <= 2; ++dy) {
        const In& p = win.At(dx, dy);
        hs += p.hvWeight;
        hl = std::min<int32_t>(hl, p.hvWeight);
        hh = std::max<int32_t>(hh, p.hvWeight);
        ds += p.diagWeight;
        dl = std::min<int32_t>(dl, p.diagWeight);
        dh = std::max<int32_t>(dh, p.diagWeight);
      }
      for (int32_t dy = -2; dy <= 2; ++dy) {
        const int32_t v = win.At(dx, dy).strength;
        ss += v;
        sc += v > 40;
        sh += v > 40 ? v : 0;
      }
      k.hvSum[slot] = hs, k.hvLo[slot] = hl, k.hvHi[slot] = hh;
      k.dgSum[slot] = ds, k.dgLo[slot] = dl, k.dgHi[slot] = dh;
      k.stSum[slot] = ss, k.stCount[slot] = sc, k.stHigh[slot] = sh;
    }
    k.next = win.x + 3;
    int32_t hs = 0, hl = 255, hh = 0, ds = 0, dl = 255, dh = 0, sum25 = 0, n = 0, sumHigh = 0;
    for (int32_t c = win.x - 1; c <= win.x + 2; ++c) {
      const int32_t slot = c & 7;
      hs += k.hvSum[slot];
      hl = std::min(hl, k.hvLo[slot]);
      hh = std::max(hh, k.hvHi[slot]);
      ds += k.dgSum[slot];
      dl = std::min(dl, k.dgLo[slot]);
      dh = std::max(dh, k.dgHi[slot]);
    }
    for (int32_t c = win.x - 2; c <= win.x + 2; ++c) {
      const int32_t slot = c & 7;
      sum25 += k.stSum[slot];
      n += k.stCount[slot];
      sumHigh += k.stHigh[slot];
    }
    hv = static_cast<uint8_t>((hs - hl - hh) / 14);
    diag = static_cast<uint8_t>((ds - dl - dh) / 14);
    if (n < 6)
      out->strength = static_cast<uint8_t>(sum25 / 25);
    else if (n <= 8)
      out->strength = static_cast<uint8_t>(((9 - n) * sum25 / 25 + (n - 5) * (sumHigh / n)) / 4);
    else
      out->strength = static_cast<uint8_t>(sumHigh / n);
  }
  if (std::abs(hv - 128) < std::abs(diag - 128))
    hv = 128;
  else
    diag = 128;
  out->hvWeight = hv;
  out->diagWeight = diag;
  return hv;
}

QON_MV15_INLINE void CopyPixel(const In& in, _QONEMV1xPIXEL* out) {
  *out = {in.blue, in.green, in.red, in.flat, in.strength, in.hvWeight, in.diagWeight, {0, 0, 0, 0}};
}

// A site without a Bayer phase: copied, classes refreshed when not flat.
QON_MV15_INLINE void OtherPixel(const Window& win, _QONEMV1xPIXEL* out) {
  CopyPixel(win.At(0, 0), out);
  if (!out->flat) RefreshClasses<0>(win, out);
}

// One output pixel of a red (Ph 0) or blue (Ph 3) site.
template <int32_t Form, int32_t Ph>
QON_MV15_INLINE void RedBluePixel(const Window& win, const Params& prm, _QONEMV1xPIXEL* out) {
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
  const int32_t hv = RefreshClasses<Form>(win, out);
  int64_t res[3] = {ch[0], ch[1], ch[2]};
  // The opposite colour takes the unclamped green as its reference.
  const int64_t g = Blend<Form, 1, kOwn>(win, kGH, kGV, ch[kOwn], out->strength, hv, prm);
  res[1] = g;
  res[kOpposite] = Blend<Form, kOpposite, 1>(win, kOH, kOV, g, out->strength, hv, prm);
  Store(out, res[0], res[1], res[2]);
}

// One output pixel of a green site on a red (Ph 1) or blue (Ph 2) row.
template <int32_t Form, int32_t Ph>
QON_MV15_INLINE void GreenPixel(const Window& win, const Params& prm, _QONEMV1xPIXEL* out) {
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
  const int32_t hv = RefreshClasses<Form>(win, out);
  int64_t res[3] = {ch[0], ch[1], ch[2]};
  res[kColumn] = Blend<Form, kColumn, 1>(win, kKH, kKV, ch[1], out->strength, hv, prm);
  res[kRow] = Blend<Form, kRow, 1>(win, kRH, kRV, ch[1], out->strength, hv, prm);
  Store(out, res[0], res[1], res[2]);
}

template <int32_t Form>
QON_MV15_INLINE void DevelopPixel(const Window& win, int32_t ph, const Params& prm, _QONEMV1xPIXEL* out) {
  switch (ph) {
    case 0: RedBluePixel<Form, 0>(win, prm, out); break;
    case 1: GreenPixel<Form, 1>(win, prm, out); break;
    case 2: GreenPixel<Form, 2>(win, prm, out); break;
    case 3: RedBluePixel<Form, 3>(win, prm, out); break;
    default: OtherPixel(win, out); break;
  }
}

// The pixels [first, end) of a line, every step-th one; pixel x goes to
// output[x >> shift].
struct LineArgs {
  _QONEMV1xPIXEL* output;
  int32_t shift;
  const In* const* table;
  int32_t phase;
  uint32_t* keep;
  Params prm;
};

template <int32_t Form>
QON_MV15_INLINE void PixelsBody(const LineArgs& a, int32_t first, int32_t end, int32_t step) {
  ColumnCarry carry;
  for (int32_t x = first; x < end; x += step) {
    _QONEMV1xPIXEL* out = &a.output[x >> a.shift];
    DevelopPixel<Form>(Window(a.table, x, &carry), QonEDevelopPhaseAt(a.phase, x), a.prm, out);
    if (a.keep) a.keep[x] = QonEMV15DiagnosticPixel(*out);
  }
}

void PixelsPlain(const LineArgs& a, int32_t first, int32_t end, int32_t step) { PixelsBody<0>(a, first, end, step); }
void Pixels128(const LineArgs& a, int32_t first, int32_t end, int32_t step) { PixelsBody<1>(a, first, end, step); }
__attribute__((target("avx2"))) void Pixels256(const LineArgs& a, int32_t first, int32_t end, int32_t step) {
  PixelsBody<1>(a, first, end, step);
}

}  // namespace

int64_t QonEMV15Estimate(const int32_t a[8], const int32_t b[8], int64_t c, int32_t strength, int32_t spread,
                         int32_t ratioFloor) {
  return Estimate(a, b, c, strength, spread, ratioFloor);
}

int16_t QonEISDevelopDemosaicMV15::GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) {
  *horizontal = 2;
  *vertical = 2;
  // Without the line the worker writes the output line as in the other modes.
  workerLine_.Reserve(width);
  return 0;
}

int16_t QonEISDevelopDemosaicMV15::EndDevelop() {
  workerLine_.Release();
  return 0;
}

int16_t QonEISDevelopDemosaicMV15::SetParams(int32_t spread, int32_t ratioFloor, int32_t noiseLevel) {
  if (ratioFloor < 1) return -1;
  spread_ = spread;
  ratioFloor_ = ratioFloor;
  noise_ = noiseLevel;
  return 0;
}

int32_t QonEISDevelopDemosaicMV15::BestLaneForm() { return qonlanes::HasAvx2() ? 2 : 1; }

int16_t QonEISDevelopDemosaicMV15::DevelopLine(_QONEMV1xPIXEL* output, const _QONEMV15PPIXEL* const* table,
                                               int32_t, int32_t phase, uint32_t* keep, int32_t part,
                                               int32_t threadCount) {
  void (*pixels)(const LineArgs&, int32_t, int32_t, int32_t) =
      laneForm_ >= 2 && qonlanes::HasAvx2() ? Pixels256 : (laneForm_ >= 1 ? Pixels128 : PixelsPlain);
  const Params prm = {spread_, ratioFloor_, noise_};
  // Under ODD_EVEN the worker's pixels go packed into a line of its own
  // (their diagnostic entries are written after the join).
  if (part == 1 && threadCount >= 2 && GetSplitMode() == ODD_EVEN) {
    if (_QONEMV1xPIXEL* packed = workerLine_.Take()) {
      pixels({packed, 1, table, phase, nullptr, prm}, 1, GetJobLength(), 2);
      return 0;
    }
  }
  // Each part writes its own pixels and their diagnostic entries, so the
  // diagnostic line is whole once both parts are done. The parts' runs of
  // pixels go to the kernel whole.
  const LineArgs a = {output, 0, table, phase, keep, prm};
  ForEachRun(part, threadCount, [&](int32_t first, int32_t end, int32_t step) { pixels(a, first, end, step); });
  return 0;
}

int16_t QonEISDevelopDemosaicMV15::CompleteLine(_QONEMV1xPIXEL* output, int32_t width, uint32_t* keep) {
  if (workerLine_.MoveInto(output, width) && keep != nullptr)
    for (int32_t x = 1; x < width; x += 2) keep[x] = QonEMV15DiagnosticPixel(output[x]);
  return 0;
}
