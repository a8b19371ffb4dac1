// The folder picker's tree.
#include "Brelmonte/QonFolderTreeCtrl.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "browser/QonNEdit.h"
#include "browser/QonNShellOps.h"
#include "browser/QonNSystemIcons.h"
#include "platform/ShellItemList.h"
#include "platform/SpecialFolders.h"
#include "ui/Cursor.h"

namespace {

bool IsDir(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  if (path == "/") return "/";
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Without trailing "/" (except the root itself); "" for a relative path.
std::string Normal(const std::string& path) {
  if (path.empty() || path[0] != '/') return "";
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

bool Inside(const std::string& path, const std::string& folder) {
  if (folder == "/") return path.size() > 1 && path[0] == '/';
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

plat::ShellFolder* BindPath(const std::string& path) {
  uint8_t* list = plat::ItemListFromPath(path.c_str());
  if (!list) return nullptr;
  plat::ShellFolder* root = plat::ShellFolder::Desktop();
  plat::ShellFolder* out = nullptr;
  if (root) {
    root->BindToObject(list, &out);
    root->Release();
  }
  plat::ItemListFree(list);
  return out;
}

}  // namespace

bool QonFolderNameAccepted(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\0' || std::strchr(kQonNFileNameRefusedChars, c) != nullptr) return false;
  return true;
}

QonFolderItemData::~QonFolderItemData() {
  if (parentFolder) parentFolder->Release();
  plat::ItemListFree(relative);
  plat::ItemListFree(absolute);
}

QonFolderTreeCtrl::QonFolderTreeCtrl() : QonNResizer(this) {}

std::vector<std::string> QonFolderTreeCtrl::ListFolderNames(const std::string& path, bool firstOnly) const {
  std::vector<std::string> names;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return names;
  }
  const std::string prefix = path == "/" ? "/" : path + "/";
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;  // hidden, "." and ".."
    // A removable or network mount point is a folder without asking its
    // file system; links are never folders here.
    bool folder = IsUnreadMount(prefix + e->d_name);
    if (!folder && e->d_type == DT_DIR) folder = true;
    if (!folder && e->d_type == DT_UNKNOWN) {
      struct stat st;
      folder = ::fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (!folder) continue;
    names.emplace_back(e->d_name);
    if (firstOnly) break;
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool QonFolderTreeCtrl::HasVisibleSubfolder(const std::string& path) const { return !ListFolderNames(path, true).empty(); }

int32_t QonFolderTreeCtrl::InsertListed(plat::TreeItem parent, const std::string& path) {
  plat::ShellFolder* folder = BindPath(path);
  if (!folder) return 0;
  int32_t count = 0;
  for (const std::string& name : ListFolderNames(path, false)) {
    auto data = std::make_unique<QonFolderItemData>();
    data->relative = plat::ItemListOfName(name.data(), name.size());
    data->absolute = data->relative ? plat::ItemListJoin(folder->List(), data->relative) : nullptr;
    if (!data->absolute) continue;
    folder->AddRef();
    data->parentFolder = folder;
    if (Insert(parent, std::move(data), path == "/" ? "/" + name : path + "/" + name, name)) ++count;
  }
  folder->Release();
  return count;
}

QonFolderTreeCtrl::~QonFolderTreeCtrl() = default;

QonFolderItemData* QonFolderTreeCtrl::DataOf(plat::TreeItem item) const {
  auto it = records_.find(item);
  return it == records_.end() ? nullptr : it->second.get();
}

bool QonFolderTreeCtrl::IsUnreadMount(const std::string& path) const {
  for (const plat::MountInfoEntry& m : mounts_)
    if (m.mountPoint == path) {
      const int32_t kind = plat::ClassifyMount(m, source_.sysRoot);
      return kind == plat::kDriveRemovable || kind == plat::kDriveRemote || kind == plat::kDriveCdRom;
    }
  return false;
}

bool QonFolderTreeCtrl::OnRemovableOrRemote(const std::string& path) const {
  const plat::MountInfoEntry* m = plat::FindMountOf(mounts_, path);
  if (!m) return false;
  const int32_t kind = plat::ClassifyMount(*m, source_.sysRoot);
  return kind == plat::kDriveRemovable || kind == plat::kDriveRemote || kind == plat::kDriveCdRom;
}

plat::TreeItem QonFolderTreeCtrl::Insert(plat::TreeItem parent, std::unique_ptr<QonFolderItemData> data,
                                         const std::string& path, const std::string& text) {
  data->unreadMount = IsUnreadMount(path);
  plat::TvInsertStruct ins;
  ins.parent = parent ? parent : plat::kTviRoot;
  ins.insertAfter = plat::kTviLast;
  ins.item.mask = plat::kTvifText | plat::kTvifParam | plat::kTvifChildren;
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back(0);
  ins.item.text = buf.data();
  ins.item.param = plat::LParam(reinterpret_cast<intptr_t>(data.get()));
  ins.item.children = data->unreadMount || HasVisibleSubfolder(path) ? 1 : 0;
  // The system's icons (no file system asked): the desktop, the computer,
  // a mount's drive kind, else a folder (opened when selected).
  int32_t normal = kQonNIconFolder, open = kQonNIconFolderOpen;
  if (!parent) {
    normal = open = kQonNIconDesktop;
  } else if (path == "/") {
    normal = open = kQonNIconComputer;
  } else if (const plat::MountInfoEntry* m = plat::FindMountOf(mounts_, path); m && m->mountPoint == path) {
    static const uint32_t kKinds[] = {kQonNDriveOther, kQonNDriveRemovable, kQonNDriveFixed, kQonNDriveRemote,
                                      kQonNDriveCdRom};
    const int32_t kind = plat::ClassifyMount(*m, source_.sysRoot);
    normal = open = IconOfDriveKind(kind >= 0 && kind <= 4 ? kKinds[kind] : kQonNDriveOther);
  } else {
    std::shared_ptr<QonNSystemIcons> icons = QonNSystemIcons::Process();
    normal = icons->IconIndexOfFolder(path, false);
    open = icons->IconIndexOfFolder(path, true);
  }
  ins.item.mask |= plat::kTvifImage | plat::kTvifSelectedImage;
  ins.item.image = std::max(0, SystemImageListIndex(normal, true));
  ins.item.selectedImage = std::max(0, SystemImageListIndex(open, true));
  const plat::TreeItem item = InsertItem(ins);
  if (item) records_[item] = std::move(data);
  return item;
}

plat::TreeItem QonFolderTreeCtrl::InsertPath(plat::TreeItem parent, const std::string& path, const std::string& text) {
  auto data = std::make_unique<QonFolderItemData>();
  data->absolute = plat::ItemListFromPath(path.c_str());
  if (!data->absolute) return 0;
  if (path != "/") {
    const std::string name = NameOf(path);
    data->relative = plat::ItemListOfName(name.data(), name.size());
    data->parentFolder = BindPath(ParentOf(path));
  } else {
    data->relative = plat::ItemListAlloc(2);
  }
  return Insert(parent, std::move(data), path, text);
}

plat::TreeItem QonFolderTreeCtrl::InsertChild(plat::TreeItem parent, plat::ShellFolder* folder, const uint8_t* relative) {
  if (!folder || !relative) return 0;
  uint32_t attributes = plat::kShellAttrFolder;
  if (!folder->GetAttributesOf(relative, &attributes) || (attributes & plat::kShellAttrFolder) == 0) return 0;
  auto data = std::make_unique<QonFolderItemData>();
  data->absolute = plat::ItemListJoin(folder->List(), relative);
  data->relative = plat::ItemListCopy(relative);
  std::string path;
  if (!data->absolute || !data->relative || !plat::ItemListToPath(data->absolute, &path)) return 0;
  folder->AddRef();
  data->parentFolder = folder;
  return Insert(parent, std::move(data), path, plat::ItemListLastName(relative));
}

bool QonFolderTreeCtrl::Init() {
  if (!IsAlive()) return false;
  DeleteItem(plat::kTviRoot);
  records_.clear();
  desktopItem_ = computerItem_ = 0;
  std::string text;
  if (source_.mountInfoGiven) {
    text = source_.mountInfo;
  } else {
    std::ifstream in("/proc/self/mountinfo", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  mounts_ = plat::ParseMountInfo(text);
  // Icons from the process's list of system icons (shared, never freed).
  SendMessage(plat::kTvmSetImageList, plat::kTvsilNormal, plat::LParam(GetSystemImageList(true)));
  auto pick = [](const std::string& given, plat::SpecialFolder which) {
    return Normal(given.empty() ? plat::SpecialFolderPath(which) : given);
  };
  desktop_ = pick(source_.desktop, plat::SpecialFolder::Desktop);
  if (desktop_.empty()) desktop_ = "/";
  desktopItem_ = InsertPath(0, desktop_, NameOf(desktop_));
  if (!desktopItem_) return false;
  if (QonFolderItemData* d = DataOf(desktopItem_)) {
    d->expandedOnce = true;
  }
  // The special folders, the computer, then the desktop folder's own.
  int32_t count = 0;
  for (auto [given, which] : {std::pair{source_.home, plat::SpecialFolder::Home},
                              std::pair{source_.pictures, plat::SpecialFolder::Pictures},
                              std::pair{source_.documents, plat::SpecialFolder::Documents}}) {
    const std::string path = pick(given, which);
    if (path.empty() || path == desktop_ || !IsDir(path)) continue;
    if (InsertPath(desktopItem_, path, NameOf(path))) ++count;
  }
  computerItem_ = InsertPath(desktopItem_, "/", "/");
  if (computerItem_) ++count;
  count += InsertListed(desktopItem_, desktop_);
  if (QonFolderItemData* d = DataOf(desktopItem_)) d->childCount = count;
  plat::TvItem item;
  item.mask = plat::kTvifHandle | plat::kTvifChildren;
  item.item = desktopItem_;
  item.children = count > 0 ? 1 : 0;
  SetItem(item);
  Expand(desktopItem_, plat::kTveExpand);
  if (computerItem_) Expand(computerItem_, plat::kTveExpand);
  return true;
}

bool QonFolderTreeCtrl::IsItemExpanded(plat::TreeItem item) const {
  const QonFolderItemData* d = DataOf(item);
  return d != nullptr && d->expandedOnce;
}

bool QonFolderTreeCtrl::ExpandItem(plat::TreeItem item) {
  QonFolderItemData* d = DataOf(item);
  if (!d) return false;
  if (!d->expandedOnce) {
    plat::SetWaitCursorCount(plat::WaitCursorCount() + 1);
    d->expandedOnce = true;
    std::string path;
    const int32_t count = plat::ItemListToPath(d->absolute, &path) ? InsertListed(item, path) : 0;
    d->childCount = count;
    plat::SetWaitCursorCount(plat::WaitCursorCount() - 1);
  }
  const bool has = GetNextItem(item, plat::kTvgnChild) != 0;
  plat::TvItem tv;
  tv.mask = plat::kTvifHandle | plat::kTvifChildren;
  tv.item = item;
  tv.children = has ? 1 : 0;
  SetItem(tv);
  return has;
}

std::string QonFolderTreeCtrl::GetItemPath(plat::TreeItem item, bool* notFolder) const {
  if (notFolder) *notFolder = true;
  const QonFolderItemData* d = DataOf(item);
  std::string path;
  if (!d || !plat::ItemListToPath(d->absolute, &path)) return "";
  if (notFolder) *notFolder = !IsDir(path);
  return path;
}

std::string QonFolderTreeCtrl::GetSelectedPath(bool* notFolder) {
  if (notFolder) *notFolder = true;
  const plat::TreeItem item = Selected();
  if (!item) return "";
  return GetItemPath(item, notFolder);
}

plat::TreeItem QonFolderTreeCtrl::FindChild(plat::TreeItem parent, const std::string& path) {
  ExpandItem(parent);
  for (plat::TreeItem c = GetNextItem(parent, plat::kTvgnChild); c; c = GetNextItem(c, plat::kTvgnNext))
    if (GetItemPath(c) == path) return c;
  return 0;
}

plat::TreeItem QonFolderTreeCtrl::FindPath(plat::TreeItem start, const std::string& target, bool insideDesktopOnly) {
  plat::TreeItem at = start;
  for (int32_t depth = 0; at && depth < 4096; ++depth) {
    QonFolderItemData* d = DataOf(at);
    if (!d || d->unreadMount) return 0;
    ExpandItem(at);
    plat::TreeItem next = 0;
    for (plat::TreeItem c = GetNextItem(at, plat::kTvgnChild); c; c = GetNextItem(c, plat::kTvgnNext)) {
      const std::string p = GetItemPath(c);
      if (p.empty()) continue;
      if (insideDesktopOnly && at == desktopItem_ && !Inside(p, desktop_)) continue;
      if (p == target) return c;
      if (Inside(target, p)) {
        next = c;
        break;
      }
    }
    at = next;
  }
  return 0;
}

bool QonFolderTreeCtrl::SelectPath(const std::string& given, bool /*fill*/) {
  const std::string path = Normal(given);
  if (path.empty() || !desktopItem_) return false;
  plat::TreeItem found = 0;
  if (path == desktop_) {
    found = desktopItem_;
  } else if (OnRemovableOrRemote(path)) {
    return false;
  } else if (Inside(path, desktop_)) {
    found = FindPath(desktopItem_, path, true);
  } else if (path == "/") {
    found = computerItem_;
  } else if (computerItem_) {
    found = FindPath(computerItem_, path, false);
  }
  if (!found) return false;
  EnsureVisible(found);
  return SelectItem(found);
}

int32_t QonFolderTreeCtrl::SelectItemIDList(const uint8_t* list) {
  if (!desktopItem_) return 0;
  if (list && plat::ItemListCount(list) == 0) return SelectItem(desktopItem_) ? 1 : 0;
  std::string path;
  if (!list || !plat::ItemListToPath(list, &path) || !IsDir(path)) return 0;
  return SelectPath(path, true) ? 1 : 0;
}

void QonFolderTreeCtrl::DropChildren(plat::TreeItem item) {
  for (plat::TreeItem c = GetNextItem(item, plat::kTvgnChild); c;) {
    const plat::TreeItem next = GetNextItem(c, plat::kTvgnNext);
    DeleteItem(c);
    c = next;
  }
  if (QonFolderItemData* d = DataOf(item)) {
    d->expandedOnce = false;
    d->childCount = 0;
  }
}

bool QonFolderTreeCtrl::RenameItemRecord(plat::TreeItem item, const std::string& newPath) {
  QonFolderItemData* d = DataOf(item);
  if (!d) return false;
  uint8_t* absolute = plat::ItemListFromPath(newPath.c_str());
  const std::string name = NameOf(newPath);
  uint8_t* relative = plat::ItemListOfName(name.data(), name.size());
  if (!absolute || !relative) {
    plat::ItemListFree(absolute);
    plat::ItemListFree(relative);
    return false;
  }
  plat::ItemListFree(d->absolute);
  plat::ItemListFree(d->relative);
  d->absolute = absolute;
  d->relative = relative;
  // The children's lists name the old path: they are listed anew.
  plat::TvItem state;
  state.mask = plat::kTvifHandle | plat::kTvifState;
  state.item = item;
  const bool wasOpen = GetItem(&state) && (state.state & plat::kTvisExpanded) != 0;
  Expand(item, plat::kTveCollapse);
  DropChildren(item);
  plat::TvItem tv;
  tv.mask = plat::kTvifHandle | plat::kTvifText | plat::kTvifChildren;
  tv.item = item;
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back(0);
  tv.text = buf.data();
  tv.children = HasVisibleSubfolder(newPath) ? 1 : 0;
  SetItem(tv);
  if (wasOpen) Expand(item, plat::kTveExpand);
  return true;
}

void QonFolderTreeCtrl::OnDeleteItem(plat::TreeItem item) { records_.erase(item); }

plat::LResult QonFolderTreeCtrl::OnSelChanged(plat::TreeItem item, plat::LParam notification) {
  if (inSelChange_ != 0) return 0;
  inSelChange_ = 1;
  plat::LResult result = 0;
  const plat::WindowHandle parent = GetParent();
  if (item && parent) result = plat::SendMessage(parent, kAppSelChanged, plat::WParam(Handle().value), notification);
  inSelChange_ = 0;
  return result;
}

bool QonFolderTreeCtrl::OnChildNotify(uint32_t message, plat::WParam w, plat::LParam l, plat::LResult* result) {
  if (message != plat::kWmNotify || l == 0) return plat::TreeView::OnChildNotify(message, w, l, result);
  auto* header = reinterpret_cast<plat::NotifyHeader*>(l);
  if (header->from != Handle()) return plat::TreeView::OnChildNotify(message, w, l, result);
  auto* nm = reinterpret_cast<plat::NmTreeView*>(l);
  switch (header->code) {
    case plat::kTvnItemExpanding:
      if ((nm->action & plat::kTveCollapse) == 0 || (nm->action & plat::kTveExpand) != 0) ExpandItem(nm->itemNew.item);
      *result = 0;
      return true;
    case plat::kTvnDeleteItem:
      OnDeleteItem(nm->itemOld.item);
      *result = 0;
      return true;
    case plat::kTvnSelChanged:
      *result = OnSelChanged(nm->itemNew.item, l);
      return true;
    default:
      break;
  }
  return plat::TreeView::OnChildNotify(message, w, l, result);
}
