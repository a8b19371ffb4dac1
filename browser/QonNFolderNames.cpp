// Names of files inside one folder as the side files store them.
#include "browser/QonNFolderNames.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "QonBasicLibs/core/QonZStrSJIS.h"

// Finds a stored name's spelling on disk: IsPlainFileName keeps the lookup within the folder, and
// the exact name is tried before the directory is scanned.
bool IsPlainFileName(const char* name) {
  return name && *name && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

bool FindFileInFolderNoCase(const std::string& folder, const char* name, std::string* diskName) {
  if (!IsPlainFileName(name)) return false;
  std::string base = folder;
  if (base.empty() || base.back() != '/') base += '/';
  struct stat st;
  // lstat does not follow links, so a link with a missing target still counts.
  if (::lstat((base + name).c_str(), &st) == 0) {
    if (diskName) *diskName = name;
    return true;
  }
  DIR* dir = ::opendir(base.c_str());
  if (!dir) return false;
  const size_t n = std::strlen(name);
  bool found = false;
  while (struct dirent* d = ::readdir(dir)) {
    // The comparison covers n characters, so unequal lengths are ruled out first.
    if (std::strlen(d->d_name) == n && QonZStrNICmp(d->d_name, name, static_cast<int>(n)) == 0) {
      if (diskName) *diskName = d->d_name;
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}
