// The folder tree's drive watch thread: one watch run waits on the open
// watch slots of its tree (the shown mounts and the desktop) beside its stop
// event, posts code 7 with the slot index that fired, stays quiet for five
// pause rounds and re-arms that watch, until the tree stops the run.
//
// The tree arms a run with BeginRun (the slots must not change until the
// run is over) and ends it with StopRun, which waits a bounded time for the
// thread to leave the run; every flag the two threads share is atomic.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "browser/QonNFileTreeBase.h"
#include "browser/QonNThreadBase.h"
#include "platform/WaitObjects.h"

class QonNDriveWatchThread : public QonNThreadBase {
public:
  // Starts the thread, which waits for its first run.
  QonNDriveWatchThread();
  ~QonNDriveWatchThread() override;

  // The tree whose slots a run waits on and to whose window it posts.
  void SetTree(QonNFileTreeBase* tree);

  // Owner side. Wakes the idle thread for one watch run; false without a
  // thread, or while a run that did not stop is still on (nothing is armed
  // then).
  bool BeginRun();
  // Ends the run in progress or about to begin: one not begun yet is taken
  // back, one in progress is waited for up to kStopLimit. True when the
  // thread is outside the run; false when it did not leave in time: it
  // leaves by itself later, and until then the slots it waits on must stay.
  bool StopRun();
  static constexpr std::chrono::milliseconds kStopLimit{2000};
  // A run is armed or in progress: the slots are in use.
  bool InRun() const { return armed_.load(std::memory_order_acquire) != kIdle; }
  // The run has made its wait list and stop event.
  bool IsReady() const { return ready_.load() != 0; }

  // The stored priority (0 normal, -1 below normal), applied to the thread
  // now when it waits in a run, else at its next run.
  void ChangePriority(int32_t priority);
  // The priority the thread itself last applied.
  int32_t AppliedPriority() const { return applied_.load(); }

  // One pause round (100 ms; tests shorten it). A pause is five rounds.
  void SetPauseRoundMs(uint32_t ms) { roundMs_.store(ms); }
  // Runs ended, and messages posted, since construction.
  int32_t RunCount() const { return runs_.load(); }
  int32_t PostCount() const { return posts_.load(); }

  int DoWork() override;

private:
  enum : int32_t { kIdle = 0, kArmed = 1, kRunning = 2 };
  std::atomic<QonNFileTreeBase*> tree_{nullptr};
  std::atomic<int32_t> stop_{0};
  std::atomic<int32_t> ready_{0};
  std::atomic<int32_t> armed_{0};
  std::atomic<int32_t> applied_{-1};
  std::atomic<uint32_t> roundMs_{100};
  std::atomic<int32_t> runs_{0};
  std::atomic<int32_t> posts_{0};
  plat::Event stopEvent_{false, false};
  plat::Event priorityEvent_{false, false};
  // The run's copy: the waitable watches, then the stop and priority events.
  std::vector<plat::WaitObject*> waitList_;
  std::vector<int32_t> slotOf_;
};
