// Processor-share limiter.
#include "QonBasicLibs/QonY/QonYActiveSleep.h"

#include "QonBasicLibs/QonY/QonYStopwatch.h"
#include "platform/Threads.h"

namespace {
// Either 32-bit half of a counter value being 0 marks "not yet".
bool HasHalfZero(int64_t v) {
  uint64_t u = static_cast<uint64_t>(v);
  return (u & 0xFFFFFFFFu) == 0 || (u >> 32) == 0;
}
}  // namespace

QonYActiveSleep::QonYActiveSleep(Clock clock) : clock_(clock ? clock : QonYCounterNow) { QonYCounterFrequency(); }

int64_t QonYActiveSleep::Micros(int64_t ticks) const { return QonYCounterMicroseconds(0, ticks); }

void QonYActiveSleep::SleepUs(int64_t us) {
  ++sleeps_;
  // Whole milliseconds only: 2500 sleeps for 2 ms, and anything under 1000 just yields the thread.
  uint32_t ms = static_cast<uint32_t>(us / 1000);
  if (ms == 0) {
    plat::YieldThread();
  } else {
    plat::SleepMs(ms);
  }
}

void QonYActiveSleep::Tick() {
  int64_t now = clock_();
  // The first call has nothing to measure from, so it only records the time.
  if (HasHalfZero(lastTick_)) {
    lastTick_ = now;
    return;
  }
  int64_t elapsed = Micros(now - lastTick_);
  bool slept = false;
  if (elapsed >= resetGap || work_ > 10000000) {
    stepsPerTick = 1;
    work_ = 0;
    slept_ = 0;
  } else {
    // The sleep owed for the work so far: with share 80 and 40000 of work it is 20 * 40000 / 100 =
    // 8000. If 3000 has been slept, need is 5000; a negative need means no sleep is due.
    int64_t target = (100 - share) * work_ / 100;
    int32_t need = static_cast<int32_t>(static_cast<uint32_t>(target) - static_cast<uint32_t>(slept_));
    // With interval 50000 and 10 steps taking 5000, the next tick comes after 50000 * 10 / 5000 /
    // 2 = 50 steps, about 25000 of work. An elapsed time of 0 cannot be divided by and takes the
    // upper limit of 100.
    if (elapsed > 0) {
      int64_t steps = int64_t(interval) * stepsPerTick / elapsed / 2;
      stepsPerTick = static_cast<int32_t>(steps < 1 ? 1 : steps > 100 ? 100 : steps);
    } else {
      stepsPerTick = 100;
    }
    if (need >= 1) {
      SleepUs(need < longestSleep ? need : longestSleep);
      slept = true;
    }
  }
  if (!slept) {
    if (!HasHalfZero(lastWake_) && Micros(now - lastWake_) < interval) {
      lastTick_ = now;
      return;
    }
    SleepUs(0);
  }
  lastWake_ = clock_();
  slept_ += Micros(lastWake_ - now);
  work_ += elapsed;
  lastTick_ = now;
}
