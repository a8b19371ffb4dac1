// Pointer array operations over the list of QonZArrayElement nodes.
#include "QonBasicLibs/core/QonZPtrArray.h"

#include <cstdlib>
#include <new>
#include <vector>

// Stores each pointer in a heap node of its own and works on those nodes to find, add, copy and
// sort. Copy and Sort clear the array and add the pointers again, so nodes are replaced while the
// objects they refer to stay untouched.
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
  // Each pass inserts at the same index, ahead of the previous pass's node; the order does not
  // matter because all of them hold p.
  for (int32_t k = 0; k < n; ++k) {
    QonZArrayElement* e = new (std::nothrow) QonZArrayElement(p);
    if (e == nullptr) return;
    // The list did not take the node, so it is freed here; nodes from earlier passes stay.
    if (list_.InsertAt(index, e) != 0) {
      delete e;
      return;
    }
  }
}

void QonZPtrArray::RemoveAt(int32_t index) { list_.DeleteAt(index); }

void QonZPtrArray::Copy(const QonZPtrArray& other) {
  // Copying onto itself would otherwise empty the source before it is read.
  if (&other == this) return;
  RemoveAll();
  // Walk the other's nodes directly so its cached position stays as it was.
  for (const QonZListElement* e = other.list_.End()->next; e != other.list_.End(); e = e->next)
    Add(static_cast<const QonZArrayElement*>(e)->ptr);
}

namespace {

// What the quicksort moves: an element and the array whose comparison
// orders it.
struct SortPair {
  void* element;
  // qsort hands its callback no context, so each entry carries the array that supplies the
  // comparison and its parameter.
  const QonZPtrArray* array;
};

}  // namespace

void QonZPtrArray::Sort(CompareFunction compare, int32_t parameter, bool descending) {
  compare_ = compare;
  compareParameter_ = parameter;
  const int32_t n = GetCount();
  if (compare == nullptr || n < 2) return;
  std::vector<SortPair> table;
  table.reserve(size_t(n));
  for (const QonZListElement* e = list_.End()->next; e != list_.End(); e = e->next)
    table.push_back({static_cast<const QonZArrayElement*>(e)->ptr, this});
  std::qsort(table.data(), table.size(), sizeof(SortPair), [](const void* a, const void* b) -> int {
    const auto* pa = static_cast<const SortPair*>(a);
    const auto* pb = static_cast<const SortPair*>(b);
    return pa->array->compare_(pa->element, pb->element, pa->array->compareParameter_);
  });
  RemoveAll();
  if (descending) {
    // Reads the ascending table from its end, so 1, 2, 3 is stored as 3, 2, 1.
    for (int32_t i = n - 1; i >= 0; --i) Add(table[size_t(i)].element);
  } else {
    for (const SortPair& p : table) Add(p.element);
  }
}
