// Reference counts of shared records (image elements, filter holders).

// One more reference to the record: the record itself, for chaining; null
// stays null.
#pragma once

#include <atomic>
#include <cstdint>

template <class Record>
Record* IncrementCount(Record* record) {
  if (record) record->IncrementCount();
  return record;
}

// Drops one count of a record's reference count: -1 when it is already
// below 1 (nothing done), 1 when that was the last one (the caller frees the
// record), else 0.
inline int QonZDropCount(std::atomic<int32_t>* count) {
  int32_t c = count->load(std::memory_order_acquire);
  for (;;) {
    if (c < 1) return -1;
    if (count->compare_exchange_weak(c, c - 1, std::memory_order_acq_rel)) return c == 1 ? 1 : 0;
  }
}
