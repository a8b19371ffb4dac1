// Fixed-size array of N items shared copy-on-write between holders.
//
// The container is a reference holder of one Array object that keeps its N
// items in one block. Copies of a container share the Array; a writer first
// calls Detach, which gives the container a private Array (a clone when
// others still hold the old one). An Array held by more than one container
// is never written. Lock order: the container's byte, then the Array's.
#pragma once

#include <atomic>
#include <cstdint>

#include "QonBasicLibs/core/QonZContentsLock.h"
#include "QonBasicLibs/core/QonZObjRef.h"

template <class T, int N>
class QonZArrayContainer : public QonZObjRef {
  static_assert(N > 0, "an array holds at least one item");

public:
  // The shared block: N items, index 0 to N-1.
  class Array : public QonZObjContents {
  public:
    Array() = default;
    // A clone copies item i from item i of the source, in index order; the
    // counted part starts fresh.
    Array(const Array& other) = default;
    Array& operator=(const Array&) = delete;
    bool CanDelete() override { return true; }

    T items[N];
  };

  QonZArrayContainer() = default;
  // Shares the source's Array.
  QonZArrayContainer(const QonZArrayContainer& other) : QonZObjRef() { Assign(other); }
  QonZArrayContainer& operator=(const QonZArrayContainer& other) {
    Assign(other);
    return *this;
  }

  // Shares other's Array; the Array held before loses a reference. With the
  // container itself or one that already shares the Array nothing changes.
  void Assign(const QonZArrayContainer& other) {
    QonZSpinLockGuard2 g(&lock, &other.lock);
    if (other.object == object) return;
    Set(other.object, true);
  }

  // Holds the container's byte and the byte of its Array.
  QonZContentsLock Lock(bool tryOnly) { return QonZObjRef::Lock(tryOnly); }

  // Afterwards the container holds an Array that no other holder holds: a
  // new one of default items when it held none, a clone when the one it held
  // is shared. An exception from an item leaves the container as it was.
  int16_t Detach() {
    QonZContentsLock guard = Lock(false);
    Array* held = static_cast<Array*>(object);
    if (held == nullptr) {
      guard.SetContents(new Array());
    } else if (held->Count() > 1) {
      guard.SetContents(new Array(*held));
    }
    return guard.Attach(nullptr, false, true, true);
  }

  // Makes the Array when none is held.
  void Create() {
    QonZContentsLock guard = Lock(false);
    if (object == nullptr) guard.SetContents(new Array());
  }

  // The item for reading (no range check); the Array is made on first use.
  T* GetAt(int32_t index) {
    Array* a = HeldArray();
    if (a == nullptr) {
      Create();
      a = HeldArray();
    }
    return &a->items[index];
  }
  const T* GetAt(int32_t index) const { return const_cast<QonZArrayContainer*>(this)->GetAt(index); }

  // The item for writing in a private Array (no range check).
  T* GetAtForWrite(int32_t index) {
    Detach();
    return &HeldArray()->items[index];
  }

  // The held Array's reference count (0 when none is held).
  int32_t GetShareCount() const {
    QonZSpinLockGuard g(&lock);
    return object ? object->Count() : 0;
  }
  // Whether two containers hold the same Array.
  bool SharesWith(const QonZArrayContainer& other) const {
    QonZSpinLockGuard2 g(&lock, &other.lock);
    return object != nullptr && object == other.object;
  }

private:
  Array* HeldArray() const {
    return static_cast<Array*>(std::atomic_ref<QonZObjContents*>(const_cast<QonZObjContents*&>(object))
                                   .load(std::memory_order_acquire));
  }
};
