// The per-thread pseudo-random generator: x = x * 214013 + 2531011 (mod 2^32),
// each draw yielding (x >> 16) & 32767. Every thread has its own state,
// starting at 0.
#pragma once

#include <cstdint>

void QonZThreadRandomSeed(uint32_t state);
// The next draw, 0 .. 32767.
int32_t QonZThreadRandomNext();
