// Node of the intrusive, circular, doubly linked lists.
//
// A free node is a ring of one (next and prev point at itself). Destroying a
// node does not unlink it: the lists unlink a node, and make it a ring of one
// again, before they delete it.
#pragma once

class QonZListElement {
public:
  QonZListElement() : next(this), prev(this) {}
  // A copy carries the derived data only: it starts as a free ring of one.
  QonZListElement(const QonZListElement&) : next(this), prev(this) {}
  // Assignment copies derived data and keeps this node's own links.
  QonZListElement& operator=(const QonZListElement&) { return *this; }
  virtual ~QonZListElement() = default;

  // Splices rings at this node. With a ring of one x, x ends up immediately
  // before this node. With null, this node leaves its ring and becomes a ring
  // of one. Returns the node spliced in (this node for null).
  QonZListElement* InsertBefore(QonZListElement* x) {
    if (x == nullptr) x = this;
    prev->next = x->next;
    x->next->prev = prev;
    prev = x;
    x->next = this;
    return x;
  }

  // Mirror splice: with a ring of one x, x ends up immediately after this
  // node. x must not be null.
  void InsertAfter(QonZListElement* x) {
    next->prev = x->prev;
    x->prev->next = next;
    next = x;
    x->prev = this;
  }

  bool IsFree() const { return next == this; }

  QonZListElement* next;
  QonZListElement* prev;
};
