// Progress interface of long operations. The operation declares a total and
// advances a position; the object turns that into a whole percentage and calls
// OnProgress only when it changes: 0 at Begin, 1 to 99 while running, 100 at
// End. While suspended (a sub-operation reporting into the same object) every
// call does nothing and succeeds.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStopRequest.h"

class QonZProgress {
public:
  QonZProgress() = default;
  QonZProgress(const QonZProgress&) = delete;
  QonZProgress& operator=(const QonZProgress&) = delete;
  // Ends a running progress silently: a derived class's report is gone by
  // now, so only an explicit End reaches the screen.
  virtual ~QonZProgress();

  // Cancelled by the caller, or by a process-wide stop request.
  virtual bool IsCancelled() { return cancelled != 0 || QonZStopRequested(); }
  // The report, 0 to 100; the base shows nothing.
  virtual void OnProgress(int32_t /*percent*/) {}

  // Starts a run over total (ending a running one first). 0.
  int16_t Begin(int32_t total);
  // Reports 100 and stops; -1 when not started.
  int16_t End();
  // Sets or (relative) grows the total; -1 when not started.
  int16_t SetTotal(int32_t value, bool relative);
  // Sets or (relative) advances the position; -1 when not started.
  int16_t SetPos(int32_t value, bool relative);
  void Suspend() { ++suspendCount; }
  void Resume() { --suspendCount; }

  int32_t total = 0;
  int32_t position = 0;
  int32_t percent = 0;
  uint8_t started = 0;
  int32_t suspendCount = 0;
  uint8_t cancelled = 0;

private:
  void Report();
  void Finish();
};
