// The top of the browser's namespace on this system.
#include "browser/QonNShellNamespace.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "browser/QonNShellOps.h"
#include "platform/DriveType.h"
#include "platform/ShellItemList.h"
#include "platform/SpecialFolders.h"

namespace {

// The name byte after the leading zero of each virtual item.
constexpr uint8_t kDesktopTag = 'D';
constexpr uint8_t kComputerTag = 'C';

// stat follows symbolic links, so a link that leads to a folder counts as one and a dangling link
// does not.
bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A path that cannot be resolved is kept as it stands, so callers still have text to compare.
std::string RealPathOr(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// "\x20" escapes of udev's label names decoded.
std::string UnescapeLabel(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // The bound keeps all four characters of an escape inside the string: "My\x20Disk" becomes "My
    // Disk", while a cut-off "\x2" at the end is copied as it is.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && std::isxdigit(uint8_t(s[i + 2])) &&
        std::isxdigit(uint8_t(s[i + 3]))) {
      const char c = char(std::strtol(s.substr(i + 2, 2).c_str(), nullptr, 16));
      // Escapes for the zero byte and the slash stay as text, because neither can be part of a
      // file name.
      if (c != '\0' && c != '/') {
        out.push_back(c);
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// Sorted by bytes because readdir gives no fixed order; a folder that cannot be opened gives an
// empty list.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> out;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(n);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// The point must lie strictly below a root: "/mnt/usb" passes, "/mnt" and "/mntx" do not.
bool UnderMountRoot(const std::string& point, const std::string& user) {
  for (const std::string& root : {std::string("/media/"), "/run/media/" + user + "/", std::string("/mnt/")}) {
    if (point.size() > root.size() && point.compare(0, root.size(), root) == 0) return true;
  }
  return false;
}

// "Trash", ".trash" and ".Trash-1000" match, but "trashcan" does not: without the dot the whole
// name must be equal.
bool IsTrash(const std::string& name) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return lower == "trash" || lower.rfind(".trash", 0) == 0;
}

}  // namespace

uint8_t* MakeVirtualItemIDList(QonNVirtualItem item) {
  if (item != kQonNVirtualDesktop && item != kQonNVirtualComputer) return nullptr;
  // Count, name and terminator take two bytes each. The desktop item reads 04 00 00 44 00 00 in
  // hexadecimal.
  uint8_t* list = plat::ItemListAlloc(2 + 2 + 2);
  if (!list) return nullptr;
  list[0] = 4;  // the item's count, its own two bytes included
  list[2] = 0;
  list[3] = item == kQonNVirtualDesktop ? kDesktopTag : kComputerTag;
  return list;  // the terminator is the block's zero tail
}

QonNVirtualItem VirtualItemOf(const uint8_t* list) {
  // The length is tested before the name bytes are read, and the second length must be zero, so a
  // list that goes on after a virtual item is not virtual itself.
  if (!list || plat::ItemLength(list) != 4 || list[2] != 0 || plat::ItemLength(list + 4) != 0)
    return kQonNNotVirtual;
  if (list[3] == kDesktopTag) return kQonNVirtualDesktop;
  if (list[3] == kComputerTag) return kQonNVirtualComputer;
  return kQonNNotVirtual;
}

const char* VirtualItemName(QonNVirtualItem item) {
  switch (item) {
    case kQonNVirtualDesktop: return "デスクトップ";
    case kQonNVirtualComputer: return "コンピュータ";
    default: return "";
  }
}

std::string GetXdgDesktopFolder(const std::string& home) {
  // A missing file is no error: the text is then simply empty.
  std::ifstream in(home + "/.config/user-dirs.dirs");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string folder = plat::UserDirsValue(text, "XDG_DESKTOP_DIR", home);
  return folder.empty() ? home + "/Desktop" : folder;
}

std::vector<QonNNamespaceItem> GetDesktopChildren(const std::string& home, const std::string& desktopFolder) {
  std::vector<QonNNamespaceItem> out;
  out.push_back({VirtualItemName(kQonNVirtualComputer), "", kQonNVirtualComputer, 0, kQonNIconComputer});
  if (IsFolder(home)) {
    // The home folder shows its last name only: "/home/user1" appears as "user1".
    const size_t slash = home.find_last_of('/');
    out.push_back({slash == std::string::npos ? home : home.substr(slash + 1), home, kQonNNotVirtual, 0,
                   kQonNIconFolder});
  }
  // The desktop folder's own folders; the desktop folder itself is the top.
  if (desktopFolder != home && IsFolder(desktopFolder)) {
    for (const std::string& n : Names(desktopFolder)) {
      const std::string path = desktopFolder + "/" + n;
      // The name tests come first, so hidden and trash entries cost no stat call.
      if (n[0] == '.' || IsTrash(n) || !IsFolder(path)) continue;
      out.push_back({n, path, kQonNNotVirtual, 0, kQonNIconFolder});
    }
  }
  return out;
}

std::vector<QonNNamespaceItem> GetComputerChildren(const std::string& mountinfo, const std::string& sysRoot,
                                                   const std::string& byLabelFolder, const std::string& user) {
  std::vector<QonNNamespaceItem> out;
  const uint32_t rootKind = DriveKindFromMountInfo(mountinfo, sysRoot, "/", "");
  out.push_back({"/", "/", kQonNNotVirtual, rootKind, IconOfDriveKind(rootKind)});
  // The labels of devices, by the device each leads to.
  std::vector<std::pair<std::string, std::string>> labels;
  // The entries are links to device nodes. Both they and the mount sources are resolved, so that
  // the comparison below works on real device paths.
  for (const std::string& n : Names(byLabelFolder)) labels.emplace_back(RealPathOr(byLabelFolder + "/" + n), n);
  std::vector<std::string> seen;
  for (const plat::MountInfoEntry& m : plat::ParseMountInfo(mountinfo)) {
    if (!UnderMountRoot(m.mountPoint, user)) continue;
    if (std::find(seen.begin(), seen.end(), m.mountPoint) != seen.end()) continue;  // mounted over
    seen.push_back(m.mountPoint);
    std::string name = m.mountPoint.substr(m.mountPoint.find_last_of('/') + 1);
    // A source such as "tmpfs" or "host:/export" names no device node; the empty device then
    // matches no label and the mount point's last name stays.
    const std::string device = m.source.empty() || m.source[0] != '/' ? "" : RealPathOr(m.source);
    for (const auto& [target, label] : labels) {
      if (!device.empty() && target == device) {
        name = UnescapeLabel(label);
        break;
      }
    }
    const uint32_t kind = DriveKindFromMountInfo(mountinfo, sysRoot, m.mountPoint, "");
    out.push_back({name, m.mountPoint, kQonNNotVirtual, kind, IconOfDriveKind(kind)});
  }
  return out;
}

std::vector<QonNNamespaceItem> GetComputerChildren() {
  std::ifstream in("/proc/self/mountinfo");
  const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Without USER the middle root becomes "/run/media//", which ordinary mount points do not start
  // with, so only the other two roots count.
  const char* user = std::getenv("USER");
  return GetComputerChildren(table, "/sys", "/dev/disk/by-label", user ? user : "");
}
