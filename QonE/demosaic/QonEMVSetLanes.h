// SSE2 helpers of the MV16 and MV17 kernels for their sets of eight colour
// differences: the differences in two vectors of four 32-bit lanes, their
// sum and spread, and the quotients d * level / m of the level scaling.
#pragma once

#include <cstdint>

#include <emmintrin.h>

inline __m128i QonEMVMin32(__m128i a, __m128i b) {
  const __m128i m = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(m, b), _mm_andnot_si128(m, a));
}
inline __m128i QonEMVMax32(__m128i a, __m128i b) {
  const __m128i m = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}

// The sum of the eight lanes of d0, d1 and their largest minus their
// smallest (all within 32 bits for differences of 16-bit words).
inline void QonEMVSumAndSpread(__m128i d0, __m128i d1, int32_t* sum, int32_t* spread) {
  __m128i s = _mm_add_epi32(d0, d1), lo = QonEMVMin32(d0, d1), hi = QonEMVMax32(d0, d1);
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
  lo = QonEMVMin32(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(1, 0, 3, 2)));
  hi = QonEMVMax32(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(1, 0, 3, 2)));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
  lo = QonEMVMin32(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(2, 3, 0, 1)));
  hi = QonEMVMax32(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(2, 3, 0, 1)));
  *sum = _mm_cvtsi128_si32(s);
  *spread = _mm_cvtsi128_si32(hi) - _mm_cvtsi128_si32(lo);
}

// e[i] = d[i] * level / max(m[i], 64), truncated toward zero, for levels
// below 2^32 and |d[i]| below 2^20. Through doubles: the products (below
// 2^53) are exact, and the rounded quotient of integers n / k with
// |n| < 2^53 lies within |n| / k * 2^-53 < 1 / k of the true one, which is
// at least 1 / k from any integer it is not, so truncation gives the
// integer quotient. Four packed divisions cost less than eight scalar ones.
inline void QonEMVScaleDifferences(const int32_t d[8], const int32_t m[8], int64_t level, int64_t e[8]) {
  const __m128d l = _mm_set1_pd(double(level));
  const __m128i m64 = _mm_set1_epi32(64);
  for (int32_t i = 0; i < 8; i += 4) {
    const __m128i mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i));
    const __m128i den = QonEMVMax32(mv, m64);
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128d q0 = _mm_div_pd(_mm_mul_pd(_mm_cvtepi32_pd(dv), l), _mm_cvtepi32_pd(den));
    const __m128d q1 =
        _mm_div_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(dv, 8)), l), _mm_cvtepi32_pd(_mm_srli_si128(den, 8)));
    e[i] = _mm_cvttsd_si64(q0);
    e[i + 1] = _mm_cvttsd_si64(_mm_unpackhi_pd(q0, q0));
    e[i + 2] = _mm_cvttsd_si64(q1);
    e[i + 3] = _mm_cvttsd_si64(_mm_unpackhi_pd(q1, q1));
  }
}

// The horizontal minimum and maximum of eight 32-bit lanes, in every lane.
inline __m128i QonEMVMinAll(__m128i v) {
  v = QonEMVMin32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  return QonEMVMin32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
}
inline __m128i QonEMVMaxAll(__m128i v) {
  v = QonEMVMax32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  return QonEMVMax32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
}
inline int32_t QonEMVSumAll(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(v);
}
// Bit i set where lane i of the eight lanes (a: 0..3, b: 4..7) is all ones.
inline int32_t QonEMVLaneBits(__m128i a, __m128i b) {
  return _mm_movemask_ps(_mm_castsi128_ps(a)) | _mm_movemask_ps(_mm_castsi128_ps(b)) << 4;
}
inline __m128i QonEMVSelect(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// The quotients d * level / max(m, 64) of QonEMVScaleDifferences as 32-bit
// lanes, for levels below 2^18 and |d| below 2^16: then every quotient is
// below 2^28 in size (and the sum of eight fits 32 bits), and the products
// stay far below 2^53, so the same reasoning makes the truncation exact.
inline void QonEMVScaleDifferences32(__m128i d0, __m128i d1, __m128i m0, __m128i m1, int32_t level, __m128i* e0,
                                     __m128i* e1) {
  const __m128d l = _mm_set1_pd(double(level));
  const __m128i m64 = _mm_set1_epi32(64);
  const auto quarter = [&](__m128i d, __m128i m) {
    const __m128i den = QonEMVMax32(m, m64);
    const __m128d q0 = _mm_div_pd(_mm_mul_pd(_mm_cvtepi32_pd(d), l), _mm_cvtepi32_pd(den));
    const __m128d q1 =
        _mm_div_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(d, 8)), l), _mm_cvtepi32_pd(_mm_srli_si128(den, 8)));
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(q0), _mm_cvttpd_epi32(q1));
  };
  *e0 = quarter(d0, m0);
  *e1 = quarter(d1, m1);
}
