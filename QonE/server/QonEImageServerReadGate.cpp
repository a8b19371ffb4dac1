// The gate that lets one reader at a time into a chain.
#include "QonE/server/QonEImageServerReadGate.h"

#include <new>

// Lets one thread at a time read a chain through a shared recursive lock. An outer read takes one
// level in BeginRect or ReadRect and gives it back in EndRect or ReleaseTccb, on the same thread;
// the two flags record which kind of read is open, and opener_ tells the opening thread from the
// others. Setters hold the lock just for their own call, and plain queries go straight to the
// node. Here a thread waits until the lock is free or already its own, then goes one level deeper.
void QonEChainReadLock::Lock() {
  const std::thread::id me = std::this_thread::get_id();
  std::unique_lock<std::mutex> g(mutex_);
  freed_.wait(g, [&] { return depth_ == 0 || owner_ == me; });
  owner_ = me;
  ++depth_;
}

bool QonEChainReadLock::TryLock() {
  const std::thread::id me = std::this_thread::get_id();
  std::lock_guard<std::mutex> g(mutex_);
  if (depth_ != 0 && owner_ != me) return false;
  owner_ = me;
  ++depth_;
  return true;
}

void QonEChainReadLock::Unlock() {
  std::lock_guard<std::mutex> g(mutex_);
  // Two Lock calls need two Unlock calls: the first takes depth_ from 2 to 1 and returns, the
  // second reaches 0 and wakes the waiters. The caller is not compared with owner_, because a gate
  // may be destroyed on another thread.
  if (depth_ == 0 || --depth_ != 0) return;
  owner_ = std::thread::id();
  freed_.notify_all();
}

int16_t QonEImageServerReadGate::Wrap(QonZObjRef* out, const QonZObjRef& node,
                                      const std::shared_ptr<QonEChainReadLock>& lock) {
  if (!out || !node.object || !lock) return kFail;
  auto* held = dynamic_cast<QonEImageServer*>(node.object);
  if (!held) return kFail;
  // Only a gate on this very lock is reused. One that uses another lock is wrapped again, since it
  // would not keep this family's readers apart.
  if (auto* gate = dynamic_cast<QonEImageServerReadGate*>(held); gate && gate->readLock_ == lock) {
    *out = node;
    return 0;
  }
  QonZObjRef made(new (std::nothrow) QonEImageServerReadGate(lock));
  auto* gate = static_cast<QonEImageServerReadGate*>(made.object);
  if (!gate || gate->Connect(node) != 0) return kFail;
  *out = made;
  return 0;
}

QonEImageServerReadGate::~QonEImageServerReadGate() {
  // The last holder may drop the gate on any thread; no one reads it now.
  while (levels_ > 0) Give();
}

void QonEImageServerReadGate::Take() {
  readLock_->Lock();
  // levels_ is touched only after Lock here and before Unlock in Give, so the lock guards it. It
  // reaches 2 when one thread has both a pull and a tile read open on this gate.
  if (levels_++ == 0) opener_.store(std::this_thread::get_id(), std::memory_order_release);
}

void QonEImageServerReadGate::Give() {
  // opener_ is cleared before the lock is given back; afterwards the next reader may already have
  // stored its own id, which this would wipe out.
  if (--levels_ == 0) opener_.store(std::thread::id(), std::memory_order_release);
  readLock_->Unlock();
}

int32_t QonEImageServerReadGate::GetClassId() { return source_ ? source_->GetClassId() : kFail; }

int16_t QonEImageServerReadGate::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  // A new rectangle without EndRect keeps the level the open one took.
  if (!(OpenedHere() && pullOpen_.load())) {
    // A thread that did not open the current read comes here even when pullOpen_ is set, and waits
    // in Take instead of joining that read.
    Take();
    pullOpen_.store(true);
  }
  const int16_t st = QonEImageServerFilter::BeginRect(rect, progress);
  if (st != 0) {
    // The flag goes down before Give, or it could erase the flag of a reader that enters right
    // after. This also ends a pull that was reopened without EndRect.
    pullOpen_.store(false);
    Give();
  }
  return st;
}

// The opening thread is deliberately not checked. A producer thread taking the lock here would
// wait for the opener's EndRect, while the opener may be waiting for that producer's lines.
int16_t QonEImageServerReadGate::ReadLine(void* line) {
  // The open read's line, on whichever thread its reader takes it.
  if (pullOpen_.load()) return QonEImageServerFilter::ReadLine(line);
  // Outside an open read (a caller's mistake): the lock for the one line.
  QonEChainReadGuard g(*readLock_);
  return QonEImageServerFilter::ReadLine(line);
}

int16_t QonEImageServerReadGate::EndRect() {
  if (OpenedHere() && pullOpen_.load()) {
    const int16_t st = QonEImageServerFilter::EndRect();
    pullOpen_.store(false);
    Give();
    return st;
  }
  // EndRect after a failed BeginRect: the node may still tidy up.
  QonEChainReadGuard g(*readLock_);
  return QonEImageServerFilter::EndRect();
}

int16_t QonEImageServerReadGate::ReadRect(const QonZRect* rect, QonZProgress* progress) {
  if (!source_) return kFail;
  if (!(OpenedHere() && tileOpen_.load())) {
    Take();
    tileOpen_.store(true);
  }
  const int16_t st = source_->ReadRect(rect, progress);
  // On success the level stays taken, so the tile image is covered until ReleaseTccb. A repeated
  // ReadRect on the same thread takes no second level, and one ReleaseTccb gives the hold back.
  if (st != 0) {
    tileOpen_.store(false);
    Give();
  }
  return st;
}

QonZTccb* QonEImageServerReadGate::GetTccb() { return source_ ? source_->GetTccb() : nullptr; }

int16_t QonEImageServerReadGate::ReleaseTccb() {
  if (!source_) return 0;
  if (OpenedHere() && tileOpen_.load()) {
    const int16_t st = source_->ReleaseTccb();
    tileOpen_.store(false);
    Give();
    return st;
  }
  QonEChainReadGuard g(*readLock_);
  return source_->ReleaseTccb();
}

int16_t QonEImageServerReadGate::SetTiffExif(const QonZTiffExif* exif) {
  if (!source_) return kFail;
  QonEChainReadGuard g(*readLock_);
  return source_->SetTiffExif(exif);
}

QonZTiffExif* QonEImageServerReadGate::GetTiffExif() { return source_ ? source_->GetTiffExif() : nullptr; }

int16_t QonEImageServerReadGate::SetImageInfo(const QonEImageInfo* info) {
  if (!source_) return kFail;
  QonEChainReadGuard g(*readLock_);
  return source_->SetImageInfo(info);
}

int32_t QonEImageServerReadGate::GetReduction() { return source_ ? source_->GetReduction() : 1; }

int32_t QonEImageServerReadGate::GetReductionForSize(int32_t size) {
  return source_ ? source_->GetReductionForSize(size) : 1;
}

const int32_t* QonEImageServerReadGate::GetReductionList() {
  return source_ ? source_->GetReductionList() : QonEImageServerFilter::GetReductionList();
}

// As in the other setters, another thread's open read is waited for, but the reading thread itself
// passes straight through, because the lock is recursive.
int16_t QonEImageServerReadGate::SetReduction(int32_t factor) {
  if (!source_) return kFail;
  QonEChainReadGuard g(*readLock_);
  return source_->SetReduction(factor);
}

int16_t QonEImageServerReadGate::SetTargetSize(int32_t size) {
  if (!source_) return kFail;
  QonEChainReadGuard g(*readLock_);
  return source_->SetTargetSize(size);
}

int32_t QonEImageServerReadGate::GetTargetSize() { return source_ ? source_->GetTargetSize() : -1; }

int16_t QonEImageServerReadGate::SetInfo(const QonZScaleOffset& placement) {
  if (!source_) return kFail;
  QonEChainReadGuard g(*readLock_);
  return source_->SetInfo(placement);
}

bool QonEImageServerReadGate::IsDataAtHand() { return source_ && source_->IsDataAtHand(); }

int16_t QonEImageServerReadGate::TakeOverFrom(QonEImageServer* oldNode, int32_t extra) {
  if (!source_) return kFail;
  // A gate answers with its node's class id, so a check of that id cannot tell the two apart; the
  // node must be handed the old node itself, not its gate.
  if (auto* other = dynamic_cast<QonEImageServerReadGate*>(oldNode)) oldNode = other->GetSource();
  QonEChainReadGuard g(*readLock_);
  return source_->TakeOverFrom(oldNode, extra);
}

int16_t QonEImageServerReadGate::SetDiagnosticImageMode(bool on) {
  if (!source_) return kFail;
  QonEChainReadGuard g(*readLock_);
  return source_->SetDiagnosticImageMode(on);
}

int16_t QonEImageServerReadGate::GetDiagnosticImage(QonZObjRef* out) {
  return source_ ? source_->GetDiagnosticImage(out) : kFail;
}

int16_t QonEImageServerReadGate::ReleaseDiagnosticImage() {
  if (!source_) return kFail;
  QonEChainReadGuard g(*readLock_);
  return source_->ReleaseDiagnosticImage();
}
