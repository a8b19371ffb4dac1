// Inverse DCT. A fast scaled factorisation with multipliers
// in sixteenths. Blocks of ordinary range run in 32-bit vector lanes (eight
// columns, then eight rows at a time); others take the 64-bit form, whose
// intermediate values wrap to 32 bits where they are stored, so that damaged
// coefficients cannot overflow. Both give the same values where both apply.
#include "codecs/jpeg/QonBHJIDCT.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codecs/jpeg/QonBHJTargetClones.h"

namespace {

// Scale factors of the factorisation, held at single precision.
const float kScale[8] = {1.0f, 1.38703990f, 1.30656302f, 1.17587554f, 1.0f, 0.78569496f, 0.54119611f, 0.27589938f};

// One 8-point pass over z; results in output order.
inline void Pass(const int64_t* z, int64_t* out) {
  int64_t t10 = z[0] + z[4];
  int64_t t11 = z[0] - z[4];
  int64_t t13 = z[2] + z[6];
  int64_t t12 = ((z[2] - z[6]) / 16) * 22 - t13;
  int64_t t0 = t10 + t13;
  int64_t t3 = t10 - t13;
  int64_t t1 = t11 + t12;
  int64_t t2 = t11 - t12;
  int64_t z13 = z[5] + z[3];
  int64_t z10 = z[5] - z[3];
  int64_t z11 = z[1] + z[7];
  int64_t z12 = z[1] - z[7];
  int64_t t7 = z11 + z13;
  int64_t e = ((z10 + z12) / 16) * 29;
  int64_t t6 = e - (z10 / 16) * 41 - t7;
  int64_t t5 = ((z11 - z13) / 16) * 22 - t6;
  int64_t t4 = (z12 / 16) * 17 - e + t5;
  out[0] = t0 + t7;
  out[7] = t0 - t7;
  out[1] = t1 + t6;
  out[6] = t1 - t6;
  out[2] = t2 + t5;
  out[5] = t2 - t5;
  out[4] = t3 + t4;
  out[3] = t3 - t4;
}

}  // namespace

void QonBHJIDCT::SetQuantTable(const uint16_t* table) {
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      double m = static_cast<double>(table[8 * r + c]) * static_cast<double>(kScale[c]) *
                 static_cast<double>(kScale[r]) * 128.0;
      // Above 65535 only for 16-bit tables; such values keep their low bits.
      multipliers[8 * r + c] = static_cast<uint16_t>(static_cast<int64_t>(m));
    }
  }
}

// The transform in 64-bit steps: exact for any coefficients and multipliers.
void QonBHJIDCT::TransformWide(const int16_t* block, int32_t* output, int32_t stride) const {
  int32_t work[64];
  int64_t z[8];
  int64_t out[8];
  for (int c = 0; c < 8; ++c) {
    bool acZero = true;
    for (int r = 1; r < 8; ++r) acZero = acZero && block[8 * r + c] == 0;
    if (acZero) {
      int32_t dc = static_cast<int32_t>(int64_t{block[c]} * multipliers[c]);
      for (int r = 0; r < 8; ++r) work[8 * r + c] = dc;
      continue;
    }
    for (int r = 0; r < 8; ++r) z[r] = static_cast<int32_t>(int64_t{block[8 * r + c]} * multipliers[8 * r + c]);
    Pass(z, out);
    for (int r = 0; r < 8; ++r) work[8 * r + c] = static_cast<int32_t>(out[r]);
  }
  for (int r = 0; r < 8; ++r) {
    for (int k = 0; k < 8; ++k) z[k] = work[8 * r + k];
    Pass(z, out);
    int32_t* row = output + r * stride;
    for (int k = 0; k < 8; ++k) row[k] = static_cast<int32_t>(static_cast<int32_t>(out[k]) / 256);
  }
}

#if defined(__GNUC__) && !defined(__clang__)
// The vectors never cross a call boundary that another compiler built.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

// Eight 32-bit lanes: one pass runs over all eight columns (or rows) at once.
typedef int32_t V8 __attribute__((vector_size(32)));
typedef int16_t V8s __attribute__((vector_size(16)));
typedef uint16_t V8u __attribute__((vector_size(16)));

// A pass is exact in 32-bit lanes while no step leaves the 32-bit range:
// every intermediate is at most 35.25 times the largest input, so inputs
// below 2^25 are safe.
constexpr int kLaneInputBits = 25;

// Division by 2^n truncating toward zero, lane by lane. A macro rather than a
// function: vector arguments and results would change the calling convention
// in builds without AVX enabled, which some compilers refuse.
#define QON_LANE_DIV_POW2(x, n) ((((x)) + ((((x)) >> 31) & ((1 << (n)) - 1))) >> (n))

[[gnu::always_inline]] inline void PassLanes(V8* z) {
  V8 t10 = z[0] + z[4];
  V8 t11 = z[0] - z[4];
  V8 t13 = z[2] + z[6];
  V8 t12 = QON_LANE_DIV_POW2(z[2] - z[6], 4) * 22 - t13;
  V8 t0 = t10 + t13;
  V8 t3 = t10 - t13;
  V8 t1 = t11 + t12;
  V8 t2 = t11 - t12;
  V8 z13 = z[5] + z[3];
  V8 z10 = z[5] - z[3];
  V8 z11 = z[1] + z[7];
  V8 z12 = z[1] - z[7];
  V8 t7 = z11 + z13;
  V8 e = QON_LANE_DIV_POW2(z10 + z12, 4) * 29;
  V8 t6 = e - QON_LANE_DIV_POW2(z10, 4) * 41 - t7;
  V8 t5 = QON_LANE_DIV_POW2(z11 - z13, 4) * 22 - t6;
  V8 t4 = QON_LANE_DIV_POW2(z12, 4) * 17 - e + t5;
  z[0] = t0 + t7;
  z[7] = t0 - t7;
  z[1] = t1 + t6;
  z[6] = t1 - t6;
  z[2] = t2 + t5;
  z[5] = t2 - t5;
  z[4] = t3 + t4;
  z[3] = t3 - t4;
}

[[gnu::always_inline]] inline void Transpose(V8* r) {
  V8 t0 = __builtin_shufflevector(r[0], r[1], 0, 8, 1, 9, 4, 12, 5, 13);
  V8 t1 = __builtin_shufflevector(r[0], r[1], 2, 10, 3, 11, 6, 14, 7, 15);
  V8 t2 = __builtin_shufflevector(r[2], r[3], 0, 8, 1, 9, 4, 12, 5, 13);
  V8 t3 = __builtin_shufflevector(r[2], r[3], 2, 10, 3, 11, 6, 14, 7, 15);
  V8 t4 = __builtin_shufflevector(r[4], r[5], 0, 8, 1, 9, 4, 12, 5, 13);
  V8 t5 = __builtin_shufflevector(r[4], r[5], 2, 10, 3, 11, 6, 14, 7, 15);
  V8 t6 = __builtin_shufflevector(r[6], r[7], 0, 8, 1, 9, 4, 12, 5, 13);
  V8 t7 = __builtin_shufflevector(r[6], r[7], 2, 10, 3, 11, 6, 14, 7, 15);
  V8 u0 = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
  V8 u1 = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
  V8 u2 = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
  V8 u3 = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
  V8 u4 = __builtin_shufflevector(t4, t6, 0, 1, 8, 9, 4, 5, 12, 13);
  V8 u5 = __builtin_shufflevector(t4, t6, 2, 3, 10, 11, 6, 7, 14, 15);
  V8 u6 = __builtin_shufflevector(t5, t7, 0, 1, 8, 9, 4, 5, 12, 13);
  V8 u7 = __builtin_shufflevector(t5, t7, 2, 3, 10, 11, 6, 7, 14, 15);
  r[0] = __builtin_shufflevector(u0, u4, 0, 1, 2, 3, 8, 9, 10, 11);
  r[4] = __builtin_shufflevector(u0, u4, 4, 5, 6, 7, 12, 13, 14, 15);
  r[1] = __builtin_shufflevector(u1, u5, 0, 1, 2, 3, 8, 9, 10, 11);
  r[5] = __builtin_shufflevector(u1, u5, 4, 5, 6, 7, 12, 13, 14, 15);
  r[2] = __builtin_shufflevector(u2, u6, 0, 1, 2, 3, 8, 9, 10, 11);
  r[6] = __builtin_shufflevector(u2, u6, 4, 5, 6, 7, 12, 13, 14, 15);
  r[3] = __builtin_shufflevector(u3, u7, 0, 1, 2, 3, 8, 9, 10, 11);
  r[7] = __builtin_shufflevector(u3, u7, 4, 5, 6, 7, 12, 13, 14, 15);
}

// True when some lane of v lies outside +-2^kLaneInputBits.
[[gnu::always_inline]] inline bool OutOfLaneRange(const V8& any) {
  V8 high = any >> kLaneInputBits;
  int32_t seen = 0;
  for (int i = 0; i < 8; ++i) seen |= high[i];
  return seen != 0;
}

// Both passes in 32-bit lanes, columns first (a lane per column), then the
// rows after a transpose, into z as rows of 256 times the samples; false
// for a block whose values could leave the 32-bit range.
[[gnu::always_inline]] inline bool LanePasses(const int16_t* block, const uint16_t* multipliers, V8* z) {
  V8 magnitude = {};
  for (int r = 0; r < 8; ++r) {
    V8s c;
    V8u m;
    std::memcpy(&c, block + 8 * r, sizeof c);
    std::memcpy(&m, multipliers + 8 * r, sizeof m);
    z[r] = __builtin_convertvector(c, V8) * __builtin_convertvector(m, V8);
    magnitude |= z[r] ^ (z[r] >> 31);
  }
  if (OutOfLaneRange(magnitude)) return false;
  PassLanes(z);
  magnitude = V8{};
  for (int r = 0; r < 8; ++r) magnitude |= z[r] ^ (z[r] >> 31);
  if (OutOfLaneRange(magnitude)) return false;
  Transpose(z);
  PassLanes(z);
  Transpose(z);
  return true;
}

// LanePasses into 32-bit rows, nothing written when it fails. Built for
// AVX2 too, chosen at load time where the processor has it.
QON_AVX2_CLONES bool TransformLanes(const int16_t* block, const uint16_t* multipliers, int32_t* output,
                                    int32_t stride) {
  V8 z[8];
  if (!LanePasses(block, multipliers, z)) return false;
  for (int r = 0; r < 8; ++r) {
    V8 row = QON_LANE_DIV_POW2(z[r], 8);
    std::memcpy(output + r * stride, &row, sizeof row);
  }
  return true;
}

// Eight 32-bit values limited to the 16-bit range, as 16 bits.
[[gnu::always_inline]] inline void Store16(const V8& v, int16_t* out) {
#if defined(__SSE2__)
  __m128i lo, hi;
  std::memcpy(&lo, &v, sizeof lo);
  std::memcpy(&hi, reinterpret_cast<const char*>(&v) + sizeof lo, sizeof hi);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(lo, hi));
#else
  for (int k = 0; k < 8; ++k) out[k] = static_cast<int16_t>(v[k] < -32768 ? -32768 : v[k] > 32767 ? 32767 : v[k]);
#endif
}

// LanePasses into 16-bit rows and the block cleared; false, with nothing
// written or cleared, when it fails.
QON_AVX2_CLONES bool TransformLanes16(int16_t* block, const uint16_t* multipliers, int16_t* output,
                                      int32_t stride) {
  V8 z[8];
  if (!LanePasses(block, multipliers, z)) return false;
  std::memset(block, 0, 64 * sizeof(int16_t));
  for (int r = 0; r < 8; ++r) Store16(QON_LANE_DIV_POW2(z[r], 8), output + r * stride);
  return true;
}

}  // namespace

void QonBHJIDCT::Transform(const int16_t* block, int32_t* output, int32_t stride) const {
  if (!TransformLanes(block, multipliers, output, stride)) TransformWide(block, output, stride);
}

void QonBHJIDCT::TransformTo16AndClear(int16_t* block, int16_t* output, int32_t stride) const {
  if (TransformLanes16(block, multipliers, output, stride)) return;
  int32_t wide[64];
  TransformWide(block, wide, 8);
  std::memset(block, 0, 64 * sizeof(int16_t));
  for (int r = 0; r < 8; ++r) {
    for (int k = 0; k < 8; ++k) {
      const int32_t v = wide[8 * r + k];
      output[r * stride + k] = static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    }
  }
}
