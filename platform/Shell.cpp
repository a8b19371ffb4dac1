// Shell namespace objects over the file system.
#include "platform/Shell.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace plat {

// Presents files and folders as reference-counted objects and item lists. A folder holds an
// absolute list; to look at an item it joins the item's relative list to its own, turns the result
// into a path and asks the file system afresh. LStat describes a link itself, while BindToObject
// and ShellLink::Resolve follow it. EnumObjects fills an enumerator with names that Next turns
// into one-item lists. A link has to be loaded and then resolved before GetIdList can give a
// target.
const ShellInterfaceId kShellIidUnknown = {{0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const ShellInterfaceId kShellIidMalloc = {{2, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const ShellInterfaceId kShellIidFolder = {{0xE6, 0x14, 2, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const ShellInterfaceId kShellIidEnumIdList = {{0xF2, 0x14, 2, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const ShellInterfaceId kShellIidLink = {{0xEE, 0x14, 2, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const ShellInterfaceId kShellIidPersistFile = {{0x0B, 1, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

bool SameInterfaceId(const ShellInterfaceId& a, const ShellInterfaceId& b) {
  return std::memcmp(a.bytes, b.bytes, 16) == 0;
}

// Relaxed order is enough, since the caller must already hold a reference that keeps the object
// alive.
uint32_t ShellObject::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t ShellObject::Release() {
  // fetch_sub gives the count before the subtraction, so 1 means this was the last reference. The
  // acquire-release order makes other threads' earlier writes visible before the delete, and the
  // count is returned from a local because the object may be gone.
  uint32_t now = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (now == 0) delete this;
  return now;
}

bool ShellObject::QueryInterface(const ShellInterfaceId& id, ShellObject** out) {
  *out = nullptr;
  if (!SameInterfaceId(id, kShellIidUnknown)) return false;
  AddRef();
  *out = this;
  return true;
}

namespace {

// A view of the object when id is one of the given ones.
bool AnswerIf(ShellObject* self, const ShellInterfaceId& id, const ShellInterfaceId& own,
              const ShellInterfaceId* other, ShellObject** out) {
  if (SameInterfaceId(id, own) || SameInterfaceId(id, kShellIidUnknown) ||
      (other && SameInterfaceId(id, *other))) {
    // The view is the same object, so each successful query must be matched by one more Release.
    self->AddRef();
    *out = self;
    return true;
  }
  *out = nullptr;
  return false;
}

bool PathOf(const uint8_t* list, std::string* out) { return ItemListToPath(list, out); }

// False for a null list as well as for a missing item; *st is then not to be read.
bool LStat(const uint8_t* list, struct stat* st) {
  std::string path;
  return PathOf(list, &path) && ::lstat(path.c_str(), st) == 0;
}

bool HasSubFolder(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return false;
  bool found = false;
  while (!found) {
    dirent* e = ::readdir(d);
    if (!e) break;
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // A link to a folder is not counted, here or in the fallback below.
    if (e->d_type == DT_DIR) {
      found = true;
    } else if (e->d_type == DT_UNKNOWN) {
      // Some file systems do not report the entry type, so the item itself has to be asked.
      struct stat st;
      found = ::fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
  }
  ::closedir(d);
  return found;
}

// Case-folded name order, then byte order, so listings are stable.
bool NameBefore(const std::string& a, const std::string& b) {
  // Names equal but for case still need an order: "A" comes before "a" by bytes.
  int c = strcasecmp(a.c_str(), b.c_str());
  return c != 0 ? c < 0 : a < b;
}

}  // namespace

ShellMalloc* ShellMalloc::Get() { return new ShellMalloc; }

bool ShellMalloc::QueryInterface(const ShellInterfaceId& id, ShellObject** out) {
  return AnswerIf(this, id, kShellIidMalloc, nullptr, out);
}

ShellFolder* ShellFolder::Desktop() {
  // Two zero bytes are a list with no items, which stands for the root. The new folder takes
  // ownership of it.
  uint8_t* root = ItemListAlloc(2);
  if (!root) return nullptr;
  return new ShellFolder(root);
}

bool ShellFolder::QueryInterface(const ShellInterfaceId& id, ShellObject** out) {
  return AnswerIf(this, id, kShellIidFolder, nullptr, out);
}

bool ShellFolder::BindToObject(const uint8_t* relative, ShellFolder** out) {
  *out = nullptr;
  uint8_t* list = ItemListJoin(list_, relative);
  std::string path;
  struct stat st;
  // stat, unlike lstat, follows a link at the end. The bound folder still keeps the link's own
  // path, not the target's. The list is freed here on failure and belongs to the folder on
  // success.
  if (!list || !PathOf(list, &path) || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    ItemListFree(list);
    return false;
  }
  *out = new ShellFolder(list);
  return true;
}

bool ShellFolder::EnumObjects(uint32_t flags, ShellEnumIdList** out) {
  *out = nullptr;
  std::string path;
  if (!PathOf(list_, &path)) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // On success the stream owns fd and closedir closes it; only a failed fdopendir leaves it to be
  // closed by hand.
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return false;
  }
  std::unique_ptr<ShellEnumIdList> e(new ShellEnumIdList);
  while (dirent* entry = ::readdir(d)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (name[0] == '.' && !(flags & kShellEnumHidden)) continue;
    struct stat st;
    // An entry removed since readdir is skipped and the listing goes on.
    if (::fstatat(dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    bool folder = S_ISDIR(st.st_mode);
    // A link to a folder counts as a non-folder. With kShellEnumFolders alone, only real folders
    // with no leading dot are listed.
    if (folder ? !(flags & kShellEnumFolders) : !(flags & kShellEnumNonFolders)) continue;
    e->names_.push_back(name);
  }
  ::closedir(d);
  // The names are a sorted snapshot; later changes in the folder do not reach the enumerator.
  std::sort(e->names_.begin(), e->names_.end(), NameBefore);
  *out = e.release();
  return true;
}

bool ShellFolder::CompareIds(const uint8_t* a, const uint8_t* b, int* result) {
  if (!a || !b) return false;
  size_t pa = 0, pb = 0;
  while (true) {
    uint16_t la = ItemLength(a + pa), lb = ItemLength(b + pb);
    // At least one list has ended. If a is "x" and b is "x", "y", then la = 0 and lb = 3, which
    // gives 0 - 1 = -1: the shorter list comes first. Both ended gives 0.
    if (la == 0 || lb == 0) {
      *result = (la != 0) - (lb != 0);
      return true;
    }
    std::string na(reinterpret_cast<const char*>(a + pa + 2), la - 2u);
    std::string nb(reinterpret_cast<const char*>(b + pb + 2), lb - 2u);
    int c = na.compare(nb);
    if (c != 0) {
      *result = c < 0 ? -1 : 1;
      return true;
    }
    pa += la;
    pb += lb;
  }
}

bool ShellFolder::ParseDisplayName(const char* path, uint8_t** out) {
  *out = nullptr;
  if (!path || !*path) return false;
  std::string full = path;
  if (full[0] != '/') {
    std::string base;
    if (!PathOf(list_, &base)) return false;
    full = (base == "/" ? base : base + "/") + full;
  }
  uint8_t* list = ItemListFromPath(full.c_str());
  struct stat st;
  // The item must exist, but a link is not followed, so a dangling link still parses.
  if (!list || !LStat(list, &st)) {
    ItemListFree(list);
    return false;
  }
  *out = list;
  return true;
}

bool ShellFolder::GetAttributesOf(const uint8_t* relative, uint32_t* mask) {
  uint8_t* list = ItemListJoin(list_, relative);
  if (!list) return false;
  uint32_t attributes = ItemListAttributes(list);
  ItemListFree(list);
  // An existing item has at least kShellAttrFileSystem set, so 0 can only mean failure, and *mask
  // is then left as it was.
  if (attributes == 0) return false;
  *mask &= attributes;
  return true;
}

bool ShellFolder::GetDescription(const uint8_t* relative, uint32_t* kind, uint8_t classId[16]) {
  uint8_t* list = ItemListJoin(list_, relative);
  struct stat st;
  bool ok = list && LStat(list, &st);
  if (ok) {
    // Tested first because the root is a directory too and would otherwise be reported as a plain
    // folder.
    if (ItemLength(list) == 0) *kind = kShellDescRoot;
    else if (S_ISDIR(st.st_mode)) *kind = kShellDescFolder;
    else if (S_ISREG(st.st_mode)) *kind = kShellDescFile;
    else *kind = kShellDescOther;
    std::memset(classId, 0, 16);
  }
  ItemListFree(list);
  return ok;
}

bool ShellEnumIdList::Next(uint8_t** out) {
  *out = nullptr;
  while (next_ < names_.size()) {
    const std::string& name = names_[next_++];
    *out = ItemListOfName(name.data(), name.size());
    if (*out) return true;
  }
  return false;
}

bool ShellEnumIdList::QueryInterface(const ShellInterfaceId& id, ShellObject** out) {
  return AnswerIf(this, id, kShellIidEnumIdList, nullptr, out);
}

ShellLink* ShellLink::Create() { return new ShellLink; }

bool ShellLink::QueryInterface(const ShellInterfaceId& id, ShellObject** out) {
  return AnswerIf(this, id, kShellIidLink, &kShellIidPersistFile, out);
}

bool ShellLink::Load(const char* path) {
  struct stat st;
  if (!path || path[0] != '/' || ::lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  path_ = path;
  // Drops the target of an earlier link, so GetIdList gives nothing until Resolve succeeds for
  // this one.
  target_.clear();
  return true;
}

bool ShellLink::Resolve(uint32_t) {
  if (path_.empty()) return false;
  // With a null buffer realpath allocates the result, which must be freed here. The path is
  // absolute, as ItemListFromPath needs.
  char* real = ::realpath(path_.c_str(), nullptr);
  if (!real) return false;
  target_ = real;
  std::free(real);
  return true;
}

bool ShellLink::GetIdList(uint8_t** out) {
  *out = target_.empty() ? nullptr : ItemListFromPath(target_.c_str());
  return *out != nullptr;
}

uint32_t ItemListAttributes(const uint8_t* list) {
  struct stat st;
  if (!LStat(list, &st)) return 0;
  std::string path;
  PathOf(list, &path);
  uint32_t a = kShellAttrFileSystem;
  if (S_ISLNK(st.st_mode)) a |= kShellAttrLink;
  if (S_ISDIR(st.st_mode)) {
    a |= kShellAttrFolder;
    if (HasSubFolder(path)) a |= kShellAttrHasSubFolder;
  }
  // The root has an empty last name, which does not match ".", so it is not hidden.
  if (ItemListLastName(list).compare(0, 1, ".") == 0) a |= kShellAttrHidden;
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_SYMLINK_NOFOLLOW) != 0 && !S_ISLNK(st.st_mode))
    a |= kShellAttrReadOnly;
  return a;
}

std::string ItemListDisplayName(const uint8_t* list) {
  struct stat st;
  if (!LStat(list, &st)) return {};
  // The root has no last item, so its name has to be supplied.
  return ItemLength(list) == 0 ? "/" : ItemListLastName(list);
}

std::string ItemListTypeName(const uint8_t* list) {
  struct stat st;
  if (!LStat(list, &st)) return {};
  if (S_ISLNK(st.st_mode)) return "Link";
  if (S_ISDIR(st.st_mode)) return "File Folder";
  std::string name = ItemListLastName(list);
  size_t dot = name.rfind('.');
  // No dot, a leading dot only or a trailing dot means no extension: ".profile" and "x." give
  // "File", while "a.tar.gz" gives "GZ File".
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return "File";
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return ext + " File";
}

int ItemListIcon(const uint8_t* list) {
  struct stat st;
  if (!LStat(list, &st)) return 0;
  if (S_ISLNK(st.st_mode)) return kShellIconLink;
  return S_ISDIR(st.st_mode) ? kShellIconFolder : kShellIconFile;
}

// Both numbers are needed to tell items apart, because inode numbers repeat across devices.
bool ItemListIdentity(const uint8_t* list, uint64_t* device, uint64_t* inode) {
  struct stat st;
  if (!LStat(list, &st)) return false;
  *device = st.st_dev;
  *inode = st.st_ino;
  return true;
}

}  // namespace plat
