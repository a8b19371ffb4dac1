// What the directional stages (direction judgement, colour-difference
// demosaic, alternation smoothing) share to work on batches of lines:
//
// QonFDevelopRDWorkers: one small persistent pool of threads for the
// process. Run hands the items of a batch (its lines) to the workers and
// to the calling thread and returns when every item is done. Items are
// independent (each writes only its own output and its own thread's work
// memory), so the results never depend on how many threads took part. One
// batch runs at a time; a caller that finds the pool busy (another
// pipeline on another thread) runs its items itself.
//
// QonFDevelopRDRows: the lines of a run read in order and kept in a ring
// by row number, so that a batch of output lines can see all its rows.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/filters/QonFBase.h"

class QonFDevelopRDWorkers {
public:
  // The process's pool, started on first use: as many threads as cores
  // (at most 8), the caller counted among them.
  static QonFDevelopRDWorkers& Shared();

  // Runs job(item, slot) for items 0 .. count - 1 on at most maxThreads
  // threads, slot 0 .. maxThreads - 1 naming the thread's own work memory.
  // With maxThreads 1 every item runs on the caller, in order, and the
  // pool is not started; a pool busy with another batch leaves them to the
  // caller too.
  template <class Job>
  static void Run(int32_t count, int32_t maxThreads, const Job& job) {
    if (maxThreads <= 1 || count <= 1) {
      for (int32_t i = 0; i < count; ++i) job(i, 0);
      return;
    }
    Shared().RunErased(
        count, maxThreads,
        [](const void* j, int32_t item, int32_t slot) { (*static_cast<const Job*>(j))(item, slot); }, &job);
  }

  // The threads a batch may use now, the caller included (1 or more): the
  // pool's size within the limit.
  static int32_t Threads();
  // A limit on the threads of every batch: 1 keeps batches on the calling
  // thread, 0 restores the default (for tests and measurements).
  static void SetThreadLimit(int32_t threads);

  QonFDevelopRDWorkers(const QonFDevelopRDWorkers&) = delete;
  QonFDevelopRDWorkers& operator=(const QonFDevelopRDWorkers&) = delete;
  ~QonFDevelopRDWorkers();

private:
  using Fn = void (*)(const void* job, int32_t item, int32_t thread);
  explicit QonFDevelopRDWorkers(int32_t threads);
  void RunErased(int32_t count, int32_t maxThreads, Fn fn, const void* job);
  void Work(int32_t slot);

  std::mutex busy_;  // held by the batch that has the pool
  std::mutex m_;
  std::condition_variable start_, finished_;
  std::vector<std::thread> threads_;
  // The batch, written under m_ while no worker takes part in one.
  Fn fn_ = nullptr;
  const void* job_ = nullptr;
  int32_t count_ = 0;
  int32_t helpers_ = 0;                   // workers 1 .. helpers_ take part
  std::atomic<uint64_t> generation_{0};  // one more for every batch (changed under m_)
  int32_t running_ = 0;                   // workers taking part in the current batch (under m_)
  int32_t sleeping_ = 0;                  // workers waiting on start_ (under m_)
  std::atomic<int32_t> next_{0};          // the next item to hand out
  std::atomic<int32_t> done_{0};          // items finished
  bool stop_ = false;
};

class QonFDevelopRDRows {
public:
  // A ring of capacity lines of lineBytes for a run of height rows; false
  // without memory.
  bool Allocate(int32_t lineBytes, int32_t capacity, int32_t height);
  void Release();
  // Reads the next rows until row last (at most the last row of the run)
  // is held. A failing read's status is returned at once; the rows read
  // before it stay and the row is read again by the next call.
  int16_t ReadTo(int32_t last, FilterLineReader reader, void* context);
  // The rows for a batch of up to batch lines from line y, each line
  // needing the rows down to two below it. A status pending from the last
  // batch is answered first (and cleared). Else the rows are read and *end
  // is where the lines that can be made stop; a read failing past them is
  // kept in *pending for the line that needs its row. 0 when lines y ..
  // *end - 1 can be made, else the status to answer for line y.
  int16_t ReadBatch(int32_t y, int32_t batch, FilterLineReader reader, void* context, int16_t* pending,
                    int32_t* end);
  // Row j of the run: read, and not more than capacity - 1 rows behind the
  // last one read.
  uint8_t* Row(int32_t j) const { return data_.get() + size_t(j % capacity_) * size_t(lineBytes_); }
  // The next row to be read (the rows read so far).
  int32_t Read() const { return read_; }

private:
  std::unique_ptr<uint8_t[]> data_;
  int32_t lineBytes_ = 0, capacity_ = 0, height_ = 0, read_ = 0;
};
