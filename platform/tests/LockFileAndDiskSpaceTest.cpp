// Tests of LockFile (and disk space): lock files that mark a set of work files
// as belonging to a running process.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/DiskSpace.h"
#include "platform/LockFile.h"
#include "platform/MemoryStatus.h"
#include "platform/WorkingSet.h"

namespace {

class LockFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* root = std::getenv("QON_TEST_TMP");
    std::string base = root && *root ? root : "/tmp";
    std::filesystem::create_directories(base);
    std::string templ = base + "/lckXXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir = templ;
    path = dir + "/set0000.lck";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir, path;
};

TEST_F(LockFileTest, SharedLocksReadersTogetherWritersAloneLastRemoves) {
  struct Step {
    int who;         // 0..2
    char op;         // 'r' open shared, 'w' open exclusive, 'x' release
    bool expect;     // the call's answer
    bool fileAfter;  // the file exists afterwards
  } steps[] = {
      {0, 'r', true, true},  {1, 'r', true, true},  {2, 'w', false, true}, {0, 'x', false, true},
      {2, 'w', false, true}, {1, 'x', true, false}, {2, 'w', true, true},  {0, 'r', false, true},
      {1, 'w', false, true}, {2, 'x', true, false},
  };
  plat::LockFile h[3];
  for (const Step& st : steps) {
    const bool got = st.op == 'x' ? h[st.who].ReleaseShared() : h[st.who].OpenShared(path.c_str(), st.op == 'w');
    EXPECT_EQ(got, st.expect) << st.who << st.op;
    EXPECT_EQ(std::filesystem::exists(path), st.fileAfter) << st.who << st.op;
  }
  // Neither a link nor a file's contents are touched.
  const std::string target = dir + "/target";
  { FILE* f = fopen(target.c_str(), "w"); fputs("keep", f); fclose(f); }
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  EXPECT_FALSE(h[0].OpenShared(path.c_str(), true));
  EXPECT_FALSE(h[0].OpenShared(path.c_str(), false));
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(rename(target.c_str(), path.c_str()), 0);
  EXPECT_TRUE(h[0].OpenShared(path.c_str(), true));
  EXPECT_EQ(std::filesystem::file_size(path), 4u);
  h[0].Close();
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  EXPECT_FALSE(h[1].OpenShared((dir + "/fifo").c_str(), false));  // no waiting on a FIFO either
}

// A lock file left behind by one user (a killed process) locks for another:
// each step runs in a child under its own user and umask.
TEST_F(LockFileTest, AStaleSharedLockOfAnotherUserBlocksNobody) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  // 0: the call answered as expected; 1: it did not; 2: no switch of user.
  auto runAs = [&](uid_t uid, mode_t mask, bool exclusive, bool release) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      umask(mask);
      if (setgid(uid) != 0 || setuid(uid) != 0) _exit(2);
      plat::LockFile f;
      if (!f.OpenShared(path.c_str(), exclusive)) _exit(1);
      if (release && !f.ReleaseShared()) _exit(1);
      _exit(0);  // without release the file stays, as a killed holder leaves it
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  struct Step {
    uid_t creator;
    mode_t creatorMask;
    uid_t opener;
    bool exclusive;
  } steps[] = {
      {65534, 022, 65533, false},
      {65534, 077, 65533, true},  // a private umask still leaves it readable
      {65533, 077, 65534, true},
      {0, 077, 65534, false},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(testing::Message() << st.creator << " umask " << std::oct << st.creatorMask << " then "
                                    << std::dec << st.opener);
    ASSERT_EQ(runAs(st.creator, st.creatorMask, true, false), 0);
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, st.creator);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(runAs(st.opener, 022, st.exclusive, true), 0);
    EXPECT_FALSE(std::filesystem::exists(path));  // the opener's release removed it
  }
}

TEST_F(LockFileTest, HeldFilesAreRefusedFreeOnesTaken) {
  plat::LockFile a, b;
  EXPECT_FALSE(b.LockExisting(path.c_str()));  // nothing there
  ASSERT_TRUE(a.Create(path.c_str()));
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(b.Create(path.c_str()));        // exclusive creation
  EXPECT_FALSE(b.LockExisting(path.c_str()));  // held by a
  a.Close();                                   // the file stays, the lock goes
  ASSERT_TRUE(std::filesystem::exists(path));
  ASSERT_TRUE(b.LockExisting(path.c_str()));
  EXPECT_FALSE(a.LockExisting(path.c_str()));
  EXPECT_TRUE(b.Remove());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(b.IsHeld());

  ASSERT_EQ(symlink((dir + "/elsewhere").c_str(), path.c_str()), 0);
  EXPECT_FALSE(a.Create(path.c_str()));  // never through a link
  EXPECT_FALSE(std::filesystem::exists(dir + "/elsewhere"));
}

TEST_F(LockFileTest, LockOfAKilledProcessIsFree) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    plat::LockFile mine;
    char ok = mine.Create(path.c_str()) ? 1 : 0;
    (void)!write(ready[1], &ok, 1);
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  plat::LockFile other;
  EXPECT_FALSE(other.LockExisting(path.c_str()));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_TRUE(other.LockExisting(path.c_str()));
}

TEST_F(LockFileTest, FreeSpaceMatchesTheFileSystem) {
  uint64_t free = 0;
  ASSERT_TRUE(plat::FreeDiskSpace(dir.c_str(), &free));
  const uint64_t expected = std::filesystem::space(dir).available;
  // Other programs write meanwhile: allow 64 MiB of drift.
  EXPECT_LT(free > expected ? free - expected : expected - free, uint64_t{64} << 20);
  EXPECT_FALSE(plat::FreeDiskSpace((dir + "/missing/x").c_str(), &free));
  EXPECT_FALSE(plat::FreeDiskSpace("", &free));
}

TEST(WorkingSet, RecordedLimits) {
  const int64_t first = plat::MinimumWorkingSet();
  ASSERT_GT(first, 0);
  const int64_t total = static_cast<int64_t>(plat::TotalPhysicalMemory());
  EXPECT_TRUE(plat::SetWorkingSetLimits(first + 4096, total));
  EXPECT_EQ(plat::MinimumWorkingSet(), first + 4096);
  EXPECT_FALSE(plat::SetWorkingSetLimits(0, total));
  EXPECT_FALSE(plat::SetWorkingSetLimits(8192, 4096));
  EXPECT_FALSE(plat::SetWorkingSetLimits(4096, total + 1));
  EXPECT_EQ(plat::MinimumWorkingSet(), first + 4096);
  EXPECT_TRUE(plat::SetWorkingSetLimits(first, total));
}

}  // namespace
