// Rectangle list operations; every step takes the list's lock byte.
#include "QonBasicLibs/core/QonZRectList.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "QonBasicLibs/core/QonZSpinLock.h"

namespace {

// Area in wide integers; an empty rectangle covers nothing.
__int128 CoveredArea(const QonZRect& r) {
  // Without this test an inverted rectangle such as (5, 5, 0, 0) would multiply two negative
  // differences into an area of 25.
  if (r.IsEmpty()) return 0;
  return static_cast<__int128>(static_cast<int64_t>(r.right) - r.left) *
         (static_cast<int64_t>(r.bottom) - r.top);
}

bool LiesInside(const QonZRect& r, const QonZRect& u) {
  return r.top >= u.top && r.left >= u.left && r.bottom <= u.bottom && r.right <= u.right;
}

// Takes the element's rectangle and deletes it; the zero rectangle for null.
QonZRect TakeRect(QonZRectListElement* e) {
  if (!e) return QonZRect();
  const QonZRect r = e->value;
  delete e;
  return r;
}

}  // namespace

// The lock byte is not recursive: code that holds the guard must use list_ directly, because
// calling another locking method of the same list would wait on itself forever.
int32_t QonZRectList::GetCount() {
  QonZSpinLockGuard g(&lock_);
  return list_.GetCount();
}

QonZRect QonZRectList::GetAt(int32_t index) {
  QonZSpinLockGuard g(&lock_);
  const QonZRect* r = list_.GetValueAt(index);
  // The result is copied before the guard's destructor runs, so no other thread can remove the
  // element while it is being read.
  return r ? *r : QonZRect();
}

void QonZRectList::AddTail(QonZRectListElement* e) {
  // Null also arrives here when the allocation in the copying overload fails; the list then stays
  // as it was.
  if (!e) return;
  QonZSpinLockGuard g(&lock_);
  list_.AddTail(static_cast<QonZListElement*>(e));
}

void QonZRectList::AddTail(const QonZRect& r) {
  AddTail(new (std::nothrow) QonZRectListElement(r));
}

QonZRect QonZRectList::RemoveHead() {
  QonZRectListElement* e;
  {
    QonZSpinLockGuard g(&lock_);
    e = list_.RemoveHead();
  }
  // The element is already unlinked and belongs to this call alone, so it is freed without holding
  // the lock.
  return TakeRect(e);
}

QonZRect QonZRectList::RemoveAt(int32_t index) {
  QonZRectListElement* e;
  {
    QonZSpinLockGuard g(&lock_);
    e = list_.RemoveAt(index);
  }
  return TakeRect(e);
}

void QonZRectList::InsertAt(int32_t index, const QonZRect& r) {
  auto* e = new (std::nothrow) QonZRectListElement(r);
  if (!e) return;
  int16_t status;
  {
    QonZSpinLockGuard g(&lock_);
    status = list_.QonZList::InsertAt(index, e);
  }
  // A non-zero status means the list did not take the element, so it is still owned here.
  if (status != 0) delete e;
}

void QonZRectList::Clear() {
  for (int32_t n = GetCount(); n > 0; --n) RemoveHead();
}

void QonZRectList::MoveAllFrom(QonZRectList* other) {
  // The count is fixed first, so the loop ends even when other is this list, which is then rotated
  // once back to its old order.
  for (int32_t n = other->GetCount(); n > 0; --n) AddTail(other->RemoveHead());
}

void QonZRectList::ExcludeRect(const QonZRect& r) {
  // Pieces go to the tail while only the original count is taken from the head, so no piece is cut
  // twice. A rectangle wholly inside r yields no pieces and disappears.
  for (int32_t n = GetCount(); n > 0; --n) {
    QonZRect parts[4];
    const int k = QonZRect::SubtractRect(parts, RemoveHead(), r);
    for (int i = 0; i < k; ++i) AddTail(parts[i]);
  }
}

void QonZRectList::ExcludeList(QonZRectList* other) {
  const int32_t n = other->GetCount();
  for (int32_t i = 0; i < n; ++i) ExcludeRect(other->GetAt(i));
}

void QonZRectList::AddRect(const QonZRect& r) {
  // Only the new rectangle is split, never those already listed. With (0, 0, 10, 10) present,
  // adding (5, 0, 15, 10) appends just (10, 0, 15, 10).
  QonZRectList parts(r);
  const int32_t n = GetCount();
  for (int32_t i = 0; i < n; ++i) parts.ExcludeRect(GetAt(i));
  MoveAllFrom(&parts);
}

int16_t QonZRectList::Merge(QonZRectList* dest, QonZRectList* source) {
  if (!dest) return -1;
  // Snapshot first, so merging a list into itself works too.
  std::vector<QonZRect> rects;
  // A null source counts as empty, so dest still ends up cleared.
  const int32_t sourceCount = source ? source->GetCount() : 0;
  for (int32_t i = 0; i < sourceCount; ++i) rects.push_back(source->GetAt(i));
  dest->Clear();
  for (const QonZRect& r : rects) dest->AddTail(r);

  // Partners are looked for up to 10 places ahead and covering pieces within
  // 20 places either side, which keeps the merge near linear.
  std::vector<uint8_t> marks(rects.size());
  // The count is read again on each pass because merging shrinks the list. The marks keep their
  // starting size, so nobody else may add to dest meanwhile.
  for (int32_t i = 0; i < dest->GetCount() - 1; ++i) {
    int32_t limit = std::min(dest->GetCount(), i + 10);
    for (int32_t j = i + 1; j < limit;) {
      const QonZRect a = dest->GetAt(i), b = dest->GetAt(j);
      const QonZRect u(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                       std::max(a.bottom, b.bottom));
      // Each side can reach 2^32 - 1, so the product may not fit a signed 64-bit integer.
      // Subtracting pieces that do not overlap each other leaves 0 when they tile u: (0, 0, 5, 10)
      // and (5, 0, 10, 10) give 100 - 50 - 50.
      __int128 remaining = static_cast<__int128>(static_cast<int64_t>(u.right) - u.left) *
                           (static_cast<int64_t>(u.bottom) - u.top);
      const int32_t lo = std::max(i - 20, 0);
      const int32_t hi = std::min(dest->GetCount(), j + 20);
      std::fill(marks.begin() + lo, marks.begin() + hi, 0);
      // Every piece inside u is marked, a and b always among them, so the
      // union replaces exactly what it covers: empty or overlapping pieces
      // can neither drop area nor stall the loop.
      int32_t marked = 0;
      for (int32_t k = lo; k < hi; ++k) {
        const QonZRect r = dest->GetAt(k);
        if (!LiesInside(r, u)) continue;
        marks[k] = 1;
        remaining -= CoveredArea(r);
        ++marked;
      }
      if (remaining != 0) {
        ++j;
        continue;
      }
      // Stepping back by the number of pieces taken gives earlier rectangles a chance to join the
      // new, larger one.
      i = std::max(i - marked, 0);
      // Going from high to low keeps the marks below k valid after each removal. The union goes in
      // at b's place, and later removals shift it down with its neighbours.
      for (int32_t k = hi - 1, removed = 0; k >= lo && removed < marked; --k) {
        if (!marks[k]) continue;
        dest->RemoveAt(k);
        ++removed;
        if (k == j) dest->InsertAt(k, u);
      }
      j = i + 1;
      limit = std::min(dest->GetCount(), i + 10);
    }
  }
  return 0;
}

void QonZRectList::MakeMerged(QonZRectList* result, QonZRectList* source) {
  QonZRectList merged;
  // Merge clears its destination, so a temporary list keeps whatever result already holds.
  Merge(&merged, source);
  const int32_t n = merged.GetCount();
  for (int32_t i = 0; i < n; ++i) result->AddTail(merged.GetAt(i));
  merged.Clear();
}

QonZRectList QonZRectList::GetMerged() {
  QonZRectList result;
  MakeMerged(&result, this);
  return result;
}

void QonZRectList::ClipToRect(const QonZRect& r) {
  for (int32_t n = GetCount(); n > 0; --n) {
    const QonZRect part = RemoveHead() & r;
    if (!part.IsEmpty()) AddTail(part);
  }
}

void QonZRectList::CopyFrom(QonZRectList* other) {
  // Copying a list onto itself would double it, so that case is left out.
  if (!other || other == this) return;
  for (int32_t i = 0, n = other->GetCount(); i < n; ++i) AddTail(other->GetAt(i));
}

bool QonZRectList::IntersectsRect(const QonZRect& r) {
  for (int32_t i = 0, n = GetCount(); i < n; ++i) {
    if (QonZRect::Intersects(r, GetAt(i))) return true;
  }
  return false;
}

// The caller owns the returned element and must delete it or link it again through AddTail.
QonZRectListElement* QonZRectList::PopHeadElement() {
  QonZSpinLockGuard g(&lock_);
  return list_.RemoveHead();
}
