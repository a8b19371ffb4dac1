// Tests of MemoryStatus: physical memory figures of the machine, from the
// kernel.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/MemoryStatus.h"
#include "platform/File.h"
#include "platform/PrivateWorkFolder.h"
#include "platform/VirtualMemory.h"
#include "platform/WorkingSet.h"

namespace {

// A fresh folder under $QON_TEST_TMP (or /tmp), removed with its contents.
class TempDir : public ::testing::Test {
protected:
  // mkdtemp fills in the X's of templ in place, which is why it gets the writable buffer of a
  // std::string. dir is taken from templ only after the call, when it holds the real name.
  void SetUp() override {
    const char* root = std::getenv("QON_TEST_TMP");
    // An unset and an empty variable both fall back to /tmp.
    std::string base = root && *root ? root : "/tmp";
    std::filesystem::create_directories(base);
    std::string templ = base + "/platXXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir = templ;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir;
};

using PrivateFileTest = TempDir;
using PrivateFolderTest = TempDir;

TEST(VirtualMemory, CommitWriteDecommitRecommitReadsZero) {
  const size_t page = plat::VirtualPageSize();
  // Eight pages are reserved but only the first four are committed, and the test touches no
  // others.
  char* p = static_cast<char*>(plat::ReserveAddressSpace(8 * page));
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(plat::CommitPages(p, 4 * page));
  // 0x5A is 90, so it stays positive in a signed char and compares equal to the int literal below.
  std::memset(p, 0x5A, 4 * page);
  // Decommitting half a page more than page 1 drops page 1 only: the partly
  // covered page 2 keeps its data.
  ASSERT_TRUE(plat::DecommitPages(p + page, page + page / 2));
  EXPECT_EQ(p[0], 0x5A);
  EXPECT_EQ(p[2 * page], 0x5A);
  // Only page 1 is committed again. The next two checks read its first and its last byte, so stale
  // data at either end would show.
  ASSERT_TRUE(plat::CommitPages(p + page, page));
  EXPECT_EQ(p[page], 0);
  EXPECT_EQ(p[2 * page - 1], 0);
  EXPECT_TRUE(plat::ReleaseAddressSpace(p, 8 * page));
}

// The pool form: aligned to a huge page; a lazy decommit keeps the pages
// usable and never touches a partly covered neighbour.
TEST(VirtualMemory, PoolReservationAlignedAndLazyDecommitKeepsPagesUsable) {
  const size_t page = plat::VirtualPageSize();
  const size_t huge = plat::HugePageSize();
  EXPECT_EQ(huge % page, 0u);
  // The size is no multiple of a huge page, so the block ends in three ordinary pages past the
  // first huge one.
  const size_t bytes = huge + 3 * page;
  char* p = static_cast<char*>(plat::ReservePoolAddressSpace(bytes));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % huge, 0u);
  ASSERT_TRUE(plat::CommitPages(p, bytes));
  std::memset(p, 0x5A, bytes);
  ASSERT_TRUE(plat::DecommitPagesLazily(p + page, page + page / 2));
  EXPECT_EQ(p[0], 0x5A);
  EXPECT_EQ(p[2 * page], 0x5A);
  // The OR leaves 0x5A for a byte of 0 or 0x5A, while a foreign value such as 0x01 would give 0x5B
  // and fail.
  EXPECT_EQ(p[page] | 0x5A, 0x5A);  // old bytes or zeros, and no fault
  // The page is written with no CommitPages call in between, unlike the test above, which commits
  // before it touches the page again.
  p[page] = 7;
  EXPECT_EQ(p[page], 7);
  EXPECT_EQ(p[bytes - 1], 0x5A);
  EXPECT_TRUE(plat::ReleaseAddressSpace(p, bytes));
}

// Blocks a thread allocated and freed stay resident in its heap (here
// between blocks that live on) until the freed pages are handed back.
TEST(WorkingSet, FreedHeapPagesGoBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
#endif
  // The small blocks are declared outside the thread because they must outlive it and still be
  // allocated while the heap is trimmed.
  std::vector<void*> kept;
  std::thread([&] {
    std::vector<void*> blocks;
    for (int i = 0; i < 400; ++i) {
      // 60000 bytes is below glibc's default threshold for giving a block its own mapping, so the
      // blocks come from the heap and free does not simply unmap them. Together they make
      // 24,000,000 bytes, well above the 8 MiB expected back.
      auto* b = static_cast<char*>(std::malloc(60000));
      ASSERT_NE(b, nullptr);
      // Writing to the block makes its pages resident; untouched pages would hold no memory to
      // give back.
      std::memset(b, 1, 60000);
      blocks.push_back(b);
      kept.push_back(std::malloc(64));
    }
    for (void* b : blocks) std::free(b);
  }).join();
  EXPECT_GT(plat::ReturnFreeHeapMemory(), int64_t(8) << 20);
  // The first call has already handed everything back, so a second call in a row finds nothing.
  EXPECT_EQ(plat::ReturnFreeHeapMemory(), 0);
  for (void* k : kept) std::free(k);
}

TEST(MemoryStatus, MeminfoLinesAndKernelFigures) {
  const char* text = "MemTotal:       16315612 kB\nMemFree:  100 kB\nMemAvailable:   8000 kB\nHugePages_Total:       7\n";
  // A value with a kB unit comes back in bytes (8000 kB is 8192000), a bare count such as
  // HugePages_Total unchanged. The MemTotal figure needs more than 32 bits. Mem and MemFre are
  // mere beginnings of names in the text and must not match.
  struct Case {
    const char* name;
    bool ok;
    uint64_t bytes;
  } cases[] = {{"MemTotal", true, 16315612ull * 1024}, {"MemAvailable", true, 8000 * 1024},
               {"HugePages_Total", true, 7},           {"Mem", false, 0},
               {"MemFre", false, 0},                   {"Cached", false, 0}};
  for (const Case& c : cases) {
    uint64_t v = 0;
    EXPECT_EQ(plat::ParseMeminfoValue(text, c.name, &v), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(v, c.bytes) << c.name;
    }
  }
  uint64_t v = 0;
  // A value without digits and one too large for 64 bits are both refused, not read as 0 or cut
  // short.
  EXPECT_FALSE(plat::ParseMeminfoValue("MemAvailable: x kB\n", "MemAvailable", &v));
  EXPECT_FALSE(plat::ParseMeminfoValue("MemAvailable: 99999999999999999999999 kB\n", "MemAvailable", &v));
  EXPECT_GT(plat::AvailablePhysicalMemory(), 0u);
  EXPECT_LE(plat::AvailablePhysicalMemory(), plat::TotalPhysicalMemory());
}

TEST_F(PrivateFileTest, ExclusiveNoFollowCreationAndOpen) {
  using plat::FileAccess, plat::FileDisposition, plat::FileShare, plat::FileHint;
  const std::string target = dir + "/target";
  const std::string link = dir + "/link";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);  // dangling link
  // The link itself counts as existing although its target does not.
  EXPECT_TRUE(plat::PathExistsNoFollow(link.c_str()));
  plat::File f;
  EXPECT_FALSE(f.Open(link.c_str(), FileAccess::ReadWrite, FileDisposition::CreateNew,
                      FileShare::DenyReadWrite, FileHint::Random, true));
  EXPECT_EQ(f.LastError(), EEXIST);
  EXPECT_FALSE(plat::PathExistsNoFollow(target.c_str()));  // nothing made through it

  // f is used again after its failed open. From here on the link leads to a real file.
  ASSERT_TRUE(f.Open(target.c_str(), FileAccess::ReadWrite, FileDisposition::CreateNew,
                     FileShare::DenyReadWrite, FileHint::Random, true));
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // f denied all sharing, so it is closed before g opens the same file.
  f.Close();
  plat::File g;
  // The target exists now, so only the final true argument can make this open fail; the same open
  // without it succeeds below. ELOOP is what the system reports for a link opened with O_NOFOLLOW.
  EXPECT_FALSE(g.Open(link.c_str(), FileAccess::ReadWrite, FileDisposition::OpenExisting,
                      FileShare::DenyNone, FileHint::Normal, true));
  EXPECT_EQ(g.LastError(), ELOOP);
  EXPECT_TRUE(g.Open(link.c_str(), FileAccess::ReadWrite, FileDisposition::OpenExisting,
                     FileShare::DenyNone));  // ordinary opens still follow links
}

TEST_F(PrivateFolderTest, AcceptsOnlyPrivateRealFolders) {
  const std::string fresh = dir + "/fresh";
  ASSERT_TRUE(plat::MakePrivateFolder(fresh));
  struct stat st;
  ASSERT_EQ(lstat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(plat::MakePrivateFolder(fresh));  // existing private folder

  const std::string open = dir + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  // mkdir's mode is cut by the umask, so chmod sets the group and other bits for certain.
  ASSERT_EQ(chmod(open.c_str(), 0755), 0);
  EXPECT_FALSE(plat::MakePrivateFolder(open));
  const std::string link = dir + "/link";
  // The link leads to a folder that was accepted above, so the refusal is due to the link alone.
  ASSERT_EQ(symlink(fresh.c_str(), link.c_str()), 0);
  EXPECT_FALSE(plat::MakePrivateFolder(link));

  std::string work = plat::PrivateWorkFolder();
  ASSERT_FALSE(work.empty());
  // lstat does not follow links, so a link in place of the work folder would fail the directory
  // check.
  ASSERT_EQ(lstat(work.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);
  // Asking again gives the same folder, not a new one for each call.
  EXPECT_EQ(work, plat::PrivateWorkFolder());
}

}  // namespace
