// MV16 demosaic: analysis smoothing, gated means, robust colour differences
// and the blend of the two estimates.
#include "QonE/demosaic/QonEISDevelopDemosaicMV16.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <utility>

#include <cstddef>
#include <immintrin.h>

#include "QonE/demosaic/QonEISDevelopDemosaicMV10.h"
#include "QonE/demosaic/QonEMVSetLanes.h"
#include "platform/CpuFeatures.h"

namespace {

using In = _QONEMV16PPIXEL;

constexpr int32_t kBlue = 0, kGreen = 1, kRed = 2;

template <int32_t C>
inline int32_t Word(const In& p) {
  if constexpr (C == kBlue) return p.blue;
  else if constexpr (C == kGreen) return p.green;
  else return p.red;
}
inline uint16_t Clamp16(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)); }
inline int64_t Abs(int64_t v) { return v < 0 ? -v : v; }

// v / n for a sum v >= 0 of n = 1..4 samples or gradients: shifts, or a
// multiplication for three, where a division would stall.
inline int64_t DivCount(int64_t v, int32_t n) { return n == 3 ? v / 3 : v >> (n >> 1); }

// The input around one pixel: (dy, dx) is the pixel dy lines down and dx
// columns right.
struct Around {
  const In* const* t;
  int32_t x;
  const In& At(int32_t dy, int32_t dx) const { return t[dy][x + dx]; }
  int32_t R(int32_t dy, int32_t dx) const { return At(dy, dx).sample; }
};

// The trimmed means of a set that disagrees: differences d0, d1,
// subtrahends b0, b1, their smallest and largest difference in every lane.
using TrimFn = int64_t (*)(__m128i d0, __m128i d1, __m128i b0, __m128i b1, __m128i lo, __m128i hi, int64_t base,
                           int32_t te);

struct Params {
  int32_t t1, t2;
  TrimFn trim;
};

// The weights of four gradients g (0 .. 2^31 - 1) in the weighted means,
// 16384 / max(g, T2) truncated and 1 below 2, in lanes. With
// m = max(g, t2) held to 16385 at most (larger m give 0 as well), the float
// quotient 16384 / m of two exact floats is within 16384 / m * 2^-24 =
// 2^-10 / m of the true one, closer than the 1 / m that separates a
// quotient that is not an integer from the integers, so its truncation is
// the integer quotient.
inline __m128i GradientWeights(__m128i g, int32_t t2) {
  const __m128i m = QonEMVMin32(QonEMVMax32(g, _mm_set1_epi32(t2)), _mm_set1_epi32(16385));
  const __m128i q = _mm_cvttps_epi32(_mm_div_ps(_mm_set1_ps(16384.0f), _mm_cvtepi32_ps(m)));
  return QonEMVSelect(_mm_cmplt_epi32(q, _mm_set1_epi32(2)), _mm_set1_epi32(1), q);
}

// n / d truncated for 0 <= n < 2^53 and d > 0, through doubles: exact by the
// reasoning of QonEMVScaleDifferences.
inline int64_t Quotient(int64_t n, int64_t d) { return int64_t(double(n) / double(d)); }

struct Candidate {
  int64_t g, v;
};
struct Gated {
  int64_t value = 0, grad = 0;
  int32_t accepted = 0;
};

// Candidates with a gradient up to T2 count; k of them give their means,
// fewer the gradient-weighted mean of all and the smallest gradient.
inline Gated GatedMean(const Candidate* c, int32_t n, int32_t k, int32_t t2) {
  Gated r;
  int64_t sv = 0, sg = 0;
  for (int32_t i = 0; i < n; ++i)
    if (c[i].g <= t2) {
      sv += c[i].v;
      sg += c[i].g;
      ++r.accepted;
    }
  if (r.accepted >= k) {
    r.value = DivCount(sv, r.accepted);
    r.grad = DivCount(sg, r.accepted);
    return r;
  }
  alignas(16) int32_t w[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(w),
                  GradientWeights(_mm_setr_epi32(int32_t(c[0].g), int32_t(c[n > 1 ? 1 : 0].g),
                                                 int32_t(c[n > 2 ? 2 : 0].g), int32_t(c[n > 3 ? 3 : 0].g)),
                                  t2));
  int64_t sw = 0, swv = 0, gmin = c[0].g;
  for (int32_t i = 0; i < n; ++i) {
    sw += w[i];
    swv += w[i] * c[i].v;
    gmin = std::min(gmin, c[i].g);
  }
  r.value = Quotient(swv, sw);
  r.grad = gmin;
  return r;
}

// The candidate toward the neighbour one step (ay, ax) from (py, px).
inline Candidate Toward(const Around& a, int32_t py, int32_t px, int32_t ay, int32_t ax) {
  const int32_t p = a.R(py, px), n = a.R(py + ay, px + ax), o = a.R(py - ay, px - ax);
  const int32_t f = a.R(py + 2 * ay, px + 2 * ax);
  return {Abs(p - f) + Abs(n - o), n};
}

inline Gated Cross(const Around& a, int32_t t2) {
  const Candidate c[4] = {Toward(a, 0, 0, -1, 0), Toward(a, 0, 0, 0, -1), Toward(a, 0, 0, 0, 1),
                          Toward(a, 0, 0, 1, 0)};
  return GatedMean(c, 4, 3, t2);
}

inline Gated Diagonals(const Around& a, int32_t t2) {
  const Candidate c[4] = {Toward(a, 0, 0, -1, -1), Toward(a, 0, 0, -1, 1), Toward(a, 0, 0, 1, 1),
                          Toward(a, 0, 0, 1, -1)};
  return GatedMean(c, 4, 3, t2);
}

// The two candidates of (0, 0) along one axis, k = 2.
inline Gated Pair(const Around& a, int32_t ay, int32_t ax, int32_t t2) {
  const Candidate c[2] = {Toward(a, 0, 0, -ay, -ax), Toward(a, 0, 0, ay, ax)};
  return GatedMean(c, 2, 2, t2);
}

struct Position {
  int8_t py, px, ay, ax;  // the position and the axis of its two candidates
};

inline __m128i Abs32(__m128i v) {
  const __m128i sign = _mm_srai_epi32(v, 31);
  return _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
}

// The ratio value of a colour at the centre from four positions, with the
// centre's green gc; *gm the positions' gradient. The four positions are the
// lanes: at each P the samples p, n- and n+ one step either way along its
// axis and f- and f+ two steps; its candidates toward n- and n+.
inline int64_t RatioValue(const Around& a, const Position (&pos)[4], int64_t gc, int32_t t2, int64_t* gm) {
  const auto at = [&](int32_t i, int32_t k) {
    return int32_t(a.R(pos[i].py + k * pos[i].ay, pos[i].px + k * pos[i].ax));
  };
  const auto lanes = [&](int32_t k) { return _mm_setr_epi32(at(0, k), at(1, k), at(2, k), at(3, k)); };
  const __m128i p = lanes(0), nm = lanes(-1), np = lanes(1), fm = lanes(-2), fp = lanes(2);
  const __m128i across = Abs32(_mm_sub_epi32(nm, np));
  const __m128i g0 = _mm_add_epi32(Abs32(_mm_sub_epi32(p, fm)), across);
  const __m128i g1 = _mm_add_epi32(Abs32(_mm_sub_epi32(p, fp)), across);
  const __m128i t2v = _mm_set1_epi32(t2);
  const __m128i ones = _mm_set1_epi32(-1);
  const __m128i acc0 = _mm_andnot_si128(_mm_cmpgt_epi32(g0, t2v), ones);  // g0 <= t2
  const __m128i acc1 = _mm_andnot_si128(_mm_cmpgt_epi32(g1, t2v), ones);
  // Neither accepted: the weighted mean of the two and the smaller gradient.
  const __m128i w0 = GradientWeights(g0, t2), w1 = GradientWeights(g1, t2);
  // Weighted sums below 2^28 and weights below 2^12: exact in doubles.
  const auto half = [&](int32_t shift) {
    const auto pd = [&](__m128i v) { return _mm_cvtepi32_pd(shift ? _mm_srli_si128(v, 8) : v); };
    const __m128d num = _mm_add_pd(_mm_mul_pd(pd(w0), pd(nm)), _mm_mul_pd(pd(w1), pd(np)));
    return _mm_cvttpd_epi32(_mm_div_pd(num, pd(_mm_add_epi32(w0, w1))));
  };
  const __m128i weighted = _mm_unpacklo_epi64(half(0), half(1));
  const __m128i both = _mm_and_si128(acc0, acc1), either = _mm_or_si128(acc0, acc1);
  // Values and gradients: both accepted, their means; one, its own; none,
  // the weighted mean and the smaller gradient.
  __m128i x = QonEMVSelect(acc0, nm, np);
  x = QonEMVSelect(both, _mm_srli_epi32(_mm_add_epi32(nm, np), 1), x);
  x = QonEMVSelect(either, x, weighted);
  __m128i g = QonEMVSelect(acc0, g0, g1);
  g = QonEMVSelect(both, _mm_srli_epi32(_mm_add_epi32(g0, g1), 1), g);
  g = QonEMVSelect(either, g, QonEMVMin32(g0, g1));
  const __m128i gs = _mm_add_epi32(g, Abs32(_mm_sub_epi32(_mm_set1_epi32(int32_t(gc)), p)));
  const __m128i ok = _mm_andnot_si128(_mm_cmpgt_epi32(gs, t2v), either);
  const int32_t okBits = _mm_movemask_ps(_mm_castsi128_ps(ok));
  const int32_t n = __builtin_popcount(uint32_t(okBits));
  alignas(16) int32_t vx[4], vp[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(vx), x);
  _mm_store_si128(reinterpret_cast<__m128i*>(vp), p);
  int64_t xm, gmean, gr;
  if (n >= 3) {
    const int32_t sx = QonEMVSumAll(_mm_and_si128(ok, x)), sp = QonEMVSumAll(_mm_and_si128(ok, p));
    const int32_t sg = QonEMVSumAll(_mm_and_si128(ok, gs));
    xm = DivCount(sx, n);
    gmean = DivCount(sp, n);
    gr = DivCount(sg, n);
  } else {
    alignas(16) int32_t w[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(w), GradientWeights(gs, t2));
    int64_t sw = 0, sx = 0, sp = 0;
    for (int32_t i = 0; i < 4; ++i) {
      sw += w[i];
      sx += int64_t(w[i]) * vx[i];
      sp += int64_t(w[i]) * vp[i];
    }
    gr = _mm_cvtsi128_si32(QonEMVMinAll(gs));
    xm = Quotient(sx, sw);
    gmean = Quotient(sp, sw);
  }
  *gm = gr;
  return Quotient(xm * std::max<int64_t>(gc, 64), std::max<int64_t>(gmean, 64));
}

// One difference of a table: word ca of pixel (ay, ax) minus word cb of
// pixel (by, bx).
struct Diff {
  int8_t ay, ax, by, bx;
};
struct Table {
  Diff h[8], v[8];
};

// Red site: green minus red, then blue minus green.
constexpr Table kRedGreen = {
    {{-2, -1, -2, 0}, {-2, 1, -2, 0}, {0, -1, 0, -2}, {0, -1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 2}, {2, -1, 2, 0},
     {2, 1, 2, 0}},
    {{-1, 0, -2, 0}, {-1, -2, 0, -2}, {-1, 0, 0, 0}, {-1, 2, 0, 2}, {1, -2, 0, -2}, {1, 0, 0, 0}, {1, 2, 0, 2},
     {1, 0, 2, 0}}};
constexpr Table kRedBlue = {
    {{-1, -1, -1, -2}, {-1, -1, -1, 0}, {-1, 1, -1, 0}, {-1, 1, -1, 2}, {1, -1, 1, -2}, {1, -1, 1, 0}, {1, 1, 1, 0},
     {1, 1, 1, 2}},
    {{-1, -1, -2, -1}, {-1, 1, -2, 1}, {-1, -1, 0, -1}, {-1, 1, 0, 1}, {1, -1, 0, -1}, {1, 1, 0, 1}, {1, -1, 2, -1},
     {1, 1, 2, 1}}};
// Green site of a red row: blue (the colour above and below) and red (the
// colour of its own line), each minus green.
constexpr Table kGreenColumn = {
    {{-1, -2, -1, -1}, {-1, 0, -1, -1}, {-1, 0, -1, 1}, {-1, 2, -1, 1}, {1, -2, 1, -1}, {1, 0, 1, -1}, {1, 0, 1, 1},
     {1, 2, 1, 1}},
    {{-1, 0, -2, 0}, {-1, -2, 0, -2}, {-1, 0, 0, 0}, {-1, 2, 0, 2}, {1, -2, 0, -2}, {1, 0, 0, 0}, {1, 2, 0, 2},
     {1, 0, 2, 0}}};
constexpr Table kGreenRow = {
    {{-2, -1, -2, 0}, {-2, 1, -2, 0}, {0, -1, 0, -2}, {0, -1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 2}, {2, -1, 2, 0},
     {2, 1, 2, 0}},
    {{-2, -1, -1, -1}, {-2, 1, -1, 1}, {0, -1, -1, -1}, {0, 1, -1, 1}, {0, -1, 1, -1}, {0, 1, 1, 1}, {2, -1, 1, -1},
     {2, 1, 1, 1}}};

// e[i] = d[i] * level / max(b[i], 64), truncated toward zero.
inline void ScaleDifferences(const int32_t d[8], const int32_t b[8], int64_t level, int64_t e[8]) {
  if (level < (int64_t(1) << 32)) {
    QonEMVScaleDifferences(d, b, level, e);
    return;
  }
  for (int32_t i = 0; i < 8; ++i) e[i] = d[i] * level / std::max<int32_t>(b[i], 64);
}

// The sets that disagree: trimmed means of the level-scaled differences.
__attribute__((noinline)) int64_t TrimmedMean(const int32_t d[8], const int32_t b[8], int64_t base, int32_t te) {
  // The extremes in order: the second difference goes to one side.
  int32_t lo = 0, hi = 0, vlo = d[0], vhi = d[0];
  if (d[1] <= d[0]) {
    lo = 1;
    vlo = d[1];
  } else {
    hi = 1;
    vhi = d[1];
  }
  for (int32_t i = 2; i < 8; ++i) {
    if (d[i] > vhi) {
      vhi = d[i];
      hi = i;
    }
    if (d[i] < vlo) {
      vlo = d[i];
      lo = i;
    }
  }
  // Scaled to the centre's level.
  const int64_t level = std::max<int64_t>(base, 64);
  int64_t e[8];
  ScaleDifferences(d, b, level, e);
  // The extremes leave positions 2..7 (indices 1..6).
  if (lo >= 1 && lo <= 6) e[lo] = hi == 0 ? e[7] : e[0];
  if (hi >= 1 && hi <= 6) e[hi] = lo == 7 ? e[0] : e[7];
  int64_t sum6 = e[1], vlo6 = e[1], vhi6 = e[1];
  int32_t lo6 = 1, hi6 = 1;
  for (int32_t i = 2; i <= 6; ++i) {
    sum6 += e[i];
    if (e[i] > vhi6) {
      vhi6 = e[i];
      hi6 = i;
    }
    if (e[i] < vlo6) {
      vlo6 = e[i];
      lo6 = i;
    }
  }
  if (vhi6 - vlo6 < te) return base + sum6 / 6;
  const int64_t sum4 = sum6 - vlo6 - vhi6;
  // And these two leave positions 3..6 (indices 2..5).
  if (lo6 >= 2 && lo6 <= 5) e[lo6] = hi6 == 1 ? e[6] : e[1];
  if (hi6 >= 2 && hi6 <= 5) e[hi6] = lo6 == 6 ? e[1] : e[6];
  int64_t lo4 = e[2], hi4 = e[2];
  for (int32_t i = 3; i <= 5; ++i) {
    lo4 = std::min(lo4, e[i]);
    hi4 = std::max(hi4, e[i]);
  }
  if (hi4 - lo4 < te) return base + sum4 / 4;
  return base + (sum4 - hi4 - lo4) / 2;
}

// TrimmedMean in vector lanes, for levels below 2^18 (every level the stage
// forms from 16-bit words). lo and hi hold the smallest and largest
// difference in every lane. Which slot the moves of the trimming put a value
// in never matters: positions 2..7 end up holding the eight scaled values
// but those at the two extremes' positions, and positions 3..6 those six but
// one instance of their smallest and one of their largest. So the four
// middle values' extremes are the six's second smallest and second largest.
__attribute__((noinline)) int64_t TrimmedMeanLanes(__m128i d0, __m128i d1, __m128i b0, __m128i b1, __m128i lo,
                                                   __m128i hi, int64_t base, int32_t te) {
  // The extremes' positions: the first largest; the first smallest, but the
  // second difference when it is not above the first (it then starts as the
  // smallest and only a smaller one replaces it).
  int32_t loBits = QonEMVLaneBits(_mm_cmpeq_epi32(d0, lo), _mm_cmpeq_epi32(d1, lo));
  if (_mm_cvtsi128_si32(_mm_srli_si128(d0, 4)) <= _mm_cvtsi128_si32(d0)) loBits &= ~1;
  const int32_t iLo = __builtin_ctz(uint32_t(loBits));
  const int32_t iHi = __builtin_ctz(uint32_t(QonEMVLaneBits(_mm_cmpeq_epi32(d0, hi), _mm_cmpeq_epi32(d1, hi))));
  __m128i e0, e1;
  QonEMVScaleDifferences32(d0, d1, b0, b1, int32_t(std::max<int64_t>(base, 64)), &e0, &e1);
  // x0, x1: the two extremes' lanes, which leave.
  const __m128i i0 = _mm_setr_epi32(0, 1, 2, 3), i1 = _mm_setr_epi32(4, 5, 6, 7);
  const __m128i vlo = _mm_set1_epi32(iLo), vhi = _mm_set1_epi32(iHi);
  const __m128i x0 = _mm_or_si128(_mm_cmpeq_epi32(i0, vlo), _mm_cmpeq_epi32(i0, vhi));
  const __m128i x1 = _mm_or_si128(_mm_cmpeq_epi32(i1, vlo), _mm_cmpeq_epi32(i1, vhi));
  const __m128i big = _mm_set1_epi32(INT32_MAX), small = _mm_set1_epi32(INT32_MIN);
  const int32_t sum6 = QonEMVSumAll(_mm_add_epi32(_mm_andnot_si128(x0, e0), _mm_andnot_si128(x1, e1)));
  const __m128i min6 = QonEMVMinAll(QonEMVMin32(QonEMVSelect(x0, big, e0), QonEMVSelect(x1, big, e1)));
  const __m128i max6 = QonEMVMaxAll(QonEMVMax32(QonEMVSelect(x0, small, e0), QonEMVSelect(x1, small, e1)));
  const int32_t vmin6 = _mm_cvtsi128_si32(min6), vmax6 = _mm_cvtsi128_si32(max6);
  if (vmax6 - vmin6 < te) return base + sum6 / 6;
  // Second smallest: the smallest again when it occurs twice, else the
  // least of the values above it; the second largest likewise.
  const int32_t nLo = QonEMVLaneBits(_mm_andnot_si128(x0, _mm_cmpeq_epi32(e0, min6)),
                                     _mm_andnot_si128(x1, _mm_cmpeq_epi32(e1, min6)));
  const int32_t nHi = QonEMVLaneBits(_mm_andnot_si128(x0, _mm_cmpeq_epi32(e0, max6)),
                                     _mm_andnot_si128(x1, _mm_cmpeq_epi32(e1, max6)));
  const __m128i above0 = _mm_andnot_si128(x0, _mm_cmpgt_epi32(e0, min6));
  const __m128i above1 = _mm_andnot_si128(x1, _mm_cmpgt_epi32(e1, min6));
  const __m128i below0 = _mm_andnot_si128(x0, _mm_cmpgt_epi32(max6, e0));
  const __m128i below1 = _mm_andnot_si128(x1, _mm_cmpgt_epi32(max6, e1));
  const int32_t next = _mm_cvtsi128_si32(
      QonEMVMinAll(QonEMVMin32(QonEMVSelect(above0, e0, big), QonEMVSelect(above1, e1, big))));
  const int32_t prev = _mm_cvtsi128_si32(
      QonEMVMaxAll(QonEMVMax32(QonEMVSelect(below0, e0, small), QonEMVSelect(below1, e1, small))));
  const int32_t lo4 = (nLo & (nLo - 1)) != 0 ? vmin6 : next;
  const int32_t hi4 = (nHi & (nHi - 1)) != 0 ? vmax6 : prev;
  const int64_t sum4 = int64_t(sum6) - vmin6 - vmax6;
  if (hi4 - lo4 < te) return base + sum4 / 4;
  return base + (sum4 - hi4 - lo4) / 2;
}

// The minimum and maximum of eight 32-bit lanes, in every lane of the
// result's low half.
__attribute__((target("avx2"))) inline __m128i MinAll256(__m256i v) {
  __m128i m = _mm_min_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  m = _mm_min_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
  return _mm_min_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
}
__attribute__((target("avx2"))) inline __m128i MaxAll256(__m256i v) {
  __m128i m = _mm_max_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  m = _mm_max_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
  return _mm_max_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
}

// TrimmedMeanLanes in 256-bit lanes: the eight differences in one vector,
// the scaling four quotients at a time, native minima and maxima.
__attribute__((target("avx2"), noinline)) int64_t TrimmedMeanAvx2(__m128i d0, __m128i d1, __m128i b0, __m128i b1,
                                                                   __m128i lo, __m128i hi, int64_t base, int32_t te) {
  const __m256i d = _mm256_set_m128i(d1, d0);
  const __m256i vlo = _mm256_broadcastd_epi32(lo), vhi = _mm256_broadcastd_epi32(hi);
  int32_t loBits = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(d, vlo)));
  if (_mm_extract_epi32(d0, 1) <= _mm_cvtsi128_si32(d0)) loBits &= ~1;
  const int32_t iLo = __builtin_ctz(uint32_t(loBits));
  const int32_t iHi = __builtin_ctz(uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(d, vhi)))));
  const __m256d l = _mm256_set1_pd(double(std::max<int64_t>(base, 64)));
  const __m128i m64 = _mm_set1_epi32(64);
  const __m256d q0 =
      _mm256_div_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(d0), l), _mm256_cvtepi32_pd(_mm_max_epi32(b0, m64)));
  const __m256d q1 =
      _mm256_div_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(d1), l), _mm256_cvtepi32_pd(_mm_max_epi32(b1, m64)));
  const __m256i e = _mm256_set_m128i(_mm256_cvttpd_epi32(q1), _mm256_cvttpd_epi32(q0));
  const __m256i idx = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i x = _mm256_or_si256(_mm256_cmpeq_epi32(idx, _mm256_set1_epi32(iLo)),
                                    _mm256_cmpeq_epi32(idx, _mm256_set1_epi32(iHi)));
  const __m256i big = _mm256_set1_epi32(INT32_MAX), small = _mm256_set1_epi32(INT32_MIN);
  const __m256i kept = _mm256_andnot_si256(x, e);
  __m128i s4 = _mm_add_epi32(_mm256_castsi256_si128(kept), _mm256_extracti128_si256(kept, 1));
  s4 = _mm_add_epi32(s4, _mm_shuffle_epi32(s4, _MM_SHUFFLE(1, 0, 3, 2)));
  s4 = _mm_add_epi32(s4, _mm_shuffle_epi32(s4, _MM_SHUFFLE(2, 3, 0, 1)));
  const int32_t sum6 = _mm_cvtsi128_si32(s4);
  const __m128i min6 = MinAll256(_mm256_blendv_epi8(e, big, x)), max6 = MaxAll256(_mm256_blendv_epi8(e, small, x));
  const int32_t vmin6 = _mm_cvtsi128_si32(min6), vmax6 = _mm_cvtsi128_si32(max6);
  if (vmax6 - vmin6 < te) return base + sum6 / 6;
  const __m256i wmin = _mm256_broadcastd_epi32(min6), wmax = _mm256_broadcastd_epi32(max6);
  const int32_t nLo = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(x, _mm256_cmpeq_epi32(e, wmin))));
  const int32_t nHi = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(x, _mm256_cmpeq_epi32(e, wmax))));
  const __m256i above = _mm256_andnot_si256(x, _mm256_cmpgt_epi32(e, wmin));
  const __m256i below = _mm256_andnot_si256(x, _mm256_cmpgt_epi32(wmax, e));
  const int32_t next = _mm_cvtsi128_si32(MinAll256(_mm256_blendv_epi8(big, e, above)));
  const int32_t prev = _mm_cvtsi128_si32(MaxAll256(_mm256_blendv_epi8(small, e, below)));
  const int32_t lo4 = (nLo & (nLo - 1)) != 0 ? vmin6 : next;
  const int32_t hi4 = (nHi & (nHi - 1)) != 0 ? vmax6 : prev;
  const int64_t sum4 = int64_t(sum6) - vmin6 - vmax6;
  if (hi4 - lo4 < te) return base + sum4 / 4;
  return base + (sum4 - hi4 - lo4) / 2;
}

std::atomic<bool> gWideLanes{plat::CpuHasAvx2()};

TrimFn ChooseTrim() { return gWideLanes.load(std::memory_order_relaxed) ? TrimmedMeanAvx2 : TrimmedMeanLanes; }

// The robust mean of the differences d0 (1..4), d1 (5..8) of the words
// whose subtrahends are b0, b1. The agreeing case is inlined into each set,
// in registers; the trimmed means are rarer.
__attribute__((always_inline)) inline int64_t RobustMean(__m128i d0, __m128i d1, __m128i b0, __m128i b1, int64_t base,
                                                         int32_t s, int32_t t1, TrimFn trim) {
  // Words are 16-bit, so differences and their sums fit 32 bits.
  const __m128i lo = QonEMVMinAll(QonEMVMin32(d0, d1)), hi = QonEMVMaxAll(QonEMVMax32(d0, d1));
  const int32_t sum = QonEMVSumAll(_mm_add_epi32(d0, d1));
  const int32_t spread = _mm_cvtsi128_si32(hi) - _mm_cvtsi128_si32(lo);
  const int32_t mean8 = sum / 8;
  int32_t te = t1;
  const int32_t room = 511 - std::abs(mean8);
  if (s > 0 && room > 0) te = t1 + ((s * room / 511) * 4095) / 255;
  if (spread < te) return base + mean8;
  if (base < (int64_t(1) << 18)) return trim(d0, d1, b0, b1, lo, hi, base, te);
  alignas(16) int32_t d[8], b[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(d), d0);
  _mm_store_si128(reinterpret_cast<__m128i*>(d + 4), d1);
  _mm_store_si128(reinterpret_cast<__m128i*>(b), b0);
  _mm_store_si128(reinterpret_cast<__m128i*>(b + 4), b1);
  return TrimmedMean(d, b, base, te);
}

inline int64_t RobustMean(const int32_t a[8], const int32_t b[8], int64_t base, int32_t s, int32_t t1, TrimFn trim) {
  const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4));
  const __m128i d0 = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)), b0);
  const __m128i d1 = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4)), b1);
  return RobustMean(d0, d1, b0, b1, base, s, t1, trim);
}

// The words of a set, straight into vector lanes.
template <int32_t CA, int32_t CB, size_t... I>
inline void GatherSet(const Around& a, const Diff (&set)[8], __m128i* va, __m128i* vb, std::index_sequence<I...>) {
  ((*va = _mm_insert_epi16(*va, Word<CA>(a.At(set[I].ay, set[I].ax)), int(I))), ...);
  ((*vb = _mm_insert_epi16(*vb, Word<CB>(a.At(set[I].by, set[I].bx)), int(I))), ...);
}

template <int32_t CA, int32_t CB>
inline int64_t SetMean(const Around& a, const Diff (&set)[8], int64_t base, int32_t s, const Params& prm) {
  __m128i va = _mm_setzero_si128(), vb = va;
  GatherSet<CA, CB>(a, set, &va, &vb, std::make_index_sequence<8>());
  const __m128i z = _mm_setzero_si128();
  const __m128i b0 = _mm_unpacklo_epi16(vb, z), b1 = _mm_unpackhi_epi16(vb, z);
  return RobustMean(_mm_sub_epi32(_mm_unpacklo_epi16(va, z), b0), _mm_sub_epi32(_mm_unpackhi_epi16(va, z), b1), b0,
                    b1, base, s, prm.t1, prm.trim);
}

// The colour-difference estimate: the row set's mean blended with the
// column set's by h. Out of line: taken only for bases outside the 16-bit
// words, it stays out of the kernels' hot code.
template <int32_t CA, int32_t CB>
__attribute__((noinline)) int64_t ColourDifferenceBySets(const Around& a, const Table& tb, int64_t base, int32_t s,
                                                         int32_t h, const Params& prm) {
  const int64_t eh = SetMean<CA, CB>(a, tb.h, base, s, prm);
  if (h == 0) return eh;
  const int64_t ev = SetMean<CA, CB>(a, tb.v, base, s, prm);
  return (eh * (256 - h) + ev * h) / 256;
}

// Four robust means at once, one set a lane, all around the same base
// (0 .. 65535): position i of the four sets in p[i], the minuends' words in
// 16-bit lanes 0..3 and the subtrahends' in 4..7. The steps of RobustMean
// and the trimmed means, down the eight positions instead of across a set,
// with no branch on the data but one that skips the trimming when every
// set agrees. Which position leaves as an extreme: the first largest, and
// the first smallest but position 1 when the second difference is not
// above the first (as in TrimmedMeanLanes).
// The operations RobustMeans4 takes from its processor: SSE2 forms, and the
// native ones of the 256-bit processors (inlined only into their kernel).
struct NarrowOps {
  static __m128i Min(__m128i a, __m128i b) { return QonEMVMin32(a, b); }
  static __m128i Max(__m128i a, __m128i b) { return QonEMVMax32(a, b); }
  static __m128i Select(__m128i m, __m128i a, __m128i b) { return QonEMVSelect(m, a, b); }
  static void Scale(__m128i d0, __m128i d1, __m128i b0, __m128i b1, int32_t level, __m128i* e0, __m128i* e1) {
    QonEMVScaleDifferences32(d0, d1, b0, b1, level, e0, e1);
  }
};
struct WideOps {
  __attribute__((target("avx2"))) static __m128i Min(__m128i a, __m128i b) { return _mm_min_epi32(a, b); }
  __attribute__((target("avx2"))) static __m128i Max(__m128i a, __m128i b) { return _mm_max_epi32(a, b); }
  __attribute__((target("avx2"))) static __m128i Select(__m128i m, __m128i a, __m128i b) {
    return _mm_blendv_epi8(b, a, m);
  }
  // Four quotients a division, exact as in QonEMVScaleDifferences32.
  __attribute__((target("avx2"))) static void Scale(__m128i d0, __m128i d1, __m128i b0, __m128i b1, int32_t level,
                                                    __m128i* e0, __m128i* e1) {
    const __m256d l = _mm256_set1_pd(double(level));
    const __m128i m64 = _mm_set1_epi32(64);
    *e0 = _mm256_cvttpd_epi32(
        _mm256_div_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(d0), l), _mm256_cvtepi32_pd(_mm_max_epi32(b0, m64))));
    *e1 = _mm256_cvttpd_epi32(
        _mm256_div_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(d1), l), _mm256_cvtepi32_pd(_mm_max_epi32(b1, m64))));
  }
};

// v / 6 truncated toward zero in every lane, for any 32-bit v: the
// magnitude (below 2^32 as unsigned, INT32_MIN included) times
// 0xAAAAAAAB shifted right by 34 is its unsigned quotient by 6 (the
// compilers' own reciprocal for a 32-bit division by 6), then the sign.
inline __m128i SixthsTowardZero(__m128i v) {
  const __m128i sign = _mm_srai_epi32(v, 31);
  const __m128i a = _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
  const __m128i m = _mm_set1_epi32(int32_t(0xAAAAAAABu));
  const __m128i even = _mm_srli_epi64(_mm_mul_epu32(a, m), 34);
  const __m128i odd = _mm_slli_epi64(_mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(a, 32), m), 34), 32);
  const __m128i q = _mm_or_si128(even, odd);
  return _mm_sub_epi32(_mm_xor_si128(q, sign), sign);
}

template <class Ops>
inline __m128i RobustMeans4(const __m128i (&p)[8], int32_t base, int32_t s, int32_t t1) {
  const __m128i z = _mm_setzero_si128();
  __m128i d[8], b[8];
#pragma GCC unroll 8
  for (int32_t i = 0; i < 8; ++i) {
    b[i] = _mm_unpackhi_epi16(p[i], z);
    d[i] = _mm_sub_epi32(_mm_unpacklo_epi16(p[i], z), b[i]);
  }
  __m128i lo = d[0], hi = d[0], sum = d[0];
#pragma GCC unroll 8
  for (int32_t i = 1; i < 8; ++i) {
    lo = Ops::Min(lo, d[i]);
    hi = Ops::Max(hi, d[i]);
    sum = _mm_add_epi32(sum, d[i]);
  }
  // sum / 8 toward zero.
  const __m128i mean8 = _mm_srai_epi32(_mm_add_epi32(sum, _mm_and_si128(_mm_srai_epi32(sum, 31), _mm_set1_epi32(7))), 3);
  const __m128i room = _mm_sub_epi32(_mm_set1_epi32(511), Abs32(mean8));
  __m128i te = _mm_set1_epi32(t1);
  if (s > 0) {
    // q = s * room / 511 and q * 4095 / 255 in integers without a division,
    // for the lanes that use them (0 < room <= 511, s a strength byte): the
    // product n = s * room is at most 130305 (the 16-bit room times s, one
    // multiply-add), and for every such n, n / 511 is
    // (n + (n >> 9) + 1) >> 9; q is at most 255, and q * 4095 / 255 is
    // 16 q + q / 17 with q / 17 = (q * 241) >> 12 (all checked exhaustively
    // over those ranges).
    const __m128i n = _mm_madd_epi16(room, _mm_set1_epi32(s));
    const __m128i q = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(n, _mm_srli_epi32(n, 9)), _mm_set1_epi32(1)), 9);
    const __m128i add =
        _mm_add_epi32(_mm_slli_epi32(q, 4), _mm_srli_epi32(_mm_mullo_epi16(q, _mm_set1_epi32(241)), 12));
    te = Ops::Select(_mm_cmpgt_epi32(room, z), _mm_add_epi32(te, add), te);
  }
  const __m128i agree = _mm_cmpgt_epi32(te, _mm_sub_epi32(hi, lo));
  const __m128i vbase = _mm_set1_epi32(base);
  if (_mm_movemask_ps(_mm_castsi128_ps(agree)) == 15) return _mm_add_epi32(vbase, mean8);
  // The extremes that leave, x[i] all ones at their positions.
  __m128i x[8];
  __m128i seenLo = _mm_and_si128(_mm_cmpeq_epi32(d[0], lo), _mm_cmpgt_epi32(d[1], d[0]));
  __m128i seenHi = _mm_cmpeq_epi32(d[0], hi);
  x[0] = _mm_or_si128(seenLo, seenHi);
#pragma GCC unroll 8
  for (int32_t i = 1; i < 8; ++i) {
    const __m128i mLo = _mm_andnot_si128(seenLo, _mm_cmpeq_epi32(d[i], lo));
    const __m128i mHi = _mm_andnot_si128(seenHi, _mm_cmpeq_epi32(d[i], hi));
    seenLo = _mm_or_si128(seenLo, mLo);
    seenHi = _mm_or_si128(seenHi, mHi);
    x[i] = _mm_or_si128(mLo, mHi);
  }
  // Scaled to the base's level (below 2^16, so QonEMVScaleDifferences32's
  // bounds hold), two positions a call.
  __m128i e[8];
  const int32_t level = std::max(base, 64);
#pragma GCC unroll 8
  for (int32_t i = 0; i < 8; i += 2) Ops::Scale(d[i], d[i + 1], b[i], b[i + 1], level, &e[i], &e[i + 1]);
  // The six's smallest and largest, and the four middle values' extremes:
  // the six's second smallest and second largest (the smallest again when
  // it occurs twice), kept as running pairs over the six (the two leaving
  // ones held at the far end of the range).
  const __m128i big = _mm_set1_epi32(INT32_MAX), small = _mm_set1_epi32(INT32_MIN);
  __m128i sum6 = z, min6 = big, max6 = small, lo4 = big, hi4 = small;
#pragma GCC unroll 8
  for (int32_t i = 0; i < 8; ++i) {
    sum6 = _mm_add_epi32(sum6, _mm_andnot_si128(x[i], e[i]));
    const __m128i up = Ops::Select(x[i], big, e[i]), down = Ops::Select(x[i], small, e[i]);
    lo4 = Ops::Min(lo4, Ops::Max(min6, up));
    min6 = Ops::Min(min6, up);
    hi4 = Ops::Max(hi4, Ops::Min(max6, down));
    max6 = Ops::Max(max6, down);
  }
  const __m128i sum4 = _mm_sub_epi32(_mm_sub_epi32(sum6, min6), max6);
  const __m128i mid2 = _mm_sub_epi32(_mm_sub_epi32(sum4, hi4), lo4);
  // sum6 / 6 and the others toward zero, by a multiplication and by shifts.
  const __m128i r6 = SixthsTowardZero(sum6);
  const __m128i r4 = _mm_srai_epi32(_mm_add_epi32(sum4, _mm_and_si128(_mm_srai_epi32(sum4, 31), _mm_set1_epi32(3))), 2);
  const __m128i r2 = _mm_srai_epi32(_mm_add_epi32(mid2, _mm_srli_epi32(mid2, 31)), 1);
  const __m128i trimmed = Ops::Select(_mm_cmpgt_epi32(te, _mm_sub_epi32(max6, min6)), r6,
                                       Ops::Select(_mm_cmpgt_epi32(te, _mm_sub_epi32(hi4, lo4)), r4, r2));
  return _mm_add_epi32(vbase, Ops::Select(agree, mean8, trimmed));
}

// The colour-difference estimate of ColourDifferenceBySets with the row and
// the column set side by side in RobustMeans4 (each in two lanes), for bases
// of 16-bit words.
template <int32_t CA, int32_t CB, class Ops, size_t... I>
inline int64_t ColourDifference(const Around& a, const Table& tb, int64_t base, int32_t s, int32_t h,
                                const Params& prm, std::index_sequence<I...>) {
  const auto at = [&](int32_t i) {
    const Diff &dh = tb.h[i], &dv = tb.v[i];
    const int16_t ah = int16_t(Word<CA>(a.At(dh.ay, dh.ax))), av = int16_t(Word<CA>(a.At(dv.ay, dv.ax)));
    const int16_t bh = int16_t(Word<CB>(a.At(dh.by, dh.bx))), bv = int16_t(Word<CB>(a.At(dv.by, dv.bx)));
    return _mm_shuffle_epi32(_mm_setr_epi16(ah, av, bh, bv, 0, 0, 0, 0), _MM_SHUFFLE(1, 1, 0, 0));
  };
  const __m128i p[8] = {at(int32_t(I))...};
  const __m128i m = RobustMeans4<Ops>(p, int32_t(base), s, prm.t1);
  const int64_t eh = _mm_cvtsi128_si32(m);
  if (h == 0) return eh;
  const int64_t ev = _mm_cvtsi128_si32(_mm_srli_si128(m, 4));
  return (eh * (256 - h) + ev * h) / 256;
}
template <int32_t CA, int32_t CB, class Ops>
inline int64_t ColourDifference(const Around& a, const Table& tb, int64_t base, int32_t s, int32_t h,
                                const Params& prm) {
  if (base < 0 || base > 65535) return ColourDifferenceBySets<CA, CB>(a, tb, base, s, h, prm);
  return ColourDifference<CA, CB, Ops>(a, tb, base, s, h, prm, std::make_index_sequence<8>());
}

// The gated value's share (of 256) in the blend; from 256 on it stands alone.
inline int64_t GatedShare(int64_t gx, int32_t s) { return s < 192 ? (1184 - gx) / 4 - s : 0; }

// The gated value xsel (gradient gx) blended with the colour-difference
// estimate, which cd computes only when needed.
template <class Cd>
inline int64_t FinalBlend(int64_t xsel, int64_t gx, int32_t s, Cd&& cd) {
  const int64_t a = GatedShare(gx, s);
  if (a >= 256) return xsel;
  int64_t x = cd();
  if (a > 0) x = ((256 - a) * x + xsel * a) / 256;
  return x;
}

constexpr Position kCrossPositions[4] = {{-1, 0, 0, 1}, {0, -1, 1, 0}, {0, 1, 1, 0}, {1, 0, 0, 1}};
constexpr Position kDiagonalsAlongLine[4] = {{-1, -1, 0, 1}, {-1, 1, 0, 1}, {1, 1, 0, 1}, {1, -1, 0, 1}};
constexpr Position kDiagonalsAlongColumn[4] = {{-1, -1, 1, 0}, {-1, 1, 1, 0}, {1, 1, 1, 0}, {1, -1, 1, 0}};

// Red (own = red) or blue (own = blue) site.
template <int32_t Own, class Ops>
void ColourSite(const Around& a, int32_t s, int32_t h, const Params& prm, _QONEMV1xPIXEL* out) {
  constexpr int32_t kOther = 2 - Own;
  int64_t gsel = 0, gG = 0;
  if (s < 192) {
    const Gated g = Cross(a, prm.t2);
    gsel = g.value;
    gG = g.grad;
  }
  const int64_t base = Word<Own>(a.At(0, 0));
  const int64_t green =
      FinalBlend(gsel, gG, s, [&] { return ColourDifference<kGreen, Own, Ops>(a, kRedGreen, base, s, h, prm); });
  int64_t xsel = 0, gX = 0;
  if (s < 192) {
    const Gated d = Diagonals(a, prm.t2);
    xsel = d.value;
    gX = d.grad;
    if (d.accepted < 3) {
      int64_t gm = 0;
      const int64_t ratio = RatioValue(a, kCrossPositions, gsel, prm.t2, &gm);
      if (gX + 4 * s > gm + gG) {
        xsel = ratio;
        gX = gm + gG;
      }
    }
  }
  const int64_t x =
      FinalBlend(xsel, gX, s, [&] { return ColourDifference<kOther, kGreen, Ops>(a, kRedBlue, green, s, h, prm); });
  out->green = Clamp16(green);
  (kOther == kBlue ? out->blue : out->red) = Clamp16(x);
}

// The gated estimate of one missing colour of a green site: the gated pair
// along (ay, ax), the ratio step over the diagonal positions.
inline Candidate GreenGated(const Around& a, int32_t ay, int32_t ax, const Position (&pos)[4], int32_t s,
                            const Params& prm) {
  int64_t xsel = 0, gX = 0;
  if (s < 192) {
    const Gated g = Pair(a, ay, ax, prm.t2);
    xsel = g.value;
    gX = g.grad;
    if (g.accepted < 2) {
      int64_t gm = 0;
      const int64_t ratio = RatioValue(a, pos, a.R(0, 0), prm.t2, &gm);
      if (gX + 4 * s > gm) {
        xsel = ratio;
        gX = gm;
      }
    }
  }
  return {gX, xsel};
}

// Position i of the four sets of a green site: the column colour's row and
// column sets, then the row colour's.
template <int32_t Column>
inline __m128i GreenSetsAt(const Around& a, int32_t i) {
  constexpr int32_t kRow = 2 - Column;
  const Diff &ch = kGreenColumn.h[i], &cv = kGreenColumn.v[i], &rh = kGreenRow.h[i], &rv = kGreenRow.v[i];
  return _mm_setr_epi16(
      int16_t(Word<Column>(a.At(ch.ay, ch.ax))), int16_t(Word<Column>(a.At(cv.ay, cv.ax))),
      int16_t(Word<kRow>(a.At(rh.ay, rh.ax))), int16_t(Word<kRow>(a.At(rv.ay, rv.ax))),
      int16_t(a.At(ch.by, ch.bx).green), int16_t(a.At(cv.by, cv.bx).green), int16_t(a.At(rh.by, rh.bx).green),
      int16_t(a.At(rv.by, rv.bx).green));
}

template <int32_t Column, class Ops, size_t... I>
inline __m128i GreenSiteMeans(const Around& a, int32_t base, int32_t s, int32_t t1, std::index_sequence<I...>) {
  const __m128i p[8] = {GreenSetsAt<Column>(a, int32_t(I))...};
  return RobustMeans4<Ops>(p, base, s, t1);
}

// Green site; column is the colour of the lines above and below. Both
// colours' differences are taken from the site's green, so their four sets
// go through the robust means together, when either colour needs them.
template <int32_t Column, class Ops>
void GreenSite(const Around& a, int32_t s, int32_t h, const Params& prm, _QONEMV1xPIXEL* out) {
  constexpr int32_t kRow = 2 - Column;
  const Candidate gc = GreenGated(a, 1, 0, kDiagonalsAlongLine, s, prm);
  const Candidate gr = GreenGated(a, 0, 1, kDiagonalsAlongColumn, s, prm);
  // The means once, when either colour's blend takes them (one copy of the
  // robust means in the code).
  __m128i means = _mm_setzero_si128();
  if (GatedShare(gc.g, s) < 256 || GatedShare(gr.g, s) < 256)
    means = GreenSiteMeans<Column, Ops>(a, a.At(0, 0).green, s, prm.t1, std::make_index_sequence<8>());
  const auto blend = [&](const Candidate& g, int32_t lane) {
    return FinalBlend(g.v, g.g, s, [&] {
      alignas(16) int32_t m[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(m), means);
      const int64_t eh = m[lane], ev = m[lane + 1];
      return h == 0 ? eh : (eh * (256 - h) + ev * h) / 256;
    });
  };
  const int64_t vc = blend(gc, 0);
  const int64_t vr = blend(gr, 2);
  (Column == kBlue ? out->blue : out->red) = Clamp16(vc);
  (kRow == kBlue ? out->blue : out->red) = Clamp16(vr);
}

// The missing colours of a pixel that is not flat, at strength s and
// weight h, with every step inlined: the gated means and the ratio step
// then keep their values in registers.
template <class Ops>
inline void EstimateColoursWith(const Around& a, int32_t s, int32_t h, const Params& prm, int32_t phase,
                                _QONEMV1xPIXEL* out) {
  switch (phase) {
    case 0: ColourSite<kRed, Ops>(a, s, h, prm, out); break;
    case 3: ColourSite<kBlue, Ops>(a, s, h, prm, out); break;
    case 1: GreenSite<kBlue, Ops>(a, s, h, prm, out); break;
    case 2: GreenSite<kRed, Ops>(a, s, h, prm, out); break;
    default: break;
  }
}
__attribute__((flatten)) void EstimateColours(const Around& a, int32_t s, int32_t h, const Params& prm,
                                              int32_t phase, _QONEMV1xPIXEL* out) {
  EstimateColoursWith<NarrowOps>(a, s, h, prm, phase, out);
}
// The same code compiled for the 256-bit processors: three-operand forms of
// the same integer operations, and their native minima, maxima and blends
// in the robust means of the green sites.
__attribute__((target("avx2"), flatten)) void EstimateColoursAvx2(const Around& a, int32_t s, int32_t h,
                                                                   const Params& prm, int32_t phase,
                                                                   _QONEMV1xPIXEL* out) {
  EstimateColoursWith<WideOps>(a, s, h, prm, phase, out);
}

// The kernel across pixels: eight pixels of one site kind (columns x, x + 2,
// ... x + 14 of a line) in the lanes of 256-bit registers, each lane running
// its own pixel's estimate. Every branch a lane may take is computed where
// any lane takes it, and each lane keeps its own; the quotients are the
// per-pixel kernel's own operations (the same float and double divisions of
// the same operands), and the integer divisions are exact multiply-shifts.
// A lane whose values leave the ranges below (a base outside the 16-bit
// words, a blend term of 2^22 or more) is left to the per-pixel kernel.
#define QON_AVX2 __attribute__((target("avx2")))

// The words (blue, green, red, sample) of lines -3..3 of a window of the
// line's columns, each word and column parity an array of its own: the
// eight lanes at one offset are then eight neighbouring 16-bit entries.
struct LanePlanes {
  static constexpr int32_t kColumns = 264;
  int32_t first = 0, end = 0;  // columns held: first .. end - 1
  alignas(32) uint16_t v[7][4][2][kColumns / 2 + 8];

  // Holds columns lo .. hi - 1 (within the margins) of table.
  void Hold(const In* const* table, int32_t width, int32_t lo, int32_t hi) {
    if (lo >= first && hi <= end) return;
    first = std::max(lo, -3);
    end = std::min(first + kColumns, width + 3);
    for (int32_t dy = -3; dy <= 3; ++dy) {
      const In* row = table[dy];
      // Eight columns at a time: the four words of every other pixel
      // transposed into four entries of each word's array.
      int32_t c = first;
      for (; c + 8 <= end; c += 8) {
        const int32_t j = (c - first) >> 1;
        for (int32_t q = 0; q < 2; ++q) {
          const auto words = [&](int32_t i) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&row[c + q + i]));
          };
          const __m128i a = _mm_unpacklo_epi16(words(0), words(2)), b = _mm_unpacklo_epi16(words(4), words(6));
          const __m128i lo = _mm_unpacklo_epi32(a, b), hi = _mm_unpackhi_epi32(a, b);
          _mm_storel_epi64(reinterpret_cast<__m128i*>(&v[dy + 3][0][q][j]), lo);
          _mm_storel_epi64(reinterpret_cast<__m128i*>(&v[dy + 3][1][q][j]), _mm_srli_si128(lo, 8));
          _mm_storel_epi64(reinterpret_cast<__m128i*>(&v[dy + 3][2][q][j]), hi);
          _mm_storel_epi64(reinterpret_cast<__m128i*>(&v[dy + 3][3][q][j]), _mm_srli_si128(hi, 8));
        }
      }
      for (; c < end; ++c) {
        const int32_t r = c - first, q = r & 1, j = r >> 1;
        const In& p = row[c];
        v[dy + 3][0][q][j] = p.blue;
        v[dy + 3][1][q][j] = p.green;
        v[dy + 3][2][q][j] = p.red;
        v[dy + 3][3][q][j] = p.sample;
      }
    }
  }
};

using V8 = __m256i;
constexpr int32_t kSample = 3;

// The eight lanes of one word at (dy, dx) from the group's first pixel, r0
// columns into the planes.
struct Lanes8 {
  const LanePlanes* p;
  int32_t r0;
  QON_AVX2 V8 W(int32_t f, int32_t dy, int32_t dx) const {
    const int32_t r = r0 + dx;
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&p->v[dy + 3][f][r & 1][r >> 1])));
  }
  QON_AVX2 V8 S(int32_t dy, int32_t dx) const { return W(kSample, dy, dx); }
};

QON_AVX2 inline V8 Set8(int32_t v) { return _mm256_set1_epi32(v); }
QON_AVX2 inline V8 Sel8(V8 m, V8 a, V8 b) { return _mm256_blendv_epi8(b, a, m); }
QON_AVX2 inline V8 Le8(V8 a, V8 b) { return _mm256_xor_si256(_mm256_cmpgt_epi32(a, b), Set8(-1)); }
QON_AVX2 inline int32_t Bits8(V8 m) { return _mm256_movemask_ps(_mm256_castsi256_ps(m)); }

// v / n for 0 <= v < 2^31 and n = 1..4 a lane (DivCount): v / 3 as the
// unsigned product by 0xAAAAAAAB shifted right by 33 (exact for every
// 32-bit v), else shifts.
QON_AVX2 inline V8 DivCount8(V8 v, V8 n) {
  const V8 m = Set8(int32_t(0xAAAAAAABu));
  const V8 even = _mm256_srli_epi64(_mm256_mul_epu32(v, m), 33);
  const V8 odd = _mm256_slli_epi64(_mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(v, 32), m), 33), 32);
  const V8 shifted = _mm256_srlv_epi32(v, _mm256_srli_epi32(n, 1));
  return Sel8(_mm256_cmpeq_epi32(n, Set8(3)), _mm256_or_si256(even, odd), shifted);
}

// v / 2^k toward zero.
template <int32_t K>
QON_AVX2 inline V8 ShiftTowardZero8(V8 v) {
  return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_and_si256(_mm256_srai_epi32(v, 31), Set8((1 << K) - 1))), K);
}

// GradientWeights in eight lanes: the same float quotient.
QON_AVX2 inline V8 Weights8(V8 g, V8 t2) {
  const V8 m = _mm256_min_epi32(_mm256_max_epi32(g, t2), Set8(16385));
  const V8 q = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_set1_ps(16384.0f), _mm256_cvtepi32_ps(m)));
  return Sel8(_mm256_cmpgt_epi32(Set8(2), q), Set8(1), q);
}

// Quotient in lanes for 0 <= n < 2^31, d > 0: the same double division.
QON_AVX2 inline __m128i Quotient4(__m128i n, __m128i d) {
  return _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(n), _mm256_cvtepi32_pd(d)));
}
QON_AVX2 inline V8 Quotient8(V8 n, V8 d) {
  return _mm256_set_m128i(Quotient4(_mm256_extracti128_si256(n, 1), _mm256_extracti128_si256(d, 1)),
                          Quotient4(_mm256_castsi256_si128(n), _mm256_castsi256_si128(d)));
}
// x * a / b truncated, the product exact in doubles.
QON_AVX2 inline __m128i ScaledQuotient4(__m128i x, __m128i a, __m128i b) {
  return _mm256_cvttpd_epi32(
      _mm256_div_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(x), _mm256_cvtepi32_pd(a)), _mm256_cvtepi32_pd(b)));
}
QON_AVX2 inline V8 ScaledQuotient8(V8 x, V8 a, V8 b) {
  return _mm256_set_m128i(
      ScaledQuotient4(_mm256_extracti128_si256(x, 1), _mm256_extracti128_si256(a, 1), _mm256_extracti128_si256(b, 1)),
      ScaledQuotient4(_mm256_castsi256_si128(x), _mm256_castsi256_si128(a), _mm256_castsi256_si128(b)));
}

struct Gated8 {
  V8 value, grad, accepted;
};

// GatedMean over n candidates (gradients g, values v) needing k.
template <int32_t N>
QON_AVX2 inline Gated8 GatedMean8(const V8 (&g)[N], const V8 (&v)[N], int32_t k, V8 t2) {
  V8 cnt = _mm256_setzero_si256(), sv = cnt, sg = cnt, gmin = g[0];
  #pragma GCC unroll 8
  for (int32_t i = 0; i < N; ++i) {
    const V8 acc = Le8(g[i], t2);
    cnt = _mm256_sub_epi32(cnt, acc);
    sv = _mm256_add_epi32(sv, _mm256_and_si256(acc, v[i]));
    sg = _mm256_add_epi32(sg, _mm256_and_si256(acc, g[i]));
    gmin = _mm256_min_epi32(gmin, g[i]);
  }
  const V8 enough = _mm256_cmpgt_epi32(cnt, Set8(k - 1));
  Gated8 r{DivCount8(sv, cnt), DivCount8(sg, cnt), cnt};
  if (Bits8(enough) != 255) {
    V8 sw = _mm256_setzero_si256(), swv = sw;
    #pragma GCC unroll 8
    for (int32_t i = 0; i < N; ++i) {
      const V8 w = Weights8(g[i], t2);
      sw = _mm256_add_epi32(sw, w);
      swv = _mm256_add_epi32(swv, _mm256_mullo_epi32(w, v[i]));
    }
    r.value = Sel8(enough, r.value, Quotient8(swv, sw));
    r.grad = Sel8(enough, r.grad, gmin);
  }
  return r;
}

// Toward in lanes: the candidate of (py, px) toward its neighbour (ay, ax).
QON_AVX2 inline void Toward8(const Lanes8& l, int32_t py, int32_t px, int32_t ay, int32_t ax, V8* g, V8* v) {
  const V8 p = l.S(py, px), n = l.S(py + ay, px + ax), o = l.S(py - ay, px - ax), f = l.S(py + 2 * ay, px + 2 * ax);
  *g = _mm256_add_epi32(_mm256_abs_epi32(_mm256_sub_epi32(p, f)), _mm256_abs_epi32(_mm256_sub_epi32(n, o)));
  *v = n;
}

QON_AVX2 inline Gated8 Four8(const Lanes8& l, const int32_t (&dirs)[4][2], V8 t2) {
  V8 g[4], v[4];
  #pragma GCC unroll 8
  for (int32_t i = 0; i < 4; ++i) Toward8(l, 0, 0, dirs[i][0], dirs[i][1], &g[i], &v[i]);
  return GatedMean8(g, v, 3, t2);
}
QON_AVX2 inline Gated8 Pair8(const Lanes8& l, int32_t py, int32_t px, int32_t ay, int32_t ax, int32_t k, V8 t2) {
  V8 g[2], v[2];
  Toward8(l, py, px, -ay, -ax, &g[0], &v[0]);
  Toward8(l, py, px, ay, ax, &g[1], &v[1]);
  return GatedMean8(g, v, k, t2);
}

// RatioValue in lanes, gc the centre's green of each lane.
QON_AVX2 inline V8 Ratio8(const Lanes8& l, const Position (&pos)[4], V8 gc, V8 t2, V8* gm) {
  V8 xs[4], ps[4], gs[4], ok[4], n = _mm256_setzero_si256();
  #pragma GCC unroll 8
  for (int32_t i = 0; i < 4; ++i) {
    const Gated8 gp = Pair8(l, pos[i].py, pos[i].px, pos[i].ay, pos[i].ax, 1, t2);
    xs[i] = gp.value;
    ps[i] = l.S(pos[i].py, pos[i].px);
    gs[i] = _mm256_add_epi32(gp.grad, _mm256_abs_epi32(_mm256_sub_epi32(gc, ps[i])));
    ok[i] = _mm256_and_si256(_mm256_cmpgt_epi32(gp.accepted, _mm256_setzero_si256()), Le8(gs[i], t2));
    n = _mm256_sub_epi32(n, ok[i]);
  }
  const V8 many = _mm256_cmpgt_epi32(n, Set8(2));
  V8 sx = _mm256_setzero_si256(), sp = sx, sg = sx;
  #pragma GCC unroll 8
  for (int32_t i = 0; i < 4; ++i) {
    sx = _mm256_add_epi32(sx, _mm256_and_si256(ok[i], xs[i]));
    sp = _mm256_add_epi32(sp, _mm256_and_si256(ok[i], ps[i]));
    sg = _mm256_add_epi32(sg, _mm256_and_si256(ok[i], gs[i]));
  }
  V8 xm = DivCount8(sx, n), pm = DivCount8(sp, n), g = DivCount8(sg, n);
  if (Bits8(many) != 255) {
    V8 sw = _mm256_setzero_si256(), wx = sw, wp = sw, gmin = gs[0];
    #pragma GCC unroll 8
    for (int32_t i = 0; i < 4; ++i) {
      const V8 w = Weights8(gs[i], t2);
      sw = _mm256_add_epi32(sw, w);
      wx = _mm256_add_epi32(wx, _mm256_mullo_epi32(w, xs[i]));
      wp = _mm256_add_epi32(wp, _mm256_mullo_epi32(w, ps[i]));
      gmin = _mm256_min_epi32(gmin, gs[i]);
    }
    xm = Sel8(many, xm, Quotient8(wx, sw));
    pm = Sel8(many, pm, Quotient8(wp, sw));
    g = Sel8(many, g, gmin);
  }
  *gm = g;
  // xm * max(gc, 64) / max(pm, 64): the product exact in doubles.
  return ScaledQuotient8(xm, _mm256_max_epi32(gc, Set8(64)), _mm256_max_epi32(pm, Set8(64)));
}

// SixthsTowardZero in eight lanes.
QON_AVX2 inline V8 Sixths8(V8 v) {
  const V8 sign = _mm256_srai_epi32(v, 31);
  const V8 a = _mm256_sub_epi32(_mm256_xor_si256(v, sign), sign);
  const V8 m = Set8(int32_t(0xAAAAAAABu));
  const V8 even = _mm256_srli_epi64(_mm256_mul_epu32(a, m), 34);
  const V8 odd = _mm256_slli_epi64(_mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(a, 32), m), 34), 32);
  const V8 q = _mm256_or_si256(even, odd);
  return _mm256_sub_epi32(_mm256_xor_si256(q, sign), sign);
}

// RobustMeans4's steps with a pixel a lane: the robust means of the sets
// a[i] - b[i] around each lane's base (0..65535) at its strength s.
QON_AVX2 __attribute__((noinline)) V8 RobustMean8(const V8 (&a)[8], const V8 (&b)[8], V8 base, V8 s, int32_t t1) {
  V8 d[8];
  #pragma GCC unroll 8
  for (int32_t i = 0; i < 8; ++i) d[i] = _mm256_sub_epi32(a[i], b[i]);
  V8 lo = d[0], hi = d[0], sum = d[0];
  #pragma GCC unroll 8
  for (int32_t i = 1; i < 8; ++i) {
    lo = _mm256_min_epi32(lo, d[i]);
    hi = _mm256_max_epi32(hi, d[i]);
    sum = _mm256_add_epi32(sum, d[i]);
  }
  const V8 z = _mm256_setzero_si256();
  const V8 mean8 = ShiftTowardZero8<3>(sum);
  const V8 room = _mm256_sub_epi32(Set8(511), _mm256_abs_epi32(mean8));
  // s * room / 511 and its * 4095 / 255 as in RobustMeans4 (s 0..255).
  const V8 n = _mm256_mullo_epi32(room, s);
  const V8 q = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(n, _mm256_srli_epi32(n, 9)), Set8(1)), 9);
  const V8 add = _mm256_add_epi32(_mm256_slli_epi32(q, 4), _mm256_srli_epi32(_mm256_mullo_epi32(q, Set8(241)), 12));
  const V8 te = Sel8(_mm256_cmpgt_epi32(room, z), _mm256_add_epi32(Set8(t1), add), Set8(t1));
  const V8 agree = _mm256_cmpgt_epi32(te, _mm256_sub_epi32(hi, lo));
  if (Bits8(agree) == 255) return _mm256_add_epi32(base, mean8);
  V8 x[8];
  V8 seenLo = _mm256_and_si256(_mm256_cmpeq_epi32(d[0], lo), _mm256_cmpgt_epi32(d[1], d[0]));
  V8 seenHi = _mm256_cmpeq_epi32(d[0], hi);
  x[0] = _mm256_or_si256(seenLo, seenHi);
  #pragma GCC unroll 8
  for (int32_t i = 1; i < 8; ++i) {
    const V8 mLo = _mm256_andnot_si256(seenLo, _mm256_cmpeq_epi32(d[i], lo));
    const V8 mHi = _mm256_andnot_si256(seenHi, _mm256_cmpeq_epi32(d[i], hi));
    seenLo = _mm256_or_si256(seenLo, mLo);
    seenHi = _mm256_or_si256(seenHi, mHi);
    x[i] = _mm256_or_si256(mLo, mHi);
  }
  // Scaled to each lane's level, as WideOps::Scale.
  const V8 level = _mm256_max_epi32(base, Set8(64));
  const V8 big = Set8(INT32_MAX), small = Set8(INT32_MIN);
  V8 sum6 = z, min6 = big, max6 = small, lo4 = big, hi4 = small;
  #pragma GCC unroll 8
  for (int32_t i = 0; i < 8; ++i) {
    const V8 e = ScaledQuotient8(d[i], level, _mm256_max_epi32(b[i], Set8(64)));
    sum6 = _mm256_add_epi32(sum6, _mm256_andnot_si256(x[i], e));
    const V8 up = Sel8(x[i], big, e), down = Sel8(x[i], small, e);
    lo4 = _mm256_min_epi32(lo4, _mm256_max_epi32(min6, up));
    min6 = _mm256_min_epi32(min6, up);
    hi4 = _mm256_max_epi32(hi4, _mm256_min_epi32(max6, down));
    max6 = _mm256_max_epi32(max6, down);
  }
  const V8 sum4 = _mm256_sub_epi32(_mm256_sub_epi32(sum6, min6), max6);
  const V8 mid2 = _mm256_sub_epi32(_mm256_sub_epi32(sum4, hi4), lo4);
  const V8 r6 = Sixths8(sum6), r4 = ShiftTowardZero8<2>(sum4), r2 = ShiftTowardZero8<1>(mid2);
  const V8 trimmed = Sel8(_mm256_cmpgt_epi32(te, _mm256_sub_epi32(max6, min6)), r6,
                          Sel8(_mm256_cmpgt_epi32(te, _mm256_sub_epi32(hi4, lo4)), r4, r2));
  return _mm256_add_epi32(base, Sel8(agree, mean8, trimmed));
}

// The words ca of a set's minuends and cb of its subtrahends, in lanes.
QON_AVX2 inline V8 SetMean8(const Lanes8& l, const Diff (&set)[8], int32_t ca, int32_t cb, V8 base, V8 s,
                             int32_t t1) {
  V8 a[8], b[8];
  #pragma GCC unroll 8
  for (int32_t i = 0; i < 8; ++i) {
    a[i] = l.W(ca, set[i].ay, set[i].ax);
    b[i] = l.W(cb, set[i].by, set[i].bx);
  }
  return RobustMean8(a, b, base, s, t1);
}

// Lanes whose blend terms may leave 32 bits: 2^22 or more in size.
QON_AVX2 inline V8 Large8(V8 v) { return _mm256_cmpgt_epi32(_mm256_abs_epi32(v), Set8((1 << 22) - 1)); }

// The row set's mean blended with the column set's by h (the column set
// only where some lane's h is not 0); *wide marks lanes out of range.
QON_AVX2 inline V8 Cd8(const Lanes8& l, V8 eh, const Diff (&vs)[8], int32_t ca, int32_t cb, V8 base, V8 s, V8 h,
                       int32_t t1, V8* wide) {
  if (_mm256_testz_si256(h, h)) return eh;
  const V8 ev = SetMean8(l, vs, ca, cb, base, s, t1);
  *wide = _mm256_or_si256(*wide, _mm256_or_si256(Large8(eh), Large8(ev)));
  const V8 v = _mm256_add_epi32(_mm256_mullo_epi32(eh, _mm256_sub_epi32(Set8(256), h)), _mm256_mullo_epi32(ev, h));
  return ShiftTowardZero8<8>(v);
}

// GatedShare in lanes: (1184 - gx) / 4 - s below strength 192, else 0.
QON_AVX2 inline V8 Share8(V8 gx, V8 s) {
  const V8 a = _mm256_sub_epi32(ShiftTowardZero8<2>(_mm256_sub_epi32(Set8(1184), gx)), s);
  return _mm256_andnot_si256(_mm256_cmpgt_epi32(s, Set8(191)), a);
}

// FinalBlend of the gated xsel with the colour-difference estimate x at
// share a; *wide marks lanes whose blend terms are out of range.
QON_AVX2 inline V8 Blend8(V8 xsel, V8 x, V8 a, V8* wide) {
  const V8 mixes = _mm256_and_si256(_mm256_cmpgt_epi32(a, _mm256_setzero_si256()), _mm256_cmpgt_epi32(Set8(256), a));
  *wide = _mm256_or_si256(*wide, _mm256_and_si256(mixes, _mm256_or_si256(Large8(x), Large8(xsel))));
  const V8 m = ShiftTowardZero8<8>(
      _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(Set8(256), a), x), _mm256_mullo_epi32(xsel, a)));
  return Sel8(_mm256_cmpgt_epi32(a, Set8(255)), xsel, Sel8(mixes, m, x));
}

QON_AVX2 inline V8 Clamp8(V8 v) { return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), Set8(65535)); }

constexpr int32_t kCrossDirs[4][2] = {{-1, 0}, {0, -1}, {0, 1}, {1, 0}};
constexpr int32_t kDiagonalDirs[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};

// The results of a group: the two estimated words of each lane (in the
// order of the pixel's blue, green, red, the site's own colour left as it
// is), and the lanes left to the per-pixel kernel.
// A group of fewer pixels that are not flat goes pixel by pixel: the lanes
// cost about as much as four pixels by themselves.
constexpr int32_t kFewestLanes = 4;

struct Group8 {
  alignas(32) int32_t w[3][8];
  int32_t fallback;
};
QON_AVX2 inline void StoreLanes(int32_t* p, V8 v) { _mm256_store_si256(reinterpret_cast<V8*>(p), v); }

// Red (own = red) or blue site.
template <int32_t Own>
QON_AVX2 void ColourSites8(const Lanes8& l, V8 s, V8 h, int32_t t1, int32_t t2, Group8* r) {
  constexpr int32_t kOther = 2 - Own;
  const V8 t2v = Set8(t2);
  V8 wide = _mm256_setzero_si256();
  const Gated8 g = Four8(l, kCrossDirs, t2v);
  const V8 base = l.W(Own, 0, 0);
  const V8 aG = Share8(g.grad, s);
  V8 green = g.value;
  if (Bits8(_mm256_cmpgt_epi32(Set8(256), aG)) != 0) {
    const V8 eh = SetMean8(l, kRedGreen.h, kGreen, Own, base, s, t1);
    green = Blend8(g.value, Cd8(l, eh, kRedGreen.v, kGreen, Own, base, s, h, t1, &wide), aG, &wide);
  }
  const Gated8 d = Four8(l, kDiagonalDirs, t2v);
  V8 xsel = d.value, gX = d.grad;
  const V8 few = _mm256_andnot_si256(_mm256_cmpgt_epi32(s, Set8(191)), _mm256_cmpgt_epi32(Set8(3), d.accepted));
  if (Bits8(few) != 0) {
    V8 gm;
    const V8 ratio = Ratio8(l, kCrossPositions, g.value, t2v, &gm);
    const V8 gmG = _mm256_add_epi32(gm, g.grad);
    const V8 take = _mm256_and_si256(few, _mm256_cmpgt_epi32(_mm256_add_epi32(gX, _mm256_slli_epi32(s, 2)), gmG));
    xsel = Sel8(take, ratio, xsel);
    gX = Sel8(take, gmG, gX);
  }
  const V8 aX = Share8(gX, s);
  V8 x = xsel;
  const V8 cdUsed = _mm256_cmpgt_epi32(Set8(256), aX);
  if (Bits8(cdUsed) != 0) {
    // The base of these sets is the estimated green: outside the 16-bit
    // words the per-pixel kernel takes the lane.
    const V8 outside = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), green),
                                       _mm256_cmpgt_epi32(green, Set8(65535)));
    wide = _mm256_or_si256(wide, _mm256_and_si256(cdUsed, outside));
    const V8 eh = SetMean8(l, kRedBlue.h, kOther, kGreen, green, s, t1);
    x = Blend8(xsel, Cd8(l, eh, kRedBlue.v, kOther, kGreen, green, s, h, t1, &wide), aX, &wide);
  }
  StoreLanes(r->w[kGreen], Clamp8(green));
  StoreLanes(r->w[kOther], Clamp8(x));
  r->fallback = Bits8(wide);
}

// GreenGated in lanes.
QON_AVX2 inline void GreenGated8(const Lanes8& l, int32_t ay, int32_t ax, const Position (&pos)[4], V8 s, V8 t2,
                                 V8* xsel, V8* gX) {
  const Gated8 g = Pair8(l, 0, 0, ay, ax, 2, t2);
  *xsel = g.value;
  *gX = g.grad;
  const V8 few = _mm256_andnot_si256(_mm256_cmpgt_epi32(s, Set8(191)), _mm256_cmpgt_epi32(Set8(2), g.accepted));
  if (Bits8(few) == 0) return;
  V8 gm;
  const V8 ratio = Ratio8(l, pos, l.S(0, 0), t2, &gm);
  const V8 take = _mm256_and_si256(few, _mm256_cmpgt_epi32(_mm256_add_epi32(*gX, _mm256_slli_epi32(s, 2)), gm));
  *xsel = Sel8(take, ratio, *xsel);
  *gX = Sel8(take, gm, *gX);
}

// Green site; column is the colour of the lines above and below.
template <int32_t Column>
QON_AVX2 void GreenSites8(const Lanes8& l, V8 s, V8 h, int32_t t1, int32_t t2, Group8* r) {
  constexpr int32_t kRow = 2 - Column;
  const V8 t2v = Set8(t2);
  V8 wide = _mm256_setzero_si256();
  V8 xc, gc, xr, gr;
  GreenGated8(l, 1, 0, kDiagonalsAlongLine, s, t2v, &xc, &gc);
  GreenGated8(l, 0, 1, kDiagonalsAlongColumn, s, t2v, &xr, &gr);
  const V8 aC = Share8(gc, s), aR = Share8(gr, s);
  const V8 base = l.W(kGreen, 0, 0);
  V8 vc = xc, vr = xr;
  if (Bits8(_mm256_cmpgt_epi32(Set8(256), aC)) != 0) {
    const V8 eh = SetMean8(l, kGreenColumn.h, Column, kGreen, base, s, t1);
    vc = Blend8(xc, Cd8(l, eh, kGreenColumn.v, Column, kGreen, base, s, h, t1, &wide), aC, &wide);
  }
  if (Bits8(_mm256_cmpgt_epi32(Set8(256), aR)) != 0) {
    const V8 eh = SetMean8(l, kGreenRow.h, kRow, kGreen, base, s, t1);
    vr = Blend8(xr, Cd8(l, eh, kGreenRow.v, kRow, kGreen, base, s, h, t1, &wide), aR, &wide);
  }
  StoreLanes(r->w[Column], Clamp8(vc));
  StoreLanes(r->w[kRow], Clamp8(vr));
  r->fallback = Bits8(wide);
}

// The estimates of the group of eight pixels at lanes l of the given phase,
// strengths s[] and weights h[].
QON_AVX2 __attribute__((noinline)) void EstimateColours8(const Lanes8& l, const int32_t* s, const int32_t* h,
                                                          int32_t t1, int32_t t2, int32_t phase, Group8* r) {
  const V8 sv = _mm256_loadu_si256(reinterpret_cast<const V8*>(s));
  const V8 hv = _mm256_loadu_si256(reinterpret_cast<const V8*>(h));
  switch (phase) {
    case 0: ColourSites8<kRed>(l, sv, hv, t1, t2, r); break;
    case 3: ColourSites8<kBlue>(l, sv, hv, t1, t2, r); break;
    case 1: GreenSites8<kBlue>(l, sv, hv, t1, t2, r); break;
    default: GreenSites8<kRed>(l, sv, hv, t1, t2, r); break;
  }
}

#undef QON_AVX2

// The analysis bytes of columns c0 .. c0 + 3 summed down the lines, one
// column a lane: the gaps of lines -2..2 (their sum, how many are above 40
// and the sum of those), the hv and diagonal weights of lines -1..2 and the
// bytewise minimum and maximum of those lines' analysis words (flat, gap,
// hv, diag). The four bytes of a pixel are one little-endian word; two
// loads a line give the four columns' words.
struct ColumnSums {
  __m128i all, n, strong, hs, ds, lo, hi;
};
inline ColumnSums SumColumns(const In* const* table, int32_t c0) {
  static_assert(offsetof(In, flat) == 8 && sizeof(In) == 12);
  const __m128i byte = _mm_set1_epi32(255), forty = _mm_set1_epi32(40);
  ColumnSums c{};
  c.lo = _mm_set1_epi32(-1);
  for (int32_t dy = -2; dy <= 2; ++dy) {
    const uint8_t* row = reinterpret_cast<const uint8_t*>(table[dy] + c0) + 8;
    const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 24));
    const __m128i v = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(w0), _mm_castsi128_ps(w1), _MM_SHUFFLE(3, 0, 3, 0)));
    const __m128i g = _mm_and_si128(_mm_srli_epi32(v, 8), byte);
    const __m128i big = _mm_cmpgt_epi32(g, forty);
    c.all = _mm_add_epi32(c.all, g);
    c.n = _mm_sub_epi32(c.n, big);
    c.strong = _mm_add_epi32(c.strong, _mm_and_si128(g, big));
    if (dy < -1) continue;
    c.hs = _mm_add_epi32(c.hs, _mm_and_si128(_mm_srli_epi32(v, 16), byte));
    c.ds = _mm_add_epi32(c.ds, _mm_srli_epi32(v, 24));
    c.lo = _mm_min_epu8(c.lo, v);
    c.hi = _mm_max_epu8(c.hi, v);
  }
  return c;
}

// SmoothAnalysis's results for a run of pixels of the line, eight pixels at
// a time in 256-bit lanes (for the wide kernels): first the analysis bytes
// summed down each column (as SumColumns), then each pixel's 5 x 5 and
// 4 x 4 windows from five and four columns' sums, the weights' quotients by
// 14 and the strength. The run is the kRun pixels around the one asked for
// (all of a shorter line); result[x - begin] holds pixel x's hvWeight,
// diagWeight and strength in its low three bytes.
struct RunAnalysis {
  static constexpr int32_t kRun = 256;
  uint32_t line = 0;  // SmoothColumns::line of the run
  int32_t begin = 0, end = 0;
  // Column c at entry c - (begin - 2): columns begin - 2 .. end + 1, and
  // what the last group of eight pixels reads beyond them.
  alignas(32) int32_t all[kRun + 24] = {}, n[kRun + 24] = {}, strong[kRun + 24] = {}, hs[kRun + 24] = {},
                      ds[kRun + 24] = {};
  alignas(32) uint32_t lo[kRun + 24] = {}, hi[kRun + 24] = {}, result[kRun + 16] = {};
};
// Allocated by the threads that run the stage only: a thread-local object
// of its size would take its pages in every thread of the process.
thread_local std::unique_ptr<RunAnalysis> tRun;

#define QON_AVX2 __attribute__((target("avx2")))

// The analysis words (flat, gap, hv, diag) of pixels c .. c + 7 of a line:
// word 3 k + 2 of the 24 from pixel c for pixel k.
QON_AVX2 inline __m256i AnalysisWords8(const In* row) {
  static_assert(sizeof(In) == 12 && offsetof(In, flat) == 8);
  const int32_t* w = reinterpret_cast<const int32_t*>(row);
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 8));
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 16));
  const __m256i pa = _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(2, 5, 0, 0, 0, 0, 0, 0));
  const __m256i pb = _mm256_permutevar8x32_epi32(b, _mm256_setr_epi32(0, 0, 0, 3, 6, 0, 0, 0));
  const __m256i pc = _mm256_permutevar8x32_epi32(c, _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 4, 7));
  return _mm256_blend_epi32(_mm256_blend_epi32(pa, pb, 0x1C), pc, 0xE0);
}

QON_AVX2 inline void Store8(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
QON_AVX2 inline __m256i Load8(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

// The column sums of columns c .. c + 7 into entries e ...
QON_AVX2 void SumColumns8(const In* const* table, int32_t c, int32_t e, RunAnalysis* ra) {
  const __m256i byte = _mm256_set1_epi32(255), forty = _mm256_set1_epi32(40);
  __m256i all = _mm256_setzero_si256(), n = all, strong = all, hs = all, ds = all;
  __m256i lo = _mm256_set1_epi32(-1), hi = _mm256_setzero_si256();
  for (int32_t dy = -2; dy <= 2; ++dy) {
    const __m256i v = AnalysisWords8(table[dy] + c);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(v, 8), byte);
    const __m256i big = _mm256_cmpgt_epi32(g, forty);
    all = _mm256_add_epi32(all, g);
    n = _mm256_sub_epi32(n, big);
    strong = _mm256_add_epi32(strong, _mm256_and_si256(g, big));
    if (dy < -1) continue;
    hs = _mm256_add_epi32(hs, _mm256_and_si256(_mm256_srli_epi32(v, 16), byte));
    ds = _mm256_add_epi32(ds, _mm256_srli_epi32(v, 24));
    lo = _mm256_min_epu8(lo, v);
    hi = _mm256_max_epu8(hi, v);
  }
  Store8(ra->all + e, all);
  Store8(ra->n + e, n);
  Store8(ra->strong + e, strong);
  Store8(ra->hs + e, hs);
  Store8(ra->ds + e, ds);
  Store8(ra->lo + e, lo);
  Store8(ra->hi + e, hi);
}

// Entries e .. e + 4 (the window's five columns) summed, and e + 1 .. e + 4.
QON_AVX2 inline __m256i Sum4At(const int32_t* v, int32_t e) {
  return _mm256_add_epi32(_mm256_add_epi32(Load8(v + e + 1), Load8(v + e + 2)),
                          _mm256_add_epi32(Load8(v + e + 3), Load8(v + e + 4)));
}
QON_AVX2 inline __m256i Sum5At(const int32_t* v, int32_t e) { return _mm256_add_epi32(Sum4At(v, e), Load8(v + e)); }

// v / d truncated for 0 <= v < 2^15 (d = 14: (v 4682) >> 16, exact below
// 5461; d = 25: (v 5243) >> 17, exact below 43690).
template <int32_t M, int32_t S>
QON_AVX2 inline __m256i DivideBy(__m256i v) {
  return _mm256_srli_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(M)), S);
}

// SmoothAnalysis's results for the eight pixels whose windows start at
// entry e, into result[e].
QON_AVX2 void Analyse8(RunAnalysis* ra, int32_t e) {
  const __m256i all = Sum5At(ra->all, e), n = Sum5At(ra->n, e), strong = Sum5At(ra->strong, e);
  const __m256i hs = Sum4At(ra->hs, e), ds = Sum4At(ra->ds, e);
  const __m256i lo = _mm256_min_epu8(_mm256_min_epu8(Load8(ra->lo + e + 1), Load8(ra->lo + e + 2)),
                                     _mm256_min_epu8(Load8(ra->lo + e + 3), Load8(ra->lo + e + 4)));
  const __m256i hi = _mm256_max_epu8(_mm256_max_epu8(Load8(ra->hi + e + 1), Load8(ra->hi + e + 2)),
                                     _mm256_max_epu8(Load8(ra->hi + e + 3), Load8(ra->hi + e + 4)));
  const __m256i byte = _mm256_set1_epi32(255), b128 = _mm256_set1_epi32(128);
  const __m256i hlo = _mm256_and_si256(_mm256_srli_epi32(lo, 16), byte), dlo = _mm256_srli_epi32(lo, 24);
  const __m256i hhi = _mm256_and_si256(_mm256_srli_epi32(hi, 16), byte), dhi = _mm256_srli_epi32(hi, 24);
  // The means of the fourteen values between each weight's extremes; the
  // one nearer 128 becomes 128.
  __m256i hv = DivideBy<4682, 16>(_mm256_sub_epi32(_mm256_sub_epi32(hs, hlo), hhi));
  __m256i dg = DivideBy<4682, 16>(_mm256_sub_epi32(_mm256_sub_epi32(ds, dlo), dhi));
  const __m256i hvAway = _mm256_abs_epi32(_mm256_sub_epi32(hv, b128));
  const __m256i dgAway = _mm256_abs_epi32(_mm256_sub_epi32(dg, b128));
  const __m256i dgNearer = _mm256_cmpgt_epi32(_mm256_add_epi32(hvAway, _mm256_set1_epi32(1)), dgAway);
  dg = _mm256_blendv_epi8(dg, b128, dgNearer);
  hv = _mm256_blendv_epi8(b128, hv, dgNearer);
  // The strength (QonEMVStrengthOf); strong / n in floats, exact: both are
  // below 2^13, so the quotient never rounds up to the next integer.
  const __m256i ofStrong = _mm256_cvttps_epi32(
      _mm256_div_ps(_mm256_cvtepi32_ps(strong), _mm256_cvtepi32_ps(_mm256_max_epi32(n, _mm256_set1_epi32(1)))));
  const __m256i mixed = _mm256_srli_epi32(
      _mm256_add_epi32(DivideBy<5243, 17>(_mm256_mullo_epi32(_mm256_sub_epi32(_mm256_set1_epi32(9), n), all)),
                       _mm256_mullo_epi32(_mm256_sub_epi32(n, _mm256_set1_epi32(5)), ofStrong)),
      2);
  const __m256i few = _mm256_cmpgt_epi32(_mm256_set1_epi32(6), n), some = _mm256_cmpgt_epi32(_mm256_set1_epi32(9), n);
  const __m256i strength =
      _mm256_blendv_epi8(_mm256_blendv_epi8(ofStrong, mixed, some), DivideBy<5243, 17>(all), few);
  Store8(ra->result + e, _mm256_or_si256(_mm256_or_si256(hv, _mm256_slli_epi32(dg, 8)),
                                         _mm256_slli_epi32(_mm256_and_si256(strength, byte), 16)));
}

// The run of the line of table (width >= 8 pixels, margins of 3) around
// pixel x into *tRun.
QON_AVX2 void AnalyseRun(const In* const* table, int32_t width, int32_t x, uint32_t line) {
  RunAnalysis& ra = *tRun;
  constexpr int32_t kRun = RunAnalysis::kRun;
  ra.begin = std::max(0, std::min(x / kRun * kRun, width - kRun));
  ra.end = std::min(ra.begin + kRun, width);
  // Columns begin - 2 .. end + 1 by eights, none past the margin (width + 2):
  // the last group starts further left when it would.
  const int32_t first = ra.begin - 2;
  for (int32_t c = first; c < ra.end + 2; c += 8) {
    const int32_t start = std::min(c, width - 5);
    SumColumns8(table, start, start - first, &ra);
  }
  for (int32_t e = 0; e < ra.end - ra.begin; e += 8) Analyse8(&ra, e);
  ra.line = line;
}

#undef QON_AVX2

// The analysis bytes of SmoothAnalysis summed down the columns, for the
// line a thread is computing: a pixel's 5 x 5 and 4 x 4 windows then take
// five columns' sums instead of twenty-five pixels. Column c of the line is
// entry c + 2 of a ring of 256; its group (entry / 4) is computed, four
// columns at once, when a pixel first needs it in the current line.
struct SmoothColumns {
  static constexpr int32_t kGroups = 64;
  const In* const* table = nullptr;
  int32_t last = 0;  // the last column a group may read: the line's width + 2
  uint32_t line = 0;
  uint32_t groupLine[kGroups] = {};
  int32_t groupOf[kGroups] = {};
  // Per column: gap sum (5 lines), gaps above 40, their sum, hv sum (4
  // lines); diagonal sum, the bytewise minimum and maximum of the 4 lines'
  // analysis words.
  alignas(16) int32_t sums[kGroups * 4][4] = {};
  alignas(16) uint32_t extremes[kGroups * 4][4] = {};

  void Begin(const In* const* t, int32_t width) {
    table = t;
    last = width + 2;
    if (++line == 0) {
      std::fill(groupLine, groupLine + kGroups, 0u);
      if (tRun) tRun->line = 0;
      line = 1;
    }
  }

  void Fill(int32_t group) {
    const int32_t c0 = group * 4 - 2, start = std::min(c0, last - 3);
    const ColumnSums c = SumColumns(table, start);
    // Columns to entries: transposed, then stored from the group's first
    // column (the last group starts further left when it would read past the
    // line, and then stores only its own columns).
    __m128 r0 = _mm_castsi128_ps(c.all), r1 = _mm_castsi128_ps(c.n), r2 = _mm_castsi128_ps(c.strong),
           r3 = _mm_castsi128_ps(c.hs);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    __m128 q0 = _mm_castsi128_ps(c.ds), q1 = _mm_castsi128_ps(c.lo), q2 = _mm_castsi128_ps(c.hi),
           q3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
    const __m128 rs[4] = {r0, r1, r2, r3}, qs[4] = {q0, q1, q2, q3};
    const int32_t entry = (group % kGroups) * 4;
    for (int32_t j = c0 - start; j < 4; ++j) {
      _mm_store_ps(reinterpret_cast<float*>(sums[entry + j - (c0 - start)]), rs[j]);
      _mm_store_ps(reinterpret_cast<float*>(extremes[entry + j - (c0 - start)]), qs[j]);
    }
    groupLine[group % kGroups] = line;
    groupOf[group % kGroups] = group;
  }

  void Need(int32_t group) {
    if (groupLine[group % kGroups] != line || groupOf[group % kGroups] != group) Fill(group);
  }

  // SmoothAnalysis's sums for pixel x (0 <= x < width).
  void Analyse(int32_t x, int32_t* all, int32_t* n, int32_t* strong, int32_t* hs, int32_t* ds, uint32_t* lo,
               uint32_t* hi) {
    Need(x >> 2);
    Need((x + 4) >> 2);
    const auto at = [&](int32_t k) { return _mm_load_si128(reinterpret_cast<const __m128i*>(sums[(x + k) & 255])); };
    const auto ex = [&](int32_t k) {
      return _mm_load_si128(reinterpret_cast<const __m128i*>(extremes[(x + k) & 255]));
    };
    const __m128i s4 = _mm_add_epi32(_mm_add_epi32(at(1), at(2)), _mm_add_epi32(at(3), at(4)));
    const __m128i s5 = _mm_add_epi32(s4, _mm_and_si128(at(0), _mm_setr_epi32(-1, -1, -1, 0)));
    const __m128i e1 = ex(1), e2 = ex(2), e3 = ex(3), e4 = ex(4);
    const __m128i esum = _mm_add_epi32(_mm_add_epi32(e1, e2), _mm_add_epi32(e3, e4));
    const __m128i emin = _mm_min_epu8(_mm_min_epu8(e1, e2), _mm_min_epu8(e3, e4));
    const __m128i emax = _mm_max_epu8(_mm_max_epu8(e1, e2), _mm_max_epu8(e3, e4));
    alignas(16) int32_t v[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(v), s5);
    *all = v[0];
    *n = v[1];
    *strong = v[2];
    *hs = v[3];
    *ds = _mm_cvtsi128_si32(esum);
    *lo = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(emin, 4)));
    *hi = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(emax, 8)));
  }
};
thread_local SmoothColumns tColumns;

// The line's columns in use for SmoothAnalysis while a DevelopLine call runs.
class SmoothColumnsInUse {
public:
  SmoothColumnsInUse(const In* const* table, int32_t width) { tColumns.Begin(table, width); }
  ~SmoothColumnsInUse() { tColumns.table = nullptr; }
  SmoothColumnsInUse(const SmoothColumnsInUse&) = delete;
  SmoothColumnsInUse& operator=(const SmoothColumnsInUse&) = delete;
};

}  // namespace

int64_t MV16RobustMean(const int32_t a[8], const int32_t b[8], int64_t base, int32_t s, int32_t t1) {
  return RobustMean(a, b, base, s, t1, ChooseTrim());
}

namespace {

__attribute__((target("avx2"), flatten)) __m128i RobustMeans4Avx2(const __m128i (&p)[8], int32_t base, int32_t s,
                                                                   int32_t t1) {
  return RobustMeans4<WideOps>(p, base, s, t1);
}

}  // namespace

void MV16RobustMeans4(const int32_t a[4][8], const int32_t b[4][8], int32_t base, int32_t s, int32_t t1,
                      int64_t out[4]) {
  __m128i p[8];
  for (int32_t i = 0; i < 8; ++i)
    p[i] = _mm_setr_epi16(int16_t(a[0][i]), int16_t(a[1][i]), int16_t(a[2][i]), int16_t(a[3][i]), int16_t(b[0][i]),
                          int16_t(b[1][i]), int16_t(b[2][i]), int16_t(b[3][i]));
  alignas(16) int32_t m[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(m), gWideLanes.load(std::memory_order_relaxed)
                                                     ? RobustMeans4Avx2(p, base, s, t1)
                                                     : RobustMeans4<NarrowOps>(p, base, s, t1));
  for (int32_t k = 0; k < 4; ++k) out[k] = m[k];
}

namespace {

__attribute__((target("avx2"))) void RobustMeans8Avx2(const int32_t a[8][8], const int32_t b[8][8],
                                                      const int32_t base[8], const int32_t s[8], int32_t t1,
                                                      int64_t out[8]) {
  V8 va[8], vb[8];
  for (int32_t j = 0; j < 8; ++j) {
    va[j] = _mm256_setr_epi32(a[0][j], a[1][j], a[2][j], a[3][j], a[4][j], a[5][j], a[6][j], a[7][j]);
    vb[j] = _mm256_setr_epi32(b[0][j], b[1][j], b[2][j], b[3][j], b[4][j], b[5][j], b[6][j], b[7][j]);
  }
  alignas(32) int32_t m[8];
  StoreLanes(m, RobustMean8(va, vb, _mm256_loadu_si256(reinterpret_cast<const V8*>(base)),
                            _mm256_loadu_si256(reinterpret_cast<const V8*>(s)), t1));
  for (int32_t k = 0; k < 8; ++k) out[k] = m[k];
}

}  // namespace

void MV16RobustMeans8(const int32_t a[8][8], const int32_t b[8][8], const int32_t base[8], const int32_t s[8],
                      int32_t t1, int64_t out[8]) {
  if (gWideLanes.load(std::memory_order_relaxed)) {
    RobustMeans8Avx2(a, b, base, s, t1, out);
    return;
  }
  for (int32_t k = 0; k < 8; ++k) out[k] = MV16RobustMean(a[k], b[k], base[k], s[k], t1);
}

bool QonEMV16UseWideLanes(bool on) {
  gWideLanes = on && plat::CpuHasAvx2();
  return gWideLanes;
}

bool QonEMV16WideLanesInUse() { return gWideLanes.load(std::memory_order_relaxed); }

QonEISDevelopDemosaicMV16::QonEISDevelopDemosaicMV16() { SetSplitMode(ODD_EVEN); }

int16_t QonEISDevelopDemosaicMV16::GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) {
  *horizontal = 3;
  *vertical = 3;
  // Without the line the worker writes the output line as in the other modes.
  workerLine_.Reserve(width);
  return 0;
}

int32_t QonEISDevelopDemosaicMV16::GetLinesPerJob(int32_t width) {
  return BlockLinesFor(int64_t{width} * int64_t{sizeof(_QONEMV1xPIXEL) + sizeof(_QONEMV16PPIXEL)}, kBlockBudget);
}

int16_t QonEISDevelopDemosaicMV16::EndDevelop() {
  workerLine_.Release();
  return 0;
}

int16_t QonEISDevelopDemosaicMV16::SetParam(int32_t t1, int32_t t2) {
  t1_ = std::max(t1, kMinThreshold);
  t2_ = std::max(t2, kMinThreshold);
  return 0;
}

void QonEISDevelopDemosaicMV16::CopyInput(const _QONEMV16PPIXEL& in, _QONEMV1xPIXEL* out) {
  *out = {in.blue, in.green, in.red, in.flat, in.gap, in.hvWeight, in.diagWeight, {0, 0, 0, 0}};
}

namespace {

// SmoothAnalysis's sums from the pixels' window itself, outside a line's
// DevelopLine call.
void SmoothWindow(const _QONEMV16PPIXEL* const* table, int32_t x, int32_t* allOut, int32_t* nOut,
                  int32_t* strongOut, int32_t* hsOut, int32_t* dsOut, uint32_t* loOut, uint32_t* hiOut) {
  // Columns -1..2 in lanes, column -2 by itself.
  const ColumnSums c = SumColumns(table, x - 1);
  int32_t all = 0, n = 0, strong = 0;
  for (int32_t dy = -2; dy <= 2; ++dy) {
    const int32_t ge = table[dy][x - 2].gap, bige = ge > 40;
    all += ge;
    n += bige;
    strong += ge & -bige;
  }
  __m128i lo4 = c.lo, hi4 = c.hi;
  const auto sum = [](__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
  };
  lo4 = _mm_min_epu8(lo4, _mm_shuffle_epi32(lo4, _MM_SHUFFLE(1, 0, 3, 2)));
  lo4 = _mm_min_epu8(lo4, _mm_shuffle_epi32(lo4, _MM_SHUFFLE(2, 3, 0, 1)));
  hi4 = _mm_max_epu8(hi4, _mm_shuffle_epi32(hi4, _MM_SHUFFLE(1, 0, 3, 2)));
  hi4 = _mm_max_epu8(hi4, _mm_shuffle_epi32(hi4, _MM_SHUFFLE(2, 3, 0, 1)));
  *allOut = all + sum(c.all);
  *nOut = n + sum(c.n);
  *strongOut = strong + sum(c.strong);
  *hsOut = sum(c.hs);
  *dsOut = sum(c.ds);
  *loOut = uint32_t(_mm_cvtsi128_si32(lo4));
  *hiOut = uint32_t(_mm_cvtsi128_si32(hi4));
}

}  // namespace

void QonEISDevelopDemosaicMV16::SmoothAnalysis(const _QONEMV16PPIXEL* const* table, int32_t x,
                                               _QONEMV1xPIXEL* out) {
  // The gap bytes of the 5 x 5 window, the weights of its 4 x 4 part at
  // offsets -1..2: from the line's column sums while this stage's
  // DevelopLine runs on the thread, else from the window itself.
  int32_t all = 0, n = 0, strong = 0, hs = 0, ds = 0;
  uint32_t lo = 0, hi = 0;
  SmoothColumns& columns = tColumns;
  if (columns.table == table && x + 2 < columns.last) {
    // The wide kernels: a run of the line's pixels at once.
    const int32_t width = columns.last - 2;
    if (width >= 8 && gWideLanes.load(std::memory_order_relaxed)) {
      if (!tRun) tRun = std::make_unique<RunAnalysis>();
      const RunAnalysis& ra = *tRun;
      if (ra.line != columns.line || x < ra.begin || x >= ra.end) AnalyseRun(table, width, x, columns.line);
      const uint32_t r = ra.result[x - ra.begin];
      out->hvWeight = static_cast<uint8_t>(r);
      out->diagWeight = static_cast<uint8_t>(r >> 8);
      out->strength = static_cast<uint8_t>(r >> 16);
      return;
    }
    columns.Analyse(x, &all, &n, &strong, &hs, &ds, &lo, &hi);
  } else {
    SmoothWindow(table, x, &all, &n, &strong, &hs, &ds, &lo, &hi);
  }
  const int32_t hlo = int32_t(lo >> 16 & 255), dlo = int32_t(lo >> 24), hhi = int32_t(hi >> 16 & 255),
                dhi = int32_t(hi >> 24);
  int32_t hv = (hs - hlo - hhi) / 14, dg = (ds - dlo - dhi) / 14;
  if (std::abs(hv - 128) >= std::abs(dg - 128))
    dg = 128;
  else
    hv = 128;
  out->hvWeight = static_cast<uint8_t>(hv);
  out->diagWeight = static_cast<uint8_t>(dg);
  out->strength = QonEMVStrengthOf(all, n, strong);
}


void QonEISDevelopDemosaicMV16::DevelopPixel(_QONEMV1xPIXEL* out, const _QONEMV16PPIXEL* const* table, int32_t x,
                                             int32_t phase) {
  const In& in = table[0][x];
  CopyInput(in, out);
  if (in.flat != 0) return;
  SmoothAnalysis(table, x, out);
  const Around a{table, x};
  const bool wide = gWideLanes.load(std::memory_order_relaxed);
  const Params prm{t1_, t2_, wide ? TrimmedMeanAvx2 : TrimmedMeanLanes};
  (wide ? EstimateColoursAvx2 : EstimateColours)(a, out->strength, out->hvWeight, prm, phase, out);
}

int16_t QonEISDevelopDemosaicMV16::DevelopLine(_QONEMV1xPIXEL* output, const _QONEMV16PPIXEL* const* table,
                                               int32_t width, int32_t phase, uint32_t*, int32_t part,
                                               int32_t threadCount) {
  const SmoothColumnsInUse columns(table, width);
  // This stage's own kernel on the 256-bit processors: the pixels of a
  // run eight of one site kind at a time (a stage that overrides
  // DevelopPixel keeps it pixel by pixel).
  const bool groups = gWideLanes.load(std::memory_order_relaxed) && typeid(*this) == typeid(QonEISDevelopDemosaicMV16);
  // Under ODD_EVEN the worker's pixels 1, 3, 5 ... go packed into a line
  // of its own: half the bytes of a strided line cross between the cores,
  // and the two threads never write one cache line. LEFT_RIGHT claims
  // pixels through the base's atomic word: each pixel is computed once, by
  // one part.
  if (part == 1 && threadCount == 2 && GetSplitMode() == ODD_EVEN) {
    if (_QONEMV1xPIXEL* packed = workerLine_.Take()) {
      const int32_t n = GetJobLength();
      if (groups) {
        DevelopGroups(packed, 1, table, width, phase, 1, n, 2);
        return 0;
      }
      for (int32_t x = 1; x < n; x += 2) DevelopPixel(&packed[x >> 1], table, x, QonEDevelopPhaseAt(phase, x));
      return 0;
    }
  }
  if (groups) {
    ForEachRun(part, threadCount, [&](int32_t first, int32_t end, int32_t step) {
      DevelopGroups(output, 0, table, width, phase, first, end, step);
    });
    return 0;
  }
  ForEachPixel(part, threadCount,
               [&](int32_t x) { DevelopPixel(&output[x], table, x, QonEDevelopPhaseAt(phase, x)); });
  return 0;
}

void QonEISDevelopDemosaicMV16::DevelopGroups(_QONEMV1xPIXEL* output, int32_t shift,
                                              const _QONEMV16PPIXEL* const* table, int32_t width, int32_t phase,
                                              int32_t first, int32_t end, int32_t step) {
  const auto single = [&](int32_t x) { DevelopPixel(&output[x >> shift], table, x, QonEDevelopPhaseAt(phase, x)); };
  const int32_t firstPhase = QonEDevelopPhaseAt(phase, first);
  if ((step != 1 && step != 2) || firstPhase < 0 || firstPhase > 3) {
    for (int32_t x = first; x < end; x += step) single(x);
    return;
  }
  // The run's pixels of each site kind: x = start[k] + 2 j, j < count[k].
  const int32_t kinds = step == 1 ? 2 : 1;
  int32_t start[2] = {first, first + 1}, count[2] = {0, 0};
  for (int32_t k = 0; k < kinds; ++k) {
    count[k] = std::max(0, (end - start[k] + 1) / 2);
    // Fewer than eight: one at a time.
    if (count[k] < 8) {
      for (int32_t j = 0; j < count[k]; ++j) single(start[k] + 2 * j);
      count[k] = 0;
    }
  }
  LanePlanes planes;
  const Params prm{t1_, t2_, TrimmedMeanAvx2};
  // Group of the eight pixels from xg: the run's last group of a kind
  // starts eight pixels before its end and computes some pixels again.
  const auto group = [&](int32_t xg) {
    const int32_t ph = QonEDevelopPhaseAt(phase, xg);
    alignas(32) int32_t s[8], h[8];
    _QONEMV1xPIXEL* outs[8];
    int32_t live = 0;
    for (int32_t k = 0; k < 8; ++k) {
      const int32_t x = xg + 2 * k;
      _QONEMV1xPIXEL* o = outs[k] = &output[x >> shift];
      const In& in = table[0][x];
      CopyInput(in, o);
      s[k] = h[k] = 0;
      if (in.flat != 0) continue;
      SmoothAnalysis(table, x, o);
      s[k] = o->strength;
      h[k] = o->hvWeight;
      live |= 1 << k;
    }
    if (live == 0) return;
    // Among flat pixels (every lane costs the same, flat or not) the few
    // others go one by one.
    if (__builtin_popcount(uint32_t(live)) < kFewestLanes) {
      for (int32_t k = 0; k < 8; ++k)
        if ((live >> k & 1) != 0) EstimateColoursAvx2(Around{table, xg + 2 * k}, s[k], h[k], prm, ph, outs[k]);
      return;
    }
    planes.Hold(table, width, xg - 3, xg + 18);
    Group8 r{};
    EstimateColours8(Lanes8{&planes, xg - planes.first}, s, h, t1_, t2_, ph, &r);
    const auto& w = r.w;
    // The words the phase estimates: not its own colour.
    const bool est[3] = {ph != 3, ph == 0 || ph == 3, ph != 0};
    for (int32_t k = 0; k < 8; ++k) {
      if ((live >> k & 1) == 0) continue;
      _QONEMV1xPIXEL* o = outs[k];
      if ((r.fallback >> k & 1) != 0) {
        EstimateColoursAvx2(Around{table, xg + 2 * k}, s[k], h[k], prm, ph, o);
        continue;
      }
      if (est[0]) o->blue = uint16_t(w[0][k]);
      if (est[1]) o->green = uint16_t(w[1][k]);
      if (est[2]) o->red = uint16_t(w[2][k]);
    }
  };
  for (int32_t j = 0; j < std::max(count[0], count[1]); j += 8)
    for (int32_t k = 0; k < kinds; ++k)
      if (j < count[k]) group(start[k] + 2 * std::min(j, count[k] - 8));
}

int16_t QonEISDevelopDemosaicMV16::CompleteLine(_QONEMV1xPIXEL* output, int32_t width, uint32_t* keep) {
  workerLine_.MoveInto(output, width);
  if (keep == nullptr) return 0;
  for (int32_t x = 0; x < width; ++x) {
    const _QONEMV1xPIXEL& p = output[x];
    keep[x] = QonEMV16DiagnosticPixel(p.hvWeight, p.strength, p.diagWeight, p.flat);
  }
  return 0;
}
