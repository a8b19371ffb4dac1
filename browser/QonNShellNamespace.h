// The top of the browser's namespace on this system: the desktop item with
// its children (the computer, the home folder and the folders on the XDG
// desktop, never the trash), and the computer's children ("/" and the
// mounts under /media, /run/media/<user> and /mnt, named by their label,
// with their drive kinds).
//
// File-system items keep the path encoding of item-id lists; the two
// virtual items (desktop and computer) are one-item lists whose name starts
// with a zero byte, a form no path item has.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum QonNVirtualItem : int32_t {
  kQonNNotVirtual = 0,
  kQonNVirtualDesktop = 1,
  kQonNVirtualComputer = 2,
};

// The list of a virtual item (the caller frees it with FreeItemIDList).
uint8_t* MakeVirtualItemIDList(QonNVirtualItem item);
// Which virtual item a list is; kQonNNotVirtual for path lists and null.
QonNVirtualItem VirtualItemOf(const uint8_t* list);

struct QonNNamespaceItem {
  std::string name;         // what the tree shows
  std::string path;         // "" for a virtual item
  QonNVirtualItem virtualItem = kQonNNotVirtual;
  uint32_t driveKind = 0;   // the drive kind bits, for "/" and mounts
  int32_t icon = 0;         // QonNIconIndex
};

// Display names of the virtual items.
const char* VirtualItemName(QonNVirtualItem item);

// The desktop's children: the computer, home, then the folders inside the
// desktop folder in name order (hidden ones and any trash left out).
std::vector<QonNNamespaceItem> GetDesktopChildren(const std::string& home, const std::string& desktopFolder);
// The desktop folder of XDG_DESKTOP_DIR in home/.config/user-dirs.dirs
// (read as the platform's special folders read it), else home/Desktop.
std::string GetXdgDesktopFolder(const std::string& home);

// "/" (named "/") and every mount under /media, /run/media/<user> or /mnt
// in a mountinfo text, named by its label: the name under
// byLabelFolder (a /dev/disk/by-label tree) that leads to its source
// device, else its mount point's last name. Drive kinds from the mount and
// the /sys tree.
std::vector<QonNNamespaceItem> GetComputerChildren(const std::string& mountinfo, const std::string& sysRoot,
                                                   const std::string& byLabelFolder, const std::string& user);
// The same on this system.
std::vector<QonNNamespaceItem> GetComputerChildren();
