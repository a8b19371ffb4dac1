// SmartSharp2: the detail pre-pass and the sharpening stage.
#include "QonE/develop/QonEISFilterSmartSharp2.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "QonE/develop/QonEDevelopLanes.h"

namespace {

constexpr int64_t kLimit = int64_t{1} << 48;

inline int64_t Limit(__int128 v) { return static_cast<int64_t>(v > kLimit ? kLimit : (v < -kLimit ? -kLimit : v)); }

// a x b / 256, truncated toward zero, limited to +-2^48: in 64 bits while
// both fit 32 bits, else in 128 bits.
inline int64_t Scale256(int64_t a, int64_t b) {
  if (a == int32_t(a) && b == int32_t(b)) {
    const int64_t q = a * b / 256;
    return q > kLimit ? kLimit : (q < -kLimit ? -kLimit : q);
  }
  const __int128 p = static_cast<__int128>(a) * b;
  return Limit((p < 0 ? p + 255 : p) >> 8);
}

inline uint16_t Clamp16(int64_t v) { return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

// The thresholds and gains of the three-range response.
struct Response {
  int64_t t1, t2, g0, g6, p0, p3, p4, p6;
};

// The enhancement of a detail after fold-back.
inline int64_t Respond(int64_t dp, const Response& r) {
  const int64_t a = dp < 0 ? -dp : dp;
  const int64_t sign = dp < 0 ? -1 : 1;
  if (a == 0) return 0;
  int64_t g = r.p0, base = r.g0;
  if (dp < 0 && r.p6 >= 0) g = r.p6, base = r.g6;
  int64_t ec;
  if (a > r.t2) {
    ec = Limit(static_cast<__int128>(base) + Scale256(a - r.t2, r.p4));
    ec = ec < 1 ? 0 : sign * ec;
  } else if (a > r.t1) {
    ec = sign * Scale256(a - r.t1, g);
  } else {
    ec = sign * Scale256(a - r.t1, r.p3);
    if (ec > a) ec = a;
    if (ec < -a) ec = -a;
  }
  return ec;
}

// Folded-back details lie within -kSpan..kSpan.
constexpr int64_t kSpan = 32768;

inline int16_t Saturate16(int32_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }


// ---- the line in lanes ----
//
// The details of each channel come as planes of 16-bit words, so that N
// neighbouring pixels go through the fold-back at once: the second largest
// and second smallest of the eight neighbours in 16-bit lanes, the
// fold-back in 32-bit lanes. Its results stay within -32768..32768 for any
// thresholds once T1 is limited to -1..32768 and T3 to +-131072 (the
// comparisons and the outer values come out the same), so they index the
// response table directly. The mixing is exact in 32 bits for enhancements
// of at most 2^21; its division by 768 is one by 256 and one by 3, the
// latter in single floats, exact for quotients below 2^23.

struct LaneArgs {
  const int16_t* detail[3][3];  // [line -1, 0, +1][channel] at pixel 0
  const uint16_t* colour[3];    // centre line, at pixel 0
  uint16_t* out[3];
  const int32_t* table;  // at detail 0
  int32_t width, t1, t3, m7;
};

using namespace qonlanes;

template <int N>
__attribute__((always_inline)) inline void LaneLineBody(const LaneArgs& a) {
  using W = typename Lanes<N>::W;
  using H = typename Lanes<N>::H;
  using U = typename Lanes<N>::U;
  using I = typename Lanes<N>::I;
  using F = typename Lanes<N>::F;
  constexpr int K = N / 2;
  const int32_t t1 = a.t1, t3 = a.t3, m7 = a.m7, keep = 768 - 3 * m7;
  int16_t second[2][N];
  int32_t index[K];
  for (int32_t x = 0; x < a.width; x += N) {
    I e[2][3];
    for (int c = 0; c < 3; ++c) {
      const int16_t* u = a.detail[0][c] + x;
      const int16_t* m = a.detail[1][c] + x;
      const int16_t* w = a.detail[2][c] + x;
      const W n0 = Load<W>(u - 1), n1 = Load<W>(u), n2 = Load<W>(u + 1), n3 = Load<W>(m - 1);
      const W n4 = Load<W>(m + 1), n5 = Load<W>(w - 1), n6 = Load<W>(w), n7 = Load<W>(w + 1);
      // Pairs, then pairs of pairs: largest and second largest, smallest
      // and second smallest.
      const W h01 = Max(n0, n1), l01 = Min(n0, n1), h23 = Max(n2, n3), l23 = Min(n2, n3);
      const W h45 = Max(n4, n5), l45 = Min(n4, n5), h67 = Max(n6, n7), l67 = Min(n6, n7);
      const W hA = Max(h01, h23), sA = Max(Min(h01, h23), Max(l01, l23));
      const W hB = Max(h45, h67), sB = Max(Min(h45, h67), Max(l45, l67));
      const W lA = Min(l01, l23), rA = Min(Max(l01, l23), Min(h01, h23));
      const W lB = Min(l45, l67), rB = Min(Max(l45, l67), Min(h45, h67));
      const W hi2 = Max(Min(hA, hB), Max(sA, sB));
      const W lo2 = Min(Max(lA, lB), Min(rA, rB));
      std::memcpy(second[0], &hi2, sizeof hi2);
      std::memcpy(second[1], &lo2, sizeof lo2);
      for (int h = 0; h < 2; ++h) {
        const I hi = __builtin_convertvector(Load<H>(second[0] + h * K), I);
        const I lo = __builtin_convertvector(Load<H>(second[1] + h * K), I);
        const I d = __builtin_convertvector(Load<H>(m + h * K), I);
        const I sign = d >> 31;
        const I big = ((d ^ sign) - sign) > t1;
        const I up = d - hi < t3 ? hi : Max(hi + hi - d + t3, -d);
        const I down = lo - d < t3 ? lo : Min(lo + lo - d - t3, -d);
        const I dp = (big & (d > 0) & (d > hi)) ? up : ((big & (d < 0) & (d < lo)) ? down : d);
        std::memcpy(index, &dp, sizeof dp);
        int32_t got[K];
        for (int l = 0; l < K; ++l) got[l] = a.table[index[l]];
        e[h][c] = Load<I>(got);
      }
    }
    for (int h = 0; h < 2; ++h) {
      if (m7 > 0) {
        const I s = (e[h][0] + e[h][1] + e[h][2]) * m7;
        for (I& v : e[h]) {
          const I t = v * keep + s;
          const I q = (t + ((t >> 31) & 255)) >> 8;
          v = __builtin_convertvector(__builtin_convertvector(q, F) / 3.0f, I);
        }
      }
      for (int c = 0; c < 3; ++c) {
        const I o = __builtin_convertvector(Load<U>(a.colour[c] + x + h * K), I) + e[h][c];
        const U r = __builtin_convertvector(Min(Max(o, I{} + 0), I{} + 65535), U);
        std::memcpy(a.out[c] + x + h * K, &r, sizeof r);
      }
    }
  }
}

void LaneLine128(const LaneArgs& a) { LaneLineBody<8>(a); }
__attribute__((target("avx2,tune=haswell"))) void LaneLine256(const LaneArgs& a) { LaneLineBody<16>(a); }

// The pre-pass in lanes over the words of the line (each word is one
// channel of one pixel, so a column of the same channel is 3 words away):
// first the sums of lines -2, +2 (outer) and of lines -1..+1 (inner) word by
// word, then the 21-position sum of each word from them. The division of
// the 20 neighbours' sum (below 2^21) by 20 is done in single floats: the
// quotient stays below 2^16, where the rounding cannot reach the next
// integer, so truncating it gives the integer quotient.
struct PreArgs {
  const uint16_t* line[5];  // lines -2..+2 at word 0
  int32_t words;            // 3 x width
  int32_t *outer, *inner, *centre;  // word 0 of each, valid from word -6
  int16_t* detail;
};

template <int N>
__attribute__((always_inline)) inline void PreLineBody(const PreArgs& a) {
  using H = typename Lanes<N>::H;
  using U = typename Lanes<N>::U;
  using I = typename Lanes<N>::I;
  using F = typename Lanes<N>::F;
  constexpr int K = N / 2;
  const uint16_t* const* l = a.line;
  int32_t j = -6;
  for (; j + K <= a.words + 6; j += K) {
    const I x0 = __builtin_convertvector(Load<U>(l[0] + j), I), x1 = __builtin_convertvector(Load<U>(l[1] + j), I);
    const I x2 = __builtin_convertvector(Load<U>(l[2] + j), I), x3 = __builtin_convertvector(Load<U>(l[3] + j), I);
    const I x4 = __builtin_convertvector(Load<U>(l[4] + j), I);
    const I o = x0 + x4, i = x1 + x2 + x3;
    std::memcpy(a.outer + j, &o, sizeof o);
    std::memcpy(a.inner + j, &i, sizeof i);
    std::memcpy(a.centre + j, &x2, sizeof x2);
  }
  for (; j < a.words + 6; ++j) {
    a.outer[j] = int32_t{l[0][j]} + l[4][j];
    a.inner[j] = int32_t{l[1][j]} + l[2][j] + l[3][j];
    a.centre[j] = l[2][j];
  }
  const int32_t* o = a.outer;
  const int32_t* i = a.inner;
  for (j = 0; j < a.words; j += K) {
    const I n = Load<I>(o + j - 3) + Load<I>(o + j) + Load<I>(o + j + 3) + Load<I>(i + j - 6) + Load<I>(i + j - 3) +
                Load<I>(i + j) + Load<I>(i + j + 3) + Load<I>(i + j + 6);
    const I v = Load<I>(a.centre + j);
    const I q = __builtin_convertvector(__builtin_convertvector(n - v, F) / 20.0f, I);
    const H d = __builtin_convertvector(Min(Max(v - q, I{} - 32768), I{} + 32767), H);
    std::memcpy(a.detail + j, &d, sizeof d);
  }
}

void PreLine128(const PreArgs& a) { PreLineBody<8>(a); }
__attribute__((target("avx2,tune=haswell"))) void PreLine256(const PreArgs& a) { PreLineBody<16>(a); }


}  // namespace

// ---- pre-pass ----

int16_t QonEISFilterSmartSharp2Preprocess::SetSource(QonEImageServer* source) {
  if (source != nullptr && source->GetPixelFormat() != 48) return kFail;
  return QonEISFilterNxNBase::SetSource(source);
}

int16_t QonEISFilterSmartSharp2Preprocess::GetNeighbourhood(int32_t* nx, int32_t* ny, int32_t) {
  if (source_ == nullptr || source_->GetPixelFormat() != 48) return kFail;
  *nx = 2;
  *ny = 2;
  work_.resize(size_t(std::max<int32_t>(GetThreadCount(), 1)));
  return 0;
}

int16_t QonEISFilterSmartSharp2Preprocess::ComputeLine(void* output, const void* input, int32_t width, uint32_t*,
                                                       int32_t part, int32_t threadCount) {
  if (source_ == nullptr || source_->GetPixelFormat() != 48) return kFail;
  // A line split over threads (no blocks) is part 0's alone.
  if (threadCount > 1 && part != 0) return 0;
  if (part < 0 || size_t(part) >= work_.size()) return kFail;
  auto* const* lines = static_cast<const uint8_t* const*>(input);
  const uint16_t* l[5];
  for (int32_t k = 0; k < 5; ++k) l[k] = reinterpret_cast<const uint16_t*>(lines[k - 2]);
  auto* out = static_cast<_QONESS2PPIXEL*>(output);
  if (laneForm_ > 0 && width > 0 && width < INT32_MAX / 8) {
    // The line in pieces of up to kPiece pixels: a piece's details read
    // its words and the 6 on either side, which the line (or its margin)
    // holds.
    constexpr int32_t kPiece = 1024;
    // Each run of words with 6 before it and a block and 6 after it.
    const size_t run = size_t(3 * std::min(width, kPiece)) + 32;
    Work& w = work_[size_t(part)];
    if (w.sums.size() < 3 * run) w.sums.assign(3 * run, 0);
    if (w.details.size() < run) w.details.assign(run, 0);
    for (int32_t x0 = 0; x0 < width; x0 += kPiece) {
      const int32_t n = std::min(kPiece, width - x0);
      PreArgs a;
      for (int32_t k = 0; k < 5; ++k) a.line[k] = l[k] + 3 * int64_t{x0};
      a.words = 3 * n;
      a.outer = w.sums.data() + 6;
      a.inner = a.outer + run;
      a.centre = a.inner + run;
      a.detail = w.details.data();
      if (laneForm_ >= 2 && HasAvx2())
        PreLine256(a);
      else
        PreLine128(a);
      for (int32_t x = 0; x < n; ++x) {
        std::memcpy(out[x0 + x].colour, a.line[2] + 3 * int64_t{x}, 6);
        std::memcpy(out[x0 + x].detail, a.detail + 3 * int64_t{x}, 6);
      }
    }
    return 0;
  }
  // Sums of the three outer columns of lines -2, +2 and of the five inner
  // columns of lines -1..+1, carried along the line.
  auto outer = [&](int64_t i, int c) { return int32_t{l[0][3 * i + c]} + l[4][3 * i + c]; };
  auto inner = [&](int64_t i, int c) { return int32_t{l[1][3 * i + c]} + l[2][3 * i + c] + l[3][3 * i + c]; };
  int32_t a[3], b[3];
  for (int c = 0; c < 3; ++c) {
    a[c] = outer(-1, c) + outer(0, c) + outer(1, c);
    b[c] = inner(-2, c) + inner(-1, c) + inner(0, c) + inner(1, c) + inner(2, c);
  }
  for (int32_t x = 0; x < width; ++x) {
    if (x > 0)
      for (int c = 0; c < 3; ++c) {
        a[c] += outer(x + 1, c) - outer(x - 2, c);
        b[c] += inner(x + 2, c) - inner(x - 3, c);
      }
    _QONESS2PPIXEL& o = out[x];
    for (int c = 0; c < 3; ++c) {
      const int32_t v = l[2][3 * int64_t{x} + c];
      o.colour[c] = static_cast<uint16_t>(v);
      o.detail[c] = Saturate16(v - (a[c] + b[c] - v) / 20);
    }
  }
  return 0;
}

int32_t QonEISFilterSmartSharp2Preprocess::BestLaneForm() { return QonEISFilterSmartSharp2::BestLaneForm(); }

// ---- main stage ----

int16_t QonEISFilterSmartSharp2::SetSource(QonEImageServer* source) {
  if (source != nullptr && source->GetPixelFormat() != kFormatSS2P) return kFail;
  return QonEISFilterNxNBase::SetSource(source);
}

int16_t QonEISFilterSmartSharp2::GetNeighbourhood(int32_t* nx, int32_t* ny, int32_t) {
  sourceFormat_ = source_ ? source_->GetPixelFormat() : 0;
  if (sourceFormat_ != kFormatSS2P) return kFail;
  *nx = 1;
  *ny = 1;
  work_.resize(size_t(std::max<int32_t>(GetThreadCount(), 1)));
  for (Work& w : work_)
    for (int32_t& l : w.slotLine) l = INT32_MIN;
  return 0;
}

int32_t QonEISFilterSmartSharp2::BestLaneForm() { return HasAvx2() ? 2 : 1; }

bool QonEISFilterSmartSharp2::LaneLine(uint16_t* out, const uint8_t* const* lines, int32_t width, int32_t part,
                                       int64_t t1, int64_t t3, int64_t m7) {
  if (!table32Valid_ || width < 1 || width > INT32_MAX / 8 - 64) return false;
  if (part < 0 || size_t(part) >= work_.size()) return false;
  Work& w = work_[size_t(part)];
  const int32_t length = width + 2 + 32;
  if (length != w.planeLength) {
    w.planes.assign(size_t(kSlots) * 6 * size_t(length), 0);
    w.out.assign(3 * size_t(length), 0);
    w.planeLength = length;
    for (int32_t& l : w.slotLine) l = INT32_MIN;
  }
  LaneArgs a;
  for (int32_t dy = -1; dy <= 1; ++dy) {
    const int32_t line = KernelRow(part) + dy;
    const int32_t slot = static_cast<int32_t>(((int64_t{line} % kSlots) + kSlots) % kSlots);
    int16_t* p = w.planes.data() + size_t(slot) * 6 * size_t(length) + 1;
    if (w.slotLine[slot] != line) {
      const auto* q = reinterpret_cast<const _QONESS2PPIXEL*>(lines[dy]);
      for (int32_t x = -1; x <= width; ++x)
        for (int c = 0; c < 3; ++c) {
          p[c * length + x] = q[x].detail[c];
          p[(3 + c) * length + x] = static_cast<int16_t>(q[x].colour[c]);
        }
      w.slotLine[slot] = line;
    }
    for (int c = 0; c < 3; ++c) {
      a.detail[dy + 1][c] = p + c * length;
      if (dy == 0) a.colour[c] = reinterpret_cast<const uint16_t*>(p + (3 + c) * length);
    }
  }
  auto* o = reinterpret_cast<uint16_t*>(w.out.data());
  for (int c = 0; c < 3; ++c) a.out[c] = o + c * 2 * length;
  a.table = table32_.data() + kSpan;
  a.width = width;
  a.t1 = static_cast<int32_t>(std::clamp<int64_t>(t1, -1, 32768));
  a.t3 = static_cast<int32_t>(std::clamp<int64_t>(t3, -131072, 131072));
  a.m7 = static_cast<int32_t>(m7);
  if (laneForm_ >= 2 && HasAvx2())
    LaneLine256(a);
  else
    LaneLine128(a);
  for (int32_t x = 0; x < width; ++x) {
    out[3 * int64_t{x}] = a.out[0][x];
    out[3 * int64_t{x} + 1] = a.out[1][x];
    out[3 * int64_t{x} + 2] = a.out[2][x];
  }
  return true;
}

int16_t QonEISFilterSmartSharp2::SetParam(int32_t p0, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                                          int32_t p6, int32_t p7) {
  const int32_t v[8] = {p0, p1, p2, p3, p4, p5, p6, p7};
  for (int k = 0; k < 8; ++k) p_[k] = v[k];
  tableValid_ = false;
  return 0;
}

int16_t QonEISFilterSmartSharp2::GetParam(int32_t* p0, int32_t* p1, int32_t* p2, int32_t* p3, int32_t* p4,
                                          int32_t* p5, int32_t* p6, int32_t* p7) {
  int32_t* out[8] = {p0, p1, p2, p3, p4, p5, p6, p7};
  for (int k = 0; k < 8; ++k)
    if (out[k]) *out[k] = p_[k];
  return 0;
}

int16_t QonEISFilterSmartSharp2::ReadLine(void* line) {
  if (line != nullptr && sourceFormat_ == kFormatSS2P) {
    uint16_t lv[4] = {0, 0, 0, 0};
    GetMaxPixel(lv);
    // Lines computed ahead under another level are computed again.
    if (!tableValid_ || lv[0] != tableLevel_) {
      RefreshTable(lv[0]);
      DiscardBlock();
    }
  }
  return QonEISFilterNxNBase::ReadLine(line);
}

void QonEISFilterSmartSharp2::RefreshTable(int64_t level) {
  const int64_t t1 = p_[1] * level / 4096, t2 = p_[2] * level / 4096;
  const int64_t m7 = p_[7] < 0 ? 0 : (p_[7] > 256 ? 256 : p_[7]);
  const Response r = {t1, t2, Scale256(p_[0], t2 - t1), Scale256(p_[6], t2 - t1), p_[0], p_[3], p_[4], p_[6]};
  // The response of every detail the fold-back can give.
  table_.resize(2 * kSpan + 1);
  for (int64_t v = -kSpan; v <= kSpan; ++v) table_[size_t(v + kSpan)] = Respond(v, r);
  tableLevel_ = level;
  tableValid_ = true;
  // Without mixing an enhancement beyond +-65536 gives the same limited
  // word; with it the 32-bit sums need them within 2^21.
  table32_.resize(table_.size());
  table32Valid_ = true;
  for (size_t k = 0; k < table_.size(); ++k) {
    const int64_t e = table_[k];
    if (m7 == 0)
      table32_[k] = static_cast<int32_t>(std::clamp<int64_t>(e, -65536, 65536));
    else if (e >= -(int64_t{1} << 21) && e <= (int64_t{1} << 21))
      table32_[k] = static_cast<int32_t>(e);
    else
      table32Valid_ = false;
  }
}

int16_t QonEISFilterSmartSharp2::ComputeLine(void* output, const void* input, int32_t width, uint32_t*,
                                             int32_t part, int32_t threadCount) {
  if (sourceFormat_ != kFormatSS2P) return kFail;
  // A line split over threads (no blocks) is part 0's alone.
  if (threadCount > 1 && part != 0) return 0;
  // The table and thresholds ReadLine made for this line.
  if (!tableValid_) return kFail;
  const int64_t level = tableLevel_;
  const int64_t t1 = p_[1] * level / 4096, t2 = p_[2] * level / 4096, t3 = p_[5] * level / 4096;
  const int64_t m7 = p_[7] < 0 ? 0 : (p_[7] > 256 ? 256 : p_[7]);
  const Response r = {t1, t2, Scale256(p_[0], t2 - t1), Scale256(p_[6], t2 - t1), p_[0], p_[3], p_[4], p_[6]};
  const int64_t* const table = table_.data() + kSpan;

  auto* const* lines = static_cast<const uint8_t* const*>(input);
  const auto* up = reinterpret_cast<const _QONESS2PPIXEL*>(lines[-1]);
  const auto* mid = reinterpret_cast<const _QONESS2PPIXEL*>(lines[0]);
  const auto* down = reinterpret_cast<const _QONESS2PPIXEL*>(lines[1]);
  auto* out = static_cast<uint16_t*>(output);
  if (laneForm_ > 0 && LaneLine(out, lines, width, part, t1, t3, m7)) return 0;

  for (int32_t x = 0; x < width; ++x) {
    int64_t e[3];
    for (int c = 0; c < 3; ++c) {
      const int64_t d = mid[x].detail[c];
      int64_t dp = d;
      if ((d < 0 ? -d : d) > t1) {
        const int32_t n[8] = {up[x - 1].detail[c], up[x].detail[c],  up[x + 1].detail[c],   mid[x - 1].detail[c],
                              mid[x + 1].detail[c], down[x - 1].detail[c], down[x].detail[c], down[x + 1].detail[c]};
        if (d > 0) {
          int32_t hi = INT32_MIN, hi2 = INT32_MIN;
          for (int32_t v : n) {
            hi2 = std::max(hi2, std::min(hi, v));
            hi = std::max(hi, v);
          }
          const int64_t m = hi2;
          if (d > m) {
            if (d - m < t3) {
              dp = m;
            } else {
              dp = 2 * m - d + t3;
              if (dp < -d) dp = -d;
            }
          }
        } else if (d < 0) {
          int32_t lo = INT32_MAX, lo2 = INT32_MAX;
          for (int32_t v : n) {
            lo2 = std::min(lo2, std::max(lo, v));
            lo = std::min(lo, v);
          }
          const int64_t s = lo2;
          if (d < s) {
            if (s - d < t3) {
              dp = s;
            } else {
              dp = 2 * s - d - t3;
              if (dp > -d) dp = -d;
            }
          }
        }
      }
      e[c] = dp >= -kSpan && dp <= kSpan ? table[dp] : Respond(dp, r);
    }
    if (m7 > 0) {
      const int64_t s = (e[0] + e[1] + e[2]) * m7;
      for (int c = 0; c < 3; ++c) e[c] = (e[c] * (256 - m7) * 3 + s) / 768;
    }
    uint16_t* o = out + 3 * int64_t{x};
    for (int c = 0; c < 3; ++c) o[c] = Clamp16(int64_t{mid[x].colour[c]} + e[c]);
  }
  return 0;
}
