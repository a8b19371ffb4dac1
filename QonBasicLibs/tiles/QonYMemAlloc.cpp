// Reservation sizing and page commits over the platform's virtual memory.
#include "QonBasicLibs/tiles/QonYMemAlloc.h"

#include <cmath>

#include "QonBasicLibs/tiles/TccbSystemServices.h"
#include "platform/VirtualMemory.h"

QonYMemAlloc::QonYMemAlloc(double reserveFactor, int64_t reservationLimit)
    : reserveFactor_(reserveFactor), reservationLimit_(reservationLimit) {}

QonYMemAlloc::~QonYMemAlloc() { FreeAll(); }

size_t QonYMemAlloc::ReservationFor(size_t size) const {
  const uint64_t physical = static_cast<uint64_t>(TccbSystemServices::GetTotalPhysicalMemory());
  uint64_t r;
  if (reserveFactor_ < 0) {
    r = physical;
  } else {
    double extra = std::ceil(static_cast<double>(size) * reserveFactor_ - 1e-10);
    r = size;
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
  return static_cast<size_t>((r + page - 1) / page * page);
}

void* QonYMemAlloc::RawAlloc(size_t size) {
  if (reservation_ || size == 0) return nullptr;
  size_t r = ReservationFor(size);
  void* p = r ? plat::ReserveAddressSpace(r) : nullptr;
  if (!p) return nullptr;
  reservation_ = p;
  reserved_ = r;
  return p;
}

void* QonYMemAlloc::RawRealloc(void* address, size_t newSize, size_t oldSize) {
  if (!address || address != reservation_ || newSize > reserved_) return nullptr;
  if (newSize < oldSize) Decommit(static_cast<char*>(address) + newSize, oldSize - newSize);
  return address;
}

void QonYMemAlloc::RawFree(void* address, size_t) {
  if (!address || address != reservation_) return;
  plat::ReleaseAddressSpace(reservation_, reserved_);
  reservation_ = nullptr;
  reserved_ = 0;
}

bool QonYMemAlloc::Commit(void* address, size_t size) { return plat::CommitPages(address, size); }

void QonYMemAlloc::Decommit(void* address, size_t size) { plat::DecommitPages(address, size); }

int64_t QonYMemAlloc::GetAvailable() const {
  return reservation_ ? static_cast<int64_t>(reserved_) : reservationLimit_;
}
