// Page table, copy on write and swap-file transfers of one section.
#include "QonBasicLibs/core/QonZMemVirtual.h"

#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZMemChecksum.h"
#include "QonBasicLibs/core/QonZMemVirtualManager.h"
#include "QonBasicLibs/core/QonZMemVirtualStatus.h"
#include "QonBasicLibs/core/QonZPairArray.h"

using Handle = QonZMemVirtualHandle;

// Keeps a table of reference-counted pages whose contents sit in a pool block, in the swap file or
// in both. Lock calls bring a page in through MakeResident. A modifying UnlockWrite sets
// kModified, WriteOut turns that into kInSwap once the file holds the bytes, and modifiedCount_
// follows both changes. Public calls use one another, as UnlockWrite does with AllocHandle and
// Release, so the section's lock must be recursive. Init has to succeed before pages can be used,
// and Term or the destructor gives everything back.
QonZMemVirtual::QonZMemVirtual(QonZMemVirtualManager* manager) : manager_(manager) {}

QonZMemVirtual::~QonZMemVirtual() {
  if (handles_) Term();
}

int16_t QonZMemVirtual::Init(int32_t initialHandles, const char* baseName, QonZMemVirtualFileIO* fileIO,
                             int32_t growStep, int32_t largestCount) {
  QonZRecursiveLockGuard guard(&lock_);
  if (handles_ || !baseName || initialHandles < 0) return QON_VM_FILE_OPEN_FAILED;
  path0_ = std::string(baseName) + ".vm0";
  path1_ = std::string(baseName) + ".vm1";
  blockSize_ = manager_->GetBlockSize();
  handleCount_ = initialHandles;
  // The table gets its full capacity at once, and growth in AllocHandle only raises handleCount_.
  // Handle pointers therefore stay valid, such as h in UnlockWrite across its AllocHandle call.
  handleCapacity_ = initialHandles > largestCount ? initialHandles : largestCount;
  usedHandles_ = allocHint_ = writeBackCursor_ = prefetchCursor_ = 0;
  modifiedCount_.store(0, std::memory_order_relaxed);
  growStep_ = growStep;
  handles_.reset(new (std::nothrow) Handle[handleCapacity_ > 0 ? handleCapacity_ : 1]);
  if (!handles_) return QON_VM_OUT_OF_MEMORY;
  // Handles beyond handleCount_ get their section here too, because AllocHandle does not set it
  // when growth brings them into use.
  for (int32_t i = 0; i < handleCapacity_; ++i) handles_[i].section = this;
  fileIO_ = fileIO ? fileIO : &embeddedFileIO_;
  int16_t st = fileIO_->Create(path0_.c_str(), Offset(handleCount_));
  if (st != 0) {
    // Without a table the destructor skips Term, so a failed Init leaves nothing to undo.
    handles_.reset();
    fileIO_ = nullptr;
  }
  return st;
}

int16_t QonZMemVirtual::Term() {
  QonZRecursiveLockGuard guard(&lock_);
  // A null table means the section is not set up, so a repeated call returns 0.
  if (!handles_) return 0;
  int16_t st = 0;
  if (fileIO_) {
    if (fileIO_->IsOpen()) fileIO_->Close();
    st = fileIO_->DeleteFile(path0_.c_str());
    if (plat::PathExistsNoFollow(path1_.c_str())) fileIO_->DeleteFile(path1_.c_str());
    fileIO_ = nullptr;
  }
  {
    // Blocks go back under the manager's lock, so no pool move runs meanwhile.
    QonZRecursiveLockGuard mg(&manager_->lock_);
    for (int32_t i = 0; i < handleCapacity_; ++i) {
      Handle& h = handles_[i];
      if (!h.memory) continue;
      // The handle leaves the resident list first, so the list does not name a page whose block is
      // already back in the pool.
      manager_->RemoveResident(&h);
      manager_->FreeRealMem(h.memory);
      h.memory = nullptr;
    }
  }
  handles_.reset();
  handleCount_ = handleCapacity_ = usedHandles_ = 0;
  modifiedCount_.store(0, std::memory_order_relaxed);
  return st;
}

uint64_t QonZMemVirtual::Offset(int32_t index) const {
  // Both factors are widened before multiplying, so offsets above 4 GB come out right: page 70000
  // with 65536-byte blocks starts at 4587520000.
  return static_cast<uint64_t>(index) * static_cast<uint64_t>(blockSize_);
}

Handle* QonZMemVirtual::Used(int32_t index) {
  // The limit is handleCount_ and not the capacity, since the swap file has been sized only for
  // the handles below it.
  if (!handles_ || index < 0 || index >= handleCount_) return nullptr;
  Handle* h = &handles_[index];
  return h->refCount > 0 ? h : nullptr;
}

bool QonZMemVirtual::GetHandleInfo(int32_t index, QonZMemVirtualHandle* out) {
  QonZRecursiveLockGuard guard(&lock_);
  // Only the index is checked, so a free handle is reported as well, with a reference count of 0.
  if (!handles_ || index < 0 || index >= handleCount_ || !out) return false;
  const Handle& h = handles_[index];
  out->refCount = h.refCount;
  out->memory = h.memory;
  out->section = h.section;
  out->checksum = h.checksum;
  out->lockCount = h.lockCount;
  out->state = h.state;
  out->lockMode = h.lockMode;
  out->spare = h.spare;
  return true;
}

uint8_t QonZMemVirtual::GetBlockClass(int32_t index) {
  QonZRecursiveLockGuard guard(&lock_);
  const Handle* h = Used(index);
  return h ? h->spare : 0;
}

int16_t QonZMemVirtual::SetBlockClass(int32_t index, uint8_t blockClass) {
  QonZRecursiveLockGuard guard(&lock_);
  Handle* h = Used(index);
  if (!h) return QON_VM_BAD_INDEX;
  // A class taken while a writer holds the page may be of half-written
  // bytes: it is not kept.
  const bool known = blockClass >= 1 && blockClass <= 3 && h->lockMode != Handle::kWriteLocked;
  h->spare = known ? blockClass : 0;
  return 0;
}

int32_t QonZMemVirtual::AllocHandle() {
  QonZRecursiveLockGuard guard(&lock_);
  if (!handles_) return QON_VM_NO_HANDLE;
  for (;;) {
    // The search starts at the handle given out last and wraps, so each handle is looked at once
    // before the table grows.
    for (int32_t k = 0; k < handleCount_; ++k) {
      int32_t i = allocHint_ + k;
      if (i >= handleCount_) i -= handleCount_;
      Handle& h = handles_[i];
      if (h.refCount != 0) continue;
      h.refCount = 1;
      h.state = Handle::kNoSwapCopy;
      h.lockMode = Handle::kUnlocked;
      h.lockCount = 0;
      h.checksum = 0;
      h.spare = 0;
      std::atomic_ref<int32_t>(usedHandles_).fetch_add(1, std::memory_order_relaxed);
      allocHint_ = i;
      return i;
    }
    if (growStep_ <= 0 || handleCount_ >= handleCapacity_) return QON_VM_NO_HANDLE;
    // The sum is taken in 64 bits so it cannot overflow, then cut to the capacity: 90 handles and
    // a step of 20 with capacity 100 give 100.
    int64_t grown = static_cast<int64_t>(handleCount_) + growStep_;
    int32_t newCount = grown > handleCapacity_ ? handleCapacity_ : static_cast<int32_t>(grown);
    // The file grows before the count, so a refused size leaves the table as it was.
    if (fileIO_->SetSize(Offset(newCount)) != 0) return QON_VM_NO_HANDLE;
    // The first new handle is free, so the next pass takes it at once.
    allocHint_ = handleCount_;
    handleCount_ = newCount;
  }
}

int32_t QonZMemVirtual::AddRef(int32_t index) {
  QonZRecursiveLockGuard guard(&lock_);
  Handle* h = Used(index);
  if (!h) return QON_VM_BAD_INDEX;
  ++h->refCount;
  return index;
}

int16_t QonZMemVirtual::Release(int32_t index) {
  QonZRecursiveLockGuard guard(&lock_);
  Handle* h = Used(index);
  if (!h) return QON_VM_BAD_INDEX;
  if (h->refCount > 1) {
    --h->refCount;
    return 0;
  }
  h->lockCount = 0;
  h->lockMode = Handle::kUnlocked;
  // Unsaved contents are dropped with the page, which then no longer counts as waiting to be
  // written.
  if (h->state == Handle::kModified) modifiedCount_.fetch_sub(1, std::memory_order_relaxed);
  h->state = Handle::kNoSwapCopy;
  if (h->memory) {
    QonZRecursiveLockGuard mg(&manager_->lock_);
    manager_->RemoveResident(h);
    manager_->FreeRealMem(h->memory);
    h->memory = nullptr;
  }
  h->checksum = 0;
  h->spare = 0;
  std::atomic_ref<int32_t>(usedHandles_).fetch_sub(1, std::memory_order_relaxed);
  h->refCount = 0;
  return 0;
}

// Runs under the section's lock. A page already in memory is only moved to the front of the
// resident list; otherwise it gets a block, filled from the swap file when there is something to
// read.
bool QonZMemVirtual::MakeResident(Handle* h) {
  if (h->memory) {
    manager_->MoveResidentFront(h);
    return true;
  }
  void* block = manager_->AllocRealMem();
  if (!block) return false;
  h->memory = block;
  // A page in state kNoSwapCopy has nothing in the file yet, so no read is made for it.
  if (h->state != Handle::kNoSwapCopy &&
      fileIO_->Read(block, static_cast<uint32_t>(blockSize_), Offset(IndexOf(h))) != 0) {
    h->memory = nullptr;
    manager_->FreeRealMem(block);
    return false;
  }
  // Listed only after the read has succeeded, so the failure path above has nothing to unlink.
  manager_->AddResidentFront(h);
  return true;
}

void* QonZMemVirtual::LockRead(int32_t index) {
  QonZRecursiveLockGuard guard(&lock_);
  Handle* h = Used(index);
  // 65535 is the highest lock count accepted, so the increment below cannot go past it.
  if (!h || h->lockCount == UINT16_MAX || !MakeResident(h)) return nullptr;
  ++h->lockCount;
  // A reader joining a writer does not weaken the write lock.
  if (h->lockMode != Handle::kWriteLocked) h->lockMode = Handle::kReadLocked;
  return h->memory;
}

void QonZMemVirtual::EndLock(Handle* h) {
  // The mode changes only when the last lock ends. If a writer leaves while a reader remains, the
  // count is 1 and the mode is still kWriteLocked.
  if (--h->lockCount == 0) h->lockMode = Handle::kUnlocked;
}

int16_t QonZMemVirtual::UnlockRead(int32_t index) {
  QonZRecursiveLockGuard guard(&lock_);
  Handle* h = Used(index);
  if (!h || h->lockCount == 0) return QON_VM_BAD_INDEX;
  EndLock(h);
  return 0;
}

void* QonZMemVirtual::LockWrite(int32_t index, bool noCopy) {
  QonZRecursiveLockGuard guard(&lock_);
  Handle* h = Used(index);
  if (!h || h->lockCount == UINT16_MAX || !MakeResident(h)) return nullptr;
  // Kept for the failure path below, which has to put the mode of earlier lock holders back.
  const uint8_t oldMode = h->lockMode;
  ++h->lockCount;
  h->lockMode = Handle::kWriteLocked;
  if (h->refCount == 1) return h->memory;
  // Shared: the writer gets a private copy (copy on write). The page itself
  // is locked now, so it can neither be given up nor moved meanwhile.
  void* copy = manager_->AllocRealMem();
  if (!copy) {
    --h->lockCount;
    // For a page that had one read lock, the count returns to 1 and the mode to kReadLocked.
    h->lockMode = h->lockCount ? oldMode : static_cast<uint8_t>(Handle::kUnlocked);
    return nullptr;
  }
  if (!noCopy) std::memcpy(copy, h->memory, static_cast<size_t>(blockSize_));
  return copy;
}

int16_t QonZMemVirtual::UnlockWrite(int32_t* index, void* address, bool modified) {
  QonZRecursiveLockGuard guard(&lock_);
  Handle* h = index ? Used(*index) : nullptr;
  if (!h || h->lockCount == 0 || h->lockMode != Handle::kWriteLocked) return QON_VM_BAD_INDEX;
  // Whether the writer got the page's own block or a private copy decides,
  // not the reference count now: it may have changed since LockWrite.
  if (address == h->memory || !address) {
    if (modified) {
      // Counted only on the change into kModified, so a page written twice before it is saved
      // counts once.
      if (h->state != Handle::kModified) modifiedCount_.fetch_add(1, std::memory_order_relaxed);
      h->state = Handle::kModified;
      // The cached sum and the block class described the old bytes.
      h->checksum = 0;
      h->spare = 0;
      manager_->MoveResidentFront(h);
    }
    EndLock(h);
    return 0;
  }
  if (!modified) {
    manager_->FreeRealMem(address);
    EndLock(h);
    return 0;
  }
  int32_t n = AllocHandle();
  // The copy still belongs to the caller here, who can call again, or pass modified as false to
  // have it dropped.
  if (n < 0) return static_cast<int16_t>(n);
  Handle* fresh = &handles_[n];
  if (fresh->memory) {  // a new page owns no block; kept for safety
    manager_->RemoveResident(fresh);
    manager_->FreeRealMem(fresh->memory);
  }
  // The new page takes over the private copy as its block, so nothing is copied back.
  fresh->memory = address;
  fresh->state = Handle::kModified;
  modifiedCount_.fetch_add(1, std::memory_order_relaxed);
  fresh->checksum = 0;
  fresh->spare = 0;
  manager_->AddResidentFront(fresh);
  const int32_t old = *index;
  // The lock ends before the reference goes. Other holders may have released the page since
  // LockWrite, and if this is the last reference, Release sets the lock count to 0, which EndLock
  // would then decrement.
  EndLock(h);
  Release(old);
  *index = n;
  return 0;
}

// Neither allocates a block nor touches the resident list. Prefetch attaches a block first, calls
// this to fill it and lists the page afterwards.
int16_t QonZMemVirtual::PageIn(int32_t index) {
  QonZRecursiveLockGuard guard(&lock_);
  Handle* h = Used(index);
  if (!h) return QON_VM_BAD_INDEX;
  if (h->lockCount) return QON_VM_PAGE_LOCKED;
  if (!h->memory) return QON_VM_NO_BLOCK;
  return fileIO_->Read(h->memory, static_cast<uint32_t>(blockSize_), Offset(index));
}

// Expects a modified page with a block, because the modified count is lowered without a further
// check. The state changes only after a successful write, so a failed page stays modified for a
// later attempt. The block stays attached.
int16_t QonZMemVirtual::WriteOut(Handle* h) {
  int16_t st = fileIO_->Write(h->memory, static_cast<uint32_t>(blockSize_), Offset(IndexOf(h)));
  if (st != 0) return st;
  h->state = Handle::kInSwap;
  modifiedCount_.fetch_sub(1, std::memory_order_relaxed);
  return 0;
}

int16_t QonZMemVirtual::PageOut(int32_t index) {
  QonZRecursiveLockGuard guard(&lock_);
  Handle* h = Used(index);
  if (!h) return QON_VM_BAD_INDEX;
  if (h->state != Handle::kModified) return QON_VM_NOT_MODIFIED;
  if (h->lockCount) return QON_VM_PAGE_LOCKED;
  if (!h->memory) return QON_VM_NO_BLOCK;
  return WriteOut(h);
}

int32_t QonZMemVirtual::WriteBackModified(int32_t count) {
  QonZRecursiveLockGuard guard(&lock_);
  // The number of pages in use is an upper bound on the modified ones, so this means no limit.
  if (count < 0) count = GetUsedHandles();
  if (count == 0 || handleCount_ <= 0) return 0;
  if (writeBackCursor_ < 0 || writeBackCursor_ >= handleCount_) writeBackCursor_ = 0;
  int32_t written = 0;
  for (int32_t k = 0; k < handleCount_ && written < count; ++k) {
    int32_t i = writeBackCursor_;
    // The cursor moves on before the page is tried, so a locked or failing page cannot hold up the
    // walk. With 5 handles and the cursor at 3, the order is 3, 4, 0, 1, 2.
    writeBackCursor_ = i + 1 < handleCount_ ? i + 1 : 0;
    Handle& h = handles_[i];
    if (h.refCount > 0 && h.state == Handle::kModified && PageOut(i) == 0) ++written;
  }
  return written;
}

int32_t QonZMemVirtual::Prefetch(int32_t count) {
  QonZRecursiveLockGuard guard(&lock_);
  const QonZMemRealPool& pool = manager_->GetPool();
  if (pool.GetFreeBlocks() <= 0 || handleCount_ <= 0) return 0;
  if (count < 0) count = pool.GetFreeBlocks();
  if (prefetchCursor_ < 0 || prefetchCursor_ >= handleCount_) prefetchCursor_ = 0;
  int32_t read = 0;
  for (int32_t k = 0; k < handleCount_ && read < count; ++k) {
    int32_t i = prefetchCursor_;
    prefetchCursor_ = i + 1 < handleCount_ ? i + 1 : 0;
    Handle& h = handles_[i];
    // Only kInSwap promises that the file holds the page's current bytes.
    if (h.refCount <= 0 || h.lockCount || h.memory || h.state != Handle::kInSwap) continue;
    // Reading ahead must never push out a page in use: free blocks only.
    if (pool.GetFreeBlocks() <= 0) break;
    void* block = manager_->AllocRealMem();
    if (!block) break;
    h.memory = block;
    if (PageIn(i) != 0) {
      // The page returns to its swapped-out form and the walk goes on with the next one.
      h.memory = nullptr;
      manager_->FreeRealMem(block);
      continue;
    }
    manager_->AddResidentFront(&h);
    ++read;
  }
  return read;
}

int16_t QonZMemVirtual::FlushFile() {
  QonZMemVirtualFileIO* io = fileIO_;
  return io ? io->Flush() : QON_VM_FILE_NOT_OPEN;
}

uint32_t QonZMemVirtual::GetChecksum(int32_t index, bool compute, bool load) {
  QonZRecursiveLockGuard guard(&lock_);
  Handle* h = Used(index);
  if (!h) return 0;
  // A writer may be changing the bytes (a cached sum is dropped when it
  // ends): nothing is known until it does.
  if (h->lockMode == Handle::kWriteLocked) return 0;
  if (h->checksum || !compute) return h->checksum;
  bool locked = false;
  if (!h->memory) {
    // The read lock loads the page and keeps its block in place while the sum is taken.
    if (!load || !LockRead(index)) return 0;
    locked = true;
  }
  uint32_t sum = QonZMemChecksum(h->memory, static_cast<size_t>(blockSize_));
  if (locked) UnlockRead(index);
  // 0 stands for no cached sum, so a real 0 is stored as 1. Contents with sums 0 and 1 then look
  // alike here, which MergeIfEqual settles by comparing the bytes.
  h->checksum = sum ? sum : 1;
  return h->checksum;
}

int32_t QonZMemVirtual::MergeIfEqual(int32_t a, int32_t b, bool load, QonZPairArray* keys) {
  QonZRecursiveLockGuard guard(&lock_);
  if (!handles_ || a < 0 || b < 0 || a >= handleCount_ || b >= handleCount_) return QON_VM_BAD_INDEX;
  if (a == b) return a;
  // A locked page is in use: its bytes may be changing under a writer, and
  // a reader or writer still holds its block, which the release of the
  // dropped page would free. Such pages are left apart.
  if (handles_[a].lockCount || handles_[b].lockCount) return QON_VM_PAGE_LOCKED;
  // Different sums prove different contents and spare the byte comparison; equal sums prove
  // nothing yet. Two unknown sums are both 0 and also pass.
  if (GetChecksum(a, true, load) != GetChecksum(b, true, load)) return QON_VM_PAGES_DIFFER;
  Handle* ha = &handles_[a];
  Handle* hb = &handles_[b];
  // Two free handles both have sum 0 and pass the test above, so they are caught here.
  if (ha->state == Handle::kNoSwapCopy || hb->state == Handle::kNoSwapCopy || ha->refCount < 1 ||
      hb->refCount < 1)
    return QON_VM_BAD_INDEX;
  // Both stay locked while compared, so loading one cannot push out the other.
  bool lockedA = false, lockedB = false;
  if (load) {
    lockedA = LockRead(a) != nullptr;
    lockedB = LockRead(b) != nullptr;
  }
  // Without load nothing is brought in, so a page that is not resident counts as different.
  bool equal = ha->memory && hb->memory &&
               std::memcmp(ha->memory, hb->memory, static_cast<size_t>(blockSize_)) == 0;
  if (lockedA) UnlockRead(a);
  if (lockedB) UnlockRead(b);
  if (!equal) return QON_VM_PAGES_DIFFER;
  // Only one reference moves. With 3 references on a and 2 on b, a is kept and rises to 4, while b
  // falls to 1 and stays in the table for its other holder.
  const int32_t keep = ha->refCount > hb->refCount ? a : b;
  const int32_t drop = keep == a ? b : a;
  ++handles_[keep].refCount;
  Release(drop);
  if (keys) keys->ReplaceKey(static_cast<uint32_t>(drop), static_cast<uint32_t>(keep));
  return keep;
}
