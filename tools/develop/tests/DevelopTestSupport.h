// Helpers shared by the develop program's tests: running the program and
// the outside tools they compare with.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace developtest {

// Under the sanitizers one develop of a real frame takes 10 s and more.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct Result {
  int exit = -1;
  std::string out;
};

// Runs a shell command line built only from the test's own paths.
inline Result Shell(const std::string& command) {
  Result r;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int status = ::pclose(p);
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline bool HaveTool(const char* name) {
  return Shell(std::string("command -v ") + name + " >/dev/null 2>&1").exit == 0;
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace developtest
