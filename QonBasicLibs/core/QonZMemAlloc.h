// Allocation object that records every block it hands out, so that all of
// them can be released at once. The raw operations and the four answers at the
// end are virtual: a derived allocator takes its memory from elsewhere (an
// address-space reservation whose pages it commits) and tells the real-memory
// pool of the virtual memory how it behaves. No lock: the owner serialises.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QonBasicLibs/core/QonZListTemplate.h"

// One record: a block handed out and its size in bytes.
struct _QONZMEMALLOC_ELEMENT {
  void* address;
  size_t size;
};

class QonZMemAlloc {
public:
  QonZMemAlloc() = default;
  // Releases every recorded block. A derived allocator whose raw operations
  // differ calls FreeAll in its own destructor, while they still dispatch.
  virtual ~QonZMemAlloc();
  QonZMemAlloc(const QonZMemAlloc&) = delete;
  QonZMemAlloc& operator=(const QonZMemAlloc&) = delete;

  // Where memory comes from; here the heap.
  virtual void* RawAlloc(size_t size);
  virtual void* RawRealloc(void* address, size_t newSize, size_t oldSize);
  virtual void RawFree(void* address, size_t size);
  // Releases every recorded block through RawFree and drops the records.
  virtual void FreeAll();

  // RawAlloc, recording the block that came; null when none came.
  virtual void* Alloc(size_t size);
  // Size 0 frees and returns null; a null address allocates; an address
  // without a record returns null and changes nothing. Otherwise RawRealloc
  // with the recorded size; on failure null, the old block and record stay;
  // on success the record takes the new address and size.
  virtual void* Realloc(void* address, size_t newSize);
  // Releases a recorded block; null or an unknown address does nothing.
  virtual void Free(void* address);

  // Makes [address, address + size) usable; nothing to do for heap memory.
  // False when the memory cannot be had.
  virtual bool Commit(void* address, size_t size);
  // Gives the memory behind a range back while keeping the range.
  virtual void Decommit(void* address, size_t size);
  // Hands the memory behind a decommitted range back to the system at once
  // where Decommit left it to the system's need; nothing for heap memory.
  virtual void Discard(void* address, size_t size);
  // True when Realloc may move a block.
  virtual bool MayMove() const;
  // Bytes a pool may grow to through this allocator; 0 when no limit is known.
  virtual int64_t GetAvailable() const;

  int32_t GetRecordCount() const { return records_.GetCount(); }
  // The recorded size of a block, or 0 for an address without a record.
  size_t GetRecordedSize(const void* address) const;

protected:
  using Record = QonZListElementTemplate<_QONZMEMALLOC_ELEMENT>;
  Record* FindRecord(const void* address) const;

  QonZListTemplate<_QONZMEMALLOC_ELEMENT> records_;
};
