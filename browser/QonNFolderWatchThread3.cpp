// The file list's folder watch thread.
#include "browser/QonNFolderWatchThread3.h"

#include <strings.h>

#include "imaging/elements/FolderImageInfo.h"
#include "platform/Threads.h"

namespace {

// Whether a wake reported only the image information's lock file coming or
// going (as the list itself opens the folder's image information): nothing
// the list shows has changed.
bool OnlyTheLockFile(const std::vector<plat::FolderChange>& changes) {
  if (changes.empty()) return false;
  for (const plat::FolderChange& c : changes)
    if (c.kind == plat::FolderChange::FolderRemoved || c.kind == plat::FolderChange::Overflow ||
        c.kind == plat::FolderChange::Notice || strcasecmp(c.name.c_str(), kFolderImageInfoLockName) != 0)
      return false;
  return true;
}

}  // namespace

std::atomic<int32_t>& QonNPreviewLoopCount() {
  static std::atomic<int32_t> count{0};
  return count;
}

QonNFolderWatchThread3::QonNFolderWatchThread3() { Start(0); }

QonNFolderWatchThread3::~QonNFolderWatchThread3() {
  // A pass in progress ends at its next test; then the thread is joined
  // before the events and the flag go away.
  RequestStop();
  EndThread();
}

void QonNFolderWatchThread3::RequestStop() {
  // The flag is atomic: the owner writes it while the watch thread reads it.
  stopFlag_.store(1);
  passStop_.Set();
}

void QonNFolderWatchThread3::WakeUp() {
  passPending_.store(1);
  QonNThreadBase::WakeUp();
}

bool QonNFolderWatchThread3::WaitForIdle(bool wait) {
  for (;;) {
    // The pass clears the mark only after it left idle, so a mark read as
    // clear before idle is seen means no pass is to come. (A thread that no
    // longer runs takes no wake.)
    const bool pending = passPending_.load() != 0 && IsStarted();
    if (!QonNThreadBase::WaitForIdle(wait)) return false;
    // Pairs with the pass's last store: what the pass did with the watch
    // happened before the owner goes on to close it.
    passesEnded_.load(std::memory_order_acquire);
    if (!pending) return true;
    if (!wait) return false;
    plat::SleepMs(1);  // woken, about to begin its pass
  }
}

int QonNFolderWatchThread3::DoWork() {
  passPending_.store(0);
  HandleGetter getter = getter_.load();
  changeHandle_ = getter ? getter(getterArgument_.load()) : nullptr;
  for (;;) {
    // A missing watch fails the wait at once; so does a closed one.
    plat::WaitObject* objects[2] = {changeHandle_, &passStop_};
    int got = changeHandle_ && changeHandle_->IsOpen() ? plat::WaitForAny(objects, 2, -1) : plat::kWaitFailed;
    if (got != 0 || stopFlag_.load()) break;
    if (OnlyTheLockFile(changeHandle_->TakeChanges())) {
      changeHandle_->Rearm();
      continue;
    }
    Notify(kQonNNotifyChanged, 0);
    const int32_t rounds = QonNPreviewLoopCount().load() > 0 ? 100 : 20;
    bool stopped = false;
    for (int32_t i = 0; i < rounds && !stopped; ++i) {
      if (stopFlag_.load()) {
        stopped = true;
        break;
      }
      // The round's sleep ends early when the owner signals the stop.
      if (passStop_.Wait(int32_t(roundMs_.load()))) passStop_.Set();
    }
    if (stopped || stopFlag_.load()) break;
    changeHandle_->Rearm();
    rearms_.fetch_add(1);
  }
  changeHandle_ = nullptr;
  passStop_.Reset();
  stopFlag_.store(0);
  passesEnded_.fetch_add(1, std::memory_order_release);
  return 0;
}
