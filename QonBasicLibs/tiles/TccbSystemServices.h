// What the tile store asks of the system: physical memory, the working-set
// minimum, the operating-system family and the free space of the swap
// folder's file system. The answers come from the system utilities unless a
// test installs its own functions. A configured physical total (> 0) stands
// in for the machine's.
#pragma once

#include <cstdint>

struct TccbSystemFunctions {
  uint64_t (*totalPhysical)();
  uint64_t (*availablePhysical)();
  int64_t (*minimumWorkingSet)();                         // -1: unknown
  bool (*setWorkingSet)(int64_t minimum, int64_t maximum);
  bool (*freeDiskSpace)(const char* path, uint64_t* bytes);
  bool (*ntFamily)();  // the older family keeps a smaller reserve
};

class TccbSystemServices {
public:
  static constexpr int16_t kWorkingSetRefused = -21000;

  // Replaces the functions (null: the platform's again). Not thread-safe:
  // set before the store starts.
  static void Install(const TccbSystemFunctions* functions);
  static const TccbSystemFunctions& Platform();

  // 0 clears the configured total.
  static void SetConfiguredTotal(int64_t bytes);
  static int64_t GetConfiguredTotal();

  // The configured total when set, else the machine's physical memory.
  static int64_t GetTotalPhysicalMemory();
  // The available memory less what a configured total takes off the
  // machine's; never below 0.
  static int64_t GetAvailablePhysicalMemory();
  static int64_t GetMinWorkingSet();
  // A negative maximum means the configured total, else the machine's
  // physical memory. 0 or -21000.
  static int16_t SetMinWorkingSet(int64_t minimum, int64_t maximum);
  static bool IsWindowsNT();
  static bool GetFreeDiskSpace(const char* path, uint64_t* bytes);
};
