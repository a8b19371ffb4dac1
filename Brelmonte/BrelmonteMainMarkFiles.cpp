// Marks of the frames and the file operations on marked or selected frames:
// copy, move and delete, each frame with every file of its base name (a
// copy or move also with its entries in the folder's data about its files).
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Brelmonte/BrelmonteFolderData.h"
#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/BrelmonteMainTrace.h"
#include "QonBasicLibs/QonY/QonYFolderOperations.h"
#include "QonBasicLibs/QonY/QonYWaitCursor.h"
#include "QonG/QonGHistoryList.h"
#include "display/QonGLayer.h"
#include "platform/File.h"
#include "platform/MessageBox.h"

namespace {

using Trace = BrelmonteMainTrace;

// Layer creation suspended while it lives.
class SuspendLayers {
public:
  // The destructor lifts the suspension on each way out of the scope. The operations below hold
  // the object in an inner block, so it has ended by the time they ask for new layers or rebuild
  // the list.
  SuspendLayers(BrelmonteMain* m, bool on) : m_(m) { m_->SetLayerCreationSuspended(on); }
  ~SuspendLayers() { m_->SetLayerCreationSuspended(false); }
  // A copy would lift the suspension at its own end, while the first object is still meant to hold
  // it.
  SuspendLayers(const SuspendLayers&) = delete;
  SuspendLayers& operator=(const SuspendLayers&) = delete;

private:
  BrelmonteMain* m_;
};

// The argument is const, so the text is taken from a copy; it is returned as a std::string because
// that copy ends with the function.
std::string PathText(const QonYPathSpecA& p) {
  QonYPathSpecA copy(p);
  return copy.GetFullPathText();
}

// A frame deleted in part: its record keeps only the paths that still
// exist (every other field as it was).
void KeepExistingPaths(BrelmonteFileData* r) {
  std::vector<QonYPathSpecA> left;
  // lstat looks at the name itself, so a symbolic link whose target is gone still counts as an
  // existing path.
  for (const QonYPathSpecA& p : r->GetPathList())
    if (struct stat st {}; ::lstat(PathText(p).c_str(), &st) == 0) left.push_back(p);
  // With no path missing there is nothing to shorten, and with none left the record keeps its old
  // list instead of an empty one. Of three paths with one deleted, the two others go on.
  if (left.size() == r->GetPathList().size() || left.empty()) return;
  // CopyPathList takes a whole record, so a temporary one is filled with r's present values first;
  // whatever it takes over besides the paths then equals what r already had.
  BrelmonteFileData shorter(left.data(), int32_t(left.size()), r->appendGeneration);
  shorter.secondPath = r->secondPath;
  shorter.fileIndex = r->fileIndex;
  shorter.renderState = r->renderState;
  shorter.error = r->error;
  shorter.folderWritable = r->folderWritable;
  shorter.folderWriteError = r->folderWriteError;
  shorter.renderLevel = r->renderLevel;
  shorter.keepsImages = r->keepsImages;
  shorter.autoState = r->autoState;
  shorter.dialogFlag = r->dialogFlag;
  r->CopyPathList(shorter);
  r->ClearCaches(left.data(), int32_t(left.size()), 0);
}

// kMaskSelected is compared as a whole value and asks for the selection, not for mark bits.
// Otherwise `all` asks for each bit of the mask, else one is enough: mask 5 against mark 4 fails
// with `all` and matches without it. Mask 0 matches each frame with `all` and none without.
bool Matches(BrelmonteFileData* r, int32_t mask, bool all) {
  if (mask == BrelmonteMain::kMaskSelected) return r->GetSelected() == 1;
  const int32_t m = r->GetUserMark();
  return all ? (m & mask) == mask : (m & mask) != 0;
}

}  // namespace

int32_t BrelmonteMain::GetMark(int32_t index) {
  Trace t("BrelmonteMain::GetMark", __LINE__);
  BrelmonteFileData* r = GetFileData(index);
  // 0 also stands for an index without a record, so it cannot be told from a frame without marks.
  return r ? r->GetUserMark() : 0;
}

// `mark` replaces the whole set and is not added to it, so a caller passes the bits to be kept as
// well.
void BrelmonteMain::SetMark(int32_t index, int32_t mark) {
  Trace t("BrelmonteMain::SetMark", __LINE__);
  BrelmonteFileData* r = GetFileData(index);
  if (r) {
    const int32_t old = r->GetUserMark();
    // The counters move by the difference between old and new set, so `old` has to be read before
    // SetUserMark. From 5 to 6, bit 1 goes (counter 0 down), bit 2 comes (counter 1 up) and bit 4
    // leaves counter 2 as it was. Bits above 32 are not counted.
    for (int32_t i = 0; i < 6; ++i) {
      const int32_t bit = 1 << i;
      if ((mark & bit) && !(old & bit)) ++markCounters_[i];
      if (!(mark & bit) && (old & bit)) --markCounters_[i];
    }
    r->SetUserMark(mark);
    // Written every time (an unchanged set that differs from its file, or
    // has none yet, is written too; an equal file is left alone).
    if (r->GetDevelopParam()) r->ParamModified = 1;
    // A failed write is reported but not rolled back: the record and the counters keep the new
    // marks.
    if (WriteDevelopParam(r) < 0) ShowParamWriteFailure(r);
    r->ClearImages();
  }
  const int32_t group = GetListGroup(displayType_);
  // Turns the place in the list into a cell number: list index 23 with first visible 20 gives cell
  // 3. A negative result lies before the first visible frame and has no cell to redraw.
  const int32_t k = GetVisibleListIndex(index) - (group >= 0 ? firstVisible_[group] : 0);
  if (k >= 0 && GetVisibleListIndex(index) >= 0) {
    // The icons are renewed before the cell is invalidated, so that the repaint finds the new
    // ones. A null record is harmless here, as UpdateMark returns at once for it.
    UpdateMark(r, false);
    InvalidateKoma(k);
  }
  if (index == current_) {
    QonGDevelopParam* p = r ? r->GetDevelopParam() : nullptr;
    SetDevelopParamToDialogResolveAuto(p);
    SetFileInfoToPanel(p, r);
  }
}

// Tells whether a frame in the list of `type` carries the whole of `mark`; -2 stands for the list
// now displayed.
bool BrelmonteMain::IsValidMark(int32_t mark, int32_t type) {
  Trace t("BrelmonteMain::IsValidMark", __LINE__);
  if (type == -2) type = displayType_;
  const int32_t bit = MarkBitToIndex(mark);
  // For these types a single mark is answered from the counters that SetMark keeps, without a walk
  // through the list. This holds as long as mark changes go through SetMark or adjust the counters
  // likewise.
  if (bit >= 0 && (type == -1 || type == 25 || type == 100 || type == 1000)) return markCounters_[bit] > 0;
  QonZPtrArray* order = GetDisplayOrder(GetListGroup(type));
  if (!order) return false;
  for (int32_t i = 0; i < order->GetCount(); ++i) {
    auto* r = static_cast<BrelmonteFileData*>(order->GetAt(i));
    // The bits must meet on one frame: for mark 3, one frame with 1 and another with 2 are not
    // enough.
    if (r && (r->GetUserMark() & mark) == mark) return true;
  }
  return false;
}

// Mode 1 sets the bits, 2 removes them, 4 sets them but withholds bit 4 from frames that are not
// ready, and 0 chooses between 1 and 2. With another mode the marks keep their value.
int16_t BrelmonteMain::SetMark4SelectedItem(int32_t bits, int32_t mode, int32_t clear) {
  Trace t("BrelmonteMain::SetMark4SelectedItem", __LINE__);
  QonYWaitCursor wait;
  {
    SuspendLayers s(this, true);
    RequestCancelThread(true);
    QonZPtrArray* order = GetDisplayOrder(GetListGroup(displayType_));
    // The selected frames are gathered first, since mode 0 must look at the whole selection before
    // the first mark changes.
    std::vector<BrelmonteFileData*> selected;
    for (int32_t i = 0; order && i < order->GetCount(); ++i) {
      auto* r = static_cast<BrelmonteFileData*>(order->GetAt(i));
      if (r && r->GetSelected() == 1) selected.push_back(r);
    }
    // One choice for the whole selection: if a single frame already has the bits, they are removed
    // from the whole selection, else they are set. Marks 0, 1, 0 with bits 1 thus become 0, 0, 0,
    // and a second call makes them 1, 1, 1.
    if (mode == 0) {
      mode = 1;
      for (BrelmonteFileData* r : selected)
        if ((r->GetUserMark() & bits) == bits) mode = 2;
    }
    // `clear` names the marks that give way to the new ones. With bits 2 and clear 3, mark 5
    // becomes (5 & ~3) | 2 = 6; with clear 0 the other marks stay and 5 becomes 7.
    if (clear == 0) clear = bits;
    for (BrelmonteFileData* r : selected) {
      const int32_t m = r->GetUserMark();
      int32_t n = m;
      if (mode == 1) {
        // A frame that is not ready keeps its marks untouched when bit 4 alone is to be set; bit 4
        // together with others is set here regardless.
        n = (bits == 4 && !r->IsReady()) ? m : ((m & ~clear) | bits);
      } else if (mode == 2) {
        n = m & ~bits;
      } else if (mode == 4) {
        // Unlike mode 1, a frame that is not ready still loses the `clear` marks: mark 9 with bits
        // 4 and clear 7 becomes 8 there, and 12 on a ready frame.
        n = r->IsReady() ? ((m & ~clear) | bits) : ((m & ~clear) | (bits & ~4));
      }
      SetMark(r->fileIndex, n);
    }
  }
  RequestCreateLayer(false);
  return 0;
}

// Replaces the selection by the frames with at least one bit of the mask. Returns -1 without a
// usable list and 100 when no frame matches.
int16_t BrelmonteMain::SelectMarkedItem(int32_t mask) {
  Trace t("BrelmonteMain::SelectMarkedItem", __LINE__);
  if (files_.GetCount() == 0 || displayType_ == -1 || displayType_ == 1) return -1;
  QonZPtrArray* order = GetDisplayOrder(GetListGroup(displayType_));
  if (!order) return -1;
  // The matches are collected before a selection changes, so that the return with 100 leaves the
  // old selection as it was.
  std::vector<std::pair<BrelmonteFileData*, bool>> items;
  bool any = false;
  for (int32_t i = 0; i < order->GetCount(); ++i) {
    auto* r = static_cast<BrelmonteFileData*>(order->GetAt(i));
    if (!r) continue;
    const bool match = (r->GetUserMark() & mask) != 0;
    any = any || match;
    items.emplace_back(r, match);
  }
  if (!any) return 100;
  // Works in both directions: frames that do not match are deselected.
  for (auto& [r, match] : items) SetItemSelected(r, match);
  BrelmonteFileData* current = GetFileData(current_);
  // A current frame that lost its selection gives way to the first match in display order; one
  // exists, as `any` was true.
  if (current && current->GetSelected() != 1) {
    int32_t first = -1;
    for (auto& [r, match] : items)
      if (match) {
        first = r->fileIndex;
        break;
      }
    SelectFileIndex(first, false, true, false, 1);
  }
  SetDevelopParamToDialogResolveAuto(nullptr);
  SetFileInfoToPanel(nullptr, nullptr);
  ClearHistory();
  InvalidateKoma(-1);
  UpdateZoomText();
  return 0;
}

// Appends the displayed frames that carry the whole mask, or are selected, to `records`. The
// vector is not emptied first, so the result is also true for entries it held before the call.
bool BrelmonteMain::GetMarkedItem(int32_t mask, std::vector<BrelmonteFileData*>* records, bool unlock) {
  Trace t("BrelmonteMain::GetMarkedItem", __LINE__);
  QonZPtrArray* order = GetDisplayOrder(GetListGroup(displayType_));
  if (!records) return false;
  for (int32_t i = 0; order && i < order->GetCount(); ++i) {
    auto* r = static_cast<BrelmonteFileData*>(order->GetAt(i));
    if (!r || !Matches(r, mask, true)) continue;
    records->push_back(r);
    if (unlock) UnlockFile(r->fileIndex);
  }
  return !records->empty();
}

// Returns -1 when no frame matches. If listing a frame's files fails, that status is returned and
// `paths` keeps what earlier frames added.
int16_t BrelmonteMain::GetMarkedItem(int32_t mask, QonYPathList& paths, bool expand, bool unlock) {
  Trace t("BrelmonteMain::GetMarkedItem", __LINE__);
  std::vector<BrelmonteFileData*> records;
  if (!GetMarkedItem(mask, &records, unlock)) return -1;
  for (BrelmonteFileData* r : records) {
    QonYPathSpecA main;
    r->GetMainPathA(&main);
    if (expand) {
      const int16_t s = ListFilesWithBaseName(main, paths);
      if (s != 0) return s;
    } else {
      paths.AddTail(main);
    }
  }
  return 0;
}

// Images of a frame can be held in the preview layer, in cell layers and in the record itself;
// each is told to release them. The result is 0 even for an index without a record.
int16_t BrelmonteMain::UnlockFile(int32_t index) {
  Trace t("BrelmonteMain::UnlockFile", __LINE__);
  BrelmonteFileData* preview = GetListData(GetStartListIndex(1), 1);
  // The preview is released just when it belongs to this frame, so that another frame's picture is
  // kept.
  if (preview && preview->fileIndex == index && previewLayer_) previewLayer_->ReleasePreviewImages();
  const int32_t start = GetStartListIndex(displayType_);
  for (int32_t k = 0; k < GetCellCount(); ++k) {
    BrelmonteFileData* r = GetListData(start + k, displayType_);
    if (r && r->fileIndex == index && GetCellLayer(k)) GetCellLayer(k)->ReleasePreviewImages();
  }
  if (BrelmonteFileData* r = GetFileData(index)) r->ReleaseAllImages();
  return 0;
}

// Writes the frames' parameters and drops their images. One bit of the mask is enough here, while
// GetMarkedItem asks for the whole mask, so a mask of several bits can reach more frames than that
// method lists.
void BrelmonteMain::UnlockFiles(int32_t mask) {
  Trace t("BrelmonteMain::UnlockFiles", __LINE__);
  QonZPtrArray* order = GetDisplayOrder(GetListGroup(displayType_));
  std::vector<BrelmonteFileData*> hit;
  for (int32_t i = 0; order && i < order->GetCount(); ++i) {
    auto* r = static_cast<BrelmonteFileData*>(order->GetAt(i));
    if (r && Matches(r, mask, false)) hit.push_back(r);
  }
  for (BrelmonteFileData* r : hit) {
    // The current frame is given up before its images are cleared. This is why a caller that wants
    // to return to it has to note current_ beforehand.
    if (r->fileIndex == current_) SelectFileIndex(-1, true, true, true, 1);
    if (WriteDevelopParam(r) < 0) ShowParamWriteFailure(r);
    r->ClearImages();
  }
}

bool BrelmonteMain::ConfirmFileOperation(const char* text, bool defaultCancel) {
  plat::MessageBoxRequest q;
  q.text = text;
  q.icon = plat::MessageIcon::Question;
  q.buttons = plat::MessageButtons::OkCancel;
  // Button 2 is Cancel. DeleteMarkItem asks for it when files are deleted for good, so that a
  // hasty Enter does not confirm.
  q.defaultButton = defaultCancel ? 2 : 1;
  return plat::ShowMessageBox(q) == plat::kAnswerOk;
}

void BrelmonteMain::ShowFileOperationWarning(const char* text) {
  plat::ShowMessageBox(text, "", plat::MessageIcon::Warning);
}

namespace {

// One frame's files, listed after its parameters were written.
struct Frame {
  BrelmonteFileData* record;
  std::vector<QonYPathSpecA> files;
};

std::string NameOf(const QonYPathSpecA& p) { return p.GetFileName().GetString(); }

// Why files of `needed` bytes could not be written into the folder, as far
// as the folder tells: read-only, not writable, or too little free space
// ("" when none of these).
std::string WhyNotWritten(const std::string& folder, uint64_t needed) {
  struct statvfs fs {};
  // Read-only is tested before access(), which fails on a read-only file system too and would lead
  // to the less exact permission text. If statvfs fails, access() alone decides.
  if (::statvfs(folder.c_str(), &fs) == 0) {
    if ((fs.f_flag & ST_RDONLY) != 0) return "保存先は読み取り専用です。";
    // Widened to 64 bits before multiplying, so large volumes do not overflow. Example: 10 free
    // blocks of 4096 bytes are 40960, too few for 50000 needed.
    if (uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize) < needed) return BrelmonteMain::kSaveDiskFullText;
  }
  if (::access(folder.c_str(), W_OK) != 0) return "保存先に書き込む権限がありません。";
  return "";
}

// The frames' file names by their folder, for the folder data.
std::vector<BrelmonteFolderDataTrip> FolderDataTrips(const std::vector<Frame>& frames, const std::string& dest) {
  // One trip for each source folder, with the names of the files that come from it; frames from
  // two folders give two trips to the same target.
  std::vector<BrelmonteFolderDataTrip> trips;
  for (const Frame& f : frames)
    for (const QonYPathSpecA& p : f.files) {
      QonYPathSpecDirA dir;
      QonYPathSpecA(p).GetFolder(dir);
      // Trailing slashes are cut so that "/a/b/" and "/a/b" fall into one trip; the length test
      // keeps the root "/" from becoming empty.
      std::string from = dir.GetFolderText();
      while (from.size() > 1 && from.back() == '/') from.pop_back();
      auto at = std::find_if(trips.begin(), trips.end(),
                             [&](const BrelmonteFolderDataTrip& t) { return t.from == from; });
      if (at == trips.end()) {
        std::string to = dest;
        while (to.size() > 1 && to.back() == '/') to.pop_back();
        trips.push_back({from, to, {}});
        // push_back may move the vector's storage, which makes the iterator from find_if invalid,
        // so it is taken anew.
        at = trips.end() - 1;
      }
      at->names.push_back(NameOf(p));
    }
  return trips;
}

uint64_t SizeOf(const QonYPathSpecA& p) {
  struct stat st {};
  // A file that cannot be examined counts as 0 bytes.
  return ::lstat(PathText(p).c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

}  // namespace

// Runs in passes: list the files of each frame, check the folder data of the target, copy or move
// frame by frame, then carry the data entries of those that arrived. Returns 0 when it all
// succeeded, -1 when no frame matched or something was refused or failed, and 2 when
// CopyOrMoveFiles ended with 2 and no later step failed.
int16_t BrelmonteMain::CopyMoveItems(const QonYPathSpecDirA& folder, bool copy, int32_t mask) {
  Trace t("BrelmonteMain::CopyMoveItems", __LINE__);
  std::vector<BrelmonteFileData*> records;
  if (!GetMarkedItem(mask, &records, !copy)) return -1;
  const bool selected = mask == kMaskSelected;
  const char* title = selected ? (copy ? "選択されたファイルのコピー" : "選択されたファイルの移動")
                               : (copy ? "マークされたファイルのコピー" : "マークされたファイルの移動");
  int16_t status = 0;
  // Most messages are collected here and shown after the suspension has ended, one box for each
  // kind of problem instead of one for each frame.
  std::vector<std::string> refused, missing, dataFailures;
  int32_t failed = 0;
  uint64_t failedBytes = 0;
  {
    SuspendLayers s(this, true);
    RequestCancelThread(true);
    // Parameters first, so a parameter file written now moves along.
    if (!copy) {
      UnlockFiles(mask);
    } else {
      for (BrelmonteFileData* r : records)
        if (WriteDevelopParam(r) < 0) ShowParamWriteFailure(r);
    }
    std::vector<Frame> frames;
    for (BrelmonteFileData* r : records) {
      QonYPathSpecA main;
      r->GetMainPathA(&main);
      // A frame whose image is gone is left alone: its side files alone
      // would arrive without it.
      if (!plat::PathExistsNoFollow(PathText(main).c_str())) {
        missing.push_back(PathText(main));
        status = -1;
        continue;
      }
      QonYPathList list;
      const int16_t ls = ListFilesWithBaseName(main, list);
      if (ls != 0) {
        missing.push_back(PathText(main));
        status = -1;
        continue;
      }
      Frame f{r, {}};
      for (int32_t i = 0; i < list.GetCount(); ++i) f.files.push_back(*list.GetValueAt(i));
      frames.push_back(std::move(f));
    }
    const std::string dest = folder.GetFolderText();
    // The frames' entries in their folders' image information and group
    // data go with them: a target that cannot take them is refused before
    // any file is touched.
    const std::vector<BrelmonteFolderDataTrip> trips = FolderDataTrips(frames, dest);
    for (const BrelmonteFolderDataTrip& trip : trips) {
      const std::string why = CheckFolderDataTarget(trip);
      if (why.empty()) continue;
      std::string text = copy ? "コピー" : "移動";
      text += "先に画像情報またはグループ情報を書き込めないため、";
      text += copy ? "コピー" : "移動";
      text += "を中止しました。\n" + why;
      ShowFileOperationWarning(text.c_str());
      // With no frames left the passes below find nothing to do, while the steps at the end of the
      // method still run.
      frames.clear();
      status = -1;
      break;
    }
    // Points into `frames`, which must not grow or shrink from here on.
    std::vector<Frame*> arrived;
    for (Frame& f : frames) {
      // A frame with a name that exists there is refused whole.
      std::string clash;
      for (const QonYPathSpecA& p : f.files) {
        QonYPathSpecA target;
        // A target path that SetPath refuses is treated like a name already taken, so no file of
        // the frame is touched.
        if (target.SetPath((dest + "/" + NameOf(p)).c_str()) != 0 || PathSpecFileExists(target) ||
            plat::PathExistsNoFollow(target.GetFullPathText()))
          clash = dest + "/" + NameOf(p);
        if (!clash.empty()) break;
      }
      if (!clash.empty()) {
        refused.push_back(clash);
        status = -1;
        continue;
      }
      QonYPathList list;
      for (const QonYPathSpecA& p : f.files) list.AddTail(p);
      const int16_t r = CopyOrMoveFiles(list, folder, nullptr, QonZStringEx2(title), copy);
      if (r == 0) {
        arrived.push_back(&f);
        continue;
      }
      // A frame done in part goes back whole.
      for (const QonYPathSpecA& p : f.files) {
        const std::string target = dest + "/" + NameOf(p);
        // The names were found free before the attempt, so a file standing there now is taken as
        // its result and may be undone.
        if (!plat::PathExistsNoFollow(target.c_str())) continue;
        if (copy) {
          plat::RemoveFile(target.c_str());
        } else if (!plat::PathExistsNoFollow(PathText(p).c_str())) {
          // Moved back just when the source is gone; if both places hold the file, neither is
          // touched.
          QonYPathList back;
          QonYPathSpecA moved;
          moved.SetPath(target.c_str());
          back.AddTail(moved);
          QonYPathSpecDirA from;
          QonYPathSpecA(p).GetFolder(from);
          CopyOrMoveFiles(back, from, nullptr, QonZStringEx2(title), false);
        }
      }
      ++failed;
      // Summed after the undoing, when the sources are back in their place and have a size again.
      // WhyNotWritten compares the sum with the free space.
      for (const QonYPathSpecA& p : f.files) failedBytes += SizeOf(p);
      status = r == 2 ? int16_t(2) : int16_t(-1);
      // Result 2 ends the run, but frames that arrived earlier stay in the target and still get
      // their data entries.
      if (r == 2) break;
    }
    // The trips are built again from the arrived frames alone: if one of three frames was refused,
    // its entries stay with its files in the source folder.
    std::vector<Frame> done;
    for (Frame* f : arrived) done.push_back(*f);
    for (const BrelmonteFolderDataTrip& trip : FolderDataTrips(done, dest)) {
      const std::string why = CarryFolderData(trip, !copy);
      if (why.empty()) continue;
      std::string text = "画像情報またはグループ情報を";
      text += copy ? "コピー" : "移動";
      text += "できませんでした。";
      text += copy ? "コピー" : "移動";
      text += "元の情報はそのまま残っています。\n" + why;
      dataFailures.push_back(text);
      status = -1;
    }
  }
  for (const std::string& text : dataFailures) ShowFileOperationWarning(text.c_str());
  if (!missing.empty()) {
    std::string text = "次のファイルが見つからないため、";
    text += copy ? "コピー" : "移動";
    text += "しませんでした:";
    for (const std::string& p : missing) text += "\n" + p;
    ShowFileOperationWarning(text.c_str());
  }
  if (!refused.empty()) {
    std::string text = copy ? "コピー先" : "移動先";
    text += "に同じ名前のファイルがあるため、次のファイルの";
    text += copy ? "コピー" : "移動";
    text += "を中止しました:";
    for (const std::string& p : refused) text += "\n" + p;
    ShowFileOperationWarning(text.c_str());
  }
  if (failed > 0 && status != 2) {
    char text[256];
    std::snprintf(text, sizeof text, "%d個のフレームの%sに失敗しました。", failed, copy ? "コピー" : "移動");
    const std::string why = WhyNotWritten(folder.GetFolderText(), failedBytes);
    // The joined string is a temporary that lives until the end of this full expression, so its
    // c_str() holds for the call.
    ShowFileOperationWarning(why.empty() ? text : (std::string(text) + "\n" + why).c_str());
  }
  if (copy) {
    AddCopyFolderHistory(ini_, folder);
  } else {
    AddMoveFolderHistory(ini_, folder);
    // The list still describes the files at their old place and is rebuilt after a move. The
    // record pointers gathered above must not be used past this call.
    ReInitializeFileList(-1, nullptr);
    if (files_.GetCount() == 0)
      CloseFiles();
    else
      RequestCreateLayer(false);
  }
  return status;
}

int16_t BrelmonteMain::DeleteMarkItem(bool toTrash, int32_t mask) {
  Trace t("BrelmonteMain::DeleteMarkItem", __LINE__);
  std::vector<BrelmonteFileData*> records;
  if (!GetMarkedItem(mask, &records, true)) return -1;
  // Noted before UnlockFiles, which deselects the current frame if it is among those to be
  // deleted.
  const int32_t keep = current_;
  const bool selected = mask == kMaskSelected;
  const char* title = selected ? (toTrash ? "選択されたファイルをゴミ箱へ移動" : "選択されたファイルの削除")
                               : (toTrash ? "マークされたファイルをゴミ箱へ移動" : "マークされたファイルの削除");
  int16_t status;
  {
    SuspendLayers s(this, true);
    RequestCancelThread(true);
    UnlockFiles(mask);
    status = DeleteMarkItem(records, toTrash, QonZStringEx2(title));
    // Has to come before the list is rebuilt, while the records are still valid. After a declined
    // question the paths still exist and the records stay unchanged.
    for (BrelmonteFileData* r : records) KeepExistingPaths(r);
  }
  ReInitializeFileList(keep, nullptr);
  if (files_.GetCount() == 0)
    CloseFiles();
  else
    RequestCreateLayer(false);
  return status;
}

// Returns 1 when the user declines, 2 or -1 when deletion failed, and the listing's own status if
// a frame's files cannot be listed.
int16_t BrelmonteMain::DeleteMarkItem(std::vector<BrelmonteFileData*>& records, bool toTrash,
                                      const QonZStringEx2& title) {
  Trace t("BrelmonteMain::DeleteMarkItem", __LINE__);
  // Each frame's files: side files first, the main file last, so that a
  // frame deleted in part keeps its main file and stays listed.
  std::vector<std::vector<QonYPathSpecA>> frames;
  int32_t fileCount = 0;
  for (BrelmonteFileData* r : records) {
    QonYPathSpecA main;
    r->GetMainPathA(&main);
    QonYPathList list;
    const int16_t ls = ListFilesWithBaseName(main, list);
    // Leaves before the question is asked, so one frame that cannot be listed means that nothing
    // is deleted.
    if (ls != 0) return ls;
    std::vector<QonYPathSpecA> files, inRecord;
    const std::string mainText = PathText(main);
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      const QonYPathSpecA& p = *list.GetValueAt(i);
      const std::string text = PathText(p);
      if (text == mainText) continue;
      // Files the record does not list go first, then those it lists, then the main file. For main
      // a.raw, a listed a.jpg and an unlisted a.txt the order is a.txt, a.jpg, a.raw.
      bool listed = false;
      for (const QonYPathSpecA& q : r->GetPathList()) listed = listed || PathText(q) == text;
      (listed ? inRecord : files).push_back(p);
    }
    files.insert(files.end(), inRecord.begin(), inRecord.end());
    files.push_back(main);
    fileCount += int32_t(files.size());
    frames.push_back(std::move(files));
  }
  char question[512];
  std::snprintf(question, sizeof question, "%s\n%d個のフレーム (%dファイル) を%s。よろしいですか？", title.GetString(),
                int(frames.size()), int(fileCount),
                toTrash ? "ゴミ箱へ移動します" : "完全に削除します。この操作は元に戻せません");
  if (!ConfirmFileOperation(question, !toTrash)) return 1;
  // Error dialogs of the delete call are switched off in both cases, as failures are counted and
  // reported once below.
  const uint32_t flags = toTrash ? (kQonYDeleteNoErrorUi | kQonYDeleteAllowUndo) : kQonYDeleteNoErrorUi;
  int32_t failedFrames = 0;
  int16_t status = 0;
  for (std::vector<QonYPathSpecA>& files : frames) {
    QonYPathList list;
    for (const QonYPathSpecA& p : files) list.AddTail(p);
    // One call for each frame, so that a failure is charged to its frame and the next ones are
    // still tried; just result 2 stops the loop.
    const int16_t r = DeleteFiles(list, nullptr, title, flags);
    if (r == 0) continue;
    ++failedFrames;
    status = r == 2 ? int16_t(2) : int16_t(-1);
    if (r == 2) break;
  }
  if (failedFrames > 0 && status != 2) {
    char text[256];
    std::snprintf(text, sizeof text, "%d個のフレームのファイルを削除できませんでした。残ったファイルのフレームは一覧に残ります。",
                  int(failedFrames));
    ShowFileOperationWarning(text);
  }
  return status;
}
