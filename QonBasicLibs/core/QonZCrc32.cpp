// Table-driven CRC-32; the table is built once at compile time.
#include "QonBasicLibs/core/QonZCrc32.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i;
    for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    t[i] = r;
  }
  return t;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

uint32_t Checksum(const uint8_t* p, size_t n) {
  uint32_t r = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) r = (r >> 8) ^ kTable[(r ^ p[i]) & 0xFF];
  return ~r;
}

}  // namespace

uint32_t Crc32(const void* bytes, int32_t length) {
  if (length < 1 || !bytes) return 0;
  return Checksum(static_cast<const uint8_t*>(bytes), static_cast<size_t>(length));
}

uint32_t Crc32OfString(const char* text) {
  const size_t n = text ? std::strlen(text) : 0;
  return n ? Checksum(reinterpret_cast<const uint8_t*>(text), n) : 0;
}
