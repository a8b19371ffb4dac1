// A machine of chosen physical memory, free disk space and clock for the
// tile store's tests; Install puts it in place of the system's answers.
#pragma once

#include <cstdint>

#include "QonBasicLibs/tiles/TccbSystemServices.h"

struct TccbFakeMachine {
  static constexpr int64_t kMB = int64_t{1} << 20;
  static inline uint64_t total = 0, available = 0, freeDisk = 0;
  static inline bool nt = true;
  static inline uint32_t now = 0;
  static uint64_t Total() { return total; }
  static uint64_t Available() { return available; }
  static int64_t Minimum() { return -1; }
  static bool Set(int64_t, int64_t) { return false; }
  static bool Free(const char*, uint64_t* b) {
    *b = freeDisk;
    return true;
  }
  static bool Nt() { return nt; }
  static uint32_t Clock() { return now; }
  // 1024 MB with 512 MB available, 10000 MB of free disk, the clock at 5000.
  static void Install() {
    static const TccbSystemFunctions f = {Total, Available, Minimum, Set, Free, Nt};
    total = 1024 * kMB;
    available = 512 * kMB;
    freeDisk = 10000 * kMB;
    nt = true;
    now = 5000;
    TccbSystemServices::Install(&f);
  }
};
