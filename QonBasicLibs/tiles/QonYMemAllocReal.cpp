// Working-set bookkeeping of the real-memory allocator.
#include "QonBasicLibs/tiles/QonYMemAllocReal.h"

#include "QonBasicLibs/tiles/TccbSystemServices.h"

void GrowWorkingSet(int64_t bytes) {
  const int64_t current = TccbSystemServices::GetMinWorkingSet();
  if (current < 1) return;
  const int64_t step = bytes / 16;
  if (bytes < 1) {
    TccbSystemServices::SetMinWorkingSet(current - step + bytes, -1);
    return;
  }
  // A growth below 16 bytes gives a step of 0; back off by at least one byte
  // so that a refusing system cannot keep the loop going.
  const int64_t backOff = step > 0 ? step : 1;
  for (int64_t target = current + bytes + step; target > current; target -= backOff)
    if (TccbSystemServices::SetMinWorkingSet(target, -1) == 0) return;
}

void* QonYMemAllocReal::RawAlloc(size_t size) {
  GrowWorkingSet(static_cast<int64_t>(size));
  return QonYMemAlloc::RawAlloc(size);
}

void* QonYMemAllocReal::RawRealloc(void* address, size_t newSize, size_t oldSize) {
  if (newSize == oldSize && address) return address;
  void* p = QonYMemAlloc::RawRealloc(address, newSize, oldSize);
  if (p && newSize > oldSize) GrowWorkingSet(static_cast<int64_t>(newSize - oldSize));
  return p;
}
