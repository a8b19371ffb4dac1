// Word-wise exclusive-or over a block.
#include "QonBasicLibs/core/QonZMemChecksum.h"

#include <cstring>

// XORs whole words, copied out by memcpy for unaligned blocks; with size 10, bytes 8 and 9 are
// ignored.
uint32_t QonZMemChecksum(const void* block, size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(block);
  uint32_t sum = 0;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    uint32_t w;
    std::memcpy(&w, p + i, 4);
    sum ^= w;
  }
  return sum;
}
