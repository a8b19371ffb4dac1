// System figures for the tile store, from the platform layer by default.
#include "QonBasicLibs/tiles/TccbSystemServices.h"

#include <atomic>
#include <limits>

#include "QonBasicLibs/QonY/QonYSystemInfo.h"
#include "platform/DiskSpace.h"

namespace {

// Answers the tile store's questions about memory and disk through a replaceable table of
// functions, held in an atomic pointer that starts at the platform's own table. A configured
// memory total, kept in a second atomic, overrides the machine's total and lowers the available
// figure.
bool SetWorkingSet(int64_t minimum, int64_t maximum) { return SetWorkingSetSize(minimum, maximum) == 0; }

const TccbSystemFunctions kPlatform = {
    ::GetTotalPhysicalMemory, ::GetAvailablePhysicalMemory, ::GetWorkingSetMinimum, SetWorkingSet, plat::FreeDiskSpace,
    ::IsWindowsNT,
};

// Holds the pointer and not a copy, so an installed table must outlive its use.
std::atomic<const TccbSystemFunctions*> g_functions{&kPlatform};
std::atomic<int64_t> g_configuredTotal{0};

const TccbSystemFunctions& Functions() { return *g_functions.load(std::memory_order_acquire); }

// Values above the signed maximum are capped; a bare cast would turn them negative.
int64_t Clamp(uint64_t v) {
  return v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                         : static_cast<int64_t>(v);
}

}  // namespace

void TccbSystemServices::Install(const TccbSystemFunctions* functions) {
  g_functions.store(functions ? functions : &kPlatform, std::memory_order_release);
}

const TccbSystemFunctions& TccbSystemServices::Platform() { return kPlatform; }

void TccbSystemServices::SetConfiguredTotal(int64_t bytes) { g_configuredTotal.store(bytes > 0 ? bytes : 0); }

int64_t TccbSystemServices::GetConfiguredTotal() { return g_configuredTotal.load(); }

int64_t TccbSystemServices::GetTotalPhysicalMemory() {
  int64_t configured = g_configuredTotal.load();
  return configured > 0 ? configured : Clamp(Functions().totalPhysical());
}

int64_t TccbSystemServices::GetAvailablePhysicalMemory() {
  // Memory beyond the configured total counts as taken. With 16 GiB in the machine, 10 available
  // and 12 configured, the answer is 6; with 4 configured it would be -2 and becomes 0. A
  // configured total above the machine's changes nothing.
  int64_t available = Clamp(Functions().availablePhysical());
  int64_t configured = g_configuredTotal.load();
  if (configured > 0) {
    int64_t machine = Clamp(Functions().totalPhysical());
    if (machine > configured) available -= machine - configured;
  }
  return available > 0 ? available : 0;
}

int64_t TccbSystemServices::GetMinWorkingSet() { return Functions().minimumWorkingSet(); }

int16_t TccbSystemServices::SetMinWorkingSet(int64_t minimum, int64_t maximum) {
  if (maximum < 0) maximum = GetTotalPhysicalMemory();
  return Functions().setWorkingSet(minimum, maximum) ? 0 : kWorkingSetRefused;
}

bool TccbSystemServices::IsWindowsNT() { return Functions().ntFamily(); }

bool TccbSystemServices::GetFreeDiskSpace(const char* path, uint64_t* bytes) {
  return Functions().freeDiskSpace(path, bytes);
}
