// Indexed access with the cached position, insertion and removal.
#include "QonBasicLibs/core/QonZList.h"

// Reaches elements of a circular list by index and keeps a cached index and element in step while
// the list changes. PlanGetAt only computes the shortest route; GetAt walks it and usually moves
// the cache, and GetAtSeq skips the planning for the cached element and the one after it.
// Insertions and indexed removals shift the cached index with its element, since a stale pair
// would make later lookups return the wrong node.
QonZListWalk QonZList::PlanGetAt(int32_t i, int32_t n, int32_t c) {
  if (i < 0 || i >= n) return {QonZListWalk::kOutOfRange, true, 0, false};
  if (c < 0) {
    if (i < n / 2) return {QonZListWalk::kSentinel, true, int64_t(i) + 1, true};
    return {QonZListWalk::kSentinel, false, int64_t(n) - i, true};
  }
  if (c == i) return {QonZListWalk::kCached, true, 0, false};

  // Distances in 64 bits: a pass over the sentinel adds n + 1.
  QonZListWalk w = (i < n / 2) ? QonZListWalk{QonZListWalk::kHead, true, i, true}
                               : QonZListWalk{QonZListWalk::kTail, false, int64_t(n) - i - 1, true};
  // The bare head or tail needs no walk, and leaving the cache alone keeps a sequential pass
  // elsewhere in the list cheap.
  if (w.steps == 0) {
    w.updatesCache = false;
    return w;
  }
  // With n = 10, c = 4 and i = 6 the tail is 3 steps away, forward from the cache 2 and backward
  // 9, so the cache wins going forward.
  int64_t f = c < i ? int64_t(i) - c : int64_t(i) - c + n + 1;
  if (f < w.steps) w = {QonZListWalk::kCache, true, f, true};
  int64_t b = c < i ? int64_t(c) + 1 + n - i : int64_t(c) - i;
  if (b < w.steps) w = {QonZListWalk::kCache, false, b, true};
  return w;
}

QonZListElement* QonZList::GetAt(int32_t index) {
  QonZListWalk w = PlanGetAt(index, count_, cachedIndex_);
  QonZListElement* e = nullptr;
  switch (w.start) {
    case QonZListWalk::kOutOfRange: return nullptr;
    case QonZListWalk::kCached: return cachedElement_;
    case QonZListWalk::kSentinel: e = &sentinel_; break;
    case QonZListWalk::kHead: e = sentinel_.next; break;
    case QonZListWalk::kTail: e = sentinel_.prev; break;
    case QonZListWalk::kCache: e = cachedElement_; break;
  }
  for (int64_t s = 0; s < w.steps; ++s) e = w.forward ? e->next : e->prev;
  if (w.updatesCache) {
    cachedIndex_ = index;
    cachedElement_ = e;
  }
  return e;
}

QonZListElement* QonZList::GetAtSeq(int32_t index) {
  if (cachedIndex_ >= 0) {
    if (index == cachedIndex_) return cachedElement_;
    // Without the count test, the index just past the tail would return the sentinel as if it were
    // an element.
    if (index == cachedIndex_ + 1 && index < count_) {
      cachedIndex_ = index;
      cachedElement_ = cachedElement_->next;
      return cachedElement_;
    }
  }
  return GetAt(index);
}

void QonZList::AddTail(QonZListElement* e) {
  sentinel_.InsertBefore(e);
  ++count_;
}

void QonZList::AddHead(QonZListElement* e) {
  sentinel_.InsertAfter(e);
  ++count_;
  if (cachedIndex_ >= 0) ++cachedIndex_;
}

int16_t QonZList::InsertAt(int32_t index, QonZListElement* e) {
  QonZListElement* after = &sentinel_;
  if (index != 0) {
    after = GetAtSeq(index - 1);
    if (after == nullptr) return QON_ZLIST_ERR_INSERT_INDEX;
  }
  after->InsertAfter(e);
  ++count_;
  // An element cached at index 3 moves to 4 when the new one goes in at 3 or before.
  if (cachedIndex_ >= 0 && index <= cachedIndex_) ++cachedIndex_;
  return 0;
}

void QonZList::Unlink(QonZListElement* e, int32_t k) {
  // Read before the unlinking, which makes e->prev point at e itself.
  QonZListElement* before = e->prev;
  e->InsertBefore(nullptr);
  --count_;
  if (k == cachedIndex_) {
    // The predecessor takes over, so the element that slides into index k is one step away. For k
    // = 0 the index becomes -1, which means no cache.
    cachedIndex_ = k - 1;
    cachedElement_ = before;
  } else if (k < cachedIndex_) {
    --cachedIndex_;
  }
}

QonZListElement* QonZList::RemoveAt(int32_t index) {
  QonZListElement* e = GetAtSeq(index);
  if (e) Unlink(e, index);
  return e;
}

void QonZList::Remove(QonZListElement* e) {
  e->InsertBefore(nullptr);
  --count_;
  // The element's index is unknown here, so the cached index cannot be corrected.
  cachedIndex_ = -1;
}

QonZListElement* QonZList::RemoveHead() {
  if (count_ == 0) return nullptr;
  QonZListElement* e = sentinel_.next;
  Unlink(e, 0);
  return e;
}

int16_t QonZList::DeleteAt(int32_t index) {
  QonZListElement* e = RemoveAt(index);
  if (e == nullptr) return QON_ZLIST_ERR_DELETE_INDEX;
  delete e;
  return 0;
}

int16_t QonZList::DeleteFirst() {
  QonZListElement* e = RemoveHead();
  if (e == nullptr) return QON_ZLIST_ERR_DELETE_INDEX;
  delete e;
  return 0;
}

void QonZList::DeleteAll() {
  for (int32_t n = count_; n > 0; --n) delete RemoveHead();
}
