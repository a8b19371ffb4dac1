// Process-wide 4096-byte scratch block for short-lived buffers, handed to one
// user at a time; everyone else, and every larger request, gets heap memory.
#pragma once

#include <cstddef>

class QonZMemTemp {
public:
  static constexpr size_t kBlockSize = 4096;

  // The static block when it is free and size is at most 4096 (it is then in
  // use), else a heap block of the size (null when memory runs out).
  static void* Alloc(size_t size);
  // Gives the static block back or frees a heap block; null does nothing.
  static void Free(void* address);
};
