// Free space through statvfs.
#include "platform/DiskSpace.h"

#include <sys/statvfs.h>

namespace plat {

bool FreeDiskSpace(const char* path, uint64_t* bytes) {
  if (!path || !*path || !bytes) return false;
  struct statvfs s;
  if (statvfs(path, &s) != 0) return false;
  const uint64_t unit = s.f_frsize ? s.f_frsize : s.f_bsize;
  const uint64_t blocks = s.f_bavail;
  *bytes = unit && blocks > UINT64_MAX / unit ? UINT64_MAX : blocks * unit;
  return true;
}

}  // namespace plat
