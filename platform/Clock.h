// The process-wide high-resolution counter: CLOCK_MONOTONIC in nanoseconds.
#pragma once

#include <cstdint>

namespace plat {

// Current counter value in ticks.
int64_t HighResCounter();
// Ticks per second; the same value for the whole process (1e9).
int64_t HighResFrequency();
// Milliseconds since an arbitrary fixed point, for tick-count style timing.
uint32_t TickCountMs();

}  // namespace plat
