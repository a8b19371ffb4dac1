// Program launch over posix_spawnp.
#include "platform/ProcessLaunch.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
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

bool SpawnPrepared(char* const* argv) {
  if (!argv || !argv[0]) return false;
  pid_t pid = 0;
  return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) == 0;
}

bool OpenWithDesktop(const std::string& path, bool reap) {
  if (SpawnDetached({"xdg-open", path}, reap)) return true;
  const char* visual = std::getenv("VISUAL");
  // The variable names one program; it is not split or interpreted.
  if (visual && *visual) return SpawnDetached({visual, path}, reap);
  return false;
}

}  // namespace plat
