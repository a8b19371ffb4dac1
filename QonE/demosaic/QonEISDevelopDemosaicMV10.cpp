// MV10 demosaic: analysis smoothing and the robust colour-difference
// estimates of the 5 x 5 window.
#include "QonE/demosaic/QonEISDevelopDemosaicMV10.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "QonE/develop/QonEDevelopLanes.h"

namespace {

// Window positions: i is line offset i / 5 - 2, column offset i % 5 - 2.
constexpr int8_t kT1A[16] = {1, 3, 11, 11, 13, 13, 21, 23, 7, 5, 7, 9, 15, 17, 19, 17};
constexpr int8_t kT1B[16] = {2, 2, 10, 12, 12, 14, 22, 22, 2, 10, 12, 14, 10, 12, 14, 22};
constexpr int8_t kT2A[16] = {6, 6, 8, 8, 16, 16, 18, 18, 6, 8, 6, 8, 16, 18, 16, 18};
constexpr int8_t kT2B[16] = {5, 7, 7, 9, 15, 17, 17, 19, 1, 3, 11, 13, 11, 13, 21, 23};
constexpr int8_t kT3A[16] = {5, 7, 7, 9, 15, 17, 17, 19, 7, 5, 7, 9, 15, 17, 19, 17};
constexpr int8_t kT3B[16] = {6, 6, 8, 8, 16, 16, 18, 18, 2, 10, 12, 14, 10, 12, 14, 22};
constexpr int8_t kT4A[16] = {1, 3, 11, 11, 13, 13, 21, 23, 1, 3, 11, 13, 11, 13, 21, 23};
constexpr int8_t kT4B[16] = {2, 2, 10, 12, 12, 14, 22, 22, 6, 8, 6, 8, 16, 18, 16, 18};

inline uint16_t Clamp16(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)); }
// a / b (b > 0) truncated toward zero, in 32 bits when both fit.
inline int64_t Div(int64_t a, int64_t b) {
  if (a == int32_t(a) && b == int32_t(b)) return int32_t(a) / int32_t(b);
  return a / b;
}

// OrderFour by selects: with H and L the larger and smaller of each pair,
// the table's twelve rows come to three results: (H1, L1, c, d) when the
// second pair lies below the first, (H2, L2, a, b) when it lies above, else
// (H1, H2, L1, L2).
template <class T>
inline void Order4(T a, T b, T c, T d, T* out) {
  const T h1 = a <= b ? b : a, l1 = a <= b ? a : b;
  const T h2 = c <= d ? d : c, l2 = c <= d ? c : d;
  const bool below = h2 < l1, above = !below && h1 < l2;
  out[0] = above ? h2 : h1;
  out[1] = below ? l1 : (above ? l2 : h2);
  out[2] = below ? c : (above ? a : l1);
  out[3] = below ? d : (above ? b : l2);
}

template <class T>
inline void Order4(const T* in, T* out) {
  Order4(in[0], in[1], in[2], in[3], out);
}

// Order4 in lanes, with the same selects.
template <class I>
__attribute__((always_inline)) inline void Order4Lanes(const I* in, I* out) {
  using qonlanes::Max;
  using qonlanes::Min;
  const I a = in[0], b = in[1], c = in[2], d = in[3];
  const I h1 = Max(a, b), l1 = Min(a, b), h2 = Max(c, d), l2 = Min(c, d);
  const I below = h2 < l1, above = ~below & (h1 < l2);
  out[0] = above ? h2 : h1;
  out[1] = below ? l1 : (above ? l2 : h2);
  out[2] = below ? c : (above ? a : l1);
  out[3] = below ? d : (above ? b : l2);
}

// The ordering network on the sixteen tagged differences e (the tag in the
// low bit: 0 along lines, 1 along columns), one value or a word of lanes
// each; the four selected end in t[6..9].
template <class T>
__attribute__((always_inline)) inline void Order4Any(const T* in, T* out) {
  if constexpr (std::is_integral_v<T>)
    Order4(in, out);
  else
    Order4Lanes(in, out);
}

template <class T>
__attribute__((always_inline)) inline void Network(const T* e, T* t) {
  static constexpr int8_t kB[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
  static constexpr int8_t kC[16] = {0, 1, 8, 9, 2, 3, 12, 13, 4, 5, 10, 11, 6, 7, 14, 15};
  T u[16];
#pragma GCC unroll 4
  for (int32_t g = 0; g < 16; g += 4) Order4Any(e + g, t + g);
#pragma GCC unroll 16
  for (int32_t k = 0; k < 16; ++k) u[k] = t[kB[k]];
#pragma GCC unroll 4
  for (int32_t g = 0; g < 16; g += 4) Order4Any(u + g, t + g);
#pragma GCC unroll 16
  for (int32_t k = 0; k < 16; ++k) u[k] = t[kC[k]];
#pragma GCC unroll 4
  for (int32_t g = 0; g < 16; g += 4) Order4Any(u + g, t + g);
  Order4Any(t + 2, u + 2);
  Order4Any(t + 6, u + 6);
  Order4Any(t + 10, u + 10);
  Order4Any(u + 4, t + 4);
  Order4Any(u + 8, t + 8);
}

inline int64_t Estimate(const uint16_t* w, const int8_t* tableA, const int8_t* tableB, int64_t base, int32_t hv,
                         int32_t s, uint32_t threshold, bool normalise, uint8_t* flat) {
  *flat = 0;
  int32_t d[16];
  int64_t s1 = 0, s2 = 0;
  int32_t lo = 0, hi = 0;
  for (int32_t k = 0; k < 16; ++k) {
    d[k] = int32_t(w[tableA[k]]) - w[tableB[k]];
    (k < 8 ? s1 : s2) += d[k];
    if (k == 0 || d[k] < lo) lo = d[k];
    if (k == 0 || d[k] > hi) hi = d[k];
  }
  const int64_t mean = (s2 * hv + s1 * (256 - hv)) / 2048;
  if (s == 255) return base + mean;
  if (int64_t(hi) - lo < int64_t(threshold)) {
    *flat = 1;
    return base + mean;
  }
  if (normalise) {
    // 64-bit products: a 16-bit difference times the base leaves 32 bits.
    const int64_t b = std::max<int64_t>(base, 400);
    for (int32_t k = 0; k < 16; ++k) d[k] = static_cast<int32_t>(Div(int64_t(d[k]) * b, std::max<int32_t>(w[tableB[k]], 400)));
  }
  // The group tag in the low bit: 0 along lines, 1 along columns. In 64
  // bits: a normalised difference reaches 2^31 / 2 when the base is large.
  int64_t e[16], t[16];
  for (int32_t k = 0; k < 16; ++k) e[k] = 2 * int64_t(d[k]) + (k >= 8 ? 1 : 0);
  Network(e, t);
  int64_t num = 0, den = 0;
  for (int32_t k = 6; k <= 9; ++k) {
    const int64_t weight = (t[k] & 1) == 0 ? 256 - hv : hv;
    num += int64_t(t[k] >> 1) * weight;
    den += weight;
  }
  // A weight of 0 (only from a source that is no pre-pass) would leave no
  // divisor: the direction-weighted mean stands in.
  int64_t m = den != 0 ? Div(num, den) : mean;
  if (s != 0) m = (m * (255 - s) + mean * s) / 255;
  return base + m;
}

// The lane kernel. Each line is split by column parity: the pixels x = 2j + q
// of one parity share their site and so their tables, and lane j of a word
// is pixel 2j + q. The five window lines are laid out per parity as planes
// (plane entry i of parity p is column 2i + p - 2), so every window sample,
// gap, weight and partial sum of a word of pixels is one contiguous load.
//
// Exactness: with normalise off every difference, mean and robust value
// lies within +-65535 and every weight below 256, so all products and sums
// stay below 2^27 in 32 bits. A quotient n / k of integers is formed as a
// float or double quotient and truncated: when n is exact in the type, the
// rounded quotient lies within half a unit of its last place of the true
// one, which is less than 1 / k, the least distance of a quotient that is
// no integer from every integer; an integer quotient comes out exact. So
// the analysis quotients (below 2^15 over divisors up to 25) and the blend
// (below 255 x 65535 < 2^24 over 255: half a unit 2^-9 < 1 / 255) hold in
// floats, the robust mean (below 2^27) in doubles.
struct Planes {
  int32_t length = 0;  // entries per plane, a multiple of 16
  int32_t* gapAll[2];
  int32_t* gapCount[2];
  int32_t* gapStrong[2];
  int32_t* hvSum[2];
  int32_t* hvMin[2];
  int32_t* hvMax[2];
  int32_t* dgSum[2];
  int32_t* dgMin[2];
  int32_t* dgMax[2];
  int32_t* first[2];
  int32_t* second[2];
  int32_t* flat[2];
  int32_t* hv[2];
  int32_t* dg[2];
  int32_t* strength[2];
  // The window lines -2 .. 2.
  uint16_t* sample[5][2];
  uint8_t* gap[5][2];
  uint8_t* hvIn[5][2];
  uint8_t* dgIn[5][2];
};

// Per parity fifteen 32-bit planes and five slots of a window line: its
// samples, gaps and two weights.
constexpr size_t kPlaneBytesPerEntry = 2 * (15 * 4 + 5 * (2 + 3));

int32_t PlaneLength(int32_t width) { return ((width + 1) / 2 + 48 + 15) & ~15; }

size_t PlanesSize(int32_t width) { return size_t(PlaneLength(width)) * kPlaneBytesPerEntry; }

// The planes in the buffer; window line r in slot slot[r].
Planes LayPlanes(uint8_t* base, int32_t width, const int8_t slot[5]) {
  Planes pl;
  const int32_t n = pl.length = PlaneLength(width);
  int32_t* ints = reinterpret_cast<int32_t*>(base);
  int32_t** const intPlanes[] = {pl.gapAll, pl.gapCount, pl.gapStrong, pl.hvSum, pl.hvMin, pl.hvMax, pl.dgSum, pl.dgMin,
                                 pl.dgMax,  pl.first,    pl.second,    pl.flat,  pl.hv,    pl.dg,    pl.strength};
  for (int32_t** p : intPlanes)
    for (int32_t par = 0; par < 2; ++par, ints += n) p[par] = ints;
  uint16_t* words = reinterpret_cast<uint16_t*>(ints);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(words + size_t(10) * n);
  for (int32_t r = 0; r < 5; ++r)
    for (int32_t par = 0; par < 2; ++par) {
      const int32_t k = 2 * slot[r] + par;
      pl.sample[r][par] = words + size_t(k) * n;
      pl.gap[r][par] = bytes + size_t(3 * k) * n;
      pl.hvIn[r][par] = bytes + size_t(3 * k + 1) * n;
      pl.dgIn[r][par] = bytes + size_t(3 * k + 2) * n;
    }
  return pl;
}

// The fields of window line r (columns -2 .. width + 1) into its planes.
void FillPlanes(const Planes& pl, int32_t r, const _QONEMV10PPIXEL* line, int32_t width) {
  // Entries of the even and odd columns: k = 2i + p runs over 0 .. width + 3.
  const int32_t entries[2] = {(width + 5) / 2, (width + 4) / 2};
  for (int32_t par = 0; par < 2; ++par) {
    const _QONEMV10PPIXEL* row = line - 2 + par;
    uint16_t* s = pl.sample[r][par];
    uint8_t *g = pl.gap[r][par], *h = pl.hvIn[r][par], *d = pl.dgIn[r][par];
    const int32_t n = entries[par];
    for (int32_t i = 0; i < n; ++i) {
      const _QONEMV10PPIXEL& p = row[2 * i];
      s[i] = p.sample;
      g[i] = p.gap;
      h[i] = p.hvWeight;
      d[i] = p.diagWeight;
    }
  }
}

template <int N>
struct L {
  using I = typename qonlanes::Lanes<N>::I;
  using F = typename qonlanes::Lanes<N>::F;
  using U = typename qonlanes::Lanes<N>::U;
  using B = typename qonlanes::Bytes<N>::B;
  // Half a word of 32-bit lanes, and its lanes as doubles.
  typedef int32_t Ih __attribute__((vector_size(N)));
  typedef double Dh __attribute__((vector_size(2 * N)));
  static constexpr int32_t K = N / 2;
};

// num / den truncated, through doubles half a word at a time.
template <int N>
__attribute__((always_inline)) inline typename L<N>::I Quotient(typename L<N>::I num, typename L<N>::I den) {
  using Ih = typename L<N>::Ih;
  using Dh = typename L<N>::Dh;
  Ih n[2], d[2], q[2];
  std::memcpy(n, &num, sizeof num);
  std::memcpy(d, &den, sizeof den);
  for (int32_t h = 0; h < 2; ++h)
    q[h] = __builtin_convertvector(__builtin_convertvector(n[h], Dh) / __builtin_convertvector(d[h], Dh), Ih);
  typename L<N>::I r;
  std::memcpy(&r, q, sizeof r);
  return r;
}

// x / 2048 truncated toward zero.
template <class I>
__attribute__((always_inline)) inline I By2048(I x) {
  return (x + ((x >> 31) & 2047)) >> 11;
}

template <int N>
__attribute__((always_inline)) inline typename L<N>::I LoadI(const int32_t* p) {
  return qonlanes::Load<typename L<N>::I>(p);
}
template <int N>
__attribute__((always_inline)) inline typename L<N>::I LoadI(const uint16_t* p) {
  return __builtin_convertvector(qonlanes::Load<typename L<N>::U>(p), typename L<N>::I);
}
template <int N>
__attribute__((always_inline)) inline typename L<N>::I LoadI(const uint8_t* p) {
  return __builtin_convertvector(qonlanes::Load<typename L<N>::B>(p), typename L<N>::I);
}
template <class V>
__attribute__((always_inline)) inline void Store(int32_t* p, V v) {
  std::memcpy(p, &v, sizeof v);
}
// Whether every lane of a mask is set.
template <class V>
__attribute__((always_inline)) inline bool AllSet(V m) {
  uint64_t u[sizeof(V) / 8];
  std::memcpy(u, &m, sizeof m);
  uint64_t a = ~uint64_t(0);
  for (uint64_t x : u) a &= x;
  return a == ~uint64_t(0);
}

// The per-parity sums, counts, minima and maxima over the window's lines.
template <int N>
__attribute__((always_inline)) inline void ColumnSums(const Planes& pl) {
  using I = typename L<N>::I;
  using qonlanes::Max;
  using qonlanes::Min;
  for (int32_t par = 0; par < 2; ++par)
    for (int32_t i = 0; i + L<N>::K <= pl.length; i += L<N>::K) {
      I all{}, count{}, strong{};
#pragma GCC unroll 5
      for (int32_t r = 0; r < 5; ++r) {
        const I g = LoadI<N>(pl.gap[r][par] + i), big = g > 40;
        all += g;
        count -= big;
        strong += g & big;
      }
      Store(pl.gapAll[par] + i, all);
      Store(pl.gapCount[par] + i, count);
      Store(pl.gapStrong[par] + i, strong);
      const I h0 = LoadI<N>(pl.hvIn[1][par] + i), h1 = LoadI<N>(pl.hvIn[2][par] + i), h2 = LoadI<N>(pl.hvIn[3][par] + i);
      Store(pl.hvSum[par] + i, h0 + h1 + h2);
      Store(pl.hvMin[par] + i, Min(Min(h0, h1), h2));
      Store(pl.hvMax[par] + i, Max(Max(h0, h1), h2));
      const I d0 = LoadI<N>(pl.dgIn[1][par] + i), d1 = LoadI<N>(pl.dgIn[2][par] + i), d2 = LoadI<N>(pl.dgIn[3][par] + i);
      Store(pl.dgSum[par] + i, d0 + d1 + d2);
      Store(pl.dgMin[par] + i, Min(Min(d0, d1), d2));
      Store(pl.dgMax[par] + i, Max(Max(d0, d1), d2));
    }
}

// Estimate in lanes (normalise off); *flat the flat mask.
template <int N, const int8_t* TA, const int8_t* TB>
__attribute__((always_inline)) inline typename L<N>::I EstimateLanes(const typename L<N>::I* w, typename L<N>::I base,
                                                                      typename L<N>::I hv, typename L<N>::I s,
                                                                      typename L<N>::I threshold,
                                                                      typename L<N>::I* flat) {
  using I = typename L<N>::I;
  using F = typename L<N>::F;
  using qonlanes::Max;
  using qonlanes::Min;
  I d[16];
#pragma GCC unroll 16
  for (int32_t k = 0; k < 16; ++k) d[k] = w[TA[k]] - w[TB[k]];
  I s1 = d[0], s2 = d[8], lo = d[0], hi = d[0];
#pragma GCC unroll 8
  for (int32_t k = 1; k < 8; ++k) s1 += d[k];
#pragma GCC unroll 8
  for (int32_t k = 9; k < 16; ++k) s2 += d[k];
#pragma GCC unroll 16
  for (int32_t k = 1; k < 16; ++k) lo = Min(lo, d[k]), hi = Max(hi, d[k]);
  const I mean = By2048(s2 * hv + s1 * (256 - hv));
  const I full = s == 255, small = (hi - lo) < threshold;
  *flat = ~full & small;
  const I useMean = full | small;
  if (AllSet(useMean)) return base + mean;
  I e[16], t[16];
#pragma GCC unroll 16
  for (int32_t k = 0; k < 16; ++k) e[k] = 2 * d[k] + (k >= 8 ? 1 : 0);
  Network(e, t);
  I num{}, den{};
#pragma GCC unroll 4
  for (int32_t k = 6; k <= 9; ++k) {
    const I weight = (t[k] & 1) != 0 ? hv : 256 - hv;
    num += (t[k] >> 1) * weight;
    den += weight;
  }
  const I none = den == 0;
  I m = none ? mean : Quotient<N>(num, none ? 1 : den);
  // With s = 0 the blend gives m back exactly.
  m = __builtin_convertvector(__builtin_convertvector(m * (255 - s) + mean * s, F) / 255.0f, I);
  return base + (useMean ? mean : m);
}

// Which tables a parity's sites use: a red or blue site (T1, then T2 on the
// first estimate), a green site in a red row (T3, T4) or in a blue one.
enum class SiteKind { kColour, kGreenInRed, kGreenInBlue };

template <int N, SiteKind Kind>
__attribute__((always_inline)) inline void ParityLanes(const Planes& pl, int32_t q, int32_t count, int32_t threshold) {
  using I = typename L<N>::I;
  using F = typename L<N>::F;
  using qonlanes::Max;
  using qonlanes::Min;
  // Plane and offset of window column dc for pixels of parity q.
  int32_t parOf[5], offOf[5];
  for (int32_t dc = -2; dc <= 2; ++dc) parOf[dc + 2] = (q + dc) & 1, offOf[dc + 2] = (q + dc + 2) >> 1;
  const int32_t* par = parOf + 2;
  const int32_t* off = offOf + 2;
  const uint16_t* wp[25];
  for (int32_t p = 0; p < 25; ++p) wp[p] = pl.sample[p / 5][par[p % 5 - 2]] + off[p % 5 - 2];
  const I thr = I{} + threshold;
  for (int32_t j = 0; j < count; j += L<N>::K) {
    // The trimmed means of the weights over 3 x 3.
    I hs = I{}, hlo = I{} + 255, hhi = I{}, ds = I{}, dlo = I{} + 255, dhi = I{};
#pragma GCC unroll 3
    for (int32_t dc = -1; dc <= 1; ++dc) {
      const int32_t a = par[dc], o = off[dc] + j;
      hs += LoadI<N>(pl.hvSum[a] + o);
      hlo = Min(hlo, LoadI<N>(pl.hvMin[a] + o));
      hhi = Max(hhi, LoadI<N>(pl.hvMax[a] + o));
      ds += LoadI<N>(pl.dgSum[a] + o);
      dlo = Min(dlo, LoadI<N>(pl.dgMin[a] + o));
      dhi = Max(dhi, LoadI<N>(pl.dgMax[a] + o));
    }
    I hv = __builtin_convertvector(__builtin_convertvector(hs - hlo - hhi, F) / 7.0f, I);
    I dg = __builtin_convertvector(__builtin_convertvector(ds - dlo - dhi, F) / 7.0f, I);
    const I ah = hv - 128, ad = dg - 128;
    const I toHv = (ah < 0 ? -ah : ah) < (ad < 0 ? -ad : ad);
    hv = toHv ? 128 : hv;
    dg = toHv ? dg : 128;
    // The strength from the 5 x 5 gaps.
    I all{}, n{}, strong{};
#pragma GCC unroll 5
    for (int32_t dc = -2; dc <= 2; ++dc) {
      const int32_t a = par[dc], o = off[dc] + j;
      all += LoadI<N>(pl.gapAll[a] + o);
      n += LoadI<N>(pl.gapCount[a] + o);
      strong += LoadI<N>(pl.gapStrong[a] + o);
    }
    const F allF = __builtin_convertvector(all, F), nF = __builtin_convertvector(n, F);
    const I byAll = __builtin_convertvector(allF / 25.0f, I);
    const I byN = __builtin_convertvector(__builtin_convertvector(strong, F) / __builtin_convertvector(Max(n, I{} + 1), F), I);
    const I mix = (__builtin_convertvector((9.0f - nF) * allF / 25.0f, I) +
                   __builtin_convertvector((nF - 5.0f) * __builtin_convertvector(byN, F), I)) >>
                  2;
    const I s = n <= 5 ? byAll : (n <= 8 ? mix : byN);
    // The estimates.
    I w[25];
#pragma GCC unroll 25
    for (int32_t p = 0; p < 25; ++p) w[p] = LoadI<N>(wp[p] + j);
    I first, second, flat, unused;
    if constexpr (Kind == SiteKind::kColour) {
      first = EstimateLanes<N, kT1A, kT1B>(w, w[12], hv, s, thr, &unused);
      second = EstimateLanes<N, kT2A, kT2B>(w, first, hv, s, thr, &flat);
    } else if constexpr (Kind == SiteKind::kGreenInRed) {
      first = EstimateLanes<N, kT3A, kT3B>(w, w[12], hv, s, thr, &unused);
      second = EstimateLanes<N, kT4A, kT4B>(w, w[12], hv, s, thr, &flat);
    } else {
      first = EstimateLanes<N, kT4A, kT4B>(w, w[12], hv, s, thr, &unused);
      second = EstimateLanes<N, kT3A, kT3B>(w, w[12], hv, s, thr, &flat);
    }
    Store(pl.first[q] + j, Min(Max(first, I{}), I{} + 65535));
    Store(pl.second[q] + j, Min(Max(second, I{}), I{} + 65535));
    Store(pl.flat[q] + j, flat & 1);
    Store(pl.hv[q] + j, hv);
    Store(pl.dg[q] + j, dg);
    Store(pl.strength[q] + j, s);
  }
}

template <int N>
__attribute__((always_inline)) inline void LineLanes(const Planes& pl, int32_t width, int32_t phase, int32_t threshold) {
  ColumnSums<N>(pl);
  for (int32_t q = 0; q < 2; ++q) {
    const int32_t count = (width - q + 1) / 2, site = phase ^ q;
    if (site == 0 || site == 3)
      ParityLanes<N, SiteKind::kColour>(pl, q, count, threshold);
    else if (site == 1)
      ParityLanes<N, SiteKind::kGreenInRed>(pl, q, count, threshold);
    else
      ParityLanes<N, SiteKind::kGreenInBlue>(pl, q, count, threshold);
  }
}

void LineLanes128(const Planes& pl, int32_t width, int32_t phase, int32_t threshold) {
  LineLanes<8>(pl, width, phase, threshold);
}
__attribute__((target("avx2,tune=haswell"))) void LineLanes256(const Planes& pl, int32_t width, int32_t phase,
                                                               int32_t threshold) {
  LineLanes<16>(pl, width, phase, threshold);
}

}  // namespace

void QonEMV10OrderFour(int32_t a, int32_t b, int32_t c, int32_t d, int32_t out[4]) { Order4<int32_t>(a, b, c, d, out); }

int64_t MV10Estimate(const uint16_t w[25], const int8_t tableA[16], const int8_t tableB[16], int64_t base,
                         int32_t hv, int32_t s, uint32_t threshold, bool normalise, uint8_t* flat) {
  return Estimate(w, tableA, tableB, base, hv, s, threshold, normalise, flat);
}

int16_t QonEISDevelopDemosaicMV10::GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) {
  *horizontal = 2;
  *vertical = 2;
  if (width < 0 || window_.Alloc(width + 25, true) == nullptr) return kFail;
  // The lane kernel's planes; their padding stays zero.
  const size_t bytes = PlanesSize(width);
  if (bytes > size_t(INT32_MAX) || planes_.Alloc(int32_t(bytes), true) == nullptr) return kFail;
  std::memset(planes_.GetData(), 0, bytes);
  planesValid_ = false;
  return 0;
}

int16_t QonEISDevelopDemosaicMV10::EndDevelop() {
  window_.Alloc(0, true);
  planes_.Alloc(0, true);
  return 0;
}

int32_t QonEISDevelopDemosaicMV10::BestLaneForm() { return qonlanes::HasAvx2() ? 2 : 1; }

int16_t QonEISDevelopDemosaicMV10::SetParam(uint32_t threshold, uint8_t normalise) {
  threshold_ = threshold;
  normalise_ = normalise;
  return 0;
}

int16_t QonEISDevelopDemosaicMV10::DevelopLine(_QONEMV1xPIXEL* output, const _QONEMV10PPIXEL* const* table,
                                               int32_t width, int32_t phase, uint32_t* keep, int32_t, int32_t) {
  if (laneForm_ <= 0 || normalise_ != 0 || phase < 0 || phase > 3)
    return DevelopLineOneByOne(output, table, width, phase, keep);
  if (window_.GetData() == nullptr || planes_.GetData() == nullptr) return kFail;
  // On the line after the last one, window lines -1 .. 2 of the last line
  // are lines -2 .. 1 of this one: their planes move a slot up and only
  // line 2 is read.
  const int32_t line = GetDevelopLine();
  bool next = planesValid_ && line == planesLine_ + 1;
  for (int32_t r = 0; r < 4; ++r) next = next && table[r - 2] == planesTable_[r + 1];
  if (next) std::rotate(rowSlot_, rowSlot_ + 1, rowSlot_ + 5);
  const Planes pl = LayPlanes(planes_.GetData(), width, rowSlot_);
  for (int32_t r = next ? 4 : 0; r < 5; ++r) FillPlanes(pl, r, table[r - 2], width);
  for (int32_t r = 0; r < 5; ++r) planesTable_[r] = table[r - 2];
  planesLine_ = line;
  planesValid_ = true;
  // Spreads reach 2 x 65535 at most: a larger threshold finds every window flat.
  const int32_t threshold = int32_t(std::min<uint32_t>(threshold_, 1u << 17));
  if (laneForm_ >= 2 && qonlanes::HasAvx2())
    LineLanes256(pl, width, phase, threshold);
  else
    LineLanes128(pl, width, phase, threshold);
  const _QONEMV10PPIXEL* centre = table[0];
  for (int32_t x = 0; x < width; ++x) {
    const int32_t q = x & 1, j = x >> 1;
    const uint16_t sample = centre[x].sample, first = uint16_t(pl.first[q][j]), second = uint16_t(pl.second[q][j]);
    _QONEMV1xPIXEL& o = output[x];
    switch (phase ^ q) {
      case 0:
        o.red = sample, o.green = first, o.blue = second;
        break;
      case 3:
        o.blue = sample, o.green = first, o.red = second;
        break;
      default:
        o.green = sample, o.blue = first, o.red = second;
        break;
    }
    o.flat = uint8_t(pl.flat[q][j]);
    o.strength = uint8_t(pl.strength[q][j]);
    o.hvWeight = uint8_t(pl.hv[q][j]);
    o.diagWeight = uint8_t(pl.dg[q][j]);
    o.marks[0] = o.marks[1] = o.marks[2] = o.marks[3] = 0;
    if (keep != nullptr) keep[x] = uint32_t(o.hvWeight) | uint32_t(o.strength) << 8 | uint32_t(o.diagWeight) << 16 | 0xFF000000u;
  }
  return 0;
}

int16_t QonEISDevelopDemosaicMV10::DevelopLineOneByOne(_QONEMV1xPIXEL* output, const _QONEMV10PPIXEL* const* table,
                                                       int32_t width, int32_t phase, uint32_t* keep) {
  uint16_t* w = window_.GetData();
  if (w == nullptr) return kFail;
  // Pass 1: the smoothed weights and strength of every pixel.
  for (int32_t x = 0; x < width; ++x) {
    int32_t hs = 0, hlo = 255, hhi = 0, ds = 0, dlo = 255, dhi = 0;
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx) {
        const _QONEMV10PPIXEL& p = table[dy][x + dx];
        hs += p.hvWeight;
        hlo = std::min<int32_t>(hlo, p.hvWeight);
        hhi = std::max<int32_t>(hhi, p.hvWeight);
        ds += p.diagWeight;
        dlo = std::min<int32_t>(dlo, p.diagWeight);
        dhi = std::max<int32_t>(dhi, p.diagWeight);
      }
    int32_t hv = (hs - hlo - hhi) / 7, dg = (ds - dlo - dhi) / 7;
    if (std::abs(hv - 128) < std::abs(dg - 128))
      hv = 128;
    else
      dg = 128;
    _QONEMV1xPIXEL& o = output[x];
    o.flat = 0;
    o.strength = QonEMVGapStrength(table, x);
    o.hvWeight = static_cast<uint8_t>(hv);
    o.diagWeight = static_cast<uint8_t>(dg);
  }
  // Pass 2: the 5 x 5 sample window moves one column per pixel.
  for (int32_t r = 0; r < 5; ++r)
    for (int32_t c = 0; c < 4; ++c) w[r * 5 + c + 1] = table[r - 2][c - 2].sample;
  const bool normalise = normalise_ != 0;
  for (int32_t x = 0; x < width; ++x) {
    for (int32_t r = 0; r < 5; ++r) {
      uint16_t* row = w + r * 5;
      row[0] = row[1];
      row[1] = row[2];
      row[2] = row[3];
      row[3] = row[4];
      row[4] = table[r - 2][x + 2].sample;
    }
    _QONEMV1xPIXEL& o = output[x];
    const int32_t hv = o.hvWeight, s = o.strength;
    const int64_t sample = w[12];
    int64_t blue = sample, green = sample, red = sample;
    uint8_t flat = 0, first = 0;
    switch (QonEDevelopPhaseAt(phase, x)) {
      case 0:
        green = Estimate(w, kT1A, kT1B, sample, hv, s, threshold_, normalise, &first);
        blue = Estimate(w, kT2A, kT2B, green, hv, s, threshold_, normalise, &flat);
        break;
      case 3:
        green = Estimate(w, kT1A, kT1B, sample, hv, s, threshold_, normalise, &first);
        red = Estimate(w, kT2A, kT2B, green, hv, s, threshold_, normalise, &flat);
        break;
      case 1:
        blue = Estimate(w, kT3A, kT3B, sample, hv, s, threshold_, normalise, &first);
        red = Estimate(w, kT4A, kT4B, sample, hv, s, threshold_, normalise, &flat);
        break;
      case 2:
        blue = Estimate(w, kT4A, kT4B, sample, hv, s, threshold_, normalise, &first);
        red = Estimate(w, kT3A, kT3B, sample, hv, s, threshold_, normalise, &flat);
        break;
      default:
        break;
    }
    o.blue = Clamp16(blue);
    o.green = Clamp16(green);
    o.red = Clamp16(red);
    o.flat = flat;
    o.marks[0] = o.marks[1] = o.marks[2] = o.marks[3] = 0;
    if (keep != nullptr) keep[x] = uint32_t(o.hvWeight) | uint32_t(o.strength) << 8 | uint32_t(o.diagWeight) << 16 | 0xFF000000u;
  }
  return 0;
}
