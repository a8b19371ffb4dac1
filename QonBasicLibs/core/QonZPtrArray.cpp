// Pointer array operations over the list of QonZArrayElement nodes.
#include "QonBasicLibs/core/QonZPtrArray.h"

#include <new>

void* QonZPtrArray::GetAt(int32_t index) {
  QonZListElement* e = list_.GetAtSeq(index);
  return e ? static_cast<QonZArrayElement*>(e)->ptr : nullptr;
}

int32_t QonZPtrArray::Add(void* p) {
  QonZArrayElement* e = new (std::nothrow) QonZArrayElement(p);
  if (e == nullptr) return -1;
  list_.AddTail(e);
  return list_.GetCount() - 1;
}

void QonZPtrArray::InsertAt(int32_t index, void* p, int32_t n) {
  if (index < 0 || index > list_.GetCount()) return;
  for (int32_t k = 0; k < n; ++k) {
    QonZArrayElement* e = new (std::nothrow) QonZArrayElement(p);
    if (e == nullptr) return;
    if (list_.InsertAt(index, e) != 0) {
      delete e;
      return;
    }
  }
}

void QonZPtrArray::RemoveAt(int32_t index) { list_.DeleteAt(index); }

void QonZPtrArray::Copy(const QonZPtrArray& other) {
  if (&other == this) return;
  RemoveAll();
  // Walk the other's nodes directly so its cached position stays as it was.
  for (const QonZListElement* e = other.list_.End()->next; e != other.list_.End(); e = e->next)
    Add(static_cast<const QonZArrayElement*>(e)->ptr);
}
