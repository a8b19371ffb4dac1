// Lock files over open(2) and flock(2).
#include "platform/LockFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

LockFile::~LockFile() { Close(); }

bool LockFile::LockAndVerify(int operation) {
  struct stat held, named;
  if (flock(fd_, operation | LOCK_NB) != 0 || fstat(fd_, &held) != 0 || !S_ISREG(held.st_mode) ||
      lstat(path_.c_str(), &named) != 0 || held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    Close();
    return false;
  }
  return true;
}

bool LockFile::Create(const char* path) {
  Close();
  if (!path || !*path) return false;
  fd_ = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) return false;
  path_ = path;
  return LockAndVerify(LOCK_EX);
}

bool LockFile::LockExisting(const char* path) {
  Close();
  if (!path || !*path) return false;
  fd_ = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) return false;
  path_ = path;
  return LockAndVerify(LOCK_EX);
}

bool LockFile::Remove() {
  if (fd_ < 0) return false;
  bool ok = unlink(path_.c_str()) == 0;
  Close();
  return ok;
}

bool LockFile::OpenShared(const char* path, bool exclusive) {
  Close();
  if (!path || !*path) return false;
  // flock needs no write access: opened for reading, a file another user
  // left behind (readable by all) locks as well as one of our own.
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  fd_ = open(path, kFlags | O_CREAT | O_EXCL, 0644);
  if (fd_ >= 0) {
    // Made here: readable by every user whatever the umask, so that no
    // stale copy of it can ever keep another user out. It holds no data.
    (void)fchmod(fd_, 0644);
  } else if (errno == EEXIST) {
    fd_ = open(path, kFlags);
  }
  if (fd_ < 0) return false;
  path_ = path;
  return LockAndVerify(exclusive ? LOCK_EX : LOCK_SH);
}

bool LockFile::ReleaseShared() {
  if (fd_ < 0) return false;
  // Any other holder keeps the exclusive lock from us; an opener that got
  // the file before the unlink finds the name gone once it holds its lock.
  const bool removed = flock(fd_, LOCK_EX | LOCK_NB) == 0 && unlink(path_.c_str()) == 0;
  Close();
  return removed;
}

void LockFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace plat
