// The browser's manager of folder image-information files ("$ImgInfo.qaf",
// see imaging/elements/FolderImageInfo.h): one image element per file with
// its rotation, size, time stamp and a package of correction filters. All
// operations are static. An open handle, where one is taken, is a handle of
// the folder's file; null lets the call open and close the file itself.
//
// The browser's copy, move and link of dropped or pasted files with their
// side data (FileOperation) live here too: nothing is ever lost on the way,
// a replaced file is replaced whole, and the group data of a folder that
// files leave is kept in step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "browser/QonNAlbumAccess.h"
#include "ui/Window.h"

class QonFImageElement;
class QonXImageElement;
class QonXImageManagerIO;
class QonZTccb;

// A file's time stamp as the browser keeps it (-1 unknown), with its
// one-byte lock.
struct QonNImageStampHolder {
  int64_t stamp = -1;
  uint8_t lock = 0;
};

// The image the correction functions may measure when LoadCorrection finds
// values missing (null: none).
class QonNImageMgrImageSource {
public:
  virtual ~QonNImageMgrImageSource() = default;
  virtual QonZTccb* GetImage(const char* path) = 0;
};

class QonNImageMgr {
public:
  // Operation codes of FileOperation.
  static constexpr int32_t kCopy = 1;
  static constexpr int32_t kMove = 2;
  static constexpr int32_t kLink = 4;
  static constexpr int32_t kMergeCopy = 0x100;
  static constexpr int32_t kWithCompanions = 0x200;

  virtual ~QonNImageMgr() = default;

  // Whether the folder (a "*.lnk" shortcut followed when asked) has an
  // image-information file.
  static bool HasImageInfo(const char* folder, bool followShortcut);
  // The folder that keeps the folder's image information (with its "/").
  static std::string GetImageInfoFolderPath(const char* folder, bool asIs);
  // A scrambled file of kind 1, or a file whose extension is one of the
  // program's own containers or one the image readers take.
  static bool IsImageItem(const char* path, bool followShortcut);

  // Writes the settings into the file's element (made for the file when it
  // has none) and stores it: 1, or 0 (nothing stored; the old file stays).
  static int32_t StoreCorrection(const char* path, const QonNAlbumCorrection* settings, QonXImageManagerIO* handle,
                                 QonFImageElement* element);
  // The file's element checked against the holder's stamp: a changed file
  // resets the element's settings. The caller owns the element.
  static QonXImageElement* LoadValidatedElement(const char* path, QonNImageStampHolder* holder,
                                                QonXImageManagerIO* handle);
  // Carries the source's entry to the target (new path, else target folder
  // and the source's name): 1 done, or nothing to do (no entry, and the
  // file is no image item); 0 failed, or an image item without entry.
  static int32_t TransferEntry(QonXImageManagerIO* sourceHandle, QonXImageManagerIO* targetHandle,
                               const char* sourcePath, const char* targetFolder, bool removeSource,
                               const char* newPath, bool stampFromFile);
  static int32_t RenameEntry(QonXImageManagerIO* handle, const char* oldPath, const char* newPath);
  // Removes the entries of files that are gone; the number removed, -1 when
  // the file is read-only (nothing changed) or its save failed (the old
  // file kept). Skipped (0) for the folder purged last and, unless forced,
  // for a file younger than a week.
  static int32_t PurgeImageInfo(const char* folder, bool force);
  // Forgets the folder purged last (a new session).
  static void ResetLastPurgedFolder();

  // Settings <-> element.
  static void CorrectionToElement(const QonNAlbumCorrection* settings, QonFImageElement* element);
  static void ElementToCorrection(QonFImageElement* element, QonNAlbumCorrection* settings);
  // Reads the file's settings; with an image source computes what is
  // missing (switched on when asked) and the size, storing them back when
  // asked. 1 when the file had an element, else 0. The element is handed
  // out when asked for (the caller owns it), else deleted.
  static int32_t LoadCorrection(const char* path, QonNAlbumCorrection* settings, QonXImageManagerIO* handle,
                                QonXImageElement** outElement, QonNImageMgrImageSource* source, bool storeBack,
                                bool enableAuto, bool enablePge);
  static QonXImageElement* GetOrCreateElement(const char* path, QonXImageManagerIO* handle);
  static int32_t SetRotation(const char* path, double degrees, QonXImageManagerIO* handle);
  static double GetRotation(const char* path, QonXImageManagerIO* handle);
  static int32_t SetMarkFlag(const char* path, uint8_t flag, QonXImageManagerIO* handle);
  static uint8_t GetMarkFlag(const char* path, QonXImageManagerIO* handle);
  static bool CreateImageInfo(const char* folder);
  // Into the trash; true also when there was nothing to delete.
  static bool DeleteImageInfo(plat::WindowHandle owner, const char* folder);
  static bool GetImageInfoTime(const char* folder, int64_t* birthTime, int64_t* writeTime);
  // A shortcut (symbolic link) to the folder inside the target folder,
  // unless one there leads to it already; its path, or "" on failure.
  static std::string CreateFolderShortcut(const char* folder, const char* targetFolder);
  static std::string FindFolderShortcut(const char* folder, const char* targetFolder);
  // Removes the entries of the listed items that are gone (all of them
  // without the check) from the first item's folder; the number removed.
  static int32_t RemoveDeletedEntries(const std::vector<std::string>& items, bool checkExistence);

  // Copies, moves or links the items into the folder (codes above): 1 when
  // an operation ran, 0 when there was nothing to do.
  static int32_t FileOperation(plat::WindowHandle owner, const std::vector<std::string>& items,
                               const char* destination, int32_t code, QonXImageManagerIO* handle, int32_t* aborted);
  // Appends the files that share a base name with an item, as spelt on
  // disc; the number appended.
  static int32_t AddCompanionFiles(std::vector<std::string>* items);
  // Appends the full path of every entry of the folder; true when there was
  // one.
  static bool ListFolderItems(std::vector<std::string>* out, const char* folder);
  // "%s (%d)%s" from 2 on: the first such path that names nothing.
  static std::string MakeUniqueFileName(const std::string& base, const std::string& extension);

  // Test seams of the file operations: asked before each write, rename or
  // unlink with the step's path; false makes that step fail as the system
  // would. Null: none. And the cancel, in place of a progress window's
  // button: asked before each item, false cancels the operation there.
  enum class Step { Write, Rename, Unlink };
  using StepHook = bool (*)(Step step, const char* path);
  static void SetStepHook(StepHook hook);
  using CancelHook = bool (*)(const char* path);
  static void SetCancelHook(CancelHook hook);
};
