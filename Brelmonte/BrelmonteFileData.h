// The controller's records: one frame of the open list (a file record with
// its list position, render and automatic-parameter states, all files of the
// frame and its selected flag), the array that keeps them in file order, and
// named lists of file extensions (file kinds).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "QonBasicLibs/QonY/QonYAbsoluteFolder.h"
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/QonY/QonYPathFileKind.h"
#include "QonBasicLibs/core/QonZListTemplate.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonG/QonGFileData/QonGFileData.h"

// Process-wide counters of the controller (user-interface thread).
// Records whose selected flag is 1.
extern std::atomic<int32_t> BrelmonteSelectedCount;
// Source of the record ids of new records.
extern std::atomic<int32_t> BrelmonteRecordIdCounter;
// Source of the serial number of every record object, copies included.
extern std::atomic<uint32_t> BrelmonteRecordSerialCounter;

class QonGLayer;

class BrelmonteFileData : public QonGFileData {
public:
  // Render states.
  enum : int32_t { kRenderNone = 0, kRenderRequested = 1, kRenderRunning = 2, kRenderDone = 3, kRenderFailed = 4,
                   kRenderCancelled = 5 };
  // Automatic-parameter states.
  enum : int32_t { kAutoUndecided = -1, kAutoUnresolved = 0, kAutoRequested = 1, kAutoResolved = 3, kAutoFailed = 4 };

  // A record for the files of one frame (count may be 0): a new record id
  // and serial, the paths handed to the record and kept in the path list.
  BrelmonteFileData(const QonYPathSpecA* paths, int32_t count, int32_t appendGeneration);
  // A copy for a worker or a render item: the record part shared, the
  // application part by CopyPathList, a new serial, selected -1. The owner
  // sets the no-write flag or the render level.
  explicit BrelmonteFileData(const BrelmonteFileData& source);
  BrelmonteFileData& operator=(const BrelmonteFileData&) = delete;
  // A selected flag of 1 lowers the selected count.
  ~BrelmonteFileData() override;

  // The defaults again; on success the automatic-parameter state is -1.
  int16_t ResetDevelopParam(QonGDevelopParam** out) override;

  // Copies the application part (not the serial, the selected flag, the
  // display reference or the dialog object).
  void CopyPathList(const BrelmonteFileData& source);
  // Takes a worker's copy back: UpdateFrom's failure is returned with
  // nothing else changed; otherwise the application part is taken too,
  // all but the automatic-parameter state, which stays the record's.
  int16_t UpdateFromCopy(BrelmonteFileData* copy);
  // -1 when count differs from the path list's; else the paths replace the
  // list and the record's caches are cleared with them.
  int32_t SetPathList(const QonYPathSpecA* paths, int32_t count);
  void GetFirstPath(QonYPathSpecA* out) const;
  static int32_t ComparePath(const BrelmonteFileData* a, const BrelmonteFileData* b);
  // -1 turns into 0 (an automatic preset still unresolved) or 3; returned.
  int32_t GetAutoState();
  bool IsReady();
  void SetRenderState(int32_t state) { renderState = state; }
  int32_t GetRenderState() const { return renderState; }
  int32_t GetUserMark() { return QonGFileData::GetUserMark(); }
  int32_t GetSelected() const { return selected; }
  uint32_t GetSerial() const { return serial; }
  const std::vector<QonYPathSpecA>& GetPathList() const { return pathList; }

  QonYPathSpecA secondPath;
  int32_t fileIndex = -1;
  int32_t renderState = kRenderNone;
  int32_t autoState = kAutoUndecided;
  int32_t folderWritable = -1;
  // Why the folder takes no file (an errno value) when folderWritable is 0.
  int32_t folderWriteError = 0;
  QonZObjRef displayRef;
  uint8_t error = 0;
  int32_t renderLevel = 0;
  uint8_t keepsImages = 0;
  int32_t appendGeneration = 0;
  int32_t dialogFlag = -1;
  // The text of the record's error picture (empty when none is shown).
  QonZStringEx2 errorText;
  // The layer the record's error picture is drawn on, made on first use and
  // kept by the record (worker copies start without one).
  QonGLayer* GetErrorLayer();
  QonZObjRef errorLayer;
  // The record's cached file-name caption (a text element), reused by its
  // later cell layers.
  QonZObjRef captionText;

private:
  friend void SetItemSelected(BrelmonteFileData* record, bool on);
  friend void ToggleItemSelected(BrelmonteFileData* record);

  std::vector<QonYPathSpecA> pathList;
  int32_t selected = -1;
  uint32_t serial = 0;
};

// A record's large-image state held over a merge of a worker's copy. The
// copy was taken when its job was asked for; the frame may have been left
// since (its large images released) or entered (kept): whether the record
// keeps them stays the controller's. A left frame gets no images back; a kept
// one keeps its own unless the copy brings some.
class BrelmonteKeptImages {
public:
  explicit BrelmonteKeptImages(BrelmonteFileData* record)
      : record_(record), keeps_(record->keepsImages), large_(record->ImageCache2),
        largeExtra_(record->ImageCache2Extra) {}
  void Restore() {
    record_->keepsImages = keeps_;
    if (keeps_ == 0 || record_->ImageCache2.object == nullptr) {
      record_->ImageCache2 = large_;
      record_->ImageCache2Extra = largeExtra_;
    }
  }

private:
  BrelmonteFileData* record_;
  uint8_t keeps_;
  QonZObjRef large_;
  QonZObjRef largeExtra_;
};

// false: a flag of 1 becomes 0 and lowers the count; true: a flag other
// than 1 becomes 1 and raises it.
void SetItemSelected(BrelmonteFileData* record, bool on);
// 1 becomes 0 (count lowered); any other value becomes 1 (count raised).
void ToggleItemSelected(BrelmonteFileData* record);

// The records in file order (a record's file index is its position) and the
// folder of the list (empty when it spans several folders).
class BrelmonteFileArray {
public:
  BrelmonteFileArray() = default;
  BrelmonteFileArray(const BrelmonteFileArray&) = delete;
  BrelmonteFileArray& operator=(const BrelmonteFileArray&) = delete;
  // Every record writes its develop parameters and is deleted.
  virtual ~BrelmonteFileArray();
  // The same, then the array is empty; the folder stays.
  void DeleteAll();
  int32_t GetCount() const { return int32_t(records.size()); }
  BrelmonteFileData* GetAt(int32_t i) const {
    return i >= 0 && i < GetCount() ? records[size_t(i)] : nullptr;
  }
  // Appends the record (owned) and sets its file index.
  void Add(BrelmonteFileData* record);

  std::vector<BrelmonteFileData*> records;
  QonYPathSpecDirA folder;
};

// A named list of file extensions.
class BrelmonteFileKind {
public:
  BrelmonteFileKind() = default;
  BrelmonteFileKind(QonZListTemplate<QonYPathSpecFileKind>& kinds, const char* title);
  BrelmonteFileKind(const BrelmonteFileKind& other) { Assign(other); }
  BrelmonteFileKind& operator=(const BrelmonteFileKind& other) {
    Assign(other);
    return *this;
  }
  virtual ~BrelmonteFileKind() = default;
  virtual void Assign(const BrelmonteFileKind& other);
  // The path is of the kind of an entry (tried in order).
  virtual bool Match(const QonYPathSpecA& path) const;
  // Appends a copy; the new entry count.
  int32_t AddFileKind(const QonYPathSpecFileKind& kind);
  int32_t GetCount() const { return int32_t(entries.size()); }
  const QonYPathSpecFileKind& GetAt(int32_t i) const { return entries[size_t(i)]; }
  const QonZStringEx2& GetTitle() const { return title; }

private:
  std::vector<QonYPathSpecFileKind> entries;
  QonZStringEx2 title;
};

using BrelmonteFileKindList = std::vector<BrelmonteFileKind>;
