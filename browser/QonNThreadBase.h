// The base of the file browser's background threads (thumbnail workers,
// folder watch, drive watch), and the browser's notification message.
//
// A worker owns one thread and five events by which its owner window wakes
// it, breaks off its work, waits until it is idle and stops it. It never
// touches a window: it reports by posting the registered message
// "QONNM_RDM_NOTIFY_MESSAGE" (wParam a code, lParam the code's data).
//
// A concrete worker calls EndThread first in its own destructor, so its
// thread is gone before any of its members (or its DoWork) go away; the
// base destructor does the same for a worker that did not.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "browser/QonNBrowserDefs.h"
#include "platform/Threads.h"
#include "platform/WaitObjects.h"
#include "ui/Window.h"

// Notification codes of the worker threads.
constexpr uint32_t kQonNNotifyDone = 1;
constexpr uint32_t kQonNNotifyNoThumbnail = 2;
constexpr uint32_t kQonNNotifyChanged = 7;
constexpr uint32_t kQonNNotifyLoopEnded = 12;
constexpr uint32_t kQonNNotifyProgress = 31;

class QonNThreadBase {
public:
  explicit QonNThreadBase(plat::WindowHandle owner = {});
  virtual ~QonNThreadBase();
  QonNThreadBase(const QonNThreadBase&) = delete;
  QonNThreadBase& operator=(const QonNThreadBase&) = delete;

  void SetOwner(plat::WindowHandle owner) { owner_.store(owner.value, std::memory_order_release); }
  plat::WindowHandle GetOwner() const { return plat::WindowHandle{owner_.load(std::memory_order_acquire)}; }

  // 1 when a new thread runs, 0 when a thread object exists already or the
  // system refused one. The argument is not used.
  int Start(int32_t unused = 0);
  // Nothing unless started: asks the loop to end and wakes it.
  void Stop();
  // Waits for the end of a started thread and forgets it; nothing without
  // a thread.
  void WaitForEnd();
  // Stop, a break of a running pass, and WaitForEnd: what every destructor
  // runs.
  void EndThread();

  // Sets the woken flag, clears the break and wakes the loop once.
  virtual void WakeUp();
  // Whether the thread is idle (outside DoWork); waits for it when asked.
  virtual bool WaitForIdle(bool wait);
  // Called on the thread after Run.
  virtual void OnThreadEnd() {}
  // The foreground rule: sleeps ms when another thread is registered as
  // foreground and ms >= 1; answers whether the caller is that thread.
  virtual bool YieldToOwner(uint32_t ms);
  // True while the break event is not signalled.
  virtual bool MayContinue();
  // The thread loop.
  virtual int Run();
  // One work pass of the concrete worker.
  virtual int DoWork() = 0;

  // True signals the break (and records a raised priority for the running
  // thread, then yields); false clears it.
  void SetBreak(bool on);
  // The notification to the owner window: posted (its result), or sent
  // when synchronous (0). 0 and nothing delivered without an owner window.
  int Notify(uint32_t code, plat::LParam data, bool synchronous = false);

  bool IsStarted() const { return started_.load() != 0; }
  bool HasThread() const { return thread_ != nullptr; }
  int32_t GetPriority() const { return priority_.load(); }
  // The priority of the thread's passes (read by the thread at each pass).
  void SetPriority(int32_t priority) { priority_.store(priority); }
  void SetEndOnResult(bool on) { endOnResult_.store(on ? 1 : 0); }
  // The priority SetBreak last recorded for the running thread.
  int32_t GetRecordedPriority() const { return recordedPriority_.load(); }

  // The process-wide foreground registration (0: none), under its one-byte
  // lock.
  static void SetForegroundThread(uint32_t threadId);
  static uint32_t GetForegroundThread();

private:
  static void ThreadProc(QonNThreadBase* self);

  std::unique_ptr<plat::ThreadHandle> thread_;
  std::atomic<int32_t> woken_{0};
  static constexpr uint32_t kWakePollMs = 10;
  // Stop was asked (also when the stop event has no descriptor).
  std::atomic<int32_t> stopping_{0};
  bool Stopping();
  std::atomic<int32_t> started_{0};
  std::atomic<int32_t> priority_{-1};
  std::unique_ptr<plat::Event> wake_;
  plat::Event stop_{false, false};
  std::unique_ptr<plat::Event> break_;
  std::unique_ptr<plat::Event> idle_;
  plat::Event done_{false, false};
  std::atomic<uint64_t> owner_{0};
  std::atomic<int32_t> endOnResult_{1};
  std::atomic<int32_t> recordedPriority_{-1};
};

// Applies a thread priority to the calling thread as DESIGN fixes it:
// below normal is SCHED_BATCH, normal SCHED_OTHER, above normal recorded
// only. Answers the priority applied or recorded.
int32_t QonNApplyThreadPriority(int32_t priority);
