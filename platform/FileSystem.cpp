// File-system queries over POSIX (stat, statx, getcwd, mkdir).
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace plat {

// Starts with 4096 bytes and doubles while getcwd answers ERANGE; the last size tried is 2 MiB.
// Any other error gives the empty string at once.
std::string CurrentFolder() {
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE || buf.size() > (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

bool QueryPathStatus(const char* path, PathStatus* out) {
  if (!path || !*path) return false;
  struct statx sx;
  if (statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  // Filled locally and copied at the end, so a failed query leaves *out untouched.
  PathStatus s;
  if (S_ISDIR(sx.stx_mode)) s.attributes |= kAttrDirectory;
  if (access(path, W_OK) != 0) s.attributes |= kAttrReadOnly;
  const char* name = std::strrchr(path, '/');
  name = name ? name + 1 : path;
  // The names "." and ".." are folder references, not hidden entries: "/a/.git" is hidden, "/a/.."
  // is not.
  if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
    s.attributes |= kAttrHidden;
  s.size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
  // stx_mask tells whether the file system really supplied a creation time.
  s.creationTime = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : 0;
  s.writeTime = sx.stx_mtime.tv_sec;
  s.accessTime = sx.stx_atime.tv_sec;
  *out = s;
  return true;
}

bool MakeDirectory(const char* path) { return path && *path && mkdir(path, 0777) == 0; }

}  // namespace plat
