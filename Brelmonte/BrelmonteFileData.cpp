// The controller's records, the file array and the file kinds.
#include "Brelmonte/BrelmonteFileData.h"

#include "QonG/QonGDevelopParam.h"
#include "display/QonGLayer.h"

// Keeps the frame records, their selection count and their owning array, and matches paths against
// file kinds. Workers get copies made by the copy constructor, and UpdateFromCopy merges a result
// back into the record. The selected count stays right only if the flag changes through
// SetItemSelected or ToggleItemSelected, with the destructor taking off a record deleted while
// selected.
std::atomic<int32_t> BrelmonteSelectedCount{0};
std::atomic<int32_t> BrelmonteRecordIdCounter{0};
std::atomic<uint32_t> BrelmonteRecordSerialCounter{0};

BrelmonteFileData::BrelmonteFileData(const QonYPathSpecA* paths, int32_t count, int32_t generation) {
  // A null list or negative count becomes an empty frame, so the assign below gets an empty range.
  if (count < 0 || paths == nullptr) count = 0;
  ClearCaches(paths, count, 0);
  pathList.assign(paths, paths + count);
  RecordId = BrelmonteRecordIdCounter.fetch_add(1);
  serial = BrelmonteRecordSerialCounter.fetch_add(1);
  appendGeneration = generation;
}

BrelmonteFileData::BrelmonteFileData(const BrelmonteFileData& source) : QonGFileData(source) {
  // The selected flag is not copied and starts at -1, so deleting an unselected copy leaves the
  // count alone.
  CopyPathList(source);
  serial = BrelmonteRecordSerialCounter.fetch_add(1);
}

BrelmonteFileData::~BrelmonteFileData() {
  if (selected == 1) BrelmonteSelectedCount.fetch_sub(1);
  displayRef.SetLocked(nullptr);
}

QonGLayer* BrelmonteFileData::GetErrorLayer() {
  if (errorLayer.object == nullptr) errorLayer.SetLocked(new QonGLayer());
  return dynamic_cast<QonGLayer*>(errorLayer.object);
}

int16_t BrelmonteFileData::ResetDevelopParam(QonGDevelopParam** out) {
  const int16_t status = QonGFileData::ResetDevelopParam(out);
  // Makes the next GetAutoState judge the new parameters instead of returning the old answer.
  if (status >= 0) autoState = kAutoUndecided;
  return status;
}

// Serves both the copy constructor and UpdateFromCopy, so a new field that must travel with a copy
// belongs here. The error text, error layer and caption stay with their own record.
void BrelmonteFileData::CopyPathList(const BrelmonteFileData& s) {
  secondPath = s.secondPath;
  fileIndex = s.fileIndex;
  renderState = s.renderState;
  pathList = s.pathList;
  error = s.error;
  folderWritable = s.folderWritable;
  folderWriteError = s.folderWriteError;
  renderLevel = s.renderLevel;
  keepsImages = s.keepsImages;
  appendGeneration = s.appendGeneration;
  autoState = s.autoState;
  dialogFlag = s.dialogFlag;
}

int16_t BrelmonteFileData::UpdateFromCopy(BrelmonteFileData* copy) {
  if (copy == nullptr) return QON_FD_FAIL;
  const int16_t status = UpdateFrom(copy);
  if (status < 0) return status;
  // The automatic-parameter state stays the record's own: the controller
  // moves it as it asks for and takes in the resolve job, while the copy
  // holds what it was when the copy was made (a job asked for since would
  // be forgotten, and its cancelled report never asked for again).
  const int32_t ownAutoState = autoState;
  CopyPathList(*copy);
  autoState = ownAutoState;
  return status;
}

int32_t BrelmonteFileData::SetPathList(const QonYPathSpecA* paths, int32_t count) {
  // The number of files cannot change here; null is accepted only for an empty list.
  if (count != int32_t(pathList.size()) || (count > 0 && paths == nullptr)) return -1;
  for (int32_t i = 0; i < count; ++i) pathList[size_t(i)] = paths[i];
  ClearCaches(pathList.data(), count, 0);
  return 0;
}

void BrelmonteFileData::GetFirstPath(QonYPathSpecA* out) const {
  if (out == nullptr) return;
  if (pathList.empty())
    out->Clear();
  else
    *out = pathList.front();
}

int32_t BrelmonteFileData::ComparePath(const BrelmonteFileData* a, const BrelmonteFileData* b) {
  QonYPathSpecA pa;
  QonYPathSpecA pb;
  a->GetFirstPath(&pa);
  b->GetFirstPath(&pb);
  return pa.Compare(pb);
}

int32_t BrelmonteFileData::GetAutoState() {
  // Only the undecided state is worked out, then kept: -1 with an unresolved preset becomes 0, and
  // later calls return 0 without looking again. Missing parameters count as resolved.
  if (autoState == kAutoUndecided) {
    QonGDevelopParam* set = GetDevelopParam();
    autoState = set != nullptr && set->IsAutoPresetUnresolved() ? kAutoUnresolved : kAutoResolved;
  }
  return autoState;
}

bool BrelmonteFileData::IsReady() {
  if (error != 0) return false;
  return GetKindFlag() != 0;
}

void SetItemSelected(BrelmonteFileData* record, bool on) {
  if (record == nullptr) return;
  if (!on) {
    // Switching off a record at -1 or 0 changes nothing, so repeated calls cannot lower the count
    // twice.
    if (record->selected == 1) {
      BrelmonteSelectedCount.fetch_sub(1);
      record->selected = 0;
    }
  } else if (record->selected != 1) {
    record->selected = 1;
    BrelmonteSelectedCount.fetch_add(1);
  }
}

void ToggleItemSelected(BrelmonteFileData* record) {
  if (record == nullptr) return;
  SetItemSelected(record, record->selected != 1);
}

BrelmonteFileArray::~BrelmonteFileArray() { DeleteAll(); }

void BrelmonteFileArray::DeleteAll() {
  for (BrelmonteFileData* r : records) {
    // Written before the delete, while the record still holds its parameters.
    r->WriteDevelopParam();
    delete r;
  }
  records.clear();
}

void BrelmonteFileArray::Add(BrelmonteFileData* record) {
  // Taken before the append, so it equals the position: the third record gets 2.
  record->fileIndex = GetCount();
  records.push_back(record);
}

BrelmonteFileKind::BrelmonteFileKind(QonZListTemplate<QonYPathSpecFileKind>& kinds, const char* name)
    : title(name ? name : "") {
  for (int32_t i = 0; i < kinds.GetCount(); ++i) {
    const QonYPathSpecFileKind* k = kinds.GetValueAt(i);
    if (k != nullptr) AddFileKind(*k);
  }
}

void BrelmonteFileKind::Assign(const BrelmonteFileKind& other) {
  // Without this, clearing the entries would also empty the source of a self-assignment.
  if (&other == this) return;
  entries.clear();
  for (const QonYPathSpecFileKind& k : other.entries) AddFileKind(k);
  title = other.title;
}

bool BrelmonteFileKind::Match(const QonYPathSpecA& path) const {
  const QonYPathSpecFileKind kind = path.GetFileKind();
  // With no entries, no path matches.
  for (const QonYPathSpecFileKind& k : entries)
    if (kind.IsEqual(k)) return true;
  return false;
}

int32_t BrelmonteFileKind::AddFileKind(const QonYPathSpecFileKind& kind) {
  entries.push_back(kind);
  return GetCount();
}
