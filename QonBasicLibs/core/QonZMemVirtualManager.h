// The virtual memory: a real-memory pool of equal blocks shared by swap
// sections, and the list of resident pages, most recently used first. When
// the pool is full it grows by autoExpandStep blocks up to AutoExpandLimit,
// or else gives up the least recently used unlocked page, writing it to its
// swap file first when it was modified.
//
// Lock order: a section's lock, then the manager's recursive lock (pool
// growth, eviction, the sections list), then the one-byte locks of the lists
// and of the pool, each held for a single list or bit-array operation. While
// the manager's lock is held, other sections' locks are only ever tried, never
// waited for: a page whose section is busy is passed over.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZMemRealPool.h"
#include "QonBasicLibs/core/QonZMemVirtual.h"
#include "QonBasicLibs/core/QonZSpinLock.h"

class QonZMemVirtualManager {
public:
  QonZMemVirtualManager() = default;
  ~QonZMemVirtualManager();
  QonZMemVirtualManager(const QonZMemVirtualManager&) = delete;
  QonZMemVirtualManager& operator=(const QonZMemVirtualManager&) = delete;

  // Sets up the pool of blockCount blocks aligned to blockSize through the
  // allocator (null: the heap); clears prepared, autoExpandStep and
  // AutoExpandLimit. -10305 when initialised already, or the pool's status.
  int16_t Init(int32_t blockSize, int32_t blockCount, QonZMemAlloc* allocator);
  // Deletes every section and gives the pool back. -10306 when not initialised.
  int16_t Term();

  // A new, initialised section appended to the list, or null.
  QonZMemVirtual* CreateSection(int32_t initialHandles, const char* baseName, QonZMemVirtualFileIO* fileIO,
                                int32_t growStep, int32_t largestCount);
  // Ends and deletes a section: -10306, -10307 when not in the list, or the
  // status of its end.
  int16_t DeleteSection(QonZMemVirtual* section);

  // A block for a page: a free one, one from growth, or one given up by the
  // least recently used page that may go; null when none can be had.
  void* AllocRealMem();
  // Resizes the pool: 0, 1 when its memory moved, -10306, -10323 while
  // pages are locked (or any section is busy) and blocks could move, or the
  // failure of writing back a page beyond a smaller end.
  int16_t ModifyRealMem(int32_t newCount);

  // Growth settings and the prepared flag belong to the owner.
  void SetAutoExpand(int32_t step, int32_t limit);
  int32_t GetAutoExpandStep() const;
  int32_t GetAutoExpandLimit() const;
  void SetPrepared(bool prepared);
  bool IsPrepared() const;
  bool IsInitialised() const;
  int32_t GetBlockSize() const { return pool_.GetBlockSize(); }
  int32_t GetSectionCount();
  int32_t GetResidentCount();
  int32_t GetScanPosition();
  const QonZMemRealPool& GetPool() const { return pool_; }
  // The memory of the pool's free blocks back to the system at once (their
  // pages are lazily decommitted otherwise, kept until the system needs
  // them); the bytes of the free blocks.
  int64_t DiscardFreeMemory() { return pool_.DiscardFreeBlocks(); }

private:
  friend class QonZMemVirtual;

  // Resident list helpers (its byte lock only).
  void AddResidentFront(QonZMemVirtualHandle* h);
  void MoveResidentFront(QonZMemVirtualHandle* h);
  void RemoveResident(QonZMemVirtualHandle* h);
  // Returns a block to the pool under the manager's lock.
  void FreeRealMem(void* block);
  // Gives up one resident page; its block, or null.
  void* EvictOne();
  // One eviction scan of at most maxSteps pages from index start towards
  // the front; cleanOnly passes modified pages over.
  void* Scan(int32_t start, bool cleanOnly, int32_t maxSteps);
  // Takes handle h (its section locked by the caller, the resident byte held).
  void* Take(QonZMemVirtualHandle* h);
  bool ListedSection(QonZMemVirtual* s);


  QonZMemRealPool pool_;
  QonZList sections_;
  uint8_t sectionsLock_ = 0;
  QonZList resident_;
  uint8_t residentLock_ = 0;
  int32_t autoExpandStep_ = 0;
  int32_t autoExpandLimit_ = 0;
  int32_t scanPosition_ = 0;
  bool initialised_ = false;
  bool prepared_ = false;
  mutable QonZRecursiveSpinLock lock_;
};
