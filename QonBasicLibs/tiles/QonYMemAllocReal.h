// Allocator of the real-memory pool that keeps the process's minimum working
// set in step with the pool, so that the pool's memory stays resident.
#pragma once

#include <cstdint>

#include "QonBasicLibs/tiles/QonYMemAlloc.h"

// Raises the process's minimum working set by bytes (lowers it for a count
// below 1), backing off in steps of bytes / 16 while the system refuses.
void GrowWorkingSet(int64_t bytes);

class QonYMemAllocReal : public QonYMemAlloc {
public:
  QonYMemAllocReal() : QonYMemAlloc(0.0, 0) {}
  ~QonYMemAllocReal() override { FreeAll(); }

  // The working set first, then the reservation.
  void* RawAlloc(size_t size) override;
  // The same size: the address at once; shrinking decommits the tail;
  // growing within the reservation raises the working set by the growth.
  void* RawRealloc(void* address, size_t newSize, size_t oldSize) override;
};
