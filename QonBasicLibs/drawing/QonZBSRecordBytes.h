// Little-endian fields of the drawing-object records, put and taken byte by
// byte; a reader of a byte-swapped container reverses each field.
#pragma once

#include <cstdint>
#include <cstring>

namespace qon_bs {

inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutI32(uint8_t* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }
inline void PutF64(uint8_t* p, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t GetU32(const uint8_t* p, bool swapped) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{p[swapped ? 3 - i : i]} << (8 * i);
  return v;
}
inline int32_t GetI32(const uint8_t* p, bool swapped) { return static_cast<int32_t>(GetU32(p, swapped)); }
inline double GetF64(const uint8_t* p, bool swapped) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t{p[swapped ? 7 - i : i]} << (8 * i);
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

}  // namespace qon_bs
