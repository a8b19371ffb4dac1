// Free space of the file system that holds a path.
#pragma once

#include <cstdint>

namespace plat {

// Bytes an unprivileged user may still write on the file system of path
// (statvfs: available blocks times the fragment size, in 64 bits). False
// when the file system cannot be queried.
bool FreeDiskSpace(const char* path, uint64_t* bytes);

}  // namespace plat
