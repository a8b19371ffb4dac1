// Tests of the stop-signal watch and the work-file table, in children of
// their own (the dispositions are the process's): the program's stop
// callback runs off the signal's context and, when the program ends in
// time, it ends as it chooses; a program that does not end within the
// grace period, or gets a second signal meanwhile, loses its registered
// work files and ends by the signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/StopSignals.h"
#include "platform/tests/TempFolder.h"

namespace fs = std::filesystem;

namespace {

std::string g_folder;
std::atomic<int> g_asked{0};

void Note(int signal) {
  std::ofstream(g_folder + "/asked") << signal;
  g_asked.store(signal);
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

// The child: two work files registered and one unregistered, the watch
// started; then it ends in time (removing its files itself), or hangs.
TEST(StopSignals, ChildHalf) {
  const char* folder = std::getenv("QON_STOP_CHILD");
  const char* mode = std::getenv("QON_STOP_MODE");
  if (folder == nullptr || mode == nullptr) GTEST_SKIP() << "runs in the children of EndInTimeOrLoseTheWorkFiles";
  g_folder = folder;
  const std::string swap = g_folder + "/set.vm0", lock = g_folder + "/set.lck", kept = g_folder + "/kept";
  for (const std::string& f : {swap, lock, kept}) std::ofstream(f) << "x";
  ASSERT_TRUE(plat::RegisterWorkFile(swap.c_str()));
  ASSERT_TRUE(plat::RegisterWorkFile(lock.c_str()));
  ASSERT_TRUE(plat::RegisterWorkFile(kept.c_str()));
  plat::UnregisterWorkFile(kept.c_str());
  plat::StopSignalWatch watch;
  const bool orderly = std::string(mode) == "orderly";
  ASSERT_TRUE(watch.Start(&Note, orderly ? 5000 : std::string(mode) == "hang" ? 300 : 60000));
  EXPECT_FALSE(plat::StopSignalWatch().Start(&Note, 1)) << "one watch per process";
  std::ofstream(g_folder + "/ready") << "1";
  if (!orderly) {
    // A loop that never looks: the watch ends the process.
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  while (g_asked.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  fs::remove(swap);
  fs::remove(lock);
  plat::UnregisterWorkFile(swap.c_str());
  plat::UnregisterWorkFile(lock.c_str());
  std::ofstream(g_folder + "/ended") << "in time";
  watch.Stop();
  plat::EndBySignal(plat::StopSignalWatch::Received());
}

TEST(StopSignals, EndInTimeOrLoseTheWorkFiles) {
  const struct {
    const char* mode;
    int signal;
    bool twice;
    const char* ended;  // what the child itself wrote at its end
  } cases[] = {
      {"orderly", SIGTERM, false, "in time"},
      {"orderly", SIGINT, false, "in time"},
      {"hang", SIGHUP, false, ""},     // the grace period runs out
      {"patient", SIGTERM, true, ""},  // the second signal ends it at once
  };
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.signal));
    qon_test::TempFolder tmp;
    ASSERT_TRUE(tmp.Ok());
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv("QON_STOP_CHILD", tmp.Path().c_str(), 1);
      setenv("QON_STOP_MODE", c.mode, 1);
      if (freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
      execl(self.c_str(), "child", "--gtest_filter=StopSignals.ChildHalf", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_TRUE(WaitFor([&] { return fs::exists(tmp.File("ready")); }, std::chrono::seconds(20)));
    ASSERT_EQ(::kill(pid, c.signal), 0);
    if (c.twice) {
      ASSERT_TRUE(WaitFor([&] { return fs::exists(tmp.File("asked")); }, std::chrono::seconds(20)));
      ASSERT_EQ(::kill(pid, c.signal), 0);
    }
    int status = 0;
    ASSERT_TRUE(WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(30)));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    EXPECT_EQ(qon_test::ReadFileText(tmp.File("asked")), std::to_string(c.signal)) << "the stop callback ran";
    EXPECT_EQ(qon_test::ReadFileText(tmp.File("ended")), c.ended);
    EXPECT_FALSE(fs::exists(tmp.File("set.vm0")));
    EXPECT_FALSE(fs::exists(tmp.File("set.lck")));
    EXPECT_TRUE(fs::exists(tmp.File("kept"))) << "an unregistered file stays";
  }
}
