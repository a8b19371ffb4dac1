// A small pool of threads for the demosaic stages' batches of lines, and
// the batches made a batch ahead on it.
//
// QonFDevelopMV0Workers: Post(n, job) hands out job(i, slot) for every i
// in 0 .. n - 1 to the workers and returns at once; Wait() takes the items
// no worker has taken yet on the calling thread and returns when every call
// has returned; Run is the two in one. slot (0 .. Slots() - 1, 0 the
// waiting thread) names the thread that makes the call, so that each can
// keep scratch memory of its own. The items are taken in any order; a job
// whose items write only their own results gives the same output whatever
// the order and the number of threads. The workers start at the first
// round of more than one item and stop with the pool; a pool that cannot
// start a thread runs with those it has (or on the waiting thread alone).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QonFDevelopMV0Workers {
public:
  using Job = std::function<void(int32_t item, int32_t slot)>;

  // threads counts the waiting thread (1 .. 8).
  explicit QonFDevelopMV0Workers(int32_t threads = DefaultThreads());
  ~QonFDevelopMV0Workers();
  QonFDevelopMV0Workers(const QonFDevelopMV0Workers&) = delete;
  QonFDevelopMV0Workers& operator=(const QonFDevelopMV0Workers&) = delete;

  // The threads a round may use, the waiting one included.
  int32_t Slots() const { return slots_; }
  // A round posted before and not waited for is waited for first.
  void Post(int32_t n, Job job);
  void Wait();
  void Run(int32_t n, const Job& job);

  // The processor count, 1 .. 8, and at most the limit when one is set.
  static int32_t DefaultThreads();
  // A limit on the threads of the pools made from now on (0: none); for
  // measurements.
  static void LimitThreads(int32_t n);

private:
  void Start();
  void Work(int32_t slot);

  int32_t slots_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;  // items to take, or the stop
  std::condition_variable idle_;  // the round's last item done
  // All under the mutex: the round's job (unchanged while the round lasts)
  // and item count, the next item to take, the items taken and not yet
  // done.
  Job job_;
  int32_t items_ = 0;
  int32_t next_ = 0;
  int32_t busy_ = 0;
  bool stop_ = false;
};

// The lines of a stage with a window of lines, made in batches of `batch`
// lines on a pool a batch ahead: when line y of batch k is asked for, batch
// k is ready (made then if it was not under way), and at once batch k + 1
// is posted from the same window, to be made while the lines of batch k go
// on down the pipeline. The window (WindowFor(batch) lines about the line)
// reaches the rows of both; a batch under way reads only rows the window
// holds until the next batch starts. Each line is made by the kernel from
// the window alone, so the output equals the kernel's line by line.
class QonFDevelopMV0Batches {
public:
  // window: the window's line pointers (windowSize of them) about line
  // windowY; line: the line to make into out; slot: the thread's.
  using Kernel = std::function<void(uint8_t* const* window, int32_t windowSize, int32_t windowY, int32_t line,
                                    uint8_t* out, int32_t slot)>;
  static constexpr int32_t kMaxWindow = 63;
  // Two batches and the two rows either side of a line: from the first
  // line of a batch down to the last row the next one reads.
  static constexpr int32_t WindowFor(int32_t batch) { return 2 * (2 * batch + 1) + 1; }

  ~QonFDevelopMV0Batches() { Stop(); }

  // A run of height lines of lineBytes bytes; false without memory (or for
  // a batch the window cannot hold).
  bool Start(int32_t batch, size_t lineBytes, int32_t height, int32_t threads, Kernel kernel);
  // Waits for the batch under way: before the window's lines are freed or
  // refilled.
  void Stop();
  // The bytes of line y (asked for in order from line 0) with the window of
  // windowSize lines about it.
  const uint8_t* Line(int32_t y, uint8_t* const* window, int32_t windowSize);
  int32_t Slots() const { return pool_ ? pool_->Slots() : 1; }

private:
  void Post(int32_t k, uint8_t* const* window, int32_t windowSize, int32_t y);

  std::unique_ptr<QonFDevelopMV0Workers> pool_;
  std::unique_ptr<uint8_t[]> done_;  // two batches of lines, batch k in half k % 2
  Kernel kernel_;
  int32_t batch_ = 1, height_ = 0;
  size_t lineBytes_ = 0;
  uint8_t* window_[kMaxWindow] = {};  // the window the posted batch reads
  int32_t windowSize_ = 0, windowY_ = 0;
  int32_t posted_ = -1, ready_ = -1;  // the batch posted last, the batch made
};
