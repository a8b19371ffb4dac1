// Splits the pixels of a stage's output line between threads: the thread
// that pulls the chain computes part 0, worker threads owned by the stage
// compute parts 1 .. count - 1 (part 1 on this object's own one-shot thread,
// the further parts on helper one-shot threads). The stage stores its
// kernel arguments, calls StartJob, runs part 0, then FinishJob, which waits
// for every worker part. So part 0 never returns a line before the other
// parts have finished, and nothing a worker reads changes during a job.
//
// The count is the stage's configured count (the chain gives the processors
// the process may use) limited to its maximum (GetMaxThreadCount). A stage
// whose arithmetic depends on where a line is split keeps a maximum of two;
// MTDA_SIMPLE always splits in two.
//
// The split mode says which pixels belong to which part:
//   ODD_EVEN     part p takes p, p + count, p + 2 count, ...
//   LEFT_RIGHT   part 1 claims pixels from the right end, every other part
//                from the left end, until the ends meet; both cursors live
//                in one atomic word, so every pixel is claimed exactly once
//   MTDA_SIMPLE  part 1 takes the split point (length / 2) to the end, part 0
//                the pixels before it (all of them with one thread)
// ForEachPixel gives a kernel the pixels of its part under the mode.
//
// A block of fewer lines than there are parts is given to the pulling
// thread and as many workers as it has further lines (a stage may ask for
// several lines a part: GetLeastLinesPerPart); the others wait at their
// gates.
//
// Hand-over: the first job of a rectangle wakes each worker through its
// one-shot thread's semaphores; a worker then stays in that job and takes
// the rectangle's further lines through an atomic gate word of its own,
// each side spinning briefly before it sleeps on the word (a line costs no
// system call when the other side is quick). The run of lines ends at the
// end of the rectangle, on a quit, on a failing part or when the thread
// count changes; the worker then sleeps on its semaphore again. In
// LEFT_RIGHT a line whose pixels the other parts have all claimed before a
// worker began it (and in any mode a block whose lines they have all
// claimed) is taken back from that worker at FinishJob: part 0 does not
// wait for a late worker that would find nothing left, and DoWorkerPart is
// not called for it. The line that opens a worker's run, posted with the
// wake, is never taken back.
//
// The base counts jobs and totals their timings (microseconds) for the
// develop-chain manager's report: part 0, and the workers together. A
// worker that cannot start leaves the stage with the parts started before
// it (one thread when part 1 cannot start); StartJob and FinishJob answer 1
// with one thread.
//
// Priorities: while the engine's develop-thread priority code is not 0 a
// worker lowers itself for each job. An unprivileged process cannot raise a
// thread's nice value again, so such workers end with their rectangle
// (EndRectThreads acts as if stop-worker-after-rectangle were set) and the
// next rectangle starts fresh ones at the pulling thread's priority.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "QonBasicLibs/QonY/QonYOneShotThread.h"

class QonEThread : public QonYOneShotThread {
public:
  enum : int32_t { ODD_EVEN = 0, LEFT_RIGHT = 1, MTDA_SIMPLE = 2 };
  // The most parts a line is split into.
  static constexpr int32_t kMaxThreads = 64;

  // The timing block the chain manager copies: part 0, and the worker
  // parts together.
  struct Statistics {
    int64_t jobTime[2] = {0, 0};     // microseconds spent in jobs
    int64_t startDelay[2] = {0, 0};  // from a job's start until the part began
    int64_t endWait[2] = {0, 0};     // part 0 waiting for the worker
    int32_t jobCount = 0;
    int32_t takenBack = 0;  // LEFT_RIGHT lines part 0 finished before the worker began
  };

  QonEThread();
  // Quits the running workers (a stage whose DoWorkerPart uses its own
  // members quits them in its own destructor first).
  ~QonEThread() override;

  // Starts the workers that do not run: 1 with one thread or when part 1's
  // cannot start (the count falls back to 1), else 0; a further part that
  // cannot start lowers the count to the parts before it.
  virtual int16_t StartHelper();
  // The stage computes part (1 .. count - 1) of the current job on a worker.
  virtual int16_t DoWorkerPart(int32_t part) = 0;
  // 1 with one thread; StartHelper when a worker does not run; else 0.
  virtual int16_t EnsureWorkerStarted();
  // End of a rectangle: 1 with one thread; QuitWorker when the workers are
  // to stop after the rectangle; else 0.
  virtual int16_t EndRectThreads();
  // Resets the cursors for length pixels and wakes the workers: 0, 1 with
  // one thread, 0xFFFF when a worker does not run or is still busy (no
  // worker then works on the job).
  virtual int16_t StartJob(int32_t length);
  // StartJob for a block of items (lines) shared out whole by ForEachItem,
  // each a line of lineLength pixels (the job length a kernel walking one
  // whole line on one thread sees). The items are claimed one at a time
  // whatever the split mode, so a worker that starts late leaves its share
  // to the others.
  int16_t StartBlockJob(int32_t items, int32_t lineLength);
  // Ends part 0's share and waits for the workers: 1 with one thread, else
  // the first failing worker's job status, or 0. Adds to the statistics.
  virtual int16_t FinishJob();
  // 1 with one thread; else tells the workers to quit without waiting (0,
  // or 0xFFFF when part 1's does not run).
  virtual int16_t RequestWorkerQuit();
  // 1 with one thread; else tells the workers to quit and waits for their
  // end (0, or 0xFFFF when part 1's does not run).
  virtual int16_t QuitWorker();
  virtual int16_t SetStopWorkerAfterRect(bool stop);
  // 1; a stage whose kernel computes parts answers how many it can take (2
  // when its arithmetic depends on the split boundary).
  virtual int32_t GetMaxThreadCount();
  // The fewest lines of a block a part is woken for (1): a stage whose
  // lines cost less than a wake-up asks for more, and a block then goes to
  // ceil(lines / that) parts (every line still whole on one thread).
  virtual int32_t GetLeastLinesPerPart() { return 1; }
  // Below 1: 1; else limited to GetMaxThreadCount and kMaxThreads. The
  // count is also written to result when given. 0.
  virtual int16_t SetThreadCount(int32_t count, int32_t* result);
  // The parts a line is split into (the count, at most 2 in MTDA_SIMPLE).
  virtual int32_t GetThreadCount();
  // Lines a job of a stage that computes blocks of whole lines, each line
  // costing lineBytes of output and window: two lines a thread, 1 to 32,
  // and no more than about budgetBytes (the block and the window's extra
  // lines; 2 MiB unless the stage gives more). A demosaic stage holds two
  // such blocks and a window two blocks deep: about twice the budget.
  static constexpr int64_t kBlockBytes = int64_t{2} << 20;
  int32_t BlockLinesFor(int64_t lineBytes, int64_t budgetBytes = kBlockBytes);
  virtual int16_t SetSplitMode(int32_t mode);
  virtual int32_t GetSplitMode();

  void GetStatistics(Statistics* out) const;
  void ResetStatistics();

  int32_t GetJobLength() const { return jobLength_; }
  int32_t GetSplitPoint() const { return splitPoint_; }
  // The next pixel each end would claim.
  int32_t GetLeftCursor() const { return Left(cursors_.load(std::memory_order_acquire)); }
  int32_t GetRightCursor() const { return Right(cursors_.load(std::memory_order_acquire)); }

  // LEFT_RIGHT: claims up to count pixels for part (1 from the right, the
  // others from the left) as [*first, *end); with count 0 or less an eighth of the
  // pixels left (16 to 1024 of them): long runs while the ends are far
  // apart, short ones as they meet. False when the two ends have met.
  bool ClaimPixels(int32_t part, int32_t count, int32_t* first, int32_t* end);

  // Calls f(first, end, step) for the runs of pixels x = first, first +
  // step, ... below end of the current job that belong to part (with
  // threadCount threads) under the split mode; under LEFT_RIGHT on two or
  // more threads the runs are claimed one after the other.
  template <class F>
  void ForEachRun(int32_t part, int32_t threadCount, F&& f);
  // Calls f(x) for every pixel of the current job that belongs to part
  // (with threadCount threads) under the split mode.
  template <class F>
  void ForEachPixel(int32_t part, int32_t threadCount, F&& f);
  // Calls f(j) for the items j (the lines of a block) of the current job
  // that part claims: one at a time, part 1 from the last item, the others
  // from the first (each item is whole on one thread, so which part takes
  // it changes no byte).
  template <class F>
  void ForEachItem(int32_t part, F&& f);

protected:
  // Part 1's worker job: runs its run of lines (ServeRun).
  int16_t DoJob() override;

private:
  // Sets up a job of items (pixels of a line, or the lines of a block) and
  // wakes the workers.
  int16_t StartItems(int32_t items, int32_t lineLength, bool block);
  class Helper;
  // What a worker part shares with the pulling thread, on a cache line of
  // its own.
  struct alignas(64) Slot {
    // Parked (no run), a line posted, the worker busy with it, the line
    // done, the run asked to end.
    std::atomic<uint32_t> gate{0};
    // The worker's status for the line it last finished.
    std::atomic<int16_t> lineStatus{0};
    // Written by the worker, read after its completion signal.
    int64_t startStamp = 0;
    int64_t endStamp = 0;
    // Pulling thread only: the worker is serving a run of lines; the
    // current job opened it (never taken back).
    bool runOpen = false;
    bool runFirstLine = false;
  };

  static int32_t Left(uint64_t w) { return static_cast<int32_t>(static_cast<uint32_t>(w)); }
  static int32_t Right(uint64_t w) { return static_cast<int32_t>(static_cast<uint32_t>(w >> 32)); }
  static uint64_t Pack(int32_t left, int32_t right) {
    return static_cast<uint64_t>(static_cast<uint32_t>(left)) | (static_cast<uint64_t>(static_cast<uint32_t>(right)) << 32);
  }
  static int64_t TicksToMicroseconds(int64_t ticks);
  enum : uint32_t { kGateParked = 0, kGatePosted = 1, kGateBusy = 2, kGateDone = 3, kGateLeave = 4 };
  // Waits (spinning first unless told not to) until the slot's gate leaves
  // `from`; the new value.
  static uint32_t AwaitGateChange(Slot& s, uint32_t from, bool spin = true);
  static uint32_t SleepOnGate(Slot& s, uint32_t from);
  // Waits until the slot's worker has finished the posted line.
  static void AwaitLineDone(Slot& s);
  // The one-shot thread of worker part (1 .. kMaxThreads - 1); null for a
  // helper not made yet.
  QonYOneShotThread* WorkerThread(int32_t part);
  // Makes the helper of part when it is missing; null when it cannot.
  QonYOneShotThread* MakeWorkerThread(int32_t part);
  // A worker's job: lowers the thread when the engine asks for it and runs
  // the lines posted to part's slot.
  int16_t ServeRun(int32_t part);
  // Pulling thread: ends every worker's run of lines and collects its job.
  void CloseRun();
  // Pulling thread: ends part's run after its line failed.
  void CollectFailedRun(int32_t part);
  // The parts the current mode splits into for a count.
  int32_t PartsFor(int32_t count) const { return splitMode_ == MTDA_SIMPLE && count > 2 ? 2 : count; }

  int32_t threadCount_ = 1;
  int32_t splitMode_ = LEFT_RIGHT;
  int32_t jobLength_ = 0;
  int32_t itemCount_ = 0;
  int32_t splitPoint_ = 0;
  // The parts the current job was given to (a block of few lines goes to
  // fewer parts than the count).
  int32_t postedParts_ = 1;
  // The current job's items are claimed from the cursors (LEFT_RIGHT lines
  // and every block).
  bool claimed_ = false;
  uint8_t stopWorkerAfterRect_ = 0;
  // Pulling thread only: RequestWorkerQuit told the workers to quit and no
  // QuitWorker has waited for them since.
  bool quitRequested_ = false;
  // Left cursor in the low half, right cursor in the high half.
  std::atomic<uint64_t> cursors_{0};

  // Written by the pulling thread; read by the report on any thread.
  std::atomic<int64_t> jobTime_[2] = {0, 0};
  std::atomic<int64_t> startDelay_[2] = {0, 0};
  std::atomic<int64_t> endWait_[2] = {0, 0};
  std::atomic<int32_t> jobCount_{0};
  std::atomic<int32_t> takenBack_{0};

  // Part 0's stamps, the pulling thread's.
  int64_t startStamp_ = 0;
  int64_t endStamp_ = 0;
  // Set by a worker that lowered its priority in the current rectangle.
  std::atomic<uint8_t> lowered_{0};
  // Slot p serves part p (slot 0 unused).
  std::unique_ptr<Slot[]> slots_;
  // The one-shot threads of parts 2 and up (index part - 2).
  std::unique_ptr<std::unique_ptr<Helper>[]> helpers_;
};

// "ODD_EVEN", "LEFT_RIGHT", "MTDA_SIMPLE"; null for another mode.
const char* GetSplitModeName(int32_t mode);

template <class F>
void QonEThread::ForEachRun(int32_t part, int32_t threadCount, F&& f) {
  const int32_t n = jobLength_;
  const int32_t count = threadCount < 2 ? 1 : PartsFor(threadCount);
  // One thread computes everything, whatever its part.
  if (count == 1) {
    f(0, n, 1);
    return;
  }
  switch (splitMode_) {
    case ODD_EVEN:
      f(part, n, count);
      break;
    case MTDA_SIMPLE:
      f(part == 1 ? splitPoint_ : 0, part == 1 ? n : splitPoint_, 1);
      break;
    default: {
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

template <class F>
void QonEThread::ForEachItem(int32_t part, F&& f) {
  const int32_t n = itemCount_;
  const int32_t parts = PartsFor(threadCount_);
  if (parts < 2) {
    for (int32_t j = 0; j < n; ++j) f(j);
    return;
  }
  // Items are few: one claim each, so that every part gets its share and a
  // late one leaves its share to the others.
  int32_t first = 0, end = 0;
  while (ClaimPixels(part, 1, &first, &end)) f(first);
}
