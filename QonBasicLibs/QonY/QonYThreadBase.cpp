// System threads of the worker classes.
#include "QonBasicLibs/QonY/QonYThreadBase.h"

#include "platform/FaultGuard.h"
#include "platform/ThreadPriority.h"
#include "platform/Threads.h"

int32_t SetWorkerThreadPriority(int32_t code) {
  switch (code) {
    case kQonYPriorityUnchanged: return 1;
    case kQonYPriorityIdle: plat::SetCurrentThreadPriority(plat::kPriorityIdle); return 0;
    case kQonYPriorityLowest: plat::SetCurrentThreadPriority(plat::kPriorityLowest); return 0;
    case kQonYPriorityNormal: plat::SetCurrentThreadPriority(plat::kPriorityNormal); return 0;
    default: return -1;
  }
}

QonYThreadBase::QonYThreadBase() = default;

QonYThreadBase::~QonYThreadBase() {
  Wait(plat::kInfinite);
  if (thread_) thread_->Join();
}

int16_t QonYThreadBase::BeginThread() {
  // The previous run has given the semaphore back; its thread is ending.
  if (thread_) thread_->Join();
  auto t = std::make_unique<plat::ThreadHandle>();
  bool ok = t->Start([this] {
    plat::PrepareThreadFaultStack();
    QonZThreadBase::RunWrapper(this);
  });
  if (!ok) return QONY_ERR_THREAD_CREATE;
  thread_ = std::move(t);
  return 0;
}

void QonYThreadBase::Sleep(uint32_t ms) { plat::SleepMs(ms); }

void QonYThreadBase::SetPriority(int32_t code) { SetWorkerThreadPriority(code); }
