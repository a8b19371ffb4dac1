// One-byte spin locks and their scope guards.
#include "QonBasicLibs/core/QonZSpinLock.h"

#include "platform/Threads.h"

namespace {
// Tries a busy byte a few microseconds longer before the first sleep: most
// holders keep a byte for a few instructions, and a 1 ms sleep there made
// two threads that hand lines to each other wait out whole milliseconds.
// Looks with a plain load, so a waiting thread does not take the byte's
// cache line from its holder.
bool SpinBriefly(uint8_t* lockByte) {
  constexpr int kLooks = 256;
  for (int i = 0; i < kLooks; ++i) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (qon::LockByte(lockByte).load(std::memory_order_relaxed) == 0 && QonZSpinLockTry(lockByte)) return true;
  }
  return false;
}
}  // namespace

void QonZSpinLockTake(uint8_t* lockByte) {
  if (QonZSpinLockTry(lockByte) || SpinBriefly(lockByte)) return;
  while (!QonZSpinLockTry(lockByte)) plat::SleepMs(1);
}

void QonZLockSpinLockPair(uint8_t* first, uint8_t* second) {
  for (;;) {
    QonZSpinLockTake(first);
    if (QonZSpinLockTry(second)) return;
    // Never hold the first byte while waiting for the second.
    QonZSpinLockRelease(first);
    plat::SleepMs(1);
  }
}

QonZSpinLockGuard2::QonZSpinLockGuard2(uint8_t* first, uint8_t* second)
    : first_(first), second_(first == second ? nullptr : second) {
  if (second_ == nullptr) {
    QonZSpinLockTake(first_);
  } else {
    QonZLockSpinLockPair(first_, second_);
  }
}

int QonZRecursiveSpinLock::TryLock() {
  QonZSpinLockTake(&guard);
  uint32_t me = plat::CurrentThreadId();
  int got = 0;
  if (QonZSpinLockTry(&lock)) {
    owner = me;
    ++depth;
    got = 1;
  } else if (owner == me && depth > 0) {
    ++depth;
    got = 1;
  }
  QonZSpinLockRelease(&guard);
  return got;
}

void QonZRecursiveSpinLock::Lock() {
  while (!TryLock()) plat::SleepMs(1);
}

void QonZRecursiveSpinLock::Unlock() {
  QonZSpinLockTake(&guard);
  if (depth > 0 && --depth == 0) QonZSpinLockRelease(&lock);
  QonZSpinLockRelease(&guard);
}
