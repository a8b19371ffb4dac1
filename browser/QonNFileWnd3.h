// The window base of the browser's file list: what belongs to the current
// folder whatever shows it. The folder in its forms and its mount's kind,
// the sort order of records, the suspension count of the folder watch, the
// folder's image-information file ("$ImgInfo.qaf", held open while used
// and written back 5 s after its last use, on leaving the folder and on
// destruction), the group records, the image-file extensions, the state of
// the last cut or copy, and the drop of files on the folder with its own
// menu (move, copy, copy of updated files only, and the same for all files
// that share a base name), carried out after the drag has ended (code 57).
//
// Paths are kept as they are on disk (a Linux file system tells case).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "browser/QonNFileData.h"
#include "browser/QonNGroupData.h"
#include "ui/Menu.h"
#include "ui/Window.h"

class QonXImageManagerIO;
class QonXImageElement;
class QonFImageElement;

class QonNFileWnd3 : public plat::Window {
public:
  static constexpr uintptr_t kSaveTimer = 4640;
  static constexpr uint32_t kSaveTimerMs = 5000;
  // Drop codes: the low byte the effect, 0x100 only updated files, 0x200
  // all files with the same base name.
  static constexpr uint32_t kDropCopyNewer = 0x100;
  static constexpr uint32_t kDropSameBaseName = 0x200;
  // The drop flag of a right-button drop.
  static constexpr uint32_t kDropRightButton = 0x2;

  QonNFileWnd3();
  ~QonNFileWnd3() override;

  // Settings.
  bool offerCopyNewer = false;
  bool offerGroupOps = false;
  bool rawKindsEnabled = false;
  bool imageInfoEnabled = false;
  bool writeBackImageInfo = true;
  bool localeNameOrder = false;
  std::string scrambleText;
  bool hasScrambleText = false;
  void SetScrambleText(const std::string& text) {
    scrambleText = text;
    hasScrambleText = !text.empty();
  }

  // The folder: false without force for the same folder (nothing changes,
  // the image information stays open); else the image information is
  // closed and the folder's fields set.
  virtual bool SetFolder(const std::string& path, bool force);
  const std::string& FolderPath() const { return folderPath_; }
  uint32_t DriveKind() const { return driveKind_; }
  bool LocalDrive() const { return localDrive_; }

  // The watch counter: suspending (resume false) raises it, or with mode 1
  // switches the watch off; resuming lowers it, or with mode 1 switches the
  // watch on. True once the count is 0 and the watch on with a change
  // pending (cleared): the caller rescans.
  virtual bool ResumeWatch(bool resume, int32_t mode);
  int32_t WatchSuspendCount() const { return watchSuspendCount_; }
  bool WatchActive() const { return watchActive_; }
  void NoteFolderChange();

  // The order of records: folders first, then by the sort column (0 name,
  // 1 pixel count, 2 size, 3 type, 4 time), then by name; negated for a
  // descending column. Owner-drawn windows put the members of a group
  // behind their representative.
  virtual int32_t CompareRecords(const QonNFileData* a, const QonNFileData* b);
  virtual void LockRecords() {}
  virtual void UnlockRecords() {}
  virtual bool IsOwnerDrawn() const { return false; }
  void SetSortOrder(int32_t column, bool ascending) {
    if (column < 0 || column > 4) return;
    sortColumn_ = column;
    sortAscending_[column] = ascending;
  }
  int32_t SortColumn() const { return sortColumn_; }
  bool SortAscending(int32_t key) const { return key >= 0 && key < 5 ? sortAscending_[key] : true; }
  // The records that belong to groups (sorted here by group number).
  void SetGroupRecords(std::vector<QonNFileData*> records);
  QonNFileData* FindGroupRepresentative(int32_t group) const;
  const std::vector<QonNFileData*>& GroupRecords() const { return groupArray_; }
  // The folder's group data ("$qonfldr.fld/$qongrp.dat"), loaded again for
  // the folder; the group records emptied.
  void ReloadGroupData();
  // The record's group from the group data by its on-disk file name (none
  // without an entry); a member of a group joins the group records, to be
  // sorted by SortGroupRecords. True when it is one.
  bool ApplyGroupEntry(QonNFileData* record, const std::string& diskName);
  void SortGroupRecords();
  // A record that goes leaves the group records.
  void ForgetGroupRecord(const QonNFileData* record);

  // Image-file extensions (lower-case, no dot).
  virtual bool IsImageExtension(const std::string& path);
  virtual void GetImageExtensions(std::vector<std::string>* out);
  virtual void AddFileKinds(std::vector<std::string>* out);
  virtual bool MarkRawFile(QonNFileData* record);

  // After a shell verb ran: a done cut or copy remembers the clipboard
  // owner; true for "paste" and "delete" (the folder changed).
  virtual bool OnShellCommand(const std::string& verb, bool done);
  virtual void MarkCutItems(bool) {}
  bool LastWasCut() const { return lastWasCut_; }

  // The busy bracket of file operations (kind 4): codes 18, 38 / 39, 19 to
  // the parent, the watch suspended meanwhile.
  void BeginBusy(int32_t kind);
  void EndBusy(int32_t kind);

  // Image information. Nothing without imageInfoEnabled. Without force a
  // folder that had none and is not on a local drive gets none.
  bool OpenImageInfo(bool force);
  // Stores every item of the folder's album (its correction settings and
  // comment) into the open image information; the number stored. Run once,
  // when a folder with an album gets its image information.
  int32_t ImportAlbum();
  bool CloseImageInfo();
  bool ImageInfoOpen() const { return imageInfo_ != nullptr; }
  bool FolderHasImageInfo() const { return folderHasImageInfo_; }
  bool ImageInfoModified() const { return imageInfoModified_; }
  bool SaveTimerActive() const { return saveTimerActive_; }
  QonXImageManagerIO* ImageInfoHandle() { return imageInfo_; }
  // The element of the path (the caller owns it), the file opened when
  // needed; null when none.
  QonXImageElement* GetImageElement(const std::string& path, const QonNFileData* record);
  bool StoreImageElement(const std::string& path, QonFImageElement* element);
  bool RemoveImageElement(const std::string& path);
  // Rotation, the status bit, the link flags and the rectangle of the
  // record's element into the record; false without one.
  bool LoadRecordFromImageInfo(QonNFileData* record);
  // The record's rotation, status bit, thumbnail and Exif flags (not for a
  // CRW file) and image rectangle from the element.
  void UpdateRecordFromImageElement(QonNFileData* record, QonXImageElement* element);
  // The order of two records by their group numbers (-1 without a group).
  static int32_t CompareGroupNumbers(const QonNFileData* a, const QonNFileData* b);

  // The drop menu of a right-button drop (flags kDropRightButton) or the
  // default effect; the drop then waits for code 57. 0 always.
  uint32_t ShowDropMenu(uint32_t defaultEffect, uint32_t allowedEffects, int32_t x, int32_t y,
                        const std::vector<std::string>& names, uint32_t flags);
  plat::MenuPtr BuildDropMenu(uint32_t defaultEffect, uint32_t allowedEffects) const;
  // The folder that receives a drop at the client point.
  virtual std::string GetDropTarget(uint32_t allowedEffects, int32_t x, int32_t y);
  // Carries out the pending drop (code 57); nothing without one or with an
  // empty list or target. True when the transfer ran.
  bool PerformPendingDrop();
  bool DropPending() const { return dropPending_; }

  // Codes 54 (resume the watch), 57 (the drop) and 58 (close the image
  // information); 0.
  plat::LResult OnNotifyMessage(int32_t code, plat::LParam data);

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
  void StartSaveTimer();
  void StopSaveTimer();
  int32_t NameOrder(const QonNFileData* a, const QonNFileData* b) const;

  std::string folderPath_;
  std::string folderWithSlash_;
  uint32_t driveKind_ = 0x01;
  bool localDrive_ = false;
  bool folderHasImageInfo_ = false;
  int32_t sortColumn_ = 0;
  bool sortAscending_[5] = {true, true, true, true, true};
  std::vector<QonNFileData*> groupArray_;
  std::unique_ptr<QonNGroupData> groupData_;
  bool hasGroupFile_ = false;

  std::mutex watchLock_;
  int32_t watchSuspendCount_ = 0;
  bool watchActive_ = true;
  bool changePending_ = false;

  QonXImageManagerIO* imageInfo_ = nullptr;
  bool imageInfoOpenFailed_ = false;  // the last open in this folder failed
  bool saveTimerActive_ = false;
  bool imageInfoModified_ = false;

  bool dropPending_ = false;
  uint32_t dropEffect_ = 0;
  std::vector<std::string> dropNames_;
  std::string dropTarget_;

  plat::WindowHandle clipboardOwnerAtCut_;
  bool lastWasCut_ = false;

  bool kindTableBuilt_ = false;
  std::vector<std::string> kindTable_;
};
