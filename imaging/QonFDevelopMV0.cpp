// The MV0 demosaic.
#include "imaging/QonFDevelopMV0.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/QonFDevelop.h"
#include "imaging/QonFDevelopRD_DIR.h"

namespace {

// One colour difference: the estimated colour's sample at (r1, c1) minus
// the reference colour's sample at (r2, c2), offsets from the pixel.
struct Pair {
  int8_t r1, c1, r2, c2;
};
using Set = Pair[8];

// The eight pairs of each shape, by the row of their midpoint, then its
// column. Along the rows, through the pixel's own row and two rows away:
constexpr Set kRowsCentre = {{-2, -1, -2, 0}, {-2, 1, -2, 0}, {0, -1, 0, -2}, {0, -1, 0, 0},
                             {0, 1, 0, 0},    {0, 1, 0, 2},   {2, -1, 2, 0},  {2, 1, 2, 0}};
// Along the columns, through the pixel's own column and two columns away.
constexpr Set kColumnsCentre = {{-1, 0, -2, 0}, {-1, -2, 0, -2}, {-1, 0, 0, 0}, {-1, 2, 0, 2},
                                {1, -2, 0, -2}, {1, 0, 0, 0},    {1, 2, 0, 2},  {1, 0, 2, 0}};
// Along the rows above and below, the estimated colour beside the column.
constexpr Set kRowsBeside = {{-1, -1, -1, -2}, {-1, -1, -1, 0}, {-1, 1, -1, 0}, {-1, 1, -1, 2},
                             {1, -1, 1, -2},   {1, -1, 1, 0},   {1, 1, 1, 0},   {1, 1, 1, 2}};
// Along the columns left and right, the estimated colour beside the row.
constexpr Set kColumnsBeside = {{-1, -1, -2, -1}, {-1, 1, -2, 1}, {-1, -1, 0, -1}, {-1, 1, 0, 1},
                                {1, -1, 0, -1},   {1, 1, 0, 1},   {1, -1, 2, -1},  {1, 1, 2, 1}};
// Along the rows above and below, the estimated colour in the column.
constexpr Set kRowsOver = {{-1, -2, -1, -1}, {-1, 0, -1, -1}, {-1, 0, -1, 1}, {-1, 2, -1, 1},
                           {1, -2, 1, -1},   {1, 0, 1, -1},   {1, 0, 1, 1},   {1, 2, 1, 1}};
// Along the columns left and right, the estimated colour in the row.
constexpr Set kColumnsOver = {{-2, -1, -1, -1}, {-2, 1, -1, 1}, {0, -1, -1, -1}, {0, 1, -1, 1},
                              {0, -1, 1, -1},   {0, 1, 1, 1},   {2, -1, 1, -1},  {2, 1, 1, 1}};

static_assert(offsetof(DirectionPixel, blue) == 0 && offsetof(DirectionPixel, green) == 2 &&
              offsetof(DirectionPixel, red) == 4);

uint16_t Clamp16(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, 65535)); }
uint32_t Own(const DirectionPixel& p, int32_t ch) { return ch == 0 ? p.blue : ch == 1 ? p.green : p.red; }
void PutOwn(DirectionPixel& p, int32_t ch, uint32_t v) {
  (ch == 0 ? p.blue : ch == 1 ? p.green : p.red) = uint16_t(v);
}

// ref plus the robust mean of eight differences d with reference samples r
// (tolerance t widened by the gap strength g). The samples are 16-bit, so
// the differences and their sum fit 32 bits; the scaled ones need 64 (ref
// may be an unclamped estimate).
int64_t RobustMean(const int32_t d[8], const int32_t r[8], int64_t ref, int32_t g, int32_t t) {
  // The first least (but index 1 before index 0 on a tie) and the first
  // greatest.
  int32_t sum = d[0] + d[1];
  int32_t lo = d[1] <= d[0], hi = d[1] > d[0];
  int32_t least = d[lo], most = d[hi];
  for (int i = 2; i < 8; ++i) {
    sum += d[i];
    lo = d[i] < least ? i : lo, least = std::min(least, d[i]);
    hi = d[i] > most ? i : hi, most = std::max(most, d[i]);
  }
  const int32_t mean8 = sum / 8;
  // The gap strength's widening, none for g <= 0 or |mean8| >= 510 (g is
  // a mean of 8-bit strengths: the products fit 32 bits).
  const uint32_t spare = uint32_t(std::max(510 - std::abs(mean8), 0)), gg = uint32_t(std::max(g, 0));
  const int64_t th = int64_t(t) + int64_t(gg * spare / 510 * 4087 / 255);
  if (most - least < th) return ref + mean8;
  // Scaled to the site's level; the two extremes dropped.
  // In doubles: the product is exact and the quotient's error (below 1e-8)
  // is far from the next integer (at least 1 / 65535 away), so the
  // truncation equals the integer division's. All eight are scaled (the
  // loop has no branch), then the six kept are taken.
  const double level = double(std::max<int64_t>(ref, 256));
  int64_t scaled[8];
#if defined(__SSE2__)
  if (ref < (int64_t(1) << 23)) {
    // Two at a time: below 2^23 the quotients are below 2^31 in size, so
    // the 32-bit truncation holds them.
    const __m128d lv = _mm_set1_pd(level), least = _mm_set1_pd(256.0);
    for (int i = 0; i < 8; i += 2) {
      const __m128d di = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + i)));
      const __m128d ri = _mm_max_pd(_mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + i))), least);
      const __m128i q = _mm_cvttpd_epi32(_mm_div_pd(_mm_mul_pd(di, lv), ri));
      scaled[i] = _mm_cvtsi128_si32(q);
      scaled[i + 1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(q, 1));
    }
  } else
#endif
  {
    for (int i = 0; i < 8; ++i) scaled[i] = int64_t(double(d[i]) * level / std::max(double(r[i]), 256.0));
  }
  // The six kept, in order: the two extremes (never the same index) a < b
  // are stepped over.
  const int32_t a = std::min(lo, hi), b = std::max(lo, hi);
  int64_t v[6];
  for (int j = 0; j < 6; ++j) v[j] = scaled[j + (j >= a) + (j >= b - 1)];
  // The six sorted (a network of twelve exchanges, no branch): the levels
  // below need only their sum and their two least and two greatest.
  auto exchange = [&v](int i, int j) {
    const int64_t swap = (v[i] ^ v[j]) & -int64_t(v[j] < v[i]);
    v[i] ^= swap, v[j] ^= swap;
  };
  exchange(0, 5), exchange(1, 3), exchange(2, 4);
  exchange(1, 2), exchange(3, 4);
  exchange(0, 3), exchange(2, 5);
  exchange(0, 1), exchange(2, 3), exchange(4, 5);
  exchange(1, 2), exchange(3, 4);
  const int64_t sum6 = v[0] + v[1] + v[2] + v[3] + v[4] + v[5];
  const int64_t sum4 = sum6 - v[0] - v[5];
  if (v[5] - v[0] < th) return ref + sum6 / 6;
  if (v[4] - v[1] < th) return ref + sum4 / 4;
  return ref + (sum4 - v[1] - v[4]) / 2;
}

// The blended estimate of one colour: ref plus the robust means of the
// row set and the column set, weighted by the direction code.
template <const Set& rowsSet, const Set& columnsSet, typename At>
int64_t Estimate(int64_t ref, int32_t code, int32_t g, int32_t t, const At& at) {
  int32_t d[8], r[8];
  for (int i = 0; i < 8; ++i) {
    r[i] = at(rowsSet[i].r2, rowsSet[i].c2);
    d[i] = at(rowsSet[i].r1, rowsSet[i].c1) - r[i];
  }
  const int64_t eh = RobustMean(d, r, ref, g, t);
  if (code == 0) return eh;
  for (int i = 0; i < 8; ++i) {
    r[i] = at(columnsSet[i].r2, columnsSet[i].c2);
    d[i] = at(columnsSet[i].r1, columnsSet[i].c1) - r[i];
  }
  const int64_t ev = RobustMean(d, r, ref, g, t);
  return (eh * (256 - code) + ev * code) / 256;
}

}  // namespace

int16_t QonFDevelopMV0::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, 0};
  PrepareFilterTables();
  return 0;
}

int16_t QonFDevelopMV0::SetDefaultParam(void* block) {
  if (block) std::memcpy(block, &kDefaults, sizeof kDefaults);
  return 0;
}

int16_t QonFDevelopMV0::CheckBitsPerPixel(int32_t bits) { return bits == 112 ? 0 : kFilterBadFormat; }

int16_t QonFDevelopMV0::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                                const void* params) {
  if (!in) return kFilterFailed;
  if (in->reservedFlag) return kFilterRunRefused;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  param_ = kDefaults;
  if (params) std::memcpy(&param_, params, sizeof param_);
  if (out) *out = *in;
  line_ = 0;
  batches_.Stop();  // before the window's lines go
  const int32_t threads = in->width >= kThreadedWidth && in->height > 1 ? QonFDevelopMV0Workers::DefaultThreads() : 1;
  batched_ = threads > 1;
  // Each line reads two rows either side.
  if (const int16_t st = SetupBuffers(in, reader, batched_ ? QonFDevelopMV0Batches::WindowFor(kBatchLines) : 5))
    return st;
  const size_t w = size_t(std::max(in->width, 1));
  if (batched_)
    batched_ = batches_.Start(
        kBatchLines, w * sizeof(DirectionPixel), in->height, threads,
        [this](uint8_t* const* win, int32_t n, int32_t wy, int32_t y, uint8_t* out, int32_t slot) {
          const DirectionPixel* rows[5];
          RowsOf(win, n, wy, y, rows);
          DemosaicLineMV0(y, reinterpret_cast<DirectionPixel*>(out), rows, run_.width, param_,
                          own_.get() + size_t(slot) * size_t(kScratchRows) * size_t(run_.width));
        });
  // Short of memory for the batches: one line at a time.
  if (!batched_ && windowSize_ != 5) {
    if (const int16_t st = SetupBuffers(in, reader, 5)) return st;
  }
  own_.reset(new (std::nothrow) int32_t[size_t(kScratchRows) * w * size_t(batched_ ? batches_.Slots() : 1)]);
  return own_ ? 0 : kFilterFailed;
}

void QonFDevelopMV0::RowsOf(uint8_t* const* win, int32_t n, int32_t wy, int32_t y,
                            const DirectionPixel* rows[5]) const {
  for (int32_t k = 0; k < 5; ++k)
    rows[k] = reinterpret_cast<const DirectionPixel*>(
        win[std::clamp(n / 2 + DevelopMirror2(y - 2 + k, run_.height) - wy, 0, n - 1)]);
}

int16_t QonFDevelopMV0::EndRun() {
  batches_.Stop();
  own_.reset();
  return QonFBuffer::EndRun();
}

int16_t QonFDevelopMV0::ProcessNextLine(void* lineContext, void* outLine) {
  uint8_t* win[kMaxWindow] = {};
  if (const int16_t st = GetLineWindow(lineContext, win)) return st;
  const int32_t y = line_, w = run_.width;
  ++line_;
  if (!own_) return kFilterFailed;
  if (!batched_ || y >= run_.height) {
    const DirectionPixel* rows[5];
    RowsOf(win, windowSize_, y, y, rows);
    return DemosaicLineMV0(y, static_cast<DirectionPixel*>(outLine), rows, w, param_, own_.get());
  }
  std::memcpy(outLine, batches_.Line(y, win, windowSize_), size_t(w) * sizeof(DirectionPixel));
  return 0;
}

int16_t QonFDevelopMV0::DemosaicLineMV0(int32_t y, DirectionPixel* out, const DirectionPixel* const rows[5],
                                        int32_t w, const MV0Param& prm, int32_t* scratch) {
  // 1. The edge columns as they come (only those the line has).
  for (const int32_t x : {0, 1, w - 2, w - 1})
    if (x >= 0 && x < w) std::memcpy(out + x, rows[2] + x, sizeof(DirectionPixel));
  if (w - 2 < 3) return 0;
  const int32_t t = prm.outlierTolerance;
  // The own sample of every pixel of the five rows.
  for (int32_t r = 0; r < 5; ++r) {
    // The channels of the row's even and odd columns.
    const int32_t even = BayerSiteChannel(BayerSite(0, y - 2 + r)), odd = BayerSiteChannel(BayerSite(1, y - 2 + r));
    int32_t* own = scratch + size_t(r) * w;
    // The colours lead the pixel as blue, green, red words.
    const auto* bytes = reinterpret_cast<const uint8_t*>(rows[r]);
    auto word = [bytes](int32_t c, int32_t ch) {
      uint16_t v;
      std::memcpy(&v, bytes + size_t(c) * sizeof(DirectionPixel) + 2 * size_t(ch), 2);
      return int32_t(v);
    };
    int32_t c = 0;
    for (; c + 1 < w; c += 2) own[c] = word(c, even), own[c + 1] = word(c + 1, odd);
    if (c < w) own[c] = word(c, even);
  }
  // Column summaries of the codes: over rows -1..2 the sum, least and
  // greatest of the direction and of the diagonal code; over rows -2..2 the
  // sum of the gaps, the sum of those above 40 and their count.
  int32_t* col = scratch + 5 * size_t(w);
  for (int32_t c = 0; c < w; ++c) {
    int32_t ds = 0, dlo = 255, dhi = 0, gs = 0, glo = 255, ghi = 0;
    for (int32_t r = 1; r <= 4; ++r) {
      const DirectionPixel& q = rows[r][c];
      ds += q.direction, dlo = std::min<int32_t>(dlo, q.direction), dhi = std::max<int32_t>(dhi, q.direction);
      gs += q.diagonal, glo = std::min<int32_t>(glo, q.diagonal), ghi = std::max<int32_t>(ghi, q.diagonal);
    }
    int32_t all = 0, big = 0, n = 0;
    for (int32_t r = 0; r < 5; ++r) {
      const int32_t v = rows[r][c].gap;
      const int32_t above = -int32_t(v > 40);  // all ones above 40
      all += v, big += v & above, n -= above;
    }
    int32_t* k = col + 9 * size_t(c);
    k[0] = ds, k[1] = dlo, k[2] = dhi, k[3] = gs, k[4] = glo, k[5] = ghi, k[6] = all, k[7] = big, k[8] = n;
  }
  for (int32_t x = 2; x <= w - 3; ++x) {
    DirectionPixel p;
    std::memcpy(&p, rows[2] + x, sizeof p);
    const int32_t site = BayerSite(x, y);
    const int32_t ownCh = BayerSiteChannel(site);
    const bool chroma = site == 0 || site == 3;
    // The own-colour sample at offsets (r, c).
    const int32_t* centre = scratch + 2 * size_t(w) + x;
    auto at = [centre, w](int32_t r, int32_t c) { return centre[r * w + c]; };

    if (t >= 1) {
      // 3. Outliers of the own sample.
      static constexpr int8_t kChromaRing[8][2] = {{-2, -2}, {-2, 0}, {-2, 2}, {0, -2},
                                                   {0, 2},   {2, -2}, {2, 0},  {2, 2}};
      static constexpr int8_t kGreenRing[8][2] = {{-2, 0}, {-1, -1}, {-1, 1}, {0, -2},
                                                  {0, 2},  {1, -1},  {1, 1},  {2, 0}};
      const auto& ring = chroma ? kChromaRing : kGreenRing;
      const int64_t c = at(0, 0);
      int64_t near = 0, all = 0;
      int32_t count = 0;
      bool above = true, below = true;
      for (const auto& o : ring) {
        const int64_t n = at(o[0], o[1]);
        all += n;
        if (c - n > -t && c - n < t) near += n, ++count;
        above = above && c > n;
        below = below && c < n;
      }
      if (count >= 1)
        PutOwn(p, ownCh, uint32_t((c + near) / (count + 1)));
      else if (p.flat && (above || below))
        PutOwn(p, ownCh, uint32_t(all / 8));

      // 4. Colours of wholly flat areas.
      bool flat9 = true;
      for (int32_t r = -1; r <= 1 && flat9; ++r)
        for (int32_t cc = -1; cc <= 1; ++cc) flat9 = flat9 && rows[2 + r][x + cc].flat;
      if (flat9) {
        if (chroma) {
          const uint32_t s = uint32_t(at(-1, -2) + at(-1, 2) + at(1, -2) + at(1, 2) + at(-2, -1) + at(-2, 1) +
                                      at(2, -1) + at(2, 1));
          p.green = uint16_t((8 * uint32_t(p.green) + s) >> 4);
        } else {
          // Beside in the row (and two rows away), and over the column.
          const uint32_t beside = uint32_t(at(-2, -1) + at(-2, 1) + at(0, -1) + at(0, 1) + at(2, -1) + at(2, 1)) / 6;
          const uint32_t over = uint32_t(at(-1, -2) + at(-1, 2) + at(1, -2) + at(1, 2) + at(-1, 0) + at(1, 0)) / 6;
          if (site == 1)
            p.red = uint16_t(beside), p.blue = uint16_t(over);
          else
            p.blue = uint16_t(beside), p.red = uint16_t(over);
        }
      }
    }

    // 5. A flat pixel is final.
    if (p.flat) {
      std::memcpy(out + x, &p, sizeof p);
      continue;
    }

    // 6. The codes, smoothed.
    int32_t ds = 0, dlo = 255, dhi = 0, gs = 0, glo = 255, ghi = 0;
    for (int32_t c = x - 1; c <= x + 2; ++c) {
      const int32_t* k = col + 9 * size_t(c);
      ds += k[0], dlo = std::min(dlo, k[1]), dhi = std::max(dhi, k[2]);
      gs += k[3], glo = std::min(glo, k[4]), ghi = std::max(ghi, k[5]);
    }
    const int32_t dir = (ds - dlo - dhi) / 14, diag = (gs - glo - ghi) / 14;
    if (std::abs(dir - 128) >= std::abs(diag - 128)) {
      p.direction = uint8_t(dir), p.diagonal = 128;
    } else {
      p.direction = 128, p.diagonal = uint8_t(diag);
    }
    int32_t all = 0, big = 0, n = 0;
    for (int32_t c = x - 2; c <= x + 2; ++c) {
      const int32_t* k = col + 9 * size_t(c);
      all += k[6], big += k[7], n += k[8];
    }
    int32_t g = all / 25;
    if (n >= 6) {
      const int32_t m = big / n;
      g = n >= 9 ? m : ((9 - n) * all / 25 + (n - 5) * m) / 4;
    }
    p.gap = uint8_t(g);

    // 7. The missing colours.
    const int32_t code = p.direction;
    const int32_t tol = prm.robustTolerance;
    const int64_t own = Own(p, ownCh);
    switch (site) {
      case 0: {  // blue
        const int64_t green = Estimate<kRowsCentre, kColumnsCentre>(own, code, g, tol, at);
        p.green = Clamp16(green);
        p.red = Clamp16(Estimate<kRowsBeside, kColumnsBeside>(green, code, g, tol, at));
        break;
      }
      case 3: {  // red
        const int64_t green = Estimate<kRowsCentre, kColumnsCentre>(own, code, g, tol, at);
        p.green = Clamp16(green);
        p.blue = Clamp16(Estimate<kRowsBeside, kColumnsBeside>(green, code, g, tol, at));
        break;
      }
      case 1:  // green on a red row: blue above and below
        p.blue = Clamp16(Estimate<kRowsOver, kColumnsCentre>(own, code, g, tol, at));
        p.red = Clamp16(Estimate<kRowsCentre, kColumnsOver>(own, code, g, tol, at));
        break;
      default:  // green on a blue row: red above and below
        p.red = Clamp16(Estimate<kRowsOver, kColumnsCentre>(own, code, g, tol, at));
        p.blue = Clamp16(Estimate<kRowsCentre, kColumnsOver>(own, code, g, tol, at));
        break;
    }
    std::memcpy(out + x, &p, sizeof p);
  }
  return 0;
}
