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

namespace {
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
}

void* AllocateLargeBlock(size_t bytes) {
  if (bytes == 0) return nullptr;
  // Over-reserve by one huge page and trim to an aligned range.
  const size_t span = bytes + kHugePage;
  void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const uintptr_t base = reinterpret_cast<uintptr_t>(p);
  const uintptr_t start = (base + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = base + span;
  const uintptr_t page = VirtualPageSize();
  const uintptr_t used = (start + bytes + page - 1) & ~(page - 1);
  if (start > base) munmap(p, start - base);
  if (end > used) munmap(reinterpret_cast<void*>(used), end - used);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(start), used - start, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  // Commit the pages in one call rather than one fault each.
  madvise(reinterpret_cast<void*>(start), used - start, MADV_POPULATE_WRITE);
#endif
  return reinterpret_cast<void*>(start);
}

void FreeLargeBlock(void* address, size_t bytes) {
  if (!address || bytes == 0) return;
  const uintptr_t page = VirtualPageSize();
  munmap(address, (bytes + page - 1) & ~(page - 1));
}

}  // namespace plat
