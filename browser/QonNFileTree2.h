// The browser's folder tree: a window holding a tree control whose top item
// is the desktop, with the computer, the home folder and the desktop's
// folders below it, the mounts under the computer, and every folder below
// them loaded the first time its item is expanded. Each item carries a
// record tying it to the namespace.
//
// The tree finds and selects folders by path, list or item, reports the
// current folder to its owner (code 0 with a report serial, see
// CopyReport), keeps a history of visited folders, and follows changes on
// the mounts it shows and on the desktop through its drive watch thread
// (code 7), device changes (code 23) and priority requests (code 32),
// merging re-listed levels into its items instead of rebuilding them.
//
// Paths are kept as the file system names them (no case folding, since
// names differing in case are different folders here); a mount's root is
// its mount point, and the mount of a path is the longest mount point it
// lies under.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/QonNDriveWatchThread.h"
#include "browser/QonNFileTreeBase.h"
#include "browser/QonNMFolderUpdate.h"
#include "browser/QonNShellNamespace.h"
#include "ui/ImageList.h"
#include "ui/TreeView.h"

namespace plat {
class DataObject;
class ShellFolder;
}
class QonNContextMenu;
class QonNDropFilename;

// The album's part in a folder rename: 8 when the new path is no folder, 2
// when it holds no album, else 0 (the album lives inside the folder and
// moves with it).
int32_t QonNAlbumRenameFolder(const std::string& oldPath, const std::string& newPath, int32_t flags);

// The record of one tree item.
struct QonNFolderItemData {
  plat::ShellFolder* parentFolder = nullptr;  // one reference; null for virtual items
  uint8_t* relativeId = nullptr;              // one level, owned
  uint8_t* absoluteId = nullptr;              // owned
  uint32_t attributes = 0;                    // the shell attributes read at insertion
  uint32_t reserved = 0;
  QonNVirtualItem virtualItem = kQonNNotVirtual;
  bool isMount = false;      // a child of the computer
  uint32_t driveKind = 0;    // the mount's kind bits
  int32_t icon = 0;          // QonNIconIndex of the normal picture
  int32_t rank = -1;         // place among a virtual parent's children; -1: by name
  std::string name;          // the name shown (a mount's label)
  std::string path;          // the file-system path; "" for a virtual item
};

// Where the tree's namespace comes from; empty fields take this system's.
struct QonNFileTreeSource {
  std::string home;
  std::string desktopFolder;
  std::string documentsFolder;
  // "/" and the mounts, with their kinds and icons.
  std::function<std::vector<QonNNamespaceItem>()> computerChildren;
};

// Drive types as the tree keeps them.
enum : int32_t {
  kQonNDriveTypeUnknown = 0,
  kQonNDriveTypeNoRoot = 1,
  kQonNDriveTypeRemovable = 2,
  kQonNDriveTypeFixed = 3,
  kQonNDriveTypeRemote = 4,
  kQonNDriveTypeCdRom = 5,
  kQonNDriveTypeRam = 6,
};
int32_t QonNDriveTypeOfKind(uint32_t kind);
// path is root or lies below it (both absolute; "/" holds every path).
bool QonNPathUnder(const std::string& path, const std::string& root);

// Device change events relayed as code 23.
constexpr uint32_t kQonNDeviceArrival = 0x8000;
constexpr uint32_t kQonNDeviceRemoveComplete = 0x8004;
constexpr uint32_t kQonNDeviceNodesChanged = 7;

class QonNFileTree2 : public QonNFileTreeBase {
public:
  static constexpr int32_t kControlId = 0x1234;
  static constexpr uintptr_t kNotifyTimer = 0x1235;
  static constexpr uintptr_t kScrollTimer = 0x1236;
  static constexpr int32_t kHistoryLimit = 99;
  static constexpr size_t kReportsKept = 16;
  static constexpr const char* kNoFolderText = "No Folders are selected.";

  // With null the tree makes its own tree control at creation.
  explicit QonNFileTree2(plat::TreeView* control = nullptr);
  ~QonNFileTree2() override;

  // Before Create: where the namespace comes from.
  void SetSource(QonNFileTreeSource source) { source_ = std::move(source); }
  bool Create(plat::WindowHandle owner, int32_t id);

  // ---- the watch table -----------------------------------------------------
  int32_t GetWatchCount() override { return watchCount_; }
  const QonNWatchSlot* GetWatchHandles() override { return slots_.data(); }
  int32_t CollectDrives(std::vector<std::string>* roots, std::vector<plat::TreeItem>* items);
  void RebuildDriveList();
  void StartDriveWatch(const std::string& path);
  void StopDriveWatch(bool stopThread);
  bool IsItemExpanded(plat::TreeItem item);
  const std::vector<std::string>& DriveRoots() const { return driveRoots_; }
  QonNDriveWatchThread& WatchThread() { return thread_; }

  // ---- items ---------------------------------------------------------------
  virtual plat::TreeItem Rebuild(const std::string& path);
  virtual bool PopulateItem(plat::TreeItem item);
  void ClearChildren(plat::TreeItem item);
  virtual std::string GetItemPath(plat::TreeItem item);
  virtual bool ShowsHidden(int32_t = 0) { return showHidden_; }
  void SetShowHidden(bool show);
  QonNFolderItemData* RecordOf(plat::TreeItem item);
  std::vector<plat::TreeItem> Children(plat::TreeItem item);
  plat::TreeItem RootItem() const { return rootItem_; }
  plat::TreeItem ComputerItem() const { return computerItem_; }
  plat::TreeView& Control() { return *control_; }
  plat::ImageList* Images() { return images_.get(); }
  // Folder listings made since creation (the desktop and the computer count
  // one each).
  int32_t EnumerationCount() const { return enumerations_; }
  const std::string& DesktopDirectory() const { return desktopDirectory_; }

  // ---- navigation ----------------------------------------------------------
  virtual bool SelectPath(const std::string& path, bool notify, plat::TreeItem start = 0);
  virtual plat::TreeItem FindItemByPath(const std::string& path, std::vector<plat::TreeItem>* expanded,
                                        plat::TreeItem start = 0);
  bool SelectIDList(const uint8_t* absoluteId, bool notify);
  bool SelectItem(plat::TreeItem item, bool notify);
  plat::TreeItem GetSelectedParent();
  bool HasSelectedParent() { return GetSelectedParent() != 0; }
  bool SelectParent();
  bool PruneToItem(plat::TreeItem item, bool includeItem);
  virtual bool SetCurrentFolder(const std::string& path, plat::TreeItem item, bool onlyIfChanged);
  void NotifyOwner(plat::TreeItem item);
  void KillNotifyTimer();
  const std::string& CurrentFolder() const { return currentFolder_; }
  const std::string& CurrentRoot() const { return currentRoot_; }
  // Copies the report of a code 0 by its serial; false once the report is
  // no longer kept (a later report replaced it long ago, or the tree is gone).
  bool CopyReport(uint64_t serial, QonNMFolderUpdate* out);
  uint64_t LastReportSerial() const { return lastSerial_; }

  void ClearHistory();
  int32_t AddToHistory(plat::TreeItem item);
  bool CanGoBack() const { return historyIndex_ > 0; }
  bool CanGoForward() const { return historyIndex_ >= 0 && historyIndex_ < int32_t(history_.size()) - 1; }
  plat::TreeItem StepBack();
  plat::TreeItem StepForward();
  bool GoBack();
  bool GoForward();
  const std::vector<plat::TreeItem>& History() const { return history_; }
  int32_t HistoryIndex() const { return historyIndex_; }

  bool CanGoUp();
  bool IsComputerSelected();
  bool IsFileSystemFolderSelected();
  void SelectChildByName(const std::string& name);

  // ---- changes and refresh -------------------------------------------------
  virtual plat::LResult OnNotifyMessage(plat::WParam code, plat::LParam data);
  virtual void OnDriveChanged(int32_t index);
  virtual bool RefreshFolder(plat::TreeItem item);
  virtual bool RefreshItem(plat::TreeItem item, bool skipComputer);
  bool RefreshChildren(plat::TreeItem item, bool skipComputer);
  void SortChildren(plat::TreeItem item);
  bool UpdateItemAppearance(plat::TreeItem item);
  uint32_t ClassifyRemovablePath(const std::string& path);
  // Whether the mount whose root this is has its medium (it is in the mount
  // table and its file system answers).
  virtual bool MediumPresent(const std::string& root);
  void SetBusy(bool end);
  void BeginBusy(int32_t kind);
  void EndBusy(int32_t kind);
  int32_t BusyCount() const { return busyCount_; }

  // ---- user interaction -------------------------------------------------------
  static constexpr uint32_t kRenameCommand = 0x2000;
  static constexpr uint32_t kRefreshCommand = 0x2001;
  // The context menu of an item as the tree shows it; null for an item
  // without a file-system path (the menu of virtual folders).
  std::unique_ptr<QonNContextMenu> BuildItemMenu(plat::TreeItem item);
  // No "link" item and no doubled separators, the tree's rename right after
  // delete (only when there is a delete) and its refresh at the end.
  static void TrimItemMenu(QonNContextMenu* menu);
  void CarryOutCommand(QonNContextMenu* menu, uint32_t command, plat::TreeItem item);
  virtual void OnRightClick();
  virtual bool InvokeVerb(const std::string& verb);
  void MarkCut(bool mark, plat::TreeItem item);
  plat::TreeItem CutItem() const { return cutItem_; }
  // Renames the item's folder to the typed name (refused names and taken
  // names leave it as it was); what the end of a label edit runs.
  bool RenameItem(plat::TreeItem item, const std::string& typed);
  // What a drag of the item offers: 0 (the desktop is not dragged), link
  // only (virtual folders) or copy, move and link.
  uint32_t DragEffectsOf(plat::TreeItem item);
  // What a drag of the item carries: the dropped-file list (folders only),
  // the parent's and the item's lists, the offsets of the cursor (a client
  // point of the control) and of the row, and the row's drag image; null
  // for the desktop.
  std::unique_ptr<plat::DataObject> MakeDragData(plat::TreeItem item, plat::Point client);
  virtual uint32_t GetAllowedEffects(plat::TreeItem item, uint32_t effects);
  virtual uint32_t DragOverItem(int32_t x, int32_t y, bool track);
  virtual std::string GetDropTarget(int32_t x, int32_t y, plat::ShellFolder** folder, uint8_t** child);
  virtual bool AcceptDroppedFile(const std::string& path);
  virtual void BeginDragOver();
  virtual void EndDragOver();
  void KillScrollTimer();
  plat::TreeItem ScrollTarget() const { return scrollTarget_; }
  QonNDropFilename* DropTarget() { return dropTarget_.get(); }

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
  virtual void OnBeginDrag(const plat::NmTreeView& n);
  bool PreTranslateMessage(plat::Message& m) override;
  // The namespace icon of a record (open: its opened picture).
  virtual int32_t SystemIconOf(const QonNFolderItemData& record, bool open);
  int32_t MapSystemIcon(int32_t systemIndex);

private:
  struct ChildEntry {
    QonNNamespaceItem item;
    int32_t rank = -1;
  };
  int OnCreate();
  void OnDestroy();
  // The tree control fills the window.
  void OnSize(int32_t width, int32_t height);
  void OnSelChanged(const plat::NmTreeView& n);
  void OnItemExpanding(const plat::NmTreeView& n);
  void OnItemExpanded(const plat::NmTreeView& n);
  void OnDeleteItem(const plat::NmTreeView& n);
  void OnTimer(uintptr_t id);
  plat::LResult OnNotify(plat::NotifyHeader* header);

  // The children a record's folder has now; false when it cannot be listed.
  bool ListChildren(const QonNFolderItemData& record, std::vector<ChildEntry>* out);
  int32_t EnumerateChildren(plat::TreeItem parent, const QonNFolderItemData& record);
  QonNFolderItemData* MakeRecord(const ChildEntry& entry, const QonNFolderItemData* parent);
  // One listed child of the record's folder inserted under parent (the
  // computer item noted when it is the desktop's): its item, 0 when left out.
  plat::TreeItem InsertChildItem(plat::TreeItem parent, const QonNFolderItemData& record, const ChildEntry& entry);
  plat::TreeItem InsertRecord(plat::TreeItem parent, QonNFolderItemData* record, plat::TreeItem after);
  void SetItemIcons(const QonNFolderItemData& record, plat::TvItem* tv);
  void FreeItemRecord(QonNFolderItemData* record);
  static int32_t CompareItems(plat::LParam a, plat::LParam b, plat::LParam);
  // The index of the drive whose root is the longest one the path lies under; -1.
  int32_t DriveOfPath(const std::string& path) const;
  std::vector<std::string> LoadedFolders(plat::TreeItem item, bool skipComputer);
  int32_t SlotOfItem(plat::TreeItem item);
  std::vector<QonNNamespaceItem> ComputerChildren();
  void SetItemText(plat::TreeItem item, const std::string& text);
  void AfterCommand(QonNContextMenu* menu, uint32_t command, int32_t result, plat::TreeItem item);
  void OnDrawClipboard();
  void OnChangeCbChain(plat::WindowHandle removed, plat::WindowHandle next);
  plat::LResult OnBeginLabelEdit(plat::TvDispInfo* info);
  void OnEndLabelEdit(plat::TvDispInfo* info);
  void OnScrollTimer();
  void MoveDescendants(plat::TreeItem item);
  void SendToParent(uint32_t code, plat::LParam data);

  QonNFileTreeSource source_;
  std::string currentFolder_;
  plat::TreeView* control_ = nullptr;
  bool ownsControl_ = false;
  std::string currentRoot_;
  plat::WindowHandle owner_;
  bool created_ = false;
  std::vector<plat::TreeItem> selectionList_;
  std::vector<std::pair<int32_t, int32_t>> iconMap_;
  bool inSelChange_ = false;
  std::unique_ptr<plat::ImageList> images_;
  plat::TreeItem computerItem_ = 0;
  plat::TreeItem rootItem_ = 0;
  std::vector<plat::TreeItem> history_;
  int32_t historyIndex_ = -1;
  bool notifyTimerRunning_ = false;
  bool delayReport_ = false;
  QonNMFolderUpdate folderRecord_;
  uint8_t folderRecordLock_ = 0;
  std::vector<std::pair<uint64_t, std::unique_ptr<QonNMFolderUpdate>>> reports_;
  uint64_t lastSerial_ = 0;
  std::vector<std::string> driveRoots_;
  std::vector<std::unique_ptr<plat::FolderWatch>> watches_;
  std::vector<QonNWatchSlot> slots_;
  QonNDriveWatchThread thread_;
  std::vector<plat::TreeItem> driveItems_;
  std::vector<int32_t> driveTypes_;
  std::vector<std::string> mountTable_;  // the roots of the last computer listing
  bool ready_ = false;
  std::string desktopDirectory_;
  std::string documentsFolder_;
  std::string home_;
  bool showHidden_ = false;
  int32_t iconSize_ = 16;
  int32_t busyCount_ = 0;
  std::vector<uint8_t> pending_;  // one per drive and one for the desktop
  uint8_t busyLock_ = 0;
  int32_t watchCount_ = 0;
  int32_t enumerations_ = 0;
  plat::TreeItem cutItem_ = 0;
  bool clipboardViewer_ = false;
  plat::WindowHandle nextViewer_;
  bool scrollTimerRunning_ = false;
  plat::TreeItem scrollTarget_ = 0;
  std::unique_ptr<QonNDropFilename> dropTarget_;
};
