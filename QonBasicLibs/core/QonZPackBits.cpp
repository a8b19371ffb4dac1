// PackBits run-length unpacking.
#include "QonBasicLibs/core/QonZPackBits.h"

#include <algorithm>
#include <cstring>

int32_t DecodePackBits(uint8_t* dest, int32_t capacity, const uint8_t* src, int32_t length) {
  if (dest == nullptr || src == nullptr || capacity < 0) capacity = 0;
  if (src == nullptr || length < 0) length = 0;
  int32_t room = capacity;
  int32_t at = 0;
  int32_t written = 0;
  while (length - at >= 2) {
    const int32_t n = static_cast<int8_t>(src[at]);
    if (n < 0) {
      const int32_t count = std::min(1 - n, room);
      if (count > 0) std::memset(dest + written, src[at + 1], static_cast<size_t>(count));
      written += count;
      room -= count;
      at += 2;
    } else {
      // The literal bytes that follow the control byte, cut to the source.
      const int32_t avail = length - at - 1;
      const int32_t count = std::min({n + 1, room, avail});
      if (count > 0) std::memcpy(dest + written, src + at + 1, static_cast<size_t>(count));
      written += count;
      room -= count;
      // Once dest is full the walk goes on one byte at a time; nothing more
      // is written then.
      at += 1 + count;
    }
  }
  return written;
}
