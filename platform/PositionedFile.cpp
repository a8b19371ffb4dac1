// Positioned file access over open(2), pread(2) and pwrite(2).
#include "platform/PositionedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace plat {

PositionedFile::~PositionedFile() { Close(); }

int PositionedFile::CreateNew(const std::string& path) {
  // An object that is already open keeps its file; the caller must Close it first.
  if (fd_ >= 0) return EBUSY;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  fd_ = fd;
  return 0;
}

int PositionedFile::OpenExisting(const std::string& path, bool exclusive) {
  if (fd_ >= 0) return EBUSY;
  int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  // The check is made on the open descriptor, not the path, so it concerns the very file that will
  // be used.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return EINVAL;
  }
  // The lock hangs on the open file and goes when it is closed. It is advisory: an opener that
  // passes exclusive as false is not held back by it.
  if (exclusive && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close may change errno.
    int e = errno;
    ::close(fd);
    return e;
  }
  fd_ = fd;
  return 0;
}

void PositionedFile::AdviseRandomAccess() {
  // A length of 0 means up to the end of the file.
  if (fd_ >= 0) posix_fadvise(fd_, 0, 0, POSIX_FADV_RANDOM);
}

void PositionedFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Resetting to -1 lets Close run twice, as it does when the destructor follows an explicit call.
  fd_ = -1;
}

namespace {
constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
bool RangeFits(size_t length, uint64_t offset) {
  // Written as a subtraction because offset + length could wrap round; the first test keeps the
  // difference from going below zero.
  return offset <= kMaxOffset && length <= kMaxOffset - offset;
}
}  // namespace

bool PositionedFile::ReadAt(void* buffer, size_t length, uint64_t offset) {
  if (fd_ < 0 || !RangeFits(length, offset)) return false;
  char* p = static_cast<char*>(buffer);
  while (length > 0) {
    // The kernel may deliver less than asked, so pointer, length and offset move on together until
    // nothing is left. After a failure the buffer may be partly filled.
    ssize_t n = ::pread(fd_, p, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // error or end of file before the whole item
    p += n;
    length -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool PositionedFile::WriteAt(const void* buffer, size_t length, uint64_t offset) {
  if (fd_ < 0 || !RangeFits(length, offset)) return false;
  const char* p = static_cast<const char*>(buffer);
  while (length > 0) {
    ssize_t n = ::pwrite(fd_, p, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure too, or the loop might never end. Parts written before it
    // stay in the file.
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool PositionedFile::Resize(uint64_t size) {
  if (fd_ < 0 || size > kMaxOffset) return false;
  int r;
  do {
    r = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

bool PositionedFile::Size(uint64_t* size) const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool PositionedFile::PathExists(const std::string& path) {
  struct stat st;
  // lstat looks at the name itself, so a link counts even when its target is gone.
  return lstat(path.c_str(), &st) == 0;
}

bool PositionedFile::RegularFileSize(const std::string& path, uint64_t* size) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool PositionedFile::RemoveFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace plat
