// The record that names one shell folder: its path text as the sender
// names it, the parent folder (one reference held), the folder's item-id
// list relative to that parent (always one level) and its absolute list.
// The lists are owned. Receivers copy a record with Set instead of keeping
// a pointer to it.
#pragma once

#include <cstdint>
#include <string>

namespace plat {
class ShellFolder;
}

class QonNMFolderUpdate {
public:
  QonNMFolderUpdate() = default;
  ~QonNMFolderUpdate() { Clear(); }
  QonNMFolderUpdate(const QonNMFolderUpdate&) = delete;
  QonNMFolderUpdate& operator=(const QonNMFolderUpdate&) = delete;

  // Empties this record, then (for a non-null other) copies the other's
  // path, takes its parent folder with one more reference and copies its
  // relative list as one level and its absolute list whole, each only when
  // the other has one.
  virtual void Set(const QonNMFolderUpdate* other);
  // The record of an existing file-system folder (parent, child and
  // absolute list made from the path); false (and empty) when nothing is
  // there. The path text is kept as given.
  bool SetFromPath(const std::string& folderPath);
  void Clear();
  bool IsEmpty() const { return path.empty() && !parentFolder && !relativeId && !absoluteId; }

  std::string path;
  plat::ShellFolder* parentFolder = nullptr;  // one reference held
  uint8_t* relativeId = nullptr;              // one item and the terminator
  uint8_t* absoluteId = nullptr;
};
