// A test process that aborts takes its watched children with it, and the
// X server it started holds none of its output: the pipe its runner reads
// ends as soon as the test process has gone. Its parent's children stay.
#include <poll.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ui/x11/tests/XvfbServer.h"

namespace {

// Everything read from fd until its end, or until limit ran out (ended
// false then).
std::string ReadToEnd(int fd, std::chrono::seconds limit, bool* ended) {
  std::string out;
  const auto end = std::chrono::steady_clock::now() + limit;
  *ended = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return out;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) {
      *ended = true;
      return out;
    }
    if (n > 0) out.append(buf, size_t(n));
  }
}

// Ended and waiting for a parent that may never reap it.
bool Zombie(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = all.rfind(')');
  return close != std::string::npos && close + 2 < all.size() && all[close + 2] == 'Z';
}

TEST(WatchChild, AnAbortingTestProcessLeavesNoChildHoldingItsOutput) {
  const std::string sleep = plat_test::FindOnPath("sleep");
  if (sleep.empty()) GTEST_SKIP() << "no sleep on PATH";
  const bool withServer = !plat_test::FindOnPath("Xvfb").empty();
  // A child of this process, watched here: the aborting process below must
  // leave it alone.
  char* ownArgv[] = {const_cast<char*>(sleep.c_str()), const_cast<char*>("60"), nullptr};
  pid_t own = -1;
  ASSERT_EQ(::posix_spawn(&own, ownArgv[0], nullptr, nullptr, ownArgv, environ), 0);
  plat_test::WatchChild(own);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t test = ::fork();
  ASSERT_GE(test, 0);
  if (test == 0) {
    // The test process: its output is the runner's pipe.
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    plat_test::XvfbServer* server = withServer ? new plat_test::XvfbServer(320, 240) : nullptr;
    char* argv[] = {const_cast<char*>(sleep.c_str()), const_cast<char*>("60"), nullptr};
    pid_t child = -1;
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ) != 0) ::_exit(3);
    plat_test::WatchChild(child);
    const std::string line = std::to_string(child) + " " + (server && !server->Display().empty() ? "x" : "-") + "\n";
    if (::write(1, line.data(), line.size()) != ssize_t(line.size())) ::_exit(4);
    ::abort();
  }
  ::close(fds[1]);
  bool ended = false;
  const std::string said = ReadToEnd(fds[0], std::chrono::seconds(20), &ended);
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(test, &status, 0), test);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
  EXPECT_TRUE(ended) << "a child of the aborted test process still holds its output";
  const pid_t child = pid_t(std::atol(said.c_str()));
  ASSERT_GT(child, 0) << said;
  if (withServer) {
    EXPECT_NE(said.find(" x"), std::string::npos) << "the server did not start: " << said;
  }
  // Killed, not merely detached: gone once its new parent has reaped it.
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = (::kill(child, 0) != 0 && errno == ESRCH) || Zombie(child);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!gone) ::kill(child, SIGKILL);
  EXPECT_TRUE(gone) << "the watched child outlived the test process";
  int ownStatus = 0;
  EXPECT_EQ(::waitpid(own, &ownStatus, WNOHANG), 0) << "the aborting process killed its parent's child";
  plat_test::ForgetChild(own);
  ::kill(own, SIGKILL);
  ::waitpid(own, nullptr, 0);
}

}  // namespace
