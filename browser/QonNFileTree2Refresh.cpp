// The folder tree kept in step: the watch table its drive watch thread
// waits on, the handler of codes 7, 23 and 32, merged refreshes of loaded
// levels, removable mounts without their medium, and the deferral of
// changes while the tree is busy.
#include <sys/statvfs.h>

#include <algorithm>

#include "QonBasicLibs/core/QonZSpinLock.h"
#include "browser/QonNBrowserDefs.h"
#include "browser/QonNFileTree2.h"
#include "browser/QonNShellOps.h"
#include "platform/Shell.h"

// Equal paths count as under. Roots are expected without a trailing separator, except "/" itself.
bool QonNPathUnder(const std::string& path, const std::string& root) {
  if (root.empty() || root[0] != '/') return false;
  if (path == root) return true;
  // "/" needs its own rule, since the test below would look for a separator at position 1, where
  // "/home" has an "h".
  if (root == "/") return path.size() > 1 && path[0] == '/';
  // The separator after the root is required, so "/mnt/usb2" is not under "/mnt/usb": its
  // character at position 8 is "2".
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// ---- the watch table -----------------------------------------------------------

bool QonNFileTree2::IsItemExpanded(plat::TreeItem item) {
  if (!item || !control_) return false;
  plat::TvItem tv;
  tv.mask = plat::kTvifState | plat::kTvifHandle;
  tv.item = item;
  tv.stateMask = plat::kTvisExpanded;
  return control_->GetItem(&tv) && (tv.state & plat::kTvisExpanded) != 0;
}

// Roots, items and types are filled in step, so one index names the same mount in driveRoots_,
// driveItems_ and driveTypes_. The types are stored here as a side effect.
int32_t QonNFileTree2::CollectDrives(std::vector<std::string>* roots, std::vector<plat::TreeItem>* items) {
  if (!roots || !computerItem_) return 0;
  std::vector<int32_t> types;
  for (plat::TreeItem c : Children(computerItem_)) {
    const QonNFolderItemData* r = RecordOf(c);
    if (!r || r->path.empty()) continue;
    const int32_t type = QonNDriveTypeOfKind(r->driveKind);
    // Mounts of other types, remote ones among them, get no slot and so are not watched.
    if (type != kQonNDriveTypeRemovable && type != kQonNDriveTypeFixed && type != kQonNDriveTypeCdRom &&
        type != kQonNDriveTypeRam)
      continue;
    roots->push_back(r->path);
    if (items) items->push_back(c);
    types.push_back(type);
  }
  driveTypes_ = types;
  return int32_t(types.size());
}

void QonNFileTree2::RebuildDriveList() {
  // The run is stopped first because the slots point to the watches that are thrown away below. No
  // new run is started; the caller follows with StartDriveWatch.
  StopDriveWatch(true);
  driveRoots_.clear();
  driveItems_.clear();
  const int32_t n = CollectDrives(&driveRoots_, &driveItems_);
  // One slot more than there are mounts, the last being the desktop's: three mounts give slots 0
  // to 2 and the desktop slot 3.
  watchCount_ = n + 1;
  watches_.clear();
  watches_.resize(size_t(watchCount_));
  slots_.assign(size_t(watchCount_), QonNWatchSlot{});
}

// The longest matching root wins: with "/" and "/mnt/usb" listed, "/mnt/usb/a" belongs to the
// second. The result is -1 if no root matches.
int32_t QonNFileTree2::DriveOfPath(const std::string& path) const {
  int32_t best = -1;
  for (size_t i = 0; i < driveRoots_.size(); ++i)
    if (QonNPathUnder(path, driveRoots_[i]) && (best < 0 || driveRoots_[i].size() > driveRoots_[size_t(best)].size()))
      best = int32_t(i);
  return best;
}

// The given item is taken whatever its state, its descendants only if they have been expanded
// before. A stack replaces recursion, so depth costs no call frames.
std::vector<std::string> QonNFileTree2::LoadedFolders(plat::TreeItem item, bool skipComputer) {
  std::vector<std::string> out;
  if (!control_ || !item) return out;
  std::vector<plat::TreeItem> stack{item};
  while (!stack.empty()) {
    const plat::TreeItem i = stack.back();
    stack.pop_back();
    // Keeps the mounts out of the desktop's list, as they have slots of their own.
    if (skipComputer && i == computerItem_) continue;
    const std::string path = GetItemPath(i);
    if (IsFileSystemPath(path)) out.push_back(path);
    for (plat::TreeItem c : Children(i)) {
      plat::TvItem tv;
      tv.mask = plat::kTvifState | plat::kTvifHandle;
      tv.item = c;
      // Expanded once, not expanded now: a level folded up again still holds its children and
      // would show old ones when reopened.
      tv.stateMask = plat::kTvisExpandedOnce;
      if (control_->GetItem(&tv) && (tv.state & plat::kTvisExpandedOnce)) stack.push_back(c);
    }
  }
  return out;
}

// Climbs until it meets a mount or the root. A mount is met before the computer item above it, so
// -1 stands for the computer item itself or one under it without a slot.
int32_t QonNFileTree2::SlotOfItem(plat::TreeItem item) {
  for (plat::TreeItem i = item; i; i = control_->GetNextItem(i, plat::kTvgnParent)) {
    if (i == computerItem_) return -1;
    for (size_t d = 0; d < driveItems_.size(); ++d)
      if (driveItems_[d] == i) return int32_t(d);
    if (i == rootItem_) return watchCount_ - 1;
  }
  return -1;
}

void QonNFileTree2::StartDriveWatch(const std::string& given) {
  StopDriveWatch(true);
  if (slots_.empty()) return;
  // An empty path means the current folder, whose mount gets a watch even if it is removable or
  // folded.
  const std::string path = given.empty() ? currentFolder_ : given;
  const int32_t current = DriveOfPath(path);
  auto open = [this](size_t slot, const std::string& root, const std::vector<std::string>& folders) {
    auto w = std::make_unique<plat::FolderWatch>();
    // A watch the kernel refuses (its limit reached) leaves the slot unwatched.
    if (root.empty() || !w->Open(root, plat::kChangeFolderNames)) {
      slots_[slot] = QonNWatchSlot{QonNWatchSlot::kUnwatched, nullptr};
      return;
    }
    w->SetFolders(folders);
    // The slot keeps a plain pointer while watches_ owns the object. Moving the owner into the
    // table does not move the object, so the pointer stays good.
    slots_[slot] = QonNWatchSlot{QonNWatchSlot::kOpen, w.get()};
    watches_[slot] = std::move(w);
  };
  // The bound leaves the last slot for the desktop.
  for (size_t i = 0; i < driveRoots_.size() && i + 1 < slots_.size(); ++i) {
    const plat::TreeItem item = i < driveItems_.size() ? driveItems_[i] : 0;
    const int32_t type = i < driveTypes_.size() ? driveTypes_[i] : kQonNDriveTypeUnknown;
    bool watch = true;
    // Apart from the current one, a mount is watched only if it is neither removable nor optical
    // and its item is expanded.
    if (int32_t(i) != current) {
      if (type == kQonNDriveTypeRemovable || type == kQonNDriveTypeCdRom)
        watch = false;
      else if (!IsItemExpanded(item))
        watch = false;
    }
    if (watch)
      open(i, driveRoots_[i], LoadedFolders(item, false));
    else
      slots_[i] = QonNWatchSlot{QonNWatchSlot::kUnwatched, nullptr};
  }
  open(slots_.size() - 1, desktopDirectory_, LoadedFolders(rootItem_, true));
  // The run begins only after each slot has been filled, since the thread waits on this table.
  thread_.BeginRun();
}

void QonNFileTree2::StopDriveWatch(bool stopThread) {
  // Watches are closed only while no run waits on them: a run in progress
  // is stopped first, whatever the caller asked.
  bool stopped = true;
  if (stopThread || thread_.InRun()) stopped = thread_.StopRun();
  for (size_t i = 0; i < slots_.size(); ++i) {
    // The slot is cleared before its watch is closed, so it never points to a destroyed object.
    slots_[i] = QonNWatchSlot{};
    if (i >= watches_.size()) continue;
    // A run that did not stop in time may still wait on its watches: they
    // are left to it (a few objects) rather than closed under it.
    if (stopped)
      watches_[i].reset();
    else
      (void)watches_[i].release();
  }
}

// ---- drives and media -------------------------------------------------------------

uint32_t QonNFileTree2::ClassifyRemovablePath(const std::string& path) {
  const int32_t d = DriveOfPath(path);
  if (d < 0 || size_t(d) >= driveTypes_.size()) return 0;
  const int32_t type = driveTypes_[size_t(d)];
  if (type != kQonNDriveTypeRemovable && type != kQonNDriveTypeCdRom) return 0;
  // Bit 0x1 marks a path on a removable or optical mount, 0x2 the mount's root itself, 0x4 an
  // optical one. For an optical mount "/media/cd", the path "/media/cd/" gives 7 and "/media/cd/a"
  // gives 5.
  uint32_t flags = 0x1;
  std::string p = path;
  // Mount roots are compared without a trailing separator; "/" alone is left whole.
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p == driveRoots_[size_t(d)]) flags |= 0x2;
  if (type == kQonNDriveTypeCdRom) flags |= 0x4;
  return flags;
}

// Both tests are needed: after an unmount the mount directory may remain, and statvfs would then
// succeed for the file system beneath it. The list of mounts tells the two apart.
bool QonNFileTree2::MediumPresent(const std::string& path) {
  const int32_t d = DriveOfPath(path);
  const std::string root = d >= 0 ? driveRoots_[size_t(d)] : path;
  bool listed = root == "/";
  if (!listed)
    for (const QonNNamespaceItem& i : ComputerChildren()) listed = listed || i.path == root;
  struct statvfs st;
  return listed && ::statvfs(root.c_str(), &st) == 0;
}

// ---- refresh ----------------------------------------------------------------------

bool QonNFileTree2::UpdateItemAppearance(plat::TreeItem item) {
  // The result says that the item could be read, not that its look changed.
  const QonNFolderItemData* r = RecordOf(item);
  if (!r) return false;
  plat::TvItem fresh;
  SetItemIcons(*r, &fresh);
  plat::TvItem now;
  now.mask = plat::kTvifImage | plat::kTvifSelectedImage | plat::kTvifHandle;
  now.item = item;
  if (!control_->GetItem(&now)) return false;
  // Equal images are left alone, which spares the item a repaint on each refresh.
  if (now.image != fresh.image || now.selectedImage != fresh.selectedImage) {
    now.image = fresh.image;
    now.selectedImage = fresh.selectedImage;
    control_->SetItem(now);
    plat::Rect rect;
    if (control_->GetItemRect(item, &rect, false) && !rect.IsEmpty()) control_->InvalidateRect(&rect, true);
  }
  return true;
}

bool QonNFileTree2::RefreshFolder(plat::TreeItem item) {
  UpdateItemAppearance(item);
  const bool changed = RefreshItem(item, false);
  // Code 26 goes out whenever the refreshed item is the selected one, even if nothing changed in
  // the tree.
  if (control_ && item && control_->GetNextItem(0, plat::kTvgnCaret) == item && owner_)
    plat::SendMessage(owner_, QonNNotifyMessage(), 26, 0);
  return changed;
}

// Brings one item in line with the disk. An item never expanded only has its children mark
// corrected; a loaded one has its level merged by RefreshChildren, which calls back here for each
// child, so loaded levels are covered all the way down.
bool QonNFileTree2::RefreshItem(plat::TreeItem item, bool skipComputer) {
  plat::TvItem tv;
  tv.mask = plat::kTvifChildren | plat::kTvifState | plat::kTvifParam | plat::kTvifHandle;
  tv.item = item;
  tv.stateMask = plat::kTvisExpanded | plat::kTvisExpandedOnce;
  if (!control_ || !control_->GetItem(&tv)) return false;
  auto* r = reinterpret_cast<QonNFolderItemData*>(tv.param);
  if (!r) return false;
  // Virtual items are taken to have children; others are asked for the subfolder attribute.
  bool has = true;
  if (r->virtualItem == kQonNNotVirtual)
    has = r->absoluteId && (plat::ItemListAttributes(r->absoluteId) & plat::kShellAttrHasSubFolder) != 0;
  const bool had = tv.children != 0;
  const bool loaded = (tv.state & plat::kTvisExpandedOnce) != 0;
  bool changed = false;
  const std::string path = GetItemPath(item);
  if (r->isMount && (ClassifyRemovablePath(path) & 0x2)) {
    // A removable mount's root: its medium decides.
    changed = RefreshChildren(item, false);
    // An absent medium also removes the children mark, so that the mount cannot be opened.
    has = has && MediumPresent(path);
  } else if (!has) {
    // Nothing there before and nothing now, so there is nothing to remove or mark.
    if (!had) return false;
    if (loaded) {
      const std::vector<plat::TreeItem> kids = Children(item);
      for (plat::TreeItem c : kids) control_->DeleteItem(c);
      changed = !kids.empty();
    }
  } else if (loaded) {
    changed = RefreshChildren(item, skipComputer);
  }
  // Written only on a difference. The mark is not part of the result, which speaks of the children
  // and a removable mount's text.
  if (had != has) {
    plat::TvItem set;
    set.mask = plat::kTvifChildren | plat::kTvifHandle;
    set.item = item;
    set.children = has ? 1 : 0;
    control_->SetItem(set);
  }
  return changed;
}

// Merges a fresh listing into the level instead of rebuilding it, so items that still exist keep
// their handles, expansion and selection. The result covers this level only; changes further down
// are not passed up.
bool QonNFileTree2::RefreshChildren(plat::TreeItem item, bool skipComputer) {
  QonNFolderItemData* record = RecordOf(item);
  if (!record) return false;
  if (record->isMount && computerItem_ && control_->GetNextItem(item, plat::kTvgnParent) == computerItem_) {
    const std::string path = GetItemPath(item);
    if ((ClassifyRemovablePath(path) & 0x2) && !MediumPresent(path)) {
      const bool hadChildren = control_->GetNextItem(item, plat::kTvgnChild) != 0;
      // Only the shown text gets the brackets, as in "(USB)" for "USB". The record keeps the plain
      // name, from which the label is restored later.
      const std::string text = "(" + record->name + ")";
      const bool textChanged = control_->ItemText(item) != text;
      ClearChildren(item);
      SetItemText(item, text);
      // A second refresh without the medium finds no children and the same text, and so reports no
      // change.
      return hadChildren || textChanged;
    }
    // A medium that came back gets its label back.
    if (control_->ItemText(item) != record->name) SetItemText(item, record->name);
  }
  std::vector<ChildEntry> found;
  // A listing that fails leaves the present children as they are, rather than taking them all for
  // deleted.
  if (!ListChildren(*record, &found)) return false;
  bool changed = false;
  auto same = [](const QonNFolderItemData& r, const QonNNamespaceItem& e) {
    // Virtual items match by kind, the rest by path, and an empty path matches nothing. A folder
    // renamed on disk thus counts as one gone and one new.
    return r.virtualItem != kQonNNotVirtual ? r.virtualItem == e.virtualItem : r.path == e.path && !e.path.empty();
  };
  for (plat::TreeItem c : Children(item)) {
    QonNFolderItemData* r = RecordOf(c);
    if (!r) continue;
    auto it = std::find_if(found.begin(), found.end(), [&](const ChildEntry& e) { return same(*r, e.item); });
    if (it != found.end()) {
      r->rank = it->rank;
      r->driveKind = it->item.driveKind;
      r->icon = it->item.icon;
      if (r->name != it->item.name) {
        r->name = it->item.name;
        SetItemText(c, r->name);
      }
      UpdateItemAppearance(c);
      // Matched entries are struck out, so what is left in found after the loop is just what must
      // be inserted.
      found.erase(it);
      continue;
    }
    // A removable mount that left the table stays, shown without its medium.
    const int32_t type = QonNDriveTypeOfKind(r->driveKind);
    if (r->isMount && (type == kQonNDriveTypeRemovable || type == kQonNDriveTypeCdRom)) continue;
    control_->DeleteItem(c);
    changed = true;
  }
  // The children are read again because some were deleted above. New ones are inserted later and
  // need no refresh, coming straight from the listing.
  for (plat::TreeItem c : Children(item)) {
    if (skipComputer && c == computerItem_) continue;
    RefreshItem(c, false);
  }
  for (const ChildEntry& entry : found) {
    QonNFolderItemData* r = MakeRecord(entry, record);
    if (!r) continue;
    // The place does not matter, as the level is sorted once at the end.
    const plat::TreeItem inserted = InsertRecord(item, r, plat::kTviFirst);
    if (inserted) changed = true;
    // If the computer item was not known yet, its handle is taken at this insertion.
    if (inserted && !computerItem_ && r->virtualItem == kQonNVirtualComputer) computerItem_ = inserted;
  }
  if (changed) SortChildren(item);
  return changed;
}

// ---- codes --------------------------------------------------------------------------

void QonNFileTree2::OnDriveChanged(int32_t index) {
  // The last slot is the desktop's. The computer item is left out of its refresh, because the
  // mounts below have slots of their own.
  if (index == watchCount_ - 1) {
    if (rootItem_) RefreshItem(rootItem_, true);
    // The refresh may have added or removed loaded folders, so the watch is given the new list
    // afterwards.
    if (size_t(index) < slots_.size() && slots_[size_t(index)].Waitable())
      slots_[size_t(index)].watch->SetFolders(LoadedFolders(rootItem_, true));
    return;
  }
  if (index < 0 || size_t(index) >= driveRoots_.size() || size_t(index) >= driveItems_.size()) return;
  const plat::TreeItem item = driveItems_[size_t(index)];
  // The index comes from a message, and the item may have been deleted by the time it is handled.
  if (!item || !control_->Exists(item)) return;
  const plat::TreeItem parent = control_->GetNextItem(item, plat::kTvgnParent);
  // While the computer item is folded its mounts are out of sight, and the change is passed over.
  if (!parent || !IsItemExpanded(parent)) return;
  if (RefreshItem(item, false)) SortChildren(item);
  if (size_t(index) < slots_.size() && slots_[size_t(index)].Waitable())
    slots_[size_t(index)].watch->SetFolders(LoadedFolders(item, false));
}

plat::LResult QonNFileTree2::OnNotifyMessage(plat::WParam code, plat::LParam data) {
  if (code < 7 || code > 57) return 0;
  switch (code) {
    case 7: {
      const int32_t index = int32_t(data);
      {
        // The lock covers only the test and the flag. It is released before the refresh, which
        // takes far longer than a spin lock should be held.
        QonZSpinLockGuard guard(&busyLock_);
        if (busyCount_ > 0) {
          // The desktop's slot has its flag too, so its change is replayed.
          if (index >= 0 && size_t(index) < pending_.size()) pending_[size_t(index)] = 1;
          return 0;
        }
      }
      OnDriveChanged(index);
      return 0;
    }
    case 23: {
      if (!computerItem_) return 0;
      // A plain change of device nodes skips the reading of the mount list and goes on to the
      // single mounts below, as does any event that leaves the list unchanged.
      if (data != kQonNDeviceNodesChanged && RefreshFolder(computerItem_)) {
        SortChildren(computerItem_);
        // The mounts changed, so slot numbers may have shifted: the table is rebuilt before a new
        // run waits on it.
        RebuildDriveList();
        StartDriveWatch("");
        if (owner_) plat::SendMessage(owner_, QonNNotifyMessage(), 26, 0);
        return 0;
      }
      for (plat::TreeItem c : Children(computerItem_)) {
        const QonNFolderItemData* r = RecordOf(c);
        if (!r) continue;
        const int32_t type = QonNDriveTypeOfKind(r->driveKind);
        if (type == kQonNDriveTypeUnknown || type == kQonNDriveTypeNoRoot || type == kQonNDriveTypeRemote) continue;
        // Only the arrival or removal of an optical medium is announced to the shell, ahead of the
        // refresh.
        if (type == kQonNDriveTypeCdRom && (data == kQonNDeviceArrival || data == kQonNDeviceRemoveComplete))
          plat::NotifyFolderChanged(r->path);
        RefreshFolder(c);
      }
      return 0;
    }
    case 32: thread_.ChangePriority(data ? 0 : -1); return 0;
    default: return 0;
  }
}

// ---- busy periods -------------------------------------------------------------------

void QonNFileTree2::SetBusy(bool end) {
  // Despite the name, true ends a busy period and false begins one. Periods nest: after two begins
  // the first end lowers the count to 1 and replays nothing, the second reaches 0 and does.
  std::vector<uint8_t> replay;
  {
    QonZSpinLockGuard guard(&busyLock_);
    if (!end) {
      // Only the outermost begin clears the flags, or a nested one would lose changes already
      // noted.
      if (busyCount_ == 0) pending_.assign(size_t(std::max(watchCount_, 1)), 0);
      ++busyCount_;
    } else if (busyCount_ > 0 && --busyCount_ == 0) {
      // The flags are taken under the lock and worked off after it, since OnDriveChanged may run
      // long. Many changes in one slot come down to one refresh.
      replay.swap(pending_);
    }
  }
  for (size_t i = 0; i < replay.size(); ++i)
    if (replay[i]) OnDriveChanged(int32_t(i));
}

void QonNFileTree2::BeginBusy(int32_t kind) {
  // Counted before the parent is told, so that changes arriving while it handles these messages
  // are already put off.
  SetBusy(false);
  const plat::WindowHandle parent = GetParent();
  plat::SendMessage(parent, QonNNotifyMessage(), 18, 0);
  plat::SendMessage(parent, QonNNotifyMessage(), 38, plat::LParam(kind));
}

void QonNFileTree2::EndBusy(int32_t kind) {
  const plat::WindowHandle parent = GetParent();
  plat::SendMessage(parent, QonNNotifyMessage(), 39, plat::LParam(kind));
  plat::SendMessage(parent, QonNNotifyMessage(), 19, 0);
  // The mirror of BeginBusy: the parent hears of the end first, and only then are the noted
  // changes replayed.
  SetBusy(true);
}
