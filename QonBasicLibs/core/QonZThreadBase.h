// Root of the worker thread classes: ties one object to at most one running
// system thread at a time. A two-state semaphore is taken when a run starts
// and given back when the body returns, so starting again, waiting for the
// end and destroying the object all synchronise on it. Derived classes create
// the system thread (at RunWrapper), sleep, set priorities and supply the body.
#pragma once

#include <atomic>
#include <cstdint>

#include "QonBasicLibs/core/QonZSuspendSemaphore.h"

// Bytes to reserve on the calling thread's stack so that the hot frames of
// consecutive workers fall on different cache sets: a multiple of 16 between
// 16 and 65520, about step bytes on from the previous call's position.
int32_t QonZStackStagger(int32_t step);

class QonZThreadBase {
public:
  enum : int32_t { kNeverStarted = 0, kStartRequested = 1, kRunning = 2, kFinished = 3 };
  static constexpr int16_t kTimedOut = -11011;
  static constexpr int32_t kStaggerStep = 7708;

  QonZThreadBase() = default;
  QonZThreadBase(const QonZThreadBase&) = delete;
  QonZThreadBase& operator=(const QonZThreadBase&) = delete;
  // Waits without limit until a running body has returned.
  virtual ~QonZThreadBase();

  // Creates the system thread whose entry is RunWrapper(this); 0 on success.
  virtual int16_t BeginThread() = 0;
  virtual void Sleep(uint32_t ms) = 0;
  // The body.
  virtual void Run() = 0;
  virtual void SetPriority(int32_t priority) = 0;

  // Starts a run. A pending or active run is first waited for up to
  // timeoutMs (0 or below: not at all); -11011 when it did not end, else the
  // status of BeginThread (0 on success).
  int16_t Start(int32_t timeoutMs);
  // Waits up to timeoutMs (0xFFFFFFFF: no limit) until no run is active.
  int16_t Wait(uint32_t timeoutMs);
  int32_t GetState() const { return state.load(std::memory_order_acquire); }

  // Entry of the system thread: staggers the stack, runs the body, gives the
  // semaphore back. Touches nothing of self after that. Exit code 0.
  static uint32_t RunWrapper(QonZThreadBase* self);

protected:
  QonZSuspendSemaphore runSemaphore;
  // Written by the starting thread and by the run wrapper: atomic.
  std::atomic<int32_t> state{kNeverStarted};

private:
  void RunStaggered(int32_t depth);
};
