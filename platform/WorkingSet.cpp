// Recorded working-set limits, seeded from /proc/self/statm.
#include "platform/WorkingSet.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "platform/MemoryStatus.h"

namespace plat {
namespace {

// Guards the one recorded minimum, which the first query seeds from the resident size and a
// successful set replaces; later queries return the stored number, not a new measurement.
// Returning heap memory is separate and only measures resident pages around malloc_trim.
std::mutex g_lock;
int64_t g_minimum = 0;  // 0: not yet seeded

int64_t ResidentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "re");
  if (!f) return -1;
  long long size = 0, resident = 0;
  int n = std::fscanf(f, "%lld %lld", &size, &resident);
  std::fclose(f);
  long page = sysconf(_SC_PAGESIZE);
  if (n != 2 || resident <= 0 || page <= 0) return -1;
  // statm counts pages: 2560 resident pages of 4096 bytes give 10485760.
  return static_cast<int64_t>(resident) * page;
}

}  // namespace

int64_t MinimumWorkingSet() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_minimum == 0) {
    int64_t r = ResidentBytes();
    // A failed reading leaves g_minimum at 0, so the next call tries again.
    if (r < 1) return -1;
    g_minimum = r;
  }
  return g_minimum;
}

bool SetWorkingSetLimits(int64_t minimum, int64_t maximum) {
  // Refusing a minimum below 1 keeps 0 free to mean unseeded.
  if (minimum < 1 || maximum < minimum || static_cast<uint64_t>(maximum) > TotalPhysicalMemory())
    return false;
  std::lock_guard<std::mutex> guard(g_lock);
  g_minimum = minimum;
  return true;
}

int64_t ReturnFreeHeapMemory() {
  const auto resident = [] {
    long pages = 0, rss = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = 0;
      std::fclose(f);
    }
    return int64_t(rss) * int64_t(::sysconf(_SC_PAGESIZE));
  };
  const int64_t before = resident();
  ::malloc_trim(0);
  const int64_t after = resident();
  return before > after ? before - after : 0;
}

}  // namespace plat
