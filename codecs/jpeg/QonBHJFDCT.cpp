// Forward DCT, quantisation and the coefficient buffer of the encoder.
#include "codecs/jpeg/QonBHJFDCT.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "codecs/jpeg/QonBHJHuffmanEncoder.h"
#include "codecs/jpeg/QonBHJImageWriter.h"
#include "codecs/jpeg/QonBHJPEGEncoder.h"
#include "codecs/jpeg/QonBHJTargetClones.h"
#include "platform/CpuFeatures.h"
#include "platform/VirtualMemory.h"

namespace {

// sqrt(2) cos(k pi / 16) at single precision (1 for k = 0).
constexpr double kAanScale[8] = {1.0f, 1.387039845f, 1.306562965f, 1.175875602f,
                                 1.0f, 0.785694958f, 0.541196100f, 0.275899379f};

// Eight lanes of 32 bits: one pass of the butterfly over eight rows (or
// columns) at once, the same arithmetic per lane as Butterfly.
typedef int32_t Lanes __attribute__((vector_size(32)));

template <class V>
__attribute__((always_inline)) inline void LaneButterfly(V* d) {
  V tmp0 = d[0] + d[7], tmp7 = d[0] - d[7], tmp1 = d[1] + d[6], tmp6 = d[1] - d[6];
  V tmp2 = d[2] + d[5], tmp5 = d[2] - d[5], tmp3 = d[3] + d[4], tmp4 = d[3] - d[4];

  V tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  d[0] = tmp10 + tmp11;
  d[4] = tmp10 - tmp11;
  V z1 = ((tmp12 + tmp13) * 181) / 256;
  d[2] = tmp13 + z1;
  d[6] = tmp13 - z1;

  tmp10 = tmp4 + tmp5;
  tmp11 = tmp5 + tmp6;
  tmp12 = tmp6 + tmp7;
  V z5 = ((tmp10 - tmp12) * 97) / 256;
  V z2 = ((tmp10) * 138) / 256 + z5;
  V z4 = ((tmp12) * 334) / 256 + z5;
  V z3 = ((tmp11) * 181) / 256;
  V z11 = tmp7 + z3, z13 = tmp7 - z3;
  d[5] = z13 + z2;
  d[3] = z13 - z2;
  d[1] = z11 + z4;
  d[7] = z11 - z4;
}

// 8 x 8 transpose in three rounds of pairwise shuffles: 32-bit pairs,
// 64-bit pairs, then the 128-bit halves.
__attribute__((always_inline)) inline void Transpose(const Lanes* a, Lanes* out) {
  Lanes t[8], u[8];
  for (int32_t i = 0; i < 8; i += 2) {
    t[i] = __builtin_shufflevector(a[i], a[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[i + 1] = __builtin_shufflevector(a[i], a[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  for (int32_t i = 0; i < 8; i += 4) {
    u[i] = __builtin_shufflevector(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
    u[i + 1] = __builtin_shufflevector(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    u[i + 2] = __builtin_shufflevector(t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
    u[i + 3] = __builtin_shufflevector(t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
  }
  for (int32_t i = 0; i < 4; ++i) {
    out[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    out[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

// Sixteen lanes: two blocks side by side, each 256-bit half transposed as
// Transpose does.
typedef int32_t PairLanes __attribute__((vector_size(64)));

__attribute__((always_inline)) inline void TransposePair(const PairLanes* a, PairLanes* out) {
  PairLanes t[8], u[8];
  for (int32_t i = 0; i < 8; i += 2) {
    t[i] = __builtin_shufflevector(a[i], a[i + 1], 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29);
    t[i + 1] = __builtin_shufflevector(a[i], a[i + 1], 2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14, 30, 15, 31);
  }
  for (int32_t i = 0; i < 8; i += 4) {
    u[i] = __builtin_shufflevector(t[i], t[i + 2], 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
    u[i + 1] = __builtin_shufflevector(t[i], t[i + 2], 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
    u[i + 2] = __builtin_shufflevector(t[i + 1], t[i + 3], 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
    u[i + 3] = __builtin_shufflevector(t[i + 1], t[i + 3], 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
  }
  for (int32_t i = 0; i < 4; ++i) {
    out[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27);
    out[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30, 31);
  }
}

typedef int32_t UnalignedPairLanes __attribute__((vector_size(64), aligned(4), may_alias));

// ForwardQuantiseAvx2 on two blocks at once: rows of 16 samples (stride
// values apart) whose left and right halves are the two blocks; the same
// arithmetic lane by lane, the narrowing saturates as the pack does.
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline void TransformAndQuantisePair(
    PairLanes* rows, const int16_t* divisorsLeft, const int16_t* divisorsRight, int16_t* left, int16_t* right) {
  PairLanes t[8];
  TransposePair(rows, t);
  LaneButterfly(t);
  TransposePair(t, rows);
  LaneButterfly(rows);
  for (int32_t r = 0; r < 8; ++r) {
    const PairLanes shifted = rows[r] >> 7;
    __m512i a;
    std::memcpy(&a, &shifted, 64);
    const __m256i v = _mm512_maskz_cvtsepi32_epi16(0xFFFF, a);
    const __m256i d = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(divisorsRight + 8 * r),
                                          reinterpret_cast<const __m128i*>(divisorsLeft + 8 * r));
    const __m256i m = _mm256_abs_epi16(v);
    const __m256i h = _mm256_mulhi_epu16(m, d);
    const __m256i q = _mm256_sign_epi16(
        _mm256_or_si256(_mm256_add_epi16(h, h), _mm256_srli_epi16(_mm256_mullo_epi16(m, d), 15)), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(left + 8 * r), _mm256_castsi256_si128(q));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(right + 8 * r), _mm256_extracti128_si256(q, 1));
  }
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) void ForwardQuantisePairAvx512(
    const int32_t* data, size_t stride, const int16_t* divisors16, int16_t* left, int16_t* right) {
  PairLanes rows[8];
  for (int32_t r = 0; r < 8; ++r) rows[r] = *reinterpret_cast<const UnalignedPairLanes*>(data + r * stride);
  TransformAndQuantisePair(rows, divisors16, divisors16, left, right);
}

QON_AVX2_CLONES void ForwardLanes(int32_t* data) {
  Lanes rows[8], t[8];
  std::memcpy(rows, data, sizeof rows);
  // Row pass: the rows' butterflies run down the columns of the transpose.
  Transpose(rows, t);
  LaneButterfly(t);
  Transpose(t, rows);
  // Column pass: each lane is one column.
  LaneButterfly(rows);
  std::memcpy(data, rows, sizeof rows);
}

// The two passes of the transform on one block of samples.
// The samples' rows lie stride values apart.
// Loaded as whole vectors: copies through memory in halves stalled the
// first full-width read of the rows.
typedef int32_t UnalignedLanes __attribute__((vector_size(32), aligned(4), may_alias));

__attribute__((always_inline)) inline void TransformLanes(Lanes* rows) {
  Lanes t[8];
  Transpose(rows, t);
  LaneButterfly(t);
  Transpose(t, rows);
  LaneButterfly(rows);
}

__attribute__((always_inline)) inline void TransformRows(const int32_t* data, size_t stride, Lanes* rows) {
  for (int32_t r = 0; r < 8; ++r) rows[r] = *reinterpret_cast<const UnalignedLanes*>(data + r * stride);
  TransformLanes(rows);
}

// The lane form of the quantiser on eight coefficients in 16-bit lanes: t
// = x >> 7 saturated to 16 bits by the pack, then |t| x d >> 15 from the
// high and low halves of the unsigned product, given t's sign back. This is
// (t x d + (t < 0 ? 32767 : 0)) >> 15: the product toward zero.
__attribute__((always_inline)) inline __m128i QuantiseEight(__m128i lo, __m128i hi, __m128i d) {
  const __m128i t = _mm_packs_epi32(_mm_srai_epi32(lo, 7), _mm_srai_epi32(hi, 7));
  const __m128i sign = _mm_srai_epi16(t, 15);
  const __m128i a = _mm_sub_epi16(_mm_xor_si128(t, sign), sign);
  const __m128i h = _mm_mulhi_epu16(a, d);
  const __m128i q = _mm_or_si128(_mm_add_epi16(h, h), _mm_srli_epi16(_mm_mullo_epi16(a, d), 15));
  return _mm_sub_epi16(_mm_xor_si128(q, sign), sign);
}

void ForwardQuantiseSse2(const int32_t* data, size_t stride, const int16_t* divisors16, int16_t* out) {
  Lanes rows[8];
  TransformRows(data, stride, rows);
  for (int32_t r = 0; r < 8; ++r) {
    __m128i lo, hi;
    std::memcpy(&lo, &rows[r], 16);
    std::memcpy(&hi, reinterpret_cast<const char*>(&rows[r]) + 16, 16);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(divisors16 + 8 * r));
    const __m128i q = QuantiseEight(lo, hi, d);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), q);
  }
}

__attribute__((target("avx2"), always_inline)) inline void QuantiseLanesAvx2(const Lanes* rows,
                                                                              const int16_t* divisors16,
                                                                              int16_t* out) {
  for (int32_t r = 0; r < 8; r += 2) {
    __m256i a, b;
    std::memcpy(&a, &rows[r], 32);
    std::memcpy(&b, &rows[r + 1], 32);
    // The pack interleaves the 128-bit halves of its two inputs.
    const __m256i t = _mm256_permute4x64_epi64(_mm256_packs_epi32(_mm256_srai_epi32(a, 7), _mm256_srai_epi32(b, 7)),
                                               0xD8);
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(divisors16 + 8 * r));
    const __m256i m = _mm256_abs_epi16(t);
    const __m256i h = _mm256_mulhi_epu16(m, d);
    const __m256i q = _mm256_or_si256(_mm256_add_epi16(h, h), _mm256_srli_epi16(_mm256_mullo_epi16(m, d), 15));
    const __m256i v = _mm256_sign_epi16(q, t);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * r), v);
  }
}

__attribute__((target("avx2"))) void ForwardQuantiseAvx2(const int32_t* data, size_t stride,
                                                          const int16_t* divisors16, int16_t* out) {
  Lanes rows[8];
  TransformRows(data, stride, rows);
  QuantiseLanesAvx2(rows, divisors16, out);
}

// The 2 x 2 averages of 16 rows of 16 samples (stride values apart), as
// SubsampleRows takes them, straight into the lanes of the transform: the
// rows' pairs added, then neighbours (hadd gives the outputs 0, 1, 4, 5, 2,
// 3, 6, 7, the permute puts them in order), divided by 4 toward zero.
__attribute__((target("avx2"), always_inline)) inline __m256i AverageRowAvx2(const int32_t* data, size_t stride,
                                                                             int32_t r) {
  const int32_t* p = data + 2 * r * stride;
  const __m256i* a = reinterpret_cast<const __m256i*>(p);
  const __m256i* b = reinterpret_cast<const __m256i*>(p + stride);
  const __m256i left = _mm256_add_epi32(_mm256_loadu_si256(a), _mm256_loadu_si256(b));
  const __m256i right = _mm256_add_epi32(_mm256_loadu_si256(a + 1), _mm256_loadu_si256(b + 1));
  const __m256i sum = _mm256_permute4x64_epi64(_mm256_hadd_epi32(left, right), 0xD8);
  return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_and_si256(_mm256_srai_epi32(sum, 31), _mm256_set1_epi32(3))),
                           2);
}

__attribute__((target("avx2"))) void ForwardQuantiseAveragedAvx2(const int32_t* data, size_t stride,
                                                                  const int16_t* divisors16, int16_t* out) {
  Lanes rows[8];
  for (int32_t r = 0; r < 8; ++r) {
    const __m256i q = AverageRowAvx2(data, stride, r);
    std::memcpy(&rows[r], &q, sizeof q);
  }
  TransformLanes(rows);
  QuantiseLanesAvx2(rows, divisors16, out);
}

// ForwardQuantiseAveragedAvx2 on two areas at once, each with its own
// divisors.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void ForwardQuantiseAveragedPairAvx512(
    const int32_t* first, const int32_t* second, size_t stride, const int16_t* divisorsFirst,
    const int16_t* divisorsSecond, int16_t* outFirst, int16_t* outSecond) {
  PairLanes rows[8];
  for (int32_t r = 0; r < 8; ++r) {
    const __m256i a = AverageRowAvx2(first, stride, r), b = AverageRowAvx2(second, stride, r);
    Lanes la, lb;
    std::memcpy(&la, &a, sizeof a);
    std::memcpy(&lb, &b, sizeof b);
    rows[r] = __builtin_shufflevector(la, lb, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  }
  TransformAndQuantisePair(rows, divisorsFirst, divisorsSecond, outFirst, outSecond);
}

typedef void (*ForwardQuantiseKernel)(const int32_t*, size_t, const int16_t*, int16_t*);

// Read by encoders on any thread; tests switch it.
std::atomic<bool> gAvx2{plat::CpuHasAvx2()};

QON_AVX2_CLONES void QuantiseLanes16(const int32_t* dct, const int16_t* divisors16, int16_t* out) {
  // 16-bit operands with a 32-bit product, as the lane form has them;
  // |t x d| >> 15 always fits 16 bits.
  for (int32_t i = 0; i < 64; ++i) {
    int32_t t = dct[i] >> 7;
    t = t < -32768 ? -32768 : t > 32767 ? 32767 : t;
    const int32_t p = t * int32_t(divisors16[i]);
    out[i] = int16_t((p + ((p >> 31) & 32767)) >> 15);
  }
}

QON_AVX2_CLONES void QuantisePortable64(const int32_t* dct, const int32_t* divisors, int16_t* out) {
  for (int32_t i = 0; i < 64; ++i) {
    const int32_t t = dct[i] / 128;
    out[i] = int16_t((t * divisors[i]) / 32768);
  }
}

}  // namespace

QonBHJFDCT::QonBHJFDCT() : mmx(GetJpegLaneConversion()) {}

void QonBHJFDCT::SetQuantTable(const uint16_t* table) {
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t c = 0; c < 8; ++c) {
      const int32_t i = r * 8 + c;
      const double q = table[i] < 1 ? 1.0 : double(table[i]);
      divisors[i] = static_cast<int32_t>(16384.0 / (q * kAanScale[r] * kAanScale[c] * 8.0));
      divisors16_[i] = int16_t(std::min(divisors[i], 32767));
    }
}

void QonBHJFDCT::Forward(int32_t* data) { ForwardLanes(data); }

void QonBHJFDCT::ForwardQuantise(const int32_t* samples, int16_t* out) const { ForwardQuantiseRows(samples, 8, out); }

void QonBHJFDCT::ForwardQuantiseRows(const int32_t* samples, size_t stride, int16_t* out) const {
  if (!mmx) {
    int32_t block[64];
    for (int32_t r = 0; r < 8; ++r) std::memcpy(block + 8 * r, samples + r * stride, 8 * sizeof(int32_t));
    ForwardLanes(block);
    QuantisePortable64(block, divisors, out);
    return;
  }
  const ForwardQuantiseKernel kernel = gAvx2 ? ForwardQuantiseAvx2 : ForwardQuantiseSse2;
  kernel(samples, stride, divisors16_, out);
}

bool QonBHJFDCT::ForwardQuantisePair(const int32_t* samples, size_t stride, int16_t* left, int16_t* right) const {
  if (!mmx || !gAvx2 || !GetJpegEncodeAvx512()) return false;
  ForwardQuantisePairAvx512(samples, stride, divisors16_, left, right);
  return true;
}

bool QonBHJFDCT::ForwardQuantiseAveragedPair(const QonBHJFDCT& first, const QonBHJFDCT& second,
                                             const int32_t* samplesFirst, const int32_t* samplesSecond, size_t stride,
                                             int16_t* outFirst, int16_t* outSecond) {
  if (!first.mmx || !second.mmx || !gAvx2 || !GetJpegEncodeAvx512()) return false;
  ForwardQuantiseAveragedPairAvx512(samplesFirst, samplesSecond, stride, first.divisors16_, second.divisors16_,
                                    outFirst, outSecond);
  return true;
}

void QonBHJFDCT::ForwardQuantiseAveraged(const int32_t* samples, size_t stride, int16_t* out) const {
  if (mmx && gAvx2) {
    ForwardQuantiseAveragedAvx2(samples, stride, divisors16_, out);
    return;
  }
  int32_t block[64];
  QonBHJCoefReader::SubsampleRows(samples, int32_t(stride), 2, 2, QON_JPEG_SUBSAMPLE_AVERAGE, block);
  ForwardQuantise(block, out);
}

bool SetJpegEncodeAvx2(bool on) {
  const bool use = on && plat::CpuHasAvx2();
  gAvx2 = use;
  return use;
}

bool GetJpegEncodeAvx2() { return gAvx2; }

int16_t QonBHJFDCT::QuantisePortable(int32_t x, int32_t divisor) {
  const int64_t t = x / 128;
  return static_cast<int16_t>((t * divisor) / 32768);
}

int16_t QonBHJFDCT::QuantiseLanes(int32_t x, int32_t divisor) {
  int32_t t = x >> 7;  // floor(x / 128)
  t = std::clamp(t, -32768, 32767);
  const int32_t d = std::min(divisor, 32767);
  int32_t r = (t * d + (t < 0 ? 32767 : 0)) >> 15;
  return static_cast<int16_t>(std::clamp(r, -32768, 32767));
}

void QonBHJFDCT::Quantise(const int32_t* dct, int16_t* out) const {
  // The same arithmetic as the one-value forms, written as straight loops
  // the compiler turns into vector code.
  if (mmx)
    QuantiseLanes16(dct, divisors16_, out);
  else
    QuantisePortable64(dct, divisors, out);
}

QonBHJCoefReader::QonBHJCoefReader(const QonBHJImageInfo& frame, const uint16_t (*quant)[64],
                                   QonBHJImageReader* source, int32_t method)
    : frame_(frame), source_(source), method_(method) {
  for (int32_t c = 0; c < frame.componentCount && c < 4; ++c) fdct_[c].SetQuantTable(quant[frame.components[c].quantTable & 3]);
}

const int16_t* QonBHJCoefReader::GetBlock(int16_t* out, int32_t blockX, int32_t blockY, int32_t component,
                                          int16_t* status) {
  const QonBHJComponentInfo& ci = frame_.components[component];
  const int32_t dh = ci.hRatio, dv = ci.vRatio;
  int32_t samples[256];
  int32_t block[64];
  int16_t st = source_->ReadBlock(dh * 8 * blockX, dv * 8 * blockY, dh * 8, dv * 8, component, samples);
  if (status) *status = st;
  if (st != 0) std::fill(samples, samples + dh * dv * 64, 0);
  Subsample(samples, dh, dv, method_, block);
  fdct_[component].ForwardQuantise(block, out);
  return out;
}

void QonBHJCoefReader::Subsample(const int32_t* samples, int32_t dh, int32_t dv, int32_t method, int32_t* block) {
  SubsampleRows(samples, dh * 8, dh, dv, method, block);
}

void QonBHJCoefReader::SubsampleRows(const int32_t* samples, int32_t w, int32_t dh, int32_t dv, int32_t method,
                                     int32_t* block) {
  if (dh == 1 && dv == 1) {
    for (int32_t r = 0; r < 8; ++r) std::memcpy(block + 8 * r, samples + r * w, 8 * sizeof(int32_t));
    return;
  }
  // One plain loop per case, so that each compiles to straight vector code.
  if (method != QON_JPEG_SUBSAMPLE_AVERAGE) {
    for (int32_t r = 0; r < 8; ++r)
      for (int32_t c = 0; c < 8; ++c) block[r * 8 + c] = samples[(r * dv) * w + c * dh];
  } else if (dh == 2) {
    // Four outputs at a time: the even and the odd samples of 8 in a row
    // (and of the row below for 2 x 2) added, then divided toward zero.
    const __m128i three = _mm_set1_epi32(3);
    for (int32_t r = 0; r < 8; ++r) {
      const int32_t* p = samples + r * dv * w;
      for (int32_t c = 0; c < 8; c += 4) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * c));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * c + 4));
        if (dv == 2) {
          a = _mm_add_epi32(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + w + 2 * c)));
          b = _mm_add_epi32(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + w + 2 * c + 4)));
        }
        const __m128 af = _mm_castsi128_ps(a), bf = _mm_castsi128_ps(b);
        const __m128i sum = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(af, bf, _MM_SHUFFLE(2, 0, 2, 0))),
                                          _mm_castps_si128(_mm_shuffle_ps(af, bf, _MM_SHUFFLE(3, 1, 3, 1))));
        // sum / 4 or sum / 2 toward zero: add 3 or 1 to negative sums first.
        const __m128i bias = _mm_and_si128(_mm_srai_epi32(sum, 31), dv == 2 ? three : _mm_srli_epi32(three, 1));
        const __m128i q = dv == 2 ? _mm_srai_epi32(_mm_add_epi32(sum, bias), 2) : _mm_srai_epi32(_mm_add_epi32(sum, bias), 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + r * 8 + c), q);
      }
    }
  } else {
    for (int32_t r = 0; r < 8; ++r) {
      const int32_t* p = samples + r * dv * w;
      for (int32_t c = 0; c < 8; ++c) block[r * 8 + c] = (p[c * dh] + p[w + c * dh]) / 2;
    }
  }
}

QonBHJCoefReadBuffer::QonBHJCoefReadBuffer(const QonBHJImageInfo& frame, const QonBHJMcuGeometry& geometry,
                                           const uint16_t (*quant)[64], QonBHJImageReader* source,
                                           QonBHJPEGEncoder* encoder, int32_t method)
    : QonBHJCoefReader(frame, quant, source, method), geometry_(geometry), encoder_(encoder) {
  for (int32_t c = 0; c < frame.componentCount && c < 4; ++c) {
    blocksPerRow_[c] = geometry.compH[c] * geometry.mcusPerRow;
    blockRows_[c] = geometry.compV[c] * geometry.mcuRows;
  }
}

QonBHJCoefReadBuffer::~QonBHJCoefReadBuffer() {
  for (int32_t c = 0; c < 4; ++c) plat::FreeLargeBlock(blocks_[c], bytes_[c]);
  delete[] planes_;
}

int64_t QonBHJCoefReadBuffer::TotalBlocks() const {
  int64_t n = 0;
  for (int32_t c = 0; c < frame_.componentCount && c < 4; ++c) n += int64_t{blocksPerRow_[c]} * blockRows_[c];
  return n;
}

QonBHJCoefReadBuffer::FillResult QonBHJCoefReadBuffer::Allocate(bool wholeImage) {
  const int32_t n = std::min(frame_.componentCount, 4);
  bands_ = 0;
  for (int32_t c = 0; c < n; ++c) {
    const int32_t rows = wholeImage ? blockRows_[c] : geometry_.compV[c];
    bytes_[c] = size_t(blocksPerRow_[c]) * size_t(rows) * 64 * sizeof(int16_t);
    blocks_[c] = static_cast<int16_t*>(plat::AllocateLargeBlock(bytes_[c]));
    if (blocks_[c] == nullptr) return kNoMemory;
    if (c == 0 || blockRows_[c] < bands_) bands_ = blockRows_[c];
  }
  return kFilled;
}

QonBHJCoefReadBuffer::FillResult QonBHJCoefReadBuffer::Fill() {
  FillResult r = Allocate(true);
  if (r != kFilled) return r;
  if (UseMcuOrder()) {
    for (int32_t my = 0; my < geometry_.mcuRows && r == kFilled; ++my) r = FillRowByMcu(my);
    return r;
  }
  for (int32_t i = 0; i < bands_ && r == kFilled; ++i) r = FillBand(i, bands_);
  return r;
}

QonBHJCoefReadBuffer::FillResult QonBHJCoefReadBuffer::StartBands() {
  FillResult r = Allocate(false);
  if (r != kFilled) return r;
  // Each band of the band order must be one MCU row.
  if (bands_ != geometry_.mcuRows) return kNoMemory;
  UseMcuOrder();
  return kFilled;
}

QonBHJCoefReadBuffer::FillResult QonBHJCoefReadBuffer::FillRow(int32_t row, McuDone done, void* context) {
  for (int32_t c = 0; c < frame_.componentCount && c < 4; ++c) rowBase_[c] = geometry_.compV[c] * row;
  if (mcuOrder_) return FillRowByMcu(row, done, context);
  const FillResult r = FillBand(row, bands_);
  if (r == kFilled && done)
    for (int32_t mx = 0; mx < geometry_.mcusPerRow; ++mx) done(context, mx);
  return r;
}

QonBHJCoefReadBuffer::FillResult QonBHJCoefReadBuffer::Compute(int16_t* dst, int32_t col, int32_t row, int32_t c) {
  int16_t st = 0;
  QonBHJCoefReader::GetBlock(dst, col, row, c, &st);
  if (st != 0) {
    sourceStatus_ = st;
    return kSourceFailed;
  }
  return encoder_ && !encoder_->CountWork() ? kCancelled : kFilled;
}

QonBHJCoefReadBuffer::FillResult QonBHJCoefReadBuffer::FillBand(int32_t i, int32_t bands) {
  for (int32_t c = 0; c < frame_.componentCount && c < 4; ++c) {
    const int32_t k = blockRows_[c] / bands;
    for (int32_t row = i * k; row < (i + 1) * k; ++row)
      for (int32_t col = 0; col < blocksPerRow_[c]; ++col) {
        const FillResult r = Compute(Slot(col, row, c), col, row, c);
        if (r != kFilled) return r;
      }
  }
  return kFilled;
}

bool QonBHJCoefReadBuffer::UseMcuOrder() {
  // Three components whose blocks tile one MCU area and whose bands are the
  // MCU rows: the source converts each MCU area once for all three, and
  // every block is cut from those samples. The blocks are the ones the band
  // order computes, in another order.
  mcuOrder_ = false;
  if (frame_.componentCount != 3) return false;
  const int32_t mw = geometry_.compH[0] * frame_.components[0].hRatio * 8;
  const int32_t mh = geometry_.compV[0] * frame_.components[0].vRatio * 8;
  if (mw < 8 || mh < 8 || mw * mh > kMcuSamples || bands_ != geometry_.mcuRows) return false;
  for (int32_t c = 0; c < 3; ++c) {
    const QonBHJComponentInfo& ci = frame_.components[c];
    if (ci.hRatio < 1 || ci.hRatio > 2 || ci.vRatio < 1 || ci.vRatio > 2) return false;
    if (geometry_.compH[c] * ci.hRatio * 8 != mw || geometry_.compV[c] * ci.vRatio * 8 != mh) return false;
    if (blocksPerRow_[c] != geometry_.compH[c] * geometry_.mcusPerRow) return false;
  }
  // Blocks wholly outside the source's own frame get what ReadBlock gives
  // them (zero samples) through the one-block path.
  if (!source_->GetFrameInfo(&sourceFrame_)) return false;
  if (planes_ == nullptr) planes_ = new (std::nothrow) int32_t[3 * size_t(kMcuSamples)];
  if (planes_ == nullptr) return false;
  mcuWidth_ = mw;
  mcuHeight_ = mh;
  mcuOrder_ = true;
  chromaPairs_ = method_ == QON_JPEG_SUBSAMPLE_AVERAGE && mw == 16 && mh == 16;
  for (int32_t c = 1; c < 3; ++c)
    chromaPairs_ = chromaPairs_ && frame_.components[c].hRatio == 2 && frame_.components[c].vRatio == 2 &&
                   geometry_.compH[c] == 1 && geometry_.compV[c] == 1;
  return true;
}

QonBHJCoefReadBuffer::FillResult QonBHJCoefReadBuffer::FillRowByMcu(int32_t my, McuDone done, void* context) {
  const int32_t mw = mcuWidth_, mh = mcuHeight_;
  int32_t* plane[3] = {planes_, planes_ + kMcuSamples, planes_ + 2 * kMcuSamples};
  for (int32_t mx = 0; mx < geometry_.mcusPerRow; ++mx) {
    int16_t st = 0;
    const bool together = source_->ReadComponents(mx * mw, my * mh, mw, mh, plane, &st);
    if (together && st != 0) {
      sourceStatus_ = st;
      return kSourceFailed;
    }
    for (int32_t c = 0; c < 3; ++c) {
      const QonBHJComponentInfo& ci = frame_.components[c];
      const int32_t dh = ci.hRatio, dv = ci.vRatio;
      // Both chroma blocks of the MCU, where each is the average of the
      // whole area, in one pass where the processor has the lanes for it.
      if (c == 1 && together && chromaPairs_ && 16 * mx < sourceFrame_.width && 16 * my < sourceFrame_.height &&
          QonBHJFDCT::ForwardQuantiseAveragedPair(fdct_[1], fdct_[2], plane[1], plane[2], size_t(mw),
                                                  Slot(mx, my, 1), Slot(mx, my, 2))) {
        if (encoder_ && !encoder_->CountWork()) return kCancelled;
        if (encoder_ && !encoder_->CountWork()) return kCancelled;
        break;
      }
      for (int32_t by = 0; by < geometry_.compV[c]; ++by)
        for (int32_t bx = 0; bx < geometry_.compH[c]; ++bx) {
          const int32_t blockX = mx * geometry_.compH[c] + bx, blockY = my * geometry_.compV[c] + by;
          int16_t* dst = Slot(blockX, blockY, c);
          const int32_t x = dh * 8 * blockX, y = dv * 8 * blockY;
          if (!together || x >= sourceFrame_.width || y >= sourceFrame_.height) {
            const FillResult r = Compute(dst, blockX, blockY, c);
            if (r != kFilled) return r;
            continue;
          }
          const int32_t* area = plane[c] + (by * dv * 8) * mw + bx * dh * 8;
          if (dh == 1 && dv == 1) {
            // With the block to the right inside the frame too, both in one
            // pass where the processor has the lanes for it.
            if (bx + 1 < geometry_.compH[c] && x + 8 < sourceFrame_.width &&
                fdct_[c].ForwardQuantisePair(area, size_t(mw), dst, Slot(blockX + 1, blockY, c))) {
              if (encoder_ && !encoder_->CountWork()) return kCancelled;
              ++bx;
            } else {
              fdct_[c].ForwardQuantiseRows(area, size_t(mw), dst);
            }
          } else if (dh == 2 && dv == 2 && method_ == QON_JPEG_SUBSAMPLE_AVERAGE) {
            fdct_[c].ForwardQuantiseAveraged(area, size_t(mw), dst);
          } else {
            int32_t block[64];
            SubsampleRows(area, mw, dh, dv, method_, block);
            fdct_[c].ForwardQuantise(block, dst);
          }
          if (encoder_ && !encoder_->CountWork()) return kCancelled;
        }
    }
    if (done) done(context, mx);
  }
  return kFilled;
}

const int16_t* QonBHJCoefReadBuffer::GetBlock(int16_t*, int32_t blockX, int32_t blockY, int32_t component, int16_t* status) {
  if (status) *status = 0;
  return Block(blockX, blockY, component);
}

double JpegAanScaleFactor(int32_t k) { return k >= 0 && k < 8 ? kAanScale[k] : 0.0; }
