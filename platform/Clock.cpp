// The process-wide high-resolution counter.
#include "platform/Clock.h"

#include <time.h>

namespace plat {

int64_t HighResCounter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t HighResFrequency() { return 1000000000LL; }

// The cast keeps the low 32 bits, so the count wraps to 0 every 4294967296 ms, about 49.7 days.
uint32_t TickCountMs() { return static_cast<uint32_t>(HighResCounter() / 1000000LL); }

}  // namespace plat
