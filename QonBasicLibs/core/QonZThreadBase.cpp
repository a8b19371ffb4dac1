// Start, wait and run protocol of the thread base, and the stack stagger.
#include "QonBasicLibs/core/QonZThreadBase.h"

#include <alloca.h>

#include "QonBasicLibs/core/QonZSpinLock.h"

namespace {
uint8_t g_staggerLock = 0;
uintptr_t g_staggerPosition = 0;
}  // namespace

int32_t QonZStackStagger(int32_t step) {
  QonZSpinLockGuard g(&g_staggerLock);
  uintptr_t p = reinterpret_cast<uintptr_t>(&step);
  int32_t s = static_cast<int32_t>((p - g_staggerPosition + static_cast<uintptr_t>(step)) & 0xFFF0u);
  if (s == 0) s = 16;
  g_staggerPosition = p - static_cast<uintptr_t>(s);
  return s;
}

QonZThreadBase::~QonZThreadBase() {
  runSemaphore.Wait(plat::kInfinite);
  runSemaphore.Release();
}

int16_t QonZThreadBase::Start(int32_t timeoutMs) {
  int32_t st = state.load(std::memory_order_acquire);
  if (st == kStartRequested || st == kRunning) {
    if (timeoutMs <= 0 || !runSemaphore.Wait(static_cast<uint32_t>(timeoutMs))) return kTimedOut;
    runSemaphore.Release();
  }
  if (!runSemaphore.Wait(0)) {
    // The previous body has returned but its wrapper has not yet given the
    // semaphore back: starting without it would let Wait miss the new run.
    if (timeoutMs <= 0 || !runSemaphore.Wait(static_cast<uint32_t>(timeoutMs))) return kTimedOut;
  }
  // Set before the thread exists, so that a body that ends at once cannot
  // have its end state overwritten.
  int32_t before = state.exchange(kStartRequested, std::memory_order_acq_rel);
  int16_t status = BeginThread();
  if (status != 0) {
    state.store(before, std::memory_order_release);
    runSemaphore.Release();
  }
  return status;
}

int16_t QonZThreadBase::Wait(uint32_t timeoutMs) {
  if (!runSemaphore.Wait(timeoutMs)) return kTimedOut;
  runSemaphore.Release();
  return 0;
}

void QonZThreadBase::RunStaggered(int32_t depth) {
  // The reservation must stay live while the body runs.
  volatile char* reserve = static_cast<char*>(alloca((depth + 3) & ~3));
  reserve[0] = 0;
  state.store(kRunning, std::memory_order_release);
  Run();
  state.store(kFinished, std::memory_order_release);
  reserve[0] = 1;
}

uint32_t QonZThreadBase::RunWrapper(QonZThreadBase* self) {
  self->RunStaggered(QonZStackStagger(kStaggerStep));
  self->runSemaphore.Release();
  return 0;
}
