// Bucket arrays grown 8 pairs at a time, and the file-name hash.
#include "QonBasicLibs/core/QonZHash1024.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "QonBasicLibs/core/QonZMemTemp.h"
#include "QonBasicLibs/core/QonZStrSJIS.h"

int QonZHash1024::Add(const void* key, int32_t value, uint32_t hash) {
  Bucket& b = buckets_[hash & 0x3FF];
  if (b.count == b.capacity) {
    if (b.capacity > INT32_MAX - 8) return -1;
    void* grown = std::realloc(b.pairs, sizeof(Pair) * static_cast<size_t>(b.capacity + 8));
    if (!grown) return -1;
    b.pairs = static_cast<Pair*>(grown);
    b.capacity += 8;
  }
  b.pairs[b.count++] = Pair{value, key};
  return 0;
}

int32_t QonZHash1024::Find(const void* key, uint32_t hash, Compare compare) const {
  const Bucket& b = buckets_[hash & 0x3FF];
  for (int32_t i = 0; i < b.count; ++i)
    if (compare(key, b.pairs[i].key)) return b.pairs[i].value;
  return -1;
}

int QonZHash1024::Remove(const void* key, uint32_t hash, Compare compare) {
  Bucket& b = buckets_[hash & 0x3FF];
  for (int32_t i = 0; i < b.count; ++i) {
    if (!compare(key, b.pairs[i].key)) continue;
    std::memmove(b.pairs + i, b.pairs + i + 1, sizeof(Pair) * static_cast<size_t>(b.count - i - 1));
    if (--b.count == 0) {
      std::free(b.pairs);
      b = Bucket{};
    }
    return 0;
  }
  return -1;
}

void QonZHash1024::Clear() {
  for (Bucket& b : buckets_) {
    std::free(b.pairs);
    b = Bucket{};
  }
}

uint32_t QonZStringHash(const char* text) {
  if (!text || !*text) return 0;
  const size_t len = std::strlen(text);
  char* copy = static_cast<char*>(QonZMemTemp::Alloc(len + 1));
  if (!copy) return 0;
  std::memcpy(copy, text, len + 1);
  QonZStrUpperSJIS(copy);
  uint32_t sum = 0;
  for (size_t i = 0; i < len; i += 4) {
    uint32_t w = 0;
    for (size_t k = 0; k < 4 && i + k < len; ++k)
      w |= static_cast<uint32_t>(static_cast<unsigned char>(copy[i + k])) << (8 * k);
    sum ^= w;
  }
  QonZMemTemp::Free(copy);
  return sum;
}

bool QonZStringEqualNoCase(const void* a, const void* b) {
  if (!a || !b) return a == b;
  return QonZStrNICmp(static_cast<const char*>(a), static_cast<const char*>(b), INT_MAX) == 0;
}
