// Main controller: opening a file or a folder, adding dropped files,
// removing records whose files went away, closing the list, and the switch
// of the current record with the image caches that follow it.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/BrelmonteMainTrace.h"
#include "Brelmonte/BrelmonteThumbnailPool.h"
#include "QonBasicLibs/QonY/QonYFileErrorText.h"
#include "QonBasicLibs/core/QonZComparePath.h"
#include "QonBasicLibs/core/QonZFile4html.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGHistoryList.h"
#include "QonG/QonGPanelEdits.h"
#include "QonG/ui/QonGLayerDisp.h"
#include "platform/File.h"

using Trace = BrelmonteMainTrace;

namespace {

int32_t CompareRecords(void* a, void* b, int32_t flags) {
  return BrelmonteMain::CompareListItems(static_cast<const BrelmonteFileData*>(a),
                                         static_cast<const BrelmonteFileData*>(b), flags);
}

// The folder of the record's parameter file, as the warnings name it.
std::string ParamFolderText(BrelmonteFileData& r) {
  QonYPathSpecA file;
  r.GetDevelopParamPath(&file);
  QonYPathSpecDirA folder;
  file.GetFolder(folder);
  std::string text = folder.GetFolderText() ? folder.GetFolderText() : "";
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The name without extension of a record's first path, folder included.
QonZStringEx2 BaseNameOfRecord(const BrelmonteFileData* r) {
  QonYPathSpecA first;
  r->GetFirstPath(&first);
  QonZStringEx2 out;
  first.GetBaseNamePath(out, true);
  return out;
}

// The file-system text of a folder without a trailing "/"; folders found
// by a walk may be named by their item-ID list alone.
std::string FolderText(const QonYPathSpecDirA& folder) {
  std::string text = folder.GetFolderText();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

BrelmonteFileData* BrelmonteMain::NewRecord(const QonYPathSpecA* paths, int32_t count, int32_t generation) {
  return new BrelmonteFileData(paths, count, generation);
}

int32_t BrelmonteMain::SortSpecA(const QonYPathSpecA* a, const QonYPathSpecA* b) {
  // By the name without extension first: a full-text order alone can put
  // "a.d.x" between "a.cr2" and "a.jpg" and so split one frame in two.
  QonZStringEx2 ba, bb;
  a->GetBaseNamePath(ba, true);
  b->GetBaseNamePath(bb, true);
  const int32_t byName = QonZComparePath(ba.GetString(), bb.GetString());
  if (byName != 0) return byName;
  return QonZComparePath(a->GetFullPathText(), b->GetFullPathText());
}

void BrelmonteMain::CreateItemList(QonYPathList& paths, std::vector<QonYPathSpecA>* out,
                                   std::vector<int32_t>* groups) {
  out->clear();
  groups->clear();
  for (int32_t i = 0; i < paths.GetCount(); ++i)
    if (const QonYPathSpecA* p = paths.GetValueAt(i)) out->push_back(*p);
  // Each name once, beside its path: the sort compares prepared texts.
  struct Keyed {
    QonZStringEx2 base;
    const QonYPathSpecA* path;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(out->size());
  for (const QonYPathSpecA& p : *out) {
    Keyed k{QonZStringEx2(), &p};
    p.GetBaseNamePath(k.base, true);
    keyed.push_back(k);
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    const int32_t byName = QonZComparePath(a.base.GetString(), b.base.GetString());
    if (byName != 0) return byName < 0;
    return QonZComparePath(a.path->GetFullPathText(), b.path->GetFullPathText()) < 0;
  });
  std::vector<QonYPathSpecA> sorted;
  sorted.reserve(keyed.size());
  for (const Keyed& k : keyed) sorted.push_back(*k.path);
  for (size_t i = 0; i < keyed.size();) {
    size_t j = i + 1;
    while (j < keyed.size() && QonZComparePath(keyed[i].base.GetString(), keyed[j].base.GetString()) == 0) ++j;
    groups->push_back(int32_t(j - i));
    i = j;
  }
  *out = std::move(sorted);
}

void BrelmonteMain::DecideNoWrite(BrelmonteFileData* r) {
  if (settings_.SaveDafulatMvd && r->folderWritable == -1) {
    QonYPathSpecA first;
    r->GetFirstPath(&first);
    QonYPathSpecDirA folder;
    first.GetFolder(folder);
    r->folderWriteError = FolderWriteError(folder);
    r->folderWritable = r->folderWriteError == 0 ? 1 : 0;
  }
  r->NoWrite = settings_.SaveDafulatMvd && r->folderWritable == 1 ? 0 : 1;
}

int32_t BrelmonteMain::FolderWriteError(const QonYPathSpecDirA& folder) {
  return IsFolderWritable(folder) ? 0 : EACCES;
}

int32_t BrelmonteMain::AddFileData(BrelmonteFileData* r) {
  Trace t("BrelmonteMain::AddFileData", __LINE__);
  DecideNoWrite(r);
  files_.Add(r);
  for (QonZPtrArray& order : displayOrders_) order.Add(r);
  const int32_t mark = r->GetUserMark();
  for (int32_t i = 0; i < 6; ++i)
    if ((mark & (1 << i)) != 0) ++markCounters_[i];
  return r->fileIndex;
}

void BrelmonteMain::AddFileDataInternal(QonYPathList& paths) {
  // Each new record reads its marks from its parameter file, found by a
  // lookup in its folder: the folders are listed once for all of them.
  QonYFolderListingScope listing;
  std::vector<QonYPathSpecA> sorted;
  std::vector<int32_t> groups;
  CreateItemList(paths, &sorted, &groups);
  std::vector<BrelmonteFileData*> made;
  made.reserve(groups.size());
  size_t at = 0;
  for (int32_t n : groups) {
    made.push_back(NewRecord(&sorted[at], n, appendGeneration_));
    at += size_t(n);
  }
  ReadParameterFilesAhead(made);
  for (BrelmonteFileData* r : made) AddFileData(r);
}

void BrelmonteMain::ReadParameterFilesAhead(const std::vector<BrelmonteFileData*>& records) {
  // A parameter file is decoded, expanded and parsed (a few milliseconds
  // each): a large folder's are read on several threads before the records
  // are added one by one. The records are new, seen by no other thread,
  // and each is read by one helper only; what is read is what AddFileData
  // would read.
  constexpr size_t kPerHelper = 16;
  const size_t helpers = std::min(size_t(BrelmonteThumbnailPool::WorkersFor(BrelmonteThumbnailPool::UsableProcessors())),
                                  records.size() / kPerHelper);
  if (helpers < 2) return;
  std::atomic<size_t> next{0};
  const auto read = [&] {
    QonYFolderListingScope listing;
    for (size_t i; (i = next.fetch_add(1)) < records.size();)
      if (records[i] != nullptr) records[i]->GetUserMark();
  };
  std::vector<std::thread> threads;
  // A thread that cannot be started leaves its share to the others.
  for (size_t k = 1; k < helpers; ++k) try {
      threads.emplace_back(read);
    } catch (const std::system_error&) {
      break;
    }
  read();
  for (std::thread& t : threads) t.join();
}

void BrelmonteMain::AddFolderToList(const QonYPathSpecDirA& folder) { folderList_.AddTail(folder); }

int16_t BrelmonteMain::SelectNewFile(const QonYPathSpecA& path, const QonGDevelopParam* params) {
  Trace t("BrelmonteMain::SelectNewFile", __LINE__);
  CloseFiles();
  BrelmonteFileData* r = NewRecord(&path, 1, 0);
  if (params != nullptr) r->SetDevelopParam(params);
  const int32_t index = AddFileData(r);
  openMode_ = 0;
  SelectFileIndex(index, false, false, true, true);
  SetStartListIndex(0, 1, false);
  SetDisplayType(1, true, false);
  const int16_t status = RequestWindowLayers(false);
  if (status >= 0) {
    UpdateDialogControls();
    UpdateZoomText();
    AddFileHistory(ini_, path);
  } else {
    CloseFiles();
  }
  return status;
}

int32_t BrelmonteMain::SearchDepthOfChoice(int32_t choice) {
  return choice >= 3 ? kAllSubfolders : std::max(choice, 0);
}

int16_t BrelmonteMain::SelectNewFolder(const QonYPathSpecDirA& folder, int32_t depth) {
  Trace t("BrelmonteMain::SelectNewFolder", __LINE__);
  CloseFiles();
  AddFolderHistory(ini_, folder);
  QonYPathList files;
  QonYFolderList visited;
  const int16_t status = CollectFilesByKind(files, folder, kindFilter_.data(), int(kindFilter_.size()),
                                            depth < 0 ? kAllSubfolders : depth, &visited);
  if (status >= 0) AddFileDataInternal(files);
  InitNewMultiFiles(folder);
  AddFolderToList(folder);
  if (depth != 0)
    for (int32_t i = 0; i < visited.GetCount(); ++i)
      if (const QonYPathSpecDirA* f = visited.GetValueAt(i)) AddFolderToList(*f);
  UpdateDialogControls();
  UpdateZoomText();
  return status;
}

void BrelmonteMain::InitNewMultiFiles(const QonYPathSpecDirA& folder) {
  Trace t("BrelmonteMain::InitNewMultiFiles", __LINE__);
  if (files_.GetCount() == 0) {
    openMode_ = -1;
    return;
  }
  files_.folder = folder;
  SortItem();
  openMode_ = 1;
  SetDisplayType(listViewType_, true, false);
  const BrelmonteFileData* first = GetListData(0, listViewType_);
  SelectFileIndex(first ? first->fileIndex : -1, false, false, true, true);
  SetStartListIndex(0, listViewType_, false);
  RequestWindowLayers(false);
}

void BrelmonteMain::SortItem() {
  Trace t("BrelmonteMain::SortItem", __LINE__);
  displayOrders_[0].Sort(CompareRecords, 0, false);
}

int32_t BrelmonteMain::GetDisplayOrderCount(int32_t type) const {
  const int32_t g = GetListGroup(type);
  return g < 0 ? 0 : displayOrders_[g].GetCount();
}

QonZPtrArray* BrelmonteMain::GetDisplayOrder(int32_t group) {
  return group >= 0 && group < 5 ? &displayOrders_[group] : nullptr;
}

int16_t BrelmonteMain::AppendNewFiles(QonYPathList& paths) {
  Trace t("BrelmonteMain::AppendNewFiles", __LINE__);
  ++appendGeneration_;
  // A snapshot ordered by the name alone, so that a frame of any earlier
  // generation is found (an order by generation first can hide it).
  struct Entry {
    QonZStringEx2 base;
    BrelmonteFileData* record;
  };
  std::vector<Entry> snapshot;
  snapshot.reserve(size_t(files_.GetCount()));
  for (BrelmonteFileData* r : files_.records) snapshot.push_back({BaseNameOfRecord(r), r});
  std::sort(snapshot.begin(), snapshot.end(), [](const Entry& a, const Entry& b) {
    return QonZComparePath(a.base.GetString(), b.base.GetString()) < 0;
  });

  QonYPathList remaining;
  for (int32_t i = 0; i < paths.GetCount(); ++i) {
    const QonYPathSpecA* path = paths.GetValueAt(i);
    if (path == nullptr) continue;
    QonZStringEx2 base;
    path->GetBaseNamePath(base, true);
    BrelmonteFileData* found = nullptr;
    int32_t lo = 0;
    int32_t hi = int32_t(snapshot.size()) - 1;
    while (lo <= hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      const int32_t c = QonZComparePath(base.GetString(), snapshot[size_t(mid)].base.GetString());
      if (c == 0) {
        found = snapshot[size_t(mid)].record;
        break;
      }
      if (c < 0)
        hi = mid - 1;
      else
        lo = mid + 1;
    }
    if (found == nullptr) {
      remaining.AddTail(*path);
      continue;
    }
    if (found->IsMainPathValid() && found->IsRaw != 0) continue;
    QonZBuffer<QonYPathSpecA> list;
    if (found->GetPaths(&list) != 0) continue;
    bool same = false;
    for (int32_t k = 0; k < list.GetCount() && !same; ++k)
      same = QonZComparePath(list.At(k)->GetFullPathText(), path->GetFullPathText()) == 0;
    if (same) continue;
    std::vector<QonYPathSpecA> longer;
    for (int32_t k = 0; k < list.GetCount(); ++k) longer.push_back(*list.At(k));
    longer.push_back(*path);
    // The temporary record's application part replaces the record's; the
    // record keeps its generation and its place in the file array.
    BrelmonteFileData temporary(longer.data(), int32_t(longer.size()), found->appendGeneration);
    const int32_t place = found->fileIndex;
    // Taking the longer list drops what the record derived, its edited
    // parameters too: they are written first.
    if (WriteDevelopParam(found) < 0) ShowParamWriteFailure(found);
    found->ClearCaches(longer.data(), int32_t(longer.size()), 0);
    found->CopyPathList(temporary);
    found->fileIndex = place;
  }

  if (remaining.GetCount() > 0) {
    AddFileDataInternal(remaining);
    files_.folder.Clear();
    SortItem();
    openMode_ = 1;
    RequestWindowLayers(false);
  }
  return 0;
}

int16_t BrelmonteMain::CloseFiles() {
  Trace t("BrelmonteMain::CloseFiles", __LINE__);
  folderList_.DeleteAll();
  RequestCancelThread(true);
  DeleteLayer();
  // The preview shows no closed frame's picture.
  DropPreviewLayer();
  SelectFileIndex(-1, true, true, true, true);
  DeleteFileData();
  paramWriteTold_.clear();
  ReturnClosedFramesMemory();
  appendGeneration_ = 0;
  for (int32_t& c : markCounters_) c = 0;
  SetDisplayType(1, true, false);
  openMode_ = -1;
  UpdateDialogControls();
  UpdateZoomText();
  InvalidateKoma(-1);
  return 0;
}

void BrelmonteMain::DeleteFileData() {
  Trace t("BrelmonteMain::DeleteFileData", __LINE__);
  keptRecords_.clear();
  files_.DeleteAll();
  for (QonZPtrArray& order : displayOrders_) order.RemoveAll();
}

void BrelmonteMain::DeleteUnselectedFileData() {
  Trace t("BrelmonteMain::DeleteUnselectedFileData", __LINE__);
  for (int32_t i = files_.GetCount() - 1; i >= 0; --i) {
    BrelmonteFileData* r = files_.records[size_t(i)];
    if (r->fileIndex != -1) continue;
    const int32_t mark = r->GetUserMark();
    for (int32_t b = 0; b < 6; ++b)
      if ((mark & (1 << b)) != 0) --markCounters_[b];
    files_.records.erase(files_.records.begin() + i);
    // The frame's files are gone or moved away: writing its parameters now
    // would leave a parameter file of no frame behind.
    r->NoWrite = 1;
    delete r;
  }
}

int32_t BrelmonteMain::SearchSelectedIndex() {
  Trace t("BrelmonteMain::SearchSelectedIndex", __LINE__);
  const int32_t g = GetListGroup(displayType_);
  if (g < 0) return -1;
  QonZPtrArray& order = displayOrders_[g];
  for (int32_t i = 0; i < order.GetCount(); ++i) {
    const auto* r = static_cast<const BrelmonteFileData*>(order.GetAt(i));
    if (r != nullptr && r->GetSelected() == 1) return r->fileIndex;
  }
  return -1;
}

int16_t BrelmonteMain::ReInitializeFileList(int32_t keep, const QonYPathSpecDirA* folder) {
  Trace t("BrelmonteMain::ReInitializeFileList", __LINE__);
  if (keep == -1) keep = current_;
  const int32_t type = displayType_;
  const int32_t group = GetListGroup(type);
  int32_t p = SearchImageIndex(keep, type);
  int32_t f = group >= 0 ? firstVisible_[group] : -1;

  for (BrelmonteFileData* r : files_.records) {
    QonYPathSpecA main;
    r->GetMainPathA(&main);
    bool remove;
    if (folder != nullptr) {
      QonYPathSpecDirA in;
      main.GetFolder(in);
      remove = FolderText(in) == FolderText(*folder);
    } else {
      remove = !PathSpecFileExists(main);
    }
    if (!remove) continue;
    if (r->fileIndex == keep) keep = -1;
    r->fileIndex = -1;
  }

  int32_t droppedBeforeF = 0;
  for (int32_t g = 0; g < 5; ++g) {
    QonZPtrArray& order = displayOrders_[g];
    for (int32_t i = order.GetCount() - 1; i >= 0; --i) {
      const auto* r = static_cast<const BrelmonteFileData*>(order.GetAt(i));
      if (r != nullptr && r->fileIndex != -1) continue;
      order.RemoveAt(i);
      if (g != group) continue;
      if (i < f) ++droppedBeforeF;
      if (i < p) --p;
    }
  }
  // p already follows the drops before it; lowering it once more by the
  // drops before f would name another record than the one kept.
  f -= droppedBeforeF;

  DeleteLayer();
  DeleteUnselectedFileData();

  keptRecords_.clear();
  for (int32_t i = 0; i < files_.GetCount(); ++i) {
    BrelmonteFileData* r = files_.records[size_t(i)];
    r->fileIndex = i;
    if (r->keepsImages != 0) keptRecords_.push_back(i);
  }

  int32_t next = -1;
  if (keep != -1) {
    const BrelmonteFileData* at = GetListData(p, type);
    next = at ? at->fileIndex : -1;
  }
  if (next == -1) next = SearchSelectedIndex();
  if (next == -1) {
    const BrelmonteFileData* at = GetListData(p, type);
    next = at ? at->fileIndex : -1;
  }
  if (next == -1) {
    const BrelmonteFileData* at = GetListData(0, type);
    next = at ? at->fileIndex : -1;
  }

  if (files_.GetCount() == 0) {
    CloseFiles();
  } else {
    SetStartListIndex(f, type, false);
    SelectFileIndex(-1, false, false, false, false);
    SelectFileIndex(next, false, true, false, false);
    RequestWindowLayers(false);
  }
  UpdateDialogControls();
  UpdateZoomText();
  InvalidateKoma(-1);
  return 0;
}

QonGDevelopParam* BrelmonteMain::GetDevelopParam(BrelmonteFileData* record) {
  Trace t("BrelmonteMain::GetDevelopParam", __LINE__);
  return record ? record->GetDevelopParam() : nullptr;
}

bool BrelmonteMain::HeldBackByFolder(const BrelmonteFileData& record) const {
  return record.NoWrite && settings_.SaveDafulatMvd && record.folderWritable == 0;
}

void BrelmonteMain::TellUnkeptEdits() {
  BrelmonteFileData* r = GetCurrentFileData();
  // Once its folder was told, the end of each later run of edits reads the
  // parameter file no more.
  if (r == nullptr || !HeldBackByFolder(*r) || paramWriteTold_.count(ParamFolderText(*r)) != 0) return;
  if (WriteDevelopParam(r) < 0) ShowParamWriteFailure(r);
}

int16_t BrelmonteMain::WriteDevelopParam(BrelmonteFileData* record) {
  Trace t("BrelmonteMain::WriteDevelopParam", __LINE__);
  if (record == nullptr) return 0;
  // Held back by its folder: the edits stay with the record for the run,
  // and a loss of them is a failure to tell.
  if (HeldBackByFolder(*record)) {
    if (!record->HasUnsavedEdits()) return 1;
    record->ParamWriteError = record->folderWriteError != 0 ? record->folderWriteError : EACCES;
    return QON_FILE_ERR_CREATE;
  }
  const int16_t status = record->WriteDevelopParam();
  if (status == 0 && !paramWriteTold_.empty()) paramWriteTold_.erase(ParamFolderText(*record));
  return status;
}

void BrelmonteMain::ShowParamWriteFailure(BrelmonteFileData* record) {
  if (record == nullptr) return;
  const std::string folder = ParamFolderText(*record);
  if (!paramWriteTold_.insert(folder).second) return;
  QonYPathSpecA file;
  record->GetDevelopParamPath(&file);
  const char* path = file.GetFullPathText();
  const int error = record->ParamWriteError != 0 ? record->ParamWriteError : EIO;
  std::string text = "現像パラメータの書き込みに失敗しました。\n";
  // A parameter file its owner protected is named itself.
  if (error == EACCES && plat::IsWriteProtectedFile(path))
    text += std::string(path) + "\nこのファイルは書き込みが禁止されています。";
  else
    text += folder + "\n" + QonYSaveErrorText(error);
  text += "\n編集内容は、このフォルダを閉じるまで保たれます。";
  ShowErrorMessageId(text.c_str());
}

int32_t BrelmonteMain::SetDevelopParamToDialogResolveAuto(QonGDevelopParam* set) {
  Trace t("BrelmonteMain::SetDevelopParamToDialogResolveAuto", __LINE__);
  SetExposureText(set);
  return 0;
}

void BrelmonteMain::ChangeSelectedItem(int32_t left, int32_t entered, bool write) {
  Trace t("BrelmonteMain::ChangeSelectedItem", __LINE__);
  // The display thread may still be rendering the frame left: stopping it
  // drops its request and the areas it queued, so that none of them is
  // drawn over the frame entered.
  const bool displayActive = GetLayerDisp().IsActive();
  if (displayActive) SetLayerDispActive(false);
  const int32_t n = files_.GetCount();
  std::vector<uint8_t> keepBits(size_t(n), 0);
  const int32_t group = GetListGroup(displayType_);
  const int32_t p = SearchImageIndex(current_, displayType_);
  if (p >= 0 && group >= 0) {
    QonZPtrArray& order = displayOrders_[group];
    const int32_t size = order.GetCount();
    for (int32_t i = std::max(p - 50, 0); i <= p + 49 && i < size; ++i) {
      const auto* r = static_cast<const BrelmonteFileData*>(order.GetAt(i));
      if (r == nullptr || r->fileIndex < 0 || r->fileIndex >= n) continue;
      keepBits[size_t(r->fileIndex)] |= 1;
      if (i >= p - 5 && i <= p + 5) keepBits[size_t(r->fileIndex)] |= 2;
    }
    if (!settings_.EnablePreviewCache && current_ >= 0 && current_ < n) keepBits[size_t(current_)] |= 4;
  }
  if (settings_.EnablePreviewCache) {
    if (current_ >= 0 && current_ < n) {
      keptRecords_.erase(std::remove(keptRecords_.begin(), keptRecords_.end(), current_), keptRecords_.end());
      keptRecords_.insert(keptRecords_.begin(), current_);
    }
    const size_t most = settings_.PreviewCacheLevel == 10 ? 5 : 3;
    while (keptRecords_.size() > most) keptRecords_.pop_back();
    for (int32_t i : keptRecords_)
      if (i >= 0 && i < n) keepBits[size_t(i)] |= 4;
  }
  for (int32_t i = 0; i < n; ++i) {
    BrelmonteFileData* r = files_.records[size_t(i)];
    const uint8_t bits = keepBits[size_t(i)];
    if ((bits & 1) == 0) {
      r->ReleaseImageCache(QonGFileData::kThumbnail);
      r->ReleaseImageCache(QonGFileData::kDevelopedThumbnail);
      r->displayRef.SetLocked(nullptr);
    }
    if ((bits & 2) == 0) r->ReleaseImageCache(QonGFileData::kSmallPreview);
    if ((bits & 4) == 0) {
      r->ReleaseImageCache(QonGFileData::kOriginalPreview);
      r->ClearImages();
      r->keepsImages = 0;
    } else {
      r->keepsImages = 1;
    }
  }
  if (BrelmonteFileData* l = GetFileData(left)) l->ReleaseChainCaches();
  screennail_.SetLocked(nullptr);
  screennailState_ = 0;
  screennailPrevious_ = 0;
  if (write) {
    if (BrelmonteFileData* l = GetFileData(left)) {
      if (WriteDevelopParam(l) < 0) ShowParamWriteFailure(l);
    }
  }
  BrelmonteFileData* e = GetFileData(entered);
  if (e != nullptr && BrelmonteSelectedCount.load() == 1) {
    QonGDevelopParam* set = GetDevelopParam(e);
    SetDevelopParamToDialogResolveAuto(set);
    SetFileInfoToPanel(GetDevelopParam(e), e);
    // The frame's automatic values (exposure, white balance), which its
    // picture is developed with, are resolved in the background, asked for
    // from the window's loop; the job's end shows them, so that a first
    // step starts from them.
    if (e->GetAutoState() == BrelmonteFileData::kAutoUnresolved) PostAutoResolveRequest(entered, e->RecordId);
  } else {
    SetDevelopParamToDialogResolveAuto(nullptr);
    SetFileInfoToPanel(nullptr, nullptr);
  }
  ClearHistory();
  UpdateThreadJobPriprity();
  if (displayActive) SetLayerDispActive(true);
  InvalidateKoma(-1);
}

namespace {

// The current record when exactly one is selected.
BrelmonteFileData* CacheRecord(BrelmonteMain& m) {
  return BrelmonteSelectedCount.load() == 1 ? m.GetCurrentFileData() : nullptr;
}

}  // namespace

int16_t BrelmonteMain::SetCache(bool on) {
  BrelmonteFileData* r = CacheRecord(*this);
  if (r == nullptr) return -1;
  if (on) return r->SetCacheModes(2, 2, 2);
  r->ClearCacheModes();
  return 0;
}

int32_t BrelmonteMain::GetCacheModeFirst() {
  BrelmonteFileData* r = CacheRecord(*this);
  int32_t a = 2, b = 2;
  if (r == nullptr || r->GetChainModes(&a, &b) != 0) return 2;
  return a;
}

int32_t BrelmonteMain::GetCacheModeSecond() {
  BrelmonteFileData* r = CacheRecord(*this);
  int32_t a = 2, b = 2;
  if (r == nullptr || r->GetChainModes(&a, &b) != 0) return 2;
  return b;
}

int16_t BrelmonteMain::SetCacheModeFirst(int32_t mode) {
  BrelmonteFileData* r = CacheRecord(*this);
  if (r == nullptr) return -1;
  return r->SetChainModes(mode, GetCacheModeSecond());
}

int16_t BrelmonteMain::SetCacheModeSecond(int32_t mode) {
  BrelmonteFileData* r = CacheRecord(*this);
  if (r == nullptr) return -1;
  return r->SetChainModes(GetCacheModeFirst(), mode);
}

int16_t BrelmonteMain::RequestWindowLayers(bool all) { return RequestCreateLayer(all); }
void BrelmonteMain::UpdatePreviewLayers(bool redraw) { UpdateDispLayer(redraw); }
void BrelmonteMain::UpdatePicViewArea(bool relayout) { SetPicViewArea(relayout); }
int32_t BrelmonteMain::CurrentLayerMode() const { return GetLayerMode(); }
