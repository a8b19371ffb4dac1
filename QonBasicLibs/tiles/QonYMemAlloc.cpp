// Reservation sizing and page commits over the platform's virtual memory.
#include "QonBasicLibs/tiles/QonYMemAlloc.h"

#include <algorithm>
#include <cmath>

#include "QonBasicLibs/tiles/TccbSystemServices.h"
#include "platform/VirtualMemory.h"

// Holds one address-space reservation and keeps two tallies per huge page of it: whether the page
// has been made accessible, and how many of its bytes are in use. RawAlloc sets up both tallies,
// Commit raises them, Decommit lowers the byte count, and RawFree drops them with the reservation.
// Commit and Decommit pass a range outside the reservation straight to the platform, untracked. No
// lock is taken here, so calls that change the tallies must not overlap.
QonYMemAlloc::QonYMemAlloc(double reserveFactor, int64_t reservationLimit)
    : reserveFactor_(reserveFactor), reservationLimit_(reservationLimit) {}

QonYMemAlloc::~QonYMemAlloc() { FreeAll(); }

size_t QonYMemAlloc::ReservationFor(size_t size) const {
  const uint64_t physical = static_cast<uint64_t>(TccbSystemServices::GetTotalPhysicalMemory());
  uint64_t r;
  if (reserveFactor_ < 0) {
    r = physical;
  } else {
    // The small subtraction absorbs floating-point noise: 100 bytes at a factor of 0.07 multiply
    // to 7.000000000000001, which would otherwise round up to 8 instead of 7.
    double extra = std::ceil(static_cast<double>(size) * reserveFactor_ - 1e-10);
    r = size;
    // The bound of 1.8e19 lies below 2^64, so the cast is defined; if the extra does not fit, the
    // request stands without it.
    if (extra > 0 && extra < 1.8e19 && static_cast<uint64_t>(extra) <= UINT64_MAX - size)
      r = size + static_cast<uint64_t>(extra);
    if (r > physical) r = physical;
  }
  if (reservationLimit_ > 0 && r > static_cast<uint64_t>(reservationLimit_))
    r = static_cast<uint64_t>(reservationLimit_);
  // Less than the request would let the pool commit past the reservation.
  if (r < size) r = size;
  const uint64_t page = plat::VirtualPageSize();
  if (r > SIZE_MAX - page) return 0;
  // Rounds up to whole pages, so 10000 bytes with 4096-byte pages become 12288. The check before
  // keeps the addition from wrapping, and its 0 makes RawAlloc return null.
  return static_cast<size_t>((r + page - 1) / page * page);
}

void* QonYMemAlloc::RawAlloc(size_t size) {
  if (reservation_ || size == 0) return nullptr;
  size_t r = ReservationFor(size);
  const size_t granule = plat::HugePageSize();
  std::vector<uint8_t> committed;
  std::vector<uint32_t> live;
  // Both tables are built before any address space is taken, so running out of memory here leaves
  // the object unchanged and nothing to release.
  try {
    // The extra entry covers a partial last granule: 5 MB in 2 MB granules needs 2 + 1 entries.
    committed.assign(r / granule + 1, 0);
    live.assign(r / granule + 1, 0);
  } catch (...) {
    return nullptr;
  }
  void* p = r ? plat::ReservePoolAddressSpace(r) : nullptr;
  if (!p) return nullptr;
  reservation_ = p;
  reserved_ = r;
  granule_ = granule;
  committed_.swap(committed);
  live_.swap(live);
  return p;
}

void QonYMemAlloc::DecommitTail(size_t offset) {
  if (offset >= reserved_) return;
  plat::DecommitPages(static_cast<char*>(reservation_) + offset, reserved_ - offset);
  // The granule holding the cut keeps its blocks below it but is no longer
  // wholly accessible; the granules beyond hold no block in use.
  for (size_t g = offset / granule_; g < committed_.size(); ++g) {
    // A cut at 5 MB with 2 MB granules clears the flag of granule 2 but keeps its count, as it
    // starts at 4 MB; granules from 3 on lose both. The cleared flag makes the next Commit open
    // the granule again.
    committed_[g] = 0;
    if (g * granule_ >= offset) live_[g] = 0;
  }
}

void* QonYMemAlloc::RawRealloc(void* address, size_t newSize, size_t oldSize) {
  if (!address || address != reservation_ || newSize > reserved_) return nullptr;
  if (newSize < oldSize) DecommitTail(newSize);
  return address;
}

void QonYMemAlloc::RawFree(void* address, size_t) {
  if (!address || address != reservation_) return;
  plat::ReleaseAddressSpace(reservation_, reserved_);
  reservation_ = nullptr;
  reserved_ = 0;
  committed_.clear();
  live_.clear();
}

bool QonYMemAlloc::InReservation(const void* address, size_t size) const {
  const char* base = static_cast<const char*>(reservation_);
  const char* p = static_cast<const char*>(address);
  // The size is compared first so that the subtraction cannot wrap, and no end address that might
  // overflow is formed.
  return base && p && p >= base && size <= reserved_ && static_cast<size_t>(p - base) <= reserved_ - size;
}

bool QonYMemAlloc::Commit(void* address, size_t size) {
  if (!InReservation(address, size)) return plat::CommitPages(address, size);
  if (size == 0) return true;
  char* base = static_cast<char*>(reservation_);
  const size_t from = static_cast<size_t>(static_cast<char*>(address) - base), to = from + size;
  for (size_t g = from / granule_; g * granule_ < to; ++g) {
    if (committed_[g]) continue;
    const size_t start = g * granule_;
    const size_t end = start + granule_ < reserved_ ? start + granule_ : reserved_;
    if (!plat::CommitPages(base + start, end - start)) return false;
    committed_[g] = 1;
  }
  // Counting waits until every granule is accessible, so a failed commit leaves the counts as they
  // were. A block from 1.5 MB to 2.5 MB adds 512 KB to each of the first two 2 MB granules.
  for (size_t g = from / granule_; g * granule_ < to; ++g) {
    const size_t start = g * granule_;
    live_[g] += static_cast<uint32_t>(std::min(to, start + granule_) - std::max(from, start));
  }
  return true;
}

void QonYMemAlloc::Decommit(void* address, size_t size) {
  if (!InReservation(address, size)) {
    plat::DecommitPagesLazily(address, size);
    return;
  }
  char* base = static_cast<char*>(reservation_);
  const size_t from = static_cast<size_t>(static_cast<char*>(address) - base), to = from + size;
  for (size_t g = from / granule_; g * granule_ < to; ++g) {
    const size_t start = g * granule_;
    const size_t end = start + granule_ < reserved_ ? start + granule_ : reserved_;
    const uint32_t n = static_cast<uint32_t>(std::min(to, start + granule_) - std::max(from, start));
    if (live_[g] == 0) continue;
    live_[g] -= std::min(live_[g], n);
    // The accessible flag stays set, so a later Commit of this granule needs no platform call.
    if (live_[g] == 0 && committed_[g]) plat::DecommitPagesLazily(base + start, end - start);
  }
}

void QonYMemAlloc::Discard(void* address, size_t size) {
  if (InReservation(address, size)) plat::DiscardPages(address, size);
}

int64_t QonYMemAlloc::GetAvailable() const {
  return reservation_ ? static_cast<int64_t>(reserved_) : reservationLimit_;
}
