// Lock files that mark a set of work files as belonging to a running
// process: an advisory exclusive lock (flock) on the file is held for as long
// as the owner runs, and the kernel drops it when the owner ends, however it
// ends. A file whose lock can be taken therefore belongs to no live process.
#pragma once

#include <string>

namespace plat {

class LockFile {
public:
  LockFile() = default;
  ~LockFile();  // closes (releasing the lock) but leaves the file
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Creates the file exclusively (mode 0600, never through a link) and locks
  // it. False when anything has the name already or the lock is lost to a
  // process that removed the file in between.
  bool Create(const char* path);
  // Locks an existing file without waiting. False when there is none, when
  // a live process holds it, or when the name no longer leads to the file
  // that was locked.
  bool LockExisting(const char* path);
  // Removes the file while still holding its lock, then closes it.
  bool Remove();

  // A lock file shared by readers and writers: opened for reading or
  // created (mode 0644, so that a copy left by one user never keeps
  // another out) without following a link or truncating, then locked without
  // waiting, shared for a reader and exclusive for a writer. The lock
  // belongs to this open file, so two objects of one process exclude each
  // other as two processes do. False when the lock is held against us, the
  // name is a link or no regular file, or the name no longer leads to the
  // locked file once the lock is held.
  bool OpenShared(const char* path, bool exclusive);
  // Ends a shared lock: when an exclusive lock can be had without waiting,
  // nobody else holds the file and it is removed; then it is closed. True
  // when the file was removed.
  bool ReleaseShared();
  void Close();

  bool IsHeld() const { return fd_ >= 0; }
  const std::string& GetPath() const { return path_; }

private:
  // Takes the lock on fd_ and checks that path_ still names that file.
  bool LockAndVerify(int operation);

  int fd_ = -1;
  std::string path_;
};

}  // namespace plat
