// The kind of drive a path lies on, from the mount table: a CD-ROM (an
// iso9660 or udf file system), a remote share (nfs, cifs, smb and sshfs
// mounts), a removable device (its block device flagged removable under
// /sys), or a fixed disk. The codes are those of the drive table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

enum DriveTypeCode : int32_t {
  kDriveUnknown = 0,
  kDriveRemovable = 1,
  kDriveFixed = 2,
  kDriveRemote = 3,
  kDriveCdRom = 4,
};

// One line of a mountinfo text.
struct MountInfoEntry {
  uint32_t major = 0;
  uint32_t minor = 0;
  std::string mountPoint;  // octal escapes decoded
  std::string fsType;      // the first field after the " - " separator
  std::string source;      // the field after the type, escapes decoded
};

// The lines of a mountinfo text that carry a device number, an absolute
// mount point, the separator and a file-system type, in their order; any
// other line is skipped.
std::vector<MountInfoEntry> ParseMountInfo(const std::string& text);

// The entry whose mount point holds the absolute path: the longest such
// mount point, and of equal ones the last mounted (it hides the others).
// Null when the path is not absolute or nothing holds it.
const MountInfoEntry* FindMountOf(const std::vector<MountInfoEntry>& mounts, const std::string& path);

// The type of a mount: CD-ROM and remote by the file-system type; else
// removable when the block device of its number (sysRoot + "/dev/block/
// major:minor", or the disk a partition belongs to) says "1" in its
// "removable" file; else fixed.
int32_t ClassifyMount(const MountInfoEntry& mount, const std::string& sysRoot);

// The drive type of an absolute path under the given mount table and /sys
// tree; kDriveUnknown when nothing holds the path.
int32_t DriveTypeFromMountInfo(const std::string& mountinfo, const std::string& path, const std::string& sysRoot);

// The drive type of a path on this system (its real path when it exists,
// /proc/self/mountinfo and /sys); kDriveUnknown for a relative or null path
// or an unreadable table.
int32_t GetDriveTypeOfPath(const char* path);

// The mount point of the file system that holds a path on this system (its
// real path when it exists, /proc/self/mountinfo); "" for a relative or
// null path or an unreadable table.
std::string MountPointOfPath(const char* path);

}  // namespace plat
