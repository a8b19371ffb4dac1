// The base of the file browser's background threads (thumbnail workers, folder
// watch, drive watch), and the browser's notification message.
#include "browser/QonNThreadBase.h"

#include <sched.h>

#include "QonBasicLibs/core/QonZSpinLock.h"

namespace {

uint8_t g_foregroundLock = 0;
uint32_t g_foregroundThread = 0;  // under g_foregroundLock

}  // namespace

int32_t QonNApplyThreadPriority(int32_t priority) {
  if (priority > 0) return priority;  // raising needs privileges: recorded only
  sched_param param{};
  param.sched_priority = 0;
  sched_setscheduler(0, priority < 0 ? SCHED_BATCH : SCHED_OTHER, &param);
  return priority;
}

QonNThreadBase::QonNThreadBase(plat::WindowHandle owner)
    : idle_(std::make_unique<plat::Event>(true, true)),
      owner_(owner.value) {
  break_ = std::make_unique<plat::Event>(true, true);
  wake_ = std::make_unique<plat::Event>(false, true);
}

QonNThreadBase::~QonNThreadBase() {
  // Whether or not it was ever woken, a started thread is stopped and
  // joined before the events it waits on go away.
  EndThread();
}

void QonNThreadBase::EndThread() {
  Stop();
  // Stop's wake clears the break again; a pass still running is broken off
  // here, so the end does not wait for the rest of its work.
  if (thread_) break_->Set();
  WaitForEnd();
}

int QonNThreadBase::Start(int32_t) {
  if (thread_) return 0;
  wake_->Reset();
  break_->Reset();
  stop_.Reset();
  stopping_.store(0);
  idle_->Set();
  done_.Reset();
  auto thread = std::make_unique<plat::ThreadHandle>();
  if (!thread->Start([this] { ThreadProc(this); })) return 0;
  thread_ = std::move(thread);
  started_.store(1);
  return 1;
}

void QonNThreadBase::Stop() {
  if (started_.exchange(0) == 0) return;
  stopping_.store(1);
  stop_.Set();
  SetBreak(true);
  WakeUp();
}

bool QonNThreadBase::Stopping() { return stopping_.load() != 0 || stop_.Wait(0); }

void QonNThreadBase::WaitForEnd() {
  if (!thread_) return;
  done_.Wait(-1);
  thread_->Join();
  thread_.reset();
}

void QonNThreadBase::WakeUp() {
  woken_.store(1);
  SetBreak(false);
  wake_->Set();
}

bool QonNThreadBase::WaitForIdle(bool wait) { return idle_->Wait(wait ? -1 : 0); }

bool QonNThreadBase::YieldToOwner(uint32_t ms) {
  const uint32_t self = plat::CurrentThreadId();
  QonZSpinLockTake(&g_foregroundLock);
  const uint32_t foreground = g_foregroundThread;
  QonZSpinLockRelease(&g_foregroundLock);
  if (foreground != 0 && foreground != self && ms >= 1) plat::SleepMs(ms);
  return foreground == self;
}

bool QonNThreadBase::MayContinue() { return !break_->IsSet(); }

void QonNThreadBase::SetBreak(bool on) {
  if (!on) {
    break_->Reset();
    return;
  }
  break_->Set();
  if (thread_ && thread_->Running()) {
    // The raise is recorded only; the loop restores the stored priority.
    recordedPriority_.store(1);
  }
  plat::YieldThread();
}

int QonNThreadBase::Notify(uint32_t code, plat::LParam data, bool synchronous) {
  const plat::WindowHandle owner = GetOwner();
  if (!owner || !plat::IsWindow(owner)) return 0;
  if (synchronous) {
    plat::SendMessage(owner, QonNNotifyMessage(), code, data);
    return 0;
  }
  return plat::PostMessage(owner, QonNNotifyMessage(), code, data) ? 1 : 0;
}

void QonNThreadBase::SetForegroundThread(uint32_t threadId) {
  QonZSpinLockTake(&g_foregroundLock);
  g_foregroundThread = threadId;
  QonZSpinLockRelease(&g_foregroundLock);
}

uint32_t QonNThreadBase::GetForegroundThread() {
  QonZSpinLockTake(&g_foregroundLock);
  const uint32_t id = g_foregroundThread;
  QonZSpinLockRelease(&g_foregroundLock);
  return id;
}

int QonNThreadBase::Run() {
  int result = 0;
  if (Stopping()) return 0;
  for (;;) {
    // Without its event (no descriptor was left when it was made) the
    // thread looks for a wake every few milliseconds instead of spinning.
    const bool woke = wake_->IsValid() ? wake_->Wait(-1) : (plat::SleepMs(kWakePollMs), woken_.exchange(0) != 0);
    if (woke) {
      recordedPriority_.store(QonNApplyThreadPriority(priority_.load()));
      plat::YieldThread();
      if (Stopping()) return result;
      idle_->Reset();
      result = DoWork();
      recordedPriority_.store(QonNApplyThreadPriority(priority_.load()));
      plat::YieldThread();
      idle_->Set();
      if (endOnResult_.load() && result != 0) return result;
    }
    if (Stopping()) return result;
  }
}

void QonNThreadBase::ThreadProc(QonNThreadBase* self) {
  self->recordedPriority_.store(QonNApplyThreadPriority(self->priority_.load()));
  self->Run();
  self->OnThreadEnd();
  self->done_.Set();
}
