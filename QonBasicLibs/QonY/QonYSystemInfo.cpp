// System family, memory figures, working-set limits, sockets holder.
#include "QonBasicLibs/QonY/QonYSystemInfo.h"

#include <atomic>

#include "platform/MemoryStatus.h"
#include "platform/WorkingSet.h"

namespace {
std::atomic<int32_t> g_socketHolders{0};
}  // namespace

bool IsWindowsNT() { return true; }

uint64_t GetTotalPhysicalMemory() { return plat::TotalPhysicalMemory(); }

uint64_t GetAvailablePhysicalMemory() { return plat::AvailablePhysicalMemory(); }

int64_t GetWorkingSetMinimum() {
  int64_t m = plat::MinimumWorkingSet();
  return m < 0 ? QONY_ERR_GET_WORKING_SET : m;
}

int16_t SetWorkingSetSize(int64_t minimum, int64_t maximum) {
  if (maximum < 0) maximum = static_cast<int64_t>(GetTotalPhysicalMemory());
  return plat::SetWorkingSetLimits(minimum, maximum) ? 0 : QONY_ERR_SET_WORKING_SET;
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
