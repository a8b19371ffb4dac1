// Reservation through mmap(PROT_NONE), commits through mprotect and decommits
// through madvise(MADV_DONTNEED) followed by PROT_NONE.
#include "platform/VirtualMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace plat {

size_t VirtualPageSize() {
  static const size_t size = [] {
    long p = sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<size_t>(p) : size_t{4096};
  }();
  return size;
}

void* ReserveAddressSpace(size_t bytes) {
  if (bytes == 0) return nullptr;
  void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

bool ReleaseAddressSpace(void* address, size_t bytes) {
  if (!address || bytes == 0) return false;
  return munmap(address, bytes) == 0;
}

bool CommitPages(void* address, size_t bytes) {
  if (!address) return false;
  if (bytes == 0) return true;
  const uintptr_t page = VirtualPageSize();
  uintptr_t start = reinterpret_cast<uintptr_t>(address) & ~(page - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(address) + bytes + page - 1) & ~(page - 1);
  return mprotect(reinterpret_cast<void*>(start), end - start, PROT_READ | PROT_WRITE) == 0;
}

bool DecommitPages(void* address, size_t bytes) {
  if (!address) return false;
  const uintptr_t page = VirtualPageSize();
  uintptr_t start = (reinterpret_cast<uintptr_t>(address) + page - 1) & ~(page - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(address) + bytes) & ~(page - 1);
  if (end <= start) return true;
  void* p = reinterpret_cast<void*>(start);
  if (madvise(p, end - start, MADV_DONTNEED) != 0) return false;
  return mprotect(p, end - start, PROT_NONE) == 0;
}

}  // namespace plat
