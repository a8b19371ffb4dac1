// Sorted insertion and removal in the byte-range map.
#include "QonBasicLibs/metadata/QonZMapAnalizeList.h"

#include <new>

int16_t QonZMapAnalizeList::Insert(int64_t start, uint32_t length, const char* text) {
  QonZMapAnalizeElement v;
  v.start = start;
  v.length = length;
  v.text = text ? text : "";
  Element* node = new (std::nothrow) Element(std::move(v));
  if (node == nullptr) return -1;
  // Dumps add ranges mostly in ascending order: the place is searched from
  // the tail, behind the last range whose start is not greater.
  int32_t index = GetCount();
  for (QonZListElement* e = QonZList::GetTail(); e && e != End(); e = e->prev) {
    if (static_cast<Element*>(e)->value.start <= start) break;
    --index;
  }
  if (QonZList::InsertAt(index, node) != 0) {
    delete node;
    return -1;
  }
  return 0;
}

int16_t QonZMapAnalizeList::Remove(int64_t start, int64_t length) {
  int32_t index = 0;
  for (QonZListElement* e = QonZList::GetHead(); e && e != End(); e = e->next, ++index) {
    const QonZMapAnalizeElement& v = static_cast<Element*>(e)->value;
    if (v.start == start && (length < 0 || int64_t{v.length} == length)) return DeleteAt(index) == 0 ? 0 : -1;
  }
  return -1;
}
