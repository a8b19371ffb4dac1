// Per-thread linear congruential generator.
#include "QonBasicLibs/colour/QonZThreadRandom.h"

namespace {
// Keeps one generator state per thread, so seeding affects only later draws on the calling thread.
thread_local uint32_t t_state = 0;
}

void QonZThreadRandomSeed(uint32_t state) { t_state = state; }

int32_t QonZThreadRandomNext() {
  // From state 0 the first draw is 2531011 >> 16 = 38.
  t_state = t_state * 214013u + 2531011u;
  return int32_t((t_state >> 16) & 32767u);
}
