// The directional colour-difference demosaic.
#include "imaging/QonFDevelopRD.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "imaging/QonFDevelop.h"
#include "imaging/QonFDevelopRD_DIR.h"

namespace {

// One difference: value at (r1, c1) minus value at (r2, c2), offsets from
// the pixel (rows negative above).
struct Pair {
  int8_t r1, c1, r2, c2;
};
using Table = Pair[16];

// Green at a red or blue site.
constexpr Table kTG = {
    {-2, -1, -2, 0}, {-2, 1, -2, 0}, {0, -1, 0, -2}, {0, -1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 2}, {2, -1, 2, 0},
    {2, 1, 2, 0},    {-1, 0, -2, 0}, {-1, -2, 0, -2}, {-1, 0, 0, 0}, {-1, 2, 0, 2}, {1, -2, 0, -2}, {1, 0, 0, 0},
    {1, 2, 0, 2},    {1, 0, 2, 0},
};
// The other chroma colour at a red or blue site, against green.
constexpr Table kTD = {
    {-1, -1, -1, -2}, {-1, -1, -1, 0}, {-1, 1, -1, 0}, {-1, 1, -1, 2}, {1, -1, 1, -2}, {1, -1, 1, 0},
    {1, 1, 1, 0},     {1, 1, 1, 2},    {-1, -1, -2, -1}, {-1, 1, -2, 1}, {-1, -1, 0, -1}, {-1, 1, 0, 1},
    {1, -1, 0, -1},   {1, 1, 0, 1},    {1, -1, 2, -1},   {1, 1, 2, 1},
};
// At a green site: the colour of the horizontal neighbours...
constexpr Table kTH = {
    {-2, -1, -2, 0}, {-2, 1, -2, 0}, {0, -1, 0, -2}, {0, -1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 2}, {2, -1, 2, 0},
    {2, 1, 2, 0},    {-2, -1, -1, -1}, {-2, 1, -1, 1}, {0, -1, -1, -1}, {0, 1, -1, 1}, {0, -1, 1, -1}, {0, 1, 1, 1},
    {2, -1, 1, -1},  {2, 1, 1, 1},
};
// ... and of the vertical neighbours.
constexpr Table kTV = {
    {-1, -2, -1, -1}, {-1, 0, -1, -1}, {-1, 0, -1, 1}, {-1, 2, -1, 1}, {1, -2, 1, -1}, {1, 0, 1, -1},
    {1, 0, 1, 1},     {1, 2, 1, 1},    {-1, 0, -2, 0}, {-1, -2, 0, -2}, {-1, 0, 0, 0}, {-1, 2, 0, 2},
    {1, -2, 0, -2},   {1, 0, 0, 0},    {1, 2, 0, 2},    {1, 0, 2, 0},
};

// Batcher's odd-even merge sort of 16 values: 63 compare-exchanges.
struct SortNetwork {
  uint8_t pairs[63][2] = {};
  constexpr SortNetwork() {
    int n = 0;
    for (int p = 1; p < 16; p <<= 1)
      for (int k = p; k >= 1; k >>= 1)
        for (int j = k % p; j + k < 16; j += 2 * k)
          for (int i = 0; i < k && i + j + k < 16; ++i)
            if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) {
              pairs[n][0] = uint8_t(i + j);
              pairs[n][1] = uint8_t(i + j + k);
              ++n;
            }
  }
};
constexpr SortNetwork kNetwork;

// The comparators of the network that decide places 6 .. 9: the others
// are left out (nothing they do reaches those places).
struct SelectNetwork {
  uint8_t pairs[63][2] = {};
  int32_t count = 0;
  constexpr SelectNetwork() {
    bool need[16] = {};
    for (int i = 6; i < 10; ++i) need[i] = true;
    bool keep[63] = {};
    for (int k = 62; k >= 0; --k) {
      const int a = kNetwork.pairs[k][0], b = kNetwork.pairs[k][1];
      if (need[a] || need[b]) keep[k] = need[a] = need[b] = true;
    }
    for (int k = 0; k < 63; ++k)
      if (keep[k]) {
        pairs[count][0] = kNetwork.pairs[k][0];
        pairs[count][1] = kNetwork.pairs[k][1];
        ++count;
      }
  }
};
constexpr SelectNetwork kSelect;

uint16_t Clamp16(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, 65535)); }

// The colour-difference estimate E(T, base) at one pixel; at(r, c) reads
// the mosaic value at offsets (r, c). (The form with colour ratios.)
template <const Table& t, typename At>
int64_t Estimate(int64_t base, int32_t dir, int32_t g, const RDParam& p, const At& at) {
  int64_t d[16], sub[16];
  int64_t sh = 0, sv = 0, lo = 0, hi = 0;
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) {
    sub[i] = at(t[i].r2, t[i].c2);
    d[i] = at(t[i].r1, t[i].c1) - sub[i];
    (i < 8 ? sh : sv) += d[i];
    lo = i ? std::min(lo, d[i]) : d[i];
    hi = i ? std::max(hi, d[i]) : d[i];
  }
  const int64_t linear = (sv * dir + sh * (256 - dir)) / 2048;
  if (g == 255 || hi - lo < p.spreadThreshold) return base + linear;
  int64_t tagged[16];
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) {
    int64_t v = d[i];
    if (p.ratioFlag) v = v * std::max<int64_t>(base, 400) / std::max<int64_t>(sub[i], 400);
    tagged[i] = 2 * v + (i < 8 ? 0 : 1);
  }
  // The 7th to 10th largest (places 6 .. 9 of the ascending order too).
  for (int32_t k = 0; k < kSelect.count; ++k) {
    const auto& c = kSelect.pairs[k];
    const int64_t a = tagged[c[0]], b = tagged[c[1]];
    tagged[c[0]] = std::min(a, b);
    tagged[c[1]] = std::max(a, b);
  }
  int64_t sum = 0, weights = 0;
  for (int i = 6; i < 10; ++i) {
    const int64_t w = (tagged[i] & 1) ? dir : 256 - dir;
    sum += (tagged[i] >> 1) * w;
    weights += w;
  }
  const int64_t robust = weights != 0 ? sum / weights : linear;
  if (g == 0) return base + robust;
  return base + (robust * (255 - g) + linear * g) / 255;
}

// Pixels taken together by the line loops.
constexpr int32_t kLanes = 8;

int32_t RoundUp(int32_t v, int32_t m) { return (v + m - 1) / m * m; }

// Eight 32-bit lanes (the compiler splits them where vectors are
// narrower); the lane arithmetic is integer and exact on any width.
using Lanes = int32_t __attribute__((vector_size(32)));
using Lanes16 = uint16_t __attribute__((vector_size(16)));
using Lanes8 = uint8_t __attribute__((vector_size(8)));
using LanesF = double __attribute__((vector_size(64)));

[[gnu::always_inline]] inline void Load(Lanes& v, const uint16_t* p) {
  Lanes16 t;
  std::memcpy(&t, p, sizeof t);
  v = __builtin_convertvector(t, Lanes);
}
[[gnu::always_inline]] inline void Load(Lanes& v, const int32_t* p) { std::memcpy(&v, p, sizeof v); }
[[gnu::always_inline]] inline void Store(int32_t* p, const Lanes& v) { std::memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline void Load(Lanes& v, const uint8_t* p) {
  Lanes8 t;
  std::memcpy(&t, p, sizeof t);
  v = __builtin_convertvector(t, Lanes);
}
// The least and largest of three, lane by lane.
[[gnu::always_inline]] inline void Min3(Lanes& o, const Lanes& a, const Lanes& b, const Lanes& c) {
  o = a < b ? a : b;
  o = o < c ? o : c;
}
[[gnu::always_inline]] inline void Max3(Lanes& o, const Lanes& a, const Lanes& b, const Lanes& c) {
  o = a < b ? b : a;
  o = o < c ? c : o;
}
[[gnu::always_inline]] inline void Sort2(Lanes& a, Lanes& b) {
  const Lanes lo = a < b ? a : b, hi = a < b ? b : a;
  a = lo, b = hi;
}
// Lane-wise n / d truncated, for |n| < 2^31 and 0 < d < 2^11: the
// correctly rounded double quotient lies far closer to the true one than
// 1 / d, so its truncation is the integer quotient.
[[gnu::always_inline]] inline void Divide(Lanes& q, const Lanes& n, const Lanes& d) {
  const LanesF f = __builtin_convertvector(n, LanesF) / __builtin_convertvector(d, LanesF);
  q = __builtin_convertvector(f, Lanes);
}

static_assert(kLanes == 8);

// The network unrolled: every comparator names its two rows by constants.
template <size_t... K>
[[gnu::always_inline]] inline void Network(Lanes (&d)[16], std::index_sequence<K...>) {
  (Sort2(d[kSelect.pairs[K][0]], d[kSelect.pairs[K][1]]), ...);
}

// The estimates without colour ratios, kLanes pixels of one column parity
// px at once (pixel x = 2 (m + l) + px): est[l] = E(T, base) - base.
// planes[r][q]: mosaic row r - 2 relative to the line, its columns of
// padded index 2 k + q (column 2 k + q - 2) at k.
template <const Table& t>
[[gnu::always_inline]] inline void EstimateLanes(const uint16_t* const (&planes)[5][2], int32_t px, int32_t m,
                                                 const int32_t* dirs, const int32_t* gaps, int32_t spread,
                                                 int32_t* est) {
  Lanes d[16];
  for (int i = 0; i < 16; ++i) {
    const int32_t s1 = px + t[i].c1 + 2, s2 = px + t[i].c2 + 2;
    Lanes a, b;
    Load(a, planes[t[i].r1 + 2][s1 & 1] + m + (s1 >> 1));
    Load(b, planes[t[i].r2 + 2][s2 & 1] + m + (s2 >> 1));
    d[i] = a - b;
  }
  Lanes sh = d[0], sv = d[8], lo = d[0], hi = d[0];
  for (int i = 1; i < 8; ++i) sh += d[i], sv += d[i + 8];
  for (int i = 1; i < 16; ++i) lo = lo < d[i] ? lo : d[i], hi = hi < d[i] ? d[i] : hi;
  // Each difference doubled and tagged with its group (1 vertical).
  for (int i = 0; i < 16; ++i) d[i] = d[i] * 2 + (i < 8 ? 0 : 1);
  Network(d, std::make_index_sequence<size_t(kSelect.count)>{});
  Lanes dir, g;
  Load(dir, dirs);
  Load(g, gaps);
  const Lanes linear = (sv * dir + sh * (256 - dir)) / 2048;
  Lanes sum = {}, weights = {};
  for (int i = 6; i < 10; ++i) {
    const Lanes w = (d[i] & 1) != 0 ? dir : 256 - dir;
    sum += (d[i] >> 1) * w;
    weights += w;
  }
  const Lanes none = weights == 0;
  Lanes robust, blend;
  Divide(robust, sum, none ? 1 : weights);
  robust = none ? linear : robust;
  const Lanes k255 = {255, 255, 255, 255, 255, 255, 255, 255};
  Divide(blend, robust * (255 - g) + linear * g, k255);
  const Lanes useLinear = (g == 255) | (hi - lo < spread);
  Store(est, useLinear ? linear : blend);
}

}  // namespace

// The batch's planes and each thread's line memory.
struct QonFDevelopRD::Work {
  int32_t w = 0, h = 0;
  int32_t half = 0;   // entries of a value plane (padded)
  int32_t pairs = 0;  // pixels of one column parity, rounded up to kLanes
  int32_t span = 0;   // 2 * pairs: the columns the line loops cover
  int32_t first = 0;  // the row of plane 0
  std::unique_ptr<uint16_t[]> values;  // (kBatch + 4) x 2 x half
  std::unique_ptr<uint8_t[]> codes;    // (kBatch + 4) x 3 x span
  std::unique_ptr<int32_t[]> scratch;  // threads x scratchInts
  size_t scratchInts = 0;
  std::unique_ptr<DirectionPixel[]> out;  // kBatch x w

  uint16_t* Values(int32_t row, int32_t q) const {
    return values.get() + (size_t(row - first) * 2 + size_t(q)) * size_t(half);
  }
  uint8_t* Codes(int32_t row, int32_t k) const {
    return codes.get() + (size_t(row - first) * 3 + size_t(k)) * size_t(span);
  }
};

namespace {

uint16_t Sample(const DirectionPixel& p, int32_t ch) { return ch == 0 ? p.blue : ch == 1 ? p.green : p.red; }

// The planes of mosaic row j (rows beyond the frame two steps inward):
// each column's value in its own colour's sample, by column parity, and
// the three codes.
void MakePlanes(const QonFDevelopRD::Work& k, const DirectionPixel* src, int32_t j) {
  const int32_t w = k.w;
  uint16_t* v[2] = {k.Values(j, 0), k.Values(j, 1)};
  // Column c sits at padded index c + 2, the same parity.
  const int32_t ch[2] = {BayerSiteChannel(BayerSite(0, j)), BayerSiteChannel(BayerSite(1, j))};
  for (int32_t c = -2; c < w + 2; ++c) {
    const int32_t q = c & 1;
    v[q][(c + 2) >> 1] = Sample(src[DevelopMirror2(c, w)], ch[q]);
  }
  uint8_t* dir = k.Codes(j, 0);
  uint8_t* diag = k.Codes(j, 1);
  uint8_t* gap = k.Codes(j, 2);
  for (int32_t c = 0; c < w; ++c) dir[c] = src[c].direction, diag[c] = src[c].diagonal, gap[c] = src[c].gap;
}

// ThreadSanitizer builds take the baseline only: the load-time picker runs
// before the sanitizer's run time is up and crashes there.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define QON_RD_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QON_RD_CLONES
#endif

// One output line at row y from the planes of rows y - 2 .. y + 2; src is
// the line's own input row.
QON_RD_CLONES void MakeLine(const QonFDevelopRD::Work& k, const RDParam& prm, int32_t y, const DirectionPixel* src,
                            int32_t* scratch, DirectionPixel* out) {
  const int32_t w = k.w, span = k.span, pairs = k.pairs;
  // Column summaries at padded index c + 2 (columns -2 .. span + 1): the
  // sum, least and largest direction and diagonal codes of rows y - 1 ..
  // y + 1, and of rows y - 2 .. y + 2 the gap strengths' sum, how many
  // exceed 40 and their sum.
  const size_t cols = size_t(span) + 4;
  int32_t* col[9];
  for (int i = 0; i < 9; ++i) col[i] = scratch + size_t(i) * cols;
  int32_t* pdir = scratch + 9 * cols;
  int32_t* pdiag = pdir + span;
  int32_t* pgap = pdiag + span;
  int32_t* dirs[2] = {pgap + span, pgap + span + pairs};
  int32_t* gaps[2] = {dirs[1] + pairs, dirs[1] + 2 * pairs};
  int32_t* estA[2] = {gaps[1] + pairs, gaps[1] + 2 * pairs};
  int32_t* estB[2] = {estA[1] + pairs, estA[1] + 2 * pairs};

  const uint8_t* d1 = k.Codes(y - 1, 0);
  const uint8_t* d2 = k.Codes(y, 0);
  const uint8_t* d3 = k.Codes(y + 1, 0);
  const uint8_t* a1 = k.Codes(y - 1, 1);
  const uint8_t* a2 = k.Codes(y, 1);
  const uint8_t* a3 = k.Codes(y + 1, 1);
  const uint8_t* gr[5];
  for (int r = 0; r < 5; ++r) gr[r] = k.Codes(y - 2 + r, 2);
  const Lanes k40 = {40, 40, 40, 40, 40, 40, 40, 40};
  for (int32_t c = 0; c < span; c += kLanes) {
    Lanes p, q, r;
    Load(p, d1 + c), Load(q, d2 + c), Load(r, d3 + c);
    Store(col[0] + c + 2, p + q + r);
    Lanes lo, hi;
    Min3(lo, p, q, r), Max3(hi, p, q, r);
    Store(col[1] + c + 2, lo), Store(col[2] + c + 2, hi);
    Load(p, a1 + c), Load(q, a2 + c), Load(r, a3 + c);
    Store(col[3] + c + 2, p + q + r);
    Min3(lo, p, q, r), Max3(hi, p, q, r);
    Store(col[4] + c + 2, lo), Store(col[5] + c + 2, hi);
    Lanes sum = {}, n = {}, big = {};
    for (int rr = 0; rr < 5; ++rr) {
      Lanes v;
      Load(v, gr[rr] + c);
      const Lanes over = v > k40;  // -1 where v > 40
      sum += v, n -= over, big += over & v;
    }
    Store(col[6] + c + 2, sum);
    Store(col[7] + c + 2, n);
    Store(col[8] + c + 2, big);
  }
  // Columns beyond the line take the nearest column's summary.
  for (int i = 0; i < 9; ++i) {
    col[i][0] = col[i][1] = col[i][2];
    col[i][w + 2] = col[i][w + 3] = col[i][w + 1];
  }
  // Pass 1: each pixel's codes.
  const Lanes k7 = {7, 7, 7, 7, 7, 7, 7, 7}, k25 = {25, 25, 25, 25, 25, 25, 25, 25};
  for (int32_t x = 0; x < span; x += kLanes) {
    Lanes v[3][6];
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 6; ++i) Load(v[c][i], col[i] + x + 1 + c);
    const Lanes ds = v[0][0] + v[1][0] + v[2][0];
    const Lanes gs = v[0][3] + v[1][3] + v[2][3];
    Lanes dmin, dmax, gmin, gmax;
    Min3(dmin, v[0][1], v[1][1], v[2][1]), Max3(dmax, v[0][2], v[1][2], v[2][2]);
    Min3(gmin, v[0][4], v[1][4], v[2][4]), Max3(gmax, v[0][5], v[1][5], v[2][5]);
    Lanes dir, diag;
    Divide(dir, ds - dmin - dmax, k7);
    Divide(diag, gs - gmin - gmax, k7);
    const Lanes dd = dir - 128, ad = diag - 128;
    const Lanes diagonalWins = (dd < 0 ? -dd : dd) < (ad < 0 ? -ad : ad);
    Store(pdir + x, diagonalWins ? 128 : dir);
    Store(pdiag + x, diagonalWins ? diag : 128);
    Lanes sum = {}, n = {}, big = {};
    for (int c = 0; c < 5; ++c) {
      Lanes a, b, e;
      Load(a, col[6] + x + c), Load(b, col[7] + x + c), Load(e, col[8] + x + c);
      sum += a, n += b, big += e;
    }
    const Lanes few = n <= 5;
    Lanes g, m, part;
    Divide(g, sum, k25);
    Divide(m, big, few ? 1 : n);
    Divide(part, (9 - n) * sum, k25);
    const Lanes blended = (part + (n - 5) * m) >> 2;  // both terms at least 0 where used
    Store(pgap + x, few ? g : n >= 9 ? m : blended);
  }
  for (int32_t m0 = 0; m0 < pairs; m0 += kLanes)
    for (int32_t l = 0; l < kLanes; ++l) {
      const int32_t m = m0 + l;
      dirs[0][m] = pdir[2 * m], dirs[1][m] = pdir[2 * m + 1];
      gaps[0][m] = pgap[2 * m], gaps[1][m] = pgap[2 * m + 1];
    }

  // Pass 2: the missing colours, each column parity (one site kind) apart.
  const uint16_t* planes[5][2];
  for (int r = 0; r < 5; ++r) planes[r][0] = k.Values(y - 2 + r, 0), planes[r][1] = k.Values(y - 2 + r, 1);
  if (!prm.ratioFlag) {
    for (int32_t px = 0; px < 2; ++px) {
      const int32_t site = BayerSite(px, y);
      const bool chroma = site == 0 || site == 3;
      for (int32_t m0 = 0; m0 < pairs; m0 += kLanes) {
        if (chroma) {
          EstimateLanes<kTG>(planes, px, m0, dirs[px] + m0, gaps[px] + m0, prm.spreadThreshold, estA[px] + m0);
          EstimateLanes<kTD>(planes, px, m0, dirs[px] + m0, gaps[px] + m0, prm.spreadThreshold, estB[px] + m0);
        } else {
          EstimateLanes<kTV>(planes, px, m0, dirs[px] + m0, gaps[px] + m0, prm.spreadThreshold, estA[px] + m0);
          EstimateLanes<kTH>(planes, px, m0, dirs[px] + m0, gaps[px] + m0, prm.spreadThreshold, estB[px] + m0);
        }
        // The sample values: estA the first estimate, estB the second.
        Lanes base, first, second;
        Load(base, planes[2][px] + m0 + 1);
        Load(first, estA[px] + m0);
        Load(second, estB[px] + m0);
        first += base;
        second += chroma ? first : base;
        Store(estA[px] + m0, first < 0 ? 0 : first > 65535 ? 65535 : first);
        Store(estB[px] + m0, second < 0 ? 0 : second > 65535 ? 65535 : second);
      }
    }
  } else {
    for (int32_t x = 0; x < w; ++x) {
      auto at = [&planes, x](int32_t r, int32_t c) {
        const int32_t u = x + c + 2;
        return int64_t(planes[r + 2][u & 1][u >> 1]);
      };
      const int32_t px = x & 1, m = x >> 1;
      const int32_t dir = pdir[x], g = pgap[x];
      const int64_t own = at(0, 0);
      switch (BayerSite(x, y)) {
        case 0:
        case 3: {
          const int64_t green = Estimate<kTG>(own, dir, g, prm, at);
          estA[px][m] = Clamp16(green);
          estB[px][m] = Clamp16(Estimate<kTD>(green, dir, g, prm, at));
          break;
        }
        default:
          estA[px][m] = Clamp16(Estimate<kTV>(own, dir, g, prm, at));
          estB[px][m] = Clamp16(Estimate<kTH>(own, dir, g, prm, at));
          break;
      }
    }
  }
  // The pixels: the input's samples and marks, the new codes and colours.
  for (int32_t x = 0; x < w; ++x) {
    DirectionPixel p;
    std::memcpy(&p, src + x, sizeof p);
    p.direction = uint8_t(pdir[x]);
    p.diagonal = uint8_t(pdiag[x]);
    p.gap = uint8_t(pgap[x]);
    const int32_t px = x & 1, m = x >> 1;
    const uint16_t a = uint16_t(estA[px][m]), b = uint16_t(estB[px][m]);
    switch (BayerSite(x, y)) {
      case 3: p.green = a, p.blue = b; break;  // red
      case 0: p.green = a, p.red = b; break;   // blue
      case 1: p.blue = a, p.red = b; break;    // green on a red row: blue above and below
      default: p.blue = b, p.red = a; break;   // green on a blue row: red above and below
    }
    std::memcpy(out + x, &p, sizeof p);
  }
}

}  // namespace


QonFDevelopRD::QonFDevelopRD() = default;
QonFDevelopRD::~QonFDevelopRD() = default;

int16_t QonFDevelopRD::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, 0};
  PrepareFilterTables();
  return 0;
}

int16_t QonFDevelopRD::SetDefaultParam(void* block) {
  if (!block) return 0;
  const RDParam p{100, 0};
  std::memcpy(block, &p.spreadThreshold, 4);
  static_cast<uint8_t*>(block)[4] = p.ratioFlag;
  return 0;
}

int16_t QonFDevelopRD::CheckBitsPerPixel(int32_t bits) { return bits == 112 ? 0 : kFilterBadFormat; }

int16_t QonFDevelopRD::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                               const void* params) {
  if (!in) return kFilterFailed;
  if (in->reservedFlag) return kFilterRunRefused;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  if (params) {
    std::memcpy(&param_.spreadThreshold, params, 4);
    param_.ratioFlag = static_cast<const uint8_t*>(params)[4];
  } else {
    param_ = RDParam{100, 0};
  }
  if (out) *out = *in;
  FreeWork();
  line_ = batchStart_ = batchEnd_ = 0;
  pending_ = 0;
  if (const int16_t st = SetupBuffers(in, reader, 1)) return st;
  const int32_t w = in->width;
  threads_ = int64_t(w) * kBatch >= 16384 ? QonFDevelopRDWorkers::Threads() : 1;
  work_.reset(new (std::nothrow) Work);
  if (!work_ || !rows_.Allocate(w * int32_t(sizeof(DirectionPixel)), kBatch + 5, in->height)) {
    FreeWork();
    return kNoWorkLine;
  }
  Work& k = *work_;
  k.w = w, k.h = in->height;
  k.pairs = RoundUp((w + 1) / 2, kLanes);
  k.span = 2 * k.pairs;
  k.half = k.pairs + 4;
  k.scratchInts = 9 * (size_t(k.span) + 4) + 3 * size_t(k.span) + 8 * size_t(k.pairs);
  const size_t planes = kBatch + 4;
  k.values.reset(new (std::nothrow) uint16_t[planes * 2 * size_t(k.half)]());
  k.codes.reset(new (std::nothrow) uint8_t[planes * 3 * size_t(k.span)]());
  k.scratch.reset(new (std::nothrow) int32_t[size_t(threads_) * k.scratchInts]());
  k.out.reset(new (std::nothrow) DirectionPixel[size_t(kBatch) * size_t(w)]);
  if (!k.values || !k.codes || !k.scratch || !k.out) {
    FreeWork();
    return kNoWorkLine;
  }
  return 0;
}

void QonFDevelopRD::FreeWork() {
  work_.reset();
  rows_.Release();
}

int16_t QonFDevelopRD::EndRun() {
  FreeWork();
  return QonFBuffer::EndRun();
}

int16_t QonFDevelopRD::ProcessNextLine(void* lineContext, void* outLine) {
  const int32_t y = line_, w = run_.width, h = run_.height;
  if (!work_ || y >= h) return kFilterFailed;
  Work& k = *work_;
  if (y >= batchEnd_) {
    // A read that failed while an earlier batch was filled answers the
    // line that needs its row; the next call reads the row again.
    int32_t end = y;
    if (const int16_t st = rows_.ReadBatch(y, kBatch, reader_, lineContext, &pending_, &end)) return st;
    // The planes of rows y - 2 .. end + 1, then the lines.
    k.first = y - 2;
    QonFDevelopRDWorkers::Run(end - y + 4, threads_, [&](int32_t i, int32_t) {
      const int32_t j = y - 2 + i;
      MakePlanes(k, reinterpret_cast<const DirectionPixel*>(rows_.Row(DevelopMirror2(j, h))), j);
    });
    QonFDevelopRDWorkers::Run(end - y, threads_, [&](int32_t i, int32_t slot) {
      const auto* src = reinterpret_cast<const DirectionPixel*>(rows_.Row(DevelopMirror2(y + i, h)));
      MakeLine(k, param_, y + i, src, k.scratch.get() + size_t(slot) * k.scratchInts, k.out.get() + size_t(i) * w);
    });
    batchStart_ = y, batchEnd_ = end;
  }
  std::memcpy(outLine, k.out.get() + size_t(y - batchStart_) * size_t(w), sizeof(DirectionPixel) * size_t(w));
  ++line_;
  return 0;
}
