// A process-wide request to stop long work, set once by a stop signal (the
// handler may call QonZRequestStop: it only stores a lock-free atomic).
// Loops that decode or convert without a progress object of their own ask
// QonZStopRequested now and then and end their work with a cancel; every
// QonZProgress answers IsCancelled true once it is set.
#pragma once

#include <atomic>

inline std::atomic<int>& QonZStopRequestFlag() {
  static std::atomic<int> flag{0};
  return flag;
}

static_assert(std::atomic<int>::is_always_lock_free, "the stop request is set from a signal handler");

inline void QonZRequestStop() { QonZStopRequestFlag().store(1, std::memory_order_relaxed); }
inline bool QonZStopRequested() { return QonZStopRequestFlag().load(std::memory_order_relaxed) != 0; }
