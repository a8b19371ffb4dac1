// The file list's containers and record kinds: the record of one list item,
// the selection snapshot with its record copies, the item ids of one folder
// enumeration, a lockable pointer array and a list of record copies.
//
// Snapshot copies take the thumbnail as a copy-on-write clone, so a
// snapshot of thousands of items adds no pixel memory.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "QonBasicLibs/QonY/QonYshShellItemIDList.h"
#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZListElementTemplate.h"
#include "browser/QonNFileData.h"

// The record of one list item.
class QonNFileListdata : public QonNFileData {
public:
  QonNFileListdata() = default;
  // CopyFrom (other, with its image), then the two fields of the list.
  virtual void CopyListData(const QonNFileListdata& other);

  int32_t textWidth = 0;    // pixel width of the display name
  uint16_t attributes = 0;  // 1 read-only, 2 hidden, 4 system, 0x10 folder, 0x20 archive
};

// A record copy in the selection snapshot.
class QonNMultiFileData : public QonNFileData {
public:
  enum : int32_t { kSelected = 0, kDeselected = 1, kCleared = -1 };
  QonNMultiFileData() = default;
  // The selection state -1, then the record's own clearing.
  void Clear() override;

  // Not copied by CopyFrom.
  int32_t selectionState = kSelected;
};

// The selection snapshot: owned record copies in the order they were
// added, with their counts.
class QonNMultiFile {
public:
  QonNMultiFile() = default;
  ~QonNMultiFile() { RemoveAll(); }
  QonNMultiFile(const QonNMultiFile&) = delete;
  QonNMultiFile& operator=(const QonNMultiFile&) = delete;

  // A copy of the record (its thumbnail cloned) as selected or deselected;
  // its index, or -1 for no record.
  int32_t AddSelected(const QonNFileData* record) { return Add(record, QonNMultiFileData::kSelected); }
  int32_t AddDeselected(const QonNFileData* record) { return Add(record, QonNMultiFileData::kDeselected); }
  int32_t GetCount() const { return int32_t(copies_.size()); }
  // The copy at an index, or null.
  QonNMultiFileData* GetAt(int32_t index) const;
  // Deletes every copy and resets the counts.
  void RemoveAll();

  int32_t selectedCount = 0;  // items selected in the control, set by the list
  int32_t selectedCopies = 0;
  int32_t deselectedCopies = 0;
  int32_t spare = 0;
  int32_t values[3] = {-1, -1, -1};

private:
  int32_t Add(const QonNFileData* record, int32_t state);
  std::vector<std::unique_ptr<QonNMultiFileData>> copies_;
};

// The item ids of one folder enumeration, with the folder they belong to.
class QonNFileArray {
public:
  using Node = QonZListElementTemplate<QonYshShellItemIDList>;
  QonNFileArray() = default;
  virtual ~QonNFileArray() = default;
  QonNFileArray(const QonNFileArray&) = delete;
  QonNFileArray& operator=(const QonNFileArray&) = delete;

  // Keeps a copy of the folder's id (null: none) and empties the array.
  void SetFolder(const QonYshShellItemIDList* folder);
  const QonYshShellItemIDList* GetFolder() const { return folder_.get(); }
  // Appends a copy of a raw item id; false for none.
  bool Add(const uint8_t* rawItemId);
  int32_t GetCount() const { return list_.GetCount(); }
  // The item id at an index, or null outside 0..count - 1. The next index
  // after the last one asked is one step from the cached node.
  const QonYshShellItemIDList* GetAt(int32_t index);
  // Nodes stepped over by GetAt so far (a forward walk costs one per node).
  int64_t GetWalkSteps() const { return steps_; }

private:
  std::unique_ptr<QonYshShellItemIDList> folder_;
  QonZList list_;
  int64_t steps_ = 0;
};

// A pointer array (the pointed-to objects are not owned) with two values
// and the one-byte lock of the browser's records.
class QonNPtrArray {
public:
  QonNPtrArray() = default;
  virtual ~QonNPtrArray() = default;
  // The index at which the pointer was appended.
  int32_t Add(void* pointer);
  int32_t GetCount() const { return int32_t(items_.size()); }
  void* GetAt(int32_t index) const;
  void RemoveAll() { items_.clear(); }

  int32_t value1 = 0;
  int32_t value2 = 0;
  uint8_t lock = 0;

private:
  std::vector<void*> items_;
};

// A list of record copies (the selected items' records in selection order).
class QonNFileDataList {
public:
  using Node = QonZListElementTemplate<QonNFileData>;
  // Appends a copy of the record (its thumbnail cloned); the new count, or
  // -1 for no record.
  int32_t AddTail(const QonNFileData* record);
  int32_t GetCount() const { return list_.GetCount(); }
  QonNFileData* GetAt(int32_t index);
  void RemoveAll() { list_.DeleteAll(); }

private:
  QonZList list_;
};
