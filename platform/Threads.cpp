// Threads of this platform.
#include "platform/Threads.h"

#include "platform/FaultGuard.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace plat {

namespace {
std::atomic<void (*)()> g_sleepHook{nullptr};
}  // namespace

void SetSleepHook(void (*hook)()) { g_sleepHook.store(hook); }

void SleepMs(uint32_t ms) {
  // The hook is loaded once into a local, so a concurrent SetSleepHook(nullptr) cannot clear it
  // between test and call. Its running time adds to the sleep.
  if (void (*hook)() = g_sleepHook.load()) hook();
  if (ms == 0) ms = 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void YieldThread() { std::this_thread::yield(); }

uint32_t CurrentThreadId() {
  thread_local uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
  return id;
}

// Owned jointly by the handle and the thread's lambda, so a detached thread can still store here
// after the handle is gone.
struct ThreadHandle::State {
  std::thread thread;
  std::atomic<uint32_t> id{0};
  std::atomic<bool> running{false};
  std::atomic<int> priority{0};
};

ThreadHandle::ThreadHandle() : state_(std::make_shared<State>()) {}

ThreadHandle::~ThreadHandle() {
  // Destroying a std::thread that is still joinable would terminate the process.
  if (state_->thread.joinable()) state_->thread.detach();
}

bool ThreadHandle::Start(std::function<void()> body) {
  // A finished thread stays joinable until Join, so the handle can start again only after that.
  if (state_->thread.joinable()) return false;
  auto st = state_;
  // Set before the thread exists, so it cannot overwrite the false a short body stores at its end.
  st->running = true;
  try {
    st->thread = std::thread([st, body = std::move(body)] {
      // A stack overflow on this thread must still reach the fault handler.
      PrepareThreadFaultStack();
      // The id is stored before the priority is read, while SetPriority stores the priority before
      // reading the id, so at least one side sees the other's value. Priority -2 becomes nice 10.
      st->id = CurrentThreadId();
      int prio = st->priority.load();
      if (prio < 0) ::setpriority(PRIO_PROCESS, st->id, -prio * 5);
      body();
      st->running = false;
    });
  } catch (...) {
    st->running = false;
    return false;
  }
  return true;
}

bool ThreadHandle::Running() const { return state_->running; }

void ThreadHandle::Join() {
  // A thread calling this on its own handle returns at once instead of waiting for itself.
  if (state_->thread.joinable() && state_->thread.get_id() != std::this_thread::get_id())
    state_->thread.join();
}

uint32_t ThreadHandle::Id() const { return state_->id; }

void ThreadHandle::SetPriority(int priority) {
  state_->priority = priority;
  uint32_t id = state_->id;
  // Lowering is always allowed; raising needs privileges and is then only recorded.
  if (id != 0) ::setpriority(PRIO_PROCESS, id, priority < 0 ? -priority * 5 : 0);
}

int ThreadHandle::Priority() const { return state_->priority; }

}  // namespace plat
