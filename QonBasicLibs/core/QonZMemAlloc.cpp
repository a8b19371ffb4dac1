// Recording allocator over the heap.
#include "QonBasicLibs/core/QonZMemAlloc.h"

#include <cstdlib>

// Every block handed out has one record in a list, and that list is the only shared state. Alloc
// appends a record, while Free and Realloc find theirs by walking the list, so their cost grows
// with the number of live blocks. FreeAll empties the list from the head. The destructor names the
// class's own FreeAll, because a derived part no longer exists by then.
QonZMemAlloc::~QonZMemAlloc() { QonZMemAlloc::FreeAll(); }

// A size of 0 asks for one byte, because malloc(0) may return null and Alloc would take that for a
// lack of memory.
void* QonZMemAlloc::RawAlloc(size_t size) { return std::malloc(size ? size : 1); }

void* QonZMemAlloc::RawRealloc(void* address, size_t newSize, size_t) {
  return std::realloc(address, newSize ? newSize : 1);
}

void QonZMemAlloc::RawFree(void* address, size_t) { std::free(address); }

void QonZMemAlloc::FreeAll() {
  while (Record* r = records_.RemoveHead()) {
    RawFree(r->value.address, r->value.size);
    delete r;
  }
}

QonZMemAlloc::Record* QonZMemAlloc::FindRecord(const void* address) const {
  for (const QonZListElement* e = records_.GetHead(); e && e != records_.End(); e = e->next) {
    const Record* r = static_cast<const Record*>(e);
    if (r->value.address == address) return const_cast<Record*>(r);
  }
  return nullptr;
}

size_t QonZMemAlloc::GetRecordedSize(const void* address) const {
  const Record* r = address ? FindRecord(address) : nullptr;
  return r ? r->value.size : 0;
}

void* QonZMemAlloc::Alloc(size_t size) {
  void* p = RawAlloc(size);
  if (!p) return nullptr;
  // A block that cannot be recorded goes straight back, since FreeAll and Free could not find it
  // later.
  if (!records_.AddTail(_QONZMEMALLOC_ELEMENT{p, size})) {
    RawFree(p, size);
    return nullptr;
  }
  return p;
}

void* QonZMemAlloc::Realloc(void* address, size_t newSize) {
  if (newSize == 0) {
    Free(address);
    return nullptr;
  }
  if (!address) return Alloc(newSize);
  Record* r = FindRecord(address);
  if (!r) return nullptr;
  void* p = RawRealloc(address, newSize, r->value.size);
  if (!p) return nullptr;
  // The old record goes and a new one is appended (the node is reused).
  records_.Remove(r);
  r->value = _QONZMEMALLOC_ELEMENT{p, newSize};
  records_.AddTail(r);
  return p;
}

void QonZMemAlloc::Free(void* address) {
  if (!address) return;
  Record* r = FindRecord(address);
  if (!r) return;
  records_.Remove(r);
  RawFree(r->value.address, r->value.size);
  delete r;
}

bool QonZMemAlloc::Commit(void*, size_t) { return true; }
void QonZMemAlloc::Decommit(void*, size_t) {}
void QonZMemAlloc::Discard(void*, size_t) {}
bool QonZMemAlloc::MayMove() const { return true; }
int64_t QonZMemAlloc::GetAvailable() const { return 0; }
