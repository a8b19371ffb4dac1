// The file list a photographer browses: one folder in a list view child
// (control id 4662), in one of four view modes (2 large icons, 3 small
// icons, 4 list, 5 details) with up to thirteen detail columns.
//
// Every item is inserted with its texts and image left to LVN_GETDISPINFO,
// and every answer is kept by the control (LVIF_DI_SETITEM), so the Exif
// and size probes run only for the cells that are shown, and each once.
// Each item's data is a record (QonNFileList3Item) owned by the item:
// LVN_DELETEITEM deletes it.
//
// The folder watch (a plat::FolderWatch waited on by a
// QonNFolderWatchThread3) reports a change with code 7; Rescan then costs
// one status read per item and one enumeration of the folder, removes the
// items that are gone, adds the new ones, and resets only the cells of the
// items whose time, size or attributes changed. Nothing is rebuilt. Items
// are matched by their on-disk paths first (names differing only in case
// stay one to one), then by their lower-cased keys.
//
// Notifications to the parent with the browser's message (QonNNotifyMessage):
// 4 the counts block after a listing or rescan, 6 the selection snapshot,
// 11 a virtual item's name opened, 25 a link's target folder opened,
// 65 the absolute item-id list of an opened folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/QonNContextMenu.h"
#include "browser/QonNDropFilename.h"
#include "browser/QonNEditWnd.h"
#include "browser/QonNFileWnd3.h"
#include "browser/QonNFolderWatchThread3.h"
#include "browser/QonNListCtrl.h"
#include "browser/QonNMFolderUpdate.h"
#include "browser/QonNMultiFile.h"
#include "platform/FolderWatch.h"
#include "ui/ImageList.h"
#include "ui/ListView.h"
#include "ui/Menu.h"
#include "ui/Window.h"

// Record flags of the list (beside those of QonNFileData.h).
constexpr uint32_t kQonNListShortcut = 0x200;
constexpr uint32_t kQonNListAddedByPath = 0x800;
constexpr uint32_t kQonNListVirtual = 0x1000;
constexpr uint32_t kQonNListScrambled = 0x2000;

// The record of one list item: the list record and the item's own on-disk
// path (for a link, the link itself; path holds its target).
class QonNFileList3Item : public QonNFileListdata {
public:
  std::string ownPath;
};

// What notification 4 carries.
struct QonNFileListCounts {
  std::string folder;
  int32_t items = 0;
  int32_t folders = 0;
  int32_t images = 0;
};

class QonNFileList3 : public QonNFileWnd3 {
public:
  static constexpr int32_t kListId = 4662;
  static constexpr int32_t kEditId = 4667;
  static constexpr int32_t kCommentLimit = 20;
  // The code the list posts itself to edit a label again.
  static constexpr int32_t kRestartLabelEditCode = 0x4E01;
  // Content filter bits.
  static constexpr uint32_t kListNonFileSystem = 0x80000000u;
  static constexpr uint32_t kListShortcuts = 0x40000000u;
  static constexpr uint32_t kListFolders = 0x20000000u;
  static constexpr uint32_t kListFiles = 0x10000000u;
  static constexpr uint32_t kListImagesOnly = 0x1u;
  static constexpr uint32_t kOfferImageKinds = 0x2u;
  // Images of the two image lists.
  enum : int32_t { kImageFolder = 0, kImageFile = 1, kImagePicture = 2, kImageComputer = 3 };

  struct Column {
    int32_t width = 0;
    int32_t format = 0;  // 0 left, 1 right
    int32_t kind = 0;    // also the sub-item number
    std::string heading;
  };

  QonNFileList3();
  ~QonNFileList3() override;

  // Settings before creation (and some after).
  uint32_t contentFilter = 0xB0000003u;
  int32_t hiddenMode = 2;  // 0 all, 1 no hidden items, 2 neither hidden nor system files
  bool commentColumn = true;
  bool multipleSelection = true;
  bool editableLabels = true;
  bool ownerDrawn = false;
  bool autoArrange = true;
  // The desktop folder: listing it adds the computer item.
  std::string desktopFolder;

  bool Create(const plat::Rect& rect, plat::WindowHandle parent, int32_t id = 4661);

  // Opens the folder of the description (copied); the same folder again is
  // not listed anew.
  void ChangeFolder(const QonNMFolderUpdate& description);
  // True when the folder changed (or force); lists it then.
  bool SetFolder(const std::string& path, bool force) override;
  const std::string& CurrentFolder() const { return folder_; }
  const QonNMFolderUpdate& FolderDescription() const { return description_; }
  bool ShowsDesktop() const { return showsDesktop_; }

  void FillList();
  // True when an item was removed or added or its size or attributes
  // changed. With editNewItem, the item of the new-item name (set before)
  // starts its label edit once found.
  bool Rescan(bool editNewItem);
  void SetNewItemName(const std::string& path) { newItemName_ = path; }

  void SetViewMode(int32_t mode);
  int32_t GetViewMode() const { return viewMode_; }
  void SetListFocus();
  bool BuildColumns();
  const std::vector<Column>& Columns() const { return columns_; }
  int32_t CommentColumnIndex() const { return commentColumnIndex_; }

  // The folder watch and its suspension (a change while suspended is
  // applied once at the end of the suspension).
  void StartFolderWatch();
  void StopFolderWatch(bool stopThread);
  void SuspendWatch();
  bool ResumeWatch();
  // The base's counter; a resume that ends the suspension with a change
  // pending rescans.
  bool ResumeWatch(bool resume, int32_t mode) override;
  QonNFolderWatchThread3& WatchThread() { return watchThread_; }

  // The comment edit over the comment cell of an item.
  bool BeginCommentEdit(int32_t item);
  QonNEditWnd& CommentEdit() { return edit_; }

  plat::ListView& List() { return list_; }
  QonNListCtrl& ListCtrl() { return list_; }
  // The small overlay icons (1 shared, 2 shortcut) and the mark icon (16 x 8)
  // the owner-drawn rows use; null when none.
  virtual plat::ImageList* OverlayIcons() { return overlayImages_.get(); }
  virtual plat::ImageList* MarkIcons() { return markImages_.get(); }
  QonNFileList3Item* RecordAt(int32_t item) const;
  int32_t FindItemByPath(const std::string& onDiskPath) const;
  const QonNFileListCounts& Counts() const { return counts_; }
  const QonNMultiFile& SelectionSnapshot() const { return snapshot_; }

  // What the probes cost: Exif reads and size measurements made for cells,
  // status reads and folder enumerations made by listings and rescans.
  int64_t ExifReads() const { return exifReads_; }
  int64_t SizeProbes() const { return sizeProbes_; }
  int64_t StatusReads() const { return statusReads_; }
  int64_t Enumerations() const { return enumerations_; }

  // Cell texts.
  static std::string SizeText(uint64_t bytes, bool shortcut);
  static std::string AttributeText(uint32_t attributes);
  // "F4,5 ", "F11 "; "" when unknown (-1e10 or not positive).
  static std::string FNumberText(double fNumber);
  std::string GetExifText(int32_t kind, QonNFileList3Item* record);

  // Comments: the name of the file's image element in the folder's image
  // information ("" without one); storing makes the element when the file
  // has none. False when the image information cannot be opened.
  virtual std::string GetComment(const QonNFileList3Item* record);
  virtual bool StoreComment(QonNFileList3Item* record, const std::string& text);

  virtual bool IsImageFile(const std::string& path);
  virtual bool AcceptFileName(const std::string& path);
  virtual bool AcceptItem(uint32_t attributes, const std::string& path, bool* isImage);
  virtual uint32_t GetContentFilter() const { return contentFilter; }
  bool IsOwnerDrawn() const override { return ownerDrawn; }
  // The text of one cell; false when none was given.
  virtual bool GetItemText(plat::LvItem* item);
  // The name cell: the record's name, its width noted (a wider name widens
  // the column outside details view).
  bool GetNameText(QonNFileList3Item* record);
  virtual int32_t GetItemImage(QonNFileList3Item* record);
  virtual std::string GetExtraColumnText(int32_t kind, QonNFileList3Item* record);
  // Whether the record has a pixel count at all (an image file that is not
  // one of the program's own containers).
  static bool HasPixelCount(const QonNFileList3Item* record);
  // The image's size into imageRect once: from the folder's image
  // information when it knows it, else measured, and then stored there
  // when the folder has image information (never made for this).
  void EnsureImageSize(QonNFileList3Item* record);
  // The type text into kindText once.
  void EnsureKindText(QonNFileList3Item* record);
  virtual void OnDoubleClick(int32_t item);

  // Selection. Each reports with notification 6 a snapshot of one change:
  // the items that gained or lost the selection.
  plat::LResult SelectOnly(int32_t item);
  // Selects every item not yet selected and lists only those in the
  // snapshot; the number of selected items.
  int32_t SelectAll();
  // Selects the items whose paths are given (each path matches once,
  // letter case ignored), focuses the last path's item, deselects the rest.
  void SelectByNames(const std::vector<std::string>& paths);
  // The first item of that display name (letter case ignored) alone; else
  // nothing selected and false.
  bool SelectByName(const std::string& name);
  // The on-disk paths of the selected items (a scrambled file's own name,
  // a link itself); folders left out when asked. The count added.
  int32_t CollectSelectedPaths(std::vector<std::string>* out, bool skipFolders);
  // The lookup keys of the selected items.
  void CollectSelectedNames(std::vector<std::string>* out);

  // The item whose comment cell holds the list-view client point (its cell,
  // 2 pixels in on either side, in rect); -1 outside or without the column.
  int32_t HitTestCommentCell(plat::Point point, plat::Rect* rect);
  // A click with one item selected in details view: on that item's comment
  // cell the comment edit opens; on another item's comment cell that item
  // alone is selected. True when the click was taken.
  bool OnClick(plat::Point point);

  // Renaming in place. The edit begins only with one item selected and
  // keeps the folder watch suspended until it ends. A new name goes through
  // SetNameOf within the folder (no "/", ".", "..", "" or NUL, never over an
  // existing name); a refusal starts the edit again on the old name. A
  // scrambled file keeps its extension and its scrambled suffix: another
  // extension is refused with a message. True when the item takes the text.
  bool OnBeginLabelEdit(int32_t item);
  bool OnEndLabelEdit(int32_t item, const char* text);
  bool IsEditingLabel() const { return labelEditing_; }
  // Selects the item of the path and starts editing its label.
  void SelectAndRename(const std::string& path);
  static constexpr const char* kScrambledRenameMessage = "スクランブルされている画像の拡張子の変更はできません。";
  static constexpr const char* kRenameCaption = "名前の変更";

  // Verbs on the selection, all with explicit paths (the process's current
  // folder is never changed): "cut" and "copy" put the selected files on
  // the clipboard (a cut marks them), "paste" copies the clipboard's files
  // into the folder (moves them after our own cut), "delete" moves the
  // selected items to the trash. True when the verb was carried out.
  virtual bool InvokeVerb(const std::string& verb);
  // Cut marks on the selected items (cut) or on none; the list listens to
  // the clipboard while items are marked.
  void MarkCutItems(bool cut) override;
  // The clipboard changed: the marks stay only while it still holds
  // exactly the marked files from our own cut.
  void OnClipboardChange();
  int32_t CutCount() const;

  // The view commands (offsets 0..7: line up, by name, pixel count, size,
  // type, date, auto-arrange, refresh) added from the first number: the
  // arrange submenu at the top, refresh right after the context menu's
  // "properties" and only when it has one. The count used (8, or 7
  // without refresh); 0 while another view menu is open.
  int32_t AddViewMenuItems(plat::Menu& menu, uint32_t first);
  int32_t AddViewMenuItems(QonNContextMenu& menu, uint32_t first);
  void ExecuteViewMenuItem(int32_t offset);
  // The background menu: the context menu of the listed folder's own item
  // (paste into it, Send To, properties), without link, delete, open, cut,
  // copy and rename, with New (a folder from kFirstOwnCommand, then the
  // new-file entries) before "properties" and the view commands from
  // kFirstOwnCommand + 1. A folder that is no item of a parent (a virtual
  // folder, "/") has the view commands alone.
  std::unique_ptr<QonNContextMenu> BuildBackgroundMenu();
  // Runs a command of the background menu (the menu's own commands need
  // it); a new folder shows up with its label in edit mode. False for an
  // unknown command or one not carried out.
  bool ExecuteBackgroundCommand(uint32_t command);
  bool ExecuteBackgroundCommand(uint32_t command, QonNContextMenu* menu);
  // The owner's commands on the context menus: the hook adds its items
  // (numbers from kFirstOwnerCommand) to a menu about to be shown; a chosen
  // one goes to ownerMenuWindow as code 13 with its number, and after every
  // menu the hook saw, code 14 follows.
  std::function<void(plat::Menu& menu, uint32_t first)> ownerMenuHook;
  plat::WindowHandle ownerMenuWindow;
  static constexpr uint32_t kFirstOwnerCommand = 0x3000;
  // The item menu over the selection: open, cut, copy, delete, rename.
  plat::MenuPtr BuildItemMenu();
  bool ExecuteItemCommand(uint32_t command);
  // A right click at the list-view client point: nothing while a label is
  // edited; the item menu on an item, else the background menu.
  void OnRightClick(plat::Point point);
  enum : uint32_t { kOpenCommand = 0x10, kCutCommand = 0x11, kCopyCommand = 0x12, kDeleteCommand = 0x13,
                    kRenameCommand = 0x14 };
  static constexpr uint32_t kFirstOwnCommand = 0x2000;
  // The background menu's new-file entries (the registry store's).
  static constexpr uint32_t kFirstNewFileCommand = 0x2101;
  // The context menu of the selected items (open, Send To, cut, copy,
  // link, delete, rename, properties) at the screen point.
  void OnItemContextMenu(int32_t item, plat::Point screen);
  static constexpr uint32_t kPasteCommand = 0x18;
  static constexpr const char* kNewFolderName = "新しいﾌｫﾙﾀﾞ";
  static constexpr const char* kOpenExecutableQuestion = "このファイルはプログラムです。開きますか？";

  // Auto-scroll while something is dragged over the list: a drag-over at a
  // point in a 22-pixel edge zone of the list view's client area (half the
  // size when smaller) sets the directions and arms the one-shot timer;
  // its tick scrolls one item height (at least 32 pixels) or one item width
  // (at least 64) per direction.
  static constexpr uintptr_t kAutoScrollTimer = 4665;
  static constexpr uint32_t kAutoScrollMs = 150;
  void DragOverScroll(plat::Point client);
  void OnAutoScrollTimer();
  void StopAutoScroll();
  uint32_t AutoScrollDirections() const { return scrollDirections_; }

  // Drops on the list: the folder item under a list-view client point, else
  // the listed folder ("" for a virtual folder). A drop goes through the
  // window's drop menu (right button) or its default effect and is carried
  // out after the drag (code 57); no move is offered into the files' own
  // folder.
  std::string GetDropTarget(uint32_t allowedEffects, int32_t x, int32_t y) override;
  QonNDropFilename& DropTarget() { return dropTarget_; }
  // The effects a drag of the selection allows: with an item outside the
  // file system selected (the computer) no copy, flag 1 and the link as
  // default; else the effects as given, flag 0.
  uint32_t GetDropEffect(uint32_t effects, uint32_t* flag, uint32_t* defaultEffect);
  // A drag over the list-view client point: the effects there (0 for a
  // virtual folder); a folder item under it is drop-highlighted, nothing
  // else is.
  uint32_t OnDragOverItem(int32_t x, int32_t y);
  // The drop-highlighted item (it follows its record through rescans); -1.
  int32_t DropHighlightItem();
  // The drag left or dropped: no highlight, no auto-scroll.
  void EndDragFeedback();
  // The list's own drag from the list-view client point (StartDrag brackets
  // its drag loop with these). Its items dropped on the listed folder: a
  // left drop moves only their icons; a right drop asks move (the
  // default), copy, shortcut or cancel, and a copy or shortcut is carried
  // out after the drag (code 57; copies take " (n)" names).
  void BeginOwnDrag(plat::Point client);
  void EndOwnDrag();
  // Drags the selected items out from the list-view client point (the
  // cursor's without one; copy, move and link allowed; the right button
  // when asked): the effect carried out.
  uint32_t StartDrag(bool rightButton, const plat::Point* start = nullptr);
  // The data a drag of the selection carries: both file lists, the item-id
  // array (the folder, then the items relative to it), the effects, and
  // the outline relative to the point: one item's picture with the point
  // as hot spot, or each item's icon and a band through its label. Null
  // without a selection.
  std::unique_ptr<plat::DataObject> CreateSelectionData(plat::Point client);
  bool AutoScrollArmed() const { return scrollTimer_; }

  // Sorting: key 0 name, 1 pixel count, 2 size, 3 type, 4 time. The same
  // key again (without force) turns its direction round.
  void SortBy(int32_t key, bool force);
  // Sorts the items by CompareRecords with the present key.
  void SortItems();
  // A click on the header of the column of that sub-item (kind): 0 to 4 sort.
  void OnColumnClick(int32_t subItem);
  // Folders first, then by the sort key, then by name; turned round for a
  // descending key.
  using QonNFileWnd3::CompareRecords;

  // Attribute bits asked of an enumerated item.
  static constexpr uint32_t kItemFileSystem = 0x40000000u;
  static constexpr uint32_t kItemFolder = 0x20000000u;
  static constexpr uint32_t kItemLink = 0x00010000u;

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
  bool PreTranslateMessage(plat::Message& m) override;

private:
  struct Entry {
    std::string path;  // on disk
    std::string name;
  };
  // The accepted entries of the folder, in name order.
  bool EnumerateFolder(std::vector<Entry>* out);
  int32_t AddFileItem(const std::string& path, const std::string& name, bool addedByPath);
  int32_t AddVirtualItem(const std::string& name);
  bool ReadStatus(QonNFileList3Item* record, struct stat* st, bool* link);
  void ApplyStatus(QonNFileList3Item* record, const struct stat& st, bool link);
  void ApplyViewMode(bool force);
  void ReadColumnWidths();
  void RemoveItem(int32_t index);
  void ResetCell(int32_t index, int32_t kind);
  void OnGetDispInfo(plat::LvDispInfo* info);
  void SendCounts();
  void SendSelection();
  void CancelComment();
  void MakeImages();
  void MakeOverlayImages();
  int32_t ColumnOfKind(int32_t kind) const;
  bool IsDetails() const { return viewMode_ == 5; }

  QonNListCtrl list_;
  QonNDropFilename dropTarget_;
  std::unique_ptr<QonNNewObjectMenu> newMenu_;
  bool viewMenuOpen_ = false;  // a menu with the view commands is tracked
  void AddOwnerCommands(plat::Menu& menu);
  // Code 13 for an owner's command (true), none for another.
  bool SendOwnerCommand(uint32_t command);
  void EndOwnerMenu();
  int32_t AddViewMenu(plat::Menu& menu, uint32_t first, const QonNContextMenu* context);
  void SetUpDropTarget();
  std::unique_ptr<plat::ImageList> overlayImages_;
  std::unique_ptr<plat::ImageList> markImages_;
  std::unique_ptr<plat::ImageList> smallImages_;
  std::unique_ptr<plat::ImageList> largeImages_;
  QonNEditWnd edit_;
  QonNMFolderUpdate description_;
  std::string folder_;
  bool created_ = false;
  bool showsDesktop_ = false;
  bool virtualFolder_ = false;
  int32_t viewMode_ = 2;
  int32_t appliedMode_ = -1;
  int32_t listTextWidth_ = 100;
  bool arrangedOnce_[6] = {};
  std::vector<Column> columns_;
  int32_t commentColumnIndex_ = -1;
  std::string textBuffer_;
  QonNMultiFile snapshot_;
  QonNFileListCounts counts_;
  int32_t commentItem_ = -1;
  bool selectAllLatch_ = false;
  uint32_t scrollDirections_ = 0;  // 1 up, 2 down, 4 left, 8 right
  const QonNFileList3Item* dropHighlight_ = nullptr;
  int32_t ItemOfRecord(const QonNFileList3Item* record);
  void AddItemIdArray(const std::vector<int32_t>& items, plat::DataObject* data);
  bool ownDrag_ = false;
  plat::Point ownDragStart_;
  plat::Point ownDragOrigin_;
  // A drop on the list (list-view client point): the list's own items on
  // its folder are placed there (or copied by the menu), any other drop
  // goes through the window's drop menu. The effect carried out.
  uint32_t DoDrop(uint32_t defaultEffect, uint32_t allowed, int32_t x, int32_t y, const std::vector<std::string>& paths,
                  uint32_t keyState);
  uint32_t DropOnOwnFolder(uint32_t allowed, int32_t x, int32_t y, const std::vector<std::string>& paths,
                           uint32_t keyState);
  void SetDropHighlight(int32_t item);
  bool scrollTimer_ = false;
  bool clipboardListening_ = false;
  bool labelEditing_ = false;
  std::string renameSource_;
  std::string newItemName_;
  void RestartLabelEdit(int32_t item);
  // A renamed file's image-information and group entries follow it.
  void MoveSideEntries(const std::string& source, const std::string& target);
  void SendSnapshot();

  plat::FolderWatch watch_;
  QonNFolderWatchThread3 watchThread_;
  bool watchOpen_ = false;

  int64_t exifReads_ = 0;
  int64_t sizeProbes_ = 0;
  int64_t statusReads_ = 0;
  int64_t enumerations_ = 0;
};
