// Threads of this platform: sleeping, yielding, thread ids and thread
// creation, in place of the kernel's thread services.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace plat {

// Sleeps the calling thread. A request of 0 ms is raised to 1 ms, so a spin
// wait always leaves the processor.
void SleepMs(uint32_t ms);
// Runs on the calling thread at the start of every SleepMs (the window
// layer presents what the thread drew); null for none.
void SetSleepHook(void (*hook)());

// Gives the rest of the time slice to another ready thread.
void YieldThread();

// The kernel's id of the calling thread (gettid); never 0.
uint32_t CurrentThreadId();

// One running system thread. Join waits for its end; a handle that is
// destroyed without Join detaches the thread.
class ThreadHandle {
public:
  ThreadHandle();
  ~ThreadHandle();
  ThreadHandle(const ThreadHandle&) = delete;
  ThreadHandle& operator=(const ThreadHandle&) = delete;

  // Starts body on a new thread. Returns false when the system refuses.
  bool Start(std::function<void()> body);
  bool Running() const;
  void Join();
  // The kernel id of the started thread, 0 before it has begun.
  uint32_t Id() const;
  // Records a priority (-2 lowest .. 2 highest); applied as a nice value
  // where the process may do so, otherwise only kept.
  void SetPriority(int priority);
  int Priority() const;

private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace plat
