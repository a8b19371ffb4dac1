// Folder walks and file operations on path objects: files of given kinds in
// a folder tree, the files that share one base name (a frame with its
// thumbnail and parameter side files), renaming such a group together,
// copying, moving and deleting lists of files, and small queries.
//
// Side files match their frame's base name with ASCII letters folded, so on
// this case-sensitive file system "IMG_1.thm" belongs to "IMG_1.CR2". Walks
// never descend into links to folders and never visit a folder twice; no
// operation replaces an existing file.
#pragma once

#include <cstdint>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZListTemplate.h"

using QonYPathList = QonZListTemplate<QonYPathSpecA>;
using QonYFolderList = QonZListTemplate<QonYPathSpecDirA>;

// Deletion flags.
constexpr uint32_t kQonYDeleteAllowUndo = 0x40;  // into the trash
constexpr uint32_t kQonYDeleteNoErrorUi = 0x400;

// Appends every file of the folder whose extension equals one of the kinds,
// walking into sub-folders (appended to folders, when given, before their
// contents) while depth allows: 0 this folder only, negative no limit.
// -1 when the folder cannot be listed; else 1 when files is empty, 0 not.
int16_t CollectFilesByKind(QonYPathList& files, const QonYPathSpecDirA& folder,
                           const QonYPathSpecFileKind* kinds, int count, int depth,
                           QonYFolderList* folders = nullptr);
// While one lives on a thread, the folder listings of ListFilesWithBaseName
// on that thread are read once per folder and kept until the outermost
// scope ends: a bulk open of a large folder then lists it once, not once
// per frame. Names created or removed meanwhile are not seen; hold one only
// around work that only reads the folders. Scopes nest.
class QonYFolderListingScope {
public:
  QonYFolderListingScope();
  ~QonYFolderListingScope();
  QonYFolderListingScope(const QonYFolderListingScope&) = delete;
  QonYFolderListingScope& operator=(const QonYFolderListingScope&) = delete;
};

// Appends every file of the path's folder named by its base name, ".", and
// any extension without a further "." (the path itself included). 0 when
// the folder held a name of that pattern, -1 otherwise.
int16_t ListFilesWithBaseName(const QonYPathSpecA& path, QonYPathList& files);
// Gives every file of ListFilesWithBaseName the new base name, each keeping
// its extension. 0; 3 when a target name exists in the folder (letters
// folded; nothing is touched then); -1 when the listing finds nothing, the
// new base name is no plain name, or a rename fails (earlier renames stay).
int16_t RenameFilesWithBaseName(QonYPathSpecA path, const char* newBaseName);
// Copies (copy set) or moves the files into the folder: 0; 2 when aborted;
// -1 when the list is empty, a target exists or a transfer fails.
int16_t CopyOrMoveFiles(QonYPathList& files, const QonYPathSpecDirA& folder, void* owner,
                        QonZStringEx2 title, bool copy);
// Deletes the files, into the trash with kQonYDeleteAllowUndo: 0, 2 or -1.
int16_t DeleteFiles(QonYPathList& files, void* owner, QonZStringEx2 title, uint32_t flags);
// The full path texts of the list, each with its zero byte, and one more
// zero byte; empty texts are left out. -1 (buffer untouched) when none.
int16_t BuildFileOperationList(QonYPathList& files, QonZBuffer<uint8_t>& out);
// Removes the file: 0 or -1.
int16_t DeletePathSpecFile(const QonYPathSpecA& path);
bool PathSpecFileExists(const QonYPathSpecA& path);
bool PathSpecFileFound(const QonYPathSpecA& path);
// Last write, seconds since 1970; -1 when not found.
int64_t GetFileModifiedTime(const QonYPathSpecA& path);
// The size, at most 0x7FFFFFFF; -1 when not found.
int32_t GetPathFileSize(const QonYPathSpecA& path);
// The path of the thumbnail beside the file: its base name with ".THM", or
// the thumbnail companion that already lies there, spelt as it is.
QonYPathSpecA MakeThumbnailCompanionPath(const QonYPathSpecA& path);
int ComparePathStrings(const QonZStringEx2& a, const QonZStringEx2& b);
// The process's current folder: 0, or -1 (folder unchanged).
int16_t SetToCurrentFolder(QonYPathSpecDirA& folder);
// A special folder (kQonYFolder... ids): 0, or -1 when there is none.
int16_t SetToSpecialFolder(int folderId, QonYPathSpecDirA& folder);
