// The non-zero coefficients of an 8x8 block (natural order) as a 64-bit
// mask in zigzag order: bit z set when the coefficient at zigzag position z
// is not zero.
#pragma once

#include <emmintrin.h>

#include <cstdint>

// Bit z of entry [r][m] is set when bit c of m stands for the coefficient
// of row r, column c, and z is that coefficient's zigzag position.
struct QonBHJZigzagBitTable {
  QonBHJZigzagBitTable();
  uint64_t bits[8][256];
};
extern const QonBHJZigzagBitTable kJpegZigzagBits;

// Two rows at a time packed to bytes (saturation keeps every non-zero value
// non-zero) and compared with zero, one bit a coefficient in natural order;
// then each row's eight bits placed by the table.
inline uint64_t JpegZigzagNonZeroMask(const int16_t* block) {
  const __m128i zero = _mm_setzero_si128();
  uint64_t natural = 0;
  for (int32_t r = 0; r < 8; r += 2) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r + 8));
    const uint32_t zeros = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_packs_epi16(a, b), zero)));
    natural |= uint64_t(~zeros & 0xFFFFu) << (8 * r);
  }
  uint64_t mask = 0;
  for (int32_t r = 0; r < 8; ++r) mask |= kJpegZigzagBits.bits[r][(natural >> (8 * r)) & 0xFF];
  return mask;
}
