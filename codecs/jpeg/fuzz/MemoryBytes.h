// Bytes in memory read and positioned like a file: the source behind the
// fuzz targets and tests of the older JPEG, Targa and PICT decoders.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct MemoryBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;

  // Up to count bytes into buffer (skipped when buffer is null).
  int32_t Read(uint8_t* buffer, int32_t count) {
    size_t n = std::min(size - pos, static_cast<size_t>(std::max(count, 0)));
    if (buffer && n) std::memcpy(buffer, data + pos, n);
    pos += n;
    return static_cast<int32_t>(n);
  }
  // origin 0 from the start, 1 from the current position, 2 from the end.
  void Seek(int64_t offset, int32_t origin) {
    int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(pos) : static_cast<int64_t>(size);
    pos = static_cast<size_t>(std::clamp<int64_t>(base + offset, 0, static_cast<int64_t>(size)));
  }
};
