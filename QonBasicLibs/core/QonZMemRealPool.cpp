// Block pool with a bit array and a search hint.
#include "QonBasicLibs/core/QonZMemRealPool.h"

#include <cstring>

#include "QonBasicLibs/core/QonZMemVirtualStatus.h"
#include "QonBasicLibs/core/QonZSpinLock.h"

// Cuts one allocation into equal blocks and keeps one bit per block in an array of 32-bit words.
// Init fixes the geometry, AllocBlock sets a bit and commits the block, and FreeBlock clears the
// bit and decommits. Resize may move the whole allocation, after which Translate maps addresses
// from before the move. BytesFor, AlignedBase and IndexOfLocked run with the one-byte lock already
// held by their callers.
size_t QonZMemRealPool::BytesFor(int32_t count) const {
  return static_cast<size_t>(count + (aligned_ ? 1 : 0)) * static_cast<size_t>(blockSize_);
}

char* QonZMemRealPool::AlignedBase(void* raw) const {
  uintptr_t r = reinterpret_cast<uintptr_t>(raw);
  if (aligned_) {
    uintptr_t size = static_cast<uintptr_t>(blockSize_);
    // Rounds up by division, so the block size need not be a power of two: with size 12, address
    // 100 becomes 111 / 12 * 12 = 108.
    r = (r + size - 1) / size * size;
  }
  return reinterpret_cast<char*>(r);
}

int16_t QonZMemRealPool::Init(int32_t blockSize, int32_t blockCount, QonZMemAlloc* allocator, bool aligned) {
  QonZSpinLockGuard guard(&lock_);
  // The upper limits keep the rounding of the size below and the count + 1 in BytesFor within
  // int32_t.
  if (raw_ || blockSize <= 0 || blockCount <= 0 || blockSize > INT32_MAX - 3 ||
      blockCount == INT32_MAX)
    return QON_VM_POOL_REFUSED;
  blockSize_ = (blockSize + 3) & ~3;
  aligned_ = aligned;
  allocator_ = allocator ? allocator : &embedded_;
  raw_ = allocator_->Alloc(BytesFor(blockCount));
  if (!raw_) {
    blockSize_ = 0;
    return QON_VM_POOL_REFUSED;
  }
  base_ = AlignedBase(raw_);
  // Equal bases make Translate return addresses unchanged until a move.
  previousBase_ = base_;
  blockCount_ = blockCount;
  inUse_ = 0;
  hint_ = 0;
  // One word covers 32 blocks, so 33 blocks take (33 + 31) / 32 = 2 words.
  used_.assign((static_cast<size_t>(blockCount) + 31) / 32, 0);
  return 0;
}

void QonZMemRealPool::Term() {
  QonZSpinLockGuard guard(&lock_);
  if (raw_) allocator_->Free(raw_);
  // A null raw_ marks the pool as empty, so a second Term, such as the destructor's, frees
  // nothing.
  raw_ = nullptr;
  base_ = previousBase_ = nullptr;
  blockSize_ = blockCount_ = inUse_ = hint_ = 0;
  used_.clear();
}

void* QonZMemRealPool::AllocBlock() {
  char* block = nullptr;
  int32_t index = -1;
  {
    QonZSpinLockGuard guard(&lock_);
    if (!raw_ || inUse_ >= blockCount_) return nullptr;
    // The search wraps and tries each block once: with hint 3 and 5 blocks the order is 3, 4, 0,
    // 1, 2.
    for (int32_t k = 0; k < blockCount_; ++k) {
      int32_t i = hint_ + k;
      if (i >= blockCount_) i -= blockCount_;
      // Block 37 is bit 5 of word 1.
      if (!(used_[i >> 5] & (1u << (i & 31)))) {
        index = i;
        break;
      }
    }
    if (index < 0) return nullptr;
    used_[index >> 5] |= 1u << (index & 31);
    hint_ = index;
    ++inUse_;
    block = base_ + static_cast<size_t>(index) * blockSize_;
    if (allocator_->Commit(block, static_cast<size_t>(blockSize_))) return block;
    // A block that could not be committed is unmarked again, so inUse_ counts only blocks that
    // callers hold.
    used_[index >> 5] &= ~(1u << (index & 31));
    --inUse_;
  }
  return nullptr;
}

int32_t QonZMemRealPool::IndexOfLocked(const void* address) const {
  if (!raw_ || !address) return -1;
  const char* p = static_cast<const char*>(address);
  // Tested before the subtraction, which would turn a negative distance into a huge size_t.
  if (p < base_) return -1;
  size_t off = static_cast<size_t>(p - base_);
  // An address inside a block is refused too: with 4096-byte blocks, offset 4100 gives -1.
  if (off % static_cast<size_t>(blockSize_) != 0) return -1;
  size_t i = off / static_cast<size_t>(blockSize_);
  return i < static_cast<size_t>(blockCount_) ? static_cast<int32_t>(i) : -1;
}

int32_t QonZMemRealPool::IndexOf(const void* address) const {
  QonZSpinLockGuard guard(&lock_);
  return IndexOfLocked(address);
}

void QonZMemRealPool::FreeBlock(void* address) {
  QonZSpinLockGuard guard(&lock_);
  int32_t i = IndexOfLocked(address);
  // A second free of the same block finds its bit clear and leaves inUse_ alone.
  if (i < 0 || !(used_[i >> 5] & (1u << (i & 31)))) return;
  used_[i >> 5] &= ~(1u << (i & 31));
  --inUse_;
  if (hint_ > i) hint_ = i;
  allocator_->Decommit(address, static_cast<size_t>(blockSize_));
}

int64_t QonZMemRealPool::DiscardFreeBlocks() {
  QonZSpinLockGuard guard(&lock_);
  if (!raw_) return 0;
  const auto used = [this](int32_t i) { return (used_[size_t(i) >> 5] & (1u << (i & 31))) != 0; };
  int64_t bytes = 0;
  // Runs of free blocks, each in one call: the pages at a run's ends that
  // a block in use shares stay.
  for (int32_t i = 0; i < blockCount_;) {
    // With blocks 0 and 3 of 5 in use, the runs are 1 to 2 and 4 alone: two Discard calls, and
    // three block sizes are returned.
    if (used(i)) {
      ++i;
      continue;
    }
    int32_t end = i + 1;
    while (end < blockCount_ && !used(end)) ++end;
    const size_t length = static_cast<size_t>(end - i) * static_cast<size_t>(blockSize_);
    allocator_->Discard(base_ + static_cast<size_t>(i) * blockSize_, length);
    bytes += static_cast<int64_t>(length);
    i = end;
  }
  return bytes;
}

int16_t QonZMemRealPool::Resize(int32_t blockCount) {
  QonZSpinLockGuard guard(&lock_);
  if (!raw_) return QON_VM_NOT_INIT;
  if (blockCount <= 0 || blockCount == INT32_MAX) return QON_VM_RESIZE_REFUSED;
  // Blocks are not compacted, so a single block in use near the end stops a shrink past it. When
  // growing, the loop does not run.
  for (int32_t i = blockCount; i < blockCount_; ++i)
    if (used_[i >> 5] & (1u << (i & 31))) return QON_VM_RESIZE_REFUSED;
  const size_t oldOffset = static_cast<size_t>(base_ - static_cast<char*>(raw_));
  void* raw = allocator_->Realloc(raw_, BytesFor(blockCount));
  if (!raw) return QON_VM_RESIZE_REFUSED;
  int16_t result = 0;
  if (raw != raw_) {
    char* base = AlignedBase(raw);
    // The allocator copied the bytes at the old offset from the start; when
    // the new start needs another offset to align, the blocks move with it.
    size_t newOffset = static_cast<size_t>(base - static_cast<char*>(raw));
    size_t keep = static_cast<size_t>(blockCount < blockCount_ ? blockCount : blockCount_) * blockSize_;
    // With 64-byte blocks, a start at 16 has offset 48 and a new start at 160 has offset 32, so
    // the bytes go from 208 to 192. The ranges can overlap, hence memmove.
    if (newOffset != oldOffset) std::memmove(base, static_cast<char*>(raw) + oldOffset, keep);
    if (inUse_ > 0) {
      previousBase_ = base_;
      result = 1;
    } else {
      // With no block in use there is no address to carry over, so the move is not reported.
      previousBase_ = base;
    }
    raw_ = raw;
    base_ = base;
  }
  // Bits past the old count in the last word are already clear, because a shrink is refused while
  // one of them is set.
  used_.resize((static_cast<size_t>(blockCount) + 31) / 32, 0);
  blockCount_ = blockCount;
  hint_ = 0;
  return result;
}

void* QonZMemRealPool::Translate(void* address) const {
  QonZSpinLockGuard guard(&lock_);
  if (!address) return nullptr;
  // Unsigned wraparound makes moves to lower addresses work as well: 1000 with previous base 800
  // and new base 200 becomes 400.
  uintptr_t moved = reinterpret_cast<uintptr_t>(address) + reinterpret_cast<uintptr_t>(base_) -
                    reinterpret_cast<uintptr_t>(previousBase_);
  return reinterpret_cast<void*>(moved);
}

bool QonZMemRealPool::MayMove() const { return allocator_ ? allocator_->MayMove() : true; }

bool QonZMemRealPool::HasMemory() const {
  QonZSpinLockGuard guard(&lock_);
  return raw_ != nullptr;
}
int32_t QonZMemRealPool::GetBlockSize() const {
  QonZSpinLockGuard guard(&lock_);
  return blockSize_;
}
int32_t QonZMemRealPool::GetBlockCount() const {
  QonZSpinLockGuard guard(&lock_);
  return blockCount_;
}
int32_t QonZMemRealPool::GetInUse() const {
  QonZSpinLockGuard guard(&lock_);
  return inUse_;
}
int32_t QonZMemRealPool::GetFreeBlocks() const {
  QonZSpinLockGuard guard(&lock_);
  return blockCount_ - inUse_;
}
