// Keeps a long engine loop from taking the whole processor: the loop counts
// its steps and calls Tick every steps-per-tick steps; Tick measures the
// work done since the last sleep and sleeps so that the loop runs for about
// share percent of the time, and yields at least once per interval. Steps
// per tick adapt so that ticks come about once per half interval. Belongs
// to one worker; no locking.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjContents.h"

class QonYActiveSleep : public QonZObjContents {
public:
  using Clock = int64_t (*)();

  // The clock is the high-resolution counter unless a test gives another
  // source in the same units.
  explicit QonYActiveSleep(Clock clock = nullptr);
  ~QonYActiveSleep() override = default;

  void Tick();

  // Settings, in percent and microseconds.
  int32_t share = 100;
  int32_t interval = 50000;
  int32_t resetGap = 100000;
  int32_t longestSleep = 50000;
  // The caller's step counting: when stepCount reaches stepsPerTick it sets
  // stepCount to 0 and calls Tick.
  int32_t stepsPerTick = 1;
  int32_t stepCount = 0;

  int64_t GetLastTick() const { return lastTick_; }
  int64_t GetLastWake() const { return lastWake_; }
  int64_t GetWork() const { return work_; }
  int64_t GetSlept() const { return slept_; }
  // Sleeps and yields taken so far.
  int32_t GetSleepCount() const { return sleeps_; }

private:
  int64_t Micros(int64_t ticks) const;
  void SleepUs(int64_t us);

  Clock clock_;
  int64_t lastTick_ = 0;
  int64_t lastWake_ = 0;
  int64_t work_ = 0;
  int64_t slept_ = 0;
  int32_t sleeps_ = 0;
};
