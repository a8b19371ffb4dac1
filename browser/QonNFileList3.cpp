// The file list a photographer browses.
#include "browser/QonNFileList3.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "QonBasicLibs/QonY/QonYOwnImageFile.h"
#include "QonBasicLibs/metadata/QonZExifDisplayTexts.h"
#include "QonBasicLibs/metadata/QonZExifValues.h"
#include "QonBasicLibs/metadata/QonZExposureTime.h"
#include "QonBasicLibs/metadata/QonZScrambledFile.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "browser/QonNBrowserDefs.h"
#include "browser/QonNFileProbe.h"
#include "browser/QonNImageFunctions.h"
#include "browser/QonNImageMgr.h"
#include "browser/QonNScrambledPath.h"
#include "browser/QonNShellNamespace.h"
#include "browser/QonNShellOps.h"
#include "imaging/elements/QonXImageElement.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "ui/Bitmap.h"
#include "ui/Clipboard.h"
#include "ui/ControlMessages.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/WindowMessages.h"

namespace {

// One row of the column table. Kind says what the column shows and doubles as the list's sub-item
// number, while the row's place in the table is its display position. The two differ towards the
// end: kind 10 stands at position 8. Format 1 aligns to the right.
struct ColumnSpec {
  int32_t kind;
  int32_t width;
  int32_t format;
};
// Position order of the detail columns.
constexpr ColumnSpec kColumnTable[13] = {
    {0, 100, 0}, {1, 100, 0}, {2, 50, 1}, {3, 50, 0}, {4, 200, 0}, {5, 50, 1}, {6, 100, 0},
    {7, 80, 0},  {10, 60, 1}, {12, 40, 0}, {8, 75, 0}, {9, 50, 0},  {11, 300, 0},
};

plat::FolderWatch* GetListWatch(void* argument) { return static_cast<plat::FolderWatch*>(argument); }

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The test for a trailing slash keeps the root folder right: "/" and "a" give "/a", not "//a". An
// empty folder gives the bare name.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// "/a//" becomes "/a", while "/" alone stays, because the loop stops at one character. Folder
// comparisons in this class rely on both sides having passed through here.
std::string TrimSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool IsTrashName(const std::string& name) {
  return name == ".Trash" || name.rfind(".Trash-", 0) == 0 || name == ".local/share/Trash";
}

// The folder time rule: the earlier of creation and last write when the
// creation time is known.
int64_t FolderTime(const struct stat& st) {
  const int64_t write = int64_t(st.st_mtime);
  const int64_t change = int64_t(st.st_ctime);
  return change > 0 && change < write ? change : write;
}

// Attribute word of a status: 1 read-only (no write permission for us),
// 2 hidden (a dot name), 0x10 folder, 0x20 archive (every regular file).
uint16_t AttributesOf(const std::string& path, const struct stat& st) {
  // For a link the name is the link's own, but the mode comes from its target whenever the target
  // can be read. A writable folder named ".x" gets 0x02 | 0x10 = 0x12; AttributeText has no letter
  // for 0x10 and shows just "H".
  uint16_t a = 0;
  // Read-only: no write bit at all (root may write anything), or none for us.
  if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) || access(path.c_str(), W_OK) != 0) a |= 0x01;
  const std::string name = NameOf(path);
  if (!name.empty() && name[0] == '.') a |= 0x02;
  if (S_ISDIR(st.st_mode)) a |= 0x10;
  if (S_ISREG(st.st_mode)) a |= 0x20;
  return a;
}

const char* const kBuiltInImageExtensions[] = {
    "jpg", "jpeg", "jpe", "jfif", "tif", "tiff", "png", "bmp", "crw", "cr2", "nef", "orf", "pef", "dng", "raf", "mrw",
    "srf", "arw", "raw", "$qons1",
};

}  // namespace

QonNFileList3::QonNFileList3() {
  imageInfoEnabled = true;
  // The thread gets the address of watch_ and fetches the watch through GetListWatch, so this
  // object must outlive the thread. The destructor ends it for that reason.
  watchThread_.SetHandleGetter(&GetListWatch, &watch_);
  // getenv may return null, and building a std::string from null is undefined, hence the test.
  desktopFolder = GetXdgDesktopFolder(getenv("HOME") ? getenv("HOME") : "");
}

QonNFileList3::~QonNFileList3() {
  if (clipboardListening_ && IsAlive()) plat::RemoveClipboardFormatListener(Handle());
  StopFolderWatch(true);
  watchThread_.EndThread();
  // The items go while this window still exists, because the records are freed in WindowProc's
  // answer to the delete notification. Destroying the window first would leave nobody to free
  // them.
  if (list_.IsAlive()) list_.DeleteAllItems();
  if (IsAlive()) DestroyWindow();
}

// Leaving out the comment column moves all later columns one place to the left, so code must look
// a column up with ColumnOfKind and not by its table position. The heading is still asked for by
// table position, which is why p is passed and not the size of columns_.
bool QonNFileList3::BuildColumns() {
  columns_.clear();
  for (int32_t p = 0; p < 13; ++p) {
    const ColumnSpec& s = kColumnTable[p];
    if (s.kind == 6 && !commentColumn) continue;
    Column c;
    c.kind = s.kind;
    c.width = s.width;
    c.format = s.format;
    c.heading = s.kind == 4 ? "撮影日時" : s.kind == 6 ? "コメント" : QonNColumnTitle(p);
    columns_.push_back(c);
  }
  return true;
}

void QonNFileList3::MakeImages() {
  // Plain pictures in place of the system's icons: a folder, a file, a
  // picture and the computer, each a filled shape of its own colour.
  const plat::ColorRef colours[4] = {plat::Rgb(230, 190, 60), plat::Rgb(200, 200, 200), plat::Rgb(70, 140, 220),
                                     plat::Rgb(90, 90, 110)};
  for (auto* list : {smallImages_.get(), largeImages_.get()}) {
    if (!list) continue;
    const int32_t side = list->Width();
    for (plat::ColorRef c : colours) {
      auto b = plat::Bitmap::CreateSection(side, side, 32);
      if (!b) continue;
      for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
          // For a side of 16 the shape covers x from 1 to 14 and y from 2 to 14, with a dark line
          // one pixel wide on its border.
          const bool edge = x == 1 || y == 2 || x == side - 2 || y == side - 2;
          const bool inside = x >= 1 && x <= side - 2 && y >= 2 && y <= side - 2;
          b->SetPixel(x, y, inside ? (edge ? plat::Rgb(60, 60, 60) : c) : plat::Rgb(255, 255, 255));
        }
      // White is the mask colour, so everything outside the shape turns transparent. None of the
      // fill colours may therefore be pure white. The order of adding gives each picture its
      // index, which the constants used in GetItemImage have to match.
      list->AddMasked(*b, plat::Rgb(255, 255, 255));
    }
  }
}

bool QonNFileList3::Create(const plat::Rect& rect, plat::WindowHandle parent, int32_t id) {
  if (!plat::Window::Create(0, "", plat::kWsChild | plat::kWsVisible, rect, parent, id)) return false;
  BuildColumns();
  uint32_t style = plat::kWsChild | plat::kWsVisible | plat::kLvsReport | plat::kLvsShowSelAlways | plat::kLvsAutoArrange;
  if (!multipleSelection) style |= plat::kLvsSingleSel;
  if (editableLabels) style |= plat::kLvsEditLabels;
  const plat::Rect client = GetClientRect();
  if (!list_.Create(0, "", style, plat::Rect{0, 0, client.Width(), client.Height()}, Handle(),
                    kListId))
    return false;
  smallImages_ = plat::ImageList::Create(16, 16, plat::kIlcColor32 | plat::kIlcMask, 0, 10);
  largeImages_ = plat::ImageList::Create(32, 32, plat::kIlcColor32 | plat::kIlcMask, 0, 10);
  if (smallImages_) smallImages_->SetBkColor(plat::Rgb(255, 255, 255));
  if (largeImages_) largeImages_->SetBkColor(plat::Rgb(255, 255, 255));
  MakeImages();
  MakeOverlayImages();
  list_.owner = this;
  list_.SetImageList(largeImages_.get(), plat::kLvsilNormal);
  for (size_t i = 0; i < columns_.size(); ++i) {
    plat::LvColumn c;
    c.mask = plat::kLvcfFormat | plat::kLvcfWidth | plat::kLvcfText | plat::kLvcfSubItem;
    c.format = columns_[i].format ? plat::kLvcfmtRight : plat::kLvcfmtLeft;
    c.width = columns_[i].width;
    c.text = columns_[i].heading;
    // The sub-item carries the kind, not the position. GetItemText can therefore switch on it
    // directly, whichever columns were left out.
    c.subItem = columns_[i].kind;
    list_.InsertColumn(int32_t(i), c);
  }
  // The first fill runs before created_ is set. SetViewMode reads column widths back from the
  // control only once that flag is true, so the widths of columns_ count until then.
  FillList();
  created_ = true;
  SetUpDropTarget();
  edit_.Create(plat::Rect{0, 0, 100, 100}, "", this, kEditId);
  edit_.SetMode(QonNEditWnd::kCommentMode);
  // The edit starts with the limit for file names; comments have their own, so it is replaced
  // here. The rectangle given at creation does not matter, since BeginEdit places the edit over a
  // cell each time.
  edit_.SendMessage(plat::kEmLimitText, kCommentLimit, 0);
  return true;
}

// ---- folders -----------------------------------------------------------------

void QonNFileList3::ChangeFolder(const QonNMFolderUpdate& description) {
  // The description is copied first, so that SetFolder finds it naming the same folder and keeps
  // it instead of building one from the path. The desktop and virtual flags are also set here,
  // because SetFolder returns at once when the folder is the one already shown.
  description_.Set(&description);
  const std::string path = TrimSlash(description_.path);
  showsDesktop_ = !desktopFolder.empty() && path == TrimSlash(desktopFolder);
  virtualFolder_ = !IsFileSystemPath(path);
  edit_.CancelIfEditing();
  SetFolder(path, false);
}

bool QonNFileList3::SetFolder(const std::string& path, bool force) {
  const std::string folder = TrimSlash(path);
  if (!force && folder == folder_) return false;
  QonNFileWnd3::SetFolder(folder, true);
  folder_ = folder;
  // A description that already names this folder is kept with all it holds. Otherwise one is built
  // from the path, and when that fails the path alone is filled in.
  if (description_.path != folder) {
    QonNMFolderUpdate d;
    if (!d.SetFromPath(folder)) d.path = folder;
    description_.Set(&d);
  }
  showsDesktop_ = !desktopFolder.empty() && folder_ == TrimSlash(desktopFolder);
  virtualFolder_ = !IsFileSystemPath(folder_);
  edit_.CancelIfEditing();
  // Before Create has run there is no list to fill, so just the fields change. Create then fills
  // the list from them.
  if (IsAlive() && list_.IsAlive()) {
    FillList();
    InvalidateRect(nullptr, true);
  }
  return true;
}

bool QonNFileList3::IsImageFile(const std::string& path) {
  std::string extension;
  bool image = IsSupportedImageFile(path, nullptr, &extension);
  extension = QonNExtensionOf(path);
  for (const char* e : kBuiltInImageExtensions)
    if (!image && strcasecmp(e, extension.c_str()) == 0) image = true;
  // A scrambled image counts only when its header reads with the access
  // text (the key check and the block sizes against the file's length).
  int32_t kind = 0;
  std::string inner;
  // The header check is made for scrambled kind 1 and only while an access text is set. Without
  // one, the extension alone decides.
  if (image && hasScrambleText && StripScrambledExtension(path, &kind, &inner) && kind == 1) {
    QonZScrambleKey key;
    SetHashedName(&key, scrambleText.c_str());
    image = ReadScrambledFileInfo(key, path.c_str(), nullptr, nullptr, nullptr) == 0;
  }
  return image;
}

bool QonNFileList3::AcceptFileName(const std::string& path) {
  const std::string name = NameOf(path);
  // The folder's side files never show, whatever their kind.
  if (strncasecmp(name.c_str(), "$ImgInfo.", 9) == 0) return false;
  if (strcasecmp(name.c_str(), "$qonfldr.fld") == 0) return false;
  if (IsTrashName(name)) return false;
  if (hiddenMode == 2 && QonNIsSystemExtension(name)) return false;
  return true;
}

bool QonNFileList3::AcceptItem(uint32_t attributes, const std::string& path, bool* isImage) {
  *isImage = false;
  const uint32_t f = GetContentFilter();
  // The link test comes first, so a link to a folder or to a picture obeys the shortcut bit alone.
  // It also leaves isImage false, which means that a linked picture gets no pixel count and no
  // Exif texts.
  if (attributes & kItemLink) return (f & kListShortcuts) != 0;
  if (attributes & kItemFolder) {
    if (attributes & kItemFileSystem) return (f & kListFolders) != 0;
    return (f & kListNonFileSystem) != 0;
  }
  if (attributes & kItemFileSystem) {
    if (!(f & kListFiles)) return false;
    // This bit narrows the files already let in by kListFiles; on its own it admits nothing.
    // Without it files of every sort are listed, and isImage still tells pictures apart.
    if (f & kListImagesOnly) {
      if (!IsImageFile(path)) return false;
      *isImage = true;
      return true;
    }
    *isImage = IsImageFile(path);
    return true;
  }
  return (f & kListNonFileSystem) != 0;
}

bool QonNFileList3::EnumerateFolder(std::vector<Entry>* out) {
  out->clear();
  listTextWidth_ = std::max(listTextWidth_, 100);
  // False means the folder could not be opened, which callers must keep apart from an empty
  // folder, where the answer is true and out is empty.
  DIR* d = opendir(folder_.c_str());
  if (!d) return false;
  ++enumerations_;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (hiddenMode == 2 && name[0] == '.') continue;  // left out by the enumeration
    const std::string path = JoinPath(folder_, name);
    if (!AcceptFileName(path)) continue;
    out->push_back(Entry{path, name});
  }
  closedir(d);
  // readdir promises no order. Sorting by name bytes makes the order of insertion repeatable; the
  // order the user sees comes later from SortItems.
  std::sort(out->begin(), out->end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return true;
}

// lstat looks at the entry itself and tells whether it is a link, then stat fetches the target's
// status. False means that the entry is gone; a link whose target is missing still succeeds.
bool QonNFileList3::ReadStatus(QonNFileList3Item* record, struct stat* st, bool* link) {
  ++statusReads_;
  struct stat own;
  if (lstat(record->ownPath.c_str(), &own) != 0) return false;
  *link = S_ISLNK(own.st_mode);
  if (!*link) {
    *st = own;
    return true;
  }
  if (stat(record->ownPath.c_str(), st) != 0) *st = own;  // a dangling link shows as itself
  return true;
}

void QonNFileList3::ApplyStatus(QonNFileList3Item* record, const struct stat& st, bool link) {
  record->attributes = AttributesOf(record->ownPath, st);
  if (S_ISDIR(st.st_mode)) {
    record->flags |= kQonNFileFolder;
    record->fileTime = FolderTime(st);
    record->fileSize = 0;
  } else {
    record->fileTime = int64_t(st.st_mtime);
    record->fileSize = uint64_t(st.st_size);
  }
  if (link) record->flags |= kQonNListShortcut;
}

// Builds the record, fills it from one status reading and appends it as the last row; the caller
// sorts afterwards. The answer is the row, or -1 when the entry has vanished, is filtered out or
// cannot be inserted. Once inserted, the record belongs to the row and is freed through the delete
// notification.
int32_t QonNFileList3::AddFileItem(const std::string& path, const std::string& name, bool addedByPath) {
  struct stat own;
  ++statusReads_;
  if (lstat(path.c_str(), &own) != 0) return -1;
  const bool link = S_ISLNK(own.st_mode);
  struct stat st = own;
  if (link && stat(path.c_str(), &st) != 0) st = own;
  uint32_t attributes = kItemFileSystem;
  if (link) attributes |= kItemLink;
  if (S_ISDIR(st.st_mode)) attributes |= kItemFolder;
  bool isImage = false;
  if (!AcceptItem(attributes, link ? path : path, &isImage)) return -1;
  // Mode 1 drops dot names here. In mode 2 EnumerateFolder has already left them out.
  if (hiddenMode == 1 && !name.empty() && name[0] == '.') return -1;
  // A folder named like the folder file never shows (nor a file of it).
  auto* record = new QonNFileList3Item;
  record->ownPath = path;
  // The folder is cut off by length, so path must end with name: "/a/b.jpg" with "b.jpg" leaves
  // "/a/", which is trimmed to "/a" and gets its slash back.
  record->folderText = addedByPath ? TrimSlash(path.substr(0, path.size() - name.size())) + "/" : folder_ + "/";
  if (addedByPath) record->flags |= kQonNListAddedByPath;
  if (link) {
    // For a link, path becomes the resolved target, so reading Exif or size opens the real file,
    // while ownPath keeps the entry in this folder for status checks and matching. realpath
    // allocates its answer, hence the free, which accepts null. A dangling link keeps its own
    // path.
    char* target = realpath(path.c_str(), nullptr);
    record->path = target ? target : path;
    free(target);
  } else {
    record->path = path;
  }
  record->sourcePath = QonNFileData::LookupKey(path);
  int32_t scrambleKind = 0;
  record->name = NameOf(GetUnscrambledName(name, &scrambleKind));
  if (scrambleKind) {
    record->flags |= kQonNListScrambled;
    record->scrambled = scrambleKind;
  }
  ApplyStatus(record, st, link);
  ApplyGroupEntry(record, name);
  record->isImage = isImage ? 1 : 0;
  if (IsOwnImageFileExtension(QonNExtensionOf(name).c_str())) record->flags |= kQonNFileOwnTiledImage;
  ++counts_.items;
  if (record->flags & kQonNFileFolder) ++counts_.folders;
  if (isImage) ++counts_.images;
  plat::LvItem item;
  item.mask = plat::kLvifText | plat::kLvifImage | plat::kLvifParam | plat::kLvifState;
  item.item = list_.GetItemCount();
  // Text and picture are left to callbacks, so a cell's slow values, such as its Exif, are fetched
  // when the control asks for that cell and not while the folder fills.
  item.text = plat::kTextCallback;
  item.image = plat::kImageCallback;
  item.lParam = plat::LParam(record);
  item.state = link ? plat::IndexToOverlayMask(2) : 0;
  item.stateMask = plat::kLvisOverlayMask;
  const int32_t index = list_.InsertItem(item);
  if (index < 0) {
    delete record;
    return -1;
  }
  for (const Column& c : columns_)
    if (c.kind != 0) list_.SetItemText(index, c.kind, plat::kTextCallback);
  return index;
}

int32_t QonNFileList3::AddVirtualItem(const std::string& name) {
  if (!(GetContentFilter() & kListNonFileSystem)) return -1;
  auto* record = new QonNFileList3Item;
  record->name = name;
  // A virtual item has no entry on disk: path and key are its lower-cased name, and ownPath stays
  // empty. It carries the folder flag as well, so code that treats virtual items differently must
  // test kQonNListVirtual before kQonNFileFolder.
  record->path = record->sourcePath = QonNFileData::LookupKey(name);
  record->folderText = folder_ + "/";
  record->flags |= kQonNFileFolder | kQonNListVirtual;
  record->fileTime = -1;
  record->isImage = 0;
  ++counts_.items;
  ++counts_.folders;
  plat::LvItem item;
  item.mask = plat::kLvifText | plat::kLvifImage | plat::kLvifParam;
  item.item = list_.GetItemCount();
  item.text = plat::kTextCallback;
  item.image = plat::kImageCallback;
  item.lParam = plat::LParam(record);
  const int32_t index = list_.InsertItem(item);
  if (index < 0) {
    delete record;
    return -1;
  }
  for (const Column& c : columns_)
    if (c.kind != 0) list_.SetItemText(index, c.kind, plat::kTextCallback);
  return index;
}

void QonNFileList3::FillList() {
  if (!list_.IsAlive()) return;
  // The group array and the drop highlight hold pointers to records, and deleting the items frees
  // those records, so both are emptied first.
  groupArray_.clear();
  dropHighlight_ = nullptr;
  list_.DeleteAllItems();
  ReloadGroupData();
  // Each view mode is arranged once per fill. Clearing the marks makes ApplyViewMode do it again
  // for the new items.
  for (bool& b : arrangedOnce_) b = false;
  listTextWidth_ = 100;
  counts_ = QonNFileListCounts{};
  counts_.folder = folder_;
  std::vector<Entry> entries;
  const bool enumerated = !folder_.empty() && EnumerateFolder(&entries);
  // An unreadable folder leaves an empty list. The desktop goes on regardless, because its
  // computer item does not come from the folder.
  if (!enumerated && !showsDesktop_) {
    ApplyViewMode(false);
    StartFolderWatch();
    return;
  }
  // Hidden while it fills; the focus it had comes back with it.
  const bool focused = plat::GetFocus() == list_.Handle();
  list_.ShowWindow(plat::kSwHide);
  // The extra one makes room for the desktop's computer item.
  list_.SetItemCount(int32_t(entries.size()) + 1);
  if (showsDesktop_) AddVirtualItem(VirtualItemName(kQonNVirtualComputer));
  for (const Entry& e : entries) AddFileItem(e.path, e.name, false);
  SortGroupRecords();
  SortItems();
  list_.ShowWindow(plat::kSwShow);
  if (focused && list_.IsAlive() && plat::GetFocus() != list_.Handle()) plat::SetFocus(list_.Handle());
  ApplyViewMode(false);
  StartFolderWatch();
  SendCounts();
}

void QonNFileList3::RemoveItem(int32_t index) {
  QonNFileList3Item* r = RecordAt(index);
  if (r) {
    // The counts are taken from the record, so they must be adjusted before DeleteItem, whose
    // notification frees it.
    --counts_.items;
    if (r->flags & kQonNFileFolder) --counts_.folders;
    if (r->isImage == 1) --counts_.images;
  }
  if (commentItem_ == index) CancelComment();
  list_.DeleteItem(index);
}

void QonNFileList3::ResetCell(int32_t index, int32_t kind) {
  // OnGetDispInfo has the control keep each text it was given. Putting the callback marker back
  // makes the control ask again, and without this a changed value would never show. A kind whose
  // column is left out is skipped.
  if (ColumnOfKind(kind) >= 0) list_.SetItemText(index, kind, plat::kTextCallback);
}

// Works in two passes. The first checks each shown item against the disk, removing those that
// vanished and resetting the cells whose values changed. The second lists the folder and adds
// entries that match no kept item. Rows that stay keep their records, and with them their
// selection and the values already worked out. The answer tells whether a change was noted.
bool QonNFileList3::Rescan(bool editNewItem) {
  // With editNewItem, the item of the new-item name starts its label edit
  // once the rescan has found it.
  const std::string watched = editNewItem ? QonNFileData::LookupKey(NameOf(newItemName_)) : std::string();
  // Cleared before the early returns, so that a rescan which fails does not leave the name behind
  // to open a label edit at some later time.
  if (editNewItem) newItemName_.clear();
  QonNFileList3Item* found = nullptr;
  if (virtualFolder_ || folder_.empty()) return false;
  struct stat folderStatus;
  if (stat(folder_.c_str(), &folderStatus) != 0 || !S_ISDIR(folderStatus.st_mode)) return false;  // gone: items kept
  bool changed = false;
  ReloadGroupData();
  bool added = false;
  std::vector<std::pair<std::string, int32_t>> kept;  // on-disk path, index
  // The index moves on only when the row stays. After a removal the next row slides into the same
  // index.
  for (int32_t i = 0; i < list_.GetItemCount();) {
    QonNFileList3Item* r = RecordAt(i);
    if (!r) {
      ++i;
      continue;
    }
    // Items added by path may lie in another folder and virtual ones have no file, so neither is
    // checked against this folder. They still go into kept.
    if ((r->flags & kQonNListAddedByPath) || (r->flags & kQonNListVirtual)) {
      kept.emplace_back(r->ownPath, i);
      ++i;
      continue;
    }
    struct stat st;
    bool link = false;
    if (!ReadStatus(r, &st, &link)) {
      RemoveItem(i);
      changed = true;
      continue;
    }
    const std::string name = NameOf(r->ownPath);
    if (hiddenMode != 0 && !name.empty() && name[0] == '.') {
      RemoveItem(i);
      changed = true;
      continue;
    }
    ApplyGroupEntry(r, name);
    // ApplyStatus overwrites these three values, so the old ones are saved first for the
    // comparison.
    const int64_t oldTime = r->fileTime;
    const uint64_t oldSize = r->fileSize;
    const uint16_t oldAttributes = r->attributes;
    ApplyStatus(r, st, link);
    bool itemChanged = false;
    if (r->fileTime != oldTime) {
      ResetCell(i, 4);
      ResetCell(i, 1);
      // A right edge of -1 means "size unknown" and makes EnsureImageSize look again. Likewise
      // hasExif at -1 brings about a new Exif reading, and kinds 7 to 12 are the texts drawn from
      // it.
      r->imageRect = QonZRect(0, 0, -1, -1);
      // A rewritten file is probed again when its cells are shown.
      r->SetExif(nullptr, false);
      r->hasExif = -1;
      for (int32_t k = 7; k <= 12; ++k) ResetCell(i, k);
    }
    if (r->attributes != oldAttributes) {
      ResetCell(i, 5);
      itemChanged = true;
    }
    if (r->fileSize != oldSize) {
      ResetCell(i, 2);
      itemChanged = true;
    }
    if (itemChanged) {
      list_.Update(i);
      changed = true;
    }
    kept.emplace_back(r->ownPath, i);
    ++i;
  }
  std::vector<Entry> entries;
  if (!EnumerateFolder(&entries)) {
    SortGroupRecords();
    SendCounts();
    return changed;
  }
  // Renaming one of ten files shows how this works: the first pass drops the old name and keeps
  // nine, the folder still lists ten, and the matching below finds the one to add.
  if (entries.size() > kept.size()) {
    // Matched by the on-disk path first, so names that differ only in case
    // stay one to one; what is left is matched by the lower-cased key.
    std::vector<std::string> exact;
    exact.reserve(kept.size());
    for (const auto& k : kept) exact.push_back(k.first);
    std::sort(exact.begin(), exact.end());
    // Each kept path may be matched once. The marks let the search step past equal paths already
    // taken.
    std::vector<bool> used(exact.size(), false);
    std::vector<const Entry*> unmatched;
    for (const Entry& e : entries) {
      auto it = std::lower_bound(exact.begin(), exact.end(), e.path);
      while (it != exact.end() && *it == e.path && used[size_t(it - exact.begin())]) ++it;
      if (it != exact.end() && *it == e.path) {
        used[size_t(it - exact.begin())] = true;
        continue;
      }
      unmatched.push_back(&e);
    }
    // This second round serves file systems that ignore case. After "IMG.jpg" is renamed to
    // "img.jpg" the old path still answers lstat, so its item was kept; the exact match fails, and
    // the lower-cased key prevents a second item for the same file.
    std::vector<std::string> lower;
    for (size_t k = 0; k < exact.size(); ++k)
      if (!used[k]) lower.push_back(QonNFileData::LookupKey(exact[k]));
    std::sort(lower.begin(), lower.end());
    std::vector<bool> lowerUsed(lower.size(), false);
    for (const Entry* e : unmatched) {
      const std::string key = QonNFileData::LookupKey(e->path);
      auto it = std::lower_bound(lower.begin(), lower.end(), key);
      while (it != lower.end() && *it == key && lowerUsed[size_t(it - lower.begin())]) ++it;
      if (it != lower.end() && *it == key) {
        lowerUsed[size_t(it - lower.begin())] = true;
        continue;
      }
      const int32_t index = AddFileItem(e->path, e->name, false);
      // An entry refused by the filter never becomes an item, so it turns up here on each rescan
      // that gets this far and is refused again.
      if (index < 0) continue;
      added = changed = true;
      // The record is remembered and not its row, because SortItems may move it. The row is looked
      // up again once the order is final.
      if (!watched.empty() && QonNFileData::LookupKey(e->name) == watched) found = RecordAt(index);
    }
  }
  SortGroupRecords();
  // New items take their places in the order (the others keep their
  // selection and texts).
  if (added) SortItems();
  SendCounts();
  if (found) {
    int32_t index = -1;
    for (int32_t i = 0; i < list_.GetItemCount() && index < 0; ++i)
      if (RecordAt(i) == found) index = i;
    if (index >= 0 && editableLabels) {
      SelectOnly(index);
      list_.EnsureVisible(index, false);
      plat::SetFocus(list_.Handle());
      list_.EditLabel(index);
    }
  }
  return changed;
}

// ---- the watch -----------------------------------------------------------------

void QonNFileList3::StartFolderWatch() {
  // An earlier watch is ended first, since watch_ and its thread serve one folder at a time. The
  // watch must be open and the owner set before the thread wakes, because the thread fetches the
  // watch as it starts its pass.
  StopFolderWatch(true);
  if (folder_.empty() || virtualFolder_) return;
  if (!watch_.Open(folder_, plat::kChangeAll)) return;
  watchOpen_ = true;
  watchThread_.SetOwner(Handle());
  if (watchThread_.WaitForIdle(false)) watchThread_.WakeUp();
}

void QonNFileList3::StopFolderWatch(bool stopThread) {
  // The stop is always requested: a thread just woken counts as busy until
  // its pass has run, and that pass must end rather than wait for changes.
  // Once the thread is idle with no pass to come, the watch is closed and a
  // request that no pass took is withdrawn, so it cannot end the next pass.
  if (stopThread) watchThread_.RequestStop();
  // Closing the watch while the thread still waits on it would pull the handle from under it, so
  // the wait comes before Close.
  watchThread_.WaitForIdle(true);
  watch_.Close();
  if (stopThread) watchThread_.ClearStop();
  watchOpen_ = false;
}

void QonNFileList3::SuspendWatch() { ResumeWatch(false, 0); }

bool QonNFileList3::ResumeWatch() { return ResumeWatch(true, 0); }

bool QonNFileList3::ResumeWatch(bool resume, int32_t mode) {
  // While the watch is suspended, a change notification (code 7) is merely noted. The rescan here
  // catches up with the folder once the base class answers true.
  if (!QonNFileWnd3::ResumeWatch(resume, mode)) return false;
  Rescan(false);
  return true;
}

// ---- view modes ------------------------------------------------------------------

int32_t QonNFileList3::ColumnOfKind(int32_t kind) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].kind == kind) return int32_t(i);
  return -1;
}

void QonNFileList3::ReadColumnWidths() {
  for (size_t i = 0; i < columns_.size(); ++i) columns_[i].width = list_.GetColumnWidth(int32_t(i));
}

void QonNFileList3::SetViewMode(int32_t mode) {
  if (mode == viewMode_) return;
  // Widths dragged by the user are saved before leaving the details view, because the other views
  // reuse the width of column 0 for their items and would otherwise destroy it.
  if (created_ && IsDetails()) ReadColumnWidths();
  viewMode_ = mode;
  ApplyViewMode(false);
}

void QonNFileList3::ApplyViewMode(bool force) {
  if (!list_.IsAlive()) return;
  uint32_t type = list_.Style() & plat::kLvsTypeMask;
  int32_t iconSize = 16;
  list_.SetImageList(smallImages_.get(), plat::kLvsilSmall);
  switch (viewMode_) {
    case 2:
      type = plat::kLvsIcon;
      iconSize = 32;
      list_.SetImageList(largeImages_.get(), plat::kLvsilNormal);
      break;
    case 3: type = plat::kLvsSmallIcon; break;
    case 4: type = plat::kLvsList; break;
    case 5: type = plat::kLvsReport; break;
    default: break;
  }
  uint32_t add = type | plat::kLvsShowSelAlways | (editableLabels ? plat::kLvsEditLabels : 0);
  // The view types are values within one field and not separate bits, so the whole field is
  // cleared before the new type is put in. Otherwise bits of the old type could mix with the new.
  uint32_t remove = plat::kLvsTypeMask;
  if (autoArrange)
    add |= plat::kLvsAutoArrange;
  else
    remove |= plat::kLvsAutoArrange;
  if (IsOwnerDrawn() || hasScrambleText) {
    if (IsDetails())
      add |= plat::kLvsOwnerDrawFixed;
    else
      remove |= plat::kLvsOwnerDrawFixed;
  }
  list_.ModifyStyle(remove, add);
  if (viewMode_ != appliedMode_ || force) {
    if (!IsDetails()) {
      // Outside the details view the first column's width is the room for an item: with the
      // starting text width of 100 that is 32 + 100 + 4 = 136 for large icons and 16 + 100 + 4 =
      // 120 for small ones.
      list_.SetColumnWidth(0, iconSize + listTextWidth_ + 4);
      commentColumnIndex_ = -1;
    } else {
      for (size_t i = 0; i < columns_.size(); ++i) list_.SetColumnWidth(int32_t(i), columns_[i].width);
      commentColumnIndex_ = ColumnOfKind(6);
    }
    list_.InvalidateRect(nullptr, true);
  }
  if (viewMode_ >= 0 && viewMode_ < 6 && !arrangedOnce_[viewMode_]) {
    list_.Arrange(plat::kLvaDefault);
    const plat::Rect c = GetClientRect();
    list_.MoveWindow(0, 0, c.Width(), c.Height(), true);
    arrangedOnce_[viewMode_] = true;
  }
  appliedMode_ = viewMode_;
}

void QonNFileList3::SetListFocus() { plat::SetFocus(list_.IsAlive() ? list_.Handle() : Handle()); }

// ---- records and texts ---------------------------------------------------------------

QonNFileList3Item* QonNFileList3::RecordAt(int32_t item) const {
  // Null for a row out of range, so callers can pass an index that may be outdated. The pointer is
  // good until the row is deleted, since the row's deletion frees the record.
  if (item < 0 || item >= list_.GetItemCount()) return nullptr;
  return reinterpret_cast<QonNFileList3Item*>(list_.GetItemData(item));
}

int32_t QonNFileList3::FindItemByPath(const std::string& onDiskPath) const {
  for (int32_t i = 0; i < list_.GetItemCount(); ++i)
    if (RecordAt(i) && RecordAt(i)->ownPath == onDiskPath) return i;
  return -1;
}

std::string QonNFileList3::SizeText(uint64_t bytes, bool shortcut) {
  // Sizes are rounded up, so 1 byte shows as 1KB while an empty file shows 0KB. From 1000 on the
  // thousands are split off and the rest padded to three digits: 1005 gives "1,005KB". There is
  // one comma at most, so 1000000 gives "1000,000KB".
  const uint64_t kb = (bytes + 1023) / 1024;
  char text[48];
  if (kb < 1000)
    std::snprintf(text, sizeof text, shortcut ? "(%lluKB)" : "%lluKB", static_cast<unsigned long long>(kb));
  else
    std::snprintf(text, sizeof text, shortcut ? "(%llu,%03lluKB)" : "%llu,%03lluKB",
                  static_cast<unsigned long long>(kb / 1000), static_cast<unsigned long long>(kb % 1000));
  return text;
}

std::string QonNFileList3::AttributeText(uint32_t a) {
  std::string t;
  if (a & 0x01) t += "R";
  if (a & 0x02) t += "H";
  if (a & 0x04) t += "S";
  if (a & 0x20) t += "A";
  return t;
}

std::string QonNFileList3::FNumberText(double f) {
  // Written as a negated test so that a NaN is refused too. The upper bound keeps the conversions
  // to int32_t in range.
  if (!(f > 0) || f == ExifNoValue || f > 1e6) return "";
  char text[32];
  if (f >= 10)
    std::snprintf(text, sizeof text, "F%d ", int32_t(f));
  else
    std::snprintf(text, sizeof text, "F%d,%d ", int32_t(f), int32_t(f * 10) % 10);
  return text;
}

namespace {

// The Exif display texts are CP932 words; the window layer draws UTF-8.
std::string FromShiftJis(const std::string& cp932) {
  std::u16string wide;
  // When either conversion fails the bytes are returned as they came, so the cell shows something
  // rather than nothing.
  std::string out;
  if (cp932.empty() || !plat::MultiByteToUtf16(plat::kCodePageShiftJis, cp932.data(), cp932.size(), wide) ||
      !plat::Utf16ToMultiByte(plat::kCodePageUtf8, wide.data(), wide.size(), out, nullptr))
    return cp932;
  return out;
}

}  // namespace

std::string QonNFileList3::GetExifText(int32_t kind, QonNFileList3Item* record) {
  QonZTiffExif* exif = record ? record->GetExif() : nullptr;
  if (!exif) return "";
  auto str = [](const QonZStringEx2& s) { return s.GetLength() > 0 ? std::string(s.GetString()) : std::string(); };
  switch (kind) {
    case 7: {
      double f = exif->GetFNumber();
      if (f == ExifNoValue || !(f > 0)) {
        const double av = exif->GetApertureValue();
        // FNumberText cuts after one digit, and the added 0.05 turns that into rounding: a
        // computed 3.97 becomes 4.02 and shows as "F4,0" instead of "F3,9".
        f = av == ExifNoValue ? ExifNoValue : ApertureValueToFNumber(av) + 0.05;
      }
      std::string t = FNumberText(f);
      double seconds = ShutterSpeedValueToExposureTime(exif->GetShutterSpeedValue());
      // The plain exposure time serves as the second choice, when the shutter speed value gives
      // none.
      if (seconds == ExifNoValue) seconds = exif->GetExposureTime();
      if (seconds != ExifNoValue && seconds > 0) t += str(FormatExposureTime(seconds, nullptr, false, QonZStringEx2()));
      return t;
    }
    case 8: return FromShiftJis(str(GetExposureProgramText(exif)));
    case 9: return FromShiftJis(str(GetFlashText(exif)));
    case 10: return str(GetFocalLengthText(exif));
    case 11: {
      QonZStringEx2 model;
      exif->GetModelText(&model, 0);
      return str(model);
    }
    case 12: {
      const int32_t iso = exif->GetIsoSpeedRatings();
      return iso == INT32_MIN ? "" : std::to_string(iso);
    }
    default: return "";
  }
}

std::string QonNFileList3::GetExtraColumnText(int32_t, QonNFileList3Item*) { return ""; }

void QonNFileList3::EnsureKindText(QonNFileList3Item* r) {
  // Virtual items and shortcuts have fixed texts and are tested first. For the rest GetKindText
  // stores its answer in the record, so it is asked once while that text is not empty.
  if (r->flags & kQonNListVirtual)
    r->kindText = "ｼｽﾃﾑﾌｫﾙﾀﾞ";
  else if (r->flags & kQonNListShortcut)
    r->kindText = "ｼｮｰﾄｶｯﾄ";
  else if (r->kindText.empty())
    GetKindText(r, nullptr, nullptr, true, hasScrambleText ? scrambleText.c_str() : nullptr);
}

bool QonNFileList3::HasPixelCount(const QonNFileList3Item* r) {
  return r && !(r->flags & (kQonNFileFolder | kQonNFileOwnTiledImage | kQonNListVirtual)) && r->isImage == 1 &&
         r->listData[0] != 4;
}

void QonNFileList3::EnsureImageSize(QonNFileList3Item* r) {
  // A right edge of 0 or more means the size is known. New records start with -1, and Rescan puts
  // it back when a file's time has changed.
  if (!HasPixelCount(r) || r->imageRect.right >= 0) return;
  // The folder's image information first; it is read and written only when
  // the folder has one already (showing a folder never makes that file).
  const bool info = imageInfoEnabled && (ImageInfoOpen() || FolderHasImageInfo());
  // The element belongs to this function and is deleted on each way out. It stays null when image
  // information is not in use or has nothing for this file.
  QonXImageElement* e = info ? GetImageElement(r->path, r) : nullptr;
  QonZRect known;
  if (e && e->GetImageRect(&known, false, 0) == 0 && known.right > known.left && known.bottom > known.top) {
    r->imageRect = known;
    delete e;
    return;
  }
  ++sizeProbes_;
  GetRecordImageSize(r, nullptr, nullptr, true, hasScrambleText ? scrambleText.c_str() : nullptr);
  // What was measured goes into the image information, so the next listing
  // of the folder measures nothing; an image that cannot be measured is
  // stored all the same, its rectangle unknown.
  if (info && ImageInfoOpen()) {
    if (!e) e = QonNImageMgr::GetOrCreateElement(r->path.c_str(), ImageInfoHandle());
    if (e) {
      if (r->imageRect.right > 0 && r->imageRect.bottom > 0) e->SetImageRect(&r->imageRect);
      StoreImageElement(r->path, e);
    }
  }
  delete e;
}

std::string QonNFileList3::GetComment(const QonNFileList3Item* record) {
  // The comment is the name of the file's image element in the folder's
  // image information; showing it never makes that file.
  if (!record || !imageInfoEnabled || (!ImageInfoOpen() && !FolderHasImageInfo())) return "";
  QonXImageElement* e = GetImageElement(record->path, record);
  // The name is copied into a string of its own before the element that holds it is deleted. An
  // element without a name counts as an empty comment.
  std::string text = e && e->GetName() ? e->GetName() : "";
  delete e;
  return text;
}

bool QonNFileList3::StoreComment(QonNFileList3Item* record, const std::string& text) {
  if (!record || !imageInfoEnabled || !OpenImageInfo(false)) return false;
  QonXImageElement* e = GetImageElement(record->path, record);
  // A file that has no element yet is given one to carry the comment. False means that nothing was
  // stored, and the caller then leaves the cell's text alone.
  if (!e) e = QonNImageMgr::GetOrCreateElement(record->path.c_str(), ImageInfoHandle());
  if (!e) return false;
  e->SetName(text.c_str());
  const bool ok = StoreImageElement(record->path, e);
  delete e;
  return ok;
}

int32_t QonNFileList3::GetItemImage(QonNFileList3Item* record) {
  if (!record) return -1;
  // Virtual items carry the folder flag too, so this test must come first or the computer would be
  // drawn as a folder.
  if (record->flags & kQonNListVirtual) return kImageComputer;
  if (record->flags & kQonNFileFolder) return kImageFolder;
  return record->isImage == 1 ? kImagePicture : kImageFile;
}

bool QonNFileList3::GetNameText(QonNFileList3Item* r) {
  textBuffer_ = r->name;
  // An estimate of 7 pixels per byte, not a measurement: a name of 20 bytes gives 140, and
  // non-ASCII names come out wider than they are. The widest estimate only grows until the next
  // fill resets it, and each growth outside the details view widens the items, for large icons to
  // 32 + 140 + 4 = 176.
  const int32_t width = int32_t(r->name.size()) * 7;
  r->textWidth = width;
  if (width > listTextWidth_) {
    listTextWidth_ = width;
    if (!IsDetails()) list_.SetColumnWidth(0, (viewMode_ == 2 ? 32 : 16) + listTextWidth_ + 4);
  }
  return true;
}

// Leaves the text in textBuffer_, which the next call overwrites, so the caller must copy it at
// once. The values behind a cell are fetched on first need and kept in the record. False means
// that the row has no record.
bool QonNFileList3::GetItemText(plat::LvItem* item) {
  QonNFileList3Item* r = RecordAt(item->item);
  if (!r) return false;
  const int32_t kind = item->subItem;
  const char* access = hasScrambleText ? scrambleText.c_str() : nullptr;
  if (kind == 0) return GetNameText(r);
  const bool virtualItem = (r->flags & kQonNListVirtual) != 0;
  const bool wantsExif = kind == 1 || kind == 4 || (kind >= 7 && kind <= 12);
  if (!virtualItem && wantsExif && r->isImage == 1 && !(r->flags & kQonNFileFolder)) {
    if (r->hasExif == -1) {
      ++exifReads_;
      // For the date, ReadExif decides about the block cache from the kind of drive; for the other
      // columns the cache is off.
      r->ReadExif(access, kind == 4 ? -1 : 0);
    } else if (r->hasExif == 1 && !r->GetExif()) {
      ++exifReads_;
      QonZTiffExif* e = ReadImageMetadata(r->path, access, false);
      r->SetExif(e, true);
      if (!e) r->hasExif = 0;
    }
  }
  switch (kind) {
    case 1:
      textBuffer_.clear();
      if (!HasPixelCount(r)) break;
      EnsureImageSize(r);
      if (r->imageRect.right > 0 && r->imageRect.bottom > 0)
        textBuffer_ = std::to_string(r->imageRect.Width()) + "x" + std::to_string(r->imageRect.bottom - r->imageRect.top);
      break;
    case 2:
      textBuffer_ = (r->flags & kQonNFileFolder) ? "" : SizeText(r->fileSize, (r->flags & kQonNListShortcut) != 0);
      break;
    case 3:
      EnsureKindText(r);
      textBuffer_ = r->kindText;
      break;
    case 4: {
      textBuffer_.clear();
      if (QonZTiffExif* e = r->GetExif()) {
        QonZStringEx2 d = GetShootingDateTimeText(e);
        const std::string date = d.GetLength() > 0 ? d.GetString() : "";
        // The first 19 characters hold date and time, as in "2004/05/06 07:08:09". A shorter text,
        // or one starting with a blank or a zero, falls through to the file's time.
        if (date.size() >= 19 && date[0] != ' ' && date[0] != '0') textBuffer_ = date.substr(0, 19);
      }
      // Virtual items have the time -1, so their cell stays empty.
      if (textBuffer_.empty() && r->fileTime >= 0) {
        const std::time_t t = std::time_t(r->fileTime);
        std::tm local{};
        char text[32];
        if (localtime_r(&t, &local) && std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local)) textBuffer_ = text;
      }
      break;
    }
    case 5: textBuffer_ = AttributeText(r->attributes); break;
    case 6: textBuffer_ = imageInfoEnabled ? GetComment(r) : ""; break;
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: textBuffer_ = GetExifText(kind, r); break;
    default: textBuffer_ = GetExtraColumnText(kind, r); break;
  }
  return true;
}

void QonNFileList3::OnGetDispInfo(plat::LvDispInfo* info) {
  plat::LvItem& item = info->item;
  if (item.mask & plat::kLvifText) {
    if (GetItemText(&item)) {
      // One byte of the buffer is held back for the closing zero: a buffer of 260 takes 259 bytes
      // of text.
      const size_t room = item.textMax > 0 ? size_t(item.textMax) - 1 : 0;
      if (item.text && room > 0) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character. When the cut falls on one, the
        // loop after this line steps back to the start of that character, so no half character
        // reaches the control.
        size_t n = std::min(room, textBuffer_.size());
        while (n > 0 && n < textBuffer_.size() && (uint8_t(textBuffer_[n]) & 0xC0) == 0x80) --n;
        std::copy(textBuffer_.begin(), textBuffer_.begin() + std::ptrdiff_t(n), item.text);
        item.text[n] = 0;
      }
      // This flag asks the control to keep the text and not to ask again. Later changes to the
      // value therefore need ResetCell or SetItemText.
      item.mask |= plat::kLvifDiSetItem;
    }
  }
  if (item.mask & plat::kLvifImage) {
    const int32_t image = GetItemImage(RecordAt(item.item));
    if (image < 0) return;
    item.image = image;
    item.mask |= plat::kLvifDiSetItem;
  }
}

// ---- notifications ------------------------------------------------------------------

void QonNFileList3::SendCounts() {
  counts_.folder = folder_;
  if (auto* parent = plat::Window::FromHandle(GetParent()))
    parent->SendMessage(QonNNotifyMessage(), 4, plat::LParam(&counts_));
}

void QonNFileList3::SendSelection() {
  // The snapshot is rebuilt from the whole selection, unlike in the item-changed handler, which
  // puts in just the one row that changed.
  snapshot_.RemoveAll();
  for (int32_t i = list_.GetNextItem(-1, plat::kLvniSelected); i >= 0; i = list_.GetNextItem(i, plat::kLvniSelected))
    if (QonNFileList3Item* r = RecordAt(i)) snapshot_.AddSelected(r);
  if (auto* parent = plat::Window::FromHandle(GetParent()))
    parent->SendMessage(QonNNotifyMessage(), 6, plat::LParam(&snapshot_));
}

void QonNFileList3::OnDoubleClick(int32_t item) {
  QonNFileList3Item* r = RecordAt(item);
  auto* parent = plat::Window::FromHandle(GetParent());
  if (!r || !parent) return;
  if (!(r->flags & kQonNFileFolder)) {
    // A file opens with the desktop's program (a scrambled one never).
    if (!(r->flags & kQonNListScrambled) && list_.GetSelectedCount() == 1) InvokeVerb("default");
    return;
  }
  // The virtual test precedes the others because such an item has no path to open. A linked folder
  // is reported by its resolved target, an ordinary one as an item list.
  if (r->flags & kQonNListVirtual) {
    parent->SendMessage(QonNNotifyMessage(), 11, plat::LParam(r->name.c_str()));
  } else if (r->flags & kQonNListShortcut) {
    parent->SendMessage(QonNNotifyMessage(), 25, plat::LParam(r->path.c_str()));
  } else {
    uint8_t* id = ParsePathToItemIDList(r->ownPath);
    if (!id) return;
    parent->SendMessage(QonNNotifyMessage(), 65, plat::LParam(id));
    // The list is freed as soon as the call returns, so the parent has to copy whatever it wants
    // to keep.
    FreeItemIDList(id);
  }
}

bool QonNFileList3::BeginCommentEdit(int32_t item) {
  const int32_t column = ColumnOfKind(6);
  if (!IsDetails() || column < 0 || !RecordAt(item)) return false;
  plat::Rect row;
  if (!list_.GetItemRect(item, &row, plat::kLvirBounds)) return false;
  int32_t left = row.left;
  // The widths of the columns before the comment are added up: at the table's widths that is 100 +
  // 100 + 50 + 50 + 200 + 50 = 550 from the row's left edge. The point then goes through screen
  // coordinates, because the edit is a child of this window and not of the list.
  for (int32_t c = 0; c < column; ++c) left += list_.GetColumnWidth(c);
  const plat::Point topLeft = ScreenToClient(list_.ClientToScreen({left, row.top}));
  const plat::Rect cell{topLeft.x, topLeft.y, topLeft.x + list_.GetColumnWidth(column), topLeft.y + row.Height()};
  // Set before the edit opens, since the commit message (code 9) carries the text alone and this
  // index says which row it is for.
  commentItem_ = item;
  edit_.BeginEdit(cell, GetComment(RecordAt(item)));
  return true;
}

void QonNFileList3::CancelComment() {
  // Cleared first, so that the outcome message sent by the cancel finds no row to write to.
  commentItem_ = -1;
  edit_.CancelIfEditing();
}

bool QonNFileList3::PreTranslateMessage(plat::Message& m) {
  if ((m.message == plat::kWmKeyDown || m.message == plat::kWmKeyUp) && (m.wParam == 'A' || m.wParam == 'a') &&
      m.window == list_.Handle()) {
    if (m.message == plat::kWmKeyUp && selectAllLatch_) {
      selectAllLatch_ = false;
      return true;
    }
    const bool control = (uint16_t(plat::GetAsyncKeyState(plat::kVkControl)) & 0x8000) != 0;
    if (m.message == plat::kWmKeyDown && control && !edit_.IsEditing() && !labelEditing_) {
      if (!selectAllLatch_) {
        // Holding the keys down repeats the key-down message, and the latch makes the selection
        // happen once until A is released. It also silences the item-changed handler, so selecting
        // a thousand rows sends one snapshot and not a thousand.
        selectAllLatch_ = true;
        SelectAll();
        SendSnapshot();
      }
      return true;
    }
  }
  return plat::Window::PreTranslateMessage(m);
}

plat::LResult QonNFileList3::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  // The focus given to the frame (a dialog's Tab reaching it) goes on to
  // the list inside.
  if (message == plat::kWmSetFocus && list_.IsAlive()) {
    plat::SetFocus(list_.Handle());
    return 0;
  }
  if (message == QonNNotifyMessage()) {
    switch (int32_t(w)) {
      case 7:
        if (watchSuspendCount_ == 0 && watchActive_)
          Rescan(false);
        else
          NoteFolderChange();
        return 0;
      case 9: {
        // A cancelled edit sends 0 as its text, and then nothing is stored. After a commit the
        // cell takes the new text only if storing it worked. Either way the row is forgotten.
        if (commentItem_ >= 0 && l) {
          const std::string text = reinterpret_cast<const char*>(l);
          if (StoreComment(RecordAt(commentItem_), text)) list_.SetItemText(commentItem_, 6, text.c_str());
        }
        commentItem_ = -1;
        return 0;
      }
      case 26: SetFolder(folder_, true); return 0;
      case kRestartLabelEditCode:
        // Rows may have come or gone since the index was taken, so it is checked against the
        // present count.
        if (int32_t(l) >= 0 && int32_t(l) < list_.GetItemCount()) list_.EditLabel(int32_t(l));
        return 0;
      case 56: plat::SetFocus(list_.Handle()); return 0;
      case 61: StopFolderWatch(true); return 0;
      case 62: StartFolderWatch(); return 0;
      default: return OnNotifyMessage(int32_t(w), l);
    }
  }
  switch (message) {
    case plat::kWmSize:
      if (list_.IsAlive()) {
        const plat::Rect c = GetClientRect();
        list_.MoveWindow(0, 0, c.Width(), c.Height(), true);
      }
      break;
    case plat::kWmClipboardUpdate: OnClipboardChange(); return 0;
    case plat::kWmTimer:
      if (w == kAutoScrollTimer) {
        OnAutoScrollTimer();
        return 0;
      }
      break;
    case plat::kWmDrawItem: {
      auto* info = reinterpret_cast<const plat::DrawItemInfo*>(l);
      if (info && info->ctlType == plat::kOdtListView && info->ctlId == kListId) {
        list_.DrawItem(*info);
        return 1;
      }
      break;
    }
    case plat::kWmNotify: {
      auto* header = reinterpret_cast<plat::NotifyHeader*>(l);
      if (!header || header->from != list_.Handle()) break;
      switch (header->code) {
        case plat::kLvnDeleteItem: {
          auto* n = reinterpret_cast<plat::ListViewNotify*>(l);
          // The record is about to be freed, so every pointer to it is dropped first: the group
          // data here, then the drop highlight. This is where the records of inserted rows end,
          // whichever call deleted the row.
          ForgetGroupRecord(reinterpret_cast<QonNFileList3Item*>(n->lParam));
          if (dropHighlight_ == reinterpret_cast<QonNFileList3Item*>(n->lParam)) dropHighlight_ = nullptr;
          delete reinterpret_cast<QonNFileList3Item*>(n->lParam);
          return 0;
        }
        case plat::kLvnGetDispInfo: OnGetDispInfo(reinterpret_cast<plat::LvDispInfo*>(l)); return 0;
        case plat::kLvnItemChanged: {
          auto* n = reinterpret_cast<plat::ListViewNotify*>(l);
          // The exclusive-or leaves just the bits that differ, so a change of focus alone sends
          // nothing. While the latch is set, Ctrl+A reports the whole selection by itself.
          if (!selectAllLatch_ && ((n->newState ^ n->oldState) & plat::kLvisSelected)) {
            snapshot_.RemoveAll();
            if (QonNFileList3Item* r = RecordAt(n->item)) {
              if (n->newState & plat::kLvisSelected)
                snapshot_.AddSelected(r);
              else
                snapshot_.AddDeselected(r);
            }
            SendSnapshot();
          }
          return 0;
        }
        case plat::kLvnBeginLabelEdit: {
          auto* n = reinterpret_cast<plat::LvDispInfo*>(l);
          // The control reads these two answers in opposite ways: at the beginning 1 forbids the
          // edit, at the end 1 accepts the new text.
          return OnBeginLabelEdit(n->item.item) ? 0 : 1;
        }
        case plat::kLvnEndLabelEdit: {
          auto* n = reinterpret_cast<plat::LvDispInfo*>(l);
          return OnEndLabelEdit(n->item.item, n->item.text) ? 1 : 0;
        }
        case plat::kNmRClick: {
          auto* n = reinterpret_cast<plat::ListViewNotify*>(l);
          OnRightClick(n->action);
          return 1;
        }
        case plat::kNmClick: {
          auto* n = reinterpret_cast<plat::ListViewNotify*>(l);
          OnClick(n->action);
          return 0;
        }
        case plat::kLvnColumnClick: {
          auto* n = reinterpret_cast<plat::ListViewNotify*>(l);
          OnColumnClick(n->subItem);
          return 0;
        }
        case plat::kLvnBeginDrag:
        case plat::kLvnBeginRDrag:
          StartDrag(header->code == plat::kLvnBeginRDrag, &reinterpret_cast<plat::ListViewNotify*>(l)->action);
          return 0;
        case plat::kNmDblClk: {
          auto* n = reinterpret_cast<plat::ListViewNotify*>(l);
          OnDoubleClick(n->item);
          return 0;
        }
        default: break;
      }
      break;
    }
    case plat::kWmCommand:
      // Losing the focus commits the comment. The test for an edit in progress keeps the focus
      // loss caused by closing the edit from ending it a second time.
      if (plat::LoWord(w) == kEditId && plat::HiWord(w) == plat::kEnKillFocus && edit_.IsEditing()) {
        edit_.EndEdit();
        return 0;
      }
      break;
    default: break;
  }
  return QonNFileWnd3::WindowProc(message, w, l);
}
