// The process's working-set limits. This kernel keeps no per-process
// minimum of resident memory that a program may raise, so the layer records
// the limits the program sets and answers them back; the first minimum is
// the process's resident size when it is first asked.
#pragma once

#include <cstdint>

namespace plat {

// The recorded minimum working set in bytes; -1 when it cannot be read.
int64_t MinimumWorkingSet();
// Records both limits. False (nothing recorded) when the minimum is below 1,
// above the maximum, or the maximum exceeds the physical memory.
bool SetWorkingSetLimits(int64_t minimum, int64_t maximum);

// Hands the pages of freed heap memory back to the system (those of every
// thread's heap): after a burst of short-lived allocations spread over
// several threads, the freed pages otherwise stay resident between the
// blocks that live on. The bytes resident before minus after, or 0.
int64_t ReturnFreeHeapMemory();

}  // namespace plat
