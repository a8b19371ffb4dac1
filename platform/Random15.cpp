// A 15-bit pseudo-random generator (0..32767) with its own seed, for code
// whose arithmetic is written against that range (r * 255 / 32767).
#include "platform/Random15.h"

#include <atomic>

namespace plat {

namespace {
std::atomic<uint32_t> g_state{1};
}  // namespace

void SeedRandom15(uint32_t seed) { g_state.store(seed, std::memory_order_relaxed); }

int32_t Random15() {
  const uint32_t next = g_state.load(std::memory_order_relaxed) * 1103515245u + 12345u;
  g_state.store(next, std::memory_order_relaxed);
  return static_cast<int32_t>((next >> 16) & 0x7FFF);
}

}  // namespace plat
