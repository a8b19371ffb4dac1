// The analysis scan's luminance and square sums, portable and in lanes.
//
// Luminance in lanes: two pixels in one register as (v0 v1 v2 0 v0 v1 v2 0)
// and one multiply-add of 16-bit pairs with (w0 w1 w2 0 ...). That multiply
// is signed, so each sample goes in as v - 32768 and 32768 (w0 + w1 + w2) is
// added back; with the weights that fit, the true numerator stays below
// 2^32, so the wrapping 32-bit sums are exact. With a negative weight the
// numerator lies within the signed 32-bit range instead, and a negative one
// gives the luminance 0 (the caller's bins take every luminance at or below
// 0 alike).
//
// Square sums in lanes: the samples of a run taken flat, eight pixels (24
// samples, three registers) a step; lane i of the step holds channel i mod 3
// and the 16 x 16 -> 32-bit squares are put together from the low and high
// halves of the products.
#include "QonE/engine/QonEISScanAutoLanes.h"

#include <algorithm>
#include <cstring>

#include "platform/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QON_SCAN_LANES 1
#endif

namespace {

inline uint32_t Sample(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

void LuminanceTail(const uint8_t* p, int32_t from, int32_t n, const int32_t w[3], uint32_t* lum) {
  const int64_t w0 = w[0], w1 = w[1], w2 = w[2];
  for (int32_t k = from; k < n; ++k) {
    const uint8_t* s = p + 6 * static_cast<size_t>(k);
    const int64_t x = w0 * Sample(s) + w1 * Sample(s + 2) + w2 * Sample(s + 4);
    lum[k] = x < 0 ? 0 : static_cast<uint32_t>(x >> 12);
  }
}

// All ones when a weight is negative: the numerators are then signed and a
// negative one is taken as 0.
int32_t SignedMask(const int32_t w[3]) { return w[0] < 0 || w[1] < 0 || w[2] < 0 ? -1 : 0; }

void SquaresTail(const uint8_t* p, int32_t n, uint64_t q[3]) {
  for (int32_t k = 0; k < n; ++k, p += 6)
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = Sample(p + 2 * c);
      q[c] += (v * v) >> 8;
    }
}

void SquaresScalar(const uint8_t* p, int32_t n, int32_t, uint64_t q[3]) { SquaresTail(p, n, q); }

void AddPixelsScalar(const uint8_t* p, const uint32_t* lum, int32_t n, const uint8_t* binOf, uint32_t* bins) {
  for (int32_t k = 0; k < n; ++k, p += 6) {
    uint32_t* e = bins + kQonEScanBinWords * size_t{binOf[lum[k]]} + 4 * (k & 3);
    for (int c = 0; c < 3; ++c) e[c] += Sample(p + 2 * c);
    ++e[3];
  }
}

void LuminanceScalar(const uint8_t* p, int32_t n, const int32_t w[3], uint32_t* lum) { LuminanceTail(p, 0, n, w, lum); }

#ifdef QON_SCAN_LANES

// The squares (v x v) >> 8 of the eight 16-bit samples of v added to the
// 32-bit lanes of lo (samples 0..3) and hi (samples 4..7).
__attribute__((always_inline)) inline void AddSquares(__m128i v, __m128i& lo, __m128i& hi) {
  const __m128i l = _mm_mullo_epi16(v, v), h = _mm_mulhi_epu16(v, v);
  lo = _mm_add_epi32(lo, _mm_srli_epi32(_mm_unpacklo_epi16(l, h), 8));
  hi = _mm_add_epi32(hi, _mm_srli_epi32(_mm_unpackhi_epi16(l, h), 8));
}

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Adds the square sums of the n pixels at p in steps of eight pixels, and
// a last short step with the samples past n masked off when `avail` pixels
// can be read; returns the pixels taken.
__attribute__((always_inline)) inline int32_t SquareSteps(const uint8_t* p, int32_t n, int32_t avail, uint64_t q[3]) {
  int32_t k = 0;
  for (;;) {
    // 127 steps at most: two lanes of (2^16 - 1)^2 >> 8 each added 127 times
    // stay below 2^32.
    const int32_t whole = (n - k) / 8;
    const int32_t steps = std::min(whole, 127);
    const bool part = steps == whole && steps < 127 && (n - k) % 8 != 0 && avail - k >= 8 * (whole + 1);
    if (steps == 0 && !part) break;
    __m128i a0 = _mm_setzero_si128(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0;
    for (int32_t s = 0; s < steps; ++s, p += 48) {
      AddSquares(Load16(p), a0, a1);
      AddSquares(Load16(p + 16), a2, a3);
      AddSquares(Load16(p + 32), a4, a5);
    }
    if (part) {
      // Samples at or past n are taken as 0.
      const __m128i left = _mm_set1_epi16(static_cast<int16_t>((n - k - 8 * steps) * 3));
      AddSquares(_mm_and_si128(Load16(p), _mm_cmplt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), left)), a0, a1);
      AddSquares(_mm_and_si128(Load16(p + 16), _mm_cmplt_epi16(_mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15), left)),
                 a2, a3);
      AddSquares(
          _mm_and_si128(Load16(p + 32), _mm_cmplt_epi16(_mm_setr_epi16(16, 17, 18, 19, 20, 21, 22, 23), left)), a4,
          a5);
      p += 48;
    }
    k = std::min(k + (steps + (part ? 1 : 0)) * 8, n);
    // Samples 12 apart hold the same channel: lanes of a0 + a3, a1 + a4, a2 + a5.
    alignas(16) uint32_t t[12];
    _mm_store_si128(reinterpret_cast<__m128i*>(t), _mm_add_epi32(a0, a3));
    _mm_store_si128(reinterpret_cast<__m128i*>(t + 4), _mm_add_epi32(a1, a4));
    _mm_store_si128(reinterpret_cast<__m128i*>(t + 8), _mm_add_epi32(a2, a5));
    q[0] += uint64_t{t[0]} + t[3] + t[6] + t[9];
    q[1] += uint64_t{t[1]} + t[4] + t[7] + t[10];
    q[2] += uint64_t{t[2]} + t[5] + t[8] + t[11];
  }
  return k;
}

// The luminance of pixels k and k + 1 in 32-bit lanes 0 and 2, less the bias.
__attribute__((always_inline)) inline __m128i PairSse2(const uint8_t* p, __m128i flip, __m128i wv) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i y = _mm_xor_si128(_mm_unpacklo_epi64(x, _mm_srli_si128(x, 6)), flip);
  const __m128i m = _mm_madd_epi16(y, wv);
  return _mm_add_epi32(m, _mm_srli_epi64(m, 32));
}

__m128i WeightLanes(const int32_t w[3]) {
  return _mm_setr_epi16(static_cast<int16_t>(w[0]), static_cast<int16_t>(w[1]), static_cast<int16_t>(w[2]), 0,
                        static_cast<int16_t>(w[0]), static_cast<int16_t>(w[1]), static_cast<int16_t>(w[2]), 0);
}

uint32_t Bias(const int32_t w[3]) { return 32768u * static_cast<uint32_t>(w[0] + w[1] + w[2]); }

void LuminanceSse2(const uint8_t* p, int32_t n, const int32_t w[3], uint32_t* lum) {
  const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000)), wv = WeightLanes(w);
  const __m128i bias = _mm_set1_epi32(static_cast<int32_t>(Bias(w))), sign = _mm_set1_epi32(SignedMask(w));
  int32_t k = 0;
  // Four pixels a step; the second load reads 16 bytes from pixel k + 2.
  for (; k + 5 <= n; k += 4) {
    const uint8_t* s = p + 6 * static_cast<size_t>(k);
    const __m128 a = _mm_castsi128_ps(PairSse2(s, flip, wv)), b = _mm_castsi128_ps(PairSse2(s + 12, flip, wv));
    const __m128i l = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))), bias);
    const __m128i kept = _mm_andnot_si128(_mm_and_si128(_mm_srai_epi32(l, 31), sign), l);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lum + k), _mm_srli_epi32(kept, 12));
  }
  LuminanceTail(p, k, n, w, lum);
}

// The pixels in steps of four, one to each set, so that a bin's load waits
// on the store of the pixel four back; widen(s) gives (v0 v1 v2 1) in 32-bit
// lanes from the 8 bytes at s.
#define QON_ADD_PIXELS(widen)                                                                  \
  int32_t k = 0;                                                                               \
  for (; k + 4 <= n; k += 4, p += 24)                                                          \
    _Pragma("GCC unroll 4") for (int set = 0; set < 4; ++set) {                                \
      auto* e = reinterpret_cast<__m128i*>(bins + kQonEScanBinWords * size_t{binOf[lum[k + set]]} + 4 * set); \
      _mm_storeu_si128(e, _mm_add_epi32(_mm_loadu_si128(e), widen(p + 6 * set)));              \
    }                                                                                          \
  for (int set = 0; k < n; ++k, ++set, p += 6) {                                               \
    auto* e = reinterpret_cast<__m128i*>(bins + kQonEScanBinWords * size_t{binOf[lum[k]]} + 4 * set); \
    _mm_storeu_si128(e, _mm_add_epi32(_mm_loadu_si128(e), widen(p)));                          \
  }

__attribute__((always_inline)) inline __m128i WidenSse2(const uint8_t* s) {
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
  return _mm_unpacklo_epi16(_mm_insert_epi16(v, 1, 3), _mm_setzero_si128());
}

void AddPixelsSse2(const uint8_t* p, const uint32_t* lum, int32_t n, const uint8_t* binOf, uint32_t* bins) {
  QON_ADD_PIXELS(WidenSse2)
}

// Four words widened from the 8 bytes and the fourth replaced by 1.
#define QON_WIDEN_SSE41(s)                                                                      \
  _mm_blend_epi16(_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s))), one, 0xC0)

__attribute__((target("sse4.1"))) void AddPixelsSse41(const uint8_t* p, const uint32_t* lum, int32_t n,
                                                      const uint8_t* binOf, uint32_t* bins) {
  const __m128i one = _mm_setr_epi32(0, 0, 0, 1);
  QON_ADD_PIXELS(QON_WIDEN_SSE41)
}

__attribute__((target("avx2"))) void AddPixelsAvx2(const uint8_t* p, const uint32_t* lum, int32_t n,
                                                   const uint8_t* binOf, uint32_t* bins) {
  const __m128i one = _mm_setr_epi32(0, 0, 0, 1);
  QON_ADD_PIXELS(QON_WIDEN_SSE41)
}

#undef QON_WIDEN_SSE41
#undef QON_ADD_PIXELS

void SquaresSse2(const uint8_t* p, int32_t n, int32_t avail, uint64_t q[3]) {
  const int32_t k = SquareSteps(p, n, avail, q);
  SquaresTail(p + 6 * static_cast<size_t>(k), n - k, q);
}

// (v0 v1 v2 0 v0 v1 v2 0) of the two pixels in the first 12 bytes.
#define QON_PAIR_BYTES 0, 1, 2, 3, 4, 5, -128, -128, 6, 7, 8, 9, 10, 11, -128, -128

__attribute__((target("sse4.1"))) void LuminanceSse41(const uint8_t* p, int32_t n, const int32_t w[3],
                                                      uint32_t* lum) {
  const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000)), wv = WeightLanes(w);
  const __m128i bias = _mm_set1_epi32(static_cast<int32_t>(Bias(w))), sign = _mm_set1_epi32(SignedMask(w));
  const __m128i pair = _mm_setr_epi8(QON_PAIR_BYTES);
  auto lanes = [&](const uint8_t* s) __attribute__((target("sse4.1"))) {
    const __m128i y = _mm_xor_si128(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), pair), flip);
    const __m128i m = _mm_madd_epi16(y, wv);
    return _mm_castsi128_ps(_mm_add_epi32(m, _mm_srli_epi64(m, 32)));
  };
  int32_t k = 0;
  // Eight pixels a step; the last load reads 16 bytes from pixel k + 6.
  for (; k + 9 <= n; k += 8) {
    const uint8_t* s = p + 6 * static_cast<size_t>(k);
    for (int h = 0; h < 2; ++h, s += 24) {
      const __m128i l =
          _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(lanes(s), lanes(s + 12), _MM_SHUFFLE(2, 0, 2, 0))), bias);
      const __m128i kept = _mm_andnot_si128(_mm_and_si128(_mm_srai_epi32(l, 31), sign), l);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(lum + k + 4 * h), _mm_srli_epi32(kept, 12));
    }
  }
  LuminanceTail(p, k, n, w, lum);
}

__attribute__((target("sse4.1"))) void SquaresSse41(const uint8_t* p, int32_t n, int32_t avail, uint64_t q[3]) {
  const int32_t k = SquareSteps(p, n, avail, q);
  SquaresTail(p + 6 * static_cast<size_t>(k), n - k, q);
}

__attribute__((target("avx2"))) void LuminanceAvx2(const uint8_t* p, int32_t n, const int32_t w[3], uint32_t* lum) {
  const __m256i flip = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
  const __m256i wv = _mm256_broadcastsi128_si256(WeightLanes(w));
  const __m256i bias = _mm256_set1_epi32(static_cast<int32_t>(Bias(w))), sign = _mm256_set1_epi32(SignedMask(w));
  const __m256i pair = _mm256_setr_epi8(QON_PAIR_BYTES, QON_PAIR_BYTES);
  // Pixels k, k + 1 in the low half and k + 2, k + 3 in the high half.
  auto lanes = [&](const uint8_t* s) __attribute__((target("avx2"))) {
    const __m256i x = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12)), 1);
    const __m256i m = _mm256_madd_epi16(_mm256_xor_si256(_mm256_shuffle_epi8(x, pair), flip), wv);
    return _mm256_castsi256_ps(_mm256_add_epi32(m, _mm256_srli_epi64(m, 32)));
  };
  int32_t k = 0;
  for (; k + 9 <= n; k += 8) {
    const uint8_t* s = p + 6 * static_cast<size_t>(k);
    // (k, k+1, k+4, k+5 | k+2, k+3, k+6, k+7) put in order.
    const __m256i l = _mm256_add_epi32(
        _mm256_permute4x64_epi64(
            _mm256_castps_si256(_mm256_shuffle_ps(lanes(s), lanes(s + 24), _MM_SHUFFLE(2, 0, 2, 0))),
            _MM_SHUFFLE(3, 1, 2, 0)),
        bias);
    const __m256i kept = _mm256_andnot_si256(_mm256_and_si256(_mm256_srai_epi32(l, 31), sign), l);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lum + k), _mm256_srli_epi32(kept, 12));
  }
  LuminanceTail(p, k, n, w, lum);
}

__attribute__((target("avx2"))) void SquaresAvx2(const uint8_t* p, int32_t n, int32_t avail, uint64_t q[3]) {
  const int32_t k = SquareSteps(p, n, avail, q);
  SquaresTail(p + 6 * static_cast<size_t>(k), n - k, q);
}

#undef QON_PAIR_BYTES

#endif  // QON_SCAN_LANES

}  // namespace

bool QonEScanLaneWeightsFit(const int32_t w[3]) {
  int64_t positive = 0, negative = 0;
  for (int c = 0; c < 3; ++c) {
    if (w[c] < -32768 || w[c] > 32767) return false;
    (w[c] < 0 ? negative : positive) += w[c];
  }
  // Unsigned numerators below 2^32; with a negative weight, signed ones.
  if (negative == 0) return positive * 65535 <= int64_t{0xFFFFFFFF};
  return positive * 65535 <= int64_t{INT32_MAX} && -negative * 65535 <= int64_t{1} << 31;
}

bool QonEScanLaneFormRuns(QonEScanLaneForm form) {
#ifdef QON_SCAN_LANES
  switch (form) {
    case QonEScanLaneForm::kScalar:
    case QonEScanLaneForm::kSse2:
      return true;
    case QonEScanLaneForm::kSse41:
      return plat::CpuHasSse41();
    case QonEScanLaneForm::kAvx2:
      return plat::CpuHasAvx2();
  }
  return false;
#else
  return form == QonEScanLaneForm::kScalar;
#endif
}

QonEScanLaneForm QonEScanBestLaneForm() {
  for (QonEScanLaneForm f : {QonEScanLaneForm::kAvx2, QonEScanLaneForm::kSse41, QonEScanLaneForm::kSse2})
    if (QonEScanLaneFormRuns(f)) return f;
  return QonEScanLaneForm::kScalar;
}

QonEScanLanes QonEScanLanesOf(QonEScanLaneForm form) {
  if (!QonEScanLaneFormRuns(form)) form = QonEScanLaneForm::kScalar;
  switch (form) {
#ifdef QON_SCAN_LANES
    case QonEScanLaneForm::kSse2:
      return {LuminanceSse2, SquaresSse2, AddPixelsSse2};
    case QonEScanLaneForm::kSse41:
      return {LuminanceSse41, SquaresSse41, AddPixelsSse41};
    case QonEScanLaneForm::kAvx2:
      return {LuminanceAvx2, SquaresAvx2, AddPixelsAvx2};
#endif
    default:
      return {LuminanceScalar, SquaresScalar, AddPixelsScalar};
  }
}
