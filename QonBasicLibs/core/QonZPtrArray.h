// Array of untyped pointers built on list nodes. The array owns its nodes,
// never the objects the pointers refer to.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZList.h"

// List node holding one untyped pointer.
class QonZArrayElement : public QonZListElement {
public:
  explicit QonZArrayElement(void* p) : ptr(p) {}
  void* ptr;
};

class QonZPtrArray {
public:
  // Orders two stored pointers: negative, 0 or positive; the parameter is
  // the one handed to Sort.
  using CompareFunction = int32_t (*)(void* a, void* b, int32_t parameter);

  QonZPtrArray() = default;
  virtual ~QonZPtrArray() { RemoveAll(); }
  QonZPtrArray(const QonZPtrArray&) = delete;
  QonZPtrArray& operator=(const QonZPtrArray&) = delete;

  int32_t GetCount() const { return list_.GetCount(); }
  // Stored pointer, or null outside 0..count - 1.
  void* GetAt(int32_t index);
  // Appends; returns the new index, or -1 when no node can be allocated.
  int32_t Add(void* p);
  // Inserts n nodes holding p at the index (0..count); otherwise nothing.
  void InsertAt(int32_t index, void* p, int32_t n = 1);
  // Removes the node at the index; an index outside the array does nothing.
  void RemoveAt(int32_t index);
  void RemoveAll() { list_.DeleteAll(); }
  // Replaces the contents with the other array's pointers.
  virtual void Copy(const QonZPtrArray& other);
  // Keeps the comparison and its parameter, sorts the pointers with the
  // runtime's quicksort (not stable) through them, ascending, or in reverse
  // order when descending. A null comparison leaves the order alone.
  void Sort(CompareFunction compare, int32_t parameter, bool descending);

protected:
  QonZList list_;
  CompareFunction compare_ = nullptr;
  int32_t compareParameter_ = 0;
};
