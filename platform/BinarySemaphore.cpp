// A semaphore with a maximum count and timed waits, in place of the kernel's
// semaphore objects.
#include "platform/BinarySemaphore.h"

#include <chrono>

namespace plat {

Semaphore::Semaphore(int32_t initial, int32_t maximum)
    : count_(initial < 0 ? 0 : initial), maximum_(maximum < 1 ? 1 : maximum) {
  if (count_ > maximum_) count_ = maximum_;
}

bool Semaphore::Wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lk(mutex_);
  if (timeoutMs == kInfinite) {
    cv_.wait(lk, [this] { return count_ > 0; });
  } else if (!cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return count_ > 0; })) {
    return false;
  }
  --count_;
  return true;
}

bool Semaphore::Release() {
  // Notified under the lock: a waiter that then destroys the semaphore cannot
  // return before this call has stopped touching it.
  std::lock_guard<std::mutex> lk(mutex_);
  if (count_ >= maximum_) return false;
  ++count_;
  cv_.notify_one();
  return true;
}

int32_t Semaphore::Count() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return count_;
}

}  // namespace plat
