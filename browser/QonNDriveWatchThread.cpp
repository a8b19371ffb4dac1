// The folder tree's drive watch thread.
#include "browser/QonNDriveWatchThread.h"

#include <chrono>

#include "platform/Threads.h"

namespace {

// Waits until done answers true or the deadline passes: a few yields
// first (a run ends within microseconds once signalled), then 1 ms sleeps.
template <class Done>
bool WaitUntil(Done done, std::chrono::steady_clock::time_point deadline) {
  for (int i = 0; !done(); ++i) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (i < 200)
      plat::YieldThread();
    else
      plat::SleepMs(1);
  }
  return true;
}

}  // namespace

QonNDriveWatchThread::QonNDriveWatchThread() {
  SetPriority(-1);
  Start(0);
}

QonNDriveWatchThread::~QonNDriveWatchThread() {
  StopRun();
  EndThread();
}

void QonNDriveWatchThread::SetTree(QonNFileTreeBase* tree) {
  tree_.store(tree);
  SetOwner(tree ? tree->Handle() : plat::WindowHandle{});
}

bool QonNDriveWatchThread::BeginRun() {
  if (!IsStarted() || !HasThread()) return false;
  if (!StopRun()) return false;
  stop_.store(0);
  // The release pairs with the run's acquire: the slots the tree wrote
  // before are what the run copies.
  armed_.store(kArmed, std::memory_order_release);
  WakeUp();
  return true;
}

bool QonNDriveWatchThread::StopRun() {
  // A run the thread has not begun yet is taken back at once.
  int32_t armed = kArmed;
  if (armed_.compare_exchange_strong(armed, kIdle, std::memory_order_acq_rel)) return true;
  if (!InRun()) return true;
  stop_.store(1);
  const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
  // The stop event is signalled only once the run has reset it.
  WaitUntil([this] { return ready_.load() != 0 || !InRun(); }, deadline);
  if (ready_.load()) stopEvent_.Set();
  // Raised for the rest of the run (recorded; the loop restores it).
  SetBreak(true);
  const bool left = WaitUntil([this] { return !InRun(); }, deadline);
  SetBreak(false);
  // A run that does not end in time is left to end by itself (its stop
  // stays asked); its watches must outlive it.
  if (left) stop_.store(0);
  return left;
}

void QonNDriveWatchThread::ChangePriority(int32_t priority) {
  SetPriority(priority);
  priorityEvent_.Set();
}

int QonNDriveWatchThread::DoWork() {
  // A wake without an armed run (the thread's first wake, its end, a run
  // taken back) is no run.
  int32_t armed = kArmed;
  if (!armed_.compare_exchange_strong(armed, kRunning, std::memory_order_acq_rel)) return 0;
  applied_.store(QonNApplyThreadPriority(GetPriority()));
  QonNFileTreeBase* tree = tree_.load();
  waitList_.clear();
  slotOf_.clear();
  const int32_t n = tree ? tree->GetWatchCount() : 0;
  const QonNWatchSlot* slots = tree && n > 0 ? tree->GetWatchHandles() : nullptr;
  for (int32_t i = 0; slots && i < n; ++i) {
    if (!slots[i].Waitable()) continue;
    waitList_.push_back(slots[i].watch);
    slotOf_.push_back(i);
  }
  const int32_t watches = int32_t(waitList_.size());
  stopEvent_.Reset();
  waitList_.push_back(&stopEvent_);
  waitList_.push_back(&priorityEvent_);
  ready_.store(1);
  const uint32_t round = roundMs_.load();
  for (;;) {
    if (stop_.load()) break;
    const int r = plat::WaitForAny(waitList_.data(), int(waitList_.size()), -1);
    if (stop_.load() || r < 0 || r == watches) break;
    if (r == watches + 1) {
      applied_.store(QonNApplyThreadPriority(GetPriority()));
      continue;
    }
    Notify(kQonNNotifyChanged, plat::LParam(slotOf_[size_t(r)]));
    posts_.fetch_add(1);
    bool stopped = false;
    for (int i = 0; i < 5 && !stopped; ++i) {
      if (stop_.load()) stopped = true;
      // A round ends early when the tree signals the stop.
      else if (stopEvent_.Wait(int32_t(round))) stopped = true;
    }
    if (stopped || stop_.load()) break;
    static_cast<plat::FolderWatch*>(waitList_[size_t(r)])->Rearm();
  }
  waitList_.clear();
  slotOf_.clear();
  ready_.store(0);
  stop_.store(0);
  runs_.fetch_add(1);
  armed_.store(kIdle, std::memory_order_release);
  return 0;
}
