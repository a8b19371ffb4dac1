// A scratch file for fuzz targets that must read through a path: one per
// process and name, in a private folder made on first use and removed with
// the file at exit.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

namespace qonfuzz {

// folderPrefix: the folder's name before its random part; fileName: the
// file's name in it. "" when no folder can be made.
inline std::string MakeScratchFile(const char* folderPrefix, const char* fileName) {
  static std::mutex lock;
  static std::vector<std::string> made;
  std::string folder = std::string("/tmp/") + folderPrefix + "XXXXXX";
  if (!mkdtemp(folder.data())) return std::string();
  const std::string path = folder + "/" + fileName;
  std::lock_guard<std::mutex> g(lock);
  if (made.empty()) {
    atexit([] {
      for (const std::string& p : made) {
        unlink(p.c_str());
        rmdir(p.substr(0, p.rfind('/')).c_str());
      }
    });
  }
  made.push_back(path);
  return path;
}

}  // namespace qonfuzz
