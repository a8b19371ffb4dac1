// Lane types and helpers of the develop stages' line kernels written once
// for 128-bit and once for 256-bit words (the latter in functions built for
// AVX2 and chosen at run time).
//
// The helpers are always inlined, so no wide vector crosses a call; the
// compiler's note on their ABI comes at the end of the including file, so
// it stays off to there.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/CpuFeatures.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace qonlanes {

template <class V>
__attribute__((always_inline)) inline V Max(V a, V b) {
  return a > b ? a : b;
}
template <class V>
__attribute__((always_inline)) inline V Min(V a, V b) {
  return a < b ? a : b;
}
template <class V, class T>
__attribute__((always_inline)) inline V Load(const T* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Lane types of N pixels: 16-bit words of N pixels; 16-bit words, 32-bit
// words and floats of half of them (the processor's own width).
template <int N>
struct Lanes;
template <>
struct Lanes<8> {
  typedef int16_t W __attribute__((vector_size(16)));
  typedef int16_t H __attribute__((vector_size(8)));
  typedef uint16_t U __attribute__((vector_size(8)));
  typedef int32_t I __attribute__((vector_size(16)));
  typedef float F __attribute__((vector_size(16)));
};
template <>
struct Lanes<16> {
  typedef int16_t W __attribute__((vector_size(32)));
  typedef int16_t H __attribute__((vector_size(16)));
  typedef uint16_t U __attribute__((vector_size(16)));
  typedef int32_t I __attribute__((vector_size(32)));
  typedef float F __attribute__((vector_size(32)));
};

// Four 32-bit words and four doubles.
typedef int32_t Quad __attribute__((vector_size(16)));
typedef double Doubles __attribute__((vector_size(32)));

// 8-bit samples of half of N pixels.
template <int N>
struct Bytes;
template <>
struct Bytes<8> {
  typedef uint8_t B __attribute__((vector_size(4)));
};
template <>
struct Bytes<16> {
  typedef uint8_t B __attribute__((vector_size(8)));
};

// Whether the processor runs the 256-bit forms.
inline bool HasAvx2() { return plat::CpuHasAvx2(); }

}  // namespace qonlanes
