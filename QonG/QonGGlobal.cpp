// The library's global data and its lock.
#include "QonG/QonGGlobal.h"

#include "QonBasicLibs/core/QonZSpinLock.h"

namespace {

// A single static holder keeps the global pointer, its owned flag and the lock byte together, and
// every function here reaches them through Holder().
struct GlobalHolder {
  uint8_t lock = 0;
  QonGGlobal* global = nullptr;
  bool owned = false;
  // At program end an owned object that the exit did not destroy goes.
  ~GlobalHolder() {
    if (owned) delete global;
    global = nullptr;
    owned = false;
  }
};

GlobalHolder& Holder() {
  static GlobalHolder holder;
  return holder;
}

}  // namespace

QonGGlobal::QonGGlobal() : versionFormat(kDefaultVersionFormat) {}

QonGGlobal::~QonGGlobal() = default;

uint8_t* GetQonGLibraryLock() { return &Holder().lock; }

QonGGlobal* GetQonGGlobal() {
  // The lock covers only the pointer read; a later swap can still replace the returned object.
  QonZSpinLockGuard g(&Holder().lock);
  return Holder().global;
}

QonGLibraryLockGuard::QonGLibraryLockGuard() { QonZSpinLockTake(&Holder().lock); }

QonGLibraryLockGuard::~QonGLibraryLockGuard() { QonZSpinLockRelease(&Holder().lock); }

QonGGlobal* QonGLibraryLockGuard::Get() const { return Holder().global; }

QonGGlobal* QonGSwapGlobal(QonGGlobal* next, bool owned, bool* wasOwned) {
  GlobalHolder& h = Holder();
  QonZSpinLockGuard g(&h.lock);
  QonGGlobal* previous = h.global;
  // The old flag must be read before it is overwritten below.
  if (wasOwned) *wasOwned = h.owned;
  h.global = next;
  h.owned = next != nullptr && owned;
  return previous;
}

bool IsQonGLibraryReady() {
  // One hold spans both Get calls, so no swap can fall between the null test and the read of
  // ready.
  QonGLibraryLockGuard g;
  return g.Get() != nullptr && g.Get()->ready != 0;
}
