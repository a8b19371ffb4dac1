// A semaphore with a maximum count and timed waits, in place of the kernel's
// semaphore objects. A binary semaphore has a maximum of 1.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

class Semaphore {
public:
  explicit Semaphore(int32_t initial = 1, int32_t maximum = 1);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Waits up to timeoutMs (kInfinite: no limit) for a count and takes it.
  // Returns true when a count was taken, false on time-out.
  bool Wait(uint32_t timeoutMs = kInfinite);
  // Adds one count. At the maximum nothing changes and false is returned.
  bool Release();
  int32_t Count() const;

private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  int32_t count_;
  int32_t maximum_;
};

}  // namespace plat
