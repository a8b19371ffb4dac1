// The image-information file of a folder, "$ImgInfo.qaf": a container whose
// first chunk of type 12 holds the image manager record of the elements of
// the folder's files. Every handle holds the lock file "$ImgInfo.lck"
// beside it, shared by read handles and exclusive for a write handle, in
// this and every other process; an open never waits. A saving close writes
// "$ImgInfo.qaf.tmp" (created exclusively, synced) and renames it over the
// old file, so the old file stays whole until the new one is complete.
//
// Statuses are 16-bit; 0xFFFF when the file cannot be opened or saved.
#pragma once

#include <cstdint>
#include <string>

#include "QonBasicLibs/core/QonZStringEx2.h"
#include "imaging/elements/QonXImageElement.h"

// The lock file's name: its coming and going changes nothing a folder's
// listing shows.
inline constexpr char kFolderImageInfoLockName[] = "$ImgInfo.lck";

// A null folder is "./". Null when the lock is held against us, or for a
// read when there is no readable file; a write of a folder without a file
// gets an empty handle, one whose file exists but cannot be read gets none.
QonXImageManagerIO* OpenFolderImageInfo(const char* folder, bool forWrite);
QonXImageManagerIO* OpenFolderImageInfoForRead(const char* folder);
QonXImageManagerIO* OpenFolderImageInfoForWrite(const char* folder);
// Saves a write handle when asked, releases the lock and deletes the
// handle (always gone afterwards). 0, or 0xFFFF when the save failed (the
// old file is kept).
int16_t CloseFolderImageInfo(QonXImageManagerIO* handle, bool save, bool worthStoringOnly);
// The folder with "/" appended when it ends in no separator; "" for null.
QonZStringEx2 MapImageInfoFolder(const char* folder);

// Without a handle each opens the folder of the path and closes it again
// (saving a write handle with worth-storing-only).
QonXImageElement* LoadFileFromFolderImageInfo(const char* path, QonXImageManagerIO* handle);
int16_t StoreFileInFolderImageInfo(const char* path, QonFImageElement* element, QonXImageManagerIO* handle);
// 0 removed, 1 no entry, 0xFFFF not opened or not saved.
int16_t RemoveFileFromFolderImageInfo(const char* path, QonXImageManagerIO* handle);
// Entries whose main body is a link body; -1 when the file cannot be opened.
int32_t CountLinkedFilesInFolderImageInfo(const char* path, QonXImageManagerIO* handle);
QonXImageElement* GetLinkedFileFromFolderImageInfo(int32_t index, const char* path, QonXImageManagerIO* handle);
QonXImageElement* CreateImageElementForFile(const char* path, QonFImageManager* manager, bool keepAbsolute);
QonXImageElement* CreateImageElement();

// Called with the temporary file's path once it is complete, just before it
// is renamed into place (a test seam for an interrupted save).
using FolderImageInfoSaveHook = void (*)(const char* tempPath);
void SetFolderImageInfoSaveHook(FolderImageInfoSaveHook hook);
