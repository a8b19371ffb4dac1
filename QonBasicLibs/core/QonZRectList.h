// Region type of the system: a list of integer rectangles under its own
// one-byte spin lock, so one thread may add damaged areas while another
// drains them. Rectangles cross the lock only as copies.
//
// Besides list operations it subtracts a rectangle from every rectangle of
// the list, adds a rectangle without overlapping what is there, and merges
// neighbours whose union they exactly cover. Each call takes the lock only
// around one step; compound operations are not atomic as a whole.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZListElementTemplate.h"
#include "QonBasicLibs/core/QonZListTemplate.h"
#include "QonBasicLibs/core/QonZRect.h"

using QonZRectListElement = QonZListElementTemplate<QonZRect>;

class QonZRectList {
public:
  QonZRectList() = default;
  explicit QonZRectList(const QonZRect& r) { AddTail(r); }
  // Takes over the other's rectangles in order; the other ends empty.
  QonZRectList(QonZRectList&& other) { MoveAllFrom(&other); }
  QonZRectList(const QonZRectList&) = delete;
  QonZRectList& operator=(const QonZRectList&) = delete;
  ~QonZRectList() { Clear(); }

  int32_t GetCount();
  // A copy of rectangle i; (0, 0, 0, 0) out of range.
  QonZRect GetAt(int32_t index);
  // Links a free element (taken over by the list) or a copy of r at the tail.
  void AddTail(QonZRectListElement* e);
  void AddTail(const QonZRect& r);
  // Unlink and return; (0, 0, 0, 0) when there is nothing there.
  QonZRect RemoveHead();
  QonZRect RemoveAt(int32_t index);
  void Clear();
  // Moves the other's rectangles, in order, to the tail of this list.
  void MoveAllFrom(QonZRectList* other);

  // Replaces every rectangle by its parts outside r (empty ones stay).
  void ExcludeRect(const QonZRect& r);
  void ExcludeList(QonZRectList* other);
  // Adds the parts of r that the list does not cover yet.
  void AddRect(const QonZRect& r);

  // Fills dest with a copy of source in which neighbouring rectangles that
  // tile their bounding box are replaced by it. -1 when dest is null, else 0.
  static int16_t Merge(QonZRectList* dest, QonZRectList* source);
  // Merged copy of source appended to result (meant to be empty).
  static void MakeMerged(QonZRectList* result, QonZRectList* source);
  QonZRectList GetMerged();

  // Replaces every rectangle by its overlap with r; empty overlaps drop out.
  void ClipToRect(const QonZRect& r);
  // Appends copies of the other's rectangles, in order (the other is kept).
  void CopyFrom(QonZRectList* other);
  // True when r and some rectangle of the list are non-empty and overlap.
  bool IntersectsRect(const QonZRect& r);
  // Unlinks the head element and hands it to the caller; null when empty.
  QonZRectListElement* PopHeadElement();

private:
  // Inserts a copy of r at index k; nothing when k is outside 0..count.
  void InsertAt(int32_t index, const QonZRect& r);

  QonZListTemplate<QonZRect> list_;
  uint8_t lock_ = 0;
};
