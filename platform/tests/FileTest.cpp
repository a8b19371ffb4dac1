// Tests of File: files of this platform.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/AsyncFileRead.h"
#include "platform/File.h"
#include "platform/MappedFile.h"

namespace {

// A private folder for one test, removed with everything in it.
class TempFolder {
public:
  TempFolder() {
    const char* base = getenv("QON_TEST_TMP");
    std::string root = base && *base ? base : "/tmp";
    std::filesystem::create_directories(root);
    std::string templ = root + "/plat-file-XXXXXX";
    char* made = mkdtemp(templ.data());
    if (made) path_ = made;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string File(const char* name) const { return path_ + "/" + name; }
  bool Ok() const { return !path_.empty(); }

private:
  std::string path_;
};

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  plat::File f;
  ASSERT_TRUE(f.Open(path.c_str(), plat::FileAccess::Write, plat::FileDisposition::CreateAlways,
                     plat::FileShare::DenyReadWrite));
  ASSERT_EQ(f.WriteAt(0, bytes.data(), (int64_t)bytes.size()), (int64_t)bytes.size());
}

using plat::FileAccess;
using plat::FileDisposition;
using plat::FileShare;

TEST(PlatformFile, DispositionsAndShareLocks) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  std::string p = tmp.File("a.bin");
  plat::File f;
  EXPECT_FALSE(f.Open(p.c_str(), FileAccess::Read, FileDisposition::OpenExisting, FileShare::DenyWrite));
  EXPECT_EQ(f.LastError(), ENOENT);
  WriteBytes(p, {1, 2, 3, 4});
  EXPECT_FALSE(f.Open(p.c_str(), FileAccess::ReadWrite, FileDisposition::CreateNew, FileShare::DenyNone));
  EXPECT_EQ(f.LastError(), EEXIST);

  // Readers that deny writers share the file; a writer is refused, and the
  // refused CreateAlways must not have emptied the file.
  plat::File r1, r2, w;
  ASSERT_TRUE(r1.Open(p.c_str(), FileAccess::Read, FileDisposition::OpenExisting, FileShare::DenyWrite));
  ASSERT_TRUE(r2.Open(p.c_str(), FileAccess::Read, FileDisposition::OpenExisting, FileShare::DenyWrite));
  EXPECT_FALSE(w.Open(p.c_str(), FileAccess::Write, FileDisposition::CreateAlways, FileShare::DenyReadWrite));
  EXPECT_EQ(w.LastError(), EWOULDBLOCK);
  EXPECT_EQ(r1.Size(), 4);
  r1.Close();
  r2.Close();
  ASSERT_TRUE(w.Open(p.c_str(), FileAccess::Write, FileDisposition::CreateAlways, FileShare::DenyReadWrite));
  EXPECT_EQ(w.Size(), 0);
  EXPECT_FALSE(r1.Open(p.c_str(), FileAccess::Read, FileDisposition::OpenExisting, FileShare::DenyWrite));
}

TEST(PlatformFile, PositionedTransfersAndResize) {
  TempFolder tmp;
  std::string p = tmp.File("b.bin");
  plat::File f;
  ASSERT_TRUE(f.Open(p.c_str(), FileAccess::ReadWrite, FileDisposition::OpenOrCreate, FileShare::DenyReadWrite));
  EXPECT_EQ(f.WriteAt(10, "xyz", 3), 3);
  EXPECT_EQ(f.Size(), 13);
  uint8_t buf[20];
  memset(buf, 0xAA, sizeof buf);
  EXPECT_EQ(f.ReadAt(8, buf, 20), 5);  // short at the end
  EXPECT_EQ(0, memcmp(buf, "\0\0xyz", 5));
  EXPECT_EQ(f.ReadAt(13, buf, 4), 0);
  EXPECT_EQ(f.ReadAt(-1, buf, 4), -1);
  ASSERT_TRUE(f.Resize(4));
  EXPECT_EQ(f.Size(), 4);
  ASSERT_TRUE(f.Resize(6));
  EXPECT_EQ(f.ReadAt(0, buf, 6), 6);
  EXPECT_EQ(0, memcmp(buf, "\0\0\0\0\0\0", 6));
}

// The sync in steps asks before each 8 MiB and before the fsync; a stop
// ends it unfinished, said so.
int g_syncAsks = 0, g_syncStopAt = -1;
bool SyncStopped() { return g_syncAsks++ == g_syncStopAt; }

TEST(PlatformFile, SyncInStepsEndsWhenStopped) {
  TempFolder tmp;
  plat::File f;
  ASSERT_TRUE(f.Open(tmp.File("s.bin").c_str(), FileAccess::ReadWrite, FileDisposition::OpenOrCreate,
                     FileShare::DenyReadWrite));
  ASSERT_TRUE(f.Resize(int64_t{17} << 20));  // three steps
  ASSERT_EQ(f.WriteAt(int64_t{9} << 20, "step", 4), 4);
  struct Case {
    int stopAt, asks;
    bool ok, stopped;
  } cases[] = {{-1, 4, true, false}, {0, 1, false, true}, {1, 2, false, true}, {3, 4, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stopAt);
    g_syncAsks = 0;
    g_syncStopAt = c.stopAt;
    bool stopped = !c.stopped;
    EXPECT_EQ(f.SyncUnlessStopped(&SyncStopped, &stopped), c.ok);
    EXPECT_EQ(stopped, c.stopped);
    EXPECT_EQ(g_syncAsks, c.asks);
  }
}

// Offsets beyond 4 GiB: a sparse file costs no disc space and no time.
TEST(PlatformFile, SparseFileBeyondFourGiB) {
  TempFolder tmp;
  std::string p = tmp.File("big.bin");
  const int64_t end = (int64_t{1} << 32) + 4096 + 7;
  {
    plat::File f;
    ASSERT_TRUE(f.Open(p.c_str(), FileAccess::ReadWrite, FileDisposition::CreateNew, FileShare::DenyReadWrite));
    ASSERT_TRUE(f.Resize(end - 5));
    ASSERT_EQ(f.WriteAt(end - 5, "tail!", 5), 5);
  }
  plat::File f;
  ASSERT_TRUE(f.Open(p.c_str(), FileAccess::Read, FileDisposition::OpenExisting, FileShare::DenyWrite));
  EXPECT_EQ(f.Size(), end);
  char buf[16] = {};
  EXPECT_EQ(f.ReadAt(end - 8, buf, 16), 8);
  EXPECT_EQ(0, memcmp(buf, "\0\0\0tail!", 8));
  plat::FileAttributes at;
  ASSERT_TRUE(plat::GetFileAttributes(p.c_str(), &at));
  EXPECT_EQ(at.size, end);
  EXPECT_FALSE(at.isDirectory);

  // A view near the end, aligned to the granularity.
  int64_t g = plat::AllocationGranularity();
  int64_t off = (end - 5) / g * g;
  plat::MappedView v;
  ASSERT_TRUE(v.Map(f, off, end - off));
  EXPECT_EQ(0, memcmp(v.Data() + (end - 5 - off), "tail!", 5));
}

TEST(PlatformFile, MappedViewsCheckAlignmentAndRange) {
  TempFolder tmp;
  std::string p = tmp.File("m.bin");
  std::vector<uint8_t> bytes(200000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  WriteBytes(p, bytes);
  plat::File f;
  ASSERT_TRUE(f.Open(p.c_str(), FileAccess::Read, FileDisposition::OpenExisting, FileShare::DenyWrite));
  EXPECT_EQ(plat::AllocationGranularity() % sysconf(_SC_PAGESIZE), 0);
  EXPECT_EQ(plat::AllocationGranularity(), 65536);
  plat::MappedView v;
  EXPECT_FALSE(v.Map(f, 4096, 100));          // not on the granularity
  EXPECT_FALSE(v.Map(f, 65536, 200000));      // past the end
  ASSERT_TRUE(v.Map(f, 65536, 200000 - 65536));
  EXPECT_EQ(v.Data()[70000 - 65536], bytes[70000]);
  ASSERT_TRUE(v.MapWhole(f));
  EXPECT_EQ(v.Length(), 200000);
  EXPECT_EQ(0, memcmp(v.Data(), bytes.data(), bytes.size()));
  plat::MappedView moved(std::move(v));
  EXPECT_FALSE(v.IsMapped());
  EXPECT_TRUE(moved.IsMapped());
  std::string empty = tmp.File("empty.bin");
  WriteBytes(empty, {});
  plat::File e;
  ASSERT_TRUE(e.Open(empty.c_str(), FileAccess::Read, FileDisposition::OpenExisting, FileShare::DenyWrite));
  EXPECT_FALSE(v.MapWhole(e));
}

TEST(PlatformFile, AsyncReadReportsShortReadsAsFailure) {
  TempFolder tmp;
  std::string p = tmp.File("r.bin");
  WriteBytes(p, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  plat::File f;
  ASSERT_TRUE(f.Open(p.c_str(), FileAccess::Read, FileDisposition::OpenExisting, FileShare::DenyWrite));
  uint8_t buf[16] = {};
  plat::AsyncFileRead ok;
  ASSERT_TRUE(ok.Start(f, 2, buf, 8));
  EXPECT_TRUE(ok.Wait());
  EXPECT_EQ(buf[0], 3);
  EXPECT_EQ(buf[7], 10);
  plat::AsyncFileRead shortRead;
  ASSERT_TRUE(shortRead.Start(f, 5, buf, 10));
  EXPECT_FALSE(shortRead.Wait());
  EXPECT_EQ(shortRead.GetState(), plat::AsyncFileRead::State::Failed);
  plat::File closed;
  plat::AsyncFileRead bad;
  ASSERT_TRUE(bad.Start(closed, 0, buf, 4));
  EXPECT_FALSE(bad.Wait());
}

TEST(PlatformFile, TempFileBesideAndRenames) {
  TempFolder tmp;
  std::string p = tmp.File("settings.ini");
  WriteBytes(p, {'o', 'l', 'd'});
  chmod(p.c_str(), 0640);
  std::string t;
  ASSERT_TRUE(plat::CreateTempFileBeside(p.c_str(), &t));
  // A short name of its own, whatever the target is called.
  EXPECT_EQ(t.rfind(tmp.File((".qon-" + std::to_string(getpid()) + "-").c_str()), 0), 0u);
  EXPECT_EQ(t.size(), tmp.File((".qon-" + std::to_string(getpid()) + "-XXXXXX").c_str()).size());
  struct stat st;
  ASSERT_EQ(stat(t.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(plat::RenameFileNoReplace(t.c_str(), p.c_str()));
  EXPECT_TRUE(plat::IsRegularFile(t.c_str()));
  EXPECT_TRUE(plat::RenameFile(t.c_str(), p.c_str()));
  EXPECT_FALSE(plat::IsRegularFile(t.c_str()));
  plat::FileAttributes at;
  ASSERT_TRUE(plat::GetFileAttributes(p.c_str(), &at));
  EXPECT_EQ(at.size, 0);
  std::string q = tmp.File("moved.ini");
  EXPECT_TRUE(plat::RenameFileNoReplace(p.c_str(), q.c_str()));
  EXPECT_TRUE(plat::RemoveFile(q.c_str()));
  EXPECT_FALSE(plat::RemoveFile(q.c_str()));
  EXPECT_FALSE(plat::CreateTempFileBeside(tmp.File("no/such/folder/x").c_str(), &t));
}

// The write test of a folder leaves nothing behind and names the refusal;
// a file without write bits is protected whoever runs (root too).
TEST(PlatformFile, FolderWriteTestsAndProtectedFiles) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  const std::string folder = tmp.File("");
  EXPECT_EQ(plat::FolderWriteError(folder.c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_EQ(plat::FolderWriteError(tmp.File("missing").c_str()), ENOENT);
  const std::string file = tmp.File("frame.mvd");
  WriteBytes(file, {'p'});
  EXPECT_EQ(plat::FolderWriteError(file.c_str()), ENOTDIR);
  EXPECT_EQ(plat::FolderWriteError(nullptr), ENOENT);
  EXPECT_FALSE(plat::IsWriteProtectedFile(file.c_str()));
  chmod(file.c_str(), 0444);
  EXPECT_TRUE(plat::IsWriteProtectedFile(file.c_str()));
  EXPECT_FALSE(plat::IsWriteProtectedFile(folder.c_str()));
  EXPECT_FALSE(plat::IsWriteProtectedFile(tmp.File("missing").c_str()));
  EXPECT_FALSE(plat::IsWriteProtectedFile(nullptr));
}

TEST(PlatformFile, SaveTargetsAndTheLinksASaveFollows) {
  TempFolder tmp;
  const std::string file = tmp.File("file"), folder = tmp.File("folder"), fifo = tmp.File("fifo");
  const std::string link = tmp.File("link"), dangling = tmp.File("dangling");
  WriteBytes(file, {'f'});
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(symlink("file", link.c_str()), 0);
  ASSERT_EQ(symlink("nowhere", dangling.c_str()), 0);
  using K = plat::SaveTargetKind;
  const struct {
    std::string path;
    K kind;
  } kCases[] = {
      {tmp.File("absent"), K::Absent}, {file, K::RegularFile}, {link, K::SymbolicLink},
      {dangling, K::SymbolicLink},     {folder, K::Folder},    {folder + "/.", K::Folder},
      {folder + "/..", K::Folder},     {fifo, K::Special},     {file + "/below", K::Unknown},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    int error = -1;
    EXPECT_EQ(plat::InspectSaveTarget(c.path.c_str(), &error), c.kind);
    EXPECT_EQ(error != 0, c.kind == K::Unknown);
  }
  // Our own link leads a settings save to its file; a folder or FIFO is
  // never replaced by one.
  EXPECT_EQ(plat::SaveTargetOf(link.c_str()), tmp.File("file"));
  int error = 0;
  EXPECT_TRUE(plat::ReplaceFileContents(link.c_str(), "new", 3, &error));
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  for (const std::string& p : {folder, fifo}) {
    EXPECT_FALSE(plat::ReplaceFileContents(p.c_str(), "new", 3, &error));
    EXPECT_NE(error, 0);
    ASSERT_EQ(lstat(p.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
  }
  // A link owned by someone else is replaced, its file left alone.
  if (geteuid() != 0) {
    std::printf("[ SKIPPED  ] a link of another user: only root can make one\n");
    return;
  }
  ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
  EXPECT_EQ(plat::SaveTargetOf(link.c_str()), link);
  EXPECT_TRUE(plat::ReplaceFileContents(link.c_str(), "link", 4, &error));
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 3);
}

// Why a save cannot be made, as the kernel answers for the place: the
// errno value of each kind of target that refuses one, 0 where a save can
// be made, and nothing left in the folder or changed at the target. A
// read-only and a full file system (tmpfs) and a folder of another user
// are tried in a child with a mount table of its own, as root (skipped
// otherwise, a folder of mode 0555 standing in for the other user's).
TEST(PlatformFile, SaveTargetErrorsAsTheKernelGivesThem) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  const std::string file = tmp.File("file"), folder = tmp.File("folder"), fifo = tmp.File("fifo");
  WriteBytes(file, {'f'});
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string longName(300, 'n');
  const struct {
    std::string path;
    int error;
  } kCases[] = {
      {tmp.File("absent.jpg"), 0},
      {file, 0},
      {folder, EISDIR},
      {fifo, EINVAL},
      {tmp.File(longName.c_str()), ENAMETOOLONG},
      {tmp.File("gone/out.jpg"), ENOENT},
      {file + "/out.jpg", ENOTDIR},
      {"", ENOENT},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(plat::SaveTargetError(c.path.c_str()), c.error) << std::strerror(c.error);
  }
  // The folder holds what it held, the file its byte.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(tmp.File("")))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"fifo", "file", "folder"}));
  EXPECT_EQ(std::filesystem::file_size(file), 1u);
  // A folder that is there and makes no file (procfs).
  if (std::filesystem::exists("/proc/self")) {
    EXPECT_EQ(plat::SaveTargetError("/proc/out.jpg"), EPERM);
  }
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    EXPECT_EQ(plat::SaveTargetError((folder + "/out.jpg").c_str()), EACCES);
    std::printf("[ SKIPPED  ] a read-only and a full file system: only root mounts them here\n");
    return;
  }
  const std::string readOnly = tmp.File("ro"), full = tmp.File("full");
  ASSERT_EQ(mkdir(readOnly.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(full.c_str(), 0755), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    if (mount("none", readOnly.c_str(), "tmpfs", MS_RDONLY, nullptr) != 0) _exit(77);
    if (mount("none", full.c_str(), "tmpfs", 0, "size=4k") != 0) _exit(77);
    // The one page of the small file system taken.
    {
      plat::File filler;
      const std::vector<uint8_t> page(4096, 1);
      if (!filler.Open((full + "/filler").c_str(), FileAccess::Write, FileDisposition::CreateAlways,
                       FileShare::DenyNone))
        _exit(2);
      if (filler.WriteAt(0, page.data(), 4096) != 4096) _exit(3);
    }
    if (plat::SaveTargetError((readOnly + "/out.jpg").c_str()) != EROFS) _exit(4);
    const int onFull = plat::SaveTargetError((full + "/out.jpg").c_str());
    if (onFull != ENOSPC && onFull != EDQUOT) _exit(5);
    if (std::distance(std::filesystem::directory_iterator(full), std::filesystem::directory_iterator()) != 1) _exit(6);
    // Another user, in a folder of root's of mode 0755.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(77);
    if (plat::SaveTargetError((folder + "/out.jpg").c_str()) != EACCES) _exit(7);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount table here (unshare or mount refused)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the case that failed: 4 read-only, 5 full, 6 a file left, 7 another user";
}

}  // namespace

namespace {
int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}
}  // namespace

// Many files held open for reading share a bounded set of descriptors: each
// reads its own bytes whenever it is used, a mapping of one whose descriptor
// was closed works, four threads reading them at once all read right, and a
// file whose path came to name another file while its descriptor was closed
// refuses to be read rather than read the other one.
TEST(PlatformFile, ReadersShareABoundedSetOfDescriptors) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  constexpr int kFiles = 200;
  const int before = OpenDescriptors();
  std::vector<plat::File> files(kFiles);
  for (int i = 0; i < kFiles; ++i) {
    const std::string p = tmp.File(("r" + std::to_string(i)).c_str());
    std::vector<uint8_t> bytes(size_t(plat::AllocationGranularity()) + 16, uint8_t(i));
    WriteBytes(p, bytes);
    ASSERT_TRUE(files[i].Open(p.c_str(), FileAccess::Read, FileDisposition::OpenExisting, FileShare::DenyWrite)) << i;
  }
  EXPECT_LE(OpenDescriptors() - before, plat::kMostHeldReaders);
  EXPECT_EQ(plat::HeldReaderDescriptors(), plat::kMostHeldReaders);
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < kFiles; ++i) {
      uint8_t b[4] = {};
      ASSERT_EQ(files[i].ReadAt(i, b, 4), 4) << i;
      EXPECT_EQ(b[0], uint8_t(i));
      EXPECT_EQ(b[3], uint8_t(i));
    }
  plat::MappedView view;
  ASSERT_TRUE(view.Map(files[0], 0, 16));
  EXPECT_EQ(view.Data()[5], 0);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 3 * kFiles; ++k) {
        const int i = (k * 7 + t * 13) % kFiles;
        uint8_t b = 0xEE;
        if (files[i].ReadAt(8, &b, 1) != 1 || b != uint8_t(i)) ++wrong;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(OpenDescriptors() - before, plat::kMostHeldReaders);

  // Files 1.. were used after file 0, whose descriptor went first: a new
  // file renamed over its path is not read through it.
  for (int i = 1; i < kFiles; ++i) files[i].Size();
  const std::string p0 = tmp.File("r0"), other = tmp.File("other");
  WriteBytes(other, {9, 9, 9, 9});
  ASSERT_TRUE(plat::RenameFile(other.c_str(), p0.c_str()));
  uint8_t b = 0;
  EXPECT_EQ(files[0].ReadAt(0, &b, 1), -1);
  EXPECT_EQ(files[0].LastError(), ESTALE);
  EXPECT_EQ(view.Data()[5], 0);  // the mapping keeps the first file
  files.clear();
  EXPECT_EQ(plat::HeldReaderDescriptors(), 0);
  EXPECT_EQ(OpenDescriptors(), before);
}
