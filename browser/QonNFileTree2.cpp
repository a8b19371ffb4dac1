// The folder tree's window, its items and their records, lazy loading,
// order, icons and item paths.
#include "browser/QonNFileTree2.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "QonBasicLibs/QonY/ui/QonYToolTipCtrl.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "browser/QonNBrowserDefs.h"
#include "browser/QonNContextMenu.h"
#include "browser/QonNDropFilename.h"
#include "browser/QonNShellOps.h"
#include "browser/QonNSystemIcons.h"
#include "platform/Shell.h"
#include "platform/ShellItemList.h"
#include "ui/Bitmap.h"
#include "ui/Clipboard.h"

namespace {

// The documents folder's number among the special folders.
constexpr int kDocumentsFolderId = 5;

// "/mnt/usb" gives "usb", a path without a slash comes back whole, and one that ends in a slash
// gives "".
std::string LastName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// A kind can carry several bits, and the first match wins. One with both the removable and the
// remote bit is therefore removable, and the fixed type is reached only when no more special bit
// is set.
int32_t QonNDriveTypeOfKind(uint32_t kind) {
  if (kind & kQonNDriveCdRom) return kQonNDriveTypeCdRom;
  if (kind & kQonNDriveRemovable) return kQonNDriveTypeRemovable;
  if (kind & (kQonNDriveRemote | kQonNDriveShare)) return kQonNDriveTypeRemote;
  if (kind & kQonNDriveRam) return kQonNDriveTypeRam;
  if (kind & (kQonNDriveFixed | kQonNDriveOther)) return kQonNDriveTypeFixed;
  return kQonNDriveTypeUnknown;
}

// A null control means that the tree makes its own in OnCreate and deletes it in the destructor. A
// control passed in stays the caller's to delete.
QonNFileTree2::QonNFileTree2(plat::TreeView* control) : control_(control), ownsControl_(control == nullptr) {}

QonNFileTree2::~QonNFileTree2() {
  // The run ends before the watches it waits on go, and the window (whose
  // handlers free the item records) before the members.
  thread_.StopRun();
  if (IsAlive()) DestroyWindow();
  StopDriveWatch(true);
  thread_.EndThread();
  if (ownsControl_) delete control_;
  control_ = nullptr;
  // The reports are shared under this lock, so they are cleared while holding it.
  QonZSpinLockGuard guard(&folderRecordLock_);
  reports_.clear();
}

bool QonNFileTree2::Create(plat::WindowHandle owner, int32_t id) {
  // The rectangle is a placeholder; later size messages move the inner control through OnSize.
  owner_ = owner;
  return plat::Window::Create(0, "", plat::kWsChild, plat::Rect{0, 0, 100, 100}, owner, id);
}

int QonNFileTree2::OnCreate() {
  // Made here only when the caller supplied none. Each -1 in this method reports to the window
  // creation that it failed.
  if (ownsControl_ && !control_) control_ = new plat::TreeView();
  if (!control_) return -1;
  home_ = source_.home;
  // The home folder comes from source_ when that names one, then from HOME, and is empty when
  // neither is set. The desktop folder's default depends on it, so it is settled first.
  if (home_.empty()) {
    const char* h = std::getenv("HOME");
    home_ = h ? h : "";
  }
  desktopDirectory_ = source_.desktopFolder.empty() ? GetXdgDesktopFolder(home_) : source_.desktopFolder;
  documentsFolder_ = source_.documentsFolder.empty() ? GetSpecialFolderPath(kDocumentsFolderId) : source_.documentsFolder;
  if (!control_->Create(0, "", plat::kWsChild | plat::kWsVisible, plat::Rect{0, 0, 100, 100}, Handle(), kControlId))
    return -1;
  images_ = plat::ImageList::Create(iconSize_, iconSize_, plat::kIlcColor32 | plat::kIlcMask, 0, 10);
  // The same white is passed as the background when MapSystemIcon adds pictures, so the two have
  // to change together.
  if (images_) images_->SetBkColor(plat::Rgb(255, 255, 255));
  control_->SendMessage(plat::kTvmSetImageList, plat::kTvsilNormal, plat::LParam(images_.get()));
  thread_.SetTree(this);
  // The tree is built and its root expanded while created_ is still false. OnItemExpanding and
  // OnItemExpanded return early in that state, so the levels Rebuild has just filled are not
  // listed a second time.
  const plat::TreeItem root = Rebuild("");
  if (root) control_->Expand(root, plat::kTveExpand);
  created_ = true;
  const plat::TreeItem selected = control_->GetNextItem(0, plat::kTvgnCaret);
  // A selection made during the build is adopted as the current folder; without one, the no-folder
  // text and a zero item are set instead.
  if (selected)
    SetCurrentFolder(GetItemPath(selected), selected, true);
  else
    SetCurrentFolder(kNoFolderText, 0, true);
  // Drops onto the tree: the drop target's own handling on the folder the
  // tree names under the cursor.
  dropTarget_ = std::make_unique<QonNDropFilename>();
  // The callbacks are plain functions without captures, so each gets the tree back through the
  // owner pointer set first. A failed registration does not fail the window: the tree works
  // without drops.
  if (dropTarget_->Register(Handle())) {
    dropTarget_->owner = this;
    dropTarget_->acceptFile = [](void* o, const std::string& p) {
      return static_cast<QonNFileTree2*>(o)->AcceptDroppedFile(p);
    };
    dropTarget_->effectAtPoint = [](void* o, int32_t x, int32_t y) {
      return static_cast<QonNFileTree2*>(o)->DragOverItem(x, y, true);
    };
    dropTarget_->targetFolder = [](void* o, int32_t x, int32_t y) {
      return static_cast<QonNFileTree2*>(o)->GetDropTarget(x, y, nullptr, nullptr);
    };
    dropTarget_->onEnter = [](void* o) { static_cast<QonNFileTree2*>(o)->BeginDragOver(); };
    dropTarget_->onLeave = [](void* o) { static_cast<QonNFileTree2*>(o)->EndDragOver(); };
  }
  return 0;
}

void QonNFileTree2::OnDestroy() {
  KillNotifyTimer();
  KillScrollTimer();
  if (dropTarget_) dropTarget_->Revoke();
  // The window leaves the clipboard chain while nextViewer_ still names its successor, because the
  // call hands that on. Clearing nextViewer_ earlier would cut off the viewers behind this one.
  if (clipboardViewer_) {
    clipboardViewer_ = false;
    plat::ChangeClipboardChain(Handle(), nextViewer_);
  }
  nextViewer_ = {};
  cutItem_ = 0;
  StopDriveWatch(true);
  thread_.Stop();
  // The items go while the window still answers their delete notices.
  if (control_ && control_->IsAlive()) control_->DeleteItem(plat::kTviRoot);
  rootItem_ = computerItem_ = 0;
}

bool QonNFileTree2::PreTranslateMessage(plat::Message& m) {
  // The tooltip control sees the message before the base class, which may consume it.
  QonYToolTipCtrl::RelayToolTipMessage(m, this, 500);
  return plat::Window::PreTranslateMessage(m);
}

std::vector<QonNNamespaceItem> QonNFileTree2::ComputerChildren() {
  // A source_ callback, when set, replaces the system's list of mounts and places.
  return source_.computerChildren ? source_.computerChildren() : GetComputerChildren();
}

// ---- records -------------------------------------------------------------------

QonNFolderItemData* QonNFileTree2::MakeRecord(const ChildEntry& entry, const QonNFolderItemData* parent) {
  // The caller owns the new record until InsertRecord takes it over. It has an absolute list and
  // one relative to its parent; the relative one is what CompareItems and parentFolder work with.
  auto* r = new QonNFolderItemData();
  r->virtualItem = entry.item.virtualItem;
  r->name = entry.item.name;
  r->path = entry.item.path;
  r->driveKind = entry.item.driveKind;
  r->icon = entry.item.icon;
  r->rank = entry.rank;
  // A direct child of the computer item is a mount. SystemIconOf then shows the entry's own icon
  // instead of the folder pictures.
  r->isMount = parent && parent->virtualItem == kQonNVirtualComputer;
  if (r->virtualItem != kQonNNotVirtual) {
    r->absoluteId = MakeVirtualItemIDList(r->virtualItem);
    r->relativeId = CopyItemIDList(r->absoluteId);
    r->attributes = plat::kShellAttrFolder | plat::kShellAttrHasSubFolder;
  } else {
    r->absoluteId = plat::ItemListFromPath(r->path.c_str());
    // The root has no last name and no parent directory to take a list from, so it gets an
    // allocated list and the desktop folder as its parent.
    if (r->path == "/") {
      r->relativeId = plat::ItemListAlloc(2);
      r->parentFolder = plat::ShellFolder::Desktop();
    } else {
      const std::string name = LastName(r->path);
      r->relativeId = plat::ItemListOfName(name.data(), name.size());
      // The parent's list is needed only to find its folder and is freed at once; the folder
      // reference stays with the record until FreeItemRecord releases it.
      uint8_t* parentList = CopyParentItemIDList(r->absoluteId);
      r->parentFolder = GetFolderOfItemIDList(parentList);
      FreeItemIDList(parentList);
    }
    r->attributes = r->absoluteId ? plat::ItemListAttributes(r->absoluteId) : 0;
  }
  // Without both lists the item could be neither sorted nor resolved, so the record is given up.
  // FreeItemRecord copes with one that is only partly filled.
  if (!r->absoluteId || !r->relativeId) {
    // Nothing of a record that cannot be made stays behind.
    FreeItemRecord(r);
    return nullptr;
  }
  return r;
}

void QonNFileTree2::FreeItemRecord(QonNFolderItemData* record) {
  if (!record) return;
  if (record->parentFolder) record->parentFolder->Release();
  record->parentFolder = nullptr;
  FreeItemIDList(record->relativeId);
  FreeItemIDList(record->absoluteId);
  record->relativeId = record->absoluteId = nullptr;
  delete record;
}

// The record stays the item's property; the pointer is good until the item is deleted. Null comes
// back for a zero item, an unknown one or one without a record.
QonNFolderItemData* QonNFileTree2::RecordOf(plat::TreeItem item) {
  if (!control_ || !item) return nullptr;
  plat::TvItem tv;
  tv.mask = plat::kTvifParam | plat::kTvifHandle;
  tv.item = item;
  if (!control_->GetItem(&tv)) return nullptr;
  return reinterpret_cast<QonNFolderItemData*>(tv.param);
}

std::vector<plat::TreeItem> QonNFileTree2::Children(plat::TreeItem item) {
  std::vector<plat::TreeItem> out;
  if (!control_) return out;
  for (plat::TreeItem c = control_->GetNextItem(item, plat::kTvgnChild); c; c = control_->GetNextItem(c, plat::kTvgnNext))
    out.push_back(c);
  return out;
}

// ---- icons ---------------------------------------------------------------------

int32_t QonNFileTree2::SystemIconOf(const QonNFolderItemData& record, bool open) {
  if (record.virtualItem == kQonNVirtualDesktop) return kQonNIconDesktop;
  if (record.virtualItem == kQonNVirtualComputer) return kQonNIconComputer;
  // Tested before the folder pictures, so a mount shows the same icon open and closed.
  if (record.isMount) return record.icon;
  return open ? kQonNIconFolderOpen : kQonNIconFolder;
}

int32_t QonNFileTree2::MapSystemIcon(int32_t systemIndex) {
  // Each system icon is added to the image list once and found here afterwards. A failure is
  // stored as -1 too, so it is not tried again for every item.
  for (const auto& [system, own] : iconMap_)
    if (system == systemIndex) return own;
  // The system's picture of the index (the theme's, else a drawn outline).
  const int32_t own = images_ ? AddSystemIconToImageList(*images_, systemIndex, plat::Rgb(255, 255, 255)) : -1;
  iconMap_.emplace_back(systemIndex, own);
  return own;
}

// Fills only the two image fields; the caller has to set the matching mask bits, as InsertRecord
// does.
void QonNFileTree2::SetItemIcons(const QonNFolderItemData& record, plat::TvItem* tv) {
  const int32_t normal = SystemIconOf(record, false);
  const int32_t open = SystemIconOf(record, true);
  tv->image = MapSystemIcon(normal);
  tv->selectedImage = open != 0 ? MapSystemIcon(open) : 0;
}

// ---- order ---------------------------------------------------------------------

int32_t QonNFileTree2::CompareItems(plat::LParam a, plat::LParam b, plat::LParam) {
  const auto* x = reinterpret_cast<const QonNFolderItemData*>(a);
  const auto* y = reinterpret_cast<const QonNFolderItemData*>(b);
  if (!x || !y) return 0;
  // A virtual folder's children stand in its own order.
  if (x->rank >= 0 && y->rank >= 0) return x->rank < y->rank ? -1 : x->rank > y->rank ? 1 : 0;
  // File-system entries have rank -1 and are compared by the shell folder they were listed from.
  // Without that folder the two count as equal.
  if (!x->parentFolder) return 0;
  int result = 0;
  if (!x->parentFolder->CompareIds(x->relativeId, y->relativeId, &result)) return 0;
  // The low 16 bits hold a signed result, so 0xFFFF must come out as -1. Without the narrowing it
  // would be 65535 and turn the order round.
  return int16_t(result & 0xFFFF);
}

void QonNFileTree2::SortChildren(plat::TreeItem item) {
  // Needed after a level is filled, because InsertChildItem puts each item first and so leaves the
  // level in reverse.
  if (control_) control_->SortChildren(item, &QonNFileTree2::CompareItems, 0);
}

// ---- building ------------------------------------------------------------------

bool QonNFileTree2::ListChildren(const QonNFolderItemData& record, std::vector<ChildEntry>* out) {
  // The list starts empty, so after a failure it holds nothing from an earlier call. False means
  // that the folder could not be opened or enumerated; an empty folder gives true.
  out->clear();
  ++enumerations_;
  if (record.virtualItem == kQonNVirtualDesktop) {
    int32_t rank = 0;
    for (QonNNamespaceItem& i : GetDesktopChildren(home_, desktopDirectory_)) {
      // Links to folders on the desktop are never listed.
      struct stat st;
      // lstat looks at the link itself, where stat would follow it to the folder. Entries whose
      // status cannot be read are dropped too; those outside the desktop folder, and that folder
      // itself, are not tested.
      if (QonNPathUnder(i.path, desktopDirectory_) && i.path != desktopDirectory_ &&
          (::lstat(i.path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)))
        continue;
      // The rank is taken only for entries that are kept, so the numbers run without gaps.
      out->push_back({std::move(i), rank++});
    }
    return true;
  }
  if (record.virtualItem == kQonNVirtualComputer) {
    int32_t rank = 0;
    // Refilled together with the list, so an entry's index in mountTable_ equals its rank.
    mountTable_.clear();
    for (QonNNamespaceItem& i : ComputerChildren()) {
      mountTable_.push_back(i.path);
      out->push_back({std::move(i), rank++});
    }
    return true;
  }
  plat::ShellFolder* folder = GetFolderOfItemIDList(record.absoluteId);
  if (!folder) return false;
  plat::ShellEnumIdList* e = nullptr;
  const uint32_t flags = plat::kShellEnumFolders | (ShowsHidden() ? plat::kShellEnumHidden : 0);
  if (!folder->EnumObjects(flags, &e) || !e) {
    folder->Release();
    return false;
  }
  // The base of the root is empty, so its child "usr" becomes "/usr" and not "//usr".
  const std::string base = record.path == "/" ? "" : record.path;
  uint8_t* child = nullptr;
  while (e->Next(&child)) {
    // Goes in as the set of attributes asked for and comes back as those the child has.
    uint32_t attributes = plat::kShellAttrFolder | plat::kShellAttrLink;
    const bool ok = folder->GetAttributesOf(child, &attributes);
    // The name is copied out before the child's list is freed, which happens ahead of the filter
    // so that skipped entries do not leak.
    const std::string name = plat::ItemListLastName(child);
    FreeItemIDList(child);
    // Links, also links to folders, are never listed.
    if (!ok || !(attributes & plat::kShellAttrFolder) || (attributes & plat::kShellAttrLink)) continue;
    QonNNamespaceItem item;
    item.name = name;
    item.path = base + "/" + name;
    item.icon = kQonNIconFolder;
    // Rank -1 leaves the order to the shell folder's comparison in CompareItems.
    out->push_back({std::move(item), -1});
  }
  e->Release();
  folder->Release();
  return true;
}

// Takes over the record in every case: the item keeps it as its param until OnDeleteItem frees it,
// and a failed insertion frees it here. The caller must not touch it after a zero result.
plat::TreeItem QonNFileTree2::InsertRecord(plat::TreeItem parent, QonNFolderItemData* record, plat::TreeItem after) {
  plat::TvInsertStruct ins;
  ins.parent = parent;
  ins.insertAfter = after;
  ins.item.mask = plat::kTvifText | plat::kTvifImage | plat::kTvifSelectedImage | plat::kTvifParam;
  // The control's text field wants a writable buffer, so the name is copied into a local that
  // lives through the insertion.
  std::string text = record->name;
  ins.item.text = text.data();
  SetItemIcons(*record, &ins.item);
  // Setting the child count to 1 shows the expand button before anything is listed. The real
  // children come when PopulateItem runs.
  if (record->attributes & plat::kShellAttrHasSubFolder) {
    ins.item.mask |= plat::kTvifChildren;
    ins.item.children = 1;
  }
  ins.item.param = plat::LParam(record);
  const plat::TreeItem item = control_->InsertItem(ins);
  if (!item) FreeItemRecord(record);
  return item;
}

// -1 means that the level could not be listed and 0 that it holds no folder; PopulateItem relies
// on the difference. Entries that cannot be made or inserted are skipped and not counted.
int32_t QonNFileTree2::EnumerateChildren(plat::TreeItem parent, const QonNFolderItemData& record) {
  std::vector<ChildEntry> found;
  if (!ListChildren(record, &found)) return -1;
  int32_t count = 0;
  for (const ChildEntry& entry : found)
    if (InsertChildItem(parent, record, entry)) ++count;
  return count;
}

plat::TreeItem QonNFileTree2::InsertChildItem(plat::TreeItem parent, const QonNFolderItemData& record,
                                              const ChildEntry& entry) {
  QonNFolderItemData* r = MakeRecord(entry, &record);
  if (!r) return 0;
  const plat::TreeItem item = InsertRecord(parent, r, plat::kTviFirst);
  if (!item) return 0;
  // The first computer item under the desktop is remembered here, as a side effect of filling the
  // root. Rebuild depends on it for the second level.
  if (!computerItem_ && record.virtualItem == kQonNVirtualDesktop && r->virtualItem == kQonNVirtualComputer)
    computerItem_ = item;
  return item;
}

plat::TreeItem QonNFileTree2::Rebuild(const std::string& path) {
  ready_ = false;
  control_->ModifyStyle(0, plat::kTvsHasButtons | plat::kTvsHasLines | plat::kTvsEditLabels | plat::kTvsShowSelAlways);
  // This frees all the old records through the delete notices. Both handles are cleared before new
  // items go in, because InsertChildItem sets computerItem_ only while it is zero.
  control_->DeleteItem(plat::kTviRoot);
  computerItem_ = rootItem_ = 0;
  ChildEntry desktop;
  desktop.item.name = VirtualItemName(kQonNVirtualDesktop);
  desktop.item.virtualItem = kQonNVirtualDesktop;
  desktop.item.icon = kQonNIconDesktop;
  if (QonNFolderItemData* r = MakeRecord(desktop, nullptr)) {
    rootItem_ = InsertRecord(plat::kTviRoot, r, plat::kTviLast);
    // r may be used only after this test, since a failed InsertRecord has already freed it.
    if (rootItem_) {
      EnumerateChildren(rootItem_, *r);
      SortChildren(rootItem_);
    }
  }
  if (computerItem_) {
    // Filled at once rather than on demand, so the drive list and the watches set up below find
    // the mounts in the tree.
    if (QonNFolderItemData* c = RecordOf(computerItem_)) EnumerateChildren(computerItem_, *c);
    SortChildren(computerItem_);
    control_->Expand(computerItem_, plat::kTveExpand);
  }
  control_->InvalidateRect(nullptr, true);
  RebuildDriveList();
  StartDriveWatch(path);
  ready_ = true;
  return rootItem_;
}

// True means that the level was listed now, even if it turned out empty, or that the item has no
// record. False means it was already loaded, could not be listed, or the item is unknown.
bool QonNFileTree2::PopulateItem(plat::TreeItem item) {
  plat::TvItem tv;
  tv.mask = plat::kTvifState | plat::kTvifParam | plat::kTvifHandle;
  tv.item = item;
  tv.stateMask = plat::kTvisExpandedOnce;
  if (!control_->GetItem(&tv)) return false;
  if (tv.state & plat::kTvisExpandedOnce) return false;
  auto* record = reinterpret_cast<QonNFolderItemData*>(tv.param);
  if (!record) return true;
  // Leftover children go first, so that a repeated listing does not show folders twice. The item's
  // own record is not touched and stays valid for the enumeration.
  ClearChildren(item);
  const int32_t count = EnumerateChildren(item, *record);
  SortChildren(item);
  // The loaded mark is set only when something was inserted. An empty or failed level keeps it
  // clear and is listed again at its next expansion.
  if (count >= 1) {
    plat::TvItem set;
    set.mask = plat::kTvifState | plat::kTvifChildren | plat::kTvifHandle;
    set.item = item;
    set.state = plat::kTvisExpandedOnce;
    set.stateMask = plat::kTvisExpandedOnce;
    set.children = count;
    control_->SetItem(set);
    // The watch of the item's mount follows the newly shown level.
    const int32_t slot = SlotOfItem(item);
    if (slot >= 0 && size_t(slot) < slots_.size() && slots_[size_t(slot)].Waitable() && !record->path.empty())
      slots_[size_t(slot)].watch->AddFolder(record->path);
  }
  return count != -1;
}

void QonNFileTree2::ClearChildren(plat::TreeItem item) {
  for (plat::TreeItem c = control_->GetNextItem(item, plat::kTvgnChild); c;) {
    // The sibling is fetched before the deletion, since the handle of a deleted item can no longer
    // lead to it.
    const plat::TreeItem next = control_->GetNextItem(c, plat::kTvgnNext);
    control_->DeleteItem(c);
    c = next;
  }
  plat::TvItem set;
  set.mask = plat::kTvifState | plat::kTvifHandle;
  set.item = item;
  // Zero state under this mask clears the three expansion bits, without which PopulateItem would
  // take the item as loaded and refuse to list it.
  set.state = 0;
  set.stateMask = plat::kTvisExpanded | plat::kTvisExpandedOnce | plat::kTvisExpandPartial;
  control_->SetItem(set);
}

std::string QonNFileTree2::GetItemPath(plat::TreeItem item) {
  const QonNFolderItemData* r = RecordOf(item);
  if (!r) return "";
  // The desktop answers with its real directory. Other virtual items have none and give their
  // display name, so the result is not always a path.
  if (r->virtualItem == kQonNVirtualDesktop) return desktopDirectory_;
  if (r->virtualItem != kQonNNotVirtual) return r->name;
  return r->path;
}

void QonNFileTree2::SetShowHidden(bool show) {
  if (show == showHidden_) return;
  showHidden_ = show;
  // Levels are listed with the hidden setting of their time, so a change has to list them anew.
  if (rootItem_) RefreshChildren(rootItem_, false);
}

void QonNFileTree2::SetItemText(plat::TreeItem item, const std::string& text) {
  std::string copy = text;
  plat::TvItem set;
  set.mask = plat::kTvifText | plat::kTvifHandle;
  set.item = item;
  // The field takes a writable pointer, hence the copy; its buffer has to live until SetItem
  // returns.
  set.text = copy.data();
  control_->SetItem(set);
}

// ---- notifications ----------------------------------------------------------------

void QonNFileTree2::OnItemExpanding(const plat::NmTreeView& n) {
  if (!created_ || n.action == plat::kTveCollapse) return;
  const plat::TreeItem item = n.itemNew.item;
  if (!PopulateItem(item)) return;
  plat::TvItem tv;
  tv.mask = plat::kTvifChildren | plat::kTvifHandle;
  tv.item = item;
  if (!control_->GetItem(&tv)) return;
  // The button is matched to what the listing really found. A folder announced with subfolders
  // that holds only links comes in with 1, ends up with no child and is set to 0, so its button
  // goes.
  const bool hasChild = control_->GetNextItem(item, plat::kTvgnChild) != 0;
  if (tv.children == 0 && hasChild) {
    tv.children = 1;
    control_->SetItem(tv);
  } else if (tv.children >= 1 && !hasChild) {
    tv.children = 0;
    control_->SetItem(tv);
  }
}

void QonNFileTree2::OnItemExpanded(const plat::NmTreeView& n) {
  const plat::TreeItem item = n.itemNew.item;
  if (!created_ || n.action != plat::kTveExpand) return;
  // A fixed mount the user opens is watched from now on.
  for (size_t d = 0; d < driveItems_.size() && d < slots_.size(); ++d) {
    if (driveItems_[d] != item || slots_[d].state != QonNWatchSlot::kUnwatched) continue;
    const int32_t type = d < driveTypes_.size() ? driveTypes_[d] : kQonNDriveTypeUnknown;
    if (type == kQonNDriveTypeFixed || type == kQonNDriveTypeRam) StartDriveWatch("");
  }
  // A level that gave no folder is not loaded: its next expansion lists it again.
  if (control_->GetNextItem(item, plat::kTvgnChild)) return;
  plat::TvItem set;
  set.mask = plat::kTvifState | plat::kTvifHandle;
  set.item = item;
  set.state = 0;
  set.stateMask = plat::kTvisExpandedOnce | plat::kTvisExpanded;
  control_->SetItem(set);
}

void QonNFileTree2::OnDeleteItem(const plat::NmTreeView& n) {
  const plat::TreeItem item = n.itemOld.item;
  FreeItemRecord(reinterpret_cast<QonNFolderItemData*>(n.itemOld.param));
  // No handle of a deleted item stays in the history or the selection.
  for (size_t i = history_.size(); i-- > 0;) {
    if (history_[i] != item) continue;
    history_.erase(history_.begin() + ptrdiff_t(i));
    if (int32_t(i) <= historyIndex_) --historyIndex_;
  }
  // Losing the current first entry takes the index to -1; it returns to 0 when entries remain. An
  // empty history keeps -1.
  if (historyIndex_ < 0 && !history_.empty()) historyIndex_ = 0;
  selectionList_.erase(std::remove(selectionList_.begin(), selectionList_.end(), item), selectionList_.end());
  // Zeroed instead of erased, because the positions must go on matching slots_ and driveTypes_.
  for (plat::TreeItem& d : driveItems_)
    if (d == item) d = 0;
  if (item == computerItem_) computerItem_ = 0;
  if (item == rootItem_) rootItem_ = 0;
  if (item == cutItem_) cutItem_ = 0;
  if (item == scrollTarget_) scrollTarget_ = 0;
}

plat::LResult QonNFileTree2::OnNotify(plat::NotifyHeader* header) {
  // Notices from other controls are turned away before the header is cast to a tree notice.
  if (!header || header->idFrom != uintptr_t(kControlId)) return 0;
  auto* n = reinterpret_cast<plat::NmTreeView*>(header);
  switch (header->code) {
    case plat::kTvnSelChanged: OnSelChanged(*n); return 0;
    case plat::kTvnItemExpanding: OnItemExpanding(*n); return 0;
    case plat::kTvnItemExpanded: OnItemExpanded(*n); return 0;
    case plat::kTvnDeleteItem: OnDeleteItem(*n); return 0;
    case plat::kTvnBeginDrag:
    case plat::kTvnBeginRDrag: OnBeginDrag(*n); return 0;
    // This result is passed on rather than replaced by 0, since a nonzero answer tells the control
    // to cancel the edit.
    case plat::kTvnBeginLabelEdit: return OnBeginLabelEdit(reinterpret_cast<plat::TvDispInfo*>(header));
    case plat::kTvnEndLabelEdit: OnEndLabelEdit(reinterpret_cast<plat::TvDispInfo*>(header)); return 0;
    case plat::kNmRClick: OnRightClick(); return 0;
    default: return 0;
  }
}

void QonNFileTree2::OnSize(int32_t width, int32_t height) {
  // Size messages can arrive before OnCreate has finished, so they are ignored until created_ is
  // set.
  if (created_ && control_) control_->MoveWindow(0, 0, width, height, true);
}

plat::LResult QonNFileTree2::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  // The notify message's number comes from a call and is not a constant, so it cannot be a case
  // label and is tested ahead of the switch.
  if (message == QonNNotifyMessage()) return OnNotifyMessage(w, l);
  switch (message) {
    case plat::kWmCreate: {
      // The base class goes first, and its refusal ends the creation before the tree builds
      // anything.
      if (plat::Window::WindowProc(message, w, l) == -1) return -1;
      return OnCreate();
    }
    case plat::kWmDestroy:
      // The tree's own cleanup runs before the base class handles the message, while the window
      // can still receive the delete notices.
      OnDestroy();
      return plat::Window::WindowProc(message, w, l);
    case plat::kWmSize:
      plat::Window::WindowProc(message, w, l);
      OnSize(int32_t(plat::LoWord(l)), int32_t(plat::HiWord(l)));
      return 0;
    case plat::kWmTimer:
      OnTimer(uintptr_t(w));
      return plat::Window::WindowProc(message, w, l);
    case plat::kWmNotify: return OnNotify(reinterpret_cast<plat::NotifyHeader*>(l));
    case plat::kWmDrawClipboard: OnDrawClipboard(); return 0;
    case plat::kWmChangeCbChain:
      OnChangeCbChain(plat::WindowHandle{uint64_t(w)}, plat::WindowHandle{uint64_t(l)});
      return 0;
    default: return plat::Window::WindowProc(message, w, l);
  }
}
