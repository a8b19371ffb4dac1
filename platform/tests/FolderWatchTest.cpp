// Folder watches checked against inotifywait run on the same folder, the
// removed-folder end, filters and subtree sets, the quiet-time re-arm, queue
// overflow, the in-process notice, the mount-table watch and the events
// they are waited on with.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/FolderWatch.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

extern char** environ;

namespace {

using namespace plat;
using qon_test::TempFolder;

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// One notice as both sides can name it: "ADD a", "DEL d/" (a folder), ...
std::string Describe(FolderChange::Kind kind, const std::string& name, bool isFolder) {
  static const char* const kNames[] = {"ADD", "DEL", "OUT", "IN", "WRITE", "ATTR", "GONE", "OVERFLOW", "NOTICE"};
  return std::string(kNames[kind]) + " " + name + (isFolder ? "/" : "");
}

// Consecutive repeats dropped: the kernel folds a repeated event into the
// last unread one, so the two readers may see different repeat counts.
std::vector<std::string> Folded(const std::vector<std::string>& in) {
  std::vector<std::string> out;
  for (const auto& s : in)
    if (out.empty() || out.back() != s) out.push_back(s);
  return out;
}

// Everything a watch reports until it stays quiet for quietMs.
std::vector<std::string> Collect(FolderWatch& watch, int quietMs = 150) {
  std::vector<std::string> out;
  while (WaitForAny({&watch}, quietMs) == 0) {
    for (const auto& c : watch.TakeChanges()) out.push_back(Describe(c.kind, c.name, c.isFolder));
    watch.Rearm();
  }
  return out;
}

// inotifywait -m on a folder, its output read from a pipe.
class InotifyWait {
public:
  explicit InotifyWait(const std::string& folder) {
    int out[2], err[2];
    if (pipe(out) || pipe(err)) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addclose(&fa, err[0]);
    std::vector<std::string> args = {"inotifywait", "-m", "--format", "%e %f",
                                     "-e", "create,delete,moved_from,moved_to,attrib,modify", folder};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "inotifywait", &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    // Ready once it says its watches are set up.
    std::string said;
    char c;
    pollfd p{err[0], POLLIN, 0};
    while (pid_ > 0 && said.find("established") == std::string::npos && poll(&p, 1, 3000) == 1 &&
           read(err[0], &c, 1) == 1)
      said += c;
    ready_ = said.find("established") != std::string::npos;
    close(err[0]);
  }
  ~InotifyWait() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  bool Ready() const { return ready_; }
  // Its events, until it is silent for quietMs.
  std::vector<std::string> Lines(int quietMs = 300) {
    std::string text;
    char buf[4096];
    pollfd p{out_, POLLIN, 0};
    while (poll(&p, 1, quietMs) == 1) {
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, n);
    }
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      // "CREATE,ISDIR name" to "ADD name/".
      size_t sp = line.find(' ');
      std::string events = line.substr(0, sp), name = sp == std::string::npos ? "" : line.substr(sp + 1);
      bool dir = events.find("ISDIR") != std::string::npos;
      std::string first = events.substr(0, events.find(','));
      static const std::pair<const char*, FolderChange::Kind> kMap[] = {
          {"CREATE", FolderChange::Added},     {"DELETE", FolderChange::Removed},
          {"MOVED_FROM", FolderChange::RenamedOut}, {"MOVED_TO", FolderChange::RenamedIn},
          {"ATTRIB", FolderChange::Attributes}, {"MODIFY", FolderChange::Written}};
      for (const auto& [word, kind] : kMap)
        if (first == word) out.push_back(Describe(kind, name, dir));
    }
    return out;
  }

private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool ready_ = false;
};

TEST(FolderWatch, NoticesMatchInotifywaitOnTheSameFolder) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  const std::string dir = tmp.File("watched");
  const std::string outside = tmp.File("outside");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
  InotifyWait peer(dir);
  if (!peer.Ready()) QON_SKIP_WITHOUT_TOOL("inotifywait", "inotify-tools");

  FolderWatch watch;
  ASSERT_TRUE(watch.Open(dir, kChangeAll));
  WriteFile(dir + "/a.raw", "12345");                                       // create, write
  ASSERT_EQ(rename((dir + "/a.raw").c_str(), (dir + "/b.raw").c_str()), 0);  // renamed
  ASSERT_EQ(chmod((dir + "/b.raw").c_str(), 0600), 0);                      // attributes
  { std::ofstream(dir + "/b.raw", std::ios::app) << "more"; }               // size
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(rename((dir + "/sub").c_str(), (dir + "/sub2").c_str()), 0);
  ASSERT_EQ(rmdir((dir + "/sub2").c_str()), 0);
  WriteFile(outside + "/c.jpg", "x");
  ASSERT_EQ(rename((outside + "/c.jpg").c_str(), (dir + "/c.jpg").c_str()), 0);  // moved in
  ASSERT_EQ(rename((dir + "/b.raw").c_str(), (outside + "/b.raw").c_str()), 0);  // moved out
  ASSERT_EQ(unlink((dir + "/c.jpg").c_str()), 0);

  const auto ours = Folded(Collect(watch));
  const auto theirs = Folded(peer.Lines());
  EXPECT_EQ(ours, theirs);
  // The expected story, so that two empty lists cannot agree.
  const std::vector<std::string> expected = {"ADD a.raw",    "WRITE a.raw", "OUT a.raw", "IN b.raw",
                                             "ATTR b.raw",   "WRITE b.raw", "ADD sub/",  "OUT sub/",
                                             "IN sub2/",     "DEL sub2/",   "IN c.jpg",  "OUT b.raw",
                                             "DEL c.jpg"};
  EXPECT_EQ(ours, expected);
}

TEST(FolderWatch, RemovedFolderReportsOnceAndStops) {
  struct Case {
    const char* how;
    void (*remove)(const std::string& folder, const std::string& parent);
  };
  const Case cases[] = {
      {"rmdir",
       [](const std::string& f, const std::string&) {
         unlink((f + "/f.raw").c_str());
         rmdir(f.c_str());
       }},
      {"renamed away", [](const std::string& f, const std::string& p) { rename(f.c_str(), (p + "/moved").c_str()); }},
      {"removed with its files",
       [](const std::string& f, const std::string&) { std::filesystem::remove_all(f); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    TempFolder tmp;
    const std::string dir = tmp.File("gone");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    WriteFile(dir + "/f.raw", "x");
    FolderWatch watch;
    ASSERT_TRUE(watch.Open(dir, kChangeFolderNames));
    c.remove(dir, tmp.Path());
    ASSERT_EQ(WaitForAny({&watch}, 2000), 0);
    auto changes = watch.TakeChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, FolderChange::FolderRemoved);
    EXPECT_EQ(changes[0].folder, dir);
    EXPECT_FALSE(watch.Rearm());
    EXPECT_TRUE(watch.Ended());
    // No second report: the wait blocks (a spinning watch would return here).
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForAny({&watch}, 200), kWaitTimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_TRUE(watch.TakeChanges().empty());
  }
}

TEST(FolderWatch, FilterAndSubtreeSet) {
  TempFolder tmp;
  const std::string root = tmp.Path();
  FolderWatch watch;
  ASSERT_TRUE(watch.Open(root, kChangeFolderNames));
  // Files are outside a folder-names filter: the wait goes on.
  WriteFile(root + "/file.raw", "x");
  EXPECT_EQ(WaitForAny({&watch}, 100), kWaitTimedOut);
  ASSERT_EQ(mkdir((root + "/a").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((root + "/b").c_str(), 0700), 0);
  EXPECT_EQ(Collect(watch), (std::vector<std::string>{"ADD a/", "ADD b/"}));

  // Expanded folders join the set; a change inside names its folder.
  watch.SetFolders({root + "/a", root + "/b/"});
  EXPECT_EQ(watch.Folders(), (std::vector<std::string>{root, root + "/a", root + "/b"}));
  ASSERT_EQ(mkdir((root + "/a/x").c_str(), 0700), 0);
  ASSERT_EQ(WaitForAny({&watch}, 1000), 0);
  auto changes = watch.TakeChanges();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].folder, root + "/a");
  watch.Rearm();
  // A folder of the set that is removed leaves it; the root reports it and
  // the watch goes on.
  ASSERT_EQ(rmdir((root + "/b").c_str()), 0);
  EXPECT_EQ(Collect(watch), (std::vector<std::string>{"DEL b/"}));
  EXPECT_FALSE(watch.Ended());
  EXPECT_EQ(watch.Folders(), (std::vector<std::string>{root, root + "/a"}));
  // Collapsed: no more reports from it.
  watch.SetFolders({});
  ASSERT_EQ(mkdir((root + "/a/y").c_str(), 0700), 0);
  EXPECT_EQ(WaitForAny({&watch}, 100), kWaitTimedOut);
  EXPECT_FALSE(watch.Open(root + "/file.raw", kChangeAll));
  EXPECT_FALSE(watch.IsOpen());
}

TEST(FolderWatch, ChangesDuringTheQuietTimeFireAgainAfterRearm) {
  TempFolder tmp;
  FolderWatch watch;
  ASSERT_TRUE(watch.Open(tmp.Path(), kChangeFileNames));
  WriteFile(tmp.File("one"), "1");
  ASSERT_EQ(WaitForAny({&watch}, 1000), 0);
  EXPECT_EQ(watch.TakeChanges().size(), 1u);
  WriteFile(tmp.File("two"), "2");  // after the notice, before the re-arm
  EXPECT_TRUE(watch.Rearm());
  ASSERT_EQ(WaitForAny({&watch}, 0), 0);
  auto changes = watch.TakeChanges();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].name, "two");
  EXPECT_TRUE(watch.Rearm());
  EXPECT_EQ(WaitForAny({&watch}, 50), kWaitTimedOut);
}

TEST(FolderWatch, QueueOverflowIsReportedAsChanged) {
  TempFolder tmp;
  WriteFile(tmp.File("a"), "");
  WriteFile(tmp.File("b"), "");
  FolderWatch watch;
  ASSERT_TRUE(watch.Open(tmp.Path(), kChangeAttributes));
  // More attribute changes than the kernel queues (16384 by default);
  // alternating files so that none is folded into the one before.
  for (int i = 0; i < 20000; ++i) chmod(tmp.File(i & 1 ? "a" : "b").c_str(), i & 2 ? 0600 : 0644);
  ASSERT_EQ(WaitForAny({&watch}, 1000), 0);
  auto changes = watch.TakeChanges();
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back().kind, FolderChange::Overflow);
  EXPECT_LE(changes.size(), 4097u);  // kept short: the owner re-reads anyway
  while (watch.Rearm() && WaitForAny({&watch}, 0) == 0) watch.TakeChanges();
  EXPECT_EQ(WaitForAny({&watch}, 50), kWaitTimedOut);
}

TEST(FolderWatch, InProcessNotice) {
  TempFolder tmp;
  const std::string sub = tmp.File("sub");
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  FolderWatch watch;
  ASSERT_TRUE(watch.Open(tmp.Path(), kChangeFileNames));
  NotifyFolderChanged("/elsewhere", "x");
  EXPECT_EQ(WaitForAny({&watch}, 50), kWaitTimedOut);
  struct Case {
    std::string folder, name, expect;
  };
  for (const Case& c : {Case{tmp.Path(), "x.raw", "NOTICE x.raw"}, Case{sub, "", "NOTICE sub/"},
                        Case{tmp.Path() + "/", "", "NOTICE "}}) {
    NotifyFolderChanged(c.folder, c.name);
    EXPECT_EQ(Collect(watch, 50), std::vector<std::string>{c.expect});
  }
  watch.Close();
  NotifyFolderChanged(tmp.Path(), "y");  // no watch left: nothing to do
}

TEST(MountWatch, ParsesMountPoints) {
  const std::string table =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "60 22 8:17 / /media/card\\040one rw,nosuid - vfat /dev/sdb1 rw\n"
      "61 22 0:41 / /mnt/a\\134b rw - tmpfs none rw\n"
      "62 22 0:42 / /media/card\\040one rw - tmpfs none rw\n"
      "63 22 0:43 / /cut\\04";
  EXPECT_EQ(ParseMountPoints(table),
            (std::vector<std::string>{"/", "/cut\\04", "/media/card one", "/mnt/a\\b"}));
  EXPECT_TRUE(ParseMountPoints("1 2 3\n\n").empty());
}

TEST(MountWatch, ReportsMountAndUnmount) {
  TempFolder tmp;
  const std::string point = tmp.File("mnt");
  ASSERT_EQ(mkdir(point.c_str(), 0700), 0);
  // In a child with its own mount table, so nothing else sees the mount.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    MountWatch watch;
    if (!watch.Open()) _exit(2);
    if (mount("none", point.c_str(), "tmpfs", 0, nullptr) != 0) _exit(77);
    if (WaitForAny({&watch}, 2000) != 0) _exit(3);
    auto came = watch.TakeChanges();
    if (came.size() != 1 || !came[0].mounted || came[0].mountPoint != point) _exit(4);
    if (umount(point.c_str()) != 0) _exit(5);
    if (WaitForAny({&watch}, 2000) != 0) _exit(6);
    auto went = watch.TakeChanges();
    if (went.size() != 1 || went[0].mounted || went[0].mountPoint != point) _exit(7);
    if (WaitForAny({&watch}, 50) != kWaitTimedOut) _exit(8);  // reported once
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount table here (unshare or mount refused)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "step that failed";
}

TEST(Event, AutoAndManualResetAndTheLowestIndexFirst) {
  Event autoEvent, manual(true), other;
  ASSERT_TRUE(autoEvent.IsValid() && manual.IsValid());
  EXPECT_EQ(WaitForAny({&autoEvent, &manual}, 0), kWaitTimedOut);
  autoEvent.Set();
  manual.Set();
  EXPECT_EQ(WaitForAny({&autoEvent, &manual}, 0), 0);  // both set: the lower
  EXPECT_EQ(WaitForAny({&autoEvent, &manual}, 0), 1);  // the auto one reset
  EXPECT_EQ(WaitForAny({&autoEvent, &manual}, 0), 1);  // the manual one stays
  manual.Reset();
  EXPECT_FALSE(manual.IsSet());
  EXPECT_FALSE(manual.Wait(10));
  FolderWatch notOpen;
  EXPECT_EQ(WaitForAny({&other, &notOpen}, 0), kWaitFailed);
  std::thread setter([&] { other.Set(); });
  EXPECT_TRUE(other.Wait(2000));
  setter.join();
}

}  // namespace
