// The group file of a folder: opening without side folder, allocation of
// numbers, dissolving and representatives, the 2-second stamp, the state
// bytes, damaged files, a full disk during Commit, and FIFOs and planted
// links at the side paths. Every written file is checked by an independent
// python3 reader.
#include "browser/QonNGroupData.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonZPrefData.h"
#include "browser/tests/SideFileTestTools.h"
#include "platform/tests/TempFolder.h"

namespace {

using qon_test::ReadFileText;
using qon_test::TempFolder;
using qon_test::WriteBytes;

class QonNGroupData : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    ::QonNGroupData::SetNoCreate(false);
  }
  void TearDown() override { ::QonNGroupData::SetNoCreate(false); }

  std::string Side() const { return dir_.File("$qonfldr.fld"); }
  std::string GroupFile() const { return Side() + "/$qongrp.dat"; }
  // A folder with a side folder holding the given group file text.
  void WriteGroupFile(const std::string& text) {
    std::filesystem::create_directory(Side());
    WriteBytes(GroupFile(), text);
  }
  // The independent reader's verdict on the written file ("" when sound).
  static std::string PythonCheck(const std::string& path) { return qon_test::GroupFileCheck(path); }

  TempFolder dir_;
};

TEST_F(QonNGroupData, AFolderWithoutSideFolderReadsEmptyAndIsNotCreatedUnderTheSwitch) {
  ::QonNGroupData data;
  ASSERT_EQ(data.Open(dir_.Path().c_str(), 0), 0);
  auto e = data.GetEntry("IMG_0001.JPG", false);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->group, -1);
  EXPECT_EQ(e->flag, 0u);
  std::string rep = "x";
  EXPECT_EQ(data.GetFolderRepresentative(&rep), 0);
  EXPECT_EQ(rep, "");
  ::QonNGroupData::SetNoCreate(true);
  EXPECT_EQ(data.BeginUpdate(), -4);
  EXPECT_EQ(data.SetEntry("IMG_0001.JPG", QonNGroupEntry{"IMG_0001.JPG", 3, 0}), -4);
  // Removing a file without entry asks for no update at all.
  EXPECT_EQ(data.RemoveFile("IMG_0001.JPG"), 0);
  EXPECT_FALSE(std::filesystem::exists(Side()));
}

TEST_F(QonNGroupData, AFileNamedLikeTheSideFolderGivesMinusTwo) {
  WriteBytes(Side(), "not a folder");
  ::QonNGroupData data;
  EXPECT_EQ(data.Open(dir_.Path().c_str(), 0), -2);
  EXPECT_EQ(data.BeginUpdate(), -4);
  EXPECT_EQ(ReadFileText(Side()), "not a folder");
}

// What stands at the side paths instead of a folder and a file: no open
// waits on it (each runs in a child that an alarm would kill), nothing is
// read through or written into a link another user planted.
TEST_F(QonNGroupData, NoStandInIsWaitedOnReadThroughOrWritten) {
  const std::string outside = dir_.File("outside"), outsideFile = outside + "/$qongrp.dat";
  const std::string kept = "[a.jpg]\r\nGROUP=3\r\n";
  auto foreignLink = [](const std::string& to, const std::string& at) {
    ASSERT_EQ(symlink(to.c_str(), at.c_str()), 0);
    ASSERT_EQ(lchown(at.c_str(), 65534, 65534), 0);
  };
  struct Case {
    const char* name;
    bool needsRoot;
    std::function<void()> plant;
    int16_t open;
  } cases[] = {
      {"fifo group file", false, [&] { ASSERT_EQ(mkfifo(GroupFile().c_str(), 0600), 0); }, 0},
      {"folder group file", false, [&] { ASSERT_TRUE(std::filesystem::create_directory(GroupFile())); }, 0},
      {"group file linked by another user", true, [&] { foreignLink(outsideFile, GroupFile()); }, 0},
      {"dangling group file link of another user", true, [&] { foreignLink(outside + "/made", GroupFile()); }, 0},
      {"side folder linked by another user", true,
       [&] {
         std::filesystem::remove_all(Side());
         foreignLink(outside, Side());
       },
       -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && geteuid() != 0) continue;
    std::filesystem::remove_all(Side());
    std::filesystem::remove_all(outside);
    std::filesystem::create_directories(outside);
    WriteBytes(outsideFile, kept);
    std::filesystem::create_directory(Side());
    c.plant();
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      alarm(10);
      ::QonNGroupData data;
      if (data.Open(dir_.Path().c_str(), 0) != c.open) _exit(3);
      if (data.GetEntry("a.jpg", false)->group != -1) _exit(4);
      if (data.BeginUpdate() != -4) _exit(5);
      if (data.ReloadIfChanged() == 0 && data.GetEntry("a.jpg", true)->group != -1) _exit(6);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFileText(outsideFile), kept);
    EXPECT_FALSE(std::filesystem::exists(outside + "/made"));
    struct stat st;
    ASSERT_EQ(lstat((c.open == -2 ? Side() : GroupFile()).c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) != (std::string(c.name) == "folder group file"));
  }
}

TEST_F(QonNGroupData, NumbersAreHandedOutLowestFreeFirstAndTheMapGrowsByLines) {
  ::QonNGroupData data;
  ASSERT_EQ(data.Open(dir_.Path().c_str(), 0), 0);
  EXPECT_EQ(data.AllocateGroupNumber(), 0);
  ASSERT_EQ(data.Commit(true), 0);
  std::string text = ReadFileText(GroupFile());
  EXPECT_EQ(text, "[*groupmap]\r\nCOUNT=1\r\nMAP00000=*---------\r\n");
  for (int g = 1; g < 10; ++g) EXPECT_EQ(data.AllocateGroupNumber(), g);
  EXPECT_EQ(data.AllocateGroupNumber(), 10);
  ASSERT_EQ(data.Commit(true), 0);
  text = ReadFileText(GroupFile());
  EXPECT_NE(text.find("COUNT=2\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("MAP00000=**********\r\nMAP00010=*---------\r\n"), std::string::npos) << text;
  EXPECT_EQ(data.MarkGroupNumber(3, false), 0);
  EXPECT_EQ(data.AllocateGroupNumber(), 3);
  EXPECT_EQ(data.FindUsedGroup(4), 4);
  EXPECT_EQ(data.FindUsedGroup(11), -1);
  ASSERT_EQ(data.Commit(true), 0);
  EXPECT_EQ(PythonCheck(GroupFile()), "");
}

TEST_F(QonNGroupData, GroupsDissolveBelowTwoMembersAndRepresentativesMoveOn) {
  ::QonNGroupData data;
  ASSERT_EQ(data.Open(dir_.Path().c_str(), 0), 0);
  EXPECT_EQ(data.CreateGroup({}, -1), -3);
  ASSERT_EQ(data.CreateGroup({"b.jpg", "A.JPG"}, -1), 0);
  ASSERT_EQ(data.CreateGroup({"c.jpg", "d.jpg", "e.jpg"}, -1), 0);
  ASSERT_EQ(data.Commit(true), 0);
  EXPECT_EQ(PythonCheck(GroupFile()), "");
  // With -1 the first listed file became the representative; members are
  // sorted without regard to case.
  EXPECT_EQ(data.GetEntry("b.jpg", false)->flag & 1u, 1u);
  std::vector<std::string> members;
  data.GetGroupMembers(0, &members);
  EXPECT_EQ(members, (std::vector<std::string>{"A.JPG", "b.jpg"}));
  std::vector<QonNGroupEntry> entries;
  data.GetGroupEntries(0, &entries);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "b.jpg");

  // One of two members goes: at Commit the group is dissolved.
  ASSERT_EQ(data.RemoveFile("A.JPG"), 0);
  // The representative of a group that keeps two members goes.
  ASSERT_EQ(data.RemoveFile("c.jpg"), 0);
  ASSERT_EQ(data.Commit(true), 0);
  EXPECT_EQ(PythonCheck(GroupFile()), "");
  ::QonNGroupData fresh;
  ASSERT_EQ(fresh.Open(dir_.Path().c_str(), 0), 0);
  EXPECT_EQ(fresh.GetEntry("b.jpg", false)->group, -1);
  EXPECT_EQ(fresh.GetEntry("A.JPG", false)->group, -1);
  EXPECT_EQ(fresh.FindUsedGroup(0), 1);
  std::string text = ReadFileText(GroupFile());
  EXPECT_EQ(text.find("[*group00000]"), std::string::npos) << text;
  EXPECT_NE(text.find("MAP00000=-*--------"), std::string::npos) << text;
  EXPECT_NE(text.find("[*group00001]\r\n*Representative=d.jpg\r\n"), std::string::npos) << text;
  EXPECT_EQ(fresh.GetEntry("d.jpg", false)->flag & 1u, 1u);
  EXPECT_EQ(fresh.GetEntry("e.jpg", false)->flag & 1u, 0u);

  // Moving a file to another group through its entry keeps it listed once.
  QonNGroupEntry moved{"e.jpg", 1, 0};
  ASSERT_EQ(fresh.CreateGroup({"f.jpg", "g.jpg"}, 7), 0);
  moved.group = 7;
  ASSERT_EQ(fresh.SetEntry("e.jpg", moved), 0);
  ASSERT_EQ(fresh.Commit(true), 0);
  fresh.GetGroupMembers(7, &members);
  EXPECT_EQ(members, (std::vector<std::string>{"e.jpg", "f.jpg", "g.jpg"}));
  EXPECT_EQ(PythonCheck(GroupFile()), "");
}

TEST_F(QonNGroupData, ARewriteWithinTheRecordedSecondMovesTheTimeTwoSecondsOn) {
  ::QonNGroupData data;
  ASSERT_EQ(data.Open(dir_.Path().c_str(), 0), 0);
  ASSERT_EQ(data.CreateGroup({"a.jpg", "b.jpg"}, -1), 0);
  ASSERT_EQ(data.Commit(true), 0);
  // A time ahead of the clock (another machine's share) is the simplest
  // case of a rewrite whose time would not move on.
  const int64_t ahead = static_cast<int64_t>(std::time(nullptr)) + 100;
  qon_test::SetModifiedSeconds(GroupFile(), ahead);
  ASSERT_EQ(data.Open(dir_.Path().c_str(), 0), 0);
  ASSERT_EQ(data.SetFlag("a.jpg", 0), -10000);  // outside an update
  ASSERT_EQ(data.BeginUpdate(), 0);
  ASSERT_EQ(data.SetFlag("a.jpg", 0x100), 0);
  ASSERT_EQ(data.Commit(true), 0);
  EXPECT_EQ(qon_test::ModifiedSeconds(GroupFile()), ahead + 2);

  // The same second: tried until the clock does not tick in between. The
  // fine clock, not time(): a file's time may be finer than time()'s coarse
  // second, never ahead of the fine clock.
  const auto fineSeconds = [] {
    struct timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<int64_t>(t.tv_sec);
  };
  bool sameSecond = false;
  for (int attempt = 0; attempt < 5 && !sameSecond; ++attempt) {
    const int64_t now = fineSeconds();
    qon_test::SetModifiedSeconds(GroupFile(), now);
    ASSERT_EQ(data.BeginUpdate(), 0);
    ASSERT_EQ(data.SetFlag("a.jpg", 0x200 + static_cast<uint32_t>(attempt)), 0);
    ASSERT_EQ(data.Commit(true), 0);
    if (fineSeconds() != now) continue;
    sameSecond = true;
    EXPECT_EQ(qon_test::ModifiedSeconds(GroupFile()), now + 2);
  }
  EXPECT_TRUE(sameSecond);
}

TEST_F(QonNGroupData, StateBytesGrowWithTheDefault) {
  std::filesystem::create_directory(Side());
  ::QonNGroupData data;
  ASSERT_EQ(data.Open(dir_.Path().c_str(), 2), 0);
  data.SetState(5, 1);
  data.SetState(-1, 7);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(data.GetState(i), 2) << i;
  EXPECT_EQ(data.GetState(5), 1);
  EXPECT_EQ(data.GetState(9), 2);
  // The state of a folder survives opening it again in the same object.
  ASSERT_EQ(data.Open((dir_.Path() + "/").c_str(), 3), 0);
  EXPECT_EQ(data.GetState(5), 1);
  EXPECT_EQ(data.GetState(9), 3);
}

struct DamagedCase {
  const char* what;
  const char* text;
  int32_t firstUsed;   // FindUsedGroup(0)
  int32_t allocated;   // AllocateGroupNumber()
  std::vector<std::string> members0;
};

TEST_F(QonNGroupData, DamagedFilesReadWithinWhatTheyHold) {
  const std::vector<DamagedCase> cases = {
      {"short map line", "[*GROUPMAP]\r\nCOUNT=1\r\nMAP00000=*\r\n", 0, 1, {}},
      {"empty map line and odd signs", "[*GROUPMAP]\nCOUNT=2\nMAP00000=\nMAP00010=x*\n", 11, 0, {}},
      {"huge COUNT", "[*GROUPMAP]\nCOUNT=2147483647\nMAP00000=**********\n", 0, 10, {}},
      {"negative COUNT", "[*GROUPMAP]\nCOUNT=-5\nMAP00000=*\n", -1, -1, {}},
      {"huge N_FILES, unsorted and twice",
       "[*GROUPMAP]\nCOUNT=1\nMAP00000=*\n[*GROUP00000]\nN_FILES=1000000000\nFILE00000=b.jpg\n"
       "FILE00001=A.jpg\nFILE00002=\nFILE00003=B.JPG\n",
       0, 1, {"A.jpg", "b.jpg"}},
      {"one far line under a huge COUNT", "[*GROUPMAP]\nCOUNT=99999999\nMAP99990=---*\n", 99993, 0, {}},
      {"hexadecimal COUNT", "[*GROUPMAP]\nCOUNT=0x1\nMAP00000=-*\n", 1, 0, {}},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteGroupFile(c.text);
    ::QonNGroupData data;
    ASSERT_EQ(data.Open(dir_.Path().c_str(), 0), 0);
    EXPECT_EQ(data.FindUsedGroup(0), c.firstUsed);
    std::vector<std::string> members;
    data.GetGroupMembers(0, &members);
    EXPECT_EQ(members, c.members0);
    EXPECT_EQ(data.AllocateGroupNumber(), c.allocated);
    data.Commit(false);
  }
}

TEST_F(QonNGroupData, AFullDiskDuringCommitKeepsTheOldFileAndTheChanges) {
  // The group file is reached through a link: the save goes to its target.
  std::filesystem::create_directory(Side());
  std::filesystem::create_directory(dir_.File("elsewhere"));
  const std::string target = dir_.File("elsewhere/groups.dat");
  {
    ::QonNGroupData data;
    ASSERT_EQ(data.Open(dir_.Path().c_str(), 0), 0);
    ASSERT_EQ(data.CreateGroup({"a.jpg", "b.jpg"}, -1), 0);
    ASSERT_EQ(data.Close(), 0);
  }
  std::filesystem::rename(GroupFile(), target);
  ASSERT_EQ(symlink(target.c_str(), GroupFile().c_str()), 0);
  const std::string before = ReadFileText(target);

  ::QonNGroupData data;
  ASSERT_EQ(data.Open(dir_.Path().c_str(), 0), 0);
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("long_file_name_number_" + std::to_string(i) + ".jpg");
  ASSERT_EQ(data.CreateGroup(names, -1), 0);
  {
    qon_test::FileSizeLimit limit(before.size() + 100);
    EXPECT_EQ(data.Commit(true), -10000);
  }
  EXPECT_EQ(ReadFileText(target), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.File("elsewhere")),
                          std::filesystem::directory_iterator()),
            1);
  // An interrupted save (after its temporary file) keeps it as well.
  QonZPrefData::InterruptSavesForTest(true);
  ASSERT_EQ(data.BeginUpdate(), 0);
  EXPECT_EQ(data.Commit(true), -10000);
  QonZPrefData::InterruptSavesForTest(false);
  EXPECT_EQ(ReadFileText(target), before);

  // The changes stay and the next save writes them.
  ASSERT_EQ(data.BeginUpdate(), 0);
  ASSERT_EQ(data.Commit(true), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(GroupFile()));
  ::QonNGroupData fresh;
  ASSERT_EQ(fresh.Open(dir_.Path().c_str(), 0), 0);
  EXPECT_EQ(fresh.GetEntry(names[39].c_str(), false)->group, 1);
  EXPECT_EQ(fresh.GetEntry("a.jpg", false)->group, 0);
  EXPECT_EQ(PythonCheck(target), "");
}

}  // namespace
