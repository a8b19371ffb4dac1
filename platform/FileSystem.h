// File-system queries of this platform: the current folder, the status of a
// path (kind, size, times, attribute bits in the system's own values) and
// folder creation.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// Attribute bits of a path's status.
constexpr uint8_t kAttrReadOnly = 0x01;  // no write permission for us
constexpr uint8_t kAttrHidden = 0x02;    // the name starts with "."
constexpr uint8_t kAttrDirectory = 0x10;

struct PathStatus {
  uint8_t attributes = 0;
  uint64_t size = 0;
  // Seconds since 1970. A file system that keeps no creation time gives 0.
  int64_t creationTime = 0;
  int64_t writeTime = 0;
  int64_t accessTime = 0;
};

// The process's current folder; "" when it cannot be read.
std::string CurrentFolder();
// False when the path names nothing (links followed).
bool QueryPathStatus(const char* path, PathStatus* out);
// Creates one folder (mode 0777 before the umask); false when it fails,
// also when something of that name exists.
bool MakeDirectory(const char* path);

}  // namespace plat
