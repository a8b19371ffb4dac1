// The file list's containers and record kinds.
#include "browser/QonNMultiFile.h"

#include <new>

// Fills the containers of the file list, which own copies of the records and item ids handed in,
// so a source may change or go away afterwards. The exception is the pointer array, which stores
// the caller's pointers as they are. Copies are added at the end, so index order is the order of
// adding.
void QonNFileListdata::CopyListData(const QonNFileListdata& other) {
  if (&other == this) return;
  CopyFrom(other, true);
  textWidth = other.textWidth;
  attributes = other.attributes;
}

void QonNMultiFileData::Clear() {
  selectionState = kCleared;
  QonNFileData::Clear();
}

QonNMultiFileData* QonNMultiFile::GetAt(int32_t index) const {
  return index < 0 || index >= GetCount() ? nullptr : copies_[size_t(index)].get();
}

void QonNMultiFile::RemoveAll() {
  copies_.clear();
  selectedCount = selectedCopies = deselectedCopies = spare = 0;
  values[0] = values[1] = values[2] = -1;
}

int32_t QonNMultiFile::Add(const QonNFileData* record, int32_t state) {
  if (!record) return -1;
  auto copy = std::make_unique<QonNMultiFileData>();
  copy->CopyFrom(*record, true);
  copy->selectionState = state;
  (state == QonNMultiFileData::kSelected ? selectedCopies : deselectedCopies) += 1;
  copies_.push_back(std::move(copy));
  return GetCount() - 1;
}

void QonNFileArray::SetFolder(const QonYshShellItemIDList* folder) {
  folder_.reset(folder ? new QonYshShellItemIDList(*folder) : nullptr);
  // The ids kept so far belong to the former folder and go with it.
  list_.DeleteAll();
}

bool QonNFileArray::Add(const uint8_t* rawItemId) {
  if (!rawItemId) return false;
  std::unique_ptr<QonYshShellItemIDList> id(QonYshShellItemIDList::ConstructFromRaw(rawItemId));
  if (!id) return false;
  list_.AddTail(new Node(std::in_place, *id));
  return true;
}

const QonYshShellItemIDList* QonNFileArray::GetAt(int32_t index) {
  if (index < 0 || index >= list_.GetCount()) return nullptr;
  // The cached index is read before GetAtSeq can move it. With node 4 cached, asking for 5 counts
  // one step and asking for 4 none; another index counts what PlanGetAt works out.
  const int32_t cached = list_.GetCachedIndex();
  if (cached >= 0 && index == cached + 1) {
    steps_ += 1;
  } else if (index != cached) {
    steps_ += QonZList::PlanGetAt(index, list_.GetCount(), cached).steps;
  }
  QonZListElement* e = list_.GetAtSeq(index);
  return e ? &static_cast<Node*>(e)->value : nullptr;
}

int32_t QonNPtrArray::Add(void* pointer) {
  items_.push_back(pointer);
  return GetCount() - 1;
}

void* QonNPtrArray::GetAt(int32_t index) const {
  // Null can also be a stored value, since Add takes a null pointer too.
  return index < 0 || index >= GetCount() ? nullptr : items_[size_t(index)];
}

int32_t QonNFileDataList::AddTail(const QonNFileData* record) {
  if (!record) return -1;
  auto* node = new Node(std::in_place);
  node->value.CopyFrom(*record, true);
  list_.AddTail(node);
  // The first record added returns 1 and is read back with GetAt(0).
  return list_.GetCount();
}

QonNFileData* QonNFileDataList::GetAt(int32_t index) {
  QonZListElement* e = list_.GetAtSeq(index);
  return e ? &static_cast<Node*>(e)->value : nullptr;
}
