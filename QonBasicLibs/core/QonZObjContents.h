// Base of reference-counted objects shared between holders.
//
// An object carries a count of the holders that reference it, a one-byte spin
// lock over that count and an auto-delete flag. The holder that drops the last
// reference of an auto-delete object asks CanDelete and then deletes it.
// Counts and flags are always changed atomically, so the unlocked forms used
// by plain cells are race-free on their own; the locking forms additionally
// hold the object's lock byte so that copy-on-write users see a stable count.
#pragma once

#include <atomic>
#include <cstdint>

#include "QonBasicLibs/core/QonZSpinLock.h"

class QonZObjContents {
public:
  QonZObjContents() = default;
  // A copy is a new, unreferenced object whatever the source holds.
  QonZObjContents(const QonZObjContents&) {}
  QonZObjContents& operator=(const QonZObjContents&) { return *this; }
  virtual ~QonZObjContents() {
    count = 0;
    autoDelete = 0;
  }

  // Asked by the holder that dropped the count of an auto-delete object
  // below 1. False: the object has arranged its own end and must be left
  // alone (its lock byte stays as it is).
  virtual bool CanDelete() { return true; }

  // Atomic read of the count, for callers that do not hold the lock byte.
  int32_t Count() const {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(count)).load(std::memory_order_acquire);
  }
  bool IsAutoDelete() const {
    return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(autoDelete)).load(std::memory_order_acquire) != 0;
  }

  int32_t count = 0;
  uint8_t lock = 0;
  uint8_t autoDelete = 0;
};

namespace qon {

// Count + 1 and auto-delete set; the object's lock byte is taken around the
// change when lockObject is true.
inline void RefAdd(QonZObjContents* obj, bool lockObject) {
  if (lockObject) QonZSpinLockTake(&obj->lock);
  std::atomic_ref<int32_t>(obj->count).fetch_add(1, std::memory_order_relaxed);
  std::atomic_ref<uint8_t>(obj->autoDelete).store(1, std::memory_order_relaxed);
  if (lockObject) QonZSpinLockRelease(&obj->lock);
}

// Count - 1 when above 0; false (and no change) when it was 0 or below.
// *now receives the new count.
inline bool RefDecrement(QonZObjContents* obj, int32_t* now) {
  std::atomic_ref<int32_t> count(obj->count);
  int32_t c = count.load(std::memory_order_relaxed);
  do {
    if (c <= 0) return false;
  } while (!count.compare_exchange_weak(c, c - 1, std::memory_order_acq_rel, std::memory_order_relaxed));
  *now = c - 1;
  return true;
}

// Drops one reference. Returns true when the count is now below 1 and the
// object was auto-delete: it has then been deleted or handed off by CanDelete
// and must not be touched again. Does not touch the lock byte.
inline bool RefDropCore(QonZObjContents* obj) {
  int32_t now = 0;
  if (!RefDecrement(obj, &now) || now >= 1 || !obj->IsAutoDelete()) return false;
  if (obj->CanDelete()) delete obj;
  return true;
}

// Drops one reference. heldLock: the caller holds the object's lock byte and
// wants it released afterwards; takeLock: take and release it here. Either way
// the byte is left alone when the object ended. Returns true when it ended.
inline bool RefDrop(QonZObjContents* obj, bool takeLock, bool heldLock = false) {
  if (takeLock) QonZSpinLockTake(&obj->lock);
  bool ended = RefDropCore(obj);
  if (!ended && (takeLock || heldLock)) QonZSpinLockRelease(&obj->lock);
  return ended;
}

}  // namespace qon
