// Hash table of 1024 buckets of (value, key) pairs. The caller supplies the
// hash (its low 10 bits choose the bucket) and the key comparison, so one
// table serves any kind of key; the image manager keys file names with
// QonZStringHash and QonZStringEqualNoCase. No lock: the owner serialises.
#pragma once

#include <cstdint>

class QonZHash1024 {
public:
  // True when the looked-up key matches a stored key.
  using Compare = bool (*)(const void* key, const void* storedKey);

  QonZHash1024() = default;
  ~QonZHash1024() { Clear(); }
  QonZHash1024(const QonZHash1024&) = delete;
  QonZHash1024& operator=(const QonZHash1024&) = delete;

  // Appends (value, key) to the hash's bucket; the same key may be added
  // twice. 0, or -1 when the bucket cannot grow.
  int Add(const void* key, int32_t value, uint32_t hash);
  // The value of the first pair of the bucket whose key compares equal, or -1.
  int32_t Find(const void* key, uint32_t hash, Compare compare) const;
  // Removes the first such pair (later pairs move down; an emptied bucket
  // frees its array). 0, or -1 when none matched.
  int Remove(const void* key, uint32_t hash, Compare compare);
  // Frees every bucket's array.
  void Clear();

  // Pairs held by the bucket that a hash selects.
  int32_t BucketCount(uint32_t hash) const { return buckets_[hash & 0x3FF].count; }

private:
  struct Pair {
    int32_t value;
    const void* key;
  };
  struct Bucket {
    int32_t count = 0;
    int32_t capacity = 0;
    Pair* pairs = nullptr;
  };
  Bucket buckets_[1024];
};

// Hash of a text without regard to ASCII case: the text upper-cased, cut into
// little-endian 32-bit words (the last padded with zero bytes), exclusive-ored;
// 0 for an empty or missing text.
uint32_t QonZStringHash(const char* text);
// True when two texts are equal without regard to ASCII case.
bool QonZStringEqualNoCase(const void* a, const void* b);
