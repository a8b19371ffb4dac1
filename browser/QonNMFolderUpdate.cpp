// The record that names one shell folder.
#include "browser/QonNMFolderUpdate.h"

#include "browser/QonNShellOps.h"
#include "platform/Shell.h"

// Fills and empties a record that owns its item-id lists and holds one reference to the parent
// folder. Both ways of filling it begin with Clear, so the old lists and the reference are given
// up before new ones arrive.
void QonNMFolderUpdate::Clear() {
  path.clear();
  if (parentFolder) parentFolder->Release();
  parentFolder = nullptr;
  FreeItemIDList(relativeId);
  FreeItemIDList(absoluteId);
  relativeId = nullptr;
  absoluteId = nullptr;
}

void QonNMFolderUpdate::Set(const QonNMFolderUpdate* other) {
  // Clear would destroy the source if a record were set from itself.
  if (other == this) return;
  Clear();
  if (!other) return;
  path = other->path;
  if (other->parentFolder) {
    parentFolder = other->parentFolder;
    parentFolder->AddRef();
  }
  if (other->relativeId) relativeId = CopyFirstItemID(other->relativeId);
  if (other->absoluteId) absoluteId = ConcatItemIDList(nullptr, other->absoluteId);
}

bool QonNMFolderUpdate::SetFromPath(const std::string& folderPath) {
  Clear();
  plat::ShellFolder* parent = nullptr;
  uint8_t* child = nullptr;
  uint8_t* absolute = ParsePathToItemIDList(folderPath);
  if (!absolute) return false;
  // Without a parent the record still succeeds, holding only path and absolute list.
  if (GetParentFolderAndChild(folderPath, &parent, &child)) {
    parentFolder = parent;
    relativeId = child;
  }
  absoluteId = absolute;
  path = folderPath;
  return true;
}
