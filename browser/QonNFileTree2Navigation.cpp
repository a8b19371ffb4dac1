// The folder tree's navigation: finding and selecting folders, the current
// folder and its report to the owner, the history of visited folders and
// pruning to the way to one item.
#include <sys/stat.h>

#include <algorithm>

#include "QonBasicLibs/core/QonZComparePath.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "browser/QonNBrowserDefs.h"
#include "browser/QonNFileTree2.h"
#include "browser/QonNShellOps.h"
#include "platform/Shell.h"
#include "platform/ShellItemList.h"

namespace {

// A path that cannot be read counts as no directory, and stat follows links, so a link to a
// directory passes.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// ---- finding -----------------------------------------------------------------------

plat::TreeItem QonNFileTree2::FindItemByPath(const std::string& given, std::vector<plat::TreeItem>* expanded,
                                            plat::TreeItem start) {
  // Only absolute paths of two characters or more; a path ending in two
  // separators names nothing.
  if (given.size() < 2 || given[0] != '/') return 0;
  if (given.compare(given.size() - 2, 2, "//") == 0) return 0;
  // One trailing separator is dropped so that "/home/a/" matches an item whose path is "/home/a".
  // The checks above leave at least one character.
  std::string path = given;
  if (path.back() == '/') path.pop_back();
  if (!control_) return 0;
  plat::TreeItem item = start;
  if (!item) {
    // Strictly below the desktop directory the search starts at the root item. With
    // "/home/u/Desktop" (15 characters), "/home/u/Desktop/a" has 17, more than 16, and starts
    // there; the desktop directory itself starts at the computer item.
    const bool underDesktop = (!documentsFolder_.empty() && path == documentsFolder_) ||
                              (!desktopDirectory_.empty() && path.size() > desktopDirectory_.size() + 1 &&
                               QonNPathUnder(path, desktopDirectory_));
    item = underDesktop ? rootItem_ : computerItem_;
  }
  while (item) {
    // Noted before the item is opened, and only if it was folded, so that SelectPath folds up just
    // what this search opened.
    if (expanded && !IsItemExpanded(item)) expanded->push_back(item);
    PopulateItem(item);
    control_->Expand(item, plat::kTveExpand);
    // The child that leads furthest down the path (a mount inside "/" wins
    // over "/" itself).
    plat::TreeItem best = 0;
    size_t bestLength = 0;
    for (plat::TreeItem c : Children(item)) {
      const std::string cp = GetItemPath(c);
      if (cp == path) return c;
      // Only a strict ancestor of the path can lead on. For "/mnt/usb/a" both "/" (length 1) and
      // "/mnt/usb" (length 8) qualify, and the longer one is followed.
      if (cp.size() >= path.size() || !QonNPathUnder(path, cp)) continue;
      if (!best || cp.size() > bestLength) {
        best = c;
        bestLength = cp.size();
      }
    }
    // With no child leading on, this is 0 and the search ends without a result.
    item = best;
  }
  return 0;
}

// On success the levels opened on the way stay open; only a failed search restores the folded
// state.
bool QonNFileTree2::SelectPath(const std::string& path, bool notify, plat::TreeItem start) {
  std::vector<plat::TreeItem> expanded;
  const plat::TreeItem item = FindItemByPath(path, &expanded, start);
  if (!item) {
    // The way searched is folded up again, last first.
    for (auto it = expanded.rbegin(); it != expanded.rend(); ++it)
      if (control_->Exists(*it)) control_->Expand(*it, plat::kTveCollapse);
    return false;
  }
  return SelectItem(item, notify);
}

bool QonNFileTree2::SelectIDList(const uint8_t* absoluteId, bool notify) {
  if (!absoluteId || !control_) return false;
  plat::TreeItem item = 0;
  switch (VirtualItemOf(absoluteId)) {
    case kQonNVirtualDesktop: item = rootItem_; break;
    case kQonNVirtualComputer: item = computerItem_; break;
    default: {
      std::string path;
      if (!plat::ItemListToPath(absoluteId, &path) || !IsDirectory(path)) return false;
      // FindItemByPath refuses paths shorter than two characters, so "/" is looked up directly
      // among the computer's children.
      if (path == "/") {
        for (plat::TreeItem c : Children(computerItem_))
          if (GetItemPath(c) == "/") item = c;
      } else {
        item = FindItemByPath(path, nullptr, 0);
      }
    }
  }
  return item ? SelectItem(item, notify) : false;
}

// The existence check matters because callers such as GoBack pass handles kept from earlier, whose
// items may have been deleted since.
bool QonNFileTree2::SelectItem(plat::TreeItem item, bool notify) {
  if (!control_ || !control_->Exists(item)) return false;
  control_->SelectItem(item, plat::kTvgnCaret);
  control_->EnsureVisible(item);
  // Reported only if the path differs from the current folder. When the selection above has
  // already run through OnSelChanged, the path is equal by now and no second report goes out.
  if (notify) SetCurrentFolder(GetItemPath(item), item, true);
  return true;
}

plat::TreeItem QonNFileTree2::GetSelectedParent() {
  if (!control_) return 0;
  const plat::TreeItem selected = control_->GetNextItem(0, plat::kTvgnCaret);
  return selected ? control_->GetNextItem(selected, plat::kTvgnParent) : 0;
}

bool QonNFileTree2::SelectParent() {
  const plat::TreeItem parent = GetSelectedParent();
  return parent ? SelectItem(parent, true) : false;
}

bool QonNFileTree2::CanGoUp() { return control_ && GetSelectedParent() != 0; }

bool QonNFileTree2::IsComputerSelected() {
  return control_ && computerItem_ && control_->GetNextItem(0, plat::kTvgnCaret) == computerItem_;
}

// True only for an item with a path of its own that also has a parent; the top item never
// qualifies.
bool QonNFileTree2::IsFileSystemFolderSelected() {
  if (!control_) return false;
  const plat::TreeItem selected = control_->GetNextItem(0, plat::kTvgnCaret);
  const QonNFolderItemData* r = RecordOf(selected);
  return r && !r->path.empty() && control_->GetNextItem(selected, plat::kTvgnParent) != 0;
}

// Looks twice: first among the children as they stand, then, after RefreshFolder has read the
// level again, for a folder created in the meantime. A second miss leaves the selection alone.
void QonNFileTree2::SelectChildByName(const std::string& name) {
  const plat::TreeItem selected = control_ ? control_->GetNextItem(0, plat::kTvgnCaret) : 0;
  if (!selected) return;
  for (int pass = 0; pass < 2; ++pass) {
    PopulateItem(selected);
    control_->Expand(selected, plat::kTveExpand);
    for (plat::TreeItem c : Children(selected)) {
      // The shown text is compared, not the path, so a mount displayed as "(USB)" for want of its
      // medium does not match "USB".
      if (QonZComparePath(control_->ItemText(c).c_str(), name.c_str()) == 0) {
        SelectItem(c, true);
        return;
      }
    }
    if (pass == 0) RefreshFolder(selected);
  }
}

// Works upwards by recursion: at each level the siblings go, then the parent is treated the same
// way. For b in /home/a/b, the siblings of b go first, then those of a, and so on to the top.
bool QonNFileTree2::PruneToItem(plat::TreeItem item, bool includeItem) {
  if (!control_ || !control_->Exists(item)) return false;
  const plat::TreeItem parent = control_->GetNextItem(item, plat::kTvgnParent);
  bool result = true;
  if (parent) {
    for (plat::TreeItem c : Children(parent)) {
      if (c == item) continue;
      // Direct children of the computer and the root are emptied but kept, since driveItems_ and
      // computerItem_ hold such handles and would go stale if the items were deleted.
      if (parent == computerItem_ || parent == rootItem_)
        ClearChildren(c);
      else
        control_->DeleteItem(c);
    }
    result = PruneToItem(parent, false);
  }
  // Only the outermost call can ask for this; the recursion passes false, or clearing a parent
  // would remove the very way being kept.
  if (includeItem && item != computerItem_ && item != rootItem_) ClearChildren(item);
  return result;
}

// ---- the current folder ---------------------------------------------------------------

bool QonNFileTree2::SetCurrentFolder(const std::string& path, plat::TreeItem item, bool onlyIfChanged) {
  if (onlyIfChanged && path == currentFolder_) return false;
  // Applies only to items directly under the computer item. Bit 0x1 covers optical as well as
  // other removable mounts.
  if (ready_ && item && computerItem_ && control_->GetNextItem(item, plat::kTvgnParent) == computerItem_ &&
      (ClassifyRemovablePath(path) & 0x1)) {
    // A removable mount becoming current is brought up to date, or emptied
    // when its medium is gone.
    if (MediumPresent(path)) {
      UpdateItemAppearance(item);
      RefreshChildren(item, false);
    } else {
      ClearChildren(item);
    }
  }
  // The old path is kept for the mount comparison below. The new one must be stored before that,
  // because StartDriveWatch with an empty path reads currentFolder_.
  const std::string old = currentFolder_;
  currentFolder_ = path;
  const int32_t drive = DriveOfPath(currentFolder_);
  // A path on no listed mount leaves the current root empty.
  currentRoot_ = drive >= 0 ? driveRoots_[size_t(drive)] : std::string();
  // OnTimer takes the item for a delayed report from here, so the list must follow each change of
  // folder.
  selectionList_.clear();
  if (item) selectionList_.push_back(item);
  // The watch follows the current folder's mount.
  if (DriveOfPath(old) != drive) StartDriveWatch("");
  // A report still waiting is dropped, so a quick run through folders by keyboard reports only the
  // one where it rests.
  KillNotifyTimer();
  if (delayReport_) {
    const uintptr_t id = SetTimer(kNotifyTimer, 500);
    if (id == kNotifyTimer)
      notifyTimerRunning_ = true;
    else if (id)
      KillTimer(id);
  } else if (owner_) {
    NotifyOwner(item);
  }
  return true;
}

// The message carries just a serial number; the receiver fetches the contents with CopyReport. The
// record is built under the lock and the message posted after its release.
void QonNFileTree2::NotifyOwner(plat::TreeItem item) {
  uint64_t serial = 0;
  {
    QonZSpinLockGuard guard(&folderRecordLock_);
    folderRecord_.Clear();
    folderRecord_.path = currentFolder_;
    // Without an item the report holds the path alone.
    if (const QonNFolderItemData* r = item ? RecordOf(item) : nullptr) {
      if (r->parentFolder) {
        folderRecord_.parentFolder = r->parentFolder;
        // The report record holds its own reference to the parent folder besides that of the
        // item's record.
        r->parentFolder->AddRef();
      }
      folderRecord_.relativeId = CopyItemIDList(r->relativeId);
      folderRecord_.absoluteId = ConcatItemIDList(nullptr, r->absoluteId);
    }
    // Each report is a copy of its own, kept by serial: a later report never
    // overwrites what an earlier message names.
    auto copy = std::make_unique<QonNMFolderUpdate>();
    copy->Set(&folderRecord_);
    serial = ++lastSerial_;
    reports_.emplace_back(serial, std::move(copy));
    // The oldest report is dropped once more than kReportsKept are held; CopyReport then returns
    // false for its serial.
    if (reports_.size() > kReportsKept) reports_.erase(reports_.begin());
  }
  if (owner_) plat::PostMessage(owner_, QonNNotifyMessage(), 0, plat::LParam(serial));
}

bool QonNFileTree2::CopyReport(uint64_t serial, QonNMFolderUpdate* out) {
  if (!out) return false;
  // Takes the same lock as NotifyOwner, which may move or erase entries of reports_ during the
  // search. If the serial is not found, out stays untouched.
  QonZSpinLockGuard guard(&folderRecordLock_);
  for (const auto& [s, report] : reports_) {
    if (s != serial) continue;
    out->Set(report.get());
    return true;
  }
  return false;
}

void QonNFileTree2::KillNotifyTimer() {
  if (!notifyTimerRunning_) return;
  notifyTimerRunning_ = false;
  KillTimer(kNotifyTimer);
}

void QonNFileTree2::OnSelChanged(const plat::NmTreeView& n) {
  // Changes made while one is handled, such as clearing the drop highlight or emptying a mount,
  // must not start a second round.
  if (inSelChange_) return;
  inSelChange_ = true;
  control_->SelectItem(0, plat::kTvgnDropHilite);
  // Keyboard moves delay the report, other actions send it at once. The setting holds until the
  // next selection change.
  delayReport_ = (n.action & plat::kTvcByKeyboard) != 0;
  const plat::TreeItem item = n.itemNew.item;
  // With onlyIfChanged false the call succeeds even for an unchanged path, so the history records
  // items, not just new paths.
  if (item && SetCurrentFolder(GetItemPath(item), item, false)) AddToHistory(item);
  inSelChange_ = false;
}

void QonNFileTree2::OnTimer(uintptr_t id) {
  if (id == kNotifyTimer) {
    // Stopped before reporting, so each start of the timer gives at most one report.
    KillNotifyTimer();
    if (!selectionList_.empty()) NotifyOwner(selectionList_.front());
  } else if (id == kScrollTimer) {
    OnScrollTimer();
  }
}

// ---- history -----------------------------------------------------------------------------

void QonNFileTree2::ClearHistory() {
  history_.clear();
  historyIndex_ = -1;
}

int32_t QonNFileTree2::AddToHistory(plat::TreeItem item) {
  if (historyIndex_ >= int32_t(history_.size())) ClearHistory();
  // StepBack and StepForward move the index before the item is selected. The selection then
  // arrives here with the item already at the index, and the entries ahead survive.
  if (historyIndex_ >= 0 && history_[size_t(historyIndex_)] == item) return historyIndex_;
  // A new visit cuts off what lay ahead: with A, B, C and index 1, adding D gives A, B, D and
  // index 2. Index -1 empties the list.
  history_.resize(size_t(historyIndex_ + 1));
  while (int32_t(history_.size()) >= kHistoryLimit) history_.erase(history_.begin());
  history_.push_back(item);
  historyIndex_ = int32_t(history_.size()) - 1;
  return historyIndex_;
}

plat::TreeItem QonNFileTree2::StepBack() {
  if (!CanGoBack()) return 0;
  // The index moves first, then is read; CanGoBack has to hold or it would run below the start.
  return history_[size_t(--historyIndex_)];
}

plat::TreeItem QonNFileTree2::StepForward() {
  if (!CanGoForward()) return 0;
  return history_[size_t(++historyIndex_)];
}

bool QonNFileTree2::GoBack() {
  const plat::TreeItem item = StepBack();
  return item ? SelectItem(item, true) : false;
}

bool QonNFileTree2::GoForward() {
  const plat::TreeItem item = StepForward();
  return item ? SelectItem(item, true) : false;
}
