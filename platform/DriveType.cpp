// The kind of drive a path lies on, from the mount table.
#include "platform/DriveType.h"

#include <limits.h>
#include <stdlib.h>

#include <fstream>

namespace plat {
namespace {

// The space-separated fields of one line.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < line.size()) {
    size_t sp = line.find(' ', at);
    if (sp == std::string::npos) sp = line.size();
    if (sp > at) out.push_back(line.substr(at, sp - at));
    at = sp + 1;
  }
  return out;
}

// Octal escapes ("\040") decoded; other bytes as they are.
std::string Unescape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      const char a = s[i + 1], b = s[i + 2], c = s[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// The mount point without trailing slashes ("/" stays).
size_t PointLength(const std::string& point) {
  size_t n = point.size();
  while (n > 1 && point[n - 1] == '/') --n;
  return n;
}

// A decimal number of at most nine digits.
bool ParseNumber(const std::string& s, uint32_t* out) {
  if (s.empty() || s.size() > 9) return false;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint32_t(c - '0');
  }
  *out = v;
  return true;
}

bool ReadSmallFile(const std::string& path, std::string* out, size_t limit) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->clear();
  char buffer[4096];
  while (f && out->size() < limit) {
    f.read(buffer, sizeof buffer);
    out->append(buffer, size_t(f.gcount()));
  }
  return true;
}

// "1" in the device folder's "removable" file.
bool SaysRemovable(const std::string& folder) {
  std::string text;
  return ReadSmallFile(folder + "/removable", &text, 16) && !text.empty() && text[0] == '1';
}

}  // namespace

std::vector<MountInfoEntry> ParseMountInfo(const std::string& text) {
  std::vector<MountInfoEntry> out;
  size_t line = 0;
  while (line < text.size()) {
    size_t end = text.find('\n', line);
    if (end == std::string::npos) end = text.size();
    // id, parent, major:minor, root, mount point, options, optional
    // fields..., "-", type, source, super options.
    const std::vector<std::string> f = Fields(text.substr(line, end - line));
    line = end + 1;
    if (f.size() < 6) continue;
    size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    if (dash + 1 >= f.size()) continue;
    MountInfoEntry e;
    const size_t colon = f[2].find(':');
    if (colon == std::string::npos || !ParseNumber(f[2].substr(0, colon), &e.major) ||
        !ParseNumber(f[2].substr(colon + 1), &e.minor))
      continue;
    e.mountPoint = Unescape(f[4]);
    if (e.mountPoint.empty() || e.mountPoint[0] != '/') continue;
    e.fsType = f[dash + 1];
    if (dash + 2 < f.size()) e.source = Unescape(f[dash + 2]);
    out.push_back(std::move(e));
  }
  return out;
}

const MountInfoEntry* FindMountOf(const std::vector<MountInfoEntry>& mounts, const std::string& path) {
  if (path.empty() || path[0] != '/') return nullptr;
  const MountInfoEntry* best = nullptr;
  size_t bestLength = 0;
  for (const MountInfoEntry& m : mounts) {
    const size_t n = PointLength(m.mountPoint);
    const bool holds = n == 1 || (path.compare(0, n, m.mountPoint, 0, n) == 0 && (path.size() == n || path[n] == '/'));
    // Of equal mount points the later line is mounted over the earlier.
    if (holds && (!best || n >= bestLength)) {
      best = &m;
      bestLength = n;
    }
  }
  return best;
}

int32_t ClassifyMount(const MountInfoEntry& mount, const std::string& sysRoot) {
  const std::string& t = mount.fsType;
  if (t == "iso9660" || t == "udf") return kDriveCdRom;
  if (t == "nfs" || t == "nfs4" || t == "cifs" || t == "smb3" || t == "smbfs" || t == "fuse.sshfs" ||
      t == "sshfs")
    return kDriveRemote;
  if (mount.major != 0) {
    const std::string link = sysRoot + "/dev/block/" + std::to_string(mount.major) + ":" + std::to_string(mount.minor);
    char resolved[PATH_MAX];
    if (::realpath(link.c_str(), resolved)) {
      const std::string folder(resolved);
      if (SaysRemovable(folder)) return kDriveRemovable;
      // A partition: the disk it belongs to is the folder above.
      const size_t slash = folder.rfind('/');
      if (slash != std::string::npos && slash > 0 && SaysRemovable(folder.substr(0, slash))) return kDriveRemovable;
    }
  }
  return kDriveFixed;
}

int32_t DriveTypeFromMountInfo(const std::string& mountinfo, const std::string& path, const std::string& sysRoot) {
  const std::vector<MountInfoEntry> mounts = ParseMountInfo(mountinfo);
  const MountInfoEntry* m = FindMountOf(mounts, path);
  return m ? ClassifyMount(*m, sysRoot) : kDriveUnknown;
}

namespace {

// The real path of an absolute path (the path itself when it cannot be
// resolved) and this system's mount table; false for a relative path or
// an unreadable table.
bool RealPathAndMounts(const char* path, std::string* real, std::string* table) {
  if (!path || path[0] != '/') return false;
  *real = path;
  char resolved[PATH_MAX];
  if (::realpath(path, resolved)) *real = resolved;
  return ReadSmallFile("/proc/self/mountinfo", table, size_t(16) << 20);
}

}  // namespace

int32_t GetDriveTypeOfPath(const char* path) {
  std::string real, table;
  if (!RealPathAndMounts(path, &real, &table)) return kDriveUnknown;
  return DriveTypeFromMountInfo(table, real, "/sys");
}

std::string MountPointOfPath(const char* path) {
  std::string real, table;
  if (!RealPathAndMounts(path, &real, &table)) return "";
  const std::vector<MountInfoEntry> mounts = ParseMountInfo(table);
  const MountInfoEntry* m = FindMountOf(mounts, real);
  return m ? m->mountPoint : std::string();
}

}  // namespace plat
