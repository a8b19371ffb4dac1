// Fuzz target: mount tables of any bytes give sorted mount points without
// repeats or empty names, mount entries with absolute mount points and a
// type, and a drive type among the known codes for any path.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/DriveType.h"
#include "platform/FolderWatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto points = plat::ParseMountPoints(text);
  for (size_t i = 0; i < points.size(); ++i) {
    if (points[i].empty()) std::abort();
    if (i && !(points[i - 1] < points[i])) std::abort();
  }
  const auto entries = plat::ParseMountInfo(text);
  for (const auto& e : entries)
    if (e.mountPoint.empty() || e.mountPoint[0] != '/' || e.fsType.empty()) std::abort();
  // Paths under the entries' own mount points and a few fixed ones; the
  // /sys tree is one that does not exist, so nothing outside is read.
  for (const auto& e : entries) {
    const plat::MountInfoEntry* m = plat::FindMountOf(entries, e.mountPoint + "/x");
    if (!m) std::abort();
  }
  for (const char* path : {"/", "/media/cd/a.jpg", "/mnt/x/y", "relative", ""}) {
    const int32_t t = plat::DriveTypeFromMountInfo(text, path, "/nonexistent-sys-root");
    if (t < plat::kDriveUnknown || t > plat::kDriveCdRom) std::abort();
  }
  return 0;
}
