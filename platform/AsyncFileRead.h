// One asynchronous positioned read: a worker thread reads a range of an
// open file into a caller's buffer while the caller goes on. The result
// says whether every byte came; a read that failed or came short is never
// reported as done.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/File.h"

namespace plat {

class AsyncFileRead {
public:
  enum class State { Idle, Pending, Done, Failed };

  AsyncFileRead() = default;
  // Waits for a read in flight: its buffer must outlive it.
  ~AsyncFileRead();
  AsyncFileRead(const AsyncFileRead&) = delete;
  AsyncFileRead& operator=(const AsyncFileRead&) = delete;

  // Starts reading length bytes at offset into dst. The file and dst must
  // stay valid until the read has ended. False when a read is already in
  // flight or no thread can be started (the state is then Failed).
  bool Start(const File& file, int64_t offset, void* dst, int64_t length);
  State GetState() const { return state_.load(std::memory_order_acquire); }
  bool IsPending() const { return GetState() == State::Pending; }
  // Waits, yielding the processor, until the read has ended; true when
  // every byte came.
  bool Wait();

private:
  std::atomic<State> state_{State::Idle};
  std::thread worker_;
};

}  // namespace plat
