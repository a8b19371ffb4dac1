// Program launch over posix_spawnp, and over fork/execve for fault handlers.
#include "platform/ProcessLaunch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace plat {

bool SpawnDetached(const std::vector<std::string>& argv, bool reap) {
  if (argv.empty() || argv[0].empty()) return false;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  if (reap) {
    try {
      std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    } catch (...) {
      // Without a reaper the child stays a zombie until the process ends.
    }
  }
  return true;
}

std::string FindProgram(const char* name) {
  if (!name || !*name) return {};
  auto runnable = [](const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
  };
  if (std::strchr(name, '/')) return runnable(name) ? std::string(name) : std::string();
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t colon = folders.find(':', start);
    if (colon == std::string::npos) colon = folders.size();
    std::string folder = folders.substr(start, colon - start);
    // An empty entry means the working folder, which is not searched here.
    if (!folder.empty() && folder[0] == '/') {
      std::string candidate = folder + "/" + name;
      if (runnable(candidate)) return candidate;
    }
    start = colon + 1;
  }
  return {};
}

bool SpawnPrepared(char* const* argv) {
  if (!argv || !argv[0] || !std::strchr(argv[0], '/')) return false;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  pid_t pid = ::_Fork();  // runs no fork handlers: safe in signal context
#else
  pid_t pid = ::fork();
#endif
  if (pid < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (pid == 0) {
    // The fault handler runs with signals blocked; the program should not.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::close(report[0]);
    ::execve(argv[0], argv, environ);
    int err = errno;
    (void)!::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(report[1]);
  int err = 0;
  ssize_t n;
  while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n == 0) return true;  // the pipe closed on exec
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return false;
}

bool OpenWithDesktop(const std::string& path, bool reap) {
  if (SpawnDetached({"xdg-open", path}, reap)) return true;
  const char* visual = std::getenv("VISUAL");
  // The variable names one program; it is not split or interpreted.
  if (visual && *visual) return SpawnDetached({visual, path}, reap);
  return false;
}

}  // namespace plat
