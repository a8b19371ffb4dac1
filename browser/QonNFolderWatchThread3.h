// The file list's folder watch thread: waits on the list's folder watch
// and tells the list with code 7 once per burst of changes. After each
// notice it stays quiet (2 s, or 10 s while a file-dialog preview loop
// runs), then re-arms the watch, whose signal then reports everything that
// changed meanwhile.
//
// The owner keeps the watch (opens it on its folder, closes it at the end),
// hands it over through the getter, and ends a pass with RequestStop.
#pragma once

#include <atomic>
#include <cstdint>

#include "browser/QonNThreadBase.h"
#include "platform/FolderWatch.h"
#include "platform/WaitObjects.h"

// The number of running loops of the file-dialog preview worker, counted
// by that worker for the whole process.
std::atomic<int32_t>& QonNPreviewLoopCount();

class QonNFolderWatchThread3 : public QonNThreadBase {
public:
  using HandleGetter = plat::FolderWatch* (*)(void* argument);

  // Starts the thread, which waits for its first wake.
  QonNFolderWatchThread3();
  ~QonNFolderWatchThread3() override;

  void SetHandleGetter(HandleGetter getter, void* argument) {
    getter_.store(getter);
    getterArgument_.store(argument);
  }
  // Ends the current pass: sets the stop flag and signals the stop event.
  void RequestStop();
  bool StopRequested() const { return stopFlag_.load() != 0; }
  // Withdraws a stop request that no pass took (the thread was idle, or
  // woken but not yet in its pass), so that it cannot end the next pass.
  void ClearStop() {
    stopFlag_.store(0);
    passStop_.Reset();
  }

  // One pass: notice, quiet time, re-arm, until a stop.
  int DoWork() override;

  // A wake counts as work from the moment it is given: until the woken
  // pass has begun and ended the thread is not idle, so an owner that
  // waits for idle before closing the watch never closes it under a pass.
  void WakeUp() override;
  bool WaitForIdle(bool wait) override;

  // Length of one of the quiet time's rounds (100 ms; tests shorten it).
  void SetQuietRoundMs(uint32_t ms) { roundMs_.store(ms); }
  // Passes that ended while in the quiet time, and re-arms made: what a
  // test of a stop's timing reads.
  int32_t GetRearmCount() const { return rearms_.load(); }

private:
  plat::FolderWatch* changeHandle_ = nullptr;  // the watch thread's only
  plat::Event passStop_{false, false};
  std::atomic<int32_t> stopFlag_{0};
  std::atomic<HandleGetter> getter_{nullptr};
  std::atomic<void*> getterArgument_{nullptr};
  std::atomic<uint32_t> roundMs_{100};
  std::atomic<int32_t> rearms_{0};
  std::atomic<int32_t> passPending_{0};  // woken, pass not yet begun
  std::atomic<int32_t> passesEnded_{0};
};
