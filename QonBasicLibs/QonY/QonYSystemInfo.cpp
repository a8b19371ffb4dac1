// System family, memory figures, recorded working-set limits, sockets holder.
#include "QonBasicLibs/QonY/QonYSystemInfo.h"

#include <atomic>
#include <mutex>

#include "platform/MemoryStatus.h"

namespace {
std::mutex g_workingSetMutex;
// The sizes a fresh process reports before anything is set.
int64_t g_workingSetMin = 200 * 4096;
int64_t g_workingSetMax = 1380 * 4096;
std::atomic<int32_t> g_socketHolders{0};
}  // namespace

bool IsWindowsNT() { return true; }

uint64_t GetTotalPhysicalMemory() { return plat::TotalPhysicalMemory(); }

uint64_t GetAvailablePhysicalMemory() { return plat::AvailablePhysicalMemory(); }

int64_t GetWorkingSetMinimum() {
  std::lock_guard<std::mutex> lock(g_workingSetMutex);
  return g_workingSetMin;
}

int64_t GetWorkingSetMaximum() {
  std::lock_guard<std::mutex> lock(g_workingSetMutex);
  return g_workingSetMax;
}

int16_t SetWorkingSetSize(int64_t minimum, int64_t maximum) {
  if (maximum < 0) maximum = static_cast<int64_t>(GetTotalPhysicalMemory());
  if (minimum < 0 || minimum > maximum) return QONY_ERR_SET_WORKING_SET;
  std::lock_guard<std::mutex> lock(g_workingSetMutex);
  g_workingSetMin = minimum;
  g_workingSetMax = maximum;
  return 0;
}

WinSockStarter::~WinSockStarter() { End(); }

void WinSockStarter::End() {
  if (started_) {
    started_ = 0;
    g_socketHolders.fetch_sub(1);
  }
}

int16_t WinSockStarter::Start(uint8_t versionHigh, uint8_t versionLow) {
  End();
  if (g_socketHolders.load() > 0) return 2;
  if (versionHigh > 2 || (versionHigh == 2 && versionLow > 2)) return 1;
  started_ = 1;
  g_socketHolders.fetch_add(1);
  return 0;
}

int32_t WinSockStarter::StartedCount() { return g_socketHolders.load(); }
