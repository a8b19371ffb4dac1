// Freedesktop trash over POSIX.
#include "platform/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/FaultSeam.h"
#include "platform/File.h"
#include "platform/SpecialFolders.h"

namespace plat {

namespace {

// A folder of ours: created with mode 0700 when missing; an existing one must
// be a directory owned by us, reached without a link unless followLink (the
// home trash itself may be a link the user made to a folder of theirs).
bool OwnFolder(const std::string& path, bool followLink = false) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st;
  int got = followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  return got == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// Creates the missing folders of an absolute path (mode 0700, as the data
// folder is made on first use); true when it is a directory afterwards.
bool MakeFolders(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeTrash(const std::string& trash, bool home = false) {
  return OwnFolder(trash, home) && OwnFolder(trash + "/files") && OwnFolder(trash + "/info");
}

std::string Parent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The top folder of the mount that holds path's parent.
std::string MountTop(const std::string& path, dev_t device) {
  std::string top = Parent(path);
  while (top != "/") {
    std::string up = Parent(top);
    struct stat st;
    if (::stat(up.c_str(), &st) != 0 || st.st_dev != device) break;
    top = up;
  }
  return top;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    if (const int fault = FaultSeamCheck(FaultOp::Write)) {
      errno = fault;
      return false;
    }
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string HomeTrashFolder() {
  std::string data = SpecialFolderPath(SpecialFolder::Data);
  return data.empty() ? data : data + "/Trash";
}

std::string TrashEscapePath(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool MoveToTrash(const char* path, std::string* trashedName) {
  if (!path || path[0] != '/') return false;
  std::string source = path;
  while (source.size() > 1 && source.back() == '/') source.pop_back();
  struct stat st;
  if (source == "/" || ::lstat(source.c_str(), &st) != 0) return false;

  std::string trash = HomeTrashFolder();
  std::string recorded = source;  // absolute in the home trash
  struct stat home;
  bool useHome = !trash.empty() && MakeFolders(Parent(trash)) && MakeTrash(trash, true) &&
                 ::stat(trash.c_str(), &home) == 0 &&
                 home.st_dev == st.st_dev;
  if (!useHome) {
    std::string top = MountTop(source, st.st_dev);
    trash = (top == "/" ? std::string() : top) + "/.Trash-" + std::to_string(::getuid());
    if (!MakeTrash(trash)) return false;
    // Paths in a mount's trash are relative to its top.
    recorded = top == "/" ? source.substr(1) : source.substr(top.size() + 1);
  }

  std::string name = source.substr(source.rfind('/') + 1);
  char date[32];
  std::time_t now = std::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  std::string info = "[Trash Info]\nPath=" + TrashEscapePath(recorded) + "\nDeletionDate=" + date + "\n";

  for (int attempt = 1; attempt < 10000; ++attempt) {
    std::string entry = attempt == 1 ? name : name + "." + std::to_string(attempt);
    std::string infoPath = trash + "/info/" + entry + ".trashinfo";
    int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    bool written = WriteAll(fd, info);
    written = ::close(fd) == 0 && written;
    if (written && RenameFileNoReplace(source.c_str(), (trash + "/files/" + entry).c_str())) {
      if (trashedName) *trashedName = entry;
      return true;
    }
    int err = errno;
    ::unlink(infoPath.c_str());
    // A leftover entry in files/ without its info: try the next name.
    if (!written || err != EEXIST) return false;
  }
  return false;
}

}  // namespace plat
