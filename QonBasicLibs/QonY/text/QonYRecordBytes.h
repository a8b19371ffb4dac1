// Little-endian fields of the text makers' fixed records.
#pragma once

#include <cstdint>
#include <cstring>

namespace qon_record {

// Stores and reads fixed-width fields byte by byte, so neither the host's byte order nor alignment
// matters: 0x01020304 is stored as 04 03 02 01. The signed and double forms build on the unsigned
// pair.
inline void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t GetU32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}
inline void PutI32(uint8_t* at, int32_t v) { PutU32(at, static_cast<uint32_t>(v)); }
inline int32_t GetI32(const uint8_t* at) { return static_cast<int32_t>(GetU32(at)); }
inline void PutF64(uint8_t* at, double v) {
  uint64_t u;
  // Copying the bytes keeps the exact bit pattern, NaN payloads included.
  std::memcpy(&u, &v, 8);
  PutU32(at, static_cast<uint32_t>(u));
  PutU32(at + 4, static_cast<uint32_t>(u >> 32));
}
inline double GetF64(const uint8_t* at) {
  const uint64_t u = uint64_t{GetU32(at)} | uint64_t{GetU32(at + 4)} << 32;
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}

}  // namespace qon_record
