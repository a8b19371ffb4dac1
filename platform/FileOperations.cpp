// File operations over POSIX: no-replace renames, copies through temporary
// files, removal through descriptors so links are never followed.
#include "platform/FileOperations.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/FaultSeam.h"
#include "platform/File.h"
#include "platform/Trash.h"

namespace plat {

bool RemoveTree(const char* path);

namespace {

std::atomic<FileOpHook> gHook{nullptr};

bool Continue(const std::string& path) {
  FileOpHook hook = gHook.load();
  return !hook || hook(path.c_str());
}

std::string BaseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p.substr(p.rfind('/') + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Removes the entry name of the folder dirFd, descending into folders
// through descriptors opened without following links.
bool RemoveAt(int dirFd, const char* name) {
  struct stat st;
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (const int fault = FaultSeamCheck(FaultOp::Unlink)) {
    errno = fault;
    return false;
  }
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirFd, name, 0) == 0;
  int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return false;
  }
  bool ok = true;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    ok = RemoveAt(fd, e->d_name) && ok;
  }
  ::closedir(d);
  return ok && ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0;
}

bool CopyFileContents(const std::string& from, const std::string& to, const struct stat& st) {
  int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  std::string temp;
  File outFile;
  if (!CreateTempFileBeside(to.c_str(), &temp, &outFile)) {
    ::close(in);
    return false;
  }
  int out = outFile.Descriptor();
  bool ok = true;
  char buf[1 << 16];
  while (ok) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      if (const int fault = FaultSeamCheck(FaultOp::Write)) {
        errno = fault;
        ok = false;
        break;
      }
      ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      if (ok) done += w;
    }
  }
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::fchmod(out, st.st_mode & 07777);
  ::futimens(out, times);
  // The copy is on disk before anything (a move's original) is removed.
  ok = ok && outFile.Sync();
  ok = outFile.CloseChecked() && ok;
  ::close(in);
  ok = ok && RenameFileNoReplace(temp.c_str(), to.c_str());
  if (!ok) ::unlink(temp.c_str());
  if (ok) SyncFolderOf(to.c_str());
  return ok;
}

// Copies a file, a link (as a link) or a folder with its contents to the
// new name to, which must not exist.
bool CopyItem(const std::string& from, const std::string& to) {
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
    ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<size_t>(n) >= target.size()) return false;
    target.resize(static_cast<size_t>(n));
    return ::symlink(target.c_str(), to.c_str()) == 0;
  }
  if (S_ISREG(st.st_mode)) return CopyFileContents(from, to, st);
  if (!S_ISDIR(st.st_mode)) return false;
  if (::mkdir(to.c_str(), 0700) != 0) return false;
  DIR* d = ::opendir(from.c_str());
  if (!d) return false;
  bool ok = true;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    ok = ok && CopyItem(Join(from, e->d_name), Join(to, e->d_name));
  }
  ::closedir(d);
  // A folder that could not be copied whole leaves no partial copy.
  if (!ok) {
    RemoveTree(to.c_str());
    return false;
  }
  ::chmod(to.c_str(), st.st_mode & 07777);
  return true;
}

// True when folder is path itself or lies inside it (both resolved).
bool Inside(const std::string& folder, const std::string& path) {
  char* f = ::realpath(folder.c_str(), nullptr);
  char* p = ::realpath(path.c_str(), nullptr);
  bool inside = false;
  if (f && p) {
    std::string fs = f, ps = p;
    inside = fs == ps || (fs.size() > ps.size() && fs.compare(0, ps.size(), ps) == 0 &&
                          (ps == "/" || fs[ps.size()] == '/'));
  }
  std::free(f);
  std::free(p);
  return inside;
}

}  // namespace

void SetFileOperationHook(FileOpHook hook) { gHook.store(hook); }

bool RemoveTree(const char* path) {
  if (!path || !*path) return false;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::string name = BaseName(p);
  if (name.empty() || name == "." || name == ".." || name == "/") return false;
  size_t slash = p.rfind('/');
  std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  int dirFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  bool ok = RemoveAt(dirFd, name.c_str());
  ::close(dirFd);
  return ok;
}

FileOpResult CopyOrMovePaths(const std::vector<std::string>& paths, const std::string& folder,
                             bool copy) {
  struct stat st;
  if (paths.empty() || folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return FileOpResult::Failed;
  // Two sources of one name would clash in the folder: refused before
  // anything is moved.
  std::set<std::string> names;
  for (const std::string& p : paths) {
    if (p.empty() || p[0] != '/' || ::lstat(p.c_str(), &st) != 0) return FileOpResult::Failed;
    if (!names.insert(BaseName(p)).second) return FileOpResult::Failed;
    std::string target = Join(folder, BaseName(p));
    if (::lstat(target.c_str(), &st) == 0) return FileOpResult::Failed;
    if (Inside(folder, p)) return FileOpResult::Failed;
  }
  for (const std::string& p : paths) {
    if (!Continue(p)) return FileOpResult::Aborted;
    std::string target = Join(folder, BaseName(p));
    bool ok;
    if (copy) {
      ok = CopyItem(p, target);
    } else {
      ok = RenameFileNoReplace(p.c_str(), target.c_str());
      // Across file systems: copy, then remove the original; an original
      // that cannot be removed keeps the file in one place only.
      if (!ok && errno == EXDEV && CopyItem(p, target)) {
        ok = RemoveTree(p.c_str());
        if (!ok && ::lstat(p.c_str(), &st) == 0) RemoveTree(target.c_str());
      }
    }
    if (!ok) return FileOpResult::Failed;
  }
  return FileOpResult::Ok;
}

FileOpResult DeletePaths(const std::vector<std::string>& paths, bool toTrash) {
  if (paths.empty()) return FileOpResult::Failed;
  for (const std::string& p : paths) {
    if (!Continue(p)) return FileOpResult::Aborted;
    bool ok = toTrash ? MoveToTrash(p.c_str()) : RemoveTree(p.c_str());
    if (!ok) return FileOpResult::Failed;
  }
  return FileOpResult::Ok;
}

}  // namespace plat
