// Stop signals over a self-pipe: sigaction handlers that write a byte, a
// watching thread that polls the pipe; the work-file table over atomics.
#include "platform/StopSignals.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "platform/Threads.h"

namespace plat {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kSignalCount = int(sizeof kSignals / sizeof kSignals[0]);

// The write end is read by the handler: set before the handlers go in,
// left open for the life of the process once made.
int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_received = 0;
std::atomic<bool> g_running{false};
std::mutex g_lock;  // Start and Stop
struct sigaction g_previous[kSignalCount];
ThreadHandle* g_thread = nullptr;

void OnStopSignal(int s) {
  const int saved = errno;
  if (g_received == 0) g_received = s;
  const unsigned char byte = static_cast<unsigned char>(s);
  if (::write(g_pipe[1], &byte, 1) < 0) {
    // A full pipe already holds a signal for the watcher.
  }
  errno = saved;
}

int64_t NowMs() {
  struct timespec t {};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The next byte of the pipe (a signal's number, or 0: the watch ends), -1
// when timeoutMs (-1: none) ran out first.
int NextByte(int32_t timeoutMs) {
  const int64_t end = timeoutMs < 0 ? 0 : NowMs() + timeoutMs;
  for (;;) {
    int wait = -1;
    if (timeoutMs >= 0) {
      const int64_t left = end - NowMs();
      if (left <= 0) return -1;
      wait = int(left);
    }
    struct pollfd p {
      g_pipe[0], POLLIN, 0
    };
    const int r = ::poll(&p, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return 0;
    if (r == 0) continue;  // the time is checked above
    unsigned char byte = 0;
    const ssize_t n = ::read(g_pipe[0], &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return n == 1 ? int(byte) : 0;
  }
}

void Watch(StopSignalWatch::Callback onStop, int32_t graceMs) {
  const int first = NextByte(-1);
  if (first <= 0) return;
  if (onStop) onStop(first);
  // The program ends in time (Stop says so), or the files go and the
  // process ends by the signal.
  if (NextByte(graceMs) == 0) return;
  UnlinkWorkFiles();
  EndBySignal(first);
}

// ---- the work-file table ----

constexpr int kSlots = 32;
constexpr size_t kPathBytes = 4096;
enum : int { kFree = 0, kBusy = 1, kReady = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  char path[kPathBytes] = {};
};
Slot g_slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the table is read in signal context");

}  // namespace

StopSignalWatch::~StopSignalWatch() { Stop(); }

bool StopSignalWatch::Start(Callback onStop, int32_t graceMs) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_running.load()) return false;
  if (g_pipe[0] < 0) {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      g_pipe[0] = g_pipe[1] = -1;
      return false;
    }
  } else {
    // A byte of an earlier watch's end is not a signal for this one.
    unsigned char drain[64];
    while (::read(g_pipe[0], drain, sizeof drain) > 0) {
    }
  }
  auto* thread = new ThreadHandle;
  if (!thread->Start([onStop, graceMs] { Watch(onStop, graceMs); })) {
    delete thread;
    return false;
  }
  g_thread = thread;
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &sa, &g_previous[i]);
  g_running.store(true);
  started_ = true;
  return true;
}

void StopSignalWatch::Stop() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (!started_) return;
  started_ = false;
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  const unsigned char end = 0;
  while (::write(g_pipe[1], &end, 1) < 0 && errno == EINTR) {
  }
  g_thread->Join();
  delete g_thread;
  g_thread = nullptr;
  g_running.store(false);
}

int StopSignalWatch::Received() { return int(g_received); }

void EndBySignal(int signal) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(signal, &sa, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

bool RegisterWorkFile(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  const size_t n = ::strlen(path);
  if (n >= kPathBytes) return false;
  for (Slot& s : g_slots) {
    int expected = kFree;
    if (!s.state.compare_exchange_strong(expected, kBusy)) continue;
    ::memcpy(s.path, path, n + 1);
    s.state.store(kReady, std::memory_order_release);
    return true;
  }
  return false;
}

void UnregisterWorkFile(const char* path) {
  if (path == nullptr) return;
  for (Slot& s : g_slots) {
    if (s.state.load(std::memory_order_acquire) != kReady || ::strcmp(s.path, path) != 0) continue;
    int expected = kReady;
    if (s.state.compare_exchange_strong(expected, kBusy)) {
      s.path[0] = '\0';
      s.state.store(kFree, std::memory_order_release);
    }
  }
}

void UnlinkWorkFiles() {
  for (Slot& s : g_slots)
    if (s.state.load(std::memory_order_acquire) == kReady) ::unlink(s.path);
}

}  // namespace plat
