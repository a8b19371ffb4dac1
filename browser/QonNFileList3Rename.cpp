// Renaming an item of the file list in place.
#include <strings.h>
#include <sys/stat.h>

#include <memory>

#include "browser/QonNBrowserDefs.h"
#include "browser/QonNFileList3.h"
#include "browser/QonNGroupData.h"
#include "browser/QonNImageMgr.h"
#include "browser/QonNScrambledPath.h"
#include "browser/QonNShellOps.h"
#include "imaging/elements/FolderImageInfo.h"
#include "platform/MessageBox.h"
#include "platform/ShellItemList.h"
#include "ui/MessageQueue.h"

namespace {

// Takes an in-place rename from the start of the edit to the file on disk, the record and the data
// kept about the file. OnBeginLabelEdit notes the path being edited and suspends the watch;
// OnEndLabelEdit checks that the item is still the same one, renames it, then has MoveSideEntries
// carry its image information and group entry to the new name. After a failed rename or a changed
// extension on a scrambled file, RestartLabelEdit asks for the edit again.
std::string ExtensionOf(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return name.substr(dot + 1);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// renameSource_ stays empty for an item without a record, which OnEndLabelEdit then refuses. Each
// accepted start suspends the watch once, and the end of the edit resumes it.
bool QonNFileList3::OnBeginLabelEdit(int32_t item) {
  if (list_.GetSelectedCount() != 1 || edit_.IsEditing()) return false;
  QonNFileList3Item* r = RecordAt(item);
  if (r && (r->flags & kQonNListVirtual)) return false;
  labelEditing_ = true;
  renameSource_ = r ? r->ownPath : std::string();
  SuspendWatch();
  return true;
}

// Posted, not called, because the list is still ending the old edit; the request is handled only
// after that notification has returned.
void QonNFileList3::RestartLabelEdit(int32_t item) {
  PostMessage(QonNNotifyMessage(), plat::WParam(kRestartLabelEditCode), plat::LParam(item));
}

bool QonNFileList3::OnEndLabelEdit(int32_t item, const char* text) {
  const bool wasEditing = labelEditing_;
  labelEditing_ = false;
  const std::string source = renameSource_;
  renameSource_.clear();
  // A change seen meanwhile is applied once the rename is done.
  struct Resume {
    QonNFileList3* list;
    bool on;
    ~Resume() {
      if (on) list->ResumeWatch();
    }
  } resume{this, wasEditing};
  if (!text) return false;
  QonNFileList3Item* r = RecordAt(item);
  // The index alone could point at another record by now, so the record must still carry the path
  // noted at the start.
  if (!r || source.empty() || source != r->ownPath) return false;
  std::string newName = text;
  if (newName == LeafOf(source)) return false;
  // A scrambled file keeps its extension and its suffix.
  int32_t kind = 0;
  std::string inner;
  const bool scrambled = StripScrambledExtension(source, &kind, &inner) && kind != 0;
  if (scrambled) {
    if (strcasecmp(ExtensionOf(newName).c_str(), ExtensionOf(LeafOf(inner)).c_str()) != 0) {
      plat::ShowMessageBox(kScrambledRenameMessage, kRenameCaption, plat::MessageIcon::Warning);
      RestartLabelEdit(item);
      return false;
    }
    // inner is source without its suffix, so its length is where the suffix starts. With source
    // "/p/a.jpg.zz" and inner "/p/a.jpg", 8 characters, typing "b.jpg" gives "b.jpg.zz".
    newName += source.substr(inner.size());
  }
  uint8_t* folderId = ParsePathToItemIDList(FolderOf(source));
  const std::string oldLeaf = LeafOf(source);
  uint8_t* child = plat::ItemListOfName(oldLeaf.data(), oldLeaf.size());
  uint8_t* newChild = nullptr;
  const bool renamed = folderId && child && SetNameOf(folderId, child, newName, &newChild);
  FreeItemIDList(newChild);
  FreeItemIDList(child);
  FreeItemIDList(folderId);
  if (!renamed) {
    RestartLabelEdit(item);
    return false;
  }
  // In the root the folder part becomes empty; otherwise "/a" renamed to b would give "//b".
  const std::string target = (FolderOf(source) == "/" ? "" : FolderOf(source)) + "/" + newName;
  MoveSideEntries(source, target);
  r->ownPath = target;
  // A shortcut keeps its path, as only its own file was renamed. sourcePath is rebuilt for both
  // kinds, since SelectByNames finds records by it.
  if (!(r->flags & kQonNListShortcut)) r->path = target;
  r->sourcePath = QonNFileData::LookupKey(target);
  r->name = text;
  list_.SetItemText(item, 0, text);
  return true;
}

void QonNFileList3::SelectAndRename(const std::string& path) {
  SelectByNames({path});
  const int32_t item = list_.GetNextItem(-1, plat::kLvniSelected);
  if (item >= 0) list_.EditLabel(item);
}

void QonNFileList3::MoveSideEntries(const std::string& source, const std::string& target) {
  const std::string folder = FolderOf(source);
  // The image information: through the window's open file, else a file
  // opened for this.
  if (QonNImageMgr::HasImageInfo(folder.c_str(), false)) {
    // A file the window already holds open is only marked as modified and left to the save timer;
    // one opened just for this is closed here at once.
    const bool held = ImageInfoOpen();
    QonXImageManagerIO* h = held ? ImageInfoHandle()
                                 : OpenFolderImageInfoForWrite(
                                       QonNImageMgr::GetImageInfoFolderPath(folder.c_str(), true).c_str());
    if (h) {
      const bool moved = QonNImageMgr::RenameEntry(h, source.c_str(), target.c_str()) == 1;
      if (held) {
        if (moved) imageInfoModified_ = true;
        StartSaveTimer();
      } else {
        CloseFolderImageInfo(h, moved, false);
      }
    }
  }
  // The group data, only where the folder has some.
  struct stat st;
  if (::stat((folder + "/$qonfldr.fld").c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  const std::string oldName = LeafOf(source), newName = LeafOf(target);
  QonNGroupData group;
  if (group.Open(folder.c_str(), 0) != 0) return;
  std::unique_ptr<QonNGroupEntry> entry = group.GetEntry(oldName.c_str(), false);
  if (entry && (entry->group != -1 || entry->flag != 0)) {
    std::vector<std::string> members;
    // The member list is read before the old entry goes and stored last, with the name swapped in
    // place, so the file keeps its position in the group.
    if (entry->group != -1) {
      group.GetGroupMembers(entry->group, &members);
      for (std::string& m : members)
        if (m == oldName) m = newName;
    }
    QonNGroupEntry moved = *entry;
    moved.name = newName;
    group.SetEntry(newName.c_str(), moved);
    group.RemoveFile(oldName.c_str());
    if (entry->group != -1) group.StoreGroupMembers(entry->group, members);
  }
  group.Close();
}
