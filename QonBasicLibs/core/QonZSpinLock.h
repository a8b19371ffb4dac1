// One-byte spin locks and their scope guards.
//
// A lock is a single byte beside the data it protects: 0 free, 1 held. Taking
// it is an atomic exchange; a busy lock is looked at for a few microseconds,
// then retried after 1 ms sleeps, so a waiting thread costs almost nothing.
// There are no time-outs. Two peer bytes are taken together by the pair
// protocol (take the first, try the second, on failure release the first and
// sleep), which cannot deadlock.
#pragma once

#include <atomic>
#include <cstdint>

namespace qon {
// Atomic view of a plain lock byte embedded in an object.
inline std::atomic_ref<uint8_t> LockByte(uint8_t* b) { return std::atomic_ref<uint8_t>(*b); }
}  // namespace qon

// Takes the byte: a few microseconds of looking, then 1 ms sleeps between tries.
void QonZSpinLockTake(uint8_t* lockByte);
// One exchange: true when the byte was free and is now held by the caller.
inline bool QonZSpinLockTry(uint8_t* lockByte) {
  return qon::LockByte(lockByte).exchange(1, std::memory_order_acq_rel) == 0;
}
// Stores 0 with release ordering.
inline void QonZSpinLockRelease(uint8_t* lockByte) {
  qon::LockByte(lockByte).store(0, std::memory_order_release);
}
// Take-first, try-second loop; the bytes must differ. The caller releases both.
void QonZLockSpinLockPair(uint8_t* first, uint8_t* second);

class QonZSpinLockGuard {
public:
  explicit QonZSpinLockGuard(uint8_t* lockByte) : lock_(lockByte) {
    if (lock_) QonZSpinLockTake(lock_);
  }
  ~QonZSpinLockGuard() { Unlock(); }
  QonZSpinLockGuard(const QonZSpinLockGuard&) = delete;
  QonZSpinLockGuard& operator=(const QonZSpinLockGuard&) = delete;

  void Unlock() {
    uint8_t* l = lock_;
    lock_ = nullptr;
    if (l) QonZSpinLockRelease(l);
  }

private:
  uint8_t* lock_;
};

class QonZSpinLockGuard2 {
public:
  QonZSpinLockGuard2(uint8_t* first, uint8_t* second);
  ~QonZSpinLockGuard2() { Unlock(); }
  QonZSpinLockGuard2(const QonZSpinLockGuard2&) = delete;
  QonZSpinLockGuard2& operator=(const QonZSpinLockGuard2&) = delete;

  void Unlock() {
    if (first_) QonZSpinLockRelease(first_);
    if (second_) QonZSpinLockRelease(second_);
    first_ = second_ = nullptr;
  }

private:
  uint8_t* first_;
  uint8_t* second_;
};

// Recursive lock that records its owner thread; embedded in shared objects
// (tiled images, pipeline nodes, the virtual memory manager). Starts all zero.
struct QonZRecursiveSpinLock {
  uint8_t lock = 0;
  uint8_t guard = 0;
  uint32_t owner = 0;  // last owner's thread id; not cleared on release
  int32_t depth = 0;

  // 1 when the caller now holds the lock (first take or again), 0 when
  // another thread holds it. Never waits for the lock itself.
  int TryLock();
  // Blocking take: TryLock with a 1 ms sleep after each failure.
  void Lock();
  // One level down; at depth 0 the lock is free. A free lock stays free.
  void Unlock();
};

class QonZRecursiveLockGuard {
public:
  explicit QonZRecursiveLockGuard(QonZRecursiveSpinLock* lock) : lock_(lock) {
    if (lock_) lock_->Lock();
  }
  ~QonZRecursiveLockGuard() { Unlock(); }
  QonZRecursiveLockGuard(const QonZRecursiveLockGuard&) = delete;
  QonZRecursiveLockGuard& operator=(const QonZRecursiveLockGuard&) = delete;

  void Unlock() {
    if (lock_) lock_->Unlock();
    lock_ = nullptr;
  }

private:
  QonZRecursiveSpinLock* lock_;
};
