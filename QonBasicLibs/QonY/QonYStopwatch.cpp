// Counter frequency, stopwatch value and the precise stopwatch.
#include "QonBasicLibs/QonY/QonYStopwatch.h"

#include <atomic>

#include "QonBasicLibs/core/QonZStringEx2.h"
#include "platform/Clock.h"
#include "platform/ThreadPriority.h"
#include "platform/Threads.h"

namespace {
std::atomic<int64_t> g_frequency{0};

// The stopwatch serves one measurement at a time on one thread.
int32_t g_priorityCode = kQonYTimingKeepPriority;
int g_savedPriority = plat::kPriorityNormal;
int64_t g_start = 0;
}  // namespace

int64_t QonYCounterFrequency() {
  int64_t f = g_frequency.load(std::memory_order_relaxed);
  if (f == 0) {
    f = plat::HighResFrequency();
    g_frequency.store(f, std::memory_order_relaxed);
  }
  return f;
}

int64_t QonYCounterNow() { return plat::HighResCounter(); }

int64_t QonYCounterMicroseconds(int64_t from, int64_t to) {
  // Split to keep (to - from) x 1000000 from overflowing on long spans.
  int64_t f = QonYCounterFrequency();
  int64_t d = to - from;
  return d / f * 1000000 + d % f * 1000000 / f;
}

QonYStopwatch::QonYStopwatch() { QonYCounterFrequency(); }

void StartPreciseTiming(int32_t priorityCode) {
  static const int kPriorities[5] = {plat::kPriorityTimeCritical, plat::kPriorityHighest, plat::kPriorityNormal,
                                     plat::kPriorityLowest, plat::kPriorityIdle};
  g_priorityCode = priorityCode;
  if (priorityCode >= 0 && priorityCode <= 4) {
    g_savedPriority = plat::CurrentThreadPriority();
    plat::SetCurrentThreadPriority(kPriorities[priorityCode]);
    plat::YieldThread();
  }
  QonYCounterFrequency();
  g_start = QonYCounterNow();
}

int32_t StopPreciseTiming(QonZStringEx2* buffer, const char* format) {
  int64_t now = QonYCounterNow();
  if (g_priorityCode >= 0 && g_priorityCode <= 4) {
    plat::SetCurrentThreadPriority(g_savedPriority);
    plat::YieldThread();
  }
  int32_t us = static_cast<int32_t>(QonYCounterMicroseconds(g_start, now));
  if (buffer) {
    // The caller's format takes the one number; it is not outside text.
    buffer->Format(format ? format : "time:%dus", us);
  }
  return us;
}
