// Main controller: the render queue and its thread.
#include "Brelmonte/BrelmonteMain.h"

#include "QonBasicLibs/QonY/QonYDebugLog.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "display/QonGLayer.h"
#include "platform/WorkingSet.h"
#include <algorithm>
#include <mutex>

namespace {
bool IsListType(int32_t type) { return type == 25 || type == 100 || type == 1000; }
// The typeface and size of the error picture's text.
constexpr const char* kErrorFont = "ＭＳ　Ｐ明朝";
constexpr int32_t kErrorFontSize = 128;
}  // namespace

bool BrelmonteMain::IsRenderBusy() {
  QonZSpinLockGuard g(&renderLock_);
  return busy_ != 0;
}

std::vector<BrelmonteMain::QueueEntry> BrelmonteMain::GetRenderQueue() {
  QonZSpinLockGuard g(&renderLock_);
  std::vector<QueueEntry> out;
  for (BrelmonteFileData* it : renderList_)
    out.push_back({it->RecordId, it->fileIndex, it->renderState, it->renderLevel});
  return out;
}

void BrelmonteMain::SetVisibleCells(std::vector<int32_t> fileIndexes) {
  visibleCells_ = std::move(fileIndexes);
  cellContent_.assign(visibleCells_.size(), 0);
}

void BrelmonteMain::SetCellHasContent(int32_t cell, bool on) {
  if (HasPlacedWindow()) return;  // the cell layers tell
  if (cell >= 0 && cell < int32_t(cellContent_.size())) cellContent_[size_t(cell)] = on ? 1 : 0;
}

int32_t BrelmonteMain::GetCellOfRecord(int32_t recordId) {
  if (HasPlacedWindow()) {
    const BrelmonteFileData* r = GetFileData(SearchFileInfo(recordId));
    return r ? GetKomaIndex(r->fileIndex) : -1;
  }
  for (size_t c = 0; c < visibleCells_.size(); ++c) {
    const BrelmonteFileData* r = GetFileData(visibleCells_[c]);
    if (r != nullptr && r->RecordId == recordId) return int32_t(c);
  }
  return -1;
}

bool BrelmonteMain::CellHasContent(int32_t cell) {
  if (HasPlacedWindow()) return CellLayerHasContent(cell);
  return cell >= 0 && cell < int32_t(cellContent_.size()) && cellContent_[size_t(cell)] != 0;
}

int32_t BrelmonteMain::SearchFileInfo(int32_t recordId) const {
  for (int32_t i = 0; i < files_.GetCount(); ++i)
    if (files_.records[size_t(i)]->RecordId == recordId) return i;
  return -1;
}

int32_t BrelmonteMain::SearchImageIndex(const BrelmonteFileData* record) const {
  for (int32_t i = 0; i < files_.GetCount(); ++i)
    if (files_.records[size_t(i)] == record) return i;
  return -1;
}

int32_t BrelmonteMain::SingleSelectedCurrentId() const {
  const BrelmonteFileData* current = GetCurrentFileData();
  return BrelmonteSelectedCount.load() == 1 && current != nullptr ? current->RecordId : -1;
}

// Under the render lock: the source record of a dropped item goes back to
// done (its cell shows something) or none.
void BrelmonteMain::DropItem(BrelmonteFileData* item, const BrelmonteFileData* queued) {
  BrelmonteFileData* source = GetFileData(SearchFileInfo(item->RecordId));
  if (source != nullptr && source != queued)
    source->renderState = CellHasContent(GetCellOfRecord(source->RecordId)) ? BrelmonteFileData::kRenderDone
                                                                              : BrelmonteFileData::kRenderNone;
}

int16_t BrelmonteMain::CreateThumbnail(BrelmonteFileData* record, int32_t level, bool front) {
  if (record == nullptr) return 0;
  if (record->renderState == BrelmonteFileData::kRenderRequested) {
    if (level == 0) return 0;
    CancelThreadJob(record);
  }
  QonZSpinLockGuard g(&renderLock_);
  if (exit_ != 0) return 0;
  record->renderState = BrelmonteFileData::kRenderRequested;
  auto* item = new BrelmonteFileData(*record);
  item->CopyFrom(*record);
  item->NoWrite = 1;
  item->renderLevel = level;

  for (int32_t i = int32_t(renderList_.size()) - 1; i >= 0; --i) {
    BrelmonteFileData* it = renderList_[size_t(i)];
    if (GetCellOfRecord(it->RecordId) >= 0) continue;
    DropItem(it, record);
    if (i == 0 && it->renderState == BrelmonteFileData::kRenderRunning) {
      restart_ = 1;
      UpdateProgressFlags();
    } else if (it->renderState == BrelmonteFileData::kRenderRequested) {
      delete it;
      renderList_.erase(renderList_.begin() + i);
    }
  }

  const int32_t cell = GetCellOfRecord(record->RecordId);
  const bool visibleEmpty = cell >= 0 && !CellHasContent(cell);
  const int32_t size = int32_t(renderList_.size());
  int32_t pos = size;
  if ((record == GetCurrentFileData() || front) && busy_ != 0) {
    pos = size > 0 && renderList_.front()->renderState != BrelmonteFileData::kRenderRequested ? 1 : 0;
  } else if (level != 0 && !visibleEmpty) {
    pos = size;
  } else {
    const int32_t noted = SingleSelectedCurrentId();
    for (pos = 1; pos < size; ++pos) {
      BrelmonteFileData* it = renderList_[size_t(pos)];
      if (noted >= 0 && it->RecordId == noted) continue;
      const int32_t c = GetCellOfRecord(it->RecordId);
      if (it->renderLevel != level || !visibleEmpty || c < 0 || CellHasContent(c)) break;
    }
  }
  if (pos > size) pos = size;
  renderList_.insert(renderList_.begin() + pos, item);
  if (busy_ == 0 && Start(100) == 0) busy_ = 1;
  return 0;
}

void BrelmonteMain::Run() {
  QonYDebugLog& log = QonYDebugLog::Instance();
  if (log.IsFrozen()) return;
  log.RunGuardedVoid("BrelmonteMain::Run", "BrelmonteMain", __LINE__, [this] { RenderLoop(); });
}

void BrelmonteMain::RenderLoop() {
  BrelmonteRunningRenderLoops.fetch_add(1);
  const QonZRect frame(0, 0, 1000, 1000);
  // Ends the run inside the caller's critical section. Once busy reads
  // clear a CreateThumbnail may start the thread again, and its Start waits
  // for this run under the lock, so the run never takes the lock after it.
  const auto finish = [this](bool emptyAll) {
    if (emptyAll) {
      for (BrelmonteFileData* it : renderList_) delete it;
      renderList_.clear();
    }
    busy_ = 0;
    cancel_ = 0;
    UpdateProgressFlags();
  };
  // A head found neither requested nor cancelled is reported once; found
  // again, the run ends.
  const BrelmonteFileData* reported = nullptr;
  for (;;) {
    BrelmonteFileData* head = nullptr;
    bool skip = false;
    bool done = false;
    {
      QonZSpinLockGuard g(&renderLock_);
      if (exit_ != 0) {
        finish(true);
        done = true;
      } else if (renderList_.empty()) {
        finish(false);
        done = true;
      } else {
        head = renderList_.front();
        // What the pool made for it first, with the develop set its copy
        // read: then the state below needs no reading of the frame's files.
        if (pool_ && cancel_ == 0 && head->renderState == BrelmonteFileData::kRenderRequested &&
            (head->renderLevel == 0 || head->renderLevel == 3))
          pool_->Lend(head, head->renderLevel);
        head->GetAutoState();
        if (cancel_ != 0 || head->renderState == BrelmonteFileData::kRenderCancelled) {
          skip = true;
        } else if (head->renderState == BrelmonteFileData::kRenderRequested) {
          head->renderState = BrelmonteFileData::kRenderRunning;
        } else if (head == reported) {
          finish(false);
          done = true;
        } else {
          reported = head;
          skip = true;
        }
      }
    }
    if (done) break;
    if (skip) {
      // A send that finds the window gone ends the loop as exit does.
      if (!NotifyRenderItemDone(nullptr, kCancelled)) {
        QonZSpinLockGuard g(&renderLock_);
        finish(true);
        break;
      }
      continue;
    }
    QonZObjRef holder;
    std::unique_lock<std::mutex> frameLock;
    if (pool_) frameLock = std::unique_lock<std::mutex>(pool_->FrameLock(head->RecordId));
    const int16_t status = GetBrelmonteRecordOps().getDisplayBS(head, &holder, head->renderLevel, &frame, this);
    if (frameLock.owns_lock()) frameLock.unlock();
    bool ok = false;
    int16_t code = 0;
    bool exitSeen = false;
    {
      QonZSpinLockGuard g(&renderLock_);
      const bool cancelled = cancel_ != 0;
      const bool restarted = restart_ != 0;
      restart_ = 0;
      UpdateProgressFlags();
      exitSeen = exit_ != 0;
      if (exitSeen) {
        finish(true);
      } else if (cancelled || restarted) {
        code = kCancelled;
        if (head->renderState == BrelmonteFileData::kRenderRunning)
          head->renderState = BrelmonteFileData::kRenderCancelled;
      } else if (status < 0) {
        code = status;
        head->renderState = BrelmonteFileData::kRenderFailed;
      } else {
        ok = true;
        if (head->renderState == BrelmonteFileData::kRenderRunning)
          head->renderState = BrelmonteFileData::kRenderDone;
      }
    }
    if (exitSeen) {
      holder.SetLocked(nullptr);
      break;
    }
    const bool delivered = NotifyRenderItemDone(ok ? holder.object : nullptr, code);
    holder.SetLocked(nullptr);
    if (!delivered) {
      QonZSpinLockGuard g(&renderLock_);
      finish(true);
      break;
    }
  }
  BrelmonteRunningRenderLoops.fetch_sub(1);
}

void BrelmonteMain::ResumeThreadJob(QonZObjRef* holder, int16_t code) {
  BrelmonteFileData* head = nullptr;
  {
    QonZSpinLockGuard g(&renderLock_);
    head = renderList_.empty() ? nullptr : renderList_.front();
    const int32_t s = head ? head->renderState : 0;
    if (head == nullptr || (s != 3 && s != 4 && s != 5)) {
      // The loop skipped a head: let it go on.
      cancel_ = 0;
      UpdateProgressFlags();
      return;
    }
  }
  const BrelmonteFileData* current = GetCurrentFileData();
  const bool clearImages = !(BrelmonteSelectedCount.load() == 1 && current != nullptr &&
                             current->RecordId == head->RecordId);
  BrelmonteFileData* source = nullptr;
  if (displayType_ != 1) {
    source = GetFileData(head->fileIndex);
    if (source == nullptr || source->RecordId != head->RecordId) source = GetFileData(SearchFileInfo(head->RecordId));
  }
  const int32_t imageIndex = source ? SearchImageIndex(source) : -1;
  QonZObjContents* object = holder ? holder->object : nullptr;
  int16_t result = 0;
  bool rendered = false;
  if (object != nullptr && code == 0 && source != nullptr) {
    // A record never asked yet holds "undecided": its state is found from its
    // develop set first. A record that has not read its set takes the one
    // its item read from the same file, unchanged, rather than reading the
    // file and opening its raw again.
    source->TakeParamsAsRead(*head);
    if (source->GetAutoState() == BrelmonteFileData::kAutoUnresolved && head->GetAutoState() == 3) {
      const int16_t s = source->CopyAutoResultsIfUnresolved(head);
      if (s == 0 || s == 1) {
        source->autoState = BrelmonteFileData::kAutoResolved;
        if (source == current) {
          SetExposureText(source->GetDevelopParam());
          UpdateDialogControls();
        }
      }
    }
    // The record keeps its own place in the list.
    const int32_t ownIndex = source->fileIndex;
    BrelmonteKeptImages kept(source);
    const int16_t s = source->UpdateFromCopy(head);
    source->fileIndex = ownIndex;
    kept.Restore();
    if (s < 0) {
      result = SetErrorImage(source, kCancelled, imageIndex);
    } else {
      source->renderState = BrelmonteFileData::kRenderNone;
      // The caption is an addition to the picture: a frame whose caption
      // cannot be made (no shooting data, no text rendering) still shows.
      if (IsListType(displayType_))
        AppendFileNameLayer(object, source, displayType_ == 1000);
      else
        AppendImageInfoLayer(object, source);
      int16_t a = AppendMarkLayer(object, source, false, false);
      if (a == 0) a = SetLayer(imageIndex, object, false);
      if (a != 0) {
        result = SetErrorImage(source, a, imageIndex);
      } else {
        // What installing the layer stands for: the cell shows the record.
        source->renderState = BrelmonteFileData::kRenderDone;
        source->errorText = "";
        SetCellHasContent(GetCellOfRecord(source->RecordId), true);
        rendered = true;
      }
    }
  } else if (source != nullptr) {
    if (head->renderLevel == 0 && code != kCancelled && code != 0) {
      CreateThumbnail(source, 3, false);
    } else if (code != kCancelled && code != 0) {
      result = SetErrorImage(source, code, imageIndex);
    } else {
      result = SetErrorImage(source, kCancelled, imageIndex);
    }
  }
  if (clearImages) {
    head->ClearImages();
    if (source) source->ClearImages();
  }
  if (result == 0 && source != nullptr) {
    const int32_t cell = GetCellOfRecord(source->RecordId);
    if (CellHasContent(cell)) DrawKomaNow(cell);
  }
  // Shown or given up: the workers need not hold back for it any more.
  if (pool_) pool_->Shown(head->RecordId);
  {
    QonZSpinLockGuard g(&renderLock_);
    if (!renderList_.empty() && renderList_.front() == head &&
        head->renderState != BrelmonteFileData::kRenderRequested) {
      delete head;
      renderList_.erase(renderList_.begin());
    }
    cancel_ = 0;
    UpdateProgressFlags();
  }
  if (rendered && source->renderState == BrelmonteFileData::kRenderDone && source->renderLevel == 0 &&
      source->IsReady())
    CreateThumbnail(source, 3, false);
}

int16_t BrelmonteMain::SetErrorImage(BrelmonteFileData* record, int16_t code, int32_t imageIndex) {
  if (record == nullptr) return QON_FD_FAIL;
  if (code == kCancelled) {
    const bool shows = (record->renderLevel == 3 && record->IsImageCacheValid(3)) || record->IsImageCacheValid(0);
    record->renderState = shows ? BrelmonteFileData::kRenderDone : BrelmonteFileData::kRenderNone;
    return 0;
  }
  if (record->IsImageCacheValid(0)) {
    record->error = 1;
    return 0;
  }
  QonYPathSpecA main;
  record->GetMainPathA(&main);
  if (!main.IsValid()) record->GetFirstPath(&main);
  QonZStringEx2 text = main.GetFileName();
  text.Append(QonZStringEx2("\r\nError画像"));
  record->errorText = text;
  // The text on the record's error layer: in the grids at the size of the
  // other cells' captions in the caption under the cell's 1000-unit frame,
  // in the bands where the information box beside the picture square shows
  // its text.
  QonGLayer* layer = record->GetErrorLayer();
  if (layer == nullptr) return QON_FD_FAIL;
  const bool band = displayType_ == 2 || displayType_ == 3 || displayType_ == 5;
  const double gridScale = textScale_;
  const QonZPoint gridAt(20, 1020);
  QonZScaleOffset placement;
  if (placement.SetIntOffset(band ? 1.5 : gridScale, band ? QonZPoint(1050, 50) : gridAt) != 0)
    placement = QonZScaleOffset();
  // A text left from another layout would keep its place there.
  layer->AppendText(nullptr, &placement, nullptr, 0);
  int16_t status = layer->AppendText(text.GetString(), &placement, kErrorFont, kErrorFontSize);
  // Under a grid cell's picture square the two lines run past the cell's
  // bottom: the text is raised until it ends as far above the bottom as a
  // file-name caption does, over the square's lower part (the error icon
  // stands at its middle), so the message shows.
  QonZBSBase* placed = nullptr;
  if (status == 0 && !band && layer->GetTextElement(&placed, false) == 0 && placed != nullptr) {
    constexpr int32_t kBottomMargin = 16;
    QonZRect r;
    placed->GetPlacedRect(&r, nullptr);
    const int32_t over = r.bottom - (GetUnitHeight() - kBottomMargin);
    QonZScaleOffset raised;
    if (over > 0 && raised.SetIntOffset(gridScale, QonZPoint(gridAt.x, std::max(0, gridAt.y - over))) == 0)
      placed->SetPlacement(raised, nullptr);
  }
  if (status == 0) status = AppendMarkLayer(layer, record, false, true);
  if (status == 0) status = SetLayer(imageIndex, layer, true);
  return status;
}

void BrelmonteMain::CancelThreadJob(BrelmonteFileData* record) {
  if (record == nullptr) return;
  QonZSpinLockGuard g(&renderLock_);
  for (int32_t i = int32_t(renderList_.size()) - 1; i >= 0; --i) {
    BrelmonteFileData* it = renderList_[size_t(i)];
    if (it->RecordId != record->RecordId) continue;
    if (it->renderState == BrelmonteFileData::kRenderRequested) {
      delete it;
      renderList_.erase(renderList_.begin() + i);
    } else if (i == 0 && busy_ != 0 && it->renderState == BrelmonteFileData::kRenderRunning) {
      restart_ = 1;
      UpdateProgressFlags();
    }
  }
}

void BrelmonteMain::RequestCancelThread(bool wait) {
  {
    QonZSpinLockGuard g(&renderLock_);
    const int32_t lowest = busy_ != 0 ? 1 : 0;
    for (int32_t i = int32_t(renderList_.size()) - 1; i >= lowest; --i) {
      BrelmonteFileData* it = renderList_[size_t(i)];
      DropItem(it, nullptr);
      delete it;
      renderList_.erase(renderList_.begin() + i);
    }
    if (busy_ != 0 && !renderList_.empty()) {
      BrelmonteFileData* head = renderList_.front();
      head->renderState = BrelmonteFileData::kRenderCancelled;
      BrelmonteFileData* source = GetFileData(SearchFileInfo(head->RecordId));
      if (source != nullptr) source->renderState = BrelmonteFileData::kRenderCancelled;
      cancel_ = 1;
      UpdateProgressFlags();
    }
  }
  // What the workers made may not hold after the operation that waits.
  if (wait && pool_) pool_->Clear();
  if (wait) PumpThreadMessages();
  for (BrelmonteAutoThread* t : {static_cast<BrelmonteAutoThread*>(&autoThread_),
                                 static_cast<BrelmonteAutoThread*>(&screenThread_)}) {
    if (!t->IsThreadWorking()) continue;
    t->RequestCancelThread();
    if (wait) WaitDelivering([t] { return !t->IsThreadWorking(); }, 50);
  }
  if (wait) WaitDelivering([this] { return !IsRenderBusy(); }, 100);
}

void BrelmonteMain::StartBackgroundThumbnails() {
  if (pool_) return;
  const auto make = [](BrelmonteFileData* copy, int32_t level) {
    const QonZRect frame(0, 0, 1000, 1000);
    copy->GetAutoState();
    QonZObjRef layer;
    GetBrelmonteRecordOps().getDisplayBS(copy, &layer, level, &frame, nullptr);
    // The images stay for the pool; the develop chains the making built
    // (the frame's decoded raw) go.
    copy->ClearImages();
  };
  const auto copy = [](BrelmonteFileData* record) {
    auto* c = new BrelmonteFileData(*record);
    c->CopyFrom(*record);
    c->NoWrite = 1;
    return c;
  };
  // A frame far from the view keeps its rendering at the thumbnail's size.
  const auto reduce = [](const QonZObjRef& picture, QonZObjRef* smaller) {
    return QonGFileData::ReducedPicture(picture, QonGFileData::kThumbnailSide, smaller);
  };
  pool_ = std::make_unique<BrelmonteThumbnailPool>(BrelmonteThumbnailPool::WorkersFor(BrelmonteThumbnailPool::UsableProcessors()),
                                                   make, copy, reduce);
}

void BrelmonteMain::PlanBackgroundThumbnails() {
  if (!IsListType(displayType_) || layerCreationSuspended_) return;
  const int32_t size = GetDisplayOrderCount(displayType_);
  const int32_t s = std::clamp(GetStartListIndex(displayType_), 0, std::max(0, size - 1));
  const int32_t visible = std::clamp(GetVisibleKomaCount(displayType_), 0, std::max(0, size - s));
  // The frames on screen, then those after and before it in turn, nearest
  // first, as many as the pool keeps.
  std::vector<BrelmonteFileData*> order;
  const int32_t most = int32_t(std::min<size_t>(size_t(std::max(0, size)), BrelmonteThumbnailPool::KeptFor(visible)));
  order.reserve(size_t(most));
  for (int32_t k = 0; k < visible && int32_t(order.size()) < most; ++k) order.push_back(GetListData(s + k, displayType_));
  for (int32_t j = 0; int32_t(order.size()) < most && (s + visible + j < size || s - 1 - j >= 0); ++j) {
    if (s + visible + j < size) order.push_back(GetListData(s + visible + j, displayType_));
    if (s - 1 - j >= 0 && int32_t(order.size()) < most) order.push_back(GetListData(s - 1 - j, displayType_));
  }
  const size_t developed = BrelmonteThumbnailPool::DevelopedFor(visible);
  ReleaseImagesFarFromView(order, developed);
  if (!pool_) return;
  // The empty cells on screen, which the render thread will ask for.
  std::vector<int32_t> screen;
  for (int32_t k = 0; k < visible; ++k)
    if (order[size_t(k)] != nullptr && !CellHasContent(k)) screen.push_back(order[size_t(k)]->RecordId);
  pool_->Plan(order, screen, developed);
}

void BrelmonteMain::ReleaseImagesFarFromView(const std::vector<BrelmonteFileData*>& nearest, size_t developed) {
  // 1: the thumbnail and caption stay, 2: the developed rendering too.
  std::vector<uint8_t> keep(size_t(std::max(0, files_.GetCount())), 0);
  for (size_t k = 0; k < nearest.size(); ++k) {
    const BrelmonteFileData* r = nearest[k];
    if (r != nullptr && r->fileIndex >= 0 && size_t(r->fileIndex) < keep.size())
      keep[size_t(r->fileIndex)] = k < developed ? 2 : 1;
  }
  for (size_t i = 0; i < keep.size(); ++i) {
    BrelmonteFileData* r = files_.records[i];
    // The frame the photographer works on, and those the preview cache
    // holds, keep what they have.
    if (r == nullptr || int32_t(i) == current_ || r->keepsImages != 0 || keep[i] == 2) continue;
    r->ReleaseImageCache(QonGFileData::kDevelopedThumbnail);
    if (keep[i] == 1) continue;
    r->ReleaseImageCache(QonGFileData::kThumbnail);
    r->captionText.SetLocked(nullptr);
  }
}

void BrelmonteMain::ReturnClosedFramesMemory() {
  QonXTccbHost::DiscardFreeMemory();
  plat::ReturnFreeHeapMemory();
}

void BrelmonteMain::UpdateThreadJobPriprity() {
  if (displayType_ == 1) return;
  const int32_t id = SingleSelectedCurrentId();
  if (id < 0) return;
  QonZSpinLockGuard g(&renderLock_);
  if (renderList_.size() < 2) return;
  for (size_t i = 0; i < renderList_.size(); ++i) {
    if (renderList_[i]->RecordId != id) continue;
    if (i >= 2) {
      BrelmonteFileData* it = renderList_[i];
      renderList_.erase(renderList_.begin() + long(i));
      renderList_.insert(renderList_.begin() + 1, it);
    }
    return;
  }
}
