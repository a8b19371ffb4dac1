// The rows of a forward-only row decoder made on a thread of its own, a ring
// of rows ahead of their reader, so that what the reader does with a row
// (the chain's first stages, a cache's writes) overlaps the decoding of the
// next ones. Rows come out in order exactly as the decoder made them, each
// with the status the decoder gave after it (its damage bits). After a row
// whose status is not 0 the thread decodes no further: every later row is
// that status without pixels, as the decoder would have gone on failing.
//
// The decoder is the thread's alone from Start until Stop returns; the
// reader takes rows with Next on one thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class QonZRowsAhead {
public:
  // Decodes the next row of the decoder's width into row; the status after it.
  using DecodeRow = std::function<uint32_t(uint16_t* row)>;

  // Rows held ahead at most: about this many bytes, 16 to 128 rows.
  static constexpr int64_t kRingBytes = int64_t{1} << 20;

  QonZRowsAhead() = default;
  ~QonZRowsAhead() { Stop(); }
  QonZRowsAhead(const QonZRowsAhead&) = delete;
  QonZRowsAhead& operator=(const QonZRowsAhead&) = delete;

  // Whether a thread is worth its cost here: two processors or more.
  static bool Worthwhile();

  // Stops a running thread, then starts one on rows rows of width values.
  // False, with nothing started, for sizes below 1 or when the ring or the
  // thread cannot be had: the caller then decodes the rows itself.
  bool Start(int32_t width, int32_t rows, DecodeRow decode);
  // The next row into out (width values; null drops it) and its status;
  // waits for the thread when it is behind. Past the last row: the status
  // of a decoder run out of data.
  uint32_t Next(uint16_t* out);
  // Lets the thread end after the row it decodes and waits for it; nothing
  // when none runs.
  void Stop();
  bool Running() const { return thread_.joinable(); }

private:
  void Run();

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable rowReady_;
  std::condition_variable roomFree_;
  DecodeRow decode_;
  std::vector<uint16_t> ring_;
  std::vector<uint32_t> statuses_;
  int32_t width_ = 0;
  int32_t rows_ = 0;
  int32_t ringRows_ = 0;
  // Under the mutex.
  int64_t produced_ = 0;
  int64_t consumed_ = 0;
  bool stop_ = false;
  bool ended_ = false;
  uint32_t lastStatus_ = 0;
};
