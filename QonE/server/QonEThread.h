// Splits the pixels of a stage's output line between two threads: the thread
// that pulls the chain computes part 0, one worker thread owned by the stage
// computes part 1. The worker is a one-shot thread woken once per line; the
// stage stores its kernel arguments, calls StartJob, runs part 0, then
// FinishJob, which waits for part 1. So part 0 never returns a line before
// part 1 has finished, and nothing the worker reads changes during a job.
//
// The split mode says which pixels belong to which part:
//   ODD_EVEN     part p takes p, p + count, p + 2 count, ...
//   LEFT_RIGHT   part 0 claims pixels from the left end, part 1 from the
//                right end, until they meet; both cursors live in one atomic
//                word, so every pixel is claimed exactly once
//   MTDA_SIMPLE  part 1 takes the split point (length / 2) to the end, part 0
//                the pixels before it (all of them with one thread)
// ForEachPixel gives a kernel the pixels of its part under the mode.
//
// Hand-over: the first job of a rectangle wakes the worker through the
// one-shot thread's semaphores; the worker then stays in that job and takes
// the rectangle's further lines through one atomic gate word, each side
// spinning briefly before it sleeps on the word (a line costs no system call
// when the other side is quick). The run of lines ends at the end of the
// rectangle, on a quit, on a failing part or when the thread count changes;
// the worker then sleeps on its semaphore again. In LEFT_RIGHT a line whose
// pixels part 0 has all claimed before the worker began it is taken back at
// FinishJob: part 0 does not wait for a late worker that would find nothing
// left, and DoWorkerPart is not called for that line (a LEFT_RIGHT part 1
// computes only the pixels it claims). The line that opens a run, posted
// with the wake, is never taken back.
//
// The base counts jobs and totals their timings (microseconds) for the
// develop-chain manager's report. A worker that cannot start leaves the stage
// with one thread; StartJob and FinishJob answer 1 then.
//
// Priorities: while the engine's develop-thread priority code is not 0 the
// worker lowers itself for each job. An unprivileged process cannot raise a
// thread's nice value again, so such a worker ends with its rectangle
// (EndRectThreads acts as if stop-worker-after-rectangle were set) and the
// next rectangle starts a fresh one at the pulling thread's priority.
#pragma once

#include <atomic>
#include <cstdint>

#include "QonBasicLibs/QonY/QonYOneShotThread.h"

class QonEThread : public QonYOneShotThread {
public:
  enum : int32_t { ODD_EVEN = 0, LEFT_RIGHT = 1, MTDA_SIMPLE = 2 };

  // The timing block the chain manager copies: part 0 and part 1 each.
  struct Statistics {
    int64_t jobTime[2] = {0, 0};     // microseconds spent in jobs
    int64_t startDelay[2] = {0, 0};  // from a job's start until the part began
    int64_t endWait[2] = {0, 0};     // part 0 waiting for the worker
    int32_t jobCount = 0;
    int32_t takenBack = 0;  // LEFT_RIGHT lines part 0 finished before the worker began
  };

  QonEThread();
  // Quits a running worker (a stage whose DoWorkerPart uses its own members
  // quits it in its own destructor first).
  ~QonEThread() override;

  // Starts the worker: 1 with one thread or when it cannot start (the count
  // falls back to 1), else 0.
  virtual int16_t StartHelper();
  // The stage computes part 1 of the current job.
  virtual int16_t DoWorkerPart() = 0;
  // 1 with one thread; StartHelper when the worker does not run; else 0.
  virtual int16_t EnsureWorkerStarted();
  // End of a rectangle: 1 with one thread; QuitWorker when the worker is to
  // stop after the rectangle; else 0.
  virtual int16_t EndRectThreads();
  // Resets the cursors for length pixels and wakes the worker: 0, 1 with one
  // thread, 0xFFFF when the worker does not run or is still busy.
  virtual int16_t StartJob(int32_t length);
  // Ends part 0's share and waits for the worker: 1 with one thread, else
  // the worker's job status. Adds to the statistics.
  virtual int16_t FinishJob();
  // 1 with one thread; else tells the worker to quit without waiting (0, or
  // 0xFFFF when it does not run).
  virtual int16_t RequestWorkerQuit();
  // 1 with one thread; else tells the worker to quit and waits for its end
  // (0, or 0xFFFF when it does not run).
  virtual int16_t QuitWorker();
  virtual int16_t SetStopWorkerAfterRect(bool stop);
  // 1; a stage whose kernel computes two parts answers 2.
  virtual int32_t GetMaxThreadCount();
  // Below 1: 1; else limited to GetMaxThreadCount and 2. The count is also
  // written to result when given. 0.
  virtual int16_t SetThreadCount(int32_t count, int32_t* result);
  virtual int32_t GetThreadCount();
  virtual int16_t SetSplitMode(int32_t mode);
  virtual int32_t GetSplitMode();

  void GetStatistics(Statistics* out) const;
  void ResetStatistics();

  int32_t GetJobLength() const { return jobLength_; }
  int32_t GetSplitPoint() const { return splitPoint_; }
  // The next pixel each end would claim.
  int32_t GetLeftCursor() const { return Left(cursors_.load(std::memory_order_acquire)); }
  int32_t GetRightCursor() const { return Right(cursors_.load(std::memory_order_acquire)); }

  // LEFT_RIGHT: claims up to count pixels for part (0 from the left, 1 from
  // the right) as [*first, *end); with count 0 or less an eighth of the
  // pixels left (16 to 1024 of them): long runs while the ends are far
  // apart, short ones as they meet. False when the two ends have met.
  bool ClaimPixels(int32_t part, int32_t count, int32_t* first, int32_t* end);

  // Calls f(first, end, step) for the runs of pixels x = first, first +
  // step, ... below end of the current job that belong to part (with
  // threadCount threads) under the split mode; under LEFT_RIGHT on two
  // threads the runs are claimed one after the other.
  template <class F>
  void ForEachRun(int32_t part, int32_t threadCount, F&& f);
  // Calls f(x) for every pixel of the current job that belongs to part
  // (with threadCount threads) under the split mode.
  template <class F>
  void ForEachPixel(int32_t part, int32_t threadCount, F&& f);

protected:
  // The worker's job: lowers the thread when the engine asks for it, stamps
  // the part and runs DoWorkerPart.
  int16_t DoJob() override;

private:
  static int32_t Left(uint64_t w) { return static_cast<int32_t>(static_cast<uint32_t>(w)); }
  static int32_t Right(uint64_t w) { return static_cast<int32_t>(static_cast<uint32_t>(w >> 32)); }
  static uint64_t Pack(int32_t left, int32_t right) {
    return static_cast<uint64_t>(static_cast<uint32_t>(left)) | (static_cast<uint64_t>(static_cast<uint32_t>(right)) << 32);
  }
  static int64_t TicksToMicroseconds(int64_t ticks);
  // The gate between the pulling thread and a worker serving a run of lines:
  // parked (no run), a line posted, the worker busy with it, the line done,
  // the run asked to end.
  enum : uint32_t { kGateParked = 0, kGatePosted = 1, kGateBusy = 2, kGateDone = 3, kGateLeave = 4 };
  // Waits (spinning first unless told not to) until the gate leaves
  // `from`; the new value.
  uint32_t AwaitGateChange(uint32_t from, bool spin = true);
  uint32_t SleepOnGate(uint32_t from);
  // Waits until the worker has finished the posted line.
  void AwaitLineDone();
  // Pulling thread: ends the worker's run of lines and collects its job.
  void CloseRun();

  int32_t threadCount_ = 1;
  int32_t splitMode_ = LEFT_RIGHT;
  int32_t jobLength_ = 0;
  int32_t splitPoint_ = 0;
  uint8_t stopWorkerAfterRect_ = 0;
  // Left cursor in the low half, right cursor in the high half.
  std::atomic<uint64_t> cursors_{0};

  // Written by the pulling thread; read by the report on any thread.
  std::atomic<int64_t> jobTime_[2] = {0, 0};
  std::atomic<int64_t> startDelay_[2] = {0, 0};
  std::atomic<int64_t> endWait_[2] = {0, 0};
  std::atomic<int32_t> jobCount_{0};
  std::atomic<int32_t> takenBack_{0};

  // Part 0's stamps are the pulling thread's; part 1's are written by the
  // worker and read after its completion signal.
  int64_t startStamp_[2] = {0, 0};
  int64_t endStamp_[2] = {0, 0};
  // Set by a worker that lowered its priority in the current rectangle.
  std::atomic<uint8_t> lowered_{0};
  std::atomic<uint32_t> gate_{kGateParked};
  // The worker's status for the line it last finished.
  std::atomic<int16_t> lineStatus_{0};
  // Pulling thread only: the worker is serving a run of lines.
  bool runOpen_ = false;
  // Pulling thread only: the current job opened the run (never taken back).
  bool runFirstLine_ = false;
};

// "ODD_EVEN", "LEFT_RIGHT", "MTDA_SIMPLE"; null for another mode.
const char* GetSplitModeName(int32_t mode);

template <class F>
void QonEThread::ForEachRun(int32_t part, int32_t threadCount, F&& f) {
  const int32_t n = jobLength_;
  const int32_t count = threadCount < 2 ? 1 : 2;
  switch (splitMode_) {
    case ODD_EVEN:
      f(part, n, count);
      break;
    case MTDA_SIMPLE:
      f(part == 1 ? splitPoint_ : 0, part == 1 || count == 1 ? n : splitPoint_, 1);
      break;
    default: {
      if (count == 1) {
        f(0, n, 1);
        break;
      }
      // Runs shrinking with what is left: few claims on the shared word, and
      // the two parts still end together.
      int32_t first = 0, end = 0;
      while (ClaimPixels(part, 0, &first, &end)) f(first, end, 1);
      break;
    }
  }
}

template <class F>
void QonEThread::ForEachPixel(int32_t part, int32_t threadCount, F&& f) {
  // Part 1 walks its claimed runs from the right, towards part 0.
  const bool fromRight = part == 1 && threadCount >= 2 && splitMode_ != ODD_EVEN && splitMode_ != MTDA_SIMPLE;
  ForEachRun(part, threadCount, [&](int32_t first, int32_t end, int32_t step) {
    if (fromRight)
      for (int32_t x = end - 1; x >= first; --x) f(x);
    else
      for (int32_t x = first; x < end; x += step) f(x);
  });
}
