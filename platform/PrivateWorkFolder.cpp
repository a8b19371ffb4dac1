// Private work folder: "<temporary folder>/qon-<uid>", checked with lstat so
// that nobody else can own it, replace it by a link or read it.
#include "platform/PrivateWorkFolder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace plat {

std::string TemporaryFolder() {
  const char* t = std::getenv("TMPDIR");
  std::string dir = (t && t[0] == '/') ? t : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

bool MakePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::string PrivateWorkFolder() {
  static std::mutex m;
  static std::string folder;
  std::lock_guard<std::mutex> lock(m);
  if (!folder.empty()) return folder;
  std::string base = TemporaryFolder() + "/qon-" + std::to_string(geteuid());
  if (MakePrivateFolder(base)) {
    folder = base;
    return folder;
  }
  // The usual name is taken: a fallback folder an earlier run made is
  // reused (a real folder of ours that nobody else may enter), so that
  // runs do not leave one each.
  const std::string prefix = "qon-" + std::to_string(geteuid()) + "-";
  if (DIR* dir = opendir(TemporaryFolder().c_str())) {
    while (struct dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
      struct stat st;
      const std::string path = TemporaryFolder() + "/" + name;
      if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0) {
        folder = path;
        break;
      }
    }
    closedir(dir);
  }
  if (folder.empty()) {
    std::string templ = base + "-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) folder = buf.data();  // mkdtemp makes it 0700
  }
  return folder;
}

}  // namespace plat
