// One swap section of the virtual memory: a table of reference-counted,
// copy-on-write pages and the swap file that holds them ("<base>.vm0"; the
// name "<base>.vm1" is removed with it at the end). Page i lives at offset
// i x block size. A page's contents are reached through a read or write lock,
// which makes it resident in the manager's real-memory pool; its address
// stays valid until the lock ends.
//
// Every operation but FlushFile takes the section's recursive lock; the
// manager's lock and its list and pool bytes come after it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "QonBasicLibs/core/QonZListElement.h"
#include "QonBasicLibs/core/QonZMemVirtualFileIO.h"
#include "QonBasicLibs/core/QonZMemVirtualHandle.h"
#include "QonBasicLibs/core/QonZSpinLock.h"

class QonZMemVirtualManager;
class QonZPairArray;

class QonZMemVirtual : public QonZListElement {
public:
  explicit QonZMemVirtual(QonZMemVirtualManager* manager);
  ~QonZMemVirtual() override;

  // Names the swap files after baseName, allocates a table of the larger of
  // initialHandles and largestCount free handles (-10003) and creates the
  // swap file at initialHandles pages through fileIO (or the embedded one);
  // a creation failure frees the table and is returned.
  int16_t Init(int32_t initialHandles, const char* baseName, QonZMemVirtualFileIO* fileIO,
               int32_t growStep, int32_t largestCount);
  // Closes and removes the swap files, gives every block back, frees the
  // table. The status of removing the swap file.
  int16_t Term();

  // Index of a new page (reference count 1, no contents, unlocked); grows
  // the table and the swap file by growStep when full. -10316 when none.
  int32_t AllocHandle();
  // The index, or -10302 for a bad index or a free handle.
  int32_t AddRef(int32_t index);
  // Drops a reference; the last one frees the page and its block. 0 or -10302.
  int16_t Release(int32_t index);

  // The page's contents, resident and read-locked; null for a bad index, a
  // free handle or when no real memory can be had (nothing changes then).
  void* LockRead(int32_t index);
  // Ends one read or write lock. 0 or -10302 (bad index, free, unlocked).
  int16_t UnlockRead(int32_t index);
  // Where to write the page, write-locked: its own block when this is the
  // only reference, else a private copy (not filled with noCopy: its bytes
  // are then undefined, those a reused block held, until written).
  void* LockWrite(int32_t index, bool noCopy);
  // Ends a write lock given address from LockWrite. A private copy that was
  // modified becomes a new page whose index is stored in *index (the old
  // page loses a reference); an unmodified one is dropped. -10302 for a bad
  // index, a free handle or no write lock; a failure to allocate the new page
  // is returned with the lock still held.
  int16_t UnlockWrite(int32_t* index, void* address, bool modified);

  // Reads a page into its block: -10302, -10304 locked, -10317 no block.
  int16_t PageIn(int32_t index);
  // Writes a modified page to the swap file: -10302, -10303 not modified,
  // -10304 locked, -10317 no block, or the file's status.
  int16_t PageOut(int32_t index);
  // Writes up to count modified pages (negative: the pages in use), walking
  // the table once from where the last call stopped. Pages written.
  int32_t WriteBackModified(int32_t count);
  // Reads up to count swapped-out pages back while the pool has free blocks
  // (negative: the free blocks). Pages read.
  int32_t Prefetch(int32_t count);
  // Flush of the swap file, without the section's lock.
  int16_t FlushFile();

  // The page's checksum (exclusive-or of its words, 0 stored as 1); computed
  // when none is cached and compute is set, loading the page for it only
  // with load. 0 for a bad index, a free handle or when nothing is known,
  // as for a page locked for writing, whose bytes may be changing.
  uint32_t GetChecksum(int32_t index, bool compute, bool load);
  // Makes two equal pages one: the one with more references (b when equal)
  // gains a reference and is returned, the other is released and its key in
  // keys, when given, is renamed. -10302, -10304 when either is locked (a
  // holder may be using its bytes), or -10324 when they differ.
  int32_t MergeIfEqual(int32_t a, int32_t b, bool load, QonZPairArray* keys);

  int32_t GetHandleCount() const { return handleCount_; }
  int32_t GetHandleCapacity() const { return handleCapacity_; }
  // Read without the section's lock (tile sections keep a peak of it), so
  // the count is changed and read atomically.
  int32_t GetUsedHandles() const {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(usedHandles_)).load(std::memory_order_relaxed);
  }
  // Read without the section's lock by the memory control of other threads.
  int32_t GetModifiedCount() const { return modifiedCount_.load(std::memory_order_relaxed); }
  const std::string& GetSwapPath() const { return path0_; }
  const std::string& GetSecondSwapPath() const { return path1_; }
  QonZMemVirtualManager* GetManager() const { return manager_; }
  // A snapshot of one handle's fields (taken under the section's lock);
  // false for an index outside the table.
  bool GetHandleInfo(int32_t index, QonZMemVirtualHandle* out);

  // The display's block class kept for a page (1 mixed alpha, 2 all
  // transparent, 3 all opaque), 0 when none is stored or for a bad index or
  // a free handle. Writing the page, freeing it or handing the handle out
  // again forgets the class.
  uint8_t GetBlockClass(int32_t index);
  // Stores class 1, 2 or 3 for the page; any other value, or a page locked
  // for writing, forgets it. 0, or -10302 for a bad index or a free handle.
  int16_t SetBlockClass(int32_t index, uint8_t blockClass);

private:
  friend class QonZMemVirtualManager;

  QonZMemVirtualHandle* Used(int32_t index);  // null for bad or free
  int32_t IndexOf(const QonZMemVirtualHandle* h) const { return static_cast<int32_t>(h - handles_.get()); }
  uint64_t Offset(int32_t index) const;
  bool MakeResident(QonZMemVirtualHandle* h);
  int16_t WriteOut(QonZMemVirtualHandle* h);
  void EndLock(QonZMemVirtualHandle* h);

  QonZMemVirtualFileIO* fileIO_ = nullptr;
  QonZMemVirtualManager* manager_;
  std::unique_ptr<QonZMemVirtualHandle[]> handles_;
  int32_t handleCount_ = 0;
  int32_t handleCapacity_ = 0;
  int32_t usedHandles_ = 0;
  int32_t allocHint_ = 0;
  // Changed under the section's lock only; atomic for the readers outside it.
  std::atomic<int32_t> modifiedCount_{0};
  QonZMemVirtualFileIO embeddedFileIO_;
  int32_t writeBackCursor_ = 0;
  int32_t prefetchCursor_ = 0;
  int32_t growStep_ = 0;
  int32_t blockSize_ = 0;
  QonZRecursiveSpinLock lock_;
  std::string path0_;
  std::string path1_;
};
