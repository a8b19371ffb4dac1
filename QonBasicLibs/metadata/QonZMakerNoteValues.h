// Small readers shared by the maker-note classes: the values of one tag of
// a required type and least count, read straight from its host-order data
// (never past its bytes), and big-endian words inside UNDEFINED blocks.
#pragma once

#include <cstdint>
#include <cstring>

#include "QonBasicLibs/metadata/QonZTiffExifTag.h"

namespace qon_makernote {

// The number of values the tag really holds when it has the type and at
// least minCount of them; -1 otherwise.
inline int64_t ValueCount(const QonZTiffExifTag& t, uint32_t type, int64_t minCount) {
  const int32_t unit = GetTiffTypeSize(type);
  if (t.GetType() != type || !t.HasData() || unit <= 0) return -1;
  int64_t n = t.GetDataSize() / unit;
  if (int64_t{t.GetCount()} < n) n = t.GetCount();
  return n >= minCount ? n : -1;
}

// Value i of a SHORT, SSHORT or LONG tag in host order (i below ValueCount).
inline uint16_t ShortAt(const QonZTiffExifTag& t, int64_t i) {
  uint16_t v;
  std::memcpy(&v, t.GetData() + 2 * i, 2);
  return v;
}
inline int16_t SShortAt(const QonZTiffExifTag& t, int64_t i) { return static_cast<int16_t>(ShortAt(t, i)); }
inline uint32_t LongAt(const QonZTiffExifTag& t, int64_t i) {
  uint32_t v;
  std::memcpy(&v, t.GetData() + 4 * i, 4);
  return v;
}

inline uint16_t BigEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace qon_makernote
