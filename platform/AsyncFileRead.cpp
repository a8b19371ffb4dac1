// Asynchronous reads on a worker thread.
#include "platform/AsyncFileRead.h"

#include <system_error>

namespace plat {

AsyncFileRead::~AsyncFileRead() {
  if (worker_.joinable()) worker_.join();
}

bool AsyncFileRead::Start(const File& file, int64_t offset, void* dst, int64_t length) {
  if (IsPending()) return false;
  // A finished read leaves its thread joinable, and assigning over a joinable std::thread calls
  // std::terminate, so the old one is joined first.
  if (worker_.joinable()) worker_.join();
  // Pending is set before the thread exists; set afterwards, it could overwrite the result of a
  // read that had already ended.
  state_.store(State::Pending, std::memory_order_release);
  try {
    worker_ = std::thread([this, &file, offset, dst, length] {
      int64_t got = file.ReadAt(offset, dst, length);
      state_.store(got == length ? State::Done : State::Failed, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    state_.store(State::Failed, std::memory_order_release);
    return false;
  }
  return true;
}

bool AsyncFileRead::Wait() {
  while (IsPending()) std::this_thread::yield();
  return GetState() == State::Done;
}

}  // namespace plat
