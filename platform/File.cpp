// Files over POSIX descriptors.
#include "platform/File.h"

#include "platform/FaultSeam.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

namespace plat {

namespace {
// Opens, reads, writes and replaces files through POSIX descriptors. A File holds either a
// descriptor of its own or, for reopenable read-only files, a Reader in a process-wide set whose
// idle descriptors are closed when too many are held and opened again on the next use. Methods
// that also serve readers go through DescriptorUse, which pins the descriptor meanwhile; writing
// methods use the File's own descriptor. A save writes a temporary file beside the target, syncs
// it, renames it over the target and syncs the folder.
constexpr char kTempPrefix[] = ".qon-";

// Opens the path with the flags and takes the lock of the share rule;
// -1 with the errno value in *error.
int OpenLocked(const char* path, int flags, mode_t mode, FileShare share, struct stat* st, int* error) {
  int fd = ::open(path, flags, mode);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  // open accepts a folder for reading, so folders are turned away here with EISDIR.
  int statError = ::fstat(fd, st) != 0 ? errno : (S_ISDIR(st->st_mode) ? EISDIR : 0);
  // LOCK_NB makes a conflicting lock fail at once instead of waiting. DenyWrite takes a shared
  // lock, so several such openers can hold the file together; the stricter rules take an exclusive
  // one. These locks bind only openers that take them too.
  if (statError == 0 && share != FileShare::DenyNone &&
      ::flock(fd, (share == FileShare::DenyWrite ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0)
    statError = errno;
  if (statError != 0) {
    *error = statError;
    ::close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

// A read-only file's descriptor in the shared set: -1 while closed, with
// what opens it again and tells whether the path still names that file.
struct File::Reader {
  std::string path;
  // Stored without O_CREAT, so that opening again cannot make an empty file where the old one was
  // removed.
  int flags = 0;
  FileShare share = FileShare::DenyNone;
  FileHint hint = FileHint::Normal;
  // Device and inode from the first open. If a later open finds another pair, Acquire fails with
  // ESTALE instead of reading on from a replacement.
  dev_t device = 0;
  ino_t inode = 0;
  int fd = -1;
  // Uses under way; MakeRoomLocked may close fd only while this is 0.
  int users = 0;
  // A value of Readers::clock, which counts uses and is not a time.
  uint64_t lastUse = 0;
};

namespace {
// The read-only files of the process, under one lock.
struct Readers {
  // Also guards fd, users and lastUse of the Readers in the set.
  std::mutex mutex;
  std::set<File::Reader*>* all = new std::set<File::Reader*>();  // never freed: used until the end
  // The number of Readers with an open fd; it must change with each open and close of one.
  int held = 0;
  uint64_t clock = 0;
};
Readers& TheReaders() {
  static Readers* r = new Readers();
  return *r;
}

// Closes descriptors not in use, those used longest ago first, until
// fewer than kMostHeldReaders are held (room for one more). Under the lock.
void MakeRoomLocked(Readers& all) {
  while (all.held >= kMostHeldReaders) {
    File::Reader* oldest = nullptr;
    for (auto* r : *all.all)
      if (r->fd >= 0 && r->users == 0 && (oldest == nullptr || r->lastUse < oldest->lastUse)) oldest = r;
    // With all of them in use the limit gives way: the caller goes on and holds one more rather
    // than wait.
    if (oldest == nullptr) return;
    ::close(oldest->fd);
    oldest->fd = -1;
    --all.held;
  }
}
}  // namespace

int HeldReaderDescriptors() {
  Readers& all = TheReaders();
  std::lock_guard<std::mutex> g(all.mutex);
  return all.held;
}

// A File's own descriptor is returned as it is; a Reader's is opened again if needed and pinned by
// raising users. A pinned descriptor needs exactly one Release, which DescriptorUse sees to. When
// a Reader cannot be reopened, nothing is pinned and error_ holds the reason.
int File::Acquire() const {
  if (reader_ == nullptr) return fd_;
  Readers& all = TheReaders();
  std::lock_guard<std::mutex> g(all.mutex);
  Reader* r = reader_;
  if (r->fd < 0) {
    MakeRoomLocked(all);
    struct stat st;
    int error = 0;
    const int fd = OpenLocked(r->path.c_str(), r->flags, 0, r->share, &st, &error);
    if (fd >= 0 && (st.st_dev != r->device || st.st_ino != r->inode)) {
      // Another file stands at the path now: this one is gone.
      ::close(fd);
      error_ = ESTALE;
      return -1;
    }
    if (fd < 0) {
      error_ = error;
      return -1;
    }
    // The advice belongs to the open descriptor and was lost when that was closed, so it is given
    // again.
    if (r->hint != FileHint::Normal)
      ::posix_fadvise(fd, 0, 0, r->hint == FileHint::Random ? POSIX_FADV_RANDOM : POSIX_FADV_SEQUENTIAL);
    r->fd = fd;
    ++all.held;
  }
  ++r->users;
  r->lastUse = ++all.clock;
  return r->fd;
}

void File::Release() const {
  if (reader_ == nullptr) return;
  Readers& all = TheReaders();
  std::lock_guard<std::mutex> g(all.mutex);
  // At 0 the descriptor stays open for the next use and merely becomes one that MakeRoomLocked may
  // close.
  --reader_->users;
}

File::DescriptorUse::DescriptorUse(const File& file) : file_(file), fd_(file.Acquire()) {}

File::DescriptorUse::~DescriptorUse() {
  // A failed Acquire raised no count, so there is none to take back.
  if (fd_ >= 0) file_.Release();
}

File::~File() { Close(); }

// The Reader stays where it is on the heap, so its entry in the shared set remains valid. The
// source must be emptied, or both destructors would close the same descriptor.
File::File(File&& other) noexcept : fd_(other.fd_), reader_(other.reader_), error_(other.error_) {
  other.fd_ = -1;
  other.reader_ = nullptr;
}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the file and then keep the dead values.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    reader_ = other.reader_;
    error_ = other.error_;
    other.fd_ = -1;
    other.reader_ = nullptr;
  }
  return *this;
}

bool File::Open(const char* path, FileAccess access, FileDisposition disposition,
                FileShare share, FileHint hint, bool privateFile) {
  Close();
  error_ = 0;
  if (!path || !*path) {
    error_ = ENOENT;
    return false;
  }
  int flags = O_CLOEXEC;
  switch (access) {
    case FileAccess::Read: flags |= O_RDONLY; break;
    case FileAccess::ReadWrite: flags |= O_RDWR; break;
    case FileAccess::Write: flags |= O_WRONLY; break;
  }
  bool truncate = false;
  switch (disposition) {
    case FileDisposition::OpenExisting: break;
    case FileDisposition::CreateNew: flags |= O_CREAT | O_EXCL; break;
    case FileDisposition::CreateAlways: flags |= O_CREAT; truncate = true; break;
    case FileDisposition::OpenOrCreate: flags |= O_CREAT; break;
  }
  // A link as the last part of the path then makes open fail; links among the folders before it
  // are still followed.
  if (privateFile) flags |= O_NOFOLLOW;
  struct stat st;
  int fd = OpenLocked(path, flags, privateFile ? 0600 : 0666, share, &st, &error_);
  if (fd < 0) return false;
  // Emptying waits for the lock, so a file another opener holds is never cut.
  if (truncate && access != FileAccess::Read && ::ftruncate(fd, 0) != 0) {
    error_ = errno;
    ::close(fd);
    return false;
  }
  if (hint != FileHint::Normal)
    ::posix_fadvise(fd, 0, 0, hint == FileHint::Random ? POSIX_FADV_RANDOM : POSIX_FADV_SEQUENTIAL);
  // Only a file named by an absolute path can be opened again as it was.
  if (access != FileAccess::Read || privateFile || share == FileShare::DenyReadWrite || path[0] != '/') {
    // Held until Close: a writer, a private file or an exclusive lock must not be given up between
    // two uses.
    fd_ = fd;
    return true;
  }
  auto* r = new Reader{path, flags & ~O_CREAT, share, hint, st.st_dev, st.st_ino, fd, 0, 0};
  Readers& all = TheReaders();
  std::lock_guard<std::mutex> g(all.mutex);
  // Done before the insert: the new Reader has no users and lastUse 0, so it would otherwise be
  // the first one picked for closing.
  MakeRoomLocked(all);
  all.all->insert(r);
  ++all.held;
  r->lastUse = ++all.clock;
  reader_ = r;
  return true;
}

void File::Close() {
  if (fd_ >= 0) {
    ::close(fd_);  // also drops the lock
    fd_ = -1;
  }
  if (reader_ != nullptr) {
    // The entry leaves the set under the lock, so MakeRoomLocked on another thread cannot meet a
    // deleted Reader. The caller must have no use of this File under way, since users is not
    // looked at.
    Readers& all = TheReaders();
    std::lock_guard<std::mutex> g(all.mutex);
    all.all->erase(reader_);
    if (reader_->fd >= 0) {
      ::close(reader_->fd);
      --all.held;
    }
    delete reader_;
    reader_ = nullptr;
  }
}

bool File::CloseChecked() {
  // A read-only file has no delayed write error for close to report.
  if (reader_ != nullptr) {
    Close();
    return true;
  }
  if (fd_ < 0) return false;
  int fd = fd_;
  // Cleared before the call because Linux releases the number even when close fails; a second
  // close could hit a descriptor opened since.
  fd_ = -1;
  if (::close(fd) != 0) {
    error_ = errno;
    return false;
  }
  return true;
}

// The copy holds a descriptor of its own even when this File is a shared reader, so it is outside
// the limit on held readers. Both descriptors share one open file, and with it the lock, which
// lasts until the last of them is closed.
File File::Duplicate() const {
  File copy;
  DescriptorUse use(*this);
  if (use.Get() >= 0) {
    copy.fd_ = ::fcntl(use.Get(), F_DUPFD_CLOEXEC, 0);
    if (copy.fd_ < 0) copy.error_ = errno;
  }
  return copy;
}

// Repeats pread until n bytes are there or the file ends, so a short count means the end: asking
// for 4 bytes at offset 8 of a 10-byte file gives 2. An error gives -1 even after some bytes were
// read.
int64_t File::ReadAt(int64_t offset, void* dst, int64_t n) const {
  if (!IsOpen() || offset < 0 || n < 0 || (n > 0 && !dst)) {
    error_ = EBADF;
    return -1;
  }
  // Pinned for the whole loop, so that another thread making room cannot close it between two
  // reads.
  DescriptorUse use(*this);
  if (use.Get() < 0) return -1;
  auto* p = static_cast<uint8_t*>(dst);
  int64_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(use.Get(), p + done, static_cast<size_t>(n - done), offset + done);
    if (r < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return -1;
    }
    if (r == 0) break;
    done += r;
  }
  return done;
}

int64_t File::WriteAt(int64_t offset, const void* src, int64_t n) {
  // Shared readers have fd_ at -1, so they are refused here as well.
  if (fd_ < 0 || offset < 0 || n < 0 || (n > 0 && !src)) {
    error_ = EBADF;
    return -1;
  }
  auto* p = static_cast<const uint8_t*>(src);
  int64_t done = 0;
  while (done < n) {
    // Inside the loop, so each pwrite attempt counts as one write, including those after an
    // interruption or a partial write.
    if (int fault = FaultSeamCheck(FaultOp::Write)) {
      error_ = fault;
      // Bytes already written are reported as a short count; the caller compares it with n and
      // finds the reason in LastError.
      return done > 0 ? done : -1;
    }
    ssize_t r = ::pwrite(fd_, p + done, static_cast<size_t>(n - done), offset + done);
    if (r < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return done > 0 ? done : -1;
    }
    // A write of more than 0 bytes that takes none would repeat forever; it is reported as a full
    // disk.
    if (r == 0) {
      error_ = ENOSPC;
      break;
    }
    done += r;
  }
  return done;
}

int64_t File::Size() const {
  struct stat st;
  DescriptorUse use(*this);
  if (use.Get() < 0 || ::fstat(use.Get(), &st) != 0) {
    // errno means something only if fstat was reached. A Reader that could not be reopened has
    // already left its reason in error_, which must stay.
    if (use.Get() >= 0) error_ = errno;
    else if (reader_ == nullptr) error_ = EBADF;
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

// stat follows links, so a symbolic or hard link to the held file counts as the same file. False
// also covers a failed query.
bool File::NamesSameFile(const char* path) const {
  struct stat held, named;
  DescriptorUse use(*this);
  return use.Get() >= 0 && path && ::fstat(use.Get(), &held) == 0 && ::stat(path, &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool File::Resize(int64_t length) {
  if (fd_ < 0 || length < 0 || ::ftruncate(fd_, length) != 0) {
    error_ = fd_ < 0 ? EBADF : errno;
    return false;
  }
  return true;
}

bool File::Sync() {
  if (fd_ >= 0 && ::fsync(fd_) == 0) return true;
  error_ = fd_ < 0 ? EBADF : errno;
  return false;
}

// Writes the data back in steps of 8 MiB and asks stopped before each, since one long fsync could
// not be broken off. A file of 20 MiB takes three steps, the last of 4 MiB, and stopped is asked
// four times in all if it keeps answering no. False with *wasStopped false means a real failure.
bool File::SyncUnlessStopped(bool (*stopped)(), bool* wasStopped) {
  // A step the disk takes in a few milliseconds.
  constexpr int64_t kStep = int64_t{8} << 20;
  *wasStopped = false;
  const int64_t size = Size();
  bool halted = false;
  for (int64_t at = 0; fd_ >= 0 && at < size; at += kStep) {
    if ((halted = stopped())) break;
    const int64_t n = size - at < kStep ? size - at : kStep;
    constexpr unsigned kWriteAndWait =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (::sync_file_range(fd_, at, n, kWriteAndWait) != 0) {
      // A file system without it is synced whole; a failed write-back is
      // the sync's failure (the fsync would no longer see it).
      if (errno == EINVAL || errno == ENOSYS || errno == ESPIPE) break;
      error_ = errno;
      return false;
    }
  }
  // Asked once more before the fsync, after the last step.
  if (halted || stopped()) {
    *wasStopped = true;
    return false;
  }
  // Still needed after the steps: sync_file_range writes neither the file's metadata nor the
  // disk's own cache.
  return Sync();
}

bool File::GetModifiedSeconds(int64_t* seconds) const {
  struct stat st;
  DescriptorUse use(*this);
  if (use.Get() < 0 || !seconds || ::fstat(use.Get(), &st) != 0) return false;
  *seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  return true;
}

bool File::SetModifiedSeconds(int64_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = 0;
  if (fd_ >= 0 && ::futimens(fd_, times) == 0) return true;
  error_ = fd_ < 0 ? EBADF : errno;
  return false;
}

// Works on the text alone, so the path need not exist and links are not resolved: /a/link/../b
// becomes /a/b wherever link points. A path that ends as a folder keeps a final slash.
bool MakeFullPath(const char* path, std::string* out) {
  if (!path || !*path || !out) return false;
  std::string whole;
  if (path[0] != '/') {
    std::string cwd(256, '\0');
    while (!::getcwd(cwd.data(), cwd.size())) {
      // Only a buffer that is too small is worth another try; doubling from 256 bytes ends after a
      // failure at 2 MiB.
      if (errno != ERANGE || cwd.size() > (1u << 20)) return false;
      cwd.resize(cwd.size() * 2);
    }
    // Taken as a C string to drop the unused zeros behind the name.
    whole = cwd.c_str();
    whole += '/';
  }
  whole += path;
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < whole.size()) {
    size_t j = whole.find('/', i);
    if (j == std::string::npos) j = whole.size();
    const std::string part = whole.substr(i, j - i);
    if (part == "..") {
      // At the root ".." has nothing to remove and stays there.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  out->clear();
  for (const std::string& part : parts) *out += "/" + part;
  // "/a/b/.." becomes "/a/" and "/a/b/." becomes "/a/b/"; when no part is left the result is "/".
  if (out->empty() || whole.back() == '/' || (whole.size() >= 2 && whole.compare(whole.size() - 2, 2, "/.") == 0) ||
      (whole.size() >= 3 && whole.compare(whole.size() - 3, 3, "/..") == 0))
    *out += '/';
  return true;
}

bool GetModifiedSeconds(const char* path, int64_t* seconds) {
  struct stat st;
  if (!path || !seconds || ::stat(path, &st) != 0) return false;
  *seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  return true;
}

bool GetFileAttributes(const char* path, FileAttributes* out) {
  struct stat st;
  if (!path || ::stat(path, &st) != 0) return false;
  if (out) {
    out->isDirectory = S_ISDIR(st.st_mode);
    out->readOnly = ::access(path, W_OK) != 0;
    out->size = static_cast<int64_t>(st.st_size);
  }
  return true;
}

bool PathExistsNoFollow(const char* path) {
  struct stat st;
  // lstat looks at the name itself, so a link whose target is missing still exists.
  return path && ::lstat(path, &st) == 0;
}

bool IsRegularFile(const char* path) {
  struct stat st;
  return path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

namespace {
// A failure the fault seam injects: errno set, true.
bool Injected(FaultOp op) {
  const int fault = FaultSeamCheck(op);
  // Callers then read errno just as after a failed system call.
  if (fault != 0) errno = fault;
  return fault != 0;
}
}  // namespace

// The injected failure comes before the call, so the file stays in place, and a null path is not
// counted.
bool RemoveFile(const char* path) { return path && !Injected(FaultOp::Unlink) && ::unlink(path) == 0; }

bool RenameFile(const char* from, const char* to) {
  return from && to && !Injected(FaultOp::Rename) && ::rename(from, to) == 0;
}

bool RenameFileNoReplace(const char* from, const char* to) {
  if (!from || !to || Injected(FaultOp::Rename)) return false;
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  // These two mean that the flag or the call is not supported. Others, such as EEXIST for a taken
  // name, are the final answer.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: a hard link refuses an existing name too.
  if (Injected(FaultOp::Link) || ::link(from, to) != 0) return false;
  if (Injected(FaultOp::Unlink) || ::unlink(from) != 0) {
    // The file must not stand at both names: the new link goes again.
    const int err = errno;
    ::unlink(to);
    // Removing the new link may have changed errno; the caller must see why the old name could not
    // be removed.
    errno = err;
    return false;
  }
  return true;
}

namespace {
// The process's file-creation mask, read without changing it.
mode_t CurrentUmask() {
  // The umask call can only tell the mask by setting it, which other threads creating files at
  // that moment would feel.
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // The field is octal: "0022" is read as 18, which is 022.
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}
}  // namespace

// The new file lies in the target's own folder, so that the later rename stays within one file
// system. On success the caller has to rename or unlink it; on failure *tempPath is left
// unchanged.
bool CreateTempFileBeside(const char* path, std::string* tempPath, File* file) {
  if (!path || !*path || !tempPath || !file) return false;
  file->Close();
  // Only a file (or a link, replaced itself) has a new version: a folder,
  // device, FIFO or socket is never renamed over.
  int lookError = 0;
  const SaveTargetKind kind = InspectSaveTarget(path, &lookError);
  if (!IsReplaceable(kind)) {
    file->error_ = kind == SaveTargetKind::Folder ? EISDIR : kind == SaveTargetKind::Special ? EINVAL : lookError;
    return false;
  }
  std::string p(path);
  size_t slash = p.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
  // A short name of its own, whatever the length of the target's: the
  // creating process's number lets a later run tell a killed save's file.
  std::string templ = folder + kTempPrefix + std::to_string(long(::getpid())) + "-XXXXXX";
  // mkostemp creates with O_CREAT|O_EXCL, so nothing existing is opened.
  int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) {
    file->error_ = errno;
    return false;
  }
  // The new version gets the old file's permissions, or those of a plain create.
  struct stat st;
  // mkostemp creates with mode 0600, so the mode is set afterwards. With a mask of 022 a new file
  // gets 0666 & ~022 = 0644. lstat keeps a link from lending its target's mode.
  mode_t mode = ::lstat(path, &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
  ::fchmod(fd, mode);
  ::flock(fd, LOCK_EX | LOCK_NB);
  // The lock taken above goes with this descriptor and keeps RemoveStaleTempFiles off the file
  // while it is open.
  file->fd_ = fd;
  *tempPath = templ;
  return true;
}

bool CreateTempFileBeside(const char* path, std::string* tempPath) {
  // Closed on return, which also drops its lock; the empty file stays at *tempPath.
  File f;
  return CreateTempFileBeside(path, tempPath, &f);
}

bool IsWriteProtectedFile(const char* path) {
  struct stat st;
  if (!path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The mode is tested first because access lets root write even where no write bit is set.
  // Requiring EACCES leaves out other refusals, such as a read-only file system.
  return (st.st_mode & 0222) == 0 || (::access(path, W_OK) != 0 && errno == EACCES);
}

// Creates and removes a real file, because mode bits alone do not show a read-only or full file
// system. The name follows the save pattern, so a leftover of a killed process is found by
// RemoveStaleTempFiles.
int FolderWriteError(const char* folder) {
  if (!folder || !*folder) return ENOENT;
  std::string templ(folder);
  if (templ.back() != '/') templ += '/';
  templ += kTempPrefix + std::to_string(long(::getpid())) + "-XXXXXX";
  const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  ::unlink(templ.c_str());
  return 0;
}

// Signal 0 only asks whether the process is there. EPERM means it lives under another user, so
// ESRCH alone counts as ended; 0 and negative numbers would address process groups.
bool ProcessHasEnded(long pid) { return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

namespace {

// The process number of a name of the pattern ".qon-<pid>-XXXXXX"; 0 for
// any other name.
long TempFileOwner(const char* name) {
  const size_t prefix = sizeof kTempPrefix - 1;
  if (std::strncmp(name, kTempPrefix, prefix) != 0) return 0;
  const char* p = name + prefix;
  long pid = 0;
  int digits = 0;
  // Ten digits fit a 64-bit long without overflow; an eleventh fails the test for '-' below.
  for (; *p >= '0' && *p <= '9' && digits < 10; ++p, ++digits) pid = pid * 10 + (*p - '0');
  if (digits == 0 || *p != '-') return 0;
  ++p;
  int tail = 0;
  for (; p[tail] != '\0'; ++tail)
    if (!std::isalnum(static_cast<unsigned char>(p[tail]))) return 0;
  // mkostemp fills in six characters: ".qon-812-aB3xY9" gives 812, while ".qon-812-aB3" gives 0.
  return tail == 6 ? pid : 0;
}

}  // namespace

int RemoveStaleTempFiles(const char* folder) {
  if (!folder || !*folder) return 0;
  DIR* dir = ::opendir(folder);
  if (!dir) return 0;
  const int dirFd = ::dirfd(dir);
  int removed = 0;
  while (struct dirent* e = ::readdir(dir)) {
    const long pid = TempFileOwner(e->d_name);
    // This process may have saves under way, so its own files are skipped. If an ended process's
    // number is in use again, its file stays for a later run.
    if (pid <= 0 || pid == long(::getpid()) || !ProcessHasEnded(pid)) continue;
    // Only a regular file of ours, opened without following a link, and
    // that nobody holds locked.
    const int fd = ::openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    // Unlinking waits for a successful lock: a forked child may still hold the file although the
    // process in its name has ended.
    if (ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(dirFd, e->d_name, 0) == 0) ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

// Follows links at the last name, so that a save replaces the file behind the link and keeps the
// link. The walk ends at the first name that is no link or does not exist, so a dangling link
// yields the name to be created.
std::string SaveTargetOf(const char* path) {
  if (!path || !*path) return "";
  std::string p = path;
  // The limit ends a circle of links; the path is then returned as it was given.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    // A link someone else planted is replaced, not followed.
    if (st.st_uid != ::geteuid()) return p;
    std::string target(4096, '\0');
    ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
    // A target that fills the buffer may have been cut, so it is not used.
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return path;
    target.resize(static_cast<size_t>(n));
    if (target[0] != '/') {
      // A relative target counts from the link's folder: /a/cfg pointing to ../b/cfg gives
      // /a/../b/cfg.
      size_t slash = p.rfind('/');
      if (slash != std::string::npos) target = p.substr(0, slash + 1) + target;
    }
    p = target;
  }
  return path;
}

SaveTargetKind InspectSaveTarget(const char* path, int* error) {
  if (error) *error = 0;
  struct stat st;
  if (!path || !*path) {
    if (error) *error = ENOENT;
    return SaveTargetKind::Unknown;
  }
  if (::lstat(path, &st) != 0) {
    // A free name is a normal answer, so *error stays 0. A missing folder looks the same here and
    // shows only when the temporary file is created.
    if (errno == ENOENT) return SaveTargetKind::Absent;
    if (error) *error = errno;
    return SaveTargetKind::Unknown;
  }
  if (S_ISREG(st.st_mode)) return SaveTargetKind::RegularFile;
  if (S_ISLNK(st.st_mode)) return SaveTargetKind::SymbolicLink;
  if (S_ISDIR(st.st_mode)) return SaveTargetKind::Folder;
  return SaveTargetKind::Special;
}

// A rename changes the folder's entries, which syncing the file itself need not bring to the disk.
bool SyncFolderOf(const char* path) {
  if (!path || !*path) return false;
  std::string p = path;
  size_t slash = p.rfind('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Tries the first steps of a save, a temporary file and one byte in it, without touching the
// target; 0 means both worked.
int SaveTargetError(const char* path) {
  if (!path || !*path) return ENOENT;
  std::string temp;
  File probe;
  if (!CreateTempFileBeside(path, &temp, &probe)) {
    const int error = probe.LastError() ? probe.LastError() : EIO;
    if (error != ENOENT) return error;
    // The folder is missing, or it is there and makes no file of that
    // name (a virtual file system's).
    const std::string p(path);
    const size_t slash = p.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    struct stat st;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? EPERM : ENOENT;
  }
  // An empty file may still be created on a full disk, so one byte is written to find out.
  const char byte = 0;
  int error = 0;
  if (probe.WriteAt(0, &byte, 1) != 1) error = probe.LastError() ? probe.LastError() : ENOSPC;
  probe.Close();
  ::unlink(temp.c_str());
  return error;
}

// The target keeps its old contents until the rename, which swaps in the complete new version in
// one step. A failure up to then removes the temporary file and leaves the target as it was.
bool ReplaceFileContents(const char* path, const void* data, int64_t n, int* error) {
  int dummy = 0;
  int& err = error ? *error : dummy;
  err = 0;
  if (!path || !*path || n < 0 || (n > 0 && !data)) {
    err = EINVAL;
    return false;
  }
  std::string target = SaveTargetOf(path);
  std::string temp;
  File f;
  if (!CreateTempFileBeside(target.c_str(), &temp, &f)) {
    err = f.LastError();
    return false;
  }
  // Synced before the rename; otherwise a crash could leave the name on a file whose data never
  // reached the disk.
  bool ok = f.WriteAt(0, data, n) == n && f.Sync();
  if (!ok) err = f.LastError() ? f.LastError() : ENOSPC;
  // The close runs even after a failed write, but its error is taken only when there was none
  // before.
  if (!f.CloseChecked() && ok) {
    ok = false;
    err = f.LastError();
  }
  if (ok && (Injected(FaultOp::Rename) || ::rename(temp.c_str(), target.c_str()) != 0)) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The result is not passed on, since the new version already stands at the target.
  SyncFolderOf(target.c_str());
  return true;
}

}  // namespace plat
