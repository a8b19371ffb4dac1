// High-resolution timing of the system utilities: the process-wide counter
// frequency shared by the trace, the profiler and the active sleep, the
// stopwatch value of the profiler's sections, and the precise stopwatch
// that raises the calling thread's priority for one measurement.
#pragma once

#include <cstdint>

class QonZStringEx2;

// The counter frequency, read from the system by the first caller that
// finds it 0 and kept for the life of the process.
int64_t QonYCounterFrequency();
// The current counter value.
int64_t QonYCounterNow();
// (to - from) x 1000000 / frequency, 64-bit signed.
int64_t QonYCounterMicroseconds(int64_t from, int64_t to);

// A 64-bit counter value; construction zeroes it and makes sure the
// frequency has been read.
class QonYStopwatch {
public:
  QonYStopwatch();
  void Start() { start_ = QonYCounterNow(); }
  void Set(int64_t counter) { start_ = counter; }
  int64_t GetStart() const { return start_; }
  // Microseconds since Start.
  int64_t Elapsed() const { return QonYCounterMicroseconds(start_, QonYCounterNow()); }

private:
  int64_t start_ = 0;
};

// Priority codes of StartPreciseTiming; any other code (16 by custom)
// leaves the priority alone.
enum : int32_t {
  kQonYTimingTimeCritical = 0,
  kQonYTimingHighest = 1,
  kQonYTimingNormal = 2,
  kQonYTimingLowest = 3,
  kQonYTimingIdle = 4,
  kQonYTimingKeepPriority = 16,
};

// Starts the process-wide stopwatch. Codes 0 to 4 save the thread's
// priority, set the code's one and give up the rest of the time slice.
void StartPreciseTiming(int32_t priorityCode);
// Microseconds since StartPreciseTiming (restoring a priority it set); with
// a buffer the result is also formatted into it with format, by default
// "time:%dus".
int32_t StopPreciseTiming(QonZStringEx2* buffer, const char* format);
