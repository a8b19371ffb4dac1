// Allocator of the tile store's real-memory pool: one address-space
// reservation with room to grow in place, whose pages the pool commits block
// by block and decommits again. The reservation never moves.
//
// The reservation is the platform's pool form (huge-page aligned, advised for
// huge pages), and the allocator works in granules of one huge page. A commit
// makes its granules accessible once; they stay so, because changing the
// protection of a part would split the mapping and its huge pages. A granule
// whose last committed block is decommitted is decommitted lazily as a whole
// (the system takes its memory under pressure; a block used again does not
// fault): advising a part of a huge page would split it, and costs a
// system call per block. So the memory of a free block goes back when the
// rest of its granule is free too. A decommitted block's bytes are
// undefined. Commit and Decommit come in pairs over the same ranges, as the
// pool makes them. Only shrinking gives the tail back at once and makes it
// inaccessible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

  // Makes the granules that cover the range readable and writable (nothing
  // to do once they are) / ends a commit of the range: granules left without
  // a committed byte are decommitted lazily.
  bool Commit(void* address, size_t size) override;
  void Decommit(void* address, size_t size) override;
  // The pages wholly inside a range no committed block uses any more go
  // back to the system at once (a huge page partly covered is split); the
  // range stays accessible, as after Decommit.
  void Discard(void* address, size_t size) override;
  bool MayMove() const override { return false; }
  // The bytes the pool can reach: the reservation when one is held, else the
  // reservation limit.
  int64_t GetAvailable() const override;

  void SetReserveFactor(double factor) { reserveFactor_ = factor; }
  void SetReservationLimit(int64_t limit) { reservationLimit_ = limit; }
  size_t GetReservedBytes() const { return reserved_; }
  void* GetReservation() const { return reservation_; }
  // The reservation RawAlloc would make for a request of size bytes.
  size_t ReservationFor(size_t size) const;

private:
  // Drops [offset, end of reservation) at once and forgets the commits of
  // the huge pages it touches.
  void DecommitTail(size_t offset);
  bool InReservation(const void* address, size_t size) const;

  double reserveFactor_;
  size_t reserved_ = 0;
  int64_t reservationLimit_;
  void* reservation_ = nullptr;
  size_t granule_ = 0;              // the huge page size
  std::vector<uint8_t> committed_;  // per granule: made accessible
  std::vector<uint32_t> live_;      // per granule: committed bytes in use
};
