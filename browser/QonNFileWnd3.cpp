// The file window base: folder, sort order, watch counter, image
// information, group records, image extensions and the folder's drop menu.
#include "browser/QonNFileWnd3.h"

#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

#include "QonBasicLibs/core/QonZComparePath.h"
#include "browser/QonNAlbumAccess.h"
#include "browser/QonNBrowserDefs.h"
#include "browser/QonNDropFilename.h"
#include "browser/QonNImageFunctions.h"
#include "browser/QonNImageMgr.h"
#include "browser/QonNShellOps.h"
#include "imaging/elements/FolderImageInfo.h"
#include "imaging/elements/QonXImageElement.h"
#include "ui/Clipboard.h"
#include "ui/PopupMenu.h"
#include "ui/WindowMessages.h"

namespace {

// Lower case and without the dot, the form the sorted extension table uses. AddFileKinds and
// MarkRawFile both read this list, so a kind added here is listed and flagged alike; the array
// bound has to grow with it.
const char* const kRawExtensions[12] = {"orf", "pef", "nef", "mrw", "raf", "crw",
                                        "mef", "dcr", "cr2", "raw", "erf", "dng"};

// Changes only the bytes A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through unchanged.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The text after the last dot of the last path part, in its own letter case. Empty for "/a.b/c",
// where the dot lies before the last slash, and for "x.", where nothing follows the dot; ".nef"
// gives "nef".
std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 >= path.size())
    return std::string();
  return path.substr(dot + 1);
}

}  // namespace

QonNFileWnd3::QonNFileWnd3() = default;

// Lets go of a handle that is still held because kWmDestroy never reached WindowProc; after that
// message imageInfo_ is null and nothing is written twice.
QonNFileWnd3::~QonNFileWnd3() {
  // The window may be gone already (OnDestroy closed the file then).
  if (imageInfo_) {
    CloseFolderImageInfo(imageInfo_, imageInfoModified_ && writeBackImageInfo, false);
    imageInfo_ = nullptr;
  }
}

// ---- the folder -------------------------------------------------------------------

bool QonNFileWnd3::SetFolder(const std::string& pathIn, bool force) {
  // Trailing slashes go first, so "/a/b//" and "/a/b" count as the same folder; the size test
  // keeps a lone "/".
  std::string path = pathIn;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The comparison is with the stored, resolved path, so a path through a symbolic link does not
  // match and the folder is set again.
  if (!force && path == folderPath_) return false;
  // The open handle belongs to the folder being left. OpenImageInfo keeps a handle that is already
  // there, so without this close it would go on using the old folder's file.
  CloseImageInfo();
  char buffer[PATH_MAX];
  // A path that realpath cannot resolve, such as a missing folder, is kept as given. A name
  // without a leading slash is not a file system folder: below it gets the fixed drive kind, no
  // image information and no local drive.
  folderPath_ = !path.empty() && path[0] == '/' && ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
  folderWithSlash_ = folderPath_ == "/" ? folderPath_ : folderPath_ + "/";
  const bool fileSystem = !folderPath_.empty() && folderPath_[0] == '/';
  folderHasImageInfo_ = fileSystem && QonNImageMgr::HasImageInfo(folderPath_.c_str(), false);
  // A failed open counts for one folder only; the new one gets its own first try.
  imageInfoOpenFailed_ = false;
  driveKind_ = fileSystem ? GetDriveKind(folderPath_, std::string()) : 0x01;
  // Local means that none of these four bits is set. Only on such a drive does OpenImageInfo start
  // a first image information file without force.
  localDrive_ = fileSystem && !(driveKind_ & (kQonNDriveRemovable | kQonNDriveRemote | kQonNDriveCdRom | kQonNDriveShare));
  return true;
}

// ---- the watch counter --------------------------------------------------------------

bool QonNFileWnd3::ResumeWatch(bool resume, int32_t mode) {
  // The count, the switch and the pending change are used under one lock, so a change that another
  // thread notes is either seen here or kept for the next resume.
  std::lock_guard<std::mutex> guard(watchLock_);
  if (!resume) {
    if (mode == 1)
      watchActive_ = false;
    else
      ++watchSuspendCount_;
    return false;
  }
  // A resume without a matching suspension leaves the count at 0, so it cannot cancel a later one.
  if (mode == 1)
    watchActive_ = true;
  else if (watchSuspendCount_ > 0)
    --watchSuspendCount_;
  // Suspensions nest: after two of them the first resume leaves the count at 1 and returns false,
  // and the change stays pending for the last one.
  if (watchSuspendCount_ > 0) return false;
  if (watchActive_ && changePending_) {
    changePending_ = false;
    return true;
  }
  return false;
}

// Only raises the flag, so several changes during one suspension fold into a single true from
// ResumeWatch.
void QonNFileWnd3::NoteFolderChange() {
  std::lock_guard<std::mutex> guard(watchLock_);
  changePending_ = true;
}

// The watch is suspended before the parent hears of the work, and EndBusy takes the steps back in
// reverse order. Without a parent the messages drop out but the count still changes, so a missing
// EndBusy would leave the watch suspended.
void QonNFileWnd3::BeginBusy(int32_t kind) {
  ResumeWatch(false, 0);
  if (plat::Window* parent = plat::Window::FromHandle(GetParent())) {
    parent->SendMessage(QonNNotifyMessage(), 18, 0);
    parent->SendMessage(QonNNotifyMessage(), 38, plat::LParam(kind));
  }
}

void QonNFileWnd3::EndBusy(int32_t kind) {
  if (plat::Window* parent = plat::Window::FromHandle(GetParent())) {
    parent->SendMessage(QonNNotifyMessage(), 39, plat::LParam(kind));
    parent->SendMessage(QonNNotifyMessage(), 19, 0);
  }
  ResumeWatch(true, 0);
}

// ---- order --------------------------------------------------------------------------

int32_t QonNFileWnd3::NameOrder(const QonNFileData* a, const QonNFileData* b) const {
  int c = 0;
  if (localeNameOrder) {
    c = strcoll(a->name.c_str(), b->name.c_str());
  } else {
    c = QonZComparePath(a->name.c_str(), b->name.c_str());
    // This value is taken as no result rather than as "greater", which leaves the decision to the
    // paths below.
    if (c == 0x7FFFFFFF) c = 0;
  }
  if (c != 0) return c < 0 ? -1 : 1;
  // Names equal but for letter case: the on-disk names.
  const int d = a->path.compare(b->path);
  return d < 0 ? -1 : d > 0 ? 1 : 0;
}

// Takes the vector by value, which lets SortGroupRecords move groupArray_ in and get it back
// sorted. The order by group number is what the binary search in FindGroupRepresentative relies
// on; the stable sort keeps records of one group in their former order.
void QonNFileWnd3::SetGroupRecords(std::vector<QonNFileData*> records) {
  groupArray_ = std::move(records);
  std::stable_sort(groupArray_.begin(), groupArray_.end(),
                   [](const QonNFileData* x, const QonNFileData* y) { return CompareGroupNumbers(x, y) < 0; });
}

void QonNFileWnd3::SortGroupRecords() { SetGroupRecords(std::move(groupArray_)); }

// The array holds bare pointers, so a record has to leave it before it is deleted. The others keep
// their order and need no new sort.
void QonNFileWnd3::ForgetGroupRecord(const QonNFileData* record) {
  groupArray_.erase(std::remove(groupArray_.begin(), groupArray_.end(), record), groupArray_.end());
}

// Empties everything before the early returns, so a folder whose data cannot be opened ends up
// without groups rather than with those of the last one. It reads folderPath_ and therefore has to
// run after SetFolder.
void QonNFileWnd3::ReloadGroupData() {
  groupArray_.clear();
  groupData_.reset();
  hasGroupFile_ = false;
  if (folderPath_.empty() || folderPath_[0] != '/') return;
  auto data = std::make_unique<QonNGroupData>();
  if (data->Open(folderPath_.c_str(), 0) != 0) return;
  struct stat st;
  // A successful Open is not taken as proof that the file exists; the disk is asked, and
  // ApplyGroupEntry does nothing without a regular file.
  hasGroupFile_ = ::stat(data->GetGroupFilePath().c_str(), &st) == 0 && S_ISREG(st.st_mode);
  groupData_ = std::move(data);
}

bool QonNFileWnd3::ApplyGroupEntry(QonNFileData* record, const std::string& diskName) {
  if (!record) return false;
  // The former group goes first, so a record whose lookup fails below is left ungrouped, not in
  // its old group.
  record->SetGroupInfo(nullptr, false);
  if (!groupData_ || !hasGroupFile_ || diskName.empty()) return false;
  std::unique_ptr<QonNGroupEntry> entry = groupData_->GetEntry(diskName.c_str(), false);
  if (!entry || entry->group < 0) return false;
  auto* info = new QonNFileGroupInfo;
  info->text = diskName;
  info->group = entry->group;
  info->flags = entry->flag & QonNGroupData::kFlagRepresentative;
  record->SetGroupInfo(info, true);
  // Appending breaks the order by group number. SortGroupRecords has to run after the last record
  // is applied and before FindGroupRepresentative or CompareRecords looks up a group.
  groupArray_.push_back(record);
  return true;
}

// Finds the first record of the group by binary search and walks the run of equal numbers until
// one carries the representative bit. Null when the group has no such record.
QonNFileData* QonNFileWnd3::FindGroupRepresentative(int32_t group) const {
  auto at = std::lower_bound(groupArray_.begin(), groupArray_.end(), group, [](const QonNFileData* r, int32_t g) {
    return (r->groupInfo ? r->groupInfo->group : -1) < g;
  });
  for (; at != groupArray_.end() && (*at)->groupInfo && (*at)->groupInfo->group == group; ++at)
    if ((*at)->groupInfo->flags & 1u) return *at;
  return nullptr;
}

int32_t QonNFileWnd3::CompareRecords(const QonNFileData* a, const QonNFileData* b) {
  // Left before LockRecords, so the lock and unlock calls stay paired; a null record compares as
  // equal.
  if (!a || !b) return 0;
  LockRecords();
  int32_t result = 0;
  bool decided = false;
  // Groups count only where both records carry group information. Within one group the
  // representative is told from a plain member at once; two plain members go on to the sort
  // column.
  if (IsOwnerDrawn() && a->groupInfo && b->groupInfo) {
    const int32_t ga = a->groupInfo->group, gb = b->groupInfo->group;
    const bool ra = (a->groupInfo->flags & 1u) != 0, rb = (b->groupInfo->flags & 1u) != 0;
    if (ga == gb && ga != -1) {
      if (ra != rb) {
        result = ra ? -1 : 1;
        decided = true;
      }
    } else {
      // Between different groups a plain member is compared through its representative. Sorted by
      // size, a 10-byte member whose representative has 900 bytes is placed as if it had 900.
      // Without a representative the record stands for itself.
      if (!ra && ga != -1)
        if (QonNFileData* r = FindGroupRepresentative(ga)) a = r;
      if (!rb && gb != -1)
        if (QonNFileData* r = FindGroupRepresentative(gb)) b = r;
    }
  }
  if (!decided) {
    const bool fa = (a->flags & kQonNFileFolder) != 0, fb = (b->flags & kQonNFileFolder) != 0;
    if (fa != fb) {
      result = fa ? -1 : 1;
    } else {
      // Compares instead of subtracting, since the difference of two 64-bit values may not fit the
      // int32_t result.
      auto order = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
      switch (sortColumn_) {
        case 1: {
          auto area = [](const QonNFileData* r) {
            // Widened before the arithmetic: 100000 by 100000 pixels make 10000000000, too much
            // for int32_t. An empty or reversed rectangle counts as 0.
            const int64_t w = int64_t(r->imageRect.right) - r->imageRect.left;
            const int64_t h = int64_t(r->imageRect.bottom) - r->imageRect.top;
            return w > 0 && h > 0 ? w * h : int64_t(0);
          };
          result = order(area(a), area(b));
          break;
        }
        case 2: result = order(a->fileSize, b->fileSize); break;  // 64-bit sizes
        case 3: {
          const int c = QonZComparePath(a->kindText.c_str(), b->kindText.c_str());
          result = c == 0x7FFFFFFF ? 0 : order(c, 0);
          break;
        }
        case 4: result = order(a->fileTime, b->fileTime); break;
        default: break;
      }
      // Breaks ties of the other columns and is the whole order for column 0, which has no case
      // above.
      if (result == 0) result = NameOrder(a, b);
    }
  }
  UnlockRecords();
  // The sign change covers the folder decision too, so a descending column puts folders after
  // files.
  return SortAscending(sortColumn_) ? result : -result;
}

// ---- image kinds -------------------------------------------------------------------

void QonNFileWnd3::AddFileKinds(std::vector<std::string>* out) {
  if (!rawKindsEnabled || !out) return;
  for (const char* e : kRawExtensions) out->push_back(e);
}

// Uses the path when the record has no name. UpdateRecordFromImageElement tests the flag set here
// for its CRW exception, so a record has to be marked before its element is read.
bool QonNFileWnd3::MarkRawFile(QonNFileData* record) {
  if (!rawKindsEnabled || !record) return false;
  const std::string ext = ExtensionOf(record->name.empty() ? record->path : record->name);
  for (const char* e : kRawExtensions)
    if (strcasecmp(e, ext.c_str()) == 0) {
      record->flags |= kQonNFileRaw;
      return true;
    }
  return false;
}

// Builds the table on the first call and keeps it. rawKindsEnabled is read only during that build,
// by way of AddFileKinds, so it has to be set before.
void QonNFileWnd3::GetImageExtensions(std::vector<std::string>* out) {
  if (!kindTableBuilt_) {
    std::vector<std::string> kinds;
    // The reader list has no count; the first empty extension ends it.
    for (int32_t i = 0;; ++i) {
      const std::string e = GetReaderExtension(nullptr, i);
      if (e.empty()) break;
      kinds.push_back(e);
    }
    AddFileKinds(&kinds);
    for (std::string& k : kinds) k = LowerAscii(k);
    // IsImageExtension searches this table by halves, which needs it sorted and in one letter
    // case.
    std::sort(kinds.begin(), kinds.end());
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    kindTable_ = std::move(kinds);
    kindTableBuilt_ = true;
  }
  if (out) out->insert(out->end(), kindTable_.begin(), kindTable_.end());
}

// A known extension is answered from the table alone. An unknown one is left to
// IsSupportedImageFile, and a path without an extension is refused without asking it.
bool QonNFileWnd3::IsImageExtension(const std::string& path) {
  GetImageExtensions(nullptr);
  const std::string ext = LowerAscii(ExtensionOf(path));
  if (ext.empty()) return false;
  if (std::binary_search(kindTable_.begin(), kindTable_.end(), ext)) return true;
  return IsSupportedImageFile(path, nullptr, nullptr) != 0;
}

// ---- verbs -----------------------------------------------------------------------------

bool QonNFileWnd3::OnShellCommand(const std::string& verb, bool done) {
  if (done && (verb == "cut" || verb == "copy")) {
    clipboardOwnerAtCut_ = plat::GetClipboardOwner();
    lastWasCut_ = verb == "cut";
  }
  // A cut marks its items only once it is done; a paste, a copy or a cut that was not carried out
  // clears the marks.
  if (verb == "cut" && done)
    MarkCutItems(true);
  else if (verb == "paste" || verb == "copy" || verb == "cut")
    MarkCutItems(false);
  return verb == "paste" || verb == "delete";
}

// ---- image information ----------------------------------------------------------------

void QonNFileWnd3::StartSaveTimer() {
  // Stops a running timer first, so each use of the file starts the full 5000 ms again.
  StopSaveTimer();
  if (!IsAlive()) return;
  saveTimerActive_ = SetTimer(kSaveTimer, kSaveTimerMs) == kSaveTimer;
  if (!saveTimerActive_) KillTimer(kSaveTimer);
}

void QonNFileWnd3::StopSaveTimer() {
  if (saveTimerActive_ && IsAlive()) KillTimer(kSaveTimer);
  saveTimerActive_ = false;
}

bool QonNFileWnd3::OpenImageInfo(bool force) {
  if (!imageInfoEnabled || folderPath_.empty() || folderPath_[0] != '/') return false;
  // A folder that is neither local nor known to have image information gets no file here; the
  // result then only tells whether one is already open.
  if (!force && !folderHasImageInfo_ && !localDrive_) return imageInfo_ != nullptr;
  if (!imageInfo_) {
    // A folder that gets its first image information takes its album's items.
    const bool import = !folderHasImageInfo_ && !QonNImageMgr::HasImageInfo(folderPath_.c_str(), false) &&
                        QonNAlbumAccess::GetSectionCountOf(folderPath_.c_str()) > 0;
    // The import test has to come before this, because folderHasImageInfo_ turns true right after
    // a successful open. That also keeps the import from running again for the folder.
    imageInfo_ = OpenFolderImageInfoForWrite(QonNImageMgr::GetImageInfoFolderPath(folderPath_.c_str(), true).c_str());
    imageInfoOpenFailed_ = imageInfo_ == nullptr;
    if (imageInfo_) {
      // Cleared before the import, which sets it for the items it stores; the other way round they
      // would not be written at the close.
      imageInfoModified_ = false;
      folderHasImageInfo_ = true;
      if (import) ImportAlbum();
      StartSaveTimer();
    }
  }
  return imageInfo_ != nullptr;
}

int32_t QonNFileWnd3::ImportAlbum() {
  if (!imageInfo_) return 0;
  QonNAlbumAccess album;
  if (album.Open(folderPath_.c_str()) != 0) return 0;
  int32_t stored = 0;
  const std::string folder = folderPath_ == "/" ? "/" : folderPath_ + "/";
  for (int32_t i = 0, n = album.GetSectionCount(); i < n; ++i) {
    std::string name;
    QonNAlbumCorrection settings;
    // Names the enumeration skips, and anything that is not a plain file name.
    if (!album.GetSectionName(i, &name) || name.empty() || name[0] == '.' ||
        name.find_first_of("/*?") != std::string::npos)
      continue;
    // An item without a readable correction is left out entirely, its comment included.
    if (album.ReadCorrection(name.c_str(), &settings) != 1) continue;
    const std::string path = folder + name;
    QonXImageElement* e = QonNImageMgr::GetOrCreateElement(path.c_str(), imageInfo_);
    if (!e) continue;
    QonNImageMgr::CorrectionToElement(&settings, e);
    std::string comment;
    album.GetComment(name.c_str(), &comment);
    char text[1024];
    // The "$default" comment, or one that cannot be unescaped into the buffer, leaves the
    // element's name as it is.
    if (comment != "$default" && QonNAlbumAccess::UnescapeComment(comment.c_str(), text, int32_t(sizeof text)))
      e->SetName(text);
    if (StoreFileInFolderImageInfo(path.c_str(), e, imageInfo_) == 0) {
      ++stored;
      imageInfoModified_ = true;
    }
    delete e;
  }
  album.Close();
  return stored;
}

bool QonNFileWnd3::CloseImageInfo() {
  // Nothing open counts as success, and the timer is then left alone.
  if (!imageInfo_) return true;
  StopSaveTimer();
  // The close always lets the handle go; a failed save keeps the old file.
  const int16_t status = CloseFolderImageInfo(imageInfo_, imageInfoModified_ && writeBackImageInfo, false);
  // Cleared after a failed save as well, so a later close does not try the same changes again; the
  // false result is the only sign of it.
  imageInfo_ = nullptr;
  imageInfoModified_ = false;
  return status == 0;
}

QonXImageElement* QonNFileWnd3::GetImageElement(const std::string& path, const QonNFileData* record) {
  // Stopped during the read and started again at the end, so the 5 seconds count from the end of
  // the use.
  StopSaveTimer();
  QonXImageElement* e = nullptr;
  // A read for display does not try again a file that could not be opened
  // (each try makes and removes its lock file beside it); a store does.
  if ((imageInfo_ || !imageInfoOpenFailed_) && OpenImageInfo(false)) {
    QonNImageStampHolder holder;
    holder.stamp = record ? record->fileTime : -1;
    e = QonNImageMgr::LoadValidatedElement(path.c_str(), &holder, imageInfo_);
  }
  if (imageInfo_) StartSaveTimer();
  return e;
}

bool QonNFileWnd3::StoreImageElement(const std::string& path, QonFImageElement* element) {
  if (!element || !OpenImageInfo(false)) return false;
  const bool ok = StoreFileInFolderImageInfo(path.c_str(), element, imageInfo_) == 0;
  // Only a successful store marks the file as changed; one that was merely read is closed without
  // asking for a write.
  if (ok) imageInfoModified_ = true;
  StartSaveTimer();
  return ok;
}

bool QonNFileWnd3::RemoveImageElement(const std::string& path) {
  if (!OpenImageInfo(false)) return false;
  const bool ok = RemoveFileFromFolderImageInfo(path.c_str(), imageInfo_) == 0;
  if (ok) imageInfoModified_ = true;
  StartSaveTimer();
  return ok;
}

bool QonNFileWnd3::LoadRecordFromImageInfo(QonNFileData* record) {
  if (!record) return false;
  QonXImageElement* e = GetImageElement(record->path, record);
  if (!e) return false;
  UpdateRecordFromImageElement(record, e);
  delete e;
  return true;
}

// A null or ungrouped record counts as -1 and so comes before group 0.
int32_t QonNFileWnd3::CompareGroupNumbers(const QonNFileData* a, const QonNFileData* b) {
  const int32_t x = a && a->groupInfo ? a->groupInfo->group : -1;
  const int32_t y = b && b->groupInfo ? b->groupInfo->group : -1;
  return x < y ? -1 : x > y ? 1 : 0;
}

void QonNFileWnd3::UpdateRecordFromImageElement(QonNFileData* record, QonXImageElement* e) {
  record->angle = int32_t(e->GetAngle());
  // The flag is only ever set here; a clear bit in the element does not take it off the record.
  if (e->m_Reserved & 1u) record->flags |= kQonNFileFromImageInfo;
  const bool crw = (record->flags & kQonNFileRaw) && strcasecmp(ExtensionOf(record->path).c_str(), "crw") == 0;
  if (!crw) {
    // Three states: 0 and 1 are kept, and anything else becomes -1.
    auto tri = [](int32_t v) { return v == 0 || v == 1 ? v : -1; };
    record->hasThumbnail = tri(e->GetLinkFlag2());
    record->hasExif = tri(e->GetLinkFlag1());
  }
  QonZRect r;
  // An empty or unreadable rectangle leaves the record's old one in place, which the pixel-count
  // order goes on using.
  if (e->GetImageRect(&r, false, 0) == 0 && r.right > r.left && r.bottom > r.top) record->imageRect = r;
}

// ---- the drop -------------------------------------------------------------------------

plat::MenuPtr QonNFileWnd3::BuildDropMenu(uint32_t defaultEffect, uint32_t allowed) const {
  // The item numbers are the drop codes themselves, because ShowDropMenu takes the chosen number
  // as the effect. For example 0x202 is the same-base-name bit 0x200 with the move effect 2.
  plat::MenuPtr menu = plat::Menu::Create();
  if (allowed & plat::kDropEffectMove) menu->AppendMenu(plat::kMfString, 0x002, "ここに移動(&M)");
  if (allowed & plat::kDropEffectCopy) {
    menu->AppendMenu(plat::kMfString, 0x001, "ここにｺﾋﾟｰ(&C)");
    if (offerCopyNewer) menu->AppendMenu(plat::kMfString, 0x100, "ここに更新されたﾌｧｲﾙのみをｺﾋﾟｰ(&U)");
    if (offerGroupOps) {
      plat::MenuPtr group = plat::Menu::Create();
      // The same-base-name move only where a move is allowed.
      if (allowed & plat::kDropEffectMove) group->AppendMenu(plat::kMfString, 0x202, "同一ﾍﾞｰｽ名のﾌｧｲﾙの一括移動");
      group->AppendMenu(plat::kMfString, 0x201, "同一ﾍﾞｰｽ名のﾌｧｲﾙの一括ｺﾋﾟｰ");
      if (offerCopyNewer) group->AppendMenu(plat::kMfString, 0x300, "同一ﾍﾞｰｽ名で更新されたﾌｧｲﾙのみの一括ｺﾋﾟｰ");
      menu->AppendPopup(plat::kMfString, group, "同一ﾍﾞｰｽ名のﾌｧｲﾙの一括処理(&W)");
    }
  }
  if (allowed & plat::kDropEffectLink) menu->AppendMenu(plat::kMfString, 0x004, "ｼｮｰﾄｶｯﾄをここに作成(&S)");
  menu->AppendSeparator();
  menu->AppendMenu(plat::kMfString, 0xFFFF, "ｷｬﾝｾﾙ");
  if (defaultEffect) menu->SetMenuDefaultItem(defaultEffect, false);
  return menu;
}

uint32_t QonNFileWnd3::ShowDropMenu(uint32_t defaultEffect, uint32_t allowed, int32_t x, int32_t y,
                                    const std::vector<std::string>& names, uint32_t flags) {
  uint32_t effect = defaultEffect;
  if (flags & kDropRightButton) {
    const plat::Point screen = ClientToScreen({x, y});
    effect = uint32_t(plat::TrackPopupMenu(BuildDropMenu(defaultEffect, allowed),
                                           plat::kTpmReturnCmd | plat::kTpmRightButton, screen.x, screen.y, Handle()));
    // The cancel item has to become 0 here: its low byte 0xFF would pass the test against the
    // allowed effects below.
    if (effect == 0xFFFF) effect = 0;
  }
  if (effect == 0) return 0;
  // A code the menu could not have offered is not carried out.
  const uint32_t base = effect & 0xFFu;
  if (!(base & allowed & 7u)) return 0;
  // There is one pending drop, stored whole before the message is posted. The transfer runs when
  // code 57 arrives, after this call has returned to the drag.
  dropEffect_ = effect;
  dropPending_ = true;
  dropNames_ = names;
  dropTarget_ = GetDropTarget(allowed, x, y);
  PostMessage(QonNNotifyMessage(), 57, 0);
  return 0;
}

// Ignores the point and gives the folder itself; an override can pick a folder under the pointer.
std::string QonNFileWnd3::GetDropTarget(uint32_t, int32_t, int32_t) { return folderPath_; }

bool QonNFileWnd3::PerformPendingDrop() {
  bool ran = false;
  if (dropPending_ && !dropNames_.empty() && !dropTarget_.empty()) {
    BeginBusy(4);
    // The transfer carries each file's image information itself: the
    // folder's file is written back and let go first (it is locked while
    // held), and opened again on its next use.
    const bool hadInfo = imageInfo_ != nullptr;
    if (imageInfoEnabled) CloseImageInfo();
    ran = DropFilesOnFolder(Handle(), dropNames_, dropTarget_, dropEffect_) != 0;
    if (hadInfo) OpenImageInfo(false);
    NoteFolderChange();
    EndBusy(4);
  }
  // Reset even when nothing could be carried out, so a second code 57 does not repeat the drop.
  dropPending_ = false;
  dropNames_.clear();
  return ran;
}

plat::LResult QonNFileWnd3::OnNotifyMessage(int32_t code, plat::LParam data) {
  switch (code) {
    // Nonzero data lowers the suspension count and zero raises it; the on/off switch of mode 1 is
    // not reached from here.
    case 54: ResumeWatch(data != 0, 0); break;
    case 57: PerformPendingDrop(); break;
    case 58: CloseImageInfo(); break;
    default: break;
  }
  return 0;
}

plat::LResult QonNFileWnd3::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  if (message == QonNNotifyMessage()) return OnNotifyMessage(int32_t(w), l);
  switch (message) {
    case plat::kWmTimer:
      if (w == kSaveTimer) {
        // CloseImageInfo returns before stopping the timer when no file is open, so the timer is
        // stopped here in any case.
        StopSaveTimer();
        CloseImageInfo();
      }
      break;
    case plat::kWmDestroy:
      // Done while the window still exists, since StopSaveTimer can only remove the timer of a
      // living window.
      StopSaveTimer();
      CloseImageInfo();
      break;
    default: break;
  }
  return plat::Window::WindowProc(message, w, l);
}
