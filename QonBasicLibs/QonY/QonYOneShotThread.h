// A worker that sleeps until it is woken, runs one job, reports the job
// done and sleeps again. The owner calls Begin once, then RequestJob and
// later WaitJob for every job, and Quit (or the destructor) at the end. A
// job that returns a non-zero status ends the worker; Begin starts it again.
#pragma once

#include <atomic>
#include <cstdint>

#include "QonBasicLibs/QonY/QonYThreadBase.h"
#include "QonBasicLibs/core/QonZSuspendSemaphore.h"

class QonYOneShotThread : public QonYThreadBase {
public:
  QonYOneShotThread();
  // A running worker is told to quit and waited for. A derived class whose
  // DoJob uses its own members should Quit in its own destructor.
  ~QonYOneShotThread() override;

  // Starts the worker when it is not running (status of the start); -1
  // while it runs.
  int16_t Begin();
  // Wakes the worker for one job: 0, or -1 when it is not running or a job
  // is pending.
  int16_t RequestJob();
  // Waits for the pending job's end; the last job result in every case.
  // When that result ends the worker, WaitJob also waits for its thread to
  // finish, so the worker reads as not running once it returns.
  int16_t WaitJob();
  // Tells a running worker to quit without waiting: 0, or -1.
  int16_t RequestQuit();
  // Tells a running worker to quit and waits for its end: 0, or -1.
  int16_t Quit();

  bool IsJobPending() const { return jobPending_.load(std::memory_order_acquire) != 0; }
  int16_t GetJobResult() const { return jobResult_.load(std::memory_order_acquire); }

protected:
  // The worker loop.
  void Run() override;
  // One job cycle on a staggered stack; an exception from the job body
  // becomes the result -1 (0xFFFF).
  virtual int16_t RunJob();
  // The job body.
  virtual int16_t DoJob() = 0;

private:
  int16_t RunJobStaggered(int32_t depth);

  std::atomic<uint8_t> jobPending_{0};
  QonZSuspendSemaphore wake_;
  QonZSuspendSemaphore done_;
  std::atomic<int16_t> jobResult_{0};
  std::atomic<uint8_t> quit_{0};
};
