// The fields of a bitmap header that the older decoders' DIB writers read:
// a bottom-up bitmap (positive height) of rows of blue, green, red bytes,
// each row padded to a multiple of 4 bytes.
#pragma once

#include <cstdint>

struct JDIBHeader {
  int32_t width = 0;
  int32_t height = 0;      // positive: bottom-up
  int32_t bitCount = 0;    // the writers accept 24 only
  uint32_t compression = 0;  // 0: uncompressed RGB
};

// Row length in bytes of a 24-bit bitmap of the width.
inline int64_t JDIBRowStride24(int32_t width) { return (int64_t{width} * 3 + 3) & ~int64_t{3}; }
