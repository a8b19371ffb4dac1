// Allocator of the tile store's real-memory pool: one address-space
// reservation with room to grow in place, whose pages the pool commits block
// by block and decommits again. The reservation never moves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QonBasicLibs/core/QonZMemAlloc.h"

class QonYMemAlloc : public QonZMemAlloc {
public:
  // reserveFactor: extra room as a fraction of the requested size; negative
  // reserves as much as the physical memory. reservationLimit caps the
  // reservation (0: no cap). A reservation is never smaller than the request.
  explicit QonYMemAlloc(double reserveFactor = 0.0, int64_t reservationLimit = 0);
  ~QonYMemAlloc() override;

  // Reserves address space without memory; one reservation at a time.
  void* RawAlloc(size_t size) override;
  // Within the reservation: the same address (growing) or the tail
  // decommitted (shrinking); beyond it null.
  void* RawRealloc(void* address, size_t newSize, size_t oldSize) override;
  // Releases the whole reservation.
  void RawFree(void* address, size_t size) override;

  // Commits the pages readable and writable / gives their memory back.
  bool Commit(void* address, size_t size) override;
  void Decommit(void* address, size_t size) override;
  bool MayMove() const override { return false; }
  // The bytes the pool can reach: the reservation when one is held, else the
  // reservation limit.
  int64_t GetAvailable() const override;

  void SetReserveFactor(double factor) { reserveFactor_ = factor; }
  void SetReservationLimit(int64_t limit) { reservationLimit_ = limit; }
  size_t GetReservedBytes() const { return reserved_; }
  // The reservation RawAlloc would make for a request of size bytes.
  size_t ReservationFor(size_t size) const;

private:
  double reserveFactor_;
  size_t reserved_ = 0;
  int64_t reservationLimit_;
  void* reservation_ = nullptr;
};
