// Pair arrays grown through their own allocation object.
#include "QonBasicLibs/core/QonZPairArray.h"

#include <climits>
#include <new>

#include "QonBasicLibs/core/QonZMemAlloc.h"

// Keeps two pair arrays that share one growth routine, one value search and one key replacement,
// with thin public methods choosing the array. Searches run from index 0 and additions go to the
// end without a duplicate check, so the oldest match wins. When the allocation object cannot be
// made, both arrays stay empty and additions give -1.
QonZPairArray::QonZPairArray() : allocator_(new (std::nothrow) QonZMemAlloc) {}

QonZPairArray::~QonZPairArray() {
  // The blocks came from this allocator, so they go back to it before it is deleted.
  if (allocator_) {
    allocator_->Free(a_.pairs);
    allocator_->Free(b_.pairs);
  }
  delete allocator_;
}

int QonZPairArray::Append(Array& arr, int32_t step, uint32_t key, uint32_t value) {
  if (arr.count == arr.capacity) {
    // Testing against INT32_MAX - step keeps the new capacity from overflowing int32_t.
    if (!allocator_ || arr.capacity > INT32_MAX - step) return -1;
    void* grown = allocator_->Realloc(arr.pairs, sizeof(Pair) * static_cast<size_t>(arr.capacity + step));
    if (!grown) return -1;
    // Pointer and capacity change only after the growth succeeded; with a step of 1024 the
    // capacity goes 0, 1024, 2048.
    arr.pairs = static_cast<Pair*>(grown);
    arr.capacity += step;
  }
  arr.pairs[arr.count++] = Pair{key, value};
  return 0;
}

int QonZPairArray::Add(uint32_t key, uint32_t value) { return Append(a_, 1024, key, value); }
int QonZPairArray::AddB(uint32_t key, uint32_t value) { return Append(b_, 128, key, value); }

int QonZPairArray::Find(uint32_t key, uint32_t* value) const {
  for (int32_t i = 0; i < a_.count; ++i) {
    if (a_.pairs[i].key == key) {
      if (value) *value = a_.pairs[i].value;
      return 0;
    }
  }
  return -1;
}

const QonZPairArray::Pair* QonZPairArray::FindValueIn(const Array& arr, uint32_t value) {
  for (int32_t i = 0; i < arr.count; ++i)
    if (arr.pairs[i].value == value) return &arr.pairs[i];
  return nullptr;
}

int QonZPairArray::FindByValue(uint32_t value, uint32_t* key) const {
  const Pair* p = FindValueIn(a_, value);
  if (p && key) *key = p->key;
  return p ? 0 : -1;
}

int QonZPairArray::FindByValueB(uint32_t value, uint32_t* key) const {
  const Pair* p = FindValueIn(b_, value);
  if (p && key) *key = p->key;
  return p ? 0 : -1;
}

int QonZPairArray::ReplaceKeyIn(Array& arr, uint32_t oldKey, uint32_t newKey) {
  for (int32_t i = 0; i < arr.count; ++i) {
    if (arr.pairs[i].key == oldKey) {
      // Only the key changes; a later pair with the same old key keeps it until another call.
      arr.pairs[i].key = newKey;
      return 0;
    }
  }
  return -1;
}

int QonZPairArray::ReplaceKey(uint32_t oldKey, uint32_t newKey) { return ReplaceKeyIn(a_, oldKey, newKey); }
int QonZPairArray::ReplaceKeyB(uint32_t oldKey, uint32_t newKey) { return ReplaceKeyIn(b_, oldKey, newKey); }
