// Reservation through mmap(PROT_NONE), commits through mprotect, decommits
// through madvise(MADV_DONTNEED) followed by PROT_NONE, and for the pool
// huge-page aligned reservations and madvise(MADV_FREE).
#include "platform/VirtualMemory.h"

#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace plat {

namespace {

// The page-aligned part of [address, address + bytes): false when empty.
bool InnerPages(void* address, size_t bytes, void** start, size_t* length) {
  const uintptr_t page = VirtualPageSize();
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  if (bytes > UINTPTR_MAX - a) return false;
  uintptr_t s = (a + page - 1) & ~(page - 1);
  uintptr_t e = (a + bytes) & ~(page - 1);
  if (e <= s) return false;
  *start = reinterpret_cast<void*>(s);
  *length = e - s;
  return true;
}

}  // namespace

size_t VirtualPageSize() {
  static const size_t size = [] {
    long p = sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<size_t>(p) : size_t{4096};
  }();
  return size;
}

size_t HugePageSize() {
  static const size_t size = [] {
    size_t bytes = size_t{2} << 20;
    if (FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", "r")) {
      unsigned long long v = 0;
      // A power of two of at least one page and at most 1 GiB, else the default.
      if (std::fscanf(f, "%llu", &v) == 1 && v >= VirtualPageSize() && v <= (1ull << 30) && (v & (v - 1)) == 0)
        bytes = static_cast<size_t>(v);
      std::fclose(f);
    }
    return bytes;
  }();
  return size;
}

void* ReserveAddressSpace(size_t bytes) {
  if (bytes == 0) return nullptr;
  void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void* ReservePoolAddressSpace(size_t bytes) {
  if (bytes == 0) return nullptr;
  const size_t page = VirtualPageSize();
  const size_t huge = HugePageSize();
  if (bytes > SIZE_MAX - huge - page) return nullptr;
  const size_t length = (bytes + page - 1) & ~(page - 1);
  // Reserve one huge page more, then cut the range to an aligned start.
  const size_t over = length + huge;
  void* raw = mmap(nullptr, over, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t r = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t start = (r + huge - 1) & ~(uintptr_t{huge} - 1);
  const size_t head = start - r;
  const size_t tail = over - head - length;
  if (head) munmap(raw, head);
  if (tail) munmap(reinterpret_cast<void*>(start + length), tail);
  // The advice is a hint: a kernel without transparent huge pages refuses it
  // and the range stays on small pages.
  madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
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
  void* p;
  size_t n;
  if (!InnerPages(address, bytes, &p, &n)) return true;
  if (madvise(p, n, MADV_DONTNEED) != 0) return false;
  return mprotect(p, n, PROT_NONE) == 0;
}

bool DecommitPagesLazily(void* address, size_t bytes) {
  if (!address) return false;
  void* p;
  size_t n;
  if (!InnerPages(address, bytes, &p, &n)) return true;
#ifdef MADV_FREE
  if (madvise(p, n, MADV_FREE) == 0) return true;
  // Kernels before 4.5 do not know the advice; locked pages refuse it.
  if (errno != EINVAL) return false;
#endif
  return madvise(p, n, MADV_DONTNEED) == 0;
}

bool DiscardPages(void* address, size_t bytes) {
  if (!address) return false;
  void* p;
  size_t n;
  if (!InnerPages(address, bytes, &p, &n)) return true;
  return madvise(p, n, MADV_DONTNEED) == 0;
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
