// Facts about the running system: its family, physical memory and the
// process's working-set limits (recorded by the platform layer).
#pragma once

#include <cstdint>

// True: the system is of the family with protected, preemptive processes.
bool IsWindowsNT();
uint64_t GetTotalPhysicalMemory();
uint64_t GetAvailablePhysicalMemory();

constexpr int16_t QONY_ERR_SET_WORKING_SET = -21000;
constexpr int16_t QONY_ERR_GET_WORKING_SET = -21001;

// The minimum working-set size in bytes, or -21001 when it cannot be read.
int64_t GetWorkingSetMinimum();
// Sets both limits; a negative maximum stands for the total physical
// memory. 0, or -21000 when the platform refuses them.
int16_t SetWorkingSetSize(int64_t minimum, int64_t maximum);

// Holder of the sockets library's start-up. This system's sockets need no
// start-up; the holder keeps the counting and answers of the interface.
class WinSockStarter {
public:
  WinSockStarter() = default;
  ~WinSockStarter();
  WinSockStarter(const WinSockStarter&) = delete;
  WinSockStarter& operator=(const WinSockStarter&) = delete;

  // Ends this holder's own start-up first; then 2 when another holder has
  // started the library, 1 for a version above 2.2, else 0 (started).
  int16_t Start(uint8_t versionHigh, uint8_t versionLow);
  bool IsStarted() const { return started_ != 0; }
  // Holders that have started the library.
  static int32_t StartedCount();

private:
  void End();
  uint8_t started_ = 0;
};
