// Real-memory pool of the virtual memory: one allocation of equal blocks with
// a bit array of the blocks handed out. The memory comes from an allocation
// object, which commits each block as it is handed out and decommits it when
// it comes back. A one-byte lock guards the fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZMemAlloc.h"

class QonZMemRealPool {
public:
  QonZMemRealPool() = default;
  ~QonZMemRealPool() { Term(); }
  QonZMemRealPool(const QonZMemRealPool&) = delete;
  QonZMemRealPool& operator=(const QonZMemRealPool&) = delete;

  // -10301 when set up already, for a size or count of 0, or without memory.
  // The block size is raised to a multiple of 4. Aligned pools place the first
  // block at a multiple of the block size (one block more is allocated).
  // Without an allocator the embedded heap allocator is used.
  int16_t Init(int32_t blockSize, int32_t blockCount, QonZMemAlloc* allocator, bool aligned);
  // Gives the memory back; the pool is empty afterwards.
  void Term();

  // A free block, searched from the last one handed out, committed; null
  // when all are in use or the allocator cannot commit it.
  void* AllocBlock();
  // Decommits a block and marks it free; null, outside or free addresses
  // are ignored.
  void FreeBlock(void* address);
  // Hands the memory of every free block back to the system at once
  // (through the allocator's Discard), where freeing left it to the
  // system's need; the bytes of the free blocks handed back.
  int64_t DiscardFreeBlocks();
  // New block count: -10306 without memory; -10323 when blocks at or beyond a
  // smaller count are in use or the allocator cannot resize. 1 when the blocks
  // in use moved (see Translate), else 0.
  int16_t Resize(int32_t blockCount);
  // An address of the memory before the last move, at its new place.
  void* Translate(void* address) const;
  bool MayMove() const;

  bool HasMemory() const;
  int32_t GetBlockSize() const;
  int32_t GetBlockCount() const;
  int32_t GetInUse() const;
  int32_t GetFreeBlocks() const;
  bool IsAligned() const { return aligned_; }
  // Index of the block at address, or -1 outside the pool.
  int32_t IndexOf(const void* address) const;
  QonZMemAlloc* GetAllocator() const { return allocator_; }

private:
  size_t BytesFor(int32_t count) const;
  char* AlignedBase(void* raw) const;
  int32_t IndexOfLocked(const void* address) const;

  mutable uint8_t lock_ = 0;
  void* raw_ = nullptr;
  char* base_ = nullptr;
  int32_t blockSize_ = 0;
  int32_t blockCount_ = 0;
  int32_t inUse_ = 0;
  int32_t hint_ = 0;
  std::vector<uint32_t> used_;  // bit i set while block i is handed out
  QonZMemAlloc* allocator_ = nullptr;
  QonZMemAlloc embedded_;
  char* previousBase_ = nullptr;
  bool aligned_ = false;
};
