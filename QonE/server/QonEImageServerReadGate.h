// The node a chain manager hands to its callers: a transparent filter in
// front of one of the chain's nodes that lets one reader at a time into the
// chain. A chain's nodes keep their pull state in themselves (the current
// line, a cache's duplicate image, a pipelining node's FIFO), and copies of
// a manager share nodes, so two threads pulling one chain at once, or two
// chains that share nodes, would mix their pulls. Every gate of a family of
// managers (a manager and its copies) shares one recursive lock.
//
// The lock is held for each outer read: from BeginRect to EndRect, and from
// ReadRect to ReleaseTccb, taken and given back on the thread that opened
// the read. The lines of an open read may be taken on any thread (a
// pipelining node in front of the gate reads them on its producer thread)
// without the lock. The reading thread may open further gates of the family
// while it holds one (the lock is recursive). Threads the chain runs inside
// itself (pipelining producers, split workers) never pass a gate, so they
// read under the outer reader's hold without taking the lock again. A
// second reader of the same gate or of another gate of the family waits
// until the first one's read has ended.
//
// Everything else is the node's own: its class id, its queries and its
// reductions; setters take the lock so that they do not change a node in
// the middle of another thread's read.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonE/server/QonEImageServerFilter.h"

// The lock the gates of one family share: recursive for the thread that
// holds it; a level may be given back on any thread (a gate dropped on
// another thread gives back its open read's level).
class QonEChainReadLock {
public:
  // Waits until the lock is free or held by the calling thread.
  void Lock();
  // Lock without waiting; false when another thread holds it.
  bool TryLock();
  // One level down; at 0 the lock is free. A free lock stays free.
  void Unlock();

private:
  std::mutex mutex_;
  std::condition_variable freed_;
  std::thread::id owner_;
  int32_t depth_ = 0;
};

class QonEImageServerReadGate : public QonEImageServerFilter {
public:
  // A new gate over the held node into out (a node already behind a gate of
  // the same lock is handed out as it is). 0; 0xFFFF without a node or a
  // lock, or when memory runs out (out left alone).
  static int16_t Wrap(QonZObjRef* out, const QonZObjRef& node, const std::shared_ptr<QonEChainReadLock>& lock);

  explicit QonEImageServerReadGate(std::shared_ptr<QonEChainReadLock> lock) : readLock_(std::move(lock)) {}
  // Gives back what the destroying thread still holds of the lock.
  ~QonEImageServerReadGate() override;

  // The node's class id (0xFFFF without a node).
  int32_t GetClassId() override;

  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  int16_t ReadLine(void* line) override;
  int16_t EndRect() override;
  // The node's own ReadRect, so a cache hands its image without a copy.
  int16_t ReadRect(const QonZRect* rect, QonZProgress* progress) override;
  QonZTccb* GetTccb() override;
  int16_t ReleaseTccb() override;

  int16_t SetTiffExif(const QonZTiffExif* exif) override;
  QonZTiffExif* GetTiffExif() override;
  int16_t SetImageInfo(const QonEImageInfo* info) override;
  int32_t GetReduction() override;
  int32_t GetReductionForSize(int32_t size) override;
  const int32_t* GetReductionList() override;
  int16_t SetReduction(int32_t factor) override;
  int16_t SetTargetSize(int32_t size) override;
  int32_t GetTargetSize() override;
  int16_t SetInfo(const QonZScaleOffset& placement) override;
  bool IsDataAtHand() override;
  // The node's TakeOverFrom; another gate stands for its node.
  int16_t TakeOverFrom(QonEImageServer* oldNode, int32_t extra) override;
  int16_t SetDiagnosticImageMode(bool on) override;
  int16_t GetDiagnosticImage(QonZObjRef* out) override;
  int16_t ReleaseDiagnosticImage() override;

  const std::shared_ptr<QonEChainReadLock>& ReadLock() const { return readLock_; }

private:
  // Whether the calling thread opened the gate's current read.
  bool OpenedHere() const { return opener_.load(std::memory_order_acquire) == std::this_thread::get_id(); }
  // One level of the lock for an open read of this gate.
  void Take();
  void Give();

  std::shared_ptr<QonEChainReadLock> readLock_;
  std::atomic<std::thread::id> opener_{};
  // Written only while this gate holds the lock.
  int32_t levels_ = 0;
  std::atomic<bool> pullOpen_{false};
  std::atomic<bool> tileOpen_{false};
};

// Holds one level of a chain read lock for a scope.
class QonEChainReadGuard {
public:
  explicit QonEChainReadGuard(QonEChainReadLock& lock) : lock_(lock) { lock_.Lock(); }
  ~QonEChainReadGuard() { lock_.Unlock(); }
  QonEChainReadGuard(const QonEChainReadGuard&) = delete;
  QonEChainReadGuard& operator=(const QonEChainReadGuard&) = delete;

private:
  QonEChainReadLock& lock_;
};
