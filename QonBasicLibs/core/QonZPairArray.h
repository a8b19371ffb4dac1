// Two growable arrays, A and B, of 32-bit (key, value) pairs searched
// linearly. The tiled image store keeps block and handle numbers in them; the
// virtual memory renames keys in A when it merges pages. Both arrays come from
// an allocation object of their own. No lock: the owner serialises.
#pragma once

#include <cstdint>

class QonZMemAlloc;

class QonZPairArray {
public:
  struct Pair {
    uint32_t key;
    uint32_t value;
  };

  QonZPairArray();
  ~QonZPairArray();
  QonZPairArray(const QonZPairArray&) = delete;
  QonZPairArray& operator=(const QonZPairArray&) = delete;

  // Appends to A (growing by 1024 pairs) or B (by 128): 0, or -1 when the
  // array cannot grow.
  int Add(uint32_t key, uint32_t value);
  int AddB(uint32_t key, uint32_t value);
  // First pair of A with the key: 0 and its value, or -1.
  int Find(uint32_t key, uint32_t* value) const;
  // First pair with the value: 0 and its key, or -1.
  int FindByValue(uint32_t value, uint32_t* key) const;
  int FindByValueB(uint32_t value, uint32_t* key) const;
  // The first pair with the old key gets the new key: 0, or -1 when none.
  int ReplaceKey(uint32_t oldKey, uint32_t newKey);
  int ReplaceKeyB(uint32_t oldKey, uint32_t newKey);

  int32_t GetCount() const { return a_.count; }
  int32_t GetCapacity() const { return a_.capacity; }
  int32_t GetCountB() const { return b_.count; }
  int32_t GetCapacityB() const { return b_.capacity; }
  const Pair* GetPairs() const { return a_.pairs; }
  const Pair* GetPairsB() const { return b_.pairs; }

private:
  struct Array {
    int32_t count = 0;
    int32_t capacity = 0;
    Pair* pairs = nullptr;
  };
  int Append(Array& arr, int32_t step, uint32_t key, uint32_t value);
  static const Pair* FindValueIn(const Array& arr, uint32_t value);
  static int ReplaceKeyIn(Array& arr, uint32_t oldKey, uint32_t newKey);

  Array a_;
  Array b_;
  QonZMemAlloc* allocator_;
};
