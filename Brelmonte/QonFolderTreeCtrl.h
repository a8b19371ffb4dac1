// The folder picker's tree: folders only, from the desktop folder down.
// The root item is the desktop folder; its children are the home, the
// pictures and the documents folders, the computer (the item of "/") and
// the desktop folder's own folders. An item's children are listed the
// first time it is expanded (hidden folders and links left out), in name
// order.
//
// Removable and network mounts are never read while the tree fills: a
// child that is the mount point of one gets a plus button without its
// folder being looked into, and a path on one is never searched (the
// mount table is read once, from /proc/self/mountinfo unless a source
// gives its own).
//
// Paths are compared as the file system names them (no case folding).
// Each item carries a record with its parent folder (a reference held),
// its one-level list and its absolute list; the records are the tree's
// own and go with their items.
//
// A selection change is reported to the parent as the application
// message kAppSelChanged (wParam: the tree's handle value, lParam: the
// notification); the parent's answer is the notification's answer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "browser/QonNResizer.h"
#include "platform/DriveType.h"
#include "platform/Shell.h"
#include "ui/TreeView.h"

// Whether a typed folder name may become a name in the same folder: not
// empty, not "." or "..", and without "/", a zero byte or any of the
// eleven characters the program's name edits refuse.
bool QonFolderNameAccepted(std::string_view name);

struct QonFolderItemData {
  plat::ShellFolder* parentFolder = nullptr;  // one reference; null for the root
  uint8_t* relative = nullptr;                // the last item alone, owned
  uint8_t* absolute = nullptr;                // owned
  bool expandedOnce = false;
  int32_t childCount = 0;
  bool unreadMount = false;  // a removable or network mount point: never looked into
  QonFolderItemData() = default;
  QonFolderItemData(const QonFolderItemData&) = delete;
  QonFolderItemData& operator=(const QonFolderItemData&) = delete;
  ~QonFolderItemData();
};

class QonFolderTreeCtrl : public plat::TreeView, public QonNResizer {
public:
  static constexpr uint32_t kAppSelChanged = plat::kWmApp + 21;

  // Where the namespace comes from; empty fields take this system's.
  struct Source {
    std::string desktop;
    std::string home;
    std::string pictures;
    std::string documents;
    // The mount table's text; unset: /proc/self/mountinfo.
    bool mountInfoGiven = false;
    std::string mountInfo;
    std::string sysRoot = "/sys";
  };

  QonFolderTreeCtrl();
  ~QonFolderTreeCtrl() override;
  using QonNResizer::SetText;
  using QonNResizer::SetWindowPos;

  void SetSource(Source source) { source_ = std::move(source); }
  const std::string& DesktopFolder() const { return desktop_; }

  // Empties the tree and fills it: the desktop item, its children listed
  // and expanded, the computer item expanded. False without a window.
  bool Init();
  // Selects the item of an absolute folder path; false when it is not in
  // the tree (a relative path, or one on a removable or network mount, is
  // never searched).
  bool SelectPath(const std::string& path, bool fill);
  // Selects the item of an absolute list (the empty list: the desktop
  // item); 1 when an item was selected, else 0.
  int32_t SelectItemIDList(const uint8_t* list);
  // The path of the selected item ("" when none); notFolder is set when it
  // is no existing folder of the file system.
  std::string GetSelectedPath(bool* notFolder = nullptr);
  std::string GetResultPath() { return GetSelectedPath(); }
  std::string GetItemPath(plat::TreeItem item, bool* notFolder = nullptr) const;
  // Lists the item's folders the first time; true when it has children.
  bool ExpandItem(plat::TreeItem item);
  // Inserts the child of folder named by the one-level list (not sorted);
  // 0 when it is no folder.
  plat::TreeItem InsertChild(plat::TreeItem parent, plat::ShellFolder* folder, const uint8_t* relative);
  bool IsItemExpanded(plat::TreeItem item) const;
  // The child of parent whose path is path (children listed first); 0.
  plat::TreeItem FindChild(plat::TreeItem parent, const std::string& path);
  // After a rename: the record takes the new lists, the label the new
  // name, and the children are dropped to be listed anew.
  bool RenameItemRecord(plat::TreeItem item, const std::string& newPath);

  QonFolderItemData* DataOf(plat::TreeItem item) const;
  plat::TreeItem DesktopItem() const { return desktopItem_; }
  plat::TreeItem ComputerItem() const { return computerItem_; }
  plat::TreeItem Selected() const { return GetNextItem(0, plat::kTvgnCaret); }

protected:
  bool OnChildNotify(uint32_t message, plat::WParam w, plat::LParam l, plat::LResult* result) override;
  // The tree's notifications: a deleted item's record goes; a new selection
  // is told to the parent (kAppSelChanged, not again while it is told).
  void OnDeleteItem(plat::TreeItem item);
  plat::LResult OnSelChanged(plat::TreeItem item, plat::LParam notification);

private:
  plat::TreeItem InsertPath(plat::TreeItem parent, const std::string& path, const std::string& text);
  plat::TreeItem Insert(plat::TreeItem parent, std::unique_ptr<QonFolderItemData> data, const std::string& path,
                        const std::string& text);
  bool IsUnreadMount(const std::string& path) const;
  // The names of a folder's folders in byte order (hidden ones and links
  // left out; a removable or network mount point counted without asking
  // its file system); with firstOnly at most one.
  std::vector<std::string> ListFolderNames(const std::string& path, bool firstOnly) const;
  bool HasVisibleSubfolder(const std::string& path) const;
  // Inserts the listed folders of path below parent; their count.
  int32_t InsertListed(plat::TreeItem parent, const std::string& path);
  bool OnRemovableOrRemote(const std::string& path) const;
  plat::TreeItem FindPath(plat::TreeItem start, const std::string& target, bool insideDesktopOnly);
  void DropChildren(plat::TreeItem item);

  Source source_;
  std::string desktop_;
  std::vector<plat::MountInfoEntry> mounts_;
  plat::TreeItem desktopItem_ = 0;
  plat::TreeItem computerItem_ = 0;
  std::unordered_map<plat::TreeItem, std::unique_ptr<QonFolderItemData>> records_;
  int32_t inSelChange_ = 0;
};
