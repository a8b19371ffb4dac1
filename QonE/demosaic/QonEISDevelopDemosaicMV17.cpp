// The second MV17 stage.
#include "QonE/demosaic/QonEISDevelopDemosaicMV17.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "QonE/demosaic/QonEMVSetLanes.h"

namespace {

inline int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }
inline int64_t Floor64(int64_t v) { return v <= 64 ? 64 : v; }
inline uint16_t Clamp16(int64_t v) { return uint16_t(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

// The directional mean over T: the kernel's candidates fit 32 bits (values
// up to 65535, weights up to 1024, gradients below 2^20, at most four).
template <class T>
[[gnu::always_inline]] inline QonEMV17Mean Mean(int32_t n, const T* value, const T* second, const T* gradient, const bool* extra,
                  int32_t threshold, int32_t required) {
  QonEMV17Mean r;
  T sv = 0, s2 = 0, sg = 0;
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i)
    if (gradient[i] <= threshold && (extra == nullptr || extra[i])) {
      ++count;
      sv += value[i];
      if (second) s2 += second[i];
      sg += gradient[i];
    }
  r.accepted = count;
  if (count >= required && count > 0) {
    // Constant divisors for the counts there are.
    switch (count) {
      case 1: r.value = sv, r.second = s2, r.gradient = sg; break;
      case 2: r.value = sv / 2, r.second = s2 / 2, r.gradient = sg / 2; break;
      case 3: r.value = sv / 3, r.second = s2 / 3, r.gradient = sg / 3; break;
      case 4: r.value = sv / 4, r.second = s2 / 4, r.gradient = sg / 4; break;
      default: r.value = sv / count, r.second = s2 / count, r.gradient = sg / count; break;
    }
    return r;
  }
  T sw = 0, least = 0;
  sv = s2 = 0;
  for (int32_t i = 0; i < n; ++i) {
    const T den = gradient[i] > threshold ? gradient[i] : T(threshold);
    T wi;
    if constexpr (sizeof(T) == 4) {
      // 16384 / den in single precision truncates to the integer quotient
      // for den below 2^24: a quotient that is no integer lies at least
      // 1 / den from one, the rounding error at most 2^-10 / den.
      wi = T(16384.0f / float(den));
    } else {
      wi = 16384 / den;
    }
    if (wi < 2) wi = 1;
    sw += wi;
    sv += wi * value[i];
    if (second) s2 += wi * second[i];
    if (i == 0 || gradient[i] < least) least = gradient[i];
  }
  if constexpr (sizeof(T) == 4) {
    // Non-negative sums below 2^31 over weights: double division truncates
    // to the integer quotient (see QonEMVScaleDifferences).
    const double w = double(sw);
    r.value = int64_t(double(sv) / w);
    r.second = int64_t(double(s2) / w);
  } else {
    r.value = sv / sw;
    r.second = s2 / sw;
  }
  r.gradient = least;
  return r;
}

// One compare-exchange of a sorting network, branch-free.
[[gnu::always_inline]] inline void Order(int64_t& a, int64_t& b) {
  const int64_t lo = a < b ? a : b, hi = a < b ? b : a;
  a = lo;
  b = hi;
}

// The robust colour difference of the sets whose differences dd spread by
// q or more.
[[gnu::noinline]] int64_t SpreadDifference(const int32_t dd[8], const int32_t subtracted[8], int64_t z, int64_t q) {
  // The earliest largest and smallest; equal first two make the second the
  // smallest, so that eight equal differences still name two different ones.
  int64_t sum = dd[0];
  int32_t hi = 0, lo = 0, hv = dd[0], lv = dd[0];
  for (int32_t i = 1; i < 8; ++i) {
    sum += dd[i];
    if (dd[i] > hv) hv = dd[i], hi = i;
    if (dd[i] < lv) lv = dd[i], lo = i;
  }
  if (lo == 0 && dd[1] == dd[0]) lo = 1;
  if (int64_t(hv) - lv < q) return z + sum / 8;

  // Ratio forms; products of a difference and a level need 64 bits.
  const int64_t zf = Floor64(z);
  int64_t e[8];
  if (zf < (int64_t(1) << 32)) {
    QonEMVScaleDifferences(dd, subtracted, zf, e);
  } else {
    for (int32_t i = 0; i < 8; ++i) e[i] = int64_t(dd[i]) * zf / Floor64(subtracted[i]);
  }
  // The six others, in order between two sentinels (hi and lo differ: the
  // spread is positive). Dropping one largest and one smallest of a set
  // leaves its next order statistics, so the trimmed sets are e[2..5] and
  // e[3..4].
  int64_t s6 = -e[hi] - e[lo];
  for (int32_t i = 0; i < 8; ++i) s6 += e[i];
  e[hi] = INT64_MAX;
  e[lo] = INT64_MIN;
  // A sorting network of 19 compare-exchanges over registers.
  int64_t v0 = e[0], v1 = e[1], v2 = e[2], v3 = e[3], v4 = e[4], v5 = e[5], v6 = e[6], v7 = e[7];
  Order(v0, v2), Order(v1, v3), Order(v4, v6), Order(v5, v7);
  Order(v0, v4), Order(v1, v5), Order(v2, v6), Order(v3, v7);
  Order(v0, v1), Order(v2, v3), Order(v4, v5), Order(v6, v7);
  Order(v2, v4), Order(v3, v5);
  Order(v1, v4), Order(v3, v6);
  Order(v1, v2), Order(v3, v4), Order(v5, v6);
  (void)v0;
  (void)v7;
  if (v6 - v1 < q) return z + s6 / 6;
  if (v5 - v2 < q) return z + (s6 - v1 - v6) / 4;
  return z + (v3 + v4) / 2;
}

// The differences d0 (1..4), d1 (5..8) of words whose subtrahends are
// sub0, sub1: the mean of all eight when they spread by less than q, inline
// and in registers; else SpreadDifference.
[[gnu::always_inline]] inline int64_t RobustDifference(__m128i d0, __m128i d1, __m128i sub0, __m128i sub1, int64_t z,
                                                       int32_t strength, int32_t spread) {
  const int64_t q = int64_t(spread) + int64_t(strength) * 4095 / 255;
  int32_t sum = 0, range = 0;
  QonEMVSumAndSpread(d0, d1, &sum, &range);
  if (range < q) return z + sum / 8;
  alignas(16) int32_t d[8], sub[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(d), d0);
  _mm_store_si128(reinterpret_cast<__m128i*>(d + 4), d1);
  _mm_store_si128(reinterpret_cast<__m128i*>(sub), sub0);
  _mm_store_si128(reinterpret_cast<__m128i*>(sub + 4), sub1);
  return SpreadDifference(d, sub, z, q);
}

inline int64_t RobustDifference(const int32_t minuend[8], const int32_t subtracted[8], int64_t z, int32_t strength,
                                int32_t spread) {
  const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(subtracted));
  const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(subtracted + 4));
  return RobustDifference(_mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(minuend)), s0),
                          _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(minuend + 4)), s1), s0, s1, z,
                          strength, spread);
}

// One entry of a difference set: the minuend word at (dx, dy) less the
// subtracted word at (sx, sy). Words: 0 green, 1 the colour called red in
// the tables (the site's own chroma at red and blue sites, the row's colour
// at green sites), 2 the colour called blue.
struct DiffEntry {
  int8_t mx, my, mw, sx, sy, sw;
};
using DiffSet = DiffEntry[8];

constexpr int8_t kG = 0, kR = 1, kB = 2;

// Green at a red site: horizontal, vertical.
constexpr DiffSet kGreenH = {{-1, -2, kG, 0, -2, kR}, {1, -2, kG, 0, -2, kR}, {-1, 0, kG, -2, 0, kR},
                             {-1, 0, kG, 0, 0, kR},   {1, 0, kG, 0, 0, kR},   {1, 0, kG, 2, 0, kR},
                             {-1, 2, kG, 0, 2, kR},   {1, 2, kG, 0, 2, kR}};
constexpr DiffSet kGreenV = {{0, -1, kG, 0, -2, kR}, {-2, -1, kG, -2, 0, kR}, {0, -1, kG, 0, 0, kR},
                             {2, -1, kG, 2, 0, kR},  {-2, 1, kG, -2, 0, kR},  {0, 1, kG, 0, 0, kR},
                             {2, 1, kG, 2, 0, kR},   {0, 1, kG, 0, 2, kR}};
// The diagonal colour at a red site: horizontal, vertical.
constexpr DiffSet kDiagH = {{-1, -1, kB, -2, -1, kG}, {-1, -1, kB, 0, -1, kG}, {1, -1, kB, 0, -1, kG},
                            {1, -1, kB, 2, -1, kG},   {-1, 1, kB, -2, 1, kG},  {-1, 1, kB, 0, 1, kG},
                            {1, 1, kB, 0, 1, kG},     {1, 1, kB, 2, 1, kG}};
constexpr DiffSet kDiagV = {{-1, -1, kB, -1, -2, kG}, {1, -1, kB, 1, -2, kG}, {-1, -1, kB, -1, 0, kG},
                            {1, -1, kB, 1, 0, kG},    {-1, 1, kB, -1, 0, kG}, {1, 1, kB, 1, 0, kG},
                            {-1, 1, kB, -1, 2, kG},   {1, 1, kB, 1, 2, kG}};
// The colour of a green site's vertical neighbours: horizontal, vertical.
constexpr DiffSet kColumnH = {{-2, -1, kB, -1, -1, kG}, {0, -1, kB, -1, -1, kG}, {0, -1, kB, 1, -1, kG},
                              {2, -1, kB, 1, -1, kG},   {-2, 1, kB, -1, 1, kG},  {0, 1, kB, -1, 1, kG},
                              {0, 1, kB, 1, 1, kG},     {2, 1, kB, 1, 1, kG}};
constexpr DiffSet kColumnV = {{0, -1, kB, 0, -2, kG}, {-2, -1, kB, -2, 0, kG}, {0, -1, kB, 0, 0, kG},
                              {2, -1, kB, 2, 0, kG},  {-2, 1, kB, -2, 0, kG},  {0, 1, kB, 0, 0, kG},
                              {2, 1, kB, 2, 0, kG},   {0, 1, kB, 0, 2, kG}};
// The colour of a green site's horizontal neighbours: horizontal, vertical.
constexpr DiffSet kRowH = {{-1, -2, kR, 0, -2, kG}, {1, -2, kR, 0, -2, kG}, {-1, 0, kR, -2, 0, kG},
                           {-1, 0, kR, 0, 0, kG},   {1, 0, kR, 0, 0, kG},   {1, 0, kR, 2, 0, kG},
                           {-1, 2, kR, 0, 2, kG},   {1, 2, kR, 0, 2, kG}};
constexpr DiffSet kRowV = {{-1, -2, kR, -1, -1, kG}, {1, -2, kR, 1, -1, kG}, {-1, 0, kR, -1, -1, kG},
                           {1, 0, kR, 1, -1, kG},    {-1, 0, kR, -1, 1, kG}, {1, 0, kR, 1, 1, kG},
                           {-1, 2, kR, -1, 1, kG},   {1, 2, kR, 1, 1, kG}};

// The window around one pixel; Swapped exchanges red and blue.
template <bool Swapped>
struct Window {
  const _QONEMV16PPIXEL* const* t;
  int32_t x;
  static constexpr bool swapped = Swapped;
  const _QONEMV16PPIXEL& At(int32_t dx, int32_t dy) const { return t[dy][x + dx]; }
  int32_t S(int32_t dx, int32_t dy) const { return At(dx, dy).sample; }
  int32_t Word(int32_t dx, int32_t dy, int32_t w) const {
    const _QONEMV16PPIXEL& p = At(dx, dy);
    if (w == kG) return p.green;
    return (w == kR) != Swapped ? p.red : p.blue;
  }
};

// The difference set is a template argument so that its offsets are
// constants of the unrolled gather.
// The words of a set, straight into vector lanes.
template <const DiffSet& set, bool Swapped, size_t... I>
inline void GatherSet(const Window<Swapped>& win, __m128i* m, __m128i* s, std::index_sequence<I...>) {
  ((*m = _mm_insert_epi16(*m, win.Word(set[I].mx, set[I].my, set[I].mw), int(I))), ...);
  ((*s = _mm_insert_epi16(*s, win.Word(set[I].sx, set[I].sy, set[I].sw), int(I))), ...);
}

template <const DiffSet& set, bool Swapped>
[[gnu::always_inline]] inline int64_t Robust(const Window<Swapped>& win, int64_t z, int32_t strength,
                                             int32_t spread) {
  __m128i m = _mm_setzero_si128(), s = m;
  GatherSet<set>(win, &m, &s, std::make_index_sequence<8>());
  const __m128i zero = _mm_setzero_si128();
  const __m128i s0 = _mm_unpacklo_epi16(s, zero), s1 = _mm_unpackhi_epi16(s, zero);
  return RobustDifference(_mm_sub_epi32(_mm_unpacklo_epi16(m, zero), s0), _mm_sub_epi32(_mm_unpackhi_epi16(m, zero), s1),
                          s0, s1, z, strength, spread);
}

// The row/column blend of the two robust differences, then the blend with
// the directional estimate by its weight.
template <const DiffSet& h, const DiffSet& v, bool Swapped>
int64_t Estimate(const Window<Swapped>& win, int64_t z, int64_t directional, int64_t a, int32_t k, int32_t m,
                 int32_t spread) {
  if (a >= 256) return directional;
  const int64_t eh = Robust<h>(win, z, k, spread);
  const int64_t ev = m > 0 ? Robust<v>(win, z, k, spread) : 0;
  int64_t e = (eh * (256 - m) + ev * m) / 256;
  if (a >= 1) e = ((256 - a) * e + a * directional) / 256;
  return e;
}

// The ratio alternative: at four neighbouring green sites j an estimate of
// the wanted colour from two candidates each (value, gradient), the sites'
// gradients raised by |level - S(j)|, then their mean over the sites.
struct RatioSites {
  int32_t green[4];
  int32_t colour[4];
  int32_t gradient[4];
  bool any[4];
};

QonEMV17Mean RatioMean(RatioSites* r, const int32_t cand[4][2][2], const int32_t sj[4], int64_t level,
                       int32_t threshold) {
  for (int32_t j = 0; j < 4; ++j) {
    const int32_t v[2] = {cand[j][0][0], cand[j][1][0]};
    const int32_t g[2] = {cand[j][0][1], cand[j][1][1]};
    const QonEMV17Mean o = Mean<int32_t>(2, v, nullptr, g, nullptr, threshold, 1);
    r->green[j] = sj[j];
    r->colour[j] = int32_t(o.value);
    r->gradient[j] = int32_t(o.gradient + Abs64(level - sj[j]));
    r->any[j] = o.accepted >= 1;
  }
  return Mean<int32_t>(4, r->green, r->colour, r->gradient, r->any, threshold, 3);
}

struct Classes {
  int32_t k;  // step strength
  int32_t m;  // row/column class
};

// Red site, or blue site with swapped set. Writes green and the diagonal colour.
template <bool Swapped>
void ChromaSite(const Window<Swapped>& w, const Classes& cl, int32_t spread, int32_t t, _QONEMV1xPIXEL* out) {
  const int32_t s = w.S(0, 0);
  const int32_t k = cl.k;
  const bool directional = k < 192;
  int64_t gs = 0, gG = 0, a = 0;
  if (directional) {
    const int32_t u = w.S(0, -1), d = w.S(0, 1), l = w.S(-1, 0), e = w.S(1, 0);
    const int32_t v[4] = {u, l, e, d};
    const int32_t g[4] = {std::abs(u - d) + std::abs(s - w.S(0, -2)), std::abs(l - e) + std::abs(s - w.S(-2, 0)),
                          std::abs(l - e) + std::abs(s - w.S(2, 0)), std::abs(u - d) + std::abs(s - w.S(0, 2))};
    const QonEMV17Mean mg = Mean<int32_t>(4, v, nullptr, g, nullptr, t, 3);
    gs = mg.value;
    gG = mg.gradient;
    a = QonEMV17BlendWeight(gG, k);
  }
  const int64_t green = Estimate<kGreenH, kGreenV>(w, s, gs, a, k, cl.m, spread);

  int64_t os = 0, b = 0;
  if (directional) {
    const int32_t nw = w.S(-1, -1), ne = w.S(1, -1), se = w.S(1, 1), sw = w.S(-1, 1);
    const int32_t v[4] = {nw, ne, se, sw};
    const int32_t g[4] = {std::abs(s - w.S(-2, -2)) + std::abs(nw - se), std::abs(s - w.S(2, -2)) + std::abs(ne - sw),
                          std::abs(s - w.S(2, 2)) + std::abs(nw - se), std::abs(s - w.S(-2, 2)) + std::abs(sw - ne)};
    const QonEMV17Mean mo = Mean<int32_t>(4, v, nullptr, g, nullptr, t, 3);
    os = mo.value;
    int64_t gO = mo.gradient;
    if (mo.accepted < 3) {
      // Green neighbours above, left, right and below, each with the two
      // diagonal-colour samples beside it.
      const int32_t sj[4] = {w.S(0, -1), w.S(-1, 0), w.S(1, 0), w.S(0, 1)};
      const int32_t cand[4][2][2] = {
          {{nw, std::abs(sj[0] - w.S(-2, -1)) + std::abs(nw - ne)},
           {ne, std::abs(sj[0] - w.S(2, -1)) + std::abs(nw - ne)}},
          {{nw, std::abs(sj[1] - w.S(-1, -2)) + std::abs(nw - sw)},
           {sw, std::abs(nw - sw) + std::abs(sj[1] - w.S(-1, 2))}},
          {{ne, std::abs(sj[2] - w.S(1, -2)) + std::abs(ne - se)},
           {se, std::abs(ne - se) + std::abs(sj[2] - w.S(1, 2))}},
          {{sw, std::abs(sj[3] - w.S(-2, 1)) + std::abs(sw - se)},
           {se, std::abs(sj[3] - w.S(2, 1)) + std::abs(sw - se)}},
      };
      RatioSites rs;
      const QonEMV17Mean mr = RatioMean(&rs, cand, sj, gs, t);
      if (gO + 4 * k > mr.gradient + gG) {
        os = QonEMV17RatioTransfer(mr.second, gs, mr.value);
        gO = mr.gradient + gG;
      }
    }
    b = QonEMV17BlendWeight(gO, k);
  }
  const int64_t other = Estimate<kDiagH, kDiagV>(w, green, os, b, k, cl.m, spread);
  out->green = Clamp16(green);
  (w.swapped ? out->red : out->blue) = Clamp16(other);
}

// One missing colour of a green site: vertical (the colour above and
// below) or horizontal (left and right).
template <bool vertical, bool Swapped>
int64_t GreenSiteColour(const Window<Swapped>& w, const Classes& cl, int32_t spread, int32_t t) {
  const int32_t g = w.S(0, 0);
  const int32_t k = cl.k;
  int64_t vs = 0, b = 0;
  if (k < 192) {
    // (dx, dy) of one step along the direction.
    const int32_t sx = vertical ? 0 : 1, sy = vertical ? 1 : 0;
    const int32_t p = w.S(-sx, -sy), n = w.S(sx, sy);
    const int32_t v[2] = {p, n};
    const int32_t gr[2] = {std::abs(g - w.S(-2 * sx, -2 * sy)) + std::abs(p - n),
                           std::abs(p - n) + std::abs(g - w.S(2 * sx, 2 * sy))};
    const QonEMV17Mean md = Mean<int32_t>(2, v, nullptr, gr, nullptr, t, 2);
    vs = md.value;
    int64_t gV = md.gradient;
    if (md.accepted < 2) {
      // The diagonal green sites, each with the two samples of the colour
      // beside it: left and right for the vertical colour, above and below
      // for the horizontal one.
      static constexpr int32_t kDiag[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      const int32_t ax = vertical ? 1 : 0, ay = vertical ? 0 : 1;
      int32_t sj[4];
      int32_t cand[4][2][2];
      for (int32_t j = 0; j < 4; ++j) {
        const int32_t jx = kDiag[j][0], jy = kDiag[j][1];
        sj[j] = w.S(jx, jy);
        const int32_t c0 = w.S(jx - ax, jy - ay), c1 = w.S(jx + ax, jy + ay);
        cand[j][0][0] = c0;
        cand[j][0][1] = std::abs(sj[j] - w.S(jx - 2 * ax, jy - 2 * ay)) + std::abs(c0 - c1);
        cand[j][1][0] = c1;
        cand[j][1][1] = std::abs(sj[j] - w.S(jx + 2 * ax, jy + 2 * ay)) + std::abs(c0 - c1);
      }
      RatioSites rs;
      const QonEMV17Mean mr = RatioMean(&rs, cand, sj, g, t);
      if (gV + 4 * k > mr.gradient) {
        vs = QonEMV17RatioTransfer(mr.second, g, mr.value);
        gV = mr.gradient;
      }
    }
    b = QonEMV17BlendWeight(gV, k);
  }
  if constexpr (vertical)
    return Estimate<kColumnH, kColumnV>(w, g, vs, b, k, cl.m, spread);
  else
    return Estimate<kRowH, kRowV>(w, g, vs, b, k, cl.m, spread);
}

}  // namespace

QonEMV17Mean QonEMV17DirectionalMean(int32_t n, const int64_t* value, const int64_t* second, const int64_t* gradient,
                                     const bool* extra, int32_t threshold, int32_t required) {
  return Mean(n, value, second, gradient, extra, threshold, required);
}

int64_t QonEMV17RobustDifference(const int32_t minuend[8], const int32_t subtracted[8], int64_t z, int32_t strength,
                                 int32_t spread) {
  return RobustDifference(minuend, subtracted, z, strength, spread);
}

int64_t QonEMV17BlendWeight(int64_t gradient, int32_t strength) { return (1184 - gradient) * 256 / 1024 - strength; }

int64_t QonEMV17RatioTransfer(int64_t value, int64_t to, int64_t from) { return value * Floor64(to) / Floor64(from); }

void QonEISDevelopDemosaicMV17::DevelopPixel(_QONEMV1xPIXEL* out, const _QONEMV16PPIXEL* const* table, int32_t x,
                                             int32_t phase) {
  CopyInput(table[0][x], out);
  if (out->flat) return;
  SmoothAnalysis(table, x, out);
  if (phase < 0 || phase > 3) return;
  const Classes cl = {out->strength, out->hvWeight};
  const int32_t spread = t1_, threshold = t2_;
  if (phase == 0 || phase == 3) {
    if (phase == 0)
      ChromaSite(Window<false>{table, x}, cl, spread, threshold, out);
    else
      ChromaSite(Window<true>{table, x}, cl, spread, threshold, out);
    return;
  }
  // Green site: at phase 1 the column's colour is blue and the row's red.
  if (phase == 1) {
    const Window<false> w{table, x};
    out->blue = Clamp16(GreenSiteColour<true>(w, cl, spread, threshold));
    out->red = Clamp16(GreenSiteColour<false>(w, cl, spread, threshold));
  } else {
    const Window<true> w{table, x};
    out->red = Clamp16(GreenSiteColour<true>(w, cl, spread, threshold));
    out->blue = Clamp16(GreenSiteColour<false>(w, cl, spread, threshold));
  }
}
