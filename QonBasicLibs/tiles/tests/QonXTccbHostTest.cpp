// Tests of QonXTccbHost: the program-wide tile store.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonZImageFileIOLayerInfo.h"
#include "QonBasicLibs/core/QonZMemVirtual.h"
#include "QonBasicLibs/tiles/QonZImageFileIORead.h"
#include "QonBasicLibs/tiles/QonZImageFileIOWrite.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbManager.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "QonBasicLibs/tiles/TccbHostServices.h"
#include "QonBasicLibs/tiles/TccbSystemServices.h"
#include "QonBasicLibs/tiles/tests/TccbFakeMachine.h"
#include "platform/MessageBox.h"

namespace {

// Drives the program-wide store through its static interface: memory budget, disk space checks,
// instance numbers, idle write-out, codec hooks and tablet hooks. A fake machine supplies memory
// sizes, free disk space and the clock, so the limits can be hit exactly; only the test with child
// processes uses the real one. The store and its settings are shared by the whole program, so each
// test starts from the fixture's setup and has to take back what it installs beyond that. File
// sets in the temporary folder show what a start or an end left behind.
constexpr int64_t kMB = QonXTccbHost::kMB;

using Machine = TccbFakeMachine;

// Gives each test a temporary swap folder, the fake machine and an empty message record.
class TccbHostTest : public TestTempFolder {
protected:
  void SetUp() override {
    TestTempFolder::SetUp();
    Machine::Install();
    QonXTccbHost::SetClock(Machine::Clock);
    // The record belongs to the whole program, and the warning test reads its first entry.
    plat::ClearRecordedMessages();
  }
  void TearDown() override {
    // This also runs after tests that ended the store themselves or whose start failed, so a
    // repeated Term has to be harmless. The store ends before the clock and the machine are taken
    // away and before the base class finishes with the folder.
    QonXTccbHost::Term();
    QonXTccbHost::SetClock(nullptr);
    TccbSystemServices::Install(nullptr);
    TestTempFolder::TearDown();
  }
  // Starts with 64 KB blocks, so 1 MB is 16 blocks; the defaults ask for 10 MB of real memory and
  // 10 MB of virtual memory.
  int16_t Start(int64_t request = 10 * kMB, uint64_t virtualBytes = 10 * kMB) {
    return QonXTccbHost::Init(request, virtualBytes, dir.c_str(), true, true, 64 * kMB, 65536);
  }
  std::set<std::string> Files() {
    std::set<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  }
  // The two files that a running instance is expected to keep: its lock file and its first swap
  // file.
  static std::set<std::string> SetFiles(const char* name) {
    std::string n = name;
    return {n + ".lck", n + ".vm0"};
  }
  void Touch(const std::string& name) { std::fclose(std::fopen((dir + "/" + name).c_str(), "wb")); }
};

// Checks three figures for each machine. The ceiling follows from the memory totals, the target is
// the request held between 8 MB and the ceiling, and the pool is the target cut to the available
// memory but at least 8 MB. In the second row a request of 50 MB is cut to the ceiling of 28 MB,
// and the pool to the 10 MB available.
TEST_F(TccbHostTest, BudgetFromTheMachine) {
  struct Case {
    bool nt;
    int64_t total, available, request, ceiling, target, pool;
  } cases[] = {
      {true, 256, 200, 10, 168, 10, 10},  // three quarters of total - 32
      {false, 48, 10, 50, 28, 28, 10},    // total - 20, not above 40: kept
      {true, 256, 200, 4, 168, 8, 8},     // at least 8
      {true, 256, 5, 20, 168, 20, 8},     // the pool never below 8
      {true, 100, 90, 200, 90, 90, 90},   // more available than total - 32
      {true, 8192, 6144, 5000, 6120, 5000, 5000},  // beyond 32 bits
  };
  for (const Case& c : cases) {
    Machine::nt = c.nt;
    Machine::total = c.total * kMB;
    Machine::available = c.available * kMB;
    ASSERT_EQ(QonXTccbHost::Init(c.request * kMB, 10 * kMB, dir.c_str(), true, false, 64 * kMB, 65536), 0);
    EXPECT_EQ(QonXTccbHost::GetCeiling(), c.ceiling * kMB) << c.total;
    EXPECT_EQ(QonXTccbHost::GetTarget(), c.target * kMB) << c.total;
    // The block count is widened before it is multiplied, because the last row's 5000 MB does not
    // fit in 32 bits.
    EXPECT_EQ(int64_t{QonXTccbHost::GetManager().GetPool().GetPool().GetBlockCount()} * 65536, c.pool * kMB)
        << c.total;
    // These starts pass false as the fifth argument and get no room to expand; Start passes true
    // and gets the limit checked further down.
    EXPECT_EQ(QonXTccbHost::GetManager().GetPool().GetAutoExpandLimit(), 0);
    ASSERT_EQ(QonXTccbHost::Term(), 0);
    EXPECT_TRUE(Files().empty());
  }
  Machine::total = 1024 * kMB;
  Machine::available = 512 * kMB;
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(QonXTccbHost::GetManager().GetPool().GetAutoExpandStep(), 256);
  // Three quarters of 1024 - 32 MB is 744 MB, and at 16 blocks to the megabyte the limit is 11904
  // blocks.
  EXPECT_EQ(QonXTccbHost::GetManager().GetPool().GetAutoExpandLimit(), 744 * 16);  // ceiling in blocks
  // A new target is held to the same bounds as the request at the start: 5 MB rises to 8, and
  // 10000 MB falls to the ceiling of 744.
  EXPECT_EQ(QonXTccbHost::SetRealMemPolicy(0, 1, 5 * kMB), 0);
  EXPECT_EQ(QonXTccbHost::GetTarget(), 8 * kMB);
  QonXTccbHost::SetRealMemPolicy(2, 2, 10000 * kMB);
  EXPECT_EQ(QonXTccbHost::GetTarget(), 744 * kMB);
  // With -1 the target stays at the 744 MB set just before.
  QonXTccbHost::SetRealMemPolicy(0, 1, -1);
  EXPECT_EQ(QonXTccbHost::GetTarget(), 744 * kMB);
  EXPECT_EQ(QonXTccbHost::GetSwapOutMode(), 0);
}

// The two limits fall on different sides. With 10 MB of virtual memory, exactly 20 MB free is
// enough and one byte less is refused; with none, exactly 10 MB is refused and one byte more is
// enough.
TEST_F(TccbHostTest, FreeSpaceAtStart) {
  struct Case {
    uint64_t free, virtualBytes;
    int16_t status;
  } cases[] = {
      {20 * kMB, 10 * kMB, 0},
      {20 * kMB - 1, 10 * kMB, QonXTccbHost::kDiskFull},
      {10 * kMB, 0, QonXTccbHost::kDiskFull},
      {10 * kMB + 1, 0, 0},
  };
  for (const Case& c : cases) {
    Machine::freeDisk = c.free;
    EXPECT_EQ(Start(10 * kMB, c.virtualBytes), c.status) << c.free;
    EXPECT_EQ(QonXTccbHost::IsInitialised(), c.status == 0);
    QonXTccbHost::Term();
    EXPECT_TRUE(Files().empty());  // a failed start leaves nothing either
  }
  // The last row left 10 MB and one byte free, enough for a virtual size of 0, so the refusal here
  // comes from the missing folder and not from the disk space.
  EXPECT_EQ(QonXTccbHost::Init(10 * kMB, 0, (dir + "/missing").c_str(), true, true, 64 * kMB, 65536),
            QonXTccbHost::kNoInstance);
}

// The mount point of the file system that holds path, as coreutils' stat
// reads it.
std::string MountPointByStat(const std::string& path) {
  FILE* p = popen(("stat -c %m '" + path + "' 2>/dev/null").c_str(), "r");
  if (!p) return "";
  char line[4096] = {};
  // When stat fails there is no line to read and the result is empty, which the caller reports as
  // a failed assertion.
  std::string out = fgets(line, sizeof line, p) ? line : "";
  pclose(p);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The warnings name the mount point of the swap folder's file system (the
// one short of space), not a drive letter.
TEST_F(TccbHostTest, DiskWarningBands) {
  ASSERT_EQ(Start(), 0);
  const std::string place = MountPointByStat(dir);
  ASSERT_FALSE(place.empty()) << "stat -c %m cannot read the mount point of " << dir;
  // The steps depend on each other: free space picks the band, while the clock and the warnings
  // already shown decide whether another one appears. Inserting or reordering a step changes what
  // the later ones expect.
  struct Step {
    uint64_t freeMB;
    uint32_t advance;
    const char* expected;  // the message shown after "place: " (after "今すぐ place: " for kStop), or null
    plat::MessageIcon icon;
  } steps[] = {
      {5, 400, "の空き容量が10M", plat::MessageIcon::Information},
      {5, 400, nullptr, {}},
      {5, 60000, "の空き容量が10M", plat::MessageIcon::Information},
      {5, 60001, "の空き容量が10M", plat::MessageIcon::Information},
      {5, 60001, "の容量を確保しないと", plat::MessageIcon::Stop},
      {5, 60001, "の容量を確保しないと", plat::MessageIcon::Stop},
      {120, 400, nullptr, {}},  // counters reset
      {40, 400, "の空き容量が50M", plat::MessageIcon::Information},
      {40, 400, nullptr, {}},
      {20, 400, "の空き容量が30M", plat::MessageIcon::Information},
      {20, 400, "の空き容量が30M", plat::MessageIcon::Information},
      {20, 400, nullptr, {}},
      {60, 400, "の空き容量が100M", plat::MessageIcon::Information},
      {60, 400, nullptr, {}},
      {5, 400, "の空き容量が10M", plat::MessageIcon::Information},  // first of its band again
      {5, 200, nullptr, {}},  // within 300 ms: no check at all
  };
  // Counting from here leaves out whatever the start may have shown.
  int32_t shown = plat::RecordedMessageCount();
  for (const Step& s : steps) {
    Machine::freeDisk = s.freeMB * kMB;
    Machine::now += s.advance;
    // The call returns true whether or not a warning was due, and even when the disk check is
    // skipped.
    EXPECT_TRUE(QonXTccbHost::ControlRealMem());
    const int32_t n = plat::RecordedMessageCount();
    if (!s.expected) {
      EXPECT_EQ(n, shown) << s.freeMB << " +" << s.advance;
      continue;
    }
    ASSERT_EQ(n, shown + 1) << s.freeMB << " +" << s.advance;
    // The count can pass the number of messages kept, so the index is held to the last slot: the
    // third message is at index 2, and once the record is full the newest is expected in its final
    // slot.
    const int32_t last = std::min(n, plat::kRecordedMessages) - 1;
    const std::string expected =
        (s.icon == plat::MessageIcon::Stop ? "今すぐ " : "") + place + ": " + s.expected;
    // rfind with position 0 matches only at the start of the text, so this is a prefix test.
    EXPECT_EQ(std::string(plat::RecordedMessage(last)).rfind(expected, 0), 0u) << plat::RecordedMessage(last);
    EXPECT_EQ(plat::RecordedMessageIcon(last), s.icon);
    shown = n;
  }
  // Both places of a message that names it twice are filled.
  EXPECT_NE(std::strstr(plat::RecordedMessage(0), ("すぐに " + place + ": の容量を確保するか").c_str()), nullptr);
}

TEST_F(TccbHostTest, StaleSetsAndInstanceNumbers) {
  // 0000: stale (no holder); 0002: swap file without a lock file; 0099: too high.
  for (const char* f : {"DefaultTCCBSection0000.lck", "DefaultTCCBSection0000.vm0", "DefaultTCCBSection0000.vm1",
                        "DefaultTCCBSection0000.tcs", "DefaultTCCBSection0002.vm0", "DefaultTCCBSection0099.lck",
                        "DefaultTCCBSection0099.vm0"})
    Touch(f);
  ASSERT_EQ(Start(), 0);
  EXPECT_STREQ(QonXTccbHost::GetInstanceName(), "DefaultTCCBSection0000");
  EXPECT_EQ(QonXTccbHost::GetSwapFolder(), dir + "/");
  EXPECT_EQ(QonXTccbHost::GetLockFilePath(), dir + "/DefaultTCCBSection0000.lck");
  // The stale set of 0000 was removed and its number taken again: .vm1 and .tcs are gone, while
  // .lck and .vm0 belong to the new instance. The files of 0002 and 0099 are untouched.
  std::set<std::string> expected = {"DefaultTCCBSection0000.lck", "DefaultTCCBSection0000.vm0",
                                    "DefaultTCCBSection0002.vm0", "DefaultTCCBSection0099.lck",
                                    "DefaultTCCBSection0099.vm0"};
  EXPECT_EQ(Files(), expected);
  ASSERT_EQ(QonXTccbHost::Term(), 0);
  EXPECT_EQ(Files(), (std::set<std::string>{"DefaultTCCBSection0002.vm0", "DefaultTCCBSection0099.lck",
                                            "DefaultTCCBSection0099.vm0"}));
  // 0002's swap file keeps that number from being taken by a second start.
  Touch("DefaultTCCBSection0000.vm0");
  // Numbers 0000, 0001 and 0002 now each have a swap file but no lock file, so the first number
  // that can be taken is 0003.
  Touch("DefaultTCCBSection0001.vm0");
  ASSERT_EQ(Start(), 0);
  EXPECT_STREQ(QonXTccbHost::GetInstanceName(), "DefaultTCCBSection0003");
  // Trying a number that turns out to be taken must not leave a lock file behind.
  EXPECT_FALSE(std::filesystem::exists(dir + "/DefaultTCCBSection0001.lck"));
}

// Children start the store in the folder and report the name they got; they
// then wait to be killed or told to end.
pid_t StartChild(const std::string& dir, int* report, int* command) {
  // The up pipe carries the name to the parent; the down pipe carries nothing and serves only to
  // hold the child until its write end closes.
  int up[2], down[2];
  if (pipe(up) != 0 || pipe(down) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(up[0]);
    // The child has to drop its own copy of the write end, or its read below would never see the
    // end of file.
    close(down[1]);
    // The name travels as a fixed record of 32 bytes, enough for its 22 characters and the
    // terminator. After a failed start the record is sent empty, so the parent sees a wrong name
    // and does not wait forever.
    char name[32] = {};
    if (QonXTccbHost::Init(10 * kMB, 10 * kMB, dir.c_str(), true, true, 64 * kMB, 65536) == 0)
      std::snprintf(name, sizeof name, "%s", QonXTccbHost::GetInstanceName());
    (void)!write(up[1], name, sizeof name);
    char c = 0;
    (void)!read(down[0], &c, 1);  // end of file when the parent lets go
    QonXTccbHost::Term();
    // _exit skips the exit handlers and stream buffers copied from the test program, which belong
    // to the parent.
    _exit(0);
  }
  // With this end closed, a child that dies before reporting gives the parent an end of file and
  // not an endless wait.
  close(up[1]);
  close(down[0]);
  *report = up[0];
  *command = down[1];
  return pid;
}

TEST_F(TccbHostTest, TwoProcessesAndAKilledOne) {
  TccbSystemServices::Install(nullptr);  // children use the real machine
  // The children copy the parent's settings at the fork, so machine and clock must be reset before
  // they start.
  QonXTccbHost::SetClock(nullptr);
  int report[2], command[2];
  pid_t pid[2];
  // Both children are started before either name is read, so they compete for the numbers and
  // either may get 0000. The names are therefore compared as a set.
  for (int i = 0; i < 2; ++i) ASSERT_GT(pid[i] = StartChild(dir, &report[i], &command[i]), 0);
  std::string names[2];
  for (int i = 0; i < 2; ++i) {
    char name[32] = {};
    // The read waits until the child's start has finished, so both file sets exist by the time the
    // folder is listed.
    ASSERT_EQ(read(report[i], name, sizeof name), static_cast<ssize_t>(sizeof name));
    names[i] = name;
  }
  EXPECT_EQ((std::set<std::string>{names[0], names[1]}),
            (std::set<std::string>{"DefaultTCCBSection0000", "DefaultTCCBSection0001"}));
  std::set<std::string> both;
  for (auto& n : names)
    for (auto& f : SetFiles(n.c_str())) both.insert(f);
  EXPECT_EQ(Files(), both);

  // A third start leaves both live sets alone.
  ASSERT_EQ(QonXTccbHost::Init(10 * kMB, 10 * kMB, dir.c_str(), true, true, 64 * kMB, 65536), 0);
  EXPECT_STREQ(QonXTccbHost::GetInstanceName(), "DefaultTCCBSection0002");
  ASSERT_EQ(QonXTccbHost::Term(), 0);
  EXPECT_EQ(Files(), both);

  // The child with 0000 is killed; the other ends normally.
  const int killed = names[0] == "DefaultTCCBSection0000" ? 0 : 1;
  // The kill comes before the wait for a further reason: the second child inherited the parent's
  // write end of the first child's command pipe. If the first is the one to end normally, it sees
  // the end of file only after the second has died.
  kill(pid[killed], SIGKILL);
  close(command[1 - killed]);
  for (int i = 0; i < 2; ++i) {
    int status = 0;
    ASSERT_EQ(waitpid(pid[i], &status, 0), pid[i]);
    close(report[i]);
    // The survivor's end was already closed above to let it go, so only the killed child's end is
    // left to close.
    if (i == killed) close(command[i]);
  }
  // Both children have been waited for, so the survivor has finished removing its own set before
  // the folder is listed.
  EXPECT_EQ(Files(), SetFiles("DefaultTCCBSection0000"));  // what the killed one left
  ASSERT_EQ(QonXTccbHost::Init(10 * kMB, 10 * kMB, dir.c_str(), true, true, 64 * kMB, 65536), 0);
  EXPECT_STREQ(QonXTccbHost::GetInstanceName(), "DefaultTCCBSection0000");  // cleaned and taken
  ASSERT_EQ(QonXTccbHost::Term(), 0);
  EXPECT_TRUE(Files().empty());
}

// Each pixel is computed from its image coordinates and the seed, so a reader can work out the
// expected value without a copy. With seed 0x77 the pixel (10, 20) is 330 ^ 0x77 = 317. A failed
// assertion leaves only this function, not the test that called it.
void FillImage(QonZTccb* t, const QonZRect& r, uint32_t seed) {
  QonZTccbSequential* w = t->OpenSequential(r, true, 0, 0, 0, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  std::vector<uint32_t> line(static_cast<size_t>(r.right - r.left));
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x) line[x - r.left] = static_cast<uint32_t>(x * 31 + y) ^ seed;
    ASSERT_EQ(w->WriteLine(line.data()), 0);
  }
  QonZTccb::CloseSequential(w);
}

// Takes the three write-out modes in turn over one image that fills the pool. The counts of
// modified blocks go down from one stage to the next, so the order of the modes matters.
TEST_F(TccbHostTest, IdlePassesWriteOutAndReadBack) {
  EXPECT_FALSE(QonXTccbHost::ControlRealMem());  // not running
  ASSERT_EQ(Start(8 * kMB), 0);                   // a pool of 128 blocks
  QonYTccbSection* s = QonXTccbHost::GetDefaultSection();
  ASSERT_NE(s, nullptr);
  QonZMemVirtualManager& pool = QonXTccbHost::GetManager().GetPool();
  // Without this the pool could grow past 128 blocks, and the shares of 80 and 50 percent checked
  // below would no longer be 102 and 64 blocks.
  pool.SetAutoExpand(0, 0);
  QonZTccb* t = s->CreateTccb(4, nullptr, 0, -1, 1, "t");
  const QonZRect r{0, 0, 2048, 1024};  // 8 MB: the whole pool
  FillImage(t, r, 0x55);
  QonZMemVirtual* vm = s->GetVirtualMemory();
  ASSERT_GT(vm->GetModifiedCount(), 128 * 80 / 100);

  QonXTccbHost::SetRealMemPolicy(0, 1, -1);
  // The flag is set by hand so that finding it off afterwards proves that the pass cleared it.
  pool.SetPrepared(true);
  Machine::now += 1;
  EXPECT_TRUE(QonXTccbHost::ControlRealMem());  // heavy: a slice of 4 MB
  EXPECT_FALSE(pool.IsPrepared());              // mode 0 always clears the flag
  // 4 MB in blocks of 64 KB.
  EXPECT_EQ(s->GetRateCap(), 64);
  EXPECT_GT(QonXTccbHost::GetSwapOutRate(), 0);
  while (vm->GetModifiedCount() > 128 * 80 / 100) QonXTccbHost::ControlRealMem();
  const int32_t left = vm->GetModifiedCount();
  EXPECT_TRUE(QonXTccbHost::ControlRealMem());  // mode 0 below heavy: nothing
  EXPECT_EQ(vm->GetModifiedCount(), left);
  EXPECT_EQ(QonXTccbHost::GetSwapOutRate(), 0);

  QonXTccbHost::SetRealMemPolicy(1, 1, -1);  // writes down to half the pool
  // The limit of 200 passes turns a write-out that makes no progress into a failed check and not a
  // hang.
  for (int i = 0; i < 200 && vm->GetModifiedCount() > 64; ++i) QonXTccbHost::ControlRealMem();
  const int32_t half = vm->GetModifiedCount();
  EXPECT_LE(half, 64);
  // Some blocks must remain modified, which shows that mode 1 stops near half and does not empty
  // the pool as mode 2 does.
  EXPECT_GT(half, 0);
  EXPECT_TRUE(QonXTccbHost::ControlRealMem());
  EXPECT_EQ(vm->GetModifiedCount(), half);
  EXPECT_TRUE(pool.IsPrepared());  // below half: the flag goes on
  QonXTccbHost::SetRealMemPolicy(2, 1, -1);  // writes everything out
  for (int i = 0; i < 200 && vm->GetModifiedCount() > 0; ++i) QonXTccbHost::ControlRealMem();
  EXPECT_EQ(vm->GetModifiedCount(), 0);

  // Everything still reads back as written.
  QonZTccbSequential* rd = t->OpenSequential(r, false, 0, 0, 0, nullptr, nullptr);
  ASSERT_NE(rd, nullptr);
  // Mismatches are counted and checked once, as a check for each of the 2,097,152 pixels would
  // flood the output.
  int64_t bad = 0;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint32_t* p = reinterpret_cast<const uint32_t*>(rd->ReadLine());
    ASSERT_NE(p, nullptr);
    for (int32_t x = r.left; x < r.right; ++x) bad += p[x] != (static_cast<uint32_t>(x * 31 + y) ^ 0x55);
  }
  QonZTccb::CloseSequential(rd);
  EXPECT_EQ(bad, 0);

  // Ownership passes to the host here, so the test does not delete the image and must not use it
  // after Term.
  QonXTccbHost::SetLayerDisplayTccb(t);  // Term deletes what the layer display holds
  ASSERT_EQ(QonXTccbHost::Term(), 0);
  EXPECT_FALSE(QonXTccbHost::ControlRealMem());
  EXPECT_EQ(QonXTccbHost::GetDefaultSection(), nullptr);
  EXPECT_TRUE(Files().empty());
}

TEST_F(TccbHostTest, CodecHooksWithoutAdapters) {
  ASSERT_EQ(Start(), 0);
  QonYTccbSection* s = QonXTccbHost::GetDefaultSection();
  // The start itself puts the host's hooks on the default section, before an adapter is known.
  // Without adapters the hooks answer with their own status codes.
  EXPECT_EQ(s->GetDecodeHook(), &QonXTccbHost::DecodeJpegBlock);
  EXPECT_EQ(s->GetEncodeHook(), &QonXTccbHost::EncodeJpegBlock);
  QonZTccb* t = s->CreateTccb(4, nullptr, 0, -1, 1, "t");
  uint8_t* data = nullptr;
  int64_t size = 0;
  const uint8_t bytes[4] = {0xFF, 0xD8, 0xFF, 0xD9};
  EXPECT_EQ(QonXTccbHost::EncodeJpegBlock(t, &data, &size, 0), QonXTccbHost::kNoEncoder);
  EXPECT_EQ(QonXTccbHost::DecodeJpegBlock(t, bytes, 4, 0, 0, 1), QonXTccbHost::kNoDecoder);
}

// A "codec" that stores the size, then the raw lines: enough to see what
// the hooks hand over and take back.
struct RawWriter : QonZImageFileIOWrite {
  std::vector<uint8_t> out;
  int32_t width = 0, rows = 0;
  // Clones handed out less clones given back. The prototype itself is not counted, so the test can
  // expect 0 at the end.
  static inline int live = 0;
  QonZImageFileIOLayerInfo* NewLayerInfo() override { return new QonZImageFileIOLayerInfo; }
  void DeleteLayerInfo(QonZImageFileIOLayerInfo* i) override { delete i; }
  QonZImageFileIOWrite* Clone() override { return ++live, new RawWriter; }
  void Delete(QonZImageFileIOWrite* w) override { --live, delete w; }
  int16_t OpenMemory(const char* f) override { return std::strcmp(f, "jpg") == 0 ? 0 : -1; }
  int16_t Close() override { return 0; }
  int16_t BeginWrite(QonZImageFileIOLayerInfo* info, int32_t bits) override {
    int32_t h = 0;
    if (bits != 32 || info->GetEntry(&width, &h, -1) != 0) return -1;
    int32_t xy[2];
    info->GetPair(&xy[0], &xy[1]);
    // The header is 16 bytes: width, height and the two values of the pair, which the test uses as
    // the image's left and top.
    const int32_t head[4] = {width, h, xy[0], xy[1]};
    out.assign(reinterpret_cast<const uint8_t*>(head), reinterpret_cast<const uint8_t*>(head) + 16);
    return 0;
  }
  int16_t WriteLine(const uint8_t* line) override {
    out.insert(out.end(), line, line + width * 4);
    ++rows;
    return 0;
  }
  void EndWrite() override {}
  // The pointer goes into the vector and is valid only until more lines are written or the memory
  // is freed, so the host has to take its copy before that.
  const uint8_t* GetMemoryData() override { return out.data(); }
  uint32_t GetMemorySize() override { return static_cast<uint32_t>(out.size()); }
  void FreeMemory() override { out.clear(); }
};

struct RawReader : QonZImageFileIORead {
  const uint8_t* data = nullptr;
  // Reading starts at 16, just behind the header.
  uint32_t size = 0, at = 16;
  int32_t head[4] = {};
  static inline int live = 0;
  QonZImageFileIOLayerInfo* NewLayerInfo() override { return new QonZImageFileIOLayerInfo; }
  void DeleteLayerInfo(QonZImageFileIOLayerInfo* i) override { delete i; }
  QonZImageFileIORead* Clone() override { return ++live, new RawReader; }
  void Delete(QonZImageFileIORead* r) override { --live, delete r; }
  int16_t OpenMemory(const void* d, uint32_t n, const char*) override {
    if (n < 16) return -1;
    // Only the pointer is kept, so the caller's buffer must outlive the reading.
    data = static_cast<const uint8_t*>(d);
    size = n;
    std::memcpy(head, data, 16);
    return 0;
  }
  int16_t Close() override { return 0; }
  int16_t ReadLayerInfo(QonZImageFileIOLayerInfo* info, int32_t) override {
    info->SetPair(head[2], head[3]);
    return info->SetEntry(head[0], head[1], -1);
  }
  int16_t BeginRead(int32_t bits, int32_t, int32_t) override { return bits == 32 ? 0 : -1; }
  const uint8_t* ReadLine() override {
    const uint32_t n = static_cast<uint32_t>(head[0]) * 4;
    // A line that would run past the data gives null and leaves the position as it was.
    if (at + n > size) return nullptr;
    at += n;
    // The position has already moved on, so the line starts n bytes back: for 290 pixels n is
    // 1160, the position goes from 16 to 1176 and the result is data + 16.
    return data + at - n;
  }
  void EndRead() override {}
};

// Sends an image through the encode hook and back through the decode hook into a second image,
// with raw lines standing in for the coded data, so the pixels must match exactly.
TEST_F(TccbHostTest, CodecHooksCarryTheImageThroughTheAdapters) {
  ASSERT_EQ(Start(), 0);
  RawReader reader;
  RawWriter writer;
  QonXTccbHost::SetReaderPrototype(&reader);
  QonXTccbHost::SetWriterPrototype(&writer);
  QonYTccbSection* s = QonXTccbHost::GetDefaultSection();
  QonZTccb* a = s->CreateTccb(4, nullptr, 0, -1, 1, "a");
  QonZTccb* empty = s->CreateTccb(4, nullptr, 0, -1, 2, "e");
  const QonZRect r{10, 20, 300, 150};
  FillImage(a, r, 0x77);
  uint8_t* data = nullptr;
  int64_t size = -1;
  ASSERT_EQ(QonXTccbHost::EncodeJpegBlock(a, &data, &size, 90), 0);
  ASSERT_NE(data, nullptr);
  // The header and 290 x 130 pixels make 150816 bytes.
  EXPECT_EQ(size, 16 + 290 * 130 * 4);
  QonZTccb* b = s->CreateTccb(4, nullptr, 0, -1, 3, "b");
  ASSERT_EQ(QonXTccbHost::DecodeJpegBlock(b, data, size, 5, -7, 1), 0);
  // The encode hook hands the buffer over to its caller, who frees it with delete[].
  delete[] data;
  QonZRect got;
  b->GetRect(&got);
  // The decode hook adds its offset of (5, -7) to the stored position: left 10 + 5 = 15 and top 20
  // - 7 = 13, with the size unchanged.
  EXPECT_EQ(got.left, 15);
  EXPECT_EQ(got.top, 13);
  EXPECT_EQ(got.right, 305);
  EXPECT_EQ(got.bottom, 143);
  int64_t bad = 0;
  for (int32_t y = r.top; y < r.bottom; y += 7)
    for (int32_t x = r.left; x < r.right; x += 5) {
      uint32_t v = 0;
      // The pixel that was at (x, y) is looked up at its shifted place and compared with the value
      // for its old coordinates.
      b->GetPixel(x + 5, y - 7, &v);
      bad += v != (static_cast<uint32_t>(x * 31 + y) ^ 0x77);
    }
  EXPECT_EQ(bad, 0);
  // An empty image encodes to nothing: status 0 and no buffer.
  data = reinterpret_cast<uint8_t*>(&size);
  // data was set to a non-null address first, so a null afterwards shows that the call itself
  // cleared it.
  EXPECT_EQ(QonXTccbHost::EncodeJpegBlock(empty, &data, &size, 0), 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(data, nullptr);
  const uint8_t shortData[4] = {};
  EXPECT_EQ(QonXTccbHost::DecodeJpegBlock(b, shortData, 4, 0, 0, 1), -1);  // the reader's refusal
  // This includes the clone whose OpenMemory refused the 4 bytes.
  EXPECT_EQ(RawReader::live, 0);  // every clone went back
  EXPECT_EQ(RawWriter::live, 0);
  // Both prototypes are local objects, so the host must let go of them before the test returns.
  QonXTccbHost::SetReaderPrototype(nullptr);
  QonXTccbHost::SetWriterPrototype(nullptr);
}

// The tablet hooks: loaded at the start while the switch is on, unloaded at
// every end (the holder's unload does nothing when nothing was loaded), and
// the services' own hooks come first.
std::vector<std::string> gTabletCalls;

TEST_F(TccbHostTest, TabletHooksAtStartAndEnd) {
  // These lambdas capture nothing, which lets them serve as plain function pointers; that is why
  // the calls are recorded in a global list.
  static const TccbTabletHooks hooks = {[] { gTabletCalls.push_back("load"); },
                                        [] { gTabletCalls.push_back("unload"); }};
  static const TccbHostServices services = {nullptr, nullptr, [] { gTabletCalls.push_back("services load"); },
                                            [] { gTabletCalls.push_back("services unload"); }, nullptr};
  QonXTccbHost::SetTabletHooks(&hooks);
  EXPECT_TRUE(QonXTccbHost::GetTabletSwitch());
  // With the switch off the load is skipped but the unload still comes. With services installed,
  // their pair replaces the holder's pair and is not called in addition to it.
  struct Case {
    bool on;
    const TccbHostServices* services;
    std::vector<std::string> calls;
  } cases[] = {
      {true, nullptr, {"load", "unload"}},
      {false, nullptr, {"unload"}},
      {true, &services, {"services load", "services unload"}},
  };
  for (const Case& c : cases) {
    gTabletCalls.clear();
    QonXTccbHost::SetTabletSwitch(c.on);
    QonXTccbHost::SetServices(c.services);
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(QonXTccbHost::Term(), 0);
    EXPECT_EQ(gTabletCalls, c.calls) << c.on;
  }
  // A failed start loads nothing and has nothing to unload.
  gTabletCalls.clear();
  QonXTccbHost::SetServices(nullptr);
  // The loop left the switch on; setting it again keeps this part independent of the last case, so
  // that only the full disk can prevent the load.
  QonXTccbHost::SetTabletSwitch(true);
  Machine::freeDisk = 0;
  EXPECT_EQ(Start(), QonXTccbHost::kDiskFull);
  QonXTccbHost::Term();
  EXPECT_TRUE(gTabletCalls.empty());
  QonXTccbHost::SetTabletHooks(nullptr);
}

}  // namespace
