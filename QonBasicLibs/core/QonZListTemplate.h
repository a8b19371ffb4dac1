// Typed intrusive list: a QonZList whose elements are all
// QonZListElementTemplate<T> nodes, with typed access to their values.
#pragma once

#include <new>
#include <utility>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZListElementTemplate.h"

template <class T>
class QonZListTemplate : public QonZList {
public:
  using Element = QonZListElementTemplate<T>;

  Element* GetHead() const { return static_cast<Element*>(QonZList::GetHead()); }
  Element* GetTail() const { return static_cast<Element*>(QonZList::GetTail()); }
  Element* GetAt(int32_t index) { return static_cast<Element*>(QonZList::GetAt(index)); }
  Element* GetAtSeq(int32_t index) { return static_cast<Element*>(QonZList::GetAtSeq(index)); }
  // Address of the value at an index (sequential form), or null.
  T* GetValueAt(int32_t index) {
    Element* e = GetAtSeq(index);
    return e ? &e->value : nullptr;
  }

  using QonZList::AddHead;
  using QonZList::AddTail;
  using QonZList::InsertAt;
  // Value forms: allocate a node holding a copy of the value. They return
  // the node, or null when it cannot be allocated (nothing is linked then).
  Element* AddTail(const T& value) { return Link(new (std::nothrow) Element(value), false); }
  Element* AddTail(T&& value) { return Link(new (std::nothrow) Element(std::move(value)), false); }
  Element* AddHead(const T& value) { return Link(new (std::nothrow) Element(value), true); }
  Element* AddHead(T&& value) { return Link(new (std::nothrow) Element(std::move(value)), true); }
  // 0, QON_ZLIST_ERR_INSERT_INDEX (no node made) or -10003 out of memory.
  int16_t InsertAt(int32_t index, const T& value) {
    if (index < 0 || index > GetCount()) return QON_ZLIST_ERR_INSERT_INDEX;
    Element* e = new (std::nothrow) Element(value);
    if (e == nullptr) return -10003;
    return QonZList::InsertAt(index, e);
  }

  Element* RemoveAt(int32_t index) { return static_cast<Element*>(QonZList::RemoveAt(index)); }
  Element* RemoveHead() { return static_cast<Element*>(QonZList::RemoveHead()); }

private:
  Element* Link(Element* e, bool atHead) {
    if (e) atHead ? QonZList::AddHead(e) : QonZList::AddTail(e);
    return e;
  }
};
