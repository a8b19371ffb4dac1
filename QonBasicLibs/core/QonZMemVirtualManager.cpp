// Real-memory pool growth, eviction of the least recently used page and the
// sections list.
#include "QonBasicLibs/core/QonZMemVirtualManager.h"

#include <climits>
#include <new>
#include <vector>

#include "QonBasicLibs/core/QonZMemVirtualStatus.h"

// Shares one pool of memory blocks among the pages of many sections. A request in AllocRealMem
// tries a free block, then growth through ModifyRealMem, then EvictOne, which uses Scan to pick a
// page and Take to detach its block. The resident list runs from the most to the least recently
// used page, so eviction starts at its tail. The manager's lock is held across growth and
// eviction, while the byte locks cover the lists. Init must succeed before sections are created,
// and Term deletes them before it gives up the pool.
QonZMemVirtualManager::~QonZMemVirtualManager() {
  Term();
  // The lists never own what is left in them: handles belong to their tables.
  while (resident_.RemoveHead()) {
  }
}

int16_t QonZMemVirtualManager::Init(int32_t blockSize, int32_t blockCount, QonZMemAlloc* allocator) {
  QonZRecursiveLockGuard guard(&lock_);
  if (initialised_) return QON_VM_ALREADY_INIT;
  // The pool comes first, so a failure here leaves the manager uninitialised and Init can be
  // called again.
  int16_t st = pool_.Init(blockSize, blockCount, allocator, true);
  if (st != 0) return st;
  prepared_ = false;
  autoExpandStep_ = 0;
  autoExpandLimit_ = 0;
  scanPosition_ = 0;
  initialised_ = true;
  return 0;
}

int16_t QonZMemVirtualManager::Term() {
  {
    // Held for the test only. Ending a section must not start under the manager's lock, since a
    // section's lock comes before it in the lock order.
    QonZRecursiveLockGuard guard(&lock_);
    if (!initialised_) return QON_VM_NOT_INIT;
  }
  for (;;) {
    QonZMemVirtual* s;
    {
      QonZSpinLockGuard g(&sectionsLock_);
      s = static_cast<QonZMemVirtual*>(sections_.GetHead());
    }
    if (!s) break;
    // Unlinks the section even when its own Term fails, so the loop moves on to the next head.
    DeleteSection(s);
  }
  QonZRecursiveLockGuard guard(&lock_);
  pool_.Term();
  // Cleared last: DeleteSection refuses to work once this is false, and the loop above would then
  // meet the same head again and again.
  initialised_ = false;
  return 0;
}

// Compares addresses and never reads through s, so a pointer to a section already deleted can be
// asked about.
bool QonZMemVirtualManager::ListedSection(QonZMemVirtual* s) {
  QonZSpinLockGuard g(&sectionsLock_);
  for (QonZListElement* e = sections_.GetHead(); e && e != sections_.End(); e = e->next)
    if (e == s) return true;
  return false;
}

QonZMemVirtual* QonZMemVirtualManager::CreateSection(int32_t initialHandles, const char* baseName,
                                                     QonZMemVirtualFileIO* fileIO, int32_t growStep,
                                                     int32_t largestCount) {
  if (!IsInitialised()) return nullptr;
  QonZMemVirtual* s = new (std::nothrow) QonZMemVirtual(this);
  if (!s) return nullptr;
  if (s->Init(initialHandles, baseName, fileIO, growStep, largestCount) != 0) {
    delete s;
    return nullptr;
  }
  // Listed only after its Init succeeded. Taking the manager's lock keeps the list from gaining a
  // section while ModifyRealMem is at work.
  QonZRecursiveLockGuard guard(&lock_);
  QonZSpinLockGuard g(&sectionsLock_);
  sections_.AddTail(s);
  return s;
}

int16_t QonZMemVirtualManager::DeleteSection(QonZMemVirtual* section) {
  if (!IsInitialised()) return QON_VM_NOT_INIT;
  if (!section || !ListedSection(section)) return QON_VM_NO_SECTION;
  // Ended while still listed, so that a pool move never misses its pages;
  // unlinked under the manager's lock, which pool moves hold throughout.
  int16_t st = section->Term();
  {
    QonZRecursiveLockGuard guard(&lock_);
    QonZSpinLockGuard g(&sectionsLock_);
    sections_.Remove(section);
  }
  delete section;
  return st;
}

void QonZMemVirtualManager::AddResidentFront(QonZMemVirtualHandle* h) {
  QonZSpinLockGuard g(&residentLock_);
  resident_.AddHead(h);
}

void QonZMemVirtualManager::MoveResidentFront(QonZMemVirtualHandle* h) {
  QonZSpinLockGuard g(&residentLock_);
  if (resident_.GetHead() == h) return;
  resident_.Remove(h);
  resident_.AddHead(h);
}

void QonZMemVirtualManager::RemoveResident(QonZMemVirtualHandle* h) {
  QonZSpinLockGuard g(&residentLock_);
  resident_.Remove(h);
}

// The manager's lock keeps the block from being returned in the middle of a resize.
void QonZMemVirtualManager::FreeRealMem(void* block) {
  QonZRecursiveLockGuard guard(&lock_);
  pool_.FreeBlock(block);
}

void* QonZMemVirtualManager::AllocRealMem() {
  QonZRecursiveLockGuard guard(&lock_);
  if (!initialised_) return nullptr;
  if (void* b = pool_.AllocBlock()) return b;
  if (autoExpandStep_ > 0) {
    const int32_t blockSize = pool_.GetBlockSize();
    const int64_t available = pool_.GetAllocator()->GetAvailable();
    if (available > 0 && blockSize > 0) {
      // Lowers the growth limit to what the allocator can supply, less one block for an aligned
      // pool. With 1000000 bytes available and blocks of 65536 the quotient is 15, so the limit
      // becomes at most 14. The lower limit stays until SetAutoExpand sets another or Init clears
      // it.
      int64_t limit = available / blockSize - (pool_.IsAligned() ? 1 : 0);
      if (limit > 0 && limit < autoExpandLimit_) autoExpandLimit_ = static_cast<int32_t>(limit);
    }
    const int32_t count = pool_.GetBlockCount();
    // Added in 64 bits so that a large step cannot overflow. With 100 blocks, a step of 16 and a
    // limit of 110, the target is 110; at 110 blocks the target no longer exceeds the count and
    // eviction takes over.
    int64_t target = static_cast<int64_t>(count) + autoExpandStep_;
    if (target > autoExpandLimit_) target = autoExpandLimit_;
    if (target < 1) target = 1;
    if (target > count && ModifyRealMem(static_cast<int32_t>(target)) == 0) {
      if (void* b = pool_.AllocBlock()) return b;
    }
  }
  return EvictOne();
}

// Detaches the page from the list and hands its block to the caller, who must reuse or free it.
// The page's state is not changed, and modified contents must have been written out before, as the
// block is about to be lost to the page.
void* QonZMemVirtualManager::Take(QonZMemVirtualHandle* h) {
  resident_.Remove(h);
  void* block = h->memory;
  h->memory = nullptr;
  return block;
}

void* QonZMemVirtualManager::Scan(int32_t start, bool cleanOnly, int32_t maxSteps) {
  // Taken and released by hand rather than by a guard, because the lock is dropped in the middle
  // of the loop for a write.
  QonZSpinLockTake(&residentLock_);
  // The list may have become shorter since EvictOne counted it.
  if (start >= resident_.GetCount()) start = resident_.GetCount() - 1;
  QonZListElement* e = resident_.GetAt(start);
  void* block = nullptr;
  for (int32_t i = start; e && e != resident_.End() && !block && maxSteps-- > 0; e = e->prev, --i) {
    auto* h = static_cast<QonZMemVirtualHandle*>(e);
    QonZMemVirtual* s = h->section;
    if (!s->lock_.TryLock()) continue;  // its section is busy: pass it over
    if (h->lockCount == 0 && h->memory) {
      // A page in state kNoSwapCopy fits neither branch and stays resident.
      if (h->state == QonZMemVirtualHandle::kInSwap) {
        // Remembers where a clean page was found, so that the next lazy scan starts there instead
        // of passing the modified pages behind it again.
        scanPosition_ = i;
        block = Take(h);
      } else if (h->state == QonZMemVirtualHandle::kModified && !cleanOnly) {
        // The write runs without the list's byte. The page keeps its place:
        // only its section (held here) and evictions (this thread) move it.
        QonZSpinLockRelease(&residentLock_);
        int16_t st = s->WriteOut(h);
        QonZSpinLockTake(&residentLock_);
        // If the write failed the page keeps its block and the scan goes on towards the front.
        if (st == 0) block = Take(h);
      }
    }
    s->lock_.Unlock();
  }
  QonZSpinLockRelease(&residentLock_);
  return block;
}

// Relies on the manager's lock held by AllocRealMem, which also guards scanPosition_ and
// prepared_.
void* QonZMemVirtualManager::EvictOne() {
  int32_t n;
  {
    QonZSpinLockGuard g(&residentLock_);
    n = resident_.GetCount();
  }
  if (n <= 0) return nullptr;
  if (scanPosition_ < 0 || scanPosition_ >= n || !prepared_) {
    scanPosition_ = n - 1;
  } else if (void* b = Scan(n - 1, true, 1)) {
    return b;  // the least recently used page is clean and free to go
  }
  int32_t start = scanPosition_;
  bool lazy = prepared_;
  // Once the remembered position has left the last third of the list, the scan restarts at the
  // tail and accepts modified pages, so that recently used clean pages are not used up first. With
  // 9 pages the bound is 6: positions 6 to 8 continue lazily, while 5 restarts at 8.
  if (scanPosition_ < 2 * n / 3) {
    start = n - 1;
    lazy = false;
  }
  void* block = Scan(start, lazy, INT32_MAX);
  // No clean page could go, so a second pass from the tail pays for writing one out.
  if (!block && lazy) block = Scan(n - 1, false, INT32_MAX);
  return block;
}

int16_t QonZMemVirtualManager::ModifyRealMem(int32_t newCount) {
  QonZRecursiveLockGuard guard(&lock_);
  if (!initialised_) return QON_VM_NOT_INIT;
  const bool shrink = newCount < pool_.GetBlockCount();
  std::vector<QonZMemVirtual*> held;
  auto releaseSections = [&held] {
    for (QonZMemVirtual* s : held) s->lock_.Unlock();
  };
  // Growth that cannot move blocks skips all this; held stays empty and releaseSections has
  // nothing to undo.
  if (pool_.MayMove() || shrink) {
    // Blocks may move or go: every section must stand still, and no page
    // may be locked. Sections are only tried, as the order forbids waiting.
    bool busy = false;
    {
      QonZSpinLockGuard g(&sectionsLock_);
      for (QonZListElement* e = sections_.GetHead(); e && e != sections_.End(); e = e->next) {
        auto* s = static_cast<QonZMemVirtual*>(e);
        if (!s->lock_.TryLock()) {
          busy = true;
          break;
        }
        held.push_back(s);
      }
    }
    if (!busy) {
      QonZSpinLockGuard g(&residentLock_);
      for (QonZListElement* e = resident_.GetHead(); e && e != resident_.End(); e = e->next)
        if (static_cast<QonZMemVirtualHandle*>(e)->lockCount != 0) busy = true;
    }
    if (busy) {
      // Nothing has been changed yet, so unlocking the sections tried so far is enough.
      releaseSections();
      return QON_VM_RESIZE_REFUSED;
    }
  }
  if (shrink) {
    // Pages in blocks beyond the new end are dropped from memory, not moved to lower blocks: going
    // from 10 blocks to 6 evicts those at indexes 6 to 9. Each round searches from the head again,
    // as the list lock is released for the write.
    for (;;) {
      QonZMemVirtualHandle* h = nullptr;
      {
        QonZSpinLockGuard g(&residentLock_);
        for (QonZListElement* e = resident_.GetHead(); e && e != resident_.End() && !h; e = e->next) {
          auto* c = static_cast<QonZMemVirtualHandle*>(e);
          if (pool_.IndexOf(c->memory) >= newCount) h = c;
        }
      }
      if (!h) break;
      if (h->state == QonZMemVirtualHandle::kModified) {
        int16_t st = h->section->WriteOut(h);
        // The pool keeps its size, but pages dropped in earlier rounds stay out of memory.
        if (st != 0) {
          releaseSections();
          return st;
        }
      }
      void* block;
      {
        QonZSpinLockGuard g(&residentLock_);
        block = Take(h);
      }
      pool_.FreeBlock(block);
    }
  }
  int16_t st = pool_.Resize(newCount);
  // The blocks have moved, so each resident page gets its new address while the sections are still
  // locked; unlocking earlier would let them use the old ones.
  if (st == 1) {
    QonZSpinLockGuard g(&residentLock_);
    for (QonZListElement* e = resident_.GetHead(); e && e != resident_.End(); e = e->next) {
      auto* h = static_cast<QonZMemVirtualHandle*>(e);
      h->memory = pool_.Translate(h->memory);
    }
  }
  releaseSections();
  return st;
}

// Takes effect when AllocRealMem next finds the pool full; a step of 0 or less turns growth off.
void QonZMemVirtualManager::SetAutoExpand(int32_t step, int32_t limit) {
  QonZRecursiveLockGuard guard(&lock_);
  autoExpandStep_ = step;
  autoExpandLimit_ = limit;
}

int32_t QonZMemVirtualManager::GetAutoExpandStep() const {
  QonZRecursiveLockGuard guard(&lock_);
  return autoExpandStep_;
}

// Can be lower than the value set, since AllocRealMem reduces it to fit the available memory.
int32_t QonZMemVirtualManager::GetAutoExpandLimit() const {
  QonZRecursiveLockGuard guard(&lock_);
  return autoExpandLimit_;
}

// Chooses how EvictOne works: when true it looks for clean pages before writing any, when false
// each eviction starts at the tail and writes a modified page if that comes first.
void QonZMemVirtualManager::SetPrepared(bool prepared) {
  QonZRecursiveLockGuard guard(&lock_);
  prepared_ = prepared;
}

bool QonZMemVirtualManager::IsPrepared() const {
  QonZRecursiveLockGuard guard(&lock_);
  return prepared_;
}

bool QonZMemVirtualManager::IsInitialised() const {
  QonZRecursiveLockGuard guard(&lock_);
  return initialised_;
}

int32_t QonZMemVirtualManager::GetSectionCount() {
  QonZSpinLockGuard g(&sectionsLock_);
  return sections_.GetCount();
}

// A snapshot: the count can change as soon as the list lock is released.
int32_t QonZMemVirtualManager::GetResidentCount() {
  QonZSpinLockGuard g(&residentLock_);
  return resident_.GetCount();
}

int32_t QonZMemVirtualManager::GetScanPosition() {
  QonZRecursiveLockGuard guard(&lock_);
  return scanPosition_;
}
