// Main controller: the undo history of the current frame's develop
// parameters and the five parameter slots (four temporary registers and
// the copy buffer). Both hand sets back to frames only through the
// records' imports, so a set of another camera is adapted or refused.
#include <cstdio>

#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/BrelmonteFunctionIds.h"
#include "Brelmonte/BrelmonteMainTrace.h"
#include "QonBasicLibs/core/QonZListElementTemplate.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGPanelEdits.h"

using Trace = BrelmonteMainTrace;

namespace {

using HistoryEntry = QonZListElementTemplate<QonGDevelopParam>;

// The cast is unchecked, so the holder must hold a develop parameter set or nothing; an empty
// holder gives null.
QonGDevelopParam* HeldSet(const QonZObjRef& holder) { return static_cast<QonGDevelopParam*>(holder.object); }

constexpr const char* kSomeFramesFailed =
    "パラメータ設定に失敗したコマが %d 個ありました。\n異なるカメラに対してパラメータを設定する場合、設定できない項目が存在する場合があります。";

}  // namespace

// Parallel arrays with one index per slot. filled tells whether a slot may be read at all, and
// owned tells which record copies have to be deleted here. A slot can be filled and still have no
// record copy.
struct BrelmonteMain::RegisterSlots {
  QonGDevelopParam sets[kRegisterCount];
  uint8_t filled[kRegisterCount] = {};
  QonZStringEx2 titles[kRegisterCount];
  BrelmonteFileData* records[kRegisterCount] = {};
  uint8_t owned[kRegisterCount] = {};

  RegisterSlots() = default;
  // Copying is ruled out because two instances would delete the same owned records.
  RegisterSlots(const RegisterSlots&) = delete;
  RegisterSlots& operator=(const RegisterSlots&) = delete;
  ~RegisterSlots() { ReleaseRecords(); }
  // Only the record copies go; sets, titles and filled stay, so a slot can still be pasted.
  // Pointers and flags are cleared as well, which lets the destructor run this again without
  // deleting twice.
  void ReleaseRecords() {
    for (int32_t i = 0; i < kRegisterCount; ++i) {
      if (owned[i]) delete records[i];
      records[i] = nullptr;
      owned[i] = 0;
    }
  }
};

// ---- history ---------------------------------------------------------------------------

void BrelmonteMain::UpdateHistory(QonGDevelopParam* set) {
  Trace t("BrelmonteMain::UpdateHistory", __LINE__);
  BrelmonteFileData* record = GetCurrentFileData();
  // History is kept only while exactly one frame is selected. Otherwise even the panel refresh at
  // the end is left out.
  if (BrelmonteSelectedCount.load() != 1 || record == nullptr) return;
  if (set == nullptr) set = record->GetDevelopParam();
  if (set != nullptr) {
    bool add = true;
    if (historyPosition_ >= 0) {
      auto* entry = static_cast<HistoryEntry*>(history_.GetAtSeq(historyPosition_));
      QonZObjRef a, b;
      // Both sets are imported through the current record before they are compared, so an entry
      // taken from another camera is judged by what this frame would make of it. A missing entry
      // counts as -1 and therefore as different.
      const int16_t sa = entry != nullptr ? record->ImportDevelopParam(&entry->value, nullptr, 1, &a, nullptr) : -1;
      const int16_t sb = record->ImportDevelopParam(set, nullptr, 1, &b, nullptr);
      if (sa == 0 && sb == 0 && a.object != nullptr && b.object != nullptr && *HeldSet(a) == *HeldSet(b)) {
        add = false;
      } else {
        while (history_.GetCount() > historyPosition_ + 1) history_.DeleteAt(history_.GetCount() - 1);
      }
    }
    if (add) {
      history_.AddTail(new HistoryEntry(*set));
      ++historyPosition_;
      // The oldest entries leave first, and the position drops with each of them so that it keeps
      // pointing at the entry just added.
      while (history_.GetCount() > kHistoryLimit) {
        history_.DeleteFirst();
        --historyPosition_;
      }
    }
  }
  SetDevelopParamToPanel(nullptr);
}

// The result lives in the one shared historyResult_ object, so the next call overwrites it,
// including the calls made by CanUndoDevelopParam and CanRedoDevelopParam. Null means there is no
// such entry or the current frame could not take it.
QonGDevelopParam* BrelmonteMain::GetHistoryEntry(int32_t index) {
  Trace t("BrelmonteMain::GetHistoryEntry", __LINE__);
  auto* entry = static_cast<HistoryEntry*>(history_.GetAtSeq(index));
  if (entry == nullptr) return nullptr;
  if (historyResult_.object == nullptr) historyResult_.SetLocked(new QonGDevelopParam());
  bool ok = false;
  PrepareImportedParam(HeldSet(historyResult_), &entry->value, &ok, nullptr);
  return ok ? HeldSet(historyResult_) : nullptr;
}

void BrelmonteMain::ClearHistory() {
  Trace t("BrelmonteMain::ClearHistory", __LINE__);
  history_.DeleteAll();
  // The position must be -1 before UpdateHistory runs: it then skips the comparison and stores the
  // current set as entry 0, the state that later undos lead back to.
  historyPosition_ = -1;
  UpdateHistory(nullptr);
}

bool BrelmonteMain::CanUndoDevelopParam() {
  // Entry 0 has nothing before it. The trial import also turns undo off when the current frame
  // refuses the earlier entry.
  return historyPosition_ >= 1 && GetHistoryEntry(historyPosition_ - 1) != nullptr;
}

bool BrelmonteMain::CanRedoDevelopParam() {
  return historyPosition_ < history_.GetCount() - 1 && GetHistoryEntry(historyPosition_ + 1) != nullptr;
}

bool BrelmonteMain::UndoDevelopParam() {
  if (historyPosition_ < 1) return false;
  QonGDevelopParam* entry = GetHistoryEntry(historyPosition_ - 1);
  if (entry == nullptr) return false;
  // The position moves only once the entry is known to be usable, so a refused entry leaves the
  // history as it was. Going from 2 to 1 keeps entry 2 in the list for RedoDevelopParam.
  --historyPosition_;
  SetDevelopParamToDialogResolveAuto(entry);
  ChangeDevelopParam();
  return true;
}

bool BrelmonteMain::RedoDevelopParam() {
  // The last entry has nothing after it: with 3 entries, position 2 ends here.
  if (historyPosition_ >= history_.GetCount() - 1) return false;
  QonGDevelopParam* entry = GetHistoryEntry(historyPosition_ + 1);
  if (entry == nullptr) return false;
  ++historyPosition_;
  SetDevelopParamToDialogResolveAuto(entry);
  ChangeDevelopParam();
  return true;
}

// ---- parameter slots -------------------------------------------------------------------

namespace {

bool StrongPreviewCache(const QonGEnvironment& settings) {
  return settings.EnablePreviewCache && settings.PreviewCacheLevel >= 10;
}

}  // namespace

void BrelmonteMain::SetReserveParam(int32_t slot, QonGFileData* record, QonZStringEx2 title) {
  Trace t("BrelmonteMain::SetReserveParam", __LINE__);
  if (slot < 0 || slot >= kRegisterCount) return;
  if (!registers_) registers_ = std::make_shared<RegisterSlots>();
  RegisterSlots& s = *registers_;
  if (record != nullptr) {
    if (QonGDevelopParam* set = record->GetDevelopParam()) s.sets[slot] = *set;
    if (StrongPreviewCache(settings_)) {
      // The slot's record copy is made once and then refreshed by CopyFromMarked on later stores.
      // A record that is no BrelmonteFileData gets an empty one to copy into.
      if (s.records[slot] == nullptr) {
        auto* own = dynamic_cast<BrelmonteFileData*>(record);
        s.records[slot] = own != nullptr ? new BrelmonteFileData(*own) : new BrelmonteFileData(nullptr, 0, 0);
        s.records[slot]->fileIndex = -1;
        s.owned[slot] = 1;
      }
      s.records[slot]->CopyFromMarked(*record);
    }
  }
  s.titles[slot] = title;
  s.filled[slot] = 1;
}

// The pointer leads into the slot itself, so the next SetReserveParam on that slot changes what
// the caller sees. On null the title is left untouched.
QonGDevelopParam* BrelmonteMain::GetReserveParam(int32_t slot, QonZStringEx2* title) {
  if (!registers_ || slot < 0 || slot >= kRegisterCount || !registers_->filled[slot]) return nullptr;
  if (title != nullptr) *title = registers_->titles[slot];
  return &registers_->sets[slot];
}

bool BrelmonteMain::CopyCurrentDevelopParam() {
  BrelmonteFileData* record = GetCurrentFileData();
  if (BrelmonteSelectedCount.load() != 1 || record == nullptr) return false;
  SetReserveParam(kCopyBuffer, record, QonZStringEx2());
  return true;
}

bool BrelmonteMain::LoadReserveParam(int32_t slot, int32_t mode) {
  Trace t("BrelmonteMain::LoadReserveParam", __LINE__);
  // -1 stands for the slot chosen by BeginRegisterPreview. If none is pending the value stays -1
  // and the next check refuses it.
  if (slot == -1) slot = pendingRegister_;
  if (!registers_ || slot < 0 || slot >= kRegisterCount || !registers_->filled[slot]) return false;
  RegisterSlots& s = *registers_;
  QonGDevelopParam& set = s.sets[slot];
  uint8_t options[QON_DP_COPY_OPTION_COUNT] = {};
  const uint8_t* selection = nullptr;
  if (mode == 3) {
    uint32_t groups = 0;
    if (ShowParamCopyDialog(&set, &groups) != 0 || groups == 0) return false;
    // One bit per option: groups 5 sets options 0 and 2 and clears 1. The shift is on 32 bits, so
    // the option count must not exceed 32.
    for (int32_t i = 0; i < QON_DP_COPY_OPTION_COUNT; ++i) options[i] = uint8_t((groups >> i) & 1);
    selection = options;
  }
  const int32_t selected = BrelmonteSelectedCount.load();
  if (selected == 1) {
    BrelmonteFileData* record = GetCurrentFileData();
    if (record == nullptr) return false;
    // The same frame's copy brings its resolved automatic values along.
    const bool tookCopy = s.records[slot] != nullptr && record->CopyAutoResultsFrom(s.records[slot]) == 0;
    QonGDevelopParam prepared;
    bool ok = false;
    // The import goes into a local set, so the slot keeps its original values for pasting into
    // frames of other cameras.
    PrepareImportedParam(&prepared, &set, &ok, selection);
    if (ok) {
      // 1: the record holds that set already (the copy it took over had it).
      const int16_t status = ModifyDevelopParam(current_, &prepared, 1, tookCopy);
      ok = status == 0 || status == 1;
      if (ok) SetDevelopParamToDialogResolveAuto(&prepared);
    }
    if (s.records[slot] == nullptr && StrongPreviewCache(settings_)) {
      s.records[slot] = new BrelmonteFileData(*record);
      s.records[slot]->fileIndex = -1;
      s.owned[slot] = 1;
      s.records[slot]->CopyFromMarked(*record);
    }
    return ok;
  }
  if (selected < 1) return false;
  // Several frames: no worker may read a record while its set is replaced.
  const uint8_t suspended = layerCreationSuspended_;
  // CreateDispLayer returns 7 while this flag is set. The old value is put back afterwards rather
  // than 0, so a suspension begun by a caller survives.
  layerCreationSuspended_ = 1;
  RequestCancelThread(true);
  int32_t failures = 0;
  const int32_t group = GetListGroup(displayType_);
  const int32_t count = group >= 0 ? displayOrders_[group].GetCount() : files_.GetCount();
  for (int32_t i = 0; i < count; ++i) {
    auto* r = group >= 0 ? static_cast<BrelmonteFileData*>(displayOrders_[group].GetAt(i)) : files_.GetAt(i);
    if (r == nullptr || r->GetSelected() != 1) continue;
    // A frame that refuses the set does not stop the loop; it is only counted. Write failures are
    // reported for each frame on their own and do not enter that count.
    const bool failed = r->ImportDevelopParam(&set, selection, 0, nullptr, nullptr) < 0;
    if (WriteDevelopParam(r) < 0) ShowParamWriteFailure(r);
    r->ClearImages();
    if (failed) ++failures;
  }
  // This has to be restored before RequestCreateLayer, which would otherwise get 7 for each cell
  // and make nothing.
  layerCreationSuspended_ = suspended;
  RequestCreateLayer(false);
  if (failures > 0) {
    char text[512];
    std::snprintf(text, sizeof text, kSomeFramesFailed, int(failures));
    ShowErrorMessageId(text);
  }
  return failures == 0;
}

bool BrelmonteMain::CheckReservedParam(int32_t slot, bool* same) {
  if (same != nullptr) *same = false;
  if (slot == -1) slot = pendingRegister_;
  const bool filled = registers_ && slot >= 0 && slot < kRegisterCount && registers_->filled[slot];
  const int32_t selected = BrelmonteSelectedCount.load();
  // With several frames no trial import is made: a filled slot is enough, and same stays false.
  // LoadReserveParam finds out frame by frame which ones refuse.
  if (selected >= 2) return filled;
  if (selected != 1 || !filled) return false;
  BrelmonteFileData* record = GetCurrentFileData();
  if (record == nullptr || !record->IsReady()) return false;
  QonGDevelopParam prepared;
  bool ok = false;
  PrepareImportedParam(&prepared, &registers_->sets[slot], &ok, nullptr);
  if (!ok) return false;
  if (same != nullptr) {
    const QonGDevelopParam* own = record->GetDevelopParam();
    *same = own != nullptr && prepared == *own;
  }
  return true;
}

bool BrelmonteMain::BeginRegisterPreview(int32_t slot) {
  Trace t("BrelmonteMain::BeginRegisterPreview", __LINE__);
  if (layerMode_ != 8) {
    if (displayType_ == 1 && previewLayer_ != nullptr) return false;
    SetLayerMode(kLayerParamPaste, true);
  }
  // LoadReserveParam and CheckReservedParam use this slot when they are called with -1.
  pendingRegister_ = slot;
  return true;
}

void BrelmonteMain::EndRegisterPreview() {
  Trace t("BrelmonteMain::EndRegisterPreview", __LINE__);
  // The earlier mode comes back only if paste mode is still on, so a mode chosen in the meantime
  // is not overwritten. The pending slot is dropped either way.
  if (layerMode_ == kLayerParamPaste) SetLayerMode(previousLayerMode_, true);
  pendingRegister_ = -1;
}

int32_t BrelmonteMain::CancelRegisterPreview() {
  if (pendingRegister_ != -1 && layerMode_ != 8) pendingRegister_ = -1;
  return -1;
}

// The slots stay filled and can still be loaded, but without the resolved automatic values that
// the record copies carried.
void BrelmonteMain::ReleaseRegisterRecords() {
  if (registers_) registers_->ReleaseRecords();
}
