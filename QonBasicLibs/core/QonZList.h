// Intrusive circular list header: a sentinel node, an element count and a
// cached position, so that walking by index from 0 to count - 1 costs one
// step per element and any other index is reached from the nearest of the
// head, the tail and the cached element.
//
// The list owns its elements: the Delete... operations, DeleteAll and the
// destructor delete them through their virtual destructor. The Remove...
// forms unlink an element and hand it to the caller. No locking.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZListElement.h"

// Index outside the list on insertion and on deletion.
constexpr int16_t QON_ZLIST_ERR_INSERT_INDEX = -10202;
constexpr int16_t QON_ZLIST_ERR_DELETE_INDEX = -10203;

// How QonZList::GetAt reaches an index: the start node, the direction and
// the number of steps (a pass over the sentinel counts as one step).
struct QonZListWalk {
  enum Start : uint8_t { kOutOfRange, kCached, kSentinel, kHead, kTail, kCache };
  Start start;
  bool forward;
  int64_t steps;
  bool updatesCache;  // false for out-of-range, cache hits, bare head and tail
};

class QonZList {
public:
  QonZList() = default;
  ~QonZList() { DeleteAll(); }
  QonZList(const QonZList&) = delete;
  QonZList& operator=(const QonZList&) = delete;

  int32_t GetCount() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  // Head and tail, or null for an empty list.
  QonZListElement* GetHead() const { return count_ ? sentinel_.next : nullptr; }
  QonZListElement* GetTail() const { return count_ ? sentinel_.prev : nullptr; }
  // The sentinel ends a walk along next or prev pointers.
  const QonZListElement* End() const { return &sentinel_; }

  // Element at an index, or null outside 0..count - 1; caches the position.
  QonZListElement* GetAt(int32_t index);
  // Sequential form: one step from the cached element when the index is the
  // cached one plus one, the cached element itself, otherwise GetAt.
  QonZListElement* GetAtSeq(int32_t index);
  // The route GetAt takes for index i in a list of n with cached index c.
  static QonZListWalk PlanGetAt(int32_t i, int32_t n, int32_t c);

  // Links a free node (ring of one) at the tail or the head.
  void AddTail(QonZListElement* e);
  void AddHead(QonZListElement* e);
  // Links a free node after the element at index - 1 (at the head for 0).
  // Returns 0, or QON_ZLIST_ERR_INSERT_INDEX with nothing linked (the caller
  // keeps the node).
  int16_t InsertAt(int32_t index, QonZListElement* e);

  // Unlinks the element at an index and hands it over as a ring of one;
  // null outside the list.
  QonZListElement* RemoveAt(int32_t index);
  // Unlinks an element known to be in this list and makes it a ring of one;
  // the cached position is dropped. For lists that move their members about
  // by pointer (a most-recently-used order).
  void Remove(QonZListElement* e);
  // Unlinks the head; null for an empty list.
  QonZListElement* RemoveHead();
  // RemoveAt and delete: 0, or QON_ZLIST_ERR_DELETE_INDEX outside the list.
  int16_t DeleteAt(int32_t index);
  // RemoveHead and delete: 0, or QON_ZLIST_ERR_DELETE_INDEX when empty.
  int16_t DeleteFirst();
  // Deletes every element; the list is empty afterwards.
  void DeleteAll();

  // The cached position: -1 when none is cached.
  int32_t GetCachedIndex() const { return cachedIndex_; }
  QonZListElement* GetCachedElement() const { return cachedIndex_ >= 0 ? cachedElement_ : nullptr; }

private:
  // Unlinks e, found at index k, and moves the cache accordingly.
  void Unlink(QonZListElement* e, int32_t k);

  int32_t count_ = 0;
  QonZListElement sentinel_;
  int32_t cachedIndex_ = -1;
  QonZListElement* cachedElement_ = nullptr;
};
