// A private X server for tests and benchmarks: Xvfb started with
// -displayfd on a pipe, so it picks a free display itself, and stopped
// (that process only) at the end.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace plat_test {

// Children that must not outlive an aborting test process (a sanitizer's
// report, a failed check end it by abort): each is killed from the
// SIGABRT handler. Without it they keep running, and a child holding the
// test runner's output pipe keeps the runner waiting for its timeout.
// Each child is killed only by the process that started it: a forked
// process that aborts leaves its parent's children alone.
inline std::atomic<pid_t> g_watchedChildren[64];
inline std::atomic<pid_t> g_watchingParents[64];

inline void KillWatchedChildrenAndAbort(int sig) {
  const pid_t self = ::getpid();
  for (size_t i = 0; i < 64; ++i) {
    const pid_t pid = g_watchedChildren[i].load();
    if (pid > 0 && g_watchingParents[i].load() == self) ::kill(pid, SIGKILL);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

inline void WatchChild(pid_t pid) {
  static const bool installed = [] {
    struct sigaction sa {};
    sa.sa_handler = KillWatchedChildrenAndAbort;
    sigemptyset(&sa.sa_mask);
    return ::sigaction(SIGABRT, &sa, nullptr) == 0;
  }();
  (void)installed;
  for (size_t i = 0; i < 64; ++i) {
    pid_t empty = 0;
    if (g_watchedChildren[i].compare_exchange_strong(empty, -1)) {
      g_watchingParents[i].store(::getpid());
      g_watchedChildren[i].store(pid);
      return;
    }
  }
}

inline void ForgetChild(pid_t pid) {
  for (auto& child : g_watchedChildren) {
    pid_t p = pid;
    if (child.compare_exchange_strong(p, 0)) return;
  }
}

// The full path of a program found on PATH, "" when none.
inline std::string FindOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string candidate = p.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// Runs a program with arguments (no shell) and gives back its standard
// output; "" when it could not run.
inline std::string RunAndRead(const std::vector<std::string>& args, int* status = nullptr) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    int st = 0;
    ::waitpid(pid, &st, 0);
    if (status) *status = st;
  }
  ::close(fds[0]);
  return out;
}

class XvfbServer {
public:
  // Starts a server of that screen size; Display() is "" when Xvfb is not
  // installed or did not come up.
  XvfbServer(int width, int height) {
    std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args = {xvfb, "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawn(&pid_, xvfb.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (rc != 0) {
      pid_ = -1;
      ::close(fds[0]);
      return;
    }
    WatchChild(pid_);
    // The server writes its display number and a newline once it is ready.
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XvfbServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ForgetChild(pid_);
      int st;
      ::waitpid(pid_, &st, 0);
    }
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  const std::string& Display() const { return display_; }
  // The server's process (-1: none), for a test that ends it itself.
  pid_t Pid() const { return pid_; }

private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace plat_test
