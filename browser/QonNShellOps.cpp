// Stateless operations over the shell namespace that the browser's windows
// share.
#include "browser/QonNShellOps.h"

#include "browser/QonNDropData.h"
#include "browser/QonNShellNamespace.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "QonBasicLibs/QonY/QonYshShellItemIDList.h"
#include "platform/DriveType.h"
#include "platform/File.h"
#include "platform/Shell.h"
#include "platform/ShellItemList.h"

namespace {

using ListPtr = std::unique_ptr<uint8_t, void (*)(uint8_t*)>;
// Ties a raw list to the list allocator's own free function, so the early returns below cannot
// leak it.
ListPtr Owned(uint8_t* list) { return ListPtr(list, plat::ItemListFree); }

// The length covers the item's own two count bytes; zero marks the terminator.
uint16_t Count(const uint8_t* item) { return plat::ItemLength(item); }

// Accepts exactly one path component. A zero byte inside would cut the name short once it is
// passed on as a C string.
bool IsValidName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The kind bit of a classified mount.
uint32_t KindOfMount(const plat::MountInfoEntry& m, const std::string& sysRoot) {
  // Shares and RAM disks have bits of their own, so the file system type is checked before the
  // general classification can decide.
  const std::string& t = m.fsType;
  if (t == "cifs" || t == "smb3" || t == "smbfs") return kQonNDriveShare;
  if (t == "tmpfs" || t == "ramfs") return kQonNDriveRam;
  switch (plat::ClassifyMount(m, sysRoot)) {
    case plat::kDriveRemovable: return kQonNDriveRemovable;
    case plat::kDriveFixed: return kQonNDriveFixed;
    case plat::kDriveRemote: return kQonNDriveRemote;
    case plat::kDriveCdRom: return kQonNDriveCdRom;
    default: return kQonNDriveOther;
  }
}

std::string RealPathOr(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

}  // namespace

size_t GetItemIDListSize(const uint8_t* list) { return list ? plat::ItemListSize(list) : 0; }

// Steps blindly: on the terminator it returns the same address, so callers must test the length
// first or a loop would never move on.
const uint8_t* SkipItemID(const uint8_t* item) { return item + Count(item); }

// Gives null in place of the terminator, so a loop can run until the pointer is null.
const uint8_t* GetNextItemID(const uint8_t* item) {
  if (!item || Count(item) == 0) return nullptr;
  const uint8_t* next = SkipItemID(item);
  return Count(next) == 0 ? nullptr : next;
}

// The answer points into the given list and is valid only as long as that list is.
const uint8_t* FindLastItemID(const uint8_t* list) {
  if (!list || Count(list) == 0) return nullptr;
  const uint8_t* last = list;
  for (const uint8_t* p = list; p; p = GetNextItemID(p)) last = p;
  return last;
}

uint8_t* CopyFirstItemID(const uint8_t* list) {
  if (!list || Count(list) == 0) return nullptr;
  const size_t n = Count(list);
  // The two extra bytes are the terminator, already zero from the allocator: an item of 4 bytes
  // gets a block of 6.
  uint8_t* out = plat::ItemListAlloc(n + 2);
  if (out) std::memcpy(out, list, n);
  return out;
}

uint8_t* CopyItemIDList(const uint8_t* child) {
  if (!child) return nullptr;
  // An empty list copies to an empty list, where CopyFirstItemID would give null. Of a longer list
  // only the first item is taken.
  if (Count(child) == 0) return plat::ItemListAlloc(2);
  return CopyFirstItemID(child);
}

uint8_t* ConcatItemIDList(const uint8_t* first, const uint8_t* second) {
  if (!second) return nullptr;
  return plat::ItemListJoin(first, second);
}

uint8_t* CopyParentItemIDList(const uint8_t* list) {
  if (!list || Count(list) == 0) return nullptr;
  const size_t n = plat::ItemListSizeWithoutLast(list);  // with its terminator
  uint8_t* out = plat::ItemListAlloc(n);
  // Only the items are copied; the zeroed block supplies the terminator. With items of 4 and 6
  // bytes, n is 6 and 4 bytes are copied. A single item has n equal to 2, so its parent is the
  // empty list, which stands for the desktop.
  if (out && n > 2) std::memcpy(out, list, n - 2);
  return out;
}

void FreeItemIDList(uint8_t* list) { plat::ItemListFree(list); }

// Frees the lists and empties the vector, which stays the caller's; the answer is 1 even for null.
int32_t FreeItemIDArray(std::vector<uint8_t*>* lists) {
  if (lists) {
    for (uint8_t* l : *lists) plat::ItemListFree(l);
    lists->clear();
  }
  return 1;
}

bool IsFileSystemPath(const std::string& path) { return !path.empty() && path[0] == '/'; }

bool GetDisplayNameOf(const uint8_t* folder, const uint8_t* child, uint32_t flags, std::string* out) {
  if (!child || !out) return false;
  // A virtual item has a name to show and no path.
  if (const QonNVirtualItem v = VirtualItemOf(child); v != kQonNNotVirtual && !folder) {
    if (flags & kQonNNameForParsing) return false;
    *out = VirtualItemName(v);
    return true;
  }
  ListPtr joined = Owned(plat::ItemListJoin(folder, child));
  if (!joined) return false;
  if (flags & kQonNNameForParsing) return plat::ItemListToPath(joined.get(), out);
  // The root has no last name, so it is shown as "/".
  const std::string name = plat::ItemListLastName(joined.get());
  *out = name.empty() ? "/" : name;
  return true;
}

uint8_t* ParsePathToItemIDList(const std::string& path) {
  plat::ShellFolder* desktop = plat::ShellFolder::Desktop();
  if (!desktop) return nullptr;
  uint8_t* list = nullptr;
  // After a failed parse the pointer is reset, so callers see either a complete list or null.
  if (!desktop->ParseDisplayName(path.c_str(), &list)) list = nullptr;
  desktop->Release();
  return list;
}

plat::ShellFolder* GetFolderOfItemIDList(const uint8_t* list) {
  if (!list) return nullptr;
  plat::ShellFolder* desktop = plat::ShellFolder::Desktop();
  // The empty list is the desktop itself. Its reference passes to the caller here, while a bound
  // subfolder is returned after the desktop's own reference has been released; either way the
  // caller releases one folder.
  if (!desktop || Count(list) == 0) return desktop;
  plat::ShellFolder* folder = nullptr;
  if (!desktop->BindToObject(list, &folder)) folder = nullptr;
  desktop->Release();
  return folder;
}

bool GetParentFolderAndChild(const std::string& path, plat::ShellFolder** folder, uint8_t** child) {
  if (!folder || !child) return false;
  ListPtr full = Owned(ParsePathToItemIDList(path));
  const uint8_t* last = FindLastItemID(full.get());
  if (!last) return false;
  ListPtr copy = Owned(CopyItemIDList(last));
  ListPtr parent = Owned(CopyParentItemIDList(full.get()));
  plat::ShellFolder* bound = parent ? GetFolderOfItemIDList(parent.get()) : nullptr;
  // The outputs are written only once both halves exist, so on failure the caller's variables are
  // untouched and there is nothing to release.
  if (!bound || !copy) {
    if (bound) bound->Release();
    return false;
  }
  *folder = bound;
  *child = copy.release();
  return true;
}

// The wide result keeps -1 apart from real attributes: a mask result of 0x80000000 comes back as a
// positive number. lstat lets a dangling link still answer.
int64_t GetItemAttributes(const uint8_t* list, uint32_t mask) {
  if (!list) return -1;
  std::string path;
  struct stat st;
  if (!plat::ItemListToPath(list, &path) || ::lstat(path.c_str(), &st) != 0) return -1;
  return int64_t(plat::ItemListAttributes(list) & mask);
}

// All or nothing: either each path has its item, in the order of the request, or the answer is
// empty. The caller frees the items.
std::vector<uint8_t*> GetChildItemIDs(const std::vector<std::string>& paths, const uint8_t* folder, uint32_t flags) {
  std::vector<uint8_t*> result(paths.size(), nullptr);
  if (paths.empty()) return {};
  plat::ShellFolder* bound = GetFolderOfItemIDList(folder);
  if (!bound) return {};
  plat::ShellEnumIdList* children = nullptr;
  const bool listed = bound->EnumObjects(flags, &children);
  // Paths to find, each with its index (a name given twice is found twice).
  std::multimap<std::string, size_t> wanted;
  for (size_t i = 0; i < paths.size(); ++i) wanted.emplace(paths[i], i);
  bool failed = !listed;
  uint8_t* child = nullptr;
  // Enumeration ends as soon as nothing is wanted any more, so a large folder is read only as far
  // as needed.
  while (!failed && !wanted.empty() && children->Next(&child)) {
    std::string path;
    if (!GetDisplayNameOf(bound->List(), child, kQonNNameForParsing, &path)) {
      plat::ItemListFree(child);
      failed = true;
      break;
    }
    auto hit = wanted.find(path);
    if (hit == wanted.end()) {
      plat::ItemListFree(child);
      continue;
    }
    // The item now belongs to the result. For "/a/x" asked twice, one slot takes the item and the
    // other a copy, so that each can be freed on its own.
    result[hit->second] = child;
    wanted.erase(hit);
    // The same child answers every other request of the same path.
    for (auto again = wanted.find(path); again != wanted.end(); again = wanted.find(path)) {
      result[again->second] = plat::ItemListCopy(child);
      wanted.erase(again);
    }
  }
  if (children) children->Release();
  bound->Release();
  if (failed || !wanted.empty()) {
    FreeItemIDArray(&result);
    return {};
  }
  return result;
}

// Paths are appended, and those added before a failing child remain, so the vector is of use only
// after true.
bool GetItemPaths(const uint8_t* folder, const std::vector<const uint8_t*>& children, std::vector<std::string>* out) {
  if (!out) return false;
  for (const uint8_t* c : children) {
    std::string path;
    if (!c || !GetDisplayNameOf(folder, c, kQonNNameForParsing, &path)) return false;
    out->push_back(path);
  }
  return true;
}

std::string GetFolderShortcutTarget(const uint8_t* folder, const uint8_t* child) {
  std::string path;
  if (!GetDisplayNameOf(folder, child, kQonNNameForParsing, &path)) return "";
  plat::ShellLink* link = plat::ShellLink::Create();
  if (!link) return "";
  std::string target;
  uint8_t* targetList = nullptr;
  // A plain file is no link: the answer is empty, silently.
  if (link->Load(path.c_str()) && link->Resolve(0) && link->GetIdList(&targetList)) {
    ListPtr owned = Owned(targetList);
    const int64_t attributes = GetItemAttributes(owned.get(), plat::kShellAttrFolder | plat::kShellAttrLink);
    std::string resolved;
    // The sign test is needed because -1, the answer for a vanished target, has every bit set and
    // would pass as a folder.
    if (attributes >= 0 && (attributes & plat::kShellAttrFolder) && plat::ItemListToPath(owned.get(), &resolved))
      target = resolved;
  }
  link->Release();
  return target;
}

bool SetNameOf(const uint8_t* folder, const uint8_t* child, const std::string& newName, uint8_t** newChild) {
  // The child is one item of the folder.
  if (!IsValidName(newName) || !child || Count(child) == 0 || GetNextItemID(child)) return false;
  std::string from;
  if (!GetDisplayNameOf(folder, child, kQonNNameForParsing, &from)) return false;
  // No folder means the top. The root is dropped from the join below, so "new" there becomes
  // "/new" and not "//new".
  std::string folderPath = "/";
  if (folder && !plat::ItemListToPath(folder, &folderPath)) return false;
  const std::string to = (folderPath == "/" ? "" : folderPath) + "/" + newName;
  if (!plat::RenameFileNoReplace(from.c_str(), to.c_str())) return false;
  // The new item is made only after the rename succeeded; the caller frees it.
  if (newChild) *newChild = plat::ItemListOfName(newName.data(), newName.size());
  return true;
}

// The path is taken literally, without wildcards. lstat restricts this to regular files, so
// folders and symbolic links are refused.
bool DeleteFilesMatching(const std::string& path) {
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return plat::RemoveFile(path.c_str());
}

bool FolderHasSubFolder(const uint8_t* folder) {
  std::string path;
  if (!folder || !plat::ItemListToPath(folder, &path)) return false;
  DIR* d = ::opendir(path.c_str());
  if (!d) return false;
  bool found = false;
  while (!found) {
    const dirent* e = ::readdir(d);
    if (!e) break;
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // lstat does not follow links, so a link to a folder is not counted; the search ends at the
    // first real subfolder.
    found = ::lstat((path == "/" ? "/" + name : path + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  ::closedir(d);
  return found;
}

bool ValidateItem(const uint8_t* list) {
  std::string path;
  struct stat st;
  // A dangling link still passes, because the entry itself exists.
  return list && plat::ItemListToPath(list, &path) && ::lstat(path.c_str(), &st) == 0;
}

plat::DataObject* CreateItemsDataObject(const uint8_t* folder, const std::vector<const uint8_t*>& children) {
  std::vector<std::string> paths;
  if (children.empty() || !GetItemPaths(folder, children, &paths)) return nullptr;
  ListPtr root = Owned(plat::ItemListAlloc(2));
  // The folder leads and its children follow, relative to it; an empty list stands in for a null
  // folder. The vector only borrows its lists, so root has to live until the calls below are done.
  std::vector<const uint8_t*> lists{folder ? folder : root.get()};
  lists.insert(lists.end(), children.begin(), children.end());
  plat::DataObject* data = CreateHDropSource(paths, false);
  // The item lists are added to the object that already holds the paths. If that fails, the object
  // is deleted rather than handed out with one format.
  if (data && !CreateIDListSource(lists, data, false)) {
    delete data;
    return nullptr;
  }
  return data;
}

std::string GetSpecialFolderPath(int folderId) {
  std::unique_ptr<QonYshShellItemIDList> id(QonYshShellItemIDList::CreateSpecialFolderItemIDList(folderId, nullptr));
  std::string path;
  // An unknown folder and one without a path both give the empty string.
  if (!id || !plat::ItemListToPath(id->GetIDList(), &path)) return "";
  return path;
}

uint32_t DriveKindFromMountInfo(const std::string& mountinfo, const std::string& sysRoot, const std::string& path,
                                const std::string& second) {
  const std::vector<plat::MountInfoEntry> mounts = plat::ParseMountInfo(mountinfo);
  const plat::MountInfoEntry* m = plat::FindMountOf(mounts, path);
  if (!m) return kQonNDriveOther;
  uint32_t kind = KindOfMount(*m, sysRoot);
  // Comparing pointers is enough, since both lookups search the same vector: "/mnt/usb/a" and
  // "/mnt/usb/b" find the same entry.
  if (!second.empty() && plat::FindMountOf(mounts, second) == m) kind |= kQonNDriveSameRoot;
  return kind;
}

uint32_t GetDriveKind(const std::string& path, const std::string& second) {
  if (!IsFileSystemPath(path)) return kQonNDriveOther;
  std::ifstream in("/proc/self/mountinfo");
  const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The path is resolved first, so a link is judged by the mount it leads to. The same-root bit is
  // left to the device numbers below, which need no table.
  uint32_t kind = DriveKindFromMountInfo(table, "/sys", RealPathOr(path), "") & ~kQonNDriveSameRoot;
  struct stat a, b;
  if (!second.empty() && ::stat(path.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev)
    kind |= kQonNDriveSameRoot;
  return kind;
}

// Bits can be combined, so the order of the tests decides: a removable drive with the same-root
// bit still gets the removable icon. Fixed and other drives share the last one.
int32_t IconOfDriveKind(uint32_t kind) {
  if (kind & kQonNDriveCdRom) return kQonNIconDriveCdRom;
  if (kind & kQonNDriveRemovable) return kQonNIconDriveRemovable;
  if (kind & (kQonNDriveRemote | kQonNDriveShare)) return kQonNIconDriveRemote;
  if (kind & kQonNDriveRam) return kQonNIconDriveRam;
  return kQonNIconDriveFixed;
}
