// MV16 pre-pass: preliminary colours, flatness and the direction analysis.
#include "QonE/demosaic/QonEISDevelopDemosaicMV16Preprocess.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <immintrin.h>

#include "QonE/demosaic/QonEISDevelopDemosaicMV16.h"

namespace {

// The distance between the ranges of {a, b} and {c, d}; zero or negative
// when they overlap.
inline int32_t Gap(int32_t a, int32_t b, int32_t c, int32_t d) {
  return std::max(std::min(a, b) - std::max(c, d), std::min(c, d) - std::max(a, b));
}

// How far the range of {c, d} reaches beyond that of {a, b} at both ends
// (the smaller excess); zero or negative when it does not.
inline int32_t Overhang(int32_t a, int32_t b, int32_t c, int32_t d) {
  return std::min(std::max(c, d) - std::max(a, b), std::min(a, b) - std::min(c, d));
}

// The same with a triple {a, b, e} inside {c, d}.
inline int32_t Overhang3(int32_t a, int32_t b, int32_t e, int32_t c, int32_t d) {
  return std::min(std::max(c, d) - std::max({a, b, e}), std::min({a, b, e}) - std::min(c, d));
}

inline uint8_t Above(int32_t v) { return static_cast<uint8_t>(std::min(128 + v, 255)); }
inline uint8_t Below(int32_t v) { return static_cast<uint8_t>(std::max(128 - v, 1)); }
inline uint8_t Byte(int32_t v) { return static_cast<uint8_t>(std::min(v, 255)); }

struct Nine {
  int32_t s, u, d, l, r, ul, ur, dl, dr;
};

// The level tolerance T v / 4095 + T / 4 (the product in 64 bits).
inline int32_t Tolerance(int32_t t, int32_t v) { return static_cast<int32_t>(int64_t(t) * v / 4095 + t / 4); }
inline bool Within(int32_t diff, int32_t tol) { return diff >= -tol && diff <= tol; }

inline bool DiagonalsFlat(const Nine& n, int32_t t) {
  const int32_t tol = Tolerance(t, n.ul);
  return Within(n.ul - n.ur, tol) && Within(n.ul - n.dl, tol) && Within(n.ul - n.dr, tol) &&
         Within(n.ur - n.dl, tol) && Within(n.ur - n.dr, tol) && Within(n.dl - n.dr, tol);
}

// The direction from the four diagonal values when the primary split g is
// positive (test level 1 up to 64, level 64 above).
void DiagonalDecision(const Nine& n, int32_t g, _QONEMV16PPIXEL* p) {
  const int32_t gLR = Gap(n.ul, n.dl, n.ur, n.dr);
  const int32_t gTB = Gap(n.ul, n.ur, n.dl, n.dr);
  const int32_t o1 = Overhang(n.ul, n.dr, n.ur, n.dl);
  const int32_t o2 = Overhang(n.ur, n.dl, n.ul, n.dr);
  if (g <= 64) {
    if (gLR >= 1)
      p->hvWeight = Above(gLR);
    else if (gTB >= 1)
      p->hvWeight = Below(gTB);
    else if (o1 >= 1)
      p->diagWeight = Above(o1);
    else if (o2 >= 1)
      p->diagWeight = Below(o2);
    return;
  }
  if (gLR >= 64) {
    p->hvWeight = Above(gLR);
  } else if (gLR <= 0 && gTB >= 64) {
    p->hvWeight = Below(gTB);
  } else if (gLR <= 0 && gTB <= 0 && o1 >= 64) {
    p->diagWeight = Above(o1);
  } else if (gLR <= 0 && gTB <= 0 && o1 <= 0 && o2 >= 64) {
    p->diagWeight = Below(o2);
  } else {
    const int32_t v = 128 + std::abs(n.ul + n.dl - n.ur - n.dr) - std::abs(n.ul + n.ur - n.dl - n.dr);
    p->hvWeight = static_cast<uint8_t>(std::clamp(v, 65, 191));
  }
}

// Red or blue site; x is the word of the diagonal colour.
void ColourSite(const Nine& n, int32_t t, _QONEMV16PPIXEL* p, uint16_t* x) {
  p->green = static_cast<uint16_t>((n.u + n.d + n.l + n.r) / 4);
  *x = static_cast<uint16_t>((n.ul + n.ur + n.dl + n.dr) / 4);
  const int32_t tu = Tolerance(t, n.u);
  if (DiagonalsFlat(n, t) && Within(n.u - n.d, tu) && Within(n.u - n.l, tu) && Within(n.u - n.r, tu) &&
      Within(n.l - n.d, tu) && Within(n.l - n.r, tu) && Within(n.r - n.d, tu))
    return;
  p->flat = 0;
  const int32_t g = Gap(n.u, n.d, n.l, n.r);
  if (g > 0) {
    p->gap = Byte(g);
    DiagonalDecision(n, g, p);
    return;
  }
  if (const int32_t gD = Gap(n.ul, n.dr, n.ur, n.dl); gD > 0) p->gap = Byte(gD);
  if (const int32_t o3 = Overhang(n.u, n.d, n.l, n.r); o3 >= 1)
    p->hvWeight = Above(o3);
  else if (const int32_t o4 = Overhang(n.l, n.r, n.u, n.d); o4 >= 1)
    p->hvWeight = Below(o4);
  else if (const int32_t gA = Gap(n.u, n.r, n.l, n.d); gA >= 1)
    p->diagWeight = Above(gA);
  else if (const int32_t gB = Gap(n.u, n.l, n.r, n.d); gB >= 1)
    p->diagWeight = Below(gB);
}

// Green site; row is the word of its own line's colour, column that of the
// lines above and below.
void GreenSite(const Nine& n, int32_t t, _QONEMV16PPIXEL* p, uint16_t* row, uint16_t* column) {
  *row = static_cast<uint16_t>((n.l + n.r) / 2);
  *column = static_cast<uint16_t>((n.u + n.d) / 2);
  const int32_t slack = Tolerance(t, n.s) + std::abs(n.u - n.l) / 4;
  if (DiagonalsFlat(n, t) && Within(n.u - n.d, Tolerance(t, n.u)) && Within(n.l - n.r, Tolerance(t, n.l)) &&
      n.s - slack <= n.ul && n.ul <= n.s + slack) {
    p->green = static_cast<uint16_t>((4 * n.s + n.ul + n.ur + n.dl + n.dr) / 8);
    return;
  }
  p->flat = 0;
  const int32_t lo = std::min({n.ul, n.ur, n.dl, n.dr}), hi = std::max({n.ul, n.ur, n.dl, n.dr});
  const int32_t o = std::max(lo - n.s, n.s - hi);
  if (o > 0) {
    p->gap = Byte(o);
    DiagonalDecision(n, o, p);
    return;
  }
  if (const int32_t gD = Gap(n.ul, n.dr, n.ur, n.dl); gD > 0) p->gap = Byte(gD);
  if (const int32_t oM = Overhang3(n.ul, n.s, n.dr, n.ur, n.dl); oM >= 1)
    p->diagWeight = Above(oM);
  else if (const int32_t oA = Overhang3(n.ur, n.s, n.dl, n.ul, n.dr); oA >= 1)
    p->diagWeight = Below(oA);
  else if (const int32_t gLR = Gap(n.ul, n.dl, n.ur, n.dr); gLR >= 1)
    p->hvWeight = Above(gLR);
  else if (const int32_t gTB = Gap(n.ul, n.ur, n.dl, n.dr); gTB >= 1)
    p->hvWeight = Below(gTB);
}


// The pass over eight pixels at once in 256-bit lanes, lane k for column
// x0 + k (x0 even): the steps above for every lane, each lane keeping what
// its own site's branches give. Lines of phases 0..3 and thresholds up to
// kMostLaneThreshold (T v below 2^31) only.
constexpr int32_t kMostLaneThreshold = 32767;

#define QON_AVX2 __attribute__((target("avx2")))

QON_AVX2 inline __m256i Min8(__m256i a, __m256i b) { return _mm256_min_epi32(a, b); }
QON_AVX2 inline __m256i Max8(__m256i a, __m256i b) { return _mm256_max_epi32(a, b); }
QON_AVX2 inline __m256i Sub8(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }
QON_AVX2 inline __m256i Set8(int32_t v) { return _mm256_set1_epi32(v); }
// a where m, else b.
QON_AVX2 inline __m256i Sel8(__m256i m, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, m); }
QON_AVX2 inline __m256i AtLeast8(__m256i v, int32_t k) { return _mm256_cmpgt_epi32(v, Set8(k - 1)); }
QON_AVX2 inline __m256i AtMost8(__m256i v, int32_t k) { return _mm256_cmpgt_epi32(Set8(k + 1), v); }
QON_AVX2 inline __m256i Gap8(__m256i a, __m256i b, __m256i c, __m256i d) {
  return Max8(Sub8(Min8(a, b), Max8(c, d)), Sub8(Min8(c, d), Max8(a, b)));
}
QON_AVX2 inline __m256i Overhang8(__m256i a, __m256i b, __m256i c, __m256i d) {
  return Min8(Sub8(Max8(c, d), Max8(a, b)), Sub8(Min8(a, b), Min8(c, d)));
}
QON_AVX2 inline __m256i Overhang38(__m256i a, __m256i b, __m256i e, __m256i c, __m256i d) {
  return Min8(Sub8(Max8(c, d), Max8(Max8(a, b), e)), Sub8(Min8(Min8(a, b), e), Min8(c, d)));
}
QON_AVX2 inline __m256i Above8(__m256i v) { return Min8(_mm256_add_epi32(Set8(128), v), Set8(255)); }
QON_AVX2 inline __m256i Below8(__m256i v) { return Max8(Sub8(Set8(128), v), Set8(1)); }
QON_AVX2 inline __m256i Range8(__m256i a, __m256i b, __m256i c, __m256i d) {
  return Sub8(Max8(Max8(a, b), Max8(c, d)), Min8(Min8(a, b), Min8(c, d)));
}
// |a - b| <= tol, for tol >= 0.
QON_AVX2 inline __m256i Near8(__m256i a, __m256i b, __m256i tol) {
  return _mm256_cmpgt_epi32(_mm256_add_epi32(tol, Set8(1)), _mm256_abs_epi32(Sub8(a, b)));
}
// Tolerance in every lane: t v / 4095 for 0 <= t v < 2^31 is
// (t v * 2148008065) >> 43 (that multiplier is 2^43 / 4095 rounded up, 3967
// over, and 3967 t v < 2^43), an unsigned 32 x 32-bit product a lane pair.
QON_AVX2 inline __m256i Tolerance8(__m256i t, __m256i v, __m256i quarter) {
  const __m256i n = _mm256_mullo_epi32(t, v), m = Set8(int32_t(2148008065u));
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(n, m), 43);
  const __m256i odd = _mm256_slli_epi64(_mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(n, 32), m), 43), 32);
  return _mm256_add_epi32(_mm256_or_si256(even, odd), quarter);
}

// Eight samples from p on.
QON_AVX2 inline __m256i Load8(const uint16_t* p) {
  return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The first rule of a chain that holds sets hv or diag in the lanes not yet
// done.
struct Chain8 {
  __m256i done, hv, diag;
  QON_AVX2 void Take(__m256i when, __m256i value, bool toHv) {
    const __m256i m = _mm256_andnot_si256(done, when);
    (toHv ? hv : diag) = Sel8(m, value, toHv ? hv : diag);
    done = _mm256_or_si256(done, when);
  }
};

QON_AVX2 void EightPixels(const uint16_t* up, const uint16_t* cur, const uint16_t* down, int32_t x0, __m256i phase,
                          int32_t t, _QONEMV16PPIXEL* out) {
  const __m256i s = Load8(cur + x0), u = Load8(up + x0), d = Load8(down + x0), l = Load8(cur + x0 - 1),
                r = Load8(cur + x0 + 1);
  const __m256i ul = Load8(up + x0 - 1), ur = Load8(up + x0 + 1), dl = Load8(down + x0 - 1),
                dr = Load8(down + x0 + 1);
  const __m256i tv = Set8(t), quarter = Set8(t / 4);
  const __m256i isRed = _mm256_cmpeq_epi32(phase, Set8(0)), isBlue = _mm256_cmpeq_epi32(phase, Set8(3));
  const __m256i greenOfRedRow = _mm256_cmpeq_epi32(phase, Set8(1));
  const __m256i colour = _mm256_or_si256(isRed, isBlue);
  // Flatness.
  const __m256i diagonalsFlat = AtMost8(Sub8(Range8(ul, ur, dl, dr), Tolerance8(tv, ul, quarter)), 0);
  const __m256i tu = Tolerance8(tv, u, quarter);
  const __m256i crossFlat = AtMost8(Sub8(Range8(u, d, l, r), tu), 0);
  const __m256i slack = _mm256_add_epi32(Tolerance8(tv, s, quarter), _mm256_srli_epi32(_mm256_abs_epi32(Sub8(u, l)), 2));
  const __m256i greenFlat = _mm256_and_si256(
      _mm256_and_si256(Near8(u, d, tu), Near8(l, r, Tolerance8(tv, l, quarter))), Near8(ul, s, slack));
  const __m256i flat = _mm256_and_si256(diagonalsFlat, Sel8(colour, crossFlat, greenFlat));
  // The primary split: the cross's gap at a colour site, the centre's
  // distance from the diagonals at a green one.
  const __m256i lo = Min8(Min8(ul, ur), Min8(dl, dr)), hi = Max8(Max8(ul, ur), Max8(dl, dr));
  const __m256i g = Sel8(colour, Gap8(u, d, l, r), Max8(Sub8(lo, s), Sub8(s, hi)));
  const __m256i split = _mm256_andnot_si256(flat, AtLeast8(g, 1));
  const __m256i rest = _mm256_andnot_si256(_mm256_or_si256(flat, split), Set8(-1));
  const __m256i gLR = Gap8(ul, dl, ur, dr), gTB = Gap8(ul, ur, dl, dr);
  const __m256i o1 = Overhang8(ul, dr, ur, dl), o2 = Overhang8(ur, dl, ul, dr);
  const __m256i gD = Gap8(ul, dr, ur, dl);
  Chain8 c{_mm256_andnot_si256(_mm256_and_si256(split, AtMost8(g, 64)), Set8(-1)), Set8(128), Set8(128)};
  // DiagonalDecision, up to 64 and above.
  c.Take(AtLeast8(gLR, 1), Above8(gLR), true);
  c.Take(AtLeast8(gTB, 1), Below8(gTB), true);
  c.Take(AtLeast8(o1, 1), Above8(o1), false);
  c.Take(AtLeast8(o2, 1), Below8(o2), false);
  c.done = _mm256_andnot_si256(_mm256_and_si256(split, AtLeast8(g, 65)), Set8(-1));
  const __m256i noLR = AtMost8(gLR, 0), noLRTB = _mm256_and_si256(noLR, AtMost8(gTB, 0));
  c.Take(AtLeast8(gLR, 64), Above8(gLR), true);
  c.Take(_mm256_and_si256(noLR, AtLeast8(gTB, 64)), Below8(gTB), true);
  c.Take(_mm256_and_si256(noLRTB, AtLeast8(o1, 64)), Above8(o1), false);
  c.Take(_mm256_and_si256(_mm256_and_si256(noLRTB, AtMost8(o1, 0)), AtLeast8(o2, 64)), Below8(o2), false);
  const __m256i across = Sub8(_mm256_abs_epi32(Sub8(_mm256_add_epi32(ul, dl), _mm256_add_epi32(ur, dr))),
                              _mm256_abs_epi32(Sub8(_mm256_add_epi32(ul, ur), _mm256_add_epi32(dl, dr))));
  c.Take(Set8(-1), Min8(Max8(_mm256_add_epi32(Set8(128), across), Set8(65)), Set8(191)), true);
  // No primary split: a colour site's rules, then a green site's.
  c.done = _mm256_andnot_si256(_mm256_and_si256(rest, colour), Set8(-1));
  const __m256i o3 = Overhang8(u, d, l, r), o4 = Overhang8(l, r, u, d), gA = Gap8(u, r, l, d), gB = Gap8(u, l, r, d);
  c.Take(AtLeast8(o3, 1), Above8(o3), true);
  c.Take(AtLeast8(o4, 1), Below8(o4), true);
  c.Take(AtLeast8(gA, 1), Above8(gA), false);
  c.Take(AtLeast8(gB, 1), Below8(gB), false);
  c.done = _mm256_andnot_si256(_mm256_andnot_si256(colour, rest), Set8(-1));
  const __m256i oM = Overhang38(ul, s, dr, ur, dl), oA = Overhang38(ur, s, dl, ul, dr);
  c.Take(AtLeast8(oM, 1), Above8(oM), false);
  c.Take(AtLeast8(oA, 1), Below8(oA), false);
  c.Take(AtLeast8(gLR, 1), Above8(gLR), true);
  c.Take(AtLeast8(gTB, 1), Below8(gTB), true);
  const __m256i gap = Min8(Sel8(split, g, _mm256_and_si256(_mm256_and_si256(rest, AtLeast8(gD, 1)), gD)), Set8(255));
  // The words: a colour site's cross and diagonal means, a green site's
  // row and column means (and its smoothed green when flat).
  const __m256i cross = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(u, d), _mm256_add_epi32(l, r)), 2);
  const __m256i diagonal = _mm256_add_epi32(_mm256_add_epi32(ul, ur), _mm256_add_epi32(dl, dr));
  const __m256i xw = _mm256_srli_epi32(diagonal, 2);
  const __m256i row = _mm256_srli_epi32(_mm256_add_epi32(l, r), 1), column = _mm256_srli_epi32(_mm256_add_epi32(u, d), 1);
  const __m256i smooth = _mm256_srli_epi32(_mm256_add_epi32(_mm256_slli_epi32(s, 2), diagonal), 3);
  const __m256i blue = Sel8(isRed, xw, Sel8(isBlue, s, Sel8(greenOfRedRow, column, row)));
  const __m256i red = Sel8(isRed, s, Sel8(isBlue, xw, Sel8(greenOfRedRow, row, column)));
  const __m256i green = Sel8(colour, cross, Sel8(flat, smooth, s));
  const __m256i w0 = _mm256_or_si256(blue, _mm256_slli_epi32(green, 16));
  const __m256i w1 = _mm256_or_si256(red, _mm256_slli_epi32(s, 16));
  const __m256i w2 = _mm256_or_si256(
      _mm256_or_si256(_mm256_and_si256(flat, Set8(1)), _mm256_slli_epi32(gap, 8)),
      _mm256_or_si256(_mm256_slli_epi32(c.hv, 16), _mm256_slli_epi32(c.diag, 24)));
  alignas(32) uint32_t v0[8], v1[8], v2[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(v0), w0);
  _mm256_store_si256(reinterpret_cast<__m256i*>(v1), w1);
  _mm256_store_si256(reinterpret_cast<__m256i*>(v2), w2);
  for (int32_t k = 0; k < 8; ++k) {
    const uint32_t words[3] = {v0[k], v1[k], v2[k]};
    std::memcpy(&out[x0 + k], words, sizeof words);
  }
}

// The pixels 0 .. 8 n - 1 of a line through EightPixels; returns 8 n.
QON_AVX2 int32_t LanePixels(const uint16_t* up, const uint16_t* cur, const uint16_t* down, int32_t width,
                            int32_t phase, int32_t t, _QONEMV16PPIXEL* out) {
  const int32_t odd = phase ^ 1;
  const __m256i ph = _mm256_setr_epi32(phase, odd, phase, odd, phase, odd, phase, odd);
  int32_t x = 0;
  for (; x + 8 <= width; x += 8) EightPixels(up, cur, down, x, ph, t, out);
  return x;
}

#undef QON_AVX2
}  // namespace

int16_t QonEISDevelopDemosaicMV16Preprocess::GetMargins(int32_t* horizontal, int32_t* vertical, int32_t) {
  *horizontal = 1;
  *vertical = 1;
  return 0;
}

int16_t QonEISDevelopDemosaicMV16Preprocess::SetParam(int32_t threshold) {
  threshold_ = std::max(threshold, kMinFlatThreshold);
  return 0;
}

int32_t QonEISDevelopDemosaicMV16Preprocess::GetLinesPerJob(int32_t width) {
  return BlockLinesFor(int64_t{width} * int64_t{sizeof(_QONEMV16PPIXEL) + sizeof(uint16_t)});
}

int16_t QonEISDevelopDemosaicMV16Preprocess::DevelopLine(_QONEMV16PPIXEL* output, const uint16_t* const* table,
                                                         int32_t width, int32_t phase, uint32_t* keep, int32_t part,
                                                         int32_t threadCount) {
  // A line split over threads (no blocks) is part 0's alone.
  if (threadCount > 1 && part != 0) return 0;
  const uint16_t *up = table[-1], *cur = table[0], *down = table[1];
  const int32_t t = threshold_;
  int32_t x = 0;
  if (phase >= 0 && phase <= 3 && t <= kMostLaneThreshold && QonEMV16WideLanesInUse())
    x = LanePixels(up, cur, down, width, phase, t, output);
  for (; x < width; ++x) {
    const Nine n = {cur[x],    up[x],       down[x],       cur[x - 1], cur[x + 1],
                    up[x - 1], up[x + 1], down[x - 1], down[x + 1]};
    const uint16_t s = cur[x];
    _QONEMV16PPIXEL& p = output[x];
    p = {s, s, s, s, 1, 0, 128, 128};
    switch (QonEDevelopPhaseAt(phase, x)) {
      case 0: ColourSite(n, t, &p, &p.blue); break;
      case 3: ColourSite(n, t, &p, &p.red); break;
      case 1: GreenSite(n, t, &p, &p.red, &p.blue); break;
      case 2: GreenSite(n, t, &p, &p.blue, &p.red); break;
      default: break;
    }
  }
  if (keep != nullptr)
    for (int32_t x = 0; x < width; ++x)
      keep[x] = QonEMV16DiagnosticPixel(output[x].hvWeight, output[x].gap, output[x].diagWeight, output[x].flat);
  return 0;
}
