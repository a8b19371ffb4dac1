// Line FIFO of the line-buffered and pipelining nodes.
#include "QonE/server/QonZFIFOPixelLine.h"

#include <new>

#include "QonBasicLibs/core/QonZSpinLock.h"

namespace {
// As int16_t this is the header's 0xFFFF. kStopped is negative too, so the one positive answer, 1,
// means "nothing yet, ask again".
constexpr int16_t kFail = -1;
}

// The two list locks are taken one after the other, never together. In between, the element is in
// neither list, which goes unseen only because Release holds lock_ around the call.
void QonZFIFOPixelLine::MoveHeadToFront(LockedList& from, LockedList& to) {
  QonZListElement* e;
  {
    QonZSpinLockGuard g(&from.lock);
    e = from.list.RemoveHead();
  }
  if (e == nullptr) return;
  QonZSpinLockGuard g(&to.lock);
  to.list.AddHead(e);
}

void QonZFIFOPixelLine::DeleteAll(LockedList& l) {
  QonZSpinLockGuard g(&l.lock);
  l.list.DeleteAll();
}

int16_t QonZFIFOPixelLine::Allocate(int32_t count, int32_t bytes) {
  QonZSpinLockGuard g(&lock_);
  status_.store(0, std::memory_order_release);
  // Filled and handed-out buffers go as well, so no pointer from an earlier GetFree or GetLine may
  // be used after this.
  DeleteAll(filled_);
  DeleteAll(free_);
  DeleteAll(inUse_);
  for (int32_t i = 0; i < count; ++i) {
    Element* e = new (std::nothrow) Element();
    if (e == nullptr) return kFail;
    if (e->buffer.Alloc(bytes, true) == nullptr) {
      // The element is not in a list yet, so nothing else would delete it.
      delete e;
      return kFail;
    }
    QonZSpinLockGuard lg(&free_.lock);
    free_.list.AddTail(e);
  }
  return 0;
}

int16_t QonZFIFOPixelLine::GetFree(uint8_t** data) {
  QonZSpinLockGuard g(&lock_);
  // Cleared before the status test, so each nonzero return leaves the caller with null.
  if (data) *data = nullptr;
  const int16_t st = status_.load(std::memory_order_acquire);
  if (st != 0) return st;
  Element* e;
  {
    QonZSpinLockGuard lg(&free_.lock);
    e = static_cast<Element*>(free_.list.RemoveHead());
  }
  if (e == nullptr) return 1;
  {
    // Added at the tail while Put searches from the head: buffers put back in the order they were
    // taken match at the first comparison.
    QonZSpinLockGuard lg(&inUse_.lock);
    inUse_.list.AddTail(e);
  }
  if (e->buffer.GetData() == nullptr) return kFail;
  if (data) *data = e->buffer.GetData();
  return 0;
}

int16_t QonZFIFOPixelLine::Put(uint8_t* data) {
  QonZSpinLockGuard g(&lock_);
  if (data == nullptr) {
    // Filled lines stay, and GetLine can still reach them, though Check now answers kStopped.
    DeleteAll(inUse_);
    status_.store(kStopped, std::memory_order_release);
    return 0;
  }
  Element* found = nullptr;
  {
    QonZSpinLockGuard lg(&inUse_.lock);
    for (QonZListElement* e = inUse_.list.GetHead(); e && e != inUse_.list.End(); e = e->next)
      if (static_cast<Element*>(e)->buffer.GetData() == data) {
        found = static_cast<Element*>(e);
        break;
      }
    if (found) inUse_.list.Remove(found);
  }
  if (found == nullptr) return kFail;
  QonZSpinLockGuard lg(&filled_.lock);
  filled_.list.AddTail(found);
  return 0;
}

int16_t QonZFIFOPixelLine::Check(int32_t n) {
  QonZSpinLockGuard g(&lock_);
  const int16_t st = status_.load(std::memory_order_acquire);
  if (st != 0) return st;
  QonZSpinLockGuard lg(&filled_.lock);
  return filled_.list.GetCount() < n ? 1 : 0;
}

uint8_t* QonZFIFOPixelLine::GetLine(int32_t k) {
  // Under the lock: the indexed walk rewrites the list's cached position,
  // and a producer may be appending at the same time.
  QonZSpinLockGuard g(&lock_);
  QonZSpinLockGuard lg(&filled_.lock);
  const int32_t n = filled_.list.GetCount();
  // With 5 lines filled, k = -2 gives index 3, the second newest; k = -6 gives -1 and k = 5 gives
  // 5, both answered with null.
  const int32_t index = k >= 0 ? k : n + k;
  if (index < 0 || index >= n) return nullptr;
  QonZListElement* e = filled_.list.GetAt(index);
  return e ? static_cast<Element*>(e)->buffer.GetData() : nullptr;
}

// With A, B, C filled, Release(2) pushes A and then B to the front of the free list, so the next
// GetFree hands out B.
int16_t QonZFIFOPixelLine::Release(int32_t n) {
  QonZSpinLockGuard g(&lock_);
  if (n < 0) {
    // Unlike Put(nullptr), this keeps the buffers in use, so a producer still filling one can
    // finish and Put it.
    status_.store(kStopped, std::memory_order_release);
    return 0;
  }
  {
    QonZSpinLockGuard lg(&filled_.lock);
    // Tested before the first move; lock_ stays held, so the count cannot drop during the loop.
    if (filled_.list.GetCount() < n) return kFail;
  }
  // A released buffer is the next one handed out: while the consumer keeps
  // up, the same few buffers go round and the rest are never touched (their
  // pages are never brought in).
  for (int32_t i = 0; i < n; ++i) MoveHeadToFront(filled_, free_);
  return 0;
}

// The status is left alone: a running FIFO then answers GetFree with 1 until Allocate is called
// again.
void QonZFIFOPixelLine::Clear() {
  QonZSpinLockGuard g(&lock_);
  DeleteAll(filled_);
  DeleteAll(free_);
  DeleteAll(inUse_);
}

int32_t QonZFIFOPixelLine::GetFilledCount() {
  QonZSpinLockGuard g(&lock_);
  QonZSpinLockGuard lg(&filled_.lock);
  return filled_.list.GetCount();
}

// Buffers handed out count neither here nor as filled, so the two counts can add up to less than
// was allocated.
int32_t QonZFIFOPixelLine::GetFreeCount() {
  QonZSpinLockGuard g(&lock_);
  QonZSpinLockGuard lg(&free_.lock);
  return free_.list.GetCount();
}
