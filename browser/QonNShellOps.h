// Stateless operations over the shell namespace that the browser's windows
// share: item-id lists (the platform's path encoding: 16-bit counted items
// ending with a zero count), display and parsing names, folders bound from
// lists, links to folders, drive kinds, renaming within a folder, deleting
// one file, and the built-in icon set.
//
// Every list an operation returns is the caller's: free it with
// FreeItemIDList (or FreeItemIDArray).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {
class DataObject;
class ShellFolder;
}

// ---- item-id lists -----------------------------------------------------------
// Bytes with the terminator; 2 for the empty list, 0 for none.
size_t GetItemIDListSize(const uint8_t* list);
// The item after this one (no end check).
const uint8_t* SkipItemID(const uint8_t* item);
// The next item, or null when it is the terminator or the list is empty.
const uint8_t* GetNextItemID(const uint8_t* item);
// The last item, or null for none or the empty list.
const uint8_t* FindLastItemID(const uint8_t* list);
// A one-item list of the list's first item; null for none or empty.
uint8_t* CopyFirstItemID(const uint8_t* list);
// A copy of a child list (its first item and a terminator).
uint8_t* CopyItemIDList(const uint8_t* child);
// first without its terminator, then second (a copy of second when first
// is null).
uint8_t* ConcatItemIDList(const uint8_t* first, const uint8_t* second);
// Every item but the last: the terminator alone for a one-item list; null
// for none or the empty list.
uint8_t* CopyParentItemIDList(const uint8_t* list);
void FreeItemIDList(uint8_t* list);
// Frees every list of the array and empties it; returns 1.
int32_t FreeItemIDArray(std::vector<uint8_t*>* lists);

// ---- names and folders -----------------------------------------------------
// The one test of "is this a file-system path" the browser uses: an
// absolute path.
bool IsFileSystemPath(const std::string& path);

constexpr uint32_t kQonNNameNormal = 0;         // the name to show
constexpr uint32_t kQonNNameForParsing = 0x8000;  // the full path
// The name of a child of the folder (an absolute list; null: the root), in
// UTF-8 and whole; false when the child is malformed.
bool GetDisplayNameOf(const uint8_t* folder, const uint8_t* child, uint32_t flags, std::string* out);
// The absolute list of an existing path; null otherwise.
uint8_t* ParsePathToItemIDList(const std::string& path);
// The folder an absolute list names (the root for the empty list), with a
// reference for the caller; null when it is no folder.
plat::ShellFolder* GetFolderOfItemIDList(const uint8_t* list);
// The parent folder of an existing path and a copy of its last item; false
// (outputs untouched) otherwise.
bool GetParentFolderAndChild(const std::string& path, plat::ShellFolder** folder, uint8_t** child);
// The item's attributes and-ed with the mask; -1 when nothing is there.
int64_t GetItemAttributes(const uint8_t* list, uint32_t mask);
// One child list per path, in the paths' order, from the folder's listing;
// empty when the paths are empty, the folder cannot be listed, or any path
// is not among its children. Paths compare as the file system names them
// (names differing in case are different children).
std::vector<uint8_t*> GetChildItemIDs(const std::vector<std::string>& paths, const uint8_t* folder, uint32_t flags);
// Appends each child's full path; false at the first that cannot be read.
bool GetItemPaths(const uint8_t* folder, const std::vector<const uint8_t*>& children, std::vector<std::string>* out);
// When the child is a link whose final target is a folder, the target's
// path; otherwise (a link to a file, a dangling link, a plain file) "".
std::string GetFolderShortcutTarget(const uint8_t* folder, const uint8_t* child);
// Renames a child within its folder: refused for an empty name, ".", "..",
// a name with "/" or a NUL byte, and when anything already has the new
// name (never replaced). The new child list on success (when asked).
bool SetNameOf(const uint8_t* folder, const uint8_t* child, const std::string& newName, uint8_t** newChild);
// Deletes one file named literally (no wildcards): only a regular file,
// permissions untouched. False when it is no regular file or stays.
bool DeleteFilesMatching(const std::string& path);

// The path of a special folder (the item-id lists' folder ids: desktop,
// documents, pictures, profile...); "" when this system has none.
std::string GetSpecialFolderPath(int folderId);

// True when the folder holds at least one folder (links not followed); the
// listing stops at the first one.
bool FolderHasSubFolder(const uint8_t* folder);
// True when the item is there now (a fresh status, links not followed).
bool ValidateItem(const uint8_t* list);

// A data object of children of the folder: the item-id array and the
// dropped-file list of their paths (what a drag of them carries); null when
// a child cannot be named.
plat::DataObject* CreateItemsDataObject(const uint8_t* folder, const std::vector<const uint8_t*>& children);

// ---- drive kinds --------------------------------------------------------------
enum : uint32_t {
  kQonNDriveOther = 0x01,
  kQonNDriveRemovable = 0x02,
  kQonNDriveFixed = 0x04,
  kQonNDriveRemote = 0x08,
  kQonNDriveCdRom = 0x10,
  kQonNDriveRam = 0x20,
  kQonNDriveShare = 0x40,  // a share of another machine mounted here (cifs, smb)
  kQonNDriveSameRoot = 0x80,
};
// The kind of the mount holding path under a mountinfo text and a /sys
// tree, plus kQonNDriveSameRoot when second (not empty) lies on the same
// mount; kQonNDriveOther when no mount holds the path.
uint32_t DriveKindFromMountInfo(const std::string& mountinfo, const std::string& sysRoot, const std::string& path,
                                const std::string& second);
// The same on this system; the same root is the same device (st_dev).
uint32_t GetDriveKind(const std::string& path, const std::string& second);

// ---- icons --------------------------------------------------------------------
// Indices of the built-in icon set; stable, stored by nobody but kept so.
enum QonNIconIndex : int32_t {
  kQonNIconFolder = 0,
  kQonNIconFolderOpen = 1,
  kQonNIconDriveFixed = 2,
  kQonNIconDriveRemovable = 3,
  kQonNIconDriveCdRom = 4,
  kQonNIconDriveRemote = 5,
  kQonNIconDriveRam = 6,
  kQonNIconComputer = 7,
  kQonNIconDesktop = 8,
  kQonNIconFile = 9,
  kQonNIconImage = 10,
  kQonNIconLinkOverlay = 11,
  kQonNIconShareOverlay = 12,
  kQonNIconCount = 13,
};
// The icon of a drive kind (the bits above).
int32_t IconOfDriveKind(uint32_t kind);
