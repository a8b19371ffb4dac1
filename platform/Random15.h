// A 15-bit pseudo-random generator (0..32767) with its own seed, for code
// whose arithmetic is written against that range (r * 255 / 32767): the C
// library's rand spans 31 bits here. The sequence is the linear congruence
// next = next * 1103515245 + 12345, answering bits 16-30. One process-wide
// state; callers that need a fixed sequence seed it and draw from one thread.
#pragma once

#include <cstdint>

namespace plat {

constexpr int32_t kRandom15Max = 32767;

void SeedRandom15(uint32_t seed);
int32_t Random15();

}  // namespace plat
